#include "analysis/iv/iv_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "ref/iv_ref.h"
#include "support/iv_fixture.h"

namespace ovn {
namespace {

// Sweeps with the given step currents and spike counts, all present, the
// counters as the spike detection leaves them.
void SetSweeps(const std::vector<float>& steps, const std::vector<float>& counts,
               const std::vector<float>& latencies = {}) {
  ivtest::ResetIVTestState();
  const int n = static_cast<int>(steps.size());
  rec.EpisodeCount = n;
  iv.IVFirstSpikingSweep = n + 1;
  for (int s = 1; s <= n; ++s) {
    rec.SweepPresent[s] = 1;
    iv.IVIstep[s] = steps[s - 1];
    iv.IVSpCount[s] = counts[s - 1];
    if (s - 1 < static_cast<int>(latencies.size())) iv.IVSpLatency[s] = latencies[s - 1];
    if (iv.IVNegStepCount == 0 && steps[s - 1] >= 1) iv.IVNegStepCount = s;
    if (counts[s - 1] > 0 && iv.IVFirstSpikingSweep == n + 1) iv.IVFirstSpikingSweep = s;
    iv.IVSpikeTotal += static_cast<int>(counts[s - 1]);
    iv.IVMaxSpikeCount = std::max(iv.IVMaxSpikeCount, static_cast<int32_t>(counts[s - 1]));
  }
}

std::vector<float> Steps(float from, float inc, int n) {
  std::vector<float> s;
  for (int i = 0; i < n; ++i) s.push_back(from + inc * i);
  return s;
}

// Weighted spike-count line against numpy.polyfit with weights 1/sigma.
TEST(IVCount, SpikeCountLineAgreesWithWeightedPolyfit) {
  SetSweeps(std::vector<float>(ivref::kFISteps, ivref::kFISteps + ivref::kFISweeps),
            std::vector<float>(ivref::kFICounts, ivref::kFICounts + ivref::kFISweeps));
  cfg.IVSpNumLimit = ivref::kFILimit;
  FitFICurve();
  ASSERT_EQ(iv.IVFitKind[11], 1);
  EXPECT_NEAR(iv.IVFitParams[11][1], ivref::kFISlope, 1e-4);
  EXPECT_NEAR(iv.IVFitParams[11][2], ivref::kFIIntercept, 1e-4);
  EXPECT_FLOAT_EQ(iv.IVParams.IOGain, iv.IVFitParams[11][1]);
  // Range from the zero crossing to the stop sweep (8 spikes at 225 pA).
  EXPECT_NEAR(iv.IVFitRange[11][0], -ivref::kFIIntercept / ivref::kFISlope, 1e-2);
  EXPECT_EQ(iv.IVFitRange[11][1], 225);
  // Zero crossing t ~ 51.7 pA lies above the last silent current (50 pA):
  // rheobase = mean of o = 50 + 25 x 1/2 and t.
  const double t = -iv.IVFitParams[11][2] / iv.IVFitParams[11][1];
  EXPECT_NEAR(iv.IVParams.Rheob, (62.5 + t) / 2, 1e-3);
  // Counting limit 100 pA: 1 + 2 spikes of the 75 and 100 pA sweeps.
  EXPECT_EQ(iv.IVParams.CSpCount, 3);
}

TEST(IVCount, RheobaseAndLineEdgeCases) {
  struct Case {
    const char* name;
    std::vector<float> steps, counts;
    bool irregular;
    int kind;
    double rheob;
    int cspcount;
  };
  const std::vector<float> st = Steps(-20, 20, 8);  // -20 .. 120 pA
  const Case cases[] = {
      // One spike at every suprathreshold step: no line, rheobase
      // I[f-1] + d/2.
      {"single spikes", st, {0, 0, 0, 1, 1, 1, 1, 1}, false, 0, 30, 4},
      {"irregular steps", st, {0, 0, 0, 1, 2, 3, 4, 5}, true, 0, 0, 0},
      // The first sweep spikes: no silent sweep to anchor on; the count is
      // still taken.
      {"first sweep spikes", st, {1, 2, 3, 4, 5, 6, 7, 8}, false, 0, 0, 28},
      {"only the last sweep fires", st, {0, 0, 0, 0, 0, 0, 0, 3}, false, 0, 0, 0},
      {"one spike in all", st, {0, 0, 0, 0, 0, 0, 1, 0}, false, 0, 0, 0},
      // The largest step (80 pA) is more than half a step below 100 pA.
      {"below the counting limit", Steps(-60, 20, 8), {0, 0, 0, 0, 1, 2, 3, 4}, false, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSweeps(c.steps, c.counts);
    iv.IVIrregularSteps = c.irregular;
    FitFICurve();
    EXPECT_EQ(iv.IVFitKind[11], c.kind);
    if (c.rheob >= 0)
      EXPECT_NEAR(iv.IVParams.Rheob, c.rheob, 1e-4);
    else
      EXPECT_GT(iv.IVParams.Rheob, 0);
    EXPECT_EQ(iv.IVParams.CSpCount, c.cspcount);
  }
}

// With IVSpNumLimit = 8: a sweep with 9 spikes gives no point and becomes
// the stop sweep; 8 spikes gives a point and becomes the stop sweep.
TEST(IVCount, SpikeNumberLimitSetsTheStopSweep) {
  struct Case {
    std::vector<float> counts;
    float stopCurrent;
  };
  const std::vector<float> st = Steps(0, 25, 10);  // 0 .. 225 pA
  const Case cases[] = {
      {{0, 1, 3, 5, 7, 9, 9, 9, 9, 9}, 125},  // 9 at 125 pA
      {{0, 1, 3, 5, 7, 8, 9, 9, 9, 9}, 125},  // 8 at 125 pA
      {{0, 1, 2, 3, 4, 5, 6, 7, 7, 7}, 225},  // no stop sweep: the last
  };
  for (const Case& c : cases) {
    SetSweeps(st, c.counts);
    FitFICurve();
    EXPECT_EQ(iv.IVFitRange[11][1], c.stopCurrent);
  }
}

TEST(IVCount, LatencyPowerLawAndLatencyAtOneThirdAboveRheobase) {
  // Latency = 3000 (I - 20)^-0.8 ms for I = 40 .. 240 pA.
  std::vector<float> steps = Steps(-40, 20, 15), counts, lat;
  for (float i : steps) {
    const bool fires = i >= 40;
    counts.push_back(fires ? 1 + (i - 40) / 40 : 0);
    lat.push_back(fires ? static_cast<float>(3000 * std::pow(i - 20, -0.8)) : 0);
  }
  SetSweeps(steps, counts, lat);
  FitIVLatency();
  ASSERT_EQ(iv.IVFitKind[12], 1);
  // 11 points: the first is dropped, the range starts at I[f + 1].
  EXPECT_EQ(iv.IVFitRange[12][0], 60);
  EXPECT_EQ(iv.IVFitRange[12][1], 240);
  const float* p = iv.IVFitParams[12];
  for (float i : {80.0f, 150.0f, 240.0f})
    EXPECT_NEAR(p[1] * std::pow(i - p[2], p[3]), 3000 * std::pow(i - 20, -0.8), 1.0) << i;

  // Rheobase 100 pA: 1.3 x = 130 pA, between the 120 and 140 pA sweeps.
  iv.IVParams.Rheob = 100;
  CalcRheobaseLatency();
  const int a = 9;  // 120 pA
  ASSERT_EQ(steps[a - 1], 120);
  const double b = lat[a - 1] - 10 * (lat[a - 1] - lat[a]) / 20.0;
  const double c = p[1] * std::pow(130 - p[2], p[3]);
  EXPECT_NEAR(iv.IVParams.LatR1_3, (2 * c + b) / 3, 1e-3);
  // Mean of the latencies below the 100 pA counting limit: 40, 60, 80 pA.
  EXPECT_NEAR(iv.IVParams.MeanLat, (lat[4] + lat[5] + lat[6]) / 3.0, 1e-3);

  iv.IVParams.Rheob = 0;
  CalcRheobaseLatency();
  EXPECT_EQ(iv.IVParams.LatR1_3, 0);
  EXPECT_EQ(iv.IVParams.MeanLat, 0);
}

TEST(IVCount, LatencyNeedsFourPointsAndFivePicoamps) {
  SetSweeps(Steps(-20, 20, 5), {0, 0, 1, 1, 1}, {0, 0, 30, 20, 15});
  FitIVLatency();
  EXPECT_EQ(iv.IVFitKind[12], 0);
  SetSweeps(Steps(-10, 3, 10), {0, 0, 0, 0, 1, 1, 1, 1, 1, 1},
            {0, 0, 0, 0, 90, 60, 40, 30, 25, 20});
  EXPECT_LT(iv.IVIstep[iv.IVFirstSpikingSweep], 5);
  FitIVLatency();
  EXPECT_EQ(iv.IVFitKind[12], 0);
}

// Time constants and capacitance against current: points from IVResistMid
// (-70 pA) up, weighted line / least-squares line, value at 0 pA.
TEST(IVCount, TimeConstantAndCapacitanceLines) {
  const std::vector<float> steps = Steps(-100, 10, 21);
  SetSweeps(steps, std::vector<float>(21, 0.0f));
  for (int s = 1; s <= 21; ++s) {
    const double i = steps[s - 1];
    if (i == 0) continue;
    iv.IVTauOn[s] = static_cast<float>(20 + 0.05 * i);
    iv.IVTauOff[s] = static_cast<float>(25 - 0.02 * i);
    iv.IVCapac[s] = static_cast<float>(100 + 0.1 * i);
  }
  FitTauVsCurrent(iv.IVTauOn, 9);
  FitTauVsCurrent(iv.IVTauOff, 10);
  FitCapVsCurrent(iv.IVCapac, 13);
  for (int slot : {9, 10, 13}) {
    EXPECT_EQ(iv.IVFitKind[slot], 1) << slot;
    EXPECT_EQ(iv.IVFitRange[slot][0], -70) << slot;
    EXPECT_EQ(iv.IVFitRange[slot][1], 40) << slot;  // sweeps up to 12 + 10 / 3 = 15
  }
  EXPECT_NEAR(iv.IVParams.MTau0, 20, 1e-3);
  EXPECT_NEAR(iv.IVFitParams[9][1], 0.05, 1e-5);
  EXPECT_NEAR(iv.IVParams.IVTauOff0, 25, 1e-3);
  EXPECT_NEAR(iv.IVParams.MCap0, 100, 1e-3);
  EXPECT_NEAR(iv.IVFitParams[13][1], 0.1, 1e-5);

  // Three points only: no line, values at 0 pA cleared.
  for (int s = 5; s <= 21; ++s) iv.IVTauOn[s] = 0;
  FitTauVsCurrent(iv.IVTauOn, 9);
  EXPECT_EQ(iv.IVFitKind[9], 0);
  EXPECT_EQ(iv.IVParams.MTau0, 0);
}

}  // namespace
}  // namespace ovn
