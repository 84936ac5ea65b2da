// A click on a button right after typing into a settings edit, without
// Enter: the press takes the focus, the edit commits and the analysis runs
// again while the press waits; the user lets go of the button meanwhile.
// The click then acts once, after the commit: Send writes one row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "app/window_test_support.h"
#include "foundation/threads.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class EditThenClickWindowTest : public apptest::StrictWindowTest {
 protected:
  void TearDown() override {
    WaitForWorkers();
    WindowTest::TearDown();
  }
  // Types `text` into `edit` (all of it replaced) and leaves it without
  // Enter: the left button goes down on `button` and comes up while the
  // window is still busy with the press.
  static void TypeThenClick(Tmainform& w, const char* edit, const char* text, QPushButton* button) {
    auto* e = w.findChild<QLineEdit*>(edit);
    ASSERT_NE(e, nullptr) << edit;
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
    QTimer::singleShot(0, button, [button] { QTest::mouseRelease(button, Qt::LeftButton); });
    QTest::mousePress(button, Qt::LeftButton);
    QApplication::processEvents();  // the release, when it has not come yet
    WaitForWorkers();
    QApplication::processEvents();
    EXPECT_FALSE(button->isDown());
  }
};

TEST_F(EditThenClickWindowTest, SendRightAfterTypingWritesOneRowOfTheNewSetting) {
  struct Case {
    int tab;
    const char* recording;
    const char* edit;
    const char* typed;
    const char* shown;
    const char* table;
  };
  const Case cases[] = {
      {0, "2020_03_02_0000.abf", "ed_ivresistlimit", "12", "12.0", "OVn_Params_IV.csv"},
      {1, "File_axon_1.abf", "ed_mepscestimnoise", "9", "9.00", "OVn_Params_mEPSC.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    const fs::path dir =
        RecordingsFolder(std::string("edit_then_send_") + c.edit + "_", {c.recording});
    auto w = StartWindow(prompts_);
    ClickTab(*w, c.tab);
    prompts_.next = (dir / c.recording).string();
    QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
    ASSERT_EQ(rec.DataLoaded, 1);
    WaitForWorkers();
    QApplication::processEvents();
    ChooseOutput(*w, 1);
    TypeThenClick(*w, c.edit, c.typed, w->but_saveres);
    EXPECT_EQ(w->findChild<QLineEdit*>(c.edit)->text().toStdString(), c.shown);
    const auto rows = apptest::CsvRows(dir / c.table);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    SaveGrab(w.get(), (std::string("edit_then_send_") + c.edit + ".png").c_str());
  }
}

// "List" right after typing: one block of the list, written after the commit.
TEST_F(EditThenClickWindowTest, ListRightAfterTypingWritesOneBlock) {
  const char* recording = "File_axon_1.abf";
  const fs::path dir = RecordingsFolder("edit_then_list_", {recording});
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  prompts_.next = (dir / recording).string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(rec.DataLoaded, 1);
  WaitForWorkers();
  QApplication::processEvents();
  ChooseOutput(*w, 1);
  TypeThenClick(*w, "ed_mepscestimnoise", "9", w->but_eventlist);
  EXPECT_EQ(w->findChild<QLineEdit*>("ed_mepscestimnoise")->text().toStdString(), "9.00");
  const fs::path file = dir / (std::string(recording) + "_EvList.csv");
  const std::string once = ReadAll(file);
  EXPECT_EQ(Count(once, "NumEvent,"), 1);
  // A second List, with nothing typed, appends the same block: the first
  // one listed the events of the new setting.
  QTest::mouseClick(w->but_eventlist, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(ReadAll(file), once + once);
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

}  // namespace
}  // namespace ovn
