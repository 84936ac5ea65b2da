// Spike detection and action-potential shape of the I-V task on synthetic
// sweeps with closed-form answers (raised-cosine spikes, half-sine AHPs).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "analysis/iv_shape.h"
#include "analysis/iv_spikes.h"
#include "analysis/iv_store.h"
#include "analysis/iv_synth.h"

namespace {

using namespace ovn;
using ivtest::Dip;
using ivtest::Protocol;
using ivtest::Spike;
using ivtest::SweepShape;

struct RateCase {
  double rate;   // Hz
  bool spline;
};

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
  ivtest::NewRecording(p);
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
  ivtest::WriteSweep(p, 1, sh);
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
    const double tth = ivtest::SlopeCrossing(s, cfg.IVSpikeSlope);
    EXPECT_NEAR(iv.IVSpTime[1][k], s.t0 + W / 4, h + eps);
    EXPECT_NEAR(iv.IVSpThT[1][k], tth, h + eps);
    EXPECT_GE(iv.IVSpThVm[1][k], ivtest::Voltage(p, sh, tth - h) - vmTol);
    EXPECT_LE(iv.IVSpThVm[1][k], ivtest::Voltage(p, sh, tth + h) + vmTol);
    EXPECT_NEAR(iv.IVSpPeakT[1][k], s.t0 + W / 2, h + eps);
    EXPECT_NEAR(iv.IVSpPeakVm[1][k], -65 + A, 0.5);
    EXPECT_NEAR(iv.IVSpAmp[1][k], iv.IVSpPeakVm[1][k] - iv.IVSpThVm[1][k], 1e-4);
    // Steepest centred slope of the sampled cosine: (A pi / W) sin(wh)/(wh).
    const double wh = 2 * ivtest::kPi * h / W;
    const double slopeMax = A * ivtest::kPi / (W * 1000) * (rc.spline ? 1.0 : std::sin(wh) / wh);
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

}  // namespace
