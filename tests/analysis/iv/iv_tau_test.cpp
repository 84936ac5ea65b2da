#include "analysis/iv/iv_tau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "analysis/common/fitter.h"
#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_helpers.h"
#include "analysis/iv/iv_passive.h"
#include "analysis/iv/iv_store.h"
#include "ref/iv_ref.h"
#include "support/iv_synth.h"

namespace ovn {
namespace {

using ivtest::BuildRCRecording;
using ivtest::RCCell;
using ivtest::SetIdealSteps;

RCCell RefCell() {
  RCCell c;
  c.dt = ivref::kTauDt;
  c.pre = ivref::kTauPre;
  c.step = ivref::kTauStep;
  c.vrest = ivref::kTauVrest;
  c.rMOhm = ivref::kTauR;
  c.tau = ivref::kTauTau;
  c.ripple = ivref::kTauRipple;
  c.steps = {ivref::kTauIstep, -80, -60, -40, -20};
  return c;
}

// Sweep 1 with its peak marker at kTauPeakT, the other values as the passive
// analysis gives them.
void PrepareSweepOne(const RCCell& c) {
  LoadRCCell(c);
  CalcIVDeflection();
  iv.IVCorrVmmax[1] = 1;
  iv.IVVmMaxT[1] = ivref::kTauPeakT;
  iv.IVParams.Rmax0 = iv.IVRmax[1];
}

// The onset fit of a rippled RC sweep against scipy's curve_fit on the same
// 340 points (window 4 ms after the onset to 60 % of the peak time).
TEST(IVTau, OnsetFitAgreesWithCurveFit) {
  const RCCell c = RefCell();
  PrepareSweepOne(c);
  FitIVTauOn(1);
  const float* p = ivtau.IVTauFitParams[1];
  EXPECT_NEAR(ivtau.IVTauFitWindow[1][0], rec.PreMargin + 0.004, 1e-6);
  EXPECT_NEAR(ivtau.IVTauFitWindow[1][1], rec.PreMargin + 0.6 * (ivref::kTauPeakT - rec.PreMargin),
              1e-6);
  EXPECT_NEAR(p[2], ivref::kTauFitTau, 0.01 * ivref::kTauFitTau);
  EXPECT_NEAR(p[1], ivref::kTauFitA, 0.01 * std::fabs(ivref::kTauFitA));
  EXPECT_NEAR(p[3], ivref::kTauFitC, 0.01 * std::fabs(ivref::kTauFitC));
  EXPECT_FLOAT_EQ(iv.IVTauOn[1], static_cast<float>(p[2] * 1000.0));
  EXPECT_NEAR(iv.IVCapac[1], iv.IVTauOn[1] * 1000.0 / iv.IVRmax[1], 1e-3);
  EXPECT_GT(ivtau.IVTauChiSq[1], 0);
  EXPECT_LT(ivtau.IVTauChiSq[1], 10);
}

// Gates and windows that leave a sweep without a time constant.
TEST(IVTau, GatesAndShortWindows) {
  struct Case {
    const char* name;
    void (*setup)();
    bool fitted;
  };
  const Case cases[] = {
      {"as prepared", [] {}, true},
      {"-5 pA step under the 10 pA limit", [] { iv.IVIstep[1] = -5; }, false},
      // Only sweeps more than two below the first spiking sweep are fitted,
      // whichever way their step goes.
      {"first spiking sweep 3", [] { iv.IVFirstSpikingSweep = 3; }, false},
      {"depolarising step, first spiking sweep 4",
       [] {
         iv.IVIstep[1] = 100;
         iv.IVFirstSpikingSweep = 4;
       },
       true},
      // No spiking sweep: IVFirstSpikingSweep is EpisodeCount + 1, so the
      // one sweep of the recording lies only one below it.
      {"no spiking sweep in a recording of one sweep",
       [] {
         rec.EpisodeCount = 1;
         iv.IVFirstSpikingSweep = 2;
       },
       false},
      {"no spiking sweep in a recording of three sweeps",
       [] {
         rec.EpisodeCount = 3;
         iv.IVFirstSpikingSweep = 4;
       },
       true},
      {"sweep ignored", [] { rec.SweepPresent[1] = 0; }, false},
      {"tau removed by the user", [] { iv.IVCorrTauOn[1] = 1; }, false},
      // Peak 20 ms after the onset: window 0.6 x 20 - 4 = 8 ms < 12 ms.
      {"peak 20 ms after onset", [] { iv.IVVmMaxT[1] = rec.PreMargin + 0.02f; }, false},
  };
  const RCCell c = RefCell();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PrepareSweepOne(c);
    k.setup();
    FitIVTauOn(1);
    EXPECT_EQ(iv.IVTauOn[1] != 0, k.fitted);
    if (!k.fitted) {
      EXPECT_EQ(iv.IVCapac[1], 0);
      EXPECT_EQ(ivtau.IVTauFitParams[1][2], 1.0f);
    }
  }
}

TEST(IVTau, RemovedCapacitanceStaysZeroWhenTauIsRefitted) {
  PrepareSweepOne(RefCell());
  iv.IVCorrCapac[1] = 1;
  iv.IVCapac[1] = 55;
  FitIVTauOn(1);
  EXPECT_GT(iv.IVTauOn[1], 0);
  EXPECT_EQ(iv.IVCapac[1], 0);
}

TEST(IVTau, OnsetWindowEndsAtQuarterOfLongestStepAtMost100ms) {
  struct Case {
    double step, peakAfterOnset, wantEnd;  // s
  };
  const Case cases[] = {{1.0, 0.3, 0.1}, {0.2, 0.3, 0.05}, {0.5, 0.08, 0.048}};
  for (const Case& k : cases) {
    RCCell c = RefCell();
    c.step = k.step;
    c.post = 0.2;
    LoadRCCell(c);
    CalcIVDeflection();
    iv.IVVmMaxT[1] = static_cast<float>(rec.PreMargin + k.peakAfterOnset);
    FitIVTauOn(1);
    EXPECT_NEAR(ivtau.IVTauFitWindow[1][1] - rec.PreMargin, k.wantEnd, 1e-6) << k.step;
  }
}

// The relaxation fit after the end of the step: x counts from the step end,
// the window starts 6 ms after the end of the longest step.
TEST(IVTau, RelaxationFitFindsTheTimeConstant) {
  RCCell c = RefCell();
  c.ripple = 0.01;
  LoadRCCell(c);
  CalcIVDeflection();
  CalcIVRebound();
  // A peak marker as a user would set it: at 4 tau after the onset.
  iv.IVVmMaxT[1] = static_cast<float>(rec.PreMargin + 0.08);
  FitIVTauOff(1);
  const double end = rec.PreMargin + rec.StepDuration[1];
  EXPECT_NEAR(ivtau.IVTauFitWindow[kMaxEpisodes + 1][0],
              rec.PreMargin + rec.MaxStepDuration + 0.006, 1e-6);
  EXPECT_GT(ivtau.IVTauFitWindow[kMaxEpisodes + 1][1], end + 0.02);
  EXPECT_NEAR(iv.IVTauOff[1], 20, 0.5);
  EXPECT_EQ(iv.IVTauOn[1], 0);  // the relaxation fit writes no onset values
}

// An RC cell of 200 MOhm and 20 ms (100 pF) analysed as recorded, with no
// marker moved: its largest deflection lies late in the step (the ripple
// grows along the sweep), so the first attempt starts 5-9 times too slow
// and the second, started from the data, finds the time constant.
TEST(IVTau, RCCellAsRecordedGivesTauAndCapacitance) {
  RCCell c = RefCell();
  c.ripple = 0.01;
  c.steps = ivtest::StepRange(-100, 100, 10);  // 5 steps from -70 pA to -20 pA
  BuildRCRecording(c);
  PrepareIVAfterOpen();
  RunIVChain(0);
  const double tauMs = c.tau * 1000, capPF = c.tau / (c.rMOhm * 1e6) * 1e12;
  int fitted = 0;
  for (int s = 1; s <= rec.EpisodeCount; ++s) {
    if (std::fabs(iv.IVIstep[s]) < cfg.IVResistLimit || s >= iv.IVFirstSpikingSweep - 2) continue;
    SCOPED_TRACE(s);
    EXPECT_GT(iv.IVVmMaxT[s] - rec.PreMargin, 0.1);  // the marker where the analysis put it
    EXPECT_NEAR(iv.IVTauOn[s], tauMs, 0.05 * tauMs);
    EXPECT_NEAR(iv.IVCapac[s], capPF, 0.05 * capPF);
    EXPECT_NEAR(iv.IVTauOff[s], tauMs, 0.05 * tauMs);
    ++fitted;
  }
  EXPECT_GE(fitted, 7);
  std::printf("RC cell: %d sweeps fitted, MTau0 %.3f ms, MCap0 %.2f pF, IVTauOff0 %.3f ms\n",
              fitted, iv.IVParams.MTau0, iv.IVParams.MCap0, iv.IVParams.IVTauOff0);
  EXPECT_NEAR(iv.IVParams.MTau0, tauMs, 0.05 * tauMs);
  EXPECT_NEAR(iv.IVParams.MCap0, capPF, 0.05 * capPF);
  EXPECT_NEAR(iv.IVParams.IVTauOff0, tauMs, 0.05 * tauMs);
}

// One sweep that the first attempt rejects: five fitter calls from the
// first start values stay above chi-square 10; the second attempt, started
// where the charging covers 63 % of its way, is accepted.
TEST(IVTau, SweepRejectedByTheFirstAttemptIsFittedByTheSecond) {
  RCCell c = RefCell();
  c.ripple = 0.05;
  LoadRCCell(c);
  CalcIVDeflection();  // the extreme lies late in the step
  iv.IVParams.Rmax0 = iv.IVRmax[1];
  FitParamArray first = {}, second = {};
  SetTauOnStart(1, false, 0, first);
  SetTauOnDataStart(1, false, 0, second);
  EXPECT_GT(first[2], 4 * c.tau);
  EXPECT_NEAR(second[2], c.tau, 0.1 * c.tau);
  EXPECT_EQ(second[1], first[1]);  // A and C as the first attempt has them
  EXPECT_EQ(second[3], first[3]);

  FitIVTauOn(1);
  const double F = ivtau.IVTauFitWindow[1][0], D = ivtau.IVTauFitWindow[1][1];
  ASSERT_GT(D - F, 0.012);
  // The first attempt alone, on the same 340 points.
  FitPointArray x = {}, y = {};
  const float d = static_cast<float>((D - F) / 340);
  for (int j = 1; j <= 340; ++j) {
    const double t = F + (j - 1) * static_cast<double>(d);
    x[j] = static_cast<float>(t - rec.PreMargin);
    y[j] =
        IVSampleAt(IVVoltageSweep(1), IVSweepSampleCount(), IVFloorIndex(t / rec.SampleInterval));
  }
  float chisq = 0;
  for (int k = 1; k <= 5; ++k) MrqFitConstSig(x, y, 340, ModelExpDecay, first, 3, 3.0f, chisq);
  std::printf("first attempt: tau %.4f s, chi-square %.1f\n", first[2], chisq);
  EXPECT_GT(chisq, 10);
  EXPECT_NEAR(iv.IVTauOn[1], c.tau * 1000, 0.02 * c.tau * 1000);
  EXPECT_LT(ivtau.IVTauChiSq[1], 10);
}

TEST(IVTau, ConvergenceTestComparesLastImprovementWithFirst) {
  struct Case {
    float h[11];
    int k;
    bool want;
  };
  const Case cases[] = {
      {{0, 10, 5, 4, 3, 2.9f}, 5, true},            // H1-H2 = 5 > 1.6 x 0.1
      {{0, 10, 9.9f, 9.8f, 9.7f, 9.6f}, 5, false},  // 0.1 vs 0.16
      {{0, 10, 5, 4.5f}, 3, true},                  // 5 > 1.2 x 0.5
      {{0, 10, 9, 8}, 3, false},                    // 1 vs 1.2
      {{0, 10, 9}, 2, false},
      {{0, 10, 10, 10, 10, 10}, 5, false},  // no improvement at all
  };
  for (const Case& c : cases) {
    for (int i = 0; i <= 10; ++i) iv.FitChiHistory[i] = c.h[i];
    EXPECT_EQ(TestTauOnConverged(c.k), c.want) << c.k << " " << c.h[1] << " " << c.h[2];
    EXPECT_EQ(TestTauOffConverged(c.k), c.want);
  }
}

}  // namespace
}  // namespace ovn
