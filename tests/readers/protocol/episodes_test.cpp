// Episode segmentation and sweep building on seeded synthetic step signals
// with known onsets and ends.
#include "readers/protocol/episodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"

namespace ovn {
namespace {

constexpr double kDt = 1e-4;  // 10 kHz

class Episodes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  void SetUp() override {
    SetDefaults();
    ResetRecordingStore();
  }
  // Loads `im` as channel 0 (current) and a flat -70 mV channel 1 of a
  // two-channel recording and sets the views.
  static void Load(const std::vector<float>& im, double dt = kDt) {
    const int32_t n = static_cast<int32_t>(im.size());
    std::copy(im.begin(), im.end(), TraceSlot(2, 0));
    float* vm = TraceSlot(2, 1);
    for (int32_t i = 0; i < n; ++i) vm[i] = -70.0f + 0.001f * static_cast<float>(i % 1000);
    rec.ChannelCount = 2;
    rec.ChannelSamples[2] = n;
    rec.SampleInterval = dt;
    ResetChannelRoles();
    rec.ImChannel[0] = 0;
    rec.VmChannel[0] = 1;
    SetChannelBuffers();
  }
  // A recording of `stim.size()` samples (a flat current of 1 pA) with
  // `stim` (V) as its marker channel; runs the marker detection over it.
  static void DetectMarkersOf(const std::vector<float>& stim, double dt) {
    Load(std::vector<float>(stim.size(), 1.0f), dt);
    std::copy(stim.begin(), stim.end(), TraceSlot(3, 2));
    rec.StimTrace = TraceSlot(3, 2);
    DetectStimMarkers();
  }
  // An episode table of `episodes` (first and last sample of each step) and
  // the step duration (s), margin before the step (s) and sweep window (s).
  static void SetEpisodes(const std::vector<std::pair<int32_t, int32_t>>& episodes,
                          float maxStepDuration, float preMargin, float sweepWindow) {
    rec.EpisodeCount = static_cast<int32_t>(episodes.size());
    for (size_t k = 0; k < episodes.size(); ++k) {
      rec.EpisodeStart[k + 1] = episodes[k].first;
      rec.EpisodeEnd[k + 1] = episodes[k].second;
    }
    rec.MaxStepDuration = maxStepDuration;
    rec.PreMargin = preMargin;
    rec.SweepWindow = sweepWindow;
  }
};

struct Step {
  int64_t start, end;  // first sample at the step level, first sample after it
  float level;
};

std::vector<float> Steps(int64_t len, const std::vector<Step>& steps, double noiseSd = 0,
                         unsigned seed = 1) {
  std::vector<float> x(static_cast<size_t>(len), 0.0f);
  for (const Step& s : steps)
    for (int64_t i = s.start; i < s.end && i < len; ++i) x[static_cast<size_t>(i)] = s.level;
  if (noiseSd > 0) {
    std::printf("noise seed %u\n", seed);
    std::mt19937 g(seed);
    std::normal_distribution<double> nd(0, noiseSd);
    for (float& v : x) v = static_cast<float>(v + nd(g));
  }
  return x;
}

// Every episode of m samples with the same step [s, e) of `level`.
std::vector<Step> Repeat(int episodes, int64_t m, int64_t s, int64_t e, float level) {
  std::vector<Step> r;
  for (int k = 0; k < episodes; ++k) r.push_back({s + k * m, e + k * m, level});
  return r;
}

// The forward edge test fires 2 samples before a change (x[w + 2] differs).
TEST_F(Episodes, AbfStepsFoundAtEitherThreshold) {
  struct Case {
    float level;
    int count;
  };
  for (Case c : {Case{100, 6}, Case{-100, 6}, Case{30, 6}, Case{-30, 6}, Case{8, 0}}) {
    SCOPED_TRACE(c.level);
    SetUp();
    const int64_t m = 10000;
    Load(Steps(6 * m, Repeat(6, m, 1500, 6500, c.level)));
    SplitEpisodes(6, static_cast<int32_t>(2 * m), 2);
    ASSERT_EQ(rec.EpisodeCount, c.count);
    for (int k = 1; k <= c.count; ++k) {
      EXPECT_EQ(rec.EpisodeStart[k], 1498 + (k - 1) * m);
      EXPECT_EQ(rec.EpisodeEnd[k], 6498 + (k - 1) * m);
      EXPECT_FLOAT_EQ(rec.EpisodeLength[k], 1.0f);
      EXPECT_NEAR(rec.StepDuration[k], 0.5, 1e-6);
    }
    if (c.count == 0) {
      EXPECT_EQ(rec.SweepWindow, 0.0f);
    }
  }
}

// When the last episode's step is more than 1.5 times as long as the first,
// every episode takes the last one's position; at exactly 1.5 the first's.
TEST_F(Episodes, AbfLongerLastStepIsThePattern) {
  const int64_t m = 10000;
  for (int64_t lastEnd : {4001, 4000}) {
    SCOPED_TRACE(lastEnd);
    SetUp();
    std::vector<Step> steps = Repeat(4, m, 1000, 3000, 80);
    steps.push_back({4 * m + 1000, 4 * m + lastEnd, 80});
    Load(Steps(5 * m, steps));
    SplitEpisodes(5, static_cast<int32_t>(m), 1);
    ASSERT_EQ(rec.EpisodeCount, 5);
    if (lastEnd == 4001) {
      // Backwards the edges fire one sample after the change.
      EXPECT_EQ(rec.EpisodeStart[1], 1001);
      EXPECT_EQ(rec.EpisodeEnd[1], 4002);
    } else {
      EXPECT_EQ(rec.EpisodeStart[1], 998);
      EXPECT_EQ(rec.EpisodeEnd[1], 2998);
    }
  }
}

TEST_F(Episodes, AbfEpisodeLimitsAndMargins) {
  // 400 episodes in the header give 320.
  const int64_t m = 1000;
  Load(Steps(400 * m, Repeat(400, m, 300, 600, 100)));
  SplitEpisodes(400, static_cast<int32_t>(m), 1);
  EXPECT_EQ(rec.EpisodeCount, 320);
  EXPECT_EQ(rec.EpisodeStart[320], 298 + 319 * m);

  // An onset 20 ms into the episode shortens the 50 ms pre-margin to 20 ms.
  SetUp();
  Load(Steps(3 * 10000, Repeat(3, 10000, 202, 5000, 100)));
  SplitEpisodes(3, 10000, 1);
  ASSERT_EQ(rec.EpisodeCount, 3);
  EXPECT_NEAR(rec.PreMargin, 0.02, 1e-7);
  EXPECT_NEAR(rec.PostMargin, 0.35, 1e-7);

  // A post-margin that runs past the episode end is cut to it.
  SetUp();
  Load(Steps(3 * 10000, Repeat(3, 10000, 1000, 8000, 100)));
  SplitEpisodes(3, 10000, 1);
  ASSERT_EQ(rec.EpisodeCount, 3);
  EXPECT_NEAR(rec.PostMargin, (10000 - 7998) * kDt, 1e-6);
  EXPECT_NEAR(rec.SweepWindow, rec.PreMargin + rec.MaxStepDuration + rec.PostMargin, 1e-6);
}

// Header values that do not match the trace never lead outside it.
TEST_F(Episodes, AbfAbsurdHeaderValues) {
  const int64_t m = 10000;
  struct Case {
    int32_t episodes, samplesPerEpisode, channels;
    int expected;
  };
  const Case cases[] = {
      {6, 0, 1, 0},             // no samples per episode
      {6, 20000, 0, 0},         // no channels
      {-5, 10000, 1, 0},        // negative episode count
      {50, 10000, 1, 6},        // more episodes than the trace holds
      {6, 2'000'000'000, 1, 1}  // one episode longer than the trace
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samplesPerEpisode);
    SetUp();
    Load(Steps(6 * m, Repeat(6, m, 1500, 6500, 100)));
    SplitEpisodes(c.episodes, c.samplesPerEpisode, c.channels);
    EXPECT_EQ(rec.EpisodeCount, c.expected);
    for (int k = 1; k <= rec.EpisodeCount; ++k) EXPECT_LT(rec.EpisodeEnd[k], rec.TraceLength);
    if (rec.EpisodeCount > 0) {
      EXPECT_TRUE(BuildSweeps());
    } else {
      EXPECT_FALSE(BuildSweeps());
      EXPECT_EQ(rec.DataLoaded, 0);
    }
  }
}

TEST_F(Episodes, AtfStepsInTheFirstSweep) {
  // Steps of 20 pA are found at the second threshold (6 pA).
  const int64_t p = 8000;
  Load(Steps(5 * p, Repeat(5, p, 1000, 5000, 20)));
  rec.EpisodeCount = 5;
  DetectATFSteps();
  ASSERT_TRUE(EpisodeTableUsable());
  EXPECT_EQ(rec.EpisodeStart[3], 998 + 2 * p);
  EXPECT_EQ(rec.EpisodeEnd[5], 4998 + 4 * p);
  EXPECT_FLOAT_EQ(rec.EpisodeLength[1], static_cast<float>(p * kDt));
  // Steps of 4 pA are not found: the table stays cleared with its count.
  SetUp();
  Load(Steps(5 * p, Repeat(5, p, 1000, 5000, 4)));
  rec.EpisodeCount = 5;
  DetectATFSteps();
  EXPECT_EQ(rec.EpisodeCount, 5);
  EXPECT_EQ(rec.EpisodeEnd[1], 0);
  EXPECT_FALSE(EpisodeTableUsable());
  EXPECT_FALSE(BuildSweeps());
  // A protocol whose first sweep stays at 0 pA: the window comes from the
  // second sweep's steps of 100 pA and is repeated in every sweep.
  SetUp();
  std::vector<Step> later = Repeat(5, p, 1000, 5000, 100);
  later.erase(later.begin());
  Load(Steps(5 * p, later));
  rec.EpisodeCount = 5;
  DetectATFSteps();
  ASSERT_TRUE(EpisodeTableUsable());
  EXPECT_EQ(rec.EpisodeCount, 5);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(rec.EpisodeStart[k], 998 + (k - 1) * p) << k;
    EXPECT_EQ(rec.EpisodeEnd[k], 4998 + (k - 1) * p) << k;
  }
}

// Regular steps every 5,000 samples (0.5 s), each 2,000 samples long.
std::vector<Step> Periodic(int count, int64_t first, int64_t period, int64_t width, float level,
                           const std::vector<int64_t>& shifts = {}) {
  std::vector<Step> r;
  for (int k = 0; k < count; ++k) {
    const int64_t sh = k < static_cast<int>(shifts.size()) ? shifts[k] : 0;
    r.push_back({first + k * period + sh, first + k * period + sh + width, level});
  }
  return r;
}

TEST_F(Episodes, CurrentStepsThresholdFromTheNoise) {
  // S.D. 0.05 pA gives the threshold 3 pA: 5 pA steps are found.
  // (The period would put an eighth step at 35,998..37,998, past the end.)
  Load(Steps(36000, Periodic(7, 1000, 5000, 2000, 5), 0.05, 11));
  DetectCurrentSteps();
  EXPECT_EQ(rec.EpisodeCount, 7);
  EXPECT_NEAR(rec.MaxStepDuration, 0.2, 0.001);
  // S.D. 10 pA gives 100 pA: 60 pA steps are not.
  SetUp();
  Load(Steps(36000, Periodic(7, 1000, 5000, 2000, 60), 10, 12));
  DetectCurrentSteps();
  EXPECT_EQ(rec.EpisodeCount, 0);
  EXPECT_FALSE(EpisodeTableUsable());
}

TEST_F(Episodes, CurrentStepsSnapWithin20ms) {
  // Step 4 begins 15 ms later than the period says (snapped), step 5 25 ms
  // later (kept where the period puts it).
  const std::vector<int64_t> shifts = {0, 0, 0, 150, 250 + 5000 * 0};
  std::vector<Step> steps = Periodic(6, 1000, 5000, 2000, 50, shifts);
  Load(Steps(40000, steps));
  DetectCurrentSteps();
  ASSERT_GE(rec.EpisodeCount, 5);
  EXPECT_EQ(rec.EpisodeStart[4], 1000 + 3 * 5000 + 150 - 2);
  EXPECT_EQ(rec.EpisodeStart[5], 1000 + 4 * 5000 - 2);
}

// Steps of 50 ms, so that a shorter last end lies within the 20 ms snapping
// tolerance: 0.7 of the previous step is dropped, 0.85 remains.
TEST_F(Episodes, CurrentStepsDropAnIncompleteLastStep) {
  for (auto [width, count] : {std::pair<int64_t, int>{350, 4}, {425, 5}}) {
    SCOPED_TRACE(width);
    SetUp();
    std::vector<Step> steps = Periodic(4, 1000, 5000, 500, 50);
    steps.push_back({1000 + 4 * 5000, 1000 + 4 * 5000 + width, 50});
    Load(Steps(1000 + 4 * 5000 + 3000, steps));
    DetectCurrentSteps();
    EXPECT_EQ(rec.EpisodeCount, count);
  }
}

TEST_F(Episodes, CurrentStepsNeedThreeEdges) {
  Load(Steps(20000, {{1000, 3000, 50}}));
  DetectCurrentSteps();
  EXPECT_EQ(rec.EpisodeCount, 0);
  EXPECT_EQ(rec.MaxStepDuration, 0.0f);
}

TEST_F(Episodes, SndGapFilling) {
  // Steps every 4,000 samples with gaps of 2.5 and 3.5 periods.
  struct Case {
    std::vector<int64_t> starts;
    int expected;
  };
  const Case cases[] = {
      {{1000, 5000, 9000, 19000, 23000}, 6},  // 2.5 periods: one inserted
      {{1000, 5000, 9000, 23000, 27000}, 7},  // 3.5 periods: two inserted
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<Step> steps;
    for (int64_t s : c.starts) steps.push_back({s, s + 1500, 40});
    Load(Steps(c.starts.back() + 4000, steps));
    DetectSNDSteps();
    EXPECT_EQ(rec.EpisodeCount, c.expected);
    ASSERT_TRUE(EpisodeTableUsable());
    for (int k = 2; k <= rec.EpisodeCount; ++k)
      EXPECT_LT(rec.EpisodeStart[k - 1], rec.EpisodeStart[k]);
  }
  // A first step that is not flat stops the search.
  SetUp();
  std::vector<float> x = Steps(20000, Periodic(4, 1000, 4000, 1500, 40));
  for (int64_t i = 1000; i < 2500; ++i) x[i] += static_cast<float>(i - 1000) * 0.01f;
  Load(x);
  DetectSNDSteps();
  EXPECT_EQ(rec.EpisodeCount, 0);
}

TEST_F(Episodes, SndEndRightAfterTheOnsetSkip) {
  // Steps of exactly 10 ms: the end edge lies one skip (100 samples) after the
  // onset edge and is tested in the same pass as the onset.
  Load(Steps(17000, Periodic(4, 1000, 4000, 100, 40)));
  DetectSNDSteps();
  ASSERT_EQ(rec.EpisodeCount, 4);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(rec.EpisodeStart[k], 999 + (k - 1) * 4000) << k;
    EXPECT_EQ(rec.EpisodeEnd[k], 1099 + (k - 1) * 4000) << k;
  }
}

TEST_F(Episodes, BuildSweepsWindows) {
  // A window of 300,000 samples is cut to 131,072.
  Load(Steps(200000, {{1000, 2000, 50}}));
  SetEpisodes({{1000, 2000}}, 0.1f, 0.05f, 30.0f);
  ASSERT_TRUE(BuildSweeps());
  EXPECT_EQ(SweepData(0, 1)[131071], rec.ImTrace[500 + 131071]);

  // The last episode's window runs 1,000 samples past the end: copies of the
  // last sample. A first window that begins before sample 0: copies of the
  // first sample.
  SetUp();
  std::vector<float> x(10000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  Load(x);
  // A margin of 500 samples: the first window begins at -400. A window of
  // 2,999 samples is rounded to 3,000 per sweep.
  SetEpisodes({{100, 1000}, {8000, 8500}}, 0.09f, 0.05f, 0.2999f);
  ASSERT_TRUE(BuildSweeps());
  const float* s1 = SweepData(0, 1);
  EXPECT_EQ(s1[0], 0.0f);
  EXPECT_EQ(s1[399], 0.0f);
  EXPECT_EQ(s1[400], 0.0f);
  EXPECT_EQ(s1[401], 1.0f);
  const float* s2 = SweepData(0, 2);
  EXPECT_EQ(s2[0], 7500.0f);
  EXPECT_EQ(s2[2499], 9999.0f);
  EXPECT_EQ(s2[2999], 9999.0f);
  EXPECT_EQ(SweepData(1, 2)[0], rec.VmTrace[7500]);
  EXPECT_EQ(rec.SweepPresent[2], 1);
  EXPECT_EQ(rec.DataLoaded, 1);

  // A role on channel 2 has no sweep slot.
  rec.VmChannel[0] = 2;
  EXPECT_FALSE(BuildSweeps());
  EXPECT_EQ(rec.DataLoaded, 0);
}

// Intervals no reader should pass on, given to every detector anyway: sample
// counts like 0.002 s / 1e-320 s saturate instead of overflowing, so no
// search reaches outside the trace and none finds a step.
TEST_F(Episodes, AbsurdIntervalsFindNothingAndStayInsideTheTrace) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double intervals[] = {1e-30, 1.4e-45, 1e-320, 4.9e-324, 1e30, 1e308, inf, nan, 0, -1e-4};
  const int64_t m = 10000;
  const std::vector<float> im = Steps(6 * m, Repeat(6, m, 1500, 6500, 100));
  for (const double dt : intervals) {
    SCOPED_TRACE(dt);
    const auto expectNoEpisodes = [&](const char* detector) {
      EXPECT_EQ(rec.EpisodeCount, 0) << detector;
      EXPECT_FALSE(EpisodeTableUsable()) << detector;
      EXPECT_FALSE(BuildSweeps()) << detector;
    };
    SetUp();
    Load(im, dt);
    SplitEpisodes(6, m, 1);
    expectNoEpisodes("ABF");
    rec.EpisodeCount = 6;
    DetectATFSteps();
    EXPECT_EQ(rec.MaxStepDuration, 0.0f) << "ATF";
    DetectCurrentSteps();
    expectNoEpisodes("current steps");
    DetectSNDSteps();
    expectNoEpisodes("SND");

    // Margins and windows of any size give sweeps cut from inside the trace
    // (or copies of its first and last sample).
    SetEpisodes({{1000, 2000}}, 0.1f, 0.05f, 0.3f);
    if (dt > 0) {
      ASSERT_TRUE(BuildSweeps());
      for (int32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(SweepData(0, 1)[i] == im[0] || SweepData(0, 1)[i] == im[1000]);
    } else {
      EXPECT_FALSE(BuildSweeps());
    }

    // Marker channel: a 4 V step; the skip after it may pass the trace's end.
    std::vector<float> stim(static_cast<size_t>(6 * m), 2.0f);
    for (int64_t i = 10000; i < 20000; ++i) stim[static_cast<size_t>(i)] = 4.0f;
    std::copy(stim.begin(), stim.end(), TraceSlot(3, 2));
    rec.StimTrace = TraceSlot(3, 2);
    DetectStimMarkers();
    EXPECT_LE(markers.Level4Count, 1);
    for (int k = 1; k <= markers.Level4Count; ++k) {
      EXPECT_GE(markers.Level4Start[k], 0);
      EXPECT_LT(markers.Level4End[k], rec.TraceLength);
    }
    BuildEventSweeps();
  }
}

// Marker channel: 3 V leak pulses and 4 V test steps.
TEST_F(Episodes, StimMarkers) {
  const double dt = 2e-5;  // 50 kHz
  // The scan passes over samples below 1 V: the channel rests at 2 V here.
  std::vector<float> stim(200000, 2.0f);
  auto level = [&](int64_t a, int64_t b, float v) {
    for (int64_t i = a; i < b; ++i) stim[i] = v;
  };
  level(1000, 3000, 3.0f);      // leak pulse 1
  level(10000, 35000, 4.0f);    // test step 1: 0.5 s
  level(40000, 42000, 3.0f);    // leak pulse 2
  level(50000, 60000, 4.5f);    // above the level ...
  level(60000, 70000, 4.0f);    // ... then a step entered from above
  level(190000, 200000, 4.0f);  // runs to the end: dropped
  DetectMarkersOf(stim, dt);
  ASSERT_EQ(markers.Level4Count, 2);
  EXPECT_EQ(markers.Level4Start[1], 10000);
  EXPECT_EQ(markers.Level4End[1], 35000);
  EXPECT_EQ(markers.Level4Start[2], 60000);
  EXPECT_EQ(markers.Level4End[2], 70000);
  ASSERT_EQ(markers.Level3Count, 2);
  EXPECT_EQ(markers.Level3Start[2], 40000);
  EXPECT_NEAR(markers.MaxMarkerDuration, 0.5, 1e-6);
  EXPECT_NEAR(markers.MarkerPre, 0.05, 1e-6);
  EXPECT_NEAR(markers.MarkerPost, 0.15, 1e-6);
  EXPECT_NEAR(markers.MarkerWindow, 0.7, 1e-6);

  // 0.7 s at 20 us is 35,000 samples: cut to 32,768.
  ASSERT_TRUE(BuildEventSweeps());
  EXPECT_EQ(markers.VCStepValid[2], 1);
  EXPECT_EQ(markers.VCStepValid[3], 0);
  const float* w = EventWindowData(1, 1);  // voltage around step 1
  EXPECT_EQ(w[32767], rec.VmTrace[10000 - 2500 + 32767]);
  EXPECT_EQ(EventWindowData(3, 2)[0], rec.VmTrace[40000 - 2500]);
}

// A clean digital marker rests at 0 V and drops from 3 or 4 V straight to
// 0 V: the sample below 1 V where it drops ends the event (passed over, no
// event would ever end and the recording would have no voltage steps).
TEST_F(Episodes, StimMarkersThatDropToZeroEndTheirEvents) {
  const double dt = 2e-5;
  std::vector<float> stim(100000, 0.0f);
  auto level = [&](int64_t a, int64_t b, float v) {
    for (int64_t i = a; i < b; ++i) stim[i] = v;
  };
  level(1000, 3000, 3.0f);
  level(10000, 35000, 4.0f);
  level(50000, 52000, 3.0f);
  level(60000, 70000, 4.0f);
  DetectMarkersOf(stim, dt);
  ASSERT_EQ(markers.Level4Count, 2);
  EXPECT_EQ(markers.Level4Start[1], 10000);
  EXPECT_EQ(markers.Level4End[1], 35000);
  EXPECT_EQ(markers.Level4End[2], 70000);
  ASSERT_EQ(markers.Level3Count, 2);
  EXPECT_EQ(markers.Level3End[1], 3000);
  EXPECT_EQ(markers.Level3End[2], 52000);
}

}  // namespace
}  // namespace ovn
