// The main window at 1024 x 768 and at its start size, in each task with a
// recording opened through the Open button: the panels and plot boxes
// paint (recorded from the same paint) at finite places and unclipped, and
// every control of the right-hand column is shown apart from the others,
// inside its panel (the evaluation text of a cell-type panel lower than
// 208 px excepted). Grabs: build/test-out/small_<task>.png (1024 x 768).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/mua/mua_spectra.h"
#include "app/main_window.h"
#include "app/panel_frame.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/areas.h"
#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/threads.h"
#include "panels/full_panel.h"
#include "panels/spike_iv.h"
#include "panels/spike_panel.h"
#include "panels/spike_spt.h"
#include "panels/zoom_mepsc.h"
#include "panels/zoom_panel.h"
#include "panels/zoom_spt.h"
#include "panels/zoom_vc.h"
#include "plots/plot_box.h"
#include "plots/plot_state.h"
#include "results/statistics.h"
#include "support/mea_synth.h"
#include "support/spike_file_builders.h"
#include "support/test_work.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

std::string WriteVCFile(const fs::path& dir) {
  return apptest::WriteVCStepsFile(dir / "small_window_vc.ddf");
}

class SmallWindowTest : public apptest::PlotWindowTest {
 protected:
  // The calls of one paint of `panel` at its box's size, recorded: the
  // window's own painter with a recording bitmap (the scene) and canvas
  // (the overlays drawn over the copy).
  static std::vector<CanvasCall> RecordedPaint(Tmainform& w, int panel) {
    QWidget* box = w.panelFrame(panel)->box();
    const int width = std::max(box->width(), 1), height = std::max(box->height(), 1);
    RecordingBitmap scene(width, height);
    RecordingCanvas screen(width, height);
    const int task = cfg.CurrentTask;
    Panel(panel).CopyOnly = 0;
    if (panel <= 4) {
      PaintPlotBox(scene.GetCanvas(), panel, width, height, w.plotBoxes);
    } else if (panel == kFullPanel) {
      PaintFullPanel(scene, screen, width, height);
    } else if (panel == kZoomPanel) {
      if (task == 2)
        PaintZoomPanelMEPSC(scene, screen, width, height);
      else if (task == 3)
        PaintZoomPanelSpT(scene, screen, width, height);
      else if (task == 4)
        PaintZoomPanelVC(scene, screen, width, height);
      else if (task == 5)
        PaintZoomPanelMEA(scene, screen, width, height);
      else
        PaintZoomPanelIV(scene, screen, width, height);
    } else if (task == 1) {
      PaintSpikeIV(scene, screen, width, height);
    } else if (task == 3 && cfg.MultiUnitMode) {
      PaintPlateMap(scene, screen, width, height);
    } else if (task == 3) {
      PaintSpikeSpT(scene, screen, width, height, stats.SpTStats.ISI.Max);
    } else {
      PaintSpikePanel(scene, screen, width, height);
    }
    std::vector<CanvasCall> calls = scene.Recording().calls;
    for (const CanvasCall& c : screen.calls)
      if (c.kind != CallKind::DrawBitmap && c.kind != CallKind::Clear) calls.push_back(c);
    return calls;
  }

  // Every panel and plot box shown paints, each call at finite
  // coordinates: traces, fits and labels run where their values put them,
  // over the plot frame or not.
  static void ExpectReadablePanels(Tmainform& w, const std::string& where,
                                   std::vector<int> panels = {1, 2, 3, 4, kFullPanel, kZoomPanel,
                                                              kSpikePanel}) {
    for (int panel : panels) {
      PanelFrame* f = w.panelFrame(panel);
      if (!f || f->isHidden()) continue;
      SCOPED_TRACE(where + " panel " + std::to_string(panel));
      const std::vector<CanvasCall> calls = RecordedPaint(w, panel);
      EXPECT_FALSE(calls.empty());
      for (const CanvasCall& c : calls) {
        EXPECT_TRUE(std::isfinite(c.a.x) && std::isfinite(c.a.y) && std::isfinite(c.b.x) &&
                    std::isfinite(c.b.y) && std::isfinite(c.rect.left) &&
                    std::isfinite(c.rect.top));
      }
    }
  }

  // The right-hand column: every panel shown, each visible control of the
  // cell-type and control panels inside its panel and apart from the
  // others, the evaluation text at least 60 px high, and each label and
  // combo as wide as its text (a combo: its longest item).
  static void ExpectRightColumnUsable(Tmainform& w, const std::string& where) {
    SCOPED_TRACE(where);
    const QRect client = w.client()->rect();
    for (QWidget* panel :
         {static_cast<QWidget*>(w.pan_spike), static_cast<QWidget*>(w.tab_settings),
          static_cast<QWidget*>(w.pan_celltype), static_cast<QWidget*>(w.pan_control)}) {
      EXPECT_TRUE(panel->isVisible()) << panel->objectName().toStdString();
      EXPECT_TRUE(client.contains(panel->geometry())) << panel->objectName().toStdString();
      EXPECT_GE(panel->height(), 100) << panel->objectName().toStdString();
    }
    EXPECT_LE(w.pan_spike->geometry().bottom(), w.tab_settings->geometry().top());
    EXPECT_LE(w.tab_settings->geometry().bottom(), w.pan_celltype->geometry().top());
    EXPECT_LE(w.pan_celltype->geometry().bottom(), w.pan_control->geometry().top());
    for (QWidget* panel : {w.pan_celltype, w.pan_control}) {
      std::vector<QWidget*> shown;
      for (QWidget* c : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c->isVisible() && c->objectName() != "img_cell") shown.push_back(c);
      ASSERT_GE(shown.size(), 4u);
      for (size_t i = 0; i < shown.size(); ++i) {
        const std::string a = shown[i]->objectName().toStdString();
        // Below 208 px the cell-type panel is lower than its combos and an
        // evaluation text of 60 px: the text keeps its height and reaches
        // past the panel's bottom.
        if (shown[i] != w.memo_evaluation || panel->height() >= 208) {
          EXPECT_TRUE(panel->rect().contains(shown[i]->geometry())) << a;
        }
        if (qobject_cast<QLabel*>(shown[i]) || qobject_cast<QComboBox*>(shown[i])) {
          EXPECT_GE(shown[i]->width(), shown[i]->sizeHint().width()) << a << " is cut";
        }
        for (size_t j = i + 1; j < shown.size(); ++j)
          EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
              << a << " and " << shown[j]->objectName().toStdString();
      }
    }
    EXPECT_TRUE(w.memo_evaluation->isVisible());
    EXPECT_GE(w.memo_evaluation->height(), 60);
  }
};

// A plate of `units` units (one well, 120 s): unit 0 fires every 0.1 s (10
// Hz), unit 1 every second, the others at irregular intervals of 0.05 to
// 4.5 s.
std::string WritePlate(const fs::path& folder, int units) {
  std::vector<std::vector<double>> trains(static_cast<size_t>(units));
  uint32_t seed = 51;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  for (int u = 0; u < units; ++u) {
    auto& t = trains[static_cast<size_t>(u)];
    for (double x = 0.05; x < 120; x += u == 0 ? 0.1 : u == 1 ? 1.0 : 0.05 + 4.45 * next() * next())
      t.push_back(x);
  }
  std::vector<std::string> marks;
  for (int u = 0; u < units; ++u) marks.push_back("Mark " + std::to_string(u + 1));
  const fs::path path = folder / ("grid_" + std::to_string(units) + ".osf");
  testfiles::WriteFile(path, testfiles::MakeOSF(marks, trains));
  return path.string();
}

// The pixels of `img` within `tol` of `colour` inside `r`.
int CountColour(const QImage& img, const QRect& r, QRgb colour, int tol) {
  int n = 0;
  for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), img.height() - 1); ++y)
    for (int x = std::max(r.left(), 0); x <= std::min(r.right(), img.width() - 1); ++x) {
      const QRgb c = img.pixel(x, y);
      n += std::abs(qRed(c) - qRed(colour)) <= tol && std::abs(qGreen(c) - qGreen(colour)) <= tol &&
           std::abs(qBlue(c) - qBlue(colour)) <= tol;
    }
  return n;
}

// The grids of a plate's units (4 x 4 and 10 x 6 cells) at the start size
// and at 1024 x 768, every box on a grid item: the boxes paint unclipped,
// and the cells of the periodic units (a constant interval of 0.1 s and of 1 s) show their dots
// along the cell's top edge, each cell running from 0 to its own largest
// interval. Grabs:
// build/test-out/small_grid_<units>.png.
TEST_F(SmallWindowTest, GridCellsOfAPlateShowPeriodicUnits) {
  const fs::path folder = fs::path(OVN_TEST_WORK) / "small_window_grid";
  fs::create_directories(folder);
  for (int units : {16, 60}) {
    SCOPED_TRACE(std::to_string(units) + " units");
    auto w = OpenWindow(2, WritePlate(folder, units));
    WaitForWorkers();
    ASSERT_EQ(cfg.MultiUnitMode, 1);
    ShowSpTCodes(*w, {0, kPlotISI, kPlotISIHist, kPlotBurstCycle, kPlotISIDeviation});
    for (bool small : {false, true}) {
      if (small) {
        w->resize(1024, 768);
        QApplication::processEvents();
        WaitForWorkers();
        QApplication::processEvents();
        ASSERT_EQ(w->size(), QSize(1024, 768));
      }
      const std::string where = small ? "1024 x 768" : "start size";
      ExpectReadablePanels(*w, where, {1, 2, 3, 4});
      SCOPED_TRACE(where);
      EXPECT_EQ(w->plotBoxes->status(1)->text().toStdString().rfind("Number of spikes: ", 0), 0u);
      // Box 1 (the intervals): the bottom-left cells, units 0 and 1, hold
      // blue dots on their top edge and none lower in the cell.
      QApplication::processEvents();
      const QImage box = w->pan_pbox[1]->box()->grab().toImage();
      const PanelCoords& p = Panel(1);
      const GridLayout g = GridLayoutOf(p.GridKind);
      ASSERT_GT(g.columns, 1);
      const double cw = p.PlotWidth / g.columns, ch = p.PlotHeight / g.rows;
      for (int cell : {0, 1}) {
        const int left = static_cast<int>(p.LeftMargin + cell * cw) + 2;
        const int edge = static_cast<int>(p.TopMargin + p.PlotHeight - ch);
        const QRect onEdge(left, edge - 2, static_cast<int>(cw) - 4, 5);
        const QRect below(left, edge + 5, static_cast<int>(cw) - 4, static_cast<int>(ch) - 8);
        EXPECT_GT(CountColour(box, onEdge, 0xFF0000FF, 60), 6) << "cell " << cell;
        EXPECT_EQ(CountColour(box, below, 0xFF0000FF, 60), 0) << "cell " << cell;
      }
      if (small) {
        ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/small_grid_" + QString::number(units) +
                                   ".png"));
      }
    }
  }
}

struct TaskCase {
  const char* name;
  int tab;
  const char* file;  // empty: the synthetic recording of the task
};
void PrintTo(const TaskCase& c, std::ostream* os) {
  *os << c.name;
}

class SmallWindowTasks : public SmallWindowTest, public ::testing::WithParamInterface<TaskCase> {};

TEST_P(SmallWindowTasks, StaysReadableAt1024x768AndTheStartSize) {
  const TaskCase c = GetParam();
  const fs::path folder = fs::path(OVN_TEST_WORK) / (std::string("small_window_") + c.name);
  const std::string file = *c.file      ? std::string(c.file)
                           : c.tab == 3 ? WriteVCFile(folder)
                                        : testing::WriteRunnerPlate(folder).string();
  auto w = OpenWindow(c.tab, file);
  WaitForWorkers();
  if (cfg.MultiUnitMode) {
    // The busiest well, picked on the plate map: the first wells are silent.
    ClickWell(*w, BusiestWell().first);
    WaitForWorkers();
  }
  QApplication::processEvents();
  ExpectReadablePanels(*w, "start size");
  ExpectRightColumnUsable(*w, "start size");
  w->resize(1024, 768);
  QApplication::processEvents();
  WaitForWorkers();
  QApplication::processEvents();
  ASSERT_EQ(w->size(), QSize(1024, 768));
  ExpectReadablePanels(*w, "1024 x 768");
  ExpectRightColumnUsable(*w, "1024 x 768");
  ASSERT_TRUE(
      w->grab().save(QString(OVN_TEST_OUT) + "/small_" + QString::fromUtf8(c.name) + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Tasks, SmallWindowTasks,
                         ::testing::Values(TaskCase{"iv", 0, "2020_03_02_0000.abf"},
                                           TaskCase{"mepsc", 1, "File_axon_1.abf"},
                                           TaskCase{"spt", 2, "2020_07_29_0062.abf"},
                                           TaskCase{"mua", 2, "plate1_DIV3_spike_list.csv"},
                                           TaskCase{"vc", 3, ""}, TaskCase{"mea", 4, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovn
