// The statistics of a spike train opened after another: the window finders
// leave what the train before left where the new train has no items, and the
// statistics read only the items that exist.
#include <gtest/gtest.h>

#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "results/statistics.h"
#include "support/spike_state.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

// A train without spikes opened after a train of four bursts: its window
// finder leaves the spike items at 0..0 and the burst items as the train
// before left them. The statistics count no spike (no rate) and no burst
// (none of the earlier train's burst values).
TEST(TrainSwitchStatsTest, TrainWithoutSpikesAfterABurstyTrainHasNoRateAndNoBursts) {
  FreshSpikeStores();
  cfg.CurrentTask = 3;
  stats = ResultStats{};
  const BurstyTrain before = MakeBurstyTrain(4, 7);
  LoadTrain(before.times, before.duration);
  RunSpTAnalysisHeadless(0);
  CalcSpTStats();
  ASSERT_EQ(spt.BurstCount, 4);
  ASSERT_EQ(view.ZoomLastBurst - view.ZoomFirstBurst + 1, 4);
  ASSERT_GT(stats.SpTStats.BurstSpikes.Max, 4);
  LoadTrain({}, 10);
  RunSpTAnalysisHeadless(0);
  CalcSpTStats();
  EXPECT_EQ(view.ZoomFirstItem, 0);
  EXPECT_EQ(view.ZoomLastItem, 0);
  EXPECT_EQ(stats.SpTStats.Freq, 0);
  EXPECT_EQ(stats.SpTStats.ISI.Max, 0);
  const StatEntry* bursts[] = {&stats.SpTStats.BurstCycle, &stats.SpTStats.BurstDuration,
                               &stats.SpTStats.BurstRate, &stats.SpTStats.BurstSpikes,
                               &stats.SpTStats.BurstSI};
  for (const StatEntry* e : bursts) {
    EXPECT_EQ(e->Max, 0);
    EXPECT_EQ(e->Mean, 0);
    EXPECT_EQ(e->Median, 0);
  }
}

}  // namespace
}  // namespace ovn::testing
