// Fast Fourier transforms in double precision (Debian's FFTW 3), for long
// convolutions (the mEPSC FIR filter) and spectra over many frequencies
// (the chirp-z transform of the SDF spectra).
//
// Plans are made once per transform size and kept until the program ends.
// FFTW's planner is not thread-safe, so plans are made under one lock here;
// executing a plan is, and every thread executes the shared plans on arrays
// of its own (FFTW's new-array execute functions). Plans are made with
// FFTW_ESTIMATE: the same plan, and so the same bits, in every run and on
// every thread. Arrays handed to a transform must come from FftArray (the
// alignment the plans were made for); the transforms are out of place.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace ovn {

using Complex = std::complex<double>;

// An array of n values aligned for FFTW, uninitialised.
template <class T>
class FftArray {
 public:
  FftArray() = default;
  explicit FftArray(size_t n);
  T* data() const { return p_.get(); }
  T& operator[](size_t i) const { return p_.get()[i]; }
  size_t size() const { return n_; }

 private:
  struct Free {
    void operator()(T* p) const;
  };
  std::unique_ptr<T, Free> p_;
  size_t n_ = 0;
};

// The real transform of size n: Forward takes n reals to n / 2 + 1 complex
// values (input kept), Inverse the n / 2 + 1 complex values back to n reals,
// unnormalised (n x the original; its input is overwritten).
class RealFft {
 public:
  explicit RealFft(int n);  // any thread
  int size() const { return n_; }
  void Forward(const double* in, Complex* out) const;
  void Inverse(Complex* in, double* out) const;

 private:
  int n_;
  void* forward_;
  void* inverse_;
};

// The complex transform of size n: Forward with exp(-2 pi i jk / n), Inverse
// with exp(+2 pi i jk / n), unnormalised; input kept.
class ComplexFft {
 public:
  explicit ComplexFft(int n);  // any thread
  int size() const { return n_; }
  void Forward(const Complex* in, Complex* out) const;
  void Inverse(const Complex* in, Complex* out) const;

 private:
  int n_;
  void* forward_;
  void* inverse_;
};

// The product a b without the checks of std::complex for infinite parts
// (the values here are finite).
inline Complex Times(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// A fixed complex factor per element, kept as (re, re) and (-im, im) pairs
// so that pointwise products run on whole vectors: the products a b of
// Times, bit for bit.
class ComplexFactors {
 public:
  ComplexFactors() = default;
  ComplexFactors(const Complex* g, size_t n);
  size_t size() const { return n_; }
  // out[k] = in[k] g[k] for k < size() (in and out may be the same).
  void Multiply(const Complex* in, Complex* out) const;

 private:
  size_t n_ = 0;
  FftArray<double> same_, cross_;
};

// The smallest n >= want of the form 2^a 3^b 5^c (sizes FFTW transforms
// fastest), at least 16.
int FftSize(int want);

// The chirp-z transform (Bluestein's algorithm) of n real values at m
// frequencies spaced evenly on the unit circle:
//   X_k = sum over j = 0 .. n - 1 of x_j exp(-2 pi i (first + k step) j),
// k = 0 .. m - 1, with `first` and `step` in cycles per sample. Costs two
// complex transforms of FftSize(n + m - 1) instead of n x m terms. Agrees
// with the direct sum to about 1e-13 of the largest |X_k| (the chirp phases
// are reduced in extended precision). Immutable once made: any thread may
// call Transform, each with a ChirpZScratch of its own.
class ChirpZ {
 public:
  ChirpZ(int n, int m, double first, double step);
  int inputs() const { return n_; }
  int outputs() const { return m_; }
  double first() const { return first_; }
  double step() const { return step_; }

  struct Scratch {
    FftArray<Complex> a, b;
  };
  void Transform(const double* x, Complex* out, Scratch& scratch) const;

  // A shared transform for these arguments from a small cache (any thread).
  static std::shared_ptr<const ChirpZ> Get(int n, int m, double first, double step);

 private:
  int n_, m_, size_;
  double first_, step_;
  ComplexFft fft_;
  FftArray<double> pre_;   // n pairs (re, im): exp(-2 pi i (first j + step j^2 / 2))
  ComplexFactors kernel_;  // size: transform of exp(+pi i step d^2) / size
  ComplexFactors post_;    // m: exp(-pi i step k^2)
};

// exp(-2 pi i cycles) with `cycles` reduced to [-0.5, 0.5) first, in
// extended precision.
Complex UnitPhase(long double cycles);

}  // namespace ovn
