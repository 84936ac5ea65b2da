// Fast Fourier transforms in double precision (Debian's FFTW 3), for long
// convolutions (the mEPSC FIR filter).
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

}  // namespace ovn
