// Amplitude spectrum of the SDF in a window of bins, with a sliding update
// for small moves of the window, and the spectrogram of the whole SDF.
//
// 1,024 frequencies f_i = f32(i x step + 0.01 Hz), step = f32(f32(2 /
// SDFWidth) / 1024) (the multi-unit spectra take 400 of them with their own
// step). The phase is looked up in the shared 1,024-entry sine and cosine
// tables, not computed: frequency i advances q_i = f32(f_i x 1.024 x SDFDt)
// table steps per bin, and bin j takes entry k = floor(q_i x j) mod 1024,
// the product q_i x j being exact in double; the phase is thus truncated to
// 1/1024 of a period. Bin j less a mean (the train's mean rate for the
// spectrum, the SDF's mean for the spectrogram), rounded to float32, enters
// the sums Re_i = sum CosTable[k] x_j and Im_i = -sum SinTable[k] x_j (the
// spectrogram: +sin), bin by bin in ascending order, each step one fused
// multiply-add rounded once to float32: Re_i = fma(CosTable[k], x_j, Re_i).
// An amplitude is sqrt(Re^2 + Im^2) as float32; amplitudes are not
// normalised by the window length. None of the sums depends on the thread
// that forms them, on the trains summed beside it or on the instruction set.
//
// GUI thread only; the multi-unit spectra call SpectrumSums and
// SpectrumSumsOfTrains on their own rows from worker threads (they touch
// nothing but their arguments and the constant tables).
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/simd.h"

namespace ovn {

inline constexpr int kSpectrumFreqs = 1'024;
inline constexpr int kSpectrogramRows = 257;

// The frequency grid of a kernel width and bin width (settings in range).
struct SpectrumGrid {
  float maxFreq = 0;  // Hz, f32(2 / width)
  float minFreq = 0.01f;
  float freqStep = 0;                // Hz, f32(maxFreq / count)
  int count = kSpectrumFreqs;        // frequencies of the grid (the multi-unit spectra use 400)
  float steps[kSpectrumFreqs] = {};  // q_i: table steps per bin of frequency i
};
void MakeSpectrumGrid(float widthS, float dtMs, SpectrumGrid& grid, int count = kSpectrumFreqs);

// Adds (sign +1) or takes out (sign -1) the bins from .. to - 1 of `sdf`,
// each less `mean`, into the cosine sums re and the negative sine sums im
// (with negSine false: the sine sums) of the grid's frequencies. Touches
// nothing but its arguments, so worker threads may call it on their own rows.
void SpectrumSums(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to, float mean,
                  int sign, bool negSine, float* re, float* im);

// sqrt(re^2 + im^2) evaluated in double, as float32.
inline float SpectrumAmplitude(float re, float im) {
  const double r = re, m = im;
  return static_cast<float>(std::sqrt(r * r + m * m));
}

// One train of a batched sum: its SDF (indexed by bin), the mean taken off
// every bin, and its cosine and sine sums (indexed by frequency).
struct SpectrumTrain {
  const float* sdf = nullptr;
  float mean = 0;
  float* re = nullptr;
  float* im = nullptr;
};
// SpectrumSums of every train over the same bins; the trains share the
// table entries of each bin. Every train's sums get the bits SpectrumSums
// gives it alone. Touches nothing but its arguments.
void SpectrumSumsOfTrains(const SpectrumGrid& grid, const SpectrumTrain* trains, int count,
                          int32_t from, int32_t to, int sign, bool negSine);
// The same compiled for an instruction set (the same bits with every one;
// a level the CPU lacks runs the baseline code).
void SpectrumSumsOfTrainsAt(SimdLevel level, const SpectrumGrid& grid, const SpectrumTrain* trains,
                            int count, int32_t from, int32_t to, int sign, bool negSine);

// SDFSpectrum (and its sums and maximum) of the SDF bins start .. end - 1,
// clipped to the computed bins. prevStart .. prevEnd - 1 is the caller's
// previous window, prevEnd = 0 meaning none. The update slides from the held
// sums only when they belong to the current SDF and grid (same CalcSDF run,
// SDFWidth, SDFDt and mean rate) and to the window they were computed for,
// that window overlaps the new one by more than 100 bins and the two differ
// by less than 60 % of the overlap; otherwise the spectrum is computed in full.
// The mean rate is the train's spikes over the recording less its ignored
// sections; bins inside a section enter no sum (and nothing slides while
// sections are ignored).
void CalcSDFSpectrum(int32_t start, int32_t end, int32_t prevStart, int32_t prevEnd);
// True when the last CalcSDFSpectrum slid from the held sums.
bool SDFSpectrumSlid();

// SDFSpectrogram of the whole SDF: windows of one thirtieth of the recording
// (W bins), hop H = W / 7, rows while the window stays inside the computed
// bins, at most 257 rows; no rows when H is 0. Sets SpectrogramDone. Bins
// inside an ignored section enter neither the mean nor a row's sums.
void CalcSDFSpectrogram();

}  // namespace ovn
