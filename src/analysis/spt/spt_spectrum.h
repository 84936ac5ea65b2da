// Amplitude spectrum of the SDF in a window of bins, with a sliding update
// for small moves of the window, and the spectrogram of the whole SDF.
//
// 1,024 frequencies f_i = i x step + 0.01 Hz, step = f32(f32(2 / SDFWidth)
// / 1024) (the multi-unit spectra take 400 of them with their own step).
// Bin j lies at t_j = j x SDFDt / 1000 s; its value less a mean (the train's
// mean rate for the spectrum, the SDF's mean for the spectrogram), rounded
// to float32, enters the sums Re_i = sum x_j cos(2 pi f_i t_j) and
// Im_i = -sum x_j sin(2 pi f_i t_j) (the spectrogram: +sin). The sums are
// formed in double by a chirp-z transform (analysis/common/fft.h), in
// segments of bins. They agree with the direct sum (SpectrumSumsDirect, the
// phases of each frequency advanced bin by bin by exact rotations) within
// 1e-9 of the largest amplitude, but are not its bits; none of them depends
// on the thread that forms them. The direct sum is slower at every run
// length, down to a single bin (bench_spt BM_SpectrumRun: the phase of the
// run's first bin costs both the same, and the transform of a short run
// costs less than its terms), so the program always transforms.
// Amplitudes are not normalised by the window length.
//
// GUI thread only; the multi-unit spectra call SpectrumSums and
// SpectrumSumsOfTrains on their own rows from worker threads (they touch
// nothing but their arguments).
#pragma once

#include <cstdint>

namespace ovn {

inline constexpr int kSpectrumFreqs = 1'024;
inline constexpr int kSpectrogramRows = 257;
// The transform runs in segments of bins whose transforms have about
// kChirpSegmentFft points (at least twice the frequencies), small enough for
// the caches of one core when several threads transform at once (bench_spt
// BM_SpectrumSegment, bench_mua BM_PlateSpectra).
inline constexpr int kChirpSegmentFft = 4'096;

// The frequency grid of a kernel width and bin width (settings in range).
struct SpectrumGrid {
  float maxFreq = 0;  // Hz, f32(2 / width)
  float minFreq = 0.01f;
  float freqStep = 0;          // Hz, f32(maxFreq / count)
  int count = kSpectrumFreqs;  // frequencies of the grid (the multi-unit spectra use 400)
  double firstCycles = 0;      // cycles per bin of frequency 0: minFreq x SDFDt / 1000
  double stepCycles = 0;       // cycles per bin from one frequency to the next
};
void MakeSpectrumGrid(float widthS, float dtMs, SpectrumGrid& grid, int count = kSpectrumFreqs);

// Adds (sign +1) or takes out (sign -1) the bins from .. to - 1 of `sdf`,
// each less `mean`, into the cosine sums re and the negative sine sums im
// (with negSine false: the sine sums) of the grid's frequencies. Touches
// nothing but its arguments, so worker threads may call it on their own rows.
void SpectrumSums(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to, float mean,
                  int sign, bool negSine, double* re, double* im);
// The direct sum and the transform by name (tests and benchmarks; the
// program's sums are SpectrumSumsChirp's).
void SpectrumSumsDirect(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to,
                        float mean, int sign, bool negSine, double* re, double* im);
void SpectrumSumsChirp(const SpectrumGrid& grid, const float* sdf, int32_t from, int32_t to,
                       float mean, int sign, bool negSine, double* re, double* im);
// The transform in segments of another transform size (the benchmark).
void SpectrumSumsChirpAt(int segmentFft, const SpectrumGrid& grid, const float* sdf, int32_t from,
                         int32_t to, float mean, int sign, bool negSine, double* re, double* im);

// One train of a batched sum: its SDF (indexed by bin), the mean taken off
// every bin, and its cosine and sine sums (indexed by frequency).
struct SpectrumTrain {
  const float* sdf = nullptr;
  float mean = 0;
  double* re = nullptr;
  double* im = nullptr;
};
// SpectrumSums of every train over the same bins; the trains share the
// transform's set-up. Every train's sums get the bits SpectrumSums gives it
// alone. Touches nothing but its arguments.
void SpectrumSumsOfTrains(const SpectrumGrid& grid, const SpectrumTrain* trains, int count,
                          int32_t from, int32_t to, int sign, bool negSine);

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
