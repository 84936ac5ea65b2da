// A batch run in the mini task sends each recording as the user's Send does
// once its fits have ended: two made recordings with more events than one
// worker fits, sent by hand (open, Send) after one start of the program and
// by "Run batch analysis" after another, give the same rows of the CSV
// table, column by column. The window is driven by clicks, keys and menus
// only.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_snapshot.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "support/mini_abf.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

constexpr int kMepscTab = 1;

class BatchRowsWindowTest : public apptest::FreshStartTest {
 protected:
  void SetUp() override {
    FreshStartTest::SetUp();
    cpus_ = workers.CPUCount;
    folder_ = fs::path(OVN_TEST_WORK) / "recordings-batch-rows-window";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    files_ = {testing::SaveMiniABF(folder_ / "minis_a.abf", 0.004, 41),
              testing::SaveMiniABF(folder_ / "minis_b.abf", 0.008, 42)};
  }
  void TearDown() override {
    WaitForWorkers();
    SetCPUCount(cpus_);
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
    FreshStartTest::TearDown();
  }

  // A start of the program with a data folder of its own on a machine of
  // two CPUs (the fits of a minute of minis run on two workers), on the
  // mini tab with "Results saved into:" CSV; `act` works in the window.
  template <typename Act>
  void Start(const char* run, Act act) {
    const fs::path home = dataHome_ / run;
    fs::remove_all(home);
    fs::create_directories(home / "Ovantrellium");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    StartAfresh();
    prompts_ = apptest::ScriptedPrompts{};
    auto w = StartWindow(prompts_);
    SetCPUCount(2);
    ClickTab(*w, kMepscTab);
    ChooseOutput(*w, 1);
    act(*w, home);
    WaitForWorkers();
    QApplication::processEvents();
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  }

  int32_t cpus_ = 1;
  fs::path folder_;
  std::vector<fs::path> files_;
};

TEST_F(BatchRowsWindowTest, BatchMiniRowsEqualTheSendsByHand) {
  const fs::path table = folder_ / "OVn_Params_mEPSC.csv";
  Row header;
  Start("by-hand", [&](Tmainform& w, const fs::path&) {
    for (const fs::path& f : files_) {
      Open(w, kMepscTab, f.string());
      ASSERT_EQ(rec.DataLoaded, 1) << f;
      ASSERT_GT(mepsc.MepscEventCount, 800) << f;  // fitted on workers
      Send(w);
    }
  });
  const std::vector<Row> hand = apptest::CsvRows(table, &header);
  fs::rename(table, folder_ / "by-hand.csv");
  Start("batch", [&](Tmainform& w, const fs::path& home) {
    std::string list = "** Ovantrellium 23.9.01\r\n";
    for (const fs::path& f : files_) list += " 2 2020-03-02 10:00:00 " + f.string() + "\r\n";
    std::ofstream(home / "Ovantrellium" / "Ovantrellium.flst", std::ios::binary) << list;
    w.m_runbatch->trigger();
    SaveGrab(&w, "batch_rows_after_batch.png");
  });
  const std::vector<Row> batch = apptest::CsvRows(table);
  ASSERT_EQ(hand.size(), 2u);
  ASSERT_EQ(batch.size(), 2u);
  for (size_t i = 0; i < hand.size(); ++i) {
    SCOPED_TRACE(hand[i].front());
    ASSERT_EQ(batch[i].size(), hand[i].size());
    for (size_t c = 0; c < hand[i].size(); ++c)
      EXPECT_EQ(batch[i][c], hand[i][c]) << (c < header.size() ? header[c] : "column");
  }
}

}  // namespace
}  // namespace ovn
