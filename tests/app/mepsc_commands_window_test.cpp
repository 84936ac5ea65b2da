// Commands of the mEPSC task in the real main window, offscreen, driven as
// the user drives them: the filter's "Go" on the settings page, and "Delete
// this event" from the zoom panel's popup in manual mode. The test looks at
// what the window shows afterwards; pictures mepsc_filter_go.png and
// mepsc_event_deleted.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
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

namespace ovn {
namespace {

class MepscCommandsWindowTest : public apptest::WindowTest {
 protected:
  // The mEPSC page, then the recording through the open dialog; `outward`
  // ticks "Outward minis" first.
  std::unique_ptr<Tmainform> OpenMepsc(const char* file, bool outward) {
    auto w = StartWindow(prompts_);
    ClickTab(*w, 1);
    if (outward) {
      auto* box = w->findChild<QCheckBox*>("cb_mipsc");
      EXPECT_NE(box, nullptr);
      if (box) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    OpenInTab(*w, 1, file);
    WaitForWorkers();  // the fits the open started
    QApplication::processEvents();
    return w;
  }
  static QImage Grab(QWidget* w) {
    QApplication::processEvents();
    return w->grab().toImage();
  }
  // The rows of an event list (CSV): peak time, interval, amplitude, area.
  struct EventRow {
    double peakTime, iei, amp, area;
  };
  static std::vector<EventRow> EventRows(const std::filesystem::path& file) {
    std::vector<EventRow> rows;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> cells;
      std::stringstream cellsOf(line);
      for (std::string c; std::getline(cellsOf, c, ',');) cells.push_back(c);
      if (cells.size() < 10 || cells[0].find_first_not_of(" 0123456789") != std::string::npos ||
          cells[0].find_first_of("0123456789") == std::string::npos)
        continue;
      rows.push_back(
          {std::stod(cells[3]), std::stod(cells[7]), std::stod(cells[8]), std::stod(cells[9])});
    }
    return rows;
  }
};

// "Go" beside the filter frequency filters the trace (here a 20 Hz low
// pass, which smooths the noise away), sets the smoothing to 0 and runs the
// analysis again; the button is usable again afterwards.
TEST_F(MepscCommandsWindowTest, FilterGoFiltersTheTraceAndRunsTheAnalysisAgain) {
  auto w = OpenMepsc("2020_07_29_0062.abf", false);
  auto* go = w->findChild<QPushButton*>("but_mepscfiltergo");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->text(), "Go");
  // It sits beside the frequency edit, in the same row.
  auto* freq = w->findChild<QLineEdit*>("ed_filterfreq");
  ASSERT_NE(freq, nullptr);
  EXPECT_EQ(go->parentWidget(), freq->parentWidget());
  EXPECT_GT(go->x(), freq->x() + freq->width());

  Type(*w, "ed_mepscsmooth", "3");
  ASSERT_EQ(cfg.MSmoothOrder, 3);
  Type(*w, "ed_filterfreq", "20");
  ASSERT_FLOAT_EQ(cfg.MFilterFreq, 20.0f);
  QWidget* zoom = w->pan_zoom->box();
  const QImage before = Grab(zoom);
  w->lab_calctime->setText("");
  QTest::mouseClick(go, Qt::LeftButton);
  WaitForWorkers();
  const QImage after = Grab(zoom);

  EXPECT_EQ(w->findChild<QLineEdit*>("ed_mepscsmooth")->text(), "0");
  EXPECT_EQ(cfg.MSmoothOrder, 0);
  EXPECT_TRUE(go->isEnabled());
  EXPECT_TRUE(freq->isEnabled());
  EXPECT_FALSE(w->lab_calctime->text().isEmpty());  // the calculation time is shown
  // The trace drawn is another one: many columns of the zoom panel changed.
  ASSERT_EQ(before.size(), after.size());
  int changed = 0;
  for (int x = 0; x < after.width(); ++x)
    for (int y = 0; y < after.height(); ++y)
      if (before.pixel(x, y) != after.pixel(x, y)) {
        ++changed;
        break;
      }
  EXPECT_GT(changed, after.width() / 2);
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/mepsc_filter_go.png"));
}

// In manual mode a right click beside an event and "Insert a new event" add
// one: in the event list the events keep their own times, amplitudes and
// areas, and the new one splits the interval before them. A right click on
// an event and "Delete this event" remove it: the correction count, Reset,
// the plot boxes and the evaluation follow at once, not only when the
// recording is opened again.
TEST_F(MepscCommandsWindowTest, DeletingAnEventShowsItsEffectAtOnce) {
  auto w = OpenMepsc("File_axon_1.abf", true);
  const int32_t count = mepsc.MepscEventCount;
  ASSERT_GT(count, 20);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 0");
  EXPECT_FALSE(w->but_correset->isEnabled());

  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // manual mode
  ASSERT_EQ(cfg.ManualMode, 1);
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
  QTest::mouseClick(w->but_fullfull, Qt::LeftButton);
  for (int k = 0; k < 5; ++k) QTest::mouseClick(w->but_eventfwd, Qt::LeftButton);
  const int32_t e = panels.CurrentEvent;
  ASSERT_GE(e, 0);
  const int32_t peak = ev.EventPeakPos[e];

  // The event list of the zoom window (CSV) before and after an insert a
  // third of the way from the window's start to the event.
  ChooseOutput(*w, 1);
  const std::filesystem::path list =
      std::filesystem::path(Recording("File_axon_1.abf")).parent_path() /
      "File_axon_1.abf_EvList.csv";
  std::filesystem::remove(list);
  QTest::mouseClick(w->but_eventlist, Qt::LeftButton);
  const auto before = EventRows(list);
  std::filesystem::remove(list);
  // The sample before the event that lies farthest from every event.
  const int32_t at = apptest::QuietSampleBefore(peak);
  apptest::ChooseFromZoomPopup(*w, at, "m_mepsceventinsert");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  QTest::mouseClick(w->but_eventlist, Qt::LeftButton);
  const auto after = EventRows(list);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(after.size(), before.size() + 1);
  size_t added = 0;  // the row of the new event
  while (added < before.size() && after[added].peakTime == before[added].peakTime) ++added;
  ASSERT_LT(added, before.size());
  EXPECT_NEAR(after[added].peakTime, at * rec.SampleInterval, 2 * rec.SampleInterval);
  for (size_t r = 0; r < before.size(); ++r) {
    const EventRow& now = after[r < added ? r : r + 1];
    SCOPED_TRACE("event at " + std::to_string(before[r].peakTime) + " s");
    EXPECT_EQ(now.peakTime, before[r].peakTime);
    EXPECT_EQ(now.amp, before[r].amp);
    EXPECT_EQ(now.area, before[r].area);
    if (r + 1 != added) {
      EXPECT_EQ(now.iei, before[r].iei);
    }
  }
  EXPECT_NEAR(after[added].iei, after[added + 1].peakTime - after[added].peakTime, 2e-5);
  ASSERT_EQ(mepsc.MepscEventCount, count + 1);

  const QString evaluation = w->memo_evaluation->toPlainText();
  QWidget* box1 = w->pan_pbox[1]->box();
  const QImage boxBefore = Grab(box1);
  auto* status1 = w->findChild<QLabel*>("pan_pbox1_status");
  ASSERT_NE(status1, nullptr);
  const QString statusBefore = status1->text();

  // The zoom window is centred on the event's peak.
  apptest::DeleteEventAtPeak(*w, peak);
  ASSERT_FALSE(HasFatalFailure());

  EXPECT_EQ(mepsc.MepscEventCount, count);
  for (int32_t k = 0; k < mepsc.MepscEventCount; ++k) EXPECT_NE(ev.EventPeakPos[k], peak) << k;
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 2");
  EXPECT_TRUE(w->but_correset->isEnabled());
  EXPECT_NE(w->memo_evaluation->toPlainText(), evaluation);
  // The box's status line and picture follow the events left.
  EXPECT_NE(status1->text(), statusBefore) << statusBefore.toStdString();
  EXPECT_NE(Grab(box1), boxBefore);
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/mepsc_event_deleted.png"));
}

// "Acquisition settings..." closed with Cancel changes no channel: the
// recording stays as it is analysed, with the event the user deleted gone
// (a re-run would lay the channels out again and drop the corrections).
TEST_F(MepscCommandsWindowTest, CancellingTheAcquisitionSettingsKeepsTheCorrections) {
  auto w = OpenMepsc("File_axon_1.abf", true);
  const int32_t count = mepsc.MepscEventCount;
  ASSERT_GT(count, 20);
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // manual mode
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
  QTest::mouseClick(w->but_fullfull, Qt::LeftButton);
  int32_t peak = -1;
  ASSERT_NO_FATAL_FAILURE(apptest::DeleteEventAfterSteps(*w, 5, peak));
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  const QString evaluation = w->memo_evaluation->toPlainText();

  ASSERT_TRUE(apptest::UseAcquisitionSettings(
      *w, [](Tchsettingsform& acq) { QTest::mouseClick(acq.but_cancel, Qt::LeftButton); }));
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_TRUE(w->but_correset->isEnabled());
  EXPECT_EQ(mepsc.MepscEventCount, count - 1);
  for (int32_t e = 0; e < mepsc.MepscEventCount; ++e) EXPECT_NE(ev.EventPeakPos[e], peak) << e;
  EXPECT_EQ(w->memo_evaluation->toPlainText(), evaluation);
  EXPECT_EQ(w->but_autocorr->text(), "Corr");  // still in manual mode
}

// "Acquisition settings..." closed with OK and nothing changed changes
// nothing: the event the user deleted stays gone, the count stays, and a
// reopen (its analysis settings file written when the recording is left)
// shows the same.
TEST_F(MepscCommandsWindowTest, ConfirmingTheAcquisitionSettingsKeepsTheCorrections) {
  auto w = OpenMepsc("File_axon_1.abf", true);
  const int32_t count = mepsc.MepscEventCount;
  ASSERT_GT(count, 20);
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // manual mode
  int32_t peak = -1;
  ASSERT_NO_FATAL_FAILURE(apptest::DeleteEventAfterSteps(*w, 5, peak));
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  ASSERT_EQ(mepsc.MepscEventCount, count - 1);

  ASSERT_TRUE(apptest::UseAcquisitionSettings(
      *w, [](Tchsettingsform& acq) { QTest::mouseClick(acq.but_ok, Qt::LeftButton); }));
  EXPECT_TRUE(prompts_.warnings.empty());
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_EQ(mepsc.MepscEventCount, count - 1);
  for (int32_t e = 0; e < mepsc.MepscEventCount; ++e) EXPECT_NE(ev.EventPeakPos[e], peak) << e;

  OpenInTab(*w, 1, "File_axon_1.abf");
  WaitForWorkers();
  QApplication::processEvents();
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_EQ(mepsc.MepscEventCount, count - 1);
  for (int32_t e = 0; e < mepsc.MepscEventCount; ++e) EXPECT_NE(ev.EventPeakPos[e], peak) << e;
}

// A recording of two channels opened after one of one channel, then
// "Acquisition settings..." with one channel, the current on it, and OK:
// the file was not read in that layout, so the re-run is refused and says
// why. The trace of the recording before is never analysed or shown under
// this recording's name, and the recording stays loaded as it was before
// the OK: its events, caption and Send, and its two channels at the next
// showing of the dialog.
TEST_F(MepscCommandsWindowTest, AChannelCountTheFileWasNotReadInIsRefusedAndTheRecordingStays) {
  auto w = OpenMepsc("File_axon_1.abf", true);
  const int32_t first = rec.TraceLength;
  OpenInTab(*w, 1, "2020_07_29_0062.abf");
  WaitForWorkers();
  QApplication::processEvents();
  ASSERT_EQ(rec.DataLoaded, 1);
  ASSERT_EQ(rec.ChannelCount, 2);
  ASSERT_NE(rec.TraceLength, first);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  const int32_t length = rec.TraceLength;
  const std::vector<int32_t> events(ev.EventPeakPos, ev.EventPeakPos + mepsc.MepscEventCount);
  const QString evaluation = w->memo_evaluation->toPlainText();

  ASSERT_TRUE(apptest::UseAcquisitionSettings(*w, [](Tchsettingsform& acq) {
    acq.combo_numch->setCurrentIndex(0);  // one channel
    acq.combo_var[0]->setCurrentIndex(acq.combo_var[0]->findText("Membrane current"));
    QTest::mouseClick(acq.but_ok, Qt::LeftButton);
  }));
  EXPECT_EQ(prompts_.warnings, std::vector<std::string>{"Error opening 2020_07_29_0062.abf\r"
                                                        "the channels chosen hold no current "
                                                        "trace"});
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(rec.ChannelCount, 2);
  EXPECT_EQ(rec.TraceLength, length);
  EXPECT_EQ(std::vector<int32_t>(ev.EventPeakPos, ev.EventPeakPos + mepsc.MepscEventCount), events);
  EXPECT_EQ(w->memo_evaluation->toPlainText(), evaluation);
  EXPECT_TRUE(w->windowTitle().contains("2020_07_29_0062"));
  EXPECT_TRUE(w->but_saveres->isEnabled());
  int channels = 0;
  ASSERT_TRUE(apptest::UseAcquisitionSettings(*w, [&](Tchsettingsform& acq) {
    channels = acq.combo_numch->currentIndex() + 1;
    QTest::mouseClick(acq.but_cancel, Qt::LeftButton);
  }));
  EXPECT_EQ(channels, 2);
}

// The task switch sets the menu items that belong to one task: the I-V
// spike-panel items in I-V only, "Relative spike area" in MEA only. With
// nothing loaded the status line under box 1 still names its quantity, with
// zeros.
TEST_F(MepscCommandsWindowTest, TaskSwitchSetsTaskItemsAndStatusLabels) {
  auto w = StartWindow(prompts_);
  auto enabled = [&](const char* name) {
    const QList<QAction*> items = w->findChildren<QAction*>(name);
    EXPECT_FALSE(items.isEmpty()) << name;
    int on = 0;
    for (QAction* a : items) on += a->isEnabled() ? 1 : 0;
    EXPECT_TRUE(on == 0 || on == items.size()) << name << ": some copies differ";
    return on > 0;
  };
  const char* ivItems[] = {"m_ivdraw1st", "m_ivdraw2nd", "m_ivphaseslopeplot", "m_ivspikelineplot"};
  // The labels box 1 shows by task (its start codes 1, 101, 201, 304, 201),
  // in the whole-cell or single-step form.
  const QStringList labels[] = {{"Rmaxv0 | Rendv0 [MOhm]: ", "Vmax | Vend [mV]: "},
                                {"mEPSC IEI [s]: "},
                                {"ISI [s]: ", "Median ISI [s]: "},
                                {"Vhold [mV]: ", "Imax | Iend [pA]: "},
                                {"ISI [s]: ", "Median ISI [s]: "}};
  auto* status1 = w->findChild<QLabel*>("pan_pbox1_status");
  ASSERT_NE(status1, nullptr);
  for (int tab : {1, 2, 3, 4, 1, 0}) {
    ClickTab(*w, tab);
    ASSERT_EQ(cfg.CurrentTask, tab + 1);
    QApplication::processEvents();
    const QString text = status1->text();
    bool labelled = false;
    for (const QString& label : labels[tab]) labelled = labelled || text.startsWith(label);
    EXPECT_TRUE(labelled) << "task " << tab + 1 << ": " << text.toStdString();
    if (tab == 2) {
      EXPECT_FALSE(enabled("m_measpikearea"));
      for (const char* item : ivItems) EXPECT_FALSE(enabled(item)) << item;
    }
    if (tab == 4) {
      EXPECT_TRUE(enabled("m_measpikearea"));
    }
    if (tab == 0) {
      for (const char* item : ivItems) EXPECT_TRUE(enabled(item)) << item;
    }
  }
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/task_switch_nothing_loaded.png"));
}

// The hints of the control panel and of the zoom panel's event steps are
// the tooltips of their buttons.
TEST_F(MepscCommandsWindowTest, ButtonsCarryTheirHintsAsTooltips) {
  auto w = StartWindow(prompts_);
  for (const auto& [button, hint] : apptest::kButtonHints) {
    auto* b = w->findChild<QPushButton*>(QString::fromStdString(button));
    ASSERT_NE(b, nullptr) << button;
    EXPECT_EQ(b->toolTip().toStdString(), hint) << button;
  }
  // Manual mode changes the hint with the caption.
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  EXPECT_EQ(w->but_autocorr->toolTip(), "Manual correction mode");
}

}  // namespace
}  // namespace ovn
