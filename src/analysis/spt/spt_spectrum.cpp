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
#pragma GCC diagnostic ignored "-Wuninitialized"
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

// The sums are formed in tiles: up to 8 trains x 16 frequencies whose sums
// stay in registers while a block of up to 256 bins passes. For each tile of
// frequencies the table entries of a block's bins are looked up once, as
// (cosine, sine) pairs, and shared by every train of the call. Each sum
// still takes its bins one by one in ascending order, one fused step each,
// so neither the tiles nor the blocks nor the instruction set change a bit.
constexpr int kTileFreqs = 16;
constexpr int kTileTrains = 8;
constexpr int kBlockBins = 256;
constexpr int kTileFloats = 2 * kTileFreqs;  // a tile's sums or pairs, interleaved

// A train's run of bins in a batched sum: its SDF (indexed by bin), the
// mean, its cosine and sine sums, and the bins from .. to - 1 it takes.
struct Run {
  const float* sdf = nullptr;
  float mean = 0;
  float* re = nullptr;
  float* im = nullptr;
  int32_t from = 0, to = 0;
};

enum class Kernel { Scalar, Avx2, Avx512 };

// Scratch memory of one thread, aligned to 64 bytes.
class Scratch {
 public:
  float* Get(size_t n) {
    if (v_.size() < n + 16) v_.resize(n + 16);
    const auto p = reinterpret_cast<uintptr_t>(v_.data());
    return v_.data() + ((64 - p % 64) % 64) / sizeof(float);
  }

 private:
  std::vector<float> v_;
};

// ---- Baseline code ----

// Pairs of table entries of 16 frequencies (steps q) at bins j0 .. j0 + n -
// 1: tab[32 b + 2 l] and tab[32 b + 2 l + 1] are the pair of entry
// floor(q_l x j) mod 1024, j = j0 + b. q_l has 24 significant bits and j
// fewer than 29, so the product is exact in double and its floor is its
// truncation.
void TableScalar(const float* q, const float* pairs, int32_t j0, int n, float* tab) {
  for (int b = 0; b < n; ++b) {
    const double j = j0 + b;
    for (int l = 0; l < kTileFreqs; ++l) {
      const auto k = static_cast<int32_t>(static_cast<int64_t>(static_cast<double>(q[l]) * j) &
                                          (kTrigLength - 1));
      tab[kTileFloats * b + 2 * l] = pairs[2 * k];
      tab[kTileFloats * b + 2 * l + 1] = pairs[2 * k + 1];
    }
  }
}

// The bins j0 .. j0 + n - 1 less the mean, rounded to float32, times s.
void BinsScalar(const float* sdf, int32_t j0, int n, float mean, float s, float* x) {
  for (int b = 0; b < n; ++b)
    x[b] = s * static_cast<float>(static_cast<double>(sdf[j0 + b]) - mean);
}

// The steps of ne trains through n bins: sum = fma(pair entry, x, sum) for
// each of the 32 interleaved sums of a tile, bins in ascending order.
void TileScalar(const float* tab, int n, int ne, const float* const* x, float* const* acc) {
  for (int e = 0; e < ne; ++e)
    for (int b = 0; b < n; ++b)
      for (int l = 0; l < kTileFloats; ++l)
        acc[e][l] = std::fma(tab[kTileFloats * b + l], x[e][b], acc[e][l]);
}

#if defined(__x86_64__) && defined(__GNUC__)
// ---- AVX2: the same operations four pairs at a time ----

// The index is floor(p) - 1024 floor(p / 1024) with p = q_l x j (exact):
// p / 1024, its floor and 1024 times it are exact, and so is the difference
// of p and a multiple of 1024 within 1024 below it.
[[gnu::target("avx2,fma")]] void TableAvx2(const float* q, const float* pairs, int32_t j0, int n,
                                           float* tab) {
  __m256d qd[4];
  for (int g = 0; g < 4; ++g) qd[g] = _mm256_cvtps_pd(_mm_loadu_ps(q + 4 * g));
  const __m256d scale = _mm256_set1_pd(1.0 / kTrigLength);
  const __m256d period = _mm256_set1_pd(kTrigLength);
  const auto* base = reinterpret_cast<const double*>(pairs);
  for (int b = 0; b < n; ++b) {
    const __m256d jj = _mm256_set1_pd(j0 + b);
    for (int g = 0; g < 4; ++g) {
      const __m256d p = _mm256_mul_pd(qd[g], jj);
      const __m256d m = _mm256_floor_pd(_mm256_mul_pd(p, scale));
      const __m128i k = _mm256_cvttpd_epi32(_mm256_sub_pd(p, _mm256_mul_pd(m, period)));
      _mm256_store_pd(reinterpret_cast<double*>(tab + kTileFloats * b + 8 * g),
                      _mm256_i32gather_pd(base, k, 8));
    }
  }
}

[[gnu::target("avx2,fma")]] void BinsAvx2(const float* sdf, int32_t j0, int n, float mean, float s,
                                          float* x) {
  const __m256d m = _mm256_set1_pd(mean);
  const __m128 sv = _mm_set1_ps(s);
  int b = 0;
  for (; b + 4 <= n; b += 4) {
    const __m256d d = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(sdf + j0 + b)), m);
    _mm_storeu_ps(x + b, _mm_mul_ps(sv, _mm256_cvtpd_ps(d)));
  }
  BinsScalar(sdf, j0 + b, n - b, mean, s, x + b);
}

// NE trains (at most 4) through n bins on half a tile (16 interleaved sums);
// four trains' 16 sums fill eight of the 16 registers.
template <int NE>
[[gnu::target("avx2,fma")]] void HalfTileAvx2(const float* tab, int n, const float* const* x,
                                              float* const* acc) {
  __m256 a[NE][2];
  const float* xe[NE];
#pragma GCC unroll 4
  for (int e = 0; e < NE; ++e) {
    a[e][0] = _mm256_loadu_ps(acc[e]);
    a[e][1] = _mm256_loadu_ps(acc[e] + 8);
    xe[e] = x[e];
  }
  for (int b = 0; b < n; ++b) {
    const __m256 c0 = _mm256_load_ps(tab + kTileFloats * b);
    const __m256 c1 = _mm256_load_ps(tab + kTileFloats * b + 8);
#pragma GCC unroll 4
    for (int e = 0; e < NE; ++e) {
      const __m256 v = _mm256_broadcast_ss(xe[e] + b);
      a[e][0] = _mm256_fmadd_ps(c0, v, a[e][0]);
      a[e][1] = _mm256_fmadd_ps(c1, v, a[e][1]);
    }
  }
#pragma GCC unroll 4
  for (int e = 0; e < NE; ++e) {
    _mm256_storeu_ps(acc[e], a[e][0]);
    _mm256_storeu_ps(acc[e] + 8, a[e][1]);
  }
}

void TileAvx2(const float* tab, int n, int ne, const float* const* x, float* const* acc) {
  for (int h = 0; h < 2; ++h) {
    float* ah[kTileTrains];
    for (int e = 0; e < ne; ++e) ah[e] = acc[e] + 16 * h;
    for (int e = 0; e < ne; e += 4) {
      switch (std::min(ne - e, 4)) {
        case 1:
          HalfTileAvx2<1>(tab + 16 * h, n, x + e, ah + e);
          break;
        case 2:
          HalfTileAvx2<2>(tab + 16 * h, n, x + e, ah + e);
          break;
        case 3:
          HalfTileAvx2<3>(tab + 16 * h, n, x + e, ah + e);
          break;
        default:
          HalfTileAvx2<4>(tab + 16 * h, n, x + e, ah + e);
          break;
      }
    }
  }
}

// ---- AVX-512: eight pairs at a time ----

[[gnu::target("avx512f,avx512dq")]] void TableAvx512(const float* q, const float* pairs, int32_t j0,
                                                     int n, float* tab) {
  const __m512d q0 = _mm512_cvtps_pd(_mm256_loadu_ps(q));
  const __m512d q1 = _mm512_cvtps_pd(_mm256_loadu_ps(q + 8));
  const __m512d scale = _mm512_set1_pd(1.0 / kTrigLength);
  const __m512d period = _mm512_set1_pd(kTrigLength);
  for (int b = 0; b < n; ++b) {
    const __m512d jj = _mm512_set1_pd(j0 + b);
    const __m512d p0 = _mm512_mul_pd(q0, jj), p1 = _mm512_mul_pd(q1, jj);
    const __m512d m0 = _mm512_roundscale_pd(_mm512_mul_pd(p0, scale), _MM_FROUND_TO_NEG_INF);
    const __m512d m1 = _mm512_roundscale_pd(_mm512_mul_pd(p1, scale), _MM_FROUND_TO_NEG_INF);
    const __m256i k0 = _mm512_cvttpd_epi32(_mm512_sub_pd(p0, _mm512_mul_pd(m0, period)));
    const __m256i k1 = _mm512_cvttpd_epi32(_mm512_sub_pd(p1, _mm512_mul_pd(m1, period)));
    _mm512_store_pd(tab + kTileFloats * b, _mm512_i32gather_pd(k0, pairs, 8));
    _mm512_store_pd(tab + kTileFloats * b + 16, _mm512_i32gather_pd(k1, pairs, 8));
  }
}

[[gnu::target("avx512f,avx512dq")]] void BinsAvx512(const float* sdf, int32_t j0, int n, float mean,
                                                    float s, float* x) {
  const __m512d m = _mm512_set1_pd(mean);
  const __m256 sv = _mm256_set1_ps(s);
  int b = 0;
  for (; b + 8 <= n; b += 8) {
    const __m512d d = _mm512_sub_pd(_mm512_cvtps_pd(_mm256_loadu_ps(sdf + j0 + b)), m);
    _mm256_storeu_ps(x + b, _mm256_mul_ps(sv, _mm512_cvtpd_ps(d)));
  }
  BinsScalar(sdf, j0 + b, n - b, mean, s, x + b);
}

template <int NE>
[[gnu::target("avx512f,avx512dq")]] void TileAvx512N(const float* tab, int n, const float* const* x,
                                                     float* const* acc) {
  __m512 a[NE][2];
  const float* xe[NE];
#pragma GCC unroll 8
  for (int e = 0; e < NE; ++e) {
    a[e][0] = _mm512_loadu_ps(acc[e]);
    a[e][1] = _mm512_loadu_ps(acc[e] + 16);
    xe[e] = x[e];
  }
  for (int b = 0; b < n; ++b) {
    const __m512 c0 = _mm512_load_ps(tab + kTileFloats * b);
    const __m512 c1 = _mm512_load_ps(tab + kTileFloats * b + 16);
#pragma GCC unroll 8
    for (int e = 0; e < NE; ++e) {
      const __m512 v = _mm512_set1_ps(xe[e][b]);
      a[e][0] = _mm512_fmadd_ps(c0, v, a[e][0]);
      a[e][1] = _mm512_fmadd_ps(c1, v, a[e][1]);
    }
  }
#pragma GCC unroll 8
  for (int e = 0; e < NE; ++e) {
    _mm512_storeu_ps(acc[e], a[e][0]);
    _mm512_storeu_ps(acc[e] + 16, a[e][1]);
  }
}

void TileAvx512(const float* tab, int n, int ne, const float* const* x, float* const* acc) {
  static_assert(kTileTrains == 8);
  switch (ne) {
    case 1:
      return TileAvx512N<1>(tab, n, x, acc);
    case 2:
      return TileAvx512N<2>(tab, n, x, acc);
    case 3:
      return TileAvx512N<3>(tab, n, x, acc);
    case 4:
      return TileAvx512N<4>(tab, n, x, acc);
    case 5:
      return TileAvx512N<5>(tab, n, x, acc);
    case 6:
      return TileAvx512N<6>(tab, n, x, acc);
    case 7:
      return TileAvx512N<7>(tab, n, x, acc);
    default:
      return TileAvx512N<8>(tab, n, x, acc);
  }
}
#endif

void Table(Kernel k, const float* q, const float* pairs, int32_t j0, int n, float* tab) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (k == Kernel::Avx512) return TableAvx512(q, pairs, j0, n, tab);
  if (k == Kernel::Avx2) return TableAvx2(q, pairs, j0, n, tab);
#endif
  TableScalar(q, pairs, j0, n, tab);
}

void Bins(Kernel k, const float* sdf, int32_t j0, int n, float mean, float s, float* x) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (k == Kernel::Avx512) return BinsAvx512(sdf, j0, n, mean, s, x);
  if (k == Kernel::Avx2) return BinsAvx2(sdf, j0, n, mean, s, x);
#endif
  BinsScalar(sdf, j0, n, mean, s, x);
}

void Tile(Kernel k, const float* tab, int n, int ne, const float* const* x, float* const* acc) {
  if (n <= 0 || ne <= 0) return;
#if defined(__x86_64__) && defined(__GNUC__)
  if (k == Kernel::Avx512) return TileAvx512(tab, n, ne, x, acc);
  if (k == Kernel::Avx2) return TileAvx2(tab, n, ne, x, acc);
#endif
  TileScalar(tab, n, ne, x, acc);
}

Kernel KernelOf(SimdLevel level) {
#if defined(__x86_64__) && defined(__GNUC__)
  const bool fma = __builtin_cpu_supports("fma");
  if (level == SimdLevel::Avx512 && SimdLevelAvailable(SimdLevel::Avx512) && fma)
    return Kernel::Avx512;
  if (level != SimdLevel::Baseline && SimdLevelAvailable(SimdLevel::Avx2) && fma)
    return Kernel::Avx2;
#endif
  return Kernel::Scalar;
}

// The sums of the runs: for every run, frequency i of the grid and bin j of
// its run, in ascending order, Re_i = fma(CosTable[k], s x_j, Re_i) and
// Im_i = fma(u SinTable[k], s x_j, Im_i) (u = s t: the same product as
// SinTable[k] x t x_j), x_j = f32(sdf[j] - mean), s and t being +1 or -1.
// The runs of a block share its table pairs; a tile takes, between the
// bounds of its runs, the runs that cover those bins.
void SumsOfRuns(Kernel kern, const SpectrumGrid& grid, const Run* runs, int count, float s,
                float t) {
  const int F = std::clamp(grid.count, 1, kSpectrumFreqs);
  const int tiles = (F + kTileFreqs - 1) / kTileFreqs;
  const int Fp = tiles * kTileFreqs;
  int32_t lo = INT32_MAX, hi = 0;
  for (int r = 0; r < count; ++r) {
    if (runs[r].to <= runs[r].from) continue;
    lo = std::min(lo, runs[r].from);
    hi = std::max(hi, runs[r].to);
  }
  if (hi <= lo) return;

  thread_local Scratch pairMem, tabMem, xMem, accMem;
  thread_local std::vector<int> active;
  // The frequencies' steps, padded to whole tiles with steps of 0.
  alignas(64) float q[kSpectrumFreqs] = {};
  std::copy_n(grid.steps, F, q);
  float* pairs = pairMem.Get(2 * kTrigLength);
  const float u = s * t;
  for (int k = 0; k < kTrigLength; ++k) {
    pairs[2 * k] = tables.CosTable[k];
    pairs[2 * k + 1] = u * tables.SinTable[k];
  }
  // Interleaved sums: run r, frequency i at acc[r x 2 Fp + 2 i] (cosine)
  // and + 1 (sine).
  const size_t stride = 2 * static_cast<size_t>(Fp);
  float* acc = accMem.Get(stride * count);
  for (int r = 0; r < count; ++r) {
    float* a = acc + stride * r;
    for (int i = 0; i < F; ++i) {
      a[2 * i] = runs[r].re[i];
      a[2 * i + 1] = runs[r].im[i];
    }
    std::fill(a + 2 * F, a + stride, 0.0f);
  }
  float* tab = tabMem.Get(static_cast<size_t>(kBlockBins) * kTileFloats);

  struct Segment {
    int32_t from, to;
    int ne;
    const float* x[kTileTrains];
    float* acc[kTileTrains];
  };
  std::vector<Segment> segments;
  for (int32_t j0 = lo; j0 < hi; j0 += kBlockBins) {
    const int32_t j1 = std::min(hi, j0 + kBlockBins);
    active.clear();
    for (int r = 0; r < count; ++r)
      if (runs[r].from < j1 && runs[r].to > j0 && runs[r].from < runs[r].to) active.push_back(r);
    if (active.empty()) continue;
    // Each active run's bins of the block less its mean, times s
    // (x[a x kBlockBins + b] is bin j0 + b of active run a).
    float* x = xMem.Get(active.size() * kBlockBins);
    for (size_t a = 0; a < active.size(); ++a) {
      const Run& r = runs[active[a]];
      const int32_t b0 = std::max(r.from, j0), b1 = std::min(r.to, j1);
      Bins(kern, r.sdf, b0, b1 - b0, r.mean, s, x + a * kBlockBins + (b0 - j0));
      // The next block's bins, while this block's sums run.
      for (int32_t j = j1; j < std::min(r.to, j1 + kBlockBins); j += 16)
        __builtin_prefetch(r.sdf + j);
    }
    // The segments of each group of up to 8 active runs: between
    // consecutive bounds of its runs, the runs that cover the bins.
    segments.clear();
    for (size_t g = 0; g < active.size(); g += kTileTrains) {
      const size_t gn = std::min<size_t>(kTileTrains, active.size() - g);
      int32_t bounds[2 * kTileTrains + 2];
      int nb = 0;
      bounds[nb++] = j0;
      bounds[nb++] = j1;
      for (size_t a = g; a < g + gn; ++a) {
        const Run& r = runs[active[a]];
        if (r.from > j0 && r.from < j1) bounds[nb++] = r.from;
        if (r.to > j0 && r.to < j1) bounds[nb++] = r.to;
      }
      std::sort(bounds, bounds + nb);
      nb = static_cast<int>(std::unique(bounds, bounds + nb) - bounds);
      for (int k = 0; k + 1 < nb; ++k) {
        Segment sg{bounds[k], bounds[k + 1], 0, {}, {}};
        for (size_t a = g; a < g + gn; ++a) {
          const Run& r = runs[active[a]];
          if (r.from > sg.from || r.to < sg.to) continue;
          sg.x[sg.ne] = x + a * kBlockBins + (sg.from - j0);
          sg.acc[sg.ne++] = acc + stride * active[a];
        }
        if (sg.ne > 0) segments.push_back(sg);
      }
    }
    for (int ft = 0; ft < tiles; ++ft) {
      Table(kern, q + kTileFreqs * ft, pairs, j0, j1 - j0, tab);
      for (const Segment& sg : segments) {
        float* ta[kTileTrains];
        for (int e = 0; e < sg.ne; ++e) ta[e] = sg.acc[e] + kTileFloats * ft;
        Tile(kern, tab + kTileFloats * (sg.from - j0), sg.to - sg.from, sg.ne, sg.x, ta);
      }
    }
  }
  for (int r = 0; r < count; ++r) {
    const float* a = acc + stride * r;
    for (int i = 0; i < F; ++i) {
      runs[r].re[i] = a[2 * i];
      runs[r].im[i] = a[2 * i + 1];
    }
  }
}

}  // namespace

void SpectrumSumsOfTrainsAt(SimdLevel level, const SpectrumGrid& grid, const SpectrumTrain* trains,
                            int count, int32_t from, int32_t to, int sign, bool negSine) {
  if (to <= from || count <= 0) return;
  from = std::max(from, 0);
  if (to <= from) return;
  // Taking a term out subtracts cos x and adds sin x to the negative sine
  // sums: the same as adding the terms of -x.
  const float s = sign < 0 ? -1.0f : 1.0f;
  const float t = negSine ? -s : s;
  thread_local std::vector<Run> runs;
  runs.resize(count);
  for (int n = 0; n < count; ++n)
    runs[n] = {trains[n].sdf, trains[n].mean, trains[n].re, trains[n].im, from, to};
  SumsOfRuns(KernelOf(level), grid, runs.data(), count, s, t);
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
  // The train's mean rate over the seconds its spikes cover, taken out of
  // every bin.
  const double duration = SpTCoveredDuration();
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
  const double duration = SpTCoveredDuration();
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
  // Every row is its own run of bins; the rows share the table pairs of the
  // bins they have in common.
  int32_t rows = 0;
  for (int32_t c = 3 * H; c <= N - 4 * H && rows < kSpectrogramRowCapacity; c += H) ++rows;
  std::vector<float> re(static_cast<size_t>(rows) * kSpectrumFreqs, 0.0f), im = re;
  std::vector<Run> runs(rows);
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t c = 3 * H + r * H;
    const size_t o = static_cast<size_t>(r) * kSpectrumFreqs;
    runs[r] = {ev.SDFTrace, mean, re.data() + o, im.data() + o, c - 3 * H, c + 4 * H - 1};
  }
  SumsOfRuns(KernelOf(BestSimdLevel()), grid, runs.data(), rows, 1.0f, 1.0f);
  for (size_t k = 0; k < re.size(); ++k) {
    spt.SDFSpectrogram[k] = SpectrumAmplitude(re[k], im[k]);
    spt.SDFSpectrogramMax = std::max(spt.SDFSpectrogramMax, spt.SDFSpectrogram[k]);
  }
  spt.SpectrogramRows = rows;
}

}  // namespace ovn
