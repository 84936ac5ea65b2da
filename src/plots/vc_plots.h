// The voltage-clamp plot items of a plot box (codes 301..306): one or two
// per-step results against the command potential, the holding potential or
// the step's start time, whichever varies in the protocol. The leak-
// subtracted arrays are shown while leak subtraction is on. No fitted
// curves. GUI thread only.
#pragma once

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"

namespace ovn {

// The x value of each step (1-based) for the recording's protocol: VCVcmd
// when the steps go to different potentials, VCVhold when one step potential
// follows varied holding potentials, MarkerStartTime (s) otherwise.
const float* VCStepXArray();
// The requested x range (before margins), always ascending: the two end
// steps' potentials in order, or 0 to the end of the last step.
struct VCXRange {
  double from = 0;
  double to = 1;
};
VCXRange VCStepXRange();

// Paints the voltage-clamp item of box 1..4 (a code outside 301..306 draws
// nothing) on the box's canvas; control is the paint box's size.
void DrawVCPlot(Canvas& canvas, SizeF control, int box);

}  // namespace ovn
