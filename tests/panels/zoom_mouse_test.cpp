#include "panels/zoom_mouse.h"

#include <gtest/gtest.h>

#include "panels_fixture.h"

namespace ovn::paneltest {
namespace {

// Zoom window 10,000 .. 15,000 on a 500-px plot area from x 36: 10 samples
// per px; y 0 .. 1000 over 200 px from y 8.
class ZoomMouseTest : public PanelsTest {
 protected:
  void Zoom(int task) {
    Recording(task, 100'000);
    view.ZoomFirstSample = 10'000;
    view.ZoomLastSample = 15'000;
    SetPanelRange({546, 229}, kZoomPanel, 10'000, 15'000, 0, 1000);
  }
  static float X(double s) { return 36 + static_cast<float>((s - 10'000) / 10); }
  static float Y(double v) { return 208 - static_cast<float>(v / 5); }
};

TEST_F(ZoomMouseTest, CursorsStayInTheZoomWindowAndAreOrderedOnRelease) {
  for (int task : {2, 3, 5}) {
    SCOPED_TRACE(task);
    Zoom(task);
    panels = PanelsState{};
    cfg.MEPSCCursorsOn = cfg.SpTCursorsOn = cfg.MEACursorsOn = 1;
    panels.CursorSample[0] = 11'000;  // x 136
    panels.CursorSample[1] = 12'000;  // x 236
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, 230, 100));
    EXPECT_EQ(panels.DragKind, kDragSecondCursor);
    EXPECT_EQ(Panel(kZoomPanel).CopyOnly, 1);
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 100.04f, 100));
    EXPECT_EQ(panels.CursorSample[1], 10'640);
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, -50, 100));
    EXPECT_EQ(panels.CursorSample[1], 10'000);  // not before the window
    pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, -50, 100));
    EXPECT_EQ(panels.CursorSample[0], 10'000);
    EXPECT_EQ(panels.CursorSample[1], 11'000);
    EXPECT_EQ(panels.Dragging, 0);
    EXPECT_EQ(panels.DragKind, kDragNone);
    EXPECT_EQ(Panel(kZoomPanel).CopyOnly, 0);
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, 38, 100));  // the first, at x 36
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 9'000, 100));
    EXPECT_EQ(panels.CursorSample[0], 15'000);  // not past the window
    pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 9'000, 100));
    EXPECT_EQ(panels.CursorSample[0], 11'000);
    EXPECT_EQ(panels.CursorSample[1], 15'000);
  }
}

TEST_F(ZoomMouseTest, SpikeTimeCursorsMoveInSeconds) {
  Zoom(3);
  rec.TraceHasSamples = 0;
  cfg.SpTCursorsOn = 1;
  view.ZoomFirstTime = 10;
  view.ZoomLastTime = 15;
  SetPanelRange({546, 229}, kZoomPanel, 10, 15, 0, 1);
  panels.CursorTime[0] = 11;  // x 136
  panels.CursorTime[1] = 12;
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, 140, 50));
  EXPECT_EQ(panels.DragKind, kDragFirstCursor);
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 286, 50));
  EXPECT_FLOAT_EQ(panels.CursorTime[0], 12.5f);
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 286, 50));
  EXPECT_FLOAT_EQ(panels.CursorTime[0], 12);
  EXPECT_FLOAT_EQ(panels.CursorTime[1], 12.5f);
}

TEST_F(ZoomMouseTest, MepscGrabStopsAtTheFirstEventHitAndCursorsWin) {
  Zoom(2);
  cfg.ManualMode = 1;
  mepsc.MepscEventCount = 7;
  for (int e = 0; e < 7; ++e) {
    ev.EventRefPos[e] = 10'000 + 700 * e;
    ev.EventPeakPos[e] = ev.EventRefPos[e] + 60;
    ev.EventEndPos[e] = ev.EventRefPos[e] + 300;
    ev.EventRefLevel[e] = ev.EventEndLevel[e] = 500;
    ev.EventPeakLevel[e] = 400;
  }
  ev.EventRefPos[6] = ev.EventEndPos[5] + 50;  // onset 5 px after event 5's end
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = 6;
  // Within 10 px of event 5's end and of event 6's onset: event 5 is taken.
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(ev.EventEndPos[5]) + 3, Y(500)));
  EXPECT_EQ(panels.Dragging, 1);
  EXPECT_EQ(panels.CurrentEvent, 5);
  EXPECT_EQ(panels.DragKind, 3);
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 0, 0));
  // Onset and peak of event 1 are 6 px apart: the peak, tested later, wins.
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(10'730), Y(450)));
  EXPECT_EQ(panels.CurrentEvent, 1);
  EXPECT_EQ(panels.DragKind, 2);
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 0, 0));
  // A cursor under the same click takes the drag.
  cfg.MEPSCCursorsOn = 1;
  panels.CursorSample[0] = 10'700;
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(10'730), Y(450)));
  EXPECT_EQ(panels.DragKind, kDragFirstCursor);
}

TEST_F(ZoomMouseTest, MepscRightClickFindsTheEventOrTheSampleForANewOne) {
  Zoom(2);
  mepsc.MepscEventCount = 2;
  ev.EventPeakPos[0] = 11'000;
  ev.EventPeakPos[1] = 13'000;
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = 1;
  // Reach: three maximal rise times, 3 x 2 ms = 60 samples = 6 px.
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Right, X(13'000) + 5.9f, 50));
  EXPECT_EQ(panels.CurrentEvent, 1);
  EXPECT_EQ(zoomClick.DeleteEvent, 1);
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Right, X(13'000) + 6.5f, 50));
  EXPECT_EQ(panels.CurrentEvent, -1);
  EXPECT_EQ(zoomClick.DeleteEvent, -1);
  EXPECT_EQ(zoomClick.InsertSample, 13'065);
  ASSERT_EQ(host_.popups.size(), 2u);
  EXPECT_EQ(host_.popups[1], PanelPopup::ZoomMepsc);
  cfg.ManualMode = 1;
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Right, -1'000, 50));
  EXPECT_EQ(zoomClick.InsertSample, 0);  // never before the trace
  EXPECT_EQ(host_.popups.back(), PanelPopup::MepscCorr);
}

TEST_F(ZoomMouseTest, NothingHappensWithoutARecording) {
  Zoom(2);
  rec.DataLoaded = 0;
  cfg.MEPSCCursorsOn = 1;
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, 36, 50));
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Right, 36, 50));
  EXPECT_EQ(panels.Dragging, 0);
  EXPECT_TRUE(host_.popups.empty());
}

}  // namespace
}  // namespace ovn::paneltest
