#include "panels/zoom_mouse.h"

#include <gtest/gtest.h>

#include "analysis/iv/iv_store.h"
#include "panels/corrections.h"
#include "panels/sections.h"
#include "panels/zoom_panel.h"
#include "panels_fixture.h"
#include "support/iv_synth.h"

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

// A dragged cursor follows the pointer out of the zoom window and out of
// the recording; on release the two are ordered and kept in the window.
TEST_F(ZoomMouseTest, CursorsAreOrderedAndClampedToTheZoomWindowOnRelease) {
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
    EXPECT_EQ(panels.CursorSample[1], 9'140);  // before the window while it moves
    pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, -50, 100));
    EXPECT_EQ(panels.CursorSample[0], 10'000);
    EXPECT_EQ(panels.CursorSample[1], 11'000);
    EXPECT_EQ(panels.Dragging, 0);
    EXPECT_EQ(panels.DragKind, kDragNone);
    EXPECT_EQ(Panel(kZoomPanel).CopyOnly, 0);
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, 38, 100));  // the first, at x 36
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 9'000, 100));
    EXPECT_EQ(panels.CursorSample[0], 99'640);  // past the window while it moves
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 20'000, 100));
    EXPECT_EQ(panels.CursorSample[0], 209'640);  // past the recording too
    pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 20'000, 100));
    EXPECT_EQ(panels.CursorSample[0], 11'000);
    EXPECT_EQ(panels.CursorSample[1], 15'000);
    // Both past the far edge (the window was zoomed in since they were
    // set): the release puts both at the edge, never the pair reversed.
    panels.CursorSample[0] = 16'000;  // x 636
    panels.CursorSample[1] = 17'000;  // x 736
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, 737, 100));
    ASSERT_EQ(panels.DragKind, kDragSecondCursor);
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 9'000, 100));
    pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 9'000, 100));
    EXPECT_EQ(panels.CursorSample[0], 15'000);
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
  // The release of that right click goes to the popup it opened; the next
  // mouse-up the panel sees clears the sample.
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, X(13'000) + 6.5f, 50));
  EXPECT_EQ(zoomClick.InsertSample, 0);
  cfg.ManualMode = 1;
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Right, -1'000, 50));
  EXPECT_EQ(zoomClick.InsertSample, -360);  // before the trace: no insert takes it
  EXPECT_EQ(InsertEventByLog(), CorrectionResult::Refused);
  EXPECT_EQ(host_.popups.back(), PanelPopup::MepscCorr);
  // The zoom window at the end of the recording: a right click in the
  // margin right of the plot area falls past the last sample, and "Insert a
  // new event" takes no sample there.
  view.ZoomFirstSample = 95'000;
  view.ZoomLastSample = 99'999;
  SetPanelRange({546, 229}, kZoomPanel, 95'000, 99'999, 0, 1000);
  for (float x : {537.0f, 545.0f}) {
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Right, x, 50));
    EXPECT_EQ(panels.CurrentEvent, -1);
    EXPECT_GE(zoomClick.InsertSample, 100'000) << x;
    EXPECT_EQ(InsertEventByLog(), CorrectionResult::Refused) << x;
    EXPECT_EQ(ev.EventCorrCount, 0) << x;
    EXPECT_EQ(mepsc.MepscEventCount, 2) << x;
  }
}

TEST_F(ZoomMouseTest, AMoveOverThePanelReleasesTheStepChosenByHovering) {
  Zoom(1);
  cfg.SweepHoverLocked = 1;
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 100, 100));
  EXPECT_EQ(cfg.SweepHoverLocked, 0);  // the lock the plot boxes read
  Zoom(4);
  view.VCSweepHoverLocked = 1;
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 100, 100));
  EXPECT_EQ(view.VCSweepHoverLocked, 0);
}

// Without a recording nothing is grabbed; the right button still opens the
// task's popup (whose commands then do nothing but the display options).
TEST_F(ZoomMouseTest, NothingIsGrabbedWithoutARecordingButThePopupOpens) {
  const PanelPopup popups[] = {PanelPopup::ZoomIV, PanelPopup::ZoomMepsc, PanelPopup::ZoomMepsc,
                               PanelPopup::ZoomVC, PanelPopup::ZoomMepsc};
  for (int task = 1; task <= 5; ++task) {
    SCOPED_TRACE(task);
    Zoom(task);
    rec.DataLoaded = 0;
    host_.popups.clear();
    cfg.MEPSCCursorsOn = cfg.SpTCursorsOn = cfg.MEACursorsOn = 1;
    panels.CursorSample[0] = 10'000;
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, 36, 50));
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Middle, 36, 50));
    EXPECT_EQ(panels.Dragging, 0);
    EXPECT_TRUE(host_.popups.empty());
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Right, 36, 50));
    EXPECT_EQ(panels.Dragging, 0);
    ASSERT_EQ(host_.popups.size(), 1u);
    EXPECT_EQ(host_.popups[0], popups[task - 1]);
  }
}

// Three inward events (downward, baseline 500 pA) in the zoom window
// 10,000 .. 15,000, in manual mode. Event 1 starts before event 0's peak
// (overlapping events), so only its neighbours hold its peak back.
class MepscDragTest : public ZoomMouseTest {
 protected:
  void SetUp() override {
    ZoomMouseTest::SetUp();
    Zoom(2);
    cfg.ManualMode = 1;
    Events();
  }
  static void Events() {
    Event(0, 10'400, 10'500, 10'900);
    Event(1, 10'450, 12'100, 12'500);
    Event(2, 13'000, 13'100, 13'500);
    mepsc.MepscEventCount = 3;
    view.ZoomFirstItem = 0;
    view.ZoomLastItem = 2;
  }
  static void Event(int e, int32_t ref, int32_t peak, int32_t end) {
    ev.EventRefPos[e] = ref;
    ev.EventPeakPos[e] = peak;
    ev.EventEndPos[e] = end;
    ev.EventRefLevel[e] = ev.EventEndLevel[e] = 500;
    ev.EventPeakLevel[e] = 300;
  }
  // Grab point `kind` (1 onset, 2 peak, 3 end) of event e, move through the
  // pixels, release at the last one.
  void Drag(int e, int kind, std::initializer_list<PointF> path) {
    const double pos[] = {0, static_cast<double>(ev.EventRefPos[e]),
                          static_cast<double>(ev.EventPeakPos[e]),
                          static_cast<double>(ev.EventEndPos[e])};
    const double level[] = {0, ev.EventRefLevel[e], ev.EventPeakLevel[e], ev.EventEndLevel[e]};
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(pos[kind]), Y(level[kind])));
    ASSERT_EQ(panels.CurrentEvent, e);
    ASSERT_EQ(panels.DragKind, kind);
    PointF last{};
    for (const PointF& q : path) {
      pbox_zoomMouseMove(host_, Mouse(MouseButton::None, q.x, q.y));
      last = q;
    }
    pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, last.x, last.y));
  }
  static void ExpectLogHoldsEvent(int32_t k, int e) {
    EXPECT_EQ(ev.EventCorrPeakPos[k], ev.EventPeakPos[e]);
    EXPECT_EQ(ev.EventCorrRefPos[k], ev.EventRefPos[e]);
    EXPECT_EQ(ev.EventCorrEndPos[k], ev.EventEndPos[e]);
    EXPECT_EQ(ev.EventCorrPeakLevel[k], ev.EventPeakLevel[e]);
    EXPECT_EQ(ev.EventCorrRefLevel[k], ev.EventRefLevel[e]);
    EXPECT_EQ(ev.EventCorrEndLevel[k], ev.EventEndLevel[e]);
  }
};

TEST_F(MepscDragTest, ARepeatedCorrectionOfOneEventKeepsOneLogEntry) {
  // Many moves, one entry: found at the grab, not per move.
  Drag(2, 2, {{X(13'120), Y(250)}, {X(13'150), Y(200)}, {X(13'130), Y(240)}, {X(13'140), Y(220)}});
  EXPECT_EQ(ev.EventCorrCount, 1);
  EXPECT_EQ(host_.corrCount, 1);
  EXPECT_EQ(ev.MepscEventFlags[2], 1);
  EXPECT_EQ(ev.EventPeakPos[2], 13'140);
  EXPECT_NEAR(ev.EventPeakLevel[2], 220, 1e-3);
  EXPECT_NEAR(ev.MepscAmp[2], 280, 1e-3);
  EXPECT_NEAR(host_.medians[kStatAmp], 280, 1e-3);
  ExpectLogHoldsEvent(0, 2);
  EXPECT_TRUE(host_.resetEnabled);
  // The same event again, by its end this time: still one entry, holding
  // the new values; the other event's entry stays as it was.
  Drag(0, 1, {{X(10'380), Y(520)}});
  ASSERT_EQ(ev.EventCorrCount, 2);  // event 0 is new, and goes first
  ExpectLogHoldsEvent(0, 0);
  Drag(2, 3, {{X(13'600), Y(480)}, {X(13'650), Y(470)}});
  EXPECT_EQ(ev.EventCorrCount, 2);
  ExpectLogHoldsEvent(0, 0);
  ExpectLogHoldsEvent(1, 2);
  EXPECT_EQ(ev.EventEndPos[2], 13'650);
  EXPECT_NEAR(ev.EventRefLevel[2], 470, 1e-3);  // the onset level follows the end
}

TEST_F(MepscDragTest, PeakStaysStrictlyBetweenItsNeighboursAtBothEndsOfTheList) {
  struct Case {
    int event;
    float toX;
    int32_t peak;
  } cases[] = {
      {1, -500, 10'501},       // onset before event 0's peak: held one sample after it
      {1, X(14'000), 13'099},  // one sample before event 2's peak
      {0, -500, 10'400},       // the first event: held at its onset
      {2, 9'000, 99'640},      // the last event: no neighbour after it
  };
  for (const Case& c : cases) {
    Events();
    Drag(c.event, 2, {{c.toX, Y(250)}});
    EXPECT_EQ(ev.EventPeakPos[c.event], c.peak) << c.event << " " << c.toX;
    for (int e = 1; e < 3; ++e) EXPECT_LT(ev.EventPeakPos[e - 1], ev.EventPeakPos[e]);
    // The interval to the next event stays positive.
    if (c.event < 2) {
      EXPECT_GT(ev.MepscIEI[c.event], 0.0f) << c.event << " " << c.toX;
    }
  }
  // Neighbours one sample apart leave no room: the peak stays.
  Event(1, 10'450, 10'501, 10'600);
  Event(2, 10'502, 10'502, 10'700);
  view.ZoomFirstItem = 1;  // event 0's peak would take the click
  Drag(1, 2, {{X(12'000), Y(250)}});
  EXPECT_EQ(ev.EventPeakPos[1], 10'501);
}

// An onset or end keeps to its side of the peak, a position to the trace;
// beyond that the point follows the pointer, also out of the panel.
TEST_F(MepscDragTest, DraggedPointsKeepToTheirPeakAndTheTrace) {
  struct Case {
    int kind;
    PointF to;
    int32_t pos;
    float level;
  } cases[] = {
      {1, {X(13'200), Y(100)}, 13'100, 300},  // onset: not after the peak, not beyond it
      {1, {-400, -400}, 5'640, 3'040},        // out of the panel: the pointer's place
      {3, {X(12'900), Y(200)}, 13'100, 300},  // end: not before the peak
      {3, {900, 900}, 18'640, 300},           // out of the panel; not beyond the peak level
      {2, {X(12'500), Y(600)}, 13'000, 500},  // peak: not before its onset, not above it
  };
  for (const Case& c : cases) {
    Events();
    Drag(2, c.kind, {c.to});
    const int32_t pos[] = {0, ev.EventRefPos[2], ev.EventPeakPos[2], ev.EventEndPos[2]};
    const float level[] = {0, ev.EventRefLevel[2], ev.EventPeakLevel[2], ev.EventEndLevel[2]};
    EXPECT_EQ(pos[c.kind], c.pos) << c.kind << " " << c.to.x;
    EXPECT_NEAR(level[c.kind], c.level, 1e-3) << c.kind << " " << c.to.x;
  }
  // Outward events keep onset and end on the other side of the peak.
  cfg.MOutwardCurr = 1;
  Event(1, 12'000, 12'100, 12'500);
  ev.EventRefLevel[1] = ev.EventEndLevel[1] = 300;
  ev.EventPeakLevel[1] = 500;
  Drag(1, 1, {{X(12'000), Y(700)}});
  EXPECT_NEAR(ev.EventRefLevel[1], 500, 1e-3);
}

TEST_F(MepscDragTest, ReleaseFilesTheNewEntryInPeakOrder) {
  const int32_t peaks[] = {10'000, 12'300, 14'000};
  for (int32_t p : peaks) {
    MepscEventEntry x;
    x.peakPos = x.refPos = x.endPos = p;
    x.peakLevel = x.refLevel = x.endLevel = 1;
    ASSERT_TRUE(AppendMepscCorrection(x));
  }
  Drag(1, 2, {{X(12'200), Y(250)}});
  ASSERT_EQ(ev.EventCorrCount, 4);
  const int32_t expected[] = {10'000, 12'200, 12'300, 14'000};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ev.EventCorrPeakPos[k], expected[k]) << k;
  ExpectLogHoldsEvent(1, 1);
  // The plot boxes that show what the peak changes, box 1 always, the
  // others when visible: codes 101 (box 1), 102 (box 2, hidden), 105 (box 3).
  host_.visibleBoxes[3] = true;
  SetPlotCode(2, 1, 101);
  SetPlotCode(2, 2, 102);
  SetPlotCode(2, 3, 105);
  SetPlotCode(2, 4, 104);
  host_.visibleBoxes[4] = true;
  host_.plotBoxes.clear();
  Drag(1, 2, {{X(12'210), Y(250)}});
  EXPECT_EQ(host_.plotBoxes, (std::vector<int>{1, 3}));
}

TEST_F(MepscDragTest, AFullLogTakesNoFurtherCorrection) {
  Drag(0, 2, {{X(10'520), Y(250)}});  // event 0 has its entry
  // The rest of the log: entries after every event, in peak order.
  for (int32_t k = 1; k < kCorrLogCapacity; ++k) {
    MepscEventEntry x;
    x.peakPos = x.refPos = x.endPos = 20'000 + k;
    x.peakLevel = x.refLevel = x.endLevel = 1;
    ASSERT_TRUE(AppendMepscCorrection(x));
  }
  ASSERT_FALSE(AppendMepscCorrection(MepscEventEntry{}));
  const int32_t peak = ev.EventPeakPos[1];
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(peak), Y(300)));
  EXPECT_EQ(panels.Dragging, 0);
  ASSERT_EQ(host_.warnings.size(), 1u);
  EXPECT_EQ(host_.warnings[0], kCorrLogFullMessage);
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, X(peak + 100), Y(250)));
  EXPECT_EQ(ev.EventPeakPos[1], peak);
  EXPECT_EQ(ev.MepscEventFlags[1], 0);
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 0, 0));
  // An event with an entry can still be corrected: it needs no new one.
  Drag(0, 2, {{X(10'530), Y(250)}});
  EXPECT_EQ(ev.EventCorrCount, kCorrLogCapacity);
  EXPECT_EQ(ev.EventCorrPeakPos[0], 10'530);
  EXPECT_EQ(host_.warnings.size(), 1u);
}

// I-V: sweeps of 50 ms before, 200 ms of step and 100 ms after at 0.1 ms
// (x 0 .. 3,499 over 500 px), -120 .. -20 mV over 200 px, single-sweep view of
// sweep 2 (step -20 pA) in manual mode.
class IVDragTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    ResetIVStore();
    const ivtest::Protocol p{.dt = 1e-4, .pre = 0.05, .step = 0.2, .post = 0.1, .sweeps = 3};
    ivtest::NewRecording(p);
    for (int k = 1; k <= 3; ++k) {
      // Steps of -30, -20 and -10 pA; rest at -70 mV, the step's extreme
      // -80 mV at 0.1 s (sample 1,000), its steady state -75 mV: what the
      // analysis measures on the sweep.
      ivtest::WriteSweepSamples(p, k, 0, -10 * (4 - k), [&p](double t) {
        if (t < p.pre || t >= p.pre + p.step) return -70.0;
        const double u = (t - 0.1) / 0.01;
        return -75 - 5 * std::exp(-u * u);
      });
      iv.IVIstep[k] = static_cast<float>(-10 * (4 - k));
      iv.IVVrest[k] = -70;
      iv.IVVmMax[k] = -80;
      iv.IVVmMaxT[k] = 0.1f;  // sample 1,000
      iv.IVVmEnd[k] = -75;
    }
    iv.IVFirstSpikingSweep = 4;
    cfg.CurrentTask = 1;
    cfg.ManualMode = 1;
    rec.DataLoaded = 1;
    view.SingleSweepView = 1;
    view.SelectedSweep = 2;
    view.FullYMin = -120;
    view.FullYMax = -20;
    panels.IVAutoscale = 0;
    SetPanelRange({546, 229}, kZoomPanel, 0, 3'499, -120, -20);
  }
  static float X(double sample) { return 36 + static_cast<float>(sample * 500 / 3'499); }
  static float Y(double mv) { return 8 + static_cast<float>((-20 - mv) * 2.0); }
};

TEST_F(IVDragTest, PeakDragWritesTheSweepsResultsAndCountsOnce) {
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(1'000), Y(-80)));
  ASSERT_EQ(panels.DragKind, kDragIVPeak);
  SetPlotCode(1, 1, 2);  // resistance: repainted
  SetPlotCode(1, 2, 5);  // spike number: never
  host_.visibleBoxes[2] = true;
  Panel(1).Autoscale = Panel(2).Autoscale = 0;  // y ranges as a Y drag left them
  for (int k = 0; k < 5; ++k)
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, X(1'200 + 100 * k), Y(-90)));
  // Both boxes keep the y ranges a Y drag left them: the repaint of the
  // resistance box does not rescale it.
  EXPECT_EQ(Panel(1).Autoscale, 0);
  EXPECT_EQ(Panel(2).Autoscale, 0);
  EXPECT_NEAR(iv.IVVmMaxT[2], 0.16f, 1e-4);
  EXPECT_NEAR(iv.IVVmMax[2], -90, 1e-3);
  EXPECT_NEAR(iv.IVRmax[2], (-90 + 70) * 1000 / -20.0, 1e-2);  // 1,000 MOhm
  EXPECT_NEAR(iv.IVVsag[2], 15, 1e-3);
  EXPECT_NEAR(iv.IVVsagRel[2], 75, 1e-3);
  EXPECT_EQ(iv.IVCorrVmmax[2], 1);
  EXPECT_EQ(iv.IVCorrTotal, 1);
  EXPECT_EQ(host_.corrCount, 1);
  EXPECT_EQ(cfg.IVSettingsChanged, 1);
  EXPECT_EQ(host_.plotBoxes, std::vector<int>(5, 1));
  // Out of the panel: the time held at the end of the sweep, the level the
  // pointer's.
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 5'000, -300));
  EXPECT_NEAR(iv.IVVmMaxT[2], 3'499 * 1e-4, 1e-6);
  EXPECT_NEAR(iv.IVVmMax[2], 134, 1e-4);
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 5'000, -300));
  EXPECT_TRUE(host_.resetEnabled);
  EXPECT_FALSE(host_.evaluation.empty());
  EXPECT_EQ(panels.Dragging, 0);
  // The same peak again: still one correction.
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(3'499), Y(134)));
  ASSERT_EQ(panels.DragKind, kDragIVPeak);
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, X(900), Y(-85)));
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, X(900), Y(-85)));
  EXPECT_EQ(iv.IVCorrTotal, 1);
  EXPECT_NEAR(iv.IVVmMax[2], -85, 1e-3);
}

TEST_F(IVDragTest, BaselineAndSteadyStateDragsOfAStepInsideTheRejectRange) {
  cfg.IVResistLimit = 25;  // |-20| pA does not count for resistance
  struct Case {
    int kind;
    double sample, mv;
  } cases[] = {{kDragIVBaseline, 325, -70}, {kDragIVSteady, 2'470, -75}};
  for (const Case& c : cases) {
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(c.sample), Y(c.mv)));
    ASSERT_EQ(panels.DragKind, c.kind);
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, X(c.sample), Y(c.mv + 2)));
    pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 0, 0));
  }
  EXPECT_NEAR(iv.IVVrest[2], -68, 1e-3);
  EXPECT_NEAR(iv.IVVmEnd[2], -73, 1e-3);
  EXPECT_EQ(iv.IVRmax[2], 0);
  EXPECT_EQ(iv.IVRend[2], 0);
  EXPECT_EQ(iv.IVCorrTotal, 2);
}

// With no reject range (a limit of 0 pA, as a settings file may hold) a
// step of 0 pA still has no resistance: the drag writes 0, as the passive
// analysis does, and no quotient by a zero current.
TEST_F(IVDragTest, DragsOfAStepOfNoCurrentGiveNoResistanceWithoutARejectRange) {
  cfg.IVResistLimit = 0;
  iv.IVIstep[2] = 0;
  struct Case {
    int kind;
    double sample, mv;
  } cases[] = {{kDragIVPeak, 1'000, -80}, {kDragIVSteady, 2'470, -75}, {kDragIVBaseline, 325, -70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(c.sample), Y(c.mv)));
    ASSERT_EQ(panels.DragKind, c.kind);
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, X(c.sample), Y(c.mv + 2)));
    pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 0, 0));
    EXPECT_EQ(iv.IVRmax[2], 0);
    EXPECT_EQ(iv.IVRend[2], 0);
    EXPECT_EQ(iv.IVCapac[2], 0);
  }
  EXPECT_EQ(iv.IVCorrTotal, 3);
}

// Each move also refits what reads a value it changed: the V-I line of the
// extremes (Rmaxv0) and the relative ADP after a peak move, the relative
// sag and the resting potential after a baseline move; otherwise a Send
// right after the drag writes them for the old peak or baseline, and a
// reopen of the corrected recording sends other numbers
// (DragReopenWindowTest.ADraggedIVPeakIsSentAsTheReopenSendsIt). The release
// refits nothing (no whole analysis, so no outlier pass): it writes the
// diagnosis.
TEST_F(IVDragTest, MovesRefitWhatReadsTheChangedValueAndTheReleaseRefitsNothing) {
  iv.IVNegStepCount = 4;  // sweeps 1..3 are the negative steps
  for (int k = 1; k <= 3; ++k) {
    iv.IVVmMax[k] = static_cast<float>(-70 + 0.5 * iv.IVIstep[k]);  // 500 MOhm
    iv.IVVmEnd[k] = -72.5f;
    iv.IVVmAdpMax[k] = -66;
    iv.IVAdp[k] = 4;
  }
  view.SelectedSweep = 1;
  // The peak of sweep 1 (-30 pA) from -85 to -90 mV: the V-I line through
  // (-30, -90), (-20, -80), (-10, -75) has the slope (-75 + 90) / 20 mV/pA.
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(1'000), Y(-85)));
  ASSERT_EQ(panels.DragKind, kDragIVPeak);
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, X(1'000), Y(-90)));
  EXPECT_NEAR(iv.IVVmMax[1], -90, 1e-3);
  EXPECT_NEAR(iv.IVParams.Rmaxv0, 1000 * 15 / 20.0, 1e-2);
  EXPECT_NEAR(iv.IVAdpRel[1], 4 * 100 / 20.0, 1e-4);
  EXPECT_NEAR(iv.IVVsagRel[1], 17.5 * 100 / 20.0, 1e-4);
  iv.IVParams.Rheob = 123;  // a value only the whole analysis writes
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, X(1'000), Y(-90)));
  EXPECT_EQ(iv.IVParams.Rheob, 123);
  EXPECT_NEAR(iv.IVParams.Rmaxv0, 750, 1e-2);
  EXPECT_TRUE(host_.resetEnabled);
  EXPECT_FALSE(host_.evaluation.empty());
  // Its baseline from -70 to -68 mV: the deflection is 22 mV now, and the
  // resting potential is the mean over the three negative steps.
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(325), Y(-70)));
  ASSERT_EQ(panels.DragKind, kDragIVBaseline);
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, X(325), Y(-68)));
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, X(325), Y(-68)));
  EXPECT_NEAR(iv.IVVrest[1], -68, 1e-3);
  EXPECT_NEAR(iv.IVVsagRel[1], 17.5 * 100 / 22.0, 1e-4);
  EXPECT_NEAR(iv.IVParams.Vrest, (-68 - 70 - 70) / 3.0, 1e-4);
  EXPECT_EQ(iv.IVParams.Rheob, 123);
  EXPECT_EQ(iv.IVCorrTotal, 2);
}

// A capacitance removed in the plot box (its correction flag set, the value
// 0) stays removed when a baseline drag gives the sweep a new resistance;
// without the flag the drag gives tau on / Rmax.
TEST_F(IVDragTest, BaselineDragKeepsARemovedCapacitanceRemoved) {
  for (uint8_t removed : {1, 0}) {
    SCOPED_TRACE(removed);
    iv.IVTauOn[2] = 10;  // ms
    iv.IVCapac[2] = 0;
    iv.IVCorrCapac[2] = removed;
    pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(325), Y(iv.IVVrest[2])));
    ASSERT_EQ(panels.DragKind, kDragIVBaseline);
    pbox_zoomMouseMove(host_, Mouse(MouseButton::None, X(325), Y(-70)));
    pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, X(325), Y(-70)));
    ASSERT_NEAR(iv.IVRmax[2], (-80 + 70) * 1000 / -20.0, 1e-2);  // 500 MOhm
    if (removed)
      EXPECT_EQ(iv.IVCapac[2], 0);
    else
      EXPECT_NEAR(iv.IVCapac[2], 10 * 1000 / 500.0, 1e-4);  // 20 pF
    EXPECT_EQ(iv.IVCorrCapac[2], removed);
  }
}

}  // namespace
}  // namespace ovn::paneltest
