#include "analysis/common/spline.h"

namespace ovn {

void LinRegress(const float* x, const float* y, int from, int to, float& slope, float& intercept) {
  slope = 0;
  intercept = 0;
  if (to - from < 2) return;
  float sx = 0, sxx = 0, sy = 0, sxy = 0;
  int m = 0;
  bool allEqual = true;
  for (int i = from; i <= to; ++i) {
    sx = static_cast<float>(double(sx) + x[i]);
    sxx = static_cast<float>(sxx + double(x[i]) * x[i]);
    sy = static_cast<float>(double(sy) + y[i]);
    sxy = static_cast<float>(sxy + double(x[i]) * y[i]);
    if (x[i] != x[from]) allEqual = false;
    ++m;
  }
  const float det = static_cast<float>(double(m) * sxx - double(sx) * sx);
  // With all x equal the float sums need not cancel exactly, and a tiny
  // leftover determinant would give an absurd slope: test the x values too.
  if (det == 0.0f || allEqual) return;
  slope = static_cast<float>((double(m) * sxy - double(sx) * sy) / det);
  intercept = static_cast<float>((sy - double(slope) * sx) / m);
}

void SplineCoeffs(int n, const float* x, const float* y, float* b, float* c, float* d) {
  if (n < 2) return;
  if (n == 2) {
    b[1] = b[2] = static_cast<float>((double(y[2]) - y[1]) / (double(x[2]) - x[1]));
    c[1] = c[2] = d[1] = d[2] = 0;
    return;
  }
  auto f = [](double v) { return static_cast<float>(v); };
  // Tridiagonal system: b diagonal, d off-diagonal, c right-hand side.
  d[1] = f(double(x[2]) - x[1]);
  c[2] = f((double(y[2]) - y[1]) / d[1]);
  for (int i = 2; i <= n - 1; ++i) {
    d[i] = f(double(x[i + 1]) - x[i]);
    b[i] = f(2.0 * (double(d[i - 1]) + d[i]));
    c[i + 1] = f((double(y[i + 1]) - y[i]) / d[i]);
    c[i] = f(double(c[i + 1]) - c[i]);
  }
  // End conditions: third derivative of the cubic through the end points.
  b[1] = -d[1];
  b[n] = -d[n - 1];
  c[1] = 0;
  c[n] = 0;
  if (n > 3) {
    c[1] = f(c[3] / (double(x[4]) - x[2]) - c[2] / (double(x[3]) - x[1]));
    c[n] = f(c[n - 1] / (double(x[n]) - x[n - 2]) - c[n - 2] / (double(x[n - 1]) - x[n - 3]));
    c[1] = f(double(c[1]) * d[1] * d[1] / (double(x[4]) - x[1]));
    c[n] = f(-double(c[n]) * d[n - 1] * d[n - 1] / (double(x[n]) - x[n - 3]));
  }
  // Forward elimination.
  for (int i = 2; i <= n; ++i) {
    const float t = f(double(d[i - 1]) / b[i - 1]);
    b[i] = f(b[i] - double(t) * d[i - 1]);
    c[i] = f(c[i] - double(t) * c[i - 1]);
  }
  // Back substitution.
  c[n] = f(double(c[n]) / b[n]);
  for (int i = n - 1; i >= 1; --i) c[i] = f((c[i] - double(d[i]) * c[i + 1]) / b[i]);
  // Polynomial coefficients.
  b[n] = f((double(y[n]) - y[n - 1]) / d[n - 1] + double(d[n - 1]) * (c[n - 1] + 2.0 * c[n]));
  for (int i = 1; i <= n - 1; ++i) {
    b[i] = f((double(y[i + 1]) - y[i]) / d[i] - double(d[i]) * (c[i + 1] + 2.0 * c[i]));
    d[i] = f((double(c[i + 1]) - c[i]) / d[i]);
    c[i] = f(3.0 * c[i]);
  }
  c[n] = f(3.0 * c[n]);
  d[n] = d[n - 1];
}

float SplineEval(int n, float u, const float* x, const float* y, const float* b, const float* c,
                 const float* d) {
  int i = 1;
  if (!(x[1] <= u && u <= x[2])) {
    int j = n + 1;
    do {
      const int k = (i + j) / 2;
      // One of the two moves always happens, so a NaN cannot stall the search.
      if (u < x[k])
        j = k;
      else
        i = k;
    } while (j > i + 1);
  }
  const float dx = static_cast<float>(double(u) - x[i]);
  return static_cast<float>(y[i] + dx * (b[i] + dx * (c[i] + double(dx) * d[i])));
}

}  // namespace ovn
