// Spike trains that no reader lets through any more (times of 1e20 s, out of
// order, NaN) put straight into the plate views: the multi-unit chain and its
// histograms must still give defined results. Under the sanitizer build a
// float-to-integer conversion out of range fails the test (BinOf once turned
// an interval of -1e20 s into an int32).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_histograms.h"
#include "analysis/mua/mua_series.h"
#include "mua_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class MUAExtremeTimes : public MUATest {};

TEST_F(MUAExtremeTimes, HugeNegativeAndNaNIntervalsFallInNoBin) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const UnreadableTrain cases[] = {
      {"1e20 s first, then in order", {1e20f, 0.1f, 0.2f, 0.35f, 0.5f, 0.62f}, 200},
      {"1e20 s in the middle", {0.1f, 0.2f, 1e20f, 0.35f, 0.5f, 0.62f}, 200},
      {"NaN in the middle", {0.1f, 0.2f, nan, 0.35f, 0.5f, 0.62f}, 200},
      {"a duration of 1e20 s", {0.1f, 0.2f, 0.3f, 0.35f, 0.5f, 0.62f}, 1e20f},
  };
  for (const UnreadableTrain& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Plate(24, c.duration);
    rec.CurrentWell = 0;
    Put(0, 0, c.train);
    Put(0, 1, {0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.1f});
    RunMUAAnalysisHeadless(0);
    CalcMUAISIHist(1.0f, 0.01f);
    CalcMUAJointISIHist(1.0f, 0.01f, 1);
    // Only the intervals within 0..1 s are counted: at most the train's.
    const float* h = MUASlot(MUAISIHist, 0);
    float sum = 0;
    for (int b = 0; b < 100; ++b) sum += h[b];
    EXPECT_LE(sum, 5.0f);
    const float* other = MUASlot(MUAISIHist, 1);
    EXPECT_EQ(other[20], 5.0f);  // the sound electrode beside it
  }
}

}  // namespace
}  // namespace ovn::testing
