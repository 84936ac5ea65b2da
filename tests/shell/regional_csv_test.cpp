// A CSV parameter table and a CSV trace list read back with Debian's python
// csv module: every row has as many fields as the header names, each value
// under its own column, whether the numbers carry a decimal comma (a German
// environment) or the recording's name holds a comma.
#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "results/param_tables.h"
#include "results/results_test_util.h"
#include "results/send.h"
#include "shell/fake_view.h"
#include "shell/navigation.h"
#include "shell/zoom_commands.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// The rows of the CSV file `file` as Python's csv module reads them; empty
// when it could not be run.
Rows CsvRows(const fs::path& file) {
  const std::string cmd =
      "/usr/bin/python3 -c 'import csv, sys\n"
      "for r in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")):\n"
      "  print(\"\\x1f\".join(r))' "
      "'" +
      file.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) return {};
  Rows rows;
  std::stringstream s(out);
  for (std::string line; std::getline(s, line);) {
    std::vector<std::string> fields;
    std::stringstream l(line);
    for (std::string f; std::getline(l, f, '\x1f');) fields.push_back(f);
    if (!line.empty() && line.back() == '\x1f') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// `text` with its decimal point turned into a comma when it is a number.
std::string WithDecimalComma(std::string text) {
  const bool number =
      !text.empty() && text.find_first_not_of("0123456789.-+E") == std::string::npos;
  const size_t point = text.find('.');
  if (number && point != std::string::npos) text[point] = ',';
  return text;
}

class RegionalCsvTest : public testing::DispatchedShellTest {
 protected:
  void SetUp() override {
    DispatchedShellTest::SetUp();
    const char* old = std::getenv("LC_ALL");
    hadLcAll_ = old != nullptr;
    if (old) lcAll_ = old;
    process_ = std::setlocale(LC_NUMERIC, nullptr);
    dir_ = UseOwnDataFolder("shell-regional-csv-");
    cfg.LoadSettings = 0;
    cfg.SaveSettings = 0;
  }
  void TearDown() override {
    DispatchedShellTest::TearDown();
    RestoreEnvironment();
    fs::remove_all(dir_);
  }
  void RestoreEnvironment() {
    if (hadLcAll_)
      setenv("LC_ALL", lcAll_.c_str(), 1);
    else
      unsetenv("LC_ALL");
    std::setlocale(LC_NUMERIC, process_.c_str());
    SetRegionalDecimalSeparator("");
  }
  static bool GermanInstalled() {
    const locale_t german =
        newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (german) freelocale(german);
    return german != nullptr;
  }
  // 2020_03_02_0000.abf copied as `name` into the folder `folder` of its
  // own and opened in the I-V task under the environment's locale `locale`
  // (the window keeps the process's numeric locale "C"), then `act` (the
  // Send, the List) with CSV output; the folder.
  fs::path InFolder(const std::string& folder, const std::string& name, const char* locale,
                    const std::function<void()>& act) {
    const fs::path sub = dir_ / folder;
    fs::create_directories(sub);
    fs::copy_file(fs::path(OVN_DATA_DIR) / "2020_03_02_0000.abf", sub / name);
    setenv("LC_ALL", locale, 1);
    std::setlocale(LC_NUMERIC, "C");
    SetRegionalDecimalSeparator("");
    cfg.CurrentTask = 1;
    cfg.SaveRes = 1;  // CSV
    const bool opened = OpenDataFile(v, sub / name, false);
    EXPECT_TRUE(opened) << (v.warnings.empty() ? "" : v.warnings[0]);
    if (opened) act();
    EXPECT_TRUE(host_.messages.empty()) << host_.messages.front();
    RestoreEnvironment();
    return sub;
  }
  // The rows of the I-V table that a Send in such a folder writes, as
  // python reads them.
  Rows SendCsv(const std::string& folder, const std::string& name, const char* locale) {
    const fs::path sub = InFolder(folder, name, locale, [] { EXPECT_EQ(SendResults(), 1); });
    return CsvRows(sub / "OVn_Params_IV.csv");
  }
  bool hadLcAll_ = false;
  std::string lcAll_, process_;
  fs::path dir_;
  testing::FakeView v;
  testutil::FakeHost host_;
};

// The five lines of an I-V table (the title line, a blank line, the names,
// the units, the data row) with the data row `expected` under 45 columns
// and the empty field after the closing ','.
void ExpectOneRow(const Rows& rows, const std::vector<std::string>& expected) {
  ASSERT_EQ(rows.size(), 5u) << "python3 could not read the table";
  EXPECT_EQ(rows[2].size(), 46u) << "names";
  EXPECT_EQ(rows[3].size(), rows[2].size()) << "units";
  EXPECT_EQ(rows[4].size(), rows[2].size()) << "data row";
  // Every value under its own column's name.
  int misplaced = 0;
  std::string first;
  for (size_t k = 0; k < expected.size() && k < rows[2].size(); ++k) {
    const std::string got = k < rows[4].size() ? rows[4][k] : "(none)";
    if (got == expected[k]) continue;
    if (misplaced++ == 0) first = rows[2][k] + " holds " + got + " for " + expected[k];
  }
  EXPECT_EQ(misplaced, 0) << "the first: " << first;
}

// fault: under de_DE.UTF-8 a CSV Send of an I-V recording wrote its numbers
// with the decimal comma into unquoted fields: "-1,11" became the two
// fields "-1","11", and the data row of 86 fields stood under a header of
// 46. The numbers carry the regional decimal comma, each in one field.
TEST_F(RegionalCsvTest, ACsvRowKeepsItsFieldsUnderADecimalComma) {
  if (!GermanInstalled())
    GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/deps generates it)";
  const Rows point = SendCsv("point", "2020_03_02_0000.abf", "C");
  ASSERT_EQ(point.size(), 5u) << "python3 could not read the table";
  ASSERT_EQ(point[2].size(), 46u);
  EXPECT_EQ(point[2][4], "Irest");
  EXPECT_EQ(point[4][4], "-1.11");
  std::vector<std::string> expected;
  for (const std::string& f : point[4]) expected.push_back(WithDecimalComma(f));
  EXPECT_EQ(expected[4], "-1,11");
  EXPECT_EQ(expected[0], "2020_03_02_0000.abf");
  ExpectOneRow(SendCsv("comma", "2020_03_02_0000.abf", "de_DE.UTF-8"), expected);
}

// fault: a recording named "cell,1.abf" was written bare into the CSV row:
// the name became the two fields "cell" and "1.abf", and the row held 47
// fields under a header of 46, every value one column right of its name.
// The name is quoted whole, with a decimal point or a decimal comma.
TEST_F(RegionalCsvTest, ACommaInTheRecordingsNameKeepsEveryValueUnderItsColumn) {
  const Rows plain = SendCsv("plain", "2020_03_02_0000.abf", "C");
  ASSERT_EQ(plain.size(), 5u) << "python3 could not read the table";
  std::vector<std::string> expected = plain[4];
  ASSERT_FALSE(expected.empty());
  expected[0] = "cell,1.abf";
  ExpectOneRow(SendCsv("point", "cell,1.abf", "C"), expected);
  if (!GermanInstalled())
    GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/deps generates it)";
  for (std::string& f : expected) f = WithDecimalComma(f);
  expected[0] = "cell,1.abf";
  ExpectOneRow(SendCsv("comma", "cell,1.abf", "de_DE.UTF-8"), expected);
}

// The trace list's CSV file writes its numbers with the regional decimal
// comma, as the parameter tables do: written bare, each number split into
// two fields ("-65,43" became "-65" and "43") and each step's line held 24
// fields under 14 names; quoted, each stays one field under its name.
TEST_F(RegionalCsvTest, ACsvListKeepsItsFieldsUnderADecimalComma) {
  if (!GermanInstalled())
    GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/deps generates it)";
  const fs::path sub = InFolder("list", "2020_03_02_0000.abf", "de_DE.UTF-8",
                                [this] { EXPECT_TRUE(CorrButtonClick(v, CorrButton::List)); });
  const Rows rows = CsvRows(sub / "2020_03_02_0000.abf_TrList.csv");
  // The names, the units, a line per step and the closing empty line.
  ASSERT_GT(rows.size(), 4u) << "python3 could not read the list";
  ASSERT_EQ(rows[0][0], "Num");
  const size_t fields = rows[0].size();
  EXPECT_EQ(rows[1].size(), fields) << "units";
  int steps = 0;
  for (size_t k = 2; k < rows.size(); ++k) {
    if (rows[k].empty()) continue;  // the block's closing line
    ++steps;
    EXPECT_EQ(rows[k].size(), fields) << "step " << rows[k][0];
  }
  EXPECT_EQ(steps, rec.EpisodeCount);
  ASSERT_EQ(rows[0][2], "Vmax");
  EXPECT_NE(rows[2][2].find(','), std::string::npos) << rows[2][2];
  EXPECT_EQ(rows[2][2].find('.'), std::string::npos) << rows[2][2];
}

}  // namespace
}  // namespace ovn
