/*
 * Holds the one shared PanelsState and clears its zoom-rectangle flags.
 */
#include "panels/panel_state.h"

namespace ovn {

PanelsState panels;

void ClearZoomRectFlags() {
  panels.MEPSCZoomRectOn = panels.SpTZoomRectOn = panels.MEAZoomRectOn = 0;
  panels.ZoomRectVisible = 0;
}

}  // namespace ovn
