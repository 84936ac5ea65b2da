// One spike train: the slope detector on synthetic traces, intervals of a
// Poisson train against numpy, the window finders, the statistics helpers
// and the y range of the trace.
#include "analysis/spt/spt_train.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/spt/spt_columns.h"
#include "analysis/spt/spt_store.h"
#include "ref/spt_ref.h"
#include "spt_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class TrainTest : public SpTTest {
 protected:
  // A trace at `dt` s: -65 mV, with spikes at the given samples that rise by
  // `rise` mV per sample up to `peak` mV and fall back as fast.
  void MakeTrace(double dt, int32_t n, const std::vector<int32_t>& peaks, double rise,
                 double peak) {
    trace.assign(static_cast<size_t>(n), -65.0f);
    for (int32_t p : peaks) {
      for (int32_t k = p; k >= 0; --k) {
        const double v = peak - rise * (p - k);
        if (v <= -65) break;
        trace[static_cast<size_t>(k)] = static_cast<float>(v);
      }
      for (int32_t k = p + 1; k < n; ++k) {
        const double v = peak - rise * (k - p);
        if (v <= -65) break;
        trace[static_cast<size_t>(k)] = static_cast<float>(v);
      }
    }
    rec.VmTrace = trace.data();
    rec.TraceLength = n;
    rec.SampleInterval = dt;
    rec.VmChannel[0] = 0;
    rec.ChannelMin[0] = -65;
    rec.ChannelMax[0] = static_cast<float>(peaks.empty() ? -65 : peak);
    rec.TraceHasSamples = 1;
  }
  std::vector<float> trace;
};

TEST_F(TrainTest, SlopeLimitFollowsRangeAndSampleRate) {
  struct Case {
    double dt, rise, peak;
    int32_t spikes;  // 0 or 2
  };
  const Case cases[] = {
      {1e-4, 1.0, 5, 2},    // 14,000 mV/s: 2 mV per two samples > 1.4
      {1e-4, 0.6, 5, 0},    // 1.2 < 1.4
      {2e-4, 0.6, 5, 2},    // 5,000 mV/s at 5 kHz: 1.2 > 1.0
      {1e-4, 1.0, 20, 0},   // overshoot: 30,000 mV/s, 2 < 3
      {1e-4, 2.0, 20, 2},   // 4 > 3
      {1e-4, 2.0, -20, 0},  // peaks below -15 mV are dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dt << " " << c.rise << " " << c.peak);
    ev.SpikeCount = 77;
    MakeTrace(c.dt, 4000, {1000, 3000}, c.rise, c.peak);
    DetectSpTSpikes();
    ASSERT_EQ(ev.SpikeCount, c.spikes);
    if (c.spikes) {
      EXPECT_EQ(ev.EventPeakPos[0], 1000);
      EXPECT_EQ(ev.EventPeakPos[1], 3000);
      EXPECT_FLOAT_EQ(ev.EventPeakLevel[1], static_cast<float>(c.peak));
      EXPECT_FLOAT_EQ(ev.SpikeTimes[1], static_cast<float>(3000 * c.dt));
    }
  }
}

TEST_F(TrainTest, NothingWithoutSamples) {
  MakeTrace(1e-4, 4000, {1000}, 2, 20);
  rec.TraceHasSamples = 0;
  ev.SpikeCount = 5;
  DetectSpTSpikes();
  EXPECT_EQ(ev.SpikeCount, 5);
}

TEST_F(TrainTest, IgnoredSectionOverThePeakKeepsTheDetectorArmed) {
  MakeTrace(1e-4, 4000, {1000}, 2, 20);
  view.IgnoredSections[1] = {998, 1003};
  view.IgnoredCount = 1;
  DetectSpTSpikes();
  ASSERT_EQ(ev.SpikeCount, 1);
  EXPECT_EQ(ev.EventPeakPos[0], 1003);  // first negative slope after the section
}

// A section that runs to (or past) the end of the trace: the detector and the
// y range never read a sample after the trace.
TEST_F(TrainTest, IgnoredSectionPastTheTraceEnd) {
  for (int32_t end : {3997, 3998, 3999, 4000, 100000}) {
    SCOPED_TRACE(end);
    MakeTrace(1e-4, 4000, {1000, 3996}, 2, 20);
    trace.shrink_to_fit();
    view.IgnoredSections[1] = {3990, end};
    view.IgnoredCount = 1;
    DetectSpTSpikes();
    EXPECT_EQ(ev.SpikeCount, 1);
    view.FullFirstSample = 0;
    view.FullLastSample = 3999;
    CalcSpTYRange();
    EXPECT_FLOAT_EQ(view.FullYMax, static_cast<float>(20 + 0.02 * (20 - (-65 - 0.02 * 85))));
  }
}

TEST_F(TrainTest, DetectionStopsAtCapacity) {
  // A spike every fourth sample: 100,000 of them.
  const int32_t n = 400'004;
  trace.assign(n, -65.0f);
  for (int32_t p = 2; p < n - 2; p += 4) trace[static_cast<size_t>(p)] = 20;
  rec.VmTrace = trace.data();
  rec.TraceLength = n;
  rec.SampleInterval = 1e-4;
  rec.VmChannel[0] = 0;
  rec.ChannelMin[0] = -65;
  rec.ChannelMax[0] = 20;
  rec.TraceHasSamples = 1;
  DetectSpTSpikes();
  EXPECT_EQ(ev.SpikeCount, kEventCapacity);
  EXPECT_EQ(ev.EventPeakPos[kEventCapacity - 1], 2 + 4 * (kEventCapacity - 1));
}

TEST_F(TrainTest, PoissonIntervalsAgreeWithNumpy) {
  std::vector<float> t(sptref::kPoissonTimes, sptref::kPoissonTimes + sptref::kPoissonCount);
  LoadTrain(t, 60);
  CalcISI(1);
  const int32_t n = sptref::kPoissonCount;
  for (int32_t i = 0; i + 1 < n; ++i)
    ASSERT_FLOAT_EQ(ev.ISISeries[i], static_cast<float>(double(t[i + 1]) - t[i]));
  for (int32_t i = 0; i + 2 < n; ++i)
    ASSERT_FLOAT_EQ(ev.ISIDiffs[i], ev.ISISeries[i + 1] - ev.ISISeries[i]);
  float mean, sd, mn, mx;
  CalcSpTMeanSDMinMax(ev.ISISeries, 0, n - 2, false, mean, sd, mn, mx);
  EXPECT_NEAR(mean, sptref::kPoissonMean, 1e-6 * sptref::kPoissonMean);
  EXPECT_NEAR(sd / mean, sptref::kPoissonCV, 1e-5);
}

TEST_F(TrainTest, IntervalsOfShortTrains) {
  ev.ISISeries[0] = ev.ISIDiffs[0] = 9;
  LoadTrain({1.0f}, 2);
  CalcISI(1);
  EXPECT_EQ(ev.ISISeries[0], 0.0f);
  EXPECT_EQ(ev.ISIDiffs[0], 0.0f);
  LoadTrain({1.0f, 1.5f}, 2);
  CalcISI(1);
  EXPECT_FLOAT_EQ(ev.ISISeries[0], 0.5f);
  EXPECT_EQ(ev.ISIDiffs[0], 0.0f);
}

TEST(WindowFinder, Cases) {
  // Exactly sized, so that a read of p[n] shows under AddressSanitizer.
  const std::vector<float> p{1, 2, 3, 4, 5};
  struct Case {
    float a, b;
    bool fromStart;
    int32_t first, last;
  };
  const Case cases[] = {
      {0, 0.5f, true, 0, -1},  // before the first spike
      {2, 4, true, 1, 2},      // a inside, b outside
      {2, 4, false, 2, 3},     // from the end: a outside, b inside
      {0, 10, true, 0, 4},       {0, 10, false, 0, 4},
      {6, 9, true, 5, 4},  // after the last spike
      {6, 9, false, 5, 4},       {0, 0.5f, false, 0, -1},
      {0.5f, 3.5f, false, 0, 2},  // second-half search whose first spike is inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.fromStart);
    int32_t first = -7, last = -7;
    FindWindowItems(p.data(), 5, c.a, c.b, c.fromStart, first, last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
  int32_t first = 3, last = 3;
  FindWindowItems(p.data(), 0, 0.0f, 1.0f, true, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
}

TEST_F(TrainTest, ZoomFindersSetTheBurstRange) {
  LoadTrain({0.1f, 0.2f, 0.3f, 5.0f, 5.1f, 9.0f, 9.1f, 9.2f}, 10);
  spt.BurstCount = 3;
  const int32_t first[] = {0, 3, 5}, last[] = {2, 4, 7};
  for (int b = 0; b < 3; ++b) {
    ev.BurstFirstSpike[b] = first[b];
    ev.BurstLastSpike[b] = last[b];
  }
  FindZoomSpikesT(4, 9.05f);  // spikes 3..5: bursts 1 and 2 start inside
  EXPECT_EQ(view.ZoomFirstItem, 3);
  EXPECT_EQ(view.ZoomLastItem, 5);
  EXPECT_EQ(view.ZoomFirstBurst, 1);
  EXPECT_EQ(view.ZoomLastBurst, 2);
  FindZoomSpikesT(0, 0.05f);  // before the first spike: no burst
  EXPECT_EQ(view.ZoomFirstItem, 0);
  EXPECT_EQ(view.ZoomLastItem, -1);
  EXPECT_EQ(view.ZoomFirstBurst, 0);
  EXPECT_EQ(view.ZoomLastBurst, -1);
  FindFullSpikesT(6, 10);  // second half, from the end
  EXPECT_EQ(view.FirstVisibleItem, 5);
  EXPECT_EQ(view.LastVisibleItem, 7);
}

// A train without spikes shown after one with bursts, whether the window is
// in seconds or in samples: whatever spike and burst ranges the finders
// leave, the table's columns count no spike and no burst.
TEST_F(TrainTest, ZoomFindersSearchNoBurstsOnATrainWithoutSpikes) {
  const auto column = [](std::string_view text) {
    for (const ParamColumn& c : SpTParamColumns())
      if (c.text == text) return c.value(0);
    ADD_FAILURE() << text;
    return -1.0;
  };
  for (const bool samples : {false, true}) {
    SCOPED_TRACE(samples ? "samples" : "seconds");
    view.ZoomFirstBurst = 0;
    view.ZoomLastBurst = 11;  // left by a train of twelve bursts
    spt.BurstCount = 0;
    ev.SpikeCount = 0;
    if (samples)
      FindZoomSpikes(0, 1000);
    else
      FindZoomSpikesT(0, 10);
    EXPECT_EQ(column("SpNum"), 0.0);
    EXPECT_EQ(column("BurstNum"), 0.0);
  }
}

TEST_F(TrainTest, SampleFindersSearchPeakPositions) {
  MakeTrace(1e-4, 4000, {500, 1500, 2500, 3500}, 2, 20);
  DetectSpTSpikes();
  ASSERT_EQ(ev.SpikeCount, 4);
  FindZoomSpikes(1000, 3000);
  EXPECT_EQ(view.ZoomFirstItem, 1);
  EXPECT_EQ(view.ZoomLastItem, 2);
  FindFullSpikes(2500, 3999);  // from the end: the spike at a is outside
  EXPECT_EQ(view.FirstVisibleItem, 3);
  EXPECT_EQ(view.LastVisibleItem, 3);
}

TEST(SpTStats, MeanSDMinMax) {
  const float v[] = {4, 0, 1, 2, 0, 3, 9};
  float mean, sd, mn, mx;
  CalcSpTMeanSDMinMax(v, 2, 3, false, mean, sd, mn, mx);  // two entries: no S.D.
  EXPECT_FLOAT_EQ(mean, 1.5f);
  EXPECT_EQ(sd, 0.0f);
  EXPECT_EQ(mn, 1.0f);
  EXPECT_EQ(mx, 2.0f);
  CalcSpTMeanSDMinMax(v, 1, 5, true, mean, sd, mn, mx);  // 1, 2, 3
  EXPECT_FLOAT_EQ(mean, 2.0f);
  EXPECT_FLOAT_EQ(sd, 1.0f);
  CalcSpTMeanSDMinMax(v, 1, 5, false, mean, sd, mn, mx);  // 0, 1, 2, 0, 3
  EXPECT_FLOAT_EQ(mean, 1.2f);
  EXPECT_FLOAT_EQ(sd, static_cast<float>(std::sqrt(6.8 / 4)));
  EXPECT_EQ(mn, 0.0f);
  CalcSpTMeanSDMinMax(v, 3, 2, false, mean, sd, mn, mx);
  EXPECT_EQ(mean + sd + mn + mx, 0.0f);
}

TEST_F(TrainTest, YRangeSkipsIgnoredSectionsAndFallsBackToTheChannel) {
  MakeTrace(1e-4, 4000, {1000, 3000}, 2, 20);
  trace[2000] = 40;
  view.FullFirstSample = 0;
  view.FullLastSample = 3999;
  view.IgnoredSections[1] = {1990, 2010};
  view.IgnoredCount = 1;
  CalcSpTYRange();
  EXPECT_FLOAT_EQ(view.FullYMin, static_cast<float>(-65 - 0.02 * 85));
  EXPECT_FLOAT_EQ(view.FullYMax, static_cast<float>(20 + 0.02 * (20 - (-65 - 0.02 * 85))));
  EXPECT_EQ(view.ZoomYMin, view.FullYMin);
  view.IgnoredSections[1] = {0, 4000};
  CalcSpTYRange();
  EXPECT_FLOAT_EQ(view.FullYMin, static_cast<float>(-65 - 0.02 * 85));
  EXPECT_FLOAT_EQ(view.FullYMax, static_cast<float>(20 + 0.02 * 85));
}

}  // namespace
}  // namespace ovn::testing
