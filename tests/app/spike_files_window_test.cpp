// The spike files the program writes reopen in the spike-train task with
// the same trains, names and counts; a recording the view cannot show says
// why; one electrode of a plate shown alone is named in the evaluation box
// and in the row Send writes. The window is driven as a user drives it
// (tabs, the Open button with a scripted file chooser, the File menu, clicks
// and double clicks on the plot boxes); the files are read back byte by
// byte and the workbooks through openpyxl, and the probe's files, written
// as a program of its own, are compared with the window's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/mua/mua_spectra.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "drawing/areas.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "results/results_test_util.h"
#include "support/mea_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using apptest::ProbeThroughPython;

// One channel of a spike-time file as its bytes hold it.
struct Channel {
  std::string name;
  std::vector<float> times;
};

// The channels of an ovnd file, read from its layout alone: the header's
// HeadSize, NumSpikes and ChNames, then (time, class) float32 pairs.
std::vector<Channel> ReadOvndBytes(const std::string& bytes) {
  const auto value = [&](const std::string& key) {
    const size_t at = bytes.find("\r\n" + key + "=");
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size() + 3;
    return bytes.substr(from, bytes.find("\r\n", from) - from);
  };
  std::vector<Channel> out;
  const std::string counts = value("NumSpikes"), names = value("ChNames");
  size_t pos = static_cast<size_t>(std::atoll(value("HeadSize").c_str()));
  for (size_t c = 0, n = 0; c < counts.size() && n < names.size();) {
    const size_t c1 = counts.find(';', c), n1 = names.find(';', n);
    if (c1 == std::string::npos || n1 == std::string::npos) break;
    Channel ch{names.substr(n, n1 - n), {}};
    const long count = std::atol(counts.substr(c, c1 - c).c_str());
    for (long k = 0; k < count && pos + 8 <= bytes.size(); ++k, pos += 8) {
      float t;
      std::memcpy(&t, bytes.data() + pos, 4);
      ch.times.push_back(t);
    }
    out.push_back(ch);
    c = c1 + 1;
    n = n1 + 1;
  }
  return out;
}

// The electrode of the one-well view a channel name gives in a layout of
// `columns` electrodes per row ("21": column 2, row 1).
int ElectrodeOfName(const std::string& name, int columns) {
  if (name.size() < 2) return -1;
  return (name[name.size() - 1] - '1') * columns + name[name.size() - 2] - '1';
}

class SpikeFilesWindowTest : public apptest::WindowTest {
 protected:
  void TearDown() override {
    WaitForWorkers();
    WaitForWorkers();
    WindowTest::TearDown();
  }
  static fs::path Folder(const std::string& name) {
    const fs::path dir = fs::path(OVN_TEST_WORK) / ("spike-files-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }
  // Opens `file` in the spike-train task, the plate's workers done.
  void OpenSpikeFile(Tmainform& w, const fs::path& file) {
    OpenInTab(w, 2, file.string());
    WaitForWorkers();
    QApplication::processEvents();
  }
  // The plate in memory holds, on its one well, exactly `channels` (by the
  // layout's names, or in file order when `inOrder`), each train as
  // written, and no spike elsewhere.
  static void ExpectOneWellTrains(const std::vector<Channel>& channels, int columns,
                                  bool inOrder = false) {
    ASSERT_EQ(rec.PlateWells, 1);
    std::vector<int> seen(kMaxElectrodes, 0);
    for (size_t k = 0; k < channels.size(); ++k) {
      const Channel& c = channels[k];
      const int e = inOrder ? static_cast<int>(k) : ElectrodeOfName(c.name, columns);
      ASSERT_TRUE(e >= 0 && e < kMaxElectrodes) << c.name;
      seen[e] = 1;
      ASSERT_EQ(*MEASpikeCountRef(1, 0, e, 0), static_cast<int32_t>(c.times.size())) << c.name;
      for (size_t i = 0; i < c.times.size(); ++i)
        EXPECT_EQ(rec.TraceStore[MEASpikeIndex(1, 0, e, 0, static_cast<int32_t>(i))], c.times[i])
            << c.name << " " << i;
      EXPECT_EQ(rec.ElectrodeNames[e], c.name);
    }
    for (int e = 0; e < kMaxElectrodes; ++e)
      if (!seen[e]) {
        EXPECT_EQ(*MEASpikeCountRef(1, 0, e, 0), 0) << e;
      }
  }
  // Every spike list of the plate in memory, well by well.
  static std::vector<std::vector<float>> PlateTrains() {
    std::vector<std::vector<float>> trains;
    const int wells = rec.PlateWells;
    const int perWell = wells == 1 ? kMaxElectrodes : MEAElectrodesPerWell(wells);
    for (int w = 0; w < wells; ++w)
      for (int e = 0; e < perWell; ++e) {
        const int32_t* n = MEASpikeCountRef(wells, w, e, 0);
        std::vector<float> t;
        for (int32_t i = 0; n && i < *n; ++i)
          t.push_back(rec.TraceStore[MEASpikeIndex(wells, w, e, 0, i)]);
        trains.push_back(t);
      }
    return trains;
  }
  // The last line of the evaluation box.
  static std::string LastLine(Tmainform& w) {
    QApplication::processEvents();
    return w.memo_evaluation->toPlainText().split('\n').back().toStdString();
  }
};

// Each spike file the program writes, reopened in the spike-train task:
// the MEA task's "Detect and save MEA spike times" of one array of 4 x 4
// electrodes (16 trains of one well, not a 24-well plate) and of an array
// whose recording names no electrode; the probe's file of the same
// detection is the window's, byte for byte; a spike-column list with
// empty cells (no spike at 0 s), and the probe's ovnd exports of it, of a
// 48-well plate list and of a single train.
TEST_F(SpikeFilesWindowTest, EveryWrittenSpikeFileReopensWithItsTrains) {
  const fs::path dir = Folder("round-trip");
  auto w = StartWindow(prompts_);
  struct MEACase {
    const char* what;
    fs::path recording;
    int electrodes, columns;
    int (*spikes)(int e);
    std::string prefix;  // electrodes named prefix + "1", prefix + "2", ...; empty: by the layout
  };
  const MEACase cases[] = {
      {"4x4 array", testing::WriteSixteenElectrodeArray(dir), 16, 4, testing::SixteenArraySpikes,
       ""},
      {"unnamed 8x8", testing::WriteRunnerPlate(dir), 4, 8, [](int e) { return 5 + 3 * e; }, ""},
      {"4x4 array named ch1 .. ch16", testing::WriteSixteenElectrodeArray(dir, "ch"), 16, 4,
       testing::SixteenArraySpikes, "ch"},
  };
  for (const MEACase& c : cases) {
    SCOPED_TRACE(c.what);
    OpenInTab(*w, 4, c.recording.string());
    ASSERT_FALSE(HasFatalFailure());
    w->m_savesptdata->trigger();
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    const fs::path ovnd = dataHome_ / "Ovantrellium" / (c.recording.stem().string() + ".ovnd");
    const std::string bytes = ReadAll(ovnd);
    const std::vector<Channel> written = ReadOvndBytes(bytes);
    ASSERT_EQ(written.size(), static_cast<size_t>(c.electrodes));
    for (int e = 0; e < c.electrodes; ++e) {
      ASSERT_EQ(written[e].times.size(), static_cast<size_t>(c.spikes(e))) << e;
      if (c.prefix.empty())
        EXPECT_EQ(ElectrodeOfName(written[e].name, c.columns), e) << written[e].name;
      else
        EXPECT_EQ(written[e].name, c.prefix + std::to_string(e + 1));
      // Spikes every 0.1 s from sample 1,000 (0.04 s) at 25 kHz.
      for (size_t s = 0; s < written[e].times.size(); ++s)
        EXPECT_NEAR(written[e].times[s], 0.04 + 0.1 * s, 2e-4) << e << " " << s;
    }
    // The probe detects and saves the same file.
    const fs::path probeFile = dir / (c.recording.stem().string() + "-probe.ovnd");
    ProbeThroughPython(
        "export ovnd --task 5 '" + c.recording.string() + "' --out '" + probeFile.string() + "'",
        "import json,sys; print(json.load(sys.stdin)['written'])");
    EXPECT_EQ(ReadAll(probeFile), bytes);

    OpenSpikeFile(*w, ovnd);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(cfg.MultiUnitMode, 1);
    EXPECT_EQ(rec.ElectrodesInUse, c.electrodes == 16 ? 16 : 64);
    ExpectOneWellTrains(written, c.columns, !c.prefix.empty());
    EXPECT_EQ(w->memo_evaluation->toPlainText().toStdString().find("file order"),
              std::string::npos);
    const std::string grab = c.electrodes != 16 ? "unnamed" : "array16" + c.prefix;
    SaveGrab(w.get(), ("spike_files_" + grab + "_reopened.png").c_str());
    if (c.prefix.empty()) continue;

    // The same file without the list of places, as a file that lists none:
    // ch11 .. ch14 go where their names say (column 1, rows 1 to 4); the 12
    // others name no electrode of the array and are skipped, without a line
    // in the evaluation.
    std::string unlisted = bytes;
    const size_t places = unlisted.find("ChPlaces=");
    ASSERT_NE(places, std::string::npos);
    const size_t length = unlisted.find("\r\n", places) + 2 - places;
    unlisted.erase(places, length);
    unlisted.insert(unlisted.find("\r\n**\r\n") + 6, std::string(length, '\0'));
    const fs::path old = dir / "unlisted.ovnd";
    std::ofstream(old, std::ios::binary) << unlisted;
    OpenSpikeFile(*w, old);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(w->memo_evaluation->toPlainText().toStdString().find("file order"),
              std::string::npos);
    std::vector<int> loaded(16, 0);
    for (const Channel& ch : written) {
      const int e = ch.name == "ch11"   ? 0
                    : ch.name == "ch12" ? 4
                    : ch.name == "ch13" ? 8
                    : ch.name == "ch14" ? 12
                                        : -1;
      if (e < 0) continue;
      loaded[e] = 1;
      EXPECT_EQ(rec.ElectrodeNames[e], ch.name);
      ASSERT_EQ(*MEASpikeCountRef(1, 0, e, 0), static_cast<int32_t>(ch.times.size()));
      for (size_t i = 0; i < ch.times.size(); ++i)
        EXPECT_EQ(rec.TraceStore[MEASpikeIndex(1, 0, e, 0, static_cast<int32_t>(i))], ch.times[i]);
    }
    for (int e = 0; e < 16; ++e)
      if (!loaded[e]) {
        EXPECT_EQ(*MEASpikeCountRef(1, 0, e, 0), 0) << e;
      }
    SaveGrab(w.get(), "spike_files_unlisted_places_reopened.png");
  }

  // A spike-column list whose columns end at different rows and have gaps.
  const fs::path csv = dir / "columns.csv";
  {
    std::ofstream out(csv, std::ios::binary);
    out << "unit_0,unit_1,unit_2\r\n";
    for (int r = 0; r < 40; ++r) {
      out << (r % 3 == 1 ? "" : std::to_string(0.05 + 0.1 * r)) << ",";
      out << (r < 25 ? std::to_string(0.5 + 0.2 * r) : "") << ",";
      out << (r % 7 == 3 ? "" : std::to_string(1.0 + 0.05 * r)) << "\r\n";
    }
  }
  std::vector<Channel> columns(3);
  for (int r = 0; r < 40; ++r) {
    if (r % 3 != 1) columns[0].times.push_back(static_cast<float>(0.05 + 0.1 * r));
    if (r < 25) columns[1].times.push_back(static_cast<float>(0.5 + 0.2 * r));
    if (r % 7 != 3) columns[2].times.push_back(static_cast<float>(1.0 + 0.05 * r));
  }
  OpenSpikeFile(*w, csv);
  ASSERT_FALSE(HasFatalFailure());
  for (int e = 0; e < 3; ++e) {
    ASSERT_EQ(*MEASpikeCountRef(1, 0, e, 0), static_cast<int32_t>(columns[e].times.size())) << e;
    for (size_t i = 0; i < columns[e].times.size(); ++i) {
      const float t = rec.TraceStore[MEASpikeIndex(1, 0, e, 0, static_cast<int32_t>(i))];
      EXPECT_NEAR(t, columns[e].times[i], 1e-6) << e << " " << i;
      EXPECT_GT(t, 0.0f) << e << " " << i;  // no spike at 0 s
    }
  }
  const std::vector<std::vector<float>> fromColumns = PlateTrains();
  const fs::path exported = dir / "columns.ovnd";
  ProbeThroughPython(
      "export ovnd --task 3 '" + csv.string() + "' --out '" + exported.string() + "'",
      "import json,sys; print(json.load(sys.stdin)['written'])");
  const std::vector<Channel> back = ReadOvndBytes(ReadAll(exported));
  OpenSpikeFile(*w, exported);
  ASSERT_FALSE(HasFatalFailure());
  ExpectOneWellTrains(back, 8);
  EXPECT_EQ(PlateTrains(), fromColumns);

  // The probe's ovnd export of a 48-well plate list and of a single train.
  const fs::path plate = dir / "plate1_DIV3_spike_list.csv";
  fs::copy_file(fs::path(OVN_DATA_DIR) / plate.filename(), plate);
  OpenSpikeFile(*w, plate);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(rec.PlateWells, 48);
  const std::vector<std::vector<float>> fromList = PlateTrains();
  ProbeThroughPython(
      "export ovnd --task 3 '" + plate.string() + "' --out '" + (dir / "plate.ovnd").string() + "'",
      "import json,sys; print(json.load(sys.stdin)['written'])");
  OpenSpikeFile(*w, dir / "plate.ovnd");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(rec.PlateWells, 48);
  EXPECT_EQ(PlateTrains(), fromList);

  const fs::path train = dir / "train.asc";
  {
    std::ofstream out(train, std::ios::binary);
    for (int k = 0; k < 30; ++k) out << std::to_string(0.3 + 0.17 * k + 0.01 * (k % 4)) << "\r\n";
  }
  OpenSpikeFile(*w, train);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<float> one(ev.SpikeTimes, ev.SpikeTimes + ev.SpikeCount);
  ASSERT_EQ(one.size(), 30u);
  ProbeThroughPython(
      "export ovnd --task 3 '" + train.string() + "' --out '" + (dir / "train.ovnd").string() + "'",
      "import json,sys; print(json.load(sys.stdin)['written'])");
  OpenSpikeFile(*w, dir / "train.ovnd");
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::vector<float>> reopened = PlateTrains();
  ASSERT_FALSE(reopened.empty());
  EXPECT_EQ(reopened[0], one);
  for (size_t e = 1; e < reopened.size(); ++e) EXPECT_TRUE(reopened[e].empty()) << e;
}

// A recording the view cannot show stops the open without a message and
// leaves nothing loaded: a train that lasts under 1 s, a train of 4 spikes,
// a plate file whose channels hold no spike.
TEST_F(SpikeFilesWindowTest, ARecordingThatCannotBeShownStopsWithoutAMessage) {
  const fs::path dir = Folder("refused");
  struct Case {
    const char* file;
    std::string text;  // a train under 1 s, a train of 4 spikes, no spike at all
  };
  std::string shortTrain, fewSpikes;
  for (int k = 0; k < 10; ++k) shortTrain += std::to_string(0.05 + 0.08 * k) + "\r\n";
  for (int k = 0; k < 4; ++k) fewSpikes += std::to_string(0.5 + 0.5 * k) + "\r\n";
  std::string empty =
      "** Ovantrellium 23.9.01\r\nHeadSize=4096\r\nNumColRow=8x8\r\n"
      "NumChannels=2\r\nNumSpikes=0;0;\r\nChNames=11;21;\r\n**\r\n";
  empty.resize(4096, '\0');
  const Case cases[] = {
      {"short.asc", shortTrain},
      {"few.asc", fewSpikes},
      {"silent.ovnd", empty},
  };
  auto w = StartWindow(prompts_);
  ClickTab(*w, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ofstream(dir / c.file, std::ios::binary) << c.text;
    prompts_.warnings.clear();
    prompts_.next = (dir / c.file).string();
    QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(rec.DataLoaded, 0);
    EXPECT_TRUE(prompts_.warnings.empty());
    EXPECT_EQ(w->windowTitle(), "Ovantrellium 23.9.01 * ");
    EXPECT_FALSE(w->but_saveres->isEnabled());
  }
}

// One electrode of a 48-well plate list shown alone (a click on its well on
// the plate map, a double click on its grid cell): the row Send writes
// holds the file name alone in its FileName column and names the well and
// the electrode as the plate's rows number them, and the probe sends the
// same row for that electrode. One electrode of a 4 x 4 array file likewise.
TEST_F(SpikeFilesWindowTest, OneElectrodeShownAloneIsNamedInTheWindowAndInItsRow) {
  const fs::path dir = Folder("named");
  const fs::path list = dir / "plate1_DIV3_spike_list.csv";
  fs::copy_file(fs::path(OVN_DATA_DIR) / list.filename(), list);
  auto w = StartWindow(prompts_);
  OpenSpikeFile(*w, list);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(rec.PlateWells, 48);
  const int well = BusiestWell().first;
  ClickWell(*w, well);
  WaitForWorkers();
  int electrode = 0;
  for (int e = 1; e < 16; ++e)
    if (*MEASpikeCountRef(48, well, e, 0) > *MEASpikeCountRef(48, well, electrode, 0))
      electrode = e;
  DoubleClickGridCell(*w, electrode);
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  // Wells A1 .. F8 and the electrodes (row, column inside the well as the
  // list names them) are numbered from 1, as the plate's rows number them.
  const std::string wellName{static_cast<char>('A' + well / 8), static_cast<char>('1' + well % 8)};
  const std::string electrodeName{static_cast<char>('1' + electrode / 4),
                                  static_cast<char>('1' + electrode % 4)};
  const std::string named = "well " + wellName + " (WellNo. " + std::to_string(well + 1) +
                            "), electrode " + electrodeName + " (ElecNo. " +
                            std::to_string(electrode + 1) + ")";
  // The evaluation is the train's own; no line of its own names the view.
  EXPECT_EQ(w->memo_evaluation->toPlainText().indexOf("Shown alone"), -1);
  SaveGrab(w.get(), "spike_files_electrode_alone.png");

  w->combo_saveres->setCurrentIndex(0);  // "Excel worksheet"
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  fs::path book;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".xlsx") book = e.path();
  ASSERT_FALSE(book.empty());
  testutil::XlsxBook window;
  if (!testutil::ReadXlsx(book, window)) GTEST_SKIP() << "openpyxl not available";
  const testutil::XlsxCell* name = window.at("SpT params", 5, 1);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->value, list.filename().string());

  // The probe's row of the same electrode: every cell as the window's.
  const fs::path probeDir = dir / "probe";
  ProbeThroughPython("send --task 3 '" + list.string() + "' --well " + std::to_string(well + 1) +
                         " --electrode " + std::to_string(electrode) + " --to xlsx --dir '" +
                         probeDir.string() + "'",
                     "import json,sys; print(json.load(sys.stdin)['rows'])");
  fs::path probeBook;
  for (const auto& e : fs::directory_iterator(probeDir))
    if (e.path().extension() == ".xlsx") probeBook = e.path();
  testutil::XlsxBook probe;
  ASSERT_TRUE(testutil::ReadXlsx(probeBook, probe));
  for (int col = 1; col <= 40; ++col) {
    const testutil::XlsxCell* a = window.at("SpT params", 5, col);
    const testutil::XlsxCell* b = probe.at("SpT params", 5, col);
    ASSERT_EQ(a == nullptr, b == nullptr) << col;
    if (a) {
      EXPECT_EQ(a->value, b->value) << col;
    }
  }

  // One electrode of an array of 4 x 4 electrodes written by the MEA task.
  OpenInTab(*w, 4, testing::WriteSixteenElectrodeArray(dir).string());
  ASSERT_FALSE(HasFatalFailure());
  w->m_savesptdata->trigger();
  OpenSpikeFile(*w, dataHome_ / "Ovantrellium" / "array16.ovnd");
  ASSERT_FALSE(HasFatalFailure());
  DoubleClickGridCell(*w, 6);
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  EXPECT_EQ(w->memo_evaluation->toPlainText().indexOf("Shown alone"), -1);
  SaveGrab(w.get(), "spike_files_array16_electrode_alone.png");
}

}  // namespace
}  // namespace ovn
