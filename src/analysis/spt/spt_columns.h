// The value columns of the spike-train parameter table (after the four
// leading columns that every task's table shares), in table order, with the
// texts the table files print. The multi-unit and MEA tables are built on
// these columns. The probe, the result tables, the plot titles and the
// settings files read this one table.
//
// Units without brackets: "" for a dimensionless value or a count ("[-]").
// Each column's value is what the table shows for the single train analysed
// now (row 0): the zoom window's times, spike count and burst count (both
// cut to the spikes and bursts that exist; the spike count of the MEA task
// is MEASpikeCount). The
// selection label and the statistics of the zoom window (ISI and burst
// means, medians and S.D.s, the mean frequency) are not held by the
// spike-train store and give NaN: the result tables take them from the
// statistics of the row's selection. GUI thread only.
#pragma once

#include <span>

#include "foundation/task.h"

namespace ovn {

inline constexpr int kSpTParamColumns = 24;

// The 24 columns; table column c (5..28) is element c - 5.
std::span<const ParamColumn, kSpTParamColumns> SpTParamColumns();

}  // namespace ovn
