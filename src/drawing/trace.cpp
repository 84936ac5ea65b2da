/*
 * Maps sample and dot data through a panel's record (XPx, YPx) to pixels and issues line and
 * ellipse calls on the canvas. DrawTrace takes one of three paths: stepped risers, min-max columns
 * once SamplesPerPixel reaches 5, or a plain polyline. Along the way it switches the stroke colour
 * as the sample index reaches each SegStart. Every line goes through Line and every dot through
 * Dot, so the panel's PointA, PointB and TextRect are left holding the last element drawn.
 */
#include "drawing/trace.h"

#include <algorithm>
#include <cmath>

#include "drawing/panel_coords.h"

namespace ovn {

// The count is formed in double so last - first + 1 cannot overflow int32, e.g. samples 0..9999 on
// a 500 px plot give 20; the negated test also sends a NaN width to 0.
int64_t SamplesPerPixel(int32_t first, int32_t last, float plotWidth) {
  if (!(plotWidth > 0)) return 0;
  const double n = static_cast<double>(last) - first + 1;
  return static_cast<int64_t>(std::floor(n / plotWidth));
}

namespace {

void Line(Canvas& canvas, PanelCoords& p, PointF a, PointF b) {
  p.PointA = a;
  p.PointB = b;
  canvas.DrawLine(a, b, 1);
}

// The first colour segment that starts at or after sample `first`, and the
// colour in force at `first` (that of the segment before it, if any).
int32_t FirstSegment(const PanelCoords& p, int32_t segCount, int32_t first, Argb& colour) {
  // Linear scan: i stops at the first segment not before `first`, and colour becomes that of the
  // segment just passed, or stays the caller's when none was.
  int32_t i = 1;
  while (i <= segCount && p.SegStart[i] < first) ++i;
  if (i > 1) colour = p.SegColor[i - 1];
  return i;
}

}  // namespace

void DrawTrace(Canvas& canvas, int panel, const float* values, int32_t first, int32_t last,
               Argb colour, bool stepped) {
  PanelCoords& p = Panel(panel);
  // A single sample, or an empty or reversed range, draws nothing.
  if (first >= last) return;
  const int32_t segCount = UsableSegCount(p);
  canvas.SetStrokeWidth(p.TraceThickness);
  int32_t i = 1;
  if (segCount > 0) i = FirstSegment(p, segCount, first, colour);
  canvas.SetStrokeColor(colour);
  // Advances at most one segment per call, so two segments starting at the same index take effect
  // on successive samples.
  auto enterSegment = [&](int64_t k, bool strictly) {
    if (segCount > 0 && i <= segCount && (strictly ? k > p.SegStart[i] : k >= p.SegStart[i])) {
      canvas.SetStrokeColor(p.SegColor[i]);
      ++i;
    }
  };
  // With t = 20, the thinned path folds runs of about w = 10 samples into one vertical line each.
  const int64_t t = SamplesPerPixel(first, last, p.PlotWidth);
  if (stepped) {
    for (int64_t k = first; k < last; ++k) {
      enterSegment(k, false);
      const float x0 = XPx(p, static_cast<double>(k));
      const float x1 = XPx(p, static_cast<double>(k + 1));
      const float y0 = YPx(p, values[k]);
      const float y1 = YPx(p, values[k + 1]);
      Line(canvas, p, {x0, y0}, {x1, y0});
      Line(canvas, p, {x1, y0}, {x1, y1});
    }
  } else if (t >= 5) {
    ForEachThinnedRun(values, first, last, t / 2, [&](int64_t segK, int64_t x, float lo, float hi) {
      enterSegment(segK, false);
      const float xp = XPx(p, static_cast<double>(x));
      Line(canvas, p, {xp, YPx(p, lo)}, {xp, YPx(p, hi)});
    });
  } else {
    // Each line joins sample k to k + 1, so values[last] is read but never values[last + 1].
    float xa = XPx(p, static_cast<double>(first));
    float ya = YPx(p, values[first]);
    for (int64_t k = first; k < last; ++k) {
      // Strict here, so the line from SegStart to SegStart + 1 keeps the previous colour.
      enterSegment(k, true);
      const float xb = XPx(p, static_cast<double>(k + 1));
      const float yb = YPx(p, values[k + 1]);
      Line(canvas, p, {xa, ya}, {xb, yb});
      xa = xb;
      ya = yb;
    }
  }
}

namespace {

// The range test is in data units against YMin..YMax, not the requested YFrom..YTo.
bool SkipDot(const PanelCoords& p, float y, bool includeZero) {
  if (!includeZero && y == 0) return true;
  return y < p.YMin || y > p.YMax;
}

void Dot(Canvas& canvas, PanelCoords& p, double x, float y, float diameter) {
  const float cx = XPx(p, x);
  const float cy = YPx(p, y);
  const float r = diameter / 2;
  p.TextRect = {cx - r, cy - r, cx + r, cy + r};
  canvas.FillEllipse(p.TextRect, 1);
}

// Dots of one colour at (xs[k], ys[k]), k = first..last.
template <typename X>
void OneColourDots(Canvas& canvas, int panel, const X* xs, const float* ys, int32_t first,
                   int32_t last, bool includeZero, float diameter, Argb colour) {
  PanelCoords& p = Panel(panel);
  canvas.SetStrokeColor(colour);
  canvas.SetFillColor(colour);
  canvas.SetStrokeWidth(p.DotThickness);
  for (int64_t k = first; k <= last; ++k) {
    if (SkipDot(p, ys[k], includeZero)) continue;
    Dot(canvas, p, xs[k], ys[k], diameter);
  }
}

}  // namespace

void DrawDotsIdx(Canvas& canvas, int panel, const int32_t* xs, const float* ys, int32_t first,
                 int32_t last, float diameter, Argb colour) {
  OneColourDots(canvas, panel, xs, ys, first, last, false, diameter, colour);
}

void DrawDotsCategory(Canvas& canvas, int panel, const int32_t* xs, const float* ys,
                      const uint8_t* units, int32_t first, int32_t last, float diameter) {
  PanelCoords& p = Panel(panel);
  canvas.SetStrokeWidth(p.DotThickness);
  for (int64_t k = first; k <= last; ++k) {
    // Unit numbers of 4 or more have no colour and are skipped.
    if (SkipDot(p, ys[k], false) || units[k] >= UnitColors.size()) continue;
    canvas.SetStrokeColor(UnitColors[units[k]]);
    canvas.SetFillColor(UnitColors[units[k]]);
    Dot(canvas, p, xs[k], ys[k], diameter);
  }
}

void DrawDots(Canvas& canvas, int panel, const float* xs, const float* ys, int32_t first,
              int32_t last, bool includeZero, float diameter, Argb colour) {
  OneColourDots(canvas, panel, xs, ys, first, last, includeZero, diameter, colour);
}

void DrawSpikeTicks(Canvas& canvas, int panel, const float* times, int32_t first, int32_t last,
                    float row, Argb colour) {
  PanelCoords& p = Panel(panel);
  canvas.SetStrokeWidth(p.DotThickness);
  canvas.SetStrokeColor(colour);
  canvas.SetFillColor(colour);
  const float yTop = YPx(p, static_cast<double>(row) + 0.4);
  const float yBottom = YPx(p, static_cast<double>(row) - 0.4);
  // Spacing is measured from the last tick drawn, not the last seen: ticks at 10.0, 10.2 and 10.4
  // px draw the first and third.
  float lastX = -100;
  for (int64_t k = first; k <= last; ++k) {
    const float x = XPx(p, times[k]);
    if (x - lastX < 0.3f) continue;
    Line(canvas, p, {x, yBottom}, {x, yTop});
    lastX = x;
  }
}

}  // namespace ovn
