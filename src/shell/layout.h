// Placement of the main window's panels: the pure geometry of FormResize.
//
// The main window has no layout manager. A fixed right-hand column, 360 px
// wide, holds the spike panel, the settings tabs, the cell-type panel and the
// control panel; the left part holds the zoom panel, the full-trace panel
// under it and the plot boxes under those, arranged by the layout mode:
//   1 (I-V, voltage clamp)           up to four plot boxes side by side,
//   2 (mEPSC, spike train, MEA)      a grid of up to 2 x 2 boxes,
//   3 (multi-unit spike lists)       up to two boxes using the whole height.
// Any other mode leaves the plot boxes where they are (FormLayout::boxesPlaced
// is false). Everything is in whole pixels of the window's client area; gaps
// of 3 px separate the panels and the window's edges. The heights are
// fractions of the window's height at every size; the evaluation text keeps
// at least kMinEvaluationHeight. Very small windows give small or negative
// sizes: the window clamps them, nothing here refuses them.
#pragma once

namespace ovn {

struct PanelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool visible = true;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
  bool operator==(const PanelRect&) const = default;
};

inline constexpr int kPanelGap = 3;
inline constexpr int kRightColumnWidth = 360;
inline constexpr int kControlPanelHeight = 100;
inline constexpr int kMinEvaluationHeight = 60;

struct FormLayout {
  PanelRect spike, control, settingsTab, cellType;
  PanelRect zoom, full;
  PanelRect pbox[5];          // plot boxes 1..4 (entry 0 unused)
  int evaluationHeight = 0;   // height of the evaluation text in the cell-type panel
  int columns = 0, rows = 0;  // plot-box grid of the mode
  bool boxesPlaced = false;   // false for an unknown layout mode
  // True when the plot-area sizes of panels 1..4 follow the paint boxes
  // (modes 2 and 3, mode 1 with four columns, unknown modes).
  bool setPlotAreas = false;
};

// The rectangles and visibility of every panel for a client area of
// width x height pixels in `layoutMode`.
FormLayout FormResize(int width, int height, int layoutMode);

}  // namespace ovn
