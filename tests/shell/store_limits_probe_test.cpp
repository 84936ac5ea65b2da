// Recordings with more events or spikes than the event store holds (98,304),
// analysed by the command-line probe run as a program of its own: the
// detection stops when the store is full, and the frequency, the rates and
// the evaluation it prints cover the part of the recording up to that
// point, which the evaluation's first line names with the store's limit.
// The made recordings (support/store_limit_synth.h) place every event at a
// period known in closed form, so the covered span and the rate are known
// without the program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/stores.h"
#include "support/probe_run.h"
#include "support/store_limit_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class StoreLimitsProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(OVN_TEST_WORK) / (std::string("store-limits-") + info->name());
    fs::remove_all(dir_);
  }
  // The recordings are some MB each: gone with the test.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// What the probe's analysis says, one value a line: the events or spikes
// stored, the frequency or rate, the end of the span the first line of the
// evaluation names ("... cover 0 - 53.25 s.", -1 when it names none), that
// line, and the lines after it that `also` lists, each 1 when it is there.
struct Analysis {
  int64_t count = 0;
  double rate = 0, covered = -1;
  std::string first;
  std::string also;
};

// The probe's command line of an analysis of `file` in task `task`.
std::string AnalyseCommand(int task, const fs::path& file) {
  return "analyse --task " + std::to_string(task) + " " + testing::ShellQuoted(file.string());
}

Analysis Analyse(const std::string& arguments, const std::string& countKey,
                 const std::string& rateKey, const std::string& also) {
  const std::string script =
      "import json,sys,re\n"
      "j=json.load(sys.stdin)\n"
      "d=j['diagnosis']\n"
      "m=re.search(r'cover 0 - ([0-9.]+) s\\.$', d[0]) if d else None\n"
      "print(j['" +
      countKey + "']); print(repr(j['" + rateKey +
      "']))\n"
      "print(m.group(1) if m else -1); print(d[0] if d else '')\n"
      "print(''.join('1' if l in d else '0' for l in " +
      also + "))\n";
  std::istringstream out(testing::ProbeThroughPython(arguments, script));
  Analysis a;
  std::string line;
  std::getline(out, line);
  a.count = std::stoll(line);
  std::getline(out, line);
  a.rate = std::stod(line);
  std::getline(out, line);
  a.covered = std::stod(line);
  std::getline(out, a.first);
  std::getline(out, a.also);
  return a;
}

// The evaluation line `format` with both its "%.2f" filled with the end of
// the span the analysis covers.
std::string NamingTheSpan(const char* format, double covered) {
  char line[256];
  std::snprintf(line, sizeof line, format, covered, covered);
  return line;
}

// A spike analysis of a recording of `duration` s that the full spike store
// stopped after the spike at `last` s and before the one at `next` s: the
// spikes stored, the first line of the evaluation naming where it stopped,
// and the rate over the span that covers.
void ExpectStoppedBetween(const Analysis& a, double last, double next, double duration) {
  EXPECT_EQ(a.count, kEventCapacity);
  EXPECT_GT(a.covered, last);
  EXPECT_LE(a.covered, next + 0.005);
  char line[256];
  std::snprintf(line, sizeof line,
                "\u25A0 Spike detection stopped at %.2f s of the %.2f s recording: the spike "
                "store holds 98304 spikes. Rates, parameters and evaluation cover 0 - %.2f s.",
                a.covered, duration, a.covered);
  EXPECT_EQ(a.first, line);
  EXPECT_NEAR(a.rate, kEventCapacity / a.covered, kEventCapacity / a.covered * 2e-5);
}

// fault: each detector stopped at the 98,304th event without a word, and
// the frequency and the evaluation were those of the whole recording: 2,000 s
// gave 49.152 Hz while every event lay in the first 1,575 s (62.4 Hz
// there), and the amplitude drop at 1,420 s read "Event amplitudes appear
// stable" (the eighths of 2,000 s past 1,575 s hold no event).
TEST_F(StoreLimitsProbeTest, MinisPastTheEventStoreGiveTheFrequencyOfTheSpanTheEventsCover) {
  const fs::path file = testing::WriteMinisPastTheLimit(dir_ / "minis.abf", 2000, 1420);
  // The last event stored is event 98,303 (98,304 with detector 3, which
  // takes the first event's onset for baseline): detection stops after its
  // peak and before the next peak.
  const double lastPeak = testing::MiniPeakTime(kEventCapacity - 1);
  const double period = testing::kMiniPeriod * testing::kMiniDt;
  for (int algorithm = 1; algorithm <= 3; ++algorithm) {
    SCOPED_TRACE(algorithm);
    const Analysis a =
        Analyse(AnalyseCommand(2, file) + " --algorithm " + std::to_string(algorithm),
                "event_count", "frequency_hz",
                "['\u25CB The program detected 98304 events.', "
                "'\u25A0 Event amplitudes appear fluctuating or dropping.']");
    EXPECT_EQ(a.count, kEventCapacity);
    EXPECT_GT(a.covered, lastPeak - 0.005);
    EXPECT_LT(a.covered, lastPeak + 2 * period);
    EXPECT_EQ(a.first, NamingTheSpan("\u25A0 Detection stopped at %.2f s of the 2000.00 s "
                                     "recording: the event store holds 98304 events. Frequency, "
                                     "parameters and evaluation cover 0 - %.2f s.",
                                     a.covered));
    // The events over the time they cover (the time to two decimals).
    EXPECT_NEAR(a.rate, kEventCapacity / a.covered, kEventCapacity / a.covered * 4e-6);
    EXPECT_NEAR(a.rate, 1 / period, 0.1);
    EXPECT_EQ(a.also, "11");
  }
}

// fault: the detector stopped at the 98,304th spike at 492.52 s of a 600 s
// trace firing at 200 Hz, and the rate was 163.84 Hz (98,304 / 600 s)
// without a word; the eighths of 600 s past 492.5 s hold no spike, so the
// stability line was missing, and the spike density ran to 600 s with
// nothing after 492.5 s.
TEST_F(StoreLimitsProbeTest, SpikesPastTheSpikeStoreGiveTheRateOfTheSpanTheyCover) {
  const fs::path file = testing::WriteTrainPastTheLimit(dir_ / "train.abf", 600);
  const Analysis a = Analyse(AnalyseCommand(3, file), "spikes", "rate_hz",
                             "['\u25CB The mean firing rate is very stable.']");
  // Stopped right after the last spike stored, before the next one.
  ExpectStoppedBetween(a, testing::TrainSpikeTime(kEventCapacity - 1),
                       testing::TrainSpikeTime(kEventCapacity), 600);
  EXPECT_EQ(a.also, "1");
  // The spike density ends with the spikes: 20 ms bins up to the covered
  // end (the detection looked at the sample after the last spike stored);
  // the spectrogram's windows are thirtieths of that span, and the spectrum
  // takes out the mean rate over it: at its second frequency (0.01 + 1 / 512
  // Hz) it is the amplitude numpy gives for the density less that rate (the
  // whole recording's rate, 163.84 Hz, leaves some of a constant there).
  const double covered = testing::TrainSpikeTime(kEventCapacity - 1) + testing::kTrainDt;
  char script[1024];
  std::snprintf(script, sizeof script,
                "import json,sys,math\n"
                "j=json.load(sys.stdin); sdf=j['sdf']['values']; c=%.17g/%.17g\n"
                "sp=j['spectrum']; w=2*math.pi*(sp['min_hz']+sp['bin_hz'])*j['sdf']['dt_s']\n"
                "re=sum((x-c)*math.cos(w*k) for k,x in enumerate(sdf))\n"
                "im=sum((x-c)*math.sin(w*k) for k,x in enumerate(sdf))\n"
                "print(j['sdf']['bins'], j['spectrogram']['window_bins'], "
                "sp['values'][1], math.hypot(re,im))\n",
                static_cast<double>(kEventCapacity), covered);
  std::istringstream got(testing::ProbeThroughPython(AnalyseCommand(3, file), script));
  double bins = 0, window = 0, amplitude = 0, reference = 0;
  got >> bins >> window >> amplitude >> reference;
  EXPECT_EQ(bins, std::floor(covered / 0.02 + 0.5));
  EXPECT_EQ(window, std::floor(static_cast<float>(covered / 30) * 1000.0 / 20 + 0.1));
  // The spectrum's phases are looked up in steps of 1/1024 of a period.
  EXPECT_NEAR(amplitude, reference, reference * 0.01);
}

std::string PlateSummary(const fs::path& file);

// fault: as the spike train's: one MEA electrode of 1,200 s whose spikes
// (100 Hz) fill the store at 985 s gave 81.92 Hz over the whole trace.
// fault: the spike-time file of that electrode, opened in the spike-train
// task, gave its 98,304 spikes over 1.005 times the last of them, without a
// word of where the detection stopped.
TEST_F(StoreLimitsProbeTest, AnMEAElectrodePastTheSpikeStoreGivesTheRateOfTheSpanItCovers) {
  constexpr int64_t kSamples = 1'200'000;
  const fs::path file = testing::WriteElectrodePastTheLimit(dir_ / "electrode.ovnb", kSamples);
  const std::vector<int64_t> troughs = testing::MEATroughs(kSamples);
  ASSERT_GT(troughs.size(), static_cast<size_t>(kEventCapacity));
  const Analysis a = Analyse(AnalyseCommand(5, file), "spikes", "rate_hz",
                             "['\u25CB The mean firing rate is very stable.']");
  ExpectStoppedBetween(a, troughs[kEventCapacity - 1] * testing::kMEADt,
                       troughs[kEventCapacity] * testing::kMEADt, 1200);
  // Its spikes saved to a spike-time file: the file holds those detected,
  // and the export says up to where (it held 98,304 spikes without a word).
  const std::string saved = testing::ProbeThroughPython(
      "export ovnd --task 5 " + testing::ShellQuoted(file.string()) + " --out " +
          testing::ShellQuoted((dir_ / "electrode.ovnd").string()),
      "import json,sys; j=json.load(sys.stdin); print(j['written'], j['full'])");
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "True ['Spike detection of well 0, electrode 0 stopped at %.2f s: the file holds "
                "its first 98304 spikes.']\n",
                a.covered);
  EXPECT_EQ(saved, expected);
  // Reopened, the file names where the electrode's spikes stop, and its
  // rate is over the span they cover (the detection looked at no sample
  // from the trough of the first spike not stored on).
  const double end = static_cast<float>(troughs[kEventCapacity] * testing::kMEADt);
  char reopened[512];
  std::snprintf(
      reopened, sizeof reopened,
      "11 98304 %.4f\n"
      "\u25A0 Electrode 0 (ElecNo 1): its first 98304 spikes, those before %.2f s, are analysed; "
      "its rates and parameters cover 0 - %.2f s.\n",
      kEventCapacity / end, end, end);
  const std::string got = PlateSummary(dir_ / "electrode.ovnd");
  EXPECT_EQ(got.substr(0, std::string(reopened).size()), reopened) << got;
}

// fault: a list of 100,000 spike times at 20 Hz keeps its first 98,304 (the
// reader's note says so), but the rate was taken over 1.002 times the last
// one kept, 19.96 Hz, where the kept spikes cover the 4,915.225 s before the
// first one left out (20.00 Hz), and the evaluation said nothing of it; nor
// of the spike density, whose 98,294 bins of 20 ms end at 1,965.88 s.
TEST_F(StoreLimitsProbeTest, ASpikeListPastTheSpikeStoreGivesTheRateOfTheSpikesKept) {
  fs::create_directories(dir_);
  const fs::path file = dir_ / "times.asc";
  {
    std::ofstream out(file, std::ios::binary);
    out.precision(10);
    for (int k = 0; k < 100'000; ++k) out << 0.025 + 0.05 * k << "\r\n";
  }
  const Analysis a = Analyse(AnalyseCommand(3, file), "spikes", "rate_hz",
                             "['\u25CB The mean firing rate is very stable.', '\u25A0 The spike "
                             "density holds 98294 bins of 20.0 ms: it and the plots made from it "
                             "end at 1965.88 s.']");
  EXPECT_EQ(a.count, kEventCapacity);
  const double firstLeftOut = 0.025 + 0.05 * kEventCapacity;
  EXPECT_NEAR(a.covered, firstLeftOut, 0.006);
  EXPECT_EQ(a.first, NamingTheSpan("\u25A0 The spike store holds the first 98304 spikes of the "
                                   "train, those before %.2f s. Rates, parameters and "
                                   "evaluation cover 0 - %.2f s.",
                                   a.covered));
  EXPECT_NEAR(a.rate, kEventCapacity / firstLeftOut, 1e-9);
  EXPECT_EQ(a.also, "11");
}

// What `ovn-probe send` into a CSV table says and writes: the rows written,
// each message, then per row of the table its label, Time1 and the column
// `freq`, one line each ("Control 200.00 62.500").
std::string SentRows(const std::string& arguments, const fs::path& table, const std::string& freq) {
  return testing::ProbeThroughPython(
      arguments,
      "import json,sys,csv\n"
      "j=json.load(sys.stdin); print(j['rows'])\n"
      "for m in j['messages']: print(m)\n"
      "rows=list(csv.reader(open('" +
          table.string() +
          "', newline='')))\n"
          "n=rows[2]\n"
          "for r in rows[4:]: print(r[n.index('Select')], r[n.index('Time1')], r[n.index('" +
          freq + "')])\n");
}

// fault: a range of interest, or a zoom window, that begins past the end
// of the span a full store's events or spikes cover got a row of 0 events
// and a frequency of 0.000, as if the recording fell silent there (where
// it fires at 62.5 Hz): no row is written for it now, and the Send says
// why in the words of the store's box. A range across that end gives the
// frequency of the part it covers; the ranges before it are as ever.
TEST_F(StoreLimitsProbeTest, RangesPastTheCoveredSpanGetNoRow) {
  fs::create_directories(dir_);
  const fs::path minis = testing::WriteMinisPastTheLimit(dir_ / "minis.abf", 2000, 1420);
  const std::string minisWords =
      "Detection stopped at 1575.36 s of the 2000.00 s recording: the event store holds 98304 "
      "events. Frequency, parameters and evaluation cover 0 - 1575.36 s.";
  EXPECT_EQ(SentRows("send --task 2 " + testing::ShellQuoted(minis.string()) + " --to csv --dir " +
                         testing::ShellQuoted(dir_.string()) +
                         " --roi 100:200:1 --roi 1500:1700:2 --roi 1800:1900:3",
                     dir_ / "OVn_Params_mEPSC.csv", "EvFreq"),
            "3\n" + minisWords +
                " No row was written for Washout (1800.00 - 1900.00 s), which lies beyond that "
                "span.\n"
                "Full 1575.36 62.401\nControl 200.00 62.500\nDrug application 1575.36 62.502\n");

  const fs::path train = testing::WriteTrainPastTheLimit(dir_ / "train.abf", 600);
  const std::string trainWords =
      "Spike detection stopped at 492.52 s of the 600.00 s recording: the spike store holds "
      "98304 spikes. Rates, parameters and evaluation cover 0 - 492.52 s.";
  EXPECT_EQ(SentRows("send --task 3 " + testing::ShellQuoted(train.string()) + " --to csv --dir " +
                         testing::ShellQuoted(dir_.string()) +
                         " --roi 100:200:1 --roi 450:550:2 --roi 550:600:3 --roi 492.6:500:1",
                     dir_ / "OVn_Params_SpT.csv", "SpFreq"),
            "3\n" + trainWords +
                " No rows were written for Washout (550.00 - 600.00 s) and Control (492.60 - "
                "500.00 s), which lie beyond that span.\n"
                "Full 492.52 199.595\nControl 200.00 200.000\nDrug application 492.52 "
                "200.009\n");

  // A multi-unit electrode whose series hold its first spikes: its own
  // range past them gets no row; the other electrode's does.
  const fs::path busy = testing::WriteBusyElectrodeList(dir_ / "busy.ovnd");
  EXPECT_EQ(
      SentRows("send --task 3 " + testing::ShellQuoted(busy.string()) + " --to csv --dir " +
                   testing::ShellQuoted(dir_.string()) + " --roi 1300:1400:3",
               dir_ / "OVn_Params_MUA.csv", "Time0"),
      "3\nElectrode 0 (ElecNo 1): its first 122879 spikes, those before 1228.80 s, are "
      "analysed; its rates and parameters cover 0 - 1228.80 s. No row was written for Washout "
      "(1300.00 - 1400.00 s), which lies beyond that span.\n"
      "Full 1228.80 0.00\nFull 1406.50 0.00\nWashout 1400.00 1300.00\n");
}

// A detector whose store holds every event of the recording, and one that
// finds one event more than the store holds.
struct ExactCase {
  const char* name;
  int task;
  int algorithm;    // mEPSC detector, 0 for the spike tasks
  int64_t made;     // events or spikes in the recording, each found
  double duration;  // s
};

// fault: a recording of exactly 98,304 events, then baseline, was called
// cut at its last event: "Detection stopped at 1575.37 s of the 1700.00 s
// recording", its frequency taken over that span (62.4 Hz where the whole
// recording has 57.8 Hz) and Time1 cut there; a spike train and an MEA
// electrode of exactly 98,304 spikes the same. The detectors called the
// store full when it reached its capacity with samples left, without
// looking for one more event.
TEST_F(StoreLimitsProbeTest, AStoreThatHoldsEveryEventOfTheRecordingIsWhole) {
  constexpr int64_t C = kEventCapacity;
  const ExactCase cases[] = {
      {"minis, detector 1, exactly the store", 2, 1, C, 1700},
      {"minis, detector 1, one more", 2, 1, C + 1, 1700},
      {"minis, detector 2, exactly the store", 2, 2, C, 1700},
      {"minis, detector 2, one more", 2, 2, C + 1, 1700},
      {"minis, detector 3, exactly the store", 2, 3, C, 1700},
      {"minis, detector 3, one more", 2, 3, C + 1, 1700},
      {"train, exactly the store", 3, 0, C, 600},
      {"train, one more", 3, 0, C + 1, 600},
      {"MEA electrode, exactly the store", 5, 0, C, 1200},
      {"MEA electrode, one more", 5, 0, C + 1, 1200},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file =
        c.task == 2
            ? testing::WriteMinisPastTheLimit(dir_ / ("minis" + std::to_string(c.made) + ".abf"),
                                              c.duration, 1e9, c.made)
        : c.task == 3 ? testing::WriteTrainPastTheLimit(
                            dir_ / ("train" + std::to_string(c.made) + ".abf"), c.duration, c.made)
                      : testing::WriteElectrodePastTheLimit(
                            dir_ / ("electrode" + std::to_string(c.made) + ".ovnb"),
                            std::llround(c.duration / testing::kMEADt), {}, c.made);
    std::string command = AnalyseCommand(c.task, file);
    if (c.algorithm > 0) command += " --algorithm " + std::to_string(c.algorithm);
    const bool mini = c.task == 2;
    const Analysis a =
        Analyse(command, mini ? "event_count" : "spikes", mini ? "frequency_hz" : "rate_hz", "[]");
    EXPECT_EQ(a.count, C);
    if (c.made <= C) {
      // Every event is stored: nothing is cut, and the rate is that of the
      // whole recording.
      EXPECT_EQ(a.covered, -1) << a.first;
      EXPECT_EQ(a.first.find("stopped"), std::string::npos) << a.first;
      EXPECT_NEAR(a.rate, C / c.duration, C / c.duration * 1e-3);
    } else {
      EXPECT_GT(a.covered, 0) << a.first;
      EXPECT_LT(a.covered, c.duration - 100);
      EXPECT_NEAR(a.rate, C / a.covered, C / a.covered * 1e-4);
    }
  }
}

// fault: the step's spike detection stops at 80 spikes a sweep: sweeps of
// 90 and 100 spikes counted 80 and nothing said so. Their counts keep their
// meaning (the spikes detected); the evaluation's first line names the
// sweeps and where in them the detection stopped: after the fall of their
// 80th spike, before their 81st.
TEST_F(StoreLimitsProbeTest, StepsPastTheSpikesASweepHoldsAreNamedInTheEvaluation) {
  fs::create_directories(dir_);
  const fs::path file = testing::SaveABF(testing::MakeStepCell(testing::FastFiringCell()),
                                         (dir_ / "fast.abf").string());
  const std::string got = testing::ProbeThroughPython(AnalyseCommand(1, file),
                                                      "import json,sys\n"
                                                      "j=json.load(sys.stdin)\n"
                                                      "print([s['count'] for s in j['spikes']])\n"
                                                      "print(j['diagnosis'][0])\n");
  const std::string counts = got.substr(0, got.find('\n'));
  EXPECT_EQ(counts, "[80, 80, 80]");
  const std::string first = got.substr(got.find('\n') + 1);
  const std::string warning = "\u25A0 ";
  ASSERT_EQ(first.rfind(warning, 0), 0u) << first;
  testing::ExpectFastFiringStops(first.substr(warning.size()));
}

// What the probe says of the electrodes of the first well with spikes:
// "name spikes rate_hz" of each electrode with spikes, then the lines of the
// well's evaluation.
std::string PlateSummary(const fs::path& file) {
  return testing::ProbeThroughPython(
      AnalyseCommand(3, file),
      "import json,sys\n"
      "w=json.load(sys.stdin)['wells'][0]\n"
      "for e in w['electrodes']:\n"
      "  if e['spikes']>0: print(e['name'], e['spikes'], '%.4f' % e['rate_hz'])\n"
      "for l in w['diagnosis']: print(l)\n");
}

// fault: the series of a multi-unit electrode hold its first 122,879 spikes:
// its rates, its row and the evaluation of its well covered the whole
// recording without a word. The well's evaluation now names the span its
// analysis covers; the probe's rate counts every spike of the list, which
// the reader kept whole, over the whole recording (130,000 over 1,406.5 s).
TEST_F(StoreLimitsProbeTest, AMultiUnitElectrodePastItsSeriesIsNamedInTheWellsEvaluation) {
  const fs::path file = testing::WriteBusyElectrodeList(dir_ / "busy.ovnd");
  const double end = testing::BusyElectrodeTime(122'879);  // its first spike not analysed
  char expected[512];
  std::snprintf(
      expected, sizeof expected,
      "11 130000 %.4f\n12 1400 %.4f\n"
      "\u25A0 Electrode 0 (ElecNo 1): its first 122879 spikes, those before %.2f s, are analysed; "
      "its rates and parameters cover 0 - %.2f s.\n",
      130'000 / (1399.5 * 1.005), 1400 / (1399.5 * 1.005), end, end);
  const std::string got = PlateSummary(file);
  EXPECT_EQ(got.substr(0, std::string(expected).size()), expected) << got;
}

// fault: a 48-well list keeps the first 81,920 spike times of an electrode
// (the reader's note says spike times are left out, not whose); its rate
// was taken over the whole recording, 81,920 / 1,205.5 s = 67.96 Hz, where
// the spikes kept cover the 819.205 s before the first one left out (100 Hz).
TEST_F(StoreLimitsProbeTest, AFullPlateListGivesTheRateOfTheSpikesItKeeps) {
  const fs::path file = testing::WriteCrowdedAxionList(dir_ / "crowded.csv");
  const int32_t kept = MEASpikesPerSub(48);
  ASSERT_EQ(kept, 81'920);
  const double end = testing::BusyElectrodeTime(kept);  // the first spike left out
  char expected[512];
  std::snprintf(
      expected, sizeof expected,
      "A1_11 81920 %.4f\nA1_12 1200 %.4f\n"
      "\u25A0 Electrode 0 (ElecNo 1): its first 81920 spikes, those before %.2f s, are analysed; "
      "its rates and parameters cover 0 - %.2f s.\n",
      kept / static_cast<double>(static_cast<float>(end)), 1200 / (1199.5 * 1.005), end, end);
  const std::string got = PlateSummary(file);
  EXPECT_EQ(got.substr(0, std::string(expected).size()), expected) << got;
  // fault: the probe's spike-time file of that list, reopened, took A1_11's
  // 81,920 spikes over the whole recording (67.956 Hz) without a word.
  const fs::path saved = dir_ / "crowded.ovnd";
  testing::ProbeThroughPython("export ovnd --task 3 " + testing::ShellQuoted(file.string()) +
                                  " --out " + testing::ShellQuoted(saved.string()),
                              "import json,sys; print(json.load(sys.stdin)['written'])");
  // The file names the electrodes column first: the list's A1_12 (its
  // electrode 1) is A1_21 there.
  std::string renamed = expected;
  renamed.replace(renamed.find("A1_12"), 5, "A1_21");
  const std::string reopened = PlateSummary(saved);
  EXPECT_EQ(reopened.substr(0, renamed.size()), renamed) << reopened;
}

}  // namespace
}  // namespace ovn
