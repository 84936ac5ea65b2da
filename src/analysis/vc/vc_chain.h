// The voltage-clamp chain as the application's runner calls it, without
// any display step. GUI thread only; no worker threads are involved.
#pragma once

#include <string>

namespace ovn {

// The steps of the open sequence after a voltage-clamp recording was read
// and its windows built: without leak pulses leak subtraction is switched
// off (LeakSub := 0); the correction flags and the ignored sections are
// cleared; the full and zoom windows take the whole trace and the y range
// of the current trace is taken. Loading the recording's analysis settings
// file stays with the caller.
void PrepareVCAfterOpen();

// The measurements of the runner, without any window: CalcVCLevels,
// CalcVCLeak, NormalizeVCCap(0) when CapNorm is set, SubtractVCLeak(0) and
// CalcVCHoldLsub when LeakSub is set, CalcVCPeaks. Corrected currents are
// kept, so a correction re-run through it gives what a reopen gives.
void RunVCMeasures();

// The runner without its display: full and zoom windows reset to samples
// 0 .. TraceLength - 1, FindVisibleVCSweeps over them, CalcVCLevels,
// CalcVCLeak, NormalizeVCCap(0) when CapNorm is set, SubtractVCLeak(0) and
// CalcVCHoldLsub when LeakSub is set, CalcVCPeaks, and CalcVCSweepRanges for
// slots 4 and 5 (LeakSub), 6 and 7 (only CapNorm) or 0 and 2 (neither).
// Returns the diagnosis text that the runner puts into the evaluation box.
std::string RunVCAnalysisHeadless();

}  // namespace ovn
