// One refresh per task of everything the window shows that is derived from
// its windows, its settings and its data. Every handler that changes the
// full or zoom window, the settings, the data or which plot boxes show what
// (open, runners, "+", "-", "Full", the scroll bar, the Ctrl-scroll timer,
// the mouse in the panels and plot boxes, a plot-menu choice, a settings
// edit or wheel, the task switch, a resize, a correction, an animation
// step) ends with it, so that the painters only draw what the stores hold.
//
// The order, and the only place it is written down:
//
//   0. the visibility flags: spt.PlotBoxesVisible and mua.PlotBox2Visible
//      from the boxes the window shows (box 1 always counts);
//   1. the window finders: the items of the full window (FirstVisibleItem ..
//      LastVisibleItem, or the multi-unit full ranges) and of the zoom
//      window (ZoomFirstItem .. ZoomLastItem with their bursts);
//   2. the y ranges that follow the full window (the MEA electrode trace,
//      when the full window changed; the other tasks' y ranges follow their
//      autoscale items, which the navigation handlers apply);
//   3. the plot data of the visible boxes only: CalcSpTPlotData for a train
//      or MEA electrode, CalcMUAPlotData for a plate (which may leave the
//      spectrum to workers: ThreadedSDFBusy; the moves of a drag over the
//      full panel leave it to the drag's end);
//   4. the statistics of the zoom window and the status lines of the
//      visible boxes;
//   5. the repaint: the three trace panels and the visible boxes, except a
//      box showing the multi-unit spectrum while its workers still write it
//      (their completion repaints it).
//
// GUI thread only. Nothing here waits for fit or filter workers: a handler
// that would change what those read waits first (sequences.h).
#pragma once

#include <cstdint>

#include "shell/shell_view.h"

namespace ovn {

struct RefreshScope {
  bool fullWindow = true;  // the full window (or the data) changed, not only the zoom window
  bool panels = true;      // repaint the three trace panels, not only the boxes
  // A move of a drag over the full panel: plot data that the drag's end
  // computes once (RefreshAfterDrag) are left out, and their boxes wait.
  bool dragMove = false;
};

// Step 1 alone, for the runners that compute their own statistics.
void RefreshFinders();
// Step 4 alone without the status texts: the statistics of the zoom window
// (an animation frame brings its finders and plot data up to date itself).
void RefreshZoomStatistics();
// Steps 0..4 without the view's status texts: the flags, finders, y ranges,
// plot data and statistics of the task in view. Visible boxes are read from
// `v`.
void RefreshTaskData(ShellView& v, RefreshScope scope = {});
// Steps 4 (status lines) and 5 (repaint) alone, for handlers whose change
// derives nothing (a colour, a y-axis drag).
void RefreshTaskLook(ShellView& v, RefreshScope scope = {});
// Steps 0..5.
void RefreshTaskView(ShellView& v, RefreshScope scope = {});
// The end of a drag over the full panel: the plot data its moves left out
// (step 3), then steps 4 and 5 of the boxes; nothing when none were left.
void RefreshAfterDrag(ShellView& v);

// Step 0 alone: bit b (1..4) of the returned mask is set when box b is
// visible; box 1 always is.
unsigned NotePlotBoxVisibility(ShellView& v);

// Whether a repaint of a box with `code` must wait for the multi-unit
// spectrum workers (the code is the spectrum, ThreadedSDFBusy is set and
// workers run).
bool SpectrumBoxBusy(int code);

}  // namespace ovn
