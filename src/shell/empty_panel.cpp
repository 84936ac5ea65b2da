/*
 * Paints a panel with nothing to plot: the canvas is cleared to the panel's background, then the
 * plot area's four sides are stroked in the axis colour with solid one-pixel lines.
 */
#include "shell/empty_panel.h"

#include "drawing/panel_coords.h"

namespace ovn {

void PaintEmptyPanel(Canvas& canvas, int panel, int width, int height) {
  // Other panel numbers paint nothing.
  if (panel < 1 || panel > kPanelCount) return;
  PanelCoords& p = Panel(panel);
  UpdatePanelScale({static_cast<float>(width), static_cast<float>(height)}, panel);
  canvas.Clear(p.BackColor);
  if (!HasPlotArea(p)) return;
  const float l = p.LeftMargin, t = p.TopMargin;
  const float r = l + p.PlotWidth, b = t + p.PlotHeight;
  canvas.SetStrokeColor(p.AxisColor);
  canvas.SetStrokeWidth(1);
  canvas.SetDash(StrokeDash::Solid);
  canvas.DrawLine({l, t}, {r, t}, 1);
  canvas.DrawLine({r, t}, {r, b}, 1);
  canvas.DrawLine({r, b}, {l, b}, 1);
  canvas.DrawLine({l, b}, {l, t}, 1);
}

}  // namespace ovn
