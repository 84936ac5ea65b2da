// The result workbook: session and sheet operations, the cell writers and
// "Del", and the .xlsx file as openpyxl reads it back.
#include "results/workbook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/settings.h"
#include "results/cells.h"
#include "results/results_test_util.h"

namespace ovn {
namespace {

using testutil::FakeHost;
using testutil::TempCwd;
namespace fs = std::filesystem;

class WorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    excel = ExcelSessionState{};
    ExcelResetState();
    cursor = ResultCursor{};
  }
  void TearDown() override { excel = ExcelSessionState{}; }
  // A running session with a new workbook.
  void Start() {
    ExcelStart();
    ASSERT_TRUE(excel.ExcelRunning) << excel.ExcelLastError;
    ExcelNewWorkbook();
  }
  // A running session whose workbook was saved once with "first" in A1:
  // its file and the bytes it then held.
  void StartSaved() {
    Start();
    ExcelSetCellText(1, 1, 1, "first", false);
    ASSERT_TRUE(ExcelSaveWorkbook());
    file = excel.Workbooks[0].file;
    before = testutil::ReadFile(file);
  }
  fs::path file;
  std::string before;
  std::string Text(int sheet, int row, int col) {
    const WorkbookCell* c = ExcelCell(sheet, row, col);
    return c ? c->text : "<none>";
  }
};

TEST_F(WorkbookTest, CellRefLettersAndLimits) {
  const struct {
    int row, col;
    const char* ref;
  } cases[] = {{4, 1, "A4"},   {4, 26, "Z4"},     {4, 27, "AA4"}, {1, 52, "AZ1"},
               {7, 53, "BA7"}, {10, 676, "YZ10"}, {10, 677, ""},  {3, 0, ""}};
  for (const auto& c : cases) EXPECT_EQ(ExcelCellRef(c.row, c.col), c.ref) << c.col;
}

TEST_F(WorkbookTest, NewWorkbookHasAtLeastThreeSheetsAndAtMostSixteen) {
  TempCwd cwd("sheets");
  Start();
  EXPECT_EQ(excel.ExcelSheetCount, 3);
  EXPECT_EQ(excel.ExcelCurSheet, 1);
  EXPECT_EQ(ExcelCurrentBook()->sheets.size(), 3u);

  excel.NewBookSheets = 5;
  ExcelNewWorkbook();
  EXPECT_EQ(excel.ExcelSheetCount, 5);
  EXPECT_EQ(excel.ExcelBook, 2);
  EXPECT_NE(excel.Workbooks[0].file, excel.Workbooks[1].file);

  for (int k = 0; k < 20; ++k) ExcelAddSheet();
  EXPECT_EQ(excel.ExcelSheetCount, kMaxSheets);
}

TEST_F(WorkbookTest, NothingHappensWithoutASession) {
  ExcelClose(true);  // before any start
  EXPECT_FALSE(excel.ExcelApp);
  ExcelNewWorkbook();
  EXPECT_EQ(ExcelCurrentBook(), nullptr);
  WriteExcelFloatCell(3.5f, 1, true);
  EXPECT_EQ(cursor.ResCol, 2);  // the cursor still moves on
  EXPECT_FALSE(DeleteLastExcelRow());
  EXPECT_TRUE(ExcelSaveWorkbook());
}

TEST_F(WorkbookTest, CellWritersFormatAsTheSheetShowsThem) {
  TempCwd cwd("cells");
  Start();
  const struct {
    float value;
    int decimals;
    bool zero;
    const char* text;
  } floats[] = {{12.3456f, 2, false, "   12.35"},
                {12345.6789f, 3, false, "12345.679"},
                {0, 2, false, ""},
                {0, 2, true, "0"},
                {-0.5f, 1, false, "    -0.5"}};
  for (const auto& f : floats) {
    cursor.ResCol = 1;
    WriteExcelFloatCell(f.value, f.decimals, f.zero);
    EXPECT_EQ(Text(1, 1, 1), f.text) << f.value;
    EXPECT_EQ(cursor.ResCol, 2);
  }
  cursor.ResCol = 1;
  WriteExcelIntCell(-1, false);
  EXPECT_EQ(Text(1, 1, 1), "-1");
  WriteExcelIntCell(0, false);
  EXPECT_EQ(Text(1, 1, 2), "");
  WriteExcelIntCell(0, true);
  EXPECT_EQ(Text(1, 1, 3), "0");

  // Header cells: the unit goes below; an empty unit leaves that cell alone;
  // the comment only with ParamExplain.
  cursor.ResRow = 3;
  cursor.ResCol = 1;
  ExcelSetCellText(1, 4, 2, "keep", false);
  WriteExcelHeaderCell("Irest", "[pA]", "Holding current");
  WriteExcelHeaderCell("Label", "", "");
  EXPECT_EQ(Text(1, 3, 1), "Irest");
  EXPECT_EQ(Text(1, 4, 1), "[pA]");
  EXPECT_EQ(Text(1, 4, 2), "keep");
  EXPECT_EQ(ExcelCell(1, 3, 1)->comment, "");
  cfg.ParamExplain = 1;
  cursor.ResCol = 1;
  WriteExcelHeaderCell("Irest", "[pA]", "Holding current");
  EXPECT_EQ(ExcelCell(1, 3, 1)->comment, "Holding current");

  // A cell that cannot exist sets the error flag and the row goes on.
  cursor.ResCol = kMaxColumns + 1;
  WriteExcelStringCell("x");
  EXPECT_EQ(excel.ExcelCellError, 1);
  WriteExcelStringCell("y");
  EXPECT_EQ(cursor.ResCol, kMaxColumns + 3);
}

TEST_F(WorkbookTest, DelBlanksTheLastRowsAndTheNextRowTakesTheirPlace) {
  TempCwd cwd("del");
  Start();
  cursor.ResParamSheet = 1;
  excel.ExcelRowCounter[1] = 5;  // header written
  EXPECT_FALSE(DeleteLastExcelRow());
  EXPECT_EQ(excel.ExcelRowCounter[1], 5);
  for (int r = 5; r <= 7; ++r) {
    ExcelSetCellText(1, r, 1, "row" + std::to_string(r), false);
    ExcelSetCellColors(1, r, 5, 0, 0xFACE87);
  }
  excel.ExcelRowCounter[1] = 8;
  EXPECT_TRUE(DeleteLastExcelRow());
  EXPECT_EQ(Text(1, 7, 1), "");
  EXPECT_EQ(Text(1, 7, 5), "");
  EXPECT_TRUE(ExcelCell(1, 7, 5)->hasFill);  // blanked, not recoloured
  EXPECT_EQ(Text(1, 6, 1), "row6");
  EXPECT_TRUE(DeleteLastExcelRow());
  EXPECT_EQ(Text(1, 6, 1), "");
  EXPECT_EQ(excel.ExcelRowCounter[1], 6);
  EXPECT_EQ(cursor.ResRow, 6);
  EXPECT_EQ(Text(1, 5, 1), "row5");
}

TEST_F(WorkbookTest, ColourValuesAreBlueGreenRed) {
  EXPECT_EQ(ExcelColorToRgb(0xFACE87), 0x87CEFAu);  // light sky blue
  EXPECT_EQ(ExcelColorToRgb(0x0000FF), 0xFF0000u);  // red
  EXPECT_EQ(ExcelColorToRgb(0xFFFFFF), 0xFFFFFFu);
}

TEST_F(WorkbookTest, SavedFileReadsBackWithOpenpyxl) {
  TempCwd cwd("xlsx");
  Start();
  ExcelRenameSheet(1, "IV params");
  ExcelRenameSheet(3, "Fixed: [IV]/params*?");
  ExcelSetColumnWidth(1, 1, 30);
  ExcelSetCellText(1, 1, 1, "** Created by:", false);
  ExcelSetCellText(1, 3, 2, "Vrest", false);
  ExcelAddComment(1, 3, 2, "Mean membrane potential");
  ExcelSetCellColors(1, 3, 2, 0xFFFFFF, 0x008000);
  ExcelSetCellText(1, 5, 2, "  -65.43", true);
  ExcelSetCellText(1, 5, 3, "0001.abf", false);
  ExcelSetCellColors(1, 5, 4, 0, 0x8080F0);
  ASSERT_TRUE(ExcelSaveWorkbook()) << excel.ExcelLastError;
  const fs::path file = excel.Workbooks[0].file;
  EXPECT_EQ(file.parent_path(), cwd.dir());
  EXPECT_EQ(file.filename().string().rfind("Ovantrellium results ", 0), 0u);
  EXPECT_EQ(file.extension(), ".xlsx");

  testutil::XlsxBook book;
  if (!testutil::ReadXlsx(file, book)) GTEST_SKIP() << "openpyxl not available";
  ASSERT_TRUE(book.sheets.count("IV params"));
  EXPECT_TRUE(book.sheets.count("Fixed_ _IV__params__"));
  const testutil::XlsxCell* h = book.at("IV params", 3, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->value, "Vrest");
  EXPECT_EQ(h->comment, "Mean membrane potential");
  EXPECT_EQ(h->font, "FFFFFF");
  EXPECT_EQ(h->fill, "008000");
  const testutil::XlsxCell* v = book.at("IV params", 5, 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, "n");
  EXPECT_DOUBLE_EQ(v->number(), -65.43);
  EXPECT_EQ(book.at("IV params", 5, 3)->kind, "s");  // a text stays a text
  EXPECT_EQ(book.at("IV params", 5, 4)->fill, "F08080");
  EXPECT_EQ(book.at("IV params", 5, 4)->font, "000000");
  EXPECT_NEAR(book.widths["IV params"]["A"], 30, 1);
}

// fault: with a decimal-comma process locale (the window takes it from
// the environment), the file held "<v>104,82</v>" and widths and margins
// with commas, and openpyxl refused it. The numbers read back as written.
TEST_F(WorkbookTest, DecimalCommaLocaleWritesAReadableWorkbook) {
  TempCwd cwd("xlsx_comma");
  struct Restore {
    std::string locale = std::setlocale(LC_ALL, nullptr);
    ~Restore() { std::setlocale(LC_ALL, locale.c_str()); }
  } restore;
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/deps generates it)";
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  const struct {
    const char* text;
    double value;
  } numbers[] = {{"  104.82", 104.82},
                 {"  -65.43", -65.43},
                 {"0.0123", 0.0123},
                 {"1.23457E+06", 1.23457e6},
                 {"42", 42}};
  Start();
  ExcelSetColumnWidth(1, 1, 30);
  int row = 5;
  for (const auto& n : numbers) ExcelSetCellText(1, row++, 2, n.text, true);
  ASSERT_TRUE(ExcelSaveWorkbook()) << excel.ExcelLastError;
  std::setlocale(LC_ALL, restore.locale.c_str());  // the reading below parses with '.'

  testutil::XlsxBook book;
  if (!testutil::ReadXlsx(excel.Workbooks[0].file, book)) {
    ASSERT_NE(std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null"), 0)
        << "openpyxl refuses the workbook";
    GTEST_SKIP() << "openpyxl not available";
  }
  const std::string sheet = book.sheets.begin()->first;
  row = 5;
  for (const auto& n : numbers) {
    const testutil::XlsxCell* cell = book.at(sheet, row++, 2);
    ASSERT_NE(cell, nullptr) << n.text;
    EXPECT_EQ(cell->kind, "n") << n.text;
    EXPECT_DOUBLE_EQ(cell->number(), n.value) << n.text;
  }
  EXPECT_NEAR(book.widths[sheet]["A"], 30, 1);
}

// The saved file opens on the sheet selected last, as the spreadsheet
// program shows it while rows go there: rows of fixed step protocols on
// sheet 3 are what the user sees, not an empty first sheet.
TEST_F(WorkbookTest, SavedWorkbookOpensOnTheSheetSelectedLast) {
  TempCwd cwd("xlsx_shown");
  Start();
  for (int32_t sheet : {3, 1}) {
    SCOPED_TRACE(sheet);
    ExcelSelectSheet(sheet);
    ExcelRenameSheet(sheet, "Rows " + std::to_string(sheet));
    ExcelSetCellText(sheet, 1, 1, "first", false);
    ASSERT_TRUE(ExcelSaveWorkbook()) << excel.ExcelLastError;
    testutil::XlsxBook book;
    if (!testutil::ReadXlsx(excel.Workbooks[0].file, book))
      GTEST_SKIP() << "openpyxl not available";
    EXPECT_EQ(book.active, "Rows " + std::to_string(sheet));
  }
}

TEST_F(WorkbookTest, SessionsNeverOverwriteAnExistingWorkbook) {
  TempCwd cwd("fresh");
  Start();
  const fs::path first = excel.Workbooks[0].file;
  // Someone else's file appears under that name before the first save.
  { std::ofstream(first) << "not ours"; }
  ASSERT_TRUE(ExcelSaveWorkbook());
  EXPECT_EQ(testutil::ReadFile(first), "not ours");
  EXPECT_NE(excel.Workbooks[0].file, first);
  EXPECT_TRUE(fs::exists(excel.Workbooks[0].file));
  // A second session in the same second gets another name.
  ExcelClose(true);
  Start();
  EXPECT_NE(excel.Workbooks.back().file, excel.Workbooks.front().file);
}

TEST_F(WorkbookTest, UnwritableFolderIsReportedAndTheSavedWorkbookStaysWhole) {
  FakeHost host;
  TempCwd cwd("readonly_book");
  ASSERT_NO_FATAL_FAILURE(StartSaved());
  const std::string out = testutil::RunInReadOnlyFolder(cwd.dir(), [] {
    ExcelSetCellText(1, 2, 1, "second", false);
    std::string r = ExcelSaveWorkbook() ? "saved" : "failed: " + excel.ExcelLastError;
    // A new session cannot start there either.
    ExcelClose(true);
    ExcelStart();
    r += excel.ExcelRunning ? "|started" : "|not started: " + excel.ExcelLastError;
    return r;
  });
  EXPECT_EQ(out.rfind("failed: cannot write ", 0), 0u) << out;
  EXPECT_NE(out.find("|not started: cannot write into "), std::string::npos) << out;
  EXPECT_EQ(testutil::ReadFile(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.dir()), fs::directory_iterator{}), 1);
}

// Texts that are not UTF-8 (a recording named on a Windows share with a
// Latin-1 byte) or hold characters XML forbids would make the whole
// workbook unreadable: they go in as valid UTF-8, and openpyxl reads the
// workbook back with every row.
TEST_F(WorkbookTest, NamesThatAreNotUtf8ReadBackWithOpenpyxl) {
  TempCwd cwd("latin1");
  Start();
  const struct {
    const char* raw;
    const char* shown;
  } cases[] = {
      {"rec\xFF.abf", "rec\xC3\xBF.abf"},                  // Latin-1 y with diaeresis
      {"caf\xE9 \xB5V.abf", "caf\xC3\xA9 \xC2\xB5V.abf"},  // Latin-1 e acute and micro
      {"caf\xC3\xA9.abf", "caf\xC3\xA9.abf"},              // UTF-8 stays as it is
      {"bell\x07.abf", "bell\xEF\xBF\xBD.abf"},            // a control character
      {"nc\xEF\xBF\xBE.abf", "nc\xEF\xBF\xBD.abf"},        // U+FFFE
      {"cut\xE2\x82.abf", "cut\xC3\xA2\xC2\x82.abf"},      // a cut UTF-8 sequence: Latin-1
  };
  int row = 1;
  for (const auto& c : cases) {
    ExcelSetCellText(1, row, 1, c.raw, false);
    EXPECT_EQ(Text(1, row, 1), c.shown) << row;
    ++row;
  }
  ExcelAddComment(1, 1, 1, "from \xFF");
  ExcelRenameSheet(1, "params \xFF");
  ASSERT_TRUE(ExcelSaveWorkbook()) << excel.ExcelLastError;
  testutil::XlsxBook book;
  if (!testutil::ReadXlsx(excel.Workbooks[0].file, book)) {
    ASSERT_NE(std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null"), 0)
        << "openpyxl refuses the workbook";
    GTEST_SKIP() << "openpyxl not available";
  }
  const std::string sheet = "params \xC3\xBF";
  ASSERT_TRUE(book.sheets.count(sheet));
  row = 1;
  for (const auto& c : cases) {
    const testutil::XlsxCell* cell = book.at(sheet, row, 1);
    ASSERT_NE(cell, nullptr) << row;
    EXPECT_EQ(cell->value, c.shown) << row;
    ++row;
  }
  EXPECT_EQ(book.at(sheet, 1, 1)->comment, "from \xC3\xBF");
}

// fault: a name holding "_x0041_" was stored as it is, and a spreadsheet
// showed "aAb.abf" for "a_x0041_b.abf". Every such run is stored escaped, so
// the names read back as themselves, both as a spreadsheet reads the stored
// strings and with openpyxl.
TEST_F(WorkbookTest, NamesHoldingEscapeRunsReadBackAsThemselves) {
  const struct {
    const char* text;
    const char* stored;
  } cases[] = {
      {"a_x0041_b.abf", "a_x005F_x0041_b.abf"},
      {"_x000D__x000a_.abf", "_x005F_x000D__x005F_x000a_.abf"},
      {"_x005F_", "_x005F_x005F_"},
      {"a_X0041_b.abf", "a_X0041_b.abf"},  // upper-case X is no run
      {"a_x004_b.abf", "a_x004_b.abf"},
      {"a_x00G1_b.abf", "a_x00G1_b.abf"},
      {"cell_x0041", "cell_x0041"},
  };
  for (const auto& c : cases) EXPECT_EQ(XlsxStoredText(c.text), c.stored) << c.text;

  TempCwd cwd("escape_runs");
  Start();
  int row = 1;
  for (const auto& c : cases) ExcelSetCellText(1, row++, 1, c.text, false);
  ASSERT_TRUE(ExcelSaveWorkbook()) << excel.ExcelLastError;
  const fs::path file = excel.Workbooks[0].file;
  testutil::XlsxBook book;
  if (!testutil::ReadXlsx(file, book)) GTEST_SKIP() << "openpyxl not available";
  EXPECT_EQ(book.at(book.sheets.begin()->first, 1, 1)->value, "a_x0041_b.abf");
  const std::string cmd = std::string("/usr/bin/python3 ") + OVN_SOURCE_DIR +
                          "/tests/results/xlsx_dump.py '" + file.string() + "' --stored-strings";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  std::string expected;
  for (const auto& c : cases) expected += std::string(c.text) + "\n";
  EXPECT_EQ(out, expected);
}

// The save never writes through a link planted under a temporary name
// (here the name earlier versions used): the linked file stays as it was.
TEST_F(WorkbookTest, PlantedLinkAtTheTemporaryNameIsNotFollowed) {
  TempCwd cwd("planted");
  { std::ofstream("victim") << "victim"; }
  Start();
  const fs::path file = excel.Workbooks[0].file;
  fs::create_symlink(cwd.dir() / "victim",
                     cwd.dir() / ("." + file.filename().string() + "." + std::to_string(getpid())));
  ExcelSetCellText(1, 1, 1, "row", false);
  ASSERT_TRUE(ExcelSaveWorkbook()) << excel.ExcelLastError;
  ExcelSetCellText(1, 2, 1, "row", false);
  ASSERT_TRUE(ExcelSaveWorkbook()) << excel.ExcelLastError;
  EXPECT_EQ(testutil::ReadFile("victim"), "victim");
  EXPECT_EQ(excel.Workbooks[0].file, file);
  EXPECT_EQ(testutil::ReadFile(file).substr(0, 2), "PK");
}

// A saved workbook the user made read-only is not replaced: the save fails
// with the reason and the file stays as it was (root included).
TEST_F(WorkbookTest, ReadOnlyWorkbookIsNotReplaced) {
  TempCwd cwd("readonly_file");
  ASSERT_NO_FATAL_FAILURE(StartSaved());
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ExcelSetCellText(1, 2, 1, "second", false);
  EXPECT_FALSE(ExcelSaveWorkbook());
  EXPECT_EQ(excel.ExcelLastError,
            "cannot write " + file.string() + ": " + file.filename().string() + " is read-only");
  EXPECT_EQ(testutil::ReadFile(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.dir()), fs::directory_iterator{}), 1);
}

// A save that fails part way (a file-size limit stands in for a full disk)
// is reported with the system's reason, leaves the saved version whole and
// no temporary file; the Send it followed counts no row.
TEST_F(WorkbookTest, FailedSaveOnAFullDiskIsReported) {
  TempCwd cwd("full_disk");
  ASSERT_NO_FATAL_FAILURE(StartSaved());
  const std::string out = testutil::RunWithFileSizeLimit(2000, [] {
    for (int r = 2; r < 400; ++r) ExcelSetCellText(1, r, 1, "row " + std::to_string(r), false);
    return ExcelSaveWorkbook() ? std::string("saved") : "failed: " + excel.ExcelLastError;
  });
  EXPECT_EQ(out.rfind("failed: cannot write " + file.string() + ": ", 0), 0u) << out;
  EXPECT_NE(out.find("File too large"), std::string::npos) << out;
  EXPECT_EQ(testutil::ReadFile(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.dir()), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace ovn
