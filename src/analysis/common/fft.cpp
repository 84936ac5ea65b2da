#include "analysis/common/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/simd.h"

namespace ovn {

template <class T>
FftArray<T>::FftArray(size_t n)
    : p_(static_cast<T*>(fftw_malloc(std::max<size_t>(n, 1) * sizeof(T)))), n_(n) {
  if (!p_) throw std::bad_alloc();
}

template <class T>
void FftArray<T>::Free::operator()(T* p) const {
  fftw_free(p);
}

template class FftArray<double>;
template class FftArray<Complex>;

namespace {

enum class Kind { RealForward, RealInverse, ComplexForward, ComplexInverse };

// Every plan made so far, by kind and size; plans are never destroyed.
std::mutex planLock;
std::map<std::pair<Kind, int>, fftw_plan>& Plans() {
  static auto* plans = new std::map<std::pair<Kind, int>, fftw_plan>;
  return *plans;
}

fftw_complex* AsFftw(Complex* p) {
  return reinterpret_cast<fftw_complex*>(p);
}

// The plan of a kind and size, made on arrays from fftw_malloc (the
// alignment every FftArray has) out of place.
fftw_plan PlanOf(Kind kind, int n) {
  const std::lock_guard<std::mutex> hold(planLock);
  fftw_plan& p = Plans()[{kind, n}];
  if (p) return p;
  FftArray<Complex> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
  double* ra = reinterpret_cast<double*>(a.data());
  double* rb = reinterpret_cast<double*>(b.data());
  const unsigned flags = FFTW_ESTIMATE;
  switch (kind) {
    case Kind::RealForward:
      p = fftw_plan_dft_r2c_1d(n, ra, AsFftw(b.data()), flags);
      break;
    case Kind::RealInverse:
      p = fftw_plan_dft_c2r_1d(n, AsFftw(a.data()), rb, flags);
      break;
    case Kind::ComplexForward:
      p = fftw_plan_dft_1d(n, AsFftw(a.data()), AsFftw(b.data()), FFTW_FORWARD, flags);
      break;
    case Kind::ComplexInverse:
      p = fftw_plan_dft_1d(n, AsFftw(a.data()), AsFftw(b.data()), FFTW_BACKWARD, flags);
      break;
  }
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

RealFft::RealFft(int n)
    : n_(n), forward_(PlanOf(Kind::RealForward, n)), inverse_(PlanOf(Kind::RealInverse, n)) {}

void RealFft::Forward(const double* in, Complex* out) const {
  // The plan is out of place and keeps its input.
  fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), const_cast<double*>(in), AsFftw(out));
}

void RealFft::Inverse(Complex* in, double* out) const {
  fftw_execute_dft_c2r(static_cast<fftw_plan>(inverse_), AsFftw(in), out);
}

ComplexFft::ComplexFft(int n)
    : n_(n), forward_(PlanOf(Kind::ComplexForward, n)), inverse_(PlanOf(Kind::ComplexInverse, n)) {}

void ComplexFft::Forward(const Complex* in, Complex* out) const {
  fftw_execute_dft(static_cast<fftw_plan>(forward_), AsFftw(const_cast<Complex*>(in)), AsFftw(out));
}

void ComplexFft::Inverse(const Complex* in, Complex* out) const {
  fftw_execute_dft(static_cast<fftw_plan>(inverse_), AsFftw(const_cast<Complex*>(in)), AsFftw(out));
}

namespace {

// Four doubles: one AVX2 register where the CPU has it, a pair of SSE2
// registers elsewhere (the same operations, the same bits).
typedef double V4d __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void MultiplyPairsBody(const double* in, double* out,
                                                     const double* same, const double* cross,
                                                     size_t n) {
  size_t k = 0;
  for (; k + 2 <= n; k += 2) {
    V4d x, a, b;
    std::memcpy(&x, in + 2 * k, sizeof x);
    std::memcpy(&a, same + 2 * k, sizeof a);
    std::memcpy(&b, cross + 2 * k, sizeof b);
    const V4d swapped = __builtin_shufflevector(x, x, 1, 0, 3, 2);
    const V4d r = x * a + swapped * b;
    std::memcpy(out + 2 * k, &r, sizeof r);
  }
  for (; k < n; ++k) {
    const double re = in[2 * k], im = in[2 * k + 1];
    out[2 * k] = re * same[2 * k] + im * cross[2 * k];
    out[2 * k + 1] = im * same[2 * k + 1] + re * cross[2 * k + 1];
  }
}

// out (pairs) = pre (pairs) x x (reals), n values.
[[gnu::always_inline]] inline void ScalePairsBody(const double* pre, const double* x, double* out,
                                                  size_t n) {
  for (size_t j = 0; j < n; ++j) {
    out[2 * j] = pre[2 * j] * x[j];
    out[2 * j + 1] = pre[2 * j + 1] * x[j];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void MultiplyPairsAvx2(const double* in, double* out, const double* same,
                                               const double* cross, size_t n) {
  MultiplyPairsBody(in, out, same, cross, n);
}
[[gnu::target("avx2")]] void ScalePairsAvx2(const double* pre, const double* x, double* out,
                                            size_t n) {
  ScalePairsBody(pre, x, out, n);
}
#endif

bool Wide() {
  static const bool wide = BestSimdLevel() != SimdLevel::Baseline;
  return wide;
}

void MultiplyPairs(const double* in, double* out, const double* same, const double* cross,
                   size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (Wide()) return MultiplyPairsAvx2(in, out, same, cross, n);
#endif
  MultiplyPairsBody(in, out, same, cross, n);
}

void ScalePairs(const double* pre, const double* x, double* out, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (Wide()) return ScalePairsAvx2(pre, x, out, n);
#endif
  ScalePairsBody(pre, x, out, n);
}

}  // namespace

ComplexFactors::ComplexFactors(const Complex* g, size_t n) : n_(n), same_(2 * n), cross_(2 * n) {
  for (size_t k = 0; k < n; ++k) {
    same_[2 * k] = same_[2 * k + 1] = g[k].real();
    cross_[2 * k] = -g[k].imag();
    cross_[2 * k + 1] = g[k].imag();
  }
}

void ComplexFactors::Multiply(const Complex* in, Complex* out) const {
  MultiplyPairs(reinterpret_cast<const double*>(in), reinterpret_cast<double*>(out), same_.data(),
                cross_.data(), n_);
}

int FftSize(int want) {
  int best = 0;
  want = std::max(want, 16);
  for (long long a = 1; a < 2LL * want; a *= 2)
    for (long long b = a; b < 2LL * want; b *= 3)
      for (long long c = b; c < 2LL * want; c *= 5)
        if (c >= want && (best == 0 || c < best)) best = static_cast<int>(c);
  return best;
}

Complex UnitPhase(long double cycles) {
  const long double r = cycles - std::floor(cycles + 0.5L);
  const double a = static_cast<double>(-2 * 3.141592653589793238462643383279502884L * r);
  return {std::cos(a), std::sin(a)};
}

ChirpZ::ChirpZ(int n, int m, double first, double step)
    : n_(std::max(n, 1)),
      m_(std::max(m, 1)),
      size_(FftSize(n_ + m_ - 1)),
      first_(first),
      step_(step),
      fft_(size_),
      pre_(2 * static_cast<size_t>(n_)) {
  // j k = (j^2 + k^2 - (k - j)^2) / 2: X_k = post_k sum_j (pre_j x_j)
  // exp(+pi i step (k - j)^2), a convolution done by the transform. The
  // squares are exact integers; their products with `step` are reduced in
  // extended precision, so the phases stay exact for long inputs.
  const long double f = first, s = step;
  for (int j = 0; j < n_; ++j) {
    const long double jj = j;
    const Complex p = UnitPhase(f * jj + s * (jj * jj) / 2);
    pre_[2 * j] = p.real();
    pre_[2 * j + 1] = p.imag();
  }
  std::vector<Complex> post(static_cast<size_t>(m_));
  for (int k = 0; k < m_; ++k) {
    const long double kk = k;
    post[k] = UnitPhase(s * (kk * kk) / 2);
  }
  post_ = ComplexFactors(post.data(), post.size());
  FftArray<Complex> v(static_cast<size_t>(size_)), V(static_cast<size_t>(size_));
  std::fill(v.data(), v.data() + size_, Complex{});
  const double scale = 1.0 / size_;
  for (int d = -(n_ - 1); d < m_; ++d) {
    const long double dd = d;
    v[(d + size_) % size_] = std::conj(UnitPhase(s * (dd * dd) / 2)) * scale;
  }
  fft_.Forward(v.data(), V.data());
  kernel_ = ComplexFactors(V.data(), static_cast<size_t>(size_));
}

void ChirpZ::Transform(const double* x, Complex* out, Scratch& scratch) const {
  if (scratch.a.size() < static_cast<size_t>(size_)) {
    scratch.a = FftArray<Complex>(static_cast<size_t>(size_));
    scratch.b = FftArray<Complex>(static_cast<size_t>(size_));
  }
  Complex* a = scratch.a.data();
  Complex* b = scratch.b.data();
  ScalePairs(pre_.data(), x, reinterpret_cast<double*>(a), static_cast<size_t>(n_));
  std::fill(a + n_, a + size_, Complex{});
  fft_.Forward(a, b);
  kernel_.Multiply(b, b);
  fft_.Inverse(b, a);
  post_.Multiply(a, out);
}

std::shared_ptr<const ChirpZ> ChirpZ::Get(int n, int m, double first, double step) {
  // The last few transforms asked for: a plate's wells share one window and
  // grid, and a sliding update asks for a few short ones.
  constexpr size_t kKept = 8;
  static std::mutex lock;
  static auto* kept = new std::vector<std::shared_ptr<const ChirpZ>>;
  {
    const std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < kept->size(); ++i) {
      const auto& c = (*kept)[i];
      if (c->n_ == n && c->m_ == m && c->first_ == first && c->step_ == step) {
        std::shared_ptr<const ChirpZ> hit = c;
        std::rotate(kept->begin(), kept->begin() + static_cast<std::ptrdiff_t>(i),
                    kept->begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return hit;
      }
    }
  }
  auto made = std::make_shared<const ChirpZ>(n, m, first, step);
  const std::lock_guard<std::mutex> hold(lock);
  kept->insert(kept->begin(), made);
  if (kept->size() > kKept) kept->pop_back();
  return made;
}

}  // namespace ovn
