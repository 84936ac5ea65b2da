// The detectors at the edges: the trace ends, ignored sections, degenerate
// windows and settings.
#include "analysis/mepsc/mepsc_detect.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "support/mepsc_synth.h"

namespace ovn {
namespace {

constexpr double kDt = 1e-4;

class MepscDetectTest : public ::testing::Test {
 protected:
  void SetUp() override { mepsctest::ResetMepscState(); }

  // Runs detector `algorithm` over the trace in ImWork.
  int32_t Detect(int algorithm) {
    cfg.MAlgorithm = static_cast<uint8_t>(algorithm);
    if (algorithm == 3) CalcMepscBaseline();
    RunMepscDetector();
    return mepsc.MepscEventCount;
  }

  // Writes a synthetic trace sampled at kDt on a baseline of 0 into ImTrace and
  // makes it the working trace, unsmoothed.
  static mepsctest::SynthSpec WriteTrace(double duration, double noiseSD,
                                         std::vector<mepsctest::SynthEvent> events) {
    mepsctest::SynthSpec s;
    s.dt = kDt;
    s.duration = duration;
    s.noiseSD = noiseSD;
    s.baseline = 0;
    s.events = std::move(events);
    mepsctest::WriteSynthTrace(s);
    SmoothMepscTraceSavGol(0);
    return s;
  }

  void ExpectEventsInsideTrace() {
    for (int32_t i = 0; i < mepsc.MepscEventCount; ++i) {
      for (int32_t p : {ev.EventPeakPos[i], ev.EventRefPos[i], ev.EventEndPos[i]}) {
        EXPECT_GE(p, 0) << i;
        EXPECT_LT(p, rec.TraceLength) << i;
      }
      if (i > 0) {
        EXPECT_GT(ev.EventPeakPos[i], ev.EventPeakPos[i - 1]) << i;
      }
    }
  }
};

TEST_F(MepscDetectTest, QuietTraceHasNoEvents) {
  std::vector<float> x(20000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>((i % 5) * 0.5);  // within T
  mepsctest::WriteCurrent(x, kDt);
  cfg.MEstimNoise = 5;
  for (int a : {1, 2, 3}) EXPECT_EQ(Detect(a), 0) << a;
}

// A threshold of 0 or below, or one that is not a number, finds nothing
// (searched with 0 or -3 pA, this one-event trace would give thousands of
// events to detector 1 and about a hundred to detector 2).
TEST_F(MepscDetectTest, AbsurdThresholdFindsNothing) {
  mepsctest::SynthSpec s;
  s.duration = 1;
  s.events = {{0.3, 20, 0.0003, 0.003}};
  mepsctest::WriteSynthTrace(s);
  SmoothMepscTraceSavGol(0);
  for (float t : {0.0f, -3.0f, std::nanf("")}) {
    cfg.MEstimNoise = t;
    for (int a : {1, 2, 3}) EXPECT_EQ(Detect(a), 0) << a << " " << t;
  }
}

// Detector 1's end falls back to peak + decay time, but never beyond the
// last sample.
TEST_F(MepscDetectTest, Detector1EndStaysInsideTheTrace) {
  std::vector<float> x(1000, 0.0f);
  for (int i = 920; i <= 950; ++i) x[i] = -20.0f * (i - 920) / 30;  // down to -20 at 950
  for (int i = 951; i <= 960; ++i) x[i] = -20.0f + 15.0f * (i - 950) / 10;
  for (int i = 961; i < 1000; ++i) x[i] = -5;  // never back to the end level
  mepsctest::WriteCurrent(x, kDt);
  cfg.MEstimNoise = 10;
  ASSERT_EQ(Detect(1), 1);
  EXPECT_EQ(ev.EventPeakPos[0], 950);
  EXPECT_EQ(ev.EventEndPos[0], 999);  // 950 + 150 samples lies beyond the trace
  EXPECT_LT(ev.EventRefPos[0], 950 - 12);
}

// A rise time below half a sample makes detector 1's onset window a single
// sample at the peak level, whose weight is 0: no event instead of a
// division by zero.
TEST_F(MepscDetectTest, Detector1ZeroWeightGivesNoEvent) {
  std::vector<float> x(3000, 0.0f);
  for (int i = 1000; i < 1100; ++i) x[i] = -30;
  mepsctest::WriteCurrent(x, kDt);
  cfg.MEstimNoise = 5;
  cfg.MMaxRiseTime = 0.01f;  // R = 0
  EXPECT_EQ(Detect(1), 0);
}

// Samples near the float range before an event overflow the weighted onset's
// sums (infinite weights, a NaN onset): the candidate is dropped, and no
// onset far outside the trace is stored.
TEST_F(MepscDetectTest, Detector1OnsetSumsThatOverflowGiveNoEvent) {
  std::vector<float> x(3000, 0.0f);
  for (int i = 900; i < 1015; ++i) x[i] = 3.3e38f;
  for (int i = 1015; i < 1100; ++i) x[i] = -30;
  mepsctest::WriteCurrent(x, kDt);
  cfg.MEstimNoise = 5;
  Detect(1);
  ExpectEventsInsideTrace();
}

// Detector 2's baseline before a peak at the very start of the trace has no
// sample: no event instead of a division by zero.
TEST_F(MepscDetectTest, Detector2EmptyBaselineGivesNoEvent) {
  std::vector<float> x(3000, 0.0f);
  for (int i = 1; i < 200; ++i) x[i] = -20;
  mepsctest::WriteCurrent(x, kDt);
  cfg.MEstimNoise = 5;
  EXPECT_EQ(Detect(2), 0);
  x[1] = 0;  // the same drop 1 sample later still has no baseline sample
  for (int i = 500; i < 700; ++i) x[i] = -20;  // and one later event has
  mepsctest::WriteCurrent(x, kDt);
  ASSERT_EQ(Detect(2), 1);
  EXPECT_EQ(ev.EventPeakPos[0], 500);
  EXPECT_FLOAT_EQ(ev.EventRefLevel[0], 0);
}

TEST_F(MepscDetectTest, Detector1ShortensOverlappedEvents) {
  const mepsctest::SynthSpec s =
      WriteTrace(1, 0.01, {{0.3, 20, 0.0003, 0.003}, {0.306, 20, 0.0003, 0.003}});
  cfg.MEstimNoise = 5;
  ASSERT_EQ(Detect(1), 2);
  EXPECT_EQ(mepsc.MepscOverlapCount, 1);
  EXPECT_EQ(ev.EventEndPos[0], ev.EventRefPos[1]);
  // Detector 2 skips two thirds of a decay time after a hit (one event here)
  // and counts no overlaps.
  EXPECT_EQ(Detect(2), 1);
  EXPECT_EQ(mepsc.MepscOverlapCount, 0);
}

// Two rise times longer than a third of the decay time: the template's peak
// window reaches back over the previous hit. Each event is reported once,
// peaks strictly ascending.
TEST_F(MepscDetectTest, Detector2PeaksStayAscending) {
  std::vector<mepsctest::SynthEvent> events;
  for (int k = 0; k < 8; ++k) events.push_back({0.1 + 0.2 * k, 30, 0.0003, 0.02});
  // A noise of 1e-6: each event has one clear extreme, found again by later hits.
  WriteTrace(2, 1e-6, events);
  cfg.MEstimNoise = 5;
  cfg.MMaxRiseTime = 5;   // R2 = 100 samples
  cfg.MMaxDecayTime = 9;  // D3 = 30 samples
  EXPECT_EQ(Detect(2), 8);
  ExpectEventsInsideTrace();
}

// Dense, overlapping events in noise: detectors 1 and 3 step forward from
// each peak they report, so their peaks ascend without any check; detector 2
// keeps its own ascending.
TEST_F(MepscDetectTest, EveryDetectorReportsAscendingPeaks) {
  std::vector<mepsctest::SynthEvent> events;
  for (int k = 0; k < 150; ++k)
    events.push_back({0.05 + 0.013 * k + 0.004 * (k % 3), 20.0 + 7 * (k % 5), 0.0008, 0.012});
  WriteTrace(2.2, 1.5, events);
  cfg.MEstimNoise = 6;
  cfg.MMaxRiseTime = 3;
  cfg.MMaxDecayTime = 15;
  for (int a : {1, 2, 3}) {
    SCOPED_TRACE(a);
    EXPECT_GT(Detect(a), 50);
    ExpectEventsInsideTrace();
  }
}

// Detector 3 with a decay time below four rise times looks back five rise
// times for the onset, further than its start sample lies from the trace
// start.
TEST_F(MepscDetectTest, Detector3OnsetSearchStopsAtTheTraceStart) {
  std::vector<float> x(4000, 0.0f);
  for (int i = 70; i < 110; ++i) x[i] = -20;
  mepsctest::WriteCurrent(x, kDt);
  cfg.MEstimNoise = 5;
  cfg.MMaxRiseTime = 5;   // e = 50, five rise times = 250 samples
  cfg.MMaxDecayTime = 2;  // h = 70
  ASSERT_EQ(Detect(3), 1);
  EXPECT_EQ(ev.EventPeakPos[0], 70);
  EXPECT_EQ(ev.EventRefPos[0], 0);
  ExpectEventsInsideTrace();
}

// Everything inside an ignored section is skipped, and each detector starts
// afresh behind it: the section holds large swings and a dip, the trace
// outside it is flat.
TEST_F(MepscDetectTest, SectionsAreSkippedAndTheStateRestarts) {
  std::vector<float> x(20000, 0.0f);
  for (int i = 8000; i <= 12000; ++i) x[i] = (i % 40 < 20) ? 50.0f : -50.0f;
  for (int i = 9000; i < 9100; ++i) x[i] = -80;
  mepsctest::WriteCurrent(x, kDt);
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {8000, 12000};
  cfg.MEstimNoise = 5;
  for (int a : {1, 2, 3}) EXPECT_EQ(Detect(a), 0) << a;
}

// An event whose decline begins before a section and whose peak lies inside
// it is not reported; the same event outside the section is.
TEST_F(MepscDetectTest, NoPeakInsideASection) {
  const mepsctest::SynthSpec s =
      WriteTrace(2, 0.05, {{0.5, 25, 0.0005, 0.004}, {1.5, 25, 0.0005, 0.004}});
  const int32_t peak = static_cast<int32_t>(mepsctest::PeakTime(s.events[0]) / kDt);
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {peak - 3, peak + 2000};
  cfg.MEstimNoise = 5;
  for (int a : {1, 2, 3}) {
    SCOPED_TRACE(a);
    ASSERT_EQ(Detect(a), 1);
    EXPECT_NEAR(ev.EventPeakPos[0], mepsctest::PeakTime(s.events[1]) / kDt, 10);
  }
}

TEST_F(MepscDetectTest, AmplitudeWindowKeepsItsLimits) {
  const mepsctest::SynthSpec s = WriteTrace(
      2, 0.01, {{0.3, 8, 0.0003, 0.003}, {0.8, 20, 0.0003, 0.003}, {1.3, 40, 0.0003, 0.003}});
  cfg.MEstimNoise = 4;
  for (int a : {1, 2, 3}) {
    SCOPED_TRACE(a);
    cfg.MAmpTh = 0;
    ASSERT_EQ(Detect(a), 3);
    const float amp = MepscEventAmplitude(ev.EventPeakLevel[1], ev.EventRefLevel[1]);
    cfg.MAmpTh = 1;
    cfg.MAmpThMin = 10;
    cfg.MAmpThMax = amp;  // the limit belongs to the window
    ASSERT_EQ(Detect(a), 1);
    EXPECT_NEAR(ev.EventPeakPos[0], mepsctest::PeakTime(s.events[1]) / kDt, 3);
    cfg.MAmpThMin = amp + 0.01f;
    EXPECT_EQ(Detect(a), 0);
  }
}

}  // namespace
}  // namespace ovn
