// Areas, bands, heat maps and electrode grids of the plot boxes: filled
// areas under a trace (whole plot, one stacked band, one grid cell), a
// heat-coloured strip in a band, dots in a grid cell and three matrix
// painters, with the grid layout codes and the heat colour rule they share.
//
// Like the trace primitives they draw on a panel's canvas with the panel's
// record and its current range, overwrite its scratch fields and allocate
// nothing. An empty band range or a layout code without cells gets nothing
// drawn; a panel smaller than its margins draws with its negative scales.
//
// Matrices are float32, column by column: element (column j, row i) is at
// j * stride + i. Their callers set the range to 0..columns by 0..rows.
#pragma once

#include <cstdint>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"

namespace ovn {

inline constexpr int32_t kHeatMapStride = 4096;     // DrawHeatMap
inline constexpr int32_t kSignedMatrixStride = 64;  // DrawSignedMatrix
inline constexpr int32_t kHeatMapWellStride = 800;  // DrawHeatMapWell

// Rows x columns of an electrode grid layout code; {0, 0} for a code
// without cells. Code 4 (a well of a 96-well plate, 8 electrodes) is laid
// out 2 x 4 here. Cell n lies in row n div columns (row 0 at the bottom)
// and column n mod columns.
struct GridLayout {
  int rows = 0;
  int columns = 0;
};
GridLayout GridLayoutOf(int code);

// Pixel geometry of one grid cell. valid is false for a layout without
// cells.
struct CellGeometry {
  bool valid = false;
  double left = 0;    // px
  double bottom = 0;  // px
  double width = 0;
  double height = 0;
};
CellGeometry WellCell(const PanelCoords& p, int layout, int cell);
// Every cell shows the panel's whole range XMin..XMax by YMin..YMax.
float XCell(const PanelCoords& p, const CellGeometry& c, double x);
float YCell(const PanelCoords& p, const CellGeometry& c, double y);

// Stacked bands firstBand..lastBand share the plot height, lastBand at the
// top. valid is false when lastBand < firstBand.
struct BandGeometry {
  bool valid = false;
  double height = 0;  // px per band
  double bottom = 0;  // px, bottom edge of the band
};
BandGeometry BandOf(const PanelCoords& p, int firstBand, int lastBand, int band);
float XBand(const PanelCoords& p, double x);
float YBand(const PanelCoords& p, const BandGeometry& b, double v);

// Black through red and yellow to white over 0..max: opaque ARGB. A maximum
// of 0 or below gives black; every channel is kept within 0..255.
Argb HeatScale(float v, float max);
// The colour of a correlation-type value: exactly 1 silver; else red for
// positive and blue for negative (type 1) or orange and blue-green (type 2),
// full brightness at |v| = scale; 0 black.
Argb SignedMatrixColor(float v, float scale, int colourType);

void DrawFilledTrace(Canvas& canvas, int panel, const float* values, int32_t first, int32_t last,
                     Argb colour, bool stepped);
void DrawFilledBand(Canvas& canvas, int panel, int firstBand, int lastBand, int band,
                    const float* values, int32_t first, int32_t last, Argb colour);
void DrawColorBand(Canvas& canvas, int panel, int firstBand, int lastBand, int band,
                   const float* values, int32_t first, int32_t last, float max);
void DrawFilledWell(Canvas& canvas, int panel, int layout, int cell, const float* values,
                    int32_t first, int32_t last, Argb colour, bool stepped);
void DrawDotsWell(Canvas& canvas, int panel, int layout, int cell, const float* xs, const float* ys,
                  int32_t first, int32_t last, float diameter, Argb colour);
void DrawHeatMap(Canvas& canvas, int panel, const float* matrix, int32_t columns, int32_t rows,
                 float max);
void DrawSignedMatrix(Canvas& canvas, int panel, const float* matrix, int32_t columns, int32_t rows,
                      float scale, int colourType);
void DrawHeatMapWell(Canvas& canvas, int panel, int layout, int cell, const float* matrix,
                     int32_t columns, int32_t rows, float max);

}  // namespace ovn
