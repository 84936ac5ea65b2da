#include "analysis/spt/spt_sdf.h"

#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// GCC 12 takes the deliberately undefined source of some AVX-512
// conversions for an uninitialised variable (clang has no such warning).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

#include "analysis/spt/spt_store.h"
#include "foundation/tables.h"
#include "foundation/to_int.h"

namespace ovn {

SDFRule CurrentSDFRule() {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  return SDFRule{s.SDFType, s.SDFWidth, s.SDFDt};
}

int32_t SDFBinsFor(double duration, const SDFRule& rule, int32_t capacity) {
  const double a = static_cast<float>(rule.dtMs / 1000.0);
  if (!(duration > 0) || !(a > 0)) return 0;
  const double n = std::floor(duration / a + 0.5);
  return ClampToInt32(n, 0, capacity, 0);
}

namespace {

// Bins first .. last of one spike at s, one at a time.
inline void AddSpikeScalar(double s, double a, double reach, const double* weight, int32_t first,
                           int32_t last, float* sdf) {
  for (int32_t j = first; j <= last; ++j) {
    // floor by truncation and a correction for negative values: exact, and
    // without a call per bin.
    const double x = std::clamp((j * a - s) * 200 / reach + 0.5, -1e6, 1e6);
    int h = static_cast<int>(x);
    h -= x < h;
    const int k = std::clamp(h, -200, 200) + 200;
    sdf[j] = static_cast<float>(sdf[j] + weight[k]);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same bins a vector at a time: the same double operations per bin (the
// floor of a value within +-1e6 is the corrected truncation above), and
// the bins of one spike are independent of each other.
[[gnu::target("avx512f,avx512dq")]] void AddSpikeAvx512(double s, double a, double reach,
                                                        const double* weight, int32_t first,
                                                        int32_t last, float* sdf) {
  const __m512d av = _mm512_set1_pd(a), sv = _mm512_set1_pd(s), rv = _mm512_set1_pd(reach);
  const __m512d c200 = _mm512_set1_pd(200), half = _mm512_set1_pd(0.5);
  const __m512d lo = _mm512_set1_pd(-1e6), hi = _mm512_set1_pd(1e6);
  const __m256i klo = _mm256_set1_epi32(-200), khi = _mm256_set1_epi32(200);
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int32_t j = first;
  for (; j + 7 <= last; j += 8) {
    const __m512d jv = _mm512_cvtepi32_pd(_mm256_add_epi32(_mm256_set1_epi32(j), step));
    __m512d x = _mm512_div_pd(_mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(jv, av), sv), c200), rv);
    x = _mm512_min_pd(_mm512_max_pd(_mm512_add_pd(x, half), lo), hi);
    const __m256i h = _mm512_cvttpd_epi32(_mm512_roundscale_pd(x, _MM_FROUND_TO_NEG_INF));
    const __m256i k = _mm256_add_epi32(_mm256_min_epi32(_mm256_max_epi32(h, klo), khi), khi);
    const __m512d w = _mm512_i32gather_pd(k, weight, 8);
    const __m512d y = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(sdf + j)), w);
    _mm256_storeu_ps(sdf + j, _mm512_cvtpd_ps(y));
  }
  AddSpikeScalar(s, a, reach, weight, j, last, sdf);
}

[[gnu::target("avx2")]] void AddSpikeAvx2(double s, double a, double reach, const double* weight,
                                          int32_t first, int32_t last, float* sdf) {
  const __m256d av = _mm256_set1_pd(a), sv = _mm256_set1_pd(s), rv = _mm256_set1_pd(reach);
  const __m256d c200 = _mm256_set1_pd(200), half = _mm256_set1_pd(0.5);
  const __m256d lo = _mm256_set1_pd(-1e6), hi = _mm256_set1_pd(1e6);
  const __m128i klo = _mm_set1_epi32(-200), khi = _mm_set1_epi32(200);
  const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
  int32_t j = first;
  for (; j + 3 <= last; j += 4) {
    const __m256d jv = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(j), step));
    __m256d x = _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(jv, av), sv), c200), rv);
    x = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(x, half), lo), hi);
    const __m128i h = _mm256_cvttpd_epi32(_mm256_round_pd(x, _MM_FROUND_TO_NEG_INF));
    const __m128i k = _mm_add_epi32(_mm_min_epi32(_mm_max_epi32(h, klo), khi), khi);
    const __m256d w = _mm256_i32gather_pd(weight, k, 8);
    const __m256d y = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(sdf + j)), w);
    _mm_storeu_ps(sdf + j, _mm256_cvtpd_ps(y));
  }
  AddSpikeScalar(s, a, reach, weight, j, last, sdf);
}
#endif

}  // namespace

float SpikeDensityAt(SimdLevel level, const float* t, int32_t n, int32_t bins, const SDFRule& rule,
                     float* sdf) {
  if (bins <= 0) return 0;
  std::fill(sdf, sdf + bins, 0.0f);
  const int row = std::clamp(rule.kernel, 1, kKernelRows);
  const double a = static_cast<float>(rule.dtMs / 1000.0);
  const double reach = static_cast<float>(rule.width / 2.0 * 1.6666666666666667);
  if (!(a > 0) || !(reach > 0)) return 0;
  // The weight of each kernel entry, K x 2 / width, as the sum adds it.
  double weight[kKernelLength];
  for (int i = 0; i < kKernelLength; ++i)
    weight[i] = static_cast<double>(tables.KernelTable[row][i]) * 2 / rule.width;
  if (!SimdLevelAvailable(level)) level = SimdLevel::Baseline;
  for (int32_t i = 0; i < n; ++i) {
    const double s = t[i];
    if (!std::isfinite(s)) continue;
    const double lo = std::floor((s - reach) / a);
    const double hi = std::floor((s + reach) / a) + 1;
    if (!(hi >= 0 && lo <= bins - 1)) continue;  // outside the bins, or NaN
    const int32_t first = ClampToInt32(lo, 0, bins - 1, 0);
    const int32_t last = ClampToInt32(hi, 0, bins - 1, 0);
#if defined(__x86_64__) && defined(__GNUC__)
    if (level == SimdLevel::Avx512) {
      AddSpikeAvx512(s, a, reach, weight, first, last, sdf);
      continue;
    }
    if (level == SimdLevel::Avx2) {
      AddSpikeAvx2(s, a, reach, weight, first, last, sdf);
      continue;
    }
#endif
    AddSpikeScalar(s, a, reach, weight, first, last, sdf);
  }
  float mx = 0;
  for (int32_t j = 0; j < bins; ++j) mx = std::max(mx, sdf[j]);
  return mx;
}

float SpikeDensity(const float* t, int32_t n, int32_t bins, const SDFRule& rule, float* sdf) {
  return SpikeDensityAt(BestSimdLevel(), t, n, bins, rule, sdf);
}

void CalcSDF() {
  const SDFRule rule = CurrentSDFRule();
  // No bin after the spikes the store holds: none would be a silence.
  const int32_t bins = SDFBinsFor(SpTCoveredDuration(), rule, kSDFMaxBins);
  spt.SDFBinCount = bins;
  const int32_t n = std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
  spt.SDFMax = SpikeDensity(ev.SpikeTimes, n, bins, rule, ev.SDFTrace);
  ++spt.SDFGeneration;
}

}  // namespace ovn
