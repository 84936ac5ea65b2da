// Trace and dot primitives: a trace of a float array (thinned to vertical
// minimum-maximum lines once there are five or more samples per pixel
// column), filled dots with integer or float x, dots coloured by unit, and
// raster ticks.
//
// Each takes the canvas of a panel's bitmap and a panel number and maps data
// with the panel's record (panel_coords.h); the caller has set the range in
// the units of the x values it passes (sample indices for DrawTrace). Index
// ranges are inclusive at both ends. The primitives overwrite the panel's
// scratch PointA, PointB and TextRect and allocate nothing. A panel smaller
// than its margins draws with its negative scales, mirrored.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "drawing/canvas.h"

namespace ovn {

// Colours of the sorted units 0..3.
inline constexpr std::array<Argb, 4> UnitColors = {0xFFFA8072, 0xFF4682B4, 0xFF32CD32, 0xFFEE82EE};

// The lanes of FoldMinMax: folds whole groups of kLanes values of p and
// returns how many it took.
template <int kLanes>
inline int64_t FoldMinMaxLanes(const float* p, int64_t n, float& lo, float& hi) {
  int64_t i = 0;
  if (n >= kLanes) {
    float l[kLanes], h[kLanes];
    for (int j = 0; j < kLanes; ++j) l[j] = h[j] = p[j];
    for (i = kLanes; i + kLanes <= n; i += kLanes) {
      for (int j = 0; j < kLanes; ++j) {
        const float v = p[i + j];
        l[j] = v < l[j] ? v : l[j];
        h[j] = v > h[j] ? v : h[j];
      }
    }
    for (int j = 0; j < kLanes; ++j) {
      lo = l[j] < lo ? l[j] : lo;
      hi = h[j] > hi ? h[j] : hi;
    }
  }
  return i;
}

// Minimum and maximum of p[0..n-1] folded into lo and hi. The result equals a
// left-to-right fold for every input without NaN; independent lanes (32 for
// long runs, 8 for the short runs of a trace thinned to a few dozen samples
// per pixel) keep the loop at memory speed.
// Eight lanes held in two four-float registers (GCC vector types), so short
// runs do not keep their lanes in memory between groups.
inline int64_t FoldMinMax8(const float* p, int64_t n, float& lo, float& hi) {
  typedef float V4 __attribute__((vector_size(16)));
  if (n < 8) return 0;
  V4 l0, l1;
  std::memcpy(&l0, p, sizeof l0);
  std::memcpy(&l1, p + 4, sizeof l1);
  V4 h0 = l0, h1 = l1;
  int64_t i = 8;
  for (; i + 8 <= n; i += 8) {
    V4 a, b;
    std::memcpy(&a, p + i, sizeof a);
    std::memcpy(&b, p + i + 4, sizeof b);
    l0 = a < l0 ? a : l0;
    l1 = b < l1 ? b : l1;
    h0 = a > h0 ? a : h0;
    h1 = b > h1 ? b : h1;
  }
  l0 = l1 < l0 ? l1 : l0;
  h0 = h1 > h0 ? h1 : h0;
  for (int j = 0; j < 4; ++j) {
    lo = l0[j] < lo ? l0[j] : lo;
    hi = h0[j] > hi ? h0[j] : hi;
  }
  return i;
}

inline void FoldMinMax(const float* p, int64_t n, float& lo, float& hi) {
  int64_t i = n >= 256 ? FoldMinMaxLanes<32>(p, n, lo, hi) : FoldMinMax8(p, n, lo, hi);
  for (; i < n; ++i) {
    lo = p[i] < lo ? p[i] : lo;
    hi = p[i] > hi ? p[i] : hi;
  }
}

// Samples per pixel column of a trace of first..last on a plot width; 0 for
// a plot width of 0 or below (a plain polyline, never a division by 0).
int64_t SamplesPerPixel(int32_t first, int32_t last, float plotWidth);

// The vertical lines of a thinned trace, without a canvas. With w = t div 2
// (t samples per pixel, t >= 5), each run folds about w samples read in
// pairs, plus the last sample of the previous run (the first run starts with
// values[first]), so neighbouring lines join. A run whose pairs stop just
// before values[last] leaves that sample out; one whose last pair takes it
// ends at last + 1. emit(segK, x, lo, hi) is called per line: segK is the
// index the colour-segment test uses, x the sample index the line is drawn
// at, lo..hi its extent.
template <class Emit>
void ForEachThinnedRun(const float* values, int32_t first, int32_t last, int64_t w, Emit&& emit) {
  int64_t k = static_cast<int64_t>(first) + 1;
  int64_t limit = static_cast<int64_t>(first) + w;
  while (k < last) {
    const int64_t segK = k;
    float lo = values[k - 1];
    float hi = lo;
    const int64_t end = std::min<int64_t>(limit, last);
    // At least one pair (k < end); the last pair starts before last, so it
    // reads values[last] at most.
    const int64_t n = 2 * ((end - k + 1) / 2);
    FoldMinMax(values + k, n, lo, hi);
    k += n;
    limit = k + w;
    emit(segK, k, lo, hi);
  }
}

struct PanelCoords;

// Polyline of values[first..last] at x = k, in colour with the panel's
// TraceThickness, switching to the panel's colour segments on the way.
// stepped draws each sample as a horizontal line with a vertical riser.
// Nothing is clipped to the plot area.
void DrawTrace(Canvas& canvas, int panel, const float* values, int32_t first, int32_t last,
               Argb colour, bool stepped);

// Filled dots at (xs[k], ys[k]), k = first..last; points with y = 0 or y
// outside YMin..YMax are skipped.
void DrawDotsIdx(Canvas& canvas, int panel, const int32_t* xs, const float* ys, int32_t first,
                 int32_t last, float diameter, Argb colour);
// As DrawDotsIdx, each dot in UnitColors[units[k]] (units 0..3; others are skipped).
void DrawDotsCategory(Canvas& canvas, int panel, const int32_t* xs, const float* ys,
                      const uint8_t* units, int32_t first, int32_t last, float diameter);
// Dots with float x. includeZero keeps points with y = 0 that lie in range.
void DrawDots(Canvas& canvas, int panel, const float* xs, const float* ys, int32_t first,
              int32_t last, bool includeZero, float diameter, Argb colour);
// Raster ticks at times[first..last] spanning row - 0.4 .. row + 0.4; a tick
// within 0.3 px of the last one drawn is dropped.
void DrawSpikeTicks(Canvas& canvas, int panel, const float* times, int32_t first, int32_t last,
                    float row, Argb colour);

}  // namespace ovn
