// The mEPSC runner of the window: opening a recording of task 2 prepares the
// trace and runs detection, measures and the threaded fits; the completion
// of the last fit worker shows the fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "support/abf_writer.h"

namespace ovn {
namespace {

using testing::FakeView;

const std::string kMepscFile = std::string(OVN_DATA_DIR) + "/File_axon_1.abf";

// A gap-free current recording of `samples` samples at 0.1 ms, flat at 0 pA.
std::string WriteFlatCurrent(int32_t samples, const char* name) {
  testing::SynthABF a;
  a.mode = 3;
  a.dataFormat = 1;
  a.intervalUs = 100;
  a.channels = {testing::SynthChannel{"Im", "pA"}};
  a.floatData.assign(samples, 0.0f);
  const std::vector<uint8_t> bytes = testing::WriteABF(a);
  const std::string path = std::string(OVN_TEST_OUT) + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

class MepscRunnerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  static void TearDownTestSuite() { ReleaseSampleStore(); }
  void SetUp() override {
    InitShared();
    ResetRecordingStore();
    ResetEventStore();
    ResetMepscFitState();
    InitPanelRecords();
    shell = ShellState{};
    cfg.CurrentTask = 2;
    cfg.LayoutMode = 1;
    cfg.MOutwardCurr = 1;  // the minis of File_axon_1.abf are outward
    SetGuiDispatcher(&dispatcher_);
    v.visibleBoxes = 4;
  }
  void TearDown() override {
    WaitForWorkers();
    SetGuiDispatcher(nullptr);
  }
  int Repaints(int panel) const {
    return static_cast<int>(std::count(v.repaints.begin(), v.repaints.end(), panel));
  }
  QueueDispatcher dispatcher_;
  FakeView v;
};

TEST_F(MepscRunnerTest, OpeningRunsTheChainAndTheLastFitWorkerShowsTheFits) {
  SetCPUCount(4);
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
  EXPECT_TRUE(v.warnings.empty());
  EXPECT_EQ(v.loadedSettings, std::vector<int>{2});
  EXPECT_GT(mepsc.MepscEventCount, 100);
  EXPECT_EQ(view.ZoomFirstItem, 0);
  EXPECT_EQ(view.ZoomLastItem, mepsc.MepscEventCount - 1);
  EXPECT_FALSE(v.evaluation.empty());
  EXPECT_EQ(v.displayText.rfind("Disp. [ms]:  ", 0), 0u) << v.displayText;
  EXPECT_EQ(v.corrText, "Corr.: 0");
  // Box 3 shows the decay time constant (code 105): only the completion
  // repaints it; the runner repaints the full panel and boxes 1, 2 and 4.
  ASSERT_EQ(tables.PlotCodeTable[8 + 2], 105);
  WaitForWorkers();
  EXPECT_EQ(workers.RunningWorkers, 0);
  EXPECT_GT(mepsc.MepscFitCount, 0);
  EXPECT_EQ(v.calcText.rfind("Calc. [ms]:  ", 0), 0u) << v.calcText;
  const std::string workerCount = "(" + std::to_string(workers.WorkerCount) + ")";
  EXPECT_NE(v.calcText.find(workerCount), std::string::npos) << v.calcText;
  for (int p : {kFullPanel, kZoomPanel, kSpikePanel, 1, 2, 3, 4}) EXPECT_GE(Repaints(p), 1) << p;
  EXPECT_EQ(Repaints(3), 1);
  EXPECT_EQ(std::count(v.statusLines.begin(), v.statusLines.end(), 3), 1);
  for (int p = 1; p <= kPanelCount; ++p) EXPECT_EQ(Panel(p).Autoscale, 1);
}

TEST_F(MepscRunnerTest, RunnerReturnsAtOnceWhileFitWorkersRun) {
  SetCPUCount(4);
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
  WaitForWorkers();
  ASSERT_GT(mepsc.MepscEventCount, 0);
  // Workers of a fitting run still going: nothing but the autoscale marks.
  ASSERT_TRUE(FitMepscEventsWith(2, MepscFitThreadDone));
  ASSERT_GT(workers.RunningWorkers, 0);
  v.repaints.clear();
  v.evaluation.clear();
  for (int p = 1; p <= kPanelCount; ++p) Panel(p).Autoscale = 0;
  RunMEPSCAnalysis(v);
  EXPECT_EQ(mepsc.MepscFitCount, 0);
  EXPECT_TRUE(v.repaints.empty());
  EXPECT_TRUE(v.evaluation.empty());
  EXPECT_EQ(Panel(kSpikePanel).Autoscale, 1);
  WaitForWorkers();
  EXPECT_GT(mepsc.MepscFitCount, 0);
}

TEST_F(MepscRunnerTest, ATraceShorterThanTwoSecondsIsRefusedSilently) {
  struct Case {
    int32_t samples;
    bool loaded;
  } cases[] = {{19'900, false}, {25'000, true}};
  for (const Case& k : cases) {
    v = FakeView{};
    v.visibleBoxes = 4;
    const std::string path = WriteFlatCurrent(k.samples, "mepsc_runner_flat.abf");
    EXPECT_EQ(OpenDataFile(v, path, false), k.loaded) << k.samples;
    EXPECT_EQ(rec.DataLoaded, k.loaded ? 1 : 0);
    EXPECT_TRUE(v.warnings.empty());
    EXPECT_EQ(!v.evaluation.empty(), k.loaded);
    EXPECT_EQ(v.sendEnabled, k.loaded);
    WaitForWorkers();
  }
}

TEST_F(MepscRunnerTest, FilterGoFiltersAndRerunsOnlyWithAUsableFrequency) {
  FakeView idle;
  EXPECT_FALSE(MepscFilterGo(idle));  // no recording
  SetCPUCount(2);
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
  WaitForWorkers();
  cfg.MSmoothOrder = 3;
  for (float hz : {0.4f, 4000.5f}) {
    cfg.MFilterFreq = hz;
    v.repaints.clear();
    EXPECT_FALSE(MepscFilterGo(v)) << hz;
    EXPECT_TRUE(v.repaints.empty());
    EXPECT_EQ(cfg.MSmoothOrder, 3);
  }
  cfg.MFilterFreq = 500;
  cfg.MFilterHP = 0;
  v.calcText.clear();
  v.evaluation.clear();
  ASSERT_TRUE(MepscFilterGo(v));
  EXPECT_EQ(cfg.MSmoothOrder, 0);
  EXPECT_FALSE(v.calcText.empty());
  EXPECT_FALSE(v.evaluation.empty());
  // The edges the kernel cannot reach take the first and last filtered sample.
  EXPECT_EQ(rec.ImWork[0], rec.ImWork[640]);
  EXPECT_EQ(rec.ImWork[rec.TraceLength - 1], rec.ImWork[rec.TraceLength - 641]);
  WaitForWorkers();
  EXPECT_GT(mepsc.MepscEventCount, 0);
}

}  // namespace
}  // namespace ovn
