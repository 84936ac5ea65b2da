// The rows a batch run writes for the recordings whose open leaves work on
// worker threads (the fits of the minis, the spectra of a multi-unit well):
// each equals, column by column, the row of the Send by hand once that work
// has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "results/results_host.h"
#include "results/results_test_util.h"
#include "results/send.h"
#include "shell/fake_view.h"
#include "shell/navigation.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "support/mini_abf.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

// The data rows of a CSV parameter table (after the names and units lines).
std::vector<Row> TableRows(const fs::path& table) {
  std::ifstream in(table, std::ios::binary);
  std::vector<Row> rows;
  int after = -1;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (after < 0) {
      if (line.rfind("Filename,", 0) == 0) after = 0;
      continue;
    }
    if (++after < 2 || line.empty()) continue;
    Row cells;
    std::stringstream cellsOf(line);
    for (std::string c; std::getline(cellsOf, c, ',');) cells.push_back(c);
    rows.push_back(cells);
  }
  return rows;
}

class BatchRowsTest : public testing::DispatchedShellTest {
 protected:
  void SetUp() override {
    DispatchedShellTest::SetUp();
    root_ = UseOwnDataFolder("shell-batch-rows-");
    cpus_ = workers.CPUCount;
    SetCPUCount(2);  // the smallest machine whose opens start workers
    SetResultsHost(&host_);
    cfg.LoadSettings = 0;  // each recording finds its own threshold
    cfg.SaveRes = 1;       // CSV
  }
  void TearDown() override {
    DispatchedShellTest::TearDown();
    SetResultsHost(nullptr);
    SetCPUCount(cpus_);
    fs::remove_all(root_);
  }

  struct Run {
    std::vector<Row> hand, batch;
    std::vector<int> runningAtSend;  // workers still running at each batch Send
  };
  // Sends `files` by hand (each once the work of its open has ended), then
  // runs the batch list of the same files; the rows each wrote into `table`.
  // `started` tells whether the open of each file left workers running.
  Run SendByHandThenBatch(const std::vector<fs::path>& files, const std::string& table,
                          const std::function<void()>& beforeOpen = {}) {
    Run r;
    for (const fs::path& f : files) {
      if (beforeOpen) beforeOpen();
      EXPECT_TRUE(OpenDataFile(v, f, false)) << f;
      EXPECT_GT(workers.RunningWorkers, 0) << f << ": the open started no worker";
      WaitForWorkers();
      EXPECT_GT(SendResults(), 0) << f;
    }
    const fs::path written = files.front().parent_path() / table;
    r.hand = TableRows(written);
    fs::rename(written, root_ / ("hand-" + table));
    std::string list = "** Ovantrellium 23.9.01\r\n";
    for (const fs::path& f : files)
      list += " " + std::to_string(cfg.CurrentTask) + " 2020-03-02 10:00:00 " + f.string() + "\r\n";
    std::ofstream(root_ / "Ovantrellium.flst", std::ios::binary) << list;
    v.onSend = [&] {
      r.runningAtSend.push_back(workers.RunningWorkers);
      EXPECT_GT(SendResults(), 0);
    };
    EXPECT_EQ(RunBatch(v), static_cast<int>(files.size()));
    v.onSend = nullptr;
    WaitForWorkers();
    r.batch = TableRows(written);
    EXPECT_TRUE(v.warnings.empty()) << v.warnings.front();
    EXPECT_TRUE(host_.messages.empty()) << host_.messages.front();
    return r;
  }

  static void ExpectSameRows(const Run& r, size_t rows) {
    ASSERT_EQ(r.hand.size(), rows);
    ASSERT_EQ(r.batch.size(), rows);
    for (size_t i = 0; i < rows; ++i) {
      SCOPED_TRACE(r.hand[i].front());
      ASSERT_EQ(r.batch[i].size(), r.hand[i].size());
      for (size_t c = 0; c < r.hand[i].size(); ++c)
        EXPECT_EQ(r.batch[i][c], r.hand[i][c]) << "column " << c + 1;
    }
    EXPECT_EQ(r.runningAtSend, std::vector<int>(r.runningAtSend.size(), 0));
  }

  fs::path root_;
  testing::FakeView v;
  testutil::FakeHost host_;
  int32_t cpus_ = 1;
};

// Two recordings of some 2,000 minis each, decaying with 4 and
// 8 ms: the open leaves their fits on workers. Each batch row holds the
// recording's own fits and time constants, as its Send by hand does.
TEST_F(BatchRowsTest, MiniRowsHoldTheRecordingsOwnFits) {
  cfg.CurrentTask = 2;
  cfg.LayoutMode = 1;
  const std::vector<fs::path> files = {testing::SaveMiniABF(root_ / "minis_a.abf", 0.004, 41),
                                       testing::SaveMiniABF(root_ / "minis_b.abf", 0.008, 42)};
  const Run r = SendByHandThenBatch(files, "OVn_Params_mEPSC.csv");
  EXPECT_GT(mepsc.MepscEventCount, kFitChunkEvents);
  EXPECT_GT(mepsc.MepscFitCount, kFitChunkEvents / 2);
  ExpectSameRows(r, 2);
}

// Spike lists of a plate in the spike-train task, their well A1 shown with
// the spectra of the spike density (1 ms bins, enough for their workers):
// every electrode row of the batch equals the row sent by hand.
TEST_F(BatchRowsTest, MultiUnitRowsAreSentOnceTheSpectraHaveEnded) {
  cfg.CurrentTask = 3;
  cfg.LayoutMode = 3;
  // The open shows well A1: the plate's busiest well (D2) and A1 swap names,
  // and in the second file B3 takes A1's place.
  std::vector<fs::path> files;
  for (const char* busy : {"D2_", "B3_"}) {
    std::ifstream in(fs::path(OVN_DATA_DIR) / "plate1_DIV3_spike_list.csv", std::ios::binary);
    files.push_back(root_ / (std::string("plate_") + busy + "spike_list.csv"));
    std::ofstream out(files.back(), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      for (const auto& [from, to] :
           {std::pair<std::string, std::string>{busy, "A1_"}, {"A1_", busy}})
        if (const size_t at = line.find("," + from); at != std::string::npos) {
          line.replace(at + 1, from.size(), to);
          break;
        }
      out << line << "\n";
    }
  }
  const Run r = SendByHandThenBatch(files, "OVn_Params_MUA.csv", [] {
    tables.PlotCodeTable[2 * kPlotSlots] = 207;
    cfg.SDFDt = 1;
  });
  ASSERT_FALSE(r.hand.empty());
  ExpectSameRows(r, r.hand.size());
}

}  // namespace
}  // namespace ovn
