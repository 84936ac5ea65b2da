// The spike-train and MEA pages share the intraburst interval. An MEA
// recording whose analysis settings file holds 0.300 sets it for both
// pages: after the switch to the spike-train task its page shows 0.300, a
// train sent there gives the row a fresh start with 0.300 typed gives,
// typing the value shown again changes nothing, and the close writes the
// value shown. The window is driven by clicks and keys only. Pictures
// shared_settings_spt_page.png and shared_settings_spt_sent.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_snapshot.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "support/mea_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

constexpr int kSpTTab = 2, kMEATab = 4;

// Ten groups of 5 spikes, one every 3 s: tight ones (10 ms apart) and loose
// ones (0.4 s apart) in turn, so that an intraburst interval of 0.5 s finds
// ten bursts and one of 0.3 s five.
fs::path WriteTrain(const fs::path& dir) {
  fs::create_directories(dir);
  std::string text;
  for (int g = 0; g < 10; ++g)
    for (int k = 0; k < 5; ++k)
      text += std::to_string(1 + 3 * g + k * (g % 2 ? 0.4 : 0.01)) + "\r\n";
  std::ofstream(dir / "train.asc", std::ios::binary) << text;
  return dir / "train.asc";
}

// One MEA electrode, 2 s at 10 kHz, with 20 downward spikes.
fs::path WriteElectrode(const fs::path& dir) {
  std::vector<float> trace(20'000);
  for (size_t i = 0; i < trace.size(); ++i)
    trace[i] = static_cast<float>(((static_cast<int>(i) * 7919) % 13 - 6) * 0.5);
  for (int k = 0; k < 20; ++k)
    for (int j = 0; j < 5; ++j) trace[500 + k * 950 + j] = -80.0f;
  return ovn::testing::WriteOneElectrode(dir, trace);
}

class SharedSettingsWindowTest : public apptest::FreshStartTest {
 protected:
  QString Shown(Tmainform& w, const char* edit) {
    auto* e = w.findChild<QLineEdit*>(edit);
    EXPECT_NE(e, nullptr) << edit;
    return e ? e->text() : QString();
  }
  // Opens `file` in `tab`; it must load.
  void OpenFile(Tmainform& w, int tab, const fs::path& file) {
    Open(w, tab, file.string());
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    ASSERT_EQ(rec.DataLoaded, 1) << file;
  }
  // Send into the task's CSV table; the table's rows.
  std::vector<Row> SendRows(Tmainform& w, const fs::path& table, Row& header) {
    ChooseOutput(w, 1);
    Send(w);
    return apptest::CsvRows(table, &header);
  }
  static std::string Burst(const Row& header, const Row& row) {
    const auto at = std::find(header.begin(), header.end(), "BurstNum");
    const size_t c = static_cast<size_t>(at - header.begin());
    return at == header.end() || c >= row.size() ? std::string("none") : row[c];
  }
  // The value of `key` in the settings file the close wrote.
  std::string Written(const std::string& key) {
    std::ifstream in(dataHome_ / "Ovantrellium" / "Ovantrellium.ini", std::ios::binary);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(key + "=", 0) == 0) {
        if (line.back() == '\r') line.pop_back();
        return line.substr(key.size() + 1);
      }
    return {};
  }
};

TEST_F(SharedSettingsWindowTest, AnMEASettingsFileSetsTheIntraburstIntervalTheSpikeTrainPageSends) {
  const fs::path files = dataHome_ / "recordings";
  const fs::path electrode = WriteElectrode(files);

  // The MEA recording gets an analysis settings file that holds 0.300 while
  // the settings file keeps 0.500.
  {
    auto w = StartWindow(prompts_);
    OpenFile(*w, kMEATab, electrode);
    Type(*w, "ed_meamaxintraburst", "0.3");
    // Opening it again writes its analysis settings file first; the switch
    // then unloads it without writing.
    OpenFile(*w, kMEATab, electrode);
    ClickTab(*w, kSpTTab);
    EXPECT_EQ(Shown(*w, "ed_sptmaxintraburst"), "0.30");  // as its file gives it
    Type(*w, "ed_sptmaxintraburst", "0.5");
  }
  ASSERT_TRUE(fs::exists(dataHome_ / "Ovantrellium" / "Data MEA" / "electrode.ovnb.DAT"));
  ASSERT_EQ(Written("MaxIntraB"), "0.500");

  // The next start: the MEA file's 0.300 reaches the spike-train page (both
  // files give the interval two decimals).
  StartAfresh();
  const fs::path train = WriteTrain(files / "shown");
  Row header;
  std::vector<Row> rows;
  {
    auto w = StartWindow(prompts_);
    EXPECT_EQ(Shown(*w, "ed_sptmaxintraburst"), "0.50");
    EXPECT_EQ(Shown(*w, "ed_meamaxintraburst"), "0.50");
    OpenFile(*w, kMEATab, electrode);
    EXPECT_EQ(Shown(*w, "ed_meamaxintraburst"), "0.30");
    ClickTab(*w, kSpTTab);
    EXPECT_EQ(Shown(*w, "ed_sptmaxintraburst"), "0.30");
    SaveGrab(w.get(), "shared_settings_spt_page.png");
    OpenFile(*w, kSpTTab, train);
    EXPECT_EQ(Shown(*w, "ed_sptmaxintraburst"), "0.30");
    rows = SendRows(*w, files / "shown" / "OVn_Params_SpT.csv", header);
    ASSERT_EQ(rows.size(), 1u);
    SaveGrab(w.get(), "shared_settings_spt_sent.png");
    // Typing the value the page shows again changes nothing.
    const std::string shown = Shown(*w, "ed_sptmaxintraburst").toStdString();
    Type(*w, "ed_sptmaxintraburst", shown.c_str());
    rows = SendRows(*w, files / "shown" / "OVn_Params_SpT.csv", header);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], rows[0]);
  }
  // The close writes the value shown and in force.
  EXPECT_EQ(Written("MaxIntraB"), "0.300");

  // A fresh start with 0.300 typed sends the same row for the same train.
  const fs::path home = dataHome_;
  dataHome_ = home / "fresh";
  fs::create_directories(dataHome_);
  setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
  StartAfresh();
  const fs::path again = WriteTrain(files / "typed");
  Row freshHeader;
  std::vector<Row> fresh;
  {
    auto w = StartWindow(prompts_);
    ClickTab(*w, kSpTTab);
    Type(*w, "ed_sptmaxintraburst", "0.300");
    OpenFile(*w, kSpTTab, again);
    fresh = SendRows(*w, files / "typed" / "OVn_Params_SpT.csv", freshHeader);
    ASSERT_EQ(fresh.size(), 1u);
    // The 0.500 the page used to show gives another burst count.
    Type(*w, "ed_sptmaxintraburst", "0.5");
    fresh = SendRows(*w, files / "typed" / "OVn_Params_SpT.csv", freshHeader);
    ASSERT_EQ(fresh.size(), 2u);
  }
  dataHome_ = home;
  setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
  EXPECT_EQ(freshHeader, header);
  EXPECT_EQ(rows[0], fresh[0]);
  double shownCount = 0, wideCount = 0;
  ASSERT_TRUE(ParseDouble(Burst(header, rows[0]), shownCount));
  ASSERT_TRUE(ParseDouble(Burst(header, fresh[1]), wideCount));
  EXPECT_GT(shownCount, 0);
  EXPECT_GT(wideCount, shownCount);
}

}  // namespace
}  // namespace ovn
