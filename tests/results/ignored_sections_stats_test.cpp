// Trains with ignored sections against numpy (tests/ref/spt_gaps_ref.py): the
// spikes inside a section are left out, no interval spans a section (in the
// statistics, the histograms and the bursts), and the rate divides by the
// window less its ignored time; a burst cycle is none only where a section
// may hide a burst onset, between one burst and the next. Spike times
// (sections in seconds) and a sampled trace (sections in samples), as the
// window's runner leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_histograms.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_bursts.h"
#include "analysis/spt/spt_histograms.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "ref/spt_gaps_ref.h"
#include "results/statistics.h"
#include "support/spike_state.h"

namespace ovn::testing {
namespace {

using sptgapsref::SampledTrain;
using sptgapsref::TimesTrain;

class IgnoredSectionsStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshSpikeStores();
    cfg.CurrentTask = 3;
    stats = ResultStats{};
  }
  // The one ignored section `section` (in s), its spikes left out as an
  // open leaves them out.
  static void IgnoreAndLeaveOut(const TimeSection& section) {
    view.IgnoredCount = 1;
    view.IgnoredTimeSections[1] = section;
    LeaveOutIgnoredSpikes();
  }
  // Bursts of the first algorithm, at most `maxIntra` s between their
  // spikes, over the whole train (RunOverWholeTrain).
  void BurstsOverWholeTrain(float maxIntra, float z0, float z1) {
    cfg.BAlgorithm = 1;
    cfg.MaxIntraB = maxIntra;
    RunOverWholeTrain(z0, z1);
  }
  // The window over the whole train, then the statistics the Send row reads.
  void RunOverWholeTrain(float z0, float z1) {
    CalcISI(1);
    DetectBursts();
    CalcBurstParams();
    view.ZoomFirstTime = z0;
    view.ZoomLastTime = z1;
    view.ZoomFirstItem = 0;
    view.ZoomLastItem = ev.SpikeCount - 1;
    view.ZoomFirstBurst = 0;
    view.ZoomLastBurst = spt.BurstCount - 1;
    CalcSpTStats();
  }
  // The interval statistics and the rate of the numpy reference `Ref`.
  template <class Ref>
  static void ExpectReferenceStats() {
    const SpTStatsRecord& s = stats.SpTStats;
    EXPECT_NEAR(s.ISI.Mean, Ref::kMean, 2e-5 * Ref::kMean);
    EXPECT_NEAR(s.ISI.SD, Ref::kSD, 2e-5 * Ref::kSD);
    EXPECT_EQ(s.ISI.Median, static_cast<float>(Ref::kMedian));
    EXPECT_NEAR(s.ISIDiff.Mean, Ref::kDiffMean, 1e-4 * std::fabs(Ref::kDiffMean));
    EXPECT_NEAR(s.Freq, Ref::kRate, 2e-6 * Ref::kRate);
  }
  template <class Ref>
  void ExpectReference() {
    EXPECT_EQ(ev.SpikeCount, Ref::kKept);
    ExpectReferenceStats<Ref>();
    // The histogram counts the intervals the cell produced, no more.
    cfg.MaxISIH = 100;
    cfg.BinISIH = 1000;
    CalcISIHist(0, ev.SpikeCount - 2);
    EXPECT_EQ(ev.ISIHist[kISIHistCumulative + 100], Ref::kIntervals);
    // No word of the symbol histogram reads an interval across a section.
    cfg.SymbolSize = 8;
    CalcSymbolHist(0, ev.SpikeCount - 1);
    EXPECT_EQ(spt.SymbolWords, Ref::kWords);
    double counted = 0;
    for (const auto& wc : Ref::kWordCounts) {
      EXPECT_EQ(ev.SymbolHist[wc[0]], static_cast<float>(wc[1])) << "word " << wc[0];
      counted += wc[1];
    }
    for (int w = 0; w < 256; ++w) counted -= ev.SymbolHist[w];
    EXPECT_EQ(counted, 0.0);
    EXPECT_NEAR(spt.SymbolEntropy, Ref::kEntropy, 1e-6);
    // The bursts read the interval across a section as the spike times
    // give it: no burst holds neighbours further apart than MaxIntraB.
    for (int32_t b = 0; b < spt.BurstCount; ++b)
      for (int32_t i = ev.BurstFirstSpike[b]; i < ev.BurstLastSpike[b]; ++i)
        EXPECT_LE(ev.SpikeTimes[i + 1] - ev.SpikeTimes[i], cfg.MaxIntraB)
            << "burst " << b << " spike " << i;
  }
};

TEST_F(IgnoredSectionsStatsTest, SpikeTimeTrainLeavesIntervalsAcrossSectionsOut) {
  rec.TraceHasSamples = 0;
  rec.RecordingDuration = TimesTrain::kDuration;
  for (int i = 0; i < TimesTrain::kCount; ++i) ev.SpikeTimes[i] = TimesTrain::kTimes[i];
  ev.SpikeCount = TimesTrain::kCount;
  KeepTrainAsLoaded();
  view.IgnoredCount = 2;
  for (int k = 0; k < 2; ++k)
    view.IgnoredTimeSections[k + 1] = {TimesTrain::kSections[k][0], TimesTrain::kSections[k][1]};
  LeaveOutIgnoredSpikes();
  // The section [20.0, 20.4] holds no spike; its neighbours are 0.5 s apart,
  // within the intraburst limit, and one burst holds both.
  BurstsOverWholeTrain(TimesTrain::kMaxIntraB, 0, TimesTrain::kDuration);
  ExpectReference<TimesTrain>();
  bool across = false;
  for (int32_t b = 0; b < spt.BurstCount; ++b)
    for (int32_t i = ev.BurstFirstSpike[b]; i < ev.BurstLastSpike[b]; ++i)
      across = across || (ev.SpikeTimes[i] == 19.95f && ev.SpikeTimes[i + 1] == 20.45f);
  EXPECT_TRUE(across);
  // That section hides no burst onset: the burst keeps its cycle. Only the
  // cycle from the burst before [51, 76] s to the one after it is none.
  ASSERT_EQ(spt.BurstCount, TimesTrain::kBursts);
  for (int32_t b = 0; b + 1 < spt.BurstCount; ++b)
    EXPECT_EQ(ev.BurstCycle[b], TimesTrain::kBurstCycles[b]) << "cycle " << b;
}

TEST_F(IgnoredSectionsStatsTest, SampledTrainLeavesIntervalsAcrossSectionsOut) {
  rec.TraceHasSamples = 1;
  rec.SampleInterval = SampledTrain::kDt;
  rec.TraceLength = SampledTrain::kLength;
  view.IgnoredCount = 2;
  for (int k = 0; k < 2; ++k)
    view.IgnoredSections[k + 1] = {SampledTrain::kSections[k][0], SampledTrain::kSections[k][1]};
  // The spikes the detector keeps: those outside the sections.
  int32_t n = 0;
  for (int i = 0; i < SampledTrain::kCount; ++i) {
    const int32_t p = SampledTrain::kPositions[i];
    bool inside = false;
    for (const auto& s : SampledTrain::kSections) inside = inside || (p >= s[0] && p <= s[1]);
    if (inside) continue;
    ev.EventPeakPos[n] = p;
    ev.SpikeTimes[n] = static_cast<float>(p * SampledTrain::kDt);
    ++n;
  }
  ev.SpikeCount = n;
  cfg.MaxIntraB = 2.0f;
  RunOverWholeTrain(0, static_cast<float>(SampledTrain::kDt * (SampledTrain::kLength - 1)));
  ExpectReference<SampledTrain>();
}

// Bursts at 0, 1, 4 and 9 s and, after the section 9.5 .. 10.5 s, at 11 s:
// cycles 1, 3 and 5 s; the one across the section is none. Mean and median
// of the cycles are 3 s (the 0 of the spanning cycle would pull the median
// to 2 s).
TEST_F(IgnoredSectionsStatsTest, BurstCycleAcrossASectionLeavesTheMedian) {
  rec.TraceHasSamples = 0;
  int32_t n = 0;
  for (float b : {0.0f, 1.0f, 4.0f, 9.0f, 11.0f})
    for (int k = 0; k < 3; ++k) ev.SpikeTimes[n++] = b + 0.01f * static_cast<float>(k);
  ev.SpikeCount = n;
  view.IgnoredCount = 1;
  view.IgnoredTimeSections[1] = {9.5f, 10.5f};
  BurstsOverWholeTrain(0.05f, 0, 12);
  ASSERT_EQ(spt.BurstCount, 5);
  EXPECT_EQ(ev.BurstCycle[3], 0.0f);
  EXPECT_NEAR(stats.SpTStats.BurstCycle.Mean, 3.0, 1e-5);
  EXPECT_NEAR(stats.SpTStats.BurstCycle.Median, 3.0, 1e-5);
}

// Bursts of three spikes 10 ms apart at 0, 1, 4, 9 and 11 s (cycles 1, 3, 5
// and 2 s) and one ignored section that holds no spike. A section between
// two spikes of a burst hides no burst onset: the burst stays whole and
// every cycle stays. A section between a burst's last spike and the next
// burst's first may hide one: that cycle is none (0). The same on a single
// train and on an electrode of a plate.
struct CycleSectionCase {
  const char* name;
  TimeSection section;  // s
  float cycles[4];      // s
};
const CycleSectionCase kCycleSectionCases[] = {
    {"inside the burst at 4 s", {4.003f, 4.007f}, {1, 3, 5, 2}},
    {"inside the burst at 9 s, after its onset", {9.013f, 9.017f}, {1, 3, 5, 2}},
    {"inside the first burst", {0.012f, 0.018f}, {1, 3, 5, 2}},
    {"between the bursts at 4 and 9 s", {4.05f, 4.5f}, {1, 3, 0, 2}},
    {"between the bursts at 9 and 11 s", {9.5f, 10.5f}, {1, 3, 5, 0}},
};

std::vector<float> FiveBursts() {
  std::vector<float> t;
  for (float b : {0.0f, 1.0f, 4.0f, 9.0f, 11.0f})
    for (int k = 0; k < 3; ++k) t.push_back(b + 0.01f * static_cast<float>(k));
  return t;
}

TEST_F(IgnoredSectionsStatsTest, SectionInsideABurstKeepsItsCycle) {
  const std::vector<float> t = FiveBursts();
  for (const CycleSectionCase& c : kCycleSectionCases) {
    SCOPED_TRACE(c.name);
    FreshSpikeStores();
    stats = ResultStats{};
    rec.TraceHasSamples = 0;
    rec.RecordingDuration = 12;
    std::copy(t.begin(), t.end(), ev.SpikeTimes);
    ev.SpikeCount = static_cast<int32_t>(t.size());
    KeepTrainAsLoaded();
    IgnoreAndLeaveOut(c.section);
    ASSERT_EQ(ev.SpikeCount, 15);
    BurstsOverWholeTrain(0.05f, 0, 12);
    ASSERT_EQ(spt.BurstCount, 5);
    double sum = 0;
    int counted = 0;
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(ev.BurstSpikeCount[b], 3.0f) << "burst " << b;
      EXPECT_EQ(ev.BurstCycle[b], c.cycles[b]) << "cycle " << b;
      if (c.cycles[b] != 0) sum += c.cycles[b], ++counted;
    }
    EXPECT_NEAR(stats.SpTStats.BurstCycle.Mean, sum / counted, 1e-6);
  }
}

TEST_F(IgnoredSectionsStatsTest, SectionInsideABurstKeepsItsCycleOnAPlateElectrode) {
  ASSERT_TRUE(ReserveSampleStore());
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  const std::vector<float> t = FiveBursts();
  const int well = 5, e = 2;
  for (const CycleSectionCase& c : kCycleSectionCases) {
    SCOPED_TRACE(c.name);
    FreshSpikeStores();
    ResetMUAStore();
    cfg.CurrentTask = 3;
    cfg.MultiUnitMode = 1;
    cfg.BAlgorithm = 1;
    cfg.MaxIntraB = 0.05f;
    rec.TraceHasSamples = 0;
    rec.PlateWells = 24;
    rec.ElectrodesInUse = 16;
    rec.RecordingDuration = 12;
    for (int w = 0; w < 24; ++w)
      for (int k = 0; k < 16; ++k)
        *MEASpikeCountRef(24, w, k, 0) = *MEASpikeCountRef(24, w, k, 1) = 0;
    std::copy(t.begin(), t.end(), rec.TraceStore + MEASpikeIndex(24, well, e, 0, 0));
    *MEASpikeCountRef(24, well, e, 0) = static_cast<int32_t>(t.size());
    rec.CurrentWell = well;
    rec.CurrentElectrode = e;
    view.IgnoredCount = 1;
    view.IgnoredTimeSections[1] = c.section;
    RunMUAAnalysisHeadless(0);
    WaitForWorkers();
    dispatcher.processPending();
    ASSERT_EQ(PlateSpikeCount(24, well, e, 0), 15);
    ASSERT_EQ(mua.MUABurstCount[e], 5);
    const float* cycle = MUASlot(MUABurstCycle, e);
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(MUASlot(MUABurstSpikes, e)[b], 3.0f) << "burst " << b;
      EXPECT_EQ(cycle[b], c.cycles[b]) << "cycle " << b;
    }
    EXPECT_EQ(cycle[kMUAMaxCell], *std::max_element(c.cycles, c.cycles + 4));
  }
  SetGuiDispatcher(nullptr);
}

// An electrode of a plate with the train's sections: the multi-unit view
// leaves the spikes, intervals, words and time of the sections out as the
// single train does (the same reference figures), and its spike count, the
// well's count and the rate change with them.
TEST_F(IgnoredSectionsStatsTest, PlateElectrodeLeavesSectionsOutAsASingleTrain) {
  ASSERT_TRUE(ReserveSampleStore());
  ResetMUAStore();
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  cfg.MultiUnitMode = 1;
  rec.TraceHasSamples = 0;
  rec.PlateWells = 24;
  rec.ElectrodesInUse = 16;
  rec.RecordingDuration = TimesTrain::kDuration;
  for (int w = 0; w < 24; ++w)
    for (int e = 0; e < 16; ++e)
      *MEASpikeCountRef(24, w, e, 0) = *MEASpikeCountRef(24, w, e, 1) = 0;
  const int well = 3, e = 6;
  std::copy_n(TimesTrain::kTimes, TimesTrain::kCount,
              rec.TraceStore + MEASpikeIndex(24, well, e, 0, 0));
  *MEASpikeCountRef(24, well, e, 0) = TimesTrain::kCount;
  rec.CurrentWell = well;
  rec.CurrentElectrode = e;
  cfg.BAlgorithm = 1;
  cfg.MaxIntraB = TimesTrain::kMaxIntraB;
  cfg.SymbolSize = 8;
  auto run = [&] {
    RunMUAAnalysisHeadless(0);
    WaitForWorkers();
    dispatcher.processPending();
    const int64_t n = PlateSpikeCount(24, well, e, 0);
    CalcMUAStats(e, mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e], mua.MUAZoomFirstBurst[e],
                 mua.MUAZoomLastBurst[e], n);
    CalcMUASymbolEntropy(8);
    return n;
  };
  // Without sections every spike counts, over the whole 80 s.
  EXPECT_EQ(run(), TimesTrain::kCount);
  EXPECT_NE(MakeMUADiagnosis().find("in well: " + std::to_string(TimesTrain::kCount) + "\r\n"),
            std::string::npos);
  EXPECT_FLOAT_EQ(stats.SpTStats.Freq, TimesTrain::kCount / TimesTrain::kDuration);

  view.IgnoredCount = 2;
  for (int k = 0; k < 2; ++k)
    view.IgnoredTimeSections[k + 1] = {TimesTrain::kSections[k][0], TimesTrain::kSections[k][1]};
  ASSERT_EQ(run(), TimesTrain::kKept);
  EXPECT_NE(MakeMUADiagnosis().find("in well: " + std::to_string(TimesTrain::kKept) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(mua.MUAZoomLastSpike[e] - mua.MUAZoomFirstSpike[e] + 1, TimesTrain::kKept);
  ExpectReferenceStats<TimesTrain>();
  const float* h = MUASlot(MUASymbolHist, e);
  double counted = 0;
  for (const auto& wc : TimesTrain::kWordCounts) {
    EXPECT_EQ(h[wc[0]], static_cast<float>(wc[1])) << "word " << wc[0];
    counted += wc[1];
  }
  for (int w = 0; w < 256; ++w) counted -= h[w];
  EXPECT_EQ(counted, 0.0);
  EXPECT_NEAR(mua.MUAEntropy[e], TimesTrain::kEntropy, 1e-6);

  // The single train of the same spikes and sections: the same intervals,
  // bursts and cycles, bit for bit.
  const std::vector<float> isi(MUASlot(MUAISI, e), MUASlot(MUAISI, e) + TimesTrain::kKept - 1);
  const int32_t bursts = mua.MUABurstCount[e];
  ASSERT_EQ(bursts, TimesTrain::kBursts);
  std::vector<float> starts, cycles;
  for (int32_t b = 0; b < bursts; ++b) {
    starts.push_back(MUASlot(MUABurstStart, e)[b]);
    cycles.push_back(MUASlot(MUABurstCycle, e)[b]);
    if (b + 1 < bursts) {
      EXPECT_EQ(cycles[b], TimesTrain::kBurstCycles[b]) << "cycle " << b;
    }
  }
  cfg.MultiUnitMode = 0;
  for (int i = 0; i < TimesTrain::kCount; ++i) ev.SpikeTimes[i] = TimesTrain::kTimes[i];
  ev.SpikeCount = TimesTrain::kCount;
  KeepTrainAsLoaded();
  LeaveOutIgnoredSpikes();
  RunOverWholeTrain(0, TimesTrain::kDuration);
  EXPECT_EQ(0, std::memcmp(isi.data(), ev.ISISeries, sizeof(float) * isi.size()));
  ASSERT_EQ(bursts, spt.BurstCount);
  for (int32_t b = 0; b < bursts; ++b) {
    EXPECT_EQ(StoredIndex(starts[b]), ev.BurstFirstSpike[b]);
    EXPECT_EQ(cycles[b], ev.BurstCycle[b]);
  }
  SetGuiDispatcher(nullptr);
}

// Spikes at 0, 1, 3 and 6 s and, after the section 7 .. 8 s, at 10 and
// 11.5 s: intervals 1, 2, 3, (4 across the section: 0) and 1.5 s; the
// differences 1, 1 and the two that read the 0. Their mean leaves the zeros
// out (1 s); their median takes every difference of the range (0.5 s).
TEST_F(IgnoredSectionsStatsTest, DifferenceMedianKeepsTheZeros) {
  rec.TraceHasSamples = 0;
  int32_t n = 0;
  for (float t : {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 11.5f}) ev.SpikeTimes[n++] = t;
  ev.SpikeCount = n;
  view.IgnoredCount = 1;
  view.IgnoredTimeSections[1] = {7.0f, 8.0f};
  RunOverWholeTrain(0, 12);
  ASSERT_EQ(ev.ISISeries[3], 0.0f);
  EXPECT_FLOAT_EQ(stats.SpTStats.ISIDiff.Mean, 1.0f);
  EXPECT_FLOAT_EQ(stats.SpTStats.ISIDiff.Median, 0.5f);
}

// A cell that fires a burst of five spikes every 2 s (2.5 Hz) for 100 s,
// with 40 .. 80 s ignored (20 bursts left out): the cycle across the section
// is 0 and stays out of the statistics, which read 2 s (a cycle of 42 s
// would lift the mean to 3.4 s); the rate is over the 60 s analysed, 2.5 Hz
// (over the whole window, 1.5 Hz).
TEST_F(IgnoredSectionsStatsTest, SectionHasNoCycleAndNoTime) {
  rec.TraceHasSamples = 0;
  rec.RecordingDuration = 100;
  int32_t n = 0;
  for (int b = 0; b < 50; ++b)
    for (int k = 0; k < 5; ++k) ev.SpikeTimes[n++] = static_cast<float>(1 + 2 * b + 0.1 * k);
  ev.SpikeCount = n;
  KeepTrainAsLoaded();
  IgnoreAndLeaveOut({40.0f, 80.0f});
  ASSERT_EQ(ev.SpikeCount, 150);
  BurstsOverWholeTrain(0.2f, 0, 100);
  ASSERT_EQ(spt.BurstCount, 30);
  EXPECT_EQ(ev.BurstCycle[19], 0.0f);  // from the burst at 39 s to the one at 81 s
  const StatEntry& c = stats.SpTStats.BurstCycle;
  EXPECT_NEAR(c.Mean, 2.0, 1e-5);
  EXPECT_NEAR(c.Max, 2.0, 1e-5);
  EXPECT_NEAR(c.Median, 2.0, 1e-5);
  EXPECT_NEAR(stats.SpTStats.Freq, 2.5, 1e-5);
}

// Without sections every interval counts and the rate is over the window.
TEST_F(IgnoredSectionsStatsTest, NoSectionKeepsEveryInterval) {
  rec.TraceHasSamples = 0;
  for (int i = 0; i < 5; ++i) ev.SpikeTimes[i] = static_cast<float>(i);
  ev.SpikeCount = 5;
  RunOverWholeTrain(0, 10);
  EXPECT_FLOAT_EQ(stats.SpTStats.ISI.Mean, 1.0f);
  EXPECT_FLOAT_EQ(stats.SpTStats.Freq, 0.5f);
  EXPECT_FALSE(IntervalSpansIgnored(1, 2));
}

}  // namespace
}  // namespace ovn::testing
