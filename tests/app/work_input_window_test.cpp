// Clicks, keys and the close that come while an open, a settings commit or
// a well's run is still at work: the work ends on the recording it began
// with, the click is dropped (it acts neither then nor afterwards), and the
// close comes when the work has returned. Each click is queued to the window
// as the platform delivers a person's click, at the moment the work is under
// way.
#include <gtest/gtest.h>
#include <sched.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/held_completions.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/user_input.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class WorkInputWindowTest : public apptest::StrictWindowTest {
 protected:
  void TearDown() override {
    WaitForWorkers();
    QApplication::processEvents();
    WindowTest::TearDown();
  }
  // A left click in the middle of `target`, queued to its window as the
  // platform delivers it: handled when events are next processed. (Its own
  // mouse: the events of a device share its pointer's position, and the
  // test's other clicks must not move the queued one.)
  static void QueueClick(QWidget* target) {
    static QPointingDevice mouse("queued mouse", 4242, QInputDevice::DeviceType::Mouse,
                                 QPointingDevice::PointerType::Generic,
                                 QInputDevice::Capability::Position, 1, 3);
    QWidget* top = target->window();
    const QPointF at = target->mapTo(top, QPointF(target->width() / 2.0, target->height() / 2.0));
    for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(
          top->windowHandle(),
          new QMouseEvent(t, at, at, top->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier, &mouse));
  }
  // The program's process on one processor of the machine, until the end
  // of the scope: the window started meanwhile fits the minis on its own
  // thread, within the run.
  class OneProcessor {
   public:
    OneProcessor() {
      sched_getaffinity(0, sizeof saved_, &saved_);
      cpu_set_t one;
      CPU_ZERO(&one);
      for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved_)) {
          CPU_SET(c, &one);
          break;
        }
      sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof saved_, &saved_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

   private:
    cpu_set_t saved_;
  };
  // Everything left to do, done.
  static void Settle() {
    for (int k = 0; k < 3; ++k) {
      WaitForWorkers();
      QApplication::processEvents();
    }
  }
  std::string Evaluation(Tmainform& w) { return w.memo_evaluation->toPlainText().toStdString(); }
  // `file` opened through the Open button, everything left to do done: the
  // evaluation shown.
  std::string OpenAndSettle(Tmainform& w, const fs::path& file) {
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    Settle();
    return Evaluation(w);
  }
  std::string Caption(Tmainform& w) { return w.windowTitle().toStdString(); }
};

// The file dialog and the refusal box of an open are the program's own
// here. The close of the window is asked by the window manager (the title
// bar's button) while the file dialog is still up, as the box comes up
// (queued before it is shown) or while the box is up; a window blocked by a
// modal dialog or box would never get it. Before that, a close released the
// stores under the open and hid the window while the box was still shown,
// so that its OK left no window and the program running.
enum class CloseAsked { WhileTheFileDialogIsUp, AsTheBoxComesUp, WhileTheBoxIsUp };

class RefusalBoxPrompts : public apptest::ScriptedPrompts {
 public:
  explicit RefusalBoxPrompts(CloseAsked when) : when_(when) {}
  std::optional<std::string> ChooseFile(QWidget* parent, const std::string& folder,
                                        const std::vector<FilterEntry>& filters,
                                        int selected) override {
    ScriptedPrompts::ChooseFile(parent, folder, filters, selected);
    if (when_ == CloseAsked::AsTheBoxComesUp) {
      apptest::UserClose(parent->window(), apptest::Delivery::Queued);
      return next;
    }
    // The dialog shown: the close asked while it is up, then the recording
    // chosen in it.
    QTimer::singleShot(0, parent, [this, parent] { WhileTheDialogIsUp(parent); });
    return QtPrompts().ChooseFile(parent, folder, filters, selected);
  }
  void Warn(QWidget* parent, const std::string& text) override {
    ScriptedPrompts::Warn(parent, text);
    ShowPlainWarning(parent, text);
  }

 private:
  void WhileTheDialogIsUp(QWidget* parent) {
    QFileDialog* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) dialog = d;
    if (!dialog) {
      QTimer::singleShot(0, parent, [this, parent] { WhileTheDialogIsUp(parent); });
      return;
    }
    if (when_ == CloseAsked::WhileTheFileDialogIsUp) apptest::UserClose(parent->window());
    dialog->selectFile(QString::fromStdString(*next));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    apptest::UserClick(buttons->button(QDialogButtonBox::Open));
  }
  CloseAsked when_;
};

TEST_F(WorkInputWindowTest, ACloseAskedDuringAnOpenEndsTheProgramAfterItsRefusalBoxsOk) {
  const fs::path dir = RecordingsFolder("close_refusal_", {"File_axon_1.abf"});
  const std::pair<CloseAsked, const char*> cases[] = {
      {CloseAsked::WhileTheFileDialogIsUp, "asked while the file dialog is up"},
      {CloseAsked::AsTheBoxComesUp, "asked as the box comes up"},
      {CloseAsked::WhileTheBoxIsUp, "asked while the box is up"},
  };
  for (const auto& [when, name] : cases) {
    SCOPED_TRACE(name);
    RefusalBoxPrompts prompts(when);
    auto w = StartWindow(prompts);
    ClickTab(*w, 0);
    int lastWindowClosed = 0;
    QMetaObject::Connection counted =
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++lastWindowClosed; });
    const fs::path ini = dataHome_ / "Ovantrellium" / "Ovantrellium.ini";
    fs::remove(ini);
    bool closedUnderTheBox = false, boxShown = false;
    // Once the box is up: the close (unless asked before), then its OK.
    auto whileTheBoxIsUp = std::make_shared<std::function<void()>>();
    *whileTheBoxIsUp = [&, again = std::weak_ptr(whileTheBoxIsUp)] {
      QMessageBox* box = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible()) box = b;
      if (!box) {
        QTimer::singleShot(0, w.get(), *again.lock());
        return;
      }
      boxShown = true;
      if (when == CloseAsked::WhileTheBoxIsUp) apptest::UserClose(w.get());
      closedUnderTheBox = !w->isVisible();
      apptest::UserClick(box->button(QMessageBox::Ok));
    };
    // As the program runs: in the event loop, which the last window's
    // close ends.
    QObject loop;  // the fallback's end ends with it
    QTimer::singleShot(0, w.get(), [&] {
      QTimer::singleShot(0, w.get(), *whileTheBoxIsUp);
      prompts.next = (dir / "File_axon_1.abf").string();  // gap-free: refused by I-V
      apptest::UserClick(w->but_fileopen);
      // Ends it in any case, once what the click left is handled.
      QTimer::singleShot(
          0, &loop, [&loop] { QTimer::singleShot(0, &loop, [] { QCoreApplication::exit(2); }); });
    });
    const int code = QCoreApplication::exec();
    QObject::disconnect(counted);
    EXPECT_TRUE(boxShown);
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_NE(prompts.warnings[0].find("Gap Free"), std::string::npos) << prompts.warnings[0];
    EXPECT_FALSE(closedUnderTheBox);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(lastWindowClosed, 1);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::is_regular_file(ini));
  }
}

// "->" twice in quick succession in the mEPSC task: the second click comes
// while the first one's recording is still being shown. It is dropped: the
// first step's recording stays, with its own evaluation.
TEST_F(WorkInputWindowTest, ASecondNextClickedWhileTheFirstOneOpensIsDropped) {
  const fs::path dir = RecordingsFolder("two_next_", {"2020_07_29_0062.abf", "File_axon_1.abf"});
  OneProcessor one;
  auto w = StartWindow(prompts_);
  ASSERT_EQ(workers.CPUCount, 1);
  ClickTab(*w, 1);
  const auto open = [&](const char* name) { return OpenAndSettle(*w, dir / name); };
  const std::string first = open("2020_07_29_0062.abf");
  const std::string second = open("File_axon_1.abf");
  ASSERT_NE(first, second);
  open("2020_07_29_0062.abf");
  ASSERT_TRUE(w->but_filenext->isEnabled());
  QueueClick(w->but_filenext);
  QTest::mouseClick(w->but_filenext, Qt::LeftButton);
  EXPECT_NE(Caption(*w).find("File_axon_1.abf"), std::string::npos) << Caption(*w);
  EXPECT_EQ(Evaluation(*w), second);
  Settle();
  EXPECT_NE(Caption(*w).find("File_axon_1.abf"), std::string::npos) << Caption(*w);
  EXPECT_EQ(Evaluation(*w), second);
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

// A rise time typed for one recording and committed with Return, and an
// Open clicked while the commit's analysis runs: the click is dropped (no
// open dialog), the rise time is the recording's own, and its settings file
// holds it once another recording is opened.
TEST_F(WorkInputWindowTest, AnOpenClickedWhileAnEditCommitsIsDropped) {
  const fs::path dir = RecordingsFolder("commit_open_", {"2020_07_29_0062.abf", "File_axon_1.abf"});
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  const auto open = [&](const char* name) { return OpenAndSettle(*w, dir / name); };
  const std::string second = open("File_axon_1.abf");
  const std::string first = open("2020_07_29_0062.abf");
  ASSERT_NE(first, second);
  auto* rise = w->findChild<QLineEdit*>("ed_maxmepscrisetime");
  ASSERT_NE(rise, nullptr);
  ASSERT_NE(rise->text().toStdString(), "3.00");
  QTest::mouseClick(rise, Qt::LeftButton);
  QTest::keyClick(rise, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(rise, "3");
  const size_t dialogs = prompts_.filters.size();
  prompts_.next = (dir / "File_axon_1.abf").string();
  QueueClick(w->but_fileopen);
  QTest::keyClick(rise, Qt::Key_Return);
  Settle();
  EXPECT_EQ(prompts_.filters.size(), dialogs) << "the open dialog was shown";
  EXPECT_NE(Caption(*w).find("2020_07_29_0062.abf"), std::string::npos) << Caption(*w);
  EXPECT_EQ(rise->text().toStdString(), "3.00");
  const fs::path data = dataHome_ / "Ovantrellium" / "Data mEPSC";
  EXPECT_EQ(open("File_axon_1.abf"), second);
  const std::string stored = ReadAll(data / "2020_07_29_0062.abf.DAT");
  EXPECT_NE(stored.find("MMaxRiseTime=3.00"), std::string::npos) << stored.substr(0, 600);
  EXPECT_FALSE(fs::exists(data / "File_axon_1.abf.DAT"));
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

// A well clicked on the plate map while the spectra of the well before are
// still computed: its run waits for them. An Open clicked meanwhile is
// dropped: the plate stays in view with the well clicked, and the spike
// train opened afterwards gives the row of a clean open.
TEST_F(WorkInputWindowTest, AnOpenClickedDuringAWaitingWellRunIsDropped) {
  const fs::path dir = RecordingsFolder("well_open_", {"plate1_DIV3_spike_list.csv"});
  {  // 30 bursts of 10 spikes, 2 s apart, and 5 lone spikes between them
    std::ofstream out(dir / "train.asc", std::ios::binary);
    for (int b = 0; b < 30; ++b) {
      for (int k = 0; k < 10; ++k) out << 1.0 + 2.0 * b + 0.01 * k << "\r\n";
      if (b % 6 == 0) out << 2.0 + 2.0 * b << "\r\n";
    }
  }
  const std::string train = (dir / "train.asc").string();
  auto w = StartWindow(prompts_);
  ClickTab(*w, 2);
  ChooseOutput(*w, 1);
  OpenAndSettle(*w, train);
  Send(*w);
  OpenAndSettle(*w, dir / "plate1_DIV3_spike_list.csv");
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  // Spike densities at 1 ms and their spectra in box 1: the spectra of a
  // well run on workers.
  Type(*w, "ed_sptsdfdt", "1");
  QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
  ClickItem(w->plotBoxes->menu(PlotMenu::SpT), "Fourier-amplitude from SDF");
  Settle();
  const int busiest = BusiestWell().first;
  const size_t dialogs = prompts_.filters.size();
  {
    HeldCompletions held;  // the spectra end only when the next well's run waits
    ClickWell(*w, BusiestWell(busiest + 1).first);
    ASSERT_GT(workers.RunningWorkers, 0);  // the spectra of that well
    prompts_.next = train;
    QueueClick(w->but_fileopen);
    ClickWell(*w, busiest);
  }
  Settle();
  EXPECT_EQ(prompts_.filters.size(), dialogs) << "the open dialog was shown";
  EXPECT_EQ(cfg.MultiUnitMode, 1);
  EXPECT_EQ(rec.CurrentWell, busiest);
  EXPECT_NE(Caption(*w).find("plate1_DIV3_spike_list.csv"), std::string::npos) << Caption(*w);
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  Settle();
  ASSERT_NE(Caption(*w).find("train.asc"), std::string::npos) << Caption(*w);
  Send(*w);
  const auto rows = apptest::CsvRows(dir / "OVn_Params_SpT.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
}

}  // namespace
}  // namespace ovn
