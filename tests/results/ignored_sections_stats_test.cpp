// Trains with ignored sections against numpy (tests/ref/spt_gaps_ref.py): the
// spikes inside a section are left out, no interval spans a section (in the
// statistics, the histograms and the bursts), and the rate divides by the
// window less its ignored time. Spike times (sections in seconds) and a
// sampled trace (sections in samples), as the window's runner leaves them.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/spt/spt_bursts.h"
#include "analysis/spt/spt_histograms.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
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
  template <class Ref>
  void ExpectReference() {
    EXPECT_EQ(ev.SpikeCount, Ref::kKept);
    const SpTStatsRecord& s = stats.SpTStats;
    EXPECT_NEAR(s.ISI.Mean, Ref::kMean, 2e-5 * Ref::kMean);
    EXPECT_NEAR(s.ISI.SD, Ref::kSD, 2e-5 * Ref::kSD);
    EXPECT_EQ(s.ISI.Median, static_cast<float>(Ref::kMedian));
    EXPECT_NEAR(s.ISIDiff.Mean, Ref::kDiffMean, 1e-4 * std::fabs(Ref::kDiffMean));
    EXPECT_NEAR(s.Freq, Ref::kRate, 2e-6 * Ref::kRate);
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
    // No burst holds two neighbours with a section between them.
    for (int32_t b = 0; b < spt.BurstCount; ++b)
      for (int32_t i = ev.BurstFirstSpike[b]; i < ev.BurstLastSpike[b]; ++i)
        EXPECT_FALSE(IntervalSpansIgnored(i, i + 1)) << "burst " << b << " spike " << i;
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
  // within the intraburst limit, and still form no burst across it.
  cfg.MaxIntraB = 0.6f;
  RunOverWholeTrain(0, TimesTrain::kDuration);
  ExpectReference<TimesTrain>();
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
  cfg.BAlgorithm = 1;
  cfg.MaxIntraB = 0.05f;
  RunOverWholeTrain(0, 12);
  ASSERT_EQ(spt.BurstCount, 5);
  EXPECT_EQ(ev.BurstCycle[3], 0.0f);
  EXPECT_NEAR(stats.SpTStats.BurstCycle.Mean, 3.0, 1e-5);
  EXPECT_NEAR(stats.SpTStats.BurstCycle.Median, 3.0, 1e-5);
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
