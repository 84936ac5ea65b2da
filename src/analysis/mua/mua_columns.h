// The value columns of the multi-unit parameter table (after the four
// leading columns that every task's table shares), in table order, with the
// texts the table files print: the well and electrode numbers, the
// spike-train columns (their ISI columns named "ISIMean", "ISIMed",
// "ISISD"), then the burst ratio and the symbol entropy.
//
// Units without brackets ("" for "[-]"). The value of row e (the electrode,
// 0-based within CurrentWell): "WellNo" CurrentWell + 1, "ElecNo" e + 1, the
// zoom window's times as in the spike-train table; "SpNum" and "BurstNum"
// the electrode's zoom spike and burst ranges of the multi-unit store (as
// FindMUAZoomSpikes leaves them), "BRatio" MUABurstRatio(e), "SEntropy"
// MUAEntropy[e]; the interval and burst statistics give NaN here (the
// result tables take them from the statistics of the electrode's ranges).
// GUI thread only.
#pragma once

#include <span>

#include "foundation/task.h"

namespace ovn {

inline constexpr int kMUAParamColumns = 28;

// The 28 columns; table column c (5..32) is element c - 5.
std::span<const ParamColumn, kMUAParamColumns> MUAParamColumns();

// Burst ratio of electrode e: the spikes of its zoom range whose burst flag
// (MUASpikeBurstFlag) is above 0, divided by the spikes of the range; 0 for
// an empty range (no spike in the window) instead of 0/0.
float MUABurstRatio(int e);

}  // namespace ovn
