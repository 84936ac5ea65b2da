// The multi-unit runner without its display, a well at a time, and the
// well diagnosis.
//
// RunMUAAnalysisHeadless(stage): stage 0 everything (windows reset to the
// whole recording, no previous zoom window, intervals with lag 1), stages 0
// and 2 the SDF, stages 0 and 1 the bursts and their parameters; then at
// every stage the two window finders of CurrentWell, the plot data of the
// codes shown (mua_spectra.h) and the diagnosis, whose text it returns. It
// first waits for spectrum workers of an earlier run; spectra it hands to
// workers itself are still running when it returns (WaitForMUAWorkers).
// GUI thread only.
#pragma once

#include <string>

namespace ovn {

std::string RunMUAAnalysisHeadless(int stage);

// Three lines, each "■" or "○", a label and a number, CR LF after each:
// " Number of spikes in well: " (■ below 100), " Number of active
// electrodes: " (more than 5 spikes; ■ below ElectrodesInUse div 2),
// " Number of samples in SDF: " (■ below 5000).
std::string MakeMUADiagnosis();

}  // namespace ovn
