// The boxes an open raises about its recording come over the window as the
// open leaves it: the box of a store that filled names its recording and
// comes under that recording's caption, evaluation and buttons; the refusal
// of a file in a batch run comes over a window that no longer shows the
// recording before as loaded; and a batch run with a refused file in the
// middle sends every other recording once. A multi-unit Send of a well
// without spikes says why it wrote nothing. The window is driven by clicks
// and menus only; the prompts note what the window showed when each box
// came.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/held_completions.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "results/results_test_util.h"
#include "support/mea_synth.h"
#include "support/store_limit_synth.h"

namespace ovn::apptest {
namespace {

namespace fs = std::filesystem;

constexpr int kMepscTab = 1, kSpTTab = 2, kMEATab = 4;

// What the window showed when a box came.
struct SeenBox {
  std::string text, caption, evaluation;
  bool send = false, reset = false;
};

// Scripted prompts that note, for every box, what the window shows at that
// moment.
class WatchingPrompts : public ScriptedPrompts {
 public:
  void Warn(QWidget*, const std::string& text) override {
    Note(text);
    warnings.push_back(text);
  }
  void Inform(QWidget*, const std::string& text) override {
    Note(text);
    informations.push_back(text);
  }
  Tmainform* window = nullptr;
  std::vector<SeenBox> seen;

 private:
  void Note(const std::string& text) {
    SeenBox s;
    s.text = text;
    if (window) {
      s.caption = window->windowTitle().toStdString();
      s.evaluation = window->memo_evaluation->toPlainText().toStdString();
      s.send = window->but_saveres->isEnabled();
      s.reset = window->but_correset->isEnabled();
    }
    seen.push_back(s);
  }
};

class OpenBoxesWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(OVN_TEST_WORK) / (std::string("open-boxes-") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // The recordings are some MB each: gone with the test.
  void TearDown() override {
    WaitForWorkers();
    WindowTest::TearDown();
    fs::remove_all(dir_);
  }
  std::unique_ptr<Tmainform> Start() {
    auto w = StartWindow(watch_);
    watch_.window = w.get();
    return w;
  }
  // Opens `file` through the Open button in the task in view.
  void ClickOpen(Tmainform& w, const fs::path& file) {
    watch_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    WaitForWorkers();
    QApplication::processEvents();
  }
  static std::string CaptionOf(const std::string& name) {
    return std::string("Ovantrellium ") + VersionText + " * " + name;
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
  // The file names of the rows of a CSV parameter table.
  static std::vector<std::string> CsvNames(const fs::path& table) {
    std::vector<std::string> names;
    for (const auto& row : CsvRows(table)) names.push_back(row.empty() ? "" : row[0]);
    return names;
  }

  fs::path dir_;
  WatchingPrompts watch_;
};

// fault: "->" from a train that does not fill the spike store to one that
// does showed the store's box under the caption of the first ("* a.abf"),
// and the box did not name its file.
TEST_F(OpenBoxesWindowTest, TheStoreFullBoxOfTheNextFileComesOverThatFile) {
  testing::WriteTrainPastTheLimit(dir_ / "a_short.abf", 20);
  testing::WriteTrainPastTheLimit(dir_ / "b_full.abf", 600);
  auto w = Start();
  ClickTab(*w, kSpTTab);
  ClickOpen(*w, dir_ / "a_short.abf");
  ASSERT_EQ(rec.DataLoaded, 1);
  ASSERT_TRUE(watch_.seen.empty()) << watch_.seen[0].text;
  ASSERT_TRUE(w->but_filenext->isEnabled());
  QTest::mouseClick(w->but_filenext, Qt::LeftButton);
  WaitForWorkers();
  QApplication::processEvents();
  ASSERT_EQ(rec.DataLoaded, 1);
  ASSERT_EQ(watch_.seen.size(), 1u);
  const SeenBox& box = watch_.seen[0];
  const std::string words =
      "Spike detection stopped at 492.52 s of the 600.00 s recording: the spike store holds "
      "98304 spikes. Rates, parameters and evaluation cover 0 - 492.52 s.";
  EXPECT_EQ(box.text, "b_full.abf\r" + words);
  EXPECT_EQ(box.caption, CaptionOf("b_full.abf"));
  EXPECT_EQ(box.evaluation.substr(0, box.evaluation.find('\n')), "\u25A0 " + words);
  EXPECT_TRUE(box.send);
  EXPECT_TRUE(watch_.warnings.empty()) << watch_.warnings[0];
}

// fault: an MEA recording whose first electrode's trace is refused, opened
// after one that loads, showed its box under the caption, evaluation and
// Send of the recording before.
TEST_F(OpenBoxesWindowTest, TheRefusalOfAnMEAElectrodeComesOverItsOwnFile) {
  const fs::path good = testing::WriteSixteenElectrodeArray(dir_ / "good");
  const fs::path bad = dir_ / "refused16.ovnb";
  fs::rename(testing::WriteSixteenElectrodeArray(dir_ / "bad"), bad);
  {
    // Sample 100 of electrode "11" (after the 1,024-byte header) is infinite.
    std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1024 + 4 * 100);
    const float inf = std::numeric_limits<float>::infinity();
    f.write(reinterpret_cast<const char*>(&inf), sizeof inf);
  }
  auto w = Start();
  ClickTab(*w, kMEATab);
  ClickOpen(*w, good);
  ASSERT_EQ(rec.DataLoaded, 1);
  ASSERT_TRUE(watch_.seen.empty()) << watch_.seen[0].text;
  ASSERT_TRUE(w->but_saveres->isEnabled());
  ClickOpen(*w, bad);
  ASSERT_EQ(watch_.seen.size(), 1u);
  const SeenBox& box = watch_.seen[0];
  EXPECT_EQ(box.text.rfind("Error opening " + bad.filename().string() + "\r", 0), 0u) << box.text;
  EXPECT_EQ(box.caption, CaptionOf(bad.filename().string()));
  EXPECT_EQ(box.evaluation, w->memo_evaluation->toPlainText().toStdString());
  EXPECT_FALSE(box.send);
}

// fault: in a batch run over "big1, damaged.abf, big2" the refusal of
// damaged.abf came while the caption, evaluation and Send were still
// big1's, and the box of the store that filled in big2 under the caption of
// the one before. Each box now comes over the window as its open leaves it,
// and the table and the workbook hold one row of big1 and one of big2,
// whatever the fits of big1 are doing when the next file opens (their
// completions are held until something waits for them).
TEST_F(OpenBoxesWindowTest, ABatchWithARefusedFileInTheMiddleShowsEachBoxOverItsOwnFile) {
  for (int output : {1, 0}) {
    SCOPED_TRACE(output == 1 ? "CSV" : "workbook");
    const fs::path folder = dir_ / (output == 1 ? "csv" : "xlsx");
    fs::create_directories(folder);
    // Recordings of 1,700 s whose events fill the store at 1,575.36 s.
    const fs::path big1 = testing::WriteMinisPastTheLimit(folder / "big1.abf", 1700, 1420);
    const fs::path big2 = testing::WriteMinisPastTheLimit(folder / "big2.abf", 1700, 1420);
    {
      // An ABF cut in its header.
      std::ifstream in(big1, std::ios::binary);
      std::string head(300, '\0');
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      std::ofstream(folder / "damaged.abf", std::ios::binary) << head;
    }
    std::string list = "** Ovantrellium 23.9.01\r\n";
    for (const char* f : {"big1.abf", "damaged.abf", "big2.abf"})
      list += " 2 2020-03-02 10:00:00 " + (folder / f).string() + "\r\n";
    fs::create_directories(dataHome_ / "Ovantrellium");
    std::ofstream(dataHome_ / "Ovantrellium" / "Ovantrellium.flst", std::ios::binary) << list;

    watch_ = WatchingPrompts{};
    auto w = Start();
    ClickTab(*w, kMepscTab);
    ChooseOutput(*w, output);
    {
      HeldCompletions held;
      w->m_runbatch->trigger();
    }
    WaitForWorkers();
    QApplication::processEvents();

    const std::string words =
        "Detection stopped at 1575.36 s of the 1700.00 s recording: the event store holds 98304 "
        "events. Frequency, parameters and evaluation cover 0 - 1575.36 s.";
    ASSERT_EQ(watch_.seen.size(), 3u);
    // big1: its own box over big1.
    EXPECT_EQ(watch_.seen[0].text, "big1.abf\r" + words);
    EXPECT_EQ(watch_.seen[0].caption, CaptionOf("big1.abf"));
    EXPECT_TRUE(watch_.seen[0].send);
    // damaged.abf: nothing loaded, nothing of big1 shown.
    const SeenBox& refused = watch_.seen[1];
    EXPECT_EQ(refused.text.rfind("Error opening damaged.abf", 0), 0u) << refused.text;
    EXPECT_EQ(refused.caption, CaptionOf(""));
    EXPECT_EQ(refused.evaluation, "");
    EXPECT_FALSE(refused.send);
    EXPECT_FALSE(refused.reset);
    // big2: its own box over big2.
    EXPECT_EQ(watch_.seen[2].text, "big2.abf\r" + words);
    EXPECT_EQ(watch_.seen[2].caption, CaptionOf("big2.abf"));
    EXPECT_EQ(watch_.seen[2].evaluation.substr(0, watch_.seen[2].evaluation.find('\n')),
              "\u25A0 " + words);
    EXPECT_TRUE(watch_.seen[2].send);
    SaveGrab(w.get(), output == 1 ? "open_boxes_batch_csv.png" : "open_boxes_batch_xlsx.png");
    w.reset();

    const std::vector<std::string> sent = {"big1.abf", "big2.abf"};
    if (output == 1)
      EXPECT_EQ(CsvNames(folder / "OVn_Params_mEPSC.csv"), sent);
    else
      EXPECT_EQ(WorkbookNames(folder), sent);
  }
}

// fault: a multi-unit Send on a well without spikes (the plate list opens
// on its empty well 1) wrote nothing and said nothing, where the probe says
// why.
TEST_F(OpenBoxesWindowTest, AMultiUnitSendOfAWellWithoutSpikesSaysItHasNoRow) {
  auto w = Start();
  ClickTab(*w, kSpTTab);
  const fs::path plate = Recording("plate1_DIV3_spike_list.csv");
  ClickOpen(*w, plate);
  ASSERT_EQ(rec.DataLoaded, 1);
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  ASSERT_EQ(rec.CurrentWell, 0);
  ASSERT_TRUE(watch_.warnings.empty()) << watch_.warnings[0];
  ChooseOutput(*w, 1);
  Send(*w);
  EXPECT_EQ(watch_.warnings, std::vector<std::string>{"the file holds no spike time of well 1: "
                                                      "it has no row to send"});
  EXPECT_TRUE(CsvRows(plate.parent_path() / "OVn_Params_MUA.csv").empty());
}

}  // namespace
}  // namespace ovn::apptest
