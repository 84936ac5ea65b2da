// The float-to-integer conversions of bins and indices: defined for NaN,
// infinities and values far beyond the integer's range.
#include "foundation/to_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ovn {
namespace {

TEST(ToInt, EveryDoubleHasAResult) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x;
    int32_t lo, hi, ifNaN, want;
  };
  const Case cases[] = {
      {3.7, -1, 100, -1, 3},
      {-0.5, -1, 100, -1, 0},
      {-1e22, -1, 100, -1, -1},
      {1e22, -1, 100, -1, 100},
      {nan, -1, 100, -7, -7},
      {inf, 0, 4095, 0, 4095},
      {-inf, 0, 4095, 0, 0},
      {2147483647.0, 0, INT32_MAX, 0, INT32_MAX},
      {-2147483649.0, INT32_MIN, 5, 0, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(ClampToInt32(c.x, c.lo, c.hi, c.ifNaN), c.want);
  }
  EXPECT_EQ(ClampToInt64(1e30, -10, int64_t{1} << 53, 0), int64_t{1} << 53);
  EXPECT_EQ(ClampToInt64(nan, -10, 10, 4), 4);
  EXPECT_EQ(ClampToInt64(-3.9, -10, 10, 4), -3);
}

}  // namespace
}  // namespace ovn
