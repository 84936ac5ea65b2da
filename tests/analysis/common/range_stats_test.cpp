/*
 * Checks the range statistics over entries first..last (inclusive) of a float array, with an
 * option to leave out zero entries. The first test runs the mepscref cases over one shared array.
 * The second runs hand-computed cases, including ranges with nothing to count. Both require the
 * median, mean/SD/min/max and mean/SD routines to agree.
 */
#include "analysis/common/range_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ref/mepsc_stats_ref.h"

namespace ovn {
namespace {

TEST(RangeStats, AgreeWithNumpy) {
  std::vector<float> v(mepscref::kStatCount);
  for (int i = 0; i < mepscref::kStatCount; ++i)
    v[i] = static_cast<float>(mepscref::kStatValues[i]);
  for (const auto& c : mepscref::kStatCases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << (c.skipZeros ? " skip" : ""));
    const float median = CalcRangeMedian(v.data(), c.first, c.last, c.skipZeros);
    // The tolerance is relative, so a case whose reference median is 0 must match exactly.
    EXPECT_NEAR(median, c.median, 1e-6 * std::fabs(c.median));
    float mean = -1, sd = -1, lo = -1, hi = -1;
    CalcRangeMeanSDMinMax(v.data(), c.first, c.last, c.skipZeros, mean, sd, lo, hi);
    EXPECT_NEAR(mean, c.mean, 1e-5 * std::fabs(c.mean));
    EXPECT_NEAR(sd, c.sd, 1e-5 * std::fabs(c.sd));
    // Min and max are input values, so they are compared exactly.
    EXPECT_EQ(lo, static_cast<float>(c.min));
    EXPECT_EQ(hi, static_cast<float>(c.max));
    float mean2 = -1, sd2 = -1;
    CalcRangeMeanSD(v.data(), c.first, c.last, c.skipZeros, mean2, sd2);
    // The mean/SD-only routine must give bit-identical results to the one that also returns min
    // and max.
    EXPECT_EQ(mean2, mean);
    EXPECT_EQ(sd2, sd);
  }
}

TEST(RangeStats, BoundaryCases) {
  struct C {
    const char* name;
    std::vector<float> v;
    int first, last;
    bool skip;
    float median, mean, sd, min, max;
  };
  // SD is the n-1 form: for {1, 2, 6} the mean is 3, and (4 + 1 + 9) / 2 = 7 gives sqrt 7. When no
  // entry is counted, min stays 1e6 and max -1e6. An empty range (first > last) gives 0
  // everywhere.
  const C cases[] = {
      {"median_skip_zero", {3, 0, 1}, 0, 2, true, 2, 2, 1.4142135f, 1, 3},
      {"median_with_zero", {3, 0, 1}, 0, 2, false, 1, 4.0f / 3, 1.5275252f, 0, 3},
      {"sd_of_two_is_zero", {1, 2}, 0, 1, false, 1.5f, 1.5f, 0, 1, 2},
      {"sd_of_one_two_three", {1, 2, 3}, 0, 2, false, 2, 2, 1, 1, 3},
      {"sd_of_one_two_six", {1, 2, 6}, 0, 2, false, 2, 3, std::sqrt(7.0f), 1, 6},
      {"even_count_median", {4, 1, 3, 2}, 0, 3, false, 2.5f, 2.5f, 1.2909944f, 1, 4},
      {"single_zero_entry", {0}, 0, 0, true, 0, 0, 0, 1e6f, -1e6f},
      {"single_entry", {7}, 0, 0, true, 7, 7, 0, 7, 7},
      {"all_zero_skip", {0, 0, 0, 0}, 0, 3, true, 0, 0, 0, 1e6f, -1e6f},
      {"one_nonzero_in_three_skip", {0, 5, 0}, 0, 2, true, 5, 5, 0, 5, 5},
      {"range_inside_the_array", {4, 0, 1, 2, 0, 3, 9}, 1, 5, true, 2, 2, 1, 1, 3},
      {"range_from_one", {0, 1, 2, 3, 0, 6}, 1, 4, false, 1.5f, 1.5f, std::sqrt(5.0f / 3), 0, 3},
      {"empty_range", {4, 5}, 1, 0, false, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float mean = -1, sd = -1, lo = -1, hi = -1;
    CalcRangeMeanSDMinMax(c.v.data(), c.first, c.last, c.skip, mean, sd, lo, hi);
    EXPECT_FLOAT_EQ(CalcRangeMedian(c.v.data(), c.first, c.last, c.skip), c.median);
    EXPECT_FLOAT_EQ(mean, c.mean);
    EXPECT_FLOAT_EQ(sd, c.sd);
    EXPECT_EQ(lo, c.min);
    EXPECT_EQ(hi, c.max);
  }
  // The median of a single entry is that entry even when it is 0 and zeros
  // are skipped.
  const float z[] = {5, 0, 6};
  // z[1] is 0 and the range holds that entry alone.
  EXPECT_EQ(CalcRangeMedian(z, 1, 1, true), 0);
}

}  // namespace
}  // namespace ovn
