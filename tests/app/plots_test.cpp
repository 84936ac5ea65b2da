// The plot boxes of the real main window, offscreen: the I-V recording
// 2020_03_02_0000.abf in task 1 with four different plot items chosen
// through the boxes' menus, the points checked at their pixels against the
// values the headless analysis (ovn-probe analyse --task 1) gives, the status
// lines, hover selection, and a grab of the per-spike items over a small
// spiking result fixture. Grabs: build/test-out/plots_*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/vc/vc_store.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "plots/plot_box.h"
#include "plots/status_line.h"
#include "shell/shell_state.h"
#include "support/iv_plot_fixture.h"

namespace ovn {
namespace {

class PlotBoxWindowTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    prompts_.next = kIVFile;
    plots = PlotsState{};
  }

  // The window, wide enough for four plot boxes in task 1, with the I-V
  // recording opened through the Open button.
  std::unique_ptr<Tmainform> OpenIV(const std::string& file = kIVFile) {
    auto w = OpenWindow(0, file, 1600, 900);
    for (int box = 1; box <= 4; ++box) EXPECT_FALSE(w->pan_pbox[box]->isHidden()) << box;
    return w;
  }
  // Chooses a plot item for a box as a person does: right button on the
  // box, then the menu item.
  void Choose(Tmainform& w, int box, const char* item, PlotMenu kind = PlotMenu::IV) {
    QWidget* paint = w.pan_pbox[box]->box();
    QTest::mouseClick(paint, Qt::RightButton, {}, QPoint(80, 60));
    QMenu* menu = w.plotBoxes->menu(kind);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QAction* a = menu->findChild<QAction*>(item);
    if (!a)
      for (QMenu* sub : menu->findChildren<QMenu*>())
        if ((a = sub->findChild<QAction*>(item))) break;
    ASSERT_NE(a, nullptr) << item;
    a->trigger();
    menu->hide();
    QApplication::processEvents();
  }
  // The colour of the box's bitmap as shown, at the pixel of data (x, y).
  static QColor PixelAt(Tmainform& w, int box, double x, double y) {
    const PanelCoords& p = Panel(box);
    const QImage img = w.pan_pbox[box]->box()->grab().toImage();
    return img.pixelColor(static_cast<int>(std::floor(XPx(p, x))),
                          static_cast<int>(std::floor(YPx(p, y))));
  }
  static QImage GrabBoxes(Tmainform& w) {
    QRect r;
    for (int box = 1; box <= 4; ++box) r = r.united(w.pan_pbox[box]->geometry());
    return w.client()->grab(r).toImage();
  }
  static std::string Status(Tmainform& w, int box) {
    return w.plotBoxes->status(box)->text().toStdString();
  }
};

TEST_F(PlotBoxWindowTest, IVRecordingInFourBoxesWithTheirStatusLines) {
  auto w = OpenIV();
  Choose(*w, 3, "m_vmtau");
  Choose(*w, 4, "m_ivestimcap");
  EXPECT_EQ(PlotCode(1, 1), 1);
  EXPECT_EQ(PlotCode(1, 2), 2);
  EXPECT_EQ(PlotCode(1, 3), 7);
  EXPECT_EQ(PlotCode(1, 4), 8);
  EXPECT_EQ(w->pan_pbox[3]->title()->text().toStdString(), "Membrane time constant [ms vs. pA]");
  EXPECT_EQ(w->pan_pbox[4]->title()->text().toStdString(),
            "Estimated membrane capacitance [pF vs. pA]");
  QApplication::processEvents();

  // The values of the headless analysis (ovn-probe analyse --task 1).
  EXPECT_EQ(rec.EpisodeCount, 16);
  EXPECT_EQ(iv.IVFirstSpikingSweep, 17);
  EXPECT_NEAR(iv.IVIstep[1], -198.68904, 1e-3);
  EXPECT_NEAR(iv.IVVmMax[1], -104.06493, 1e-3);
  EXPECT_NEAR(iv.IVIstep[16], 599.8214, 1e-3);
  EXPECT_NEAR(iv.IVVmMax[16], 299.9878, 1e-3);
  EXPECT_EQ(Status(*w, 1), "Rmaxv0 | Rendv0 [MOhm]: 510.3 | 507.8");
  EXPECT_EQ(Status(*w, 2), "Rmax0 | Rend0 [MOhm]: 512.9 | 507.0");
  EXPECT_EQ(Status(*w, 3), "TauOn0 | TauDec0 [ms]: 14.1 | 13.9");
  EXPECT_EQ(Status(*w, 4), "Cap0 [pF]: 27.5");

  const QImage grab = GrabBoxes(*w);
  ASSERT_TRUE(grab.save(QString(OVN_TEST_OUT) + "/plots_iv.png"));

  // Dots at their pixels: VmEnd (grey, drawn over VmMax) in box 1; Rend
  // (green) in box 2; the time constants and capacitances of steps 1..F-2.
  const QColor grey(0x80, 0x80, 0x80), green(0x00, 0x80, 0x00), sky(0x00, 0xBF, 0xFF);
  for (int s : {1, 8, 16}) EXPECT_EQ(PixelAt(*w, 1, iv.IVIstep[s], iv.IVVmEnd[s]), grey) << s;
  for (int s : {1, 4}) EXPECT_EQ(PixelAt(*w, 2, iv.IVIstep[s], iv.IVRend[s]), green) << s;
  // Steps 1..3 (-200..-100 pA) lie left of the fitted lines (which start at
  // -50 pA here), so nothing is drawn over their dots.
  int checked = 0;
  for (int s = 1; s <= 3; ++s) {
    if (iv.IVTauOff[s] != 0) {
      EXPECT_EQ(PixelAt(*w, 3, iv.IVIstep[s], iv.IVTauOff[s]), sky) << s;
      ++checked;
    }
    if (iv.IVCapac[s] != 0) {
      EXPECT_EQ(PixelAt(*w, 4, iv.IVIstep[s], iv.IVCapac[s]), grey) << s;
      ++checked;
    }
  }
  EXPECT_GE(checked, 4);
  // The plot area left of the dots stays the box's background.
  EXPECT_EQ(PixelAt(*w, 1, -100, 250), QColor(Qt::white));
}

// 18425108.abf holds a single current step: the resistances at rest need
// steps on either side of zero current and are not available: the
// whole-cell status lines print the stored 0 as every value of theirs.
TEST_F(PlotBoxWindowTest, ResistancesAtRestNotAvailableReadZero) {
  auto w = OpenIV("18425108.abf");
  ASSERT_EQ(rec.EpisodeCount, 1);
  EXPECT_EQ(Status(*w, 1), "Rmaxv0 | Rendv0 [MOhm]: 0.0 | 0.0");
  EXPECT_EQ(Status(*w, 2), "Rmax0 | Rend0 [MOhm]: 0.0 | 0.0");
  ASSERT_TRUE(GrabBoxes(*w).save(QString(OVN_TEST_OUT) + "/plots_iv_one_step.png"));
}

TEST_F(PlotBoxWindowTest, HoverShowsOneStepAndTheRightButtonMenuChoosesAnItem) {
  auto w = OpenIV();
  QWidget* paint = w->pan_pbox[1]->box();
  const PanelCoords& p = Panel(1);
  const QPoint at(static_cast<int>(XPx(p, iv.IVIstep[3])) + 2, 60);
  QTest::mouseMove(paint, at);
  QApplication::processEvents();
  EXPECT_EQ(view.SingleSweepView, 1);
  EXPECT_EQ(view.SelectedSweep, 3);
  EXPECT_EQ(Status(*w, 1),
            "Vmax | Vend [mV]: " + Fixed(iv.IVVmMax[3], 1) + " | " + Fixed(iv.IVVmEnd[3], 1));
  EXPECT_NEAR(iv.IVVmMax[3], -53.710934, 1e-3);
  EXPECT_EQ(Status(*w, 2), "Rmax | Rend [MOhm]: " + FixedOrDash(iv.IVRmax[3], 1) + " | " +
                               FixedOrDash(iv.IVRend[3], 1));
  ASSERT_TRUE(GrabBoxes(*w).save(QString(OVN_TEST_OUT) + "/plots_iv_hover.png"));
  // A y-axis drag in the rescale strip halves the span of box 2.
  QWidget* paint2 = w->pan_pbox[2]->box();
  const PanelCoords& p2 = Panel(2);
  const double from = p2.YFrom, span = p2.YTo - p2.YFrom;
  const int l = static_cast<int>(p2.LeftMargin) + 5,
            yb = static_cast<int>(p2.TopMargin + p2.PlotHeight);
  QTest::mousePress(paint2, Qt::LeftButton, {}, QPoint(l, yb - 50));
  QTest::mouseMove(paint2, QPoint(l, yb - 100));
  QTest::mouseRelease(paint2, Qt::LeftButton, {}, QPoint(l, yb - 100));
  EXPECT_NEAR(p2.YFrom, from, 1e-9);
  EXPECT_NEAR(p2.YTo - p2.YFrom, span / 2, 1e-3 * span);
  // Leaving box 1's plot area ends the single-step view.
  QTest::mouseMove(paint, QPoint(at.x(), paint->height() - 2));
  EXPECT_EQ(view.SingleSweepView, 0);
  // The "Func" button of box 2 opens the I-V menu for box 2.
  cfg.SelectedPbox = 1;
  QTest::mouseClick(w->pan_pbox[2]->func(), Qt::LeftButton);
  EXPECT_EQ(cfg.SelectedPbox, 2);
  EXPECT_TRUE(w->plotBoxes->menu(PlotMenu::IV)->isVisible());
  w->plotBoxes->menu(PlotMenu::IV)->hide();
}

TEST_F(PlotBoxWindowTest, PerSpikeItemsOverASpikingResultFixture) {
  auto w = OpenIV();
  ResetIVStore();
  plotstest::FillIVFixture();
  const int codes[5] = {0, 9, 16, 17, 5};
  for (int box = 1; box <= 4; ++box) {
    SetPlotCode(1, box, static_cast<int16_t>(codes[box]));
    w->SetPlotBoxTitle(box, PlotTitle(codes[box]));
    Panel(box).Autoscale = 1;
  }
  view.SingleSweepView = 1;
  view.SelectedSweep = 9;
  RepaintPlotBoxes(*w->plotBoxes);
  QApplication::processEvents();
  EXPECT_EQ(Status(*w, 1), "Mean 1st spike amplitude [mV]: 0.0");
  EXPECT_EQ(Status(*w, 2), "Idelta [pA] | SpNum: 200.0 | 4");
  EXPECT_EQ(Status(*w, 3), "");
  EXPECT_EQ(Status(*w, 4), "Spike count | Total: 4 | 10 | Idelta [pA]: 200.0");
  ASSERT_TRUE(GrabBoxes(*w).save(QString(OVN_TEST_OUT) + "/plots_iv_spikes.png"));
  // The dot of step 10, spike 5 in the ramp's end colour.
  const Argb end = SweepColor(5, 5);
  EXPECT_EQ(PixelAt(*w, 1, 5, iv.IVSpAmp[10][5]).rgba(), end);
  rec.DataLoaded = 0;  // the fixture is no recording: nothing to save on close
}

// The mEPSC recording's interval histogram to 0.1 s in 10 ms cells, as the
// user sets it: the bar of the last cell (90 to 100 ms) stands in teal, and
// the cumulative curve ends at the top of the plot at 0.1 s. Grab:
// build/test-out/plots_mepsc_interval_histogram.png.
TEST_F(PlotBoxWindowTest, MepscIntervalHistogramShowsItsLastBar) {
  auto w = StartWindow(prompts_, 1600, 900);
  ClickTab(*w, 1);
  Tick(*w, "cb_mipsc");  // the recording's minis are outward
  OpenInTab(*w, 1, kMepscFile);
  WaitForWorkers();
  QApplication::processEvents();
  Choose(*w, 1, "m_mepscieihisto", PlotMenu::Mepsc);
  ASSERT_EQ(PlotCode(2, 1), 110);
  Type(*w, "ed_ieihistmax", "0.1");
  Type(*w, "ed_ieihistbin", "10");
  QApplication::processEvents();
  const QImage box = w->pan_pbox[1]->box()->grab().toImage();
  ASSERT_TRUE(box.save(QString(OVN_TEST_OUT) + "/plots_mepsc_interval_histogram.png"));
  const PanelCoords& p = Panel(1);
  ASSERT_DOUBLE_EQ(p.XMax, 10);  // ten cells
  // The columns inside the last cell, just above the baseline.
  const int left = static_cast<int>(std::ceil(XPx(p, 9))) + 1;
  const int right = static_cast<int>(std::floor(XPx(p, 10))) - 1;
  const int base = static_cast<int>(p.TopMargin + p.PlotHeight) - 2;
  ASSERT_LT(left, right);
  int teal = 0;
  for (int x = left; x <= right; ++x) teal += Near(box.pixelColor(x, base), 0xFF008080, 40);
  EXPECT_EQ(teal, right - left + 1) << "the last bar";
  // The cumulative curve's last step: at the plot's top, up to x = 0.1 s.
  int curve = 0;
  const int top = static_cast<int>(p.TopMargin);
  for (int x = left; x <= right; ++x)
    for (int y = top - 1; y <= top + 1; ++y) curve += Near(box.pixelColor(x, y), 0xFF2F4F4F, 60);
  EXPECT_GE(curve, right - left + 1) << "the cumulative curve at the top";
}

// The voltage-clamp and mEPSC items in the window's boxes over the small
// result fixtures of the plot tests (no recording of these tasks is read
// here); the grabs are for looking at.
TEST_F(PlotBoxWindowTest, VoltageClampAndMepscItemsOverResultFixtures) {
  auto w = StartWindow(prompts_, 1600, 900);
  const struct {
    int tab;
    int codes[5];
    const char* file;
  } cases[] = {{3, {0, 301, 304, 303, 302}, "/plots_vc.png"},
               {1, {0, 102, 111, 110, 105}, "/plots_mepsc.png"}};
  for (const auto& k : cases) {
    ClickTab(*w, k.tab);
    ASSERT_EQ(cfg.CurrentTask, k.tab + 1);
    plotstest::FillVCFixture();
    plotstest::FillMepscFixture();
    mepsc.MepscFitCount = 1;
    view.SingleVCSweepView = 1;
    view.SelectedVCSweep = 2;
    rec.DataLoaded = 1;
    for (int box = 1; box <= 4; ++box) {
      SetPlotCode(k.tab + 1, box, static_cast<int16_t>(k.codes[box]));
      w->SetPlotBoxTitle(box, PlotTitle(k.codes[box]));
      Panel(box).Autoscale = 1;
    }
    RepaintPlotBoxes(*w->plotBoxes);
    QApplication::processEvents();
    ASSERT_TRUE(GrabBoxes(*w).save(QString(OVN_TEST_OUT) + k.file));
    // The first box's dots at their pixels.
    if (k.tab == 3) {
      for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(PixelAt(*w, 1, vc.VCVcmd[s], vc.VCIend[s]), QColor(0x80, 0x80, 0x80)) << s;
      EXPECT_EQ(Status(*w, 1), "Imax | Iend [pA]: 200.0 | 100.0");
    } else {
      for (int i : {0, 10, 19})
        EXPECT_EQ(PixelAt(*w, 1, ev.EventPeakPos[i], ev.MepscAmp[i]), QColor(0x80, 0x00, 0x00))
            << i;
    }
    rec.DataLoaded = 0;
  }
}

}  // namespace
}  // namespace ovn
