#include "analysis/mepsc/mepsc_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "analysis/common/fft.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"

namespace ovn {

MepscFilterState mepscfilter;

namespace {

// Overlap-save: the kernel's spectrum, made on the calling thread before the
// workers start and only read by them.
struct FirTransform {
  explicit FirTransform(int size) : fft(size) {}
  RealFft fft;
  ComplexFactors spectrum;  // of the reversed kernel, divided by the size
  int32_t block() const { return fft.size() - (kFirTaps - 1); }
};

// The transform of the running filter; none while the direct form runs.
std::shared_ptr<const FirTransform> firRun;

std::shared_ptr<const FirTransform> MakeFirTransform(int size) {
  auto t = std::make_shared<FirTransform>(size);
  FftArray<double> g(static_cast<size_t>(size));
  FftArray<Complex> G(static_cast<size_t>(size / 2 + 1));
  std::fill(g.data(), g.data() + size, 0.0);
  const double scale = 1.0 / size;
  for (int k = 0; k < kFirTaps; ++k) g[k] = mepscfilter.FirKernel[kFirTaps - 1 - k] * scale;
  t->fft.Forward(g.data(), G.data());
  t->spectrum = ComplexFactors(G.data(), G.size());
  return t;
}

// Four doubles; four floats: one AVX2 register where the CPU has it, pairs
// of SSE2 registers elsewhere (the same operations, the same bits).
typedef double V4d __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));

// u[k] = x[k] for k < count (count a multiple of 4).
[[gnu::always_inline]] inline void WidenBody(const float* x, double* u, int64_t count) {
  for (int64_t k = 0; k < count; k += 4) {
    V4f v;
    std::memcpy(&v, x + k, sizeof v);
    const V4d d = __builtin_convertvector(v, V4d);
    std::memcpy(u + k, &d, sizeof d);
  }
}

// out[k] = float(c[k]) for k < count.
[[gnu::always_inline]] inline void NarrowBody(const double* c, float* out, int64_t count) {
  int64_t k = 0;
  for (; k + 4 <= count; k += 4) {
    V4d d;
    std::memcpy(&d, c + k, sizeof d);
    const V4f v = __builtin_convertvector(d, V4f);
    std::memcpy(out + k, &v, sizeof v);
  }
  for (; k < count; ++k) out[k] = static_cast<float>(c[k]);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void WidenAvx2(const float* x, double* u, int64_t count) {
  WidenBody(x, u, count);
}
[[gnu::target("avx2")]] void NarrowAvx2(const double* c, float* out, int64_t count) {
  NarrowBody(c, out, count);
}
#endif

void Widen(bool wide, const float* x, double* u, int64_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wide) return WidenAvx2(x, u, count);
#endif
  WidenBody(x, u, count);
}

void Narrow(bool wide, const double* c, float* out, int64_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wide) return NarrowAvx2(c, out, count);
#endif
  NarrowBody(c, out, count);
}

// ImWork[s] for s = first..last by overlap-save: block b gives the samples
// 640 + b x B .. 640 + (b + 1) x B - 1 (B = size - 1,280) from ImTrace[b x B
// ..], whoever computes it, so that every split into ranges gives the same
// bits. Samples beyond the trace enter as 0; they reach only outputs past
// N - 641, which are never kept.
void FirOverlapSave(const FirTransform& t, int32_t first, int32_t last) {
  const int L = t.fft.size();
  const int32_t B = t.block();
  const int64_t n = rec.TraceLength;
  const float* x = rec.ImTrace;
  float* out = rec.ImWork;
  FftArray<double> u(static_cast<size_t>(L)), c(static_cast<size_t>(L));
  FftArray<Complex> U(static_cast<size_t>(L / 2 + 1));
  const bool wide = BestSimdLevel() != SimdLevel::Baseline;
  for (int64_t b = (first - kFirHalf) / B; b <= (last - kFirHalf) / B; ++b) {
    const int64_t p = b * B;  // first input sample of the block
    const int64_t count = std::clamp<int64_t>(n - p, 0, L);
    const int64_t whole = count / 4 * 4;
    Widen(wide, x + p, u.data(), whole);
    for (int64_t k = whole; k < count; ++k) u[k] = x[p + k];
    std::fill(u.data() + count, u.data() + L, 0.0);
    t.fft.Forward(u.data(), U.data());
    t.spectrum.Multiply(U.data(), U.data());
    t.fft.Inverse(U.data(), c.data());
    const int64_t s0 = p + kFirHalf;
    const int64_t lo = std::max<int64_t>(first, s0), hi = std::min<int64_t>(last, s0 + B - 1);
    Narrow(wide, c.data() + (lo - s0 + (kFirTaps - 1)), out + lo, hi - lo + 1);
  }
}

}  // namespace

void MakeFirKernel(float fc, bool highPass) {
  firRun.reset();
  float* h = mepscfilter.FirKernel;
  const double pi = static_cast<double>(3.1415927f);
  const double twoPi = 2 * pi;
  for (int i = 0; i < kFirTaps; ++i)
    h[i] = static_cast<float>(0.42 - 0.5 * std::cos(pi * i / kFirHalf) +
                              0.08 * std::cos(twoPi * i / kFirHalf));
  for (int m = -kFirHalf; m <= -1; ++m) {
    const float v = static_cast<float>(h[m + kFirHalf] * std::sin(twoPi * fc * m) / m);
    h[m + kFirHalf] = v;
    h[kFirHalf - m] = v;
  }
  h[kFirHalf] = static_cast<float>(twoPi * fc * h[kFirHalf]);
  float s = 0;
  for (int i = 0; i < kFirTaps; ++i) s += h[i];
  for (int i = 0; i < kFirTaps; ++i) h[i] = h[i] / s;
  if (highPass) {
    for (int i = 0; i < kFirTaps; ++i) h[i] = -h[i];
    h[kFirHalf] = h[kFirHalf] + 1;
  }
}

namespace {

// R vectors of output samples side by side, each accumulating its taps in
// ascending order: a product rounded to float, then a sum rounded to float,
// exactly as one sample at a time does, so every vector width and block
// size gives the same bits. The accumulators stay in registers for all
// 1,281 taps.
template <int Lanes>
struct FirVec {
  typedef float type __attribute__((vector_size(Lanes * sizeof(float))));
};

template <int Lanes, int R>
[[gnu::always_inline]] inline void FirBlocks(const float* in, float* out, const float* h,
                                             int32_t& s, int32_t last) {
  using V = typename FirVec<Lanes>::type;
  constexpr int32_t kSpan = Lanes * R;
  for (; s + kSpan - 1 <= last; s += kSpan) {
    const float* x = in + s - kFirHalf;
    V acc[R];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) acc[r] = V{};
    for (int k = 0; k < kFirTaps; ++k) {
      const V hk = h[k] - V{};  // broadcast; x - (+0) is x, signed zeros included
#pragma GCC unroll 16
      for (int r = 0; r < R; ++r) {
        V xv;
        std::memcpy(&xv, x + k + r * Lanes, sizeof xv);
        acc[r] = acc[r] + xv * hk;
      }
    }
    std::memcpy(out + s, acc, sizeof acc);
  }
}

// The remaining samples one at a time, in the same order.
inline void FirTail(const float* in, float* out, const float* h, int32_t s, int32_t last) {
  for (; s <= last; ++s) {
    const float* x = in + s - kFirHalf;
    float acc = 0;
    for (int k = 0; k < kFirTaps; ++k) acc += x[k] * h[k];
    out[s] = acc;
  }
}

void FirBaseline(const float* in, float* out, const float* h, int32_t first, int32_t last) {
  int32_t s = first;
  FirBlocks<4, 6>(in, out, h, s, last);
  FirBlocks<4, 1>(in, out, h, s, last);
  FirTail(in, out, h, s, last);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void FirAvx2(const float* in, float* out, const float* h, int32_t first,
                                     int32_t last) {
  int32_t s = first;
  FirBlocks<8, 12>(in, out, h, s, last);
  FirBlocks<8, 1>(in, out, h, s, last);
  FirTail(in, out, h, s, last);
}

[[gnu::target("avx512f,avx512dq")]] void FirAvx512(const float* in, float* out, const float* h,
                                                   int32_t first, int32_t last) {
  int32_t s = first;
  FirBlocks<16, 16>(in, out, h, s, last);
  FirBlocks<16, 1>(in, out, h, s, last);
  FirTail(in, out, h, s, last);
}
#endif

}  // namespace

void ApplyFirKernelAt(SimdLevel level, int32_t first, int32_t last) {
  const float* in = rec.ImTrace;
  float* out = rec.ImWork;
  const float* h = mepscfilter.FirKernel;
  if (!SimdLevelAvailable(level)) level = SimdLevel::Baseline;
  switch (level) {
#if defined(__x86_64__) && defined(__GNUC__)
    case SimdLevel::Avx512:
      FirAvx512(in, out, h, first, last);
      return;
    case SimdLevel::Avx2:
      FirAvx2(in, out, h, first, last);
      return;
#endif
    default:
      FirBaseline(in, out, h, first, last);
  }
}

void ApplyFirKernel(int32_t, int32_t first, int32_t last) {
  if (const FirTransform* t = firRun.get())
    FirOverlapSave(*t, first, last);
  else
    ApplyFirKernelAt(BestSimdLevel(), first, last);
}

void ApplyFirKernelFftAt(int fftSize, int32_t first, int32_t last) {
  if (fftSize < kFirTaps) return ApplyFirKernelAt(BestSimdLevel(), first, last);
  FirOverlapSave(*MakeFirTransform(fftSize), first, last);
}

int32_t MepscFilterWorkerCount(int32_t n) {
  return BoundWorkerCount(std::max(1, n / kFirChunkSamples), 2.0);
}

void MepscFilterChunk(int32_t c, int32_t w, int32_t n, int32_t& first, int32_t& last) {
  const int64_t span = int64_t{n} - 2 * kFirHalf;  // samples 640 .. N - 641, 64-bit products
  first = static_cast<int32_t>(c * span / w + kFirHalf);
  last = static_cast<int32_t>((c + 1) * span / w + kFirHalf - 1);
}

bool FilterMepscTraceWith(int32_t workerCount, const ThDoneHandler& done) {
  const int32_t n = rec.TraceLength;
  if (n < kFirMinSamples || !rec.ImTrace || !rec.ImWork || workers.RunningWorkers > 0) return false;
  if (!OwnMepscWork()) return false;  // never filter into the raw samples
  // Without a dispatcher no completion could reach this thread: one worker
  // on the calling thread.
  const int32_t w = workers.Dispatcher ? std::clamp(workerCount, 1, kMaxWorkers) : 1;
  workers.WorkerCount = w;
  // The form is chosen by the trace, never by the split, so every worker
  // count gives the same bits.
  if (n - 2 * kFirHalf >= kFirFftMinSpan)
    firRun = MakeFirTransform(kFirFftSize);
  else
    firRun.reset();
  if (w == 1) {
    workers.RunningWorkers = 1;
    ApplyFirKernel(0, kFirHalf, n - kFirHalf - 1);
    done(nullptr);
    return true;
  }
  workers.RunningWorkers = 0;
  for (int32_t c = 0; c < w; ++c) {
    int32_t first, last;
    MepscFilterChunk(c, w, n, first, last);
    ++workers.RunningWorkers;
    TCalcThread::Create(c, first, last, ApplyFirKernel, done);
  }
  return true;
}

bool FilterMepscTrace(const ThDoneHandler& done) {
  return FilterMepscTraceWith(MepscFilterWorkerCount(rec.TraceLength), done);
}

void FinishMepscFilter() {
  const int32_t n = rec.TraceLength;
  float* x = rec.ImWork;
  if (n < kFirMinSamples || !x) return;
  std::fill(x, x + kFirHalf, x[kFirHalf]);
  std::fill(x + n - kFirHalf, x + n, x[n - kFirHalf - 1]);
}

bool MepscFilterFrequencyUsable(double hz) {
  const double dt = rec.SampleInterval;
  return hz >= 0.5 && hz <= 4000 && dt > 0 && hz * dt < 0.5;
}

bool RunMepscFilterHeadless() {
  if (!rec.DataLoaded || rec.TraceLength < kFirMinSamples ||
      !MepscFilterFrequencyUsable(cfg.MFilterFreq) || workers.RunningWorkers > 0)
    return false;
  cfg.MSmoothOrder = 0;
  MakeFirKernel(static_cast<float>(cfg.MFilterFreq * rec.SampleInterval), cfg.MFilterHP != 0);
  const bool started = FilterMepscTrace([](TCalcThread*) {
    if (--workers.RunningWorkers <= 0) {
      workers.RunningWorkers = 0;
      FinishMepscFilter();
    }
  });
  if (!started) return false;
  WaitForWorkers();
  CalcMepscYRange();
  return true;
}

}  // namespace ovn
