/*
 * Chooses tick positions and label text for axis ranges, then draws the axes of whole plots,
 * single bands and grid cells. ComputeTicks scales a power-of-ten step down toward a target count
 * taken from the plot size and lists ticks from the first step multiple at the range start;
 * TickLabel and FormatAxisValue write each tick as short text. Every drawing function sets the
 * axis pen first and draws through the panel's PointA/PointB and TextRect scratch fields. After
 * each grid or zero line it restores AxisColor or the solid dash.
 */
#include "drawing/axes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drawing/areas.h"
#include "drawing/panel_coords.h"
#include "foundation/text.h"

namespace ovn {

// With a 0, b 7, target 10 and variant Y: r is 7, e rounds log10 7 up to 1, and step goes 10, 5,
// 2.5, 1, 0.5, giving the 15 ticks 0, 0.5, ..., 7.
TickTable ComputeTicks(double a, double b, int target, TickVariant variant) {
  TickTable t;
  const float fa = static_cast<float>(a);
  const float fb = static_cast<float>(b);
  const float r = std::fabs(fb - fa);
  // A zero, NaN or infinite span, or a non-finite start, returns an empty table.
  if (!(r > 0) || !std::isfinite(r) || !std::isfinite(fa)) return t;
  // log10 r + 0.5, floored, rounds to the nearest power of ten: a span of 7 gives 10 and a span of
  // 2 gives 1.
  const double e = std::floor(std::log10(static_cast<double>(r)) + 0.5);
  float step = static_cast<float>(std::pow(10.0, e));
  if (variant == TickVariant::X) {
    // step only shrinks, so once a test fails the step stops changing and every later test fails
    // too.
    for (float f : {2.0f, 2.5f, 2.0f, 2.0f, 2.5f})
      if (0.8f * static_cast<float>(target) > r / step) step /= f;
  } else {
    for (float f : {2.0f, 2.0f, 2.5f, 2.0f})
      if (static_cast<float>(target) > r / step) step /= f;
  }
  if (!(step > 0) || !std::isfinite(step)) return t;
  // The smallest step multiple at or above fa, except that a start up to 1% of a step past a
  // multiple keeps that multiple: fa 0.3 with step 0.5 gives floor(1.59) * 0.5 = 0.5.
  const float first = std::floor((fa + 0.99f * step) / step) * step;
  t.step = step;
  t.first = first;
  bool advancing = true;
  // Ticks are summed in float32 and compared with fb in float32, at most kMaxTicks of them.
  for (float v = first; t.count < kMaxTicks && v <= fb; ++t.count) {
    t.values[t.count] = v;
    const float next = v + step;
    // The step is too small to change v at this magnitude, so the float sum would never pass fb.
    if (!(next > v)) {
      advancing = false;
      break;
    }
    v = next;
  }
  if (!advancing) {
    t.count = 0;
    // Each tick is computed afresh from first in double, so no float32 sum stalls.
    while (t.count < kMaxTicks && first + t.count * static_cast<double>(step) <= fb) {
      t.values[t.count] = first + t.count * static_cast<double>(step);
      ++t.count;
    }
  }
  return t;
}

// Plots over 1000 px wide aim at 20 ticks, over 500 px at 10, otherwise 5.
int XTickTarget(float plotWidth) {
  return plotWidth > 1000 ? 20 : (plotWidth > 500 ? 10 : 5);
}
int YTickTarget(float plotHeight) {
  return plotHeight > 400 ? 10 : 5;
}
int SmallTickTarget(float size) {
  return size > 250 ? 10 : (size > 100 ? 4 : 2);
}

// M applies from 1e6 and k from 1000; the m test runs after k is chosen, but a k value is at least
// 1 and never takes m as well. 0.004 becomes 4 with suffix m.
std::string FormatAxisValue(float v) {
  float x = v;
  const char* suffix = "";
  if (std::fabs(x) >= 1000000.0f) {
    x = static_cast<float>(static_cast<double>(x) / 1000000.0);
    suffix = "M";
  } else {
    if (std::fabs(x) >= 1000.0f) {
      x = static_cast<float>(static_cast<double>(x) / 1000.0);
      suffix = "k";
    }
    // Compared with the real 0.01, not with the float nearest it: the float
    // 0.01f itself lies below 0.01 and is written "10m".
    if (x != 0 && std::fabs(static_cast<double>(x)) < 0.01) {
      x = static_cast<float>(static_cast<double>(x) * 1000.0);
      suffix = "m";
    }
  }
  // Trailing zeros and a bare point are cut only when the text has a point, so "0.500" becomes
  // "0.5" and an integer keeps its zeros.
  std::string s = TrimLeadingBlanks(FormatFixed(x, 10, 3));
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // Only text longer than four characters loses its leading zero: "0.5" stays, "0.125" becomes
  // ".125"; a negative value starts with '-' and is never cut.
  if (s.size() > 4 && s[0] == '0') s.erase(0, 1);
  if (s.empty()) s.push_back('0');
  s += suffix;
  return s;
}

std::string TickLabel(double v) {
  // Values closer to 0 than 0.00001 read "0", so a tick that float summing leaves just off zero is
  // not written with an m suffix.
  if (std::fabs(v) < 0.00001) return "0";
  std::string s = FormatAxisValue(static_cast<float>(v));
  if (s.size() > 32) s.resize(32);
  return s;
}

namespace {

// Resets every pen property the axis code uses, since the canvas keeps whatever state the previous
// drawing left.
void AxisPen(Canvas& canvas, const PanelCoords& p) {
  canvas.SetStrokeColor(p.AxisColor);
  canvas.SetFillColor(p.AxisColor);
  canvas.SetDash(StrokeDash::Solid);
  canvas.SetStrokeWidth(1);
  canvas.SetFontBold(false);
  canvas.SetFontSize(12);
}

void Line(Canvas& canvas, PanelCoords& p, float x0, float y0, float x1, float y1) {
  p.PointA = {x0, y0};
  p.PointB = {x1, y1};
  canvas.DrawLine(p.PointA, p.PointB, 1);
}

void Label(Canvas& canvas, PanelCoords& p, const RectF& r, const std::string& text, TextAlign h,
           TextAlign v) {
  p.TextRect = r;
  canvas.FillText(r, text, h, v, 1);
}

// Snaps to the centre of the pixel holding x: 12.8 becomes 12.5.
float Crisp(double x) {
  return static_cast<float>(std::floor(x) + 0.5);
}

// A tick label centred on x, 8 px a character wide, in the 12-px row from
// 6 px below the axis line at `base`.
void XLabel(Canvas& canvas, PanelCoords& p, double v, double x, float base) {
  const std::string label = TickLabel(v);
  // A three-character label gets a 24 px box, centred half a pixel left of x.
  const float half = 4.0f * CharLength(label);
  Label(canvas, p,
        {static_cast<float>(x - half - 0.5), base + 6.5f, static_cast<float>(x + half - 0.5),
         base + 18.5f},
        label, TextAlign::Center, TextAlign::Center);
}

// The x ticks, labels, grid and zero lines shared by DrawXAxis and DrawAxes.
void XTicks(Canvas& canvas, PanelCoords& p, double x0, double r, double b, bool gridLines,
            bool gridAtStart) {
  // px converts axis units to pixels over the plot width; ticks are taken over x0..b and placed
  // from x0.
  const double px = p.PlotWidth / r;
  const TickTable ticks = ComputeTicks(x0, b, XTickTarget(p.PlotWidth), TickVariant::X);
  const float yb = p.TopMargin + p.PlotHeight;
  for (int k = 0; k < ticks.count; ++k) {
    const double v = ticks.Value(k);
    const double x = p.LeftMargin + px * (v - x0);
    const float xi = Crisp(x);
    Line(canvas, p, xi, yb + 0.5f, xi, yb + 5.5f);
    XLabel(canvas, p, v, x, yb);
    // Without gridAtStart, a grid line within 1% of the span from x0 is left out, where DrawAxes
    // draws the y axis.
    if (gridLines && (gridAtStart || std::fabs(v - x0) / r > 0.01)) {
      canvas.SetStrokeColor(p.GridColor);
      Line(canvas, p, xi, yb - 0.5f, xi, p.TopMargin + 0.5f);
      canvas.SetStrokeColor(p.AxisColor);
    }
    // A dotted zero line is drawn only when the range starts below zero.
    if (x0 < 0 && std::fabs(v) < 0.0001) {
      canvas.SetDash(StrokeDash::Dot);
      Line(canvas, p, xi, yb - 0.5f, xi, p.TopMargin + 0.5f);
      canvas.SetDash(StrokeDash::Solid);
    }
  }
}

}  // namespace

namespace {

// The width of an axis range; a range of width 0 becomes [a, a + 1].
double AxisSpan(double a, double& b) {
  // A negative span keeps b and returns |b - a|; 5..5 becomes 5..6 with span 1.
  const double r = std::fabs(b - a);
  if (r != 0) return r;
  b = a + 1;
  return 1;
}

}  // namespace

namespace {

// Both axes' ranges as drawn: xa..xb (span rx) and ya..yb (span ry).
struct AxisRanges {
  double xa, xb, rx, ya, yb, ry;
};
AxisRanges AxisSpans(float x0, float x1, float y0, float y1) {
  AxisRanges s{x0, x1, 0, y0, y1, 0};
  s.rx = AxisSpan(s.xa, s.xb);
  s.ry = AxisSpan(s.ya, s.yb);
  return s;
}

}  // namespace

// Any range with x1 <= x0, NaN included, becomes x0..x0 + 1 here, so grid lines are drawn even at
// the start.
void DrawXAxis(Canvas& canvas, int panel, float x0, float x1, bool gridLines) {
  PanelCoords& p = Panel(panel);
  AxisPen(canvas, p);
  double a = x0, b = x1;
  double r = b - a;
  if (!(r > 0)) {
    r = 1;
    b = a + 1;
  }
  // The axis row is the canvas height less the bottom margin, centred on a pixel row.
  const float yAxis = static_cast<float>(canvas.Height()) - p.BottomMargin + 0.5f;
  Line(canvas, p, p.LeftMargin + 0.5f, yAxis,
       static_cast<float>(canvas.Width()) - p.RightMargin + 0.5f, yAxis);
  XTicks(canvas, p, a, r, b, gridLines, true);
}

void DrawAxes(Canvas& canvas, int panel, float x0, float x1, float y0, float y1, bool gridLines) {
  PanelCoords& p = Panel(panel);
  AxisPen(canvas, p);
  const auto [xa, xb, rx, ya, yb, ry] = AxisSpans(x0, x1, y0, y1);
  const float H = static_cast<float>(canvas.Height());
  const float W = static_cast<float>(canvas.Width());
  const float yAxis = H - p.BottomMargin + 0.5f;
  Line(canvas, p, p.LeftMargin + 0.5f, yAxis, W - p.RightMargin + 0.5f, yAxis);
  XTicks(canvas, p, xa, rx, xb, gridLines, false);

  const float xAxis = p.LeftMargin + 0.5f;
  Line(canvas, p, xAxis, yAxis, xAxis, p.TopMargin + 0.5f);
  const double py = p.PlotHeight / ry;
  const TickTable ticks = ComputeTicks(ya, yb, YTickTarget(p.PlotHeight), TickVariant::Y);
  for (int k = 0; k < ticks.count; ++k) {
    const double v = ticks.Value(k);
    const double y = p.TopMargin + p.PlotHeight - py * (v - ya);
    const float yi = Crisp(y);
    // A 5 px tick to the left of the y axis line.
    Line(canvas, p, xAxis, yi, p.LeftMargin - 4.5f, yi);
    const std::string label = TickLabel(v);
    const float w = 8.0f * CharLength(label);
    // Right-aligned in a 12 px row ending 6 px left of the plot, 8 px per character.
    Label(canvas, p,
          {p.LeftMargin - w - 6, static_cast<float>(y - 5.5), p.LeftMargin - 6,
           static_cast<float>(y + 6.5)},
          label, TextAlign::Trailing, TextAlign::Trailing);
    const float gridEnd = p.LeftMargin + p.PlotWidth + 0.5f;
    // The y grid always skips the line within 1% of the span from ya, the x axis's place.
    if (gridLines && std::fabs(v - ya) / ry > 0.01) {
      canvas.SetStrokeColor(p.GridColor);
      Line(canvas, p, p.LeftMargin + 1.5f, yi, gridEnd, yi);
      canvas.SetStrokeColor(p.AxisColor);
    }
    // The y zero line uses a tighter 0.00001 tolerance than the x axis's 0.0001.
    if (ya < 0 && std::fabs(v) < 0.00001) {
      canvas.SetDash(StrokeDash::Dot);
      Line(canvas, p, p.LeftMargin + 1.5f, yi, gridEnd, yi);
      canvas.SetDash(StrokeDash::Solid);
    }
  }
}

namespace {

// The small x ticks of a band or well cell: a..b (span r) over `width` px
// from `left`, ticks down from the axis line at `base`, labelled below when
// `labels` and the tick lies no further right than `labelEnd`.
void SmallXTicks(Canvas& canvas, PanelCoords& p, double a, double b, double r, double left,
                 double width, float base, bool labels, double labelEnd) {
  // Ticks are 5 px long with labels and 3 px without.
  const float len = labels ? 5 : 3;
  const TickTable ticks =
      ComputeTicks(a, b, SmallTickTarget(static_cast<float>(width)), TickVariant::X);
  for (int k = 0; k < ticks.count; ++k) {
    const double v = ticks.Value(k);
    const double x = left + (width / r) * (v - a);
    const float xi = Crisp(x);
    Line(canvas, p, xi, base + 0.5f, xi, base + len + 0.5f);
    // A tick right of labelEnd keeps its mark but loses its label; callers pass the right edge
    // less 8 px.
    if (labels && x <= labelEnd) XLabel(canvas, p, v, x, base);
  }
}

}  // namespace

// Bands count up from the plot's bottom edge: with 4 bands on 200 px, band firstBand + 1 has its
// axis at TopMargin + 150.
void DrawBandAxes(Canvas& canvas, int panel, int band, int firstBand, int bandCount, float x0,
                  float x1, bool labels) {
  PanelCoords& p = Panel(panel);
  if (bandCount <= 0) return;
  AxisPen(canvas, p);
  const double a = x0;
  double b = x1;
  const double r = AxisSpan(a, b);
  const double bh = static_cast<double>(p.PlotHeight) / bandCount;
  const float yb = static_cast<float>(p.TopMargin + p.PlotHeight - bh * (band - firstBand));
  Line(canvas, p, p.LeftMargin + 0.5f, yb + 0.5f, p.LeftMargin + p.PlotWidth + 0.5f, yb + 0.5f);
  SmallXTicks(canvas, p, a, b, r, p.LeftMargin, p.PlotWidth, yb, labels,
              p.LeftMargin + p.PlotWidth - 8);
  // The row label is "e" followed by the band number, as in "e3".
  std::string row = "e";
  row += FormatAxisValue(static_cast<float>(band));
  const float w = 8.0f * CharLength(row);
  Label(canvas, p, {p.LeftMargin - w - 8, yb - 5.5f, p.LeftMargin - 8, yb + 6.5f}, row,
        TextAlign::Trailing, TextAlign::Trailing);
}

void DrawWellAxes(Canvas& canvas, int panel, int layout, int cell, float x0, float x1, float y0,
                  float y1, bool xLabels, bool yLabels) {
  PanelCoords& p = Panel(panel);
  // An invalid cell, from an unlisted layout or a negative cell, draws nothing.
  const CellGeometry c = WellCell(p, layout, cell);
  if (!c.valid) return;
  AxisPen(canvas, p);
  const auto [xa, xb, rx, ya, yb, ry] = AxisSpans(x0, x1, y0, y1);
  const float left = static_cast<float>(c.left);
  const float bottom = static_cast<float>(c.bottom);
  // The x axis runs along the cell's bottom edge and the y axis up its left edge.
  Line(canvas, p, left + 0.5f, bottom + 0.5f, static_cast<float>(c.left + c.width) + 0.5f,
       bottom + 0.5f);
  Line(canvas, p, left + 0.5f, bottom + 0.5f, left + 0.5f,
       static_cast<float>(c.bottom - c.height) + 0.5f);

  SmallXTicks(canvas, p, xa, xb, rx, c.left, c.width, bottom, xLabels, c.left + c.width - 8);
  const float yLen = yLabels ? 5 : 3;
  const TickTable yt =
      ComputeTicks(ya, yb, SmallTickTarget(static_cast<float>(c.height)), TickVariant::Y);
  for (int k = 0; k < yt.count; ++k) {
    const double v = yt.Value(k);
    const double y = c.bottom - (c.height / ry) * (v - ya);
    const float yi = Crisp(y);
    Line(canvas, p, left + 0.5f, yi, left - yLen + 0.5f, yi);
    // Labels within 8 px of the cell's top edge are left out, though their ticks stay.
    if (yLabels && y >= c.bottom - c.height + 8) {
      const std::string label = TickLabel(v);
      const float w = 8.0f * CharLength(label);
      Label(canvas, p,
            {left - w - 6, static_cast<float>(y - 5.5), left - 6, static_cast<float>(y + 6.5)},
            label, TextAlign::Trailing, TextAlign::Trailing);
    }
  }
}

}  // namespace ovn
