// A spike train opened after another in the spike-train task: its boxes and
// its row count only the spikes and bursts it holds, whatever the train
// before left in the spike and burst arrays and in the window's ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "results/results_test_util.h"
#include "results/send.h"
#include "results/statistics.h"
#include "shell/fake_view.h"
#include "shell/navigation.h"
#include "support/abf_writer.h"
#include "support/spike_train_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// A spike-time list of four bursts of 5..12 spikes and background spikes.
fs::path WriteBurstyList(const fs::path& dir) {
  const testing::BurstyTrain train = testing::MakeBurstyTrain(4, 7);
  std::ofstream out(dir / "bursty.asc", std::ios::binary);
  for (const float t : train.times) {
    char line[32];
    std::snprintf(line, sizeof line, "%.6f\r\n", static_cast<double>(t));
    out << line;
  }
  return dir / "bursty.asc";
}

// A spike-time list of `n` spikes 0.5 s apart: no burst.
fs::path WriteRegularList(const fs::path& dir, int n) {
  std::ofstream out(dir / "regular.asc", std::ios::binary);
  for (int k = 1; k <= n; ++k) out << 0.5 * k << "\r\n";
  return dir / "regular.asc";
}

// 10 s of a membrane potential at -65 mV sampled at 10 kHz: no spike.
fs::path WriteFlatTrace(const fs::path& dir) {
  testing::SynthABF a;
  a.mode = 3;
  a.dataFormat = 1;
  a.intervalUs = 100;
  a.channels = {testing::SynthChannel{"Vm", "mV"}};
  a.floatData.assign(100'000, -65.0f);
  return fs::path(testing::SaveABF(a, (dir / "flat.abf").string()));
}

// The last row of the CSV table `file`, by column name.
std::map<std::string, std::string> LastRow(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> names, last;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string c; std::getline(s, c, ',');) cells.push_back(c);
    if (!cells.empty() && cells[0] == "Filename")
      names = cells;
    else if (!line.empty())
      last = cells;
  }
  std::map<std::string, std::string> row;
  for (size_t k = 0; k < names.size() && k < last.size(); ++k) row[names[k]] = last[k];
  return row;
}

class TrainSwitchTest : public testing::DispatchedShellTest {
 protected:
  void SetUp() override {
    DispatchedShellTest::SetUp();
    dir_ = UseOwnDataFolder("shell-train-switch-");
    cfg.LoadSettings = 0;
    cfg.SaveSettings = 0;
    cfg.SaveRes = 1;  // CSV
    cfg.CurrentTask = 3;
  }
  void TearDown() override {
    DispatchedShellTest::TearDown();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  testing::FakeView v;
  testutil::FakeHost host_;
};

// fault: a train without spikes opened after a train of four bursts showed
// one spike in its 10 s (0.100 Hz) and the earlier train's bursts (cycle
// up to 5.75 s, 10 spikes and 161.3 Hz in a burst), and its row counted
// 1 spike and 4 bursts: the window finder leaves the spike range at 0..0
// and the burst range as the train before left it.
TEST_F(TrainSwitchTest, ATrainCountsOnlyItsOwnSpikesAndBursts) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> second;
    int spikes;
  };
  const Case cases[] = {
      {"sampled trace without spikes", WriteFlatTrace, 0},
      {"spike-time list without bursts", [](const fs::path& d) { return WriteRegularList(d, 8); },
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / c.name;
    fs::create_directories(folder);
    ASSERT_TRUE(OpenDataFile(v, WriteBurstyList(folder), false));
    ASSERT_EQ(spt.BurstCount, 4);
    ASSERT_GT(stats.SpTStats.BurstSpikes.Max, 4.0f);
    ASSERT_TRUE(OpenDataFile(v, c.second(folder), false))
        << (v.warnings.empty() ? "" : v.warnings[0]);
    // What the boxes and status lines show.
    const SpTStatsRecord& s = stats.SpTStats;
    const StatEntry* bursts[] = {&s.BurstCycle, &s.BurstDuration, &s.BurstRate, &s.BurstSpikes,
                                 &s.BurstSI};
    for (const StatEntry* e : bursts) {
      EXPECT_EQ(e->Max, 0.0f);
      EXPECT_EQ(e->Mean, 0.0f);
      EXPECT_EQ(e->Median, 0.0f);
    }
    if (c.spikes == 0) {
      EXPECT_EQ(s.Freq, 0.0f);
      EXPECT_EQ(s.ISI.Max, 0.0f);
    }
    // The row the Send writes.
    ASSERT_GT(SendResults(), 0);
    auto row = LastRow(folder / "OVn_Params_SpT.csv");
    EXPECT_EQ(row["SpNum"], std::to_string(c.spikes));
    EXPECT_EQ(row["BurstNum"], "0");
    for (const char* column : {"BCPMean", "BLMean", "BSpNMean", "BFrMean", "BrsMean"})
      EXPECT_EQ(std::stod(row[column]), 0.0) << column;
    EXPECT_TRUE(host_.messages.empty()) << host_.messages.front();
  }
}

}  // namespace
}  // namespace ovn
