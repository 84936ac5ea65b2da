// The multi-unit plot items of plot boxes 1 and 2 (spike-train task, multi-
// unit view): a grid of per-electrode plots of the current well sharing one
// x range, each scaled in y to its own data; stacked SDF rows of the
// selected electrodes; and electrode x electrode matrices (SDF correlation,
// spectrum coherence, burst synchronisation). Everything comes from the
// multi-unit analysis of the current well. GUI thread only.
#pragma once

#include <cstdint>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"

namespace ovn {

// The grid layout code of a plate of `wells` wells with `electrodes`
// electrodes in use: one well of 61-64 electrodes 5 (8 x 8), 49-60 7 (6 x
// 10), 25-48 8 (6 x 8), 17-24 9 (4 x 6), 13-16 3 (4 x 4), 7-12 10 (3 x 4),
// 5-6 11 (2 x 3), 1-4 12 (2 x 2); 24 and 48 wells 3 (4 x 4); 96 wells 4
// (2 x 4); 0 otherwise.
uint8_t MUAGridKind(int wells, int electrodes);

// The electrodes the full-trace panel's zoom rectangle selects when one is
// drawn (zoomRectOn; rows ZoomYMin .. ZoomYMax), else all of them:
// first..last within 0..electrodes - 1.
struct ChannelRange {
  int first = 0;
  int last = -1;
};
ChannelRange MUASelectedChannels(int electrodes, bool zoomRectOn);

// Paints the multi-unit item of box 1 or 2 on the box's canvas; control is
// the paint box's size, zoomRectOn whether the full-trace panel shows a
// zoom rectangle. Writes the box's GridKind at every paint.
void DrawMUAPlot(Canvas& canvas, SizeF control, int box, bool zoomRectOn);

}  // namespace ovn
