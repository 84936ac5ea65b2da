#include "analysis/iv/iv_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "support/iv_synth.h"

namespace ovn {
namespace {

TEST(IVChain, StagesRunTheStepsOfTheirMasks) {
  ResetRecordingStore();
  struct Case {
    int stage;
    bool fromHeader;
    std::vector<int> steps;
  };
  std::vector<int> all;
  for (int k = 1; k <= kIVChainSteps; ++k) all.push_back(k);
  std::vector<int> allButFirst(all.begin() + 1, all.end());
  const Case cases[] = {
      {0, false, all},
      {0, true, allButFirst},  // step currents from the header: no CalcIVSteps
      {1, false, {5, 6, 7, 8, 21, 22, 23}},
      {2, false, {10, 11, 12, 13, 17, 18}},
      {3, false, {3, 14, 15, 16, 18}},
      {4, false, {}},
      {7, false, {}},
      {8, false, {}},
      {255, false, {}},
  };
  for (const Case& c : cases) {
    rec.StepsFromHeader = c.fromHeader;
    EXPECT_EQ(IVChainStepsFor(c.stage), c.steps) << "stage " << c.stage;
  }
  EXPECT_STREQ(kIVChain[3].routine, "DetectIVSpikes");
  EXPECT_STREQ(kIVChain[18].routine, "CalcRheobaseLatency");
  EXPECT_STREQ(kIVChain[23].routine, "FitCapVsCurrent(IVCapac, 13)");
  for (int k = 1; k <= kIVChainSteps; ++k) EXPECT_TRUE(kIVChain[k].mask & 1) << k;
  rec.StepsFromHeader = 0;
}

// A passive cell (200 MOhm, 20 ms, rest -70 mV) that fires (I - 20) / 20
// spikes from 40 pA on: steps -100 .. +120 pA by 20 pA.
void SpikingCell() {
  ivtest::Protocol p;
  p.sweeps = 12;
  ivtest::NewRecording(p);
  for (int k = 1; k <= p.sweeps; ++k) {
    ivtest::SweepShape sh;
    sh.vrest = -70;
    sh.holdCurrent = 0;
    sh.stepCurrent = -100 + 20.0 * (k - 1);
    sh.resistance = 200;
    sh.tau = 0.02;
    const int n = sh.stepCurrent >= 40 ? static_cast<int>((sh.stepCurrent - 20) / 20) : 0;
    for (int s = 0; s < n; ++s) sh.spikes.push_back({p.pre + 0.03 + s * (0.3 / n), 0.0015, 100});
    ivtest::WriteSweep(p, k, sh);
  }
}

TEST(IVChain, SpikingCellThroughTheWholeChain) {
  SpikingCell();
  rec.TraceLength = 12345;
  workers.WorkerCount = 7;
  view.SelectedSweep = 3;
  view.SingleSweepView = 1;
  const std::string text = RunIVAnalysisHeadless(0);
  EXPECT_EQ(workers.WorkerCount, 1);
  EXPECT_EQ(view.SelectedSweep, 0);
  EXPECT_EQ(view.SingleSweepView, 0);
  EXPECT_EQ(view.FullFirstSample, 0);
  EXPECT_EQ(view.FullLastSample, 12344);
  EXPECT_EQ(view.ZoomLastSample, 12344);

  EXPECT_EQ(iv.IVNegStepCount, 7);       // +20 pA
  EXPECT_EQ(iv.IVFirstSpikingSweep, 8);  // +40 pA
  for (int k = 1; k <= 12; ++k) {
    const double i = -100 + 20.0 * (k - 1);
    EXPECT_NEAR(iv.IVIstep[k], i, 0.01) << k;
    EXPECT_EQ(iv.IVSpCount[k], i >= 40 ? (i - 20) / 20 : 0) << k;
  }
  const IVParamsRecord& P = iv.IVParams;
  EXPECT_NEAR(P.Vrest, -70, 0.01);
  EXPECT_NEAR(P.Rmax0, 200, 4);
  EXPECT_NEAR(P.Rend0, 200, 4);
  // Counts 1, 2, 3, 4, 5 at 40 .. 120 pA: the line 0.05 (I - 20) crosses 0
  // at 20 pA, below the last silent current (20 pA is silent), so the
  // rheobase is the step estimate 20 + 20 x 1/2.
  EXPECT_EQ(iv.IVFitKind[11], 1);
  EXPECT_NEAR(iv.IVFitParams[11][1], 0.05, 2e-3);
  EXPECT_NEAR(P.Rheob, 30, 1);
  EXPECT_EQ(P.CSpCount, 1 + 2 + 3 + 4);
  EXPECT_GT(iv.IVSpLatency[8], 25);
  EXPECT_EQ(text.find(" No spikes detected"), std::string::npos);
  ASSERT_GE(text.size(), 2u);
  EXPECT_NE(text.substr(text.size() - 2), "\r\n");

  // Stage 1 redoes the passive relations only: the same values again.
  const float rmax0 = P.Rmax0, rheob = P.Rheob;
  iv.IVSpCount[12] = 77;  // would change the spike-count line if stage 1 ran it
  RunIVChain(1);
  EXPECT_EQ(P.Rmax0, rmax0);
  EXPECT_EQ(P.Rheob, rheob);
  // A stage above 7 changes nothing.
  RunIVChain(9);
  EXPECT_EQ(iv.IVSpCount[12], 77);
}

}  // namespace
}  // namespace ovn
