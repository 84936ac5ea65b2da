#include "analysis/mepsc/mepsc_prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_diagnosis.h"
#include "analysis/mepsc/mepsc_filter.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "ref/savgol_ref.h"
#include "support/mepsc_synth.h"

namespace ovn {
namespace {

class MepscPrepareTest : public ::testing::Test {
 protected:
  void SetUp() override { mepsctest::ResetMepscState(); }
};

// ---- smoothing -------------------------------------------------------------------

TEST_F(MepscPrepareTest, SmoothingWeightsAreTheSavitzkyGolayWeights) {
  for (const auto& row : savgolref::kRows) {
    SCOPED_TRACE(row.k);
    EXPECT_EQ(SavGolNorms[row.k], row.norm);
    for (int l = 0; l <= row.k; ++l) EXPECT_EQ(SavGolCoeffs[row.k][l], row.weights[l]);
  }
  EXPECT_EQ(SavGolCoeffs[1][0], 13);
  EXPECT_EQ(SavGolCoeffs[1][1], 1);
  EXPECT_EQ(SavGolNorms[1], 15);
}

TEST_F(MepscPrepareTest, WeightedSmoothingOfAnImpulse) {
  std::vector<float> x(50, 0.0f);
  x[20] = 15;
  mepsctest::WriteCurrent(x, 1e-4);
  SmoothMepscTraceSavGol(1);
  EXPECT_FLOAT_EQ(rec.ImWork[19], 1);
  EXPECT_FLOAT_EQ(rec.ImWork[20], 13);
  EXPECT_FLOAT_EQ(rec.ImWork[21], 1);
  EXPECT_FLOAT_EQ(rec.ImWork[22], 0);
  // Row 9 reproduces a parabola exactly away from the margins.
  for (int i = 0; i < 50; ++i) x[i] = static_cast<float>(0.01 * (i - 25) * (i - 25) - 3);
  mepsctest::WriteCurrent(x, 1e-4);
  SmoothMepscTraceSavGol(9);
  for (int i = 9; i <= 40; ++i) EXPECT_NEAR(rec.ImWork[i], x[i], 1e-4) << i;
}

TEST_F(MepscPrepareTest, MovingAverageClampsTheOrderAndKeepsTheMargins) {
  std::vector<float> x(100);
  for (int i = 0; i < 100; ++i) x[i] = static_cast<float>(i % 7);
  mepsctest::WriteCurrent(x, 1e-4);
  SmoothMepscTraceMovAvg(12);  // taken as 9
  for (int m = 9; m <= 100 - 9 - 2; ++m) {
    double s = 0;
    for (int l = -9; l <= 9; ++l) s += x[m + l];
    EXPECT_NEAR(rec.ImWork[m], s / 19, 1e-5) << m;
  }
  for (int m : {0, 8, 90, 99}) EXPECT_EQ(rec.ImWork[m], x[m]) << m;
  SmoothMepscTraceMovAvg(0);
  for (int m = 0; m < 100; ++m) EXPECT_EQ(rec.ImWork[m], x[m]);
  SmoothMepscTraceSavGol(-3);  // taken as 0: a copy
  for (int m = 0; m < 100; ++m) EXPECT_EQ(rec.ImWork[m], x[m]);
}

// ---- noise threshold -------------------------------------------------------------

// Samples mean +/- a alternately, whose sample S.D. is exactly sd.
void FillNoise(std::vector<float>& x, int32_t from, int32_t to, float mean, double sd) {
  const int32_t n = to - from + 1;
  const double a = sd * std::sqrt(static_cast<double>(n - 1) / n);
  for (int32_t i = from; i <= to; ++i) x[i] = static_cast<float>(mean + ((i - from) % 2 ? a : -a));
}

TEST_F(MepscPrepareTest, NoiseEstimateTakesTheQuieterWindow) {
  const double dt = 1e-4;
  std::vector<float> x(30000, 0.0f);
  FillNoise(x, 0, 2000, -5, 1.23);  // window A: 0 .. 0.2 s, samples 0..2000
  FillNoise(x, 22000, 24000, 7, 1.5);
  mepsctest::WriteCurrent(x, dt);
  float mean, sd;
  CalcNoiseStat(0, 0.2, mean, sd);
  EXPECT_NEAR(sd, 1.23, 2e-3);
  float meanLevel = 0, threshold = 10;
  EstimateMepscNoise(meanLevel, threshold);
  EXPECT_FLOAT_EQ(threshold, 8.0f);  // 6.5 x 1.23 = 7.995
  EXPECT_NEAR(meanLevel, -5, 1e-3);

  // Equal S.D.s take window B (samples of +/-1 around -4 and 4, exact sums).
  for (int32_t i = 0; i <= 2000; ++i) x[i] = static_cast<float>(-4 + (i % 2 ? 1 : -1));
  for (int32_t i = 22000; i <= 24000; ++i) x[i] = static_cast<float>(4 + (i % 2 ? 1 : -1));
  mepsctest::WriteCurrent(x, dt);
  EstimateMepscNoise(meanLevel, threshold);
  EXPECT_NEAR(meanLevel, 4, 1e-3);
}

TEST_F(MepscPrepareTest, NoiseWindowBeyondAShortTrace) {
  std::vector<float> x(23000, 0.0f);  // 2.3 s
  FillNoise(x, 0, 2000, 3, 2.0);
  mepsctest::WriteCurrent(x, 1e-4);
  float mean, sd;
  CalcNoiseStat(2.2, 2.4, mean, sd);
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(sd, 20);
  float meanLevel = 0, threshold = 10;
  EstimateMepscNoise(meanLevel, threshold);
  EXPECT_FLOAT_EQ(threshold, 13.0f);
  EXPECT_NEAR(meanLevel, 3, 1e-3);
  // A flat trace has no usable noise: the threshold stays.
  mepsctest::WriteCurrent(std::vector<float>(30000, 1.0f), 1e-4);
  threshold = 10;
  EstimateMepscNoise(meanLevel, threshold);
  EXPECT_EQ(threshold, 10);
}

// A digitised trace whose noise is a few thousandths of a pA gives 6.5 S.D.s
// that round to 0.0 pA; a threshold of 0 finds no event at all, so the
// estimate stays at the edit's least value, 0.1 pA, and the events of the
// trace are found.
TEST_F(MepscPrepareTest, QuietTraceGivesTheLeastThreshold) {
  mepsctest::SynthSpec s;
  s.duration = 3;
  s.noiseSD = 0.005;
  s.baseline = 0;
  s.events = {{0.5, 5, 0.0003, 0.003}, {1.0, 5, 0.0003, 0.003}, {2.6, 5, 0.0003, 0.003}};
  mepsctest::WriteSynthTrace(s);
  PrepareMepscAfterOpen();
  cfg.MSmoothOrder = 0;
  ASSERT_TRUE(PrepareMEPSCTrace(false));
  EXPECT_FLOAT_EQ(cfg.MEstimNoise, 0.1f);
  RunMEPSCAnalysisHeadless();
  ASSERT_EQ(mepsc.MepscEventCount, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(ev.EventPeakPos[i] * s.dt, mepsctest::PeakTime(s.events[i]), 0.0005) << i;
}

// Asked to keep the threshold (the open passes "Load last settings"), the
// preparation keeps the one in force, whether a settings file restored it
// or the previous recording left it, and the mean noise level keeps what it
// held; asked for a new one ("Auto estimate"), it estimates the recording's
// own threshold and mean noise level, unless estimating is off.
TEST_F(MepscPrepareTest, KeptThresholdStaysAndANewOneIsEstimated) {
  mepsctest::SynthSpec s;
  s.duration = 3;
  s.noiseSD = 2;
  mepsctest::WriteSynthTrace(s);
  cfg.MEstimNoise = 55;
  mepsc.MepscNoiseMean = 123;
  PrepareMepscAfterOpen();
  ASSERT_TRUE(PrepareMEPSCTrace(true));
  EXPECT_EQ(cfg.MEstimNoise, 55);
  EXPECT_EQ(mepsc.MepscNoiseMean, 123);
  EXPECT_EQ(mepsc.MepscThresholdEstimated, 0);
  ASSERT_TRUE(PrepareMEPSCTrace(false));
  EXPECT_NEAR(cfg.MEstimNoise, 13, 1.0);
  EXPECT_NEAR(mepsc.MepscNoiseMean, s.baseline, 0.3);
  EXPECT_EQ(mepsc.MepscThresholdEstimated, 1);
  cfg.MEstimNoise = 55;
  cfg.MEstimNoiseAllowed = 0;
  mepsc.MepscNoiseMean = -123;
  ASSERT_TRUE(PrepareMEPSCTrace(false));
  EXPECT_EQ(cfg.MEstimNoise, 55);
  EXPECT_EQ(mepsc.MepscNoiseMean, -123);
}

TEST_F(MepscPrepareTest, PreparationNeedsTwoSecondsAndFallsBackFromDetector3) {
  mepsctest::SynthSpec s;
  s.duration = 1.9;
  mepsctest::WriteSynthTrace(s);
  EXPECT_FALSE(PrepareMEPSCTrace(false));
  s.duration = 4;
  mepsctest::WriteSynthTrace(s);
  cfg.MAlgorithm = 3;
  rec.TraceScratch = nullptr;
  ASSERT_TRUE(PrepareMEPSCTrace(false));
  EXPECT_EQ(cfg.MAlgorithm, 1);
  EXPECT_EQ(view.FullFirstSample, 0);
  EXPECT_EQ(view.ZoomLastSample, rec.TraceLength - 1);
}

TEST_F(MepscPrepareTest, HoldingPotentialAndVoltageArtefacts) {
  mepsctest::SynthSpec s;
  s.duration = 5;
  mepsctest::WriteSynthTrace(s, true);
  float* vm = TraceSlot(2, 1);
  for (int32_t i = 60000; i < rec.TraceLength; ++i) vm[i] = -62.0f;  // one 8 mV jump at 3 s
  ASSERT_TRUE(PrepareMEPSCTrace(false));
  EXPECT_FLOAT_EQ(mepsc.MepscVhold, -70.0f);
  ASSERT_EQ(view.IgnoredCount, 1);
  EXPECT_EQ(view.IgnoredSections[1].start, 60000 - 80);
  EXPECT_EQ(view.IgnoredSections[1].end, 60000 + 400);
}

// ---- y ranges and windows --------------------------------------------------------

TEST_F(MepscPrepareTest, YRangeSkipsSectionsAndFallsBackToTheChannelRange) {
  std::vector<float> x(1000, 0.0f);
  x[100] = -10;
  x[500] = 30;  // inside the section
  mepsctest::WriteCurrent(x, 1e-4);
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {400, 600};
  view.FullFirstSample = 0;
  view.FullLastSample = 999;
  CalcMepscYRange();
  EXPECT_FLOAT_EQ(view.FullYMin, -10.2f);
  EXPECT_FLOAT_EQ(view.FullYMax, 0.204f);
  rec.ChannelMin[0] = -50;
  rec.ChannelMax[0] = 50;
  view.ZoomFirstSample = 410;
  view.ZoomLastSample = 590;
  CalcMepscZoomYRange();
  EXPECT_FLOAT_EQ(view.ZoomYMin, -52);
  EXPECT_FLOAT_EQ(view.ZoomYMax, 52);
}

// The y range of a long trace without sections is scanned on the workers:
// the same bits as one scan of pairs, whichever processor count, with a NaN
// and the extremes in different chunks; an odd window start keeps the
// pairing of the scan (a lone last sample is left out).
TEST_F(MepscPrepareTest, YRangeOfALongTraceOnTheWorkersEqualsOneScan) {
  const int32_t n = 6'000'001;
  std::vector<float> x(n);
  for (int32_t i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(i * 1e-3) * 40);
  x[3'000'000] = std::nanf("");
  x[5'999'999] = -80.5f;  // in the last chunk
  x[1'234'567] = 77.25f;
  mepsctest::WriteCurrent(x, 1e-4);
  struct Window {
    int32_t first, last;
  };
  for (const Window w : {Window{0, n - 1}, Window{1, n - 2}, Window{7, 5'999'998}}) {
    SCOPED_TRACE(w.first);
    float lo = kExtremeStart, hi = -kExtremeStart;
    for (int32_t i = w.first; i < w.last; i += 2) {
      lo = std::min({lo, x[i], x[i + 1]});
      hi = std::max({hi, x[i], x[i + 1]});
    }
    const float lower = static_cast<float>(lo - 0.02 * std::fabs(static_cast<double>(hi) - lo));
    const float upper = static_cast<float>(hi + 0.02 * std::fabs(static_cast<double>(hi) - lower));
    for (int cpus : {1, 3, 8}) {
      SCOPED_TRACE(cpus);
      SetCPUCount(cpus);
      view.FullFirstSample = w.first;
      view.FullLastSample = w.last;
      CalcMepscYRange();
      EXPECT_EQ(std::memcmp(&view.FullYMin, &lower, sizeof lower), 0) << view.FullYMin;
      EXPECT_EQ(std::memcmp(&view.FullYMax, &upper, sizeof upper), 0) << view.FullYMax;
    }
  }
  SetCPUCount(1);
}

TEST_F(MepscPrepareTest, EventsInsideAWindowFromEitherEnd) {
  mepsctest::WriteCurrent(std::vector<float>(1000, 0.0f), 1e-4);
  const int32_t peaks[] = {100, 200, 300, 600, 700, 800};
  mepsc.MepscEventCount = 6;
  for (int i = 0; i < 6; ++i) ev.EventPeakPos[i] = peaks[i];
  struct Case {
    int32_t a, b, first, last;
  };
  const Case cases[] = {
      {200, 600, 1, 2},  // first half: an event at a is in, one at b is out
      {600, 800, 4, 5},  // second half: at a out, at b in
      {0, 999, 0, 5},    // every event
      {500, 999, 3, 5},  // second half, every event from the end
      {550, 580, 3, 2},  // empty
      {900, 950, 6, 5},  // second half, after all events
      {10, 50, 0, -1},   // first half, before all events
  };
  for (const Case& c : cases) {
    FindEventsInZoom(c.a, c.b);
    EXPECT_EQ(view.ZoomFirstItem, c.first) << c.a << ".." << c.b;
    EXPECT_EQ(view.ZoomLastItem, c.last) << c.a << ".." << c.b;
  }
  // From the end, all events at or after a window that lies before them.
  ev.EventPeakPos[0] = 650;
  mepsc.MepscEventCount = 1;
  FindEventsInFullView(520, 540);
  EXPECT_EQ(view.FirstVisibleItem, 0);
  EXPECT_EQ(view.LastVisibleItem, -1);
  // No event: an empty window (last below first), so a window of 0.1 s has
  // the frequency 0, not one event's 10 Hz.
  mepsc.MepscEventCount = 0;
  FindEventsInZoom(0, 999);
  EXPECT_EQ(view.ZoomLastItem, view.ZoomFirstItem - 1);
  CalcMepscFreq(0, 999, view.ZoomFirstItem, view.ZoomLastItem);
  EXPECT_EQ(mepsc.MepscFreq, 0);

  ev.EventPeakPos[0] = 10;
  mepsc.MepscEventCount = 1;
  SetEventZoomWindow(0, 0.03f);
  EXPECT_EQ(view.ZoomFirstSample, 0);
  EXPECT_EQ(view.ZoomLastSample, 310);
  SetEventZoomWindow(5, 0.03f);  // no such event: unchanged
  EXPECT_EQ(view.ZoomLastSample, 310);
}

TEST_F(MepscPrepareTest, BaselineIsACentredMovingAverage) {
  std::vector<float> x(5000);
  for (int i = 0; i < 5000; ++i) x[i] = static_cast<float>(std::sin(i * 0.01));
  mepsctest::WriteCurrent(x, 1e-3);  // rise + decay = 17 ms = 17 samples
  CalcMepscBaseline();
  for (int m : {17, 1000, 4981}) {
    double s = 0;
    for (int l = -17; l <= 17; ++l) s += x[m + l];
    EXPECT_NEAR(rec.TraceScratch[m], s / 35, 1e-5) << m;
  }
  EXPECT_EQ(rec.TraceScratch[3], x[3]);
  EXPECT_EQ(rec.TraceScratch[4990], x[4990]);
}

// ---- the working trace and the raw trace -------------------------------------------

// The working trace as a plain copy-then-smooth of the raw samples computes
// it: the margins copied, every other sample the weighted (or plain) mean
// of its 2k + 1 neighbours, in the same float operations.
std::vector<float> SmoothedCopy(const std::vector<float>& in, int k, bool savGol) {
  const int32_t n = static_cast<int32_t>(in.size());
  std::vector<float> out = in;
  if (k == 0 || n < 2 * k + 2) return out;
  if (savGol) {
    const float norm = static_cast<float>(SavGolNorms[k]);
    for (int32_t m = k; m <= n - k - 2; ++m) {
      float s = static_cast<float>(SavGolCoeffs[k][0]) * in[m];
      for (int l = 1; l <= k; ++l) {
        s += static_cast<float>(SavGolCoeffs[k][l]) * in[m - l];
        s += static_cast<float>(SavGolCoeffs[k][l]) * in[m + l];
      }
      out[m] = s / norm;
    }
  } else {
    float s = 0;
    for (int32_t l = 0; l <= 2 * k; ++l) s += in[l];
    const float w = static_cast<float>(2 * k + 1);
    for (int32_t m = k; m <= n - k - 2; ++m) {
      out[m] = s / w;
      s = (s - in[m - k]) + in[m + k + 1];
    }
  }
  return out;
}

bool SameBits(const float* a, const std::vector<float>& b) {
  return std::memcmp(a, b.data(), b.size() * sizeof(float)) == 0;
}

// Without smoothing the working trace is the raw trace itself: nothing is
// copied and no page of the work slot is committed. Smoothing, the filter
// and a return to order 0 in any sequence give the same working trace as a
// copy would, and never write into the raw samples.
TEST_F(MepscPrepareTest, WorkingTraceSharesTheRawSamplesOnlyWhileNothingWritesIt) {
  ReleaseSamplePages();
  mepsctest::SynthSpec spec;
  spec.duration = 3;
  spec.events = mepsctest::RandomEvents(7, spec.duration, 20, 0.01, 10, 40, 3e-4, 3e-3);
  mepsctest::WriteSynthTrace(spec);
  const int32_t n = rec.TraceLength;
  const std::vector<float> raw(rec.ImTrace, rec.ImTrace + n);
  float* const slot = WorkSlot(1, 0);
  cfg.MSmoothOrder = 0;
  PrepareMepscAfterOpen();
  ASSERT_TRUE(PrepareMEPSCTrace(false));
  EXPECT_EQ(rec.ImWork, rec.ImTrace);
  EXPECT_EQ(ResidentSampleBytes(slot, n), 0) << "an unsmoothed trace commits no work pages";

  struct Step {
    const char* what;
    int k;  // smoothing order; -1: the low-pass filter, -2: the high-pass filter
    bool savGol;
  };
  const Step steps[] = {
      {"weighted 3", 3, true}, {"order 0", 0, true},    {"low-pass from shared", -1, true},
      {"order 0", 0, false},   {"moving 9", 9, false},  {"high-pass from own", -2, true},
      {"weighted 9", 9, true}, {"moving 0", 0, false},  {"high-pass from shared", -2, true},
      {"weighted 1", 1, true}, {"weighted 0", 0, true},
  };
  // The filter reads only the raw samples, so its output does not depend on
  // what the working trace held before: compute it once per kind from the
  // own slot.
  std::vector<float> lowPass, highPass;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    if (st.k >= 0) {
      cfg.MSavGolSmooth = st.savGol ? 1 : 0;
      cfg.MSmoothOrder = st.k;
      ASSERT_TRUE(PrepareMEPSCTrace(false));
      EXPECT_TRUE(SameBits(rec.ImWork, SmoothedCopy(raw, st.k, st.savGol)));
      EXPECT_EQ(rec.ImWork == rec.ImTrace, st.k == 0);
    } else {
      cfg.MFilterFreq = st.k == -1 ? 500.0f : 20.0f;
      cfg.MFilterHP = st.k == -2 ? 1 : 0;
      ASSERT_TRUE(RunMepscFilterHeadless());
      EXPECT_EQ(rec.ImWork, slot);
      std::vector<float>& out = st.k == -1 ? lowPass : highPass;
      if (out.empty())
        out.assign(rec.ImWork, rec.ImWork + n);
      else
        EXPECT_TRUE(SameBits(rec.ImWork, out));
    }
    ASSERT_TRUE(SameBits(rec.ImTrace, raw)) << "the raw samples were written";
  }
  ASSERT_FALSE(lowPass.empty());
  EXPECT_FALSE(SameBits(lowPass.data(), raw));
  // Filtering from a working trace that shares the raw samples equals
  // filtering from a copy in the own slot.
  cfg.MSavGolSmooth = 1;
  cfg.MSmoothOrder = 2;
  ASSERT_TRUE(PrepareMEPSCTrace(false));
  cfg.MFilterFreq = 500.0f;
  cfg.MFilterHP = 0;
  ASSERT_TRUE(RunMepscFilterHeadless());
  EXPECT_TRUE(SameBits(rec.ImWork, lowPass));
}

// A working trace that shares the raw samples and has no work slot of its
// own (a layout beyond four channels) is never written.
TEST_F(MepscPrepareTest, NoWorkSlotMeansNothingIsWrittenIntoTheRawSamples) {
  std::vector<float> x(400, 0.0f);
  for (int i = 0; i < 400; ++i) x[i] = static_cast<float>(i % 11);
  mepsctest::WriteCurrent(x, 1e-4);
  SmoothMepscTraceSavGol(0);
  ASSERT_EQ(rec.ImWork, rec.ImTrace);
  rec.ChannelCount = 8;  // WorkSlot has no slot for eight channels
  EXPECT_FALSE(OwnMepscWork());
  SmoothMepscTraceSavGol(4);
  SmoothMepscTraceMovAvg(4);
  EXPECT_EQ(rec.ImWork, rec.ImTrace);
  EXPECT_TRUE(SameBits(rec.ImTrace, x));
}

}  // namespace
}  // namespace ovn
