#include "analysis/mua/mua_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_histograms.h"
#include "analysis/mua/mua_matrices.h"
#include "analysis/mua/mua_spectra.h"
#include "mua_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class MUASeries : public MUATest {};

// An electrode slot holds 122,878 values and its two extreme cells: a list
// of 130,000 spikes is used up to spike 122,879, so its intervals never
// reach the extreme cells or the next electrode's slot.
TEST_F(MUASeries, LongListCappedAtSlot) {
  Plate(1, 1400);
  rec.ElectrodesInUse = 2;
  std::vector<float> t;
  for (int i = 0; i < 130'000; ++i) t.push_back(0.01f * static_cast<float>(i) + 0.001f * (i % 3));
  Put(0, 0, t);
  Put(0, 1, {1.0f, 2.0f, 4.0f});
  MUASlot(MUAISI, 1)[5] = 77.0f;  // beyond electrode 1's intervals: must stay
  CalcMUAISI(1);
  const float* isi = MUASlot(MUAISI, 0);
  const float* diff = MUASlot(MUAISIDiff, 0);
  EXPECT_EQ(isi[kMUASeriesCells - 1],
            static_cast<float>(static_cast<double>(t[122'878]) - t[122'877]));
  EXPECT_EQ(isi[kMUAMinCell], 0.0f);
  float mx = 0;
  for (int i = 0; i < kMUASeriesCells; ++i)
    mx = std::max(mx, static_cast<float>(static_cast<double>(t[i + 1]) - t[i]));
  EXPECT_EQ(isi[kMUAMaxCell], mx);
  EXPECT_GT(diff[kMUAMaxCell], 0.0f);
  EXPECT_LT(diff[kMUAMinCell], 0.0f);
  EXPECT_EQ(MUASlot(MUAISI, 1)[0], 1.0f);
  EXPECT_EQ(MUASlot(MUAISI, 1)[1], 2.0f);
  EXPECT_EQ(MUASlot(MUAISI, 1)[5], 77.0f);
  DetectMUABursts();  // every interval is short: the run spans the list and is no burst
  EXPECT_EQ(mua.MUABurstCount[0], 0);
  Put(0, 1, {1.0f, 2.0f, 2.1f, 2.2f, 4.0f});
  CalcMUAISI(1);
  DetectMUABursts();
  EXPECT_EQ(mua.MUABurstCount[1], 1);
  cfg.BAlgorithm = 4;  // no such algorithm: no bursts, none kept from before
  DetectMUABursts();
  EXPECT_EQ(mua.MUABurstCount[1], 0);
}

// Edge cases of the interval series and the window finders.
TEST_F(MUASeries, ShortListsAndEmptyWindows) {
  Plate(96, 10);
  rec.CurrentWell = 95;
  Put(95, 0, {});
  Put(95, 1, {3.0f});
  Put(95, 2, {3.0f, 4.5f});
  Put(95, 3, {1.0f, 2.0f, 3.0f});
  MUASlot(MUAISI, 8)[0] = 5.0f;  // slots 8.. of a 96-well plate are not touched
  RunMUAAnalysisHeadless(0);
  EXPECT_EQ(MUASlot(MUAISI, 8)[0], 5.0f);
  for (int e : {0, 1}) EXPECT_EQ(MUASlot(MUAISI, e)[kMUAMaxCell], 0.0f);
  EXPECT_EQ(MUASlot(MUAISI, 2)[kMUAMaxCell], 1.5f);
  EXPECT_EQ(MUASlot(MUAISIDiff, 2)[kMUAMaxCell], 0.0f);
  EXPECT_EQ(MUASlot(MUAISIDiff, 2)[kMUAMinCell], 0.0f);
  EXPECT_EQ(mua.MUAZoomFirstSpike[0], 0);
  EXPECT_EQ(mua.MUAZoomLastSpike[0], -1);
  FindMUAZoomSpikes(95, 3.5f, 4.0f);  // between electrode 2's spikes
  EXPECT_LT(mua.MUAZoomLastSpike[2], mua.MUAZoomFirstSpike[2]);
  FindMUAZoomSpikes(95, 6.0f, 9.0f);  // after every spike, searched from the end
  EXPECT_LT(mua.MUAZoomLastSpike[3], mua.MUAZoomFirstSpike[3]);
}

// ISI histogram with MaxISIH 1 s and 10 ms bins: 100 bins, the largest count
// in cell 100 and the total in cell 61,540; an interval of exactly 1 s is
// not counted. Alternating interval differences give words 1 and 2 only
// (entropy about 0.5 bit per bit with L = 2).
TEST_F(MUASeries, HistogramsAndEntropy) {
  Plate(24, 200);
  rec.CurrentWell = 0;
  std::vector<float> t{0.0f};
  for (int i = 0; i < 200; ++i) t.push_back(t.back() + (i % 2 ? 0.105f : 0.205f));
  t.push_back(t.back() + 1.0f);
  Put(0, 0, t);
  cfg.SymbolSize = 2;
  RunMUAAnalysisHeadless(0);
  CalcMUAISIHist(1.0f, 0.01f);
  const float* h = MUASlot(MUAISIHist, 0);
  EXPECT_EQ(h[10], 100.0f);
  EXPECT_EQ(h[20], 100.0f);
  EXPECT_EQ(h[100], 100.0f);
  EXPECT_EQ(h[kMUAHistCumOffset + 100], 200.0f);
  CalcMUASymbolEntropy(2);
  const float* s = MUASlot(MUASymbolHist, 0);
  EXPECT_EQ(s[0] + s[3], 0.0f);
  EXPECT_GT(s[1], 90.0f);
  EXPECT_GT(s[2], 90.0f);
  EXPECT_NEAR(mua.MUAEntropy[0], 0.5f, 0.01f);
}

// Burst latency: four matched onsets give mean and S.D., three give 0; the
// last burst of the second electrode matches although no burst follows it;
// an electrode without bursts has 0 against every other, both ways.
TEST_F(MUASeries, BurstLatencyMatching) {
  const auto bursts = [](const std::vector<double>& onsets) {
    std::vector<float> t;
    for (double o : onsets)
      for (int s = 0; s < 4; ++s) t.push_back(static_cast<float>(o + 0.01 * s));
    return t;
  };
  Plate(48, 30);
  rec.CurrentWell = 1;
  Put(1, 0, bursts({2, 6, 10, 14}));
  Put(1, 1, bursts({2.02, 6.04, 10.02, 14.04}));
  Put(1, 2, bursts({2.1, 6.1, 10.1}));
  Put(1, 3, PeriodicTrain(0.5, 30));
  Show(kPlotMUABurstLatency);
  RunMUAAnalysisHeadless(0);
  ASSERT_EQ(mua.MUABurstCount[1], 4);
  EXPECT_NEAR(mua.MUABurstLatency[0][1], 0.03, 1e-5);
  EXPECT_NEAR(mua.MUABurstLatency[1][0], -0.03, 1e-5);
  EXPECT_NEAR(mua.MUABurstLatencySD[0][1], std::sqrt(4 * 0.0001 / 3), 1e-5);
  EXPECT_EQ(mua.MUABurstLatency[0][2], 0.0f);  // three matches
  EXPECT_EQ(mua.MUABurstLatencySD[0][2], 0.0f);
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(mua.MUABurstLatency[e][3], 0.0f);
    EXPECT_EQ(mua.MUABurstLatency[3][e], 0.0f);
  }
}

// When the candidate onset is the second electrode's last burst in the
// window there is no next burst: the next onset is taken as 0 s. For j's
// first onset at 1 s that distance (1 s) is shorter than the 7 s to the
// candidate at 8 s, so it matches nothing; the other three onsets match, and
// three matches give no latency. Onsets that are all further from 0 s than
// from the last burst's onset (electrode 2 against the last burst of
// electrode 3, at 30 s) match four times.
TEST_F(MUASeries, BurstLatencyWithoutNextBurst) {
  const auto burst = [](std::vector<float>& t, float onset) {
    for (int s = 0; s < 4; ++s) t.push_back(onset + 0.01f * s);
  };
  Plate(48, 45);
  rec.CurrentWell = 0;
  cfg.MaxIntraB = 5;  // matching window w = 10 s
  std::vector<float> j, k{0.5f}, j2, k2{0.5f};
  for (float o : {1.0f, 6.5f, 12.0f, 17.5f}) burst(j, o);
  burst(k, 8.0f);
  k.push_back(35.0f);
  for (float o : {21.0f, 26.5f, 32.0f, 37.5f}) burst(j2, o);
  burst(k2, 8.0f);
  burst(k2, 30.0f);
  k2.push_back(44.0f);
  Put(0, 0, j);
  Put(0, 1, k);
  Put(0, 2, j2);
  Put(0, 3, k2);
  Show(kPlotMUABurstLatency);
  RunMUAAnalysisHeadless(0);
  ASSERT_EQ(mua.MUABurstCount[0], 4);
  ASSERT_EQ(mua.MUABurstCount[1], 1);
  ASSERT_EQ(mua.MUABurstCount[2], 4);
  ASSERT_EQ(mua.MUABurstCount[3], 2);
  EXPECT_EQ(mua.MUABurstLatency[0][1], 0.0f);  // three matches: 1.5, -4 and -9.5 s
  EXPECT_EQ(mua.MUABurstLatencySD[0][1], 0.0f);
  EXPECT_FLOAT_EQ(mua.MUABurstLatency[2][3], (9.0f + 3.5f - 2.0f - 7.5f) / 4);
}

// The count tables' reset.
TEST_F(MUASeries, ClearCounts) {
  Plate(24, 10);
  Put(23, 15, {1.0f, 2.0f});
  Put(0, 0, {1.0f}, 1);
  *SubChannelSelectRef(24, 7, 2) = 1;
  ClearMUACounts();
  EXPECT_EQ(*MEASpikeCountRef(24, 23, 15, 0), 0);
  EXPECT_EQ(*MEASpikeCountRef(24, 0, 0, 1), 0);
  EXPECT_EQ(*SubChannelSelectRef(24, 7, 2), 0);
  EXPECT_EQ(SubChannelSelectRef(24, 24, 0), nullptr);
  EXPECT_EQ(SubChannelSelectRef(24, 0, 16), nullptr);
}

}  // namespace
}  // namespace ovn::testing
