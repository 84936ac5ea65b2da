// "Acquisition settings..." closed with OK in the real main window, driven
// as the user drives it: the work on an mEPSC recording (a deleted and an
// inserted event, a threshold typed, a brain area and a cell type chosen)
// stays on screen whatever "Autosave analysis settings" and "Load last
// settings" say, and the recording's analysis settings file holds, after the
// next open, what those two options say it should. "Edit celltype data"
// closed with OK and nothing changed keeps the brain area and cell type
// chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/mepsc_window_steps.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "shell/shell_state.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class AcquisitionOkWindowTest : public apptest::WindowTest {
 protected:
  // A program start of its own: no settings file, no analysis settings
  // file, the start values of the shared state.
  void FreshStart() {
    fs::remove_all(dataHome_);
    InitShared();
    shell = ShellState{};
    panels = PanelsState{};
    acquisition = AcquisitionMemory{};  // the dialog's memory lasts for one run
  }
  // "Edit celltype data...", with `act` done in the dialog (which closes
  // it).
  static void EditCellTypes(Tmainform& w, const std::function<void(Tcelltypesform&)>& act) {
    Tcelltypesform* cells = w.dialogs().celltypesform;
    QTimer::singleShot(0, cells, [&] { act(*cells); });
    w.m_editcelltypes->trigger();
    QApplication::processEvents();
  }
  // "Edit celltype data...": brain area `area` with cell type `cellType`,
  // then OK.
  static void AddBrainArea(Tmainform& w, const char* area, const char* cellType) {
    EditCellTypes(w, [&](Tcelltypesform& cells) {
      const auto add = [&](int column, const char* text) {
        cells.edits[column]->clear();
        QTest::keyClicks(cells.edits[column], text);
        QFocusEvent left(QEvent::FocusOut);  // the column becomes the active list
        QApplication::sendEvent(cells.edits[column], &left);
        QTest::mouseClick(cells.but_add, Qt::LeftButton);
      };
      add(1, area);
      add(2, cellType);
      QTest::mouseClick(cells.but_ok, Qt::LeftButton);
    });
  }
  // The next entry of a combo of the window, chosen by the keyboard.
  static void ChooseNext(QComboBox* combo) {
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    WaitForWorkers();
    QApplication::processEvents();
  }
  static std::vector<int32_t> EventPeaks() {
    return std::vector<int32_t>(ev.EventPeakPos, ev.EventPeakPos + mepsc.MepscEventCount);
  }
  fs::path MepscSettingsFile() const {
    return dataHome_ / "Ovantrellium" / "Data mEPSC" / "File_axon_1.abf.DAT";
  }
};

// Each setting of the two options, and an OK that changes nothing in the
// dialog or one after a gain was typed: the events, "Corr.: 2", the
// threshold, the brain area, the cell type and the settings label stay as
// the user left them. An OK that changes nothing leaves manual mode, the
// evaluation and the analysis settings file as they were and stores no
// channel map. After the next open the file holds the work only with
// "Autosave analysis settings" on (and the channel map only after a change);
// a reopen brings the work back only when both options are on.
TEST_F(AcquisitionOkWindowTest, TheMepscWorkStaysUnderEveryOptionSetting) {
  struct Case {
    bool autosave, load, gain;
  };
  const Case cases[] = {{true, true, false},   {true, true, true},   {false, true, false},
                        {false, true, true},   {true, false, false}, {true, false, true},
                        {false, false, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("autosave ") + (c.autosave ? "on" : "off") + ", load " +
                 (c.load ? "on" : "off") + (c.gain ? ", OK after a gain" : ", OK unchanged"));
    FreshStart();
    prompts_.warnings.clear();
    auto w = StartWindow(prompts_);
    ClickTab(*w, 1);
    AddBrainArea(*w, "Cortex", "Pyramidal");
    ASSERT_TRUE(w->m_savesettings->isChecked());
    ASSERT_TRUE(w->m_loadsettings->isChecked());
    if (!c.autosave) w->m_savesettings->trigger();
    if (!c.load) w->m_loadsettings->trigger();
    Tick(*w, "cb_mipsc");  // the events of this recording are outward
    OpenInTab(*w, 1, "File_axon_1.abf");
    WaitForWorkers();
    QApplication::processEvents();
    ASSERT_FALSE(HasFatalFailure());

    ChooseNext(w->combo_brainarea);
    ChooseNext(w->combo_celltype);
    ASSERT_EQ(w->combo_brainarea->currentText(), "Cortex");
    ASSERT_EQ(w->combo_celltype->currentText(), "Pyramidal");
    auto* threshold = w->findChild<QLineEdit*>("ed_mepscestimnoise");
    ASSERT_NE(threshold, nullptr);
    const QString estimate = threshold->text();
    Type(threshold, estimate.startsWith("6") ? "7" : "6");
    const QString typed = threshold->text();  // "6.00"
    ASSERT_NE(typed, estimate);

    QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // manual mode
    for (int k = 0; k < 5; ++k) QTest::mouseClick(w->but_eventfwd, Qt::LeftButton);
    ASSERT_GE(panels.CurrentEvent, 0);
    const int32_t peak = ev.EventPeakPos[panels.CurrentEvent];
    apptest::ChooseFromZoomPopup(*w, apptest::QuietSampleBefore(peak), "m_mepsceventinsert");
    apptest::DeleteEventAtPeak(*w, peak);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(w->lab_corr->text(), "Corr.: 2");
    const std::vector<int32_t> events = EventPeaks();
    ASSERT_EQ(std::count(events.begin(), events.end(), peak), 0);
    auto* label = w->findChild<QLabel*>("lab_mepscsettings");
    ASSERT_NE(label, nullptr);
    const QString labelStyle = label->styleSheet();
    const QString evaluation = w->memo_evaluation->toPlainText();
    const std::string fileBefore = ReadAll(MepscSettingsFile());
    const bool fileExisted = fs::exists(MepscSettingsFile());

    ASSERT_TRUE(apptest::UseAcquisitionSettings(*w, [&](Tchsettingsform& acq) {
      if (c.gain) {
        ASSERT_EQ(acq.ed_mult[0]->text(), "1.0E+00");
        acq.ed_mult[0]->selectAll();
        QTest::keyClicks(acq.ed_mult[0], "2");
        emit acq.ed_mult[0]->editingFinished();  // leaving the edit
      }
      QTest::mouseClick(acq.but_ok, Qt::LeftButton);
    }));
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    EXPECT_EQ(rec.DataLoaded, 1);
    EXPECT_EQ(EventPeaks(), events);
    EXPECT_EQ(w->lab_corr->text(), "Corr.: 2");
    EXPECT_EQ(threshold->text(), typed);
    EXPECT_EQ(w->combo_brainarea->currentText(), "Cortex");
    EXPECT_EQ(w->combo_celltype->currentText(), "Pyramidal");
    EXPECT_EQ(label->styleSheet(), labelStyle) << "nothing was restored";
    if (!c.gain) {
      EXPECT_EQ(w->but_autocorr->text(), "Corr");  // still in manual mode
      EXPECT_EQ(w->memo_evaluation->toPlainText(), evaluation);
      EXPECT_EQ(fs::exists(MepscSettingsFile()), fileExisted);
      EXPECT_EQ(ReadAll(MepscSettingsFile()), fileBefore);
    }

    OpenInTab(*w, 1, "2020_07_29_0062.abf");  // leaves the recording
    WaitForWorkers();
    const std::string file = ReadAll(MepscSettingsFile());
    if (c.autosave) {
      EXPECT_NE(file.find("CorrNum=2\r\n"), std::string::npos) << file.substr(0, 400);
      EXPECT_NE(file.find("SysArea=Cortex\r\n"), std::string::npos);
      EXPECT_NE(file.find("CellType=Pyramidal\r\n"), std::string::npos);
      EXPECT_NE(file.find("MEstimNoise=" + typed.toStdString() + "\r\n"), std::string::npos);
      // The channel map only after a change.
      if (c.gain)
        EXPECT_NE(file.find("NumofADCCh=1\r\n"), std::string::npos);
      else
        EXPECT_EQ(file.find("NumofADCCh="), std::string::npos);
    } else {
      EXPECT_EQ(file, fileBefore);
    }

    OpenInTab(*w, 1, "File_axon_1.abf");
    WaitForWorkers();
    QApplication::processEvents();
    const bool restored = c.autosave && c.load;
    EXPECT_EQ(w->lab_corr->text(), restored ? "Corr.: 2" : "Corr.: 0");
    if (restored) {
      EXPECT_EQ(EventPeaks(), events);
      EXPECT_EQ(w->combo_brainarea->currentText(), "Cortex");
    }
    WaitForWorkers();
  }
}

// An I-V recording whose voltage and current both lie on channel 0 as its
// reader lays it out, which the dialog can show only as two "Membrane
// current" channels: OK with nothing changed keeps it loaded with its
// results (no message, the same evaluation, box line, caption and Send),
// and the next open reads it as before.
TEST_F(AcquisitionOkWindowTest, AnIVOkThatChangesNothingKeepsTheRecordingWithItsResults) {
  const std::string recording = Recording("18702001-step.abf");
  auto w = OpenWindow(0, recording);
  ASSERT_FALSE(HasFatalFailure());
  auto* status2 = w->findChild<QLabel*>("pan_pbox2_status");
  ASSERT_NE(status2, nullptr);
  const QString resistances = status2->text();
  const QString evaluation = w->memo_evaluation->toPlainText();
  const QString caption = w->windowTitle();
  EXPECT_TRUE(evaluation.contains("Holding current: -11.6 pA")) << evaluation.toStdString();
  EXPECT_EQ(resistances, "Rmax0 | Rend0 [MOhm]: 1407.7 | 1152.8");

  QStringList roles;
  ASSERT_TRUE(apptest::UseAcquisitionSettings(*w, [&](Tchsettingsform& acq) {
    for (int ch = 0; ch < 2; ++ch) roles << acq.combo_var[ch]->currentText();
    QTest::mouseClick(acq.but_ok, Qt::LeftButton);
  }));
  EXPECT_EQ(roles, QStringList({"Membrane current", "Membrane current"}));
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(w->windowTitle(), caption);
  EXPECT_TRUE(w->but_saveres->isEnabled());
  EXPECT_EQ(w->memo_evaluation->toPlainText(), evaluation);
  EXPECT_EQ(status2->text(), resistances);

  OpenInTab(*w, 0, kIVFile);
  OpenInTab(*w, 0, recording);
  EXPECT_EQ(w->memo_evaluation->toPlainText(), evaluation);
  EXPECT_EQ(status2->text(), resistances);
}

// fault: OK in "Edit celltype data" with nothing changed refilled the
// combos and selected their first entries: the brain area "Cortex" chosen
// for the recording became "* Empty *", and so did the row sent.
// An OK that changes no list, like Cancel, keeps the brain area and cell
// type the user chose; the row sent names them.
TEST_F(AcquisitionOkWindowTest, ACellTypeOkWithNothingChangedKeepsTheChosenBrainArea) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  AddBrainArea(*w, "Cortex", "Pyramidal");
  EXPECT_EQ(w->combo_brainarea->count(), 2);
  OpenInTab(*w, 0, kIVFile);
  ChooseNext(w->combo_brainarea);
  ChooseNext(w->combo_celltype);
  const auto shown = [&] {
    return w->combo_brainarea->currentText().toStdString() + " / " +
           w->combo_celltype->currentText().toStdString();
  };
  ASSERT_EQ(shown(), "Cortex / Pyramidal");
  for (const bool ok : {true, false}) {
    EditCellTypes(*w, [&](Tcelltypesform& cells) {
      QTest::mouseClick(ok ? cells.but_ok : cells.but_cancel, Qt::LeftButton);
    });
    EXPECT_EQ(shown(), "Cortex / Pyramidal") << (ok ? "OK" : "Cancel");
  }
  SaveGrab(w.get(), "celltype_ok_unchanged.png");
  ChooseOutput(*w, 1);
  Send(*w);
  std::vector<std::string> header;
  const auto rows = apptest::CsvRows(CopiesFolder() / "OVn_Params_IV.csv", &header);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_GE(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][1], "Cortex");
  EXPECT_EQ(rows[0][2], "Pyramidal");
}

}  // namespace
}  // namespace ovn
