// State of the plot-box mouse handling: where each y-axis drag started and
// the mouse cursor last set. The drag flags themselves are the settings'
// AxisZoomDragging and AxisPanDragging. GUI thread only; tests reset it by
// assigning a fresh PlotsState.
#pragma once

#include <cstdint>

#include "foundation/settings.h"
#include "plots/plot_box.h"

namespace ovn {

struct PlotsState {
  // Per panel 1..16: YFrom and YTo when the drag began (data units) and the
  // pointer's distance above the bottom of the plot area then (px).
  float DragStartYFrom[kPanelCount + 1] = {};
  float DragStartYTo[kPanelCount + 1] = {};
  float DragStartDist[kPanelCount + 1] = {};
  PlotCursor AppCursor = PlotCursor::Default;
};

extern PlotsState plots;

// Sets the cursor through the view only when it differs from the one in force.
void SetAppCursor(PlotBoxView& v, PlotCursor cursor);

}  // namespace ovn
