// The mEPSC plot items of a plot box (codes 101..112): one parameter of
// every event in the zoom window against the time of its peak, and the
// interval, amplitude and area histograms of those events, recomputed at
// every paint with their cumulative curves. GUI thread only.
#pragma once

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"

namespace ovn {

// Dot diameter for `events` events on a plot of plotWidth pixels: 3, 3.5
// below 2 events per pixel, 4 below 1, 4.5 below 0.5, 5 below 0.25.
float MepscSymbolSize(int events, float plotWidth);

// Cells of a histogram item (110..112) for the settings and Parzen boxes in
// force: floor(max / cell width + 0.001), at most 4,095; 0 for other codes
// or a cell width of 0 or below.
int MepscHistogramCells(int code);

// Paints the mEPSC item of box 1..4 (a code outside 101..112 draws nothing)
// on the box's canvas; control is the paint box's size.
void DrawMEPSCPlot(Canvas& canvas, SizeF control, int box);

}  // namespace ovn
