// Where the voltage-clamp zoom panel draws a marker, for tests that drag it
// with the mouse as a user would.
#pragma once

#include <QPoint>
#include <cmath>

#include "drawing/panel_coords.h"
#include "panels/zoom_vc.h"

namespace ovn {

// The pixel row of current y (pA) in the zoom panel, rounded.
inline int ZoomRowOf(double y) {
  return static_cast<int>(std::lround(YPx(Panel(kZoomPanel), y)));
}

// Marker `kind` of step s: its current y (pA) and the pixel it is drawn at,
// rounded; false when the step has no such marker.
inline bool VCMarkerPixel(int kind, int s, double& y, QPoint& pixel) {
  double x = 0;
  if (!VCFeatureData(kind, s, x, y)) return false;
  pixel = QPoint(static_cast<int>(std::lround(XPx(Panel(kZoomPanel), x))), ZoomRowOf(y));
  return true;
}

}  // namespace ovn
