// The value columns of the voltage-clamp parameter sheets (after the four
// leading columns that every task's table shares), in sheet order: the one
// column of "VC params" (the resting potential) and the 18 columns of
// "Fixed VC params" (selection, step range, and mean, median and S.D. of the
// five step results over the selected steps). Voltage clamp has no table
// files, so the texts are the sheet's own names.
//
// Units without brackets ("" for "[-]", "#" for "[#]"). Values for the
// recording analysed now (row 0): "Vrest" VCLeakV0Mean, "Sweep0"/"Sweep1"
// the first and last step in view; the label and the statistics of the
// selected steps give NaN (the result sheets take them from the statistics
// of the row's selection). GUI thread only.
#pragma once

#include <span>

#include "foundation/task.h"

namespace ovn {

inline constexpr int kVCParamColumns = 1;
inline constexpr int kFixedVCParamColumns = 18;

// "VC params" column 5.
std::span<const ParamColumn, kVCParamColumns> VCParamColumns();
// "Fixed VC params" columns 5..22 (column c is element c - 5).
std::span<const ParamColumn, kFixedVCParamColumns> FixedVCParamColumns();

}  // namespace ovn
