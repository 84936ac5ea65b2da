// The fixed chain of the single spike-train analysis, as the spike-train
// runner calls it, without any display step.
//
// Each step carries a stage mask; it runs when bit `stage` of its mask is
// set. Stage 0 runs everything (windows reset to the whole recording, the
// intervals, the SDF, the bursts), 1 the bursts, 2 the SDF; the window
// finder and the plot data of the plot boxes shown run at every stage. The order of the table is
// the order of the calls. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovn {

struct SpTChainStep {
  const char* routine;
  uint8_t mask;
  void (*run)();
};

inline constexpr int kSpTChainSteps = 8;
// Steps 1..8 (entry 0 unused).
extern const SpTChainStep kSpTChain[kSpTChainSteps + 1];

// The numbers of the steps a stage runs, in order.
std::vector<int> SpTChainStepsFor(int stage);

// Stage 0's window reset: full and zoom windows over the whole recording
// (samples 0 .. TraceLength - 1 and their times for a sampled trace, 0 ..
// RecordingDuration s for spike times), no previous zoom window, every spike
// visible and in the zoom window.
void ResetSpTWindows();

// What the open sequence does after a spike-train recording was read and
// before the analysis: for a sampled trace DetectSpTSpikes and
// RecordingDuration := the trace's duration, for spike times
// KeepTrainAsLoaded; no spectrogram yet;
// DataLoaded := 1.
void PrepareSpTAfterOpen();

// The runner without its display: the settings are brought within their
// limits, the chain of the stage runs, and the diagnosis text that the
// runner puts into the evaluation box is returned.
std::string RunSpTAnalysisHeadless(int stage);

}  // namespace ovn
