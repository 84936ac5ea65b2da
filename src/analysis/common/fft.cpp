/*
 * Allocates FFTW-aligned arrays and keeps one FFTW plan per transform kind and size in a
 * process-wide map guarded by a mutex. The shared plans run on the caller's arrays through FFTW's
 * new-array execute functions. RealFft looks up its forward and inverse plans once, when it is
 * constructed. ComplexFactors stores a fixed set of complex factors as interleaved double arrays,
 * so the pointwise multiply handles four doubles at a time. That multiply has an AVX2 copy, used
 * when the CPU reports a SIMD level above baseline.
 */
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

// The member definitions live in this file, so only these two element types can be used from other
// files.
template class FftArray<double>;
template class FftArray<Complex>;

namespace {

enum class Kind { RealForward, RealInverse };

// Every plan made so far, by kind and size; plans are never destroyed.
std::mutex planLock;
std::map<std::pair<Kind, int>, fftw_plan>& Plans() {
  // The map is allocated with new and never deleted, so it and its plans outlive every other
  // static object during program exit.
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
  // operator[] inserts a null plan on first lookup, and the reference stays valid because std::map
  // nodes do not move; if planning throws below, the null entry stays and the next call tries
  // again.
  fftw_plan& p = Plans()[{kind, n}];
  if (p) return p;
  // These are scratch arrays only for planning, each of n complex values (2n doubles), enough for
  // n reals or n / 2 + 1 complex values; they are freed on return while the plan is kept.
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

namespace {

// Four doubles: one AVX2 register where the CPU has it, a pair of SSE2
// registers elsewhere (the same operations, the same bits).
typedef double V4d __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void MultiplyPairsBody(const double* in, double* out,
                                                     const double* same, const double* cross,
                                                     size_t n) {
  size_t k = 0;
  // Each pass handles two complex values, four doubles; an odd n leaves one value for the scalar
  // tail loop.
  for (; k + 2 <= n; k += 2) {
    V4d x, a, b;
    std::memcpy(&x, in + 2 * k, sizeof x);
    std::memcpy(&a, same + 2 * k, sizeof a);
    std::memcpy(&b, cross + 2 * k, sizeof b);
    const V4d swapped = __builtin_shufflevector(x, x, 1, 0, 3, 2);
    // With in = (re, im), same = (gr, gr) and cross = (-gi, gi), swapped is (im, re), so r = (re
    // gr - im gi, im gr + re gi), which is the product that Times computes.
    const V4d r = x * a + swapped * b;
    std::memcpy(out + 2 * k, &r, sizeof r);
  }
  for (; k < n; ++k) {
    const double re = in[2 * k], im = in[2 * k + 1];
    out[2 * k] = re * same[2 * k] + im * cross[2 * k];
    out[2 * k + 1] = im * same[2 * k + 1] + re * cross[2 * k + 1];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The body is inlined into a function compiled for AVX2, so the V4d operations become 256-bit
// instructions; it is called only when Wide() holds.
[[gnu::target("avx2")]] void MultiplyPairsAvx2(const double* in, double* out, const double* same,
                                               const double* cross, size_t n) {
  MultiplyPairsBody(in, out, same, cross, n);
}
#endif

bool Wide() {
  // The level is queried once; static initialisation is thread-safe.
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

}  // namespace

// For example, g[k] = 3 + 4i is stored as same = (3, 3) and cross = (-4, 4).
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

}  // namespace ovn
