// A seeded journey through the five tasks of the real main window,
// offscreen, as a user makes it: opens of I-V, mEPSC, spike-train (one
// train and a plate list), voltage-clamp and MEA recordings and of files the
// task refuses, task switches, Sends and Dels, manual mode on and off with
// "<" and ">", the zoom steps "+", "-" and "Full", and batch runs, in an
// order drawn from a fixed seed (printed). After every open the window shows
// what a fresh start that opens the same recording shows: every label,
// status line, check box, edit, combo box, enabled, shown and checked state
// of the controls and menu items, the evaluation text and the pictures of
// the seven panels. Del takes back the session's rows last first, and after
// every Del the workbook holds exactly the rows sent to it and not deleted.
// "<" and ">" show only in mEPSC manual mode; a zoom step keeps the title
// and leaves no step of a hovered single-step view in
// the plot boxes; a batch run shows the message of each refused file.
// Picture journey_<seed>.png: the window at the end of a journey.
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
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/plot_boxes.h"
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
const std::string kRefusedCaption = "Ovantrellium 23.9.01 * ";  // nothing loaded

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

// What "Del" acts on: the rows of the workbook session, per sheet, and the
// sheet written last. Send enables Del; Del blanks the last row of that
// sheet and is disabled when none of it is left. A task switch ends the
// session and leaves Del as it was; the ended session's row counts stay
// until the next session starts, so a Del after the switch (or after a
// later Send that wrote nothing) counts them down without touching a
// workbook.
struct DelModel {
  fs::path book;                       // the session's workbook (empty: none running)
  std::map<std::string, size_t> rows;  // rows of the session per sheet ("1", "3")
  std::string lastSheet;               // the sheet of the last row written
  bool enabled = false;
  void EndSession() { book.clear(); }
  void StartSession(const fs::path& workbook) {
    rows.clear();
    lastSheet.clear();
    book = workbook;
  }
  void Sent(const std::string& row) {
    lastSheet = row.substr(0, row.find(':'));
    ++rows[lastSheet];
  }
};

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
  // "Corr", a few steps with ">" and "<" where they show, "Auto".
  void ManualSteps(Tmainform& w, std::mt19937& rng, std::string& log);
  // "+", "-" or "Full"; in the I-V task "+" after a hover over box 1.
  void ZoomStep(Tmainform& w, std::mt19937& rng, std::string& log);
  // A batch run of the task in view over up to three files of the pool;
  // its rows join `books` in the order sent.
  void BatchRun(Tmainform& w, std::mt19937& rng, std::string& log,
                std::map<fs::path, std::vector<std::string>>& books, DelModel& del);
  // Whether a fresh start refuses the pool file `name`.
  bool Refused(const std::string& name) {
    return fresh_.at(name).snapshot.items["caption"] == kRefusedCaption;
  }

  fs::path folder_;
  std::map<std::string, WindowView> fresh_;
};

void JourneyWindowTest::ManualSteps(Tmainform& w, std::mt19937& rng, std::string& log) {
  const bool mepsc = w.tab_settings->currentIndex() == 1;
  log += " manual";
  QTest::mouseClick(w.but_autocorr, Qt::LeftButton);
  WaitForWorkers();
  ASSERT_EQ(w.but_autocorr->text(), "Corr") << log;
  // The event steps exist only in the mEPSC task.
  EXPECT_EQ(w.but_eventfwd->isHidden(), !mepsc) << log;
  EXPECT_EQ(w.but_eventback->isHidden(), !mepsc) << log;
  if (mepsc)
    for (uint32_t k = rng() % 4; k-- > 0;) {
      const bool forward = rng() % 3 != 0;
      log += forward ? " >" : " <";
      QTest::mouseClick(forward ? w.but_eventfwd : w.but_eventback, Qt::LeftButton);
      WaitForWorkers();
    }
  QTest::mouseClick(w.but_autocorr, Qt::LeftButton);
  WaitForWorkers();
  QApplication::processEvents();
  EXPECT_EQ(w.but_autocorr->text(), "Auto") << log;
  EXPECT_TRUE(w.but_eventfwd->isHidden()) << log;
  EXPECT_TRUE(w.but_eventback->isHidden()) << log;
}

void JourneyWindowTest::ZoomStep(Tmainform& w, std::mt19937& rng, std::string& log) {
  const int which = static_cast<int>(rng() % 3);
  QPushButton* b = which == 0 ? w.but_fullinc : which == 1 ? w.but_fulldec : w.but_fullfull;
  if (!b->isEnabled()) return;
  log += which == 0 ? " +" : which == 1 ? " -" : " full";
  const bool hover = which == 0 && w.tab_settings->currentIndex() == 0 &&
                     w.windowTitle().toStdString().size() > kCaption.size();
  if (hover) {
    // One step of the I-V curve chosen by pointing at box 1.
    QWidget* box = w.pan_pbox[1]->box();
    QTest::mouseMove(box, QPoint(box->width() / 2, box->height() / 3));
    QApplication::processEvents();
  }
  const QString title = w.windowTitle();
  QApplication::processEvents();
  const QImage full = w.pan_full->grab().toImage();
  QTest::mouseClick(b, Qt::LeftButton);
  WaitForWorkers();
  QApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), title) << log;
  // A step that changed the window ends the single-step view: the boxes
  // show the whole cell again.
  if (hover && w.pan_full->grab().toImage() != full) {
    for (int box = 1; box <= 4; ++box)
      EXPECT_EQ(w.plotBoxes->status(box)->text().toStdString().rfind("Vmax | Vend", 0),
                std::string::npos)
          << box << log;
  }
}

void JourneyWindowTest::BatchRun(Tmainform& w, std::mt19937& rng, std::string& log,
                                 std::map<fs::path, std::vector<std::string>>& books,
                                 DelModel& del) {
  const int tab = w.tab_settings->currentIndex();
  std::vector<const PoolFile*> files;
  for (const PoolFile& f : kPool)
    if (f.tab == tab) files.push_back(&f);
  std::shuffle(files.begin(), files.end(), rng);
  files.resize(std::min<size_t>(files.size(), 1 + rng() % 3));
  log += " batch";
  std::string list = "** Ovantrellium 23.9.01\r\n";
  for (const PoolFile* f : files) {
    log += std::string(" ") + f->name;
    list += " " + std::to_string(tab + 1) + " 2020-03-02 10:00:00 " + (folder_ / f->name).string() +
            "\r\n";
  }
  fs::create_directories(dataHome_ / "Ovantrellium");
  WriteBytes(dataHome_ / "Ovantrellium" / "Ovantrellium.flst", list);
  // The rows of every workbook before the run.
  std::map<fs::path, std::vector<std::string>> before;
  for (const auto& e : fs::directory_iterator(folder_))
    if (e.path().extension() == ".xlsx") before[e.path()] = WorkbookRows(e.path());
  const size_t warnings = prompts_.warnings.size();
  w.m_runbatch->trigger();
  WaitForWorkers();
  QApplication::processEvents();
  // Each refused file showed its open's message in a box; the run adds no
  // report of its own.
  size_t refused = 0;
  for (const PoolFile* f : files) refused += Refused(f->name);
  EXPECT_GE(prompts_.warnings.size() - warnings, refused) << log;
  const std::string text = w.memo_evaluation->toPlainText().toStdString();
  EXPECT_EQ(text.find("Batch run"), std::string::npos) << text << log;
  if (files.size() > refused) del.enabled = true;  // the run's Sends enable Del
  // The workbook the run wrote into: its new rows, sheet by sheet at the
  // end of each sheet, come in the order of the files sent.
  for (const auto& e : fs::directory_iterator(folder_)) {
    if (e.path().extension() != ".xlsx") continue;
    const std::vector<std::string> rows = WorkbookRows(e.path());
    const std::vector<std::string>& old = before[e.path()];
    if (rows == old) continue;
    ASSERT_EQ(old, InSheetOrder(books[e.path()])) << e.path() << log;
    std::map<std::string, size_t> oldPerSheet;
    for (const std::string& row : old) ++oldPerSheet[row.substr(0, row.find(':'))];
    std::vector<std::string> added;
    std::map<std::string, size_t> seen;
    for (const std::string& row : rows)
      if (++seen[row.substr(0, row.find(':'))] > oldPerSheet[row.substr(0, row.find(':'))])
        added.push_back(row);
    size_t taken = 0;
    for (const PoolFile* f : files)
      for (const std::string& row : added)
        if (row.substr(row.find(':') + 2) == f->name) {
          books[e.path()].push_back(row);
          ++taken;
        }
    EXPECT_EQ(taken, added.size()) << e.path() << log;
    EXPECT_EQ(rows, InSheetOrder(books[e.path()])) << e.path() << log;
    // The run's Sends began a session when none was running.
    if (e.path() != del.book) del.StartSession(e.path());
    for (const PoolFile* f : files)
      for (const std::string& row : added)
        if (row.substr(row.find(':') + 2) == f->name) del.Sent(row);
  }
}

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
  DelModel del;
  std::string log;
  auto w = StartWindow(prompts_);
  for (int step = 1; step <= kSteps; ++step) {
    const uint32_t r = rng() % 100;
    if (r < 36) {
      // Mostly a file of the task in view, so that Sends and Dels meet
      // within one workbook session; else one of any task.
      std::vector<const PoolFile*> files;
      const bool sameTask = rng() % 10 < 7;
      for (const PoolFile& f : kPool)
        if (!sameTask || f.tab == w->tab_settings->currentIndex()) files.push_back(&f);
      const PoolFile& f = *files[rng() % files.size()];
      log += " open " + std::string(f.name);
      if (f.tab != w->tab_settings->currentIndex()) del.EndSession();  // a switch first
      Open(*w, f.tab, (folder_ / f.name).string());
      const std::set<std::string> skip = Skip();
      WindowView got = apptest::TakeView(*w, skip);
      WindowView fresh = fresh_.at(f.name);
      for (const std::string& k : skip) fresh.snapshot.items.erase(k);
      // The noise level of the mEPSC detection is a setting: a file that is
      // refused leaves the estimate of the last recording prepared; "<-"
      // and "->" keep the folder of the recording opened last; the MEA well,
      // electrode and threshold boxes, "Leak subtract" and the leak
      // resistance stay as the recording before left them.
      if (fresh.snapshot.items["caption"] == kRefusedCaption)
        for (WindowView* v : {&got, &fresh})
          for (const char* k :
               {"ed_mepscestimnoise", "but_fileprev", "but_filenext", "combo_meawell",
                "combo_meael", "ed_meaevth", "cb_vcleaksub", "ed_leakresist"})
            v->snapshot.items.erase(k);
      EXPECT_EQ(apptest::Differences(got.snapshot, fresh.snapshot), "")
          << "step " << step << ":" << log;
      EXPECT_EQ(apptest::PanelsThatDiffer(got, fresh), "") << "step " << step << ":" << log;
    } else if (r < 43) {
      const int tab = static_cast<int>(rng() % 5);
      log += " tab " + std::to_string(tab);
      if (w->tab_settings->currentIndex() != tab) {
        ClickTab(*w, tab);
        del.EndSession();  // the switch ends the workbook session
      }
    } else if (r < 63) {
      if (!w->but_saveres->isEnabled()) continue;
      log += " send";
      std::set<fs::path> booksBefore;
      for (const auto& e : fs::directory_iterator(folder_))
        if (e.path().extension() == ".xlsx") booksBefore.insert(e.path());
      const QString textBefore = w->memo_evaluation->toPlainText();
      QTest::mouseClick(w->but_saveres, Qt::LeftButton);
      QApplication::processEvents();
      // Send itself reports nothing, and enables Del.
      EXPECT_EQ(w->memo_evaluation->toPlainText(), textBefore) << "step " << step << ":" << log;
      del.enabled = true;
      for (const auto& e : fs::directory_iterator(folder_))
        if (e.path().extension() == ".xlsx" && !booksBefore.count(e.path())) {
          EXPECT_TRUE(del.book.empty()) << "step " << step << ":" << log;
          del.StartSession(e.path());  // the session's first row started its workbook
        }
      const std::string name = w->windowTitle().toStdString().substr(kCaption.size());
      if (del.book.empty()) {
        // Nothing written: only a plate well without active electrodes.
        EXPECT_EQ(name, "j_plate.csv") << "step " << step << ":" << log;
        continue;
      }
      const fs::path named = del.book;
      // The rows sent before stay; the Send added rows of the recording in
      // view (none for a plate well without active electrodes).
      const std::vector<std::string> rows = WorkbookRows(named);
      std::vector<std::string>& sent = books[named];
      ASSERT_GE(rows.size(), sent.size()) << "step " << step << ":" << log;
      const size_t wanted = rows.size() - sent.size();
      std::vector<std::string> before = rows;
      std::vector<std::string> fresh;
      for (size_t k = rows.size(); k-- > 0 && fresh.size() < wanted;) {
        if (rows[k].substr(rows[k].find(':') + 2) != name) continue;
        before.erase(before.begin() + static_cast<std::ptrdiff_t>(k));
        fresh.insert(fresh.begin(), rows[k]);
      }
      EXPECT_EQ(fresh.size(), wanted) << "step " << step << ":" << log;
      EXPECT_EQ(before, InSheetOrder(sent)) << "step " << step << ":" << log;
      for (const std::string& row : fresh) {
        sent.push_back(row);
        del.Sent(row);
      }
    } else if (r < 75) {
      // Del is enabled after a Send until the sheet written last has no row
      // of the session left; it blanks that sheet's last row and says
      // nothing.
      EXPECT_EQ(w->but_delrow->isEnabled(), del.enabled) << "step " << step << ":" << log;
      if (!w->but_delrow->isEnabled()) continue;
      log += " del";
      const QString textBefore = w->memo_evaluation->toPlainText();
      QTest::mouseClick(w->but_delrow, Qt::LeftButton);
      QApplication::processEvents();
      EXPECT_EQ(w->memo_evaluation->toPlainText(), textBefore) << "step " << step << ":" << log;
      size_t& left = del.rows[del.lastSheet];
      if (left > 0 && !del.book.empty()) {
        std::vector<std::string>& sent = books[del.book];
        for (size_t k = sent.size(); k-- > 0;)
          if (sent[k].substr(0, sent[k].find(':')) == del.lastSheet) {
            sent.erase(sent.begin() + static_cast<std::ptrdiff_t>(k));
            break;
          }
        EXPECT_EQ(WorkbookRows(del.book), InSheetOrder(sent)) << "step " << step << ":" << log;
      }
      if (left > 0) --left;
      del.enabled = left > 0;
      EXPECT_EQ(w->but_delrow->isEnabled(), del.enabled) << "step " << step << ":" << log;
    } else if (r < 83) {
      ManualSteps(*w, rng, log);
    } else if (r < 93) {
      ZoomStep(*w, rng, log);
    } else {
      BatchRun(*w, rng, log, books, del);
    }
    if (HasFatalFailure()) return;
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
