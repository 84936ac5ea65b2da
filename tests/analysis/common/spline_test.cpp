/*
 * Checks the cubic spline routines and the line fit. SplineCoeffs fills per-knot coefficients b,
 * c, d from knots x and values y, and SplineEval evaluates them at any argument, inside or outside
 * the knots. The Spline helper holds these 1-based arrays and must be fitted before it is
 * evaluated. LinRegress is compared against reference lines and must write slope and intercept 0
 * for degenerate ranges.
 */
#include "analysis/common/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ref/spline_ref.h"

namespace ovn {
namespace {

struct Spline {
  int n = 0;
  std::vector<float> x, y, b, c, d;  // entries 1..n
  // Each array has n + 1 entries so that index n is valid; entry 0 is never used.
  explicit Spline(int count) : n(count), x(n + 1), y(n + 1), b(n + 1), c(n + 1), d(n + 1) {}
  void Fit() { SplineCoeffs(n, x.data(), y.data(), b.data(), c.data(), d.data()); }
  float operator()(float u) const {
    return SplineEval(n, u, x.data(), y.data(), b.data(), c.data(), d.data());
  }
};

TEST(Spline, AgreesWithIndependentFmmSpline) {
  for (const auto& c : splineref::kSplineCases) {
    SCOPED_TRACE(c.name);
    Spline s(c.n);
    // The tolerance scales with the largest |y| of the case, so cases with large values get a
    // proportionally wider band.
    double ymax = 0;
    for (int i = 1; i <= c.n; ++i) {
      s.x[i] = static_cast<float>(c.x[i - 1]);
      s.y[i] = static_cast<float>(c.y[i - 1]);
      ymax = std::max(ymax, std::fabs(c.y[i - 1]));
    }
    s.Fit();
    for (int k = 0; k < c.m; ++k)
      ASSERT_NEAR(s(static_cast<float>(c.u[k])), c.s[k], 1e-5 * ymax) << "u = " << c.u[k];
  }
}

// The end conditions make the spline exact for any cubic, on irregular knots
// and outside them.
TEST(Spline, ReproducesCubics) {
  struct Cubic {
    double a0, a1, a2, a3;
  };
  // A constant, a line, a quadratic and a true cubic, in that order.
  const Cubic cubics[] = {{1, 0, 0, 0}, {-2, 3, 0, 0}, {0.5, -1, 2, 0}, {-60, 4, -1.5, 0.25}};
  const float knots[] = {-1.0f, -0.4f, 0.3f, 0.35f, 1.2f, 2.0f, 2.9f, 4.0f};
  for (int n : {4, 5, 8}) {
    for (const auto& p : cubics) {
      SCOPED_TRACE(testing::Message()
                   << "n " << n << " cubic " << p.a0 << " " << p.a1 << " " << p.a2 << " " << p.a3);
      auto f = [&](double t) { return p.a0 + t * (p.a1 + t * (p.a2 + t * p.a3)); };
      Spline s(n);
      for (int i = 1; i <= n; ++i) {
        s.x[i] = knots[i - 1];
        s.y[i] = static_cast<float>(f(s.x[i]));
      }
      s.Fit();
      // Runs from half a unit before the first knot to half a unit after the last, so
      // extrapolation is checked too.
      for (double t = s.x[1] - 0.5; t <= s.x[n] + 0.5; t += 0.013) {
        const float u = static_cast<float>(t);
        // Relative tolerance, but never tighter than 2e-5 absolute where f is near zero.
        EXPECT_NEAR(s(u), f(u), 2e-5 * std::max(1.0, std::fabs(f(u)))) << "u = " << u;
      }
    }
  }
}

TEST(Spline, KnotsAndEdgeCases) {
  Spline s(6);
  const float xs[] = {0, 1, 2.5f, 3, 4.5f, 6};
  const float ys[] = {1, -2, 0.5f, 4, 3, -1};
  for (int i = 1; i <= 6; ++i) {
    s.x[i] = xs[i - 1];
    s.y[i] = ys[i - 1];
  }
  s.Fit();
  for (int i = 1; i <= 6; ++i) EXPECT_FLOAT_EQ(s(s.x[i]), s.y[i]) << i;
  // d[n] equals d[n-1], so evaluation beyond the last knot continues the last interval's cubic;
  // the next lines check this at 6.7 against piece 5 by Horner's rule.
  EXPECT_EQ(s.d[6], s.d[5]);
  // Beyond the last knot the cubic of knot n continues the last piece.
  const float u = 6.7f;
  const double dx = u - s.x[5];
  const double last = s.y[5] + dx * (s.b[5] + dx * (s.c[5] + dx * s.d[5]));
  EXPECT_NEAR(s(u), last, 1e-4);

  // Two knots: the straight line.
  Spline two(2);
  two.x[1] = 1;
  two.x[2] = 3;
  two.y[1] = 2;
  two.y[2] = 6;
  two.Fit();
  EXPECT_FLOAT_EQ(two.b[1], 2);
  EXPECT_FLOAT_EQ(two.b[2], 2);
  EXPECT_EQ(two.c[1], 0);
  EXPECT_EQ(two.d[2], 0);
  // With b = (6 - 2) / (3 - 1) = 2, the line gives 2 + 2 x 1.5 = 5 at 2.5 and 2 + 2 x (-1) = 0 at
  // 0, outside the knots.
  EXPECT_FLOAT_EQ(two(2.5f), 5);
  EXPECT_FLOAT_EQ(two(0), 0);

  // One knot writes nothing.
  Spline one(1);
  // Preset so the check below shows that Fit leaves b untouched for a single knot.
  one.b[1] = 7;
  one.Fit();
  EXPECT_EQ(one.b[1], 7);

  // A NaN argument ends the interval search instead of looping.
  EXPECT_TRUE(std::isnan(s(std::numeric_limits<float>::quiet_NaN())));
}

TEST(LinRegress, AgreesWithPolyfit) {
  for (const auto& c : splineref::kLineCases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x(c.n + 1), y(c.n + 1);
    for (int i = 1; i <= c.n; ++i) {
      x[i] = static_cast<float>(c.x[i - 1]);
      y[i] = static_cast<float>(c.y[i - 1]);
    }
    float slope = 0, intercept = 0;
    LinRegress(x.data(), y.data(), c.from, c.to, slope, intercept);
    EXPECT_NEAR(slope, c.slope, 1e-5 * std::fabs(c.slope));
    EXPECT_NEAR(intercept, c.intercept, 1e-5 * std::fabs(c.intercept));
  }
}

TEST(LinRegress, DegenerateRangesGiveNoLine) {
  struct C {
    const char* name;
    std::vector<float> x, y;  // entries 1..
    int from, to;
  };
  const C cases[] = {
      {"two_points", {0, 1, 2}, {0, 5, 9}, 1, 2},
      {"one_point", {0, 1}, {0, 5}, 1, 1},
      {"empty", {0, 1}, {0, 5}, 1, 0},
      {"all_x_equal_integer", {0, 3, 3, 3, 3}, {0, 1, 2, 3, 5}, 1, 4},
      // 0.1 has no exact float: the float sums of x and x^2 need not cancel.
      {"all_x_equal_fraction",
       {0, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f},
       {0, 1, 2, 3, 5, 8, 13, 21},
       1,
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset to 9 so the checks show that LinRegress writes the zeros itself.
    float slope = 9, intercept = 9;
    LinRegress(c.x.data(), c.y.data(), c.from, c.to, slope, intercept);
    EXPECT_EQ(slope, 0);
    EXPECT_EQ(intercept, 0);
  }
  // Exactly three points are enough.
  const float x[] = {0, 1, 2, 3}, y[] = {0, 5, 7, 9};
  float slope = 0, intercept = 0;
  LinRegress(x, y, 1, 3, slope, intercept);
  EXPECT_FLOAT_EQ(slope, 2);
  EXPECT_FLOAT_EQ(intercept, 3);
}

}  // namespace
}  // namespace ovn
