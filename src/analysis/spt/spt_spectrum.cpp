#include "analysis/spt/spt_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// GCC 12 takes the deliberately undefined source of some AVX-512
// conversions for an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "analysis/spt/spt_store.h"
#include "foundation/tables.h"
#include "foundation/to_int.h"

namespace ovn {

namespace {

constexpr int kFixedBits = 30;                            // fraction bits of a table step
constexpr uint64_t kPhaseMask = (uint64_t{1} << 40) - 1;  // 1024 table steps

// q_i = f32(f_i x 1.024 x dt): table steps per bin of frequency i.
float TableStep(const SpectrumGrid& g, int i, float dtMs) {
  const float f = static_cast<float>(i * static_cast<double>(g.freqStep) + g.minFreq);
  return static_cast<float>(static_cast<double>(f) * 1.024 * dtMs);
}

}  // namespace

void MakeSpectrumGrid(float widthS, float dtMs, SpectrumGrid& grid, int count) {
  grid.count = std::clamp(count, 1, kSpectrumFreqs);
  grid.maxFreq = static_cast<float>(2.0 / widthS);
  grid.minFreq = 0.01f;
  grid.freqStep = static_cast<float>(static_cast<double>(grid.maxFreq) / grid.count);
  // Every q_i of settings in range is at least 0.01 x 1.024 x 1 > 2^-7, so its
  // 24-bit mantissa is exact in 30 fraction bits: floor(q_i x j) mod 1024 is
  // then exactly the integer (q_i x 2^30 x j mod 2^40) >> 30.
  for (int i = 0; i < grid.count; ++i) {
    const double q = TableStep(grid, i, dtMs);
    const double fixed = std::ldexp(q, kFixedBits);
    grid.stepFixed[i] = static_cast<uint64_t>(std::fmod(fixed, std::ldexp(1.0, 40)));
  }
}

namespace {

// Bin j less the mean, with the sign, as the sums add it.
inline double BinValue(const float* sdf, int32_t j, float mean, int sign) {
  return static_cast<float>(static_cast<double>(sdf[j]) - mean) * double(sign);
}

// Frequencies first .. last - 1, bin after bin; each frequency's sums are
// formed exactly as in the vector variants.
void SumsScalar(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to, float mean,
                int sign, double imSign, int first, int last, float* re, float* im) {
  const float* cosT = tables.CosTable;
  const float* sinT = tables.SinTable;
  uint64_t phase[kSpectrumFreqs];
  for (int i = first; i < last; ++i)
    phase[i] = (grid.stepFixed[i] * static_cast<uint64_t>(from)) & kPhaseMask;
  for (int32_t j = from; j < to; ++j) {
    const double x = BinValue(sdf, j, mean, sign);
    const double xi = x * imSign;
    for (int i = first; i < last; ++i) {
      const uint32_t k = static_cast<uint32_t>(phase[i] >> kFixedBits);
      re[i] = static_cast<float>(re[i] + cosT[k] * x);
      im[i] = static_cast<float>(im[i] + sinT[k] * xi);
      phase[i] = (phase[i] + grid.stepFixed[i]) & kPhaseMask;
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// B vectors of frequencies at a time, all bins with the sums in registers:
// the double product of the table entry and the bin value (exact), the
// double sum with the float held sum, rounded to float, per bin and
// frequency as above.
template <int B>
[[gnu::target("avx512f,avx512dq"), gnu::always_inline]] inline int SumsAvx512(
    const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to, float mean, int sign,
    double imSign, int first, int last, float* re, float* im) {
  const float* cosT = tables.CosTable;
  const float* sinT = tables.SinTable;
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kPhaseMask));
  const __m512i from64 = _mm512_set1_epi64(from);
  int i = first;
  for (; i + 8 * B <= last; i += 8 * B) {
    __m512i phase[B], step[B];
    __m512d r[B], m[B];
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) {
      step[b] = _mm512_loadu_si512(grid.stepFixed + i + 8 * b);
      phase[b] = _mm512_and_si512(_mm512_mullo_epi64(step[b], from64), mask);
      r[b] = _mm512_cvtps_pd(_mm256_loadu_ps(re + i + 8 * b));
      m[b] = _mm512_cvtps_pd(_mm256_loadu_ps(im + i + 8 * b));
    }
    for (int32_t j = from; j < to; ++j) {
      const double xs = BinValue(sdf, j, mean, sign);
      const __m512d x = _mm512_set1_pd(xs);
      const __m512d xi = _mm512_set1_pd(xs * imSign);
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b) {
        const __m512i k = _mm512_srli_epi64(phase[b], kFixedBits);
        const __m512d c = _mm512_cvtps_pd(_mm512_i64gather_ps(k, cosT, 4));
        const __m512d s = _mm512_cvtps_pd(_mm512_i64gather_ps(k, sinT, 4));
        r[b] = _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_add_pd(r[b], _mm512_mul_pd(c, x))));
        m[b] = _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_add_pd(m[b], _mm512_mul_pd(s, xi))));
        phase[b] = _mm512_and_si512(_mm512_add_epi64(phase[b], step[b]), mask);
      }
    }
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) {
      _mm256_storeu_ps(re + i + 8 * b, _mm512_cvtpd_ps(r[b]));
      _mm256_storeu_ps(im + i + 8 * b, _mm512_cvtpd_ps(m[b]));
    }
  }
  return i;
}

[[gnu::target("avx512f,avx512dq")]] void SpectrumSumsAvx512(const SpectrumGrid& grid,
                                                            const float* sdf, int32_t from,
                                                            int32_t to, float mean, int sign,
                                                            double imSign, int freqs, float* re,
                                                            float* im) {
  int i = SumsAvx512<4>(grid, sdf, from, to, mean, sign, imSign, 0, freqs, re, im);
  i = SumsAvx512<1>(grid, sdf, from, to, mean, sign, imSign, i, freqs, re, im);
  SumsScalar(grid, sdf, from, to, mean, sign, imSign, i, freqs, re, im);
}

template <int B>
[[gnu::target("avx2"), gnu::always_inline]] inline int SumsAvx2(const SpectrumGrid& grid,
                                                                const float* sdf, int32_t from,
                                                                int32_t to, float mean, int sign,
                                                                double imSign, int first, int last,
                                                                float* re, float* im) {
  const float* cosT = tables.CosTable;
  const float* sinT = tables.SinTable;
  const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(kPhaseMask));
  int i = first;
  for (; i + 4 * B <= last; i += 4 * B) {
    __m256i phase[B], step[B];
    __m256d r[B], m[B];
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) {
      uint64_t p[4];
      for (int l = 0; l < 4; ++l)
        p[l] = (grid.stepFixed[i + 4 * b + l] * static_cast<uint64_t>(from)) & kPhaseMask;
      phase[b] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      step[b] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid.stepFixed + i + 4 * b));
      r[b] = _mm256_cvtps_pd(_mm_loadu_ps(re + i + 4 * b));
      m[b] = _mm256_cvtps_pd(_mm_loadu_ps(im + i + 4 * b));
    }
    for (int32_t j = from; j < to; ++j) {
      const double xs = BinValue(sdf, j, mean, sign);
      const __m256d x = _mm256_set1_pd(xs);
      const __m256d xi = _mm256_set1_pd(xs * imSign);
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b) {
        const __m256i k = _mm256_srli_epi64(phase[b], kFixedBits);
        const __m256d c = _mm256_cvtps_pd(_mm256_i64gather_ps(cosT, k, 4));
        const __m256d s = _mm256_cvtps_pd(_mm256_i64gather_ps(sinT, k, 4));
        r[b] = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(r[b], _mm256_mul_pd(c, x))));
        m[b] = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(m[b], _mm256_mul_pd(s, xi))));
        phase[b] = _mm256_and_si256(_mm256_add_epi64(phase[b], step[b]), mask);
      }
    }
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) {
      _mm_storeu_ps(re + i + 4 * b, _mm256_cvtpd_ps(r[b]));
      _mm_storeu_ps(im + i + 4 * b, _mm256_cvtpd_ps(m[b]));
    }
  }
  return i;
}

[[gnu::target("avx2")]] void SpectrumSumsAvx2(const SpectrumGrid& grid, const float* sdf,
                                              int32_t from, int32_t to, float mean, int sign,
                                              double imSign, int freqs, float* re, float* im) {
  int i = SumsAvx2<3>(grid, sdf, from, to, mean, sign, imSign, 0, freqs, re, im);
  i = SumsAvx2<1>(grid, sdf, from, to, mean, sign, imSign, i, freqs, re, im);
  SumsScalar(grid, sdf, from, to, mean, sign, imSign, i, freqs, re, im);
}

// Several trains over the same bins share the table lookups: bins are taken
// in tiles of kTile; for each block of B vectors of frequencies the table
// entries of the tile are gathered once (as doubles) and every train's sums
// then run through the tile in registers, bin by bin as above.
constexpr int32_t kTile = 64;

// The bin values of every train for bins j0 .. j0 + n - 1 (and the values
// the sine sums take), vectors of bins at a time with the conversions of
// BinValue.
[[gnu::target("avx512f,avx512dq")]] void TileValuesAvx512(const SpectrumTrain* trains, int count,
                                                          int32_t j0, int32_t n, int sign,
                                                          double imSign, double* xs, double* xis) {
  const __m512d sg = _mm512_set1_pd(double(sign)), is = _mm512_set1_pd(imSign);
  for (int t = 0; t < count; ++t) {
    const float* sdf = trains[t].sdf + j0;
    const __m512d mean = _mm512_set1_pd(trains[t].mean);
    double* x = xs + t * kTile;
    double* xi = xis + t * kTile;
    int32_t q = 0;
    for (; q + 8 <= n; q += 8) {
      const __m512d d = _mm512_sub_pd(_mm512_cvtps_pd(_mm256_loadu_ps(sdf + q)), mean);
      const __m512d v = _mm512_mul_pd(_mm512_cvtps_pd(_mm512_cvtpd_ps(d)), sg);
      _mm512_storeu_pd(x + q, v);
      _mm512_storeu_pd(xi + q, _mm512_mul_pd(v, is));
    }
    for (; q < n; ++q) {
      x[q] = BinValue(trains[t].sdf, j0 + q, trains[t].mean, sign);
      xi[q] = x[q] * imSign;
    }
  }
}

[[gnu::target("avx2")]] void TileValuesAvx2(const SpectrumTrain* trains, int count, int32_t j0,
                                            int32_t n, int sign, double imSign, double* xs,
                                            double* xis) {
  const __m256d sg = _mm256_set1_pd(double(sign)), is = _mm256_set1_pd(imSign);
  for (int t = 0; t < count; ++t) {
    const float* sdf = trains[t].sdf + j0;
    const __m256d mean = _mm256_set1_pd(trains[t].mean);
    double* x = xs + t * kTile;
    double* xi = xis + t * kTile;
    int32_t q = 0;
    for (; q + 4 <= n; q += 4) {
      const __m256d d = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(sdf + q)), mean);
      const __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(d)), sg);
      _mm256_storeu_pd(x + q, v);
      _mm256_storeu_pd(xi + q, _mm256_mul_pd(v, is));
    }
    for (; q < n; ++q) {
      x[q] = BinValue(trains[t].sdf, j0 + q, trains[t].mean, sign);
      xi[q] = x[q] * imSign;
    }
  }
}

template <int B>
[[gnu::target("avx512f,avx512dq")]] void TrainsAvx512(const SpectrumGrid& grid,
                                                      const SpectrumTrain* trains, int count,
                                                      int32_t from, int32_t to, int sign,
                                                      double imSign, int first, int last,
                                                      double* xs, double* xis) {
  const float* cosT = tables.CosTable;
  const float* sinT = tables.SinTable;
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kPhaseMask));
  const __m512i from64 = _mm512_set1_epi64(from);
  alignas(64) uint64_t phase[kSpectrumFreqs];
  for (int i = first; i + 8 * B <= last; i += 8 * B)
    for (int b = 0; b < B; ++b)
      _mm512_storeu_si512(
          phase + i + 8 * b,
          _mm512_and_si512(
              _mm512_mullo_epi64(_mm512_loadu_si512(grid.stepFixed + i + 8 * b), from64), mask));
  alignas(64) double ct[kTile][B][8], st[kTile][B][8];
  for (int32_t j0 = from; j0 < to; j0 += kTile) {
    const int32_t n = std::min(kTile, to - j0);
    TileValuesAvx512(trains, count, j0, n, sign, imSign, xs, xis);
    for (int i = first; i + 8 * B <= last; i += 8 * B) {
      __m512i ph[B], step[B];
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b) {
        ph[b] = _mm512_loadu_si512(phase + i + 8 * b);
        step[b] = _mm512_loadu_si512(grid.stepFixed + i + 8 * b);
      }
      for (int32_t q = 0; q < n; ++q) {
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
          const __m512i k = _mm512_srli_epi64(ph[b], kFixedBits);
          _mm512_store_pd(ct[q][b], _mm512_cvtps_pd(_mm512_i64gather_ps(k, cosT, 4)));
          _mm512_store_pd(st[q][b], _mm512_cvtps_pd(_mm512_i64gather_ps(k, sinT, 4)));
          ph[b] = _mm512_and_si512(_mm512_add_epi64(ph[b], step[b]), mask);
        }
      }
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b) _mm512_storeu_si512(phase + i + 8 * b, ph[b]);
      for (int t = 0; t < count; ++t) {
        float* re = trains[t].re + i;
        float* im = trains[t].im + i;
        __m512d r[B], m[B];
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
          r[b] = _mm512_cvtps_pd(_mm256_loadu_ps(re + 8 * b));
          m[b] = _mm512_cvtps_pd(_mm256_loadu_ps(im + 8 * b));
        }
        const double* x = xs + t * kTile;
        const double* xi = xis + t * kTile;
        for (int32_t q = 0; q < n; ++q) {
          const __m512d xv = _mm512_set1_pd(x[q]);
          const __m512d xiv = _mm512_set1_pd(xi[q]);
#pragma GCC unroll 8
          for (int b = 0; b < B; ++b) {
            r[b] = _mm512_cvtps_pd(
                _mm512_cvtpd_ps(_mm512_add_pd(r[b], _mm512_mul_pd(_mm512_load_pd(ct[q][b]), xv))));
            m[b] = _mm512_cvtps_pd(
                _mm512_cvtpd_ps(_mm512_add_pd(m[b], _mm512_mul_pd(_mm512_load_pd(st[q][b]), xiv))));
          }
        }
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
          _mm256_storeu_ps(re + 8 * b, _mm512_cvtpd_ps(r[b]));
          _mm256_storeu_ps(im + 8 * b, _mm512_cvtpd_ps(m[b]));
        }
      }
    }
  }
}

template <int B>
[[gnu::target("avx2")]] void TrainsAvx2(const SpectrumGrid& grid, const SpectrumTrain* trains,
                                        int count, int32_t from, int32_t to, int sign,
                                        double imSign, int first, int last, double* xs,
                                        double* xis) {
  const float* cosT = tables.CosTable;
  const float* sinT = tables.SinTable;
  const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(kPhaseMask));
  alignas(32) uint64_t phase[kSpectrumFreqs];
  for (int i = first; i < last; ++i)
    phase[i] = (grid.stepFixed[i] * static_cast<uint64_t>(from)) & kPhaseMask;
  alignas(32) double ct[kTile][B][4], st[kTile][B][4];
  for (int32_t j0 = from; j0 < to; j0 += kTile) {
    const int32_t n = std::min(kTile, to - j0);
    TileValuesAvx2(trains, count, j0, n, sign, imSign, xs, xis);
    for (int i = first; i + 4 * B <= last; i += 4 * B) {
      __m256i ph[B], step[B];
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b) {
        ph[b] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(phase + i + 4 * b));
        step[b] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid.stepFixed + i + 4 * b));
      }
      for (int32_t q = 0; q < n; ++q) {
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
          const __m256i k = _mm256_srli_epi64(ph[b], kFixedBits);
          _mm256_store_pd(ct[q][b], _mm256_cvtps_pd(_mm256_i64gather_ps(cosT, k, 4)));
          _mm256_store_pd(st[q][b], _mm256_cvtps_pd(_mm256_i64gather_ps(sinT, k, 4)));
          ph[b] = _mm256_and_si256(_mm256_add_epi64(ph[b], step[b]), mask);
        }
      }
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(phase + i + 4 * b), ph[b]);
      for (int t = 0; t < count; ++t) {
        float* re = trains[t].re + i;
        float* im = trains[t].im + i;
        __m256d r[B], m[B];
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
          r[b] = _mm256_cvtps_pd(_mm_loadu_ps(re + 4 * b));
          m[b] = _mm256_cvtps_pd(_mm_loadu_ps(im + 4 * b));
        }
        const double* x = xs + t * kTile;
        const double* xi = xis + t * kTile;
        for (int32_t q = 0; q < n; ++q) {
          const __m256d xv = _mm256_set1_pd(x[q]);
          const __m256d xiv = _mm256_set1_pd(xi[q]);
#pragma GCC unroll 8
          for (int b = 0; b < B; ++b) {
            r[b] = _mm256_cvtps_pd(
                _mm256_cvtpd_ps(_mm256_add_pd(r[b], _mm256_mul_pd(_mm256_load_pd(ct[q][b]), xv))));
            m[b] = _mm256_cvtps_pd(
                _mm256_cvtpd_ps(_mm256_add_pd(m[b], _mm256_mul_pd(_mm256_load_pd(st[q][b]), xiv))));
          }
        }
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
          _mm_storeu_ps(re + 4 * b, _mm256_cvtpd_ps(r[b]));
          _mm_storeu_ps(im + 4 * b, _mm256_cvtpd_ps(m[b]));
        }
      }
    }
  }
}
#endif

}  // namespace

void SpectrumSumsAt(SimdLevel level, const SpectrumGrid& grid, const float* sdf, int32_t from,
                    int32_t to, float mean, int sign, bool negSine, float* re, float* im) {
  if (to <= from) return;
  const double imSign = negSine ? -1.0 : 1.0;
  const int freqs = std::clamp(grid.count, 0, kSpectrumFreqs);
  if (!SimdLevelAvailable(level)) level = SimdLevel::Baseline;
  switch (level) {
#if defined(__x86_64__) && defined(__GNUC__)
    case SimdLevel::Avx512:
      SpectrumSumsAvx512(grid, sdf, from, to, mean, sign, imSign, freqs, re, im);
      return;
    case SimdLevel::Avx2:
      SpectrumSumsAvx2(grid, sdf, from, to, mean, sign, imSign, freqs, re, im);
      return;
#endif
    default:
      SumsScalar(grid, sdf, from, to, mean, sign, imSign, 0, freqs, re, im);
  }
}

void SpectrumSumsOfTrains(SimdLevel level, const SpectrumGrid& grid, const SpectrumTrain* trains,
                          int count, int32_t from, int32_t to, int sign, bool negSine,
                          int firstFreq, int lastFreq) {
  const int freqs = std::clamp(grid.count, 0, kSpectrumFreqs);
  firstFreq = std::clamp(firstFreq, 0, freqs);
  lastFreq = std::clamp(lastFreq, firstFreq, freqs);
  if (to <= from || count <= 0 || lastFreq == firstFreq) return;
  const double imSign = negSine ? -1.0 : 1.0;
  if (!SimdLevelAvailable(level)) level = SimdLevel::Baseline;
  int i = firstFreq;
#if defined(__x86_64__) && defined(__GNUC__)
  if (level != SimdLevel::Baseline) {
    std::vector<double> values(2 * static_cast<size_t>(count) * kTile);
    double* xs = values.data();
    double* xis = xs + static_cast<size_t>(count) * kTile;
    const int lanes = level == SimdLevel::Avx512 ? 8 : 4;
    const int wide = firstFreq + (lastFreq - firstFreq) / (4 * lanes) * (4 * lanes);
    const int narrow = wide + (lastFreq - wide) / lanes * lanes;
    // The vectors left after the blocks of 4 in one block of 1 to 3, so that
    // enough sums are in flight.
    const int rest = (narrow - wide) / lanes;
    if (level == SimdLevel::Avx512) {
      TrainsAvx512<4>(grid, trains, count, from, to, sign, imSign, i, wide, xs, xis);
      if (rest == 3)
        TrainsAvx512<3>(grid, trains, count, from, to, sign, imSign, wide, narrow, xs, xis);
      if (rest == 2)
        TrainsAvx512<2>(grid, trains, count, from, to, sign, imSign, wide, narrow, xs, xis);
      if (rest == 1)
        TrainsAvx512<1>(grid, trains, count, from, to, sign, imSign, wide, narrow, xs, xis);
    } else {
      TrainsAvx2<4>(grid, trains, count, from, to, sign, imSign, i, wide, xs, xis);
      if (rest == 3)
        TrainsAvx2<3>(grid, trains, count, from, to, sign, imSign, wide, narrow, xs, xis);
      if (rest == 2)
        TrainsAvx2<2>(grid, trains, count, from, to, sign, imSign, wide, narrow, xs, xis);
      if (rest == 1)
        TrainsAvx2<1>(grid, trains, count, from, to, sign, imSign, wide, narrow, xs, xis);
    }
    i = narrow;
  }
#endif
  for (int t = 0; t < count; ++t)
    SumsScalar(grid, trains[t].sdf, from, to, trains[t].mean, sign, imSign, i, lastFreq,
               trains[t].re, trains[t].im);
}

void SpectrumSums(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to, float mean,
                  int sign, bool negSine, float* re, float* im) {
  SpectrumSumsAt(BestSimdLevel(), grid, sdf, from, to, mean, sign, negSine, re, im);
}

bool SDFSpectrumSlid() {
  return spt.SpectrumSlid;
}

void CalcSDFSpectrum(int32_t start, int32_t end, int32_t prevStart, int32_t prevEnd) {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  const int32_t bins = std::clamp<int32_t>(spt.SDFBinCount, 0, kSDFMaxBins);
  start = std::clamp(start, 0, bins);
  end = std::clamp(end, start, bins);
  static SpectrumGrid grid;
  MakeSpectrumGrid(s.SDFWidth, s.SDFDt, grid);
  spt.SpectrumMaxFreq = grid.maxFreq;
  spt.SpectrumMinFreq = grid.minFreq;
  spt.SpectrumFreqStep = grid.freqStep;
  const double duration = SpTRecordingDuration();
  const float mean = duration > 0 ? static_cast<float>(ev.SpikeCount / duration) : 0.0f;

  // Slide only from sums that belong to this SDF, this grid and a known window.
  const SpTStore::HeldSums& held = spt.SpectrumSumsOf;
  bool slide = prevEnd != 0 && held.valid && held.generation == spt.SDFGeneration &&
               held.width == s.SDFWidth && held.dt == s.SDFDt && held.mean == mean;
  if (slide) {
    const int32_t overlap = std::min(end, held.end) - std::max(start, held.start);
    slide = overlap > 100 &&
            static_cast<double>(std::abs(start - held.start) + std::abs(end - held.end)) / overlap <
                0.6;
  }
  float* re = spt.SDFSpectrumRe;
  float* im = spt.SDFSpectrumIm;
  const float* sdf = ev.SDFTrace;
  if (slide) {
    const int32_t ps = held.start, pe = held.end;
    SpectrumSums(grid, sdf, ps, start, mean, -1, true, re, im);
    SpectrumSums(grid, sdf, start, ps, mean, +1, true, re, im);
    SpectrumSums(grid, sdf, pe, end, mean, +1, true, re, im);
    SpectrumSums(grid, sdf, end, pe, mean, -1, true, re, im);
  } else {
    std::fill(re, re + kSpectrumFreqs, 0.0f);
    std::fill(im, im + kSpectrumFreqs, 0.0f);
    SpectrumSums(grid, sdf, start, end, mean, +1, true, re, im);
  }
  spt.SDFSpectrumMax = 0;
  for (int i = 0; i < kSpectrumFreqs; ++i) {
    const double a =
        std::sqrt(static_cast<double>(re[i]) * re[i] + static_cast<double>(im[i]) * im[i]);
    spt.SDFSpectrum[i] = static_cast<float>(a);
    spt.SDFSpectrumMax = std::max(spt.SDFSpectrumMax, spt.SDFSpectrum[i]);
  }
  spt.SpectrumSlid = slide;
  spt.SpectrumSumsOf = {true, start, end, spt.SDFGeneration, s.SDFWidth, s.SDFDt, mean};
}

void CalcSDFSpectrogram() {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  const double duration = SpTRecordingDuration();
  const int32_t bins = std::clamp<int32_t>(spt.SDFBinCount, 0, kSDFMaxBins);
  const double w = std::floor(static_cast<float>(duration / 30) * 1000.0 / s.SDFDt + 0.1);
  const int32_t W = ClampToInt32(w, 0, bins, 0);
  const int32_t H = static_cast<int32_t>(std::floor(W / 7.0 + 0.1));
  static SpectrumGrid grid;
  MakeSpectrumGrid(s.SDFWidth, s.SDFDt, grid);
  spt.SpectrumMaxFreq = grid.maxFreq;
  spt.SpectrumMinFreq = grid.minFreq;
  spt.SpectrumFreqStep = grid.freqStep;
  spt.SDFSpectrogramMax = 0;
  spt.SpectrogramRows = 0;
  spt.SpectrogramWindow = W;
  spt.SpectrogramHop = H;
  const double n = std::floor(duration * 1000 / s.SDFDt + 0.1);
  const int32_t N = ClampToInt32(n, 0, bins, 0);
  cfg.SpectrogramDone = 1;
  if (H <= 0 || N <= 0) return;
  float sum = 0;
  for (int32_t j = 0; j < N; ++j)
    sum = static_cast<float>(static_cast<double>(sum) + ev.SDFTrace[j]);
  const float mean = static_cast<float>(static_cast<double>(sum) / N);
  float re[kSpectrumFreqs], im[kSpectrumFreqs];
  int32_t r = 0;
  for (int32_t c = 3 * H; c <= N - 4 * H && r < kSpectrogramRowCapacity; c += H, ++r) {
    std::fill(re, re + kSpectrumFreqs, 0.0f);
    std::fill(im, im + kSpectrumFreqs, 0.0f);
    SpectrumSums(grid, ev.SDFTrace, c - 3 * H, c + 4 * H - 1, mean, +1, false, re, im);
    float* row = spt.SDFSpectrogram + static_cast<size_t>(r) * kSpectrumFreqs;
    for (int i = 0; i < kSpectrumFreqs; ++i) {
      row[i] = static_cast<float>(
          std::sqrt(static_cast<double>(re[i]) * re[i] + static_cast<double>(im[i]) * im[i]));
      spt.SDFSpectrogramMax = std::max(spt.SDFSpectrogramMax, row[i]);
    }
  }
  spt.SpectrogramRows = r;
}

}  // namespace ovn
