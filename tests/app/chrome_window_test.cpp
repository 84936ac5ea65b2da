// The main window's frame as a person sees it: hints only on the buttons
// that carry one, with their texts; no status bar, also after a write; the
// labels of the control panel as the window starts them; the panel heights
// as fractions of the window's height at every size; a plot box hidden by
// the layout keeps its title until an open finds it shown; a batch run
// shows the messages of its opens in boxes and adds no report of its own.
// Pictures chrome_*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/main_window.h"
#include "app/panel_frame.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

using Hints = std::map<std::string, std::string>;

using apptest::kButtonHints;

class ChromeWindowTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    prompts_.questionsAreWarnings = true;
  }
  // Every control of the window with a tooltip, by name.
  static Hints ShownHints(Tmainform& w) {
    Hints hints;
    for (QWidget* c : w.findChildren<QWidget*>())
      if (!c->toolTip().isEmpty())
        hints[c->objectName().toStdString()] = c->toolTip().toStdString();
    return hints;
  }
  // The names of the menus that show tooltips of their items.
  static std::string MenusWithTips(Tmainform& w) {
    std::string names;
    for (QMenu* m : w.findChildren<QMenu*>())
      if (m->toolTipsVisible()) names += m->objectName().toStdString() + " ";
    return names;
  }
  fs::path BatchList() const { return dataHome_ / "Ovantrellium" / "Ovantrellium.flst"; }
  static std::string Line(int task, const std::string& path) {
    return " " + std::to_string(task) + " 2020-03-02 10:00:00 " + path + "\r\n";
  }
  // The batch list of the program data folder: its header, then `lines`.
  void WriteBatchList(const std::string& lines) const {
    fs::create_directories(BatchList().parent_path());
    std::ofstream(BatchList(), std::ios::binary) << "** Ovantrellium 23.9.01\r\n" << lines;
  }
};

TEST_F(ChromeWindowTest, OnlyTheButtonsThatCarryAHintShowOne) {
  auto w = StartWindow(prompts_);
  EXPECT_EQ(ShownHints(*w), kButtonHints);
  EXPECT_EQ(MenusWithTips(*w), "");

  // A recording in view, a Send into a table and "Del" disabled or not:
  // the same hints.
  OpenInTab(*w, 1, kMepscFile);
  w->combo_saveres->setCurrentIndex(1);  // CSV
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  EXPECT_EQ(ShownHints(*w), kButtonHints);
  EXPECT_EQ(MenusWithTips(*w), "");

  // Manual mode: the mode button says so.
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(w->but_autocorr->text(), "Corr");
  Hints manual = kButtonHints;
  manual["but_autocorr"] = "Manual correction mode";
  EXPECT_EQ(ShownHints(*w), manual);
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  EXPECT_EQ(ShownHints(*w), kButtonHints);
}

TEST_F(ChromeWindowTest, NoStatusBarAndTheControlPanelLabelsAsTheWindowStartsThem) {
  auto w = StartWindow(prompts_);
  EXPECT_EQ(w->lab_corr->text(), "Corr:");
  EXPECT_EQ(w->lab_calctime->text(), "Calc. [ms]");
  EXPECT_EQ(w->lab_displaytime->text(), "Display [ms]");
  // The panels reach the window's bottom edge.
  EXPECT_EQ(w->client()->height(), Tmainform::kClientHeight);
  EXPECT_EQ(w->client()->geometry().bottom(), w->height() - 1);

  OpenInTab(*w, 0, kIVFile);
  w->combo_saveres->setCurrentIndex(1);  // CSV
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  EXPECT_EQ(w->findChild<QStatusBar*>(), nullptr);
  EXPECT_EQ(w->client()->geometry().bottom(), w->height() - 1);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 0");
  SaveGrab(w.get(), "chrome_after_send.png");
}

// Spike panel and zoom panel floor(H / 2.6) high in mode 1 and floor(H /
// 3.4) in mode 2, the settings tab floor(H x 0.25) or H / 3, also in a
// window lower than the one the program starts with.
TEST_F(ChromeWindowTest, PanelHeightsAreFractionsOfTheWindowHeightAtEverySize) {
  for (const int h : {600, 743, 1000}) {
    SCOPED_TRACE(h);
    auto w = StartWindow(prompts_, 1024, h);
    for (const int tab : {0, 1}) {
      ClickTab(*w, tab);
      const int spike =
          tab == 0 ? static_cast<int>(std::floor(h / 2.6)) : static_cast<int>(std::floor(h / 3.4));
      const int settings = tab == 0 ? static_cast<int>(std::floor(h * 0.25)) : h / 3;
      EXPECT_EQ(w->pan_spike->height(), spike) << tab;
      EXPECT_EQ(w->pan_zoom->height(), spike) << tab;
      EXPECT_EQ(w->pan_full->height(), spike * 6 / 10) << tab;
      EXPECT_EQ(w->tab_settings->height(), settings) << tab;
      EXPECT_EQ(w->pan_celltype->y(), 3 + spike + 3 + settings + 3) << tab;
      EXPECT_EQ(w->pan_control->y(), h - 103) << tab;
      EXPECT_EQ(w->pan_celltype->geometry().bottom() + 1, h - 103 - 3) << tab;
      if (h == 600 && tab == 0) SaveGrab(w.get(), "chrome_low_window.png");
    }
  }
}

// In the mEPSC task at the start size the grid is one column wide: box 2 is
// hidden. Switching to I-V shows it with the I-V title, which an open
// keeps.
TEST_F(ChromeWindowTest, AHiddenPlotBoxGetsItsTitleFromTheSwitchThatShowsIt) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  ASSERT_TRUE(w->pan_pbox[2]->isHidden());
  const QString hiddenTitle = w->pan_pbox[2]->title()->text();
  const QString mepscTitle1 = w->pan_pbox[1]->title()->text();
  ClickTab(*w, 0);
  ASSERT_FALSE(w->pan_pbox[2]->isHidden());
  EXPECT_NE(w->pan_pbox[1]->title()->text(), mepscTitle1);  // box 1 always follows
  const QString ivTitle = w->pan_pbox[2]->title()->text();
  EXPECT_NE(ivTitle, hiddenTitle);
  EXPECT_FALSE(ivTitle.isEmpty());
  SaveGrab(w.get(), "chrome_switch_title.png");
  OpenInTab(*w, 0, kIVFile);
  EXPECT_EQ(w->pan_pbox[2]->title()->text(), ivTitle);
}

TEST_F(ChromeWindowTest, ABatchRunShowsTheMessagesOfItsOpensAndNoReport) {
  const fs::path dir = RecordingsFolder("chrome-batch-", {"2020_03_02_0000.abf"});
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  w->combo_saveres->setCurrentIndex(1);  // CSV
  const QString caption = w->windowTitle();

  // No list: the warning, nothing else.
  w->m_runbatch->trigger();
  EXPECT_EQ(prompts_.warnings, std::vector<std::string>{"Ovantrellium.flst not found."});
  EXPECT_EQ(w->windowTitle(), caption);
  EXPECT_EQ(w->memo_evaluation->toPlainText(), "");
  prompts_.warnings.clear();

  // A file that is no recording, a line of another task, a missing file and
  // a recording: one box for the refused file, one row for the recording.
  std::ofstream(dir / "garbage.abf", std::ios::binary) << "not a recording at all";
  WriteBatchList(
      Line(1, (dir / "garbage.abf").string()) + Line(2, (dir / "2020_03_02_0000.abf").string()) +
      Line(1, (dir / "missing.abf").string()) + Line(1, (dir / "2020_03_02_0000.abf").string()));
  w->m_runbatch->trigger();
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  EXPECT_EQ(prompts_.warnings[0].rfind("Error opening garbage.abf", 0), 0u) << prompts_.warnings[0];
  const auto rows = apptest::CsvRows(dir / "OVn_Params_IV.csv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "2020_03_02_0000.abf");
  // The window shows the recording sent last, as an open shows it.
  EXPECT_EQ(w->windowTitle().toStdString(), "Ovantrellium 23.9.01 * 2020_03_02_0000.abf");
  const std::string text = w->memo_evaluation->toPlainText().toStdString();
  EXPECT_EQ(text.find("Batch run"), std::string::npos) << text;
  EXPECT_EQ(text.find("garbage.abf"), std::string::npos) << text;
  EXPECT_TRUE(w->tab_settings->isEnabled());
  EXPECT_EQ(cfg.BatchRunning, 0);
  SaveGrab(w.get(), "chrome_after_batch.png");
}

// Closing the window while a batch run is sending its recordings: the run
// stops after the recording being sent and the window closes when the run
// has ended (its settings file written), never under the running loop,
// which still needs the sample stores.
TEST_F(ChromeWindowTest, ClosingDuringABatchRunClosesWhenTheRunHasEnded) {
  const fs::path dir =
      RecordingsFolder("chrome-batch-close-", {"2020_03_02_0000.abf", "18702001-step.abf"});
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  w->combo_saveres->setCurrentIndex(1);  // CSV
  WriteBatchList(Line(1, (dir / "2020_03_02_0000.abf").string()) +
                 Line(1, (dir / "18702001-step.abf").string()));
  // The close comes while the first recording is being opened and sent.
  QTimer::singleShot(0, w.get(), [&] { w->close(); });
  w->m_runbatch->trigger();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(cfg.BatchRunning, 0);
  const auto rows = apptest::CsvRows(dir / "OVn_Params_IV.csv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "2020_03_02_0000.abf");
  EXPECT_TRUE(fs::is_regular_file(dataHome_ / "Ovantrellium" / "Ovantrellium.ini"));
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

// A recent file chosen while a batch run opens and sends its recordings,
// here an mEPSC recording opened before the run: refused, so the run sends
// each of its own recordings in its own task and the I-V page stays.
TEST_F(ChromeWindowTest, ARecentFileChosenDuringABatchRunLeavesTheRunAlone) {
  const fs::path dir = RecordingsFolder(
      "chrome-batch-recent-", {"2020_03_02_0000.abf", "18702001-step.abf", "File_axon_1.abf"});
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  prompts_.next = (dir / "File_axon_1.abf").string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(rec.DataLoaded, 1);
  WaitForWorkers();
  ASSERT_TRUE(w->m_open[1]->isVisible());
  ClickTab(*w, 0);
  w->combo_saveres->setCurrentIndex(1);  // CSV
  WriteBatchList(Line(1, (dir / "2020_03_02_0000.abf").string()) +
                 Line(1, (dir / "18702001-step.abf").string()));
  // The choice comes while the first recording is being opened and sent.
  bool chosen = false;
  QTimer::singleShot(0, w.get(), [&] {
    for (int k = 1; k <= 5; ++k)
      if (!chosen && w->m_open[k]->text().contains("File_axon_1")) {
        chosen = true;
        w->m_open[k]->trigger();
      }
  });
  w->m_runbatch->trigger();
  WaitForWorkers();
  QApplication::processEvents();
  EXPECT_TRUE(chosen);
  EXPECT_EQ(cfg.BatchRunning, 0);
  EXPECT_EQ(w->tab_settings->currentIndex(), 0);
  EXPECT_EQ(cfg.CurrentTask, 1);
  const auto rows = apptest::CsvRows(dir / "OVn_Params_IV.csv");
  EXPECT_EQ(apptest::CsvRows(dir / "OVn_Params_mEPSC.csv").size(), 0u);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "2020_03_02_0000.abf");
  EXPECT_EQ(rows[1][0], "18702001-step.abf");
  EXPECT_EQ(w->windowTitle().toStdString().find("File_axon_1"), std::string::npos);
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

}  // namespace
}  // namespace ovn
