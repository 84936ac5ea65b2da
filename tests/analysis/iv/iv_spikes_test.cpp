// Spike detection and action-potential shape of the I-V task on synthetic
// sweeps with closed-form answers (raised-cosine spikes, half-sine AHPs).
#include "analysis/iv/iv_spikes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/iv/iv_shape.h"
#include "analysis/iv/iv_store.h"
#include "support/iv_synth.h"

namespace {

using namespace ovn;
using ovn::ivtest::Dip;
using ovn::ivtest::Protocol;
using ovn::ivtest::Spike;
using ovn::ivtest::SweepShape;

struct RateCase {
  double rate;  // Hz
  bool spline;
};
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.rate << " Hz" << (c.spline ? ", spline" : "");
}

std::string Name(const testing::TestParamInfo<RateCase>& info) {
  return std::to_string(static_cast<int>(info.param.rate / 1000)) + "kHz" +
         (info.param.spline ? "Spline" : "");
}

class IVSpikeRates : public testing::TestWithParam<RateCase> {};

// Six spikes of W = 1.6 ms and 100 mV on a flat -65 mV step response, each
// followed by a 5 mV half-sine AHP of 4 ms.
TEST_P(IVSpikeRates, RaisedCosineTrainMatchesClosedForm) {
  const RateCase rc = GetParam();
  Protocol p;
  p.dt = 1.0 / rc.rate;
  ovn::ivtest::NewRecording(p);
  cfg.SpkSpline = rc.spline;
  SweepShape sh;
  sh.stepCurrent = 100;
  const double W = 0.0016, A = 100;
  // Onsets on the sample grid of every rate (multiples of 200 us).
  const double onsets[] = {0.0702, 0.1204, 0.1706, 0.2308, 0.2910, 0.3612};
  for (double t0 : onsets) {
    sh.spikes.push_back({t0, W, A});
    sh.dips.push_back({t0 + W, 0.004, 5});
  }
  ovn::ivtest::WriteSweep(p, 1, sh);
  iv.IVIstep[1] = 100;
  DetectIVSpikes();

  ASSERT_EQ(iv.IVSpCount[1], 6.0f);
  EXPECT_EQ(iv.IVSpikeTotal, 6);
  EXPECT_EQ(iv.IVFirstSpikingSweep, 1);
  EXPECT_EQ(iv.IVMaxSpikeCount, 6);
  // One sample of the measured waveform: the sample interval, or the 10 us
  // grid of the spline resampling when that is coarser.
  const double h = rc.spline ? std::max(p.dt, 1e-5) : p.dt;
  const double eps = 2e-7;  // float storage of times
  // A spline through a corner (the spike's foot) undershoots a little at
  // low rates.
  const double vmTol = rc.spline ? 1.0 : 0.05;
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE("spike " + std::to_string(k));
    const Spike& s = sh.spikes[k - 1];
    const double tth = ovn::ivtest::SlopeCrossing(s, cfg.IVSpikeSlope);
    EXPECT_NEAR(iv.IVSpTime[1][k], s.t0 + W / 4, h + eps);
    EXPECT_NEAR(iv.IVSpThT[1][k], tth, h + eps);
    EXPECT_GE(iv.IVSpThVm[1][k], ovn::ivtest::Voltage(p, sh, tth - h) - vmTol);
    EXPECT_LE(iv.IVSpThVm[1][k], ovn::ivtest::Voltage(p, sh, tth + h) + vmTol);
    EXPECT_NEAR(iv.IVSpPeakT[1][k], s.t0 + W / 2, h + eps);
    EXPECT_NEAR(iv.IVSpPeakVm[1][k], -65 + A, 0.5);
    EXPECT_NEAR(iv.IVSpAmp[1][k], iv.IVSpPeakVm[1][k] - iv.IVSpThVm[1][k], 1e-4);
    // Steepest centred slope of the sampled cosine: (A pi / W) sin(wh)/(wh).
    const double wh = 2 * ovn::ivtest::kPi * h / W;
    const double slopeMax =
        A * ovn::ivtest::kPi / (W * 1000) * (rc.spline ? 1.0 : std::sin(wh) / wh);
    EXPECT_NEAR(iv.IVSpUpSlope[1][k], slopeMax, 0.01 * slopeMax);
    EXPECT_NEAR(iv.IVSpHalfWidth[1][k], W / 2 * 1000, 2 * h * 1000 + 0.011);
    EXPECT_EQ(iv.IVSpKinkT[1][k], 0.0f);  // a raised cosine has no kink
    // AHP: minimum of the half-sine dip, 2 ms after the spike's end.
    EXPECT_NEAR(iv.IVSpAhpT[1][k], s.t0 + W + 0.002, h + eps);
    EXPECT_NEAR(iv.IVSpAhpVm[1][k], -70, 0.01);
    EXPECT_NEAR(iv.IVSpAhp[1][k], iv.IVSpThVm[1][k] + 70, 1e-3);
    EXPECT_EQ(iv.IVSpFastAhpVm[1][k], 0.0f);
    // Fall time: from the peak to the return below threshold, half a spike
    // width minus the threshold's delay.
    EXPECT_NEAR(iv.IVSpFallTime[1][k], (W / 2 - (tth - s.t0)) * 1000, 2 * h * 1000 + 0.011);
    if (k < 6) {
      const double next = sh.spikes[k].t0 + W / 4;
      const double t = s.t0 + W / 4;
      EXPECT_NEAR(iv.IVSpMinPhase[1][k], (s.t0 + W + 0.002 - t) / (next - t), 3 * h / (next - t));
    } else {
      EXPECT_EQ(iv.IVSpMinPhase[1][k], 0.0f);  // the last spike has no next one
    }
  }
  EXPECT_NEAR(iv.IVSpLatency[1], (iv.IVSpTime[1][1] - p.pre) * 1000, 1e-3);
  EXPECT_NEAR(iv.IVParams.SpTh, iv.IVSpThVm[1][1], 1e-4);
  EXPECT_NEAR(iv.IVParams.SpAmp, iv.IVSpAmp[1][1], 1e-4);
  EXPECT_EQ(iv.IVParams.SpTtoKink, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Rates, IVSpikeRates,
                         testing::Values(RateCase{5e3, false}, RateCase{20e3, false},
                                         RateCase{50e3, false}, RateCase{200e3, false},
                                         RateCase{5e3, true}, RateCase{20e3, true},
                                         RateCase{50e3, true}, RateCase{200e3, true}),
                         Name);

// A one-sweep recording of the protocol with the shape written to sweep 1
// and the step current the passes look at.
void OneSweep(const Protocol& p, const SweepShape& sh, float istep, bool spline = false) {
  ovn::ivtest::NewRecording(p);
  cfg.SpkSpline = spline;
  ovn::ivtest::WriteSweep(p, 1, sh);
  iv.IVIstep[1] = istep;
}

// The spike count of that sweep after the detection.
float SpikesInOneSweep(const Protocol& p, const SweepShape& sh, float istep, bool spline = false) {
  OneSweep(p, sh, istep, spline);
  DetectIVSpikes();
  return iv.IVSpCount[1];
}

// A recording of p.sweeps sweeps: sweep k gets shape(k) and the step current
// istep(k).
template <typename Shape, typename Step>
void EverySweep(const Protocol& p, Shape shape, Step istep) {
  ovn::ivtest::NewRecording(p);
  for (int k = 1; k <= p.sweeps; ++k) {
    ovn::ivtest::WriteSweep(p, k, shape(k));
    iv.IVIstep[k] = istep(k);
  }
}

TEST(IVSpikes, NoSpikeLeavesEverythingEmpty) {
  Protocol p;
  p.sweeps = 3;
  EverySweep(
      p, [](int) { return SweepShape{}; }, [](int k) { return -50.0f + 50.0f * (k - 1); });
  iv.IVParams.SpTh = 99;  // stale values of an earlier recording
  iv.IVParams.MinPhase = 99;
  DetectIVSpikes();
  EXPECT_EQ(iv.IVFirstSpikingSweep, 4);
  EXPECT_EQ(iv.IVMaxSpikeCount, 0);
  EXPECT_EQ(iv.IVSpikeTotal, 0);
  EXPECT_EQ(iv.IVReboundSpikeTotal, 0);
  EXPECT_EQ(iv.IVParams.SpTh, 0.0f);
  EXPECT_EQ(iv.IVParams.MinPhase, 0.0f);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(iv.IVSpCount[k], 0.0f);
}

TEST(IVSpikes, AtMostEightySpikesPerSweep) {
  Protocol p;
  p.dt = 5e-5;
  p.step = 0.45;
  SweepShape sh;
  for (int k = 0; k < 100; ++k) sh.spikes.push_back({p.pre + 0.002 + k * 0.004, 0.0016, 100});
  EXPECT_EQ(SpikesInOneSweep(p, sh, 200), 80.0f);
  EXPECT_EQ(iv.IVMaxSpikeCount, 80);
  EXPECT_EQ(iv.IVSpikeTotal, 80);
  EXPECT_NEAR(iv.IVSpTime[1][80], sh.spikes[79].t0 + 0.0004, p.dt);
}

// Candidates of the step pass at 200 kHz: the width from the level crossing
// to the fall 8 mV below the level must lie in 60 us .. 60 ms, the shape
// must have a threshold and fall 8 mV from its peak within 15 ms.
TEST(IVSpikes, StepPassCandidateLimits) {
  struct Case {
    const char* name;
    std::function<double(double)> shape;  // deviation from -65 mV; t from the step onset
    float expected;
  };
  auto rect = [](double from, double len, double level) {
    return [=](double t) { return t >= from && t < from + len ? level + 65 : 0.0; };
  };
  // Spike peaking at +35 mV at 0.1 s, then held at `hold` mV for `len` s.
  auto spikeThenHold = [](double hold, double len) {
    return [=](double t) {
      const Spike s{0.1 - 0.0008, 0.0016, 100};
      if (t < 0.1) return ovn::ivtest::SpikeValue(s, t);
      return t < 0.1 + len ? hold + 65 : 0.0;
    };
  };
  const Case cases[] = {
      {"pulse 40 us", rect(0.1, 40e-6, 20), 0},
      {"pulse 100 us", rect(0.1, 100e-6, 20), 1},
      {"spike, held at -12 mV for 50 ms", spikeThenHold(-12, 0.05), 1},
      {"spike, held at -12 mV for 70 ms", spikeThenHold(-12, 0.07), 0},
      {"plateau at +20 mV for 30 ms", rect(0.1, 0.03, 20), 0},
      {"ramp of 0.85 mV/ms", [](double t) { return t >= 0.1 && t < 0.2 ? (t - 0.1) * 850 : 0.0; },
       0},
      // Held at -15 mV (never below -18 mV) until the step ends 0.35 s later.
      {"spike, held at -15 mV to the step end", spikeThenHold(-15, 0.35), 0},
  };
  Protocol p;
  p.dt = 5e-6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepShape sh;
    sh.extra = [&](double t) { return t >= p.pre ? c.shape(t - p.pre) : 0.0; };
    EXPECT_EQ(SpikesInOneSweep(p, sh, 100), c.expected);
  }
}

// Rebound pass at 50 kHz after a -100 pA step: width from the crossing to
// the return below the level within 100 us .. 10 ms; threshold, time-to-peak
// and kink in the per-spike arrays at the rebound spike's number. A raised cosine of
// 100 mV is above -10 mV for 0.468 W.
TEST(IVSpikes, ReboundSpikesAfterNegativeStep) {
  struct Case {
    double width;
    float expected;
  };
  const Case cases[] = {{0.00015, 0}, {0.0016, 1}, {0.025, 0}};
  Protocol p;
  p.dt = 2e-5;
  for (const Case& c : cases) {
    SCOPED_TRACE("W = " + std::to_string(c.width));
    SweepShape sh;
    const Spike s{p.pre + p.step + 0.0104, c.width, 100};
    sh.spikes.push_back(s);
    EXPECT_EQ(SpikesInOneSweep(p, sh, -100), 0.0f);  // a negative step has no step pass
    ASSERT_EQ(iv.IVReboundSpCount[1], c.expected);
    EXPECT_EQ(iv.IVReboundSpikeTotal, static_cast<int>(c.expected));
    if (c.expected == 0) continue;
    EXPECT_NEAR(iv.IVReboundSpTime[1][1], s.t0 + c.width / 4, p.dt + 2e-7);
    EXPECT_NEAR(iv.IVReboundLatency[1], (s.t0 + c.width / 4 - p.pre - p.step) * 1000,
                p.dt * 1000 + 1e-3);
    const double tth = ovn::ivtest::SlopeCrossing(s, cfg.IVSpikeSlope);
    EXPECT_NEAR(iv.IVSpThT[1][1], tth, p.dt + 2e-7);
    const int thr = static_cast<int>(std::lround(iv.IVSpThT[1][1] / p.dt));
    const float* v = SweepData(1, 1);
    EXPECT_GE(iv.IVSpThVm[1][1], v[thr - 1]);
    EXPECT_LE(iv.IVSpThVm[1][1], v[thr]);
    EXPECT_NEAR(iv.IVSpTimeToPeak[1][1], (s.t0 + c.width / 2 - iv.IVSpThT[1][1]) * 1000,
                p.dt * 1000 + 1e-3);
    EXPECT_EQ(iv.IVSpKinkT[1][1], 0.0f);
    EXPECT_EQ(iv.IVReboundSpThT[1][1], 0.0f);  // kept apart only for a 0 pA sweep
  }
}

// A 0 pA sweep runs through both passes. Its rebound spike used to write
// threshold, time-to-peak and kink into the slots of step spike 1.
TEST(IVSpikes, ReboundPassKeepsStepSpikeMeasures) {
  Protocol p;
  p.dt = 2e-5;
  SweepShape stepOnly;
  stepOnly.spikes.push_back({p.pre + 0.1, 0.0016, 100});
  ASSERT_EQ(SpikesInOneSweep(p, stepOnly, 0), 1.0f);
  const float th = iv.IVSpThVm[1][1], thT = iv.IVSpThT[1][1], ttp = iv.IVSpTimeToPeak[1][1];

  SweepShape both = stepOnly;
  both.spikes.push_back({p.pre + p.step + 0.0204, 0.003, 90});
  ASSERT_EQ(SpikesInOneSweep(p, both, 0), 1.0f);
  ASSERT_EQ(iv.IVReboundSpCount[1], 1.0f);
  EXPECT_EQ(iv.IVSpThVm[1][1], th);
  EXPECT_EQ(iv.IVSpThT[1][1], thT);
  EXPECT_EQ(iv.IVSpTimeToPeak[1][1], ttp);
  EXPECT_NEAR(iv.IVReboundSpThT[1][1], ovn::ivtest::SlopeCrossing(both.spikes[1], 5), p.dt + 2e-7);
  EXPECT_NEAR(iv.IVReboundSpTimeToPeak[1][1],
              (both.spikes[1].t0 + 0.0015 - iv.IVReboundSpThT[1][1]) * 1000, p.dt * 1000 + 1e-3);
}

// The AHP tolerance is 5 x the baseline S.D. within 0.5 .. 5 mV: a 3 mV AHP
// counts on a quiet baseline and not on one with 2 mV of noise.
TEST(IVSpikes, NoiseToleranceDecidesShallowAhp) {
  const unsigned seed = 20260317;
  std::printf("noise seed %u\n", seed);
  Protocol p;
  p.dt = 5e-5;
  for (double sd : {0.02, 2.0}) {
    SCOPED_TRACE("baseline S.D. " + std::to_string(sd));
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0, sd);
    std::vector<double> pre(static_cast<size_t>(p.pre / p.dt) + 2);
    for (double& x : pre) x = noise(gen);
    SweepShape sh;
    sh.spikes.push_back({p.pre + 0.1, 0.0016, 100});
    sh.dips.push_back({p.pre + 0.1016, 0.004, 3});
    sh.extra = [&](double t) {
      const size_t i = static_cast<size_t>(std::lround(t / p.dt));
      return t < p.pre && i < pre.size() ? pre[i] : 0.0;
    };
    ASSERT_EQ(SpikesInOneSweep(p, sh, 100), 1.0f);
    if (sd < 1) {
      EXPECT_NEAR(iv.IVSpAhpVm[1][1], -68, 0.01);
    } else {
      EXPECT_EQ(iv.IVSpAhpVm[1][1], 0.0f);
      EXPECT_EQ(iv.IVSpAhp[1][1], 0.0f);
    }
  }
}

// A fast AHP (5 mV, 1 ms) that precedes a deeper slow one (6 mV, 8 ms)
// after a 3 mV recovery.
TEST(IVSpikes, FastAhpBeforeSlowAhp) {
  Protocol p;
  p.dt = 2e-5;
  SweepShape sh;
  const double t0 = p.pre + 0.1, W = 0.0016;
  sh.spikes.push_back({t0, W, 100});
  sh.extra = [&](double t) {
    const double u = t - (t0 + W);
    if (u < 0 || u > 0.012) return 0.0;
    if (u < 0.0005) return -5 * std::sin(ovn::ivtest::kPi * u / 0.001);  // down to -5
    if (u < 0.0015) return -5 + 3 * std::sin(ovn::ivtest::kPi * (u - 0.0005) / 0.002);  // up to -2
    if (u < 0.0055)
      return -2 - 4 * std::sin(ovn::ivtest::kPi * (u - 0.0015) / 0.008);  // down to -6
    return -6 * std::cos(ovn::ivtest::kPi / 2 * (u - 0.0055) / 0.0065);   // back to 0
  };
  ASSERT_EQ(SpikesInOneSweep(p, sh, 100), 1.0f);
  EXPECT_NEAR(iv.IVSpFastAhpVm[1][1], -70, 0.01);
  EXPECT_NEAR(iv.IVSpFastAhpT[1][1], t0 + W + 0.0005, p.dt + 2e-7);
  EXPECT_NEAR(iv.IVSpAhpVm[1][1], -71, 0.01);
  EXPECT_NEAR(iv.IVSpAhpT[1][1], t0 + W + 0.0055, p.dt + 2e-7);
  EXPECT_NEAR(iv.IVSpFastAhp[1][1], iv.IVSpThVm[1][1] + 70, 1e-3);
  EXPECT_NEAR(iv.IVSpAhp[1][1], iv.IVSpThVm[1][1] + 71, 1e-3);
  // The fall time ends at the fast AHP at the latest.
  EXPECT_GT(iv.IVSpFallTime[1][1], 0.0f);
  EXPECT_LE(iv.IVSpFallTime[1][1], (iv.IVSpFastAhpT[1][1] - iv.IVSpPeakT[1][1]) * 1000 + 0.03);
}

// Spikes at the end of the step: the last spike's AHP minimum in the last
// 5 ms of the step is no AHP; a spike more than 2 ms after the step end is
// counted but gets no AHP, minimum phase or fall time.
TEST(IVSpikes, SpikesAtTheStepEnd) {
  Protocol p;
  p.dt = 2e-5;
  const double end = p.pre + p.step;
  {
    SweepShape sh;
    sh.spikes.push_back({end - 0.005, 0.0016, 100});
    sh.dips.push_back({end - 0.005 + 0.0016, 0.002, 3});
    ASSERT_EQ(SpikesInOneSweep(p, sh, 100), 1.0f);
    EXPECT_EQ(iv.IVSpAhpVm[1][1], 0.0f);
    EXPECT_EQ(iv.IVSpAhpT[1][1], 0.0f);
  }
  {
    SweepShape sh;
    sh.spikes.push_back({end - 0.02, 0.0016, 100});
    sh.spikes.push_back({end + 0.002, 0.0016, 100});
    sh.dips.push_back({end + 0.0036, 0.004, 5});
    ASSERT_EQ(SpikesInOneSweep(p, sh, 100), 2.0f);
    EXPECT_NEAR(iv.IVSpTime[1][2], end + 0.0024, p.dt + 2e-7);
    EXPECT_EQ(iv.IVSpAhpVm[1][2], 0.0f);
    EXPECT_EQ(iv.IVSpFallTime[1][2], 0.0f);
    EXPECT_EQ(iv.IVSpMinPhase[1][2], 0.0f);
    EXPECT_GT(iv.IVSpFallTime[1][1], 0.0f);
  }
}

// With 4 ms before the step the cut-out starts before the sweep: its
// leading part holds copies of the sweep's first sample.
TEST(IVSpikes, CutoutBeforeTheSweepIsPadded) {
  for (bool spline : {false, true}) {
    SCOPED_TRACE(spline ? "spline" : "samples");
    Protocol p;
    p.dt = 5e-5;
    p.pre = 0.004;
    SweepShape sh;
    sh.extra = [](double t) { return t < 0.003 ? -5 + 1000 * t : 0.0; };  // distinct samples
    const Spike s{p.pre + 0.001, 0.0016, 100};
    sh.spikes.push_back(s);
    ASSERT_EQ(SpikesInOneSweep(p, sh, 100, spline), 1.0f);
    EXPECT_NEAR(iv.IVSpTime[1][1], s.t0 + 0.0004, std::max(p.dt, 1e-5) + 2e-7);
    const float* row = IVSpikeWaveform(1, 1);
    const float* v = SweepData(1, 1);
    if (!spline) {
      const int32_t crossing = static_cast<int32_t>(std::ceil((s.t0 + 0.0016 * 0.2659) / p.dt));
      const int32_t f = crossing - 200;  // 10 ms at 20 kHz
      ASSERT_LT(f, 0);
      EXPECT_EQ(row[kIVCutoutHead], v[0]);
      EXPECT_EQ(row[kIVCutoutHead - f - 1], v[0]);
      EXPECT_EQ(row[kIVCutoutHead - f + 3], v[3]);
    } else {
      EXPECT_NEAR(row[kIVCutoutHead], v[0], 0.05);
    }
  }
}

// Very fine sampling: 1 MHz with the spline (30,000 points per cut-out) and
// without it (a cut-out of 30,000 samples trimmed to the 3,062 elements of
// a row).
TEST(IVSpikes, MegahertzCutouts) {
  for (bool spline : {false, true}) {
    SCOPED_TRACE(spline ? "spline" : "samples");
    Protocol p;
    p.dt = 1e-6;
    p.pre = 0.02;
    p.step = 0.08;
    p.post = 0.02;
    SweepShape sh;
    const Spike s{p.pre + 0.02, 0.0016, 100};
    sh.spikes.push_back(s);
    sh.dips.push_back({s.t0 + 0.0016, 0.004, 5});
    OneSweep(p, sh, 100, spline);
    const IVCutout g = IVCutoutGeometry();
    EXPECT_LE(g.count, kIVCutoutCapacity);
    DetectIVSpikes();
    ASSERT_EQ(iv.IVSpCount[1], 1.0f);
    const double h = spline ? 1e-5 : p.dt;
    EXPECT_NEAR(iv.IVSpTime[1][1], s.t0 + 0.0004, h + 2e-7);
    EXPECT_NEAR(iv.IVSpThT[1][1], ovn::ivtest::SlopeCrossing(s, 5), h + 2e-7);
    EXPECT_NEAR(iv.IVSpPeakT[1][1], s.t0 + 0.0008, h + 2e-7);
    EXPECT_NEAR(iv.IVSpHalfWidth[1][1], 0.8, 2 * h * 1000 + 1e-3);
    EXPECT_NEAR(iv.IVSpAhpVm[1][1], -70, 0.01);
  }
}

// The last sweep slot of the store (voltage slot 1, sweep 320) filled to
// its 131,072 samples, with a spike 0.5 ms before the step end and 4 ms
// after it: the detection window, the cut-out, the fall-time scan and the
// rebound window all reach past the sweep and must stop at its end (the
// sanitizer build sees any read beyond the block).
TEST(IVSpikes, ScansStopAtTheEndOfTheLastSweepSlot) {
  for (bool spline : {false, true}) {
    SCOPED_TRACE(spline ? "spline" : "samples");
    Protocol p;
    p.dt = 5e-6;
    p.pre = 0.05;
    p.post = 0.004;
    p.step = (kSweepSamples - 1) * p.dt - p.pre - p.post;
    p.sweeps = kMaxEpisodes;
    ovn::ivtest::NewRecording(p);
    cfg.SpkSpline = spline;
    for (int k = 1; k < kMaxEpisodes; ++k) rec.SweepPresent[k] = 0;
    ASSERT_EQ(IVSweepSampleCount(), kSweepSamples);
    // A spike whose peak is 0.1 ms before the step end, after which the
    // potential stays at -20 mV (below the level, above the threshold) to
    // the end of the sweep, so every open scan runs to the end.
    const Spike spike{p.pre + p.step - 0.0009, 0.0016, 100};
    SweepShape sh;
    sh.extra = [&](double t) {
      return t < spike.t0 + 0.0008 ? ovn::ivtest::SpikeValue(spike, t) : 45.0;
    };
    float* v = SweepData(1, kMaxEpisodes);
    for (int32_t i = 0; i < kSweepSamples; ++i)
      v[i] = static_cast<float>(ovn::ivtest::Voltage(p, sh, i * p.dt));
    for (float istep : {100.0f, 0.0f}) {
      iv.IVIstep[kMaxEpisodes] = istep;
      DetectIVSpikes();
      EXPECT_EQ(iv.IVSpCount[kMaxEpisodes], 1.0f);
    }
  }
}

// A kink at the foot of the upstroke: a 10 mV, 1 ms raised cosine whose
// second derivative (197 mV/ms2 at its start) has fallen to -159 mV/ms2
// when a 100 mV, 1.6 ms spike starts 0.4 ms later.
TEST(IVSpikes, KinkAtTheFootOfTheUpstroke) {
  Protocol p;
  p.dt = 2e-5;
  const double t0 = p.pre + 0.1;
  SweepShape sh;
  sh.spikes.push_back({t0, 0.001, 10});
  sh.spikes.push_back({t0 + 0.0004, 0.0016, 100});
  ASSERT_EQ(SpikesInOneSweep(p, sh, 100), 1.0f);
  const double twoPi = 2 * ovn::ivtest::kPi;
  EXPECT_NEAR(iv.IVSpThT[1][1], ovn::ivtest::SlopeCrossing(sh.spikes[0], 5), p.dt + 2e-7);
  EXPECT_NEAR(iv.IVSpKinkT[1][1], t0 + 0.0004 - p.dt, p.dt + 2e-7);
  // The second derivative of the foot, 197 cos(2 pi tau / 1 ms) mV/ms2: its
  // largest value right after the threshold, its smallest at the kink.
  auto d2 = [&](double t) { return 5 * twoPi * twoPi * std::cos(twoPi * (t - t0) / 0.001); };
  EXPECT_NEAR(iv.IVSpKinkD2Max[1][1], d2(iv.IVSpThT[1][1] + p.dt), 0.5);
  EXPECT_NEAR(iv.IVSpKinkD2Min[1][1], d2(iv.IVSpKinkT[1][1]), 0.5);
  EXPECT_NEAR(iv.IVSpKinkVm[1][1], ovn::ivtest::Voltage(p, sh, iv.IVSpKinkT[1][1]), 1e-3);
  EXPECT_NEAR(iv.IVSpTimeToKink[1][1], (iv.IVSpKinkT[1][1] - iv.IVSpThT[1][1]) * 1000, 1e-3);
  EXPECT_NEAR(iv.IVParams.SpTtoKink, iv.IVSpTimeToKink[1][1], 1e-6);
  const float* row = IVSpikeWaveform(1, 1);
  EXPECT_GT(row[2], row[1]);  // kink marker after the threshold marker
  EXPECT_LT(row[2], row[0]);  // and before the steepest upstroke
}

// Slow spikes (steepest upstroke 26 mV/ms) get every measure but the kink;
// a spike that stays above its half level to the cut-out's end gets no
// half-width and no return slope.
TEST(IVSpikes, SlowAndBroadSpikes) {
  Protocol p;
  p.dt = 5e-5;
  {
    SweepShape sh;
    sh.spikes.push_back({p.pre + 0.1, 0.012, 100});
    ASSERT_EQ(SpikesInOneSweep(p, sh, 100), 1.0f);
    EXPECT_NEAR(iv.IVSpUpSlope[1][1], 100 * ovn::ivtest::kPi / 12, 0.5);
    EXPECT_EQ(iv.IVSpKinkT[1][1], 0.0f);
    EXPECT_EQ(iv.IVSpKinkD2Max[1][1], 0.0f);
    EXPECT_EQ(iv.IVSpKinkPhSl[1][1], 0.0f);
    EXPECT_NEAR(iv.IVSpHalfWidth[1][1], 6.0, 2 * p.dt * 1000 + 1e-3);
    EXPECT_LT(iv.IVSpDownSlope[1][1], 0.0f);
    EXPECT_NE(iv.IVSpIniPhSl[1][1], 0.0f);
  }
  {
    SweepShape sh;
    const Spike s{p.pre + 0.1, 0.0016, 100};
    sh.extra = [&](double t) {
      if (t < s.t0 + 0.0008) return ovn::ivtest::SpikeValue(s, t);
      return t < s.t0 + 0.04 ? 60.0 : 0.0;  // -5 mV for 40 ms
    };
    ASSERT_EQ(SpikesInOneSweep(p, sh, 100), 1.0f);
    EXPECT_GT(iv.IVSpAmp[1][1], 99.0f);
    EXPECT_EQ(iv.IVSpHalfWidth[1][1], 0.0f);
    EXPECT_EQ(iv.IVSpDownSlope[1][1], 0.0f);
    EXPECT_EQ(iv.IVSpDownPhase[1][1], 0.0f);
  }
}
// A first-spike latency removed by the user stays 0 at every run.
TEST(IVSpikes, RemovedLatencyStaysZero) {
  Protocol p;
  p.dt = 5e-5;
  p.sweeps = 2;
  SweepShape sh;
  sh.spikes.push_back({p.pre + 0.03, 0.0016, 100});
  EverySweep(
      p, [&](int) { return sh; }, [](int) { return 100.0f; });
  iv.IVCorrSpLat[2] = 1;
  DetectIVSpikes();
  EXPECT_NEAR(iv.IVSpLatency[1], 30.4, p.dt * 1000 + 1e-3);
  EXPECT_EQ(iv.IVSpLatency[2], 0.0f);
  EXPECT_EQ(iv.IVSpCount[2], 1.0f);
}

// A 3 mV bump 2 ms before the spike has a slope above 5 mV/ms, but the
// threshold scan ends where the spike's slope rises through 3 mV/ms.
TEST(IVSpikes, ThresholdScanStopsAtTheSpikeFoot) {
  Protocol p;
  p.dt = 2e-5;
  SweepShape sh;
  const Spike spike{p.pre + 0.1, 0.0016, 100};
  sh.spikes.push_back({spike.t0 - 0.0025, 0.0005, 3});
  sh.spikes.push_back(spike);
  ASSERT_EQ(SpikesInOneSweep(p, sh, 100), 1.0f);
  EXPECT_NEAR(iv.IVSpThT[1][1], ovn::ivtest::SlopeCrossing(spike, 5), p.dt + 2e-7);
}

// A notch on the falling phase (the potential rises again well above
// threshold) ends the return-slope scan: the return slope is kept, its
// phase is not written.
TEST(IVSpikes, NotchOnTheFallKeepsNoReturnPhase) {
  Protocol p;
  p.dt = 2e-5;
  SweepShape sh;
  const Spike s{p.pre + 0.1, 0.0016, 100};
  const double pk = s.t0 + 0.0008;
  sh.extra = [&](double t) {
    if (t < pk) return ovn::ivtest::SpikeValue(s, t);
    const double u = t - pk;
    // The notch begins after the threshold scan's start, 1 ms after the
    // level crossing.
    if (u < 0.0008) return 100 - 81250 * u;                  // +35 -> -30 mV
    if (u < 0.0011) return 35 + 5 * (u - 0.0008) / 0.0003;   // notch up to -25 mV
    if (u < 0.0025) return 40 - 40 * (u - 0.0011) / 0.0014;  // down to -65 mV
    return 0.0;
  };
  ASSERT_EQ(SpikesInOneSweep(p, sh, 100), 1.0f);
  EXPECT_NEAR(iv.IVSpDownSlope[1][1], -81.25, 0.5);
  EXPECT_EQ(iv.IVSpDownPhase[1][1], 0.0f);
  EXPECT_GT(iv.IVSpHalfWidth[1][1], 0.0f);
}

// MinPhase averages every spike of the spiking sweeps; the other means take
// only the first spike of each sweep.
TEST(IVSpikes, FirstSpikeMeansAndMinPhase) {
  Protocol p;
  p.dt = 5e-5;
  p.sweeps = 3;
  const double amps[] = {0, 90, 100, 110};  // per sweep; sweep 1 does not spike
  const int counts[] = {0, 0, 3, 2};
  auto shape = [&](int k) {
    SweepShape sh;
    for (int j = 0; j < counts[k]; ++j) {
      const double t0 = p.pre + 0.05 + 0.04 * j + 0.003 * k;
      // Later spikes smaller: they must not enter the first-spike means.
      sh.spikes.push_back({t0, 0.0016, amps[k] - 20 * j});
      sh.dips.push_back({t0 + 0.0016, 0.002 + 0.002 * j, 4});
    }
    return sh;
  };
  EverySweep(p, shape, [](int k) { return 50.0f * k; });
  DetectIVSpikes();
  ASSERT_EQ(iv.IVFirstSpikingSweep, 2);
  ASSERT_EQ(iv.IVSpCount[2], 3.0f);
  ASSERT_EQ(iv.IVSpCount[3], 2.0f);
  const double phases[] = {iv.IVSpMinPhase[2][1], iv.IVSpMinPhase[2][2], iv.IVSpMinPhase[3][1]};
  for (double ph : phases) EXPECT_GT(ph, 0.0);
  EXPECT_NEAR(iv.IVParams.MinPhase, (phases[0] + phases[1] + phases[2]) / 3, 1e-6);
  EXPECT_NEAR(iv.IVParams.SpAmp, (iv.IVSpAmp[2][1] + iv.IVSpAmp[3][1]) / 2, 1e-4);
  EXPECT_NEAR(iv.IVParams.SpAmp, 105, 0.5);
  EXPECT_NEAR(iv.IVParams.SpHW, (iv.IVSpHalfWidth[2][1] + iv.IVSpHalfWidth[3][1]) / 2, 1e-5);
  EXPECT_NEAR(iv.IVParams.SpAHP, (iv.IVSpAhp[2][1] + iv.IVSpAhp[3][1]) / 2, 1e-5);
}

}  // namespace
