// A seeded journey through the five tasks of the real main window,
// offscreen, as a user makes it: opens of I-V, mEPSC, spike-train (one
// train and a plate list), voltage-clamp and MEA recordings and of files the
// task refuses, task switches, Sends and Dels, in an order drawn from a
// fixed seed (printed). After every open the window shows what a fresh start
// that opens the same recording shows: every label, status line, check box,
// edit, combo box, enabled, shown and checked state of the controls and
// menu items, the evaluation text and the pictures of the seven panels.
// After every Del the workbook holds exactly the rows sent to it and not
// deleted. Picture journey_<seed>.png: the window at the end of a journey.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_snapshot.h"
#include "app/window_test_support.h"
#include "foundation/threads.h"
#include "support/mea_synth.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using apptest::WindowView;

constexpr int kSteps = 90;  // drawn; a Send or Del that the window does not offer is skipped
const std::string kCaption = "Ovantrellium 23.9.01 * ";

struct PoolFile {
  int tab;           // settings tab of the task that opens it
  const char* name;  // in the journey's folder
};

// Every name is unique in the workbook's rows: none is part of another.
const PoolFile kPool[] = {
    {0, "j_iv_steps.abf"},    {0, "j_iv_steps2.abf"},  {0, "j_iv_gapfree.abf"},
    {1, "j_mepsc_short.abf"}, {1, "j_mepsc_nA.abf"},   {1, "j_mepsc_16ch.abf"},
    {2, "j_train.asc"},       {2, "j_plate.csv"},      {2, "j_four.asc"},
    {2, "j_unknown.csv"},     {3, "j_vc_leak.ddf"},    {3, "j_vc_noleak.ddf"},
    {3, "j_vc_nosteps.ddf"},  {4, "j_mea_plate.ovnb"}, {4, "j_mea_bad.ovnb"},
};

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

void WriteVC(const fs::path& p, bool leak, bool steps) {
  vcsynth::Protocol protocol;
  protocol.seed = 9;
  vcsynth::Recording r = vcsynth::Make(protocol, vcsynth::Cell{});
  for (float& s : r.stim)
    if ((!leak && s == 3.0f) || !steps) s = 0.0f;
  WriteBytes(p, vcsynth::MakeDDF(protocol, r));
}

// The rows of the workbook that name a recording of the journey, as
// "sheet: name", sheet by sheet and row by row, read back with openpyxl.
std::vector<std::string> WorkbookRows(const fs::path& book) {
  const std::string script =
      "import sys, openpyxl\n"
      "for k, ws in enumerate(openpyxl.load_workbook(sys.argv[1]).worksheets):\n"
      "    for row in ws.iter_rows(values_only=True):\n"
      "        names = [v for v in row if isinstance(v, str) and v.startswith('j_')]\n"
      "        if names: print(f'{k + 1}: {names[0]}')\n";
  const fs::path py = book.parent_path() / "rows.py";
  WriteBytes(py, script);
  const std::string command = "/usr/bin/python3 '" + py.string() + "' '" + book.string() + "'";
  std::vector<std::string> rows;
  FILE* out = popen(command.c_str(), "r");
  EXPECT_NE(out, nullptr) << command;
  if (!out) return rows;
  char line[1024];
  while (std::fgets(line, sizeof line, out)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    rows.push_back(s);
  }
  EXPECT_EQ(pclose(out), 0) << command;
  return rows;
}

// The rows a workbook holds after `sent` (rows in the order they were
// sent): sheet by sheet, each sheet's rows in the order sent.
std::vector<std::string> InSheetOrder(std::vector<std::string> sent) {
  std::stable_sort(sent.begin(), sent.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find(':')) < b.substr(0, b.find(':'));
  });
  return sent;
}

class JourneyWindowTest : public apptest::FreshStartTest {
 protected:
  void SetUp() override {
    FreshStartTest::SetUp();
    folder_ = dataHome_ / "journey";
    fs::create_directories(folder_);
    auto copy = [&](const char* from, const char* to) {
      fs::copy_file(Recording(from), folder_ / to);
    };
    copy("2020_03_02_0000.abf", "j_iv_steps.abf");
    copy("18702001-step.abf", "j_iv_steps2.abf");
    copy("2020_07_29_0062.abf", "j_iv_gapfree.abf");
    copy("2020_07_29_0062.abf", "j_mepsc_short.abf");
    copy("18425108.abf", "j_mepsc_nA.abf");
    copy("test_0001.abf", "j_mepsc_16ch.abf");
    copy("plate1_DIV3_spike_list.csv", "j_plate.csv");
    std::string train, four;
    for (int k = 1; k <= 40; ++k) train += std::to_string(0.25 * k) + "\r\n";
    for (int k = 1; k <= 4; ++k) four += std::to_string(0.5 * k) + "\r\n";
    WriteBytes(folder_ / "j_train.asc", train);
    WriteBytes(folder_ / "j_four.asc", four);
    WriteBytes(folder_ / "j_unknown.csv", "a,b,c\r\n1,2,3\r\n");
    WriteVC(folder_ / "j_vc_leak.ddf", true, true);
    WriteVC(folder_ / "j_vc_noleak.ddf", false, true);
    WriteVC(folder_ / "j_vc_nosteps.ddf", true, false);
    fs::rename(testing::WriteRunnerPlate(folder_), folder_ / "j_mea_plate.ovnb");
    WriteBytes(folder_ / "j_mea_bad.ovnb", "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\n");
  }

  // Controls left out of the comparison with a fresh start, besides the
  // timings and the recent files: "Del", which belongs to the workbook
  // session (a fresh start has sent nothing).
  static std::set<std::string> Skip() {
    std::set<std::string> skip = apptest::SnapshotTimingAndHistory();
    skip.insert("but_delrow");
    return skip;
  }

  void RunJourney(uint32_t seed);

  fs::path folder_;
  std::map<std::string, WindowView> fresh_;
};

void JourneyWindowTest::RunJourney(uint32_t seed) {
  std::printf("journey seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  // Each journey starts as a new program: no settings file, no analysis
  // settings files, no workbook.
  fs::remove_all(dataHome_ / "Ovantrellium");
  for (const auto& e : fs::directory_iterator(folder_))
    if (e.path().extension() == ".xlsx") fs::remove(e.path());
  StartAfresh();
  std::mt19937 rng(seed);
  std::map<fs::path, std::vector<std::string>> books;  // rows sent and not deleted
  fs::path book;           // the workbook of the last Send that wrote a row
  bool sendWrote = false;  // whether the last Send wrote a row
  std::string log;
  auto w = StartWindow(prompts_);
  for (int step = 1; step <= kSteps; ++step) {
    const uint32_t r = rng() % 100;
    if (r < 40) {
      // Mostly a file of the task in view, so that Sends and Dels meet
      // within one workbook session; else one of any task.
      std::vector<const PoolFile*> files;
      const bool sameTask = rng() % 10 < 7;
      for (const PoolFile& f : kPool)
        if (!sameTask || f.tab == w->tab_settings->currentIndex()) files.push_back(&f);
      const PoolFile& f = *files[rng() % files.size()];
      log += " open " + std::string(f.name);
      Open(*w, f.tab, (folder_ / f.name).string());
      const std::set<std::string> skip = Skip();
      WindowView got = apptest::TakeView(*w, skip);
      WindowView fresh = fresh_.at(f.name);
      for (const std::string& k : skip) fresh.snapshot.items.erase(k);
      // The noise level of the mEPSC detection is a setting: a file that is
      // refused leaves the estimate of the last recording prepared.
      if (fresh.snapshot.items["caption"] == kCaption)
        for (WindowView* v : {&got, &fresh}) v->snapshot.items.erase("ed_mepscestimnoise");
      EXPECT_EQ(apptest::Differences(got.snapshot, fresh.snapshot), "")
          << "step " << step << ":" << log;
      EXPECT_EQ(apptest::PanelsThatDiffer(got, fresh), "") << "step " << step << ":" << log;
    } else if (r < 48) {
      const int tab = static_cast<int>(rng() % 5);
      log += " tab " + std::to_string(tab);
      if (w->tab_settings->currentIndex() != tab) ClickTab(*w, tab);
    } else if (r < 74) {
      if (!w->but_saveres->isEnabled()) continue;
      log += " send";
      QTest::mouseClick(w->but_saveres, Qt::LeftButton);
      QApplication::processEvents();
      const QString text = w->memo_evaluation->toPlainText();
      const QString mark = "Results written to ";
      const int at = text.lastIndexOf(mark);
      const std::string name = w->windowTitle().toStdString().substr(kCaption.size());
      if (at < 0) {
        // Nothing written: only a plate well without active electrodes.
        EXPECT_EQ(name, "j_plate.csv") << "step " << step << ":" << log;
        sendWrote = false;
        continue;
      }
      const fs::path named = text.mid(at + mark.size()).trimmed().toStdString();
      // The rows sent before stay; the Send added rows of the recording in
      // view (none for a plate well without active electrodes).
      const std::vector<std::string> rows = WorkbookRows(named);
      std::vector<std::string>& sent = books[named];
      ASSERT_GE(rows.size(), sent.size()) << "step " << step << ":" << log;
      const size_t wanted = rows.size() - sent.size();
      std::vector<std::string> before = rows;
      size_t added = 0;
      for (size_t k = rows.size(); k-- > 0 && added < wanted;) {
        if (rows[k].substr(rows[k].find(':') + 2) != name) continue;
        before.erase(before.begin() + static_cast<std::ptrdiff_t>(k));
        sent.push_back(rows[k]);
        ++added;
      }
      EXPECT_EQ(added, wanted) << "step " << step << ":" << log;
      EXPECT_EQ(before,
                InSheetOrder({sent.begin(), sent.end() - static_cast<std::ptrdiff_t>(added)}))
          << "step " << step << ":" << log;
      sendWrote = added > 0;
      if (sendWrote) book = named;
    } else {
      // Del is enabled exactly while a row of the last Send is left.
      if (!w->but_delrow->isEnabled()) continue;
      EXPECT_TRUE(sendWrote) << "step " << step << ":" << log;
      log += " del";
      QTest::mouseClick(w->but_delrow, Qt::LeftButton);
      QApplication::processEvents();
      ASSERT_FALSE(books[book].empty()) << "step " << step << ":" << log;
      books[book].pop_back();
      EXPECT_EQ(WorkbookRows(book), InSheetOrder(books[book])) << "step " << step << ":" << log;
    }
  }
  std::printf("journey seed %u:%s\n", seed, log.c_str());
  apptest::WindowTest::SaveGrab(w.get(), ("journey_" + std::to_string(seed) + ".png").c_str());
  w.reset();
  for (const auto& [path, rows] : books) EXPECT_EQ(WorkbookRows(path), InSheetOrder(rows)) << path;
}

TEST_F(JourneyWindowTest, EveryOpenShowsWhatAFreshStartShowsAndTheWorkbookKeepsTheRowsSent) {
  // What a fresh start shows for each file, refused or not.
  for (const PoolFile& f : kPool)
    fresh_[f.name] = FreshOpen(f.tab, (folder_ / f.name).string(), Skip());
  for (uint32_t seed : {11u, 23u, 37u}) RunJourney(seed);
}

}  // namespace
}  // namespace ovn
