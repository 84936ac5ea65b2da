// Results as the user gets them from the real main window: Send after task
// switches, Del, and where the files land. The window is driven only by
// clicks, tabs and the (scripted) file dialog; the test reads the folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_test_support.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class ResultsWindowTest : public apptest::StrictWindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The workbooks go beside the recordings (the open makes their folder
    // the current one): copies in a folder of the test's own, or the one the
    // openpyxl check names.
    folder_ = RecordingsFolder("results-window-", {"2020_07_29_0062.abf", "2020_03_02_0000.abf"},
                               std::getenv("OVN_TASK_WORKBOOKS_DIR"));
    // A voltage-clamp recording of leak pulses and test steps.
    vcsynth::Protocol p;
    p.leakdV = -40;
    p.seed = 21;
    vcsynth::Cell cell;
    cell.ionic = true;
    std::ofstream(folder_ / "vc_steps.ddf", std::ios::binary)
        << vcsynth::MakeDDF(p, vcsynth::Make(p, cell));
  }

  void Open(Tmainform& w, const char* name) {
    prompts_.next = (folder_ / name).string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  }
  static std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<fs::path> Workbooks() const {
    std::vector<fs::path> books;
    for (const auto& e : fs::directory_iterator(folder_))
      if (e.path().extension() == ".xlsx") books.push_back(e.path());
    std::sort(books.begin(), books.end());
    return books;
  }
  fs::path folder_;
};

// mEPSC, then voltage clamp, then I-V, each sent to the workbook: the task
// switch ends the workbook session, so every task's row starts a workbook
// of its own under its own headers (the openpyxl check in tests/ref reads
// them back), and Del, which the switch leaves enabled, changes nothing of
// another task's workbook.
TEST_F(ResultsWindowTest, EachTaskSendsIntoAWorkbookOfItsOwn) {
  auto w = StartWindow(prompts_);
  w->combo_saveres->setCurrentIndex(0);  // Excel
  ClickTab(*w, 1);
  Open(*w, "2020_07_29_0062.abf");
  const QString before = w->memo_evaluation->toPlainText();
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  ASSERT_EQ(Workbooks().size(), 1u);
  EXPECT_TRUE(w->but_delrow->isEnabled());
  // Send itself reports nothing.
  EXPECT_EQ(w->memo_evaluation->toPlainText(), before);

  const fs::path mepscBook = Workbooks()[0];
  const std::string mepscBytes = ReadAll(mepscBook);

  ClickTab(*w, 3);
  ASSERT_TRUE(w->but_delrow->isEnabled());
  QTest::mouseClick(w->but_delrow, Qt::LeftButton);
  EXPECT_EQ(ReadAll(mepscBook), mepscBytes);  // the mEPSC row is not this task's
  EXPECT_FALSE(w->but_delrow->isEnabled());
  Open(*w, "vc_steps.ddf");
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  EXPECT_EQ(Workbooks().size(), 2u);

  ClickTab(*w, 0);
  Open(*w, "2020_03_02_0000.abf");
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  EXPECT_EQ(Workbooks().size(), 3u);
  EXPECT_EQ(ReadAll(mepscBook), mepscBytes);  // the later Sends left it alone
  QApplication::processEvents();
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/results_window_iv_after_send.png"));
}

// The voltage-clamp task writes its parameters to the workbook only: Send
// and List with a CSV or TXT output write nothing, and say so in a box
// (fault: they said nothing, and the Send looked done); Del keeps its
// state. The I-V table and list are written, and nothing is said about
// them.
TEST_F(ResultsWindowTest, AVoltageClampSendOrListIntoATableSaysItWritesNothing) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 3);
  Open(*w, "vc_steps.ddf");
  const QString vcText = w->memo_evaluation->toPlainText();
  const bool del = w->but_delrow->isEnabled();
  for (int output : {1, 2}) {  // CSV, TXT
    SCOPED_TRACE(output);
    w->combo_saveres->setCurrentIndex(output);
    QTest::mouseClick(w->but_saveres, Qt::LeftButton);
    QTest::mouseClick(w->but_eventlist, Qt::LeftButton);
    EXPECT_EQ(prompts_.warnings,
              (std::vector<std::string>{
                  "Voltage-clamp results are saved into the Excel worksheet only.",
                  "Voltage-clamp results are saved into the Excel worksheet only."}));
    if (output == 1) SaveGrab(w.get(), "results_window_vc_csv_send.png");
    prompts_.warnings.clear();
  }
  EXPECT_TRUE(prompts_.informations.empty());
  EXPECT_TRUE(Workbooks().empty());
  EXPECT_EQ(w->but_delrow->isEnabled(), del);
  EXPECT_EQ(w->memo_evaluation->toPlainText(), vcText);
  for (const auto& e : fs::directory_iterator(folder_)) {
    EXPECT_NE(e.path().extension(), ".csv") << e.path();
    EXPECT_NE(e.path().extension(), ".txt") << e.path();
  }

  ClickTab(*w, 0);
  Open(*w, "2020_03_02_0000.abf");
  const QString ivText = w->memo_evaluation->toPlainText();
  w->combo_saveres->setCurrentIndex(2);  // TXT
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  EXPECT_TRUE(fs::exists(folder_ / "OVn_Params_IV.txt"));
  QTest::mouseClick(w->but_eventlist, Qt::LeftButton);
  EXPECT_TRUE(fs::exists(folder_ / "2020_03_02_0000.abf_TrList.txt"));
  EXPECT_EQ(w->memo_evaluation->toPlainText(), ivText);
  EXPECT_TRUE(prompts_.informations.empty());
  EXPECT_TRUE(prompts_.warnings.empty());
}

// A refused recording: under the message the readers' reason, on its own
// line, for a truncated file and for random bytes.
TEST_F(ResultsWindowTest, RefusedRecordingShowsTheReadersReason) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  const fs::path truncated = folder_ / "truncated.abf";
  fs::copy_file(folder_ / "2020_07_29_0062.abf", truncated);
  fs::resize_file(truncated, 700);
  const fs::path noise = folder_ / "noise.abf";
  {
    std::FILE* f = std::fopen(noise.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    unsigned x = 12345;
    for (int i = 0; i < 20'000; ++i) {
      x = x * 1103515245u + 12345u;
      std::fputc(static_cast<int>(x >> 24), f);
    }
    std::fclose(f);
  }
  for (const fs::path& p : {truncated, noise}) {
    SCOPED_TRACE(p.filename().string());
    prompts_.warnings.clear();
    prompts_.next = p.string();
    QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    const std::string& text = prompts_.warnings[0];
    const size_t cr = text.find('\r');
    ASSERT_NE(cr, std::string::npos) << text;
    EXPECT_GT(text.size(), cr + 3) << text;  // a reason, not an empty line
    EXPECT_EQ(rec.DataLoaded, 0);
  }
}

}  // namespace
}  // namespace ovn
