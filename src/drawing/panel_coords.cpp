#include "drawing/panel_coords.h"

#include <cmath>

namespace ovn {

DrawingState drawing;

// The member initialisers are the start values, so the table holds them
// before any window exists (the module initialisation of InitPanelRecords).
void InitPanelRecords() {
  for (int p = 1; p <= kPanelCount; ++p) {
    PanelCoords& c = drawing.PanelCoordTable[p];
    const auto segStart = c.SegStart;
    const auto segColor = c.SegColor;
    const int32_t segCount = c.SegCount;
    c = PanelCoords{};
    // The colour segments are not start values of this routine: they keep
    // whatever SetIgnoredSectionColors last wrote (zero at program start).
    c.SegStart = segStart;
    c.SegColor = segColor;
    c.SegCount = segCount;
  }
}

void UpdatePanelScale(SizeF control, int panel) {
  PanelCoords& c = Panel(panel);
  c.PlotWidth = control.width - c.LeftMargin - c.RightMargin;
  c.PlotHeight = control.height - c.BottomMargin - c.TopMargin;
  if (c.XMin == c.XMax) {
    c.XMin -= 0.5;
    c.XMax = c.XMin + 1;
  }
  if (c.YMin == c.YMax) {
    c.YMin -= 0.5;
    c.YMax = c.YMin + 1;
  }
  c.XScale = static_cast<double>(c.PlotWidth) / (c.XMax - c.XMin);
  c.YScale = static_cast<double>(c.PlotHeight) / (c.YMax - c.YMin);
}

void SetPanelRange(SizeF control, int panel, double x0, double x1, double y0, double y1) {
  if (x0 == 0 && x1 == 0) x1 = 1;
  if (y0 == 0 && y1 == 0) y1 = 1;
  PanelCoords& c = Panel(panel);
  c.XFrom = c.XMin = x0;
  c.XTo = c.XMax = x1;
  c.YFrom = c.YMin = y0;
  c.YTo = c.YMax = y1;
  UpdatePanelScale(control, panel);
}

void SetPanelRangeMargin(SizeF control, int panel, double x0, double x1, double y0, double y1) {
  if (x0 == 0 && x1 == 0) x1 = 1;
  if (y0 == 0 && y1 == 0) y1 = 1;
  PanelCoords& c = Panel(panel);
  c.XFrom = x0;
  c.XTo = x1;
  c.YFrom = y0;
  c.YTo = y1;
  const double dx = 0.03 * std::fabs(x1 - x0);
  const double dy = static_cast<double>(c.YMarginFactor) * std::fabs(y1 - y0);
  c.XMin = x0 - dx;
  c.XMax = x1 + dx;
  c.YMin = y0 - dy;
  c.YMax = y1 + dy;
  UpdatePanelScale(control, panel);
}

}  // namespace ovn
