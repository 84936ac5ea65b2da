// Bursts, burst clusters and burst parameters: designed bursting trains for
// all three algorithms, the rules on small hand-made trains, and the
// capacities.
#include "analysis/spt/spt_bursts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/view_state.h"
#include "spt_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class BurstTest : public SpTTest {
 protected:
  // Loads the train, runs the intervals and the burst search, and returns
  // the bursts as (first, last) pairs.
  std::vector<std::pair<int32_t, int32_t>> Bursts(const std::vector<float>& t, int alg,
                                                  float maxIntra, int minSpikes = 2,
                                                  float minInter = 1) {
    LoadTrain(t, t.empty() ? 1 : t.back() + 1);
    cfg.BAlgorithm = alg;
    cfg.MaxIntraB = maxIntra;
    cfg.MinSpInB = minSpikes;
    cfg.MinInterB = minInter;
    CalcISI(1);
    DetectBursts();
    std::vector<std::pair<int32_t, int32_t>> r;
    for (int32_t b = 0; b < spt.BurstCount; ++b) {
      EXPECT_EQ(ev.BurstSpikeCount[b], ev.BurstLastSpike[b] - ev.BurstFirstSpike[b] + 1);
      r.emplace_back(ev.BurstFirstSpike[b], ev.BurstLastSpike[b]);
    }
    return r;
  }
  using Pairs = std::vector<std::pair<int32_t, int32_t>>;
};

TEST_F(BurstTest, DesignedTrainsEveryAlgorithmFindsEveryBurst) {
  for (uint32_t seed : {11u, 2024u, 777u}) {
    const BurstyTrain train = MakeBurstyTrain(60, seed);
    Pairs want;
    for (const auto& d : train.bursts) want.emplace_back(d.first, d.last);
    for (int alg = 1; alg <= 3; ++alg) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " algorithm " << alg);
      EXPECT_EQ(Bursts(train.times, alg, 0.05f, 2, 0.3f), want);
    }
  }
}

TEST_F(BurstTest, HandMadeRules) {
  const std::vector<float> t{0, 0.1f, 0.2f, 0.3f, 5, 5.1f, 5.2f, 10};
  EXPECT_EQ(Bursts(t, 1, 0.5f), (Pairs{{0, 3}, {4, 6}}));
  EXPECT_EQ(Bursts(t, 1, 0.5f, 4), (Pairs{{0, 3}}));
  // Algorithm 2: a run followed by a pause of 0.8 s (above MaxIntraB, not
  // above MinInterB) is discarded; one followed by 1.5 s is kept.
  EXPECT_EQ(Bursts({0, 2, 2.1f, 2.2f, 3.0f, 3.1f, 3.2f, 4.7f, 9}, 2, 0.5f, 2, 1), (Pairs{{4, 6}}));
  // All intervals short: the run starts at the first spike and lasts to the
  // last: no burst with algorithms 1 and 2.
  const std::vector<float> dense{0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  EXPECT_TRUE(Bursts(dense, 1, 0.5f).empty());
  EXPECT_TRUE(Bursts(dense, 2, 0.5f).empty());
  // A burst followed by one long last interval ends at the second-to-last
  // spike.
  EXPECT_EQ(Bursts({0, 3, 3.1f, 3.2f, 9}, 1, 0.5f), (Pairs{{1, 3}}));
  // Algorithm 3 never puts the first spike into a burst.
  EXPECT_EQ(Bursts({0, 0.01f, 0.02f, 0.03f, 2, 4, 4.01f, 4.02f, 6}, 3, 0.1f),
            (Pairs{{1, 3}, {5, 7}}));
  // Fewer than three spikes, or an unknown algorithm: no burst.
  EXPECT_TRUE(Bursts({0, 0.1f}, 1, 0.5f).empty());
  EXPECT_TRUE(Bursts(t, 4, 0.5f).empty());
  EXPECT_TRUE(Bursts(t, 0, 0.5f).empty());
}

// Spikes at equal times give intervals of 0: the ratios of algorithm 3 never
// divide by zero, and the runs still follow the 2.5 rule.
TEST_F(BurstTest, IntervalRatioWithEqualSpikeTimes) {
  const std::vector<float> t{0, 2, 2, 2, 2.01f, 5, 5, 5, 8};
  const Pairs got = Bursts(t, 3, 0.1f);
  EXPECT_EQ(got, (Pairs{{1, 4}, {5, 7}}));
  EXPECT_TRUE(Bursts({1, 1, 1, 1, 1}, 3, 0.1f).size() <= 1);
}

TEST(BurstClusters, Rules) {
  // Bursts as (first time, last time) with their own spike indices.
  auto clusters = [](const std::vector<std::pair<float, float>>& b, float maxIntra) {
    std::vector<float> t;
    std::vector<int32_t> first, last;
    for (const auto& [a, e] : b) {
      first.push_back(static_cast<int32_t>(t.size()));
      t.push_back(a);
      t.push_back(e);
      last.push_back(static_cast<int32_t>(t.size()) - 1);
    }
    std::vector<int32_t> cf(8), cl(8);
    const int32_t n =
        FindBurstClusters(t.data(), first.data(), last.data(), static_cast<int32_t>(b.size()),
                          maxIntra, cf.data(), cl.data(), 8);
    std::vector<std::pair<int32_t, int32_t>> r;
    for (int32_t c = 0; c < n; ++c) r.emplace_back(cf[c], cl[c]);
    return r;
  };
  using P = std::vector<std::pair<int32_t, int32_t>>;
  // Pause of 3 x MaxIntraB, then 10 x MaxIntraB: one cluster of both bursts.
  EXPECT_EQ(clusters({{0, 0.2f}, {1.7f, 1.9f}, {6.9f, 7.0f}}, 0.5f), (P{{0, 3}}));
  // One burst of 5 s followed by a pause of 3 s: a cluster by itself.
  EXPECT_EQ(clusters({{0, 5}, {8, 8.2f}}, 0.5f), (P{{0, 1}}));
  // A pause between L and D neither opens nor closes a cluster.
  EXPECT_EQ(clusters({{0, 0.2f}, {1.7f, 1.9f}, {4.9f, 5.0f}, {11, 11.1f}}, 0.5f), (P{{0, 5}}));
  // The last burst: an open cluster ends with it; alone when longer than D.
  EXPECT_EQ(clusters({{0, 0.2f}, {9, 14}}, 0.5f), (P{{2, 3}}));
  EXPECT_TRUE(clusters({}, 0.5f).empty());
}

// More clusters than the arrays hold: the search stops at capacity and never
// writes past it (exactly sized arrays show a write under AddressSanitizer).
TEST(BurstClusters, StopAtCapacity) {
  const int32_t bursts = 9000;
  std::vector<float> t;
  std::vector<int32_t> first, last;
  for (int32_t b = 0; b < bursts; ++b) {
    first.push_back(static_cast<int32_t>(t.size()));
    t.push_back(20.0f * b);
    t.push_back(20.0f * b + 5);
    last.push_back(static_cast<int32_t>(t.size()) - 1);
  }
  std::vector<int32_t> cf(kClusterCapacity), cl(kClusterCapacity);
  const int32_t n = FindBurstClusters(t.data(), first.data(), last.data(), bursts, 0.5f, cf.data(),
                                      cl.data(), kClusterCapacity);
  EXPECT_EQ(n, kClusterCapacity);
  EXPECT_EQ(cl[kClusterCapacity - 1], 2 * kClusterCapacity - 1);
}

TEST_F(BurstTest, ClustersOfTheStoreStopAtCapacity) {
  std::vector<float> t;
  for (int b = 0; b < 9000; ++b) {
    t.push_back(10.0f * b);
    t.push_back(10.0f * b + 0.2f);
    t.push_back(10.0f * b + 0.4f);
  }
  t.push_back(90'005);
  ASSERT_EQ(Bursts(t, 1, 0.3f).size(), 9000u);
  cfg.MaxIntraB = 0.04f;  // D = 0.32 s: every burst of 0.4 s is a cluster by itself
  DetectBurstClusters();
  EXPECT_EQ(spt.ClusterCount, kClusterCapacity);
  EXPECT_EQ(ev.ClusterLastSpike[0], 2);
  EXPECT_EQ(ev.EventCorrPeakLevel[0], 0.0f);  // the array after the views
}

// Bursts A (10.0 .. 10.2 s) and B (10.5 .. 10.7 s) 0.3 s apart, within the
// cluster pause 4 x MaxIntraB, then C at 20 s: one cluster A..B. The pauses
// run from spike time to spike time, so an ignored section in the pause
// between A and B, or between B and C, changes nothing.
TEST_F(BurstTest, ClusterPausesRunFromSpikeToSpikeAcrossSections) {
  std::vector<float> t;
  for (float start : {10.0f, 10.5f, 20.0f})
    for (int k = 0; k < 5; ++k) t.push_back(start + 0.05f * static_cast<float>(k));
  struct Case {
    float a, b;  // ignored section, s (a > b: none)
  };
  for (const Case& c : {Case{1, 0}, Case{10.3f, 10.4f}, Case{15, 16}}) {
    SCOPED_TRACE(c.a);
    view.IgnoredCount = c.a < c.b ? 1 : 0;
    view.IgnoredTimeSections[1] = {c.a, c.b};
    ASSERT_EQ(Bursts(t, 1, 0.1f).size(), 3u);
    DetectBurstClusters();
    ASSERT_EQ(spt.ClusterCount, 1);
    EXPECT_EQ(ev.ClusterFirstSpike[0], 0);
    EXPECT_EQ(ev.ClusterLastSpike[0], 9);
  }
}

// The burst search takes the interval across an ignored section as the later
// spike time less the earlier (ISISeries holds 0 there). A 39.8 s section
// between two bursts parts them (the stored 0 would join them into one
// burst of 40 s); a 30 ms section inside a burst leaves it whole (an
// interval taken as endless would split it). Every algorithm, MaxIntraB
// 0.1 s, lone spikes at either end.
TEST_F(BurstTest, IntervalAcrossASectionIsTheSpikeTimeDifference) {
  std::vector<float> apart{1.0f}, inside{1.0f};
  for (float start : {10.0f, 50.0f})
    for (int k = 0; k < 5; ++k) apart.push_back(start + 0.05f * static_cast<float>(k));
  apart.push_back(60.0f);
  for (int k = 0; k < 9; ++k) inside.push_back(10.0f + 0.05f * static_cast<float>(k));
  inside.push_back(20.0f);
  using Runs = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    const std::vector<float>* t;
    float a, b;  // the ignored section, s
    Runs bursts;
  };
  const Case cases[] = {{&apart, 10.3f, 49.9f, {{1, 5}, {6, 10}}},
                        {&inside, 10.21f, 10.24f, {{1, 9}}}};
  for (const Case& c : cases) {
    for (int alg : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << "section " << c.a << " algorithm " << alg);
      view.IgnoredCount = 1;
      view.IgnoredTimeSections[1] = {c.a, c.b};
      EXPECT_EQ(Bursts(*c.t, alg, 0.1f), c.bursts);
      // The interval across the section stays 0 for the statistics.
      EXPECT_EQ(ev.ISISeries[5], 0.0f);
    }
  }
}

TEST(BurstParams, CycleDurationRateAndSeparation) {
  const std::vector<float> t{1.0f, 1.1f, 1.2f, 5.0f, 5.1f, 5.3f, 7.0f, 7.1f};
  const std::vector<int32_t> first{0, 3, 6}, last{2, 5, 7};
  const std::vector<float> spikes{3, 3, 2};
  std::vector<float> cycle(3), dur(3), rate(3), si(3);
  BurstParameters(t.data(), first.data(), last.data(), spikes.data(), 3, cycle.data(), dur.data(),
                  rate.data(), si.data());
  const float wantCycle[] = {4.0f, 2.0f, 0}, wantDur[] = {0.2f, 0.3f, 0.1f},
              wantRate[] = {15, 10, 20};
  // Burst 0: the pause before it runs from time 0 (1 s, shorter than 3.8 s);
  // burst 1: the pause after it (1.7 s); the last burst: the pause before it.
  const float wantSI[] = {1.0f / 0.1f - 1, 1.7f / 0.15f - 1, 1.7f / 0.1f - 1};
  for (int b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    EXPECT_NEAR(cycle[b], wantCycle[b], 1e-5);
    EXPECT_NEAR(dur[b], wantDur[b], 1e-5);
    EXPECT_NEAR(rate[b], wantRate[b], 1e-3);
    EXPECT_NEAR(si[b], wantSI[b], 1e-3);
  }
  // A single burst keeps a separation index of 0.
  BurstParameters(t.data(), first.data(), last.data(), spikes.data(), 1, cycle.data(), dur.data(),
                  rate.data(), si.data());
  EXPECT_EQ(si[0], 0.0f);
  EXPECT_EQ(cycle[0], 0.0f);
}

// The separation index of the last burst uses only the pause before it and
// reads no burst after the last (exactly sized arrays).
TEST(BurstParams, LastBurstReadsNothingAfterIt) {
  const std::vector<float> t{0.5f, 0.51f, 0.52f, 3.0f, 3.0f};
  const std::vector<int32_t> first{0, 3}, last{2, 4};
  const std::vector<float> spikes{3, 2};
  std::vector<float> cycle(2), dur(2), rate(2), si(2);
  BurstParameters(t.data(), first.data(), last.data(), spikes.data(), 2, cycle.data(), dur.data(),
                  rate.data(), si.data());
  EXPECT_EQ(dur[1], 0.0f);
  EXPECT_EQ(rate[1], 0.0f);
  EXPECT_EQ(si[1], 0.0f);  // intervals of 0: no mid-range
  EXPECT_NEAR(si[0], 0.5f / 0.01f - 1, 0.1);
}

}  // namespace
}  // namespace ovn::testing
