// The painter of a panel whose own painter is not wired in yet: the panel's
// background and the frame of its plot area (inside the panel's margins) in
// its axis colour. Nothing else is drawn, with or without a recording.
#pragma once

#include "drawing/canvas.h"

namespace ovn {

// Paints panel 1..16 on a canvas of width x height pixels; sets the panel's
// plot size from the canvas. A canvas smaller than the margins gets the
// background only.
void PaintEmptyPanel(Canvas& canvas, int panel, int width, int height);

}  // namespace ovn
