// The Send action: which rows, the selection and statistics of each row, the
// restored view, and what nothing loaded or a failing output does.
#include "results/send.h"

#include <gtest/gtest.h>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "results/cells.h"
#include "results/event_lists.h"
#include "results/results_test_util.h"
#include "results/statistics.h"
#include "results/vc_tables.h"
#include "results/workbook.h"

namespace ovn {
namespace {

using testutil::FakeHost;
using testutil::TempCwd;
namespace fs = std::filesystem;

// Twelve sweeps of 1,000 samples; sweep i holds Rmax 100 x i.
class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults();
    InitShared();
    ResetRecordingStore();
    ResetIVStore();
    view = ViewState{};
    stats = ResultStats{};
    excel = ExcelSessionState{};
    ExcelResetState();
    cursor = ResultCursor{};
    cfg.CurrentTask = 1;
    open_state.DataFileName = "steps.abf";
    rec.DataLoaded = 1;
    rec.EpisodeCount = 12;
    rec.TraceLength = 12'000;
    for (int i = 1; i <= 12; ++i) {
      rec.EpisodeStart[i] = (i - 1) * 1000;
      rec.EpisodeEnd[i] = i * 1000 - 1;
      iv.IVRmax[i] = 100.0f * i;
    }
    view.FirstVisibleItem = 1;
    view.LastVisibleItem = 12;
  }
  void TearDown() override { excel = ExcelSessionState{}; }
  std::string Text(int sheet, int row, int col) {
    const WorkbookCell* c = ExcelCell(sheet, row, col);
    return c ? c->text : "<none>";
  }
  void TwoRanges() {
    view.RoiCount = 2;
    view.RoiRanges[1] = {2000, 5000};    // sweeps 3..5 (a sweep ends before the range)
    view.RoiTypes[1] = 1;                // "Control"
    view.RoiRanges[2] = {8000, 12'000};  // sweeps 9..12
    view.RoiTypes[2] = 3;                // "Washout"
  }
  FakeHost host;
};

TEST_F(SendTest, WholeViewWithTwoRangesWritesFullAndOneColouredRowPerRange) {
  TempCwd cwd("send_ranges");
  iv.IVIrregularSteps = 1;  // rows go to "Fixed IV params"
  TwoRanges();
  view.IgnoredCount = 0;
  EXPECT_EQ(SendResults(), 3);
  EXPECT_TRUE(host.delEnabled);
  EXPECT_TRUE(host.messages.empty());
  const struct {
    const char* label;
    const char* first;
    const char* last;
    const char* median;  // Rmax median, 1 decimal
    bool coloured;
    uint32_t fill;
  } rows[] = {{"Full", "1", "12", "   650.0", false, 0},
              {"Control", "3", "5", "   400.0", true, 0xFACE87},
              {"Washout", "9", "12", "  1050.0", true, 0x98FB98}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(rows[k].label);
    const int r = 5 + k;
    EXPECT_EQ(Text(3, r, 5), rows[k].label);
    EXPECT_EQ(Text(3, r, 6), rows[k].first);
    EXPECT_EQ(Text(3, r, 7), rows[k].last);
    EXPECT_EQ(Text(3, r, 9), rows[k].median);
    EXPECT_EQ(ExcelCell(3, r, 5)->hasFill, rows[k].coloured);
    if (rows[k].coloured) {
      EXPECT_EQ(ExcelCell(3, r, 5)->fillColor, rows[k].fill);
    }
  }
  EXPECT_EQ(Text(3, 8, 5), "<none>");
  EXPECT_EQ(excel.ExcelRowCounter[1], 1);  // sheet 1 untouched
  // The view and its statistics are as before.
  EXPECT_EQ(view.FirstVisibleItem, 1);
  EXPECT_EQ(view.LastVisibleItem, 12);
  EXPECT_EQ(stats.IVStepStats.Rmax.Median, 650);

  // The workbook file holds the same rows with their colours.
  const fs::path file = excel.Workbooks[0].file;
  ASSERT_TRUE(fs::exists(file));
  testutil::XlsxBook book;
  if (!testutil::ReadXlsx(file, book)) GTEST_SKIP() << "openpyxl not available";
  ASSERT_NE(book.at("Fixed IV params", 6, 5), nullptr);
  EXPECT_EQ(book.at("Fixed IV params", 6, 5)->value, "Control");
  EXPECT_EQ(book.at("Fixed IV params", 6, 5)->fill, "87CEFA");
  EXPECT_EQ(book.at("Fixed IV params", 7, 5)->fill, "98FB98");
  EXPECT_EQ(book.at("Fixed IV params", 5, 5)->fill, "-");
  EXPECT_EQ(book.at("Fixed IV params", 7, 9)->number(), 1050.0);
}

TEST_F(SendTest, PartialViewWritesOneCustomRowWithFreshStatistics) {
  TempCwd cwd("send_custom");
  iv.IVIrregularSteps = 1;
  TwoRanges();
  view.FirstVisibleItem = 2;
  view.LastVisibleItem = 4;
  CalcIVStats();
  // A value corrected in the zoom panel after the statistics were taken.
  iv.IVRmax[3] = 999;
  EXPECT_EQ(SendResults(), 1);
  EXPECT_EQ(Text(3, 5, 5), "Custom");
  EXPECT_EQ(Text(3, 5, 9), "   400.0");  // median of 200, 999, 400
  EXPECT_EQ(Text(3, 6, 5), "<none>");
  EXPECT_EQ(view.FirstVisibleItem, 2);
}

TEST_F(SendTest, PlainSheetGetsIdenticalRowsForFullAndRanges) {
  TempCwd cwd("send_plain");
  TwoRanges();
  iv.IVParams.Vrest = -70.25f;
  EXPECT_EQ(SendResults(), 3);
  for (int r = 5; r <= 7; ++r) {
    EXPECT_EQ(Text(1, r, 1), "steps.abf");
    EXPECT_EQ(Text(1, r, 6), "  -70.25");
  }
  EXPECT_EQ(excel.ExcelRowCounter[3], 1);
}

TEST_F(SendTest, TextTablesGetOneUnlabelledRowWhateverTheRanges) {
  TempCwd cwd("send_csv");
  TwoRanges();
  cfg.SaveRes = 1;
  EXPECT_EQ(SendResults(), 1);
  EXPECT_EQ(SplitLines(testutil::ReadFile("OVn_Params_IV.csv")).size(), 5u);
  EXPECT_FALSE(host.delEnabled);
  EXPECT_FALSE(excel.ExcelApp);
}

// Del blanks the last parameter row of the sheet written last, one per
// click, down to the row under the header; Send enables it, and it disables
// itself when no row is left. The next row goes into the blanked row.
TEST_F(SendTest, DelBlanksTheLastRowsOfTheSheetDownToTheHeader) {
  TempCwd cwd("send_del");
  EXPECT_FALSE(DeleteLastRowAction());  // nothing written: nothing blanked
  for (const char* name : {"a.abf", "b.abf", "c.abf"}) {
    open_state.DataFileName = name;
    EXPECT_EQ(SendResults(), 1);
    EXPECT_TRUE(host.delEnabled);
  }
  for (int row : {7, 6}) {
    EXPECT_TRUE(DeleteLastRowAction()) << row;
    EXPECT_EQ(cursor.ResRow, row);
    EXPECT_EQ(Text(1, row, 1), "");
    EXPECT_TRUE(host.delEnabled);
  }
  EXPECT_EQ(excel.ExcelRowCounter[1], 6);
  EXPECT_EQ(Text(1, 5, 1), "a.abf");
  testutil::XlsxBook book;
  const bool read = testutil::ReadXlsx(excel.Workbooks[0].file, book);
  open_state.DataFileName = "d.abf";
  EXPECT_EQ(SendResults(), 1);
  EXPECT_EQ(Text(1, 6, 1), "d.abf");
  EXPECT_TRUE(DeleteLastRowAction());
  EXPECT_TRUE(DeleteLastRowAction());
  EXPECT_EQ(Text(1, 5, 1), "");
  EXPECT_FALSE(host.delEnabled);
  EXPECT_FALSE(DeleteLastRowAction());  // the header stays
  EXPECT_EQ(excel.ExcelRowCounter[1], 5);
  EXPECT_NE(Text(1, 3, 1), "");
  if (!read) GTEST_SKIP() << "openpyxl not available";
  EXPECT_NE(book.at("IV params", 5, 1), nullptr);
  EXPECT_EQ(book.at("IV params", 6, 1), nullptr);  // the saved file lost the row too
}

// A session that ended leaves its file as it was: a Del after it writes
// nothing, the next session's rows go into a new workbook, and Del stops at
// its first row.
TEST_F(SendTest, DelNeverTakesBackARowOfAnEarlierSession) {
  TempCwd cwd("send_del_session");
  EXPECT_EQ(SendResults(), 1);
  EXPECT_EQ(SendResults(), 1);
  const fs::path first = excel.Workbooks[0].file;
  const std::string firstBytes = testutil::ReadFile(first.string());
  ExcelClose(false);
  EXPECT_FALSE(DeleteLastRowAction());  // no workbook open: nothing blanked
  EXPECT_TRUE(host.delEnabled);         // the counter still stands above the header
  EXPECT_EQ(testutil::ReadFile(first.string()), firstBytes);
  EXPECT_EQ(SendResults(), 1);
  ASSERT_NE(ExcelCurrentBook(), nullptr);
  EXPECT_NE(ExcelCurrentBook()->file, first);
  EXPECT_TRUE(DeleteLastRowAction());
  EXPECT_EQ(cursor.ResRow, 5);
  EXPECT_FALSE(host.delEnabled);
  EXPECT_FALSE(DeleteLastRowAction());
  EXPECT_EQ(testutil::ReadFile(first.string()), firstBytes);
}

// The I-V task writes regular protocols to "IV params" and irregular ones to
// "Fixed IV params": Del acts on the sheet written last.
TEST_F(SendTest, DelActsOnTheSheetWrittenLast) {
  TempCwd cwd("send_del_sheets");
  EXPECT_EQ(SendResults(), 1);  // sheet 1, row 5
  iv.IVIrregularSteps = 1;
  EXPECT_EQ(SendResults(), 1);  // sheet 3, row 5
  EXPECT_EQ(SendResults(), 1);  // sheet 3, row 6
  EXPECT_TRUE(DeleteLastRowAction());
  EXPECT_EQ(Text(3, 6, 1), "");
  EXPECT_TRUE(host.delEnabled);
  EXPECT_TRUE(DeleteLastRowAction());
  EXPECT_EQ(Text(3, 5, 1), "");
  EXPECT_FALSE(host.delEnabled);
  EXPECT_EQ(Text(1, 5, 1), "steps.abf");
}

// A Send into a table file leaves Del as it was.
TEST_F(SendTest, TextTableSendLeavesDelAsItWas) {
  TempCwd cwd("send_del_csv");
  cfg.SaveRes = 1;
  EXPECT_EQ(SendResults(), 1);
  EXPECT_FALSE(host.delEnabled);
  cfg.SaveRes = 0;
  EXPECT_EQ(SendResults(), 1);
  EXPECT_TRUE(host.delEnabled);
  cfg.SaveRes = 2;
  EXPECT_EQ(SendResults(), 1);
  EXPECT_TRUE(host.delEnabled);
  EXPECT_TRUE(DeleteLastRowAction());
  EXPECT_EQ(Text(1, 5, 1), "");
}

TEST_F(SendTest, NothingLoadedWritesNothing) {
  TempCwd cwd("send_nothing");
  rec.DataLoaded = 0;
  for (int saveRes = 0; saveRes <= 2; ++saveRes) {
    cfg.SaveRes = static_cast<uint8_t>(saveRes);
    EXPECT_EQ(SendResults(), 0);
  }
  EXPECT_EQ(fs::directory_iterator(cwd.dir()), fs::directory_iterator{});
  EXPECT_FALSE(host.delEnabled);
  EXPECT_FALSE(excel.ExcelApp);
}

// An Excel Send enables Del whether or not it wrote a row.
TEST_F(SendTest, NoSweepsInViewWritesNoRowAndStillEnablesDel) {
  TempCwd cwd("send_nosweeps");
  rec.EpisodeCount = 0;
  view.FirstVisibleItem = view.LastVisibleItem = 0;
  EXPECT_EQ(SendResults(), 0);
  EXPECT_TRUE(host.delEnabled);
  EXPECT_FALSE(DeleteLastRowAction());
  EXPECT_FALSE(host.delEnabled);
}

// fault: a voltage-clamp Send or List with a CSV or TXT output wrote
// nothing and said nothing, and looked done. Each says that the results go
// to the workbook only; nothing is written and Del keeps its state.
TEST_F(SendTest, VoltageClampTextOutputWritesNothingSaysSoAndLeavesDel) {
  TempCwd cwd("send_vc");
  cfg.CurrentTask = 4;
  for (int saveRes : {1, 2}) {
    SCOPED_TRACE(saveRes);
    cfg.SaveRes = static_cast<uint8_t>(saveRes);
    host.messages.clear();
    EXPECT_EQ(SendResults(), 0);
    EXPECT_FALSE(SaveListForTask(4, "vc.ddf"));
    EXPECT_EQ(host.messages, (std::vector<std::string>{kVCWorkbookOnly, kVCWorkbookOnly}));
    EXPECT_FALSE(host.delEnabled);
    EXPECT_EQ(fs::directory_iterator(cwd.dir()), fs::directory_iterator{});
  }
  EXPECT_EQ(std::string(kVCWorkbookOnly),
            "Voltage-clamp results are saved into the Excel worksheet only.");
}

// fault: a workbook that could not start in a read-only folder said only
// "Problem starting Excel" (the reason was built and dropped), where a
// table that cannot be written names its reason. Every row of the Send,
// and a List, names the folder and why.
TEST_F(SendTest, WorkbookThatCannotStartIsReportedForEveryRowWithItsReason) {
  TempCwd cwd("send_nostart");
  TwoRanges();
  const std::string out = testutil::RunInReadOnlyFolder(cwd.dir(), [] {
    FakeHost child;
    const int rows = SendResults();
    std::string r = std::to_string(rows);
    for (const std::string& m : child.messages) r += "|" + m;
    r += SaveListForTask(1, "steps.abf") ? "|listed" : "|not listed";
    r += "|" + child.messages.back();
    return r;
  });
  const std::string m =
      "Problem starting Excel: cannot write into " + cwd.dir().string() + ": Permission denied";
  EXPECT_EQ(out, "0|" + m + "|" + m + "|" + m + "|not listed|" + m);
}

// fault: a workbook that could not be saved after a Send (a full disk)
// was reported as "Problem starting Excel", though it had started.
TEST_F(SendTest, FullDiskAtTheWorkbookSaveIsReportedAsAFailedSave) {
  TempCwd cwd("send_full_disk");
  const std::string out = testutil::RunWithFileSizeLimit(2000, [] {
    FakeHost child;
    const int rows = SendResults();
    std::string r = std::to_string(rows);
    for (const std::string& m : child.messages) r += "|" + m;
    return r;
  });
  EXPECT_EQ(out.rfind("0|The result workbook could not be saved: cannot write ", 0), 0u) << out;
  EXPECT_NE(out.find("File too large"), std::string::npos) << out;
  EXPECT_EQ(out.find("Problem starting Excel"), std::string::npos) << out;
}

// fault: with a file-size limit (ulimit -f) below the table's new size, a
// Send appending to an existing table was killed by SIGXFSZ in the middle
// of its row and left the table ending in half a row. The child leaves
// SIGXFSZ at its default, as a shell's ulimit does: the Send fails as a
// write error, shown once, and the table stays byte for byte.
TEST_F(SendTest, FileSizeLimitFailsTheAppendAndKeepsTheTable) {
  TempCwd cwd("send_fsize");
  cfg.SaveRes = 1;
  EXPECT_EQ(SendResults(), 1);
  const std::string table = testutil::ReadFile("OVn_Params_IV.csv");
  const size_t limit = table.size() + 100;  // less than one more row
  const std::string out = testutil::RunInChild([limit] {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = static_cast<rlim_t>(limit);
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
    FakeHost child;
    std::string r = std::to_string(SendResults());
    for (const std::string& m : child.messages) r += "|" + m;
    return r;
  });
  EXPECT_EQ(out, "0|Cannot write OVn_Params_IV.csv: File too large");
  EXPECT_EQ(testutil::ReadFile("OVn_Params_IV.csv"), table);
}

// The rows and selections of any task, through a recording target.
class RecordingTarget : public SendTarget {
 public:
  bool Partial() const override { return first > 0 || last < 99; }
  bool Whole() const override { return first == 0 && last == 99; }
  void SaveSelection() override { saved = {first, last}; }
  void RestoreSelection() override { std::tie(first, last) = saved; }
  void SelectFull() override { first = 0, last = 99; }
  void SelectRange(int k) override {
    first = view.RoiRanges[k].start;
    last = view.RoiRanges[k].end;
  }
  void Recompute() override { computedFor = {first, last}; }
  bool RecomputesTheView() const override { return true; }
  RowResult Write(const std::string& label) override {
    log += label + "[" + std::to_string(computedFor.first) + "," +
           std::to_string(computedFor.second) + "] ";
    return label == stopAt ? RowResult::Stop : RowResult::Written;
  }
  bool SelectionCovered() const override { return true; }
  std::string PastCoveredText() const override { return {}; }
  std::string SelectionText() const override { return {}; }
  int first = 0, last = 99;
  std::pair<int, int> saved, computedFor{-1, -1};
  std::string log, stopAt = "-";
};

TEST_F(SendTest, RowsSelectionsAndRestoreOfAnyTask) {
  view.RoiCount = 2;
  view.RoiRanges[1] = {10, 20};
  view.RoiTypes[1] = 1;
  view.RoiRanges[2] = {50, 70};
  view.RoiTypes[2] = 3;
  const struct {
    int first, last;
    const char* stopAt;
    const char* log;
    int rows;
    int endFirst, endLast;  // the selection after Send
  } cases[] = {
      {0, 99, "-", "Full[0,99] Control[10,20] Washout[50,70] ", 3, 0, 99},
      {5, 99, "-", "Custom[5,99] ", 1, 5, 99},  // part in view: no range rows
      {0, 120, "-", "Full[0,99] Control[10,20] Washout[50,70] ", 3, 0, 120},
      // output failed: no more rows, the selection stays that of the failed row
      {0, 99, "Control", "Full[0,99] Control[10,20] ", 1, 10, 20},
      {0, 120, "Full", "Full[0,99] ", 0, 0, 99},
  };
  for (const auto& c : cases) {
    RecordingTarget t;
    t.first = c.first;
    t.last = c.last;
    t.stopAt = c.stopAt;
    EXPECT_EQ(SendRows(t), c.rows);
    EXPECT_EQ(t.log, c.log);
    EXPECT_EQ(t.first, c.endFirst);
    EXPECT_EQ(t.last, c.endLast);
    EXPECT_EQ(t.computedFor, std::make_pair(c.endFirst, c.endLast));
  }
  // No ranges: a window ending beyond the recording is neither part nor whole.
  view.RoiCount = 0;
  RecordingTarget t;
  t.last = 120;
  EXPECT_EQ(SendRows(t), 0);
  EXPECT_EQ(t.log, "");
}

// Multi-unit view: one row set per electrode with spikes, in electrode order.
TEST_F(SendTest, ElectrodesWithoutSpikesAreSkipped) {
  ResetRecordingStore();
  rec.PlateWells = 24;
  rec.CurrentWell = 3;
  rec.CurrentSubChannel = 1;
  rec.ElectrodesInUse = 4;
  const int32_t counts[4] = {17, 256, 0, 5};
  for (int e = 0; e < 4; ++e) *MEASpikeCountRef(24, 3, e, 1) = counts[e];
  *MEASpikeCountRef(24, 3, 2, 0) = 99;  // the other sub-channel does not count
  view.RoiCount = 0;
  static std::string sent;
  static int prepared;
  sent.clear();
  prepared = 0;
  struct ElectrodeTarget : RecordingTarget {
    int electrode = 0;
    RowResult Write(const std::string& label) override {
      sent += label + std::to_string(electrode) + " ";
      return RowResult::Written;
    }
  };
  static ElectrodeTarget target;
  const int rows = SendElectrodeRows([] { ++prepared; },
                                     [](int e) -> SendTarget* {
                                       target = ElectrodeTarget{};
                                       target.electrode = e;
                                       return &target;
                                     });
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(sent, "Full0 Full1 Full3 ");
  EXPECT_EQ(prepared, 1);
}

}  // namespace
}  // namespace ovn
