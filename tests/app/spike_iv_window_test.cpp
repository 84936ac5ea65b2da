// The spike panel of the I-V task in the real main window, offscreen, with
// real recordings: 2020_03_02_0000.abf (a model cell without action
// potentials: the note alone, panels_spike_iv_2020_03_02.png),
// 18425108.abf (two action potentials at 25 kHz: their markers where the
// analysis put them and the items of popup_ivspike; panels_spike_iv.png,
// panels_spike_iv_phase.png, panels_spike_iv_phaseslope.png) and
// 18702001-step.abf (rebound spikes only, drawn from the sweep without
// markers; panels_spike_iv_rebound.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "analysis/iv/iv_store.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/spike_iv.h"
#include "shell/shell_state.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// The sweeps the spike panel shows, from an independent source: the I-V
// analysis of the command-line probe run as a program of its own, its JSON
// read by Python. The first sweep with action potentials and its count,
// the first sweep with rebound spikes and its count (counts cut to 80).
struct ProbedSweeps {
  int spikeSweep = 0, spikeCount = 0, reboundSweep = 0, reboundCount = 0;
};
ProbedSweeps ProbeSweeps(const std::string& file) {
  const std::string out =
      apptest::ProbeThroughPython("analyse --task 1 '" + file + "'",
                                  "import json, math, sys\n"
                                  "s = json.load(sys.stdin)['sweeps']\n"
                                  "def first(a):\n"
                                  "    for i, v in enumerate(a):\n"
                                  "        if v > 0 and math.floor(v + 0.1) > 0:\n"
                                  "            return i + 1, min(int(math.floor(v + 0.1)), 80)\n"
                                  "    return 0, 0\n"
                                  "print(*first(s['IVSpCount']), *first(s['IVReboundSpCount']))\n");
  ProbedSweeps r;
  EXPECT_EQ(std::sscanf(out.c_str(), "%d %d %d %d", &r.spikeSweep, &r.spikeCount, &r.reboundSweep,
                        &r.reboundCount),
            4)
      << out;
  return r;
}

class SpikeIVWindowTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    spikeiv = SpikeIVState{};
  }

  // The pixel of record sample k of spike i of sweep s in the time plots.
  static float TimeX(int s, int i, int64_t k) {
    const float* w = IVSpikeWaveform(s, i);
    const double t = cfg.SpkSpline ? 1e-5f : static_cast<float>(rec.SampleInterval);
    const double E = std::floor(w[0] + 0.1 - 0.25 * SpikeIVWindowLength() / t);
    const PanelCoords& p = Panel(kSpikePanel);
    return static_cast<float>(p.LeftMargin + p.XScale * (static_cast<double>(k) - E));
  }
  // Pixels within 2 px of (x, y) close to the colour.
  static int Near(const QImage& img, float x, float y, Argb argb) {
    const QColor e = QColor::fromRgba(argb);
    int n = 0;
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy) {
        const QColor c = img.pixelColor(static_cast<int>(std::floor(x)) + dx,
                                        static_cast<int>(std::floor(y)) + dy);
        if (std::abs(c.red() - e.red()) <= 40 && std::abs(c.green() - e.green()) <= 40 &&
            std::abs(c.blue() - e.blue()) <= 40)
          ++n;
      }
    return n;
  }
  std::unique_ptr<Tmainform> Open(const std::string& file) {
    auto w = OpenWindow(0, file);
    w->RepaintPanel(kSpikePanel);
    QApplication::processEvents();
    return w;
  }
  static QAction* Item(Tmainform& w, const char* name) {
    return w.popup_ivspike->findChild<QAction*>(name);
  }
};

TEST_F(SpikeIVWindowTest, RecordingWithoutActionPotentialsShowsTheNote) {
  auto w = Open("2020_03_02_0000.abf");
  ASSERT_EQ(iv.IVSpikeTotal + iv.IVReboundSpikeTotal, 0);
  QWidget* box = w->pan_spike->box();
  const QImage img = box->grab().toImage();
  // Grey text around the centre, nothing else but the background.
  int grey = 0, other = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c == Qt::white) continue;
      const bool centre = std::abs(x - img.width() / 2) < 40 && std::abs(y - img.height() / 2) < 12;
      (centre && std::abs(c.red() - c.blue()) < 8 ? grey : other)++;
    }
  EXPECT_GT(grey, 20);
  EXPECT_EQ(other, 0);
  emit w->popup_ivspike->aboutToShow();
  EXPECT_FALSE(Item(*w, "m_ivspikeexport")->isEnabled());
  ASSERT_TRUE(img.save(QString(OVN_TEST_OUT) + "/panels_spike_iv_2020_03_02.png"));
}

TEST_F(SpikeIVWindowTest, ActionPotentialsAndMarkersOfTheFirstSpikingSweep) {
  // A copy, so that "Export APs" writes beside it and not into the data.
  const fs::path folder = fs::path(OVN_TEST_WORK) / "spike-iv";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(Recording("18425108.abf"), folder / "18425108.abf");
  auto w = Open((folder / "18425108.abf").string());
  // The menu: seven options in order, then the two commands.
  const QList<QAction*> items = w->popup_ivspike->actions();
  ASSERT_EQ(items.size(), 9);
  const char* captions[] = {"Draw membrane potential", "1st derivative",   "2nd derivative",
                            "Plot as function of Vm",  "Phase slope plot", "Draw APs in line plot",
                            "Show only first spikes",  "Export APs",       "Animate APs"};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(items[k]->text().toStdString(), captions[k]);
  EXPECT_TRUE(Item(*w, "m_ivdrawvm")->isChecked());
  EXPECT_TRUE(Item(*w, "m_ivspikelineplot")->isChecked());
  EXPECT_FALSE(Item(*w, "m_ivdraw1st")->isChecked());

  const ProbedSweeps sw = ProbeSweeps((folder / "18425108.abf").string());
  ASSERT_GT(sw.spikeSweep, 0) << "the recording has action potentials";
  const int S = sw.spikeSweep, N = sw.spikeCount;
  ASSERT_NE(IVSpikeWaveform(S, N), nullptr);
  QWidget* box = w->pan_spike->box();
  QImage img = box->grab().toImage();
  const PanelCoords& p = Panel(kSpikePanel);
  // The last spike's markers are drawn last: red at its peak, silver at its
  // threshold, on the potential of its record.
  const float* last = IVSpikeWaveform(S, N);
  const int64_t peak = static_cast<int64_t>(std::floor(last[3] + 0.1));
  const int64_t thr = static_cast<int64_t>(std::floor(last[1] + 0.1));
  EXPECT_GE(Near(img, TimeX(S, N, peak), YPx(p, last[peak]), kAPPeakColor), 9);
  EXPECT_GE(Near(img, TimeX(S, N, thr), YPx(p, last[thr]), kAPThresholdColor), 9);
  // The peak is the top of the range: near the top of the plot area.
  EXPECT_LT(YPx(p, last[peak]), p.TopMargin + 0.2f * p.PlotHeight);
  ASSERT_TRUE(img.save(QString(OVN_TEST_OUT) + "/panels_spike_iv.png"));

  // "1st derivative", then "Plot as function of Vm": the phase plot, the
  // threshold marker at (V, dV/dt) of the threshold sample.
  Item(*w, "m_ivdraw1st")->trigger();
  EXPECT_EQ(cfg.IVSpike1stDer, 1);
  EXPECT_EQ(cfg.IVSpikeVm, 0);
  EXPECT_FALSE(Item(*w, "m_ivdrawvm")->isChecked());
  EXPECT_TRUE(Item(*w, "m_ivdraw1st")->isChecked());
  Item(*w, "m_ivvmasx")->trigger();
  EXPECT_EQ(cfg.IVSpikeVmAsX, 1);
  QApplication::processEvents();
  img = box->grab().toImage();
  const float t = cfg.SpkSpline ? 1e-5f : static_cast<float>(rec.SampleInterval);
  EXPECT_GE(
      Near(img, XPx(p, last[thr]), YPx(p, APFirstDerivative(last, thr, t)), kAPThresholdColor), 9);
  ASSERT_TRUE(img.save(QString(OVN_TEST_OUT) + "/panels_spike_iv_phase.png"));
  // "Phase slope plot": from two samples before the threshold to two after
  // the steepest upstroke, silver at the threshold of each spike.
  Item(*w, "m_ivphaseslopeplot")->trigger();
  EXPECT_EQ(cfg.IVSpikePhaseSlope, 1);
  EXPECT_EQ(cfg.IVSpike1stDer, 0);
  QApplication::processEvents();
  img = box->grab().toImage();
  float ps = 0;
  ASSERT_TRUE(APPhaseSlope(last, thr, t, true, ps));
  EXPECT_GE(Near(img, XPx(p, static_cast<double>(thr)), YPx(p, ps), kAPThresholdColor), 9);
  ASSERT_TRUE(img.save(QString(OVN_TEST_OUT) + "/panels_spike_iv_phaseslope.png"));
  Item(*w, "m_ivdrawvm")->trigger();
  EXPECT_EQ(cfg.IVSpikeVmAsX, 0);

  // "Export APs" is enabled in single-sweep view of a sweep with spikes.
  view.SingleSweepView = 1;
  view.SelectedSweep = S;
  w->RepaintPanel(kSpikePanel);
  emit w->popup_ivspike->aboutToShow();
  EXPECT_TRUE(Item(*w, "m_ivspikeexport")->isEnabled());
  // It writes the action potentials of the sweep beside the recording: a
  // column of times and three columns per spike.
  Item(*w, "m_ivspikeexport")->trigger();
  std::ifstream aps(folder / "18425108.abf.APS");
  ASSERT_TRUE(aps.good());
  std::string header, names, units;
  std::getline(aps, header);
  std::getline(aps, names);
  std::getline(aps, units);
  EXPECT_EQ(names, "      Time     V(1)    dV(1)   dV2(1)     V(2)    dV(2)   dV2(2)\r");
  int rows = 0;
  for (std::string line; std::getline(aps, line);) ++rows;
  EXPECT_EQ(rows, 301);  // -3 .. 9 ms at 40 us
  view.SingleSweepView = 0;
  w->RepaintPanel(kSpikePanel);
  emit w->popup_ivspike->aboutToShow();
  EXPECT_FALSE(Item(*w, "m_ivspikeexport")->isEnabled());
}

TEST_F(SpikeIVWindowTest, ReboundSpikesAreDrawnFromTheSweep) {
  auto w = Open("18702001-step.abf");
  const ProbedSweeps sw = ProbeSweeps(Recording("18702001-step.abf"));
  ASSERT_EQ(sw.spikeSweep, 0);
  ASSERT_GT(sw.reboundSweep, 0);
  EXPECT_LE(sw.reboundCount, kIVMaxSpikes);
  QWidget* box = w->pan_spike->box();
  const QImage img = box->grab().toImage();
  // The first rebound spike's potential at its steepest upstroke, 3 ms (or
  // 1.5 ms) from the left edge of the plot area.
  const PanelCoords& p = Panel(kSpikePanel);
  const double dt = rec.SampleInterval;
  const double T = iv.IVReboundSpTime[sw.reboundSweep][1];
  const double W = SpikeIVWindowLength();
  const int64_t E = static_cast<int64_t>(std::floor((T - 0.25 * W) / dt + 0.1));
  const int64_t k = static_cast<int64_t>(std::floor(T / dt + 0.1));
  const float* v = IVVoltageSweep(sw.reboundSweep);
  ASSERT_NE(v, nullptr);
  const float x = static_cast<float>(p.LeftMargin + p.XScale * static_cast<double>(k - E));
  int dark = 0;
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -4; dy <= 4; ++dy)
      if (img.pixelColor(static_cast<int>(x) + dx, static_cast<int>(YPx(p, v[k])) + dy)
              .lightness() < 230)
        ++dark;
  EXPECT_GT(dark, 0);
  ASSERT_TRUE(img.save(QString(OVN_TEST_OUT) + "/panels_spike_iv_rebound.png"));
}

}  // namespace
}  // namespace ovn
