// Axes and tick labels: a bare x axis (raster panels), x and y axes (all
// ordinary plots), the baseline axis of one stacked band and the axes of one
// electrode-grid cell.
//
// Tick steps are a power of ten divided down in fixed steps until enough
// ticks fit (ComputeTicks); labels come from FormatAxisValue (suffixes M, k,
// m, trailing zeros removed). The axis range is an argument, not the panel's
// range, so a panel drawn in samples can be labelled in seconds. Everything
// is drawn in the panel's AxisColor, grid lines in its GridColor, zero lines
// dotted. A band axis with no bands gets nothing drawn.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "drawing/canvas.h"

namespace ovn {

// At most this many ticks per axis: far more than the 1-2-5 scheme yields
// for any finite range, a guard against degenerate spans.
inline constexpr int kMaxTicks = 400;

enum class TickVariant : uint8_t {
  X,  // x axes: divide by 2, 2.5, 2, 2, 2.5 while 0.8 T > r / step
  Y,  // y axes: divide by 2, 2, 2.5, 2 while T > r / step
};

// Ticks first, first + step, first + 2 step, ... added up in float32 while
// the tick is <= b. Only when a float32 sum stops advancing (a step below the
// float spacing of a large offset) are the ticks taken as first + k * step in
// double instead, so the table stays finite and increasing.
struct TickTable {
  double first = 0;
  double step = 0;
  int count = 0;
  double values[kMaxTicks] = {};
  double Value(int k) const { return values[k]; }
};

// Ticks of the axis a..b (span r = |b - a| > 0) for a target count T.
TickTable ComputeTicks(double a, double b, int target, TickVariant variant);

// Target tick counts by plot size.
int XTickTarget(float plotWidth);   // DrawXAxis and the x of DrawAxes: 20 / 10 / 5
int YTickTarget(float plotHeight);  // y of DrawAxes: 10 / 5
int SmallTickTarget(float size);    // bands and grid cells: 10 / 4 / 2

// Axis number text: "0", "0.5", ".125", "12.346", "1.5k", "2M", "5m", "-0.25".
std::string FormatAxisValue(float v);
// The label of a tick: "0" for |v| < 0.00001, else FormatAxisValue cut to 32
// characters.
std::string TickLabel(double v);

void DrawXAxis(Canvas& canvas, int panel, float x0, float x1, bool gridLines);
void DrawAxes(Canvas& canvas, int panel, float x0, float x1, float y0, float y1, bool gridLines);
// Bands firstBand .. firstBand + bandCount - 1, counted from the bottom.
void DrawBandAxes(Canvas& canvas, int panel, int band, int firstBand, int bandCount, float x0,
                  float x1, bool labels);
void DrawWellAxes(Canvas& canvas, int panel, int layout, int cell, float x0, float x1, float y0,
                  float y1, bool xLabels, bool yLabels);
}  // namespace ovn
