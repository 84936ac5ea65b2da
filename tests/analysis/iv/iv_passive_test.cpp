#include "analysis/iv/iv_passive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/iv/iv_count.h"
#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "support/iv_fixture.h"

namespace ovn {
namespace {

using ivtest::BuildRCRecording;
using ivtest::RCCell;
using ivtest::SetIdealSteps;
using ivtest::StepRange;

void RunPassiveChain() {
  CalcIVDeflection();
  FitIVLine(iv.IVVmMax, 16);
  FitIVLine(iv.IVVmEnd, 17);
  CalcIVResistance(iv.IVRmax, 1);
  CalcIVResistance(iv.IVRend, 2);
  CalcIVRebound();
  FitIVSag(iv.IVVsag, 5);
  FitIVSag(iv.IVAdp, 6);
  FitIVRelSag(iv.IVVsagRel, 14);
  FitIVRelSag(iv.IVAdpRel, 15);
  FitIVTauOn(0);
  FitIVTauOff(0);
  FitTauVsCurrent(iv.IVTauOn, 9);
  FitTauVsCurrent(iv.IVTauOff, 10);
  FitCapVsCurrent(iv.IVCapac, 13);
}

// R = 200 MOhm, tau = 20 ms (C = 100 pF), steps -100 .. +100 pA by 10 pA.
// The deflection of a cell without sag flattens out only after many time
// constants, so the automatic extreme lies late in the step and the onset
// fit, which starts tau at 0.4 x the time of the extreme, gets nothing. The
// user then moves the extreme marker of one sweep to where the plateau
// begins (4 tau); the fits chain from that sweep to the others.
TEST(IVPassive, RCCellGivesResistanceTimeConstantAndCapacitance) {
  RCCell c;
  c.steps = StepRange(-100, 100, 10);
  LoadRCCell(c);
  RunPassiveChain();
  const IVParamsRecord& P = iv.IVParams;
  EXPECT_NEAR(P.Rmax0, 200, 4);
  EXPECT_NEAR(P.Rend0, 200, 4);
  EXPECT_NEAR(P.Rmaxv0, 200, 4);
  EXPECT_NEAR(P.Rendv0, 200, 4);
  for (int s = 1; s <= rec.EpisodeCount; ++s) {
    if (s == 11) continue;  // 0 pA: no resistance
    EXPECT_NEAR(iv.IVRmax[s], 200, 6) << s;
    EXPECT_NEAR(iv.IVRend[s], 200, 1) << s;
  }
  // No sag, no rebound: the sag line stays at ~0.
  EXPECT_NEAR(P.VsagSl0, 0, 1e-3);

  // The top sweep that the onset fit takes (s < IVFirstSpikingSweep - 2).
  const int top = iv.IVFirstSpikingSweep - 3;
  ASSERT_EQ(top, 19);
  iv.IVCorrVmmax[top] = 1;
  iv.IVVmMaxT[top] = static_cast<float>(rec.PreMargin + 4 * c.tau);
  iv.IVVmMax[top] = static_cast<float>(c.V(iv.IVVmMaxT[top], c.steps[top - 1]));
  RunPassiveChain();
  int fitted = 0;
  for (int s = 1; s < top; ++s) {
    if (iv.IVTauOn[s] == 0) continue;
    ++fitted;
    EXPECT_NEAR(iv.IVTauOn[s], 20, 1) << s;
    EXPECT_NEAR(iv.IVCapac[s], 100, 5) << s;
  }
  EXPECT_GE(fitted, 15);
  EXPECT_NEAR(P.MTau0, 20, 1);
  EXPECT_NEAR(P.MCap0, 100, 5);
  EXPECT_NEAR(P.Rmax0, 200, 4);
  EXPECT_EQ(iv.IVFitKind[9], 1);
  EXPECT_EQ(iv.IVFitKind[13], 1);
}

RCCell Cell21() {
  RCCell c;
  c.steps = StepRange(-100, 100, 10);  // sweep 11 is 0 pA, IVNegStepCount 12
  return c;
}

TEST(IVPassive, SpikingSweepsAndSmallStepsGetNoResistance) {
  const RCCell c = Cell21();
  LoadRCCell(c);
  cfg.IVResistLimit = 15;  // the +-10 pA steps lie below it
  iv.IVSpCount[3] = 2;     // -80 pA fires
  iv.IVSpCount[4] = 1;     // -70 pA fires, but its corrected extreme stays
  iv.IVCorrVmmax[4] = 1;
  iv.IVVmMax[4] = -83;
  iv.IVVmMaxT[4] = 0.2f;
  CalcIVDeflection();
  for (const float* a : {iv.IVVmMax, iv.IVVmEnd, iv.IVVsag, iv.IVRmax}) EXPECT_EQ(a[3], 0);
  EXPECT_EQ(iv.IVVmMax[4], -83);
  EXPECT_EQ(iv.IVVmMaxT[4], 0.2f);
  EXPECT_EQ(iv.IVRmax[4], 0);
  for (int s : {10, 12}) {  // -10 and +10 pA
    EXPECT_NE(iv.IVVmMax[s], 0) << s;
    EXPECT_NE(iv.IVVmEnd[s], 0) << s;
    EXPECT_EQ(iv.IVRmax[s], 0) << s;
    EXPECT_EQ(iv.IVRend[s], 0) << s;
    EXPECT_EQ(iv.IVVsagRel[s], 0) << s;
  }
  EXPECT_NEAR(iv.IVRend[9], 200, 1);
}

// FitIVLine takes sweeps 1 .. L: L = IVNegStepCount - 1 when the first spike
// comes at most 5 sweeps later, else IVNegStepCount + (f - neg) / 3.
TEST(IVPassive, VILineLastSweep) {
  const RCCell c = Cell21();
  LoadRCCell(c);
  ASSERT_EQ(iv.IVNegStepCount, 12);
  struct Case {
    int first;
    float last;  // pA of the last point
  };
  for (const Case& k : {Case{18, 30}, Case{17, 0}, Case{20, 30}, Case{22, 40}}) {
    iv.IVFirstSpikingSweep = k.first;
    CalcIVDeflection();
    FitIVLine(iv.IVVmEnd, 17);
    // From the first current above IVResistMid (-70 pA) on.
    EXPECT_EQ(iv.IVFitRange[17][0], -60) << k.first;
    EXPECT_EQ(iv.IVFitRange[17][1], k.last) << k.first;
    EXPECT_NEAR(iv.IVParams.Rendv0, 200, 1);
  }
}

// Resistance near rest from hand-made values: points 1..neg are negative.
TEST(IVPassive, ResistanceAtRestFromNeighboursAndLine) {
  struct Case {
    const char* name;
    std::vector<float> steps, r;
    float rest, slope;
  };
  const Case cases[] = {
      // Two negative, two positive points: r0 from all four; no line.
      {"two and two", {-20, -10, 10, 20}, {100, 110, 120, 130}, 115, 0},
      {"two and one", {-20, -10, 10}, {100, 110, 120}, 110, 0},
      {"two negative", {-20, -10}, {100, 110}, 105, 0},
      {"one negative", {-10, 10, 20}, {100, 110, 120}, 0, 0},
      // Line over -60 .. -20 (slope 0.5, intercept 130) and r0 = 120: mean.
      {"line and neighbours", {-80, -60, -40, -20, 20}, {90, 100, 110, 120, 130}, 125, 0.5f},
      // A line whose intercept is not above 0: r0 alone.
      {"negative intercept", {-60, -40, -20, 20}, {-100, -150, -200, 10}, 0, -2.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ivtest::ResetIVTestState();
    const int n = static_cast<int>(k.steps.size());
    rec.EpisodeCount = n;
    iv.IVFirstSpikingSweep = n + 1;
    for (int s = 1; s <= n; ++s) {
      rec.SweepPresent[s] = 1;
      iv.IVIstep[s] = k.steps[s - 1];
      iv.IVRmax[s] = k.r[s - 1];
    }
    CalcIVResistance(iv.IVRmax, 1);
    EXPECT_NEAR(iv.IVParams.Rmax0, k.rest, 1e-3);
    EXPECT_NEAR(iv.IVParams.RmaxSl0, k.slope, 1e-5);
    EXPECT_EQ(iv.IVFitKind[1], 1);
  }
}

// A cell with sag and rebound: sag proportional to the current, fitted by
// the proportional model (closed form sum(xy) / sum(x^2)); relative sag and
// ADP lines at 0 pA; the anchored fits with the double-fit settings.
TEST(IVPassive, SagAndReboundFits) {
  RCCell c = Cell21();
  c.sag = 0.2;
  c.tauSag = 0.08;
  LoadRCCell(c);
  cfg.Fit2Vsag = 1;
  cfg.Fit2Resist = 1;
  CalcIVDeflection();
  CalcIVRebound();
  CalcIVResistance(iv.IVRmax, 1);
  FitIVSag(iv.IVVsag, 5);
  FitIVSag(iv.IVAdp, 6);
  FitIVRelSag(iv.IVVsagRel, 14);
  FitIVRelSag(iv.IVAdpRel, 15);

  // Points: negative steps from -70 pA up with a nonzero value (-70 .. -10).
  double sxy = 0, sxx = 0;
  for (int s = 1; s <= 11; ++s) {
    if (iv.IVIstep[s] < -70.001 || iv.IVVsag[s] == 0) continue;
    sxy += static_cast<double>(iv.IVIstep[s]) * iv.IVVsag[s];
    sxx += static_cast<double>(iv.IVIstep[s]) * iv.IVIstep[s];
  }
  ASSERT_EQ(iv.IVFitKind[5], 3);
  EXPECT_NEAR(iv.IVParams.VsagSl0, sxy / sxx, 1e-4);
  // The sag of a negative step is positive, a fraction of 20 % of R x I.
  EXPECT_LT(iv.IVParams.VsagSl0, -0.005);
  EXPECT_GT(iv.IVParams.VsagSl0, -0.04);
  EXPECT_EQ(iv.IVFitKind[6], 3);
  EXPECT_LT(iv.IVParams.ADPSl0, 0);
  // Relative sag: least-squares line over sweeps 1 .. 12 + (22 - 12) / 2
  // from -70 pA up, |I| >= 10 pA; its value at 0 pA.
  {
    double n = 0, sx = 0, sy = 0, sxx2 = 0, sxy2 = 0;
    for (int s = 1; s <= 17; ++s) {
      const double x = iv.IVIstep[s], y = iv.IVVsagRel[s];
      if (x < -70.001 || std::fabs(x) < 10 || y == 0) continue;
      n += 1, sx += x, sy += y, sxx2 += x * x, sxy2 += x * y;
    }
    const double b = (n * sxy2 - sx * sy) / (n * sxx2 - sx * sx);
    EXPECT_NEAR(iv.IVParams.VsagPct0, (sy - b * sx) / n, 1e-3);
    EXPECT_GT(iv.IVParams.VsagPct0, 3);
  }
  EXPECT_GT(iv.IVParams.ADPPct0, 5);
  // Double fits: anchored where the proportional line begins (slot 7) and
  // at the resistance midpoint (slot 3).
  EXPECT_EQ(iv.IVFitKind[7], 2);
  EXPECT_EQ(iv.IVFitParams[7][2], iv.IVFitRange[5][0]);
  EXPECT_EQ(iv.IVFitKind[3], 2);
  EXPECT_EQ(iv.IVFitParams[3][2], -70);
  for (int s = 1; s <= 10; ++s) {
    EXPECT_GT(iv.IVVsag[s], 0) << s;
    EXPECT_GT(iv.IVAdp[s], 0) << s;
    EXPECT_GT(iv.IVAdpT[s], rec.PreMargin + rec.StepDuration[s]) << s;
  }
}

TEST(IVPassive, CorrectedReboundExtremeIsKept) {
  RCCell c = Cell21();
  c.sag = 0.2;
  LoadRCCell(c);
  CalcIVDeflection();
  iv.IVCorrVmADPmax[2] = 1;
  iv.IVVmAdpMax[2] = -66;
  iv.IVAdpT[2] = 0.7f;
  CalcIVRebound();
  CalcIVRebound();
  EXPECT_EQ(iv.IVVmAdpMax[2], -66);
  EXPECT_EQ(iv.IVAdpT[2], 0.7f);
  EXPECT_NEAR(iv.IVAdp[2], 4, 1e-5);
  EXPECT_NEAR(iv.IVAdpRel[2], 100.0 * 4 / (-70 - iv.IVVmMax[2]), 1e-3);
}

TEST(IVPassive, RelativeSagAtZeroCurrentIsNeverNegative) {
  const RCCell c = Cell21();
  LoadRCCell(c);
  for (int s = 1; s <= 21; ++s) {
    iv.IVVsagRel[s] = iv.IVIstep[s] == 0 ? 0 : -5 + 0.01f * iv.IVIstep[s];
    iv.IVAdpRel[s] = iv.IVVsagRel[s];
  }
  FitIVRelSag(iv.IVVsagRel, 14);
  FitIVRelSag(iv.IVAdpRel, 15);
  EXPECT_EQ(iv.IVFitKind[14], 1);
  EXPECT_NEAR(iv.IVFitParams[14][2], -5, 1e-4);
  EXPECT_EQ(iv.IVParams.VsagPct0, 0);
  EXPECT_EQ(iv.IVParams.ADPPct0, 0);
}

// An ignored sweep with an absurd value changes none of the fits.
TEST(IVPassive, IgnoredSweepContributesToNoFit) {
  const RCCell c = Cell21();
  LoadRCCell(c);
  CalcIVDeflection();
  CalcIVRebound();
  auto fits = [] {
    FitIVLine(iv.IVVmMax, 16);
    CalcIVResistance(iv.IVRmax, 1);
    FitIVSag(iv.IVVsag, 5);
    FitIVRelSag(iv.IVVsagRel, 14);
    std::vector<float> out;
    for (int slot : {1, 5, 14, 16})
      for (int p = 1; p <= 5; ++p) out.push_back(iv.IVFitParams[slot][p]);
    return out;
  };
  rec.SweepPresent[6] = 0;
  const std::vector<float> without = fits();
  iv.IVVmMax[6] = 50;
  iv.IVRmax[6] = 5000;
  iv.IVVsag[6] = 40;
  iv.IVVsagRel[6] = 90;
  EXPECT_EQ(fits(), without);
}

// With the double fits on, a primary fit that finds no line must not leave
// the anchored slot of an earlier run (or recording) in place.
TEST(IVPassive, AnchoredSlotsDoNotOutliveAFailedPrimaryFit) {
  ivtest::ResetIVTestState();
  cfg.Fit2Resist = 1;
  cfg.Fit2Vsag = 1;
  rec.EpisodeCount = 4;
  iv.IVFirstSpikingSweep = 5;
  iv.IVNegStepCount = 3;
  for (int s = 1; s <= 4; ++s) {
    rec.SweepPresent[s] = 1;
    iv.IVIstep[s] = -40.0f + 20.0f * (s - 1);
  }
  for (int slot : {3, 7}) {
    iv.IVFitKind[slot] = 2;
    iv.IVFitParams[slot][1] = 0.5f;
    iv.IVFitRange[slot][0] = -100.0f;
  }
  CalcIVResistance(iv.IVRmax, 1);  // every resistance is 0: no line
  FitIVSag(iv.IVVsag, 5);          // every sag is 0: no fit
  for (int slot : {3, 7}) {
    EXPECT_EQ(iv.IVFitKind[slot], 0) << slot;
    EXPECT_EQ(iv.IVFitParams[slot][1], 0.0f) << slot;
    EXPECT_EQ(iv.IVFitRange[slot][0], 0.0f) << slot;
  }
}

}  // namespace
}  // namespace ovn
