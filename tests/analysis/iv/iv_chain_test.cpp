#include "analysis/iv/iv_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "support/iv_synth.h"
#include "readers/open/open_recording.h"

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

std::filesystem::path Data(const char* f) {
  return std::filesystem::path(OVN_DATA_DIR) / f;
}

// A model cell of about 505 MOhm near -3.3 mV that never fires, stepped
// from -200 to +600 pA.
TEST(IVChain, RealRecordingOfAModelCell) {
  ASSERT_TRUE(ReserveSampleStore());
  SetDefaults();
  cfg.CurrentTask = 1;
  const OpenResult r = OpenRecording(1, Data("2020_03_02_0000.abf"));
  ASSERT_TRUE(r.loaded) << r.message;
  ResetIVStore();
  PrepareIVAfterOpen();
  const std::string text = RunIVAnalysisHeadless(0);
  const IVParamsRecord& P = iv.IVParams;
  EXPECT_EQ(rec.EpisodeCount, 16);
  EXPECT_EQ(iv.IVNegStepCount, 6);
  EXPECT_EQ(iv.IVFirstSpikingSweep, 17);
  EXPECT_EQ(iv.IVSpikeTotal, 0);
  EXPECT_NEAR(P.Vrest, -3.34, 0.05);
  EXPECT_NEAR(P.Irest, -1.1, 0.3);
  EXPECT_NEAR(P.Rmax0, 510, 10);
  EXPECT_NEAR(P.Rend0, 507, 5);
  EXPECT_NEAR(P.Rmaxv0, 510, 5);
  EXPECT_NEAR(P.Rendv0, 507, 5);
  EXPECT_EQ(P.Rheob, 0);
  EXPECT_EQ(P.CSpCount, 0);
  for (int k = 1; k <= 16; ++k) {
    EXPECT_EQ(iv.IVSpCount[k], 0) << k;
    if (std::fabs(iv.IVIstep[k]) >= 10) {
      EXPECT_NEAR(iv.IVRend[k], 506, 8) << k;
    }
  }
  EXPECT_NEAR(iv.IVIstep[1], -198.7, 0.5);
  EXPECT_NEAR(iv.IVIstep[16], 599.8, 0.5);
  EXPECT_EQ(text,
            "\u25CB Sampling frequency: 10000 Hz\r\n"
            "\u25CB Number of current steps: 16\r\n"
            "\u25CB Holding current: -0.9 pA\r\n"
            "\u25A0 No spikes detected in the recording.");
}

}  // namespace
}  // namespace ovn
