// What the window shows follows its window: after the open, a zoom-rectangle
// drag, a click, the manual mode or a plot-menu choice the plot boxes, their
// status lines and the full panel's dots show the window in force. Offscreen,
// through the real main window, acting as the user does (tabs, the Open
// button, the Func menus, drags in the full panel, the "Auto" button); the
// test computes nothing itself and compares with recordings it wrote.
// Grabs: build/test-out/refresh_*.png.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_spectra.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/full_panel.h"
#include "panels/panel_state.h"
#include "panels/spike_spt.h"
#include "plots/plot_box.h"
#include "support/mea_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class RefreshWindowTest : public apptest::WindowTest {
 protected:
  void TearDown() override {
    WaitForWorkers();
    WaitForWorkers();
    WindowTest::TearDown();
  }
  // The window with `file` opened in the task of settings tab `tab`.
  std::unique_ptr<Tmainform> Open(const std::string& file, int tab, int width = 1600,
                                  int height = 900) {
    return OpenWindow(tab, file, width, height);
  }
  // "Func" of box `box`, then the item `name` of the menu it opens.
  static void Choose(Tmainform& w, int box, const char* name) {
    QTest::mouseClick(w.pan_pbox[box]->func(), Qt::LeftButton);
    QAction* item = nullptr;
    for (QMenu* m : w.findChildren<QMenu*>())
      if (m->isVisible()) {
        item = m->findChild<QAction*>(name);
        m->hide();
        if (item) break;
      }
    ASSERT_NE(item, nullptr) << name;
    item->trigger();
    QApplication::processEvents();
  }
  static std::string Status(Tmainform& w, int box) {
    return w.plotBoxes->status(box)->text().toStdString();
  }
  // A left drag in the full panel between two fractions of its plot area.
  static void Drag(Tmainform& w, double x0, double x1) {
    QWidget* full = w.pan_full->box();
    const PanelCoords& p = Panel(kFullPanel);
    const QPoint a(static_cast<int>(p.LeftMargin + p.PlotWidth * x0),
                   static_cast<int>(p.TopMargin + p.PlotHeight) - 1);
    const QPoint b(static_cast<int>(p.LeftMargin + p.PlotWidth * x1),
                   static_cast<int>(p.TopMargin) + 1);
    DragOver(full, a, b);
    QApplication::processEvents();
  }
  static void Click(Tmainform& w, double x) {
    QWidget* full = w.pan_full->box();
    const PanelCoords& p = Panel(kFullPanel);
    const QPoint a(static_cast<int>(p.LeftMargin + p.PlotWidth * x),
                   static_cast<int>(p.TopMargin + p.PlotHeight / 2));
    QTest::mousePress(full, Qt::LeftButton, {}, a);
    QTest::mouseRelease(full, Qt::LeftButton, {}, a);
    QApplication::processEvents();
  }
  // An empty folder of the test's own.
  static fs::path Folder() { return RecordingsFolder("refresh_window/", {}); }
};

// The sum of the ISI histogram's bins of the histogram settings in force.
double HistogramTotal() {
  const double bin = cfg.BinISIH * 0.001;
  const int nb = static_cast<int>(std::floor(cfg.MaxISIH / bin + 0.01));
  double total = 0;
  for (int k = 0; k < nb && k < 8192; ++k) total += ev.ISIHist[k];
  return total;
}

// A train of 27 spikes, 0.25 s apart from 0.5 s, over 10 s: 26 intervals.
TEST_F(RefreshWindowTest, SpikeTrainHistogramFollowsTheZoomDragAndTheClick) {
  const fs::path file = Folder() / "train27.asc";
  {
    std::ofstream out(file, std::ios::binary);
    for (int k = 0; k < 27; ++k) out << (0.5 + 0.25 * k) << "\r\n";
    out << "10.0\r\n";  // one spike at the end: the train lasts 10 s
  }
  auto w = Open(file.string(), 2);
  ASSERT_EQ(ev.SpikeCount, 28);
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  Choose(*w, 1, "m_sptisihist");
  ASSERT_EQ(CurrentPlotCode(1), 204);
  // The whole train: 26 intervals of 0.25 s (the last, 2.75 s, beyond the
  // histogram's range when that is shorter).
  const double all = HistogramTotal();
  EXPECT_GE(all, 26);
  EXPECT_NE(Status(*w, 1).find("(n=28)"), std::string::npos) << Status(*w, 1);
  // A drag over the first fifth of the full panel: 0 .. 2 s holds the spikes
  // at 0.5 .. 1.75 s, 6 of them, and the 6 intervals that start there.
  Drag(*w, 0.0, 0.2);
  ASSERT_EQ(panels.SpTZoomRectOn, 1);
  const int32_t inWindow = view.ZoomLastItem - view.ZoomFirstItem + 1;
  int32_t expected = 0;
  for (int k = 0; k < 27; ++k) {
    const double t = 0.5 + 0.25 * k;
    expected += t >= view.ZoomFirstTime && t < view.ZoomLastTime;
  }
  EXPECT_EQ(inWindow, expected);
  EXPECT_GE(expected, 5);
  EXPECT_EQ(HistogramTotal(), inWindow) << "intervals from the spikes of the window";
  EXPECT_NE(Status(*w, 1).find("(n=" + std::to_string(inWindow) + ")"), std::string::npos)
      << Status(*w, 1);
  SaveGrab(w.get(), "refresh_spt_drag.png");
  // A click gives the whole train back, histogram and status line alike.
  Click(*w, 0.5);
  EXPECT_EQ(panels.SpTZoomRectOn, 0);
  EXPECT_EQ(HistogramTotal(), all);
  EXPECT_NE(Status(*w, 1).find("(n=28)"), std::string::npos) << Status(*w, 1);
  // Choosing the symbol histogram for box 2 computes it at once.
  Choose(*w, 2, "m_sptisisymhist");
  EXPECT_EQ(CurrentPlotCode(2), 222);
  double words = 0;
  for (int k = 0; k < 8; ++k) words += ev.SymbolHist[k];
  EXPECT_GT(words, 0) << "the symbol histogram of the new item";
}

// The mEPSC full panel knows its events right after the open; the tau
// status line gives the fitted share only without a zoom rectangle; after
// leaving the manual mode the status lines are those of the full window.
TEST_F(RefreshWindowTest, MepscDotsAndStatusLinesFollowTheOpenAndTheManualMode) {
  cfg.MOutwardCurr = 1;  // the minis of File_axon_1.abf are outward
  auto w = Open("File_axon_1.abf", 1);
  WaitForWorkers();
  QApplication::processEvents();
  const int32_t n = mepsc.MepscEventCount;
  ASSERT_GT(n, 20);
  EXPECT_EQ(view.FirstVisibleItem, 0);
  EXPECT_EQ(view.LastVisibleItem, n - 1) << "the full panel's dots cover every event";
  SaveGrab(w.get(), "refresh_mepsc_open.png");

  Choose(*w, 1, "m_mepscdecaytau");
  ASSERT_EQ(CurrentPlotCode(1), 105);
  EXPECT_NE(Status(*w, 1).find("(Fitted: "), std::string::npos) << Status(*w, 1);
  Drag(*w, 0.1, 0.6);
  ASSERT_EQ(panels.MEPSCZoomRectOn, 1);
  EXPECT_EQ(Status(*w, 1).find("(Fitted: "), std::string::npos) << Status(*w, 1);
  Click(*w, 0.85);  // outside the rectangle (a press inside moves it)
  EXPECT_NE(Status(*w, 1).find("(Fitted: "), std::string::npos) << Status(*w, 1);

  Choose(*w, 2, "m_mepsciei");
  const std::string before = Status(*w, 2);
  ASSERT_NE(before.find("(n=" + std::to_string(n) + ")"), std::string::npos) << before;
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // manual mode: one event
  ASSERT_EQ(cfg.ManualMode, 1);
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // back: the full window
  ASSERT_EQ(cfg.ManualMode, 0);
  EXPECT_EQ(Status(*w, 2), before);
  EXPECT_EQ(Status(*w, 2).find("0.000 ± 0.000"), std::string::npos) << Status(*w, 2);
}

// The multi-unit view: every status line has its text.
TEST_F(RefreshWindowTest, MultiUnitStatusLinesHaveTheirTexts) {
  auto w = Open("plate1_DIV3_spike_list.csv", 2);
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  WaitForWorkers();
  // The first wells of this plate are silent: the busiest well, picked on
  // the plate map.
  const int best = BusiestWell().first;
  ClickWell(*w, best);
  WaitForWorkers();
  ASSERT_EQ(rec.CurrentWell, best);
  Choose(*w, 1, "m_sptisi");
  EXPECT_EQ(Status(*w, 1).rfind("Number of spikes: ", 0), 0u) << Status(*w, 1);
  const long long all = std::stoll(Status(*w, 1).substr(18));
  EXPECT_GT(all, 0);
  // A zoom rectangle over part of the recording counts fewer spikes.
  Drag(*w, 0.0, 0.3);
  ASSERT_EQ(panels.SpTZoomRectOn, 1);
  const long long part = std::stoll(Status(*w, 1).substr(18));
  EXPECT_LT(part, all);
  SaveGrab(w.get(), "refresh_mua.png");
}

// MEA: the full panel knows the electrode's spikes (its dots) after the open.
TEST_F(RefreshWindowTest, MEAFullPanelKnowsItsSpikes) {
  const fs::path file = testing::WriteRunnerPlate(Folder());
  auto w = Open(file.string(), 4);
  ASSERT_EQ(cfg.CurrentTask, 5);
  ASSERT_GT(ev.MEASpikeCount, 0);
  EXPECT_EQ(view.FirstVisibleItem, 0);
  EXPECT_EQ(view.LastVisibleItem, ev.MEASpikeCount - 1);
  SaveGrab(w.get(), "refresh_mea.png");
  // A salmon dot on every spike of the full panel.
  const QImage full = w->pan_full->box()->grab().toImage();
  const PanelCoords& p5 = Panel(kFullPanel);
  for (int32_t k = 0; k < ev.MEASpikeCount; ++k)
    EXPECT_TRUE(Near(At(full, XPx(p5, ev.EventPeakPos[k]), YPx(p5, ev.EventPeakLevel[k])),
                     kEventDotColor, 60))
        << k;
  // "+" eight times: the first tenth of the recording, the first spikes.
  for (int k = 0; k < 8; ++k) QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
  EXPECT_GT(view.LastVisibleItem - view.FirstVisibleItem + 1, 0);
  EXPECT_LT(view.LastVisibleItem - view.FirstVisibleItem + 1, ev.MEASpikeCount);
}

}  // namespace
}  // namespace ovn
