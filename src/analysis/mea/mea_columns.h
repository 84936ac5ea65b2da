// The value columns of the MEA parameter table (after the four leading
// columns that every task's table shares), in table order, with the texts
// the table files print: the selection label, the electrode's number and
// name, then the spike-train columns from "Time0" on (their ISI columns
// named "ISIMean", "ISIMed", "ISISD").
//
// Units without brackets ("" for "[-]"). Values as in the spike-train table
// for the electrode analysed now (row 0); "ElNum" is SelElectrode as
// selected (0-based); "ElName" is a text and gives NaN (the result tables
// write the name from the plate's own name table). GUI thread only.
#pragma once

#include <span>

#include "foundation/task.h"

namespace ovn {

inline constexpr int kMEAParamColumns = 26;

// The 26 columns; table column c (5..30) is element c - 5.
std::span<const ParamColumn, kMEAParamColumns> MEAParamColumns();

}  // namespace ovn
