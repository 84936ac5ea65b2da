// Clicks and keys made while the window's work runs (a batch run, a worker's
// completion, the wait of a close for the workers) are dropped: none of them
// acts then or afterwards, against a window the user no longer sees. The
// close gets through, whichever way it is asked, and comes once the work
// has returned. The workers' completions are
// held, so the input lands while the work is certain to run; it comes
// through the window system as a person's does.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "app/held_completions.h"
#include "app/main_window.h"
#include "app/user_input.h"
#include "app/window_snapshot.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "results/results_test_util.h"
#include "shell/layout.h"
#include "support/mini_abf.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using apptest::Delivery;
using apptest::UserClick;
using apptest::UserClickItem;
using apptest::UserClose;
using apptest::UserOpenMenu;

constexpr int kMepscTab = 1;

class DroppedInputWindowTest : public apptest::MadeRecordingsTest {
 protected:
  // Made recordings of 40 s of minis (about 1,000 events: fitted on
  // workers), minis_a.abf, minis_b.abf, ... in `dir`.
  static std::vector<fs::path> Minis(const fs::path& dir, int count) {
    fs::create_directories(dir);
    std::vector<fs::path> files;
    for (int k = 0; k < count; ++k)
      files.push_back(testing::SaveMiniABF(dir / (std::string("minis_") + char('a' + k) + ".abf"),
                                           0.004 + 0.001 * k, 41 + k, 40));
    return files;
  }
  // A fresh start of the program on the mini tab of a machine of two CPUs,
  // "Results saved into:" `output` (0 workbook, 1 CSV).
  std::unique_ptr<Tmainform> MiniWindow(int output) {
    StartAfresh();
    prompts_ = apptest::ScriptedPrompts{};
    auto w = StartWindow(prompts_);
    SetCPUCount(2);
    ClickTab(*w, kMepscTab);
    ChooseOutput(*w, output);
    return w;
  }
  // Open clicked with `file` chosen; returns as the click does, with the
  // fits it started still running.
  void ClickOpen(Tmainform& w, const fs::path& file) {
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    prompts_.next.reset();
    ASSERT_EQ(rec.DataLoaded, 1);
    ASSERT_GT(workers.RunningWorkers, 0);
  }
  // The same, once the work it started has ended.
  void OpenAndSettle(Tmainform& w, const fs::path& file) {
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    prompts_.next.reset();
    ASSERT_EQ(rec.DataLoaded, 1);
    WaitForWorkers();
    QApplication::processEvents();
  }
  // `file` opened, its fits done, and Send clicked: the table of its folder
  // holds its one row.
  void OpenAndSendOneRow(Tmainform& w, const fs::path& file) {
    OpenAndSettle(w, file);
    QTest::mouseClick(w.but_saveres, Qt::LeftButton);
    ASSERT_EQ(apptest::CsvRows(file.parent_path() / "OVn_Params_mEPSC.csv").size(), 1u);
  }
  static QMenu* MenuOf(QAction* item) { return qobject_cast<QMenu*>(item->parent()); }
  static std::string Caption(const Tmainform& w) { return w.windowTitle().toStdString(); }
  // The batch list of `files`, all of the mini task.
  void WriteBatchList(const std::vector<fs::path>& files) {
    std::string list = "** Ovantrellium 23.9.01\r\n";
    for (const fs::path& f : files) list += " 2 2020-03-02 10:00:00 " + f.string() + "\r\n";
    std::ofstream(dataHome_ / "Ovantrellium" / "Ovantrellium.flst", std::ios::binary) << list;
  }
  // "Run batch analysis" chosen from its menu; returns when the run has.
  static void RunBatch(Tmainform& w) {
    UserOpenMenu(w.menuBar(), MenuOf(w.m_runbatch));
    UserClickItem(MenuOf(w.m_runbatch), w.m_runbatch);
  }
  // The file names of the parameter rows of the only workbook in `dir`.
  static std::vector<std::string> WorkbookNames(const fs::path& dir) {
    std::vector<std::string> names;
    fs::path book;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".xlsx") book = e.path();
    testutil::XlsxBook read;
    EXPECT_TRUE(testutil::ReadXlsx(book, read)) << book;
    for (const auto& [sheet, cells] : read.sheets)
      for (const auto& [at, cell] : cells)
        if (at.first >= 5 && at.second == 1 && !cell.value.empty()) names.push_back(cell.value);
    return names;
  }
  // Runs the program's event loop, `act` called from it, until the last
  // window's close ends it; false when something else did (the loop is
  // ended anyway once `act` has returned and the events it left are
  // handled).
  static bool LastWindowCloseEndsTheProgram(const std::function<void()>& act) {
    int closes = 0;
    const QMetaObject::Connection counted =
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++closes; });
    QObject loop;  // the fallback's end ends with it
    QTimer::singleShot(0, &loop, [&] {
      act();
      ExitLater(&loop, 5);
    });
    const int code = QCoreApplication::exec();
    QObject::disconnect(counted);
    return code == 0 && closes == 1;
  }
  // Ends the event loop with code 2 once the events posted now, and those
  // they post in turn `hops` deep, are handled (the quit of the last
  // window's close comes a little after it), unless `context` has gone.
  static void ExitLater(QObject* context, int hops) {
    QTimer::singleShot(0, context, [context, hops] {
      if (hops > 0)
        ExitLater(context, hops - 1);
      else
        QCoreApplication::exit(2);
    });
  }
  // Calls `act` once from a pump of the window's work, when `now` holds.
  class DuringWork {
   public:
    DuringWork(std::function<bool()> now, std::function<void()> act)
        : now_(std::move(now)), act_(std::move(act)) {
      timer_.setInterval(0);
      QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (done_ || !now_()) return;
        done_ = true;
        busy_ = QApplication::overrideCursor() &&
                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        act_();
      });
      timer_.start();
    }
    bool done() const { return done_; }
    // The pointer showed the busy cursor when `act` ran.
    bool busy() const { return busy_; }

   private:
    std::function<bool()> now_;
    std::function<void()> act_;
    QTimer timer_;
    bool done_ = false, busy_ = false;
  };
};

// A batch run of five recordings into the workbook, with a click made while
// it fits the third recording: the workbook holds the five rows of
// the run, the task, the recording in view and the open dialog are as
// without the click.
TEST_F(DroppedInputWindowTest, AClickDuringABatchRunIsNeverActedOn) {
  struct Case {
    const char* name;
    int clicks;
    std::function<void(Tmainform&)> click;
  };
  const Case cases[] = {
      {"Send", 3, [](Tmainform& w) { UserClick(w.but_saveres); }},
      {"Del", 1, [](Tmainform& w) { UserClick(w.but_delrow); }},
      {"the greyed I-V tab", 1,
       [](Tmainform& w) {
         QTabBar* bar = w.tab_settings->tabBar();
         UserClick(bar, bar->tabRect(0).center());
       }},
      {"Open", 1, [](Tmainform& w) { UserClick(w.but_fileopen); }},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = folder_ / std::to_string(k++);
    const std::vector<fs::path> files = Minis(dir, 5);
    auto w = MiniWindow(0);
    WriteBatchList(files);
    int made = 0;
    bool busy = true;
    // The run's third recording, its fits running: they are held until
    // every click of the case is made, whatever the machine's speed.
    const auto third = [&] {
      return cfg.BatchRunning && Caption(*w).find("minis_c") != std::string::npos;
    };
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
      if (made == c.clicks || !third() || workers.RunningWorkers == 0) return;
      busy = busy && QApplication::overrideCursor() &&
             QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      ++made;
      c.click(*w);
    });
    {
      HeldCompletions held([&] { return made < c.clicks && third(); });
      clicker.start();
      RunBatch(*w);
      clicker.stop();
    }
    for (int round = 0; round < 3; ++round) {
      QApplication::processEvents();
      WaitForWorkers();
    }
    EXPECT_EQ(made, c.clicks);
    EXPECT_TRUE(busy) << "no busy cursor while the run waits for its fits";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(w->tab_settings->currentIndex(), kMepscTab);
    EXPECT_EQ(rec.DataLoaded, 1);
    EXPECT_NE(Caption(*w).find("minis_e.abf"), std::string::npos) << Caption(*w);
    EXPECT_TRUE(prompts_.filters.empty()) << "the open dialog was shown";
    EXPECT_EQ(WorkbookNames(dir),
              (std::vector<std::string>{"minis_a.abf", "minis_b.abf", "minis_c.abf", "minis_d.abf",
                                        "minis_e.abf"}));
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    if (k == 1) SaveGrab(w.get(), "dropped_input_after_batch.png");
  }
}

// The window is closed while the fits of its recording run: the close waits
// for them, and a click made meanwhile on Open, "->" or Send never acts,
// neither then nor after the window has gone (no open dialog, no open of the
// next file, no row); the last window's close ends the program.
TEST_F(DroppedInputWindowTest, AClickDuringTheClosesWaitNeverActsAfterTheWindowHasGone) {
  struct Case {
    const char* name;
    std::function<QWidget*(Tmainform&)> button;
  };
  const Case cases[] = {
      {"Open", [](Tmainform& w) { return w.but_fileopen; }},
      {"->", [](Tmainform& w) { return w.but_filenext; }},
      {"Send", [](Tmainform& w) { return w.but_saveres; }},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = folder_ / std::to_string(k++);
    const std::vector<fs::path> files = Minis(dir, 2);
    auto w = MiniWindow(1);
    ASSERT_NO_FATAL_FAILURE(OpenAndSendOneRow(*w, files[0]));
    const fs::path table = dir / "OVn_Params_mEPSC.csv";
    ASSERT_TRUE(w->but_filenext->isEnabled());
    bool ended = false;
    size_t dialogs = 0;
    {
      HeldCompletions held;
      ClickOpen(*w, files[1]);
      dialogs = prompts_.filters.size();
      const std::string caption = Caption(*w);
      bool closing = false;
      DuringWork click([&] { return closing && workers.RunningWorkers > 0; },
                       [&] { UserClick(c.button(*w)); });
      ended = LastWindowCloseEndsTheProgram([&] {
        closing = true;
        UserClose(w.get());
        ASSERT_TRUE(click.done());
        EXPECT_TRUE(click.busy()) << "no busy cursor while the close waits";
      });
      EXPECT_EQ(Caption(*w), caption);
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(prompts_.filters.size(), dialogs) << "the open dialog was shown";
    EXPECT_EQ(apptest::CsvRows(table).size(), 1u);
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  }
}

// Send clicked while a fit completion is handled, then the close asked by
// the close button or by File -> Exit of the File menu left open: both
// closes come once the completion has returned, the Send never acts, and
// the program ends.
TEST_F(DroppedInputWindowTest, ASendThenACloseClosesOnceTheWorkHasReturnedEitherWay) {
  const bool byExit[] = {false, true};
  int k = 0;
  for (const bool exit : byExit) {
    SCOPED_TRACE(exit ? "File -> Exit" : "the close button");
    const fs::path dir = folder_ / std::to_string(k++);
    const std::vector<fs::path> files = Minis(dir, 2);
    auto w = MiniWindow(1);
    ASSERT_NO_FATAL_FAILURE(OpenAndSendOneRow(*w, files[0]));
    const fs::path table = dir / "OVn_Params_mEPSC.csv";
    QMenu* file = MenuOf(w->m_exit);
    bool ended = false;
    {
      HeldCompletions held;
      ClickOpen(*w, files[1]);
      if (exit) UserOpenMenu(w->menuBar(), file);
      ASSERT_EQ(file->isVisible(), exit);
      DuringWork input([&] { return held.Running() && workers.RunningWorkers == 0; },
                       [&] {
                         UserClick(w->but_saveres);
                         if (exit)
                           UserClickItem(file, w->m_exit);
                         else
                           UserClose(w.get());
                       });
      ended = LastWindowCloseEndsTheProgram([&] {
        held.Release();
        QCoreApplication::processEvents();  // the completions
        ASSERT_TRUE(input.done());
      });
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(apptest::CsvRows(table).size(), 1u);
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  }
}

// The File menu is open when the fits' completion comes; a recent file
// clicked in it while the completion is handled opens nothing, then or
// later: the recording in view stays, and so does its row.
TEST_F(DroppedInputWindowTest, ARecentFileClickedDuringACompletionOpensNothing) {
  const std::vector<fs::path> files = Minis(folder_, 2);
  auto w = MiniWindow(1);
  OpenAndSettle(*w, files[1]);
  {
    HeldCompletions held;
    ClickOpen(*w, files[0]);
    QMenu* file = MenuOf(w->m_exit);
    UserOpenMenu(w->menuBar(), file);
    ASSERT_TRUE(file->isVisible());
    ASSERT_TRUE(w->m_open[2]->isVisible());
    ASSERT_NE(w->m_open[2]->text().toStdString().find("minis_b.abf"), std::string::npos);
    DuringWork click([&] { return held.Running() && workers.RunningWorkers == 0; },
                     [&] { UserClickItem(file, w->m_open[2]); });
    held.Release();
    QCoreApplication::processEvents();  // the completions
    ASSERT_TRUE(click.done());
    EXPECT_TRUE(click.busy());
    file->hide();
  }
  for (int round = 0; round < 3; ++round) {
    QApplication::processEvents();
    WaitForWorkers();
  }
  EXPECT_NE(Caption(*w).find("minis_a.abf"), std::string::npos) << Caption(*w);
  Send(*w);
  const std::vector<std::vector<std::string>> rows =
      apptest::CsvRows(folder_ / "OVn_Params_mEPSC.csv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].front(), "minis_a.abf");
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

// A cursor of the zoom panel pressed while a re-run's fits run: the press
// waits for the fits, and the button let go during that wait ends the drag
// once the press has returned; the pointer moved on over the panel with no
// button held moves the cursor no more.
TEST_F(DroppedInputWindowTest, ACursorLetGoWhileItsPressWaitsForTheFitsEndsTheDrag) {
  const std::vector<fs::path> files = Minis(folder_, 1);
  auto w = MiniWindow(1);
  OpenAndSettle(*w, files[0]);
  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p = Panel(kZoomPanel);
  const auto at = [&](double f) {
    return QPoint(static_cast<int>(std::lround(p.LeftMargin + f * p.PlotWidth)),
                  static_cast<int>(p.TopMargin + 0.5 * p.PlotHeight));
  };
  QTest::mouseClick(zoom, Qt::RightButton, {}, at(0.5));
  ClickItem(w->popup_zoommepsc, "Show cursors");
  ASSERT_EQ(cfg.MEPSCCursorsOn, 1);
  const QPoint second(static_cast<int>(std::lround(XPx(p, panels.CursorSample[1]))), at(0).y());
  {
    HeldCompletions held;
    // "Max. mEPSC decay" 16 and Return: the fits run again.
    auto* decay = w->findChild<QLineEdit*>("ed_maxmepscdecaytime");
    ASSERT_NE(decay, nullptr);
    QTest::mouseClick(decay, Qt::LeftButton);
    QTest::keyClick(decay, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(decay, "16");
    QTest::keyClick(decay, Qt::Key_Return);
    ASSERT_GT(workers.RunningWorkers, 0);
    // Let go while the press waits (the busy cursor shows that it does).
    DuringWork release(
        [&] {
          return workers.RunningWorkers > 0 && QApplication::overrideCursor() &&
                 QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        },
        [&] { apptest::UserRelease(zoom, second); });
    apptest::UserPress(zoom, second);
    ASSERT_TRUE(release.done());
    EXPECT_TRUE(release.busy());
  }
  QApplication::processEvents();  // the release, once the press has returned
  EXPECT_EQ(panels.Dragging, 0);
  const int32_t let = panels.CursorSample[1];
  apptest::UserHover(zoom, at(0.8));
  QApplication::processEvents();
  EXPECT_EQ(panels.CursorSample[1], let);
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

// "Add name to batch file" on and a setting typed: the left button pressed
// on Send commits the setting, whose run is at work (its fits held); the
// right button pressed on Send meanwhile is dropped, and the left one let
// go is kept. Once the run has returned, the left button's release
// completes the click: the row is sent and the recording listed, once. The
// right button's release, which comes after, is dropped as its press was,
// though it comes to Send: the batch list keeps its one line.
TEST_F(DroppedInputWindowTest, TheReleaseOfAPressDroppedDuringWorkIsDroppedToo) {
  const std::vector<fs::path> files = Minis(folder_, 1);
  auto w = MiniWindow(1);
  OpenAndSettle(*w, files[0]);
  QMenu* options = MenuOf(w->m_addtobatch);
  UserOpenMenu(w->menuBar(), options);
  UserClickItem(options, w->m_addtobatch);
  ASSERT_EQ(cfg.AddToBatch, 1);
  auto* decay = w->findChild<QLineEdit*>("ed_maxmepscdecaytime");
  ASSERT_NE(decay, nullptr);
  QTest::mouseClick(decay, Qt::LeftButton);
  QTest::keyClick(decay, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(decay, "16");
  QPushButton* send = w->but_saveres;
  const QPoint at(send->width() / 2, send->height() / 2);
  {
    HeldCompletions held;
    DuringWork meanwhile([&] { return cfg.MMaxDecayTime == 16.0f && workers.RunningWorkers > 0; },
                         [&] {
                           apptest::UserButton(send, at, Qt::RightButton, true,
                                               Qt::LeftButton | Qt::RightButton);
                           apptest::UserButton(send, at, Qt::LeftButton, false, Qt::RightButton);
                         });
    apptest::UserButton(send, at, Qt::LeftButton, true, Qt::LeftButton);
    ASSERT_TRUE(meanwhile.done());
    EXPECT_TRUE(meanwhile.busy()) << "the buttons came after the run had returned";
  }
  for (int round = 0; round < 2; ++round) {
    QApplication::processEvents();  // the left button's release, handed on
    WaitForWorkers();
  }
  EXPECT_FALSE(send->isDown());
  const fs::path list = dataHome_ / "Ovantrellium" / "Ovantrellium.flst";
  const auto lines = [&] {
    const std::string text = ReadAll(list);
    return std::count(text.begin(), text.end(), '\n');
  };
  EXPECT_EQ(apptest::CsvRows(folder_ / "OVn_Params_mEPSC.csv").size(), 1u);
  ASSERT_EQ(lines(), 2) << ReadAll(list);  // the header and the recording
  apptest::UserButton(send, at, Qt::RightButton, false, Qt::NoButton);
  QApplication::processEvents();
  EXPECT_EQ(lines(), 2) << ReadAll(list);
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

// The window made larger by the window manager while a batch run fits a
// recording: its panels take the places of the new size at once, and the
// run goes on to its end.
TEST_F(DroppedInputWindowTest, AResizeDuringABatchRunIsLaidOutAtOnce) {
  const std::vector<fs::path> files = Minis(folder_, 2);
  auto w = MiniWindow(1);
  WriteBatchList(files);
  const QRect before = w->pan_full->geometry();
  QRect during;
  DuringWork resize(
      [&] { return cfg.BatchRunning && workers.RunningWorkers > 0; },
      [&] {
        QRect g = w->windowHandle()->geometry();
        g.setSize(g.size() + QSize(200, 100));
        QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
            w->windowHandle(), g);
        during = w->pan_full->geometry();
      });
  {
    HeldCompletions held;
    RunBatch(*w);
  }
  QApplication::processEvents();
  ASSERT_TRUE(resize.done());
  const PanelRect full =
      FormResize(w->client()->width(), w->client()->height(), cfg.LayoutMode).full;
  EXPECT_GT(full.width, before.width());
  EXPECT_EQ(during, QRect(full.x, full.y, full.width, full.height));
  EXPECT_EQ(w->pan_full->geometry(), during);
  EXPECT_NE(Caption(*w).find("minis_b.abf"), std::string::npos) << Caption(*w);
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

// Manual mode, a re-run's fits running (held), and the peak marker of the
// event in view pressed, dragged 15 px to the right and let go before the
// fits are in, all of it while the press waits for them: the pointer shows
// the busy cursor while it waits, and once the fits are in the marker
// follows the drag to where it was let go, as the same drag made after the
// fits does.
TEST_F(DroppedInputWindowTest, AMarkerDraggedWhileItsPressWaitsForTheFitsFollowsOnceTheyAreIn) {
  const std::vector<fs::path> files = Minis(folder_, 1);
  auto w = MiniWindow(1);
  OpenAndSettle(*w, files[0]);
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(cfg.ManualMode, 1);
  for (int k = 0; k < 3; ++k) QTest::mouseClick(w->but_eventfwd, Qt::LeftButton);
  QWidget* zoom = w->pan_zoom->box();
  int32_t moved[2] = {0, 0};
  for (const bool during : {true, false}) {
    SCOPED_TRACE(during ? "during the fits" : "after the fits");
    {
      HeldCompletions held;
      // "Max. mEPSC decay" 16, then 17, and Return: the fits run again.
      auto* decay = w->findChild<QLineEdit*>("ed_maxmepscdecaytime");
      ASSERT_NE(decay, nullptr);
      QTest::mouseClick(decay, Qt::LeftButton);
      QTest::keyClick(decay, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(decay, during ? "16" : "17");
      QTest::keyClick(decay, Qt::Key_Return);
      ASSERT_GT(workers.RunningWorkers, 0);
      QApplication::processEvents();  // painted, the fits still held
      if (!during) {
        WaitForWorkers();
        QApplication::processEvents();
      }
      const int32_t e = panels.CurrentEvent;
      ASSERT_GE(e, view.ZoomFirstItem);
      ASSERT_LE(e, view.ZoomLastItem);
      const PanelCoords& p = Panel(kZoomPanel);
      const QPoint from(static_cast<int>(std::lround(XPx(p, ev.EventPeakPos[e]))),
                        static_cast<int>(std::lround(YPx(p, ev.EventPeakLevel[e]))));
      const int32_t peak = ev.EventPeakPos[e];
      const auto drag = [&] {
        for (int k = 1; k <= 3; ++k) apptest::UserDrag(zoom, from + QPoint(5 * k, 0));
        apptest::UserRelease(zoom, from + QPoint(15, 0));
      };
      // During the fits the pointer is dragged and let go while the press
      // waits for them (the busy cursor shows that it does).
      DuringWork wait(
          [&] {
            return during && workers.RunningWorkers > 0 && QApplication::overrideCursor() &&
                   QApplication::overrideCursor()->shape() == Qt::WaitCursor;
          },
          drag);
      apptest::UserPress(zoom, from);
      if (during) {
        EXPECT_TRUE(wait.done()) << "no busy cursor while the press waits";
      } else {
        drag();
      }
      EXPECT_EQ(workers.RunningWorkers, 0);
      QApplication::processEvents();  // what the press kept, once it has returned
      moved[during ? 0 : 1] = ev.EventPeakPos[e] - peak;
      EXPECT_GT(ev.EventPeakPos[e], peak);
    }
    EXPECT_EQ(panels.Dragging, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_NEAR(moved[0], moved[1], 1);  // the pixel of the grab, rounded
  SaveGrab(w.get(), "marker_drag_during_fits.png");
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

}  // namespace
}  // namespace ovn
