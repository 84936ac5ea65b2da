// What the user did in the window survives the re-runs that are no open: the
// I-V sweeps inside an ignored section stay out of the rows after the
// acquisition settings' OK, after "Run smoothing" and after "Load last
// settings" is switched on; an MEA threshold typed for an electrode is in
// force after another electrode and back, whatever "Load last settings"
// says, and the file written at the next open holds the one shown; OK in the
// acquisition settings with nothing changed over a spike-time train leaves
// its analysis settings file as it was. Driven by clicks, keys and menus
// only; the rows are read from the CSV tables written.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "settings/analysis_settings.h"
#include "support/mea_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

constexpr int kIVTab = 0, kSpTTab = 2, kMEATab = 4;

class RerunWorkWindowTest : public apptest::StrictWindowTest {
 protected:
  void Open(Tmainform& w, const fs::path& file) {
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
    ASSERT_EQ(rec.DataLoaded, 1) << file;
    WaitForWorkers();
    QApplication::processEvents();
  }
  // A right click in the middle of the plot area of the full or zoom panel.
  static void RightClick(Tmainform& w, int panel) {
    QWidget* box = panel == kFullPanel ? w.pan_full->box() : w.pan_zoom->box();
    const PanelCoords& p = Panel(panel);
    const QPoint at(static_cast<int>(p.LeftMargin + p.PlotWidth / 2),
                    static_cast<int>(p.TopMargin + p.PlotHeight / 2));
    QTest::mousePress(box, Qt::RightButton, {}, at);
    QTest::mouseRelease(box, Qt::RightButton, {}, at);
    QApplication::processEvents();
  }
  // "Show cursors" and "Ignore the selected range" from the popup of the
  // panel that holds the task's cursors: 40 % to 60 % of its window.
  static void IgnoreMiddle(Tmainform& w, int panel) {
    RightClick(w, panel);
    ClickItem(w.popup_zoommepsc, "Show cursors");
    RightClick(w, panel);
    ClickItem(w.popup_zoommepsc, "Ignore the selected range");
  }
  static void RunSmoothing(Tmainform& w) {
    RightClick(w, kZoomPanel);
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

// Each re-run, with the steps that give the reference row first and then
// those of the re-run; both rows are sent to the CSV table.
enum class IVRerun { OkUnchanged, OkAfterAGain, Smoothing, LoadSwitchedOn };

class IgnoredSweepsRerunTest : public RerunWorkWindowTest,
                               public ::testing::WithParamInterface<IVRerun> {};

std::string RerunName(const ::testing::TestParamInfo<IVRerun>& i) {
  static const char* const kNames[] = {"OkUnchanged", "OkAfterAGain", "RunSmoothing",
                                       "LoadLastSettingsSwitchedOn"};
  return kNames[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Reruns, IgnoredSweepsRerunTest,
                         ::testing::Values(IVRerun::OkUnchanged, IVRerun::OkAfterAGain,
                                           IVRerun::Smoothing, IVRerun::LoadSwitchedOn),
                         RerunName);

// 2020_03_02_0000.abf with 12 .. 18 s ignored (the middle fifth of the full
// window) and sent; then the re-run and sent again: the second row equals
// the first in every column. For the smoothing, the reference is the
// smoothed trace with the section ignored after it; for "Load last
// settings", the recording opened with the option on, which restores the
// section from its settings file.
TEST_P(IgnoredSweepsRerunTest, SweepsOfAnIgnoredSectionStayOutOfTheRow) {
  const fs::path dir = RecordingsFolder("rerun_iv_", {"2020_03_02_0000.abf"});
  const fs::path file = dir / "2020_03_02_0000.abf";
  auto w = StartWindow(prompts_);
  ClickTab(*w, kIVTab);
  ChooseOutput(*w, 1);
  switch (GetParam()) {
    case IVRerun::OkUnchanged:
      Open(*w, file);
      IgnoreMiddle(*w, kFullPanel);
      Send(*w);
      AcquisitionOk(*w);
      break;
    case IVRerun::OkAfterAGain:
      // The gain lays the recording out again: the reference has the
      // section ignored after that re-run.
      SwitchLoadLastSettings(*w, false);  // each open starts without the section
      Open(*w, file);
      AcquisitionOk(*w, Gain("2"));
      IgnoreMiddle(*w, kFullPanel);
      Send(*w);
      Open(*w, file);
      IgnoreMiddle(*w, kFullPanel);
      AcquisitionOk(*w, Gain("3"));
      break;
    case IVRerun::Smoothing:
      SwitchLoadLastSettings(*w, false);  // each open starts without the section
      Open(*w, file);
      RunSmoothing(*w);
      IgnoreMiddle(*w, kFullPanel);
      Send(*w);
      Open(*w, file);
      IgnoreMiddle(*w, kFullPanel);
      RunSmoothing(*w);
      break;
    case IVRerun::LoadSwitchedOn:
      Open(*w, file);
      IgnoreMiddle(*w, kFullPanel);
      Open(*w, file);  // the section stored, then restored
      ASSERT_EQ(view.IgnoredCount, 1);
      Send(*w);
      SwitchLoadLastSettings(*w, false);
      Open(*w, file);
      ASSERT_EQ(view.IgnoredCount, 0);
      SwitchLoadLastSettings(*w, true);
      break;
  }
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  ASSERT_EQ(view.IgnoredCount, 1);
  Send(*w);
  SaveGrab(w.get(), "rerun_iv_ignored_sweeps.png");
  std::vector<std::string> header;
  const auto rows = apptest::CsvRows(dir / "OVn_Params_IV.csv", &header);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), rows[1].size());
  int differing = 0;
  for (size_t c = 0; c < rows[0].size(); ++c) {
    if (rows[0][c] == rows[1][c]) continue;
    ++differing;
    ADD_FAILURE() << (c < header.size() ? header[c] : std::to_string(c)) << ": " << rows[0][c]
                  << " before, " << rows[1][c] << " after the re-run";
  }
  std::printf("columns that differ: %d of %zu\n", differing, rows[0].size());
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
  Open(*w, file);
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
  Open(*w, file);  // the settings file of the recording left is written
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
    Open(*w, Recording("2020_07_29_0062.abf"));  // left in the dialog
    Open(*w, train);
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
