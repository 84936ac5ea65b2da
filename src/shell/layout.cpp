/*
 * Computes every panel rectangle afresh on each call, in a fixed order. The right column comes
 * first, because the zoom width and the last plot box's right edge derive from its x. Then come
 * the zoom and full-trace panels, then the mode's plot boxes.
 */
#include "shell/layout.h"

#include <algorithm>
#include <cmath>

namespace ovn {

namespace {

int Floor(double x) {
  return static_cast<int>(std::floor(x));
}

void PlaceRightColumn(FormLayout& f, int w, int h, int mode) {
  // For h=800, mode 1 gives a 307 px spike panel and 200 px tabs; other modes give 235 and 266.
  const int spikeHeight = mode == 1 ? Floor(h / 2.6) : Floor(h / 3.4);
  const int tabHeight = mode == 1 ? Floor(h * 0.25) : h / 3;
  // w-363 leaves room for the 360 px column plus a 3 px gap at the right edge.
  f.spike = {w - 363, kPanelGap, kRightColumnWidth, spikeHeight};
  f.control = {f.spike.x, h - 103, kRightColumnWidth, kControlPanelHeight};
  f.settingsTab = {f.spike.x, f.spike.Bottom() + kPanelGap, kRightColumnWidth, tabHeight};
  f.cellType.x = f.spike.x;
  f.cellType.y = f.settingsTab.Bottom() + kPanelGap;
  f.cellType.width = kRightColumnWidth;
  // The cell-type panel fills the space down to the control panel, which sits 103 px above the
  // bottom.
  f.cellType.height = f.control.y - f.cellType.y - kPanelGap;
  f.evaluationHeight = std::max(f.cellType.height - 148, kMinEvaluationHeight);
}

void PlaceRow(FormLayout& f, int y0, int pitch, int height) {
  f.pbox[1] = {kPanelGap, y0, pitch - kPanelGap, height};
  for (int k = 2; k <= f.columns; ++k) {
    const PanelRect& prev = f.pbox[k - 1];
    PanelRect& box = f.pbox[k];
    box = {prev.Right() + kPanelGap, y0, pitch - kPanelGap, height};
    // The last box runs to the right column and takes up what the rounded pitch leaves.
    if (k == f.columns) box.width = f.spike.x - box.x - kPanelGap;
  }
}

}  // namespace

FormLayout FormResize(int w, int h, int mode) {
  FormLayout f;
  PlaceRightColumn(f, w, h, mode);
  f.zoom = {kPanelGap, kPanelGap, w - 369, f.spike.height};
  f.full = {kPanelGap, f.zoom.height + 6, f.zoom.width, Floor(f.zoom.height * 0.6)};
  const int y0 = f.full.Bottom() + kPanelGap;
  const int zw = f.zoom.width;
  const int below = h - f.zoom.height - f.full.height;  // height left for the plot boxes

  f.boxesPlaced = mode >= 1 && mode <= 3;
  f.setPlotAreas = true;
  for (int k = 1; k <= 4; ++k) f.pbox[k].visible = false;
  f.pbox[1].visible = true;

  if (mode == 1) {
    // One box per 300 px of zoom width: 1000 px gives 3 columns at a pitch of
    // floor(1003/3+0.5)=334.
    f.columns = std::clamp(zw / 300, 1, 4);
    f.rows = 1;
    const int pitch = Floor((zw + 3.0) / f.columns + 0.5);
    PlaceRow(f, y0, pitch, h - y0 - kPanelGap);
    for (int k = 2; k <= f.columns; ++k) f.pbox[k].visible = true;
    f.setPlotAreas = f.columns == 4;
  } else if (mode == 2 || mode == 3) {
    f.columns = std::clamp(zw / 320, 1, 2);
    const int pitch = Floor((zw + 3.0) / f.columns + 0.5);
    PanelRect& b1 = f.pbox[1];
    if (mode == 2) {
      // Two rows need at least 443 px below the full-trace panel, since (443-3)/220 = 2.
      f.rows = std::clamp(Floor((below - 3) / 220.0), 1, 2);
      const int rowPitch = Floor((below - 6.0) / f.rows + 0.5);
      b1 = {kPanelGap, y0, pitch - kPanelGap, rowPitch - 6};
    } else {
      f.rows = 1;
      b1 = {kPanelGap, y0, pitch - kPanelGap, Floor(below - 6 + 0.5) - 6};
    }
    PanelRect& b2 = f.pbox[2];
    b2.x = b1.width + 6;
    b2.y = y0;
    b2.width = f.spike.x - b2.x - kPanelGap;
    b2.height = b1.height;
    b2.visible = f.columns == 2;
    PanelRect& b3 = f.pbox[3];
    b3.x = kPanelGap;
    b3.y = b1.Bottom() + kPanelGap;
    b3.width = b1.width;
    b3.height = h - b3.y - kPanelGap;
    b3.visible = f.rows == 2;
    PanelRect& b4 = f.pbox[4];
    b4 = {b2.x, b3.y, b2.width, b3.height, f.columns * f.rows == 4};
  } else {
    // Unknown modes mark all four boxes visible, with boxesPlaced false.
    for (int k = 2; k <= 4; ++k) f.pbox[k].visible = true;  // left as they are
  }
  return f;
}

}  // namespace ovn
