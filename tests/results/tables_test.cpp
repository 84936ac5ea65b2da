// The table files (field rules, numbers, header lines, safe appending) and
// the I-V rows of the sheet and of the text tables.
#include "foundation/tables.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "results/cells.h"
#include "results/iv_tables.h"
#include "results/param_tables.h"
#include "results/results_test_util.h"
#include "results/workbook.h"

namespace ovn {
namespace {

using testutil::FakeHost;
using testutil::TempCwd;
namespace fs = std::filesystem;

TEST(TableRealTest, DecimalsOrSignificantDigitsWhicheverIsCoarser) {
  const struct {
    double x;
    int d, p;
    const char* text;
  } cases[] = {
      {12345.678, 2, 6, "12345.70"},  // six digits: the hundredths become 0
      {12345.678, 2, 7, "12345.68"},
      {123.456, 2, 6, "123.46"},
      {1234567.8, 2, 6, "1.23457E+06"},  // more digits before the point than P
      {-9876543.0, 1, 7, "-9876543.0"},
      {0, 1, 6, "0.0"},
      {0, 3, 6, "0.000"},
      {-0.125, 2, 6, "-0.13"},  // half away from zero
      {2.5, 0, 6, "3"},
      {0.0001234, 3, 6, "0.000"},
      {999999.96, 1, 6, "1000000.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(TableReal(c.x, c.d, c.p), c.text) << c.x;
}

TEST(TableRealTest, DecimalPointWhateverTheLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  std::string old = std::setlocale(LC_ALL, nullptr);
  bool set = false;
  for (const char* n : names) set = set || std::setlocale(LC_ALL, n) != nullptr;
  std::printf("locale in use: %s\n", std::setlocale(LC_ALL, nullptr));
  EXPECT_EQ(TableReal(1.5, 2), "1.50");
  EXPECT_EQ(TableReal(1234567.8, 2), "1.23457E+06");
  EXPECT_EQ(ExcelFloatText(-2.25f, 2, false), "   -2.25");
  std::setlocale(LC_ALL, old.c_str());
  if (!set) GTEST_SKIP() << "no locale with a decimal comma installed";
}

// fault: a cell-type name holding a comma, written bare, moved every later
// value of its row one column to the right of its header.
TEST(TableLineTest, CsvFieldsEndInCommasAndQuoteWhatNeedsIt) {
  EXPECT_EQ(FormatTableLine({"a.abf", "CA1", "1.50"}, ','), "a.abf,CA1,1.50,\r\n");
  EXPECT_EQ(FormatTableLine({"cell, pyramidal", "say \"hi\"", "two\nlines", "cr\r"}, ','),
            "\"cell, pyramidal\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\",\r\n");
  EXPECT_EQ(FormatTableLine({}, ','), "\r\n");
}

TEST(TableLineTest, TxtColumnsArePaddedToTheirWidths) {
  const std::string line = FormatTableLine({"f.abf", "CA1", "Pyr", "Ctl", "1.50", "-"}, ' ');
  EXPECT_EQ(line, std::string("f.abf") + std::string(43, ' ') + "CA1" + std::string(17, ' ') +
                      "Pyr" + std::string(17, ' ') + "Ctl" + std::string(17, ' ') +
                      std::string(6, ' ') + "1.50" + std::string(9, ' ') + "-\r\n");
  EXPECT_EQ(line.find('\t'), std::string::npos);

  // A 60-character file name is written whole and the brain area follows it
  // directly; so does a number wider than its column.
  const std::string name(60, 'n');
  const std::string wide =
      FormatTableLine({name, "CA1", "Pyr", "Ctl", "12345678901.5", "2.0"}, ' ');
  EXPECT_EQ(wide, name + "CA1" + std::string(17, ' ') + "Pyr" + std::string(17, ' ') + "Ctl" +
                      std::string(17, ' ') + "12345678901.5" + std::string(7, ' ') + "2.0\r\n");
  // Widths count characters, not bytes.
  const std::string umlaut = FormatTableLine({"M\xC3\xBCller.abf", "x"}, ' ');
  EXPECT_EQ(umlaut.find('x'), 48u + 1);  // one two-byte character
  // The file holds no tab, also where a name held one.
  EXPECT_EQ(FormatTableLine({"a\tb.abf", "C\tA1"}, ' '),
            "a b.abf" + std::string(41, ' ') + "C A1" + std::string(16, ' ') + "\r\n");
}

// The parameter tables write numbers with the decimal separator of the
// regional settings, the CSV table too, where the field that holds a decimal
// comma is quoted whole (the lists likewise: ListsTest).
TEST(TableNumberTest, RegionalSeparatorInTheTables) {
  SetRegionalDecimalSeparator(",");
  EXPECT_EQ(TableNumber(1.5, 2, 6), "1,50");
  EXPECT_EQ(TableNumber(-0.125, 3, 6), "-0,125");
  EXPECT_EQ(TableNumber(1234567.8, 2, 6), "1,23457E+06");
  EXPECT_EQ(TableNumber(42, 0, 6), "42");
  EXPECT_EQ(FormatTableLine({"a.abf", TableNumber(-1.11, 2, 6), TableNumber(42, 0, 6)}, ','),
            "a.abf,\"-1,11\",42,\r\n");
  // The environment names the locale: C has '.'.
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  SetRegionalDecimalSeparator("");
  EXPECT_EQ(RegionalDecimalSeparator(), ".");
  EXPECT_EQ(TableNumber(1.5, 2, 6), "1.50");
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  SetRegionalDecimalSeparator("");
}

// The window keeps the process's numeric locale "C" (for the workbook's
// sake); the tables still take the decimal comma of a German environment.
TEST(TableNumberTest, TablesTakeTheEnvironmentsCommaWhileTheProcessKeepsThePoint) {
  const locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/deps generates it)";
  freelocale(german);
  const std::string process = std::setlocale(LC_NUMERIC, nullptr);
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  std::setlocale(LC_NUMERIC, "C");
  SetRegionalDecimalSeparator("");
  EXPECT_EQ(RegionalDecimalSeparator(), ",");
  EXPECT_EQ(TableNumber(1.5, 2, 6), "1,50");
  EXPECT_EQ(TableNumber(-1234567.8, 2, 6), "-1,23457E+06");
  EXPECT_EQ(ExcelFloatText(104.82f, 2, false), "  104.82");
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  std::setlocale(LC_NUMERIC, process.c_str());
  SetRegionalDecimalSeparator("");
}

class IVTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults();
    InitShared();
    ResetIVStore();
    view = ViewState{};
    excel = ExcelSessionState{};
    ExcelResetState();
    cursor = ResultCursor{};
    open_state.DataFileName = "cell 7.abf";
    iv.IVParams.Irest = -12.5f;
    iv.IVParams.Vrest = -65.4321f;
    iv.IVParams.Rmax0 = 1234567.0f;  // P 7: still fixed-point
    iv.IVParams.RmaxSl0 = 0.0123f;   // per pA: 12.30 per nA
    iv.IVParams.Rheob = 0;
    iv.IVParams.CSpCount = -1;
    iv.IVParams.SpPosSl = 123.46f;
  }
  void TearDown() override { excel = ExcelSessionState{}; }
  std::string Text(int sheet, int row, int col) {
    const WorkbookCell* c = ExcelCell(sheet, row, col);
    return c ? c->text : "<none>";
  }
};

TEST_F(IVTablesTest, FirstCsvRowCreatesTheHeaderAndLaterRowsOnlyAppend) {
  TempCwd cwd("iv_csv");
  ASSERT_TRUE(SaveIVParamsCsv());
  const std::string first = testutil::ReadFile("OVn_Params_IV.csv");
  const std::vector<std::string_view> lines = SplitLines(first);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "** Created by: Ovantrellium 23.9.01");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2].substr(0, 40), "Filename,BrainReg,CellTyp,TreatGr,Irest,");
  EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), ','), 45);
  EXPECT_EQ(lines[2].substr(lines[2].size() - 15), "ISIAcc,ISIAcc1,");
  EXPECT_EQ(lines[3].substr(0, 25), "[-],[-],[-],[-],[pA],[mV]");
  EXPECT_EQ(std::count(lines[3].begin(), lines[3].end(), ','), 45);
  const std::string row(lines[4]);
  EXPECT_EQ(row.substr(0, 60), "cell 7.abf,* Empty *,* Empty *,* Empty *,-12.50,-65.43,0.00,");
  EXPECT_NE(row.find(",1234567.00,"), std::string::npos);
  EXPECT_NE(row.find(",12.30,"), std::string::npos);
  EXPECT_NE(row.find(",0.0,0.0,100.0,-,"), std::string::npos);  // rheobase, gain, limit, count
  EXPECT_NE(row.find(",123.5,"), std::string::npos);            // SpkPosSl: 1 decimal
  EXPECT_EQ(row.back(), ',');
  for (size_t at = first.find('\n'); at != std::string::npos; at = first.find('\n', at + 1))
    EXPECT_EQ(first[at - 1], '\r');

  ASSERT_TRUE(SaveIVParamsCsv());
  const std::string second = testutil::ReadFile("OVn_Params_IV.csv");
  EXPECT_EQ(second.substr(0, first.size()), first);
  EXPECT_EQ(second.substr(first.size()), row + "\r\n");
}

TEST_F(IVTablesTest, TxtRowKeepsItsColumns) {
  TempCwd cwd("iv_txt");
  iv.IVParams.Rmax0 = 123456.0f;  // "123456.00" fits its 10 characters
  ASSERT_TRUE(SaveIVParamsTxt());
  const std::string text = testutil::ReadFile("OVn_Params_IV.txt");
  const std::vector<std::string_view> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(text.find('\t'), std::string::npos);
  const size_t width = 48 + 3 * 20 + 41 * 10;
  for (int k = 2; k <= 4; ++k) EXPECT_EQ(lines[k].size(), width) << k;
  // Column 22, the cumulative count -1: "-" at the right of its 10 characters.
  EXPECT_EQ(lines[4].substr(48 + 60 + 17 * 10, 10), std::string(9, ' ') + "-");
  EXPECT_EQ(lines[2].substr(48 + 60 + 17 * 10, 10), "  CSpCount");
  EXPECT_EQ(lines[4].substr(48 + 60 + 14 * 10, 10), "       0.0");  // rheobase 0
}

TEST(TableTextTest, LineBreaksBecomeBlanksAndFormulaStartsAreQuoted) {
  const struct {
    const char* text;
    const char* cell;
  } cases[] = {
      {"cell 7.abf", "cell 7.abf"},
      {"two\nlines.abf", "two lines.abf"},
      {"cr\r\nlf\rcr.abf", "cr lf cr.abf"},
      {"a\n\nb", "a  b"},
      {"=HYPERLINK(\"x\").abf", "'=HYPERLINK(\"x\").abf"},
      {"+1.abf", "'+1.abf"},
      {"-2.abf", "'-2.abf"},
      {"@SUM(A1)", "'@SUM(A1)"},
      // fault: blanks or tabs before the formula character hid it.
      {"\n=1", "' =1"},
      {" =1+2.abf", "' =1+2.abf"},
      {"\t=HYPERLINK(\"x\")", "'\t=HYPERLINK(\"x\")"},
      {" \t -2.abf", "' \t -2.abf"},
      {"  @A1", "'  @A1"},
      {"   ", "   "},
      {"a =b", "a =b"},
      {"a=b-c", "a=b-c"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TableTextCell(c.text), c.cell) << c.text;
}

// fault: a line break in a recording's name split its TXT row in two, and a
// name beginning with '=' went into the CSV as a formula. Numbers, negative
// ones too, are written as they are.
TEST_F(IVTablesTest, NamesKeepTheRowWholeAndNeverRunAsFormulas) {
  TempCwd cwd("iv_names");
  open_state.DataFileName = "=1+2\nrow two.abf";
  cfg.SelBrainArea = 1;
  cfg.BrainAreaNames[1] = "@CA1";
  ASSERT_TRUE(SaveIVParamsCsv());
  ASSERT_TRUE(SaveIVParamsTxt());
  // The CSV read as a spreadsheet reads it: a line end inside quotes stays
  // in its field.
  const std::string csv = testutil::ReadFile("OVn_Params_IV.csv");
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        records.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        records.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      records.emplace_back(1);
      ++i;
    } else {
      records.back().back() += c;
    }
  }
  EXPECT_EQ(records.size(), 6u);  // 5 lines and the empty one after the last line end
  if (records.size() > 4 && records[4].size() > 4) {
    const std::vector<std::string> row = records[4];
    EXPECT_EQ(row[0], "'=1+2 row two.abf");
    EXPECT_EQ(row[1], "'@CA1");
    EXPECT_EQ(row[4], "-12.50");
  }
  const std::string txt = testutil::ReadFile("OVn_Params_IV.txt");
  const std::vector<std::string_view> lines = SplitLines(txt);
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines.back().starts_with("'=1+2 row two.abf" + std::string(31, ' ') + "'@CA1"))
      << lines.back();
}

TEST_F(IVTablesTest, SheetRowHasTheHeaderBlockCommentsAndCellRules) {
  TempCwd cwd("iv_sheet");
  cfg.ParamExplain = 1;
  ASSERT_TRUE(SaveIVParamsExcel("Full"));
  EXPECT_EQ(ExcelCurrentBook()->sheets[0].name, "IV params");
  EXPECT_EQ(Text(1, 1, 1), "** Created by:");
  EXPECT_EQ(Text(1, 1, 2), "** Ovantrellium 23.9.01");
  EXPECT_EQ(Text(1, 3, 5), "Irest");
  EXPECT_EQ(Text(1, 4, 5), "[pA]");
  EXPECT_EQ(ExcelCell(1, 3, 6)->comment,
            "Mean membrane potential preceding steps at holding current");
  EXPECT_EQ(ExcelCell(1, 3, 6)->fillColor, 0x008000u);
  EXPECT_EQ(ExcelCell(1, 3, 6)->fontColor, 0xFFFFFFu);
  EXPECT_FALSE(ExcelCell(1, 3, 5)->hasFill);
  EXPECT_EQ(Text(1, 2, 1), "<none>");
  // Data row 5: blank names, the values, empty zero cells.
  EXPECT_EQ(Text(1, 5, 1), "cell 7.abf");
  EXPECT_EQ(Text(1, 5, 2), " ");
  EXPECT_EQ(Text(1, 5, 5), "  -12.50");
  EXPECT_EQ(Text(1, 5, 19), "");          // rheobase 0
  EXPECT_EQ(Text(1, 5, 21), "   100.0");  // the counting limit, grey
  EXPECT_EQ(ExcelCell(1, 5, 21)->fontColor, 0xC0C0C0u);
  EXPECT_EQ(Text(1, 5, 22), "");  // count -1
  EXPECT_EQ(excel.ExcelRowCounter[1], 6);
  EXPECT_EQ(cursor.ResRow, 6);
  // Irregular steps go to "Fixed IV params" with the label; sheet 1 stays.
  iv.IVIrregularSteps = 1;
  view.FirstVisibleItem = 2;
  view.LastVisibleItem = 9;
  ASSERT_TRUE(SaveIVParamsExcel("Custom"));
  EXPECT_EQ(ExcelCurrentBook()->sheets[2].name, "Fixed IV params");
  EXPECT_EQ(Text(3, 3, 8), "Rmax Mean");
  EXPECT_EQ(ExcelCell(3, 3, 8)->comment, ",Mean membrane resistance");
  EXPECT_FALSE(ExcelCell(3, 3, 8)->hasFill);
  EXPECT_EQ(Text(3, 5, 5), "Custom");
  EXPECT_EQ(Text(3, 5, 6), "2");
  EXPECT_EQ(Text(3, 5, 7), "9");
  EXPECT_EQ(Text(3, 5, 23), "0");  // spike count mean 0 shown
  EXPECT_EQ(excel.ExcelRowCounter[1], 6);
}

TEST_F(IVTablesTest, LabelColourFollowsTheFirstSixRangeTypes) {
  TempCwd cwd("labels");
  ExcelStart();
  ExcelNewWorkbook();
  cursor.ResParamSheet = 3;
  cursor.ResRow = 5;
  const struct {
    const char* label;
    uint8_t types[8];
    bool coloured;
    uint32_t fill;
  } cases[] = {
      {"Control", {0, 1, 3}, true, 0xFACE87},  // type 1, the first name after "* Empty *"
      {"Washout", {0, 1, 3}, true, 0x98FB98},  // type 3
      {"Full", {0, 1, 3}, false, 0},
      {"Control", {0, 0, 0, 0, 0, 0, 0, 1}, false, 0},  // seventh entry: not looked at
      {"Control", {0, 1, 8}, true, 0x8080F0},
      {"Control", {0, 8, 1}, true, 0xFACE87},
  };
  int32_t column = 5;  // each case in a fresh cell
  for (const auto& c : cases) {
    for (int k = 0; k <= 7; ++k) view.RoiTypes[k] = c.types[k];
    // A second type of the same name (type 8): the later match wins.
    cfg.AcuteTreatCount = 9;
    cfg.AcuteTreatNames[9] = "Control";
    cursor.ResCol = ++column;
    WriteExcelLabelCell(c.label);
    const WorkbookCell* cell = ExcelCell(3, 5, column);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text, c.label);
    EXPECT_EQ(cell->hasFill, c.coloured) << c.label;
    if (c.coloured) {
      EXPECT_EQ(cell->fillColor, c.fill) << c.label;
      EXPECT_EQ(cell->fontColor, 0u);
    }
  }
}

// Rows are appended in place: a table anyone may write takes the row even in
// a folder that may not be written; a table made read-only is refused with
// the reason and stays as it was, as does a new table in such a folder.
TEST_F(IVTablesTest, UnwritableTablesAreRefusedAndStayUnchanged) {
  TempCwd cwd("iv_readonly");
  ASSERT_TRUE(SaveIVParamsCsv());
  ASSERT_TRUE(SaveIVParamsTxt());
  const std::string csv = testutil::ReadFile("OVn_Params_IV.csv");
  const std::string txt = testutil::ReadFile("OVn_Params_IV.txt");
  const std::string csvRow = csv.substr(csv.rfind("\r\n", csv.size() - 3) + 2);
  fs::permissions("OVn_Params_IV.csv", fs::perms::all);
  fs::permissions("OVn_Params_IV.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string out = testutil::RunInReadOnlyFolder(cwd.dir(), [] {
    FakeHost host;
    std::string r = SaveIVParamsCsv() ? "csv" : "no csv";
    r = host.Outcome(r + (SaveIVParamsTxt() ? "|txt" : "|no txt"));
    std::string error;
    r += AppendTableFile("new.csv", "header\r\n", "row\r\n", error) ? "|new" : "|no new: " + error;
    return r;
  });
  EXPECT_EQ(out,
            "csv|no txt|Cannot write OVn_Params_IV.txt: OVn_Params_IV.txt is read-only|no new: "
            "Permission denied");
  EXPECT_EQ(testutil::ReadFile("OVn_Params_IV.csv"), csv + csvRow);
  EXPECT_EQ(testutil::ReadFile("OVn_Params_IV.txt"), txt);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.dir()), fs::directory_iterator{}), 2);

  // Refused whoever sends, root too.
  FakeHost host;
  EXPECT_FALSE(SaveIVParamsTxt());
  EXPECT_EQ(host.messages, std::vector<std::string>{
                               "Cannot write OVn_Params_IV.txt: OVn_Params_IV.txt is read-only"});
  EXPECT_EQ(testutil::ReadFile("OVn_Params_IV.txt"), txt);
}

TEST_F(IVTablesTest, FullDiskWhileCopyingKeepsTheTable) {
  TempCwd cwd("iv_full");
  ASSERT_TRUE(SaveIVParamsCsv());
  const std::string csv = testutil::ReadFile("OVn_Params_IV.csv");
  const std::string out = testutil::RunWithFileSizeLimit(csv.size() + 100, [] {
    std::string error;
    const bool ok = AppendTableFile("OVn_Params_IV.csv", "", WriteIVRowText(','), error);
    return (ok ? "appended: " : "refused: ") + error;
  });
  EXPECT_EQ(out, "refused: File too large");
  EXPECT_EQ(testutil::ReadFile("OVn_Params_IV.csv"), csv);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.dir()), fs::directory_iterator{}), 1);
}

// fault: the first TXT row on a full disk left an empty table behind.
TEST_F(IVTablesTest, FullDiskAtTheFirstRowLeavesNoTable) {
  TempCwd cwd("iv_full_first");
  const std::string out = testutil::RunWithFileSizeLimit(200, [] {
    FakeHost child;
    const bool ok = SaveIVParamsTxt();
    return std::string(ok ? "written" : "refused") +
           (child.messages.empty() ? "" : ": " + child.messages[0]);
  });
  EXPECT_EQ(out, "refused: Cannot write OVn_Params_IV.txt: File too large");
  EXPECT_EQ(fs::directory_iterator(cwd.dir()), fs::directory_iterator{});
}

}  // namespace
}  // namespace ovn
