// Spike density function: plateaus of a periodic train against an
// independent numpy convolution, single-spike shapes, bin limits and
// settings outside their limits.
#include "analysis/spt/spt_sdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/spt/spt_store.h"
#include "ref/spt_ref.h"
#include "spt_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class SDFTest : public SpTTest {};

// Mean of bins first .. first + count - 1.
double MeanBins(int32_t first, int32_t count) {
  double s = 0;
  for (int32_t j = first; j < first + count; ++j) s += ev.SDFTrace[j];
  return s / count;
}

TEST_F(SDFTest, PeriodicTrainPlateausMatchConvolutionAndKernelTable) {
  // 10 Hz for 60 s, width 1 s, bins 20 ms: the plateau (mean over whole
  // periods of 5 bins) that each kernel gives.
  const double expected[6] = {0, 8.8705, 8.3337, 8.336, 8.40, 10.679};
  for (int kernel = 1; kernel <= 5; ++kernel) {
    SCOPED_TRACE(kernel);
    LoadTrain(PeriodicTrain(10, 60), 60);
    cfg.SDFType = kernel;
    cfg.SDFWidth = 1;
    cfg.SDFDt = 20;
    CalcSDF();
    ASSERT_EQ(spt.SDFBinCount, 3000);
    const double plateau = MeanBins(1000, 1000);
    EXPECT_NEAR(plateau, sptref::kPlateau[kernel], 1e-5 * sptref::kPlateau[kernel]);
    EXPECT_NEAR(plateau, expected[kernel], 5e-4);
    EXPECT_GE(spt.SDFMax, plateau);
  }
}

TEST_F(SDFTest, OneSpikeTouchesOnlyItsReach) {
  LoadTrain({10.0f}, 20);
  CalcSDF();  // Gaussian, 1 s, 20 ms
  EXPECT_EQ(spt.SDFBinCount, 1000);
  for (int32_t j = 0; j < 1000; ++j) {
    if (j < 458 || j > 542)
      ASSERT_EQ(ev.SDFTrace[j], 0.0f) << j;
    else
      ASSERT_GT(ev.SDFTrace[j], 0.0f) << j;
  }
  EXPECT_FLOAT_EQ(ev.SDFTrace[500], 2 * tables.KernelTable[1][200]);
  EXPECT_FLOAT_EQ(spt.SDFMax, ev.SDFTrace[500]);
}

TEST_F(SDFTest, BoxcarSpikeIsFlatOverItsColumns) {
  LoadTrain({10.0f}, 20);
  cfg.SDFType = 4;
  CalcSDF();
  // Kernel index = floor(4.8 x (j - 500) + 0.5): columns -50..50 are bins
  // 490..510.
  for (int32_t j = 480; j <= 520; ++j)
    EXPECT_EQ(ev.SDFTrace[j], j >= 490 && j <= 510 ? 2.0f : 0.0f) << j;
}

TEST_F(SDFTest, AlphaKernelKeepsItsDirection) {
  LoadTrain({10.0f}, 20);
  cfg.SDFType = 5;
  CalcSDF();
  // Starts 87 kernel steps (about 18 bins) before the spike, peaks at it and
  // is still rising nowhere after it.
  EXPECT_EQ(ev.SDFTrace[481], 0.0f);
  EXPECT_GT(ev.SDFTrace[483], 0.0f);
  EXPECT_FLOAT_EQ(spt.SDFMax, ev.SDFTrace[500]);
  EXPECT_GT(ev.SDFTrace[540], ev.SDFTrace[460]);
}

TEST_F(SDFTest, BinLimitAndEdges) {
  // 1 ms bins over 200 s: 200,000 bins cut to 98,294; a spike after the cut
  // adds nothing; a spike at 0 and one at the last bin add only inside.
  LoadTrain({0.0f, 98.2935f, 150.0f}, 200);
  cfg.SDFDt = 1;
  CalcSDF();
  EXPECT_EQ(spt.SDFBinCount, kSDFMaxBins);
  EXPECT_GT(ev.SDFTrace[0], 0.0f);
  EXPECT_GT(ev.SDFTrace[kSDFMaxBins - 1], 0.0f);
  EXPECT_EQ(ev.SDFTrace[kSDFMaxBins], 0.0f);  // never written
}

TEST_F(SDFTest, NoSpikesGiveZeros) {
  LoadTrain({}, 10);
  ev.SDFTrace[3] = 7;
  CalcSDF();
  EXPECT_EQ(spt.SDFBinCount, 500);
  EXPECT_EQ(ev.SDFTrace[3], 0.0f);
  EXPECT_EQ(spt.SDFMax, 0.0f);
}

// Settings files may hold anything: a value is used as read, only a kernel
// number outside the table is brought to its nearer end and a width or bin
// that is not a number above 0 takes its start value, so nothing divides by
// zero or reads outside the kernel table.
TEST_F(SDFTest, SettingsAreUsedAsReadExceptWhatNoSDFCanUse) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int32_t type;
    float width, dt, duration;
    int32_t wantType;
    float wantWidth, wantDt;
    int32_t wantBins;
  };
  const Case cases[] = {
      {0, 1, 20, 10, 1, 1, 20, 500},       {9, 1, 20, 10, 5, 1, 20, 500},
      {-3, 0, 20, 10, 1, 1, 20, 500},      {2, -1, 0, 10, 2, 1, 20, 500},
      {3, 1e9f, -5, 10, 3, 1e9f, 20, 500}, {4, nan, nan, 10, 4, 1, 20, 500},
      {1, 1, 2000, 10, 1, 1, 2000, 5},     {1, 0.005f, 0.25f, 10, 1, 0.005f, 0.25f, 40000},
      {1, 1, 20, 0, 1, 1, 20, 0},          {1, 1, 20, -4, 1, 1, 20, 0},
      {1, 1, 20, nan, 1, 1, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.type << " " << c.width << " " << c.dt << " " << c.duration);
    LoadTrain({0.5f, 1.0f, 4.0f}, 0);
    rec.RecordingDuration = c.duration;
    cfg.SDFType = c.type;
    cfg.SDFWidth = c.width;
    cfg.SDFDt = c.dt;
    const SDFRule r = CurrentSDFRule();
    EXPECT_EQ(r.kernel, c.wantType);
    EXPECT_FLOAT_EQ(r.width, c.wantWidth);
    EXPECT_FLOAT_EQ(r.dtMs, c.wantDt);
    CalcSDF();
    EXPECT_EQ(spt.SDFBinCount, c.wantBins);
    EXPECT_TRUE(std::isfinite(spt.SDFMax));
    ClampSpTSettings();
    EXPECT_EQ(cfg.SDFType, c.wantType);
  }
}

}  // namespace

namespace {

// Every instruction set gives the bits of the one-bin-at-a-time loop, for
// every kernel row, narrow and wide kernels and spikes whose reach is cut
// at either end of the bins (or misses them, or is not a number).
TEST_F(SDFTest, EveryInstructionSetGivesTheSameBins) {
  std::vector<float> t = PoissonTrain(7, 400, 77);
  for (float s : {-3.0f, -0.01f, 0.0f, 0.004f, 399.99f, 400.2f, 411.0f,
                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    t.push_back(s);
  struct Case {
    int kernel;
    float width, dtMs;
  };
  const Case cases[] = {{1, 1.0f, 20}, {2, 0.3f, 7},  {3, 2.0f, 1},     {4, 0.05f, 1},
                        {5, 0.5f, 3},  {6, 1.5f, 11}, {7, 100.0f, 1000}};
  for (const Case& c : cases) {
    const SDFRule rule{c.kernel, c.width, c.dtMs};
    const int32_t bins = SDFBinsFor(400, rule, kSDFMaxBins);
    std::vector<float> want(bins), got(bins);
    const float wantMax = SpikeDensityAt(SimdLevel::Baseline, t.data(),
                                         static_cast<int32_t>(t.size()), bins, rule, want.data());
    for (SimdLevel level : kSimdLevels) {
      if (!SimdLevelAvailable(level)) continue;
      SCOPED_TRACE(::testing::Message() << SimdLevelName(level) << " kernel " << c.kernel);
      const float mx =
          SpikeDensityAt(level, t.data(), static_cast<int32_t>(t.size()), bins, rule, got.data());
      EXPECT_EQ(mx, wantMax);
      EXPECT_EQ(0, std::memcmp(got.data(), want.data(), sizeof(float) * bins));
    }
  }
}

}  // namespace
}  // namespace ovn::testing
