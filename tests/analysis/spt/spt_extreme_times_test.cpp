// Single trains that no reader lets through any more (a time of 1e20 s, times
// out of order, NaN) put straight into the event store: the spike-train chain,
// its histograms, SDF, spectrum and plot data must still give defined
// results (checked for float-to-integer conversions by the sanitizer build).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_diagnosis.h"
#include "spt_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class SpTExtremeTimes : public SpTTest {};

TEST_F(SpTExtremeTimes, TheChainRunsOnTrainsNoReaderLoads) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const UnreadableTrain cases[] = {
      {"1e20 s in the middle", {0.1f, 0.2f, 1e20f, 0.35f, 0.5f, 0.62f, 0.7f}, 10},
      {"out of order", {0.5f, 0.1f, 0.3f, 0.2f, 0.9f, 0.4f, 0.7f}, 10},
      {"NaN", {0.1f, 0.2f, nan, 0.35f, 0.5f, 0.62f, 0.7f}, 10},
      {"a duration of 1e20 s", {0.1f, 0.2f, 0.3f, 0.35f, 0.5f, 0.62f, 0.7f}, 1e20f},
      {"negative", {-1e20f, 0.2f, 0.3f, 0.35f, 0.5f, 0.62f, 0.7f}, 10},
  };
  for (const UnreadableTrain& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    rec.TraceHasSamples = 0;
    rec.RecordingDuration = c.duration;
    for (size_t i = 0; i < c.train.size(); ++i) ev.SpikeTimes[i] = c.train[i];
    ev.SpikeCount = static_cast<int32_t>(c.train.size());
    PrepareSpTAfterOpen();
    const std::string diagnosis = RunSpTAnalysisHeadless(0);
    CalcBurstTriggeredSDF(0, c.duration);
    EXPECT_EQ(ev.SpikeCount, static_cast<int32_t>(c.train.size()));
  }
}

}  // namespace
}  // namespace ovn::testing
