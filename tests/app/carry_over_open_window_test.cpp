// Opening a recording in the real main window, offscreen, driven as the user
// drives it: what one recording leaves behind never reaches the next. After
// each open the window shows what a fresh start that opens the same
// recording shows (apart from the settings that are carried to a recording
// without a settings file of its own): the mEPSC amplitude window, "Leak
// subtract" of the voltage-clamp task, manual mode in the MEA task, the
// correction count and "Reset" in every task, refused files of every reader,
// and "<-" / "->" through a folder with a refused file. Pictures
// carry_over_*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "app/main_window.h"
#include "app/settings_tab.h"
#include "app/window_snapshot.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "panels/panel_state.h"
#include "support/mea_synth.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using apptest::WindowView;

constexpr int kIVTab = 0, kMepscTab = 1, kSpTTab = 2, kVCTab = 3, kMEATab = 4;
const std::string kCaption = "Ovantrellium 23.9.01 * ";

void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A voltage-clamp recording of the synthetic passive cell: with its leak
// pulses (marker 3 V) or without them; `steps` false leaves no test step
// either (no marker at all).
void WriteVC(const fs::path& p, bool leak, bool steps = true) {
  vcsynth::Protocol protocol;
  protocol.seed = 5;
  vcsynth::Recording r = vcsynth::Make(protocol, vcsynth::Cell{});
  for (float& s : r.stim)
    if ((!leak && s == 3.0f) || !steps) s = 0.0f;
  WriteBytes(p, vcsynth::MakeDDF(protocol, r));
}

// A spike train of `n` spikes, one every 0.25 s, as an ASC file.
void WriteASC(const fs::path& p, int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += std::to_string(0.25 * k) + "\r\n";
  WriteBytes(p, text);
}

class OpenCarryOverWindowTest : public apptest::FreshStartTest {
 protected:
  void SetUp() override {
    FreshStartTest::SetUp();
    files_ = dataHome_ / "recordings";
    fs::create_directories(files_);
  }
  // Ticks or unticks a check box of the current settings page as the user does.
  static void Click(QCheckBox* box) {
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  QCheckBox* Check(Tmainform& w, const char* name) { return w.findChild<QCheckBox*>(name); }
  // In manual mode, "Delete this event" from the zoom popup on the fifth
  // event of the recording shown.
  static void DeleteAnEvent(Tmainform& w) {
    QTest::mouseClick(w.but_autocorr, Qt::LeftButton);
    ASSERT_EQ(w.but_autocorr->text(), "Corr");
    for (int k = 0; k < 5; ++k) QTest::mouseClick(w.but_eventfwd, Qt::LeftButton);
    const int32_t e = panels.CurrentEvent;
    ASSERT_GE(e, 0);
    QWidget* zoom = w.pan_zoom->box();
    const PanelCoords& p = Panel(kZoomPanel);
    const int x =
        static_cast<int>(std::lround(p.LeftMargin + (ev.EventPeakPos[e] - p.XMin) * p.XScale));
    QTest::mousePress(zoom, Qt::RightButton, {}, QPoint(x, zoom->height() / 2));
    QTest::mouseRelease(zoom, Qt::RightButton, {}, QPoint(x, zoom->height() / 2));
    auto* popup = w.findChild<QMenu*>("popup_mepsccorr");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    auto* del = popup->findChild<QAction*>("m_mepsceventdelete");
    ASSERT_TRUE(del && del->isEnabled());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(del).center());
    WaitForWorkers();
    QApplication::processEvents();
  }
  // The differences between what the window showed and what a fresh start
  // that opens the same recording shows, pictures included.
  struct Shown {
    int tab;
    std::string file;
    WindowView view;
    std::set<std::string> skip;
  };
  void ExpectAsFreshStart(const std::vector<Shown>& shown) {
    for (const Shown& s : shown) {
      const WindowView fresh = FreshOpen(s.tab, s.file, s.skip);
      EXPECT_EQ(apptest::Differences(s.view.snapshot, fresh.snapshot), "") << s.file;
      EXPECT_EQ(apptest::PanelsThatDiffer(s.view, fresh), "") << s.file;
    }
  }
  static std::set<std::string> Skip(std::initializer_list<const char*> more = {}) {
    std::set<std::string> skip = apptest::SnapshotTimingAndHistory();
    for (const char* m : more) skip.insert(m);
    return skip;
  }

  fs::path files_;
};

// The amplitude window ("Enable") belongs to the recording: one without an
// analysis settings file of its own opens with it off, whatever the
// recording before used; the recording that used it gets it back from its
// own file. The window's limits are carried as the settings are.
TEST_F(OpenCarryOverWindowTest, MepscOpenKeepsTheAmplitudeWindowOfItsOwnSettingsFileOnly) {
  const std::string a = kMepscFile, b = Recording("2020_07_29_0062.abf");
  std::vector<Shown> shown;
  {
    auto w = StartWindow(prompts_);
    Open(*w, kMepscTab, a);
    ASSERT_EQ(rec.DataLoaded, 1);
    Click(Check(*w, "cb_ampth"));
    auto* max = w->findChild<QLineEdit*>("ed_ampthmax");
    QTest::mouseClick(max, Qt::LeftButton);
    QTest::keyClicks(max, "30");  // the click selected the text
    QTest::keyClick(max, Qt::Key_Return);
    ASSERT_TRUE(Check(*w, "cb_ampth")->isChecked());
    Open(*w, kMepscTab, b);
    ASSERT_EQ(rec.DataLoaded, 1);
    EXPECT_FALSE(Check(*w, "cb_ampth")->isChecked());
    EXPECT_EQ(w->findChild<QLineEdit*>("ed_ampthmax")->text(), "30.0");
    shown.push_back(
        {kMepscTab, b, apptest::TakeView(*w, Skip({"ed_ampthmax"})), Skip({"ed_ampthmax"})});
    apptest::WindowTest::SaveGrab(w.get(), "carry_over_mepsc_threshold.png");
    Open(*w, kMepscTab, a);
    EXPECT_TRUE(Check(*w, "cb_ampth")->isChecked());
  }
  ExpectAsFreshStart(shown);
}

// "Leak subtract" follows the recording's leak pulses: enabled with them,
// unticked and disabled without them, also when the recording's settings
// file (here the file of a recording of the same name in another folder)
// says "LeakSub=True".
TEST_F(OpenCarryOverWindowTest, VoltageClampOpenSetsLeakSubtractByTheLeakPulses) {
  const fs::path withLeak = files_ / "leak" / "steps.ddf",
                 without = files_ / "noleak" / "steps.ddf";
  WriteVC(withLeak, true);
  WriteVC(without, false);
  std::vector<Shown> shown;
  {
    auto w = StartWindow(prompts_);
    Open(*w, kVCTab, withLeak.string());
    ASSERT_EQ(rec.DataLoaded, 1);
    QCheckBox* leak = Check(*w, "cb_vcleaksub");
    EXPECT_TRUE(leak->isEnabled());
    if (!leak->isChecked()) Click(leak);
    ASSERT_TRUE(leak->isChecked());
    // The check box marks nothing to save; another leak method does.
    QComboBox* method = w->settingsTab->Combo("combo_leaktype");
    method->setFocus();
    QTest::keyClick(method, Qt::Key_End);
    ASSERT_EQ(method->currentIndex(), 1);
    Open(*w, kVCTab, without.string());
    ASSERT_EQ(rec.DataLoaded, 1);
    EXPECT_FALSE(leak->isChecked());
    EXPECT_FALSE(leak->isEnabled());
    shown.push_back({kVCTab, without.string(), apptest::TakeView(*w, Skip()), Skip()});
    apptest::WindowTest::SaveGrab(w.get(), "carry_over_vc_leak.png");
    Open(*w, kVCTab, withLeak.string());
    EXPECT_TRUE(leak->isEnabled());
    EXPECT_TRUE(leak->isChecked());  // its own settings file
  }
  ExpectAsFreshStart(shown);
}

// An MEA open leaves manual mode ("Corr" becomes "Auto").
TEST_F(OpenCarryOverWindowTest, MeaOpenLeavesManualMode) {
  const fs::path plate = testing::WriteRunnerPlate(files_);
  std::vector<Shown> shown;
  {
    auto w = StartWindow(prompts_);
    Open(*w, kMEATab, plate.string());
    ASSERT_EQ(rec.DataLoaded, 1);
    QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
    ASSERT_EQ(w->but_autocorr->text(), "Corr");
    Open(*w, kMEATab, plate.string());
    ASSERT_EQ(rec.DataLoaded, 1);
    EXPECT_EQ(w->but_autocorr->text(), "Auto");
    EXPECT_FALSE(w->m_mancorr->isChecked());
    shown.push_back({kMEATab, plate.string(), apptest::TakeView(*w, Skip()), Skip()});
    apptest::WindowTest::SaveGrab(w.get(), "carry_over_mea_manual.png");
  }
  ExpectAsFreshStart(shown);
}

// fault: a spike train opened, then, in the MEA task, a recording whose
// first electrode holds an infinite sample: after the refusal's OK the ISI
// histogram box still drew the train's histogram and cumulative curve
// under the MEA recording's name, its status line read "ISI [s]: 0.000",
// and Send and List stayed enabled (Send wrote nothing and said nothing).
// A refused electrode shows what nothing loaded shows, in every panel and
// status line, with Send and List greyed, as a fresh start that opens the
// recording shows it; the next electrode read brings them back.
TEST_F(OpenCarryOverWindowTest, ARefusedElectrodeShowsNothingOfTheRecordingBefore) {
  const fs::path plate = testing::WriteSixteenElectrodeArray(files_), train = files_ / "train.asc";
  {
    // Sample 100 of electrode "11" (after the 1,024-byte header) is infinite.
    std::fstream f(plate, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1024 + 4 * 100);
    const float inf = std::numeric_limits<float>::infinity();
    f.write(reinterpret_cast<const char*>(&inf), sizeof inf);
  }
  {
    // 60 spikes at intervals of 0.05 to 0.35 s.
    std::string text;
    double t = 0;
    for (int k = 1; k <= 60; ++k) text += std::to_string(t += 0.05 * (1 + k % 7)) + "\r\n";
    WriteBytes(train, text);
  }
  const auto statusLines = [](Tmainform& w) {
    std::vector<std::string> lines;
    for (int box = 1; box <= 4; ++box)
      lines.push_back(w.plotBoxes->status(box)->text().toStdString());
    return lines;
  };
  std::vector<Shown> shown;
  {
    auto w = StartWindow(prompts_);
    ClickTab(*w, kMEATab);
    // What the MEA task shows with nothing loaded.
    const apptest::WindowView nothing = apptest::TakeView(*w, Skip());
    const std::vector<std::string> nothingLines = statusLines(*w);
    // The train's ISI histogram in box 1.
    Open(*w, kSpTTab, train.string());
    ASSERT_EQ(rec.DataLoaded, 1);
    QAction* histogram = SpTMenuItem(*w, 1, 204);
    ASSERT_NE(histogram, nullptr);
    histogram->trigger();
    QApplication::processEvents();
    apptest::WindowTest::SaveGrab(w.get(), "carry_over_train_before_refused_electrode.png");
    Open(*w, kMEATab, plate.string());
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    EXPECT_EQ(prompts_.warnings[0].rfind("Error opening array16.ovnb\r", 0), 0u)
        << prompts_.warnings[0];
    EXPECT_EQ(w->windowTitle().toStdString(), kCaption + "array16.ovnb");
    const apptest::WindowView refused = apptest::TakeView(*w, Skip());
    EXPECT_EQ(apptest::PanelsThatDiffer(refused, nothing), "");
    EXPECT_EQ(statusLines(*w), nothingLines);
    EXPECT_FALSE(w->but_saveres->isEnabled());
    EXPECT_FALSE(w->but_eventlist->isEnabled());
    shown.push_back({kMEATab, plate.string(), refused, Skip()});
    apptest::WindowTest::SaveGrab(w.get(), "carry_over_refused_electrode.png");

    // The second electrode, chosen by the keyboard.
    w->combo_meael->setFocus();
    QTest::keyClick(w->combo_meael, Qt::Key_Down);
    WaitForWorkers();
    QApplication::processEvents();
    ASSERT_EQ(w->combo_meael->currentIndex(), 1);
    EXPECT_EQ(prompts_.warnings.size(), 1u);
    EXPECT_TRUE(w->but_saveres->isEnabled());
    EXPECT_TRUE(w->but_eventlist->isEnabled());
    EXPECT_NE(apptest::PanelsThatDiffer(apptest::TakeView(*w, Skip()), nothing), "");
  }
  ExpectAsFreshStart(shown);
}

// fault: an electrode whose trace was refused showed the "Min. spike
// amplitude" of the electrode or plate shown before it (the runner plate's
// estimate after another plate was opened, electrode "21"'s after a switch
// back to "11"), and a settings edit over it filled the evaluation with
// "Number of spikes in recording: 0 / bursts: 0". Such an electrode shows
// its own stored threshold (none here: 0.0) and no analysis, at the open,
// after another electrode and after a settings edit, as a fresh start that
// opens the plate shows it.
TEST_F(OpenCarryOverWindowTest, ARefusedElectrodeShowsNoThresholdOrTrainOfAnother) {
  const fs::path runner = testing::WriteRunnerPlate(files_ / "runner");
  const fs::path plate = testing::WriteSixteenElectrodeArray(files_);
  {
    // Sample 100 of electrode "11" (after the 1,024-byte header) is NaN.
    std::fstream f(plate, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1024 + 4 * 100);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    f.write(reinterpret_cast<const char*>(&nan), sizeof nan);
  }
  QLineEdit* threshold = nullptr;
  const auto chooseElectrode = [](Tmainform& w, Qt::Key key) {
    w.combo_meael->setFocus();
    QTest::keyClick(w.combo_meael, key);
    WaitForWorkers();
    QApplication::processEvents();
  };
  std::vector<Shown> shown;
  {
    auto w = StartWindow(prompts_);
    threshold = w->settingsTab->Edit("ed_meaevth");
    ASSERT_NE(threshold, nullptr);
    Open(*w, kMEATab, runner.string());
    ASSERT_EQ(rec.DataLoaded, 1);
    const QString runnerThreshold = threshold->text();
    ASSERT_NE(runnerThreshold.toDouble(), 0.0);

    // Another plate, whose first electrode is refused.
    Open(*w, kMEATab, plate.string());
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    EXPECT_EQ(threshold->text().toStdString(), "0.0");
    EXPECT_EQ(w->memo_evaluation->toPlainText().toStdString(), "");
    const apptest::WindowView refused = apptest::TakeView(*w, Skip());
    shown.push_back({kMEATab, plate.string(), refused, Skip()});

    // Another electrode, then back.
    chooseElectrode(*w, Qt::Key_Down);
    ASSERT_EQ(w->combo_meael->currentIndex(), 1);
    ASSERT_NE(threshold->text().toDouble(), 0.0);
    EXPECT_NE(w->memo_evaluation->toPlainText(), "");
    chooseElectrode(*w, Qt::Key_Up);
    ASSERT_EQ(w->combo_meael->currentIndex(), 0);
    EXPECT_EQ(prompts_.warnings.size(), 2u);
    EXPECT_EQ(threshold->text().toStdString(), "0.0");
    EXPECT_EQ(apptest::Differences(apptest::TakeView(*w, Skip()).snapshot, refused.snapshot), "");
  }
  ExpectAsFreshStart(shown);

  // A settings edit over the refused electrode runs no analysis of it.
  StartAfresh();
  auto w = StartWindow(prompts_);
  Open(*w, kMEATab, plate.string());
  ASSERT_EQ(rec.DataLoaded, 1);
  const apptest::WindowView before = apptest::TakeView(*w, Skip({"ed_measdfw"}));
  Type(*w, "ed_measdfw", "2");
  EXPECT_EQ(w->memo_evaluation->toPlainText().toStdString(), "");
  const apptest::WindowView edited = apptest::TakeView(*w, Skip({"ed_measdfw"}));
  EXPECT_EQ(apptest::Differences(edited.snapshot, before.snapshot), "");
  EXPECT_EQ(apptest::PanelsThatDiffer(edited, before), "");
  apptest::WindowTest::SaveGrab(w.get(), "carry_over_refused_electrode_edit.png");
}

// "Corr.: N" after an open is that of the recording opened: a recording
// with a corrected event shows "Corr.: 1" with Reset enabled (also when
// opened again, from its settings file); the next recording of the same
// task, and one of every other task opened after it, "Corr.: 0", with Reset
// greyed.
// fault: another mEPSC recording without corrections, opened after one
// with corrections, left Reset enabled (a click on it only greyed it).
TEST_F(OpenCarryOverWindowTest, EveryOpenShowsItsOwnCorrectionCountAndReset) {
  const std::string corrected = kMepscFile;
  const fs::path vc = files_ / "steps.ddf", train = files_ / "train.asc";
  WriteVC(vc, true);
  WriteASC(train, 40);
  const fs::path plate = testing::WriteRunnerPlate(files_);
  struct Next {
    int tab;
    std::string file;
  };
  const Next next[] = {{kMepscTab, Recording("2020_07_29_0062.abf")},
                       {kIVTab, kIVFile},
                       {kSpTTab, train.string()},
                       {kVCTab, vc.string()},
                       {kMEATab, plate.string()}};
  std::vector<Shown> shown;
  {
    auto w = StartWindow(prompts_);
    Open(*w, kMepscTab, corrected);
    ASSERT_EQ(rec.DataLoaded, 1);
    DeleteAnEvent(*w);
    ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
    for (const Next& n : next) {
      Open(*w, kMepscTab, corrected);
      EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
      EXPECT_TRUE(w->but_correset->isEnabled());
      Open(*w, n.tab, n.file);
      ASSERT_EQ(rec.DataLoaded, 1) << n.file;
      EXPECT_EQ(w->lab_corr->text(), "Corr.: 0") << n.file;
      // No correction of this recording is there to discard.
      EXPECT_FALSE(w->but_correset->isEnabled()) << n.file;
      shown.push_back({n.tab, n.file, apptest::TakeView(*w, Skip()), Skip()});
      if (n.tab == kVCTab) apptest::WindowTest::SaveGrab(w.get(), "carry_over_corr_vc.png");
    }
  }
  ExpectAsFreshStart(shown);
}

// fault: a refused open after a recording with a corrected event left
// Reset enabled with nothing loaded; a click on it only greyed it.
TEST_F(OpenCarryOverWindowTest, ARefusedOpenLeavesNoCorrectionToReset) {
  auto w = StartWindow(prompts_);
  Open(*w, kMepscTab, kMepscFile);
  ASSERT_EQ(rec.DataLoaded, 1);
  DeleteAnEvent(*w);
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  ASSERT_TRUE(w->but_correset->isEnabled());
  prompts_.warnings.clear();
  Open(*w, kMepscTab, Recording("test_0001.abf"));  // no current channel
  ASSERT_EQ(rec.DataLoaded, 0);
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 0");
  EXPECT_FALSE(w->but_correset->isEnabled());
}

// A refused file leaves the window as a fresh start that opens it leaves
// it: nothing of the recording before is shown, whichever reader refused.
// ("<-" and "->" keep the folder of the recording opened last.)
TEST_F(OpenCarryOverWindowTest, ARefusedOpenShowsNothingOfTheRecordingBefore) {
  const fs::path train = files_ / "train.asc", plate = testing::WriteRunnerPlate(files_),
                 vc = files_ / "steps.ddf";
  WriteASC(train, 40);
  WriteVC(vc, true);
  WriteBytes(files_ / "bad.asc", "no spike times here\r\n");
  WriteASC(files_ / "short.asc", 4);  // too few spikes to be shown
  WriteBytes(files_ / "bad.csv", "a,b,c\r\n1,2,3\r\n");
  WriteBytes(files_ / "bad.ovnb", "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\n");
  WriteVC(files_ / "nosteps.ddf", true, false);
  WriteVC(files_ / "noleak.ddf", false);
  struct Case {
    int tab;
    std::string before, refused;
    std::set<std::string> skip;
  };
  // The noise level of the mEPSC detection is a setting: the estimate of
  // the last recording stays when no other recording is prepared. The MEA
  // well, electrode and threshold boxes, "Leak subtract" and the leak
  // resistance stay as the recording before left them (with nothing loaded
  // they run nothing).
  const Case cases[] = {
      {kSpTTab, Recording("plate1_DIV3_spike_list.csv"), (files_ / "bad.asc").string(),
       Skip({"but_fileprev", "but_filenext"})},
      {kSpTTab, train.string(), (files_ / "bad.csv").string(),
       Skip({"but_fileprev", "but_filenext"})},
      {kSpTTab, train.string(), (files_ / "short.asc").string(),
       Skip({"but_fileprev", "but_filenext"})},
      {kMepscTab, kMepscFile, Recording("test_0001.abf"),
       Skip({"ed_mepscestimnoise", "but_fileprev", "but_filenext"})},
      {kMEATab, plate.string(), (files_ / "bad.ovnb").string(),
       Skip({"but_fileprev", "but_filenext", "combo_meawell", "combo_meael", "ed_meaevth"})},
      {kIVTab, kIVFile, Recording("2020_07_29_0062.abf"), Skip({"but_fileprev", "but_filenext"})},
      {kVCTab, vc.string(), (files_ / "nosteps.ddf").string(),
       Skip({"but_fileprev", "but_filenext", "ed_leakresist"})},
      {kVCTab, (files_ / "noleak.ddf").string(), (files_ / "nosteps.ddf").string(),
       Skip({"but_fileprev", "but_filenext", "cb_vcleaksub", "ed_leakresist"})},
  };

  std::vector<Shown> shown;
  {
    auto w = StartWindow(prompts_);
    int k = 0;
    for (const Case& c : cases) {
      Open(*w, c.tab, c.before);
      ASSERT_EQ(rec.DataLoaded, 1) << c.before;
      prompts_.warnings.clear();
      Open(*w, c.tab, c.refused);
      EXPECT_EQ(rec.DataLoaded, 0) << c.refused;
      EXPECT_EQ(w->windowTitle().toStdString(), "Ovantrellium 23.9.01 * ") << c.refused;
      EXPECT_TRUE(w->memo_evaluation->toPlainText().isEmpty()) << c.refused;
      shown.push_back({c.tab, c.refused, apptest::TakeView(*w, c.skip), c.skip});
      apptest::WindowTest::SaveGrab(w.get(),
                                    ("carry_over_refused_" + std::to_string(++k) + ".png").c_str());
    }
  }
  ExpectAsFreshStart(shown);
}

// "<-" and "->" step from the recording loaded; after a refused file none
// is, and the steps start at the end of the list: "->" opens the first
// file (a beep), "<-" the one before the last.
TEST_F(OpenCarryOverWindowTest, FolderStepsFromARefusedFileStartAtTheEndOfTheList) {
  const fs::path folder = files_ / "steps";
  fs::create_directories(folder);
  fs::copy_file(kIVFile, folder / "a.abf");
  fs::copy_file(Recording("2020_07_29_0062.abf"), folder / "b.abf");  // gap free: refused for I-V
  fs::copy_file(Recording("2020_03_02_0000.abf"), folder / "c.abf");
  struct Case {
    const char* open;
    std::vector<bool> steps;  // true "->", false "<-"
    std::vector<const char*> shown;
  };
  const Case cases[] = {
      {"a.abf", {true, false}, {"", ""}},
      {"a.abf", {true, true}, {"", "a.abf"}},
      {"b.abf", {true}, {"a.abf"}},
      {"b.abf", {false}, {""}},
      {"c.abf", {false, false, true}, {"", "", "a.abf"}},
  };
  auto w = StartWindow(prompts_);
  ClickTab(*w, kIVTab);
  for (const Case& c : cases) {
    Open(*w, kIVTab, (folder / c.open).string());
    ASSERT_TRUE(w->but_filenext->isEnabled()) << c.open;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      QTest::mouseClick(c.steps[k] ? w->but_filenext : w->but_fileprev, Qt::LeftButton);
      WaitForWorkers();
      // A refused file leaves the title without a recording's name.
      const std::string title = kCaption + c.shown[k];
      EXPECT_EQ(w->windowTitle().toStdString(), title) << "from " << c.open << ", step " << k + 1;
    }
  }
  apptest::WindowTest::SaveGrab(w.get(), "carry_over_folder_steps.png");
}

}  // namespace
}  // namespace ovn
