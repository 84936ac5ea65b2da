#include "analysis/spt/spt_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/common/fft.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/to_int.h"
#include "foundation/view_state.h"

namespace ovn {

void MakeSpectrumGrid(float widthS, float dtMs, SpectrumGrid& grid, int count) {
  grid.count = std::clamp(count, 1, kSpectrumFreqs);
  grid.maxFreq = static_cast<float>(2.0 / widthS);
  grid.minFreq = 0.01f;
  grid.freqStep = static_cast<float>(static_cast<double>(grid.maxFreq) / grid.count);
  const double binS = static_cast<double>(dtMs) / 1000;
  grid.firstCycles = grid.minFreq * binS;
  grid.stepCycles = grid.freqStep * binS;
}

namespace {

// Bin j less the mean, rounded to float, with the sign.
inline double BinValue(const float* sdf, int32_t j, float mean, int sign) {
  return static_cast<float>(static_cast<double>(sdf[j]) - mean) * double(sign);
}

// exp(-2 pi i f_i t_j) of frequency i at bin j, the phase reduced in
// extended precision.
Complex PhaseAt(const SpectrumGrid& g, int i, int64_t j) {
  const long double cycles =
      (static_cast<long double>(g.firstCycles) + static_cast<long double>(i) * g.stepCycles) *
      static_cast<long double>(j);
  return UnitPhase(cycles);
}

// Adds X_i (the sums of exp(-2 pi i f_i t_j) x_j) into re and im as the
// caller asked: im gets Im X_i (the negative sine sums) or -Im X_i.
inline void AddSums(const Complex* X, int freqs, bool negSine, double* re, double* im) {
  for (int i = 0; i < freqs; ++i) {
    re[i] += X[i].real();
    im[i] += negSine ? X[i].imag() : -X[i].imag();
  }
}

// The direct sum: each frequency's phase advanced bin by bin by an exact
// rotation, set afresh from its exact value every kReseed bins.
constexpr int32_t kReseed = 256;

void DirectInto(const SpectrumGrid& g, const float* sdf, int32_t from, int32_t to, float mean,
                int sign, Complex* X) {
  const int F = g.count;
  std::vector<double> zr(F), zi(F), wr(F), wi(F), ar(F, 0.0), ai(F, 0.0);
  for (int i = 0; i < F; ++i) {
    const Complex w = PhaseAt(g, i, 1);
    wr[i] = w.real();
    wi[i] = w.imag();
  }
  for (int32_t j0 = from; j0 < to; j0 += kReseed) {
    for (int i = 0; i < F; ++i) {
      const Complex z = PhaseAt(g, i, j0);
      zr[i] = z.real();
      zi[i] = z.imag();
    }
    const int32_t j1 = std::min(to, j0 + kReseed);
    for (int32_t j = j0; j < j1; ++j) {
      const double x = BinValue(sdf, j, mean, sign);
      for (int i = 0; i < F; ++i) {
        ar[i] += zr[i] * x;
        ai[i] += zi[i] * x;
        const double r = zr[i] * wr[i] - zi[i] * wi[i];
        zi[i] = zr[i] * wi[i] + zi[i] * wr[i];
        zr[i] = r;
      }
    }
  }
  for (int i = 0; i < F; ++i) X[i] = {ar[i], ai[i]};
}

}  // namespace

void SpectrumSumsDirect(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to,
                        float mean, int sign, bool negSine, double* re, double* im) {
  if (to <= from) return;
  std::vector<Complex> X(static_cast<size_t>(grid.count));
  DirectInto(grid, sdf, from, to, mean, sign, X.data());
  AddSums(X.data(), grid.count, negSine, re, im);
}

namespace {

// The trains' sums over bins from .. to - 1 by the chirp-z transform, in
// segments of at most P bins: each segment's transform runs over bins
// counted from its first bin o, whose phase exp(-2 pi i f_i o) is applied to
// each frequency afterwards, and the segments' sums add up. Segments keep
// the transforms small enough for the caches of one core (bench_spt
// BM_SpectrumSegment chose kChirpSegmentFft); the last one is filled up
// with zeros.
void ChirpTrains(const SpectrumGrid& grid, const SpectrumTrain* trains, int count, int32_t from,
                 int32_t to, int sign, bool negSine, int segmentFft) {
  const int F = grid.count;
  const int32_t n = to - from;
  const int32_t most = FftSize(std::max(segmentFft, 2 * F)) - (F - 1);
  const int32_t P = std::min(n, most);
  const int32_t segments = (n + P - 1) / P;
  const std::shared_ptr<const ChirpZ> czt = ChirpZ::Get(P, F, grid.firstCycles, grid.stepCycles);
  std::vector<Complex> shift(static_cast<size_t>(F) * segments), X(static_cast<size_t>(F));
  for (int32_t g = 0; g < segments; ++g)
    for (int i = 0; i < F; ++i)
      shift[static_cast<size_t>(g) * F + i] = PhaseAt(grid, i, from + g * P);
  // Each thread keeps its buffers: freeing and mapping them afresh for every
  // call costs more than the transform when several threads do it at once.
  thread_local ChirpZ::Scratch scratch;
  thread_local std::vector<double> x;
  thread_local std::vector<Complex> sum;
  x.resize(static_cast<size_t>(P));
  sum.resize(static_cast<size_t>(F));
  for (int t = 0; t < count; ++t) {
    std::fill(sum.begin(), sum.end(), Complex{});
    for (int32_t g = 0; g < segments; ++g) {
      const int32_t o = from + g * P, len = std::min(P, to - o);
      for (int32_t j = 0; j < len; ++j) x[j] = BinValue(trains[t].sdf, o + j, trains[t].mean, sign);
      std::fill(x.begin() + len, x.end(), 0.0);
      czt->Transform(x.data(), X.data(), scratch);
      const Complex* sh = shift.data() + static_cast<size_t>(g) * F;
      for (int i = 0; i < F; ++i) sum[i] += Times(X[i], sh[i]);
    }
    AddSums(sum.data(), F, negSine, trains[t].re, trains[t].im);
  }
}

}  // namespace

void SpectrumSumsChirp(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to,
                       float mean, int sign, bool negSine, double* re, double* im) {
  if (to <= from) return;
  SpectrumSumsChirpAt(kChirpSegmentFft, grid, sdf, from, to, mean, sign, negSine, re, im);
}

void SpectrumSumsChirpAt(int segmentFft, const SpectrumGrid& grid, const float* sdf, int32_t from,
                         int32_t to, float mean, int sign, bool negSine, double* re, double* im) {
  if (to <= from) return;
  const SpectrumTrain train{sdf, mean, re, im};
  ChirpTrains(grid, &train, 1, from, to, sign, negSine, segmentFft);
}

void SpectrumSumsOfTrains(const SpectrumGrid& grid, const SpectrumTrain* trains, int count,
                          int32_t from, int32_t to, int sign, bool negSine) {
  if (to <= from || count <= 0) return;
  ChirpTrains(grid, trains, count, from, to, sign, negSine, kChirpSegmentFft);
}

void SpectrumSums(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to, float mean,
                  int sign, bool negSine, double* re, double* im) {
  const SpectrumTrain train{sdf, mean, re, im};
  SpectrumSumsOfTrains(grid, &train, 1, from, to, sign, negSine);
}

namespace {

// Calls sums(a, b) for each run of bins a .. b - 1 within from .. to - 1
// that holds no bin inside an ignored section (bin j lies at j x binS s):
// the SDF inside a section is no firing the cell was recorded in, so it
// enters no sum. Without sections, the one run from .. to - 1.
template <class Sums>
void ForAnalysedRuns(int32_t from, int32_t to, double binS, Sums sums) {
  std::vector<std::pair<int32_t, int32_t>> cut;  // bins first .. last inside a section
  if (binS > 0)
    for (const auto& [g, h] : IgnoredSectionTimes()) {
      const double a = std::clamp(std::ceil(g / binS), from - 1.0, to + 1.0);
      const double b = std::clamp(std::floor(h / binS), from - 1.0, to + 1.0);
      if (b >= a) cut.emplace_back(static_cast<int32_t>(a), static_cast<int32_t>(b));
    }
  std::sort(cut.begin(), cut.end());
  int32_t j = from;
  for (const auto& [a, b] : cut) {
    if (a >= to) break;
    if (a > j) sums(j, a);
    j = std::max(j, b + 1);
  }
  if (j < to) sums(j, to);
}

}  // namespace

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
  // The train's mean rate over the time analysed: the recording less its
  // ignored sections, whose bins enter no sum.
  const double duration = SpTRecordingDuration();
  const double analysed = duration - IgnoredTimeWithin(0, duration);
  const float mean = analysed > 0 ? static_cast<float>(ev.SpikeCount / analysed) : 0.0f;
  const bool sections = view.IgnoredCount > 0;
  const double binS = static_cast<double>(s.SDFDt) / 1000;

  // Slide only from sums that belong to this SDF, this grid and a known window.
  const SpTStore::HeldSums& held = spt.SpectrumSumsOf;
  bool slide = !sections && prevEnd != 0 && held.valid && held.generation == spt.SDFGeneration &&
               held.width == s.SDFWidth && held.dt == s.SDFDt && held.mean == mean;
  if (slide) {
    const int32_t overlap = std::min(end, held.end) - std::max(start, held.start);
    slide = overlap > 100 &&
            static_cast<double>(std::abs(start - held.start) + std::abs(end - held.end)) / overlap <
                0.6;
  }
  // The held sums are float32; the sums of this window are formed in double.
  double re[kSpectrumFreqs] = {}, im[kSpectrumFreqs] = {};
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
    ForAnalysedRuns(start, end, binS, [&](int32_t a, int32_t b) {
      SpectrumSums(grid, sdf, a, b, mean, +1, true, re, im);
    });
  }
  spt.SDFSpectrumMax = 0;
  for (int i = 0; i < kSpectrumFreqs; ++i) {
    spt.SDFSpectrumRe[i] = static_cast<float>(re[i]);
    spt.SDFSpectrumIm[i] = static_cast<float>(im[i]);
    spt.SDFSpectrum[i] = static_cast<float>(std::sqrt(re[i] * re[i] + im[i] * im[i]));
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
  // The SDF's mean over the bins analysed (none inside an ignored section).
  const double binS = static_cast<double>(s.SDFDt) / 1000;
  float sum = 0;
  int32_t analysed = 0;
  ForAnalysedRuns(0, N, binS, [&](int32_t a, int32_t b) {
    for (int32_t j = a; j < b; ++j)
      sum = static_cast<float>(static_cast<double>(sum) + ev.SDFTrace[j]);
    analysed += b - a;
  });
  const float mean = analysed > 0 ? static_cast<float>(static_cast<double>(sum) / analysed) : 0.0f;
  double re[kSpectrumFreqs], im[kSpectrumFreqs];
  int32_t r = 0;
  for (int32_t c = 3 * H; c <= N - 4 * H && r < kSpectrogramRowCapacity; c += H, ++r) {
    std::fill(re, re + kSpectrumFreqs, 0.0);
    std::fill(im, im + kSpectrumFreqs, 0.0);
    ForAnalysedRuns(c - 3 * H, c + 4 * H - 1, binS, [&](int32_t a, int32_t b) {
      SpectrumSums(grid, ev.SDFTrace, a, b, mean, +1, false, re, im);
    });
    float* row = spt.SDFSpectrogram + static_cast<size_t>(r) * kSpectrumFreqs;
    for (int i = 0; i < kSpectrumFreqs; ++i) {
      row[i] = static_cast<float>(std::sqrt(re[i] * re[i] + im[i] * im[i]));
      spt.SDFSpectrogramMax = std::max(spt.SDFSpectrogramMax, row[i]);
    }
  }
  spt.SpectrogramRows = r;
}

}  // namespace ovn
