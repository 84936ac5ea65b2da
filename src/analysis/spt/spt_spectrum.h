// Amplitude spectrum of the SDF in a window of bins, with a sliding update
// for small moves of the window, and the spectrogram of the whole SDF.
//
// 1,024 frequencies f_i = f32(i x step + 0.01 Hz), step = f32(2 / SDFWidth)
// / 1024. The phase of bin j at f_i is looked up in SinTable/CosTable
// (foundation/tables.h) at k = floor(q_i x j) mod 1024 with q_i =
// f32(f_i x 1.024 x SDFDt), i.e. truncated to 1/1024 of a period. Bin values
// have a mean subtracted first (the train's mean rate for the spectrum, the
// SDF's mean for the spectrogram). Sums are formed in double and stored as
// float32 after every bin, bin by bin in increasing order, so results do not
// depend on how the loops are arranged; amplitudes are not normalised by the
// window length.
//
// GUI thread only; the multi-unit spectra call SpectrumSums on their own
// rows from worker threads (it touches nothing but its arguments).
#pragma once

#include <cstdint>

#include "foundation/simd.h"

namespace ovn {

inline constexpr int kSpectrumFreqs = 1'024;
inline constexpr int kSpectrogramRows = 257;

// The frequency grid of a kernel width and bin width (settings in range).
struct SpectrumGrid {
  float maxFreq = 0;  // Hz, f32(2 / width)
  float minFreq = 0.01f;
  float freqStep = 0;          // Hz, f32(maxFreq / count)
  int count = kSpectrumFreqs;  // frequencies of the grid (the multi-unit spectra use 400)
  // Table steps per bin of each frequency as an exact fixed-point number of
  // 2^-30 steps, kept modulo 1024 steps (2^40).
  uint64_t stepFixed[kSpectrumFreqs] = {};
};
void MakeSpectrumGrid(float widthS, float dtMs, SpectrumGrid& grid, int count = kSpectrumFreqs);

// Adds (sign +1) or takes out (sign -1) the bins from .. to - 1 of `sdf`,
// each less `mean`, into the cosine sums re and the negative sine sums im
// (with negSine false: the sine sums) of the grid's frequencies. Touches
// nothing but its arguments, so worker threads may call it on their own rows.
// Runs on the widest instruction set of foundation/simd.h; every set forms
// each frequency's sums bin by bin in the same order and gives the same bits.
void SpectrumSums(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to, float mean,
                  int sign, bool negSine, float* re, float* im);
// The same on a chosen instruction set (Baseline when the CPU lacks it).
void SpectrumSumsAt(SimdLevel level, const SpectrumGrid& grid, const float* sdf, int32_t from,
                    int32_t to, float mean, int sign, bool negSine, float* re, float* im);

// One train of a batched sum: its SDF (indexed by bin), the mean taken off
// every bin, and its cosine and sine sums (indexed by frequency).
struct SpectrumTrain {
  const float* sdf = nullptr;
  float mean = 0;
  float* re = nullptr;
  float* im = nullptr;
};
// SpectrumSums of every train over the same bins, for the frequencies
// firstFreq .. lastFreq - 1 of the grid only; each table entry is looked up
// once for all trains. Every train's sums get the bits SpectrumSums gives
// it alone. Touches nothing but its arguments (worker threads may call it on
// their own frequencies).
void SpectrumSumsOfTrains(SimdLevel level, const SpectrumGrid& grid, const SpectrumTrain* trains,
                          int count, int32_t from, int32_t to, int sign, bool negSine,
                          int firstFreq, int lastFreq);

// SDFSpectrum (and its sums and maximum) of the SDF bins start .. end - 1,
// clipped to the computed bins. prevStart .. prevEnd - 1 is the caller's
// previous window, prevEnd = 0 meaning none. The update slides from the held
// sums only when they belong to the current SDF and grid (same CalcSDF run,
// SDFWidth, SDFDt and mean rate) and to the window they were computed for,
// that window overlaps the new one by more than 100 bins and the two differ
// by less than 60 % of the overlap; otherwise the spectrum is computed in full.
void CalcSDFSpectrum(int32_t start, int32_t end, int32_t prevStart, int32_t prevEnd);
// True when the last CalcSDFSpectrum slid from the held sums.
bool SDFSpectrumSlid();

// SDFSpectrogram of the whole SDF: windows of one thirtieth of the recording
// (W bins), hop H = W / 7, rows while the window stays inside the computed
// bins, at most 257 rows; no rows when H is 0. Sets SpectrogramDone.
void CalcSDFSpectrogram();

}  // namespace ovn
