// The multi-unit runner of the window while the spectra of plot 207 run on
// workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "analysis/spt/spt_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"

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
  // Box 1 on the spectra (207): while their workers run the runner leaves
  // it to the completion, which repaints it once.
  tables.PlotCodeTable[2 * kPlotSlots] = 207;
  cfg.SDFDt = 1;  // ms: enough bins x electrodes for the spectrum workers
  v.repaints.clear();
  RunMUAAnalysis(v, 0);
  ASSERT_EQ(cfg.ThreadedSDFBusy, 1);
  EXPECT_GT(workers.RunningWorkers, 0);
  EXPECT_EQ(std::count(v.repaints.begin(), v.repaints.end(), 1), 0);
  WaitForWorkers();
  EXPECT_EQ(std::count(v.repaints.begin(), v.repaints.end(), 1), 1);
  SetGuiDispatcher(nullptr);
}

}  // namespace
}  // namespace ovn
