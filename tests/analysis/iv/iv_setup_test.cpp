// Sweep setup of the I-V task: step currents, resting potential, ignored
// sweeps, visible sweeps, y ranges, statistics helpers and the baseline
// noise, on synthetic protocols with closed-form answers.
#include "analysis/iv/iv_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_store.h"
#include "support/full_panel.h"
#include "support/iv_synth.h"

namespace {

using namespace ovn;
using ovn::ivtest::Protocol;
using ovn::ivtest::SweepShape;

// A protocol of len(steps) sweeps with the given step currents (pA) and
// holding currents; the voltage follows the RC response of 200 MOhm, 20 ms.
Protocol StepProtocol(const std::vector<double>& steps, const std::vector<double>& holds,
                      const std::vector<double>& vrest = {}) {
  Protocol p;
  p.dt = 1e-4;
  p.sweeps = static_cast<int>(steps.size());
  ovn::ivtest::NewRecording(p);
  for (int k = 1; k <= p.sweeps; ++k) {
    SweepShape sh;
    sh.stepCurrent = steps[k - 1];
    sh.holdCurrent = holds.empty() ? 0 : holds[k - 1];
    sh.resistance = 200;
    sh.vrest = vrest.empty() ? -65 : vrest[k - 1];
    ovn::ivtest::WriteSweep(p, k, sh);
  }
  return p;
}

std::vector<double> Ramp(double first, double inc, int n) {
  std::vector<double> v;
  for (int k = 0; k < n; ++k) v.push_back(first + inc * k);
  return v;
}

TEST(IVSetup, StepCurrentsOfARegularProtocol) {
  const auto holds = Ramp(-12, 1, 10);  // mean -7.5
  StepProtocol(Ramp(-100, 20, 10), holds);
  CalcIVSteps();
  EXPECT_EQ(rec.EpisodeCount, 10);
  EXPECT_EQ(iv.IVIrregularSteps, 0);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_NEAR(iv.IVIstep[k], -100 + 20 * (k - 1), 1e-4);
    EXPECT_NEAR(iv.IVIhold[k], holds[k - 1], 1e-4);
  }
  EXPECT_EQ(iv.IVNegStepCount, 7);  // -100 .. 0 pA are sweeps 1..6
  EXPECT_NEAR(iv.IVParams.Irest, -7.5, 1e-4);
}

// The step level falls by more than 5 pA at sweep 6: sweeps 1..5 are kept.
TEST(IVSetup, FiveLevelDropCutsTheProtocol) {
  // Step levels (hold + step) -99, -78, -57, -36, -15, then -24.
  std::vector<double> steps = {-100, -80, -60, -40, -20, -30, 0, 20};
  const std::vector<double> holds = {1, 2, 3, 4, 5, 6, 6, 6};
  StepProtocol(steps, holds);
  CalcIVSteps();
  EXPECT_EQ(rec.EpisodeCount, 5);
  EXPECT_NEAR(iv.IVParams.Irest, 3, 1e-4);
  EXPECT_EQ(iv.IVNegStepCount, 0);
  // A fall of exactly 5 pA (to -20) does not cut.
  steps[5] = -26;
  StepProtocol(steps, holds);
  CalcIVSteps();
  EXPECT_EQ(rec.EpisodeCount, 8);
}

// First increment below 0.5 pA: irregular, the sweep count stays even after
// a fall of the step level.
TEST(IVSetup, IrregularStepsKeepTheSweepCount) {
  StepProtocol({-100, -99.8, -99.6, -99.4, -120, -99}, {});
  CalcIVSteps();
  EXPECT_EQ(iv.IVIrregularSteps, 1);
  EXPECT_EQ(rec.EpisodeCount, 6);
  // Irregular also when the first increment exceeds 2/3 of the whole span.
  StepProtocol({-100, -40, -30, -20}, {});
  CalcIVSteps();
  EXPECT_EQ(iv.IVIrregularSteps, 1);
}

TEST(IVSetup, RestingPotentialOfTheNegativeSteps) {
  const std::vector<double> vr = {-60, -62, -64, -66, -68, -70};
  StepProtocol({-60, -40, -20, 20, 40, 60}, {}, vr);
  iv.IVCorrVrest[2] = 1;  // a corrected value is kept and counts
  iv.IVVrest[2] = -50;
  CalcIVSteps();
  ASSERT_EQ(iv.IVNegStepCount, 4);
  CalcIVBaseline();
  for (int k : {1, 3, 4, 5, 6}) EXPECT_NEAR(iv.IVVrest[k], vr[k - 1], 1e-4);
  EXPECT_EQ(iv.IVVrest[2], -50.0f);
  EXPECT_NEAR(iv.IVParams.Vrest, (-60 - 50 - 64) / 3.0, 1e-4);

  // No present sweep at or above 1 pA: no negative-step count, Vrest 0.
  StepProtocol({-60, -40, -20}, {}, {-60, -61, -62});
  CalcIVSteps();
  CalcIVBaseline();
  EXPECT_EQ(iv.IVNegStepCount, 0);
  EXPECT_EQ(iv.IVParams.Vrest, 0.0f);
  EXPECT_NEAR(iv.IVVrest[3], -62, 1e-4);

  // A positive step in an absent sweep does not count.
  StepProtocol({-60, 40, 60}, {});
  rec.SweepPresent[2] = 0;
  CalcIVSteps();
  EXPECT_EQ(iv.IVNegStepCount, 3);
}

TEST(IVSetup, TooShortBaselineWindowLeavesResultsCleared) {
  Protocol p;
  p.dt = 1e-3;
  p.pre = 0.004;  // 50 % .. 80 % of 4 ms: samples 2..3
  ovn::ivtest::NewRecording(p);
  ovn::ivtest::WriteSweep(p, 1, SweepShape{});
  iv.IVVrest[1] = 5;
  iv.IVIstep[1] = 5;
  CalcIVSteps();
  CalcIVBaseline();
  EXPECT_EQ(iv.IVVrest[1], 0.0f);
  EXPECT_EQ(iv.IVIstep[1], 0.0f);
  EXPECT_EQ(iv.IVParams.Vrest, 0.0f);
}

// A one-sweep recording sampled every 0.1 ms whose sweep 1 adds extra(p, i)
// mV at sample i to the resting potential of -65 mV.
template <typename Extra>
Protocol OneSweepBySample(Extra extra) {
  Protocol p;
  p.dt = 1e-4;
  ovn::ivtest::NewRecording(p);
  SweepShape sh;
  sh.extra = [&](double t) { return extra(p, std::lround(t / p.dt)); };
  ovn::ivtest::WriteSweep(p, 1, sh);
  return p;
}

TEST(IVSetup, BaselineNoiseIsRobustAboveHundredSamples) {
  // Alternating -64/-66 with one +50 mV outlier at 20 ms.
  OneSweepBySample([](const Protocol&, long i) {
    if (i == 200) return 115.0;
    return i % 2 ? 1.0 : -1.0;
  });
  const float* v = SweepData(1, 1);
  // 50 samples (150..199): the plain mean and S.D.
  {
    float mean, sd;
    CalcIVBaselineNoise(1, 0.0150, 0.0199, mean, sd);
    double m = 0;
    for (int i = 150; i <= 199; ++i) m += v[i];
    m /= 50;
    double ss = 0;
    for (int i = 150; i <= 199; ++i) ss += (v[i] - m) * (v[i] - m);
    EXPECT_NEAR(mean, m, 1e-4);
    EXPECT_NEAR(sd, std::sqrt(ss / 49), 1e-4);
  }
  // 301 samples (100..400) with the outlier: it is left out of the mean and
  // the deviations stay measured from the plain mean m1.
  {
    float mean, sd;
    CalcIVBaselineNoise(1, 0.0100, 0.0400, mean, sd);
    double m1 = 0;
    for (int i = 100; i <= 400; ++i) m1 += v[i];
    m1 /= 301;
    double sum = 0, ss = 0;
    int n = 0;
    for (int i = 100; i <= 400; ++i)
      if (i != 200) {
        sum += v[i];
        ss += (m1 - v[i]) * (m1 - v[i]);
        ++n;
      }
    EXPECT_NEAR(mean, sum / n, 1e-4);
    EXPECT_NEAR(sd, std::sqrt(ss / (n - 1)), 1e-4);
  }
}

TEST(IVSetup, VisibleAndIgnoredSweeps) {
  Protocol p;
  p.sweeps = 5;
  ovn::ivtest::NewRecording(p);
  // Episodes of 12,001 samples with steps at 1,000 .. 9,000 within each.
  const int32_t len = 12001;
  ASSERT_EQ(rec.EpisodeStart[2], len + 1000);
  FindVisibleIVSweeps(0, 5 * len);
  EXPECT_EQ(view.FirstVisibleItem, 1);
  EXPECT_EQ(view.LastVisibleItem, 5);
  FindVisibleIVSweeps(len, 3 * len + 5000);
  EXPECT_EQ(view.FirstVisibleItem, 2);
  EXPECT_EQ(view.LastVisibleItem, 3);
  FindVisibleIVSweeps(len + 2000, len + 3000);  // inside one step
  EXPECT_EQ(view.LastVisibleItem, view.FirstVisibleItem - 1);
  // Without sweeps both are 0.
  rec.EpisodeCount = 0;
  FindVisibleIVSweeps(0, 5 * len);
  EXPECT_EQ(view.FirstVisibleItem, 0);
  EXPECT_EQ(view.LastVisibleItem, 0);
  rec.EpisodeCount = 5;

  // One section over sweeps 2 and 3; one from inside sweep 5 past the end.
  view.IgnoredCount = 2;
  view.IgnoredSections[1] = {len + 500, 3 * len + 100};
  view.IgnoredSections[2] = {4 * len + 5000, 6 * len};
  MarkIgnoredSweeps();
  const uint8_t expected[6] = {0, 1, 0, 0, 1, 0};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(rec.SweepPresent[k], expected[k]) << "sweep " << k;
  // Sections never set a sweep back to present ...
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {0, 10};
  MarkIgnoredSweeps();
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(rec.SweepPresent[k], expected[k]) << "sweep " << k;
  // ... only the call without sections does.
  view.IgnoredCount = 0;
  MarkIgnoredSweeps();
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(rec.SweepPresent[k], 1);
}

TEST(IVSetup, YRangesSkipIgnoredSectionsAndStepEdges) {
  // Sweep 1: -65 mV, -75 mV during the step, +100 mV artefacts on both step
  // edges (left out: 2 ms after each edge).
  OneSweepBySample([](const Protocol& p, long i) {
    const long on = std::lround(p.pre / p.dt), off = std::lround((p.pre + p.step) / p.dt);
    if (i == on || i == off) return 165.0;
    return i > on && i < off ? -10.0 : 0.0;
  });
  rec.ChannelMin[1] = -100;
  rec.ChannelMax[1] = 100;
  CalcIVSweepRanges(1, 0);
  EXPECT_NEAR(iv.IVSweepYRanges[1][1][0], -75 - 0.2, 1e-4);
  EXPECT_NEAR(iv.IVSweepYRanges[1][1][1], -65 + 0.02 * 10.2, 1e-4);
  EXPECT_EQ(iv.IVChannelYRange[1][0], iv.IVSweepYRanges[1][1][0]);

  // Full panel over a trace with an ignored outlier.
  std::vector<float> trace(1000, -70.0f);
  trace[10] = -80;
  trace[500] = 300;  // ignored
  rec.VmTrace = trace.data();
  ovn::testing::FullPanelWithSection(1000, {450, 550});
  CalcIVYRange();
  EXPECT_NEAR(view.FullYMin, -80.2, 1e-4);
  EXPECT_NEAR(view.FullYMax, -70 + 0.02 * 10.2, 1e-4);
  EXPECT_EQ(view.ZoomYMin, view.FullYMin);
  EXPECT_EQ(view.ZoomYMax, view.FullYMax);
  // A window that holds nothing falls back to the channel range.
  view.IgnoredSections[1] = {0, 999};
  CalcIVYRange();
  EXPECT_EQ(view.FullYMin, -100.0f);
  EXPECT_EQ(view.FullYMax, 100.0f);
  rec.VmTrace = nullptr;
}

// The chain of stage 0 over a protocol from -100 to +150 pA whose positive
// steps fire: steps, resting potential, spikes and firing pattern.
TEST(IVSetup, ChainOfStageZero) {
  Protocol p;
  p.dt = 5e-5;
  p.sweeps = 6;
  ovn::ivtest::NewRecording(p);
  for (int k = 1; k <= 6; ++k) {
    SweepShape sh;
    sh.stepCurrent = -100 + 50 * (k - 1);
    sh.resistance = 100;
    sh.vrest = -64 - 0.5 * k;
    for (int j = 0; j < std::max(0, k - 3) * 2; ++j)
      sh.spikes.push_back({p.pre + 0.05 + j * 0.03, 0.0016, 100});
    ovn::ivtest::WriteSweep(p, k, sh);
  }
  RunIVChain(0);
  EXPECT_EQ(rec.EpisodeCount, 6);
  EXPECT_EQ(iv.IVNegStepCount, 4);
  EXPECT_NEAR(iv.IVParams.Vrest, -64 - 0.5 * 2, 1e-4);  // mean of sweeps 1..3
  EXPECT_EQ(iv.IVFirstSpikingSweep, 4);
  EXPECT_EQ(iv.IVSpCount[4], 2.0f);
  EXPECT_EQ(iv.IVSpCount[6], 6.0f);
  EXPECT_NEAR(iv.IVParams.ISIAcc, 1.0, 1e-4);
  // Stages above 7 run nothing.
  iv.IVSpCount[4] = 9;
  RunIVChain(8);
  EXPECT_EQ(iv.IVSpCount[4], 9.0f);
}

}  // namespace
