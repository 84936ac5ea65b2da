// What the user did in the window survives the re-runs that are no open: the
// I-V sweeps inside an ignored section stay out of the rows after the
// acquisition settings' OK and after "Run smoothing", and those of a section
// that "Load last settings" switched on, Reset or "Clear ignored selections"
// took away come back into them; an MEA threshold typed for an electrode is in
// force after another electrode and back, whatever "Load last settings"
// says, and the file written at the next open holds the one shown; OK in the
// acquisition settings with nothing changed over a spike-time train leaves
// its analysis settings file as it was. Driven by clicks, keys and menus
// only; the rows are read from the CSV tables written.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/zoom_panel.h"
#include "settings/analysis_settings.h"
#include "support/mea_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

constexpr int kIVTab = 0, kSpTTab = 2, kMEATab = 4;

class RerunWorkWindowTest : public apptest::StrictWindowTest {
 protected:
  // "Show cursors" and "Ignore the selected range" from the popup of the
  // panel that holds the task's cursors: 40 % to 60 % of its window.
  static void IgnoreMiddle(Tmainform& w, int panel) {
    RightClickPlot(w, panel);
    ClickItem(w.popup_zoommepsc, "Show cursors");
    RightClickPlot(w, panel);
    ClickItem(w.popup_zoommepsc, "Ignore the selected range");
  }
  static void RunSmoothing(Tmainform& w) {
    RightClickPlot(w, kZoomPanel);
    ClickItem(w.findChild<QMenu*>("popup_zoomiv"), "Run smoothing");
  }
  // "Acquisition settings...", `change` made in the dialog, then OK.
  static void AcquisitionOk(Tmainform& w,
                            const std::function<void(Tchsettingsform&)>& change = {}) {
    ASSERT_TRUE(apptest::UseAcquisitionSettings(w, [&](Tchsettingsform& acq) {
      if (change) change(acq);
      QTest::mouseClick(acq.but_ok, Qt::LeftButton);
    }));
  }
  // The sampling rate typed in the dialog.
  static std::function<void(Tchsettingsform&)> Rate(const char* rate) {
    return [rate](Tchsettingsform& acq) {
      QTest::mouseClick(acq.ed_samplingrate, Qt::LeftButton);
      QTest::keyClick(acq.ed_samplingrate, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(acq.ed_samplingrate, rate);
    };
  }
  // The "Mult." of channel 0 typed in the dialog.
  static std::function<void(Tchsettingsform&)> Gain(const char* gain) {
    return [gain](Tchsettingsform& acq) {
      QTest::mouseClick(acq.ed_mult[0], Qt::LeftButton);
      QTest::keyClick(acq.ed_mult[0], Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(acq.ed_mult[0], gain);
      QTest::keyClick(acq.ed_mult[0], Qt::Key_Tab);
    };
  }
  static void SwitchLoadLastSettings(Tmainform& w, bool on) {
    ASSERT_NE(w.m_loadsettings->isChecked(), on);
    w.m_loadsettings->trigger();
    WaitForWorkers();
    QApplication::processEvents();
    ASSERT_EQ(w.m_loadsettings->isChecked(), on);
  }
};

// ---- I-V: the sweeps of an ignored section ----

// The re-runs of an I-V recording that keep, replace or clear its ignored
// sections, each with the option settings that matter to it.
enum class IVRerun {
  OkUnchanged,
  OkAfterAGain,
  OkAfterARateChange,
  Smoothing,
  LoadSwitchedOn,
  Reset,
  ClearIgnored
};
struct IVRerunCase {
  IVRerun rerun;
  bool load;      // "Load last settings" while the sections are made
  bool autosave;  // "Autosave analysis settings" at the re-run
  const char* name;
};

class IgnoredSweepsRerunTest : public RerunWorkWindowTest,
                               public ::testing::WithParamInterface<IVRerunCase> {
 protected:
  // The section of the file: the middle fifth of the whole recording (12.8
  // to 19.2 s: sweeps 8 to 10), ignored and written with the recording when
  // it is left (the next open).
  void StoreSectionOfTheFile(Tmainform& w, const fs::path& file) {
    OpenInTask(w, file);
    IgnoreMiddle(w, kFullPanel);
    ASSERT_EQ(view.IgnoredCount, 1);
  }
  // The user's section: "+" three times shows 0 to 13.5 s, whose middle
  // fifth (5.4 to 8.1 s) holds the step of -50 pA (sweep 4) alone.
  static void IgnoreTheUsersSection(Tmainform& w) {
    for (int k = 0; k < 3; ++k) QTest::mouseClick(w.but_fullinc, Qt::LeftButton);
    IgnoreMiddle(w, kFullPanel);
  }
  // Manual mode, the step of sweep 12 (outside both sections) locked in
  // the zoom panel and its extreme dragged 20 pixels up: "Corr.: 1", and
  // Reset is enabled.
  static void DragAMarker(Tmainform& w) {
    QTest::mouseClick(w.but_autocorr, Qt::LeftButton);
    ASSERT_EQ(w.but_autocorr->text(), "Corr");
    constexpr int kSweep = 12;
    LockStep(w, iv.IVIstep[kSweep]);
    ASSERT_EQ(view.SelectedSweep, kSweep);
    float mx = 0, my = 0;
    ASSERT_TRUE(IVFeaturePosition(1, kSweep, mx, my));
    const QPoint from(static_cast<int>(std::lround(mx)), static_cast<int>(std::lround(my)));
    DragInZoom(w, from, from - QPoint(0, 20));
    ASSERT_EQ(w.lab_corr->text(), "Corr.: 1");
    ASSERT_TRUE(w.but_correset->isEnabled());
  }
  static void ToggleAutosave(Tmainform& w) {
    w.m_savesettings->trigger();
    QApplication::processEvents();
  }
};

void PrintTo(const IVRerunCase& c, std::ostream* os) {
  *os << c.name;
}

std::string RerunName(const ::testing::TestParamInfo<IVRerunCase>& i) {
  return i.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Reruns, IgnoredSweepsRerunTest,
    ::testing::Values(
        IVRerunCase{IVRerun::OkUnchanged, true, true, "OkUnchanged"},
        IVRerunCase{IVRerun::OkAfterAGain, true, true, "OkAfterAGainLoadOn"},
        IVRerunCase{IVRerun::OkAfterAGain, false, false, "OkAfterAGainLoadOffAutosaveOff"},
        IVRerunCase{IVRerun::OkAfterARateChange, false, true, "OkAfterARateChange"},
        IVRerunCase{IVRerun::Smoothing, false, true, "RunSmoothing"},
        IVRerunCase{IVRerun::LoadSwitchedOn, false, true, "LoadLastSettingsSwitchedOn"},
        IVRerunCase{IVRerun::LoadSwitchedOn, false, false, "LoadLastSettingsSwitchedOnAutosaveOff"},
        IVRerunCase{IVRerun::Reset, true, true, "ResetLoadOn"},
        IVRerunCase{IVRerun::Reset, false, false, "ResetLoadOffAutosaveOff"},
        IVRerunCase{IVRerun::ClearIgnored, true, true, "ClearIgnored"}),
    RerunName);

// fault: "Load last settings" switched on over a section of the user's
// kept its sweeps out (Rmaxv0 507.95 for the file's 514.22, Vsag%0 0.00 for
// 1.40), and so did Reset for every former section; an OK after a gain
// found the steps a sample away from the open's (Irest -1.11 -> -1.10,
// Rend0 506.99 -> 507.97).
// 2020_03_02_0000.abf, sent before and after each re-run: the second row
// equals the first in every column. The OKs (with nothing changed, or after
// a gain, which lays nothing out differently) run over a section of the
// user's and one of the file's (with "Load last settings" on; with it off
// both are the user's), and the row before the first OK is the reference.
// An OK after the rate was changed lays the recording out anew: the
// reference is the same OK with both sections ignored after it.
// "Load last settings" switched on over a section of the user's replaces it
// by the file's: the reference is the file's own row, the recording opened
// with the option on. Reset and "Clear ignored selections" over both
// sections give the row of the recording without sections. For the
// smoothing, the reference is the smoothed trace with the section ignored
// after it.
TEST_P(IgnoredSweepsRerunTest, EachRerunSendsTheRowItShould) {
  const IVRerunCase c = GetParam();
  const fs::path dir = RecordingsFolder("rerun_iv_", {"2020_03_02_0000.abf"});
  const fs::path file = dir / "2020_03_02_0000.abf";
  auto w = StartWindow(prompts_);
  ClickTab(*w, kIVTab);
  ChooseOutput(*w, 1);
  // Both sections in force, of the file's (restored) and the user's.
  const auto twoSections = [&] {
    StoreSectionOfTheFile(*w, file);
    if (!c.load) SwitchLoadLastSettings(*w, false);
    OpenInTask(*w, file);
    if (!c.load) IgnoreMiddle(*w, kFullPanel);
    ASSERT_EQ(view.IgnoredCount, 1);
    IgnoreTheUsersSection(*w);
    ASSERT_EQ(view.IgnoredCount, 2);
    if (!c.autosave) ToggleAutosave(*w);
  };
  switch (c.rerun) {
    case IVRerun::OkUnchanged:
    case IVRerun::OkAfterAGain:
      twoSections();
      Send(*w);
      AcquisitionOk(*w, c.rerun == IVRerun::OkAfterAGain ? Gain("2") : nullptr);
      ASSERT_EQ(view.IgnoredCount, 2);
      break;
    case IVRerun::OkAfterARateChange:
      SwitchLoadLastSettings(*w, false);  // each open starts without the sections
      OpenInTask(*w, file);
      AcquisitionOk(*w, Rate("20000"));
      IgnoreMiddle(*w, kFullPanel);
      IgnoreTheUsersSection(*w);
      Send(*w);
      OpenInTask(*w, file);
      IgnoreMiddle(*w, kFullPanel);
      IgnoreTheUsersSection(*w);
      AcquisitionOk(*w, Rate("20000"));
      ASSERT_EQ(view.IgnoredCount, 2);
      break;
    case IVRerun::Smoothing:
      SwitchLoadLastSettings(*w, false);  // each open starts without the section
      OpenInTask(*w, file);
      RunSmoothing(*w);
      IgnoreMiddle(*w, kFullPanel);
      Send(*w);
      OpenInTask(*w, file);
      IgnoreMiddle(*w, kFullPanel);
      RunSmoothing(*w);
      ASSERT_EQ(view.IgnoredCount, 1);
      break;
    case IVRerun::LoadSwitchedOn:
      StoreSectionOfTheFile(*w, file);
      OpenInTask(*w, file);  // the section stored, then restored
      ASSERT_EQ(view.IgnoredCount, 1);
      Send(*w);
      SwitchLoadLastSettings(*w, false);
      OpenInTask(*w, file);
      ASSERT_EQ(view.IgnoredCount, 0);
      IgnoreTheUsersSection(*w);
      if (!c.autosave) ToggleAutosave(*w);
      SwitchLoadLastSettings(*w, true);
      ASSERT_EQ(view.IgnoredCount, 1);
      break;
    case IVRerun::Reset:
    case IVRerun::ClearIgnored:
      OpenInTask(*w, file);  // no settings file yet: no section
      Send(*w);
      twoSections();
      if (c.rerun == IVRerun::Reset) {
        DragAMarker(*w);
        ASSERT_FALSE(HasFatalFailure());
        QTest::mouseClick(w->but_correset, Qt::LeftButton);
        ASSERT_EQ(w->lab_corr->text(), "Corr.: 0");
      } else {
        RightClickPlot(*w, kFullPanel);
        ClickItem(w->popup_zoommepsc, "Clear ignored selections");
      }
      ASSERT_EQ(view.IgnoredCount, 0);
      break;
  }
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  Send(*w);
  SaveGrab(w.get(), "rerun_iv_ignored_sweeps.png");
  std::vector<std::string> header;
  const auto rows = apptest::CsvRows(dir / "OVn_Params_IV.csv", &header);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), rows[1].size());
  int differing = 0;
  for (size_t col = 0; col < rows[0].size(); ++col) {
    if (rows[0][col] == rows[1][col]) continue;
    ++differing;
    ADD_FAILURE() << (col < header.size() ? header[col] : std::to_string(col)) << ": "
                  << rows[0][col] << " before, " << rows[1][col] << " after the re-run";
  }
  std::printf("columns that differ: %d of %zu\n", differing, rows[0].size());
}

// ---- "Load last settings" over a file that holds no section ----

struct NoSectionCase {
  int tab;
  const char* recording;
  const char* table;
  int panel;            // where the task keeps its cursors
  const char* outward;  // the check box that makes the minis outward, or none
  const char* name;
};

void PrintTo(const NoSectionCase& c, std::ostream* os) {
  *os << c.name;
}

class FileWithoutSectionsTest : public RerunWorkWindowTest,
                                public ::testing::WithParamInterface<NoSectionCase> {
 protected:
  // "Edit celltype data...": brain area `area` added, then OK.
  static void AddBrainArea(Tmainform& w, const char* area) {
    Tcelltypesform* cells = w.dialogs().celltypesform;
    QTimer::singleShot(0, cells, [cells, area] {
      cells->edits[1]->clear();
      QTest::keyClicks(cells->edits[1], area);
      QFocusEvent left(QEvent::FocusOut);  // the column becomes the active list
      QApplication::sendEvent(cells->edits[1], &left);
      QTest::mouseClick(cells->but_add, Qt::LeftButton);
      QTest::mouseClick(cells->but_ok, Qt::LeftButton);
    });
    w.m_editcelltypes->trigger();
    QApplication::processEvents();
  }
  // The middle tenth (45 % to 55 %) of the plot areas of the full-trace and
  // zoom panels as they are shown: inside the section that IgnoreMiddle
  // makes over the whole recording, between its cursors.
  static std::vector<QImage> MiddleOfTheTraces(Tmainform& w) {
    QApplication::processEvents();
    std::vector<QImage> out;
    for (auto [box, panel] :
         {std::pair{w.pan_full->box(), kFullPanel}, std::pair{w.pan_zoom->box(), kZoomPanel}}) {
      const PanelCoords& p = Panel(panel);
      out.push_back(box->grab().toImage().copy(
          static_cast<int>(p.LeftMargin + 0.45f * p.PlotWidth), static_cast<int>(p.TopMargin),
          static_cast<int>(0.1f * p.PlotWidth), static_cast<int>(p.PlotHeight)));
    }
    return out;
  }
  // The next brain area, chosen by the keyboard.
  static void NextBrainArea(Tmainform& w) {
    w.combo_brainarea->setFocus();
    QTest::keyClick(w.combo_brainarea, Qt::Key_Down);
    WaitForWorkers();
    QApplication::processEvents();
  }
};

INSTANTIATE_TEST_SUITE_P(
    Tasks, FileWithoutSectionsTest,
    ::testing::Values(NoSectionCase{kIVTab, "2020_03_02_0000.abf", "OVn_Params_IV.csv", kFullPanel,
                                    nullptr, "IV"},
                      NoSectionCase{1, "File_axon_1.abf", "OVn_Params_mEPSC.csv", kZoomPanel,
                                    "cb_mipsc", "Mepsc"}),
    [](const ::testing::TestParamInfo<NoSectionCase>& i) { return std::string(i.param.name); });

// fault: the recording's settings file held no section (only the brain
// area was changed: IgnoreNum=0, ROINum=0); reopened with both options off,
// a section ignored and "Load last settings" switched on, the brain area
// came from the file but the section stayed: the row was the section's
// (2020_03_02_0000.abf: Rmaxv0 508.00 for 510.34, Vsag%0 1.55 for 1.28;
// File_axon_1.abf: NumMinis 116 for 145).
// The row after the switch equals the row of the recording opened with its
// file (the first row) in every column; the row sent with the section
// differs from it.
TEST_P(FileWithoutSectionsTest, LoadLastSettingsLeavesTheRecordingAsItsFileSays) {
  const NoSectionCase c = GetParam();
  const fs::path dir = RecordingsFolder("rerun_no_section_", {c.recording});
  const fs::path file = dir / c.recording;
  auto w = StartWindow(prompts_);
  ClickTab(*w, c.tab);
  ChooseOutput(*w, 1);
  ASSERT_TRUE(w->m_savesettings->isChecked());
  ASSERT_TRUE(w->m_loadsettings->isChecked());
  AddBrainArea(*w, "Cortex");
  if (c.outward) Tick(*w, c.outward);  // the minis of File_axon_1.abf are outward
  OpenInTask(*w, file);
  NextBrainArea(*w);
  ASSERT_EQ(w->combo_brainarea->currentText(), "Cortex");
  OpenInTask(*w, file);  // the file written when it is left, then read
  const std::string stored = ReadAll(AnalysisSettingsPath(c.tab + 1));
  ASSERT_EQ(stored.size(), 1024u);
  ASSERT_NE(stored.find("\r\nSysArea=Cortex\r\n"), std::string::npos);
  ASSERT_NE(stored.find("\r\nIgnoreNum=0\r\nROINum=0\r\n"), std::string::npos);
  ASSERT_EQ(w->combo_brainarea->currentText(), "Cortex");
  Send(*w);
  const std::vector<QImage> opened = MiddleOfTheTraces(*w);

  SwitchLoadLastSettings(*w, false);
  w->m_savesettings->trigger();
  QApplication::processEvents();
  ASSERT_FALSE(w->m_savesettings->isChecked());
  OpenInTask(*w, file);
  ASSERT_NE(w->combo_brainarea->currentText(), "Cortex");
  IgnoreMiddle(*w, c.panel);
  ASSERT_EQ(view.IgnoredCount, 1);
  Send(*w);
  ASSERT_NE(MiddleOfTheTraces(*w), opened) << "the section is not shown";
  SwitchLoadLastSettings(*w, true);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(w->combo_brainarea->currentText(), "Cortex");
  EXPECT_EQ(view.IgnoredCount, 0);
  // The traces are drawn as after the open: no part of them as ignored.
  EXPECT_TRUE(MiddleOfTheTraces(*w) == opened);
  Send(*w);
  SaveGrab(w.get(), (std::string("rerun_no_section_") + c.name + ".png").c_str());
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];

  std::vector<std::string> header;
  const auto rows = apptest::CsvRows(dir / c.table, &header);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[1], rows[0]) << "the section changed nothing";
  ASSERT_EQ(rows[2].size(), rows[0].size());
  for (size_t col = 0; col < rows[0].size(); ++col)
    EXPECT_EQ(rows[2][col], rows[0][col])
        << (col < header.size() ? header[col] : std::to_string(col)) << " after the switch";
}

// ---- MEA: a typed threshold ----

class TypedThresholdTest : public RerunWorkWindowTest,
                           public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(LoadLastSettings, TypedThresholdTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "On" : "Off");
                         });

// The threshold of a one-well plate's electrode in its analysis settings
// file: the threshold section follows the sections and ranges.
float StoredThreshold(const fs::path& file, int electrode) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto number = [&](const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 2);
  };
  const int head = number("HeadSize"), ignored = number("IgnoreNum"), ranges = number("ROINum");
  EXPECT_GT(head, 0);
  const size_t at = static_cast<size_t>(head) + 4u * (2 * ignored + 3 * ranges + electrode);
  float x = 0;
  if (head > 0 && at + 4 <= text.size()) std::memcpy(&x, text.data() + at, 4);
  return x;
}

// Four electrodes of one well, 80 uV spikes over noise within 3 uV: the
// estimate finds the 5 spikes of electrode 1; -100 typed finds none. The
// second electrode and back by the keyboard: the typed threshold is still in
// force, and the file written at the next open holds the value shown.
TEST_P(TypedThresholdTest, ATypedThresholdSurvivesAnotherElectrodeAndBack) {
  const fs::path dir = fs::path(OVN_TEST_WORK) / "rerun_mea";
  fs::remove_all(dir);
  const fs::path file = testing::WriteRunnerPlate(dir);
  auto w = StartWindow(prompts_);
  ClickTab(*w, kMEATab);
  if (!GetParam()) SwitchLoadLastSettings(*w, false);
  OpenInTask(*w, file);
  QLineEdit* threshold = w->findChild<QLineEdit*>("ed_meaevth");
  ASSERT_NE(threshold, nullptr);
  const QString estimated = threshold->text();
  Type(threshold, "-100");
  const fs::path settingsFile = AnalysisSettingsPath(5);
  for (int key : {Qt::Key_Down, Qt::Key_Up}) {
    w->combo_meael->setFocus();
    QTest::keyClick(w->combo_meael, static_cast<Qt::Key>(key));
    WaitForWorkers();
    QApplication::processEvents();
  }
  ASSERT_EQ(w->combo_meael->currentIndex(), 0);
  SaveGrab(w.get(), "rerun_mea_threshold.png");
  const double shown = threshold->text().toDouble();
  EXPECT_EQ(shown, -100.0) << "estimated at the open: " << estimated.toStdString();
  OpenInTask(*w, file);  // the settings file of the recording left is written
  EXPECT_EQ(StoredThreshold(settingsFile, 0), shown);
}

// ---- a spike-time train: OK with nothing changed ----

// A spike-time train, opened after an ABF recording of two channels at
// 10 kHz, with a section ignored; the window closed writes its settings
// file. Started again, the train opened, the same section ignored,
// "Acquisition settings..." and OK with nothing changed, the window closed:
// the file is written byte for byte as before.
TEST_F(RerunWorkWindowTest, AcquisitionOkWithNothingChangedLeavesASpikeTrainsFileAsItWas) {
  const fs::path dir = fs::path(OVN_TEST_WORK) / "rerun_spt";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path train = dir / "train.asc";
  {
    std::ofstream out(train, std::ios::binary);
    for (int k = 0; k < 36; ++k) out << 0.6 + 0.25 * k << "\r\n";
  }
  fs::path settingsFile;
  std::string written;
  for (bool ok : {false, true}) {
    auto w = StartWindow(prompts_);
    ClickTab(*w, kSpTTab);
    OpenInTask(*w, Recording("2020_07_29_0062.abf"));  // left in the dialog
    OpenInTask(*w, train);
    // The same section both times (the second restored, then ignored
    // again): the file is written at the close.
    IgnoreMiddle(*w, kZoomPanel);
    ASSERT_EQ(view.IgnoredCount, 1);
    if (!ok) {
      settingsFile = AnalysisSettingsPath(3);
    } else {
      AcquisitionOk(*w);
      ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
    }
    w->close();
    w.reset();
    ASSERT_FALSE(ReadAll(settingsFile).empty());
    if (!ok) written = ReadAll(settingsFile);
  }
  const std::string again = ReadAll(settingsFile);
  EXPECT_TRUE(again == written) << again.substr(0, again.find("**\r\n", 10));
}

}  // namespace
}  // namespace ovn
