// The zoom panel of the mEPSC task in the real main window, offscreen: a long
// gap-free recording of outward miniature currents, its events stepped
// through with ">" in manual mode, the cursors shown, and one event's peak
// dragged with the mouse; the picture goes to panels_mepsc.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_store.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/corrections.h"
#include "panels/full_panel.h"
#include "panels/panel_state.h"
#include "panels/zoom_mepsc.h"
#include "plots/plot_box.h"
#include "plots/plot_menus.h"
#include "shell/shell_state.h"

namespace ovn {
namespace {

class MepscWindowTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    correctionDrag = CorrectionDrag{};
  }
  // File_axon_1.abf (its events are outward) opened in a window of 1400 x
  // 900, manual mode and ten steps forward: `e` is the event in view.
  void OpenOnTheTenthEvent(std::unique_ptr<Tmainform>& w, int32_t& e) {
    w = StartWindow(prompts_, 1400, 900);
    ClickTab(*w, 1);
    cfg.MOutwardCurr = 1;
    ASSERT_NO_FATAL_FAILURE(OpenInTab(*w, 1, kMepscFile));
    WaitForWorkers();
    QApplication::processEvents();
    QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // manual mode
    ASSERT_EQ(cfg.ManualMode, 1);
    for (int k = 0; k < 10; ++k) QTest::mouseClick(w->but_eventfwd, Qt::LeftButton);
    e = panels.CurrentEvent;
    ASSERT_GT(e, 0);
  }
  // Where the zoom panel draws the peak of event `e`.
  static QPoint PeakPixel(int32_t e) {
    const PanelCoords& p = Panel(kZoomPanel);
    return {static_cast<int>(std::lround(XPx(p, ev.EventPeakPos[e]))),
            static_cast<int>(std::lround(YPx(p, ev.EventPeakLevel[e])))};
  }
};

TEST_F(MepscWindowTest, EventsDotsAndCursorsSitWhereTheAnalysisPutsThem) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  ASSERT_EQ(cfg.CurrentTask, 2);
  cfg.MOutwardCurr = 1;  // the events of this recording are outward
  ASSERT_NO_FATAL_FAILURE(OpenInTab(*w, 1, kMepscFile));
  WaitForWorkers();  // the open ran the mEPSC runner and its fits
  const int32_t count = mepsc.MepscEventCount;
  ASSERT_GT(count, 20);

  // Manual mode: "+" and "Full" bring the whole recording back into the full
  // panel and put the zoom window on its first event, each ">" on the next
  // one; the handlers find the events of the windows before they repaint.
  cfg.ManualMode = 1;
  cfg.MEPSCCursorsOn = 1;
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
  QTest::mouseClick(w->but_fullfull, Qt::LeftButton);
  ASSERT_EQ(view.FullLastSample, rec.TraceLength - 1);
  ASSERT_EQ(panels.CurrentEvent, view.FirstVisibleItem);
  EXPECT_EQ(view.LastVisibleItem, count - 1);
  for (int k = 0; k < 10; ++k) QTest::mouseClick(w->but_eventfwd, Qt::LeftButton);
  const int32_t e = panels.CurrentEvent;
  ASSERT_EQ(e, view.FirstVisibleItem + 10);
  ASSERT_LE(view.ZoomFirstItem, e);
  ASSERT_GE(view.ZoomLastItem, e);
  const int32_t peak = ev.EventPeakPos[e];
  EXPECT_EQ(view.ZoomFirstSample + view.ZoomLastSample, 2 * peak);
  panels.CursorSample[0] = (view.ZoomFirstSample + peak) / 2;
  panels.CursorSample[1] = view.ZoomLastSample + 10;  // outside: not drawn
  w->RepaintPanel(kZoomPanel);

  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_DOUBLE_EQ(p.XMin, view.ZoomFirstSample);
  EXPECT_FLOAT_EQ(p.PlotWidth, zoom->width() - 46.0f);
  const MepscZoomDetail detail =
      MepscDetail(view.ZoomFirstSample, view.ZoomLastSample, rec.SampleInterval, p.PlotWidth);
  ASSERT_TRUE(detail.areas);
  QImage img = zoom->grab().toImage();
  // Peak, onset and end dots of the event, each in its colour.
  struct Point {
    int32_t x;
    float y;
    Argb colour;
  } points[] = {{peak, ev.EventPeakLevel[e], kMepscPeakColor},
                {ev.EventRefPos[e], ev.EventRefLevel[e], kMepscOnsetColor},
                {ev.EventEndPos[e], ev.EventEndLevel[e], kMepscEndColor}};
  for (const Point& q : points)
    EXPECT_TRUE(Near(At(img, XPx(p, q.x), YPx(p, q.y)), q.colour, 40))
        << std::hex << q.colour << " at " << XPx(p, q.x) << ", " << YPx(p, q.y);
  // The grey area between the trace and the onset-end line, below the onset
  // dot half way to the peak.
  const float ax = XPx(p, (ev.EventRefPos[e] + ev.EventEndPos[e]) / 2);
  int grey = 0;
  for (float y = YPx(p, ev.EventRefLevel[e]) - 1; y > p.TopMargin; --y)
    if (Near(At(img, ax, y), kMepscAreaFill, 6)) ++grey;
  EXPECT_GT(grey, 0);
  // The first cursor: a blue dotted line at its sample.
  const int cx = static_cast<int>(std::floor(XPx(p, panels.CursorSample[0])));
  EXPECT_GT(CursorPixels(img, cx, static_cast<int>(p.TopMargin), p.TopMargin + p.PlotHeight), 20);

  // Drag the peak 12 px to the right and 8 px down with several moves: one
  // correction, one log entry, the dot where the pointer let go.
  const QPoint grab(static_cast<int>(std::lround(XPx(p, peak))),
                    static_cast<int>(std::lround(YPx(p, ev.EventPeakLevel[e]))));
  QTest::mousePress(zoom, Qt::LeftButton, {}, grab);
  ASSERT_EQ(panels.Dragging, 1);
  ASSERT_EQ(panels.DragKind, 2);
  ASSERT_EQ(panels.CurrentEvent, e);
  for (int k = 1; k <= 12; ++k) MoveHeld(zoom, QPointF(grab.x() + k, grab.y() + (k * 8) / 12));
  const QPoint drop(grab.x() + 12, grab.y() + 8);
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, drop);
  EXPECT_EQ(ev.EventCorrCount, 1);
  EXPECT_EQ(ev.MepscEventFlags[e], 1);
  EXPECT_EQ(w->lab_corr->text().toStdString(), "Corr.: 1");
  EXPECT_TRUE(w->but_correset->isEnabled());
  const int32_t moved = ev.EventPeakPos[e];
  EXPECT_NEAR(moved, p.XMin + (drop.x() - p.LeftMargin) / p.XScale, 1.0);
  EXPECT_EQ(ev.EventCorrPeakPos[0], moved);
  EXPECT_GT(moved, ev.EventPeakPos[e - 1]);
  EXPECT_LT(moved, ev.EventPeakPos[e + 1]);
  img = zoom->grab().toImage();
  EXPECT_TRUE(Near(At(img, XPx(p, moved), YPx(p, ev.EventPeakLevel[e])), kMepscPeakColor, 40));
  QApplication::processEvents();
  ASSERT_TRUE(w->grab().toImage().save(QString(OVN_TEST_OUT) + "/panels_mepsc.png"));
}

// Box 1 shows the amplitude histogram: a peak dragged in manual mode moves
// the event's amplitude, and the histogram and its status line follow it at
// once (the status shows the dragged event's amplitude, |peak - onset|).
TEST_F(MepscWindowTest, APeakDragIsFollowedByTheAmplitudeHistogramAndItsStatus) {
  std::unique_ptr<Tmainform> w;
  int32_t e = -1;
  ASSERT_NO_FATAL_FAILURE(OpenOnTheTenthEvent(w, e));

  // "Func" of box 1, then "Amplitude histogram".
  QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
  QMenu* menu = w->plotBoxes->menu(PlotMenu::Mepsc);
  ASSERT_NE(menu, nullptr);
  QAction* hist = menu->findChild<QAction*>("m_mepscamphisto");
  ASSERT_NE(hist, nullptr);
  menu->hide();
  hist->trigger();
  QApplication::processEvents();
  ASSERT_EQ(CurrentPlotCode(1), 111);
  QLabel* status = w->plotBoxes->status(1);
  const std::string before = status->text().toStdString();
  ASSERT_EQ(before.rfind("mEPSC amp. [pA]: ", 0), 0u) << before;
  QWidget* box = w->pan_pbox[1]->box();
  const QImage histBefore = box->grab().toImage();

  // The peak dragged 30 px up: a larger outward amplitude.
  QWidget* zoom = w->pan_zoom->box();
  const QPoint grab = PeakPixel(e);
  const float ampBefore = std::fabs(ev.EventPeakLevel[e] - ev.EventRefLevel[e]);
  QTest::mousePress(zoom, Qt::LeftButton, {}, grab);
  ASSERT_EQ(panels.DragKind, 2);
  for (int k = 1; k <= 3; ++k) MoveHeld(zoom, QPointF(grab.x(), grab.y() - 10 * k));
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(grab.x(), grab.y() - 30));
  QApplication::processEvents();
  const float amp = std::fabs(ev.EventPeakLevel[e] - ev.EventRefLevel[e]);
  ASSERT_GT(amp, ampBefore + 1);

  const std::string after = status->text().toStdString();
  EXPECT_NE(after, before);
  EXPECT_EQ(after.rfind("mEPSC amp. [pA]: " + TrimLeadingBlanks(FormatFixed(amp, 10, 2)), 0), 0u)
      << after;
  EXPECT_NE(box->grab().toImage(), histBefore);
  SaveGrab(w.get(), "mepsc_peak_drag_histogram.png");
}

// A cursor dragged out of the zoom window follows the pointer while it
// moves and is brought back to the window's edge when it is let go; two
// cursors dragged past each other are ordered on release.
TEST_F(MepscWindowTest, ACursorDraggedOutOfTheWindowIsClampedOnRelease) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  cfg.MOutwardCurr = 1;
  ASSERT_NO_FATAL_FAILURE(OpenInTab(*w, 1, kMepscFile));
  WaitForWorkers();
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);  // the zoom window ends before the trace
  QApplication::processEvents();
  ASSERT_LT(view.ZoomLastSample, rec.TraceLength - 1000);
  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p = Panel(kZoomPanel);
  const QPoint middle(static_cast<int>(p.LeftMargin + p.PlotWidth / 2),
                      static_cast<int>(p.TopMargin + p.PlotHeight / 2));
  QTest::mousePress(zoom, Qt::RightButton, {}, middle);
  QTest::mouseRelease(zoom, Qt::RightButton, {}, middle);
  QApplication::processEvents();
  ClickItem(w->popup_zoommepsc, "Show cursors");
  ASSERT_EQ(cfg.MEPSCCursorsOn, 1);
  const int y = middle.y();
  const auto px = [&](int32_t s) { return static_cast<int>(std::lround(XPx(p, s))); };

  // The second cursor, 30 px right of the plot area.
  const int right = static_cast<int>(p.LeftMargin + p.PlotWidth) + 30;
  QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(px(panels.CursorSample[1]), y));
  ASSERT_EQ(panels.DragKind, kDragSecondCursor);
  MoveHeld(zoom, QPointF(right, y));
  EXPECT_GT(panels.CursorSample[1], view.ZoomLastSample);  // while it moves
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(right, y));
  EXPECT_EQ(panels.CursorSample[1], view.ZoomLastSample);  // let go: at the edge

  // The second cursor back to 3/4 of the window, then the first one past
  // it and out of the window: on release the two are swapped, and the one
  // that was dragged ends at the window's edge.
  const int back = static_cast<int>(p.LeftMargin + p.PlotWidth * 3 / 4);
  QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(px(panels.CursorSample[1]), y));
  ASSERT_EQ(panels.DragKind, kDragSecondCursor);
  MoveHeld(zoom, QPointF(back, y));
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(back, y));
  const int32_t second = panels.CursorSample[1];
  ASSERT_LT(second, view.ZoomLastSample);
  QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(px(panels.CursorSample[0]), y));
  ASSERT_EQ(panels.DragKind, kDragFirstCursor);
  MoveHeld(zoom, QPointF(right, y));
  EXPECT_GT(panels.CursorSample[0], view.ZoomLastSample);
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(right, y));
  EXPECT_EQ(panels.CursorSample[0], second);
  EXPECT_EQ(panels.CursorSample[1], view.ZoomLastSample);
  SaveGrab(w.get(), "mepsc_cursor_release.png");
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

// A right press while the left button still drags an event's peak: the
// popup would take the left release, and the peak would go on following
// the pointer with no button held. No popup opens; the left release ends
// the drag, and a later move over the panel changes nothing.
TEST_F(MepscWindowTest, ARightPressDuringADragLeavesTheReleaseToTheDrag) {
  std::unique_ptr<Tmainform> w;
  int32_t e = -1;
  ASSERT_NO_FATAL_FAILURE(OpenOnTheTenthEvent(w, e));
  QWidget* zoom = w->pan_zoom->box();
  const QPoint grab = PeakPixel(e);
  const QPoint to(grab.x(), grab.y() - 10);
  QTest::mousePress(zoom, Qt::LeftButton, {}, grab);
  ASSERT_EQ(panels.DragKind, 2);
  MoveHeld(zoom, QPointF(to));
  ASSERT_EQ(ev.EventCorrCount, 1);
  const int32_t peak = ev.EventPeakPos[e];
  const float level = ev.EventPeakLevel[e];

  QTest::mousePress(zoom, Qt::RightButton, {}, to);
  QWidget* popup = QApplication::activePopupWidget();
  EXPECT_EQ(popup, nullptr);
  // The releases go where the user's go: to the popup while one is open.
  for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
    QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : zoom;
    QTest::mouseRelease(target, b, {}, target->mapFromGlobal(zoom->mapToGlobal(to)));
    QApplication::processEvents();
  }
  if (QWidget* open = QApplication::activePopupWidget()) open->hide();
  QApplication::processEvents();
  EXPECT_EQ(panels.Dragging, 0);

  // The pointer moves on with no button held.
  const QPointF away(to.x() + 40, to.y() - 40);
  QMouseEvent hover(QEvent::MouseMove, away, zoom->mapToGlobal(away), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(zoom, &hover);
  QApplication::processEvents();
  EXPECT_EQ(ev.EventPeakPos[e], peak);
  EXPECT_EQ(ev.EventPeakLevel[e], level);
  EXPECT_EQ(ev.EventCorrCount, 1);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
}

// Box 1 shows the decay time constants ("Monoexp. decay tau"), scaled to
// those of the window; the end marker of the event in view is dragged to
// the right until the event's refitted tau lies above the box's y range:
// the box then scales to the events again and draws the dragged event's
// tau inside its plot, as its status line reads it.
TEST_F(MepscWindowTest, ATauDraggedAboveTheDecayBoxRescalesIt) {
  std::unique_ptr<Tmainform> w;
  int32_t e = -1;
  ASSERT_NO_FATAL_FAILURE(OpenOnTheTenthEvent(w, e));
  QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
  ClickItem(w->plotBoxes->menu(PlotMenu::Mepsc), "Monoexp. decay tau");
  QApplication::processEvents();
  ASSERT_EQ(CurrentPlotCode(1), kPlotMepscDecayTau);
  const PanelCoords& box = Panel(1);
  const double top = box.YMax;
  ASSERT_GT(top, 0);
  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& z = Panel(kZoomPanel);
  const QPoint end(static_cast<int>(std::lround(XPx(z, ev.EventEndPos[e]))),
                   static_cast<int>(std::lround(YPx(z, ev.EventEndLevel[e]))));
  // The end moved right in steps of 10 px until the tau leaves the range.
  QTest::mousePress(zoom, Qt::LeftButton, {}, end);
  ASSERT_EQ(panels.DragKind, 3);
  QPoint to = end;
  const int right = static_cast<int>(z.LeftMargin + z.PlotWidth);
  while (to.x() + 10 <= right && !(ev.MepscMonoTau[e] > top)) {
    to += QPoint(10, 0);
    MoveHeld(zoom, QPointF(to));
  }
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, to);
  QApplication::processEvents();
  const float tau = ev.MepscMonoTau[e];
  ASSERT_GT(tau, top) << "no drag of the end took the tau above the box";
  EXPECT_GE(box.YMax, tau);
  EXPECT_LE(box.YMin, tau);
  const double y = YPx(box, tau);
  EXPECT_GE(y, box.TopMargin);
  EXPECT_LE(y, box.TopMargin + box.PlotHeight);
  const std::string text = w->plotBoxes->status(1)->text().toStdString();
  EXPECT_NE(text.find(TrimLeadingBlanks(FormatFixed(tau, 10, 2))), std::string::npos) << text;
  SaveGrab(w.get(), "mepsc_tau_drag_rescaled.png");
}

}  // namespace
}  // namespace ovn
