/*
 * Performs one Levenberg-Marquardt step. MrqCof evaluates the model at every point to build the
 * lower triangle of the curvature matrix alpha, the gradient beta and chi-square. MrqStep damps
 * alpha's diagonal, solves for an increment with GaussJordan and calls MrqCof again at the trial
 * parameters, keeping them only if chi-square falls. The public entry points only shape their
 * input: MrqFitConstSig builds a constant sigma array, MrqFitRange copies a subrange into entries
 * 1..n, and MrqFitSig passes its arrays straight through. The model functions are the callbacks
 * the step evaluates.
 */
#include "analysis/common/fitter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ovn {

namespace {

// Per-thread working state of one call: re-initialised by every call, so
// nothing carries from one call to the next; it is per thread only so that
// concurrent fits never touch the same memory.
struct FitThreadState {
  FitParamArray trial;
  FitParamArray beta;
  int lista[kFitParams + 1];
  float chisq;
};
thread_local FitThreadState fitState;

constexpr float kLambda = 0.001f;

// alpha (full, from its lower triangle), beta and chi-square at params a.
void MrqCof(const float* x, const float* y, const float* sig, int n, FitModelFunc model,
            const FitParamArray& a, int ma, const int* lista, int mfit, FitMatrix& alpha,
            FitParamArray& beta, float& chisq) {
  // Only the lower triangle (k <= j) is cleared and accumulated; the upper triangle is mirrored
  // from it after the loop.
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= j; ++k) alpha[j][k] = 0;
    beta[j] = 0;
  }
  float chi = 0;
  FitParamArray acopy;
  FitParamArray dyda;
  std::copy(std::begin(a), std::end(a), std::begin(acopy));
  for (int i = 1; i <= n; ++i) {
    // Models write only the derivatives they own, so clearing dyda for every point makes every
    // other parameter's derivative 0, which holds that parameter fixed.
    std::fill(std::begin(dyda), std::end(dyda), 0.0f);
    float ymod = 0;
    model(x[i], acopy, ma, ymod, dyda);
    // The weight is 1 / sigma^2; for example, sigma = 0.5 gives sig2i = 4.
    const float sig2i = static_cast<float>(1.0 / (double(sig[i]) * sig[i]));
    const float dy = static_cast<float>(double(y[i]) - ymod);
    for (int j = 1; j <= mfit; ++j) {
      // lista maps the fit index j to a parameter index; MrqStep fills it with the identity.
      const float wt = static_cast<float>(double(dyda[lista[j]]) * sig2i);
      for (int k = 1; k <= j; ++k)
        alpha[j][k] = static_cast<float>(alpha[j][k] + double(wt) * dyda[lista[k]]);
      beta[j] = static_cast<float>(beta[j] + double(dy) * wt);
    }
    chi = static_cast<float>(chi + double(dy) * dy * sig2i);
  }
  for (int j = 2; j <= mfit; ++j)
    for (int k = 1; k < j; ++k) alpha[k][j] = alpha[j][k];
  chisq = chi;
}

// One damped step from params on points 1..n (arrays numbered from 1).
void MrqStep(const float* x, const float* y, const float* sig, int n, FitModelFunc model,
             FitParamArray& params, int ma, float& chisq) {
  FitThreadState& st = fitState;
  // n and ma are clamped to the array bounds. With n = 0, chi-square and alpha stay 0, the trial
  // chi-square cannot be strictly lower, and params are left unchanged.
  n = std::clamp(n, 0, kFitPoints);
  ma = std::clamp(ma, 0, kFitParams);
  const int mfit = ma;
  for (int j = 1; j <= kFitParams; ++j) st.lista[j] = j;
  std::fill(std::begin(st.trial), std::end(st.trial), 0.0f);
  std::fill(std::begin(st.beta), std::end(st.beta), 0.0f);
  const float lambda = kLambda;

  FitMatrix alpha = {};
  MrqCof(x, y, sig, n, model, params, ma, st.lista, mfit, alpha, st.beta, st.chisq);
  for (int j = 1; j <= ma; ++j) st.trial[j] = params[j];

  FitMatrix covar = {};
  FitParamArray da = {};
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k) covar[j][k] = alpha[j][k];
    // The damping scales each diagonal entry by 1 + lambda; for example, 200 becomes 200.2.
    covar[j][j] = static_cast<float>(alpha[j][j] * (1.0 + lambda));
    da[j] = st.beta[j];
  }
  // On return da holds the increment. If elimination stopped at a zero pivot, some entries keep
  // their beta values.
  GaussJordan(covar, mfit, da);
  for (int j = 1; j <= mfit; ++j)
    st.trial[st.lista[j]] = static_cast<float>(double(st.trial[st.lista[j]]) + da[j]);

  float c1 = 0;
  FitMatrix alpha1 = {};
  FitParamArray beta1 = {};
  MrqCof(x, y, sig, n, model, st.trial, ma, st.lista, mfit, alpha1, beta1, c1);
  // The comparison is strict, so an equal chi-square keeps the old parameters and reports the
  // starting chi-square, which a caller sees as no fall.
  if (c1 < st.chisq) {
    for (int j = 1; j <= ma; ++j) params[j] = st.trial[j];
    chisq = c1;
  } else {
    chisq = st.chisq;
  }
}

}  // namespace

void GaussJordan(FitMatrix& m, int n, FitParamArray& b) {
  n = std::clamp(n, 0, kFitParams);
  // ipiv[c] is set to 1 once column c has been used as a pivot.
  int ipiv[kFitParams + 1] = {};
  for (int pass = 1; pass <= n; ++pass) {
    float big = 0;
    int irow = 0;
    int icol = 0;
    for (int j = 1; j <= n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (ipiv[k] != 0) continue;
        // Because big starts at 0 and the test is >=, every finite element qualifies and ties go
        // to the last candidate; NaN fails every comparison.
        if (std::fabs(m[j][k]) >= big) {
          big = std::fabs(m[j][k]);
          irow = j;
          icol = k;
        }
      }
    }
    // Only a matrix full of NaN leaves no candidate; treat it as singular.
    if (icol == 0) return;
    ++ipiv[icol];
    // The pivot row is swapped into row icol so the pivot sits on the diagonal, and b is swapped
    // with it.
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(m[irow][l], m[icol][l]);
      std::swap(b[irow], b[icol]);
    }
    if (m[icol][icol] == 0.0f) return;
    const float pivinv = static_cast<float>(1.0 / m[icol][icol]);
    // The diagonal is set to 1 before the row is scaled, so it ends up holding pivinv; for
    // example, a pivot of 4 leaves 0.25.
    m[icol][icol] = 1.0f;
    for (int l = 1; l <= n; ++l) m[icol][l] = static_cast<float>(double(m[icol][l]) * pivinv);
    b[icol] = static_cast<float>(double(b[icol]) * pivinv);
    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      const float dum = m[ll][icol];
      // The eliminated column entry is zeroed first, so the row update below leaves -dum * pivinv
      // in it.
      m[ll][icol] = 0.0f;
      for (int l = 1; l <= n; ++l)
        m[ll][l] = static_cast<float>(m[ll][l] - double(m[icol][l]) * dum);
      b[ll] = static_cast<float>(b[ll] - double(b[icol]) * dum);
    }
  }
}

void MrqFitConstSig(const FitPointArray& x, const FitPointArray& y, int n, FitModelFunc model,
                    FitParamArray& params, int ma, float sigma, float& chisq) {
  n = std::clamp(n, 0, kFitPoints);
  FitPointArray sig;
  sig[0] = 0;
  // Every point 1..n gets the same sigma.
  for (int i = 1; i <= n; ++i) sig[i] = sigma;
  MrqStep(x, y, sig, n, model, params, ma, chisq);
}

void MrqFitSig(const FitPointArray& x, const FitPointArray& y, const FitPointArray& sigma, int n,
               FitModelFunc model, FitParamArray& params, int ma, float& chisq) {
  MrqStep(x, y, sigma, n, model, params, ma, chisq);
}

void MrqFitRange(const FitPointArray& x, const FitPointArray& y, const FitPointArray& sigma,
                 int first, int last, FitModelFunc model, FitParamArray& params, int ma,
                 float& chisq) {
  // For example, first = 1020 and last = 1030 become n = 5 (1020..1024); first > last gives n = 0.
  first = std::max(first, 1);
  last = std::min(last, kFitPoints);
  const int n = std::max(0, last - first + 1);
  FitPointArray wx, wy, ws;
  wx[0] = wy[0] = ws[0] = 0;
  for (int i = 1; i <= n; ++i) {
    wx[i] = x[first + i - 1];
    wy[i] = y[first + i - 1];
    ws[i] = sigma[first + i - 1];
  }
  MrqStep(wx, wy, ws, n, model, params, ma, chisq);
}

void ClearFitArrays(FitPointArray& a, FitPointArray& b, int n) {
  // Any n outside 1..1024 clears all 1024 entries.
  if (n <= 0 || n > kFitPoints) n = kFitPoints;
  for (int i = 1; i <= n; ++i) a[i] = b[i] = 0;
}

void ClearFitArrays3(FitPointArray& a, FitPointArray& b, FitPointArray& c, int n) {
  if (n <= 0 || n > kFitPoints) n = kFitPoints;
  for (int i = 1; i <= n; ++i) a[i] = b[i] = c[i] = 0;
}

// ---- models -----------------------------------------------------------------

void ModelProportional(float x, const FitParamArray& a, int, float& y, FitParamArray& dyda) {
  y = static_cast<float>(double(a[1]) * x);
  dyda[1] = x;
}

void ModelAnchoredLine(float x, const FitParamArray& a, int, float& y, FitParamArray& dyda) {
  // The anchor's derivatives are written as 0, so a2 and a3 never move.
  y = static_cast<float>(double(a[1]) * (double(x) - a[2]) + a[3]);
  dyda[1] = static_cast<float>(double(x) - a[2]);
  dyda[2] = 0;
  dyda[3] = 0;
}

void ModelLine(float x, const FitParamArray& a, int, float& y, FitParamArray& dyda) {
  y = static_cast<float>(double(a[1]) * x + a[2]);
  dyda[1] = x;
  dyda[2] = 1;
}

void ModelExpDecay(float x, const FitParamArray& a, int, float& y, FitParamArray& dyda) {
  const double amp = a[1], tau = a[2], c = a[3];
  y = 0;
  dyda[1] = dyda[2] = dyda[3] = 0;
  // The tau guard keeps the division finite, and the -x / tau guard keeps exp from overflowing;
  // after a guard, y and the derivatives stay 0.
  if (std::fabs(tau) < 1e-5) return;
  if (-double(x) / tau > 100) return;
  const float e = static_cast<float>(std::exp(-double(x) / tau));
  const float yy = static_cast<float>(amp * e + c);
  if (std::fabs(yy) > 1'000'000) return;
  y = yy;
  dyda[1] = e;
  // dy/dtau = A e x / tau^2, because d(-x / tau)/dtau = x / tau^2.
  dyda[2] = static_cast<float>(amp * e * x / (tau * tau));
  dyda[3] = 1;
}

void ModelRiseDecay(float x, const FitParamArray& a, int, float& y, FitParamArray& dyda) {
  const double amp = a[1], t0 = a[2], tr = a[3], td = a[4], c = a[5];
  y = 0;
  for (int j = 1; j <= 5; ++j) dyda[j] = 0;
  if (std::fabs(tr) < 1e-5) return;
  if (std::fabs(td) < 1e-5) return;
  // The guard on t0 returns before u and the exponentials are computed.
  if (t0 > double(x) + 20) return;
  const float u = static_cast<float>(double(x) - t0);
  if (-double(u) / tr > 100) return;
  if (-double(u) / td > 100) return;
  const float er = static_cast<float>(std::exp(-double(u) / tr));
  const float ed = static_cast<float>(std::exp(-double(u) / td));
  const float yy = static_cast<float>(amp * (1.0 - er) * ed + c);
  if (std::fabs(yy) > 1'000'000) return;
  y = yy;
  dyda[1] = static_cast<float>((1.0 - er) * ed);
  dyda[2] = static_cast<float>(amp * ((1.0 - er) * ed / td - double(er) * ed / tr));
  dyda[3] = static_cast<float>(-amp * u * er * ed / (tr * tr));
  dyda[4] = static_cast<float>(amp * u * (1.0 - er) * ed / (td * td));
  dyda[5] = 1;
}

void ModelPowerLaw(float x, const FitParamArray& a, int, float& y, FitParamArray& dyda) {
  const double amp = a[1], x0 = a[2], g = a[3];
  y = 0;
  dyda[1] = dyda[2] = dyda[3] = 0;
  // x0 >= x would put zero or a negative number into the log.
  if (x0 >= x) return;
  const float l = static_cast<float>(std::log(double(x) - x0));
  // g l is the exponent passed to exp, so this guard keeps exp from overflowing.
  if (g * l > 100) return;
  const double e = std::exp(g * l);
  y = static_cast<float>(amp * e);
  dyda[1] = static_cast<float>(e);
  dyda[2] = static_cast<float>(-amp * g * std::exp((g - 1) * l));
  dyda[3] = static_cast<float>(amp * e * l);
}

}  // namespace ovn
