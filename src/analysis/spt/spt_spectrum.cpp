#include "analysis/spt/spt_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

void SpectrumSums(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to, float mean,
                  int sign, bool negSine, float* re, float* im) {
  if (to <= from) return;
  const float* cosT = tables.CosTable;
  const float* sinT = tables.SinTable;
  const double imSign = negSine ? -1.0 : 1.0;
  const int freqs = std::clamp(grid.count, 0, kSpectrumFreqs);
  uint64_t phase[kSpectrumFreqs];
  for (int i = 0; i < freqs; ++i)
    phase[i] = (grid.stepFixed[i] * static_cast<uint64_t>(from)) & kPhaseMask;
  for (int32_t j = from; j < to; ++j) {
    const double x = static_cast<float>(static_cast<double>(sdf[j]) - mean) * double(sign);
    const double xi = x * imSign;
    for (int i = 0; i < freqs; ++i) {
      const uint32_t k = static_cast<uint32_t>(phase[i] >> kFixedBits);
      re[i] = static_cast<float>(re[i] + cosT[k] * x);
      im[i] = static_cast<float>(im[i] + sinT[k] * xi);
      phase[i] = (phase[i] + grid.stepFixed[i]) & kPhaseMask;
    }
  }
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
