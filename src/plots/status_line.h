// The status line under each plot box: the quantity the box plots and its
// value for the present view (the selected step in the single-step view,
// else the whole-cell value). Built from scratch at every call from the
// result stores; keeps no state. GUI thread only.
//
// Numbers are fixed-point with a fixed number of decimals and no leading
// blanks; where a value of 0 means "not measured" it shows as "-".
#pragma once

#include <string>

#include "plots/plot_box.h"

namespace ovn {

// The status text of box 1..4 for the task shown; empty for codes without
// an entry, other tasks and other boxes. Built from what the result stores
// hold while a recording is loaded, with zeros otherwise. The
// mEPSC and spike-train texts read the zoom window's statistics through the
// view (none: all zero).
std::string PboxStatusText(int box, PlotBoxView& v);
std::string PboxStatusText(int box);
// The status texts of each task's plot codes (empty for codes without an
// entry); the spike-train texts give the multi-unit lines in the multi-unit
// view.
std::string IVStatusText(int code, PlotBoxView& v);
std::string MepscStatusText(int code, PlotBoxView& v);
std::string SpTStatusText(int code, PlotBoxView& v);
std::string VCStatusText(int code, PlotBoxView& v);
// Writes PboxStatusText into box 1..4's status line; nothing for other boxes.
void UpdatePboxStatus(PlotBoxView& v, int box);

// "12.3" with d decimals; Dash() gives "-" for exactly 0.
std::string Fixed(double x, int decimals);
std::string FixedOrDash(double x, int decimals);

}  // namespace ovn
