/*
 * Paints filled areas under sample traces, heat-coloured band strips, dots and colour matrices
 * onto a panel's canvas, mapping sample index and value to pixels over the whole plot (XPx/YPx),
 * one stacked band (BandOf) or one grid cell (WellCell). Each painter fetches the panel record,
 * stores each shape in its PointA/PointB, Quad or TextRect scratch field, hands that field to the
 * canvas, and keeps stroke and fill in one colour. Segments switches that colour as the walk
 * reaches colour-segment starts. ForEachFilledRun thins dense traces into one vertical line per
 * run maximum, and WalkMatrix merges zero cells of a row into one rectangle.
 */
#include "drawing/areas.h"

#include <algorithm>
#include <cmath>

#include "drawing/trace.h"

namespace ovn {

namespace {

// Clamps a computed channel to 0..255 and truncates it: 127.9 gives 127, -3 gives 0, 300 gives
// 255.
int Channel(double x) {
  if (!(x > 0)) return 0;  // also NaN
  if (x >= 255) return 255;
  return static_cast<int>(std::floor(x));
}

// Packs opaque ARGB with alpha in the top byte, then red, green and blue; every caller passes
// 0..255 channels, so no channel spills into its neighbour.
Argb Rgb(int r, int g, int b) {
  return 0xFF000000u + static_cast<Argb>(r) * 65536u + static_cast<Argb>(g) * 256u +
         static_cast<Argb>(b);
}

// Both pens get the colour, so lines (VLine) and filled shapes of one painter match.
void SetColour(Canvas& canvas, Argb c) {
  canvas.SetStrokeColor(c);
  canvas.SetFillColor(c);
}

// The canvas is handed the panel's stored Quad, so the last quad drawn stays in the panel record.
void FillQuad(Canvas& canvas, PanelCoords& p, PointF a, PointF b, PointF c, PointF d) {
  p.Quad = {a, b, c, d};
  canvas.FillPolygon(p.Quad, 1);
}

void Rect(Canvas& canvas, PanelCoords& p, float left, float top, float right, float bottom) {
  p.TextRect = {left, top, right, bottom};
  canvas.FillRect(p.TextRect, 1);
}

void VLine(Canvas& canvas, PanelCoords& p, float x, float y0, float y1) {
  p.PointA = {x, y0};
  p.PointB = {x, y1};
  canvas.DrawLine(p.PointA, p.PointB, 1);
}

// Colour segments of the area primitives: they start at the first segment
// beginning strictly after sample first.
struct Segments {
  const PanelCoords& p;
  Canvas& canvas;
  // count is the number of usable colour segments; i is the 1-based index of the next segment
  // whose start is still ahead.
  int32_t count;
  int32_t i = 1;
  // Skips every segment starting at or before first. If any was skipped, the caller's colour is
  // replaced through the reference by the last skipped one: starts 0, 100 and 500 with first 200
  // stop i at 3 and give SegColor[2].
  Segments(const PanelCoords& panel, Canvas& c, int32_t first, Argb& colour)
      : p(panel), canvas(c), count(UsableSegCount(panel)) {
    if (count == 0) return;
    while (i <= count && p.SegStart[i] <= first) ++i;
    if (i > 1) colour = p.SegColor[i - 1];
  }
  // Enters at most one segment per call, so two starts lying between consecutive calls take two
  // calls to pass.
  void Enter(int64_t k) {
    if (count > 0 && i <= count && k >= p.SegStart[i]) {
      SetColour(canvas, p.SegColor[i]);
      ++i;
    }
  }
  // The thinned mode's test, after each line: it also stops at segment 64.
  void EnterThinned(int64_t k) {
    if (i < kColorSegments) Enter(k);
  }
};

// The run maxima of the filled thinned mode: one sample at a time, from the
// last sample of the previous run, up to values[last - 1].
template <class Emit>
void ForEachFilledRun(const float* values, int32_t first, int32_t last, int64_t w, Emit&& emit) {
  // Each run's maximum starts from values[k - 1], the sample that ended the previous run, and
  // takes values[k] while k is below both limit and last. With first 0, last 10 and w 3, the runs
  // cover samples 0..2 emitted at k 3, 2..5 at 6, 5..8 at 9 and 8..9 at 10.
  int64_t k = static_cast<int64_t>(first) + 1;
  int64_t limit = static_cast<int64_t>(first) + w;
  while (k < last) {
    float hi = values[k - 1];
    while (k < limit && k < last) {
      hi = std::max(hi, values[k]);
      ++k;
    }
    // Every later run takes w new samples from where this one stopped.
    limit = k + w;
    emit(k, hi);
  }
}

// The shared cell walk of the matrix painters: runs of zero cells in a row
// become one rectangle.
template <class ColourOf, class XOf, class YOf>
void WalkMatrix(Canvas& canvas, PanelCoords& p, const float* m, int32_t stride, int32_t columns,
                int32_t rows, ColourOf colourOf, XOf xOf, YOf yOf) {
  // Clamping both counts to the stride keeps every index j * stride + i below stride * stride.
  columns = std::min(columns, stride);
  rows = std::min(rows, stride);
  for (int32_t i = 0; i < rows; ++i) {
    // Each row spans from half a pixel short of row i + 1's y to row i's y.
    const float top = yOf(i + 1) - 0.5f;
    const float bottom = yOf(i);
    int32_t j = 0;
    while (j < columns) {
      const float v = m[static_cast<int64_t>(j) * stride + i];
      SetColour(canvas, colourOf(v));
      const int32_t start = j;
      // Only zero cells merge: j moves over the zero run so one rectangle covers start..j, while a
      // nonzero cell always gets its own rectangle even if it repeats its neighbour.
      if (v == 0)
        while (j + 1 < columns && m[static_cast<int64_t>(j + 1) * stride + i] == 0) ++j;
      // The right edge reaches half a pixel past the next cell's left edge.
      Rect(canvas, p, xOf(start), top, xOf(j + 1) + 0.5f, bottom);
      ++j;
    }
  }
}

}  // namespace

// Returns {rows, columns}; code 6 and every unlisted code give {0, 0}, which WellCell reports as
// invalid.
GridLayout GridLayoutOf(int code) {
  switch (code) {
    case 1:
      return {8, 1};
    case 2:
      return {16, 1};
    case 3:
      return {4, 4};
    case 4:
      return {2, 4};
    case 5:
      return {8, 8};
    case 7:
      return {6, 10};
    case 8:
      return {6, 8};
    case 9:
      return {4, 6};
    case 10:
      return {3, 4};
    case 11:
      return {2, 3};
    case 12:
      return {2, 2};
    default:
      return {};
  }
}

// Layout 3 (4 x 4) on a 400 x 200 plot puts cell 6 in row 1, column 2: width 100, height 50, left
// LeftMargin + 200, bottom TopMargin + 150.
CellGeometry WellCell(const PanelCoords& p, int layout, int cell) {
  CellGeometry c;
  const GridLayout g = GridLayoutOf(layout);
  // A negative cell is refused, since / and % would give a negative row and column.
  if (g.rows == 0 || cell < 0) return c;
  const int row = cell / g.columns;
  const int column = cell % g.columns;
  c.width = static_cast<double>(p.PlotWidth) / g.columns;
  c.height = static_cast<double>(p.PlotHeight) / g.rows;
  c.left = p.LeftMargin + column * c.width;
  c.bottom = p.TopMargin + (g.rows - row) * c.height;
  c.valid = true;
  return c;
}

float XCell(const PanelCoords& p, const CellGeometry& c, double x) {
  // x = XMin lands on the cell's left edge and XMax on its right edge.
  return static_cast<float>(c.left + (c.width / (p.XMax - p.XMin)) * (x - p.XMin));
}

float YCell(const PanelCoords& p, const CellGeometry& c, double y) {
  // Pixel y grows downward: YMin lies on the cell's bottom edge and YMax one cell height above it.
  return static_cast<float>(c.bottom - (c.height / (p.YMax - p.YMin)) * (y - p.YMin));
}

// Bands 1..4 on a 200 px plot are 50 px high, and band 2's bottom is at TopMargin + 150;
// lastBand's bottom is one band below TopMargin.
BandGeometry BandOf(const PanelCoords& p, int firstBand, int lastBand, int band) {
  BandGeometry b;
  if (lastBand < firstBand) return b;
  b.height = static_cast<double>(p.PlotHeight) / (lastBand - firstBand + 1);
  b.bottom = p.TopMargin + b.height * (lastBand - band + 1);
  b.valid = true;
  return b;
}

float XBand(const PanelCoords& p, double x) {
  // One x mapping over the full plot width serves every band.
  return static_cast<float>(p.LeftMargin + (p.PlotWidth / (p.XMax - p.XMin)) * (x - p.XMin));
}

float YBand(const PanelCoords& p, const BandGeometry& b, double v) {
  return static_cast<float>(b.bottom - (b.height / (p.YMax - p.YMin)) * (v - p.YMin));
}

// Red ramps over the first third of 0..max, green over the second with red full, and blue over the
// last. With max 300 and v 150, third is 100, and g = Channel(127.5) = 127 gives (255, 127, 0).
Argb HeatScale(float v, float max) {
  if (!(max > 0)) return 0xFF000000;
  // third is rounded to float32 before it is widened.
  const double third = static_cast<float>(static_cast<double>(max) / 3);
  const double x = v;
  int r = 0, g = 0, b = 0;
  // v at or below 0 lands here and gives black; v above max clamps every channel at 255, giving
  // white.
  if (x <= third) {
    r = Channel(255 * x / third);
  } else if (x <= 2 * third) {
    r = 255;
    g = Channel(255 * (x - third) / third);
  } else {
    r = 255;
    g = 255;
    b = Channel(255 * (x - 2 * third) / third);
  }
  return Rgb(r, g, b);
}

// Exactly 1.0 is tested before any scaling, so it stays silver whatever the scale.
Argb SignedMatrixColor(float v, float scale, int colourType) {
  if (v == 1.0f) return 0xFFC0C0C0;
  // m is |v| scaled so that |v| = scale gives 255, then clamped. With v -0.5, scale 1 and type 1,
  // m is 127 and the colour is (25, 25, 127).
  const int m = Channel(std::fabs(static_cast<double>(v)) * 255 / scale);
  if (colourType == 2) return v >= 0 ? Rgb(m, m / 2, 0) : Rgb(0, m / 2, m);
  return v >= 0 ? Rgb(m, m / 5, m / 5) : Rgb(m / 5, m / 5, m);
}

// Stepped draws a flat-topped quad per sample. At 5 or more samples per pixel the trace is thinned
// into vertical lines of run maxima over t / 2 samples each. Otherwise each sample pair becomes a
// sloped quad down to the plot's bottom edge.
void DrawFilledTrace(Canvas& canvas, int panel, const float* values, int32_t first, int32_t last,
                     Argb colour, bool stepped) {
  PanelCoords& p = Panel(panel);
  // The polygon loops read values[k + 1] up to values[last], so values holds last + 1 samples
  // there.
  if (first >= last) return;
  // Built before SetColour because it may replace colour with the segment in force at first.
  Segments seg(p, canvas, first, colour);
  SetColour(canvas, colour);
  canvas.SetStrokeWidth(1);
  const float yb = p.TopMargin + p.PlotHeight;
  const int64_t t = SamplesPerPixel(first, last, p.PlotWidth);
  if (stepped) {
    for (int64_t k = first; k < last; ++k) {
      seg.Enter(k);
      // A zero pair would give a quad of no height and is skipped; the segment check before it
      // still runs, so no colour change is missed.
      if (values[k] == 0 && values[k + 1] == 0) continue;
      const float x0 = XPx(p, static_cast<double>(k));
      const float x1 = XPx(p, static_cast<double>(k + 1)) + 0.5f;
      const float y = YPx(p, values[k]);
      FillQuad(canvas, p, {x0, yb}, {x0, y}, {x1, y}, {x1, yb});
    }
  } else if (t >= 5) {
    ForEachFilledRun(values, first, last, t / 2, [&](int64_t k, float hi) {
      // A run whose maximum is exactly 0 draws no line. The colour switch comes after the line, so
      // a new segment's colour starts with the next run.
      if (hi != 0) VLine(canvas, p, XPx(p, static_cast<double>(k)), yb + 0.5f, YPx(p, hi) + 0.5f);
      seg.EnterThinned(k);
    });
  } else {
    for (int64_t k = first; k < last; ++k) {
      seg.Enter(k);
      if (values[k] == 0 && values[k + 1] == 0) continue;
      const float x0 = XPx(p, static_cast<double>(k));
      const float x1 = XPx(p, static_cast<double>(k + 1)) + 0.5f;
      FillQuad(canvas, p, {x0, yb}, {x0, YPx(p, values[k])}, {x1, YPx(p, values[k + 1])}, {x1, yb});
    }
  }
}

// The DrawFilledTrace fill without a stepped mode, confined to one band's strip.
void DrawFilledBand(Canvas& canvas, int panel, int firstBand, int lastBand, int band,
                    const float* values, int32_t first, int32_t last, Argb colour) {
  PanelCoords& p = Panel(panel);
  const BandGeometry b = BandOf(p, firstBand, lastBand, band);
  if (first >= last || !b.valid) return;
  Segments seg(p, canvas, first, colour);
  SetColour(canvas, colour);
  canvas.SetStrokeWidth(1);
  const int64_t t = SamplesPerPixel(first, last, p.PlotWidth);
  if (t >= 5) {
    // Thinned lines rise from the y of value 0, while the polygon mode below uses the y of YMin as
    // its base.
    const float y0 = YBand(p, b, 0) + 0.5f;
    ForEachFilledRun(values, first, last, t / 2, [&](int64_t k, float hi) {
      if (hi != 0) VLine(canvas, p, XBand(p, static_cast<double>(k)), y0, YBand(p, b, hi) + 0.5f);
      seg.EnterThinned(k);
    });
  } else {
    const float yb = YBand(p, b, p.YMin);
    for (int64_t k = first; k < last; ++k) {
      seg.Enter(k);
      if (values[k] == 0 && values[k + 1] == 0) continue;
      const float x0 = XBand(p, static_cast<double>(k));
      const float x1 = XBand(p, static_cast<double>(k + 1)) + 0.5f;
      FillQuad(canvas, p, {x0, yb}, {x0, YBand(p, b, values[k])}, {x1, YBand(p, b, values[k + 1])},
               {x1, yb});
    }
  }
}

// One band-high rectangle per sample, coloured by HeatScale, with zero runs merged as in
// WalkMatrix. An empty sample range only skips the loop, and colour segments play no part.
void DrawColorBand(Canvas& canvas, int panel, int firstBand, int lastBand, int band,
                   const float* values, int32_t first, int32_t last, float max) {
  PanelCoords& p = Panel(panel);
  const BandGeometry b = BandOf(p, firstBand, lastBand, band);
  if (!b.valid) return;
  canvas.SetStrokeWidth(1);
  // The top edge lies half a pixel below the band's upper boundary.
  const float top = static_cast<float>(b.bottom - b.height + 0.5);
  const float bottom = static_cast<float>(b.bottom);
  int64_t k = first;
  while (k < last) {
    SetColour(canvas, HeatScale(values[k], max));
    const float left = XBand(p, static_cast<double>(k));
    if (values[k] == 0)
      while (k + 1 < last && values[k + 1] == 0) ++k;
    Rect(canvas, p, left, top, XBand(p, static_cast<double>(k + 1)) + 0.5f, bottom);
    ++k;
  }
}

void DrawFilledWell(Canvas& canvas, int panel, int layout, int cell, const float* values,
                    int32_t first, int32_t last, Argb colour, bool stepped) {
  PanelCoords& p = Panel(panel);
  // A zero x or y range returns before XCell and YCell would divide by it.
  if (p.YMax == p.YMin || p.XMax == p.XMin) return;
  const CellGeometry c = WellCell(p, layout, cell);
  if (first >= last || !c.valid) return;
  Segments seg(p, canvas, first, colour);
  SetColour(canvas, colour);
  canvas.SetStrokeWidth(1);
  const float yBase = YCell(p, c, p.YMin);
  if (stepped) {
    for (int64_t k = first; k < last; ++k) {
      seg.Enter(k);
      // Stepped cells draw a rectangle from each value down to yBase, zero values included.
      Rect(canvas, p, XCell(p, c, static_cast<double>(k)), YCell(p, c, values[k]),
           XCell(p, c, static_cast<double>(k + 1)) + 0.5f, yBase);
    }
    return;
  }
  // n counts first..last inclusive: 1000 samples over a 100 px cell give t 10 and runs of 5.
  const double n = static_cast<double>(last) - first + 1;
  // A cell of no width takes the plain polygon, as a mirrored one does.
  const int64_t t = c.width > 0 ? static_cast<int64_t>(std::floor(n / c.width)) : 0;
  if (t < 5) {
    for (int64_t k = first; k < last; ++k) {
      seg.Enter(k);
      const float x0 = XCell(p, c, static_cast<double>(k));
      const float x1 = XCell(p, c, static_cast<double>(k + 1)) + 0.5f;
      FillQuad(canvas, p, {x0, yBase}, {x0, YCell(p, c, values[k])},
               {x1, YCell(p, c, values[k + 1])}, {x1, yBase});
    }
  } else {
    const float y0 = YCell(p, c, 0) + 0.5f;
    ForEachFilledRun(values, first, last, t / 2, [&](int64_t k, float hi) {
      // Unlike the trace and band modes, a zero maximum still draws its line here.
      VLine(canvas, p, XCell(p, c, static_cast<double>(k)), y0, YCell(p, c, hi) + 0.5f);
      seg.EnterThinned(k);
    });
  }
}

void DrawDotsWell(Canvas& canvas, int panel, int layout, int cell, const float* xs, const float* ys,
                  int32_t first, int32_t last, float diameter, Argb colour) {
  PanelCoords& p = Panel(panel);
  const CellGeometry c = WellCell(p, layout, cell);
  if (!c.valid) return;
  SetColour(canvas, colour);
  const float r = diameter / 2;
  // The loop includes last, so xs and ys are read at first..last. Zero y and y outside YMin..YMax
  // are skipped, but x is not range-checked.
  for (int64_t k = first; k <= last; ++k) {
    const float y = ys[k];
    if (y == 0 || y < p.YMin || y > p.YMax) continue;
    const float cx = XCell(p, c, xs[k]);
    const float cy = YCell(p, c, y);
    // The dot's bounding box, diameter wide, centred on the point.
    p.TextRect = {cx - r, cy - r, cx + r, cy + r};
    canvas.FillEllipse(p.TextRect, 1);
  }
}

void DrawHeatMap(Canvas& canvas, int panel, const float* matrix, int32_t columns, int32_t rows,
                 float max) {
  PanelCoords& p = Panel(panel);
  canvas.SetStrokeWidth(1);
  // Column j and row i map straight through XPx and YPx.
  WalkMatrix(
      canvas, p, matrix, kHeatMapStride, columns, rows,
      [max](float v) { return HeatScale(v, max); }, [&p](int32_t j) { return XPx(p, j); },
      [&p](int32_t i) { return YPx(p, i); });
}

void DrawSignedMatrix(Canvas& canvas, int panel, const float* matrix, int32_t columns, int32_t rows,
                      float scale, int colourType) {
  PanelCoords& p = Panel(panel);
  canvas.SetStrokeWidth(1);
  WalkMatrix(
      canvas, p, matrix, kSignedMatrixStride, columns, rows,
      [scale, colourType](float v) { return SignedMatrixColor(v, scale, colourType); },
      [&p](int32_t j) { return XPx(p, j); }, [&p](int32_t i) { return YPx(p, i); });
}

void DrawHeatMapWell(Canvas& canvas, int panel, int layout, int cell, const float* matrix,
                     int32_t columns, int32_t rows, float max) {
  PanelCoords& p = Panel(panel);
  const CellGeometry c = WellCell(p, layout, cell);
  if (!c.valid) return;
  canvas.SetStrokeWidth(1);
  // Column and row indices map through the cell, so the matrix fills one grid cell.
  WalkMatrix(
      canvas, p, matrix, kHeatMapWellStride, columns, rows,
      [max](float v) { return HeatScale(v, max); }, [&](int32_t j) { return XCell(p, c, j); },
      [&](int32_t i) { return YCell(p, c, i); });
}

}  // namespace ovn
