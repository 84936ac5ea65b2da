// The spike-train and MEA runners of the window: which views accept a
// recording, what each stage repaints, and the MEA spike-time export over
// every electrode of a synthetic ovnb file.
#include "shell/spike_runners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "analysis/mea/mea_detect.h"
#include "analysis/spt/spt_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"
#include "results/spike_file.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "support/mea_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// A FakeView that records whether MEA spike export was switched on and reports the repainted
// panels as a set.
class View : public testing::FakeView {
 public:
  void EnableMEASpikeExport(bool enabled) override { exportEnabled = enabled; }
  // Collapsing to a set means a panel repainted twice, or in another order, still equals the
  // expected set.
  std::set<int> Repainted() const { return {repaints.begin(), repaints.end()}; }
  bool exportEnabled = false;
};

class SpikeRunnersTest : public ::testing::Test {
 protected:
  // The sample store is reserved once for the whole suite; if reserving fails, the suite's tests
  // stop before any runs.
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  static void TearDownTestSuite() { ReleaseSampleStore(); }
  // Each test starts from empty recording, event and spike-train stores, fresh panel records and
  // default state, with four plot boxes visible.
  void SetUp() override {
    InitShared();
    ResetRecordingStore();
    ResetEventStore();
    ResetSpTStore();
    InitPanelRecords();
    view = ViewState{};
    shell = ShellState{};
    ovnb = OvnbState{};
    v.visibleBoxes = 4;
  }
  // A spike-time train of n spikes, one every 0.5 s, lasting `duration` s.
  static void Train(int n, float duration) {
    // This is a spike-time recording in single-unit mode with no samples; DataLoaded is set only
    // after the times and count are in place.
    cfg.CurrentTask = 3;
    cfg.MultiUnitMode = 0;
    rec.TraceHasSamples = 0;
    rec.RecordingDuration = duration;
    // For n = 40 the times run 0.25, 0.75, … 19.75 s, so every spike falls inside a 20 s duration.
    for (int i = 0; i < n; ++i) ev.SpikeTimes[i] = 0.25f + 0.5f * i;
    ev.SpikeCount = n;
    rec.DataLoaded = 1;
  }
  View v;
};

// These cases bracket the limits: 4 spike times are refused by the train view and 5 are taken,
// while a sampled 1.0 s recording is taken by both views and 0.99 s by neither.
TEST_F(SpikeRunnersTest, ViewsRefuseShortRecordingsAndTooFewSpikeTimes) {
  struct Case {
    const char* name;
    uint8_t samples;
    float duration;
    int spikes;
    bool train, multiUnit;
  } cases[] = {
      {"4 spike times over 10 s", 0, 10, 4, false, true},
      {"5 spike times over 10 s", 0, 10, 5, true, true},
      {"sampled 1.0 s without spikes", 1, 1.0f, 0, true, true},
      {"sampled 0.99 s", 1, 0.99f, 0, false, false},
  };
  for (const Case& k : cases) {
    Train(k.spikes, k.duration);
    rec.TraceHasSamples = k.samples;
    // At 10,000 samples per second, 0.99 s gives 9,900 samples and 1.0 s gives 10,000.
    rec.TraceLength = static_cast<int32_t>(k.duration * 10'000);
    rec.ElectrodesInUse = 16;
    // The 123 sentinel shows whether the view wrote the time: an accepted train sets it to the
    // duration, and a refused one leaves 123.
    view.FullLastTime = 123;
    EXPECT_EQ(InitSpTView(), k.train) << k.name;
    EXPECT_FLOAT_EQ(view.FullLastTime, k.train ? k.duration : 123) << k.name;
    view.FullLastTime = 123;
    EXPECT_EQ(InitMUAView(), k.multiUnit) << k.name;
    if (k.multiUnit) {
      // The zoom's y range spans the 16 electrodes in use.
      EXPECT_FLOAT_EQ(view.ZoomYMax, 16);
      EXPECT_FLOAT_EQ(view.ZoomLastTime, k.duration);
    }
  }
}

// Stage 1 leaves out box 3 (the density), stage 2 redraws only that box, and an unknown stage
// repaints nothing.
TEST_F(SpikeRunnersTest, SpikeTrainStagesRepaintWhatTheyChanged) {
  // Boxes 1-4 show 201, 204, 206 (spike density) and 209.
  struct Case {
    int stage;
    std::set<int> repainted;
  } cases[] = {
      {0, {1, 2, 3, 4, kFullPanel, kZoomPanel, kSpikePanel}},
      {1, {1, 2, 4, kFullPanel, kZoomPanel, kSpikePanel}},
      {2, {3}},
      {9, {}},
  };
  for (const Case& k : cases) {
    Train(40, 20);
    ASSERT_TRUE(InitSpTView());
    // This guards the premise of the stage-2 case, that box 3 (slot 2 of the table's third row)
    // holds the density code 206.
    ASSERT_EQ(tables.PlotCodeTable[2 * kPlotSlots + 2], 206);
    // A fresh View per case keeps one stage's repaints out of the next stage's set.
    v = View{};
    v.visibleBoxes = 4;
    RunSpTAnalysis(v, k.stage);
    EXPECT_EQ(v.Repainted(), k.repainted) << k.stage;
    EXPECT_FALSE(v.evaluation.empty());
    EXPECT_EQ(v.calcText.rfind("Calc. [ms]:  ", 0), 0u);
    EXPECT_EQ(Panel(kSpikePanel).Autoscale, 1);
  }
  // Stage 0 shows every spike in both windows.
  EXPECT_EQ(view.ZoomFirstItem, 0);
  EXPECT_EQ(view.ZoomLastItem, 39);
}

TEST_F(SpikeRunnersTest, MEAOpensDetectsAndRepaintsByStage) {
  cfg.CurrentTask = 5;
  cfg.LoadSettings = 0;
  // Opening the synthetic plate runs detection at once, so five spikes are counted before any
  // stage is run.
  const fs::path file = testing::WriteRunnerPlate(fs::path(OVN_TEST_OUT) / "shell_mea");
  ASSERT_TRUE(OpenDataFile(v, file, false));
  EXPECT_TRUE(v.warnings.empty());
  EXPECT_EQ(ev.MEASpikeCount, 5);
  EXPECT_TRUE(v.exportEnabled);
  EXPECT_FALSE(v.evaluation.empty());
  struct Case {
    int stage;
    std::set<int> repainted;
  } cases[] = {
      {0, {1, 2, 3, 4, kFullPanel, kZoomPanel, kSpikePanel}},
      {1, {1, 2, 3, 4, kZoomPanel}},
      {2, {1, 2, 3, 4}},
      {3, {1, 2, 3, 4, kFullPanel, kZoomPanel, kSpikePanel}},
  };
  for (const Case& k : cases) {
    v.repaints.clear();
    // Autoscale is cleared on every panel, so the checks below see only what this stage set.
    for (int p = 1; p <= kPanelCount; ++p) Panel(p).Autoscale = 0;
    RunMEAAnalysis(v, k.stage);
    EXPECT_EQ(v.Repainted(), k.repainted) << k.stage;
    EXPECT_EQ(ev.MEASpikeCount, 5) << k.stage;
    EXPECT_EQ(Panel(1).Autoscale, 1);
    EXPECT_EQ(Panel(kFullPanel).Autoscale, 0) << "only the plot boxes are marked";
  }
  // Without a recording nothing runs.
  rec.DataLoaded = 0;
  v.repaints.clear();
  RunMEAAnalysis(v, 0);
  EXPECT_TRUE(v.repaints.empty());
}

TEST_F(SpikeRunnersTest, MEASpikeTimesOfEveryElectrodeGoIntoOneFile) {
  cfg.CurrentTask = 5;
  cfg.LoadSettings = 0;
  const fs::path file = testing::WriteRunnerPlate(fs::path(OVN_TEST_OUT) / "shell_mea");
  const fs::path out = file.parent_path() / "runner_plate.ovnd";
  // The old output is removed first, so the parse below can only see what this run wrote.
  fs::remove(out);
  ASSERT_TRUE(OpenDataFile(v, file, false));
  // The selected electrode has 11 spikes; the export must leave both the selection and that count
  // as they were.
  ovnb.SelElectrode = 2;
  RunMEAAnalysis(v, 0);
  ASSERT_EQ(ev.MEASpikeCount, 11);
  // Run twice: the first electrode starts the file anew each time.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(SaveMEASpikeTimes(v), 4);
    EXPECT_EQ(ovnb.SelElectrode, 2);
    EXPECT_EQ(ev.MEASpikeCount, 11);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    OvndExisting e;
    ASSERT_TRUE(ParseOvndForAppend(bytes, static_cast<int64_t>(bytes.size()), e));
    EXPECT_EQ(e.channels, 4);
    // The total 5 + 8 + 11 + 14 = 38 adds up the four electrodes' spikes; the same total on the
    // second run shows the file was rewritten rather than appended to.
    EXPECT_EQ(e.records, 5 + 8 + 11 + 14);
    EXPECT_TRUE(e.consistent);
  }
  EXPECT_TRUE(v.warnings.empty());
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

TEST_F(SpikeRunnersTest, MultiUnitPlateRunsTheWellAndWaitsForItsSpectra) {
  // Completions posted through this dispatcher are what repaint box 1 later; it is detached at the
  // end so later tests do not post into it.
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  SetCPUCount(4);
  cfg.CurrentTask = 3;
  cfg.LayoutMode = 3;
  const std::string plate = std::string(OVN_DATA_DIR) + "/plate1_DIV3_spike_list.csv";
  ASSERT_TRUE(OpenDataFile(v, plate, false)) << (v.warnings.empty() ? "" : v.warnings.front());
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  EXPECT_NE(v.evaluation.find(" Number of spikes in well: "), std::string::npos) << v.evaluation;
  WaitForWorkers();
  // Box 1 on the spectra (207): while their workers run the runner leaves
  // it to the completion, which repaints it once.
  tables.PlotCodeTable[2 * kPlotSlots] = 207;
  cfg.SDFDt = 1;  // ms: enough bins x electrodes for the spectrum workers
  v.repaints.clear();
  v.calcText.clear();
  RunMUAAnalysis(v, 0);
  // While ThreadedSDFBusy is 1, the runner writes no timing text and leaves box 1 unpainted.
  EXPECT_TRUE(v.calcText.empty());
  ASSERT_EQ(cfg.ThreadedSDFBusy, 1);
  EXPECT_GT(workers.RunningWorkers, 0);
  EXPECT_EQ(std::count(v.repaints.begin(), v.repaints.end(), 1), 0);
  WaitForWorkers();
  EXPECT_EQ(cfg.ThreadedSDFBusy, 0);
  // Once the workers finish, the timing text names the worker count in parentheses, and box 1 has
  // been repainted exactly once.
  EXPECT_NE(v.calcText.find("(" + std::to_string(workers.WorkerCount) + ")"), std::string::npos)
      << v.calcText;
  EXPECT_EQ(std::count(v.repaints.begin(), v.repaints.end(), 1), 1);
  SetGuiDispatcher(nullptr);
}

}  // namespace
}  // namespace ovn
