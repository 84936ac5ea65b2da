// The row a Send writes describes the recording in view alone, whatever was
// shown before it: for each task, a sequence of opens, electrode changes,
// thresholds and batch runs ends on a recording whose Send row (into the
// task's CSV table, read back line by line) is the row a fresh start with
// the same settings sends for that recording. A train or electrode without
// spikes sends 0 for every burst value, also after a train with bursts.
// The window is driven by clicks, keys and menus only.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/window_snapshot.h"
#include "app/window_test_support.h"
#include "drawing/areas.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/task.h"
#include "foundation/threads.h"
#include "plots/plot_box.h"
#include "plots/plot_menus.h"
#include "results/results_test_util.h"
#include "support/abf_writer.h"
#include "support/mea_synth.h"
#include "support/spike_train_synth.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

constexpr int kIVTab = 0, kMepscTab = 1, kSpTTab = 2, kVCTab = 3, kMEATab = 4;
using Row = std::vector<std::string>;

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A gap-free voltage recording at 10 kHz: -65 mV with the action
// potentials of a train of 12 designed bursts (seed 7) over a sparse
// background.
fs::path WriteBurstingTrace(const fs::path& dir) {
  const testing::BurstyTrain train = testing::MakeBurstyTrain(12, 7);
  testing::SynthABF a;
  a.mode = 3;
  a.dataFormat = 1;
  a.intervalUs = 100;
  a.channels = {testing::SynthChannel{"Vm", "mV"}};
  a.floatData.assign(static_cast<size_t>(std::ceil(train.duration * 1e4)) + 100, -65.0f);
  const std::vector<double> times(train.times.begin(), train.times.end());
  testing::AddActionPotentials(a.floatData, times);
  return testing::SaveABF(a, (dir / "bursting.abf").string());
}

// The same train as spike times.
fs::path WriteBurstingTimes(const fs::path& dir) {
  std::string text;
  for (float t : testing::MakeBurstyTrain(12, 7).times) text += std::to_string(t) + "\r\n";
  WriteBytes(dir / "bursting.asc", text);
  return dir / "bursting.asc";
}

// MEA electrodes of one well, 10 s at 25 kHz: a fixed pattern within +-3 uV;
// electrode 0 with 8 bursts, one every 1.2 s from 0.5 s, of 6 downward
// triangular spikes of 80 uV 10 ms apart; the others without spikes.
fs::path WriteBurstingElectrode(const fs::path& dir, int electrodes = 1) {
  constexpr int32_t kSamples = 250'000;
  const std::string n = std::to_string(electrodes);
  std::string h = "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nNumChannels=" + n +
                  "\r\nNumEls=" + n + "\r\nNumWells=1\r\nNumSamples=" + std::to_string(kSamples) +
                  "\r\nADCDt=0.00004\r\n**\r\n";
  h.resize(1024, '\0');
  std::string data;
  for (int e = 0; e < electrodes; ++e) {
    std::vector<float> x(kSamples);
    for (int32_t i = 0; i < kSamples; ++i) x[i] = ((i * 7919 + e * 31) % 13 - 6) * 0.5f;
    for (int b = 0; b < 8 && e == 0; ++b)
      for (int s = 0; s < 6; ++s) {
        const int32_t p = 12'500 + b * 30'000 + s * 250;
        for (int k = -2; k <= 2; ++k) x[p + k] -= 80.0f * (3 - std::abs(k)) / 3;
      }
    for (float f : x) testfiles::AppendF32(data, f);
  }
  testfiles::WriteFile(dir / "bursting.ovnb", h + data);
  return dir / "bursting.ovnb";
}

fs::path WriteVC(const fs::path& dir, const char* name, uint32_t seed, double rLeak) {
  vcsynth::Protocol protocol;
  protocol.seed = seed;
  vcsynth::Cell cell;
  cell.R = rLeak;
  WriteBytes(dir / name, vcsynth::MakeDDF(protocol, vcsynth::Make(protocol, cell)));
  return dir / name;
}

using apptest::CsvRows;

// The rows of the one workbook in `dir`, rows 5 and on of every sheet but
// the trace list (whose blocks go side by side), sheet by sheet.
std::vector<Row> WorkbookRows(const fs::path& dir) {
  std::vector<Row> rows;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".xlsx") continue;
    testutil::XlsxBook book;
    EXPECT_TRUE(testutil::ReadXlsx(e.path(), book)) << e.path();
    for (const auto& [sheet, cells] : book.sheets) {
      if (sheet == "Trace list") continue;
      std::map<int, Row> byRow;
      for (const auto& [at, cell] : cells) {
        if (at.first < 5) continue;
        Row& row = byRow[at.first];
        if (row.empty()) row.push_back(sheet);
        row.resize(std::max<size_t>(row.size(), static_cast<size_t>(at.second) + 1));
        row[static_cast<size_t>(at.second)] = cell.value;
      }
      for (auto& [r, row] : byRow) rows.push_back(row);
    }
  }
  return rows;
}

bool BurstColumn(const std::string& name) {
  for (const char* p : {"BurstNum", "BCP", "BL", "BSpN", "BFr", "Brs"})
    if (name.rfind(p, 0) == 0) return true;
  return false;
}

class SequenceRowsWindowTest : public apptest::FreshStartTest {
 protected:
  // What a run does in the window; `fresh` tells the fresh start (which
  // shows only the recording compared) from the sequence.
  using Act = std::function<void(SequenceRowsWindowTest&, Tmainform&, const fs::path&, bool)>;
  struct Sequence {
    const char* name;
    int tab;
    const char* table;  // the CSV table, without extension; "xlsx": the workbook
    Act act;
    bool silent;  // the recording compared has no spike
  };

 public:  // for the sequences' steps
  void TearDown() override {
    WaitForWorkers();
    FreshStartTest::TearDown();
  }

  // "Results saved into:" CSV (the workbook in the voltage-clamp task,
  // which has no table file), by the keyboard.
  static void ChooseCsv(Tmainform& w) {
    QComboBox* combo = w.combo_saveres;
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    if (w.tab_settings->currentIndex() == kVCTab) return;
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), 1);
  }
  static void Send(Tmainform& w) {
    ASSERT_TRUE(w.but_saveres->isEnabled());
    ChooseCsv(w);
    apptest::WindowTest::Send(w);
  }
  void OpenFile(Tmainform& w, int tab, const fs::path& file) {
    Open(w, tab, file.string());
    WaitForWorkers();
    QApplication::processEvents();
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    ASSERT_EQ(rec.DataLoaded, 1) << file;
  }
  // A batch run of `files` in task `tab`, through the Batch menu item.
  void BatchRun(Tmainform& w, int tab, const std::vector<fs::path>& files) {
    std::string list = "** Ovantrellium 23.9.01\r\n";
    for (const fs::path& f : files)
      list += " " + std::to_string(tab + 1) + " 2020-03-02 10:00:00 " + f.string() + "\r\n";
    fs::create_directories(home_ / "Ovantrellium");
    WriteBytes(home_ / "Ovantrellium" / "Ovantrellium.flst", list);
    ChooseCsv(w);
    w.m_runbatch->trigger();
    WaitForWorkers();
    QApplication::processEvents();
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  }
  // The burst items in the plot boxes shown (a train shown alone), through
  // each box's "Func" menu; their status lines.
  static std::vector<std::string> BurstStatusLines(Tmainform& w) {
    const int codes[5] = {0, kPlotBurstCycle, kPlotBurstLength, kPlotBurstSpikes, kPlotBurstiness};
    std::vector<std::string> lines;
    for (int box = 1; box <= 4; ++box) {
      if (w.pan_pbox[box]->isHidden()) continue;
      QAction* item = SpTMenuItem(w, box, codes[box]);
      EXPECT_NE(item, nullptr) << codes[box];
      if (!item) continue;
      item->trigger();
      WaitForWorkers();
      QApplication::processEvents();
      lines.push_back(w.plotBoxes->status(box)->text().toStdString());
    }
    return lines;
  }

  // A well of the plate in memory with an electrode of many spikes and
  // one without any; false when there is none.
  static bool WellWithBusyAndSilent(int& well, int& busy, int& silent) {
    const int per = MEAElectrodesPerWell(rec.PlateWells);
    int64_t most = 0;
    for (int wl = 0; wl < rec.PlateWells; ++wl) {
      int b = -1, s = -1;
      for (int e = 0; e < per; ++e) {
        const int32_t n = *MEASpikeCountRef(rec.PlateWells, wl, e, 0);
        if (n == 0 && s < 0) s = e;
        if (b < 0 || n > *MEASpikeCountRef(rec.PlateWells, wl, b, 0)) b = e;
      }
      if (s < 0 || b < 0) continue;
      const int32_t n = *MEASpikeCountRef(rec.PlateWells, wl, b, 0);
      if (n > most) {
        most = n;
        well = wl;
        busy = b;
        silent = s;
      }
    }
    return most > 0;
  }

  // The rows the sequence's last Send wrote, as many as the fresh start's
  // Send wrote, and the status lines of the burst items of a single train
  // at the end. Each run has a program data folder and a recordings' folder
  // of its own.
  std::vector<Row> Run(const Sequence& s, bool fresh, Row& header, size_t keep,
                       std::vector<std::string>& statusLines) {
    const std::string run = std::string(s.name) + (fresh ? "-fresh" : "-sequence");
    home_ = dataHome_ / run;
    const fs::path dir = dataHome_ / ("recordings-" + run);
    fs::remove_all(home_);
    fs::remove_all(dir);
    fs::create_directories(home_ / "Ovantrellium");
    fs::create_directories(dir);
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    StartAfresh();
    prompts_ = apptest::ScriptedPrompts{};
    std::vector<Row> rows;
    {
      auto w = StartWindow(prompts_);
      ClickTab(*w, s.tab);
      s.act(*this, *w, dir, fresh);
      if ((s.tab == kSpTTab || s.tab == kMEATab) && !cfg.MultiUnitMode)
        statusLines = BurstStatusLines(*w);
      SaveGrab(w.get(), ("sequence_rows_" + run + ".png").c_str());
      WaitForWorkers();
    }
    rows = std::string(s.table) == "xlsx" ? WorkbookRows(dir)
                                          : CsvRows(dir / (std::string(s.table) + ".csv"), &header);
    if (!fresh && keep <= rows.size())
      rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(keep));
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
    StartAfresh();
    return rows;
  }

  void Check(const Sequence& s) {
    SCOPED_TRACE(s.name);
    Row header;
    std::vector<std::string> wantLines, gotLines;
    const std::vector<Row> want = Run(s, true, header, 0, wantLines);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(want.empty()) << "the fresh start sent no row";
    Row sequenceHeader;
    const std::vector<Row> got = Run(s, false, sequenceHeader, want.size(), gotLines);
    if (HasFatalFailure()) return;
    EXPECT_EQ(sequenceHeader, header);
    EXPECT_EQ(gotLines, wantLines);
    // A train without spikes: every figure of the burst lines is 0.
    if (s.silent) {
      EXPECT_FALSE(gotLines.empty()) << "no burst item shown";
      for (const std::string& line : gotLines) {
        const size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        for (char c : line.substr(colon)) EXPECT_TRUE(c < '1' || c > '9') << line;
      }
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r) {
      ASSERT_EQ(got[r].size(), want[r].size()) << "row " << r;
      for (size_t c = 0; c < want[r].size(); ++c)
        EXPECT_EQ(got[r][c], want[r][c])
            << "row " << r << " column " << (c < header.size() ? header[c] : std::to_string(c));
      if (!s.silent) continue;
      for (size_t c = 0; c < header.size() && c < got[r].size(); ++c)
        if (BurstColumn(header[c])) {
          EXPECT_TRUE(got[r][c].empty() || std::stod(got[r][c]) == 0)
              << header[c] << " = " << got[r][c];
        }
    }
  }

  fs::path home_;
};

// The burst rows of the recording shown before: at least one burst sent,
// so that the sequence has burst values to carry.
void ExpectBursts(const fs::path& table) {
  Row header;
  const std::vector<Row> rows = CsvRows(table, &header);
  ASSERT_FALSE(rows.empty()) << table;
  const auto at = std::find(header.begin(), header.end(), "BurstNum");
  ASSERT_NE(at, header.end());
  const size_t c = static_cast<size_t>(at - header.begin());
  ASSERT_LT(c, rows.back().size());
  EXPECT_GT(std::stod(rows.back()[c]), 0) << table;
}

TEST_F(SequenceRowsWindowTest, EachSendRowIsTheRowAFreshStartSendsForThatRecording) {
  using T = SequenceRowsWindowTest;
  const auto data = [](const char* name, const fs::path& dir) {
    fs::copy_file(fs::path(OVN_DATA_DIR) / name, dir / name);
    return dir / name;
  };
  // A recording of another task (or the same), sent, then the recording
  // compared, sent.
  using Make = std::function<fs::path(const fs::path&)>;
  const auto after = [](int beforeTab, Make before, int tab, Make target) -> Act {
    const auto show = [](T& t, Tmainform& w, int tab, const fs::path& file) {
      t.OpenFile(w, tab, file);
      if (cfg.MultiUnitMode) {  // the busiest well, clicked on the plate map
        t.ClickWell(w, BusiestWell().first);
        WaitForWorkers();
      }
      t.Send(w);
    };
    return [=](T& t, Tmainform& w, const fs::path& dir, bool fresh) {
      if (!fresh) show(t, w, beforeTab, before(dir));
      show(t, w, tab, target(dir));
    };
  };
  const auto copy = [data](const char* name) -> Make {
    return [=](const fs::path& dir) { return data(name, dir); };
  };
  const Make trace = WriteBurstingTrace, times = WriteBurstingTimes;
  const Make electrode = [](const fs::path& dir) { return WriteBurstingElectrode(dir); };
  const Make vc = [](const fs::path& dir) { return WriteVC(dir, "cell.ddf", 9, 500); };
  const Make silent = copy("2020_07_29_0062.abf"), plate = copy("plate1_DIV3_spike_list.csv");
  // A bursting train of the spike-train task sent (with bursts), then the
  // silent recording.
  const auto burstsThenSilent = [silent](Make bursting) -> Act {
    return [=](T& t, Tmainform& w, const fs::path& dir, bool fresh) {
      if (!fresh) {
        t.OpenFile(w, kSpTTab, bursting(dir));
        t.Send(w);
        ExpectBursts(dir / "OVn_Params_SpT.csv");
      }
      t.OpenFile(w, kSpTTab, silent(dir));
      t.Send(w);
    };
  };
  // On a well of the plate with a busy and a silent electrode: the busy
  // one sent, `back` to the well, then the silent one.
  using Back = std::function<void(T&, Tmainform&, const fs::path&, int well)>;
  const auto silentAfterBusy = [plate](Back back) -> Act {
    return [=](T& t, Tmainform& w, const fs::path& dir, bool fresh) {
      t.OpenFile(w, kSpTTab, plate(dir));
      int well = 0, busy = 0, silent = 0;
      ASSERT_TRUE(WellWithBusyAndSilent(well, busy, silent));
      t.ClickWell(w, well);
      WaitForWorkers();
      if (!fresh) {
        t.DoubleClickGridCell(w, busy);
        ASSERT_EQ(cfg.MultiUnitMode, 0);
        t.Send(w);
        back(t, w, dir, well);
        if (T::HasFatalFailure()) return;
        WaitForWorkers();
      }
      t.DoubleClickGridCell(w, silent);
      ASSERT_EQ(cfg.MultiUnitMode, 0);
      t.Send(w);
    };
  };
  const Sequence sequences[] = {
      {"spt_silent_after_mea", kSpTTab, "OVn_Params_SpT",
       after(kMEATab, electrode, kSpTTab, silent), true},
      {"mea_after_spt", kMEATab, "OVn_Params_MEA", after(kSpTTab, times, kMEATab, electrode),
       false},
      {"mua_well_after_train", kSpTTab, "OVn_Params_MUA", after(kSpTTab, trace, kSpTTab, plate),
       false},
      {"train_after_mua_well", kSpTTab, "OVn_Params_SpT", after(kSpTTab, plate, kSpTTab, times),
       false},
      {"iv_after_mepsc", kIVTab, "OVn_Params_IV",
       after(kMepscTab, copy("File_axon_1.abf"), kIVTab, copy("2020_03_02_0000.abf")), false},
      {"mepsc_after_vc", kMepscTab, "OVn_Params_mEPSC", after(kVCTab, vc, kMepscTab, silent),
       false},
      {"vc_after_iv", kVCTab, "xlsx", after(kIVTab, copy("18702001-step.abf"), kVCTab, vc), false},
      {"spt_trace_then_silent", kSpTTab, "OVn_Params_SpT", burstsThenSilent(trace), true},
      {"spt_times_then_silent", kSpTTab, "OVn_Params_SpT", burstsThenSilent(times), true},
      {"spt_batch_bursting_then_silent", kSpTTab, "OVn_Params_SpT",
       [&](T& t, Tmainform& w, const fs::path& dir, bool fresh) {
         std::vector<fs::path> files;
         if (!fresh) files.push_back(WriteBurstingTrace(dir));
         files.push_back(data("2020_07_29_0062.abf", dir));
         t.BatchRun(w, kSpTTab, files);
       },
       true},
      {"spt_silent_then_bursting", kSpTTab, "OVn_Params_SpT",
       after(kSpTTab, silent, kSpTTab, times), false},
      {"mea_high_threshold", kMEATab, "OVn_Params_MEA",
       [&](T& t, Tmainform& w, const fs::path& dir, bool fresh) {
         // The threshold is estimated at the open: set after it.
         t.OpenFile(w, kMEATab, WriteBurstingElectrode(dir));
         if (!fresh) {
           t.Send(w);
           ExpectBursts(dir / "OVn_Params_MEA.csv");
         }
         t.Type(w, "ed_meaevth", "-400");
         t.Send(w);
       },
       true},
      {"mea_silent_electrode_after_bursting", kMEATab, "OVn_Params_MEA",
       [&](T& t, Tmainform& w, const fs::path& dir, bool fresh) {
         t.OpenFile(w, kMEATab, WriteBurstingElectrode(dir, 2));
         if (!fresh) {
           t.Send(w);
           ExpectBursts(dir / "OVn_Params_MEA.csv");
         }
         // The second electrode, chosen by the keyboard.
         w.combo_meael->setFocus();
         QTest::keyClick(w.combo_meael, Qt::Key_Down);
         WaitForWorkers();
         QApplication::processEvents();
         ASSERT_EQ(w.combo_meael->currentIndex(), 1);
         t.Send(w);
       },
       true},
      {"plate_silent_electrode_after_busy", kSpTTab, "OVn_Params_SpT",
       silentAfterBusy([](T& t, Tmainform& w, const fs::path& dir, int well) {
         ExpectBursts(dir / "OVn_Params_SpT.csv");
         // The plate again, the same well.
         t.OpenFile(w, kSpTTab, dir / "plate1_DIV3_spike_list.csv");
         t.ClickWell(w, well);
       }),
       true},
      {"plate_silent_electrode_after_busy_via_overview", kSpTTab, "OVn_Params_SpT",
       silentAfterBusy([](T& t, Tmainform& w, const fs::path&, int well) {
         // A double click on a plot box goes back to the overview.
         QWidget* box = w.pan_pbox[2]->box();
         QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
         WaitForWorkers();
         WaitForWorkers();
         QApplication::processEvents();
         ASSERT_EQ(cfg.MultiUnitMode, 1);
         t.ClickWell(w, well);
       }),
       true},
      {"iv_after_iv", kIVTab, "OVn_Params_IV",
       after(kIVTab, copy("18702001-step.abf"), kIVTab, copy("2020_03_02_0000.abf")), false},
      {"mepsc_after_mepsc", kMepscTab, "OVn_Params_mEPSC",
       after(kMepscTab, copy("File_axon_1.abf"), kMepscTab, silent), false},
      {"vc_after_vc", kVCTab, "xlsx",
       after(
           kVCTab, [](const fs::path& dir) { return WriteVC(dir, "leaky.ddf", 3, 150); }, kVCTab,
           vc),
       false},
  };
  for (const Sequence& s : sequences) {
    Check(s);
    prompts_ = apptest::ScriptedPrompts{};
  }
}

}  // namespace
}  // namespace ovn
