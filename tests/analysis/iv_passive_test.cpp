#include "analysis/iv_passive.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/iv_count.h"
#include "analysis/iv_store.h"
#include "analysis/iv_tau.h"
#include "iv_rc_synth.h"

namespace ovn {
namespace {

using testing::BuildRCRecording;
using testing::RCCell;
using testing::SetIdealSteps;
using testing::StepRange;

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
  BuildRCRecording(c);
  SetIdealSteps(c);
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

}  // namespace
}  // namespace ovn
