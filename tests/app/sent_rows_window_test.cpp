// The rows a Send writes and a Del removes, as the user gets them from the
// real main window: "Del" blanks the last row of the workbook's parameter
// sheet, one per click, down to the header; a Send with the whole recording in view
// writes "Full" and a row per range of interest in every task; an ignored
// section of a spike-time train leaves its spikes out. The window is driven
// by clicks, keys and menus only; the test reads the files written (the
// workbook through openpyxl).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/mua/mua_spectra.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/threads.h"
#include "results/results_test_util.h"
#include "support/abf_writer.h"
#include "support/mea_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// The rows of a parameter table under its header lines, cell by cell.
using Rows = std::vector<std::vector<std::string>>;
using apptest::CsvRows;

class SentRowsWindowTest : public apptest::StrictWindowTest {
 protected:
  void TearDown() override {
    WaitForWorkers();
    WaitForWorkers();
    WindowTest::TearDown();
  }

  static void ZoomCommand(Tmainform& w, int panel, const char* item) {
    RightClickPlot(w, panel);
    ClickItem(w.popup_zoommepsc, item);
  }
  // "Show cursors", then "Define range of interest" > "Control".
  static void MarkControlRange(Tmainform& w, int panel) {
    QMenu* menu = w.popup_zoommepsc;
    ZoomCommand(w, panel, "Show cursors");
    RightClickPlot(w, panel);
    // Pointing at the submenu's item opens it after the menu's short delay.
    QTest::mouseMove(menu, menu->actionGeometry(w.m_mepscroi->menuAction()).center());
    ClickItem(menu, "Define range of interest");
    for (int k = 0; k < 100 && !w.m_mepscroi->isVisible(); ++k) QTest::qWait(10);
    ClickItem(w.m_mepscroi, "Control");
  }
  // The one file of `dir` ending in `ending`.
  static fs::path OnlyFile(const fs::path& dir, const std::string& ending) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name.size() > ending.size() &&
          name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        found.push_back(e.path());
    }
    EXPECT_EQ(found.size(), 1u) << dir << " " << ending;
    return found.empty() ? fs::path() : found.front();
  }
  // The parameter rows of a workbook (rows 5 and on of every sheet that has
  // any), as openpyxl reads them; false when openpyxl is missing.
  static bool WorkbookRows(const fs::path& book, Rows& rows) {
    testutil::XlsxBook read;
    if (!testutil::ReadXlsx(book, read)) return false;
    for (const auto& [sheet, cells] : read.sheets) {
      std::map<int, std::vector<std::string>> byRow;
      for (const auto& [at, cell] : cells) {
        if (at.first < 5 || cell.value.empty()) continue;
        auto& row = byRow[at.first];
        row.resize(std::max<size_t>(row.size(), at.second));
        row[at.second - 1] = cell.kind == "s" ? cell.value : std::to_string(cell.number());
      }
      for (auto& [r, row] : byRow) rows.push_back(row);
    }
    return true;
  }
  static int Column(const std::vector<std::string>& header, const std::string& name) {
    const auto at = std::find(header.begin(), header.end(), name);
    EXPECT_NE(at, header.end()) << name;
    return static_cast<int>(at - header.begin());
  }
  static std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static std::string LastLine(Tmainform& w) {
    const QStringList lines = w.memo_evaluation->toPlainText().split('\n');
    return lines.isEmpty() ? std::string() : lines.back().toStdString();
  }
  // The raster of the zoom panel between the times a and b (3 px inside,
  // clear of grid lines there), along the middle of the ticks: its ticks (runs of drawn grey
  // pixels) and the grey level of its darkest pixel.
  struct ZoomBand {
    int ticks = 0, darkest = 255;
  };
  static ZoomBand BandAtMidHeight(Tmainform& w, double a, double b) {
    QApplication::processEvents();
    const QImage img = w.pan_zoom->box()->grab().toImage();
    const PanelCoords& p = Panel(kZoomPanel);
    const int y = static_cast<int>(YPx(p, 0.5));
    ZoomBand band;
    bool inTick = false;
    for (int x = static_cast<int>(XPx(p, a)) + 3; x < static_cast<int>(XPx(p, b)) - 3; ++x) {
      const QColor c = img.pixelColor(x, y);
      const bool drawn = c.red() < 250 && c.red() == c.green() && c.green() == c.blue();
      band.ticks += drawn && !inTick;
      inTick = drawn;
      if (drawn) band.darkest = std::min(band.darkest, c.red());
    }
    return band;
  }
  // An empty folder of the test's own in the run's work folder.
  static fs::path Folder(const std::string& name) {
    const fs::path dir = fs::path(OVN_TEST_WORK) / "sent_rows_window" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }
};

// Workbook, then CSV, then Del: a Send into a table leaves Del as it was,
// and Del blanks the last workbook row; a CSV table line is never touched.
// Send and Del say nothing; a Send of "Full" and a range of interest gives
// Del those two rows, then the header stays.
TEST_F(SentRowsWindowTest, DelBlanksTheLastWorkbookRowAndNeverATableLine) {
  const fs::path dir = Folder("del");
  fs::copy_file(fs::path(OVN_DATA_DIR) / "2020_07_29_0062.abf", dir / "minis.abf");
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  OpenInTask(*w, dir / "minis.abf");
  EXPECT_FALSE(w->but_delrow->isEnabled());
  const std::string opened = w->memo_evaluation->toPlainText().toStdString();
  ChooseOutput(*w, 0);
  Send(*w);
  const fs::path book = OnlyFile(dir, ".xlsx");
  ASSERT_FALSE(book.empty());
  EXPECT_TRUE(w->but_delrow->isEnabled());
  EXPECT_EQ(w->but_delrow->toolTip(), "Delete last entry in Excel worksheet");

  ChooseOutput(*w, 1);
  Send(*w);
  const fs::path table = dir / "OVn_Params_mEPSC.csv";
  ASSERT_EQ(CsvRows(table).size(), 1u);
  const std::string tableBytes = ReadAll(table);
  EXPECT_TRUE(w->but_delrow->isEnabled()) << "a CSV Send leaves Del as it was";
  QTest::mouseClick(w->but_delrow, Qt::LeftButton);  // blanks workbook row 5
  EXPECT_FALSE(w->but_delrow->isEnabled());
  EXPECT_EQ(w->but_delrow->toolTip(), "Delete last entry in Excel worksheet");
  EXPECT_TRUE(ReadAll(table) == tableBytes) << "the CSV table changed";

  ChooseOutput(*w, 0);
  MarkControlRange(*w, kZoomPanel);
  Send(*w);  // "Full" and "Control" into rows 5 and 6
  for (int row : {6, 5}) {
    ASSERT_TRUE(w->but_delrow->isEnabled()) << row;
    QTest::mouseClick(w->but_delrow, Qt::LeftButton);
  }
  EXPECT_FALSE(w->but_delrow->isEnabled());
  EXPECT_EQ(w->memo_evaluation->toPlainText().toStdString(), opened);
  EXPECT_TRUE(prompts_.warnings.empty());
  SaveGrab(w.get(), "sent_rows_del.png");

  Rows rows;
  if (!WorkbookRows(book, rows)) GTEST_SKIP() << "openpyxl not available";
  EXPECT_TRUE(rows.empty());  // the header alone
  EXPECT_EQ(CsvRows(table).size(), 1u);
}

// Three Sends, then Del three times: rows 7, 6 and 5 are blanked, last
// first, and Del greys; after a task switch Del stays enabled but changes
// no file (the session's workbook is closed); the next Send starts a new
// workbook, Del never reaches the rows of the session before, and that
// workbook's file stays as it was.
TEST_F(SentRowsWindowTest, DelTakesBackThreeSendsRowByRowThenGreys) {
  const fs::path dir = Folder("del_three");
  fs::copy_file(fs::path(OVN_DATA_DIR) / "2020_07_29_0062.abf", dir / "first.abf");
  fs::copy_file(fs::path(OVN_DATA_DIR) / "2020_07_29_0062.abf", dir / "second.abf");
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  ChooseOutput(*w, 0);
  OpenInTask(*w, dir / "first.abf");
  Send(*w);
  OpenInTask(*w, dir / "second.abf");
  Send(*w);
  Send(*w);
  const fs::path book = OnlyFile(dir, ".xlsx");
  ASSERT_FALSE(book.empty());
  Rows rows;
  const bool python = WorkbookRows(book, rows);
  if (python) {
    ASSERT_EQ(rows.size(), 3u);
  }
  for (size_t left : {2u, 1u, 0u}) {
    ASSERT_TRUE(w->but_delrow->isEnabled()) << left;
    QTest::mouseClick(w->but_delrow, Qt::LeftButton);
    if (!python) continue;
    rows.clear();
    ASSERT_TRUE(WorkbookRows(book, rows));
    ASSERT_EQ(rows.size(), left);
    if (left > 0) {
      EXPECT_EQ(rows[0][0], "first.abf");
    }
  }
  EXPECT_FALSE(w->but_delrow->isEnabled());
  SaveGrab(w.get(), "sent_rows_del_three.png");

  // A Send, then a new session: Del takes back its own row only.
  Send(*w);
  ASSERT_TRUE(w->but_delrow->isEnabled());
  ClickTab(*w, 0);
  ClickTab(*w, 1);
  const std::string closed = ReadAll(book);
  ASSERT_TRUE(w->but_delrow->isEnabled());
  QTest::mouseClick(w->but_delrow, Qt::LeftButton);
  EXPECT_TRUE(ReadAll(book) == closed) << "Del after the switch changed the workbook";
  EXPECT_FALSE(w->but_delrow->isEnabled()) << "its count reached the header";
  OpenInTask(*w, dir / "first.abf");
  Send(*w);
  ASSERT_TRUE(w->but_delrow->isEnabled());
  QTest::mouseClick(w->but_delrow, Qt::LeftButton);
  EXPECT_FALSE(w->but_delrow->isEnabled());
  EXPECT_TRUE(ReadAll(book) == closed) << "the workbook of the session before changed";
  if (!python) GTEST_SKIP() << "openpyxl not available";
  rows.clear();
  ASSERT_TRUE(WorkbookRows(book, rows));
  // The row of the session before, sent with second.abf in view, stays.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "second.abf");
}

// One recording of each kind, the whole of it in view, with a range of
// interest "Control": Send writes a row for the whole recording and one for
// the range, never a "Custom" row, also where the last sample's time lies
// one sample interval below the recording's duration (a sampled spike train,
// an MEA electrode); in the multi-unit view the pair for every electrode of
// the well that has spikes.
TEST_F(SentRowsWindowTest, WholeRecordingInViewSendsFullAndTheRangeRowsInEveryTask) {
  struct Case {
    const char* name;
    int tab;
    std::function<fs::path(const fs::path&)> make;
    int cursorPanel;
    bool labelled;  // the rows carry "Full" and the range's name
  };
  const auto copy = [](const char* file) {
    return [file](const fs::path& dir) {
      fs::copy_file(fs::path(OVN_DATA_DIR) / file, dir / file);
      return dir / file;
    };
  };
  const Case cases[] = {
      {"iv", 0, copy("2020_03_02_0000.abf"), kFullPanel, false},
      {"mepsc", 1, copy("2020_07_29_0062.abf"), kZoomPanel, true},
      {"spike_trace", 2,
       [](const fs::path& dir) {
         // 10 s at 10 kHz: -65 mV with an action potential every 0.37 s.
         testing::SynthABF a;
         a.mode = 3;
         a.dataFormat = 1;
         a.intervalUs = 100;
         a.channels = {testing::SynthChannel{"Vm", "mV"}};
         std::vector<float> vm(100'000, -65.0f);
         std::vector<double> t;
         for (double s = 0.2; s < 9.8; s += 0.37) t.push_back(s);
         testing::AddActionPotentials(vm, t);
         a.floatData = vm;
         return fs::path(testing::SaveABF(a, (dir / "trace.abf").string()));
       },
       kZoomPanel, true},
      {"spike_times", 2,
       [](const fs::path& dir) {
         std::ofstream out(dir / "times.asc", std::ios::binary);
         for (int k = 0; k < 40; ++k) out << 0.3 + 0.24 * k << "\r\n";
         return dir / "times.asc";
       },
       kZoomPanel, true},
      {"mea", 4, [](const fs::path& dir) { return testing::WriteRunnerPlate(dir); }, kZoomPanel,
       true},
      {"multi_unit", 2, copy("plate1_DIV3_spike_list.csv"), kZoomPanel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Folder(std::string("full_") + c.name);
    auto w = StartWindow(prompts_);
    ClickTab(*w, c.tab);
    OpenInTask(*w, c.make(dir));
    if (cfg.MultiUnitMode) {  // a well with spikes, clicked on the plate map
      ClickWell(*w, BusiestWell().first);
      WaitForWorkers();
    }
    ChooseOutput(*w, 0);
    MarkControlRange(*w, c.cursorPanel);
    Send(*w);
    SaveGrab(w.get(), (std::string("sent_rows_full_") + c.name + ".png").c_str());
    Rows rows;
    if (!WorkbookRows(OnlyFile(dir, ".xlsx"), rows)) GTEST_SKIP() << "openpyxl not available";
    // One pair of rows (in the multi-unit view one per electrode with spikes).
    EXPECT_EQ(rows.size() % 2, 0u);
    EXPECT_EQ(rows.size() > 2, cfg.MultiUnitMode != 0) << rows.size();
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(std::count(rows[r].begin(), rows[r].end(), "Custom"), 0) << r;
      if (c.labelled) {
        EXPECT_EQ(std::count(rows[r].begin(), rows[r].end(), r % 2 ? "Control" : "Full"), 1) << r;
      }
    }
    // Del blanks the last row: the workbook holds one row less.
    ASSERT_TRUE(w->but_delrow->isEnabled());
    QTest::mouseClick(w->but_delrow, Qt::LeftButton);
    Rows after;
    ASSERT_TRUE(WorkbookRows(OnlyFile(dir, ".xlsx"), after));
    EXPECT_EQ(after.size() + 1, rows.size());
    EXPECT_TRUE(std::equal(after.begin(), after.end(), rows.begin()));
  }
}

// A spike-time train: 36 spikes 0.25 s apart from 0.6 s and one at 10 s.
// Cursors at 40 % and 60 % of the window (4 and 6 s), "Ignore the selected
// range": the 8 spikes between them are left out of the counts and of the
// zoom panel's raster; a range of interest inside the section sends
// none of them; opened again, the section is restored and leaves them out;
// clearing the sections gives them back.
TEST_F(SentRowsWindowTest, IgnoredSectionOfASpikeTimeTrainLeavesItsSpikesOut) {
  const fs::path dir = Folder("ignored_times");
  const fs::path file = dir / "train.asc";
  {
    std::ofstream out(file, std::ios::binary);
    for (int k = 0; k < 36; ++k) out << 0.6 + 0.25 * k << "\r\n";
    out << "10\r\n";
  }
  auto w = StartWindow(prompts_);
  ClickTab(*w, 2);
  OpenInTask(*w, file);
  ASSERT_EQ(rec.TraceHasSamples, 0);
  const auto status = [&] { return w->plotBoxes->status(1)->text().toStdString(); };
  EXPECT_NE(status().find("n=37"), std::string::npos) << status();
  // 4 spikes between the grid lines at 4 and 5 s, 4 between 5 and 6 s.
  const auto band = [&] {
    const ZoomBand a = BandAtMidHeight(*w, 4, 5), b = BandAtMidHeight(*w, 5, 6);
    return ZoomBand{a.ticks + b.ticks, std::min(a.darkest, b.darkest)};
  };
  const ZoomBand before = band();
  EXPECT_EQ(before.ticks, 8);

  ZoomCommand(*w, kZoomPanel, "Show cursors");
  ZoomCommand(*w, kZoomPanel, "Ignore the selected range");
  EXPECT_NE(status().find("n=29"), std::string::npos) << status();
  SaveGrab(w.get(), "sent_rows_ignored_times.png");
  // Between 4 and 6 s the zoom panel shows no tick.
  EXPECT_EQ(band().ticks, 0);
  EXPECT_LT(before.darkest, 0xC0);

  MarkControlRange(*w, kZoomPanel);  // the same 4 .. 6 s, inside the section
  ChooseOutput(*w, 1);
  Send(*w);
  std::vector<std::string> header;
  const Rows rows = CsvRows(dir / "OVn_Params_SpT.csv", &header);
  ASSERT_EQ(rows.size(), 2u);
  const int label = Column(header, "Select"), spikes = Column(header, "SpNum");
  EXPECT_EQ(rows[0][label], "Full");
  EXPECT_EQ(std::atoi(rows[0][spikes].c_str()), 29);
  EXPECT_EQ(rows[1][label], "Control");
  EXPECT_EQ(std::atoi(rows[1][spikes].c_str()), 0);
  // No interval spans the section: 26 intervals of 0.25 s and one of 0.65
  // s (3.85 -> 6.1 s is none the cell produced), and the rate is over the
  // window less the 2 s ignored.
  std::vector<double> isi(26, 0.25);
  isi.push_back(0.65);
  double mean = 0, ss = 0;
  for (double d : isi) mean += d / static_cast<double>(isi.size());
  for (double d : isi) ss += (d - mean) * (d - mean);
  const double sd = std::sqrt(ss / static_cast<double>(isi.size() - 1));
  const auto value = [&](const char* name) {
    return std::atof(rows[0][static_cast<size_t>(Column(header, name))].c_str());
  };
  EXPECT_NEAR(value("MeanISI"), mean, 0.0005 + 1e-9);
  EXPECT_NEAR(value("SDISI"), sd, 0.0005 + 1e-9);
  const double window = value("Time1") - value("Time0");
  EXPECT_NEAR(value("SpFreq"), 29 / (window - 2), 0.01);

  // Opened again: the section its settings file kept leaves the spikes out.
  OpenInTask(*w, file);
  EXPECT_NE(status().find("n=29"), std::string::npos) << status();
  ZoomCommand(*w, kZoomPanel, "Clear ignored selections");
  EXPECT_NE(status().find("n=37"), std::string::npos) << status();
}

// An MEA electrode of 20 s (5 kHz, noise within 3 uV, one-sample spikes of
// -200 uV at irregular known samples). Cursors at 40 % and 60 % of the
// window (8 and 12 s), "Ignore the selected range", Send to CSV: the spikes
// between them are left out, the interval from the last spike before 8 s to
// the first after 12 s is none the cell produced, and the rate is over the
// 16 s analysed.
TEST_F(SentRowsWindowTest, IgnoredSectionOfAnMEAElectrodeLeavesTheIntervalAcrossItOut) {
  const fs::path dir = Folder("ignored_mea");
  constexpr int32_t kSamples = 100'000;
  constexpr double kDt = 2e-4;
  std::vector<int32_t> at;
  for (int32_t p = 700, k = 0; p < kSamples - 100; p += 800 + (k * 37 % 11) * 150, ++k)
    if (std::abs(p - 40'000) > 300 && std::abs(p - 60'000) > 300) at.push_back(p);
  std::string h = testfiles::OvnbHeader(1, kSamples, "0.0002");
  std::vector<float> x(kSamples);
  for (int32_t i = 0; i < kSamples; ++i) x[i] = ((i * 7919) % 13 - 6) * 0.5f;
  for (int32_t p : at) x[p] = -200.0f;
  for (float f : x) testfiles::AppendF32(h, f);
  const fs::path file = dir / "electrode.ovnb";
  testfiles::WriteFile(file, h);

  auto w = StartWindow(prompts_);
  ClickTab(*w, 4);
  OpenInTask(*w, file);
  ZoomCommand(*w, kZoomPanel, "Show cursors");
  ZoomCommand(*w, kZoomPanel, "Ignore the selected range");
  ChooseOutput(*w, 1);
  Send(*w);
  std::vector<std::string> header;
  const Rows rows = CsvRows(dir / "OVn_Params_MEA.csv", &header);
  ASSERT_EQ(rows.size(), 1u);
  const auto value = [&](const char* name) {
    return std::atof(rows[0][static_cast<size_t>(Column(header, name))].c_str());
  };
  // The reference from the known spikes: those outside 8 .. 12 s, their
  // intervals without the one across the section.
  std::vector<double> kept, isi;
  for (int32_t p : at)
    if (p < 40'000 || p > 60'000) kept.push_back(static_cast<float>(p * kDt));
  for (size_t k = 0; k + 1 < kept.size(); ++k)
    if (!(kept[k] < 8 && kept[k + 1] > 12)) isi.push_back(kept[k + 1] - kept[k]);
  ASSERT_EQ(isi.size() + 2, kept.size());
  double mean = 0, ss = 0;
  for (double d : isi) mean += d / static_cast<double>(isi.size());
  for (double d : isi) ss += (d - mean) * (d - mean);
  const double sd = std::sqrt(ss / static_cast<double>(isi.size() - 1));
  EXPECT_EQ(static_cast<size_t>(value("SpNum")), kept.size());
  EXPECT_NEAR(value("ISIMean"), mean, 0.0005 + 1e-9);
  EXPECT_NEAR(value("ISISD"), sd, 0.0005 + 1e-9);
  const double window = value("Time1") - value("Time0");
  EXPECT_NEAR(value("SpFreq"), static_cast<double>(kept.size()) / (window - 4), 0.005);
  SaveGrab(w.get(), "sent_rows_ignored_mea.png");
}

// A spike-time train whose intervals lengthen steadily on both sides of a
// pause from 2.005 to 7.0 s, the pause ignored (cursors at 40 % and 60 % of
// the window). Box 1 shows "Symbol histogram"; "Export plot data"
// writes its words: of the 31 words of 8 differences, the 9 that read the
// interval across the section are left out, and every other word is the
// all-ones word 255 (without the section, the long interval before a short
// one would add words with a 0).
TEST_F(SentRowsWindowTest, SymbolWordsAcrossAnIgnoredSectionAreLeftOut) {
  const fs::path dir = Folder("ignored_words");
  const fs::path file = dir / "lengthening.asc";
  {
    std::ofstream out(file, std::ios::binary);
    double t = 0.2;
    for (int k = 0; k < 40; ++k) {
      out << t << "\r\n";
      t = k == 19 ? 7.0 : t + 0.05 + 0.005 * (k < 19 ? k : k - 1);
    }
  }
  auto w = StartWindow(prompts_);
  ClickTab(*w, 2);
  OpenInTask(*w, file);
  QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
  QMenu* menu = w->plotBoxes->menu(PlotMenu::SpT);
  QMenu* symbolic = menu->findChild<QMenu*>("m_sptsymbolic");
  ASSERT_NE(symbolic, nullptr);
  // Pointing at the submenu's item opens it after the menu's short delay.
  QTest::mouseMove(menu, menu->actionGeometry(symbolic->menuAction()).center());
  ClickItem(menu, "Symbolic analysis");
  for (int k = 0; k < 100 && !symbolic->isVisible(); ++k) QTest::qWait(10);
  ClickItem(symbolic, "Symbol histogram");
  ZoomCommand(*w, kZoomPanel, "Show cursors");
  ZoomCommand(*w, kZoomPanel, "Ignore the selected range");
  SaveGrab(w.get(), "sent_rows_ignored_words.png");
  QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
  ClickItem(menu, "Export plot data");
  std::ifstream in(dir / "lengthening.asc.PL1", std::ios::binary);
  ASSERT_TRUE(in) << "no plot data file";
  std::string line;
  while (std::getline(in, line) && line.rfind("DecWord", 0) != 0) {
  }
  std::map<int, int> counts;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    int word = 0, count = 0;
    if (row >> word >> count && count != 0) counts[word] = count;
  }
  EXPECT_EQ(counts, (std::map<int, int>{{255, 22}}));
}

}  // namespace
}  // namespace ovn
