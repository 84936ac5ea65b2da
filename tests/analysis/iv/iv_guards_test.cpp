// Divisions the analysis leaves open, each pinned by the fault it guards.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_count.h"
#include "analysis/iv/iv_pattern.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "support/iv_fixture.h"

namespace ovn {
namespace {

// A first spike exactly at the step onset makes the ratio latency / first
// interval 0, whose inverse has no value: no contrast for it.
TEST(IVGuards, ContrastWithZeroRatio) {
  ivtest::ResetIVTestState();
  rec.EpisodeCount = 1;
  rec.PreMargin = 0.05f;
  rec.StepDuration[1] = 0.5f;
  iv.IVSpCount[1] = 3;
  iv.IVSpTime[1][1] = rec.PreMargin;
  iv.IVSpTime[1][2] = rec.PreMargin + 0.02f;
  iv.IVSpTime[1][3] = rec.PreMargin + 0.06f;
  CalcIVISIParams();
  EXPECT_EQ(iv.IVSpISIContrast[1][1], 0);
  EXPECT_NEAR(iv.IVSpISIContrast[1][2], 1, 1e-5);  // 20 ms against 40 ms
  EXPECT_TRUE(std::isfinite(iv.IVParams.ISICntrs));
  EXPECT_TRUE(std::isfinite(iv.IVBurstiness[1]));
  EXPECT_NEAR(iv.IVParams.ISICntrs, 1, 1e-5);
}

// A spike count stored as a float becomes a count within 0..80 whatever it
// holds; NaN and values beyond the integer range are 0 or 80, never a
// conversion without a value.
TEST(IVGuards, SpikeCountOfAnyStoredValue) {
  ivtest::ResetIVTestState();
  const struct {
    float stored;
    int count;
  } cases[] = {{2.95f, 3}, {-4, 0}, {1e30f, 80}, {-1e30f, 0}, {NAN, 0}, {INFINITY, 80}};
  for (const auto& c : cases) {
    iv.IVSpCount[1] = c.stored;
    EXPECT_EQ(IVSpikeCount(1), c.count) << c.stored;
  }
  EXPECT_EQ(IVSpikeCount(321), 0);
}

// A window of fewer than two samples has no noise estimate: the defaults.
TEST(IVGuards, BaselineNoiseWithEmptyWindow) {
  ivtest::ResetIVTestState();
  rec.SampleInterval = 1e-4;
  rec.VmChannel[0] = 0;
  rec.ImChannel[0] = 1;
  rec.EpisodeCount = 1;
  rec.PreMargin = 0.05f;
  rec.MaxStepDuration = 0.5f;
  rec.PostMargin = 0.3f;
  float mean = -1, sd = -1;
  CalcIVBaselineNoise(1, 0.02, 0.02, mean, sd);
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(sd, 1);
  CalcIVBaselineNoise(1, 0.03, 0.02, mean, sd);
  EXPECT_EQ(sd, 1);
}

// The spike-count line needs the silent sweep before the first spiking one:
// when sweep 1 fires there is none, and the rheobase stays 0.
TEST(IVGuards, RheobaseWithoutSilentSweep) {
  ivtest::ResetIVTestState();
  rec.EpisodeCount = 5;
  for (int s = 1; s <= 5; ++s) {
    rec.SweepPresent[s] = 1;
    iv.IVIstep[s] = 20.0f * s;
    iv.IVSpCount[s] = static_cast<float>(s);
    iv.IVSpikeTotal += s;
  }
  iv.IVFirstSpikingSweep = 1;
  iv.IVMaxSpikeCount = 5;
  FitFICurve();
  EXPECT_EQ(iv.IVParams.Rheob, 0);
  EXPECT_EQ(iv.IVFitKind[11], 0);
  CalcRheobaseLatency();
  EXPECT_EQ(iv.IVParams.LatR1_3, 0);
}

// Absurd sweep tables (as a damaged file or settings file could leave them)
// run through the whole chain without reading outside the sweeps.
TEST(IVGuards, AbsurdSweepTablesRunThroughTheChain) {
  struct Case {
    const char* name;
    void (*damage)();
  };
  const Case cases[] = {
      {"huge step duration", [] { rec.StepDuration[3] = 1e30f; }},
      {"negative step duration", [] { rec.StepDuration[2] = -5; }},
      {"NaN margin", [] { rec.PreMargin = std::nanf(""); }},
      {"huge post margin", [] { rec.PostMargin = 1e20f; }},
      {"tiny interval", [] { rec.SampleInterval = 1e-300; }},
      {"no interval", [] { rec.SampleInterval = 0; }},
      {"episode count above capacity", [] { rec.EpisodeCount = 5000; }},
      {"voltage channel without a slot", [] { rec.VmChannel[0] = 255; }},
      {"NaN samples", [] { SweepData(ivtest::kVmSlot, 4)[2500] = std::nanf(""); }},
      {"zero resistance limit", [] { cfg.IVResistLimit = 0; }},
      {"zero spike number limit", [] { cfg.IVSpNumLimit = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ivtest::RCCell cell;
    cell.steps = ivtest::StepRange(-100, 100, 20);
    ivtest::BuildRCRecording(cell);
    c.damage();
    const std::string text = RunIVAnalysisHeadless(0);
    EXPECT_FALSE(text.empty());
    for (int s = 1; s <= kMaxEpisodes; ++s) {
      EXPECT_FALSE(std::isinf(iv.IVRmax[s])) << s;
      EXPECT_FALSE(std::isinf(iv.IVTauOn[s])) << s;
    }
  }
}

}  // namespace
}  // namespace ovn
