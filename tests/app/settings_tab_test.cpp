// The settings tab of the real main window, offscreen: typing into an edit,
// the wheel on the focused edit, the check boxes and combos of the pages.
#include "app/settings_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/main_window.h"
#include "app/mepsc_window_steps.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "panels/panel_state.h"
#include "settings/settings_edits.h"
#include "shell/folders.h"
#include "shell/shell_state.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class SettingsTabWindowTest : public apptest::ActiveWindowTest {
 protected:
  void ClickTab(int index) { WindowTest::ClickTab(*w_, index); }
  QLineEdit* Edit(const char* name) {
    QLineEdit* e = w_->settingsTab->Edit(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  // Clicks into the edit (which selects its text), types and presses Enter.
  void Type(QLineEdit* e, const char* text) {
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }
};

TEST_F(SettingsTabWindowTest, TypingAndTheWheelCommitTheIVSettingsOfTheLoadedRecording) {
  ClickTab(0);
  ASSERT_EQ(cfg.CurrentTask, 1);
  prompts_.next = kIVFile;
  QTest::mouseClick(w_->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(rec.DataLoaded, 1);
  cfg.IVSettingsChanged = 0;

  QLineEdit* limit = Edit("ed_ivresistlimit");
  ASSERT_TRUE(limit->isVisible());
  EXPECT_EQ(limit->text(), "10.0");
  QTest::mouseClick(limit, Qt::LeftButton);
  EXPECT_TRUE(limit->hasFocus());
  EXPECT_EQ(limit->selectedText(), "10.0");  // a click selects the whole text
  auto* frame = w_->findChild<QFrame*>("pan_ivresistlimit");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->styleSheet().contains("#add8e6")) << frame->styleSheet().toStdString();

  Type(limit, "12.3456");
  EXPECT_EQ(cfg.IVResistLimit, 12.346f);
  EXPECT_EQ(limit->text(), "12.3");
  EXPECT_EQ(cfg.IVSettingsChanged, 1);

  // Refused texts bring the value back and change nothing.
  w_->lab_calctime->setText("");
  for (const char* bad : {"abc", "150", "12,5"}) {
    Type(limit, bad);
    EXPECT_EQ(limit->text(), "12.3") << bad;
    EXPECT_EQ(cfg.IVResistLimit, 12.346f) << bad;
  }
  EXPECT_TRUE(w_->lab_calctime->text().isEmpty()) << "a refused text re-runs nothing";

  // The wheel over the focused edit: 12.346 snaps to 12 and steps to 13, then 12.
  Turn(limit, 120);
  EXPECT_EQ(cfg.IVResistLimit, 13.0f);
  EXPECT_EQ(limit->text(), "13.0");
  EXPECT_TRUE(w_->lab_calctime->text().startsWith("Calc. [ms]:  "));
  Turn(limit, -120);
  EXPECT_EQ(limit->text(), "12.0");
  // The window's wheel steps the focused edit wherever the pointer is: over a
  // panel, a plot box or the window itself, one step per notch.
  const char* const after[] = {"11.0", "10.0", "9.80", "9.60", "9.40"};
  int k = 0;
  for (QWidget* elsewhere :
       {static_cast<QWidget*>(w_->pan_zoom), static_cast<QWidget*>(w_->pan_full),
        static_cast<QWidget*>(w_->pan_spike), static_cast<QWidget*>(w_->pan_pbox[1]),
        static_cast<QWidget*>(w_.get())}) {
    Turn(elsewhere, -120);
    EXPECT_EQ(limit->text(), after[k++]) << elsewhere->objectName().toStdString();
  }
  EXPECT_FLOAT_EQ(cfg.IVResistLimit, 9.4f);
  // While a menu is open the wheel is the menu's: the focused edit keeps its
  // value, and steps again once the menu is closed.
  QWidget* full = w_->pan_full->box();
  QTest::mouseClick(full, Qt::RightButton, {}, QPoint(full->width() / 2, full->height() / 2));
  QWidget* menu = QApplication::activePopupWidget();
  ASSERT_NE(menu, nullptr);
  Turn(w_->pan_zoom, -120);
  EXPECT_EQ(limit->text(), "9.40");
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
  w_->activateWindow();  // as the window manager does when the menu closes
  ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
  Turn(w_->pan_zoom, 120);
  EXPECT_EQ(limit->text(), "9.60");
  ASSERT_TRUE(limit->hasFocus());
  Type(limit, "11");

  QLineEdit* mid = Edit("ed_resistmidpoint");
  Type(mid, "-11");
  EXPECT_EQ(mid->text(), "-11.0");
  Turn(mid, 120);  // the wheel stops short of -10
  EXPECT_EQ(cfg.IVResistMid, -11.0f);
  Turn(mid, -120);
  EXPECT_EQ(mid->text(), "-12.0");
  EXPECT_TRUE(frame->styleSheet().contains("#f5f5f5"));  // the first edit lost the focus

  QLineEdit* spikes = Edit("ed_spnumlimit");
  Type(spikes, "150");
  Turn(spikes, 120);
  EXPECT_EQ(spikes->text(), "151");
  EXPECT_EQ(cfg.IVSpNumLimit, 151);

  QCheckBox* weighted = w_->settingsTab->Check("cb_spikecountweight");
  ASSERT_NE(weighted, nullptr);
  EXPECT_TRUE(weighted->isChecked());
  QTest::mouseClick(weighted, Qt::LeftButton);
  EXPECT_EQ(cfg.SpCountWeight, 0);

  QTest::mouseClick(limit, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(w_->grab().toImage().save(QString(OVN_TEST_OUT) + "/settings_tab.png"));
  EXPECT_TRUE(prompts_.warnings.empty());
}

TEST_F(SettingsTabWindowTest, MepscPageKeepsTheDetectorUnderTheWheelAndRepaintsHistograms) {
  ClickTab(1);
  ASSERT_EQ(cfg.CurrentTask, 2);
  QComboBox* alg = w_->settingsTab->Combo("combo_mepscalg");
  ASSERT_NE(alg, nullptr);
  EXPECT_EQ(alg->count(), 3);
  Turn(alg, -120);
  EXPECT_EQ(alg->currentIndex(), 0);
  EXPECT_EQ(cfg.MAlgorithm, 1);

  QLineEdit* bin = Edit("ed_amphistbin");
  Type(bin, "2");
  EXPECT_EQ(bin->text(), "2.00");
  EXPECT_EQ(cfg.AreaHstBin, 10.0f);

  SetPlotCode(2, 3, 105);
  QCheckBox* bi = w_->settingsTab->Check("cb_mepscbiexp");
  ASSERT_NE(bi, nullptr);
  QTest::mouseClick(bi, Qt::LeftButton);
  EXPECT_EQ(cfg.MBiExponent, 1);
  EXPECT_EQ(PlotCode(2, 3), 106);

  QApplication::processEvents();
  ASSERT_TRUE(
      w_->tab_settings->grab().toImage().save(QString(OVN_TEST_OUT) + "/settings_tab_mepsc.png"));
  // The whole page, with the parts below the visible area of the tab.
  auto* content = w_->findChild<QWidget*>("page_mepsc_content");
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(
      content->grab().toImage().save(QString(OVN_TEST_OUT) + "/settings_tab_mepsc_page.png"));
}

// The settings file written at close is read by the next start, and its
// values appear in the edits and check boxes without committing anything.
// fault: settings that could not be saved were lost without a word. With the
// settings file and the recording's analysis settings file each replaced by
// a folder, a changed setting and the close name both files, once each, with
// the reason.
TEST_F(SettingsTabWindowTest, SettingsThatCannotBeSavedAreNamedAtTheClose) {
  const fs::path folder = dataHome_ / "Ovantrellium";
  const fs::path ini = folder / "Ovantrellium.ini";
  const fs::path dat = folder / "Data IV" / "2020_03_02_0000.abf.DAT";
  fs::create_directories(ini);
  ClickTab(0);
  prompts_.next = kIVFile;
  QTest::mouseClick(w_->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(rec.DataLoaded, 1);
  fs::create_directories(dat);
  Type(Edit("ed_ivresistlimit"), "12.5");
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  w_->close();
  EXPECT_EQ(
      prompts_.warnings,
      (std::vector<std::string>{
          "The settings could not be saved: cannot write " + dat.string() + ": Is a directory.",
          "The settings could not be saved: cannot write " + ini.string() + ": Is a directory."}));
}

TEST_F(SettingsTabWindowTest, TheSettingsFileFillsTheControlsAtTheNextStart) {
  ClickTab(0);
  Type(Edit("ed_cumspikelimit"), "250");
  ASSERT_EQ(cfg.IVCSpikeLimit, 250.0f);
  const fs::path ini = SettingsFilePath();
  w_.reset();  // closes the window: the settings file is written
  std::ifstream in(ini, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string file = text.str();
  ASSERT_NE(file.find("IVCSpikeLimit=250.00\r\n"), std::string::npos);
  const auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = file.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    file.replace(at, from.size(), to);
  };
  replace("IVResistLimit=10.00", "IVResistLimit=12.345");
  replace("SoftTh=True", "SoftTh=False");
  replace("SDFWidth=1.000", "SDFWidth=0.0125");
  std::ofstream(ini, std::ios::binary) << file;

  InitShared();
  w_ = std::make_unique<Tmainform>(&prompts_);
  w_->show();
  EXPECT_EQ(cfg.CodeChangeGuard, 0);
  EXPECT_EQ(Edit("ed_ivresistlimit")->text(), "12.3");
  EXPECT_EQ(cfg.IVResistLimit, 12.345f);  // no limit or rounding on reading
  EXPECT_EQ(Edit("ed_cumspikelimit")->text(), "250.0");
  EXPECT_EQ(cfg.SDFWidth, 0.0125f);  // both edits show two decimals
  EXPECT_EQ(Edit("ed_sptsdfw")->text(), "0.01");
  EXPECT_EQ(Edit("ed_measdfw")->text(), "0.01");
  EXPECT_FALSE(w_->settingsTab->Check("cb_measoftth")->isChecked());
  EXPECT_EQ(cfg.SoftTh, 0);
  EXPECT_EQ(cfg.IVSettingsChanged + cfg.SpTSettingsChanged + cfg.MEASettingsChanged, 0);
}

// The texts of every settings edit at the start, after each is typed again
// in another spelling of its value, after the next start has read the
// settings file, and after "Reset" has discarded a correction of an mEPSC
// recording: typing keeps an edit's decimals ("100", "0.500", "2.00"); the
// settings file read at the next start shows the same values with the
// decimals it gives each edit ("100.0", "0.50", "2.0").
TEST_F(SettingsTabWindowTest, EveryEditKeepsItsDecimalsAfterAnEditASettingsReadAndReset) {
  const auto texts = [&] {
    std::map<std::string, std::string> out;
    for (const SettingsEdit& e : SettingsEdits())
      if (e.kind != EditKind::Display) out[e.name] = Edit(e.name)->text().toStdString();
    return out;
  };
  const std::map<std::string, std::string> start = texts();
  EXPECT_EQ(start.at("ed_cumspikelimit"), "100");
  EXPECT_EQ(start.at("ed_sptmaxintraburst"), "0.500");
  EXPECT_EQ(start.at("ed_meamaxintraburst"), "0.500");
  EXPECT_EQ(start.at("ed_maxmepscrisetime"), "2.00");
  EXPECT_EQ(start.at("ed_ivresistlimit"), "10.0");

  // Each edit typed again: its value with four decimals (an integer with a
  // leading zero).
  for (const SettingsEdit& e : SettingsEdits()) {
    QLineEdit* edit = Edit(e.name);
    // The interburst interval takes typing with the start's burst algorithm
    // but commits it only with "Min/Max ISI": the typed text would stand.
    if (e.kind == EditKind::Display ||
        (e.follow == EditFollow::MinInterBurst && cfg.BAlgorithm != 2))
      continue;
    SCOPED_TRACE(e.name);
    ClickTab(e.page - 1);
    double value = 0;
    ASSERT_TRUE(ParseDouble(edit->text().toStdString(), value));
    const std::string again = e.kind == EditKind::Real ? TrimLeadingBlanks(FormatFixed(value, 0, 4))
                                                       : "0" + edit->text().toStdString();
    edit->selectAll();
    Type(edit, again.c_str());
    EXPECT_EQ(edit->text().toStdString(), start.at(e.name));
  }

  // The next start reads the settings file the close wrote.
  w_.reset();
  InitShared();
  w_ = std::make_unique<Tmainform>(&prompts_);
  w_->show();
  const std::map<std::string, std::string> read = texts();
  ASSERT_EQ(read.size(), start.size());
  for (const auto& [name, text] : start) {
    double x = 0, y = 0;
    ASSERT_TRUE(ParseDouble(text, x) && ParseDouble(read.at(name), y)) << name;
    EXPECT_EQ(y, x) << name;
  }
  EXPECT_EQ(read.at("ed_cumspikelimit"), "100.0");
  EXPECT_EQ(read.at("ed_sptmaxintraburst"), "0.50");
  EXPECT_EQ(read.at("ed_maxmepscrisetime"), "2.0");

  // An mEPSC recording, one event deleted by hand, then "Reset".
  ClickTab(1);
  OpenInTab(*w_, 1, "File_axon_1.abf");
  WaitForWorkers();
  QApplication::processEvents();
  ASSERT_EQ(rec.DataLoaded, 1);
  const std::map<std::string, std::string> opened = texts();
  for (const auto& [name, text] : read)
    if (name != "ed_mepscestimnoise") {
      EXPECT_EQ(opened.at(name), text) << name;
    }
  // The noise level the open estimated, in tenths of a pA.
  EXPECT_EQ(opened.at("ed_mepscestimnoise"), OneDecimalText(cfg.MEstimNoise));
  QTest::mouseClick(w_->but_autocorr, Qt::LeftButton);  // manual mode
  QTest::mouseClick(w_->but_fullinc, Qt::LeftButton);
  QTest::mouseClick(w_->but_fullfull, Qt::LeftButton);
  for (int k = 0; k < 5; ++k) QTest::mouseClick(w_->but_eventfwd, Qt::LeftButton);
  ASSERT_GE(panels.CurrentEvent, 0);
  apptest::DeleteEventAtPeak(*w_, ev.EventPeakPos[panels.CurrentEvent]);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(w_->but_correset->isEnabled());
  QTest::mouseClick(w_->but_correset, Qt::LeftButton);
  WaitForWorkers();
  QApplication::processEvents();
  EXPECT_EQ(w_->lab_corr->text(), "Corr.: 0");
  EXPECT_EQ(texts(), opened);
}

TEST_F(SettingsTabWindowTest, TheDialogsWorkOnTheSharedValues) {
  // Acquisition settings: two channels, potential on channel 1, 25 kHz.
  Tchsettingsform* acq = w_->dialogs().chsettingsform;
  acq->show();
  acq->combo_numch->setCurrentIndex(1);
  EXPECT_TRUE(acq->combo_var[1]->isEnabled());
  EXPECT_FALSE(acq->combo_var[2]->isEnabled());
  acq->combo_var[0]->setCurrentIndex(1);
  acq->combo_var[1]->setCurrentIndex(0);
  acq->ed_samplingrate->setText("abc");
  QTest::mouseClick(acq->but_ok, Qt::LeftButton);
  EXPECT_TRUE(acq->isVisible()) << "an unparsable rate keeps the dialog open";
  acq->ed_samplingrate->setText("25000");
  acq->ed_mult[1]->selectAll();
  QTest::keyClicks(acq->ed_mult[1], "2");
  emit acq->ed_mult[1]->editingFinished();  // leaving the edit
  EXPECT_EQ(acq->ed_mult[1]->text(), "2.0E+00");
  ASSERT_TRUE(acq->grab().toImage().save(QString(OVN_TEST_OUT) + "/dialog_acquisition.png"));
  QTest::mouseClick(acq->but_ok, Qt::LeftButton);
  EXPECT_FALSE(acq->isVisible());
  EXPECT_EQ(rec.ChannelCount, 2);
  EXPECT_EQ(rec.VmChannel[0], 1);
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_DOUBLE_EQ(rec.SampleInterval, 4e-5);

  // Cell-type lists: a new brain area, then Cancel leaves the lists alone.
  Tcelltypesform* cells = w_->dialogs().celltypesform;
  const int areas = cfg.BrainAreaCount;
  cells->show();
  cells->edits[1]->clear();
  QTest::keyClicks(cells->edits[1], "Cortex");
  QFocusEvent left(QEvent::FocusOut);  // the brain-area column becomes the active list
  QApplication::sendEvent(cells->edits[1], &left);
  QTest::mouseClick(cells->but_add, Qt::LeftButton);
  EXPECT_EQ(cells->lists[1]->count(), areas + 1);
  EXPECT_EQ(cells->lists[2]->count(), 1);
  EXPECT_EQ(cells->lists[2]->item(0)->text(), "* Empty *");
  ASSERT_TRUE(cells->grab().toImage().save(QString(OVN_TEST_OUT) + "/dialog_celltypes.png"));
  QTest::mouseClick(cells->but_cancel, Qt::LeftButton);
  EXPECT_EQ(cfg.BrainAreaCount, areas);
  EXPECT_FALSE(cells->confirmed());

  // Colours: the zoom-panel background item writes the zoom and spike panels.
  Tdlg_custom* colours = w_->dialogs().dlg_custom;
  int repaints = 0;
  colours->ColorRepaintCallback = [&] { ++repaints; };
  colours->show();
  colours->combo_graphitems->setCurrentIndex(4);
  colours->SetPanelColour(0xFFFFFFE0);
  QTest::mouseClick(colours->but_apply, Qt::LeftButton);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(Panel(kZoomPanel).BackColor, 0xFFFFFFE0u);
  EXPECT_EQ(Panel(kSpikePanel).BackColor, 0xFFFFFFE0u);
  colours->close();

  Tdlg_about* about = w_->dialogs().dlg_about;
  EXPECT_EQ(about->lab_ovnversion->text(), "Vuvuv clamp data analysis - 64 bit v. 23.9.01");
  about->show();
  QApplication::processEvents();
  ASSERT_TRUE(about->grab().toImage().save(QString(OVN_TEST_OUT) + "/dialog_about.png"));
  QTest::mouseClick(about->but_ok, Qt::LeftButton);
  EXPECT_TRUE(about->closedOnce());
}

TEST_F(SettingsTabWindowTest, TheSettingsFileValuesAreShownAndTheVClampEditsCommitNothing) {
  ClickTab(3);
  QLineEdit* leak = Edit("ed_leakresist");
  const QString shown = leak->text();
  ASSERT_NE(shown, "123");
  Type(leak, "123");
  EXPECT_EQ(leak->text(), "123");  // typing changes the text and nothing else
  for (const char* name : {"ed_sptsdfw", "ed_measdfw"}) EXPECT_EQ(Edit(name)->text(), "1.00");
  EXPECT_EQ(Edit("ed_sptsdfdt")->text(), "20.0");
  EXPECT_EQ(Edit("ed_meaevth")->text(), "0.000");
  EXPECT_EQ(w_->settingsTab->Combo("combo_leaktype")->currentIndex(), cfg.LsubAlg - 1);
  // The other pages side by side, whole.
  QImage pages(3 * 344, 300, QImage::Format_ARGB32_Premultiplied);
  pages.fill(Qt::white);
  QPainter p(&pages);
  int x = 0;
  for (const char* name : {"page_spt_content", "page_vc_content", "page_mea_content"}) {
    auto* content = w_->findChild<QWidget*>(name);
    ASSERT_NE(content, nullptr) << name;
    p.drawImage(x, 0, content->grab().toImage());
    x += 344;
  }
  p.end();
  ASSERT_TRUE(pages.save(QString(OVN_TEST_OUT) + "/settings_tab_pages.png"));
}

}  // namespace
}  // namespace ovn
