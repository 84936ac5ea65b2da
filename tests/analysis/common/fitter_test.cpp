#include "analysis/common/fitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

#include "ref/fitter_ref.h"

namespace ovn {
namespace {

FitModelFunc ModelById(int id) {
  switch (id) {
    case 1:
      return ModelProportional;
    case 2:
      return ModelAnchoredLine;
    case 3:
      return ModelLine;
    case 4:
      return ModelExpDecay;
    case 5:
      return ModelRiseDecay;
    case 6:
      return ModelPowerLaw;
  }
  return nullptr;
}

// Relative closeness with a floor, so values near 0 are compared absolutely.
::testing::AssertionResult Near(double got, double want, double rel, double floor = 1e-6) {
  const double tol = rel * std::max(std::fabs(want), floor);
  if (std::fabs(got - want) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << got << " vs " << want << " (diff " << got - want << ", tol " << tol << ")";
}

struct Points {
  FitPointArray x = {}, y = {}, s = {};
};

// The case's points (from index 1) and its start parameters in a (the rest 0).
template <typename Case>
Points CasePoints(const Case& c, FitParamArray& a) {
  Points p;
  for (int i = 0; i < c.n; ++i) {
    p.x[i + 1] = static_cast<float>(c.x[i]);
    p.y[i + 1] = static_cast<float>(c.y[i]);
  }
  std::fill(std::begin(a), std::end(a), 0.0f);
  for (int j = 1; j <= c.ma; ++j) a[j] = static_cast<float>(c.start[j]);
  return p;
}

// The callers' loop: up to `maxCalls` steps, stopping from call `minCalls` on
// when chi-square fell by less than `threshold` from the call before.
float FitUntilStable(FitModelFunc model, const Points& p, int n, FitParamArray& a, int ma,
                     float sigma, int maxCalls = 15, int minCalls = 4, float threshold = 1e-5f) {
  std::vector<float> history(maxCalls + 1, 0.0f);
  float chi = 0;
  for (int k = 1; k <= maxCalls; ++k) {
    MrqFitConstSig(p.x, p.y, n, model, a, ma, sigma, chi);
    history[k] = chi;
    if (k >= minCalls && history[k - 1] - chi < threshold) break;
  }
  return chi;
}

// ---- one step against the numpy normal-equations step ---------------------

TEST(Fitter, OneStepEqualsDampedNormalEquations) {
  for (const auto& c : fitref::kStepCases) {
    SCOPED_TRACE(c.name);
    FitParamArray a;
    Points p = CasePoints(c, a);
    for (int i = 0; i < c.n; ++i) p.s[i + 1] = static_cast<float>(c.sigma[i]);
    for (int j = c.ma + 1; j <= kFitParams; ++j) a[j] = 1234.5f;  // not the fitter's
    float chi = -1;
    if (c.perPointSigma)
      MrqFitSig(p.x, p.y, p.s, c.n, ModelById(c.model), a, c.ma, chi);
    else
      MrqFitConstSig(p.x, p.y, c.n, ModelById(c.model), a, c.ma, p.s[1], chi);

    EXPECT_TRUE(Near(chi, c.chisq, 1e-5));
    for (int j = 1; j <= c.ma; ++j) {
      SCOPED_TRACE(j);
      EXPECT_TRUE(Near(a[j], c.expect[j], 1e-5));
    }
    for (int j = c.ma + 1; j <= kFitParams; ++j) EXPECT_EQ(a[j], 1234.5f);
    if (!c.accepted) {
      // A rejected step leaves the parameters exactly as they were, and the
      // next call from them is rejected again with the same chi-square.
      for (int j = 1; j <= c.ma; ++j) EXPECT_EQ(a[j], static_cast<float>(c.start[j]));
      float chi2 = -1;
      MrqFitConstSig(p.x, p.y, c.n, ModelById(c.model), a, c.ma, p.s[1], chi2);
      EXPECT_EQ(chi2, chi);
    }
    if (c.model == 2) {  // the anchor never moves
      EXPECT_EQ(a[2], static_cast<float>(c.start[2]));
      EXPECT_EQ(a[3], static_cast<float>(c.start[3]));
    }
  }
}

// ---- iterated fits against scipy.optimize.curve_fit --------------------------

// The stop rules of the callers of each model: at most `maxCalls` calls;
// from call `from` on (after call `from - 1` when `after` is set) the loop
// ends when the chi-square fell by less than `threshold`. The event fits test
// history[k] - history[k - 1] < 1e-5, which holds as soon as it is asked (the
// fitter never returns a larger chi-square), so they stop after call 4.
struct StopRule {
  int maxCalls, from;
  float threshold;
  bool eventFitForm;
};
StopRule CallerRule(int model) {
  switch (model) {
    case 1:
      return {8, 4, 1e-4f, false};  // proportional fit against current
    case 2:
      return {7, 4, 1e-4f, false};  // resistance and sag lines
    case 3:
      return {8, 5, 1e-4f, false};  // spike-count and capacitance lines
    case 4:
      return {10, 4, 1e-5f, true};  // mono-exponential event decay
    case 5:
      return {12, 4, 1e-5f, true};  // bi-exponential event
    default:
      return {15, 7, 1e-5f, false};  // first-spike latency
  }
}

TEST(Fitter, IteratedFitsReachCurveFitOptimum) {
  for (const auto& c : fitref::kFitCases) {
    SCOPED_TRACE(c.name);
    FitParamArray a;
    const Points p = CasePoints(c, a);
    const StopRule rule = CallerRule(c.model);
    float history[16] = {};
    int calls = 0;
    for (int k = 1; k <= rule.maxCalls; ++k) {
      MrqFitConstSig(p.x, p.y, c.n, ModelById(c.model), a, c.ma, static_cast<float>(c.sigma),
                     history[k]);
      calls = k;
      if (k < rule.from) continue;
      if (rule.eventFitForm ? history[k] - history[k - 1] < rule.threshold
                            : history[k - 1] - history[k] < rule.threshold)
        break;
    }
    SCOPED_TRACE(testing::Message() << calls << " calls");
    for (int j = 1; j <= c.ma; ++j) {
      SCOPED_TRACE(j);
      EXPECT_TRUE(Near(a[j], c.popt[j], 1e-3));
    }
  }
}

// ---- Gauss-Jordan pivot rule --------------------------------------------------

struct GJCase {
  const char* name;
  int n;
  float m[4][4];
  float b[4];
  float want[4];
};

TEST(Fitter, GaussJordanPivotRule) {
  const GJCase cases[] = {
      // Regular system: x = (1, -2, 3).
      {"regular", 3, {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}}, {0, -2, 10}, {1, -2, 3}},
      // All zero: the last row and column are picked, the pivot is 0 and the
      // right-hand side stays as it was.
      {"all_zero", 3, {}, {5, 6, 7}, {5, 6, 7}},
      // A zero row and column (a fixed parameter) is reached last, stops the
      // elimination and keeps its entry; the others get their full solution.
      {"fixed_middle", 3, {{4, 0, 1}, {0, 0, 0}, {1, 0, 3}}, {1, 7, 2}, {1.0f / 11, 7, 7.0f / 11}},
      // Ties go to the last candidate in row-major order: the pivot (2,2)
      // leaves (-1, 2); the first candidate (1,1) would have left (1, 1).
      {"singular_tie", 2, {{1, 1}, {1, 1}}, {1, 2}, {-1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FitMatrix m = {};
    FitParamArray b = {};
    for (int i = 0; i < c.n; ++i) {
      b[i + 1] = c.b[i];
      for (int k = 0; k < c.n; ++k) m[i + 1][k + 1] = c.m[i][k];
    }
    GaussJordan(m, c.n, b);
    for (int i = 0; i < c.n; ++i) EXPECT_FLOAT_EQ(b[i + 1], c.want[i]) << i + 1;
  }
}

TEST(Fitter, GaussJordanSolvesFullSystem) {
  FitMatrix m = {};
  FitParamArray b = {};
  for (int i = 1; i <= kFitParams; ++i) {
    b[i] = static_cast<float>(fitref::kRhs16[i - 1]);
    for (int k = 1; k <= kFitParams; ++k)
      m[i][k] = static_cast<float>(fitref::kSystem16[(i - 1) * kFitParams + k - 1]);
  }
  GaussJordan(m, kFitParams, b);
  double scale = 0;
  for (double v : fitref::kSolution16) scale = std::max(scale, std::fabs(v));
  for (int i = 1; i <= kFitParams; ++i)
    EXPECT_NEAR(b[i], fitref::kSolution16[i - 1], 2e-5 * scale) << i;
}

// A model using all 16 parameters: a Chebyshev series on [-1, 1]. Fitted to
// 1024 points of an exact series it must find the coefficients again.
void ModelChebyshev16(float x, const FitParamArray& a, int ma, float& y, FitParamArray& dyda) {
  double t0 = 1, t1 = x, sum = 0;
  for (int j = 1; j <= ma; ++j) {
    const double t = j == 1 ? t0 : t1;
    dyda[j] = static_cast<float>(t);
    sum += a[j] * t;
    if (j >= 2) {
      const double t2 = 2.0 * x * t1 - t0;
      t0 = t1;
      t1 = t2;
    }
  }
  y = static_cast<float>(sum);
}

TEST(Fitter, SixteenParametersOnFullPointArrays) {
  FitParamArray truth = {};
  for (int j = 1; j <= kFitParams; ++j) truth[j] = static_cast<float>(std::pow(-0.7, j) * 3.0);
  Points p;
  FitParamArray dummy = {};
  for (int i = 1; i <= kFitPoints; ++i) {
    p.x[i] = static_cast<float>(-1.0 + 2.0 * (i - 1) / (kFitPoints - 1));
    ModelChebyshev16(p.x[i], truth, kFitParams, p.y[i], dummy);
  }
  FitParamArray a = {};
  float chi = 0;
  for (int k = 1; k <= 8; ++k)
    MrqFitConstSig(p.x, p.y, kFitPoints, ModelChebyshev16, a, 16, 0.01f, chi);
  for (int j = 1; j <= kFitParams; ++j) EXPECT_NEAR(a[j], truth[j], 1e-4) << j;
  EXPECT_LT(chi, 1e-3f);
}

// ---- models: guards and derivatives ---------------------------------------------

struct GuardCase {
  const char* name;
  int model;
  float x;
  float a[6];
};

TEST(Fitter, ModelGuardsGiveZeroResult) {
  const GuardCase cases[] = {
      {"exp_tau_zero", 4, 1.0f, {0, 5, 0, 1}},
      {"exp_tau_tiny", 4, 1.0f, {0, 5, 9e-6f, 1}},
      {"exp_exponent_over_100", 4, 101.0f, {0, 5, -1, 1}},
      {"exp_y_over_1e6", 4, 0.0f, {0, 2e6f, 3, 1}},
      {"rd_tr_tiny", 5, 3.0f, {0, 5, 1, -9e-6f, 4, 1}},
      {"rd_td_tiny", 5, 3.0f, {0, 5, 1, 1, 0, 1}},
      {"rd_t0_far_after_x", 5, 3.0f, {0, 5, 23.5f, 1, 4, 1}},
      {"rd_rise_exponent_over_100", 5, 0.0f, {0, 5, 15, 0.1f, 40, 1}},
      {"rd_decay_exponent_over_100", 5, 0.0f, {0, 5, 15, 40, 0.1f, 1}},
      {"rd_y_over_1e6", 5, 3.0f, {0, 5e6f, 1, 1, 4, 1}},
      {"pow_x0_equals_x", 6, 2.0f, {0, 3, 2, 0.5f}},
      {"pow_x0_above_x", 6, 2.0f, {0, 3, 2.5f, 0.5f}},
      {"pow_exponent_over_100", 6, 1e4f, {0, 1, 0, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FitParamArray a = {};
    for (int j = 1; j < 6; ++j) a[j] = c.a[j];
    FitParamArray d;
    for (float& v : d) v = 99;
    float y = 99;
    ModelById(c.model)(c.x, a, 5, y, d);
    EXPECT_EQ(y, 0.0f);
    const int owned = c.model == 5 ? 5 : 3;
    for (int j = 1; j <= owned; ++j) EXPECT_EQ(d[j], 0.0f) << j;
  }
  // The power law has no guard on |y|.
  FitParamArray a = {0, 1e7f, 0, 1};
  FitParamArray d = {};
  float y = 0;
  ModelPowerLaw(2.0f, a, 3, y, d);
  EXPECT_FLOAT_EQ(y, 2e7f);
}

TEST(Fitter, ModelDerivativesMatchCentralDifferences) {
  struct D {
    int model, ma;
    float x;
    float a[6];
  };
  const D cases[] = {
      {1, 1, 2.5f, {0, 1.7f}},
      {2, 3, 7.0f, {0, 0.4f, 2.0f, -1.0f}},
      {3, 2, -3.0f, {0, 2.5f, -1.5f}},
      {4, 3, 4.0f, {0, 30.0f, 5.0f, 2.0f}},
      {5, 5, 5.0f, {0, -40.0f, 2.0f, 0.8f, 6.0f, -5.0f}},
      {6, 3, 9.0f, {0, 3.0f, 1.0f, 0.6f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    FitParamArray a = {};
    for (int j = 1; j <= c.ma; ++j) a[j] = c.a[j];
    FitParamArray d = {};
    float y = 0;
    ModelById(c.model)(c.x, a, c.ma, y, d);
    for (int j = 1; j <= c.ma; ++j) {
      if (c.model == 2 && j > 1) {
        EXPECT_EQ(d[j], 0.0f);  // the anchor reports no derivative
        continue;
      }
      const float h = 1e-2f * std::max(1.0f, std::fabs(a[j]));
      FitParamArray ap, am, dd = {};
      std::copy(std::begin(a), std::end(a), std::begin(ap));
      std::copy(std::begin(a), std::end(a), std::begin(am));
      ap[j] += h;
      am[j] -= h;
      float yp = 0, ym = 0;
      ModelById(c.model)(c.x, ap, c.ma, yp, dd);
      ModelById(c.model)(c.x, am, c.ma, ym, dd);
      const double num = (double(yp) - ym) / (double(ap[j]) - am[j]);
      EXPECT_TRUE(Near(d[j], num, 2e-3, 1e-3)) << "parameter " << j;
    }
  }
}

// ---- entries, ranges and bad input --------------------------------------------

TEST(Fitter, EveryPointGuardedRejectsTheStep) {
  Points p;
  for (int i = 1; i <= 20; ++i) {
    p.x[i] = float(i);
    p.y[i] = 2.0f;
  }
  FitParamArray a = {0, 5.0f, 0.0f, 1.0f};  // tau = 0: every point hits the guard
  float chi = 0;
  MrqFitConstSig(p.x, p.y, 20, ModelExpDecay, a, 3, 2.0f, chi);
  EXPECT_FLOAT_EQ(chi, 20.0f);  // sum of (2 - 0)^2 / 2^2
  EXPECT_EQ(a[1], 5.0f);
  EXPECT_EQ(a[2], 0.0f);
  EXPECT_EQ(a[3], 1.0f);
}

TEST(Fitter, NoPointsGiveZeroChiSquare) {
  Points p;
  FitParamArray a = {0, 1.5f, 2.5f};
  float chi = -1;
  MrqFitConstSig(p.x, p.y, 0, ModelLine, a, 2, 1.0f, chi);
  EXPECT_EQ(chi, 0.0f);
  EXPECT_EQ(a[1], 1.5f);
  EXPECT_EQ(a[2], 2.5f);
}

TEST(Fitter, RangeFitsExactlyTheGivenPoints) {
  Points p;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 1; i <= kFitPoints; ++i) p.x[i] = p.y[i] = p.s[i] = nan;
  Points q;  // points 3..7 as a fit from 1
  for (int i = 3; i <= 7; ++i) {
    p.x[i] = q.x[i - 2] = float(i);
    p.y[i] = q.y[i - 2] = 3.0f * i - 1.0f + ((i & 1) ? 0.25f : -0.25f);
    p.s[i] = q.s[i - 2] = 0.5f;
  }
  FitParamArray a = {0, 1, 0}, b = {0, 1, 0};
  float chiA = 0, chiB = 0;
  MrqFitRange(p.x, p.y, p.s, 3, 7, ModelLine, a, 2, chiA);
  MrqFitSig(q.x, q.y, q.s, 5, ModelLine, b, 2, chiB);
  EXPECT_FALSE(std::isnan(chiA));
  EXPECT_EQ(chiA, chiB);
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(a[2], b[2]);
  // A range reaching outside the arrays is cut to 1..1024 instead of reading past them.
  FitParamArray c = {0, 1, 0};
  float chiC = 0;
  MrqFitRange(q.x, q.y, q.s, -10, 5, ModelLine, c, 2, chiC);
  EXPECT_EQ(chiC, chiB);
}

TEST(Fitter, ClearFitArrays) {
  Points p;
  for (int i = 0; i <= kFitPoints; ++i) p.x[i] = p.y[i] = p.s[i] = 7;
  ClearFitArrays(p.x, p.y, 10);
  EXPECT_EQ(p.x[10], 0);
  EXPECT_EQ(p.y[1], 0);
  EXPECT_EQ(p.x[11], 7);
  ClearFitArrays(p.x, p.y, 0);
  EXPECT_EQ(p.x[kFitPoints], 0);
  EXPECT_EQ(p.y[kFitPoints], 0);
  EXPECT_EQ(p.x[0], 7);  // entry 0 is not part of the arrays
  ClearFitArrays3(p.x, p.y, p.s, 0);
  for (int i = 1; i <= kFitPoints; ++i) ASSERT_EQ(p.s[i], 0);
}

// Several threads fitting at once get the results of one thread, bit for bit.
TEST(Fitter, ThreadedFitsMatchSingleThread) {
  constexpr int kThreads = 8;
  constexpr int kFitsPerThread = 200;
  auto job = [](int t, int k, FitParamArray& a) {
    Points p;
    const double tau = 2.0 + 0.01 * (t * kFitsPerThread + k);
    for (int i = 1; i <= 300; ++i) {
      p.x[i] = 0.1f * float(i);
      p.y[i] = static_cast<float>(-20.0 * std::exp(-p.x[i] / tau) - 2.0 + 0.3 * std::sin(i * 1.7));
    }
    a[1] = -15;
    a[2] = 3;
    a[3] = 0;
    FitUntilStable(ModelExpDecay, p, 300, a, 3, 3.0f, 10, 5, 1e-5f);
  };
  std::vector<FitParamArray> single(kThreads * kFitsPerThread), multi(kThreads * kFitsPerThread);
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kFitsPerThread; ++k) job(t, k, single[t * kFitsPerThread + k]);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kFitsPerThread; ++k) job(t, k, multi[t * kFitsPerThread + k]);
    });
  for (auto& th : threads) th.join();
  for (int i = 0; i < kThreads * kFitsPerThread; ++i)
    for (int j = 1; j <= 3; ++j) ASSERT_EQ(single[i][j], multi[i][j]) << i << " " << j;
}

}  // namespace
}  // namespace ovn
