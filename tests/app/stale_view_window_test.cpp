// Nothing of a recording or task no longer in view stays on screen, in the
// real main window driven as the user drives it: "<" and ">" exist only in
// mEPSC manual mode and act nowhere else; "+" from a hovered single-step
// view leaves no step cursor or step status line in the plot boxes; with
// nothing of the task loaded the status lines read as at the first start; a
// task switch and a refused open leave the MEA well, electrode and threshold
// boxes and the voltage-clamp leak resistance as they were; a refused open
// leaves no name after " * " in the title. Pictures stale_view_*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/threads.h"
#include "support/mea_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class StaleViewWindowTest : public apptest::WindowTest {
 protected:
  void TearDown() override {
    WaitForWorkers();
    WindowTest::TearDown();
  }
  fs::path Folder() const {
    const fs::path dir = dataHome_ / "recordings";
    fs::create_directories(dir);
    return dir;
  }
  // Opens `file` through the Open button; `loads` whether it must load.
  void Open(Tmainform& w, const fs::path& file, bool loads = true) {
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    WaitForWorkers();
    QApplication::processEvents();
    if (loads) {
      ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
      ASSERT_EQ(w.windowTitle().toStdString(),
                "Ovantrellium 23.9.01 * " + file.filename().string());
    }
  }
  static std::string Status(Tmainform& w, int box) {
    return w.plotBoxes->status(box)->text().toStdString();
  }
  static QImage Grab(QWidget* widget) {
    QApplication::processEvents();
    return widget->grab().toImage();
  }
  // A press of the left button with Ctrl held where ">" stands in the zoom
  // panel's title, held for a few ticks of the scroll timer, then released.
  static void CtrlHoldNextEvent(Tmainform& w) {
    const QPoint at = w.but_eventfwd->geometry().center();
    QWidget* target = w.but_eventfwd->isHidden() ? static_cast<QWidget*>(w.pan_zoom)
                                                 : static_cast<QWidget*>(w.but_eventfwd);
    const QPoint local = target == w.pan_zoom ? at : QPoint(5, 5);
    QTest::mousePress(target, Qt::LeftButton, Qt::ControlModifier, local);
    QTest::qWait(300);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::ControlModifier, local);
    QApplication::processEvents();
  }
  // The texts a fresh window shows on the page of `tab` for `controls`.
  std::map<std::string, std::string> FreshTexts(int tab, std::initializer_list<const char*> names) {
    apptest::ScriptedPrompts prompts;
    auto fresh = StartWindow(prompts);
    ClickTab(*fresh, tab);
    return Texts(*fresh, names);
  }
  static std::map<std::string, std::string> Texts(Tmainform& w,
                                                  std::initializer_list<const char*> names) {
    std::map<std::string, std::string> texts;
    for (const char* name : names) {
      if (auto* e = w.findChild<QLineEdit*>(name)) texts[name] = e->text().toStdString();
      if (auto* c = w.findChild<QComboBox*>(name))
        texts[name] = std::to_string(c->count()) + ":" + c->currentText().toStdString();
    }
    return texts;
  }
};

// "<" and ">" stayed visible in every task after manual mode was turned on
// in the mEPSC task, and a Ctrl-press of ">" scrolled the MEA zoom window.
// They show only in mEPSC manual mode; a switch, "Auto" or an open that
// leaves manual mode hides them; where they are hidden the press at their
// place changes nothing.
TEST_F(StaleViewWindowTest, EventStepButtonsShowAndActOnlyInMepscManualMode) {
  const fs::path plate = testing::WriteRunnerPlate(Folder());
  auto w = StartWindow(prompts_);
  for (int tab = 0; tab < 5; ++tab) {
    ClickTab(*w, tab);
    QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // "Corr"
    ASSERT_EQ(w->but_autocorr->text(), "Corr") << tab;
    EXPECT_EQ(w->but_eventfwd->isHidden(), tab != 1) << tab;
    EXPECT_EQ(w->but_eventback->isHidden(), tab != 1) << tab;
    QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // "Auto"
    EXPECT_TRUE(w->but_eventfwd->isHidden()) << tab;
  }

  // The mEPSC task in manual mode, then a switch to MEA.
  ClickTab(*w, 1);
  Open(*w, Recording(kMepscFile));
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_FALSE(w->but_eventfwd->isHidden());
  ASSERT_FALSE(w->but_eventback->isHidden());
  ClickTab(*w, 4);
  EXPECT_EQ(w->but_autocorr->text(), "Auto");
  EXPECT_TRUE(w->but_eventfwd->isHidden());
  EXPECT_TRUE(w->but_eventback->isHidden());
  Open(*w, plate);
  QWidget* full = w->pan_full->box();
  DragOver(full, QPoint(full->width() / 4, 30), QPoint(full->width() / 2, full->height() - 30));
  QApplication::processEvents();
  const QImage zoom = Grab(w->pan_zoom), fullBefore = Grab(w->pan_full);
  CtrlHoldNextEvent(*w);
  EXPECT_TRUE(Grab(w->pan_zoom) == zoom) << "the MEA zoom window moved";
  EXPECT_TRUE(Grab(w->pan_full) == fullBefore);
  // Manual mode in MEA steps no events: the buttons stay hidden.
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(w->but_autocorr->text(), "Corr");
  EXPECT_TRUE(w->but_eventfwd->isHidden());
  CtrlHoldNextEvent(*w);
  EXPECT_TRUE(Grab(w->pan_zoom) == zoom) << "the MEA zoom window moved in manual mode";
  SaveGrab(w.get(), "stale_view_mea_manual.png");
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);

  // Back in mEPSC: an open leaves manual mode and hides them again.
  ClickTab(*w, 1);
  Open(*w, Recording(kMepscFile));
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_FALSE(w->but_eventfwd->isHidden());
  Open(*w, Recording(kMepscFile));
  EXPECT_EQ(w->but_autocorr->text(), "Auto");
  EXPECT_TRUE(w->but_eventfwd->isHidden());
}

// "+" from a hovered single-step view ends the single-step view; the I-V
// plot boxes (whole-cell values) are not repainted by a window change, so
// they keep what they showed until their next repaint.
TEST_F(StaleViewWindowTest, ZoomStepFromAHoveredStepRepaintsNoPlotBox) {
  auto w = OpenWindow(0, kIVFile, 1600, 900);
  const std::string wholeCell = Status(*w, 1);
  ASSERT_EQ(wholeCell.rfind("Rmaxv0 | Rendv0 [MOhm]: ", 0), 0u) << wholeCell;
  const QImage before = Grab(w->pan_pbox[1]->box());
  QWidget* paint = w->pan_pbox[1]->box();
  QTest::mouseMove(paint, QPoint(static_cast<int>(XPx(Panel(1), iv.IVIstep[3])) + 2, 60));
  QApplication::processEvents();
  ASSERT_EQ(Status(*w, 1).rfind("Vmax | Vend [mV]: ", 0), 0u) << Status(*w, 1);
  const QImage hovered = Grab(paint);
  ASSERT_FALSE(hovered == before) << "the hover drew no step cursor";
  SaveGrab(w.get(), "stale_view_iv_hovered.png");
  const std::string hoveredStatus = Status(*w, 1);
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);  // "+"
  EXPECT_EQ(Status(*w, 1), hoveredStatus);
  EXPECT_TRUE(Grab(paint) == hovered) << "box 1 was repainted";
  SaveGrab(w.get(), "stale_view_iv_after_plus.png");
}

// A plot box that a switch hides keeps no status line of the recording
// before: when a larger window shows it again, with nothing loaded, its
// line carries the new task's label with zeros.
TEST_F(StaleViewWindowTest, ABoxHiddenByASwitchShowsNoLineOfTheRecordingBefore) {
  auto w = OpenWindow(0, kIVFile);
  ASSERT_FALSE(w->pan_pbox[2]->isHidden());
  ASSERT_FALSE(Status(*w, 2).empty());
  ClickTab(*w, 1);  // mEPSC: one column at the start size
  ASSERT_TRUE(w->pan_pbox[2]->isHidden());
  w->SetClientSize(1600, 1000);
  QApplication::processEvents();
  ASSERT_FALSE(w->pan_pbox[2]->isHidden());
  for (int box = 1; box <= 4; ++box)
    EXPECT_EQ(Status(*w, box).rfind("mEPSC ", 0), 0u) << box << ": " << Status(*w, box);
  SaveGrab(w.get(), "stale_view_hidden_box_after_switch.png");
}

// While nothing of the task is loaded every status line reads as at the
// first start, whatever the stores hold: a gap-free mEPSC recording's event
// count under the spike-train boxes, an I-V recording's values after a
// switch away and back.
TEST_F(StaleViewWindowTest, StatusLinesOfATaskWithNothingLoadedReadAsAtTheStart) {
  struct Case {
    const char* name;
    int openTab;
    const char* file;
    std::vector<int> then;  // the tabs clicked after the open
  };
  const Case cases[] = {{"mepsc_then_spike_train", 1, "2020_07_29_0062.abf", {2}},
                        {"iv_and_back", 0, "2020_03_02_0000.abf", {1, 0}}};
  // The lines of the first start, before any recording is opened.
  std::vector<std::vector<std::string>> freshLines;
  for (const Case& c : cases) {
    apptest::ScriptedPrompts prompts;
    auto start = StartWindow(prompts);
    ClickTab(*start, c.then.back());
    freshLines.emplace_back();
    for (int box = 1; box <= 4; ++box) freshLines.back().push_back(Status(*start, box));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string>& fresh = freshLines[&c - cases];
    const fs::path file = Folder() / c.file;
    fs::copy_file(fs::path(OVN_DATA_DIR) / c.file, file, fs::copy_options::skip_existing);
    auto w = StartWindow(prompts_);
    ClickTab(*w, c.openTab);
    Open(*w, file);
    // The recording's own lines, not those of a start.
    std::vector<std::string> loaded;
    for (int box = 1; box <= 4; ++box) loaded.push_back(Status(*w, box));
    ASSERT_NE(loaded, fresh);
    for (int tab : c.then) ClickTab(*w, tab);
    for (int box = 1; box <= 4; ++box) EXPECT_EQ(Status(*w, box), fresh[box - 1]) << box;
    SaveGrab(w.get(), (std::string("stale_view_status_") + c.name + ".png").c_str());
  }
}

// A task switch leaves the MEA well, electrode and threshold boxes and the
// voltage-clamp "Leakage resist." as they are, and so does a refused open
// (nothing reads them until the next open). The refusal's title ends with
// " * ".
TEST_F(StaleViewWindowTest, SwitchesAndRefusalsKeepThePageBoxes) {
  const std::initializer_list<const char*> meaBoxes = {"combo_meawell", "combo_meael",
                                                       "ed_meaevth"};
  const std::initializer_list<const char*> vcBoxes = {"ed_leakresist"};
  const auto freshMea = FreshTexts(4, meaBoxes);
  const auto freshVC = FreshTexts(3, vcBoxes);
  const fs::path plate = testing::WriteRunnerPlate(Folder());
  const fs::path steps = apptest::WriteVCStepsFile(Folder() / "steps.ddf");
  const fs::path broken = Folder() / "broken.ddf";
  std::ofstream(broken, std::ios::binary) << "not a recording";

  auto w = StartWindow(prompts_);
  ClickTab(*w, 4);
  Open(*w, plate);
  const auto plateMea = Texts(*w, meaBoxes);
  EXPECT_NE(plateMea, freshMea) << "the plate fills the MEA boxes";
  ClickTab(*w, 0);
  ClickTab(*w, 4);
  EXPECT_EQ(Texts(*w, meaBoxes), plateMea);
  SaveGrab(w.get(), "stale_view_mea_after_switch.png");
  const fs::path brokenPlate = Folder() / "broken.ovnb";
  std::ofstream(brokenPlate, std::ios::binary) << "not a plate";
  Open(*w, brokenPlate, false);
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  EXPECT_EQ(Texts(*w, meaBoxes), plateMea);
  prompts_.warnings.clear();

  ClickTab(*w, 3);
  Open(*w, steps);
  const auto stepsVC = Texts(*w, vcBoxes);
  EXPECT_NE(stepsVC, freshVC) << "the recording has a leak resistance";
  ClickTab(*w, 0);
  ClickTab(*w, 3);
  EXPECT_EQ(Texts(*w, vcBoxes), stepsVC);

  // A refusal: the title ends with the marker, the leak box stays.
  Open(*w, steps);
  Open(*w, broken, false);
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  EXPECT_EQ(w->windowTitle().toStdString(), "Ovantrellium 23.9.01 * ");
  EXPECT_EQ(Texts(*w, vcBoxes), stepsVC);
  SaveGrab(w.get(), "stale_view_refused.png");
}

}  // namespace
}  // namespace ovn
