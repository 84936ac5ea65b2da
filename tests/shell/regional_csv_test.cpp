// A CSV table written under a German environment, whose decimal separator
// is the comma: every row reads back, with Debian's python csv module, as
// many fields as the header names.
#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "results/param_tables.h"
#include "results/results_test_util.h"
#include "results/send.h"
#include "shell/fake_view.h"
#include "shell/navigation.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// The number of fields of each row of the CSV file `file`, as Python's csv
// module reads them; empty when it could not be run.
std::vector<int> FieldCounts(const fs::path& file) {
  const std::string cmd =
      "/usr/bin/python3 -c 'import csv, sys\n"
      "for r in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"latin-1\")): print(len(r))' "
      "'" +
      file.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) return {};
  std::vector<int> counts;
  std::stringstream s(out);
  for (int c; s >> c;) counts.push_back(c);
  return counts;
}

class RegionalCsvTest : public testing::DispatchedShellTest {
 protected:
  void SetUp() override {
    DispatchedShellTest::SetUp();
    const char* old = std::getenv("LC_ALL");
    hadLcAll_ = old != nullptr;
    if (old) lcAll_ = old;
    process_ = std::setlocale(LC_NUMERIC, nullptr);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(OVN_TEST_WORK) / (std::string("shell-regional-csv-") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    shell.SettingsFolder = dir_.string() + "/";
    nav = NavState{};
    cfg.LoadSettings = 0;
    cfg.SaveSettings = 0;
  }
  void TearDown() override {
    DispatchedShellTest::TearDown();
    if (hadLcAll_)
      setenv("LC_ALL", lcAll_.c_str(), 1);
    else
      unsetenv("LC_ALL");
    std::setlocale(LC_NUMERIC, process_.c_str());
    SetRegionalDecimalSeparator("");
    fs::remove_all(dir_);
  }
  bool hadLcAll_ = false;
  std::string lcAll_, process_;
  fs::path dir_;
  testing::FakeView v;
  testutil::FakeHost host_;
};

// fault: under de_DE.UTF-8 a CSV Send of an I-V recording wrote its numbers
// with the decimal comma into unquoted fields: "-1.11" became the two
// fields "-1","11", and the data row of 86 fields stood under a header of 46.
TEST_F(RegionalCsvTest, ACsvRowKeepsItsFieldsUnderADecimalComma) {
  const locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/deps generates it)";
  freelocale(german);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  std::setlocale(LC_NUMERIC, "C");  // as the window keeps it
  SetRegionalDecimalSeparator("");
  ASSERT_EQ(RegionalDecimalSeparator(), ",");
  const fs::path file = dir_ / "2020_03_02_0000.abf";
  fs::copy_file(fs::path(OVN_DATA_DIR) / "2020_03_02_0000.abf", file);
  cfg.CurrentTask = 1;
  cfg.SaveRes = 1;  // CSV
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  ASSERT_EQ(SendResults(), 1);
  EXPECT_TRUE(host_.messages.empty()) << host_.messages.front();
  const std::vector<int> counts = FieldCounts(dir_ / "OVn_Params_IV.csv");
  // The title line, a blank line, the names, the units and the data row.
  ASSERT_EQ(counts.size(), 5u) << "python3 could not read the table";
  EXPECT_EQ(counts[2], 46);
  EXPECT_EQ(counts[3], counts[2]) << "units";
  EXPECT_EQ(counts[4], counts[2]) << "data row";
}

}  // namespace
}  // namespace ovn
