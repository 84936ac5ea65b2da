// The picture of a panel with nothing to show (no recording loaded, or a
// plot box without a plot item): the panel's background and the frame of
// its plot area (inside the panel's margins) in its axis colour.
#pragma once

#include "drawing/canvas.h"

namespace ovn {

// Paints panel 1..16 on a canvas of width x height pixels; sets the panel's
// plot size from the canvas. A canvas smaller than the margins gets the
// background only.
void PaintEmptyPanel(Canvas& canvas, int panel, int width, int height);

}  // namespace ovn
