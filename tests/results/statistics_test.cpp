// The statistics of every task against numpy (tests/ref/results_stats_ref.py),
// with the stores filled from the generated arrays, and the rules' corner cases.
#include "results/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "ref/results_stats_ref.h"

namespace ovn {
namespace {

// Min, max and median must match the reference exactly once it is rounded to float. Mean and S.D.
// get a tolerance of 2e-5 times (1 + |expected|), so a mean of 100 may be off by 0.00202.
// SCOPED_TRACE puts the parameter's name on any failure.
void ExpectEntry(const StatEntry& got, const statsref::Expect& want, const char* what) {
  SCOPED_TRACE(what);
  // min, max and median are values of the array (or a mean of two): exact in
  // float32; mean and S.D. accumulate in float32, numpy in double.
  EXPECT_EQ(got.Min, static_cast<float>(want.min));
  EXPECT_EQ(got.Max, static_cast<float>(want.max));
  EXPECT_EQ(got.Median, static_cast<float>(want.median));
  EXPECT_NEAR(got.Mean, want.mean, 2e-5 * (1 + std::fabs(want.mean)));
  EXPECT_NEAR(got.SD, want.sd, 2e-5 * (1 + std::fabs(want.sd)));
}

// N comes from the reference array's type and each double is narrowed to float. The destination
// must hold at least N floats.
template <size_t N>
void Fill(float* dst, const double (&src)[N]) {
  for (size_t i = 0; i < N; ++i) dst[i] = static_cast<float>(src[i]);
}

class StatisticsTest : public ::testing::Test {
 protected:
  // Prints the reference seed so a failing run can be matched to its generated data. Settings,
  // view and results then go back to their defaults, so no test sees what an earlier one left
  // behind.
  void SetUp() override {
    std::printf("reference seed %u\n", statsref::kSeed);
    SetDefaults();
    view = ViewState{};
    stats = ResultStats{};
  }
};

TEST_F(StatisticsTest, IVStepStatsAgreeWithNumpy) {
  ResetIVStore();
  // The three lists (arrays, names and the got pointers) share one order. Index k ties store array
  // k to statsref::kIV[k] and to the expectation c.e[k].
  float* arrays[7] = {iv.IVRmax,  iv.IVRend,    iv.IVVsag,     iv.IVAdp,
                      iv.IVTauOn, iv.IVSpCount, iv.IVSpLatency};
  for (int k = 0; k < 7; ++k) Fill(arrays[k], statsref::kIV[k]);
  const char* names[7] = {"Rmax", "Rend", "Vsag", "Adp", "TauOn", "SpCount", "SpLatency"};
  for (const auto& c : statsref::kIVCases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " ignored " << c.ignored);
    view.FirstVisibleItem = c.first;
    view.LastVisibleItem = c.last;
    view.IgnoredCount = static_cast<uint8_t>(c.ignored);
    // The IV statistics are taken over the visible sweep range FirstVisibleItem..LastVisibleItem,
    // with the case's count of ignored sections.
    CalcIVStats();
    const IVStepStatsRecord& s = stats.IVStepStats;
    const StatEntry* got[7] = {&s.Rmax,  &s.Rend,    &s.Vsag,     &s.Adp,
                               &s.TauOn, &s.SpCount, &s.SpLatency};
    for (int k = 0; k < 7; ++k) ExpectEntry(*got[k], c.e[k], names[k]);
  }
}

TEST_F(StatisticsTest, MepscStatsAgreeWithNumpy) {
  ResetEventStore();
  ResetMepscStore();
  mepsc.MepscEventCount = statsref::kMepscEvents;
  float* arrays[9] = {ev.MepscIEI,      ev.MepscAmp,       ev.MepscRiseTime,
                      ev.MepscFallTime, ev.MepscArea,      ev.MepscNormArea,
                      ev.MepscMonoTau,  ev.MepscBiRiseTau, ev.MepscBiDecayTau};
  for (int k = 0; k < 9; ++k) Fill(arrays[k], statsref::kMepsc[k]);
  const char* names[9] = {"IEI",      "Amp",     "RiseTime",  "FallTime",  "Area",
                          "NormArea", "MonoTau", "BiRiseTau", "BiDecayTau"};
  for (const auto& c : statsref::kMepscCases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " ignored " << c.ignored
                                    << " fits " << c.fitCount);
    view.ZoomFirstItem = c.first;
    view.ZoomLastItem = c.last;
    view.IgnoredCount = static_cast<uint8_t>(c.ignored);
    // The fit count decides which tau entries are computed. FitModesLeaveTheOtherPartAlone shows
    // that with 2, MonoTau is zeroed.
    cfg.MFitExpCount = static_cast<uint8_t>(c.fitCount);
    // Mode 0 computes both the event and the fit entries, which is why all nine are checked. Mode
    // 1 is events only and mode 2 is fits only.
    CalcMEPSCStats(0);
    const MEPSCStatsRecord& s = stats.MEPSCStats;
    const StatEntry* got[9] = {&s.IEI,      &s.Amp,     &s.RiseTime,  &s.FallTime,  &s.Area,
                               &s.NormArea, &s.MonoTau, &s.BiRiseTau, &s.BiDecayTau};
    for (int k = 0; k < 9; ++k) ExpectEntry(*got[k], c.e[k], names[k]);
  }
}

TEST_F(StatisticsTest, SpikeTrainStatsAgreeWithNumpyForTrainAndElectrode) {
  ResetEventStore();
  ResetSpTStore();
  ResetMUAStore();
  // The test stops here if the sample store cannot be reserved, because the MUA slots are filled
  // next.
  ASSERT_TRUE(ReserveSampleStore());
  float* single[7] = {ev.ISISeries, ev.ISIDiffs,        ev.BurstCycle, ev.BurstDuration,
                      ev.BurstRate, ev.BurstSpikeCount, ev.BurstSI};
  // The same reference data goes into the single-train arrays and into electrode 5's MUA slots.
  // Both code paths must then give identical statistics.
  const int e = 5;
  const MUARegion regions[7] = {MUAISI,       MUAISIDiff,     MUABurstCycle, MUABurstDuration,
                                MUABurstRate, MUABurstSpikes, MUABurstSI};
  for (int k = 0; k < 7; ++k) {
    Fill(single[k], statsref::kSpT[k]);
    Fill(MUASlot(regions[k], e), statsref::kSpT[k]);
  }
  ev.SpikeCount = statsref::kSpikes;
  spt.BurstCount = statsref::kBursts;
  mua.MUABurstCount[e] = statsref::kBursts;
  const char* names[7] = {"ISI",       "ISIDiff",     "BurstCycle", "BurstDuration",
                          "BurstRate", "BurstSpikes", "BurstSI"};
  for (const auto& c : statsref::kSpTCases) {
    SCOPED_TRACE(testing::Message()
                 << c.firstSpike << ".." << c.lastSpike << " bursts " << c.firstBurst << ".."
                 << c.lastBurst << " ignored " << c.ignored);
    view.IgnoredCount = static_cast<uint8_t>(c.ignored);
    // A window from 2 to 12 lasts 10 time units, so Freq is the spike count divided by 10.
    view.ZoomFirstTime = 2;
    view.ZoomLastTime = 12;
    // Pass 0 runs the single-train path through the view's zoom fields. Pass 1 runs the electrode
    // path with explicit ranges. Both write stats.SpTStats, which is cleared first, so pass 1
    // cannot pass on values left by pass 0.
    for (int pass = 0; pass < 2; ++pass) {
      stats.SpTStats = SpTStatsRecord{};
      if (pass == 0) {
        view.ZoomFirstItem = c.firstSpike;
        view.ZoomLastItem = c.lastSpike;
        view.ZoomFirstBurst = c.firstBurst;
        view.ZoomLastBurst = c.lastBurst;
        CalcSpTStats();
      } else {
        CalcMUAStats(e, c.firstSpike, c.lastSpike, c.firstBurst, c.lastBurst, statsref::kSpikes);
      }
      const SpTStatsRecord& s = stats.SpTStats;
      const StatEntry* got[7] = {&s.ISI,       &s.ISIDiff,     &s.BurstCycle, &s.BurstDuration,
                                 &s.BurstRate, &s.BurstSpikes, &s.BurstSI};
      for (int k = 0; k < 7; ++k) ExpectEntry(*got[k], c.e[k], names[k]);
      // The spike range is inclusive: spikes 3..7 count 5, giving 5 / 10 = 0.5.
      const int spikes = c.lastSpike - c.firstSpike + 1;
      EXPECT_FLOAT_EQ(s.Freq, spikes / 10.0f);
    }
  }
}

TEST_F(StatisticsTest, VoltageClampStatsAgreeWithNumpyWithAndWithoutLeakSubtraction) {
  static float a[9][statsref::kVCSteps + 1];
  for (int k = 0; k < 9; ++k) Fill(a[k], statsref::kVC[k]);
  // The nine filled arrays are grouped as two sets of four, then a[8], then the step count, in the
  // order of VCStepArrays' members.
  const VCStepArrays arrays{
      {a[0], a[1], a[2], a[3]}, {a[4], a[5], a[6], a[7]}, a[8], statsref::kVCSteps};
  const char* names[5] = {"Iampmax", "Iampend", "TtoPeak", "THalfAct", "LeakR"};
  for (const auto& c : statsref::kVCCases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " ignored " << c.ignored
                                    << " leak sub " << c.leakSub);
    view.FirstVisibleItem = c.first;
    view.LastVisibleItem = c.last;
    view.IgnoredCount = static_cast<uint8_t>(c.ignored);
    // Each case sets leak subtraction on or off, and the reference gives the expected entries for
    // either setting.
    cfg.LeakSub = static_cast<uint8_t>(c.leakSub);
    CalcVCStats(arrays);
    const VCStepStatsRecord& s = stats.VCStepStats;
    const StatEntry* got[5] = {&s.Iampmax, &s.Iampend, &s.TtoPeak, &s.THalfAct, &s.LeakR};
    for (int k = 0; k < 5; ++k) ExpectEntry(*got[k], c.e[k], names[k]);
  }
}

// ---- the rules' corner cases ---------------------------------------------------------

TEST_F(StatisticsTest, EntryRulesCornerCases) {
  // Index 0..7. In the first case, items 1..4 hold 1, 2, 3, 10. The mean is 4, the squared
  // deviations sum to 50, and the S.D. divides by n-1 to give sqrt(50/3). The median averages 2
  // and 3, giving 2.5.
  const float v[] = {0, 1, 2, 3, 10, 0, 0, 4};
  struct Case {
    int first, last;
    bool z;
    float min, max, mean, sd, median;
  } cases[] = {
      {1, 4, false, 1, 10, 4, static_cast<float>(std::sqrt(50.0 / 3)), 2.5f},  // even median
      {5, 6, true, 1e6f, -1e6f, 0, 0, 0},                                      // nothing counts
      {5, 5, false, 0, 0, 0, 0, 0},         // one entry, a zero: its own median
      {3, 4, false, 3, 10, 6.5f, 0, 6.5f},  // two entries: no S.D.
      {4, 3, false, 0, 0, 0, 0, 0},         // empty range
      {4, 7, true, 4, 10, 7, static_cast<float>(std::sqrt(18.0)), 7},  // two non-zero
      {4, 6, true, 10, 10, 10, 0, 10},  // one non-zero value: no S.D.
      {0, 3, false, 0, 3, 1.5f, static_cast<float>(std::sqrt(5.0 / 3)), 1.5f},  // zeros count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " z " << c.z);
    // Both boolean arguments get c.z. When it is true, zeros drop out of the count.
    const StatEntry e = CalcStatEntry(v, c.first, c.last, c.z, c.z);
    EXPECT_EQ(e.Min, c.min);
    EXPECT_EQ(e.Max, c.max);
    // Mean, S.D. and median are compared within a few ULPs, min and max exactly.
    EXPECT_FLOAT_EQ(e.Mean, c.mean);
    EXPECT_FLOAT_EQ(e.SD, c.sd);
    EXPECT_FLOAT_EQ(e.Median, c.median);
  }
}

TEST_F(StatisticsTest, OneEventWindowGivesThatEventAndAnEmptyInterval) {
  ResetEventStore();
  ResetMepscStore();
  mepsc.MepscEventCount = 3;
  ev.MepscAmp[1] = 17;
  // IEI[1] holds 0.4, yet the IEI entry comes out all zeros. A one-event window has no interval
  // inside it.
  ev.MepscIEI[1] = 0.4f;
  view.ZoomFirstItem = view.ZoomLastItem = 1;
  CalcMEPSCStats(0);
  const StatEntry& a = stats.MEPSCStats.Amp;
  EXPECT_EQ(a.Min, 17);
  EXPECT_EQ(a.Max, 17);
  EXPECT_EQ(a.Mean, 17);
  EXPECT_EQ(a.Median, 17);
  EXPECT_EQ(a.SD, 0);
  const StatEntry& i = stats.MEPSCStats.IEI;
  EXPECT_EQ(i.Min, 0);
  EXPECT_EQ(i.Max, 0);
  EXPECT_EQ(i.Mean, 0);
}

TEST_F(StatisticsTest, FitModesLeaveTheOtherPartAlone) {
  ResetEventStore();
  ResetMepscStore();
  mepsc.MepscEventCount = 3;
  for (int k = 0; k < 3; ++k) {
    ev.MepscAmp[k] = 10.0f + k;
    ev.MepscMonoTau[k] = 3;
    ev.MepscBiRiseTau[k] = 1;
    ev.MepscBiDecayTau[k] = 6;
  }
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = 2;
  // The value 99 marks whether MonoTau gets written. It is still 99 after mode 1, which shows the
  // events-only mode never touched it.
  stats.MEPSCStats.MonoTau.Mean = 99;
  cfg.MFitExpCount = 2;
  CalcMEPSCStats(1);  // events only: fits untouched
  EXPECT_EQ(stats.MEPSCStats.MonoTau.Mean, 99);
  EXPECT_EQ(stats.MEPSCStats.Amp.Mean, 11);
  // The value 55 does the same for the event entries under the fits-only mode.
  stats.MEPSCStats.Amp.Mean = 55;
  CalcMEPSCStats(2);  // fits only, bi-exponential: MonoTau zeroed, events untouched
  EXPECT_EQ(stats.MEPSCStats.MonoTau.Mean, 0);
  EXPECT_EQ(stats.MEPSCStats.BiDecayTau.Mean, 6);
  EXPECT_EQ(stats.MEPSCStats.Amp.Mean, 55);
}

// The window finders leave 0..0 when there are no events; that is no event.
TEST_F(StatisticsTest, EmptyEventStoreGivesZeroCountsNotOneEvent) {
  ResetEventStore();
  ResetMepscStore();
  // With 1e-4 s per sample, samples 0..10000 make a 1 s window.
  rec.SampleInterval = 1e-4;
  ev.MepscAmp[0] = 42;  // stale value of an earlier recording
  view.ZoomFirstSample = 0;
  view.ZoomLastSample = 10'000;
  view.ZoomFirstItem = 0;  // the event finder's range over no events
  // A last item below the first item marks an empty event range. The stale Amp at index 0 must not
  // be counted.
  view.ZoomLastItem = -1;
  CalcMEPSCStats(0);
  EXPECT_EQ(stats.MepscFreq, 0);
  EXPECT_EQ(stats.MEPSCStats.Amp.Mean, 0);
  EXPECT_EQ(stats.MEPSCStats.Amp.Median, 0);

  ev.SpikeCount = 0;
  // With no spikes, the stale first interval must not be counted either, and Freq stays 0.
  ev.ISISeries[0] = 0.3f;
  view.ZoomFirstTime = 0;
  view.ZoomLastTime = 5;
  CalcSpTStats();
  EXPECT_EQ(stats.SpTStats.Freq, 0);
  EXPECT_EQ(stats.SpTStats.ISI.Median, 0);
}

TEST_F(StatisticsTest, MepscFrequencyLeavesIgnoredSectionsOut) {
  ResetEventStore();
  ResetMepscStore();
  mepsc.MepscEventCount = 50;
  // 1e-3 s per sample makes the window 1000..11000 samples last 10 s.
  rec.SampleInterval = 1e-3;
  view.ZoomFirstSample = 1000;
  view.ZoomLastSample = 11'000;  // 10 s
  view.ZoomFirstItem = 10;
  view.ZoomLastItem = 29;  // 20 events
  // Sections are filled at indices 1 and 2 with IgnoredCount 2. Section 1 overlaps 1000..3000,
  // which is 2 s. Section 2 overlaps 10000..11000, which is 1 s. That leaves 7 s, so the frequency
  // is 20 / 7.
  view.IgnoredCount = 2;
  view.IgnoredSections[1] = {0, 3000};         // 2 s inside
  view.IgnoredSections[2] = {10'000, 20'000};  // 1 s inside
  CalcMEPSCStats(1);
  EXPECT_FLOAT_EQ(stats.MepscFreq, 20.0f / 7.0f);
  // This section covers the whole window, so no time is left and the frequency comes out 0.
  view.IgnoredSections[2] = {2000, 12'000};  // the whole window ignored
  CalcMEPSCStats(1);
  EXPECT_EQ(stats.MepscFreq, 0);
}

TEST_F(StatisticsTest, ZeroLengthSpikeWindowHasNoFrequencyButIntervals) {
  ResetEventStore();
  ev.SpikeCount = 4;
  // The intervals are 0.1, 0.2, 0.3 and 0.4. Spikes 0..3 have three intervals between them, so
  // only 0.1, 0.2 and 0.3 are averaged, giving 0.2.
  for (int k = 0; k < 4; ++k) ev.ISISeries[k] = 0.1f * (k + 1);
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = 3;
  // A window whose start and end times are equal has no length, so Freq stays 0 while the
  // intervals are still computed.
  view.ZoomFirstTime = view.ZoomLastTime = 1.5f;
  CalcSpTStats();
  EXPECT_EQ(stats.SpTStats.Freq, 0);
  EXPECT_FLOAT_EQ(stats.SpTStats.ISI.Mean, 0.2f);
}

TEST_F(StatisticsTest, IVSelectionOutsideTheSweepsStaysInBounds) {
  ResetIVStore();
  // The value 7 goes into the slot at index kMaxEpisodes. The selection -5..100000 is cut to the
  // store's bounds, and the maximum still reaches that last slot.
  iv.IVRmax[kMaxEpisodes] = 7;
  view.FirstVisibleItem = -5;
  view.LastVisibleItem = 100'000;
  CalcIVStats();
  EXPECT_EQ(stats.IVStepStats.Rmax.Max, 7);
}

}  // namespace
}  // namespace ovn
