// The FIR filter of the mEPSC trace: a 1,281-tap Blackman-windowed sinc,
// low- or high-pass, from the raw current (ImTrace) into the working trace
// (ImWork), split into equal sample ranges on worker threads.
//
// Two forms of the same sums. The direct form adds the 1,281 products of
// each sample in float32, taps in ascending order. The filter itself runs
// overlap-save with FFTW's real transforms of kFirFftSize points in double
// precision (analysis/common/fft.h): every output is the exact sum (the
// direct form accumulated in double) within 1e-9 of the trace's range,
// rounded to float32. It is not bit-identical with the direct form, whose
// float32 sums round at every tap, but it is the same for every worker count
// (blocks lie on one grid whatever the split). The direct form runs instead
// where it is faster, on spans of fewer than kFirFftMinSpan samples
// (bench_mepsc BM_FirSpan), which no trace of the filter's 6,400-sample
// minimum has. The edges and the samples kept are the same in both forms.
//
// Threads: MakeFirKernel, FilterMepscTrace and FinishMepscFilter run on the
// GUI thread; ApplyFirKernel runs on workers, each writing only its own range
// of ImWork and reading ImTrace, FirKernel and the kernel's spectrum (made by
// FilterMepscTrace before the workers start), which nothing writes during a
// run. The transform plans are shared (fft.h). The completion handler runs
// on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/simd.h"
#include "foundation/threads.h"

namespace ovn {

inline constexpr int kFirTaps = 1'281;
inline constexpr int kFirHalf = 640;                  // centre tap
inline constexpr int32_t kFirMinSamples = 6'400;      // shortest trace the filter runs on
inline constexpr int32_t kFirChunkSamples = 400'000;  // one worker per this many samples
inline constexpr int kFirFftSize = 8'192;             // points of the overlap-save transforms
inline constexpr int32_t kFirFftMinSpan = 2'048;      // shorter spans take the direct form

struct MepscFilterState {
  float FirKernel[kFirTaps] = {};  // h[0..1280], centre at 640
};
extern MepscFilterState mepscfilter;

// Fills FirKernel for the cut-off fc (a fraction of the sampling rate,
// 0 < fc < 0.5): Blackman window x sinc, normalised to a gain of 1 at zero
// frequency; the high-pass kernel by spectral inversion.
void MakeFirKernel(float fc, bool highPass);

// ImWork[s] := sum of ImTrace[s + m] x h[m + 640], m = -640..640, for
// s = first..last (worker procedure; `worker` is not used). The caller keeps
// first >= 640 and last <= TraceLength - 641. The form FilterMepscTrace chose
// for this run; the direct form outside a run.
void ApplyFirKernel(int32_t worker, int32_t first, int32_t last);
// The direct form on a chosen instruction set (Baseline when the CPU lacks
// it): every sample sums its taps in ascending order, a float product then a
// float sum per tap; every instruction set gives the same bits.
void ApplyFirKernelAt(SimdLevel level, int32_t first, int32_t last);
// The overlap-save form with transforms of fftSize points (smaller than the
// kernel: the direct form),
// for tests and the benchmark that chose kFirFftSize; any thread, while
// nothing else writes FirKernel.
void ApplyFirKernelFftAt(int fftSize, int32_t first, int32_t last);

// Splits samples 640 .. N - 641 over floor(N / 400,000) workers (at least 1,
// at most 16 and at most twice CPUCount) and starts them; one worker runs on
// the calling thread and calls `done` directly with nullptr. Raises
// RunningWorkers by one per worker; `done` must lower it and, at 0, call
// FinishMepscFilter. False (nothing started) when the trace is shorter than
// 6,400 samples, workers still run or ImWork has no work slot of its own
// (OwnMepscWork: the filter never writes into the raw samples).
bool FilterMepscTrace(const ThDoneHandler& done);
// The worker count FilterMepscTrace uses for n samples, and the samples
// first..last of worker c of w.
int32_t MepscFilterWorkerCount(int32_t n);
void MepscFilterChunk(int32_t c, int32_t w, int32_t n, int32_t& first, int32_t& last);
// The same with a given worker count (1..16), for tests and benchmarks.
bool FilterMepscTraceWith(int32_t workerCount, const ThDoneHandler& done);

// The edges the kernel cannot reach: ImWork[0..639] := ImWork[640],
// ImWork[N - 640 .. N - 1] := ImWork[N - 641].
void FinishMepscFilter();

// True when `hz` may be used as the corner frequency for the current
// recording: 0.5 <= hz <= 4,000 and below half the sampling rate.
bool MepscFilterFrequencyUsable(double hz);

// The filter "Go" without its controls: refuses (false) without a usable
// frequency or trace; otherwise builds the kernel for MFilterFreq and
// MFilterHP, sets MSmoothOrder to 0, filters with the dispatcher's completion
// handler, waits for the workers pumping the dispatcher, and recomputes the
// y ranges. The caller reruns the analysis.
bool RunMepscFilterHeadless();

}  // namespace ovn
