// Recordings with more events or spikes than the event store holds (98,304),
// opened in the window as a user opens them: an information box names the
// store's limit and where the detection (or the list kept) stopped, the
// evaluation begins with the same words, and the row a Send writes says
// what it covers: its end time is where the events end, and its frequency
// is that of the events over that time. The recordings are made
// (support/store_limit_synth.h) with a period known in closed form.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drawing/panel_coords.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "support/store_limit_synth.h"
#include "window_test_support.h"

namespace ovn::apptest {
namespace {

namespace fs = std::filesystem;

// x with `decimals` decimals, as the tables and the evaluation write it.
std::string Fixed(double x, int /*width*/, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, x);
  return text;
}

class StoreLimitsWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(OVN_TEST_WORK) / (std::string("store-limits-") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // The recordings are some MB each: gone with the test.
  void TearDown() override {
    WindowTest::TearDown();
    fs::remove_all(dir_);
  }

  // The first line of the evaluation box and the whole text.
  static std::string Evaluation(Tmainform& w) {
    return w.memo_evaluation->toPlainText().toStdString();
  }
  static std::string FirstLine(Tmainform& w) {
    const std::string text = Evaluation(w);
    return text.substr(0, text.find('\n'));
  }
  // The value of column `name` of the one row of the CSV table `table`.
  static std::string Cell(const fs::path& table, const std::string& name) {
    std::vector<std::string> header;
    const auto rows = CsvRows(table, &header);
    EXPECT_EQ(rows.size(), 1u) << table;
    for (size_t k = 0; k < header.size(); ++k)
      if (header[k] == name && !rows.empty() && k < rows[0].size()) return rows[0][k];
    ADD_FAILURE() << name << " not in " << table;
    return {};
  }
  // A zoom rectangle dragged over the full-trace panel from `a` to `b`, as
  // fractions of its plot width.
  static void ZoomOver(Tmainform& w, double a, double b) {
    const PanelCoords& full = Panel(kFullPanel);
    const int y0 = static_cast<int>(full.TopMargin + 2),
              y1 = static_cast<int>(full.TopMargin + full.PlotHeight - 2);
    DragOver(w.pan_full->box(), QPoint(static_cast<int>(full.LeftMargin + full.PlotWidth * a), y0),
             QPoint(static_cast<int>(full.LeftMargin + full.PlotWidth * b), y1));
    QApplication::processEvents();
  }
  // Sends the recording in view to its CSV table.
  static void SendToCsv(Tmainform& w) {
    ChooseOutput(w, 1);
    Send(w);
  }

  fs::path dir_;
};

// fault: the recording of 2,000 s whose 98,304 events fill the store by
// 1,575.36 s was sent as Time1 2000.00 and 49.152 Hz (the events over the
// whole recording, 62.401 Hz over the part they cover), with "Event
// amplitudes appear stable" for events that drop to 14 pA at 1,420 s, and
// nothing told the user that the detection had stopped.
TEST_F(StoreLimitsWindowTest, MinisPastTheEventStoreAreNamedAndSentOverTheSpanTheyCover) {
  const fs::path file = testing::WriteMinisPastTheLimit(dir_ / "minis.abf", 2000, 1420);
  auto w = OpenWindow(1, file.string());
  // Detector 1 stops after the candidate of event 98,303 (onset o, peak
  // o + 3, 14 pA) is taken at o + 9: its first sample not examined is o + 10.
  const int64_t stop = testing::kMiniFirst + testing::kMiniPeriod * (kEventCapacity - 1) + 10;
  const double end = stop * testing::kMiniDt;
  ASSERT_EQ(Fixed(end, 0, 2), "1575.36");
  const std::string words =
      "Detection stopped at 1575.36 s of the 2000.00 s recording: the event store holds 98304 "
      "events. Frequency, parameters and evaluation cover 0 - 1575.36 s.";
  // The box names its recording.
  const std::string box = "minis.abf\r" + words;
  EXPECT_EQ(prompts_.informations, std::vector<std::string>{box});
  EXPECT_EQ(FirstLine(*w), "\u25A0 " + words);
  EXPECT_NE(Evaluation(*w).find("\u25CB The program detected 98304 events."), std::string::npos);
  EXPECT_NE(Evaluation(*w).find("\u25A0 Event amplitudes appear fluctuating or dropping."),
            std::string::npos)
      << Evaluation(*w);
  SaveGrab(w.get(), "store_limits_minis.png");

  // A re-run that stops at the same place (a threshold of 9 pA takes the
  // same samples as events) says it in the evaluation, not in a new box.
  Type(*w, "ed_mepscestimnoise", "9");
  EXPECT_EQ(prompts_.informations.size(), 1u);
  EXPECT_EQ(FirstLine(*w), "\u25A0 " + words);

  SendToCsv(*w);
  const fs::path table = dir_ / "OVn_Params_mEPSC.csv";
  EXPECT_EQ(Cell(table, "Time0"), "0.00");
  EXPECT_EQ(Cell(table, "Time1"), "1575.36");
  EXPECT_EQ(Cell(table, "NumMinis"), "98304");
  // 98,304 events over 1,575.358 s.
  EXPECT_EQ(Cell(table, "EvFreq"), Fixed(kEventCapacity / end, 0, 3));
  EXPECT_EQ(Cell(table, "EvFreq"), "62.401");

  // Opened again, the recording says it in a box again: only a re-run of
  // the recording open passes over the box that said the same.
  OpenInTask(*w, file);
  EXPECT_EQ(prompts_.informations, (std::vector<std::string>{box, box}));
  EXPECT_EQ(FirstLine(*w), "\u25A0 " + words);
}

// fault: a zoom window that begins past 1,575.36 s, where the events of a
// full store end, was sent as a "Custom" row of 0 events at 0.000 Hz, as
// if the recording fell silent there (it goes on at 62.5 Hz): no row is
// written now, and a box says why in the words of the store's box. A
// window across that end is sent over the part the events cover.
TEST_F(StoreLimitsWindowTest, AZoomWindowPastTheEventsOfAFullStoreIsNotSentAsSilence) {
  const fs::path file = testing::WriteMinisPastTheLimit(dir_ / "minis.abf", 2000, 1420);
  auto w = OpenWindow(1, file.string());
  const std::string words =
      "Detection stopped at 1575.36 s of the 2000.00 s recording: the event store holds 98304 "
      "events. Frequency, parameters and evaluation cover 0 - 1575.36 s.";
  ASSERT_EQ(prompts_.informations, std::vector<std::string>{"minis.abf\r" + words});
  ChooseOutput(*w, 1);
  const fs::path table = dir_ / "OVn_Params_mEPSC.csv";

  ZoomOver(*w, 0.85, 0.95);
  ASSERT_GT(view.ZoomFirstSample * rec.SampleInterval, 1575.36);
  SaveGrab(w.get(), "store_limits_past_the_events.png");
  Send(*w);
  EXPECT_FALSE(fs::exists(table));
  const std::string window = Fixed(view.ZoomFirstSample * rec.SampleInterval, 0, 2) + " - " +
                             Fixed(view.ZoomLastSample * rec.SampleInterval, 0, 2) + " s";
  EXPECT_EQ(prompts_.warnings,
            std::vector<std::string>{words + " No row was written for Custom (" + window +
                                     "), which lies beyond that span."});

  // Across the end: the part up to it, at the events' rate.
  ZoomOver(*w, 0.7, 0.9);
  ASSERT_LT(view.ZoomFirstSample * rec.SampleInterval, 1575.36);
  Send(*w);
  EXPECT_EQ(prompts_.warnings.size(), 1u);
  EXPECT_EQ(Cell(table, "Select"), "Custom");
  EXPECT_EQ(Cell(table, "Time1"), "1575.36");
  EXPECT_NEAR(std::stod(Cell(table, "EvFreq")), 62.5, 0.1);
}

// fault: a 600 s trace firing at 200 Hz whose 98,304 spikes fill the store
// at 492.52 s was sent as Time1 599.999 s and 163.84 Hz, with no stability
// line, and nothing said where the detection stopped.
TEST_F(StoreLimitsWindowTest, ASpikeTrainPastTheSpikeStoreIsNamedAndSentOverTheSpanItCovers) {
  const fs::path file = testing::WriteTrainPastTheLimit(dir_ / "train.abf", 600);
  auto w = OpenWindow(2, file.string());
  // The detection takes each spike one step after its peak and stops at
  // the sample after the last one stored.
  const double end = testing::TrainSpikeTime(kEventCapacity - 1) + testing::kTrainDt;
  const std::string words =
      "Spike detection stopped at " + Fixed(end, 0, 2) +
      " s of the 600.00 s recording: the spike store holds 98304 spikes. Rates, parameters and "
      "evaluation cover 0 - " +
      Fixed(end, 0, 2) + " s.";
  EXPECT_EQ(Fixed(end, 0, 2), "492.52");
  EXPECT_EQ(prompts_.informations, std::vector<std::string>{"train.abf\r" + words});
  EXPECT_EQ(FirstLine(*w), "\u25A0 " + words);
  EXPECT_NE(Evaluation(*w).find("\u25CB The mean firing rate is very stable."), std::string::npos)
      << Evaluation(*w);
  SaveGrab(w.get(), "store_limits_train.png");
  SendToCsv(*w);
  const fs::path table = dir_ / "OVn_Params_SpT.csv";
  EXPECT_EQ(Cell(table, "Time1"), "492.52");
  EXPECT_EQ(Cell(table, "SpNum"), "98304");
  EXPECT_EQ(Cell(table, "SpFreq"), Fixed(kEventCapacity / end, 0, 3));
}

// fault: as the spike train's, one MEA electrode of 1,200 s at 100 Hz whose
// spikes fill the store at 985.16 s was sent at 81.920 Hz over 1,200 s.
// fault: the spike-time export's line on that electrode named it by its
// place, "well 0, electrode 0", where the electrode combo shows "47".
// fault: the spike-time file it wrote, opened in the spike-train task, sent
// the electrode's 98,304 spikes over 1.005 times the last of them, with no
// box and no line saying that its spikes stop at 985.16 s.
TEST_F(StoreLimitsWindowTest, AnMEAElectrodePastTheSpikeStoreIsNamedAndSentOverTheSpanItCovers) {
  constexpr int64_t kSamples = 1'200'000;
  const fs::path file =
      testing::WriteElectrodePastTheLimit(dir_ / "electrode.ovnb", kSamples, "47");
  auto w = OpenWindow(4, file.string());
  ASSERT_EQ(w->combo_meael->currentText().toStdString(), "47");
  // The shape test finds the trough 7 samples into its window and goes on
  // 3 samples after it: no spike was looked for from the next trough on.
  const std::vector<int64_t> troughs = testing::MEATroughs(kSamples);
  const double end = troughs[kEventCapacity] * testing::kMEADt;
  const std::string words =
      "Spike detection stopped at " + Fixed(end, 0, 2) +
      " s of the 1200.00 s recording: the spike store holds 98304 spikes. Rates, parameters and "
      "evaluation cover 0 - " +
      Fixed(end, 0, 2) + " s.";
  const std::string box = "electrode.ovnb\r" + words;
  EXPECT_EQ(prompts_.informations, std::vector<std::string>{box});
  EXPECT_EQ(FirstLine(*w), "\u25A0 " + words);
  SendToCsv(*w);
  const fs::path table = dir_ / "OVn_Params_MEA.csv";
  EXPECT_EQ(Cell(table, "Time1"), Fixed(end, 0, 2));
  EXPECT_EQ(Cell(table, "SpNum"), "98304");
  EXPECT_EQ(Cell(table, "SpFreq"), Fixed(kEventCapacity / end, 0, 3));

  // "Detect and save MEA spike times" writes the spikes detected, and says
  // up to where the file holds them (it held 98,304 spikes without a word).
  w->m_savesptdata->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  EXPECT_EQ(prompts_.informations,
            (std::vector<std::string>{box, "Spike detection of electrode 47 stopped at " +
                                               Fixed(end, 0, 2) +
                                               " s: the file holds its first 98304 spikes."}));

  // The file reopened in the spike-train task names where the electrode's
  // spikes stop, and its row covers the span before.
  prompts_.informations.clear();
  const fs::path saved = dataHome_ / "Ovantrellium";  // the rows go beside the file
  OpenInTab(*w, 2, (saved / "electrode.ovnd").string());
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  WaitForWorkers();
  const std::string reopened =
      "Electrode 0 (ElecNo 1): its first 98304 spikes, those before " + Fixed(end, 0, 2) +
      " s, are analysed; its rates and parameters cover 0 - " + Fixed(end, 0, 2) + " s.";
  EXPECT_EQ(prompts_.informations, std::vector<std::string>{"electrode.ovnd\r" + reopened});
  EXPECT_EQ(FirstLine(*w), "\u25A0 " + reopened);
  SaveGrab(w.get(), "store_limits_mea_reopened.png");
  SendToCsv(*w);
  std::vector<std::string> header;
  const auto rows = CsvRows(saved / "OVn_Params_MUA.csv", &header);
  ASSERT_FALSE(rows.empty());
  const auto column = [&](const char* name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  ASSERT_LT(column("SpFreq"), rows[0].size());
  EXPECT_EQ(rows[0][column("Time1")], Fixed(end, 0, 2));
  EXPECT_EQ(rows[0][column("SpNum")], "98304");
  EXPECT_EQ(rows[0][column("SpFreq")], Fixed(kEventCapacity / static_cast<float>(end), 0, 3));
  // The electrode shown alone says it as a train whose store filled.
  DoubleClickGridCell(*w, 0);
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  EXPECT_EQ(FirstLine(*w),
            "\u25A0 The spike store holds the first 98304 spikes of the train, "
            "those before " +
                Fixed(end, 0, 2) + " s. Rates, parameters and evaluation cover 0 - " +
                Fixed(end, 0, 2) + " s.");
  SendToCsv(*w);
  EXPECT_EQ(Cell(saved / "OVn_Params_SpT.csv", "SpFreq"),
            Fixed(kEventCapacity / static_cast<float>(end), 0, 3));
}

// fault: a list of 100,000 spike times at 20 Hz keeps its first 98,304
// (the reader's note says so) but was sent at 19.960 Hz over 1.002 times
// the last one kept (4,925.0 s), where the kept spikes cover the 4,915.225 s
// before the first one left out; no box named the store's limit, and the
// evaluation said nothing of the spike density ending at 1,965.88 s.
TEST_F(StoreLimitsWindowTest, ASpikeListPastTheSpikeStoreIsNamedAndSentOverTheSpikesKept) {
  const fs::path file = dir_ / "times.asc";
  {
    std::ofstream out(file, std::ios::binary);
    out.precision(10);
    for (int k = 0; k < 100'000; ++k) out << 0.025 + 0.05 * k << "\r\n";
  }
  auto w = OpenWindow(2, file.string());
  const double end = 0.025 + 0.05 * kEventCapacity;  // the first time left out
  const std::string words =
      "The spike store holds the first 98304 spikes of the train, those "
      "before 4915.23 s. Rates, parameters and evaluation cover 0 - "
      "4915.23 s.";
  EXPECT_EQ(prompts_.informations, std::vector<std::string>{"times.asc\r" + words});
  // The reader's note on the file, then the analysis' own line.
  const std::string text = Evaluation(*w);
  EXPECT_NE(text.find("\u25A0 The file holds 100000 spike times, more than the 98304 that the "
                      "spike store holds"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\u25A0 " + words +
                      "\n\u25A0 The spike density holds 98294 bins of 20.0 "
                      "ms: it and the plots made from it end at 1965.88 s."),
            std::string::npos)
      << text;
  SaveGrab(w.get(), "store_limits_list.png");
  SendToCsv(*w);
  const fs::path table = dir_ / "OVn_Params_SpT.csv";
  EXPECT_EQ(Cell(table, "Time1"), "4915.23");
  EXPECT_EQ(Cell(table, "SpNum"), "98304");
  EXPECT_EQ(Cell(table, "SpFreq"), Fixed(kEventCapacity / end, 0, 3));
  EXPECT_EQ(Cell(table, "SpFreq"), "20.000");
}

// fault: sweeps of 90 and 100 spikes counted 80, the most a sweep's
// detection holds, and nothing said so: the box and the evaluation now name
// them and where in their steps the detection stopped.
TEST_F(StoreLimitsWindowTest, StepsPastTheSpikesASweepHoldsAreNamed) {
  const fs::path file = testing::SaveABF(testing::MakeStepCell(testing::FastFiringCell()),
                                         (dir_ / "fast.abf").string());
  auto w = OpenWindow(0, file.string());
  ASSERT_EQ(prompts_.informations.size(), 1u);
  // The box names its recording, then says what the evaluation says.
  const std::string& box = prompts_.informations[0];
  ASSERT_EQ(box.rfind("fast.abf\r", 0), 0u) << box;
  const std::string words = box.substr(std::string("fast.abf\r").size());
  testing::ExpectFastFiringStops(words);
  EXPECT_EQ(FirstLine(*w), "\u25A0 " + words);
}

// fault: the series of a multi-unit electrode hold its first 122,879 spikes
// (those before 1,228.795 s of a 1,406.5 s recording): its row was sent as
// Time1 1406.50 and 87.365 Hz over the whole recording, where the spikes
// analysed fire at 100 Hz, and nothing said so.
TEST_F(StoreLimitsWindowTest, AMultiUnitElectrodePastItsSeriesIsNamedAndSentOverTheSpanItCovers) {
  const fs::path file = testing::WriteBusyElectrodeList(dir_ / "busy.ovnd");
  auto w = OpenWindow(2, file.string());
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  WaitForWorkers();
  const double end = testing::BusyElectrodeTime(122'879);
  const std::string words =
      "Electrode 0 (ElecNo 1): its first 122879 spikes, those before 1228.80 s, are "
      "analysed; its rates and parameters cover 0 - 1228.80 s.";
  EXPECT_EQ(prompts_.informations, std::vector<std::string>{"busy.ovnd\r" + words});
  EXPECT_EQ(FirstLine(*w), "\u25A0 " + words);
  SaveGrab(w.get(), "store_limits_plate.png");
  SendToCsv(*w);
  std::vector<std::string> header;
  const auto rows = CsvRows(dir_ / "OVn_Params_MUA.csv", &header);
  ASSERT_EQ(rows.size(), 2u);
  const auto column = [&](const char* name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const size_t time1 = column("Time1"), number = column("SpNum"), freq = column("SpFreq");
  ASSERT_LT(freq, rows[0].size());
  // The busy electrode over the span its analysis covers...
  EXPECT_EQ(rows[0][time1], "1228.80");
  EXPECT_EQ(rows[0][number], "122879");
  EXPECT_EQ(rows[0][freq], Fixed(122'879 / end, 0, 3));
  EXPECT_EQ(rows[0][freq], "100.000");
  // ...the other over the whole recording, as before.
  const double duration = static_cast<float>(static_cast<float>(1399.5) * 1.005);
  EXPECT_EQ(rows[1][time1], Fixed(duration, 0, 2));
  EXPECT_EQ(rows[1][freq], Fixed(1400 / duration, 0, 3));

  // The spike density's status line: the well's spikes over the zoom window
  // of each electrode in use, the busy one's up to 1,228.795 s (it read
  // 124,279 / (16 x 1,406.5 s) = 5.52 Hz).
  QAction* density = SpTMenuItem(*w, 1, kPlotSDF);
  ASSERT_NE(density, nullptr);
  density->trigger();
  WaitForWorkers();
  QApplication::processEvents();
  const int inUse = rec.ElectrodesInUse;
  ASSERT_EQ(inUse, 16);
  const double window = static_cast<double>(view.ZoomLastTime) - view.ZoomFirstTime;
  const double rate = (122'879 + 1'400) / (window * inUse - (view.ZoomLastTime - end));
  const std::string status = w->plotBoxes->status(1)->text().toStdString();
  EXPECT_EQ(status.substr(0, status.find(" |")), "Total firing rate: " + Fixed(rate, 0, 2) + " Hz");
}

// fault: the busy electrode of a 48-well list, whose list the reader
// filled at 81,920 spikes (by 819.21 s), shown alone by a double click on
// its grid cell: no word of the cut, and its rate taken over the whole
// recording (as if it had fallen silent).
TEST_F(StoreLimitsWindowTest, AnElectrodeOfAFullPlateListShownAloneIsNamedAndSentOverItsSpan) {
  const fs::path file = testing::WriteCrowdedAxionList(dir_ / "crowded.csv");
  auto w = OpenWindow(2, file.string());
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  ASSERT_EQ(rec.PlateWells, 48);
  WaitForWorkers();
  prompts_.informations.clear();
  DoubleClickGridCell(*w, 0);
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  const double end = static_cast<float>(testing::BusyElectrodeTime(81'920));
  char words[256];
  std::snprintf(words, sizeof words,
                "The spike store holds the first 81920 spikes of the train, those before %.2f s. "
                "Rates, parameters and evaluation cover 0 - %.2f s.",
                end, end);
  // Below the reader's note of the spikes it left out.
  EXPECT_NE(Evaluation(*w).find(std::string("\n\u25A0 ") + words + "\n"), std::string::npos)
      << Evaluation(*w);
  SendToCsv(*w);
  EXPECT_EQ(Cell(dir_ / "OVn_Params_SpT.csv", "SpNum"), "81920");
  EXPECT_EQ(Cell(dir_ / "OVn_Params_SpT.csv", "SpFreq"), Fixed(81'920 / end, 0, 3));
}

}  // namespace
}  // namespace ovn::apptest
