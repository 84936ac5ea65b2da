// Pieces the per-step painters of the I-V and voltage-clamp tasks share:
// the symbol size (whose density rule the other dot painters use too), the dashed cursor of the
// selected step, correction crosses and the range-of-interest bands. GUI thread only.
#pragma once

#include <cstdint>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"

namespace ovn {

// Dot diameter and cross half-length for `steps` steps on a plot of plotWidth
// pixels: 3.5, 4.0 below 1.5 steps per pixel, 4.5 below 1.0, 5.0 below 0.5,
// 5.5 below 0.25.
float StepSymbolSize(int steps, float plotWidth);
// The size rule of the dot painters: `largest` for `items` items per
// `plotWidth` pixels below the last of `densities` (descending), 0.5 less
// per density the plot reaches.
float SymbolSizeByDensity(int items, float plotWidth, float largest, const double (&densities)[4]);

// floor(x) + 0.5: the centre of a pixel column or row.
float CrispPx(double x);

// One series of the cursor: its value at the selected step and tick colour.
struct CursorTick {
  float value = 0;
  Argb colour = 0xFF000000;
  bool present = false;
};
// The dashed cursor of a selected step at x (data units): a vertical line
// over the plot area at opacity 0.7 in the first tick's colour, then a
// 50-px tick at each present series value that is not 0. Nothing when the
// step lies left of the plot area. The stroke is solid again afterwards.
void DrawStepCursor(Canvas& canvas, const PanelCoords& p, double x, CursorTick a, CursorTick b);

// The two diagonals of a cross of half-length h centred on the data point.
void DrawCross(Canvas& canvas, const PanelCoords& p, double x, double y, float h);

// Range-of-interest bands over the top 16 px of the plot area, placed by the
// ranges' times (clipped to the zoom window) on the panel's x scale.
void DrawRoiBands(Canvas& canvas, const PanelCoords& p);

}  // namespace ovn
