// Text the user can read in the real main window, offscreen: a plot box
// title ends left of the box's "Func" button, and the multi-unit grid
// cells of a plate well carry y labels, also in the small boxes of the
// window's start size. The window is driven by clicks and menus;
// the test reads the pixels of the grabs. Grabs:
// build/test-out/layout_iv_capacitance_title.png, layout_mua_grid_<code>.png.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "analysis/mua/mua_spectra.h"
#include "app/main_window.h"
#include "app/panel_frame.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/threads.h"
#include "panels/spike_spt.h"
#include "plots/plot_menus.h"
#include "plots/plot_state.h"

namespace ovn {
namespace {

class LabelLayoutWindowTest : public apptest::PlotWindowTest {
 protected:
  // Whether a pixel is ink of text (dark on the light title or box).
  static bool Ink(const QColor& c) { return c.red() + c.green() + c.blue() < 3 * 110; }

  // The runs of pixel rows [top, bottom) of `img` that hold ink between
  // columns x0 and x1 (exclusive), as (first row, row count).
  static std::vector<std::pair<int, int>> InkRuns(const QImage& img, int x0, int x1, int top,
                                                  int bottom) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int y = top; y <= bottom; ++y) {
      bool ink = false;
      for (int x = x0; y < bottom && x < x1 && !ink; ++x) ink = Ink(img.pixelColor(x, y));
      if (ink && start < 0) start = y;
      if (!ink && start >= 0) {
        runs.emplace_back(start, y - start);
        start = -1;
      }
    }
    return runs;
  }
};

// The I-V recording with "Estimated membrane capacitance" in box 4 of four
// boxes side by side: the title, grabbed alone, has no ink in the columns
// that the "Func" button covers (before, "...[pF vs. pA]" ran on under it).
TEST_F(LabelLayoutWindowTest, CapacitanceTitleEndsLeftOfTheFuncButton) {
  auto w = OpenWindow(0, kIVFile, 1600, 900);
  PanelFrame* frame = w->pan_pbox[4];
  ASSERT_FALSE(frame->isHidden());
  QTest::mouseClick(frame->box(), Qt::RightButton, {}, QPoint(80, 60));
  QMenu* menu = w->plotBoxes->menu(PlotMenu::IV);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isVisible());
  QAction* item = menu->findChild<QAction*>("m_ivestimcap");
  if (!item)
    for (QMenu* sub : menu->findChildren<QMenu*>())
      if ((item = sub->findChild<QAction*>("m_ivestimcap"))) break;
  ASSERT_NE(item, nullptr);
  item->trigger();
  menu->hide();
  QApplication::processEvents();
  ASSERT_EQ(frame->title()->text(), "Estimated membrane capacitance [pF vs. pA]");

  ASSERT_TRUE(frame->grab().save(QString(OVN_TEST_OUT) + "/layout_iv_capacitance_title.png"));
  const QImage title = frame->title()->grab().toImage();
  const int buttonLeft = frame->func()->x() - frame->title()->x();
  ASSERT_GT(buttonLeft, 100);
  int inkLeft = 0, inkUnder = 0;
  for (int y = 0; y < title.height(); ++y)
    for (int x = 0; x < title.width(); ++x)
      if (Ink(title.pixelColor(x, y))) ++(x < buttonLeft ? inkLeft : inkUnder);
  EXPECT_GT(inkLeft, 200);  // the title is there
  EXPECT_EQ(inkUnder, 0);   // and none of it under the button
}

// The plate spike list in the multi-unit view at the window's start size:
// the interval plots, ISI histograms and burst items of the 16 electrodes of
// a well in 4 x 4 cells. Left of the cells' axes there are y labels, drawn
// at their ticks in the labels' one size whether or not those of cells one
// above the other meet.
TEST_F(LabelLayoutWindowTest, GridCellsOfAWellCarryYLabels) {
  auto w = OpenWindow(2, "plate1_DIV3_spike_list.csv");
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  WaitForWorkers();
  // Well D2 (index 25 of the 48), the busiest of the plate, picked on the
  // plate map; the first wells are silent.
  constexpr int kWell = 25;
  ASSERT_EQ(rec.PlateWells, 48);
  ClickWell(*w, kWell);
  WaitForWorkers();
  ASSERT_EQ(rec.CurrentWell, kWell);
  // Each item drawn in grid cells, chosen through the Func menu of every
  // box shown, each kept in a grab.
  std::vector<int> shown;
  for (int box = 1; box <= 4; ++box)
    if (!w->pan_pbox[box]->isHidden()) shown.push_back(box);
  ASSERT_FALSE(shown.empty());
  // Each menu item with its plot code.
  const std::pair<const char*, int> items[] = {
      {"m_sptisi", 201},        {"m_sptisidev", 202},   {"m_sptisiretmap", 203},
      {"m_sptsdffour", 207},    {"m_sptbcp", 209},      {"m_sptinbfreq", 210},
      {"m_sptblength", 211},    {"m_sptinbspnum", 213}, {"m_sptburstiness", 214},
      {"m_sptisisymhist", 222}, {"m_sptisihist", 204}};
  for (const auto& [name, code] : items) {
    QRect all;
    for (int box : shown) {
      QTest::mouseClick(w->pan_pbox[box]->func(), Qt::LeftButton);
      QMenu* menu = w->plotBoxes->menu(PlotMenu::SpT);
      menu->hide();
      auto* item = menu->findChild<QAction*>(name);
      ASSERT_NE(item, nullptr) << name;
      item->trigger();
      ASSERT_EQ(CurrentPlotCode(box), code) << name;
      all = all.united(w->pan_pbox[box]->geometry());
    }
    WaitForWorkers();
    QApplication::processEvents();
    const QString file = QString("/layout_mua_grid_%1.png").arg(code);
    ASSERT_TRUE(w->client()->grab(all).save(QString(OVN_TEST_OUT) + file));
    for (int box : shown) {
      const PanelCoords& p = Panel(box);
      EXPECT_EQ(p.GridKind, 3) << box;  // 4 x 4 cells
      const QImage img = w->pan_pbox[box]->box()->grab().toImage();
      const int right = static_cast<int>(p.LeftMargin) - 7;  // clear of the ticks
      const int top = static_cast<int>(p.TopMargin) - 8;
      const int bottom = static_cast<int>(p.TopMargin + p.PlotHeight) + 8;
      const auto runs = InkRuns(img, 0, right, std::max(top, 0), std::min(bottom, img.height()));
      EXPECT_FALSE(runs.empty()) << code << " box " << box;
    }
  }
}

}  // namespace
}  // namespace ovn
