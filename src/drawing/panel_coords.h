// Panel coordinate records: the geometry, colours and flags of every drawing
// surface of the main window, and the routines that set ranges and scales.
//
// Panel numbers: 1..4 plot boxes, 5 full-trace panel, 6 zoom panel, 7 spike
// panel, 8..16 initialised but never drawn. The table lives for the whole run
// and belongs to the GUI thread; workers never touch it.
//
// Data ranges and scales are doubles: the full and zoom panels are drawn in
// sample indices, and indices above 16,777,216 do not survive a float32.
// Margins and plot sizes are pixels (float).
//
// Pixel mapping used by every primitive and painter (evaluated in double,
// stored as float32):
//   x_px = LeftMargin + XScale * (x - XMin)
//   y_px = TopMargin + PlotHeight - YScale * (y - YMin)
// Nothing clips drawing to the plot area.
#pragma once

#include <array>
#include <cstdint>

#include "drawing/canvas.h"
#include "foundation/settings.h"  // kPanelCount

namespace ovn {

inline constexpr int kColorSegments = 64;  // trace colour segments per panel

// Panel numbers that other code names.
inline constexpr int kFullPanel = 5;
inline constexpr int kZoomPanel = 6;
inline constexpr int kSpikePanel = 7;

struct PanelCoords {
  double XMin = 0;  // effective range used by the mapping
  double XMax = 10;
  double YMin = 0;
  double YMax = 10;
  double XFrom = 0;  // range as last requested by a caller, before margins
  double XTo = 10;
  double YFrom = 0;  // the plot-box Y drags edit YFrom/YTo
  double YTo = 10;
  double XScale = 1;            // px per x unit
  double YScale = 1;            // px per y unit
  float YZoom = 1;              // vertical magnification of a plot box
  float YMarginFactor = 0.05f;  // fraction of the y span SetPanelRangeMargin adds
  float PlotWidth = 100;
  float PlotHeight = 100;
  float LeftMargin = 36;
  float RightMargin = 10;
  float BottomMargin = 21;
  float TopMargin = 8;
  float TraceThickness = 0.7f;
  float DotThickness = 0.7f;
  // Scratch of the primitives: overwritten for every element drawn.
  PointF PointA;
  PointF PointB;
  RectF TextRect;
  std::array<PointF, 4> Quad{};
  // Trace colour segments 1..SegCount (entry 0 unused): from sample
  // SegStart[k] on, the trace is drawn in SegColor[k].
  std::array<int32_t, kColorSegments + 1> SegStart{};
  std::array<Argb, kColorSegments + 1> SegColor{};
  int32_t SegCount = 0;  // 0 = the trace has one colour
  uint8_t GridKind = 0;  // electrode grid layout code of a plot box, 0 = none
  Argb AxisColor = 0xFF000000;
  Argb BackColor = 0xFFFFFFFF;
  Argb GridColor = 0xFFD3D3D3;
  uint8_t Autoscale = 1;  // derive the range from the data at the next paint
  uint8_t CopyOnly = 0;   // next paint copies the bitmap and redraws overlays only
};

// The drawing kit's module state.
struct DrawingState {
  std::array<PanelCoords, kPanelCount + 1> PanelCoordTable{};  // 1..16, entry 0 unused
};

extern DrawingState drawing;

// Size of the paint box a panel is drawn for, in pixels.
struct SizeF {
  float width = 0;
  float height = 0;
};

inline PanelCoords& Panel(int panel) {
  return drawing.PanelCoordTable[panel];
}

// Sets every field of panels 1..16 to its start value.
void InitPanelRecords();

// Plot size from the control, scales from the current XMin..YMax. An exactly
// empty span becomes one unit wide, centred on its value.
void UpdatePanelScale(SizeF control, int panel);
// Requested and effective range := the arguments (0..0 becomes 0..1).
void SetPanelRange(SizeF control, int panel, double x0, double x1, double y0, double y1);
// As SetPanelRange, the effective range widened by 3 % in x and by
// YMarginFactor of the span in y, on both sides.
void SetPanelRangeMargin(SizeF control, int panel, double x0, double x1, double y0, double y1);

inline float XPx(const PanelCoords& p, double x) {
  return static_cast<float>(static_cast<double>(p.LeftMargin) + p.XScale * (x - p.XMin));
}
inline float YPx(const PanelCoords& p, double y) {
  return static_cast<float>(static_cast<double>(p.TopMargin) + static_cast<double>(p.PlotHeight) -
                            p.YScale * (y - p.YMin));
}

// Whether a panel is larger than its margins.
inline bool HasPlotArea(const PanelCoords& p) {
  return p.PlotWidth > 0 && p.PlotHeight > 0;
}

// The segment count the primitives may use (never more than the table holds).
inline int32_t UsableSegCount(const PanelCoords& p) {
  return p.SegCount < 0 ? 0 : (p.SegCount > kColorSegments ? kColorSegments : p.SegCount);
}

}  // namespace ovn
