// The zoom and spike panels of the spike-train task in the real main
// window, offscreen: a gap-free recording of voltage and holding current
// with bursts of action potentials, a spike-time file of one unit, and the
// Axion spike list of a 48-well plate in the multi-unit view, and an MEA
// electrode trace; clicks on the plate map pick a well of the plate and an
// electrode of a one-well recording. Pictures go to panels_spt.png,
// panels_spt_times.png, panels_plate.png, panels_plate_pick.png,
// panels_plate_pick_electrode.png and panels_mea.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "analysis/mea/mea_detect.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "drawing/areas.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/full_panel.h"
#include "panels/panel_state.h"
#include "panels/spike_spt.h"
#include "panels/zoom_spt.h"
#include "shell/shell_state.h"
#include "shell/spike_mouse.h"
#include "shell/task_runners.h"
#include "shell/tasks.h"
#include "support/abf_writer.h"
#include "support/spike_file_builders.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

const std::string kPlateFile = std::string(OVN_DATA_DIR) + "/plate1_DIV3_spike_list.csv";

// 10 s at 10 kHz: -65 mV with 2-ms raised-cosine action potentials of 90 mV
// in four bursts of five spikes 15 ms apart and single spikes between them;
// the current channel holds -40 pA.
std::vector<double> SpikeTimes() {
  std::vector<double> t;
  for (double onset : {1.0, 3.0, 5.5, 8.0})
    for (int k = 0; k < 5; ++k) t.push_back(onset + 0.015 * k);
  for (double s : {0.3, 2.0, 4.2, 4.9, 6.7, 7.3, 9.1}) t.push_back(s);
  std::sort(t.begin(), t.end());
  return t;
}

std::string WriteRecording() {
  testing::SynthABF a;
  a.mode = 3;  // gap-free
  a.dataFormat = 1;
  a.intervalUs = 100;
  a.channels = {testing::SynthChannel{"Vm", "mV"}, testing::SynthChannel{"Im", "pA"}};
  const int32_t n = 100'000;
  std::vector<float> vm(n, -65.0f);
  testing::AddActionPotentials(vm, SpikeTimes());
  a.floatData.resize(2 * n);
  for (int32_t i = 0; i < n; ++i) {
    a.floatData[2 * i] = vm[i];
    a.floatData[2 * i + 1] = -40.0f;
  }
  return testing::SaveABF(a, std::string(OVN_TEST_WORK) + "/panels_spt_bursts.abf");
}

class SpTPanelsWindowTest : public apptest::WindowTest {
 protected:
  void TearDown() override {
    WaitForWorkers();
    WindowTest::TearDown();
  }
  std::unique_ptr<Tmainform> Open(const std::string& file, int tab = 2) {
    auto w = StartWindow(prompts_);
    OpenInTab(*w, tab, file);
    return w;
  }
  // Pixels of the colour in a rectangle of the image.
  static int Count(const QImage& img, QRect r, Argb argb, int tolerance) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += Near(img.pixelColor(x, y), argb, tolerance);
    return n;
  }
  // Grey-to-black pixels (raster ticks of 0.7 px, antialiased) in a rectangle.
  static int Dark(const QImage& img, QRect r) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += c.red() < 230 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8;
      }
    return n;
  }
};

TEST_F(SpTPanelsWindowTest, ZoomAndSpikePanelsShowTheSpikesAndBurstsOfTheAnalysis) {
  auto w = Open(WriteRecording());
  ASSERT_EQ(cfg.CurrentTask, 3);
  ASSERT_EQ(rec.TraceHasSamples, 1);
  ASSERT_EQ(rec.ChannelCount, 2);
  // The open ran the analysis.
  ASSERT_EQ(ev.SpikeCount, static_cast<int32_t>(SpikeTimes().size()));
  ASSERT_GE(spt.BurstCount, 1);
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
  QTest::mouseClick(w->but_fulldec, Qt::LeftButton);
  // A zoom rectangle over the first 5 s of the full panel: the handler finds
  // the spikes of the new window before the zoom panel paints.
  QWidget* full = w->pan_full->box();
  const PanelCoords& p5 = Panel(kFullPanel);
  const int x1 = static_cast<int>(p5.LeftMargin + p5.PlotWidth * 0.5);
  // From the bottom of the plot to above its top: the zoom y range takes the whole trace.
  const QPoint a(static_cast<int>(p5.LeftMargin) + 2,
                 static_cast<int>(p5.TopMargin + p5.PlotHeight) - 1),
      b(x1, 1);
  DragOver(full, a, b);
  ASSERT_EQ(panels.SpTZoomRectOn, 1);
  ASSERT_LE(view.ZoomFirstItem, view.ZoomLastItem);
  EXPECT_LT(ev.EventPeakPos[view.ZoomLastItem], view.ZoomLastSample + 1);

  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p6 = Panel(kZoomPanel);
  w->RepaintPanel(kZoomPanel);
  w->RepaintPanel(kSpikePanel);
  SaveGrab(w.get(), "panels_spt.png");
  QImage img = zoom->grab().toImage();
  // A salmon dot on every single spike (the dots of burst spikes lie under
  // the burst band, which is drawn after them).
  auto inBurst = [](int32_t k) {
    for (int32_t b = 0; b < spt.BurstCount; ++b)
      if (k >= ev.BurstFirstSpike[b] && k <= ev.BurstLastSpike[b]) return true;
    return false;
  };
  int singles = 0, salmon = 0;
  for (int32_t k = view.ZoomFirstItem; k <= view.ZoomLastItem; ++k) {
    if (inBurst(k)) continue;
    ++singles;
    salmon += Near(At(img, XPx(p6, ev.EventPeakPos[k]), YPx(p6, ev.EventPeakLevel[k])),
                   kEventDotColor, 60);
  }
  EXPECT_GE(singles, 4);
  EXPECT_EQ(salmon, singles);
  // The teal band over each burst of the window, along the top.
  int bursts = 0, teal = 0;
  for (int32_t k = 0; k < spt.BurstCount; ++k) {
    const int32_t s0 = ev.EventPeakPos[ev.BurstFirstSpike[k]];
    const int32_t s1 = ev.EventPeakPos[ev.BurstLastSpike[k]];
    if (s1 < view.ZoomFirstSample || s0 > view.ZoomLastSample) continue;
    ++bursts;
    teal += Near(At(img, (XPx(p6, s0) + XPx(p6, s1)) / 2, p6.TopMargin + kBurstBand / 2),
                 kBurstColor, 40);
  }
  EXPECT_GE(bursts, 2);
  EXPECT_EQ(teal, bursts);
  // "Ih=-40.0 pA" in maroon at the top left, over the spike at 0.3 s that
  // runs through there: 11 characters of 12 px from 10 px right of the axis.
  EXPECT_EQ(HoldingCurrentCaption(), "Ih=-40.0 pA");
  const QRect corner(static_cast<int>(p6.LeftMargin) + 10, static_cast<int>(p6.TopMargin), 132, 20);
  const int inCorner = Count(img, corner, kHoldingCaptionColor, 60);
  EXPECT_GT(inCorner, 20);
  EXPECT_GE(inCorner, 0.9 * Count(img, img.rect(), kHoldingCaptionColor, 60));

  // The spike panel overlays the first spikes of the window in the train colour.
  QWidget* spike = w->pan_spike->box();
  const QImage sp = spike->grab().toImage();
  EXPECT_GT(Count(sp, sp.rect(), cfg.TraceColorSpT, 30), 200);
  const PanelCoords& p7 = Panel(kSpikePanel);
  EXPECT_NEAR(p7.YMax, 25, 0.5);  // -65 + 90 mV at the peaks
  EXPECT_NEAR(p7.YMin, -65, 0.5);
}

TEST_F(SpTPanelsWindowTest, PlateSpikeListShowsRasterRowsAndThePlateMap) {
  auto w = Open(kPlateFile);
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  ASSERT_EQ(rec.PlateWells, 48);
  // The well with most spikes on sub-channel 0, shown: picked on the plate
  // map, as the user does.
  const int best = BusiestWell().first;
  WaitForWorkers();
  ClickWell(*w, best);
  WaitForWorkers();
  ASSERT_EQ(rec.CurrentWell, best);
  SaveGrab(w.get(), "panels_plate.png");

  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p6 = Panel(kZoomPanel);
  EXPECT_DOUBLE_EQ(p6.YMin, 0);
  EXPECT_DOUBLE_EQ(p6.YMax, rec.ElectrodesInUse);
  const QImage img = zoom->grab().toImage();
  // Black ticks in the row of every electrode with spikes in the window.
  int rows = 0, inked = 0;
  for (int e = 0; e < rec.ElectrodesInUse; ++e) {
    if (mua.MUAZoomLastSpike[e] < mua.MUAZoomFirstSpike[e]) continue;
    ++rows;
    const int y0 = static_cast<int>(YPx(p6, e + 0.8)), y1 = static_cast<int>(YPx(p6, e + 0.2));
    inked += Dark(img, QRect(p6.LeftMargin, y0, p6.PlotWidth + 1, y1 - y0)) > 0;
  }
  EXPECT_GT(rows, 0);
  EXPECT_EQ(inked, rows);

  // The plate map: 8 x 6 wells, the shown well ringed in white.
  QWidget* spike = w->pan_spike->box();
  EXPECT_EQ(w->pan_spike->title()->text().toStdString(), "Plate map (wells)");
  const QImage map = spike->grab().toImage();
  const PlateGeometry g = PlateMapGeometry(PlateMapLayout(), map.width(), map.height());
  ASSERT_GT(g.side, 10);
  const int col = best % 8, row = best / 8;
  const float cx = g.left + (col + 0.5f) * g.side, cy = g.top + (row + 0.5f) * g.side;
  // The 1-px white ring 4 px inside the edge, blended half over the red of the well.
  EXPECT_GT(Count(map, QRect(cx - g.side / 2 + 2, cy - 2, 5, 5), 0xFFD08080, 40), 0);
  EXPECT_EQ(Count(map, QRect(cx - g.side / 2 + 8, cy - 2, 5, 5), 0xFFD08080, 40), 0);
  EXPECT_EQ(PlateMapCellAt(cx, cy, map.width(), map.height()), best);
  // The busiest well is red, an empty well silver.
  EXPECT_TRUE(Near(At(map, cx - g.side / 4, cy - g.side / 4),
                   RampColor(PlateMapMaxCount(), PlateMapMaxCount()), 40));
}

TEST_F(SpTPanelsWindowTest, PlateMapClickShowsTheClickedWell) {
  auto w = Open(kPlateFile);
  ASSERT_EQ(rec.PlateWells, 48);
  ASSERT_EQ(rec.CurrentWell, 0);
  WaitForWorkers();
  // The busiest well but the first on sub-channel 0.
  const int best = BusiestWell(1).first;
  QWidget* spike = w->pan_spike->box();
  const PlateGeometry g = PlateMapGeometry(PlateMapLayout(), spike->width(), spike->height());
  ASSERT_GT(g.side, 10);
  const float cx = g.left + (best % 8 + 0.5f) * g.side, cy = g.top + (best / 8 + 0.5f) * g.side;
  w->SetEvaluationText("");
  ClickWell(*w, best);
  WaitForWorkers();
  EXPECT_EQ(rec.CurrentWell, best);
  EXPECT_EQ(cfg.MultiUnitMode, 1);
  EXPECT_EQ(cfg.LayoutMode, 3);
  EXPECT_TRUE(w->memo_evaluation->toPlainText().contains(" Number of spikes in well: "));
  SaveGrab(w.get(), "panels_plate_pick.png");
  // The white ring moved to the clicked well, which is red as the busiest.
  const QImage map = spike->grab().toImage();
  EXPECT_GT(Count(map, QRect(cx - g.side / 2 + 2, cy - 2, 5, 5), 0xFFD08080, 40), 0);
  EXPECT_TRUE(Near(At(map, cx - g.side / 4, cy - g.side / 4),
                   RampColor(PlateMapMaxCount(), PlateMapMaxCount()), 40));
  // The zoom panel shows the rows of the clicked well's electrodes.
  const PanelCoords& p6 = Panel(kZoomPanel);
  const QImage img = w->pan_zoom->box()->grab().toImage();
  int rows = 0, inked = 0;
  for (int e = 0; e < rec.ElectrodesInUse; ++e) {
    const bool spikes = mua.MUAZoomLastSpike[e] >= mua.MUAZoomFirstSpike[e];
    EXPECT_EQ(spikes, rec.MEASpikeCounts48[best * 32 + e * 2] > 0) << e;
    if (!spikes) continue;
    ++rows;
    const int y0 = static_cast<int>(YPx(p6, e + 0.8)), y1 = static_cast<int>(YPx(p6, e + 0.2));
    inked += Dark(img, QRect(p6.LeftMargin, y0, p6.PlotWidth + 1, y1 - y0)) > 0;
  }
  EXPECT_GT(rows, 0);
  EXPECT_EQ(inked, rows);
}

TEST_F(SpTPanelsWindowTest, PlateMapClickOnAOneWellRecordingShowsTheElectrodeTrain) {
  // Five units of 9 s: unit u fires every (0.2 + 0.05 u) s, unit 4 also in
  // groups of five spikes 15 ms apart.
  std::vector<std::vector<double>> units(5);
  for (int u = 0; u < 5; ++u)
    for (double t = 0.1; t < 9; t += 0.2 + 0.05 * u) units[u].push_back(t);
  for (double onset : {1.02, 3.02, 5.02, 7.02})
    for (int k = 0; k < 5; ++k) units[4].push_back(onset + 0.015 * k);
  std::sort(units[4].begin(), units[4].end());
  const fs::path path = fs::path(OVN_TEST_WORK) / "panels_plate_pick.osf";
  testfiles::WriteFile(
      path, testfiles::MakeOSF({"Mark 1", "Mark 2", "Mark 3", "Mark 4", "Mark 5"}, units));
  auto w = Open(path.string());
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  ASSERT_EQ(rec.PlateWells, 1);
  ASSERT_EQ(rec.ElectrodesInUse, 5);
  WaitForWorkers();
  // Box 1 on the coherence, box 2 on the burst synchronization index.
  SetPlotCode(3, 1, 221);
  SetPlotCode(3, 2, 220);
  // The sixth cell of the 3 x 2 map: the last electrode.
  QWidget* spike = w->pan_spike->box();
  const PlateGeometry g = PlateMapGeometry(PlateMapLayout(), spike->width(), spike->height());
  ASSERT_GT(g.side, 10);
  QTest::mouseClick(
      spike, Qt::LeftButton, {},
      QPoint(static_cast<int>(g.left + 2.5f * g.side), static_cast<int>(g.top + 1.5f * g.side)));
  EXPECT_EQ(rec.CurrentElectrode, 4);
  EXPECT_EQ(cfg.MultiUnitMode, 0);
  EXPECT_EQ(cfg.LayoutMode, 2);
  ASSERT_EQ(ev.SpikeCount, static_cast<int32_t>(units[4].size()));
  EXPECT_FLOAT_EQ(ev.SpikeTimes[0], static_cast<float>(units[4][0]));
  EXPECT_EQ(PlotCode(3, 1), 206);
  EXPECT_EQ(PlotCode(3, 2), 209);
  EXPECT_EQ(w->pan_pbox[1]->title()->text().toStdString(), PlotTitle(206));
  EXPECT_EQ(w->pan_pbox[2]->title()->text().toStdString(), PlotTitle(209));
  QMenu* corr = w->findChild<QMenu*>("m_sptcorr");
  ASSERT_NE(corr, nullptr);
  EXPECT_FALSE(corr->isEnabled());
  EXPECT_EQ(w->pan_spike->title()->text(), QString::fromUtf8(LookOfTask(3).spikeTitle));
  SaveGrab(w.get(), "panels_plate_pick_electrode.png");
  // The spike panel shows the return map of the train: blue dots.
  const QImage map = spike->grab().toImage();
  EXPECT_GT(Count(map, map.rect(), 0xFF0000FF, 60), 20);
  // A press in the strip inside the left edge of the map, dragged up to half
  // its height above the bottom, halves the y range; the bottom stays.
  const PanelCoords& p7 = Panel(kSpikePanel);
  const double from = p7.YFrom, to = p7.YTo;
  const int bottom = static_cast<int>(p7.TopMargin + p7.PlotHeight);
  const QPoint a(static_cast<int>(p7.LeftMargin) + 5, bottom - 40), b(a.x(), bottom - 80);
  DragOver(spike, a, b);
  EXPECT_EQ(cfg.AxisZoomDragging[kSpikePanel], 0);
  EXPECT_DOUBLE_EQ(p7.YFrom, from);
  EXPECT_NEAR(p7.YTo, from + (to - from) / 2, 1e-6 * (to - from));
  // A double click on box 1 returns to the plate.
  QWidget* box1 = w->pan_pbox[1]->box();
  QTest::mouseDClick(box1, Qt::LeftButton, {}, QPoint(box1->width() / 2, box1->height() / 2));
  WaitForWorkers();
  EXPECT_EQ(cfg.MultiUnitMode, 1);
  EXPECT_EQ(cfg.LayoutMode, 3);
  EXPECT_TRUE(corr->isEnabled());
  EXPECT_TRUE(w->memo_evaluation->toPlainText().contains(" Number of spikes in well: "));
}

// A double click on an electrode's cell of the multi-unit grid shows that
// electrode's train alone, with the train's own evaluation; the next double
// click returns to the overview.
TEST_F(SpTPanelsWindowTest, ADoubleClickOnAGridCellShowsThatElectrodeAlone) {
  std::vector<std::vector<double>> units(5);
  for (int u = 0; u < 5; ++u)
    for (double t = 0.1; t < 9; t += 0.2 + 0.05 * u) units[u].push_back(t);
  const fs::path path = fs::path(OVN_TEST_WORK) / "panels_grid_pick.osf";
  testfiles::WriteFile(
      path, testfiles::MakeOSF({"Mark 1", "Mark 2", "Mark 3", "Mark 4", "Mark 5"}, units));
  auto w = Open(path.string());
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  WaitForWorkers();
  QApplication::processEvents();
  EXPECT_FALSE(w->memo_evaluation->toPlainText().contains("Shown alone"));
  // The second cell of the bottom row of box 1's grid: the second electrode.
  QWidget* box1 = w->pan_pbox[1]->box();
  const PanelCoords& p = Panel(1);
  const GridLayout g = GridLayoutOf(p.GridKind);
  ASSERT_GT(g.columns, 1);
  const QPoint cell(static_cast<int>(p.LeftMargin + 1.5 * p.PlotWidth / g.columns),
                    static_cast<int>(p.TopMargin + p.PlotHeight - 0.5 * p.PlotHeight / g.rows));
  QTest::mouseClick(box1, Qt::LeftButton, {}, cell);
  QTest::mouseDClick(box1, Qt::LeftButton, {}, cell);
  WaitForWorkers();
  QApplication::processEvents();
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  EXPECT_EQ(rec.CurrentElectrode, 1);
  EXPECT_EQ(ev.SpikeCount, static_cast<int32_t>(units[1].size()));
  EXPECT_FALSE(w->memo_evaluation->toPlainText().contains("Shown alone"));
  const QScrollBar* bar = w->memo_evaluation->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  SaveGrab(w.get(), "panels_grid_pick_electrode.png");
  QTest::mouseDClick(box1, Qt::LeftButton, {}, cell);
  WaitForWorkers();
  EXPECT_EQ(cfg.MultiUnitMode, 1);
  EXPECT_FALSE(w->memo_evaluation->toPlainText().contains("Shown alone"));
}

TEST_F(SpTPanelsWindowTest, SpikeTimesShowARasterWithBurstsAndTheReturnMap) {
  std::vector<double> t = SpikeTimes();
  const fs::path path = fs::path(OVN_TEST_WORK) / "panels_spt_times.asc";
  std::string text = "# spike times [s]\r\n";
  for (double x : t) text += testfiles::Fmt(x) + "\r\n";
  testfiles::WriteFile(path, text);
  auto w = Open(path.string());
  ASSERT_EQ(rec.TraceHasSamples, 0);
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  ASSERT_EQ(ev.SpikeCount, static_cast<int32_t>(t.size()));
  ASSERT_GE(spt.BurstCount, 1);
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
  QTest::mouseClick(w->but_fulldec, Qt::LeftButton);
  for (int p = kFullPanel; p <= kSpikePanel; ++p) w->RepaintPanel(p);
  SaveGrab(w.get(), "panels_spt_times.png");

  // Raster ticks from y 0.3 to 0.7 at every spike; teal bands over the bursts.
  const PanelCoords& p6 = Panel(kZoomPanel);
  const QImage img = w->pan_zoom->box()->grab().toImage();
  int ticks = 0;
  for (int32_t k = view.ZoomFirstItem; k <= view.ZoomLastItem; ++k) {
    const float x = XPx(p6, ev.SpikeTimes[k]);
    ticks += Dark(img, QRect(static_cast<int>(x) - 1, static_cast<int>(YPx(p6, 0.6)), 3, 5)) > 0;
  }
  EXPECT_EQ(ticks, view.ZoomLastItem - view.ZoomFirstItem + 1)
      << view.ZoomFirstItem << " " << view.ZoomLastItem;
  for (int32_t b = 0; b < spt.BurstCount; ++b) {
    const float x = (XPx(p6, ev.SpikeTimes[ev.BurstFirstSpike[b]]) +
                     XPx(p6, ev.SpikeTimes[ev.BurstLastSpike[b]])) /
                    2;
    EXPECT_TRUE(Near(At(img, x, (YPx(p6, 0.76) + YPx(p6, 0.73)) / 2), kBurstColor, 40)) << b;
  }
  // The return map: a blue dot at each pair of successive intervals.
  const PanelCoords& p7 = Panel(kSpikePanel);
  EXPECT_DOUBLE_EQ(p7.XMin, 0);
  EXPECT_GT(p7.XMax, 1);  // the longest interval of the train
  const QImage map = w->pan_spike->box()->grab().toImage();
  int blue = 0, points = 0;
  for (int32_t j = 0; j + 2 < ev.SpikeCount; ++j) {
    ++points;
    blue += Near(At(map, XPx(p7, ev.ISISeries[j]), YPx(p7, ev.ISISeries[j + 1])), 0xFF0000FF, 60);
  }
  EXPECT_EQ(blue, points);
}

// One electrode of 4 s at 25 kHz in µV: noise of S.D. 4 around 0 and
// spikes of -100 µV (Gaussian troughs of 0.1 ms) in bursts of six, 8 ms
// apart, at 0.5, 1.5 and 2.5 s, and single spikes between them.
// Written into the test's own folder: tests run side by side.
std::string WriteElectrode(const fs::path& dir) {
  const double dt = 0.00004;
  const int32_t n = 100'000;
  std::mt19937 rng(2606);
  std::normal_distribution<double> noise(0, 4);
  std::vector<float> x(n);
  for (float& v : x) v = static_cast<float>(noise(rng));
  std::vector<double> times = {0.2, 1.0, 2.0, 3.3};
  for (double onset : {0.5, 1.5, 2.5})
    for (int k = 0; k < 6; ++k) times.push_back(onset + 0.008 * k);
  for (double t : times) {
    const int32_t p = static_cast<int32_t>(t / dt);
    for (int k = -12; k <= 12; ++k) {
      const double s = k * dt / 0.0001;
      x[p + k] += static_cast<float>(-100 * std::exp(-0.5 * s * s));
    }
  }
  std::string h = testfiles::OvnbHeader(1, n, "0.00004");
  for (float v : x) testfiles::AppendF32(h, v);
  fs::create_directories(dir);
  const fs::path path = dir / "panels_mea.ovnb";
  testfiles::WriteFile(path, h);
  return path.string();
}

TEST_F(SpTPanelsWindowTest, MEAElectrodeShowsItsSpikesBurstsAndThreshold) {
  auto w = Open(WriteElectrode(dataHome_), 4);
  ASSERT_EQ(cfg.CurrentTask, 5);
  ASSERT_GE(ev.SpikeCount, 20);
  w->RepaintPanel(kZoomPanel);
  SaveGrab(w.get(), "panels_mea.png");
  const PanelCoords& p6 = Panel(kZoomPanel);
  const QImage img = w->pan_zoom->box()->grab().toImage();
  // A dot in the unit's colour at every spike of the window.
  int dots = 0;
  for (int32_t k = view.ZoomFirstItem; k <= view.ZoomLastItem; ++k)
    dots += Count(img,
                  QRect(static_cast<int>(XPx(p6, ev.EventPeakPos[k])) - 1,
                        static_cast<int>(YPx(p6, ev.EventPeakLevel[k])) - 1, 3, 3),
                  UnitColors[ev.SpikeFlag[k] & 3], 60) > 0;
  EXPECT_GE(dots, (view.ZoomLastItem - view.ZoomFirstItem + 1) * 9 / 10);
  // The yellow band around the baseline over each burst.
  ASSERT_GE(spt.BurstCount, 1);
  for (int32_t b = 0; b < spt.BurstCount; ++b) {
    const double s0 = ev.SpikeTimes[ev.BurstFirstSpike[b]] / rec.SampleInterval;
    const double s1 = ev.SpikeTimes[ev.BurstLastSpike[b]] / rec.SampleInterval;
    EXPECT_GT(Count(img,
                    QRect(static_cast<int>(XPx(p6, s0)), static_cast<int>(YPx(p6, mea.MEABaseline)),
                          std::max(1, static_cast<int>(XPx(p6, s1) - XPx(p6, s0))), 1),
                    kMEABurstColor, 40),
              0)
        << b;
  }
  // The dotted threshold line across the plot: bluish pixels (dots of 1 px,
  // antialiased over two rows) along its row.
  auto bluish = [&](int y) {
    int n = 0;
    for (int x = static_cast<int>(p6.LeftMargin); x < p6.LeftMargin + p6.PlotWidth; ++x) {
      bool hit = false;
      for (int dy = -1; dy <= 1; ++dy) {
        const QColor c = img.pixelColor(x, y + dy);
        hit |= c.blue() > c.red() + 40 && c.blue() > c.green() + 40;
      }
      n += hit;
    }
    return n;
  };
  const int y = static_cast<int>(YPx(p6, mea.MEABaseline + mea.MEAThreshold));
  EXPECT_GT(bluish(y), p6.PlotWidth / 4);  // a dot every third pixel
  EXPECT_LT(bluish(y + 12), 10);
}

TEST_F(SpTPanelsWindowTest, MEAThresholdLineIsDraggedWithTheMiddleButton) {
  auto w = Open(WriteElectrode(dataHome_), 4);
  ASSERT_EQ(cfg.CurrentTask, 5);
  const int32_t spikes = ev.SpikeCount;
  ASSERT_GE(spikes, 20);
  const float before = mea.MEAThreshold;
  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p6 = Panel(kZoomPanel);
  const int y0 = static_cast<int>(std::lround(YPx(p6, mea.MEABaseline + mea.MEAThreshold)));
  // Further from the baseline by half of what lies between the line and the
  // panel's edge on its side: fewer crossings.
  const double edge = before < 0 ? p6.YMin : p6.YMax;
  const double target = mea.MEABaseline + before + (edge - mea.MEABaseline - before) / 2;
  const int y1 = static_cast<int>(std::lround(YPx(p6, target)));
  QLineEdit* edit = w->findChild<QLineEdit*>("ed_meaevth");
  ASSERT_NE(edit, nullptr);
  QTest::mousePress(zoom, Qt::MiddleButton, {}, QPoint(300, y0 + 6));
  ASSERT_EQ(panels.Dragging, 1);
  QTest::mouseMove(zoom, QPoint(300, (y0 + y1) / 2));
  QTest::mouseMove(zoom, QPoint(300, y1));
  QApplication::processEvents();
  EXPECT_NEAR(mea.MEABaseline + mea.MEAThreshold, target, std::fabs(1.5 / p6.YScale));
  float stored = 0;
  GetElectrodeThreshold(stored);
  EXPECT_EQ(stored, mea.MEAThreshold);
  EXPECT_EQ(ev.SpikeCount, spikes);  // no analysis while the line moves
  const QString shown = edit->text();
  EXPECT_NEAR(shown.toDouble(), mea.MEAThreshold, 0.051);
  EXPECT_EQ(shown.indexOf('.'), shown.size() - 2);  // one decimal, no blanks
  EXPECT_FALSE(shown.startsWith(' '));
  SaveGrab(w.get(), "panels_mea_drag.png");
  QTest::mouseRelease(zoom, Qt::MiddleButton, {}, QPoint(300, y1));
  EXPECT_EQ(panels.Dragging, 0);
  // The analysis ran with the edit's value.
  EXPECT_FLOAT_EQ(mea.MEAThreshold, shown.toFloat());
  EXPECT_LT(ev.SpikeCount, spikes);
}

}  // namespace
}  // namespace ovn
