// The value columns of the I-V parameter table (after the four leading
// columns that every task's table shares: file, brain region, cell type,
// treatment group), in table order. The probe, the result tables, the plot
// titles and the settings files all read this one table.
//
// Each column's value is what the table shows for the recording analysed
// now (row 0): the IVParams member of the column, the per-pA slopes times
// 1000 (per nA, as the units say), "CSpLimit" the setting IVCSpikeLimit and
// "CSpCount" the integer count (-1 when the largest step stays below the
// limit). Units are given without brackets; "" for counts and ratios.
// GUI thread only (the accessors read the I-V store).
#pragma once

#include <span>

#include "foundation/task.h"

namespace ovn {

inline constexpr int kIVParamColumns = 41;

// The 41 columns; column c (1..41) of the table is element c - 1.
std::span<const ParamColumn, kIVParamColumns> IVParamColumns();

}  // namespace ovn
