#include "analysis/spt/spt_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// GCC 12 takes the deliberately undefined source of some AVX-512
// conversions for an uninitialised variable (clang has no such warning).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/simd.h"
#include "foundation/tables.h"
#include "foundation/to_int.h"
#include "foundation/view_state.h"

namespace ovn {

void MakeSpectrumGrid(float widthS, float dtMs, SpectrumGrid& grid, int count) {
  grid.count = std::clamp(count, 1, kSpectrumFreqs);
  grid.maxFreq = static_cast<float>(2.0 / widthS);
  grid.minFreq = 0.01f;
  grid.freqStep = static_cast<float>(static_cast<double>(grid.maxFreq) / grid.count);
  // 1.024 x SDFDt = 1024 x the bin width in s: table steps per bin and Hz.
  for (int i = 0; i < kSpectrumFreqs; ++i) {
    if (i >= grid.count) {
      grid.steps[i] = 0;
      continue;
    }
    const float f = static_cast<float>(i * static_cast<double>(grid.freqStep) + grid.minFreq);
    grid.steps[i] = static_cast<float>(static_cast<double>(f) * 1.024 * dtMs);
    // A kernel width too small for a float (a hand-edited settings file)
    // gives no finite step; its table index would be no index at all.
    if (!std::isfinite(grid.steps[i])) grid.steps[i] = 0;
  }
}

namespace {

// The table entry of every frequency at bin j >= 0: floor(q_i x j) mod 1024.
// q_i has 24 significant bits and j fewer than 29, so the product is exact
// in double and its floor is its truncation.
inline void TableIndicesScalar(const float* q, int F, int32_t j, int32_t* k) {
  const double jj = j;
  for (int i = 0; i < F; ++i)
    k[i] = static_cast<int32_t>(static_cast<int64_t>(static_cast<double>(q[i]) * jj) &
                                (kTrigLength - 1));
}

// The cosine and sine entries of the table indices, as doubles (exact).
inline void TableValuesScalar(const int32_t* k, int i0, int F, double* c, double* sn) {
  for (int i = i0; i < F; ++i) {
    c[i] = tables.CosTable[k[i]];
    sn[i] = tables.SinTable[k[i]];
  }
}

// One bin's terms: re_i + c_i x, im_i + sn_i y, each evaluated in double and
// kept as float32.
inline void AddBinScalar(const double* c, const double* sn, int i0, int F, double x, double y,
                         float* re, float* im) {
  for (int i = i0; i < F; ++i) {
    re[i] = static_cast<float>(static_cast<double>(re[i]) + c[i] * x);
    im[i] = static_cast<float>(static_cast<double>(im[i]) + sn[i] * y);
  }
}

// Bin j less the mean, rounded to float32.
inline double BinValue(const float* sdf, int32_t j, float mean) {
  return static_cast<float>(static_cast<double>(sdf[j]) - mean);
}

// The sums of the trains over bins from .. to - 1, adding the terms of
// s x_j to the cosine sums and t x_j to the sine sums. The table is looked
// up once per bin for all trains.
void SumsScalar(const SpectrumGrid& grid, const SpectrumTrain* trains, int count, int32_t from,
                int32_t to, double s, double t) {
  int32_t k[kSpectrumFreqs];
  double c[kSpectrumFreqs], sn[kSpectrumFreqs];
  for (int32_t j = from; j < to; ++j) {
    TableIndicesScalar(grid.steps, grid.count, j, k);
    TableValuesScalar(k, 0, grid.count, c, sn);
    for (int n = 0; n < count; ++n) {
      const SpectrumTrain& tr = trains[n];
      const double x = BinValue(tr.sdf, j, tr.mean);
      AddBinScalar(c, sn, 0, grid.count, s * x, t * x, tr.re, tr.im);
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same four frequencies at a time: the same operations on each, so the
// same bits. The index is floor(p) - 1024 floor(p / 1024) with p = q_i x j
// (exact): p / 1024, its floor and 1024 times it are exact, and so is the
// difference of p and a multiple of 1024 within 1024 below it.
[[gnu::target("avx2")]] void SumsAvx2(const SpectrumGrid& grid, const SpectrumTrain* trains,
                                      int count, int32_t from, int32_t to, double s, double t) {
  alignas(32) int32_t k[kSpectrumFreqs];
  alignas(32) double c[kSpectrumFreqs], sn[kSpectrumFreqs];
  const int F = grid.count, F4 = F & ~3;
  const __m256d scale = _mm256_set1_pd(1.0 / kTrigLength);
  const __m256d period = _mm256_set1_pd(kTrigLength);
  for (int32_t j = from; j < to; ++j) {
    const __m256d jj = _mm256_set1_pd(j);
    for (int i = 0; i < F4; i += 4) {
      const __m256d p = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(grid.steps + i)), jj);
      const __m256d m = _mm256_floor_pd(_mm256_mul_pd(p, scale));
      const __m256d r = _mm256_sub_pd(p, _mm256_mul_pd(m, period));
      const __m128i ki = _mm256_cvttpd_epi32(r);
      _mm_store_si128(reinterpret_cast<__m128i*>(k + i), ki);
      _mm256_store_pd(c + i, _mm256_cvtps_pd(_mm_i32gather_ps(tables.CosTable, ki, 4)));
      _mm256_store_pd(sn + i, _mm256_cvtps_pd(_mm_i32gather_ps(tables.SinTable, ki, 4)));
    }
    TableIndicesScalar(grid.steps + F4, F - F4, j, k + F4);
    TableValuesScalar(k, F4, F, c, sn);
    for (int n = 0; n < count; ++n) {
      const SpectrumTrain& tr = trains[n];
      const double x = BinValue(tr.sdf, j, tr.mean);
      const __m256d xs = _mm256_set1_pd(s * x), xt = _mm256_set1_pd(t * x);
      for (int i = 0; i < F4; i += 4) {
        const __m256d re = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(tr.re + i)),
                                         _mm256_mul_pd(_mm256_load_pd(c + i), xs));
        const __m256d im = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(tr.im + i)),
                                         _mm256_mul_pd(_mm256_load_pd(sn + i), xt));
        _mm_storeu_ps(tr.re + i, _mm256_cvtpd_ps(re));
        _mm_storeu_ps(tr.im + i, _mm256_cvtpd_ps(im));
      }
      AddBinScalar(c, sn, F4, F, s * x, t * x, tr.re, tr.im);
    }
  }
}

// Eight frequencies at a time, the same operations again.
[[gnu::target("avx512f,avx2")]] void SumsAvx512(const SpectrumGrid& grid,
                                                const SpectrumTrain* trains, int count,
                                                int32_t from, int32_t to, double s, double t) {
  alignas(64) int32_t k[kSpectrumFreqs];
  alignas(64) double c[kSpectrumFreqs], sn[kSpectrumFreqs];
  const int F = grid.count, F8 = F & ~7;
  const __m512d scale = _mm512_set1_pd(1.0 / kTrigLength);
  const __m512d period = _mm512_set1_pd(kTrigLength);
  for (int32_t j = from; j < to; ++j) {
    const __m512d jj = _mm512_set1_pd(j);
    for (int i = 0; i < F8; i += 8) {
      const __m512d p = _mm512_mul_pd(_mm512_cvtps_pd(_mm256_loadu_ps(grid.steps + i)), jj);
      const __m512d m = _mm512_roundscale_pd(_mm512_mul_pd(p, scale), _MM_FROUND_TO_NEG_INF);
      const __m512d r = _mm512_sub_pd(p, _mm512_mul_pd(m, period));
      const __m256i ki = _mm512_cvttpd_epi32(r);
      _mm256_store_si256(reinterpret_cast<__m256i*>(k + i), ki);
      _mm512_store_pd(c + i, _mm512_cvtps_pd(_mm256_i32gather_ps(tables.CosTable, ki, 4)));
      _mm512_store_pd(sn + i, _mm512_cvtps_pd(_mm256_i32gather_ps(tables.SinTable, ki, 4)));
    }
    TableIndicesScalar(grid.steps + F8, F - F8, j, k + F8);
    TableValuesScalar(k, F8, F, c, sn);
    for (int n = 0; n < count; ++n) {
      const SpectrumTrain& tr = trains[n];
      const double x = BinValue(tr.sdf, j, tr.mean);
      const __m512d xs = _mm512_set1_pd(s * x), xt = _mm512_set1_pd(t * x);
      for (int i = 0; i < F8; i += 8) {
        const __m512d re = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(tr.re + i)),
                                         _mm512_mul_pd(_mm512_load_pd(c + i), xs));
        const __m512d im = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(tr.im + i)),
                                         _mm512_mul_pd(_mm512_load_pd(sn + i), xt));
        _mm256_storeu_ps(tr.re + i, _mm512_cvtpd_ps(re));
        _mm256_storeu_ps(tr.im + i, _mm512_cvtpd_ps(im));
      }
      AddBinScalar(c, sn, F8, F, s * x, t * x, tr.re, tr.im);
    }
  }
}
#endif

}  // namespace

void SpectrumSumsOfTrainsAt(SimdLevel level, const SpectrumGrid& grid, const SpectrumTrain* trains,
                            int count, int32_t from, int32_t to, int sign, bool negSine) {
  if (to <= from || count <= 0) return;
  from = std::max(from, 0);
  // Taking a term out subtracts cos x and adds sin x to the negative sine
  // sums: the same as adding the terms of -x.
  const double s = sign < 0 ? -1.0 : 1.0;
  const double t = negSine ? -s : s;
#if defined(__x86_64__) && defined(__GNUC__)
  if (level == SimdLevel::Avx512 && SimdLevelAvailable(SimdLevel::Avx512))
    return SumsAvx512(grid, trains, count, from, to, s, t);
  if (level != SimdLevel::Baseline && SimdLevelAvailable(SimdLevel::Avx2))
    return SumsAvx2(grid, trains, count, from, to, s, t);
#endif
  SumsScalar(grid, trains, count, from, to, s, t);
}

void SpectrumSumsOfTrains(const SpectrumGrid& grid, const SpectrumTrain* trains, int count,
                          int32_t from, int32_t to, int sign, bool negSine) {
  SpectrumSumsOfTrainsAt(BestSimdLevel(), grid, trains, count, from, to, sign, negSine);
}

void SpectrumSums(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to, float mean,
                  int sign, bool negSine, float* re, float* im) {
  const SpectrumTrain train{sdf, mean, re, im};
  SpectrumSumsOfTrains(grid, &train, 1, from, to, sign, negSine);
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
  // The train's mean rate, taken out of every bin.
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
  float re[kSpectrumFreqs] = {}, im[kSpectrumFreqs] = {};
  const float* sdf = ev.SDFTrace;
  if (slide) {
    const int32_t ps = held.start, pe = held.end;
    std::copy_n(spt.SDFSpectrumRe, kSpectrumFreqs, re);
    std::copy_n(spt.SDFSpectrumIm, kSpectrumFreqs, im);
    SpectrumSums(grid, sdf, ps, start, mean, -1, true, re, im);
    SpectrumSums(grid, sdf, start, ps, mean, +1, true, re, im);
    SpectrumSums(grid, sdf, pe, end, mean, +1, true, re, im);
    SpectrumSums(grid, sdf, end, pe, mean, -1, true, re, im);
  } else {
    SpectrumSums(grid, sdf, start, end, mean, +1, true, re, im);
  }
  spt.SDFSpectrumMax = 0;
  for (int i = 0; i < kSpectrumFreqs; ++i) {
    spt.SDFSpectrumRe[i] = re[i];
    spt.SDFSpectrumIm[i] = im[i];
    spt.SDFSpectrum[i] = SpectrumAmplitude(re[i], im[i]);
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
  // The SDF's mean over bins 0 .. N - 1, summed in float32.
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
      row[i] = SpectrumAmplitude(re[i], im[i]);
      spt.SDFSpectrogramMax = std::max(spt.SDFSpectrogramMax, row[i]);
    }
  }
  spt.SpectrogramRows = r;
}

}  // namespace ovn
