// The fixed chain of the I-V analysis, as the application's I-V runner calls
// it, without any display step.
//
// Each step carries a stage mask; it runs when bit `stage` of its mask is
// set. Stage 0 runs every step (every mask has bit 0), 1 the passive
// relations, 2 sag, afterdepolarisation and latency, 3 spikes and firing; a
// stage from 4 to 255 runs none. The order of the table is the order of the
// calls. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovn {

struct IVChainStep {
  const char* routine;  // the routine's name, with its argument where it has one
  uint8_t mask;
  void (*run)();
};

// Steps 1..23 (entry 0 unused). Step 1 (CalcIVSteps) is skipped when the
// step currents came from the recording's header (StepsFromHeader).
extern const IVChainStep kIVChain[24];
inline constexpr int kIVChainSteps = 23;

// The numbers of the steps a stage runs, in order, for the current
// StepsFromHeader.
std::vector<int> IVChainStepsFor(int stage);

// Runs the steps of the stage.
void RunIVChain(int stage);

// The I-V steps of the open sequence after a recording was read and its
// sweeps built, before the analysis starts: the correction flags and the
// ignored sections are cleared (SweepPresent stays as the sweep builder set
// it) and the y ranges of the voltage sweeps are taken. For an ATF whose
// header defined the protocol, the step currents are taken from the reader.
// Loading the recording's analysis settings file, which may restore corrections and
// ignored sections, stays with the caller.
void PrepareIVAfterOpen();

// The runner without its display: WorkerCount := 1, no single-sweep view,
// no selected sweep; the chain of the stage; the full and zoom windows reset
// to the whole recording (samples 0 .. TraceLength - 1); returns the
// diagnosis text that the runner puts into the evaluation box.
std::string RunIVAnalysisHeadless(int stage);

}  // namespace ovn
