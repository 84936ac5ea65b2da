#include "panels/full_nav.h"

#include <gtest/gtest.h>

#include <limits>

#include "panels_fixture.h"

namespace ovn::paneltest {
namespace {

using NavTest = PanelsTest;

TEST_F(NavTest, ViewportsShrinkByAQuarterPerLevel) {
  const double expected[kFullZoomLevels] = {100,    75,     56.25,  42.188, 31.641, 23.73,
                                            17.798, 13.348, 10.011, 7.508,  5.631,  4.224,
                                            3.168,  2.376,  1.782,  1.336};
  for (int k = 0; k < kFullZoomLevels; ++k) EXPECT_DOUBLE_EQ(ViewportSize(k), expected[k]) << k;
}

TEST_F(NavTest, ScrollWindowIsAPercentOfTheTraceAndEndsOnTraceLength) {
  Recording(1, 1'000'000);
  struct Case {
    double value, viewport;
    int32_t first, last;
  } cases[] = {
      {10, 56.25, 100'000, 662'500},
      {0, 100, 0, 1'000'000},  // the right end of the bar is TraceLength
      {43.75, 56.25, 437'500, 1'000'000},
      {98.664, 1.336, 986'640, 1'000'000},
  };
  for (const Case& c : cases) {
    SetScrollWindow(c.value, c.viewport);
    EXPECT_EQ(view.FullFirstSample, c.first) << c.value;
    EXPECT_EQ(view.FullLastSample, c.last) << c.value;
    EXPECT_FLOAT_EQ(view.FullLastTime, static_cast<float>(c.last * 1e-4));
  }
}

TEST_F(NavTest, ZoomButtonsStepTheLevelWithinItsLimits) {
  Recording(5, 100'000);
  panels.FullZoomLevel = 15;
  but_fullincClick(host_);
  EXPECT_EQ(panels.FullZoomLevel, 15);
  EXPECT_TRUE(host_.repaints.empty());
  panels.FullZoomLevel = 0;
  but_fulldecClick(host_);
  but_fullfullClick(host_);
  EXPECT_EQ(panels.FullZoomLevel, 0);
  EXPECT_TRUE(host_.repaints.empty());

  for (int k = 0; k < 3; ++k) but_fullincClick(host_);
  EXPECT_EQ(panels.FullZoomLevel, 3);
  EXPECT_DOUBLE_EQ(host_.viewport_, 42.188);
  EXPECT_EQ(view.FullFirstSample, 0);
  EXPECT_EQ(view.FullLastSample, 42'188);
  EXPECT_EQ(view.ZoomLastSample, 42'188);  // the zoom follows the full window
  scroll_fullChange(host_, 50);
  EXPECT_EQ(view.FullFirstSample, 50'000);
  EXPECT_EQ(view.FullLastSample, 92'188);
  // A value past 100 - viewport is held at TraceLength.
  scroll_fullChange(host_, 90);
  EXPECT_EQ(view.FullLastSample, 100'000);
  but_fullfullClick(host_);
  EXPECT_EQ(panels.FullZoomLevel, 0);
  EXPECT_EQ(view.FullFirstSample, 0);
  EXPECT_EQ(view.FullLastSample, 99'999);
  EXPECT_DOUBLE_EQ(host_.viewport_, 100);
  EXPECT_TRUE(host_.Repainted(kFullPanel));
  EXPECT_TRUE(host_.Repainted(kZoomPanel));
  EXPECT_TRUE(host_.Repainted(kSpikePanel));
  EXPECT_GT(host_.boxRepaints, 0);
}

TEST_F(NavTest, IVNavigationFindsTheVisibleSweepsAndLeavesSingleSweepView) {
  Recording(1, 10'000);
  rec.EpisodeCount = 4;
  for (int k = 1; k <= 4; ++k) {
    rec.EpisodeStart[k] = (k - 1) * 2'500 + 500;
    rec.EpisodeEnd[k] = rec.EpisodeStart[k] + 1'500;
  }
  view.SingleSweepView = 1;
  but_fullincClick(host_);  // 0 .. 7,500: sweeps 1..3 end before it
  EXPECT_EQ(view.SingleSweepView, 0);
  EXPECT_EQ(view.FirstVisibleItem, 1);
  EXPECT_EQ(view.LastVisibleItem, 3);
  // The I-V plot boxes (whole-cell values) are not repainted by a window
  // change, also not when it ends the single-sweep view.
  EXPECT_EQ(host_.boxRepaints, 0);
  but_fullincClick(host_);
  EXPECT_EQ(host_.boxRepaints, 0);
}

TEST_F(NavTest, RectangleDragSetsTheZoomWindowAndAClickResetsIt) {
  Recording(5, 1'020'001);
  Place(kFullPanel, 0, 1'020'000);
  view.FullLastSample = 1'020'000;
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 50, 58));
  EXPECT_TRUE(host_.rectShown);
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, 150, 108));
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 150, 108));
  EXPECT_EQ(view.ZoomFirstSample, 28'000);
  EXPECT_EQ(view.ZoomLastSample, 228'000);
  EXPECT_EQ(panels.MEAZoomRectOn, 1);
  EXPECT_TRUE(host_.rectShown);
  EXPECT_FLOAT_EQ(host_.rect[2], 100);
  // The y range of the rectangle: plot area 8 .. 208 px over 0 .. 1000.
  EXPECT_FLOAT_EQ(view.ZoomYMin, 500);
  EXPECT_FLOAT_EQ(view.ZoomYMax, 750);
  EXPECT_GT(host_.statistics, 0);
  EXPECT_TRUE(host_.Repainted(kZoomPanel));
  EXPECT_FALSE(host_.Repainted(kFullPanel));  // the rectangle is a control of its own

  // Grabbing it inside moves it; the right edge of the plot area stops it.
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 100, 80));
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, 1000, 80));
  EXPECT_FLOAT_EQ(panels.ZoomRectX[1], 546);
  EXPECT_FLOAT_EQ(panels.ZoomRectX[0], 446);
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 1000, 80));

  // A drag ending 2 px right and below the press counts as a click.
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 20 + 300, 150));
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, 322, 152));
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 322, 152));
  EXPECT_EQ(panels.MEAZoomRectOn, 0);
  EXPECT_FALSE(host_.rectShown);
  EXPECT_EQ(view.ZoomFirstSample, 0);
  EXPECT_EQ(view.ZoomLastSample, 1'020'000);
  EXPECT_FLOAT_EQ(view.ZoomYMin, 0);
  EXPECT_FLOAT_EQ(view.ZoomYMax, 1000);

  // "+" hides a rectangle; a click where it was is a click, not a rectangle
  // in place, and the statistics follow the whole window again.
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 50, 58));
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, 150, 108));
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 150, 108));
  but_fullincClick(host_);
  EXPECT_EQ(panels.MEAZoomRectOn, 0);
  const int statistics = host_.statistics;
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 100, 80));
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 100, 80));
  EXPECT_EQ(panels.MEAZoomRectOn, 0);
  EXPECT_FALSE(host_.rectShown);
  EXPECT_GT(host_.statistics, statistics);

  // Dragged from inside, the hidden rectangle moves into view at its size
  // and is in place; a click on it then leaves it and its zoom window.
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 100, 80));
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, 120, 90));
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 120, 90));
  EXPECT_EQ(panels.MEAZoomRectOn, 1);
  EXPECT_TRUE(host_.rectShown);
  EXPECT_FLOAT_EQ(panels.ZoomRectX[0], 70);
  EXPECT_FLOAT_EQ(panels.ZoomRectX[1], 170);
  const int32_t first = view.ZoomFirstSample, last = view.ZoomLastSample;
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 120, 90));
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 120, 90));
  EXPECT_EQ(panels.MEAZoomRectOn, 1);
  EXPECT_TRUE(host_.rectShown);
  EXPECT_EQ(view.ZoomFirstSample, first);
  EXPECT_EQ(view.ZoomLastSample, last);
}

TEST_F(NavTest, PressesOutsideThePlotAreaOrInManualModeAreIgnored) {
  Recording(5, 10'000);
  Place(kFullPanel, 0, 9'999);
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 20, 50));  // left margin
  pbox_fullMouseDown(host_, Mouse(MouseButton::Right, 100, 50));
  cfg.ManualMode = 1;
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 100, 50));
  EXPECT_EQ(panels.FullMouseDown, 0);
  EXPECT_FALSE(host_.rectShown);
}

TEST_F(NavTest, IVCursorsAreOrderedAndClampedToTheWindowOnRelease) {
  Recording(1, 100'000);
  cfg.IVCursorsOn = 1;
  view.FullFirstSample = 10'000;
  view.FullLastSample = 60'000;
  SetPanelRange({546, 229}, kFullPanel, 10'000, 60'000, 0, 1000);  // 100 samples per px
  panels.CursorSample[0] = 20'000;                                 // x 136
  panels.CursorSample[1] = 50'000;                                 // x 436
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 140, 50));
  EXPECT_EQ(panels.DragKind, kDragFirstCursor);
  EXPECT_EQ(Panel(kFullPanel).CopyOnly, 1);
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, 500.4f, 50));  // past the second
  EXPECT_EQ(panels.CursorSample[0], 56'440);
  EXPECT_EQ(Panel(kFullPanel).CopyOnly, 1);
  EXPECT_EQ(cfg.IVSettingsChanged, 1);
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 500, 50));
  EXPECT_EQ(panels.CursorSample[0], 50'000);
  EXPECT_EQ(panels.CursorSample[1], 56'440);
  EXPECT_EQ(panels.DragKind, kDragNone);
  EXPECT_EQ(Panel(kFullPanel).CopyOnly, 0);

  // Dragged left of the window: it follows the pointer, also before the
  // recording's first sample, and the release sets it to the window's.
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 440, 50));
  EXPECT_EQ(panels.DragKind, kDragFirstCursor);
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, 0, 50));
  EXPECT_EQ(panels.CursorSample[0], 6'400);
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, -300, 50));
  EXPECT_EQ(panels.CursorSample[0], -23'600);
  // So far off that the sample leaves the integer range: held at its end.
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, -3e7f, 50));
  EXPECT_EQ(panels.CursorSample[0], std::numeric_limits<int32_t>::min());
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, -3e7f, 50));
  EXPECT_EQ(panels.CursorSample[0], 10'000);
  EXPECT_EQ(panels.CursorSample[1], 56'440);

  // A press away from both cursors grabs nothing; a right click opens the popup.
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 300, 50));
  EXPECT_EQ(panels.Dragging, 0);
  pbox_fullMouseDown(host_, Mouse(MouseButton::Right, 300, 50));
  ASSERT_EQ(host_.popups.size(), 1u);
  EXPECT_EQ(host_.popups[0], PanelPopup::ZoomMepsc);
}

// The window may end one past the trace (sample 10,000), never further.
TEST_F(NavTest, TimerStepsAFiftiethAndStopsOnePastTheTrace) {
  Recording(2, 10'000);
  cfg.ManualMode = 1;
  struct Case {
    uint8_t direction;
    int32_t first, last;
    int32_t newFirst, newLast;
  } cases[] = {
      {1, 1'000, 1'049, 1'000, 1'049},                              // d = 0
      {1, 9'000, 9'990, 9'000, 9'990},                              // d = 19, refused
      {1, 9'032, 9'982, 9'032, 9'982},                              // would end on sample 10,001
      {1, 9'031, 9'981, 9'050, 10'000},                             // ends one past the trace
      {1, 9'030, 9'980, 9'049, 9'999},  {2, 10, 1'010, 10, 1'010},  // d = 20 > 10
      {2, 20, 1'020, 0, 1'000},
  };
  for (const Case& c : cases) {
    panels.ScrollDirection = c.direction;
    view.ZoomFirstSample = c.first;
    view.ZoomLastSample = c.last;
    timer_scrollTimer(host_);
    EXPECT_EQ(view.ZoomFirstSample, c.newFirst) << c.first;
    EXPECT_EQ(view.ZoomLastSample, c.newLast) << c.first;
  }
}

TEST_F(NavTest, CtrlPressStartsTheScrollAndTheClickEndsIt) {
  Recording(2, 10'000);
  cfg.ManualMode = 1;
  but_eventfwdMouseDown(host_, true, Mouse(MouseButton::Left, 5, 5));
  EXPECT_FALSE(host_.timer);
  but_eventfwdMouseDown(host_, false, Mouse(MouseButton::Left, 5, 5, true));
  EXPECT_TRUE(host_.timer);
  EXPECT_EQ(panels.ScrollDirection, 2);
  but_eventbackClick(host_, false);
  EXPECT_FALSE(host_.timer);
  EXPECT_EQ(panels.ScrollDirection, 0);
}

TEST_F(NavTest, EventButtonsStopAtTheFirstAndLastEvent) {
  Recording(2, 10'000);
  cfg.ManualMode = 1;
  mepsc.MepscEventCount = 3;
  for (int e = 0; e < 3; ++e) ev.EventPeakPos[e] = 2'000 + 3'000 * e;
  panels.CurrentEvent = 2;
  but_eventbackClick(host_, true);
  EXPECT_EQ(panels.CurrentEvent, 2);
  EXPECT_TRUE(host_.repaints.empty());
  panels.CurrentEvent = 0;
  but_eventbackClick(host_, false);
  EXPECT_EQ(panels.CurrentEvent, 0);
  but_eventbackClick(host_, true);
  EXPECT_EQ(panels.CurrentEvent, 1);
  // +/- 2 x 15 ms around the peak at sample 5,000.
  EXPECT_EQ(view.ZoomFirstSample, 4'700);
  EXPECT_EQ(view.ZoomLastSample, 5'300);
  EXPECT_TRUE(host_.Repainted(kZoomPanel));
}

// "<" and ">" acted in every task and outside manual mode: a Ctrl-press of
// ">" in the MEA task scrolled its zoom window. They step events only in the
// mEPSC task in manual mode with a recording loaded; elsewhere neither the
// press, the click nor a running timer moves the zoom window, and the timer
// stops.
TEST_F(NavTest, EventStepsActOnlyInTheMepscTaskInManualMode) {
  struct Case {
    int task;
    uint8_t manual, loaded;
    bool acts;
  } cases[] = {{2, 1, 1, true},  {2, 0, 1, false}, {2, 1, 0, false}, {1, 1, 1, false},
               {3, 1, 1, false}, {4, 1, 1, false}, {5, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task * 100 + c.manual * 10 + c.loaded);
    Recording(c.task, 10'000);
    cfg.ManualMode = c.manual;
    mepsc.MepscEventCount = 3;
    for (int e = 0; e < 3; ++e) ev.EventPeakPos[e] = 2'000 + 3'000 * e;
    panels.CurrentEvent = 0;
    panels.ScrollDirection = 0;
    host_ = FakeHost{};
    view.ZoomFirstSample = 1'000;
    view.ZoomLastSample = 2'000;
    rec.DataLoaded = c.loaded;
    but_eventfwdMouseDown(host_, true, Mouse(MouseButton::Left, 5, 5, true));
    EXPECT_EQ(host_.timer, c.acts);
    // A timer left running from before a switch stops at its next tick.
    panels.ScrollDirection = 1;
    host_.timer = true;
    timer_scrollTimer(host_);
    EXPECT_EQ(view.ZoomFirstSample, c.acts ? 1'020 : 1'000);
    EXPECT_EQ(host_.timer, c.acts);
    EXPECT_EQ(panels.ScrollDirection, c.acts ? 1 : 0);
    panels.ScrollDirection = 0;
    but_eventbackClick(host_, true);
    EXPECT_EQ(panels.CurrentEvent, c.acts ? 1 : 0);
  }
}

}  // namespace
}  // namespace ovn::paneltest
