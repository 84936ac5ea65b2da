// After any run of navigation (scroll bar, "+", "-", "Full", zoom-rectangle
// drags and clicks, the Ctrl-scroll timer), every visible plot box's data and
// status line equal what a fresh computation over the current windows gives.
// The navigation handlers reach the refresh of shell/refresh.h through a
// panel host routed the way the main window routes it. Seeded; the seed is
// printed, and OVN_PROPERTY_SEED replays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "analysis/vc/vc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/full_nav.h"
#include "panels/panel_state.h"
#include "plots/plot_box.h"
#include "plots/status_line.h"
#include "readers/formats/ovnb.h"
#include "results/statistics.h"
#include "shell/fake_view.h"
#include "shell/refresh.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "support/mea_synth.h"
#include "support/test_work.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// What the status lines read from the window's side: the statistics records.
class StatsView : public NoWindowPlotBoxView {
 public:
  PlotStat MepscStat(int block) override {
    const MEPSCStatsRecord& m = stats.MEPSCStats;
    const StatEntry* b[] = {&m.IEI,      &m.Amp,     &m.RiseTime,  &m.FallTime,  &m.Area,
                            &m.NormArea, &m.MonoTau, &m.BiRiseTau, &m.BiDecayTau};
    return block < 0 || block > 8 ? PlotStat{} : Stat(*b[block]);
  }
  bool MepscZoomRectOn() override { return panels.MEPSCZoomRectOn != 0; }
  PlotStat SpTStat(int block) override {
    const SpTStatsRecord& s = stats.SpTStats;
    const StatEntry* b[] = {&s.ISI,       &s.ISIDiff,     &s.BurstCycle, &s.BurstDuration,
                            &s.BurstRate, &s.BurstSpikes, &s.BurstSI};
    return block < 0 || block > 6 ? PlotStat{} : Stat(*b[block]);
  }
  float SpTFiringRate() override { return stats.SpTStats.Freq; }
  bool SpTZoomRectOn() override { return panels.SpTZoomRectOn != 0; }
  // The rest of the window is not looked at here.
  bool PlotBoxVisible(int) override { return true; }

 private:
  static PlotStat Stat(const StatEntry& e) { return {e.Min, e.Max, e.Mean, e.SD, e.Median}; }
};

// The window: keeps the status text each box was last given.
class StatusRecordingView : public testing::FakeView {
 public:
  void UpdatePboxStatus(int box) override {
    FakeView::UpdatePboxStatus(box);
    status[box] = PboxStatusText(box, statsView);
  }
  StatsView statsView;
  std::map<int, std::string> status;
};

// The panel host as the main window routes it: the derived data through the
// refresh, the boxes through its look step.
class RoutedHost : public PanelHost {
 public:
  explicit RoutedHost(ShellView& v) : v_(v) {}
  void RepaintPanel(int panel) override { v_.RepaintPanel(panel); }
  void RepaintPlotBoxes() override { RefreshTaskLook(v_, {false, false}); }
  void UpdateZoomStatistics() override { RefreshTaskData(v_, {false, false}); }
  void UpdateZoomStatisticsOfDragMove() override { RefreshTaskData(v_, {false, false, true}); }
  void FinishZoomRectDrag() override { RefreshAfterDrag(v_); }
  bool PlotBoxVisible(int box) override { return v_.PlotBoxVisible(box); }
  void RepaintPlotBox(int box) override {
    v_.RepaintPanel(box);
    v_.UpdatePboxStatus(box);
  }
  // The rest of the window is not looked at here.
  void ShowZoomRect(float, float, float, float) override {}
  void HideZoomRect() override {}
  void SetScrollBar(double, double) override {}
  void SetScrollTimer(bool) override {}
  void ShowPopup(PanelPopup, int, float, float) override {}
  void StartDisplayTimer() override {}
  void ShowDisplayTime() override {}
  void ShowCorrCount(int) override {}
  void EnableCorrReset() override {}
  void SetEvaluationText(const std::string&) override {}
  void ShowWarning(const std::string&) override {}
  void SetMepscMedian(int, float) override {}
  int AddVCCorrection() override { return 0; }
  void SetEditText(const std::string&, const std::string&) override {}
  void CommitMEAThreshold() override {}

 private:
  ShellView& v_;
};

// The full panel's plot area: 800 x 200 px from (40, 10).
void PlaceFullPanel() {
  PanelCoords& p = Panel(kFullPanel);
  p.LeftMargin = 40;
  p.TopMargin = 10;
  p.PlotWidth = 800;
  p.PlotHeight = 200;
}

// One random navigation action.
void RandomAction(std::mt19937& rng, PanelHost& host) {
  std::uniform_int_distribution<int> kind(0, 7);
  std::uniform_real_distribution<float> x(40, 840), y(10, 210), value(0, 100);
  MouseInput m;
  m.button = MouseButton::Left;
  switch (kind(rng)) {
    case 0:
      scroll_fullChange(host, value(rng));
      break;
    case 1:
    case 2:
      but_fullincClick(host);
      break;
    case 3:
      but_fulldecClick(host);
      break;
    case 4:
      but_fullfullClick(host);
      break;
    case 5: {  // a zoom-rectangle drag
      m.x = x(rng);
      m.y = y(rng);
      pbox_fullMouseDown(host, m);
      m.x = x(rng);
      m.y = y(rng);
      pbox_fullMouseMove(host, m);
      pbox_fullMouseUp(host, m);
      break;
    }
    case 6:  // a click: back to the full window
      m.x = x(rng);
      m.y = y(rng);
      pbox_fullMouseDown(host, m);
      pbox_fullMouseUp(host, m);
      break;
    default:  // ticks of the Ctrl-scroll
      panels.ScrollDirection = static_cast<uint8_t>(1 + rng() % 2);
      for (int k = 0; k < 3; ++k) timer_scrollTimer(host);
      panels.ScrollDirection = 0;
      break;
  }
}

unsigned Seed() {
  const char* fixed = std::getenv("OVN_PROPERTY_SEED");
  const unsigned seed = fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                                         : std::random_device{}();
  std::printf("refresh property test seed: %u\n", seed);
  return seed;
}

class RefreshPropertyTest : public testing::DispatchedShellTest {
 protected:
  void SetUp() override {
    DispatchedShellTest::SetUp();
    panels = PanelsState{};
    ResetSpTStore();
    ResetMUAStore();
    stats = ResultStats{};
    SetCPUCount(4);
    v.visibleBoxes = 3;  // box 4 hidden
  }
  void TearDown() override {
    DispatchedShellTest::TearDown();
    cfg.MultiUnitMode = 0;
  }
  // 50 seeded actions after the open.
  void Navigate(unsigned seed) {
    PlaceFullPanel();
    std::mt19937 rng(seed);
    RoutedHost host(v);
    for (int k = 0; k < 50; ++k) RandomAction(rng, host);
    WaitForWorkers();
  }
  // The item windows the navigation left are those a fresh search over the
  // full window (findFull) and the zoom window (findZoom) finds.
  static void ExpectItemsFresh(void (*findFull)(int32_t first, int32_t last),
                               void (*findZoom)(int32_t first, int32_t last)) {
    const int32_t f0 = view.FirstVisibleItem, f1 = view.LastVisibleItem;
    const int32_t z0 = view.ZoomFirstItem, z1 = view.ZoomLastItem;
    findFull(view.FullFirstSample, view.FullLastSample);
    findZoom(view.ZoomFirstSample, view.ZoomLastSample);
    EXPECT_EQ(view.FirstVisibleItem, f0);
    EXPECT_EQ(view.LastVisibleItem, f1);
    EXPECT_EQ(view.ZoomFirstItem, z0);
    EXPECT_EQ(view.ZoomLastItem, z1);
  }
  // The status lines of the visible boxes as the window shows them, and as
  // a fresh computation gives them.
  void ExpectStatusLinesFresh() {
    for (int box = 1; box <= 3; ++box)
      EXPECT_EQ(v.status[box], PboxStatusText(box, v.statsView)) << "box " << box;
  }
  StatusRecordingView v;
};

fs::path TestFolder(const char* name) {
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "refresh_property" / name;
  fs::create_directories(dir);
  return dir;
}

// A train of 400 spike times over 200 s with random intervals.
fs::path WriteTrain(unsigned seed) {
  const fs::path file = TestFolder("train") / "train.asc";
  std::mt19937 rng(seed);
  std::exponential_distribution<double> isi(2.0);
  std::ofstream out(file, std::ios::binary);
  double t = 0.2;
  for (int k = 0; k < 400 && t < 199; ++k) {
    out << t << "\r\n";
    t += 0.01 + isi(rng);
  }
  return file;
}

TEST_F(RefreshPropertyTest, SpikeTrainBoxesFollowTheWindow) {
  const unsigned seed = Seed();
  cfg.CurrentTask = 3;
  cfg.SDFDt = 10;
  SetPlotCode(3, 1, kPlotISIHist);
  SetPlotCode(3, 2, kPlotSymbolHist);
  SetPlotCode(3, 3, kPlotSDFSpectrum);
  SetPlotCode(3, 4, kPlotReturnMapDensity);  // hidden: never computed
  ASSERT_TRUE(OpenDataFile(v, WriteTrain(seed), false));
  ASSERT_GT(ev.SpikeCount, 100);
  Navigate(seed);
  EXPECT_EQ(spt.PlotBoxesVisible, 0xEu) << "boxes 1-3 visible";

  const std::vector<float> isi(ev.ISIHist, ev.ISIHist + 8192);
  const std::vector<float> sym(ev.SymbolHist, ev.SymbolHist + 8192);
  const std::vector<float> spectrum(spt.SDFSpectrum, spt.SDFSpectrum + kSpectrumBins);
  const float entropy = spt.SymbolEntropy;
  const int32_t z0 = view.ZoomFirstItem, z1 = view.ZoomLastItem;

  // Fresh: the finder of the zoom window and the plot data computed anew.
  view.PrevZoomLastTime = 0;  // no sliding from an earlier window
  FindZoomSpikesT(view.ZoomFirstTime, view.ZoomLastTime);
  EXPECT_EQ(view.ZoomFirstItem, z0);
  EXPECT_EQ(view.ZoomLastItem, z1);
  CalcSpTPlotData(0xE, cfg.ISIHistParzen != 0);
  CalcSpTStats();
  EXPECT_TRUE(std::equal(isi.begin(), isi.end(), ev.ISIHist)) << "ISI histogram";
  EXPECT_TRUE(std::equal(sym.begin(), sym.end(), ev.SymbolHist)) << "symbol histogram";
  EXPECT_EQ(entropy, spt.SymbolEntropy);
  for (int i = 0; i < kSpectrumBins; ++i)
    ASSERT_NEAR(spectrum[i], spt.SDFSpectrum[i], 1e-3 * (1 + std::fabs(spectrum[i]))) << i;
  ExpectStatusLinesFresh();
}

TEST_F(RefreshPropertyTest, MultiUnitBoxesFollowTheWindow) {
  const unsigned seed = Seed();
  cfg.CurrentTask = 3;
  cfg.LayoutMode = 3;
  SetPlotCode(3, 1, kPlotSymbolHist);
  SetPlotCode(3, 2, 201);
  SetPlotCode(3, 3, 209);
  const std::string plate = std::string(OVN_DATA_DIR) + "/plate1_DIV3_spike_list.csv";
  ASSERT_TRUE(OpenDataFile(v, plate, false));
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  WaitForWorkers();
  Navigate(seed);
  EXPECT_TRUE(mua.PlotBox2Visible);

  const int E = MUAElectrodesInUse();
  const std::vector<float> entropy(mua.MUAEntropy, mua.MUAEntropy + kMaxElectrodes);
  const std::vector<int32_t> first(mua.MUAZoomFirstSpike, mua.MUAZoomFirstSpike + E);
  const std::vector<int32_t> last(mua.MUAZoomLastSpike, mua.MUAZoomLastSpike + E);
  FindMUAZoomSpikes(rec.CurrentWell, view.ZoomFirstTime, view.ZoomLastTime);
  CalcMUAPlotData(0);
  WaitForWorkers();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), mua.MUAZoomFirstSpike));
  EXPECT_TRUE(std::equal(last.begin(), last.end(), mua.MUAZoomLastSpike));
  EXPECT_TRUE(std::equal(entropy.begin(), entropy.end(), mua.MUAEntropy)) << "symbol entropy";
  ExpectStatusLinesFresh();
  EXPECT_NE(v.status[2].find("Number of spikes: "), std::string::npos) << v.status[2];
}

TEST_F(RefreshPropertyTest, MepscBoxesFollowTheWindow) {
  const unsigned seed = Seed();
  cfg.CurrentTask = 2;
  cfg.LayoutMode = 1;
  cfg.MOutwardCurr = 1;
  SetPlotCode(2, 1, 101);
  SetPlotCode(2, 2, 102);
  SetPlotCode(2, 3, 105);
  ASSERT_TRUE(OpenDataFile(v, std::string(OVN_DATA_DIR) + "/File_axon_1.abf", false));
  WaitForWorkers();
  ASSERT_GT(mepsc.MepscEventCount, 10);
  Navigate(seed);
  ExpectItemsFresh(FindEventsInFullView, FindEventsInZoom);
  CalcMEPSCStats(0);
  ExpectStatusLinesFresh();
}

// MEA: the electrode's spikes in both windows, the y range of the full
// window and the plot data of the visible boxes.
TEST_F(RefreshPropertyTest, MEABoxesFollowTheWindow) {
  const unsigned seed = Seed();
  const fs::path dir = TestFolder("mea");
  shell.SettingsFolder = (dir / "data").string() + "/";
  fs::create_directories(dir / "data");
  ResetMEAStore();
  cfg.CurrentTask = 5;
  ovnb.SelWell = 0;
  ovnb.SelElectrode = 3;  // 14 spikes
  SetPlotCode(5, 1, kPlotISIHist);
  SetPlotCode(5, 2, 201);
  SetPlotCode(5, 3, 206);
  ASSERT_TRUE(OpenDataFile(v, testing::WriteRunnerPlate(dir), false));
  ASSERT_GT(ev.MEASpikeCount, 5);
  Navigate(seed);
  const std::vector<float> isi(ev.ISIHist, ev.ISIHist + 8192);
  ExpectItemsFresh(FindMEAFullSpikes, FindMEAZoomSpikes);
  CalcSpTPlotData(0xE, cfg.ISIHistParzen != 0);
  CalcSpTStats();
  EXPECT_TRUE(std::equal(isi.begin(), isi.end(), ev.ISIHist)) << "ISI histogram";
  ExpectStatusLinesFresh();
}

// I-V: the status lines of the visible boxes.
TEST_F(RefreshPropertyTest, IVStatusLinesFollowTheWindow) {
  const struct {
    int task;
    const char* file;
    int16_t codes[4];
  } cases[] = {{1, "2020_03_02_0000.abf", {1, 2, 5, 8}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const unsigned seed = Seed();
    cfg.CurrentTask = static_cast<uint8_t>(c.task);
    for (int box = 1; box <= 4; ++box) SetPlotCode(c.task, box, c.codes[box - 1]);
    ASSERT_TRUE(OpenDataFile(v, std::string(OVN_DATA_DIR) + "/" + c.file, false))
        << (v.warnings.empty() ? "" : v.warnings.back());
    v.status.clear();
    Navigate(seed);
    RoutedHost host(v);
    host.RepaintPlotBoxes();  // the I-V full-panel handlers repaint no box
    ExpectStatusLinesFresh();
  }
}

// Voltage clamp: a synthetic recording of leak pulses and test steps; after
// the navigation the step results the boxes plot equal those of the same
// file opened afresh, and the status lines of the visible boxes equal a
// fresh computation.
TEST_F(RefreshPropertyTest, VoltageClampBoxesFollowTheWindow) {
  const unsigned seed = Seed();
  const fs::path file = TestFolder("vc") / "vc_steps.ddf";
  {
    vcsynth::Protocol p;
    p.leakdV = -40;
    p.seed = seed;
    vcsynth::Cell cell;
    cell.ionic = true;
    std::ofstream(file, std::ios::binary) << vcsynth::MakeDDF(p, vcsynth::Make(p, cell));
  }
  ResetVCStore();
  cfg.CurrentTask = 4;
  const int16_t codes[] = {301, 304, 303, 302};
  for (int box = 1; box <= 4; ++box) SetPlotCode(4, box, codes[box - 1]);
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings.back());
  ASSERT_GT(VCStepCount(), 2);
  v.status.clear();
  Navigate(seed);
  RoutedHost host(v);
  host.RepaintPlotBoxes();
  ExpectStatusLinesFresh();
  for (int box = 1; box <= 3; ++box) EXPECT_FALSE(v.status[box].empty()) << "box " << box;
  const int steps = VCStepCount();
  const auto navigated = std::make_unique<VCStepResults>(static_cast<const VCStepResults&>(vc));

  ResetVCStore();
  ASSERT_TRUE(OpenDataFile(v, file, false));
  ASSERT_EQ(VCStepCount(), steps);
  EXPECT_EQ(
      std::memcmp(navigated.get(), static_cast<const VCStepResults*>(&vc), sizeof(VCStepResults)),
      0)
      << "the step results of the boxes";
}

}  // namespace
}  // namespace ovn
