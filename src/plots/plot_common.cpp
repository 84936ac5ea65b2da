/*
 * Supplies the marks the per-step plots share. It picks a symbol size from how densely the items
 * fill the plot width and gives pixel-centred coordinates. It also draws a dashed step cursor,
 * crosses, and range-of-interest bands, which are read from the view state and clipped to the zoom
 * window.
 */
#include "plots/plot_common.h"

#include <algorithm>
#include <cmath>

#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"

namespace ovn {

float SymbolSizeByDensity(int items, float plotWidth, float largest, const double (&densities)[4]) {
  // Worked example: 100 items over 200 px gives r = 0.5. That is below 1.5 and below 1.0 but not
  // below 0.5, so with largest 5.5 the size is 3.5 + 0.5 + 0.5 = 4.5. A width of 0 makes every
  // comparison false and gives the smallest size.
  const double r = static_cast<double>(items) / plotWidth;
  float size = largest - 2.0f;
  for (double d : densities)
    if (r < d) size += 0.5f;
  return size;
}

float StepSymbolSize(int steps, float plotWidth) {
  return SymbolSizeByDensity(steps, plotWidth, 5.5f, {1.5, 1.0, 0.5, 0.25});
}

float CrispPx(double x) {
  // A 1-px line drawn at a pixel's centre covers exactly one column instead of blurring over two.
  // For example, 12.7 becomes 12.5.
  return static_cast<float>(std::floor(x) + 0.5);
}

void DrawStepCursor(Canvas& canvas, const PanelCoords& p, double x, CursorTick a, CursorTick b) {
  canvas.SetDash(StrokeDash::Dash);
  canvas.SetStrokeColor(a.colour);
  const double px = XPx(p, x);
  // Only the left edge is tested, so a step left of the plot area draws neither the line nor its
  // ticks.
  if (px >= p.LeftMargin) {
    const float xl = CrispPx(px);
    canvas.DrawLine({xl, p.TopMargin + p.PlotHeight}, {xl, p.TopMargin}, 0.7f);
    for (const CursorTick& t : {a, b}) {
      // A value of exactly 0 is treated as absent, so such a series gets no tick.
      if (!t.present || t.value == 0) continue;
      canvas.SetStrokeColor(t.colour);
      const float y = CrispPx(YPx(p, t.value));
      canvas.DrawLine({CrispPx(px - 25), y}, {CrispPx(px + 25), y}, 0.7f);
    }
  }
  // The stroke is reset even when nothing was drawn, because later painters expect solid lines.
  canvas.SetDash(StrokeDash::Solid);
}

void DrawCross(Canvas& canvas, const PanelCoords& p, double x, double y, float h) {
  const float px = XPx(p, x), py = YPx(p, y);
  canvas.DrawLine({px - h, py - h}, {px + h, py + h}, 1);
  canvas.DrawLine({px + h, py - h}, {px - h, py + h}, 1);
}

void DrawRoiBands(Canvas& canvas, const PanelCoords& p) {
  // Sections are numbered from 1, and the count is clamped so a corrupt count cannot index past
  // the tables.
  const int n = std::clamp<int>(view.RoiCount, 0, kMaxSections);
  for (int i = 1; i <= n; ++i) {
    const SampleSection r = view.RoiRanges[i];
    if (r.start > view.ZoomLastSample || r.end < view.ZoomFirstSample) continue;
    // Types below 1 use the first colour, and the palette repeats every six types: type 7 maps to
    // index 0.
    const int t = std::max<int>(view.RoiTypes[i], 1);
    const Argb c = tables.RoiPalette[(t - 1) % 6];
    canvas.SetStrokeColor(c);
    canvas.SetFillColor(c);
    const double dt = rec.SampleInterval;
    // Sample indices times the sample interval give times, which map onto the panel's x scale like
    // any data value.
    const float left = static_cast<float>(
        p.XScale * (std::max(r.start, view.ZoomFirstSample) * dt - p.XMin) + p.LeftMargin);
    const float right = static_cast<float>(
        p.XScale * (std::min(r.end, view.ZoomLastSample) * dt - p.XMin) + p.LeftMargin);
    canvas.FillRect({left, p.TopMargin, right, p.TopMargin + 16}, 0.5f);
  }
}

}  // namespace ovn
