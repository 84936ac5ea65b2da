// Commands clicked while the work an open or a setting started still runs on
// workers (the fits of a minute of minis, the spectra of a well): each gives
// what the same command gives once that work has ended, in every column.
// The workers' completions are held until something waits for them, as on a
// busy machine where the click comes before the last worker has reported:
// a command that does not wait reads the state of the work before.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_spectra.h"
#include "app/held_completions.h"
#include "app/main_window.h"
#include "app/window_snapshot.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "plots/plot_menus.h"
#include "support/mini_abf.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

constexpr int kMepscTab = 1;
constexpr int kSpTTab = 2;

class CommandsBesideWorkersWindowTest : public apptest::FreshStartTest {
 protected:
  void SetUp() override {
    FreshStartTest::SetUp();
    cpus_ = workers.CPUCount;
    folder_ = fs::path(OVN_TEST_WORK) / ("recordings-" + TestName());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    WaitForWorkers();
    SetCPUCount(cpus_);
    FreshStartTest::TearDown();
  }
  static std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // The window on the mini tab, "Results saved into:" CSV, on a machine of
  // two CPUs (a minute of minis is fitted on two workers).
  std::unique_ptr<Tmainform> MiniWindow() {
    auto w = StartWindow(prompts_);
    SetCPUCount(2);
    ClickTab(*w, kMepscTab);
    ChooseOutput(*w, 1);
    return w;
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

  int32_t cpus_ = 1;
  fs::path folder_;
};

// The fits of the recording opened before are done and sent; the next one
// is opened and Send clicked while its own fits still run: the row holds its
// finished fits (their count and time constants), as the Send after them.
TEST_F(CommandsBesideWorkersWindowTest, SendWhileTheFitsRunWritesTheFinishedFits) {
  const fs::path a = testing::SaveMiniABF(folder_ / "minis_a.abf", 0.004, 41);
  const fs::path b = testing::SaveMiniABF(folder_ / "minis_b.abf", 0.008, 42);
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
  const std::vector<Row> rows = apptest::CsvRows(folder_ / "OVn_Params_mEPSC.csv", &header);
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
  const fs::path a = testing::SaveMiniABF(folder_ / "minis_a.abf", 0.004, 41);
  const fs::path b = testing::SaveMiniABF(folder_ / "minis_b.abf", 0.008, 42);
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
  const std::vector<Row> rows = apptest::CsvRows(folder_ / "OVn_Params_mEPSC.csv", &header);
  ASSERT_EQ(rows.size(), 2u);
  ExpectSameRow(rows[0], rows[1], header);
}

// The kernel width of the spike density changed from 1 to 2 s while box 1
// shows the spectra of a well: "Export plot data" clicked while they are
// computed on workers writes the new spectra, frequencies and amplitudes
// alike, as the export after them.
TEST_F(CommandsBesideWorkersWindowTest, ExportPlotDataWhileTheSpectraRunWritesTheNewSpectra) {
  auto w = StartWindow(prompts_);
  SetCPUCount(2);
  OpenInTab(*w, kSpTTab, "plate1_DIV3_spike_list.csv");
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  WaitForMUAWorkers();
  const auto [well, spikes] = BusiestWell();
  ASSERT_GT(spikes, 100);
  ClickWell(*w, well);
  WaitForMUAWorkers();
  // A spike density every 4 ms: the spectra of the well (over 14,000 bins
  // of 16 electrodes) are computed on workers.
  Type(*w, "ed_sptsdfdt", "4");
  QMenu* menu = w->plotBoxes->menu(PlotMenu::SpT);
  QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
  ClickItem(menu, "Fourier-amplitude from SDF");
  ASSERT_EQ(CurrentPlotCode(1), kPlotSDFSpectrum);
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

}  // namespace
}  // namespace ovn
