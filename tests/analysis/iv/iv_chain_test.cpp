#include "analysis/iv/iv_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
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

// The run order of the I-V runner: each row names its routines (with the
// argument where a routine runs twice) and the stages that run them.
struct RunRow {
  std::vector<std::string> routines;
  std::vector<int> stages;
};
const RunRow kRunOrder[] = {
    {{"CalcIVSteps"}, {0}},
    {{"CalcIVBaseline"}, {0}},
    {{"DetectIVSpikes"}, {0, 3}},
    {{"CalcIVDeflection"}, {0}},
    {{"FitIVLine(IVVmMax, 16)", "FitIVLine(IVVmEnd, 17)"}, {0, 1}},
    {{"CalcIVResistance(IVRmax, 1)", "CalcIVResistance(IVRend, 2)"}, {0, 1}},
    {{"CalcIVRebound"}, {0}},
    {{"FitIVSag(IVVsag, 5)", "FitIVSag(IVAdp, 6)"}, {0, 2}},
    {{"FitIVRelSag(IVVsagRel, 14)", "FitIVRelSag(IVAdpRel, 15)"}, {0, 2}},
    {{"FitFICurve"}, {0, 3}},
    {{"CalcIVISIParams", "CalcIVAccommodation"}, {0, 3}},
    {{"FitIVLatency"}, {0, 2}},
    {{"CalcRheobaseLatency"}, {0, 2, 3}},
    {{"FitIVTauOn(0)", "FitIVTauOff(0)"}, {0}},
    {{"FitTauVsCurrent(IVTauOn, 9)", "FitTauVsCurrent(IVTauOff, 10)",
      "FitCapVsCurrent(IVCapac, 13)"},
     {0, 1}},
};

TEST(IVChain, StagesRunTheRoutinesOfTheRunOrder) {
  ResetRecordingStore();
  for (bool fromHeader : {false, true}) {
    rec.StepsFromHeader = fromHeader;
    for (int stage : {0, 1, 2, 3, 4, 7, 8, 255}) {
      std::vector<std::string> want;
      for (const RunRow& row : kRunOrder) {
        const bool runs = stage == 0 || std::find(row.stages.begin(), row.stages.end(), stage) !=
                                            row.stages.end();
        if (!runs || stage > 7) continue;
        for (const std::string& r : row.routines)
          if (!(fromHeader && r == "CalcIVSteps")) want.push_back(r);
      }
      std::vector<std::string> got;
      for (int k : IVChainStepsFor(stage)) got.push_back(kIVChain[k].routine);
      EXPECT_EQ(got, want) << "stage " << stage << (fromHeader ? ", steps from the header" : "");
    }
  }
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
