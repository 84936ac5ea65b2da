// The main window's menu, keys, folder navigation, batch run, result
// buttons and the custom filename filter dialog, driven offscreen as a
// person would (the file dialog replaced by a fake chooser).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_window.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "shell/navigation.h"
#include "shell/shell_state.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(OVN_DATA_DIR) + "/";

class MenuNavTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    prompts_.questionsAreWarnings = true;
    home_ = dataHome_;
    fs::create_directories(home_ / "out");
    nav = NavState{};
  }
  std::unique_ptr<Tmainform> Start() {
    auto w = StartWindow(prompts_);
    return w;
  }
  // Keys go where the person's keys would: the focused control, else the window.
  static QWidget* KeyTarget(Tmainform& w) {
    QWidget* f = QApplication::focusWidget();
    return f ? f : &w;
  }
  fs::path BatchList() const { return home_ / "Ovantrellium" / "Ovantrellium.flst"; }
  static std::string Line(int task, const std::string& path) {
    return " " + std::to_string(task) + " 2020-03-02 10:00:00 " + path + "\r\n";
  }
  fs::path home_;
};

TEST_F(MenuNavTest, OpensStepsThroughTheFolderAndStepsSweepsWithKeys) {
  auto w = Start();
  w->m_task[1]->trigger();  // "Current step responses (&I-V)"
  ASSERT_EQ(cfg.CurrentTask, 1);
  EXPECT_FALSE(w->but_filenext->isEnabled());
  prompts_.next = kData + "18425108_abf1.abf";
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(nav.FolderFileList.size(), 20u);  // the ABF files of the folder
  EXPECT_TRUE(w->but_fileprev->isEnabled());
  EXPECT_TRUE(w->but_filenext->isEnabled());
  QTest::mouseClick(w->but_filenext, Qt::LeftButton);
  EXPECT_EQ(w->windowTitle(), "Ovantrellium 23.9.01 * 18702001-step.abf");
  QTest::mouseClick(w->but_fileprev, Qt::LeftButton);
  QTest::mouseClick(w->but_fileprev, Qt::LeftButton);
  EXPECT_EQ(open_state.DataFileName, "18425108.abf");
  w->m_open[2]->trigger();  // the recent list: 18425108.abf, 18702001-step.abf, ...
  ASSERT_EQ(open_state.DataFileName, "18702001-step.abf");
  EXPECT_EQ(cfg.RecentFiles[1], "1|" + kData + "18425108.abf");  // unchanged by the recent item
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];

  // "Enable manual co&rrections", then n and b step the single sweep shown.
  w->m_mancorr->trigger();
  EXPECT_EQ(cfg.ManualMode, 1);
  EXPECT_TRUE(w->m_mancorr->isChecked());
  EXPECT_EQ(w->but_autocorr->text(), "Corr");
  view.SingleSweepView = 1;
  view.SelectedSweep = rec.EpisodeCount;
  QTest::keyClick(KeyTarget(*w), Qt::Key_N, Qt::NoModifier);
  EXPECT_EQ(view.SelectedSweep, 1);
  QTest::keyClick(KeyTarget(*w), Qt::Key_B, Qt::NoModifier);
  EXPECT_EQ(view.SelectedSweep, rec.EpisodeCount);
  QTest::keyClick(KeyTarget(*w), Qt::Key_B, Qt::NoModifier);
  EXPECT_EQ(view.SelectedSweep, rec.EpisodeCount - 1);
  QApplication::processEvents();
  const QImage grab = w->grab().toImage();
  ASSERT_TRUE(grab.save(QString(OVN_TEST_OUT) + "/menu_nav.png"));

  // Switched off again from the button; a key then steps nothing.
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  EXPECT_EQ(cfg.ManualMode, 0);
  EXPECT_FALSE(w->m_mancorr->isChecked());
  QTest::keyClick(KeyTarget(*w), Qt::Key_N, Qt::NoModifier);
  EXPECT_EQ(view.SelectedSweep, rec.EpisodeCount - 1);
}

TEST_F(MenuNavTest, OptionItemsToggleTheirChecks) {
  auto w = Start();
  const bool before = w->m_savesettings->isChecked();
  w->m_savesettings->trigger();
  EXPECT_EQ(w->m_savesettings->isChecked(), !before);
  EXPECT_EQ(cfg.SaveSettings != 0, !before);
  w->m_paramexplain->trigger();
  EXPECT_EQ(cfg.ParamExplain, 1);
  EXPECT_TRUE(w->m_paramexplain->isChecked());
  w->m_loadpbox->trigger();
  EXPECT_EQ(cfg.LoadPbox, 1);
  EXPECT_TRUE(w->m_customcolor->isEnabled());
  // A recent name with '&' shows it; the slot digit stays the accelerator.
  cfg.RecentFiles[1] = "1|/data/a&b.abf";
  w->UpdateRecentMenu();
  EXPECT_EQ(w->m_open[1]->text(), "&1 a&&b.abf");
  EXPECT_FALSE(w->m_open[2]->isVisible());
}

TEST_F(MenuNavTest, SendWithCtrlAddsToTheBatchListAndTheBatchRunSendsEachRecording) {
  // Copies: the rows go beside the recordings, whatever the current folder.
  const fs::path dir =
      RecordingsFolder("menu-nav-batch-", {"2020_03_02_0000.abf", "18702001-step.abf"});
  auto w = Start();
  fs::current_path(home_ / "out");
  w->m_task[1]->trigger();
  w->combo_saveres->setCurrentIndex(1);  // CSV
  w->m_open[1]->setVisible(false);
  prompts_.next = (dir / "2020_03_02_0000.abf").string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  fs::current_path(home_ / "out");
  QTest::mouseClick(w->but_saveres, Qt::LeftButton, Qt::ControlModifier);
  prompts_.next = (dir / "18702001-step.abf").string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  fs::current_path(home_ / "out");
  QTest::mouseClick(w->but_saveres, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  w->m_addtobatch->trigger();  // on: any Send adds
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  const std::string list = ReadAll(BatchList());
  EXPECT_EQ(list.rfind("** Ovantrellium", 0), 0u);
  EXPECT_EQ(Count(list, " 1 "), 2);
  EXPECT_EQ(Count(list, "2020_03_02_0000.abf\r\n"), 1);
  EXPECT_EQ(Count(list, "18702001-step.abf\r\n"), 1);
  // Each line carries the recording's modification date (the file clock's
  // own epoch once put it in the year 1822).
  const std::time_t written = std::chrono::system_clock::to_time_t(
      std::chrono::file_clock::to_sys(fs::last_write_time(kData + "2020_03_02_0000.abf")));
  char year[16] = {};
  std::strftime(year, sizeof year, "%Y", std::localtime(&written));
  EXPECT_NE(list.find(std::string(year)), std::string::npos) << list;
  EXPECT_EQ(list.find("1822"), std::string::npos) << list;
  const fs::path table = dir / "OVn_Params_IV.csv";
  ASSERT_TRUE(fs::exists(table));
  EXPECT_FALSE(fs::exists(home_ / "out" / "OVn_Params_IV.csv"));
  EXPECT_EQ(Count(ReadAll(table), "18702001-step.abf"), 2);

  // The batch run sends both again.
  fs::current_path(home_ / "out");
  w->m_runbatch->trigger();
  EXPECT_EQ(cfg.BatchRunning, 0);
  EXPECT_TRUE(w->tab_settings->isEnabled());
  const std::string rows = ReadAll(table);
  EXPECT_EQ(Count(rows, "2020_03_02_0000.abf"), 2);
  EXPECT_EQ(Count(rows, "18702001-step.abf"), 3);
  EXPECT_EQ(ReadAll(BatchList()), list);  // a batch run adds nothing to the list

  // The task items switch nothing during a run and keep their marks.
  QTimer::singleShot(0, w.get(), [&] { w->m_task[2]->trigger(); });
  w->m_runbatch->trigger();
  EXPECT_EQ(cfg.CurrentTask, 1);
  EXPECT_TRUE(w->m_task[1]->isChecked());
  EXPECT_FALSE(w->m_task[2]->isChecked());
  EXPECT_EQ(Count(ReadAll(table), "2020_03_02_0000.abf"), 3);
  EXPECT_EQ(Count(ReadAll(table), "18702001-step.abf"), 4);

  // Esc during the run: it stops after the recording being sent.
  QCoreApplication::postEvent(KeyTarget(*w),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  w->m_runbatch->trigger();
  EXPECT_EQ(Count(ReadAll(table), "2020_03_02_0000.abf"), 4);
  EXPECT_EQ(Count(ReadAll(table), "18702001-step.abf"), 4);
  EXPECT_EQ(cfg.BatchStopRequest, 0);

  // Closing the window during a run ends the run first, then the window.
  QTimer::singleShot(0, w.get(), [&] { w->close(); });
  w->m_runbatch->trigger();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(Count(ReadAll(table), "2020_03_02_0000.abf"), 5);
  EXPECT_EQ(Count(ReadAll(table), "18702001-step.abf"), 4);
}

// "Add name to batch file" shows what a Send does: on, a Send appends the
// recording to the batch list; a task switch clears the mark and the Sends
// of the new task append nothing until one click turns it on again.
TEST_F(MenuNavTest, TheBatchMarkShowsWhetherASendAppendsAcrossATaskSwitch) {
  const fs::path dir =
      RecordingsFolder("menu-nav-mark-", {"2020_03_02_0000.abf", "2020_07_29_0062.abf"});
  auto w = Start();
  w->m_task[1]->trigger();
  w->combo_saveres->setCurrentIndex(1);  // CSV
  const auto send = [&](const char* file) {
    prompts_.next = (dir / file).string();
    QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
    ASSERT_EQ(rec.DataLoaded, 1) << file;
    QTest::mouseClick(w->but_saveres, Qt::LeftButton);
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  };
  EXPECT_FALSE(w->m_addtobatch->isChecked());
  w->m_addtobatch->trigger();
  EXPECT_TRUE(w->m_addtobatch->isChecked());
  send("2020_03_02_0000.abf");
  EXPECT_EQ(Count(ReadAll(BatchList()), "2020_03_02_0000.abf\r\n"), 1);

  w->m_task[2]->trigger();  // the switch clears the mark, and the option with it
  EXPECT_FALSE(w->m_addtobatch->isChecked());
  send("2020_07_29_0062.abf");
  const std::string list = ReadAll(BatchList());
  EXPECT_EQ(Count(list, "2020_07_29_0062.abf"), 0) << list;

  w->m_addtobatch->trigger();  // one click turns it on, as the mark said it was off
  EXPECT_TRUE(w->m_addtobatch->isChecked());
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  EXPECT_EQ(Count(ReadAll(BatchList()), " 2 "), 1);
  EXPECT_EQ(Count(ReadAll(BatchList()), "2020_07_29_0062.abf\r\n"), 1);
}

// A batch run shows each message of its opens as an open outside a run
// does, questions included, and writes no report of its own.
TEST_F(MenuNavTest, TheBatchRunShowsTheMessagesOfItsOpens) {
  apptest::ScriptedPrompts prompts;
  prompts.questionsAreWarnings = true;  // a question is a box too
  auto w = StartWindow(prompts);
  fs::current_path(home_ / "out");
  w->m_task[1]->trigger();
  w->combo_saveres->setCurrentIndex(1);  // CSV
  const fs::path broken = home_ / "out" / "broken.abf";
  std::ofstream(broken, std::ios::binary) << "this is not a recording";
  const std::string missing = (home_ / "out" / "gone.abf").string();
  // Copies: the Send writes its table beside the recording.
  const std::string good = Recording("2020_03_02_0000.abf"), other = Recording("File_axon_1.abf");
  // One channel only: the open asks whether to stop (answered OK).
  const std::string oneChannel = kData + "171116sh_0015.abf";
  std::ofstream(BatchList(), std::ios::binary)
      << "** Ovantrellium 23.9.01\r\n"
      << Line(1, good) << Line(2, other) << Line(1, missing) << Line(1, broken.string())
      << Line(1, oneChannel);
  w->m_runbatch->trigger();
  EXPECT_EQ(cfg.BatchRunning, 0);
  ASSERT_EQ(prompts.warnings.size(), 2u);
  EXPECT_EQ(prompts.warnings[0].rfind("Error opening broken.abf", 0), 0u) << prompts.warnings[0];
  EXPECT_EQ(prompts.warnings[1].rfind("Error opening 171116sh_0015.abf\rVm and Im channels are "
                                      "required.",
                                      0),
            0u)
      << prompts.warnings[1];
  const std::string text = w->memo_evaluation->toPlainText().toStdString();
  EXPECT_EQ(text.find("Batch run"), std::string::npos) << text;
  EXPECT_EQ(text.find("gone.abf"), std::string::npos) << text;
  EXPECT_EQ(w->windowTitle().toStdString(),
            "Ovantrellium 23.9.01 * ");  // the last open was refused
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/menu_nav_batch_end.png"));

  // A list without a line of the task: nothing happens.
  w->m_task[3]->trigger();
  const QString before = w->memo_evaluation->toPlainText();
  w->m_runbatch->trigger();
  EXPECT_EQ(w->memo_evaluation->toPlainText(), before);
  EXPECT_EQ(prompts.warnings.size(), 2u);
}

// A recording of the batch that cannot be opened sends no row: its Send
// runs with nothing loaded. fault: the statistics of the recording sent
// before were written again, a row for a recording that was never analysed.
TEST_F(MenuNavTest, ARecordingOfTheBatchThatIsRefusedSendsNoRow) {
  const fs::path dir = RecordingsFolder("menu-nav-refused-", {"2020_03_02_0000.abf"});
  fs::copy_file(kData + "File_axon_1.abf", dir / "minis.abf");
  {
    std::ofstream train(dir / "train.asc", std::ios::binary);
    for (int k = 0; k < 40; ++k) train << 0.5 + 0.25 * k << "\r\n";
  }
  const struct {
    int task;
    const char* recording;
    const char* broken;
    const char* table;
  } cases[] = {{1, "2020_03_02_0000.abf", "broken.abf", "OVn_Params_IV.csv"},
               {2, "minis.abf", "broken.abf", "OVn_Params_mEPSC.csv"},
               {3, "train.asc", "broken.asc", "OVn_Params_SpT.csv"}};
  std::ofstream(dir / "broken.abf", std::ios::binary) << "this is not a recording";
  std::ofstream(dir / "broken.asc", std::ios::binary) << "no\r\ntimes\r\n";
  auto w = Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    w->m_task[c.task]->trigger();
    w->combo_saveres->setCurrentIndex(1);  // CSV
    std::ofstream(BatchList(), std::ios::binary)
        << "** Ovantrellium 23.9.01\r\n"
        << Line(c.task, (dir / c.recording).string()) << Line(c.task, (dir / c.broken).string());
    prompts_.warnings.clear();
    w->m_runbatch->trigger();
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    EXPECT_EQ(prompts_.warnings[0].rfind(std::string("Error opening ") + c.broken, 0), 0u)
        << prompts_.warnings[0];
    const std::string table = ReadAll(dir / c.table);
    EXPECT_EQ(Count(table, c.recording), 1) << table;
    EXPECT_EQ(Count(table, c.broken), 0) << table;
    EXPECT_EQ(Count(table, ",* Empty *,* Empty *,* Empty *,"), 1) << table;  // one row
  }
}

// A recording whose name holds a line break is not added to the batch
// list. fault: its line split in two, and the batch run sent a.abf, a
// recording the user never sent, and not the one that was sent.
TEST_F(MenuNavTest, ANameWithALineBreakAddsNoLineForAnotherRecording) {
  const fs::path dir = RecordingsFolder("menu-nav-break-", {"18702001-step.abf"});
  fs::copy_file(kData + "2020_03_02_0000.abf", dir / "a.abf");
  const fs::path split = dir / "a.abf\n.abf";
  fs::copy_file(kData + "18702001-step.abf", split);
  auto w = Start();
  w->m_task[1]->trigger();
  w->combo_saveres->setCurrentIndex(1);  // CSV
  for (const fs::path& file : {dir / "18702001-step.abf", split}) {
    prompts_.next = file.string();
    QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
    ASSERT_EQ(rec.DataLoaded, 1) << file;
    QTest::mouseClick(w->but_saveres, Qt::LeftButton, Qt::ControlModifier);
  }
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  const std::string list = ReadAll(BatchList());
  EXPECT_EQ(Count(list, "\r\n"), 2) << list;  // the first line and the step recording
  const fs::path table = dir / "OVn_Params_IV.csv";
  const std::string before = ReadAll(table);
  w->m_runbatch->trigger();
  const std::string after = ReadAll(table);
  ASSERT_GE(after.size(), before.size());
  const std::string sent = after.substr(before.size());
  EXPECT_EQ(Count(sent, ".abf"), 1) << sent;
  EXPECT_EQ(Count(sent, "18702001-step.abf"), 1) << sent;
  EXPECT_EQ(Count(sent, "a.abf"), 0) << sent;
}

TEST_F(MenuNavTest, MissingBatchListIsReported) {
  auto w = Start();
  w->m_runbatch->trigger();
  EXPECT_EQ(prompts_.warnings, std::vector<std::string>{"Ovantrellium.flst not found."});
}

TEST_F(MenuNavTest, CustomFilenameFilterDialog) {
  auto w = Start();
  w->m_task[3]->trigger();
  ASSERT_EQ(w->combo_filters->count(), 2);
  Tdlg_filters* d = w->dialogs().dlg_filters;
  bool shown = false;
  QTimer::singleShot(0, d, [&] {
    shown = d->isVisible();
    EXPECT_EQ(d->windowTitle(), "Custom filename filters");
    EXPECT_EQ(d->list_filters->count(), 2);
    EXPECT_FALSE(d->but_removefilter->isEnabled());
    QTest::keyClicks(d->ed_filterdesc, "Spike list");
    QTest::keyClicks(d->ed_filter, "*.csv");
    QTest::mouseClick(d->but_addfilter, Qt::LeftButton);
    EXPECT_EQ(d->list_filters->item(2)->text(), "Spike list | *.csv");
    d->list_filters->setCurrentRow(2);
    EXPECT_TRUE(d->but_removefilter->isEnabled());
    d->list_filters->setCurrentRow(0);
    EXPECT_FALSE(d->but_changefilter->isEnabled());
    EXPECT_EQ(d->ed_filter->text(), "*.abf");
    d->list_filters->setCurrentRow(2);
    d->grab().save(QString(OVN_TEST_OUT) + "/filter_dialog.png");
    QTest::mouseClick(d->but_ok, Qt::LeftButton);
  });
  w->m_customfilenames->trigger();
  EXPECT_TRUE(shown);
  ASSERT_EQ(w->combo_filters->count(), 3);
  EXPECT_EQ(w->combo_filters->itemText(2), "Spike list");

  // Cancel leaves the filters as they were.
  QTimer::singleShot(0, d, [&] {
    QTest::keyClicks(d->ed_filterdesc, "Other");
    QTest::keyClicks(d->ed_filter, "*.txt");
    QTest::mouseClick(d->but_addfilter, Qt::LeftButton);
    QTest::mouseClick(d->but_cancel, Qt::LeftButton);
  });
  w->m_customfilenames->trigger();
  EXPECT_EQ(w->combo_filters->count(), 3);
}

}  // namespace
}  // namespace ovn
