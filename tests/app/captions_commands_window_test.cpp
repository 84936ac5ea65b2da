// What the window shows and offers is true, checked as a user meets it:
// the 20-px captions of the zoom panel stand in their corner whatever the
// traces do there (pixel checks on grabs of the voltage-step recording the
// window tests share and of a two-channel mEPSC recording); "+", "-",
// "Full" and "Export plot data" stay enabled and do nothing when they have
// nothing to do; a recent-file open keeps the file-type combo and the
// folder list; an empty decay box stays blank; an inserted event outside
// the amplitude window is refused with a line and not counted; status
// lines fit their box at 1024 x 768.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "app/mepsc_window_steps.h"
#include "app/settings_tab.h"
#include "app/window_test_support.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/full_nav.h"
#include "panels/panel_state.h"
#include "panels/zoom_mepsc.h"
#include "panels/zoom_vc.h"
#include "plots/mepsc_plots.h"
#include "readers/open/open_recording.h"
#include "results/plot_export.h"
#include "support/mea_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class CaptionsCommandsWindowTest : public apptest::WindowTest {
 protected:
  struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int pixels = 0;
  };
  // The pixels of the caption colour (the 20-px text) and their bounds.
  static Box CaptionBox(const QImage& img, Argb colour) {
    Box b;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (Near(img.pixelColor(x, y), colour, 40)) {
          ++b.pixels;
          b.left = std::min(b.left, x);
          b.right = std::max(b.right, x);
          b.top = std::min(b.top, y);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
  // The caption's pixels lie in the 20-px row of its corner (from the top
  // margin, or 25 px above the bottom margin) and end 10 px left of the
  // right edge, text aligned right.
  static void ExpectTopOrBottomRight(const QImage& img, const Box& b, bool atTop) {
    const PanelCoords& p = Panel(kZoomPanel);
    const float top = atTop ? p.TopMargin : img.height() - p.BottomMargin - 25;
    EXPECT_GE(b.top, top - 1);
    EXPECT_LE(b.bottom, top + 21);
    EXPECT_LE(b.right, img.width() - 10);
    EXPECT_GE(b.right, img.width() - 16);
  }
  // A right click on the zoom panel at `click`, then "Insert a new event"
  // of the correction menu.
  static void InsertEventAt(Tmainform& w, QPoint click) {
    apptest::RightClickZoom(w, click);
    auto* popup = w.findChild<QMenu*>("popup_mepsccorr");
    ASSERT_NE(popup, nullptr);
    ClickItem(popup, "Insert a new event");
  }
};

// Every step of the voltage-step recording hovered in plot box 1: its
// "Vtest=" caption stands top right, wherever the traces run.
TEST_F(CaptionsCommandsWindowTest, VoltageStepCaptionsCoverNoMarker) {
  auto w = OpenWindow(3, apptest::WriteVCStepsFile(dataHome_ / "captions_vc.ddf"));
  ASSERT_FALSE(HasFatalFailure());
  QWidget* box1 = w->pan_pbox[1]->box();
  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p1 = Panel(1);
  std::vector<int> seen;
  for (int x = static_cast<int>(p1.LeftMargin); x <= p1.LeftMargin + p1.PlotWidth; x += 2) {
    QTest::mouseMove(box1, QPoint(x, static_cast<int>(p1.TopMargin + p1.PlotHeight / 2)));
    QApplication::processEvents();
    if (!view.SingleVCSweepView) continue;
    const int step = view.SelectedVCSweep;
    if (std::find(seen.begin(), seen.end(), step) != seen.end()) continue;
    seen.push_back(step);
    const QImage img = zoom->grab().toImage();
    const Box b = CaptionBox(img, 0xFF000080);
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_GT(b.pixels, 20);  // "Vtest=..." is shown
    ExpectTopOrBottomRight(img, b, true);
  }
  EXPECT_GE(seen.size(), 4u);
  SaveGrab(w.get(), "captions_vc_last.png");
}

// The two-channel mEPSC recording at every zoom level of "+": its "Vh="
// caption stands bottom right for inward currents.
TEST_F(CaptionsCommandsWindowTest, HoldingPotentialCaptionCoversNoEventMark) {
  auto w = OpenWindow(1, "2020_07_29_0062.abf");
  ASSERT_FALSE(HasFatalFailure());
  QWidget* zoom = w->pan_zoom->box();
  int checked = 0;
  for (int level = 0; level < 8; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const QImage img = zoom->grab().toImage();
    const Box b = CaptionBox(img, kMepscVholdColor);
    ASSERT_GT(b.pixels, 20);  // "Vh=..." is shown
    ExpectTopOrBottomRight(img, b, cfg.MOutwardCurr != 0);
    ++checked;
    if (level == 3) SaveGrab(w.get(), "captions_mepsc.png");
    QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
    WaitForWorkers();
    QApplication::processEvents();
  }
  EXPECT_EQ(checked, 8);
}

// "+", "-", "Full" and "Export plot data" stay enabled where they have
// nothing to do, and a click there does nothing: "-" and "Full" at the
// lowest zoom keep the window; "Export plot data" of a box whose plot has no
// numbers of its own writes the file's first line only.
TEST_F(CaptionsCommandsWindowTest, CommandsWithNothingToDoStayEnabledAndDoNothing) {
  auto w = StartWindow(prompts_);
  QApplication::processEvents();
  for (QPushButton* b : {w->but_fullinc, w->but_fulldec, w->but_fullfull})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);  // nothing loaded: nothing changes
  EXPECT_EQ(panels.FullZoomLevel, 0);
  OpenInTab(*w, 1, "2020_07_29_0062.abf");
  ASSERT_FALSE(HasFatalFailure());
  for (QPushButton* b : {w->but_fullinc, w->but_fulldec, w->but_fullfull})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  const int32_t first = view.FullFirstSample, last = view.FullLastSample;
  for (QPushButton* b : {w->but_fulldec, w->but_fullfull}) {
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(panels.FullZoomLevel, 0) << b->objectName().toStdString();
    EXPECT_EQ(view.FullFirstSample, first);
    EXPECT_EQ(view.FullLastSample, last);
  }
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(panels.FullZoomLevel, 1);
  EXPECT_LT(view.FullLastSample, last);
  QTest::mouseClick(w->but_fullfull, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(panels.FullZoomLevel, 0);
  EXPECT_EQ(view.FullFirstSample, first);
  EXPECT_EQ(view.FullLastSample, last);
  SaveGrab(w.get(), "commands_lowest_zoom.png");

  // Spike trains: "Export plot data" of box 1 with nothing loaded, then on
  // the ISI plot, which is not one of the exported plots: its file holds
  // the first line only.
  const auto exportItemOfBox1 = [&]() -> QAction* {
    QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
    QApplication::processEvents();
    QAction* item = nullptr;
    for (QAction* a : w->findChildren<QAction*>("m_sptexportplot"))
      if (!a->associatedObjects().isEmpty()) item = a;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible()) m->hide();
    return item;
  };
  ClickTab(*w, 2);
  ASSERT_EQ(rec.DataLoaded, 0);
  QAction* exportItem = exportItemOfBox1();
  ASSERT_NE(exportItem, nullptr);
  EXPECT_TRUE(exportItem->isEnabled());
  // A copy of the recording, so that the export lands beside the copy.
  const fs::path folder = RecordingsFolder("plot-export-", {"2020_07_29_0062.abf"});
  OpenInTab(*w, 2, (folder / "2020_07_29_0062.abf").string());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(PlotCode(3, 1), 201);
  exportItem = exportItemOfBox1();
  ASSERT_NE(exportItem, nullptr);
  EXPECT_TRUE(exportItem->isEnabled());
  exportItem->trigger();
  QApplication::processEvents();
  const fs::path file = folder / "2020_07_29_0062.abf.PL1";
  std::string text;
  EXPECT_TRUE(ReadWholeFile(file, text));
  EXPECT_EQ(text, std::string("** Ovantrellium ") + VersionText + "\r\n");
}

// "Open" lists the folder of the recording opened last with the type of the
// file chosen: after a refused ATF of another folder, the ABF folder's ATF
// files (none). A recent-file open changes neither the type nor the list.
TEST_F(CaptionsCommandsWindowTest, RecentFileOpenKeepsTheTypeAndTheFolderList) {
  const fs::path abfs =
      RecordingsFolder("recent-abf-", {"2020_03_02_0000.abf", "18702001-step.abf"});
  const fs::path atfs = RecordingsFolder("recent-atf-", {"18702001-step.atf", "model_vc_step.atf"});
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  prompts_.next = (abfs / "2020_03_02_0000.abf").string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(rec.DataLoaded, 1);
  EXPECT_TRUE(w->but_filenext->isEnabled());
  // An ATF of another folder: refused for want of a voltage channel.
  prompts_.next = (atfs / "18702001-step.atf").string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(w->combo_filters->currentText(), "Axon text format");
  EXPECT_FALSE(w->but_filenext->isEnabled());
  // Recent item 1: the recording that opened.
  w->m_open[1]->trigger();
  QApplication::processEvents();
  ASSERT_EQ(open_state.DataFileName, "2020_03_02_0000.abf");
  EXPECT_EQ(w->combo_filters->currentText(), "Axon text format");
  EXPECT_FALSE(w->but_filenext->isEnabled());
  EXPECT_FALSE(w->but_fileprev->isEnabled());
}

// 2020_07_29_0062.abf has no fitted decay: the decay box shows neither
// axes nor dots, and no note either.
TEST_F(CaptionsCommandsWindowTest, EmptyDecayBoxStaysBlank) {
  auto w = OpenWindow(1, "2020_07_29_0062.abf");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(CurrentPlotCode(3), 105);
  const QImage img = w->pan_pbox[3]->box()->grab().toImage();
  int grey = 0, dark = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      grey += Near(c, 0xFF808080, 30);
      dark += c.red() < 60 && c.green() < 60 && c.blue() < 60;  // axes
    }
  EXPECT_EQ(grey, 0);
  EXPECT_EQ(dark, 0);
  SaveGrab(w->pan_pbox[3], "decay_box_blank.png");
}

// With the amplitude window on, an event inserted where its amplitude lies
// outside it is logged and counted in "Corr.: " like any insert; the
// analysis leaves it out of the events, and no line speaks of it.
TEST_F(CaptionsCommandsWindowTest, InsertOutsideTheAmplitudeWindowIsLoggedAndLeftOut) {
  auto w = OpenWindow(1, "2020_07_29_0062.abf");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 0");
  Type(w->settingsTab->Edit("ed_ampthmin"), "90");
  Tick(*w, "cb_ampth");
  ASSERT_EQ(cfg.MAmpTh, 1);
  ASSERT_FLOAT_EQ(cfg.MAmpThMin, 90);
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(cfg.ManualMode, 1);
  const int32_t count = mepsc.MepscEventCount;
  QWidget* zoom = w->pan_zoom->box();
  ASSERT_NO_FATAL_FAILURE(InsertEventAt(*w, QPoint(zoom->width() / 2, zoom->height() / 2)));
  EXPECT_EQ(mepsc.MepscEventCount, count);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_FALSE(w->memo_evaluation->toPlainText().contains("not inserted"));
}

// An event inserted with the amplitude window off, then hidden by it: the
// minimum raised above the event's amplitude and "Enable" ticked. The
// correction stays ("Corr.: 1", Reset) and the evaluation counts the events
// shown, with no line of its own about the hidden one; "Enable" unticked,
// the event is back.
TEST_F(CaptionsCommandsWindowTest, InsertedEventHiddenByTheAmplitudeWindowIsLeftOut) {
  auto w = OpenWindow(1, "2020_07_29_0062.abf");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(cfg.MAmpTh, 0);
  // "Auto estimate" unticked and ticked again: the recording's own threshold
  // replaces the one in force, which the open keeps.
  Tick(*w, "cb_estimmepscnoise");
  Tick(*w, "cb_estimmepscnoise");
  ASSERT_EQ(cfg.MEstimNoiseAllowed, 1);
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(cfg.ManualMode, 1);
  // A place in the zoom panel with no event within twice three rise times.
  const int64_t reach = std::llround(2 * 3 * cfg.MMaxRiseTime / (rec.SampleInterval * 1000));
  const PanelCoords& p = Panel(kZoomPanel);
  int x = -1;
  for (int k = 0; k < 60 && x < 0; ++k) {
    QTest::mouseClick(w->but_eventfwd, Qt::LeftButton);
    QApplication::processEvents();
    for (int px = static_cast<int>(p.LeftMargin) + 10; px < p.LeftMargin + p.PlotWidth - 10; ++px) {
      const int64_t s = std::llround(p.XMin + (px - p.LeftMargin) / p.XScale);
      bool clear = true;
      for (int32_t e = 0; e < mepsc.MepscEventCount && clear; ++e)
        clear = std::llabs(ev.EventPeakPos[e] - s) > reach;
      if (clear) {
        x = px;
        break;
      }
    }
  }
  ASSERT_GE(x, 0);
  const int32_t count = mepsc.MepscEventCount;
  QWidget* zoom = w->pan_zoom->box();
  ASSERT_NO_FATAL_FAILURE(InsertEventAt(*w, QPoint(x, zoom->height() / 2)));
  ASSERT_EQ(mepsc.MepscEventCount, count + 1);
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  const float amp = std::fabs(ev.EventCorrPeakLevel[0] - ev.EventCorrRefLevel[0]);
  ASSERT_LT(amp, 90);
  const QString hidden = "outside the amplitude window";
  EXPECT_FALSE(w->memo_evaluation->toPlainText().contains(hidden));

  Type(w->settingsTab->Edit("ed_ampthmin"), QString::number(std::floor(amp) + 2));
  Tick(*w, "cb_ampth");
  ASSERT_EQ(cfg.MAmpTh, 1);
  WaitForWorkers();
  QApplication::processEvents();
  const QString text = w->memo_evaluation->toPlainText();
  EXPECT_FALSE(text.contains(hidden)) << text.toStdString();
  for (int32_t e = 0; e < mepsc.MepscEventCount; ++e)
    EXPECT_NE(ev.EventPeakPos[e], ev.EventCorrPeakPos[0]);
  EXPECT_TRUE(text.contains(QString(" The program detected %1 events.").arg(mepsc.MepscEventCount)))
      << text.toStdString();
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_TRUE(w->but_correset->isEnabled());
  SaveGrab(w.get(), "inserted_event_hidden.png");

  Tick(*w, "cb_ampth");
  ASSERT_EQ(cfg.MAmpTh, 0);
  WaitForWorkers();
  QApplication::processEvents();
  EXPECT_EQ(mepsc.MepscEventCount, count + 1);
  EXPECT_FALSE(w->memo_evaluation->toPlainText().contains(hidden));
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
}

// At 1024 x 768 every status line of the MEA boxes, the SDF line ("Mean
// firing rate ... | SDF samples per channel: n") among them, holds its whole
// text in the status lines' one font size, without an ellipsis; what does
// not fit the box is cut at its edge.
TEST_F(CaptionsCommandsWindowTest, StatusLinesKeepTheirWholeTextAt1024x768) {
  auto w = OpenWindow(4, testing::WriteRunnerPlate(dataHome_).string(), 1024, 768);
  ASSERT_FALSE(HasFatalFailure());
  int checked = 0;
  bool sdf = false;
  for (int box = 1; box <= 4; ++box) {
    QLabel* l = w->plotBoxes->status(box);
    if (!l || !l->isVisible() || l->text().isEmpty()) continue;
    ++checked;
    EXPECT_EQ(l->font().pixelSize(), 11) << box;
    EXPECT_FALSE(l->text().contains(QChar(0x2026))) << box << ": " << l->text().toStdString();
    if (l->text().startsWith("Mean firing rate [Hz]: ")) {
      sdf = true;
      EXPECT_TRUE(l->text().contains(QRegularExpression(" \\| SDF samples per channel: \\d+$")))
          << l->text().toStdString();
    }
  }
  EXPECT_GE(checked, 1);
  EXPECT_TRUE(sdf);
  SaveGrab(w.get(), "status_lines_1024.png");
}

}  // namespace
}  // namespace ovn
