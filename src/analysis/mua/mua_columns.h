// The value columns of the multi-unit parameter table (after the four
// leading columns that every task's table shares), in table order, with the
// texts the table files print: the well and electrode numbers, the
// spike-train columns (their ISI columns named "ISIMean", "ISIMed",
// "ISISD"), then the burst ratio and the symbol entropy.
//
// Units without brackets ("" for "[-]"). The value of row e (the electrode,
// 0-based within CurrentWell): "WellNo" CurrentWell + 1, "ElecNo" e + 1, the
// zoom window's times as in the spike-train table; the per-electrode zoom
// counts, burst ratio and entropy and the statistics give NaN here (the
// result tables take them from the electrode's zoom ranges and statistics).
// GUI thread only.
#pragma once

#include <span>

#include "foundation/task.h"

namespace ovn {

inline constexpr int kMUAParamColumns = 28;

// The 28 columns; table column c (5..32) is element c - 5.
std::span<const ParamColumn, kMUAParamColumns> MUAParamColumns();

}  // namespace ovn
