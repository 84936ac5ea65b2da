// Commands clicked and markers dragged while the work an open or a setting
// started still runs on workers (the fits of a minute of minis, the spectra
// of a well): each gives what the same command or drag gives once that work
// has ended, in every column; meanwhile every panel and box shows the new
// recording, or nothing, never the work before. The workers' completions
// are held until something waits for them, as on a busy machine where the
// click comes before the last worker has reported: a command that does not
// wait reads the state of the work before. Pictures fits_held_*.png and
// spectra_held_*.png.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "app/held_completions.h"
#include "app/main_window.h"
#include "app/mepsc_window_steps.h"
#include "app/user_input.h"
#include "app/window_snapshot.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "plots/plot_box.h"
#include "plots/plot_menus.h"
#include "support/mini_abf.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

constexpr int kMepscTab = 1;
constexpr int kSpTTab = 2;

class CommandsBesideWorkersWindowTest : public apptest::MadeRecordingsTest {
 protected:
  // The window on the mini tab, "Results saved into:" CSV, on a machine of
  // two CPUs (a minute of minis is fitted on two workers).
  std::unique_ptr<Tmainform> MiniWindow() {
    auto w = StartWindow(prompts_);
    SetCPUCount(2);
    ClickTab(*w, kMepscTab);
    ChooseOutput(*w, 1);
    return w;
  }
  // Two recordings of a minute of minis, a and b; with `alike` b is a copy
  // of a (one recording twice: acted on one way and the other).
  std::pair<fs::path, fs::path> TwoMinis(bool alike) const {
    return {testing::SaveMiniABF(folder_ / "minis_a.abf", 0.004, 41),
            alike ? testing::SaveMiniABF(folder_ / "minis_b.abf", 0.004, 41)
                  : testing::SaveMiniABF(folder_ / "minis_b.abf", 0.008, 42)};
  }
  // The rows of the minis' CSV table, its column names into `header`.
  std::vector<Row> MepscRows(Row& header) const {
    return apptest::CsvRows(folder_ / "OVn_Params_mEPSC.csv", &header);
  }
  // The table holds two rows (into `rows`), alike in every column but the
  // name.
  void ExpectTwoRowsAlikeButTheName(std::vector<Row>& rows, Row& header) const {
    rows = MepscRows(header);
    ASSERT_EQ(rows.size(), 2u);
    ExpectSameRowBesideTheName(rows[0], rows[1], header);
  }
  // On a machine of two CPUs: the plate list opened in the spike-train task
  // (its multi-unit view).
  void OpenPlate(Tmainform& w) {
    SetCPUCount(2);
    OpenInTab(w, kSpTTab, "plate1_DIV3_spike_list.csv");
    ASSERT_EQ(cfg.MultiUnitMode, 1);
    WaitForWorkers();
  }
  // `well` clicked on the plate map, a spike density every 4 ms and box 1
  // showing its Fourier amplitudes: the spectra of a well (over 14,000 bins
  // of 16 electrodes) are computed on workers.
  static void ShowSpectraOf(Tmainform& w, int well) {
    ClickWell(w, well);
    WaitForWorkers();
    Type(w, "ed_sptsdfdt", "4");
    QTest::mouseClick(w.pan_pbox[1]->func(), Qt::LeftButton);
    ClickItem(w.plotBoxes->menu(PlotMenu::SpT), "Fourier-amplitude from SDF");
    ASSERT_EQ(CurrentPlotCode(1), kPlotSDFSpectrum);
  }
  // Open clicked with `file` chosen; returns as the click does, with the
  // work it started still running.
  void ClickOpen(Tmainform& w, const fs::path& file) {
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    ASSERT_EQ(rec.DataLoaded, 1);
  }
  // Types `text` into the edit `name` and commits it with Return, without
  // waiting for the work the commit starts.
  static void TypeAndReturn(Tmainform& w, const char* name, const char* text) {
    auto* e = w.findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, QString::fromUtf8(text));
    QTest::keyClick(e, Qt::Key_Return);
  }
  // Every column of `a` equals that of `b`.
  static void ExpectSameRow(const Row& a, const Row& b, const Row& header) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t c = 0; c < a.size(); ++c)
      EXPECT_EQ(a[c], b[c]) << (c < header.size() ? header[c] : "column");
  }
  static size_t Column(const Row& header, const std::string& name) {
    for (size_t c = 0; c < header.size(); ++c)
      if (header[c] == name) return c;
    ADD_FAILURE() << "no column " << name;
    return 0;
  }

  // Every column but the first (the recording's name) of `a` equals that
  // of `b`.
  static void ExpectSameRowBesideTheName(Row a, Row b, const Row& header) {
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    a.front() = b.front();
    ExpectSameRow(a, b, header);
  }
  // Types `text` into the edit `name` by the keyboard alone (the mouse may
  // be busy with a drag) and commits it with Return, without waiting.
  static void KeyIn(Tmainform& w, const char* name, const char* text) {
    auto* e = w.findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, QString::fromUtf8(text));
    QTest::keyClick(e, Qt::Key_Return);
  }
  // The pixel of the zoom panel at (sample, level).
  static QPoint ZoomPoint(double sample, double level) {
    const PanelCoords& p = Panel(kZoomPanel);
    return {static_cast<int>(std::lround(XPx(p, sample))),
            static_cast<int>(std::lround(YPx(p, level)))};
  }
  // A left-button drag over `box` from `from`, `dx` pixels to the right in
  // three moves, and the release.
  static void DragRight(QWidget* box, QPoint from, int dx) {
    QTest::mousePress(box, Qt::LeftButton, {}, from);
    for (int k = 1; k <= 3; ++k) MoveHeld(box, QPointF(from.x() + dx * k / 3.0, from.y()));
    QTest::mouseRelease(box, Qt::LeftButton, {}, from + QPoint(dx, 0));
  }
  // Manual mode ("Corr") and three steps forward: the zoom window centred
  // on an event.
  static void StepToAnEvent(Tmainform& w) {
    QTest::mouseClick(w.but_autocorr, Qt::LeftButton);
    ASSERT_EQ(cfg.ManualMode, 1);
    for (int k = 0; k < 3; ++k) QTest::mouseClick(w.but_eventfwd, Qt::LeftButton);
    ASSERT_GE(panels.CurrentEvent, 0);
  }
  // "Delete this event" from the popup at the peak of event `e`; returns as
  // the command does, with the fits it starts still running.
  static void ClickDelete(Tmainform& w, int32_t e) {
    QWidget* zoom = w.pan_zoom->box();
    apptest::RightClickZoom(w, QPoint(ZoomPoint(ev.EventPeakPos[e], 0).x(), zoom->height() / 2));
    auto* popup = w.findChild<QMenu*>("popup_mepsccorr");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    auto* action = popup->findChild<QAction*>("m_mepsceventdelete");
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
  }
  // Automatic mode again (the whole recording in view), and Send.
  static void SendTheWholeRecording(Tmainform& w) {
    WaitForWorkers();
    QApplication::processEvents();
    QTest::mouseClick(w.but_autocorr, Qt::LeftButton);
    ASSERT_EQ(cfg.ManualMode, 0);
    Send(w);
  }
  // The magenta of the decay fits over the zoom panel, anti-aliased or not.
  static bool FitPixel(const QColor& c) {
    return c.red() > 150 && c.blue() > 150 && c.green() + 60 < std::min(c.red(), c.blue());
  }
  static int FitPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += FitPixel(img.pixelColor(x, y));
    return n;
  }
  // The x axis (below the plot area of `panel`) and, with `left`, the y
  // axis are the same in `a` and `b`.
  static bool SameAxes(const QImage& a, const QImage& b, int panel, bool left) {
    if (a.size() != b.size()) return false;
    const PanelCoords& p = Panel(panel);
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (((left && x < p.LeftMargin - 1) || y > p.TopMargin + p.PlotHeight + 1) &&
            a.pixel(x, y) != b.pixel(x, y))
          return false;
    return true;
  }
  // A box with neither axes nor dots: the decay box without fits.
  static bool Blank(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        if (Near(c, 0xFF808080, 30) || (c.red() < 60 && c.green() < 60 && c.blue() < 60))
          return false;
      }
    return true;
  }
  // Pixels of the purple of the spectra curves.
  static int SpectrumPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += c.red() > 80 && c.blue() > 80 && c.green() < 60;
      }
    return n;
  }
  static QImage Grab(QWidget* w) { return w->grab().toImage(); }
};

// The fits of the recording opened before are done and sent; the next one
// is opened and Send clicked while its own fits still run: the row holds its
// finished fits (their count and time constants), as the Send after them.
TEST_F(CommandsBesideWorkersWindowTest, SendWhileTheFitsRunWritesTheFinishedFits) {
  const auto [a, b] = TwoMinis(false);
  auto w = MiniWindow();
  Open(*w, kMepscTab, a.string());
  Send(*w);
  {
    HeldCompletions held;
    ClickOpen(*w, b);
    ASSERT_GT(mepsc.MepscEventCount, 800);
    ASSERT_GT(workers.RunningWorkers, 0);  // the fits of b still run
    QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  }
  WaitForWorkers();
  QApplication::processEvents();
  Send(*w);
  Row header;
  const std::vector<Row> rows = MepscRows(header);
  ASSERT_EQ(rows.size(), 3u);
  SCOPED_TRACE(rows[1].front());
  ExpectSameRow(rows[1], rows[2], header);
  // The time constants are b's own, not those of a sent before.
  const size_t fits = Column(header, "NumFits");
  EXPECT_NE(rows[1][fits], "0");
  EXPECT_NE(rows[1][fits + 1], rows[0][fits + 1]);
}

// "Load last settings" switched on while the fits of the open run: the
// recording's stored rise time is shown and analysed, as when it is switched
// on after they have ended.
TEST_F(CommandsBesideWorkersWindowTest, LoadLastSettingsWhileTheFitsRunAnalysesTheStoredSettings) {
  const auto [a, b] = TwoMinis(false);
  auto w = MiniWindow();
  w->m_loadsettings->trigger();
  ASSERT_EQ(cfg.LoadSettings, 0);
  // b's file stores the rise time 0.8 ms (written when a is opened); a is
  // analysed with 2.0 again.
  Open(*w, kMepscTab, b.string());
  Type(*w, "ed_maxmepscrisetime", "0.8");
  Open(*w, kMepscTab, a.string());
  Type(*w, "ed_maxmepscrisetime", "2.0");
  Open(*w, kMepscTab, b.string());
  const int32_t events2ms = mepsc.MepscEventCount;
  {
    HeldCompletions held;
    ClickOpen(*w, b);
    ASSERT_GT(workers.RunningWorkers, 0);  // the fits at 2.0 ms still run
    w->m_loadsettings->trigger();
  }
  WaitForWorkers();
  QApplication::processEvents();
  ASSERT_EQ(cfg.LoadSettings, 1);
  EXPECT_EQ(cfg.MMaxRiseTime, 0.8f);
  EXPECT_NE(mepsc.MepscEventCount, events2ms);
  const QLineEdit* rise = w->findChild<QLineEdit*>("ed_maxmepscrisetime");
  const QString shown = rise->text();
  Send(*w);
  // Off and on again, nothing running: the file read again and analysed.
  w->m_loadsettings->trigger();
  w->m_loadsettings->trigger();
  WaitForWorkers();
  QApplication::processEvents();
  EXPECT_EQ(rise->text(), shown);
  Send(*w);
  Row header;
  const std::vector<Row> rows = MepscRows(header);
  ASSERT_EQ(rows.size(), 2u);
  ExpectSameRow(rows[0], rows[1], header);
}

// The kernel width of the spike density changed from 1 to 2 s while box 1
// shows the spectra of a well: "Export plot data" clicked while they are
// computed on workers writes the new spectra, frequencies and amplitudes
// alike, as the export after them.
TEST_F(CommandsBesideWorkersWindowTest, ExportPlotDataWhileTheSpectraRunWritesTheNewSpectra) {
  auto w = StartWindow(prompts_);
  ASSERT_NO_FATAL_FAILURE(OpenPlate(*w));
  const auto [well, spikes] = BusiestWell();
  ASSERT_GT(spikes, 100);
  ASSERT_NO_FATAL_FAILURE(ShowSpectraOf(*w, well));
  QMenu* menu = w->plotBoxes->menu(PlotMenu::SpT);
  const fs::path file = CopiesFolder() / "plate1_DIV3_spike_list.csv.PL1";
  const auto exportBox1 = [&] {
    QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
    ClickItem(menu, "Export plot data");
    return ReadAll(file);
  };
  const std::string width1 = exportBox1();
  std::string during;
  {
    HeldCompletions held;
    TypeAndReturn(*w, "ed_sptsdfw", "2");
    ASSERT_EQ(cfg.SDFWidth, 2.0f);
    ASSERT_GT(workers.RunningWorkers, 0);  // the spectra of 2 s still run
    during = exportBox1();
  }
  WaitForWorkers();
  QApplication::processEvents();
  const std::string after = exportBox1();
  EXPECT_NE(after, width1);
  // Line by line: the first that differs is shown.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const std::vector<std::string> d = lines(during), a = lines(after);
  ASSERT_EQ(d.size(), a.size());
  for (size_t k = 0; k < a.size(); ++k) ASSERT_EQ(d[k], a[k]) << "line " << k + 1;
}

// Manual mode, an event deleted (the analysis runs again and starts its
// fits), and the peak marker of the next event dragged 8 px to the right
// while those fits still run: the press lets them end first, so the Send
// holds the row the same drag gives after them (NumFits and the time
// constants included), not a row whose fits stopped at the dragged peak.
TEST_F(CommandsBesideWorkersWindowTest,
       AMarkerDraggedWhileTheFitsRunGivesTheRowOfTheDragAfterThem) {
  // One recording twice: dragged during the fits, and after them.
  const auto [a, b] = TwoMinis(true);
  auto w = MiniWindow();
  QWidget* zoom = w->pan_zoom->box();
  for (const bool during : {true, false}) {
    SCOPED_TRACE(during ? "during the fits" : "after the fits");
    Open(*w, kMepscTab, (during ? a : b).string());
    StepToAnEvent(*w);
    ASSERT_FALSE(HasFatalFailure());
    {
      std::optional<HeldCompletions> held;
      if (during) held.emplace();
      ClickDelete(*w, panels.CurrentEvent);
      ASSERT_FALSE(HasFatalFailure());
      if (during) {
        ASSERT_GT(workers.RunningWorkers, 0);  // the fits of the events left
      } else {
        WaitForWorkers();
        QApplication::processEvents();
      }
      QTest::mouseClick(w->but_eventfwd, Qt::LeftButton);
      const int32_t e = panels.CurrentEvent;
      const int32_t peak = ev.EventPeakPos[e];
      DragRight(zoom, ZoomPoint(peak, ev.EventPeakLevel[e]), 8);
      ASSERT_GT(ev.EventPeakPos[e], peak);  // the marker moved
    }
    SendTheWholeRecording(*w);
    ASSERT_FALSE(HasFatalFailure());
  }
  Row header;
  std::vector<Row> rows;
  ASSERT_NO_FATAL_FAILURE(ExpectTwoRowsAlikeButTheName(rows, header));
  const size_t fits = Column(header, "NumFits");
  EXPECT_GT(std::stoi(rows[0][fits]), 800);
  EXPECT_NE(rows[0][fits + 1], "0.00");  // TauMean
}

// A peak marker dragged down and to the right in manual mode, then Send of
// the zoom window: the row's means and medians are those of the events in
// view as they now are, not the means from before the drag beside the
// dragged event's own values, which the drag shows as medians.
TEST_F(CommandsBesideWorkersWindowTest, ASendAfterAMarkerDragWritesTheStatisticsOfTheEventsInView) {
  const fs::path a = TwoMinis(true).first;
  auto w = MiniWindow();
  Open(*w, kMepscTab, a.string());
  WaitForWorkers();
  QApplication::processEvents();
  StepToAnEvent(*w);
  ASSERT_FALSE(HasFatalFailure());
  const int32_t e = panels.CurrentEvent;
  const float amp = ev.MepscAmp[e], tau = ev.MepscMonoTau[e];
  const QPoint from = ZoomPoint(ev.EventPeakPos[e], ev.EventPeakLevel[e]);
  QWidget* zoom = w->pan_zoom->box();
  QTest::mousePress(zoom, Qt::LeftButton, {}, from);
  for (int k = 1; k <= 3; ++k) MoveHeld(zoom, QPointF(from + QPoint(3 * k, 3 * k)));
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, from + QPoint(9, 9));
  ASSERT_NE(ev.MepscAmp[e], amp);  // the drag moved the peak's level
  ASSERT_NE(ev.MepscMonoTau[e], tau);
  const int32_t first = view.ZoomFirstItem, last = view.ZoomLastItem;
  ASSERT_LE(first, e);
  ASSERT_GE(last, e);
  Send(*w);
  Row header;
  const std::vector<Row> rows = MepscRows(header);
  ASSERT_EQ(rows.size(), 1u);
  // Mean and median of the events in view, zeros (no fit) left out.
  const auto expect = [&](const float* values, bool skipZeros, const char* mean,
                          const char* median) {
    std::vector<double> v;
    for (int32_t i = first; i <= last; ++i)
      if (!(skipZeros && values[i] == 0)) v.push_back(values[i]);
    ASSERT_FALSE(v.empty());
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    const size_t n = v.size();
    const double med = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    EXPECT_NEAR(std::stod(rows[0][Column(header, mean)]), sum / n, 0.0051) << mean;
    EXPECT_NEAR(std::stod(rows[0][Column(header, median)]), med, 0.0051) << median;
  };
  expect(ev.MepscAmp, false, "AmpMean", "AmpMed");
  expect(ev.MepscMonoTau, true, "TauMean", "TauMed");
}

// A key that runs the analysis again ("Max. mEPSC decay" typed and
// committed with Return) while a peak marker is held: the drag ends there,
// as if let go before the key, and a later move of the pointer changes no
// event under the fits the key started.
TEST_F(CommandsBesideWorkersWindowTest, AnAnalysisRunDuringAMarkerDragEndsTheDrag) {
  const auto [a, b] = TwoMinis(true);
  auto w = MiniWindow();
  QWidget* zoom = w->pan_zoom->box();
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "the key during the drag" : "the key after the release");
    Open(*w, kMepscTab, (held ? a : b).string());
    KeyIn(*w, "ed_maxmepscdecaytime", "15");
    WaitForWorkers();
    StepToAnEvent(*w);
    ASSERT_FALSE(HasFatalFailure());
    const int32_t e = panels.CurrentEvent;
    const QPoint from = ZoomPoint(ev.EventPeakPos[e], ev.EventPeakLevel[e]);
    QTest::mousePress(zoom, Qt::LeftButton, {}, from);
    MoveHeld(zoom, QPointF(from + QPoint(4, 0)));
    if (!held) QTest::mouseRelease(zoom, Qt::LeftButton, {}, from + QPoint(4, 0));
    {
      HeldCompletions fits;
      KeyIn(*w, "ed_maxmepscdecaytime", "16");
      ASSERT_EQ(cfg.MMaxDecayTime, 16.0f);
      ASSERT_GT(workers.RunningWorkers, 0);
      if (held) {
        MoveHeld(zoom, QPointF(from + QPoint(12, 0)));
        QTest::mouseRelease(zoom, Qt::LeftButton, {}, from + QPoint(12, 0));
      }
    }
    SendTheWholeRecording(*w);
    ASSERT_FALSE(HasFatalFailure());
  }
  Row header;
  std::vector<Row> rows;
  ExpectTwoRowsAlikeButTheName(rows, header);
}

// An event's end dragged to just after its peak: its fit has no window
// left and fails, and the event has no time constant. "NumFits" of the
// whole recording counts the events with one, not the fits the last run
// counted before the drag.
TEST_F(CommandsBesideWorkersWindowTest, ADragWhoseRefitFailsLeavesItsEventOutOfNumFits) {
  const fs::path a = testing::SaveMiniABF(folder_ / "minis_a.abf", 0.004, 41);
  auto w = MiniWindow();
  Open(*w, kMepscTab, a.string());
  const int32_t fitsOfTheRun = mepsc.MepscFitCount;
  StepToAnEvent(*w);
  ASSERT_FALSE(HasFatalFailure());
  const int32_t e = panels.CurrentEvent;
  ASSERT_NE(ev.MepscMonoTau[e], 0.0f);
  ASSERT_GT(ev.EventEndPos[e], ev.EventPeakPos[e] + 20);
  const QPoint end = ZoomPoint(ev.EventEndPos[e], ev.EventEndLevel[e]);
  DragRight(w->pan_zoom->box(), end, ZoomPoint(ev.EventPeakPos[e] + 4, 0).x() - end.x());
  ASSERT_LT(ev.EventEndPos[e], ev.EventPeakPos[e] + 8);  // the end moved next to the peak
  EXPECT_EQ(ev.MepscMonoTau[e], 0.0f);
  SendTheWholeRecording(*w);
  Row header;
  const std::vector<Row> rows = MepscRows(header);
  ASSERT_EQ(rows.size(), 1u);
  int32_t withTau = 0;
  for (int32_t k = 0; k < mepsc.MepscEventCount; ++k) withTau += ev.MepscMonoTau[k] != 0;
  EXPECT_EQ(withTau, fitsOfTheRun - 1);
  EXPECT_EQ(rows[0][Column(header, "NumFits")], std::to_string(withTau));
}

// While the fits run (held), after "->" to another recording, a deleted
// event and a settings edit: the zoom panel ("Selection from full trace")
// shows the new events and no fit, the spike panel ("EPSCs") what it shows
// after the fits, the decay box ("mEPSC decay time constant") nothing, and
// its status line no time constant; none of them the recording or run
// before. Then the completion draws the fits.
TEST_F(CommandsBesideWorkersWindowTest, WhileTheFitsRunThePanelsAndBoxesShowTheNewEventsAndNoFit) {
  const fs::path a = testing::SaveMiniABF(folder_ / "minis_a.abf", 0.006, 43, 120);
  const fs::path b = testing::SaveMiniABF(folder_ / "minis_b.abf", 0.004, 41);
  auto w = MiniWindow();
  int box = 0;
  for (int k = 1; k <= 4 && box == 0; ++k)
    if (CurrentPlotCode(k) == 105 && w->PlotBoxVisible(k)) box = k;
  ASSERT_NE(box, 0) << "no box shows the decay time constants";
  auto* status = w->findChild<QLabel*>(QString("pan_pbox%1_status").arg(box));
  ASSERT_NE(status, nullptr);
  struct Shown {
    QImage zoom, spike, decay;
    QString status;
  };
  const auto shown = [&] {
    QApplication::processEvents();
    return Shown{Grab(w->pan_zoom->box()), Grab(w->pan_spike->box()), Grab(w->pan_pbox[box]->box()),
                 status->text()};
  };
  struct Case {
    const char* name;
    std::function<void()> before, act;
    bool fitsInView;  // after the fits (the zoom window of one deleted event has none)
  };
  const Case cases[] = {
      {"next recording", [&] { Open(*w, kMepscTab, a.string()); },
       [&] {
         QTest::mouseClick(w->but_filenext, Qt::LeftButton);
         ASSERT_EQ(open_state.DataFileName, "minis_b.abf");
       },
       true},
      {"event deleted",
       [&] {
         Open(*w, kMepscTab, b.string());
         StepToAnEvent(*w);
       },
       [&] { ClickDelete(*w, panels.CurrentEvent); }, false},
      {"decay edited",
       [&] {
         Open(*w, kMepscTab, b.string());
         KeyIn(*w, "ed_maxmepscdecaytime", "15");
         WaitForWorkers();
       },
       [&] {
         KeyIn(*w, "ed_maxmepscdecaytime", "16");
         ASSERT_EQ(cfg.MMaxDecayTime, 16.0f);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    ASSERT_FALSE(HasFatalFailure());
    const Shown before = shown();
    Shown during;
    {
      HeldCompletions held;
      c.act();
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_GT(workers.RunningWorkers, 0);
      during = shown();
      SaveGrab(w.get(), (std::string("fits_held_") + c.name + ".png").c_str());
    }
    WaitForWorkers();
    const Shown after = shown();
    EXPECT_NE(during.zoom, before.zoom);
    EXPECT_EQ(FitPixels(during.zoom), 0);
    EXPECT_TRUE(SameAxes(during.zoom, after.zoom, kZoomPanel, true));
    EXPECT_EQ(during.spike, after.spike);
    EXPECT_TRUE(Blank(during.decay));
    EXPECT_FALSE(Blank(after.decay));
    EXPECT_NE(before.status, during.status);
    if (c.fitsInView) {
      EXPECT_GT(FitPixels(after.zoom), 0);
      EXPECT_EQ(during.status.toStdString(), "mEPSC tau [ms]: 0.00 \u00b1 0.00 (Fitted: 0.0 %)");
      EXPECT_NE(after.status, during.status);
    } else {
      EXPECT_EQ(during.zoom, after.zoom);
      EXPECT_EQ(during.status.toStdString(), "mEPSC tau [ms]: 0.00");
    }
  }
}

// The spectra of a well computed on workers (held) after another well is
// picked on the plate map, and after the kernel width changed: the spectra
// box shows no spectrum meanwhile, none of the well or width before, on the
// frequency axis of the new spectra; their completion shows them.
TEST_F(CommandsBesideWorkersWindowTest, WhileTheSpectraRunTheirBoxShowsNoneOfTheWellOrWidthBefore) {
  auto w = StartWindow(prompts_);
  ASSERT_NO_FATAL_FAILURE(OpenPlate(*w));
  const auto [first, spikes] = BusiestWell();
  ASSERT_GT(spikes, 100);
  const auto [second, more] = BusiestWell(first + 1);
  ASSERT_GT(more, 100);
  ASSERT_NO_FATAL_FAILURE(ShowSpectraOf(*w, first));
  QWidget* box1 = w->pan_pbox[1]->box();
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"another well", [&] { ClickWell(*w, second); }},
      {"kernel width", [&] { KeyIn(*w, "ed_sptsdfw", "2"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QApplication::processEvents();
    const QImage before = Grab(box1);
    QImage during;
    {
      HeldCompletions held;
      c.act();
      ASSERT_GT(workers.RunningWorkers, 0);
      QApplication::processEvents();
      during = Grab(box1);
      SaveGrab(w.get(), (std::string("spectra_held_") + c.name + ".png").c_str());
    }
    WaitForWorkers();
    QApplication::processEvents();
    const QImage after = Grab(box1);
    EXPECT_GT(SpectrumPixels(before), 100);
    EXPECT_EQ(SpectrumPixels(during), 0);
    EXPECT_GT(SpectrumPixels(after), 100);
    EXPECT_TRUE(SameAxes(during, after, 1, false));
  }
}

// A drag over the plate's full panel (a zoom rectangle) and one of the
// scroll bar's slider, each begun while the spectra of a new kernel width
// still run (held): the press lets them end and shows them, so that no move
// of the drag waits for them.
TEST_F(CommandsBesideWorkersWindowTest, ADragWhileTheSpectraRunWaitsForThemAtItsPress) {
  auto w = StartWindow(prompts_);
  ASSERT_NO_FATAL_FAILURE(OpenPlate(*w));
  const auto [well, spikes] = BusiestWell();
  ASSERT_GT(spikes, 100);
  ASSERT_NO_FATAL_FAILURE(ShowSpectraOf(*w, well));
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);  // the slider takes 75 % of its bar
  WaitForWorkers();
  QApplication::processEvents();
  struct Case {
    const char* name;
    const char* width;  // s, a kernel width other than the one before
    QWidget* target;
    QPoint from, to;
  };
  QWidget* full = w->pan_full->box();
  const PanelCoords& p = Panel(kFullPanel);
  QScrollBar* bar = w->scroll_full;
  const Case cases[] = {
      {"slider", "2", bar, QPoint(bar->width() * 3 / 10, bar->height() / 2),
       QPoint(bar->width() * 4 / 10, bar->height() / 2)},
      {"zoom rectangle", "1", full,
       QPoint(static_cast<int>(p.LeftMargin + 0.2f * p.PlotWidth),
              static_cast<int>(p.TopMargin + 5)),
       QPoint(static_cast<int>(p.LeftMargin + 0.6f * p.PlotWidth),
              static_cast<int>(p.TopMargin + p.PlotHeight - 5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldCompletions held;
    KeyIn(*w, "ed_sptsdfw", c.width);
    ASSERT_GT(workers.RunningWorkers, 0);
    QTest::mousePress(c.target, Qt::LeftButton, {}, c.from);
    EXPECT_EQ(workers.RunningWorkers, 0);
    QApplication::processEvents();
    EXPECT_GT(SpectrumPixels(Grab(w->pan_pbox[1]->box())), 100);
    MoveHeld(c.target, QPointF(c.to));
    QTest::mouseRelease(c.target, Qt::LeftButton, {}, c.to);
  }
  EXPECT_GT(bar->value(), 0);  // the slider moved
  EXPECT_EQ(panels.SpTZoomRectOn, 1);
}

// A zoom rectangle drawn over the plate's full panel while box 1 shows the
// Fourier amplitudes of the well (a spike density every 4 ms): no move of
// the drag waits for spectra or starts any (the workers' completions are
// held, so spectra started would still run; spectra computed on the GUI
// thread would change the amplitudes); the release computes them once, on
// workers for the wide window, and box 1 and its status line then show
// the spectra of the window, as choosing "Fourier-amplitude from SDF" again
// for that window shows them. Pictures plate_drag_*.png.
TEST_F(CommandsBesideWorkersWindowTest, APlateDragLeavesTheSpectraToItsRelease) {
  auto w = StartWindow(prompts_);
  ASSERT_NO_FATAL_FAILURE(OpenPlate(*w));
  const auto [well, spikes] = BusiestWell();
  ASSERT_GT(spikes, 100);
  ASSERT_NO_FATAL_FAILURE(ShowSpectraOf(*w, well));
  WaitForWorkers();
  QApplication::processEvents();
  QWidget* full = w->pan_full->box();
  QWidget* box1 = w->pan_pbox[1]->box();
  QLabel* status = w->plotBoxes->status(1);
  const int E = rec.ElectrodesInUse;
  ASSERT_GT(E, 0);
  const auto rows = [E] {
    return std::vector<float>(&mua.MUASpectra[0][0], &mua.MUASpectra[0][0] + E * 401);
  };
  struct Case {
    const char* name;
    float from, to;  // parts of the plot width
    bool onWorkers;  // the release computes the spectra on workers
  };
  const Case cases[] = {{"narrow", 0.3f, 0.7f, false}, {"wide", 0.1f, 0.8f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PanelCoords& p = Panel(kFullPanel);
    const auto at = [&p](float fx, float fy) {
      return QPoint(static_cast<int>(p.LeftMargin + fx * p.PlotWidth),
                    static_cast<int>(p.TopMargin + fy * p.PlotHeight));
    };
    {
      HeldCompletions held;
      QTest::mousePress(full, Qt::LeftButton, {}, at(c.from, 0.05f));
      const std::vector<float> before = rows();
      for (int k = 1; k <= 4; ++k) {
        MoveHeld(full, QPointF(at(c.from + (c.to - c.from) * k / 4, 0.95f)));
        EXPECT_EQ(workers.RunningWorkers, 0) << "move " << k;
        EXPECT_TRUE(rows() == before) << "move " << k;
      }
      QApplication::processEvents();
      SaveGrab(w.get(), (std::string("plate_drag_moved_") + c.name + ".png").c_str());
      QTest::mouseRelease(full, Qt::LeftButton, {}, at(c.to, 0.95f));
      ASSERT_EQ(panels.SpTZoomRectOn, 1);
      EXPECT_EQ(workers.RunningWorkers > 0, c.onWorkers);
    }
    WaitForWorkers();
    QApplication::processEvents();
    const std::vector<float> released = rows();
    const QImage releasedBox = Grab(box1);
    const QString releasedStatus = status->text();
    SaveGrab(w.get(), (std::string("plate_drag_released_") + c.name + ".png").c_str());
    // The same window without a drag: the plot chosen again.
    QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
    ClickItem(w->plotBoxes->menu(PlotMenu::SpT), "Fourier-amplitude from SDF");
    WaitForWorkers();
    QApplication::processEvents();
    EXPECT_TRUE(released == rows());
    EXPECT_GT(SpectrumPixels(releasedBox), 100);
    EXPECT_EQ(releasedBox, Grab(box1));
    EXPECT_EQ(releasedStatus.toStdString(), status->text().toStdString());
  }
}

}  // namespace
}  // namespace ovn
