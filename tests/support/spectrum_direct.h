// The SDF spectrum sums exactly as the rule states them, frequency by
// frequency and bin by bin, with the table index floor(q_i x j) mod 1024
// taken in floating point: the reference that the fast sums must equal bit
// for bit, and the baseline of the spectrum benchmark.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/tables.h"

namespace ovn::testing {

// re/im (1,024 each) += the sums over bins from .. to - 1 of sdf less mean,
// with the negative sine sums when negSine.
inline void DirectSpectrumSums(float widthS, float dtMs, const float* sdf, int32_t from, int32_t to,
                               float mean, bool negSine, float* re, float* im) {
  const float maxFreq = static_cast<float>(2.0 / widthS);
  const float step = static_cast<float>(static_cast<double>(maxFreq) / 1024);
  for (int i = 0; i < 1024; ++i) {
    const float f = static_cast<float>(i * static_cast<double>(step) + 0.01f);
    const float q = static_cast<float>(static_cast<double>(f) * 1.024 * dtMs);
    float r = re[i], m = im[i];
    for (int32_t j = from; j < to; ++j) {
      const int k = static_cast<int>(std::fmod(std::floor(static_cast<double>(q) * j), 1024.0));
      const double x = static_cast<float>(static_cast<double>(sdf[j]) - mean);
      r = static_cast<float>(r + tables.CosTable[k] * x);
      m = static_cast<float>(negSine ? m - tables.SinTable[k] * x : m + tables.SinTable[k] * x);
    }
    re[i] = r;
    im[i] = m;
  }
}

}  // namespace ovn::testing
