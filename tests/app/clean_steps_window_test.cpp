// Commands that show one thing and did another, in the real main window
// offscreen, acting only as the user: the interval plots of a spike train
// opened after a longer one show only its own intervals and differences;
// "Ignore the selected range" in the multi-unit view of a plate is
// disabled without a hint; in mEPSC manual mode the steps go on from the
// event just inserted and from the event that turning manual mode on
// centred; and the I-V spike panel's popup shows no hint on its disabled
// "Animate APs". Grabs: build/test-out/clean_steps_*.png.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "app/main_window.h"
#include "app/mepsc_window_steps.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "shell/zoom_commands.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class CleanStepsWindowTest : public apptest::PlotWindowTest {
 protected:
  // This test's folder in the run's work folder.
  static fs::path Folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(OVN_TEST_WORK) / (std::string("clean_steps_") + info->name());
    fs::create_directories(dir);
    return dir;
  }
  // A spike-time file, one time a line.
  static std::string WriteTimes(const std::vector<double>& times, const char* name) {
    const fs::path file = Folder() / name;
    std::ofstream out(file, std::ios::binary);
    for (double t : times) out << t << "\r\n";
    return file.string();
  }
  static QImage GrabBox(Tmainform& w, int box) {
    QApplication::processEvents();
    return w.pan_pbox[box]->box()->grab().toImage();
  }
  // Pixels within 60 of `argb` in the 7 x 7 square around the pixel of the
  // value (x, y) of box `box`.
  static int DotPixels(Tmainform& w, int box, double x, double y, Argb argb) {
    const QImage img = GrabBox(w, box);
    const PanelCoords& p = Panel(box);
    const int cx = static_cast<int>(std::lround(XPx(p, x))),
              cy = static_cast<int>(std::lround(YPx(p, y)));
    int n = 0;
    for (int px = cx - 3; px <= cx + 3; ++px)
      for (int py = cy - 3; py <= cy + 3; ++py)
        if (img.valid(px, py) && Near(img.pixelColor(px, py), argb, 60)) ++n;
    return n;
  }
  // A right click in the middle of the zoom panel's plot area.
  static void RightClickZoom(Tmainform& w) {
    const PanelCoords& p = Panel(kZoomPanel);
    const QPoint at(static_cast<int>(p.LeftMargin + p.PlotWidth / 2),
                    static_cast<int>(p.TopMargin + p.PlotHeight / 2));
    apptest::RightClickZoom(w, at);
  }
  // The tooltip the menu shows while the pointer rests on `item`.
  static QString HoverTip(QMenu* menu, QAction* item) {
    const QPoint at = menu->actionGeometry(item).center();
    QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
    QApplication::sendEvent(menu, &help);
    QApplication::processEvents();
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  // mEPSC: a window wide enough for all four boxes with File_axon_1.abf
  // opened as outward minis (as the recording's minis are).
  std::unique_ptr<Tmainform> OpenMinis() {
    auto w = StartWindow(prompts_, 1400, 900);
    ClickTab(*w, 1);
    auto* outward = w->findChild<QCheckBox*>("cb_mipsc");
    EXPECT_NE(outward, nullptr);
    if (outward) QTest::mouseClick(outward, Qt::LeftButton, {}, QPoint(6, outward->height() / 2));
    OpenInTab(*w, 1, kMepscFile);
    WaitForWorkers();
    QApplication::processEvents();
    EXPECT_GT(mepsc.MepscEventCount, 20);
    return w;
  }
  // The middle sample of the zoom window, where a step puts its event's peak.
  static int64_t ZoomMiddle() { return (int64_t{view.ZoomFirstSample} + view.ZoomLastSample) / 2; }
  static void Step(Tmainform& w, bool forward) {
    QTest::mouseClick(forward ? w.but_eventfwd : w.but_eventback, Qt::LeftButton);
    QApplication::processEvents();
  }
};

// A train of five spikes (intervals 1, 2, 1, 2 s) opened after one of 21
// spikes (intervals 0.5 and 0.3 s in turn): its four intervals and three
// differences are drawn, never the longer train's values held past them
// (an interval of 0.5 s at 7 s, differences of 0.2 s at 5 s and -0.2 s at
// 7 s, the return-map pair (2, 0.5)), and the differences' status line is
// over its own three.
TEST_F(CleanStepsWindowTest, IntervalPlotsOfAShorterTrainShowOnlyItsOwnIntervals) {
  auto w = StartWindow(prompts_, 1600, 900);
  std::vector<double> longer{0.2};
  for (int k = 0; k < 20; ++k) longer.push_back(longer.back() + (k % 2 == 0 ? 0.5 : 0.3));
  OpenInTab(*w, 2, WriteTimes(longer, "longer.asc"));
  OpenInTab(*w, 2, WriteTimes({1, 2, 4, 5, 7}, "shorter.asc"));
  const int codes[5] = {0, 201, 202, 203, 0};
  ShowSpTCodes(*w, codes);
  SaveGrab(w.get(), "clean_steps_intervals.png");

  // Each plot draws the train's own values (a check that the pixels are
  // where they are looked for).
  constexpr Argb kIntervals = 0xFF0000FF, kDifferences = 0xFF000080;
  EXPECT_GT(DotPixels(*w, 1, 4, 1, kIntervals), 4);     // interval 2 (4 .. 5 s)
  EXPECT_GT(DotPixels(*w, 2, 2, -1, kDifferences), 4);  // difference 1 (2 - 1 ... )
  EXPECT_GT(DotPixels(*w, 3, 1, 2, kIntervals), 4);     // return map: (1, 2)
  // Nothing where the longer train's values lie past them.
  EXPECT_EQ(DotPixels(*w, 1, 7, 0.5, kIntervals), 0);
  EXPECT_EQ(DotPixels(*w, 2, 5, 0.2, kDifferences), 0);
  EXPECT_EQ(DotPixels(*w, 2, 7, -0.2, kDifferences), 0);
  EXPECT_EQ(DotPixels(*w, 3, 2, 0.5, kIntervals), 0);
  // Differences 1, -1, 1: median 1, S.D. 1.155 over the five spikes.
  const std::string status = w->plotBoxes->status(2)->text().toStdString();
  EXPECT_EQ(status, "ISI Deviation [s]: 1.000 ± 1.155 (n=5)");
  EXPECT_EQ(w->plotBoxes->status(1)->text().toStdString(), "Median ISI [s]: 1.500 ± 0.577 (n=5)");
}

// In the multi-unit view of a plate "Ignore the selected range" is enabled
// with the cursors shown, as in a single train, and ignores the range
// between the two cursors in seconds; an electrode opened as a single train
// takes it too.
TEST_F(CleanStepsWindowTest, IgnoringARangeInTheMultiUnitViewKeepsItInSeconds) {
  auto w = StartWindow(prompts_, 1600, 900);
  OpenInTab(*w, 2, "plate1_DIV3_spike_list.csv");
  WaitForWorkers();
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  QMenu* menu = w->popup_zoommepsc;
  RightClickZoom(*w);
  ClickItem(menu, "Show cursors");
  RightClickZoom(*w);
  ASSERT_TRUE(menu->isVisible());
  QAction* ignore = menu->findChild<QAction*>("m_mepscignore");
  ASSERT_NE(ignore, nullptr);
  EXPECT_TRUE(ignore->isEnabled());
  EXPECT_TRUE(menu->grab().save(QString(OVN_TEST_OUT) + "/clean_steps_ignore_plate.png"));
  const float from = panels.CursorTime[0], to = panels.CursorTime[1];
  ASSERT_LT(from, to);
  ClickItem(menu, "Ignore the selected range");
  WaitForWorkers();
  QApplication::processEvents();
  ASSERT_EQ(view.IgnoredCount, 1);
  EXPECT_EQ(view.IgnoredTimeSections[1].start, from);
  EXPECT_EQ(view.IgnoredTimeSections[1].end, to);
  EXPECT_EQ(cfg.SpTCursorsOn, 0);  // the cursors are used up
  EXPECT_EQ(cfg.MultiUnitMode, 1);

  // An electrode's plot double-clicked: its train alone.
  QWidget* box = w->pan_pbox[1]->box();
  QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
  WaitForWorkers();
  QApplication::processEvents();
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  RightClickZoom(*w);
  ASSERT_TRUE(menu->isVisible());
  if (!ignore->isEnabled()) {  // the cursors are shown anew for the train
    ClickItem(menu, "Show cursors");
    RightClickZoom(*w);
  }
  EXPECT_TRUE(ignore->isEnabled());
  EXPECT_EQ(HoverTip(menu, ignore), "");
  menu->hide();
}

// The mEPSC steps, each with ">" (true) and with "<".
class CleanStepsStepTest : public CleanStepsWindowTest,
                           public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Steps, CleanStepsStepTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Forward" : "Back");
                         });

// "Insert a new event" in manual mode, left of the peak of the event in
// view: the right click that found no event left the steps before the first
// event, so ">" then shows the first event and "<" does nothing.
TEST_P(CleanStepsStepTest, StepsAfterAnInsertGoOnFromTheRightClick) {
  const bool forward = GetParam();
  {
    auto w = OpenMinis();
    QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // manual mode
    ASSERT_EQ(cfg.ManualMode, 1);
    const double dt = rec.SampleInterval;
    const int64_t reach = std::llround(2 * 3 * cfg.MMaxRiseTime / (dt * 1000));
    // Step on until the left half of the zoom window has a place for a new
    // event well away from every event.
    const PanelCoords& p = Panel(kZoomPanel);
    int x = -1;
    int64_t at = 0;
    for (int k = 0; k < 3; ++k) Step(*w, true);  // into the recording
    for (int k = 0; k < 60 && x < 0; ++k) {
      Step(*w, true);
      for (int px = static_cast<int>(p.LeftMargin) + 10; px < p.LeftMargin + p.PlotWidth / 2 - 10;
           ++px) {
        const int64_t s = std::llround(p.XMin + (px - p.LeftMargin) / p.XScale);
        bool clear = true;
        for (int32_t e = 0; e < mepsc.MepscEventCount && clear; ++e)
          clear = std::llabs(ev.EventPeakPos[e] - s) > reach;
        if (clear && ZoomMiddle() - s > 2 * reach) {
          x = px;
          at = s;
          break;
        }
      }
    }
    ASSERT_GE(x, 0);
    const int32_t count = mepsc.MepscEventCount;
    const QPoint click(x, w->pan_zoom->box()->height() / 2);
    apptest::RightClickZoom(*w, click);
    auto* popup = w->findChild<QMenu*>("popup_mepsccorr");
    ASSERT_NE(popup, nullptr);
    ClickItem(popup, "Insert a new event");
    ASSERT_EQ(mepsc.MepscEventCount, count + 1);
    int32_t inserted = 0;
    for (int32_t e = 1; e < mepsc.MepscEventCount; ++e)
      if (std::llabs(ev.EventPeakPos[e] - at) < std::llabs(ev.EventPeakPos[inserted] - at))
        inserted = e;
    ASSERT_LE(std::llabs(ev.EventPeakPos[inserted] - at), 1);
    ASSERT_GT(inserted, 2);
    ASSERT_LT(inserted + 1, mepsc.MepscEventCount);

    ASSERT_EQ(panels.CurrentEvent, -1);
    const int32_t first = view.ZoomFirstSample, last = view.ZoomLastSample;
    Step(*w, forward);
    if (forward) {
      EXPECT_EQ(panels.CurrentEvent, 0);
      EXPECT_LE(view.ZoomFirstSample, ev.EventPeakPos[0]);
      EXPECT_GE(view.ZoomLastSample, ev.EventPeakPos[0]);
      EXPECT_EQ(view.ZoomFirstItem, 0);
      SaveGrab(w.get(), "clean_steps_after_insert.png");
    } else {
      EXPECT_EQ(panels.CurrentEvent, -1);
      EXPECT_EQ(view.ZoomFirstSample, first);
      EXPECT_EQ(view.ZoomLastSample, last);
    }
  }
}

// Manual mode turned on with a zoom rectangle in the middle of the
// recording centres the first event of the rectangle; ">" and "<" step to
// its neighbours.
TEST_P(CleanStepsStepTest, StepsGoOnFromTheEventManualModeCentres) {
  const bool forward = GetParam();
  {
    auto w = OpenMinis();
    const PanelCoords& full = Panel(kFullPanel);
    const int y0 = static_cast<int>(full.TopMargin + 2),
              y1 = static_cast<int>(full.TopMargin + full.PlotHeight - 2);
    DragOver(w->pan_full->box(),
             QPoint(static_cast<int>(full.LeftMargin + full.PlotWidth * 0.5), y0),
             QPoint(static_cast<int>(full.LeftMargin + full.PlotWidth * 0.6), y1));
    QApplication::processEvents();
    const int32_t first = view.ZoomFirstItem;
    ASSERT_GT(first, 2);
    ASSERT_LT(first + 1, mepsc.MepscEventCount);

    QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // manual mode
    ASSERT_EQ(cfg.ManualMode, 1);
    ASSERT_EQ(ZoomMiddle(), ev.EventPeakPos[first]);
    Step(*w, forward);
    EXPECT_EQ(ZoomMiddle(), ev.EventPeakPos[forward ? first + 1 : first - 1]);
    if (forward) SaveGrab(w.get(), "clean_steps_manual_on.png");
  }
}

// "Animate APs" of the I-V task's spike panel popup is disabled without the
// animation program, and shows no hint.
TEST_F(CleanStepsWindowTest, AnimateAPsOfTheIVSpikePanelIsDisabledWithoutAHint) {
  auto w = StartWindow(prompts_);
  ASSERT_EQ(shell.AnimHelperReady, 0);
  OpenInTab(*w, 0, "18425108.abf");
  QWidget* spike = w->pan_spike->box();
  const QPoint at(spike->width() / 2, spike->height() / 2);
  QContextMenuEvent right(QContextMenuEvent::Mouse, at, spike->mapToGlobal(at));
  QApplication::sendEvent(spike, &right);
  QApplication::processEvents();
  QMenu* menu = w->popup_ivspike;
  ASSERT_TRUE(menu->isVisible());
  QAction* animate = menu->findChild<QAction*>("m_ivanimatespikes");
  ASSERT_NE(animate, nullptr);
  EXPECT_FALSE(animate->isEnabled());
  EXPECT_EQ(HoverTip(menu, animate), "");
  EXPECT_TRUE(menu->grab().save(QString(OVN_TEST_OUT) + "/clean_steps_ivspike_menu.png"));
  menu->hide();
}

}  // namespace
}  // namespace ovn
