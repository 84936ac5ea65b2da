// The multi-unit runner of the window while the spectra of plot 207 run on
// workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "shell/zoom_commands.h"

namespace ovn {
namespace {

class MultiUnitRunnerTest : public testing::ShellStoreTest {
 protected:
  void SetUp() override {
    ShellStoreTest::SetUp();
    ResetSpTStore();
    v.visibleBoxes = 4;
  }
  testing::FakeView v;
};

TEST_F(MultiUnitRunnerTest, PlateWellWaitsForItsSpectraWorkers) {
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
  // Box 1 on the spectra (207): while their workers run the runner paints
  // it without a spectrum (no amplitude of the well or window before is
  // left in the store), and the completion once more with them.
  tables.PlotCodeTable[2 * kPlotSlots] = 207;
  cfg.SDFDt = 1;  // ms: enough bins x electrodes for the spectrum workers
  v.repaints.clear();
  RunMUAAnalysis(v, 0);
  ASSERT_EQ(cfg.ThreadedSDFBusy, 1);
  EXPECT_GT(workers.RunningWorkers, 0);
  EXPECT_EQ(std::count(v.repaints.begin(), v.repaints.end(), 1), 1);
  for (int e = 0; e < MUAElectrodesInUse(); ++e)
    EXPECT_EQ(mua.MUASpectra[e][kMUASpectrumFreqs], 0.0f) << e;
  // The runner showed its calculation time; the completion writes none.
  EXPECT_EQ(v.calcText.rfind("Calc. [ms]:  ", 0), 0u);
  v.calcText.clear();
  WaitForWorkers();
  EXPECT_EQ(std::count(v.repaints.begin(), v.repaints.end(), 1), 2);
  EXPECT_EQ(v.calcText, "");
  SetGuiDispatcher(nullptr);
}

// The well's spikes in the evaluation; those of sections 10 .. 30 s left
// out, counted here from the plate's lists.
int64_t WellSpikes(int well, float a, float b) {
  int64_t n = 0;
  for (int e = 0; e < MEAElectrodesPerWell(rec.PlateWells); ++e) {
    const int32_t* c = MEASpikeCountRef(rec.PlateWells, well, e, 0);
    const float* t = rec.TraceStore + MEASpikeIndex(rec.PlateWells, well, e, 0, 0);
    for (int32_t i = 0; c && i < *c; ++i) n += t[i] >= a && t[i] <= b ? 0 : 1;
  }
  return n;
}

// "Ignore the selected range" in the multi-unit view leaves the spikes of
// the range out of the well's count; clearing the sections brings them back.
TEST_F(MultiUnitRunnerTest, IgnoredRangeLeavesItsSpikesOutOfTheWell) {
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  cfg.CurrentTask = 3;
  cfg.LayoutMode = 3;
  const std::string plate = std::string(OVN_DATA_DIR) + "/plate1_DIV3_spike_list.csv";
  ASSERT_TRUE(OpenDataFile(v, plate, false)) << (v.warnings.empty() ? "" : v.warnings.front());
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  WaitForWorkers();
  const int well = 25;  // the busiest well
  rec.CurrentWell = well;
  RunMUAAnalysis(v, 0);
  WaitForWorkers();
  auto shown = [&](int64_t n) {
    return v.evaluation.find(" Number of spikes in well: " + std::to_string(n) + "\r\n") !=
           std::string::npos;
  };
  const int64_t all = WellSpikes(well, 1, 0), kept = WellSpikes(well, 10, 30);
  ASSERT_GT(all, kept);
  EXPECT_TRUE(shown(all)) << v.evaluation;
  ZoomMenuCommand(v, ZoomCommand::ShowCursors);
  panels.CursorTime[0] = 30;
  panels.CursorTime[1] = 10;
  ZoomMenuCommand(v, ZoomCommand::IgnoreRange);
  WaitForWorkers();
  ASSERT_EQ(view.IgnoredCount, 1);
  EXPECT_TRUE(shown(kept)) << v.evaluation;
  ZoomMenuCommand(v, ZoomCommand::ClearIgnored);
  WaitForWorkers();
  EXPECT_TRUE(shown(all)) << v.evaluation;
  SetGuiDispatcher(nullptr);
}

}  // namespace
}  // namespace ovn
