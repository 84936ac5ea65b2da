// The value columns of the mEPSC parameter table (after the four leading
// columns that every task's table shares: file, brain region, cell type,
// treatment group), in table order, with the texts the table files print.
// The probe, the result tables, the plot titles and the settings files read
// this one table.
//
// Units are given without brackets: "" for a dimensionless value ("[-]"),
// "#" for a count ("[#]"). Each column's value is what the table shows for
// the recording analysed now (row 0); the selection label and the event
// statistics of the zoom window (the IEI, amplitude, area and fit-time
// constant means, medians and S.D.s) are not held by the mEPSC store and give
// NaN: the result tables take them from the statistics of the row's
// selection. GUI thread only (the accessors read the mEPSC store, the view
// state and the settings).
#pragma once

#include <span>

#include "foundation/task.h"

namespace ovn {

inline constexpr int kMepscParamColumns = 30;

// The 30 columns; table column c (5..34) is element c - 5.
std::span<const ParamColumn, kMepscParamColumns> MepscParamColumns();

}  // namespace ovn
