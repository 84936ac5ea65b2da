// The SDF spectrum sums as the rule states them, frequency by frequency and
// bin by bin: f_i = i x f32(f32(2 / width) / count) + 0.01 Hz, t_j = j x
// dt / 1000 s, each phase 2 pi f_i t_j evaluated in extended precision. The
// reference that the program's sums (chirp-z transform or rotations) must
// agree with within 1e-9 of the largest amplitude, and the baseline of the
// spectrum benchmark. Slow: one sine and cosine per bin and frequency.
#pragma once

#include <cmath>
#include <cstdint>

namespace ovn::testing {

// re/im (count each) += the sums over bins from .. to - 1 of sdf less mean
// (as float32), times sign; im gets the negative sine sums when negSine.
inline void DirectSpectrumSums(float widthS, float dtMs, int count, const float* sdf, int32_t from,
                               int32_t to, float mean, int sign, bool negSine, double* re,
                               double* im) {
  const float maxFreq = static_cast<float>(2.0 / widthS);
  const float step = static_cast<float>(static_cast<double>(maxFreq) / count);
  const long double twoPi = 6.283185307179586476925286766559005768L;
  for (int i = 0; i < count; ++i) {
    const long double f = static_cast<long double>(i) * step + static_cast<long double>(0.01f);
    long double r = 0, m = 0;
    for (int32_t j = from; j < to; ++j) {
      const long double cycles = f * (static_cast<long double>(j) * dtMs / 1000);
      const long double a = twoPi * (cycles - std::floor(cycles));
      const long double x = static_cast<float>(static_cast<double>(sdf[j]) - mean);
      r += std::cos(a) * x;
      m += std::sin(a) * x;
    }
    re[i] += sign * static_cast<double>(r);
    im[i] += sign * static_cast<double>(negSine ? -m : m);
  }
}

}  // namespace ovn::testing
