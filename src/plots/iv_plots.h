// The I-V plot items of a plot box (codes 1..28): one value per current step
// against the step current (or the step's start time when the steps are not
// evenly spaced), the spike raster, and one value per action potential
// against its number within the step. Reads the I-V result store, the
// episode table and the view state; writes only the box's requested ranges,
// YMarginFactor and Autoscale flag. GUI thread only.
//
// The y range of a box is derived from the data only at a paint that finds
// the box's Autoscale set; otherwise YFrom..YTo stand as an earlier paint or
// a Y drag left them. Values of 0 mean "not measured" and are not plotted.
#pragma once

#include <cstdint>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "foundation/stores.h"

namespace ovn {

inline constexpr float kIVRangeStart = 1e6f;  // autoscale searches start here

// Lowest and highest value of an autoscale search; min stays 1e6 and max
// -1e6 when nothing was found.
struct IVPlotRange {
  float min = kIVRangeStart;
  float max = -kIVRangeStart;
  bool Empty() const { return min == kIVRangeStart; }
};

// Over steps first..last of a 1-based step array, clipped to 1..steps
// (EpisodeCount when steps < 0); zeros are passed over unless includeZeros.
// Strict comparisons. The voltage-clamp items use them with their own count.
IVPlotRange FindIVPlotRange(const float* values, int first, int last, bool includeZeros,
                            int steps = -1);
// The same over two arrays at once (values1 tested before values2 per step).
IVPlotRange FindIVPlotRange2(const float* values1, const float* values2, int first, int last,
                             bool includeZeros, int steps = -1);
// Over spikes 1..n of steps first..last of a per-spike array [step][spike],
// n = floor(IVSpCount[s] + 0.1) (at most 80).
IVPlotRange FindIVSpikeRange(const float (*values)[kIVMaxSpikes + 1], int first, int last,
                             bool includeZeros);

// Dot diameter and cross half-length for `steps` steps on a plot of plotWidth
// pixels: 3.5, 4.0 below 1.5 steps per pixel, 4.5 below 1.0, 5.0 below 0.5,
// 5.5 below 0.25.
float IVSymbolSize(int steps, float plotWidth);

// The requested x range (before margins) of a per-step code: table of the
// step mode, with step indices that fall outside 1..EpisodeCount (no
// negative steps, no spiking step) replaced by the protocol's first and
// last step; always ascending, also for protocols of falling currents.
struct IVXRange {
  double from = 0;
  double to = 1;
};
IVXRange IVStepXRange(int code);

// Paints the I-V item of box 1..4 (its code from the I-V row of
// PlotCodeTable; a code outside 1..28 draws nothing)
// on the box's canvas; control is the paint box's size.
void DrawIVPlot(Canvas& canvas, SizeF control, int box);

}  // namespace ovn
