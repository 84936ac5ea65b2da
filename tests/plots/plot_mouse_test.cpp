// The plot-box mouse handlers with plain mouse values: y-axis drags, hover
// selection of a step, the manual deletions and the right-button menu.
#include "plots/plot_mouse.h"

#include <gtest/gtest.h>

#include "analysis/iv/iv_store.h"
#include "support/iv_plot_fixture.h"

namespace ovn::plotstest {
namespace {

using PlotMouseTest = PlotsTest;

// Box 1: left margin 36, plot area 8..179 px high.
constexpr float kL = 36, kBottom = 179;

// The cases trace box 1's strips: a press from x 36 to below 56 starts a rescale drag (19.5 px in
// hits, 20 misses), one left of 36 starts a shift drag, and 5 px above the bottom or lower neither
// starts, while 5.5 px above still hits.
TEST_F(PlotMouseTest, AxisDragHitTest) {
  const struct {
    float x, y;
    uint8_t zoom, pan;
  } cases[] = {{kL + 20, 100, 0, 0},
               {kL, 100, 1, 0},
               {kL + 19.5f, 100, 1, 0},
               {kL - 1, 100, 0, 1},
               {5, 100, 0, 1},
               {kL, kBottom - 5, 0, 0},
               {kL, kBottom - 5.5f, 1, 0},
               {kL - 1, kBottom + 3, 0, 0}};
  for (const auto& k : cases) {
    cfg.AxisZoomDragging[1] = cfg.AxisPanDragging[1] = 0;
    HitAxisDrag(v, 1, k.x, k.y);
    EXPECT_EQ(cfg.AxisZoomDragging[1], k.zoom) << k.x << "," << k.y;
    EXPECT_EQ(cfg.AxisPanDragging[1], k.pan) << k.x << "," << k.y;
  }
}

TEST_F(PlotMouseTest, RescaleDragKeepsTheBottomAndReturnsToTheStartRange) {
  PanelCoords& p = Panel(1);
  p.YFrom = 0;
  p.YTo = 10;
  BeginAxisZoomDrag(v, 79, 1);  // 100 px above the bottom
  EXPECT_EQ(v.cursors, std::vector<PlotCursor>{PlotCursor::SizeNS});
  // The drag uses the ratio of its height above the bottom to the 100 px of the press: at 200 px f
  // = 2, so YZoom is 2 and 0..10 becomes 0..5 with YFrom kept.
  ApplyAxisZoomDrag(v, kBottom - 200, 1);  // f = 2
  EXPECT_FLOAT_EQ(p.YZoom, 2);
  EXPECT_DOUBLE_EQ(p.YTo, 5);
  EXPECT_DOUBLE_EQ(p.YFrom, 0);
  // Back at the press height f is 1 and the range returns to 0..10, so each factor scales the
  // range held at the press, not the last drawn one.
  ApplyAxisZoomDrag(v, 79, 1);  // f = 1
  EXPECT_DOUBLE_EQ(p.YTo, 10);
  // Factors of 0 and 0.005 leave the range as it was; only two repaints of box 1 are recorded in
  // all.
  ApplyAxisZoomDrag(v, kBottom, 1);         // f = 0: ignored
  ApplyAxisZoomDrag(v, kBottom - 0.5f, 1);  // f = 0.005: ignored
  EXPECT_DOUBLE_EQ(p.YTo, 10);
  EXPECT_EQ(v.repainted, (std::vector<int>{1, 1}));
}

TEST_F(PlotMouseTest, ShiftDragMovesTheRangeByPixelsOverScale) {
  PanelCoords& p = Panel(1);
  p.YFrom = 0;
  p.YTo = 10;
  p.YScale = 2;
  // The drags write the range only: a box waiting to scale keeps waiting.
  p.Autoscale = 1;
  // With YScale 2 px per unit, the 10 px move from y 100 to 110 shifts the range by 10 / 2 = 5:
  // 0..10 becomes 5..15.
  BeginAxisPanDrag(v, 100, 1);
  EXPECT_EQ(p.Autoscale, 1);
  ApplyAxisPanDrag(v, 110, 1);
  EXPECT_EQ(p.Autoscale, 1);
  EXPECT_DOUBLE_EQ(p.YFrom, 5);
  EXPECT_DOUBLE_EQ(p.YTo, 15);
  PboxMouseUp(v, 1, MouseButton::Left, 0, 0, 110);
  EXPECT_EQ(cfg.AxisPanDragging[1], 0);
  EXPECT_EQ(v.cursors.back(), PlotCursor::Default);
}

TEST_F(PlotMouseTest, HoverHitsTheFirstStepWithinSixTenthsOfTheSpacing) {
  // With steps 50 pA apart a value hits a step less than 0.6 × 50 = 30 pA away, first in step
  // order: 20 is 20 from step 3, 35 is 15 from step 4, 81 is 31 from the last step and hits none.
  SetSteps(4, -100, 50);  // -100, -50, 0, 50 pA
  EXPECT_EQ(IVStepAt(20), 3);
  EXPECT_EQ(IVStepAt(35), 4);
  EXPECT_EQ(IVStepAt(-100), 1);
  EXPECT_EQ(IVStepAt(81), 0);
  // A step with no sweep is skipped: with step 3 gone 0 misses, and 25, 25 pA from step 4, still
  // hits.
  rec.SweepPresent[3] = 0;
  EXPECT_EQ(IVStepAt(0), 0);
  EXPECT_EQ(IVStepAt(20), 0);  // |20 - 50| = 30: not below 30
  EXPECT_EQ(IVStepAt(25), 4);
}

// The spacing of the current steps is signed: a descending protocol has a
// negative spacing at every step and no step is hit.
TEST_F(PlotMouseTest, HoverSpacingIsSignedForCurrentSteps) {
  SetSteps(4, 50, -50);  // 50, 0, -50, -100 pA
  // With a spacing of −50, values on or near the steps give no hit.
  for (double u : {-40.0, 48.0, -95.0, 0.0}) EXPECT_EQ(IVStepAt(u), 0) << u;
}

TEST_F(PlotMouseTest, HoverSelectsTheStepAndLeavingEndsTheSingleStepView) {
  FillIVFixture();
  SetPlotCode(1, 1, 1);
  RecordingCanvas c;
  // Painting first sets box 1's XScale, XMin and LeftMargin, from which x, the pixel of −100 pA,
  // is computed.
  PaintPlotBox(c, 1, 300, 200);
  const PanelCoords& p = Panel(1);
  const float x = static_cast<float>(p.LeftMargin + p.XScale * (-100 - p.XMin));
  // 3 px right of −100 pA selects step 3: the single-sweep view turns on, the trace repaints once,
  // all four boxes repaint and the full-trace panel is marked CopyOnly.
  PboxMouseMove(v, 1, 0, x + 3, 100);
  EXPECT_EQ(view.SingleSweepView, 1);
  EXPECT_EQ(view.SelectedSweep, 3);
  EXPECT_EQ(v.traceRepaints, 1);
  EXPECT_EQ(v.repainted, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Panel(kFullPanel).CopyOnly, 1);
  PboxMouseMove(v, 1, 0, x - 3, 100);  // same step: nothing repainted
  EXPECT_EQ(v.traceRepaints, 1);
  // Moving below the plot area ends the single-step view and clears the selection, which repaints
  // the trace again.
  PboxMouseMove(v, 1, 0, x, kBottom + 2);  // below the plot area
  EXPECT_EQ(view.SingleSweepView, 0);
  EXPECT_EQ(view.SelectedSweep, 0);
  EXPECT_EQ(v.traceRepaints, 2);
  // Per-spike codes and a locked hover never change the selection.
  SetPlotCode(1, 1, 19);
  PboxMouseMove(v, 1, 0, x, 100);
  EXPECT_EQ(view.SelectedSweep, 0);
  SetPlotCode(1, 1, 1);
  cfg.SweepHoverLocked = 1;
  PboxMouseMove(v, 1, 0, x, 100);
  EXPECT_EQ(view.SelectedSweep, 0);
}

// With code 9 in box 2, four moves yield three cursor sets: the axis strip gives SizeNS once for
// two moves, left of the margin HandPoint, the plot area Default.
TEST_F(PlotMouseTest, CursorFollowsTheStripsAndIsSetOnlyOnAChange) {
  FillIVFixture();
  SetPlotCode(1, 2, 9);
  PboxMouseMove(v, 2, 0, kL + 5, 50);
  PboxMouseMove(v, 2, 0, kL + 6, 50);
  PboxMouseMove(v, 2, 0, kL - 5, 50);
  PboxMouseMove(v, 2, 0, kL + 25, 50);
  EXPECT_EQ(v.cursors, (std::vector<PlotCursor>{PlotCursor::SizeNS, PlotCursor::HandPoint,
                                                PlotCursor::Default}));
}

TEST_F(PlotMouseTest, ManualCtrlClickRemovesAValueAndCountsEachClickOtherClicksToggleTheLock) {
  FillIVFixture();
  cfg.ManualMode = 1;
  view.SingleSweepView = 1;
  view.SelectedSweep = 3;
  SetPlotCode(1, 2, 7);
  // The modifier byte ORs the Ctrl key bit with the left button bit.
  const uint8_t ctrlLeft = kCtrlKey | kLeftButton;
  // With code 7 and step 3 selected, Ctrl+left zeroes both tau values of step 3 and flags each
  // removed, but counts one correction for the click.
  PboxMouseDown(v, 2, MouseButton::Left, ctrlLeft, 150, 100);
  EXPECT_EQ(iv.IVTauOn[3], 0);
  EXPECT_EQ(iv.IVTauOff[3], 0);
  EXPECT_EQ(iv.IVCorrTauOn[3], 1);
  EXPECT_EQ(iv.IVCorrTauOff[3], 1);
  EXPECT_EQ(iv.IVCorrTotal, 1);  // two flags, one count
  EXPECT_EQ(cfg.IVSettingsChanged, 1);
  EXPECT_EQ(v.corrCounts, std::vector<int>{1});
  EXPECT_EQ(v.repainted, std::vector<int>{2});
  EXPECT_EQ(v.statuses.size(), 1u);
  // The same point again: removed again and counted again.
  PboxMouseDown(v, 2, MouseButton::Left, ctrlLeft, 150, 100);
  EXPECT_EQ(iv.IVCorrTotal, 2);
  // Capacitance of step 4, then latency of step 7.
  const struct {
    int code, step;
    const float* value;
    const uint8_t* removed;
  } removals[] = {{8, 4, iv.IVCapac, iv.IVCorrCapac}, {6, 7, iv.IVSpLatency, iv.IVCorrSpLat}};
  // The running total starts from the two tau clicks and rises by one per removal below.
  int total = 2;
  for (const auto& r : removals) {
    SetPlotCode(1, 2, static_cast<int16_t>(r.code));
    view.SelectedSweep = r.step;
    PboxMouseDown(v, 2, MouseButton::Left, ctrlLeft, 150, 100);
    EXPECT_EQ(r.value[r.step], 0) << r.code;
    EXPECT_EQ(r.removed[r.step], 1) << r.code;
    EXPECT_EQ(iv.IVCorrTotal, ++total) << r.code;
  }
  // Another code deletes nothing but repaints; Ctrl+Shift toggles the lock.
  SetPlotCode(1, 2, 1);
  // Code 1 has no removal, so the total stays at 4 and the lock is not touched.
  PboxMouseDown(v, 2, MouseButton::Left, ctrlLeft, 150, 100);
  EXPECT_EQ(iv.IVCorrTotal, 4);
  EXPECT_EQ(cfg.SweepHoverLocked, 0);
  // Ctrl+Shift+left sets the hover lock; a plain left click clears it again.
  PboxMouseDown(v, 2, MouseButton::Left, ctrlLeft | kShiftKey, 150, 100);
  EXPECT_EQ(cfg.SweepHoverLocked, 1);
  PboxMouseDown(v, 2, MouseButton::Left, kLeftButton, 150, 100);
  EXPECT_EQ(cfg.SweepHoverLocked, 0);
}

TEST_F(PlotMouseTest, RightButtonOpensTheTaskMenuAndUnlocksWithOrWithoutARecording) {
  rec.DataLoaded = 0;
  cfg.SweepHoverLocked = 1;
  // Even with no recording, a right press selects box 4, clears the hover lock and pops up the
  // menu of the current task, here IV.
  PboxMouseDown(v, 4, MouseButton::Right, kRightButton, 50, 50);
  EXPECT_EQ(cfg.SelectedPbox, 4);
  EXPECT_EQ(cfg.SweepHoverLocked, 0);
  EXPECT_EQ(v.popups, std::vector<PlotMenu>{PlotMenu::IV});
  cfg.CurrentTask = 4;
  // Switching the task to 4 makes the same press pop up the voltage-clamp menu.
  PboxMouseDown(v, 2, MouseButton::Right, kRightButton, 50, 50);
  EXPECT_EQ(v.popups.back(), PlotMenu::VC);
  // Without a recording a left press starts no drag.
  PboxMouseDown(v, 2, MouseButton::Left, kLeftButton, kL, 50);
  EXPECT_EQ(cfg.AxisZoomDragging[2], 0);
  PboxDblClick(v, 3);
  EXPECT_EQ(cfg.SelectedPbox, 3);
}

// Records each view switch as 1 for the plate overview and 0 for one electrode, and answers the
// zoom-rectangle query with zoomRect.
struct PlateViews : FakeView {
  void ShowPlateOverview() override { shown.push_back(1); }
  void ShowElectrodeTrain() override { shown.push_back(0); }
  bool SpTZoomRectOn() override { return zoomRect; }
  std::vector<int> shown;
  bool zoomRect = false;
};

TEST_F(PlotMouseTest, DoubleClickSwitchesBetweenThePlateAndOneElectrode) {
  const struct {
    const char* what;
    int task;
    uint8_t loaded;
    int electrodes;
    bool zoomRect;
    std::vector<int> shown;
  } cases[] = {{"plate", 3, 1, 12, false, {0, 1, 0}},
               {"zoom rectangle", 3, 1, 12, true, {}},
               {"no plate", 3, 1, 0, false, {}},
               {"no recording", 3, 0, 12, false, {}},
               {"MEA task", 5, 1, 12, false, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlateViews pv;
    pv.zoomRect = c.zoomRect;
    cfg.CurrentTask = c.task;
    rec.DataLoaded = c.loaded;
    rec.ElectrodesInUse = c.electrodes;
    cfg.MultiUnitMode = 1;
    // Three double clicks on a plate of task 3 alternate electrode, plate, electrode from
    // multi-unit mode, leaving it off after the odd count; every other case switches nothing and
    // keeps multi-unit mode on.
    for (int k = 0; k < 3; ++k) PboxDblClick(pv, 2);
    EXPECT_EQ(cfg.SelectedPbox, 2);
    EXPECT_EQ(pv.shown, c.shown);
    EXPECT_EQ(cfg.MultiUnitMode, c.shown.empty() ? 1 : 0);
  }
}

// The release on the multi-unit grid of a box picks the electrode of its
// cell (rows counted from the bottom), clamped to the electrodes in use.
TEST_F(PlotMouseTest, ReleaseOnTheElectrodeGridPicksTheElectrode) {
  PanelCoords& p = Panel(1);
  const float L = p.LeftMargin, T = p.TopMargin, W = p.PlotWidth, H = p.PlotHeight;
  const struct {
    const char* what;
    uint8_t grid;
    int electrodes;
    float x, y;
    bool zoomRect;
    int picked;
  } cases[] = {
      {"12 electrodes, top right", 10, 12, L + W - 2, T + 2, false, 11},
      {"12 electrodes, bottom left", 10, 12, L + 2, T + H - 2, false, 0},
      {"12 electrodes, second row, third column", 10, 12, L + W * 0.6f, T + H * 0.5f, false, 6},
      {"right of the grid: at most the last", 12, 3, L + W + 40, T + 2, false, 2},
      {"16 of a well, top row", 3, 16, L + W * 0.3f, T + 2, false, 13},
      {"a zoom rectangle in place", 10, 12, L + W - 2, T + 2, true, 5},
      {"no layout (96 wells)", 4, 8, L + 2, T + 2, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlateViews pv;
    pv.zoomRect = c.zoomRect;
    cfg.CurrentTask = 3;
    cfg.MultiUnitMode = 1;
    rec.ElectrodesInUse = c.electrodes;
    // Starting from electrode 5 makes a release that picks nothing show as 5 unchanged, as in the
    // zoom-rectangle and no-layout cases.
    rec.CurrentElectrode = 5;
    p.GridKind = c.grid;
    PboxMouseUp(pv, 1, MouseButton::Left, 0, c.x, c.y);
    EXPECT_EQ(rec.CurrentElectrode, c.picked);
  }
  cfg.MultiUnitMode = 0;
}

}  // namespace
}  // namespace ovn::plotstest
