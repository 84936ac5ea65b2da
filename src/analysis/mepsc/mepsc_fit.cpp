#include "analysis/mepsc/mepsc_fit.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "analysis/common/fitter.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/to_int.h"

namespace ovn {

MepscFitState mepscfit;

void ResetMepscFitState() {
  new (&mepscfit) MepscFitState{};
}

namespace {

// The private record of one fit.
struct FitRecord {
  FitPointArray x, y;
  int n = 0;
  FitParamArray a = {};
  float chisq = 0;
  float history[13] = {};  // chi-square after calls 1..12
};

struct EventInputs {
  int32_t p;   // peak sample
  double amp;  // MepscAmp
  double ref;  // EventRefLevel
  double sgn;  // +1 outward, -1 inward
  int32_t s1;  // last sample of the window (exclusive bound)
};

// A NaN (a rise time that was not measured) gives 0.
int32_t Floor(double v) {
  return ClampToInt32(std::floor(v), INT32_MIN, INT32_MAX, 0);
}

// The end of an event's window: reach samples after the peak, the next
// event's onset, the event's own end when it lies after the peak.
int32_t WindowEnd(int32_t e, int32_t reach) {
  const int32_t n = mepsc.MepscEventCount, N = rec.TraceLength;
  const int32_t p = ev.EventPeakPos[e];
  int32_t next = N - 1;
  if (e + 1 < n && ev.EventRefPos[e + 1] != 0) next = ev.EventRefPos[e + 1];
  int64_t s1 = std::min<int64_t>(int64_t{p} + reach, next);
  if (ev.EventEndPos[e] > p) s1 = std::min<int64_t>(s1, ev.EventEndPos[e]);
  return static_cast<int32_t>(std::min<int64_t>(s1, N - 1));
}

// Points of samples s0, s0 + q, ... below s1 (q from the window length), x
// measured from sample `origin`; at most 1,024.
void TakePoints(FitRecord& r, int32_t s0, int32_t s1, int32_t origin) {
  const int64_t span = int64_t{s1} - s0;
  const int32_t q = span <= 1024 ? 1 : span <= 2048 ? 2 : span <= 3072 ? 3 : span <= 4096 ? 4 : 5;
  const double dt = rec.SampleInterval;
  ClearFitArrays(r.x, r.y, 0);
  r.n = 0;
  for (int64_t s = std::max(s0, 0); s < s1 && r.n < kFitPoints; s += q) {
    ++r.n;
    r.x[r.n] = static_cast<float>((s - origin) * dt);
    r.y[r.n] = rec.ImWork[s];
  }
}

// The chi-square history shows convergence (k: the last entry, 10 or 12).
bool TestExpConverged(const FitRecord& r, int k) {
  if (k < 10) return false;
  const double d = 2.0 * (static_cast<double>(r.history[k - 1]) - r.history[k]);
  return static_cast<double>(r.history[2]) - r.history[3] > d ||
         static_cast<double>(r.history[1]) - r.history[2] > d;
}

bool TestMonoExpConverged(const FitRecord& r, int k) {
  return TestExpConverged(r, k);
}
bool TestBiExpConverged(const FitRecord& r, int k) {
  return TestExpConverged(r, k);
}

// One attempt of up to `calls` fitter calls; `reset` repairs runaway
// parameters after each call. The mono-exponential fit repairs before its
// stop test (a runaway tau restarts even when the chi-square stalled), the
// rise-decay fit tests first (stopFirst).
template <typename Reset>
void Attempt(FitRecord& r, FitModelFunc model, int ma, int calls, float sigma, bool stopFirst,
             Reset reset) {
  for (int k = 1; k <= calls; ++k) {
    MrqFitConstSig(r.x, r.y, r.n, model, r.a, ma, sigma, r.chisq);
    r.history[k] = r.chisq;
    const bool stop = k >= 4 && r.history[k] - r.history[k - 1] < 1e-5f;
    if (stopFirst && stop) break;
    reset(r);
    if (stop) break;
  }
}

// The fits of a worker's chunk go into its slots at entry (event - first),
// accepted fits packed from entry 0 in event order.
struct Chunk {
  int32_t w = 0, first = 0;
  FitStartMemory memory;
  float* Slot(float* a, int32_t k) const { return a + first + k; }
};

// Entry (event - first) of the slots except the peak is cleared before the
// event is handled.
void ClearSlotEntry(const Chunk& c, int32_t e) {
  const int32_t k = e - c.first;
  for (float* a : {mepscfit.FitSlotAmp, mepscfit.FitSlotP2, mepscfit.FitSlotP3, mepscfit.FitSlotP4,
                   mepscfit.FitSlotP5})
    *c.Slot(a, k) = 0;
}

// Common gate of both models: false when the event is not tried.
bool Tried(Chunk& c, int32_t e, EventInputs& in) {
  ClearSlotEntry(c, e);
  in.amp = ev.MepscAmp[e];
  if (!(in.amp >= cfg.MEstimNoise)) return false;
  in.p = ev.EventPeakPos[e];
  in.ref = ev.EventRefLevel[e];
  in.sgn = cfg.MOutwardCurr ? 1.0 : -1.0;
  if (in.p < 0 || in.p >= rec.TraceLength) return false;
  mepscfit.FitSlotPeak[e] = -1;
  return true;
}

// The next accepted entry of the chunk: its peak and the five values.
void Accept(Chunk& c, int32_t p, float amp, float p2, float p3, float p4, float p5) {
  const int32_t k = mepscfit.MepscSlotFitted[c.w];
  mepscfit.FitSlotPeak[c.first + k] = p;
  *c.Slot(mepscfit.FitSlotAmp, k) = amp;
  *c.Slot(mepscfit.FitSlotP2, k) = p2;
  *c.Slot(mepscfit.FitSlotP3, k) = p3;
  *c.Slot(mepscfit.FitSlotP4, k) = p4;
  *c.Slot(mepscfit.FitSlotP5, k) = p5;
  ++mepscfit.MepscSlotFitted[c.w];
}

void FitMono(Chunk& c, int32_t e) {
  EventInputs in;
  if (!Tried(c, e, in)) return;
  const double dt = rec.SampleInterval;
  const double rise = cfg.MMaxRiseTime / 1000.0, td = cfg.MMaxDecayTime / 1000.0;
  const int32_t s0 = in.p + Floor(std::min(0.7 * rise, 0.05 * td) / dt);
  in.s1 = WindowEnd(e, Floor(0.9 * td / dt));
  FitRecord r;
  TakePoints(r, s0, in.s1, in.p);
  if (r.n < kMinFitPoints) return;
  ++mepscfit.MepscSlotTried[c.w];
  const float sigma = cfg.MEstimNoise;
  const double fall = (static_cast<double>(ev.EventEndPos[e]) - in.p) * dt;
  const FitStartInputs si{in.amp, in.ref, in.sgn, fall, 0, rise, td};
  SetMonoExpStart(r.a, si, c.memory);
  Attempt(r, ModelExpDecay, 3, 10, sigma, false, [&](FitRecord& f) {
    if (std::fabs(f.a[2]) < 2e-5f || std::fabs(f.a[2]) > 1) {
      f.a[1] = static_cast<float>(1.2 * in.sgn * in.amp);
      f.a[2] = static_cast<float>(0.5 * td);
      f.a[3] = static_cast<float>(in.ref - 0.1 * in.sgn * in.amp);
    }
  });
  if (r.chisq > 20 || !TestMonoExpConverged(r, 10)) {
    SetMonoExpStart(r.a, si, FitStartMemory{});
    Attempt(r, ModelExpDecay, 3, 10, sigma, false, [&](FitRecord& f) {
      if (std::fabs(f.a[2]) < 2e-5f || std::fabs(f.a[2]) > 1) {
        f.a[1] = static_cast<float>(1.2 * in.sgn * in.amp);
        f.a[2] = static_cast<float>(0.4 * td);
        f.a[3] = static_cast<float>(in.ref);
      }
    });
  }
  const float tau = r.a[2];
  if (r.chisq <= 12 && TestMonoExpConverged(r, 10) && tau > 0.0005f && tau < 0.1f) {
    Accept(c, in.p, r.a[1], static_cast<float>(tau * 1000.0), r.a[3], 0, 0);
    c.memory.fitted = true;
    c.memory.tau = tau;
  }
}

void FitBi(Chunk& c, int32_t e) {
  EventInputs in;
  if (!Tried(c, e, in)) return;
  const double dt = rec.SampleInterval;
  const double rise = cfg.MMaxRiseTime / 1000.0, td = cfg.MMaxDecayTime / 1000.0;
  const double T = cfg.MEstimNoise;
  const float* x = rec.ImWork;
  // Onset seed: back from the peak while the trace lies beyond 0.4 T.
  int32_t g = in.p;
  while (g > 0 && (in.sgn > 0 ? x[g] > in.ref + 0.4 * T : in.ref - 0.4 * T > x[g])) --g;
  in.s1 = WindowEnd(e, Floor(1.5 * td / dt));
  FitRecord r;
  // Time from the window start (the onset seed, t0 = 0): float32 keeps
  // sample resolution late in long recordings.
  TakePoints(r, g, in.s1, g);
  if (r.n < kMinFitPoints) return;
  ++mepscfit.MepscSlotTried[c.w];
  const float sigma = cfg.MEstimNoise;
  const FitStartInputs si{in.amp, in.ref, in.sgn, 0, 0, rise, td};
  auto repair = [&](double trReset, double tdReset) {
    return [&, trReset, tdReset](FitRecord& f) {
      if (std::fabs(f.a[3]) < 5e-5f || std::fabs(f.a[3]) > 1) f.a[3] = static_cast<float>(trReset);
      if (std::fabs(f.a[4]) < 1e-4f || std::fabs(f.a[4]) > 100)
        f.a[4] = static_cast<float>(tdReset);
    };
  };
  SetBiExpStart(r.a, si, c.memory);
  Attempt(r, ModelRiseDecay, 5, 12, sigma, true, repair(0.7 * rise, td / 3));
  if (r.chisq > 20 || !TestBiExpConverged(r, 12)) {
    SetBiExpStart(r.a, si, FitStartMemory{});
    Attempt(r, ModelRiseDecay, 5, 12, sigma, true, repair(0.6 * rise, td / 2));
  }
  const float tr = r.a[3], tdFit = r.a[4];
  if (r.chisq <= 16 && TestBiExpConverged(r, 12) && tr > 0.00005f && tr < 0.1f && tdFit > 0.0001f) {
    Accept(c, in.p, r.a[1], static_cast<float>(r.a[2] + g * dt),  // s from the recording start
           static_cast<float>(tr * 1000.0), static_cast<float>(tdFit * 1000.0), r.a[5]);
    c.memory.fitted = true;
    c.memory.tr = tr;
    c.memory.td = tdFit;
  }
}

bool FitsUsable() {
  return rec.ImWork && rec.TraceLength > 0 && rec.SampleInterval > 0;
}

template <typename FitOne>
void FitChunk(int32_t w, int32_t first, int32_t last, FitOne fit) {
  if (w < 0 || w >= kMaxWorkers) return;
  mepscfit.MepscSlotFitted[w] = mepscfit.MepscSlotTried[w] = 0;
  first = std::max(first, 0);
  last = std::min(last, kEventCapacity - 1);
  Chunk c;
  c.w = w;
  c.first = first;
  mepscfit.ChunkFirst[w] = first;
  const bool usable = FitsUsable();
  for (int32_t e = first; e <= last; ++e) {
    // A worker ends its fitting when it has accepted a block of fits.
    if (mepscfit.MepscSlotFitted[w] >= kFitSlotsPerWorker) break;
    if (usable)
      fit(c, e);
    else
      ClearSlotEntry(c, e);
  }
}

}  // namespace

void SetMonoExpStart(FitParamArray& a, const FitStartInputs& in, const FitStartMemory& memory) {
  const double td = in.decay;
  double tau = 0.31 * in.fall;
  if (memory.fitted && memory.tau <= 0.7 * td && memory.tau >= 0.05 * td) tau = memory.tau;
  a[1] = static_cast<float>(1.2 * in.sgn * in.amp);
  a[2] = static_cast<float>(tau);
  a[3] = static_cast<float>(in.ref - 0.1 * in.sgn * in.amp);
}

void SetBiExpStart(FitParamArray& a, const FitStartInputs& in, const FitStartMemory& memory) {
  if (memory.fitted) {
    a[1] = static_cast<float>(2.5 * in.sgn * in.amp);
    a[3] = memory.tr;
    a[4] = memory.td;
  } else {
    a[1] = static_cast<float>(2.6 * in.sgn * in.amp);
    a[3] = static_cast<float>(0.4 * in.rise);
    a[4] = static_cast<float>(0.25 * in.decay);
  }
  a[2] = static_cast<float>(in.t0);
  a[5] = static_cast<float>(in.ref - 0.1 * in.sgn * in.amp);
}

void FitMepscMonoExp(int32_t w, int32_t first, int32_t last) {
  FitChunk(w, first, last, FitMono);
}

void FitMepscBiExp(int32_t w, int32_t first, int32_t last) {
  FitChunk(w, first, last, FitBi);
}

bool FitMepscEventsWith(int32_t workerCount, const ThDoneHandler& done) {
  if (workers.RunningWorkers > 0) return false;
  mepsc.MepscFitCount = 0;
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  const ThCalcProc proc = cfg.MFitExpCount == 2 ? FitMepscBiExp : FitMepscMonoExp;
  const int32_t w = std::clamp(workerCount, 1, kMaxWorkers);
  workers.WorkerCount = w;
  if (w == 1 || !workers.Dispatcher) {
    // No thread to hand them to: the chunks one after the other, here.
    workers.RunningWorkers = 1;
    for (int32_t c = 0; c < w; ++c)
      proc(c, static_cast<int32_t>(int64_t{c} * n / w),
           static_cast<int32_t>(int64_t{c + 1} * n / w - 1));
    done(nullptr);
    return true;
  }
  workers.RunningWorkers = 0;
  for (int32_t c = 0; c < w; ++c) {
    const int32_t first = static_cast<int32_t>(int64_t{c} * n / w);
    const int32_t last = static_cast<int32_t>(int64_t{c + 1} * n / w - 1);
    ++workers.RunningWorkers;
    TCalcThread::Create(c, first, last, proc, done);
  }
  return true;
}

bool FitMepscEvents(const ThDoneHandler& done) {
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  // A worker stops at kFitSlotsPerWorker accepted fits: the events are split
  // into enough chunks that none holds more, whatever the CPUs.
  const int32_t chunks = (n + kFitSlotsPerWorker - 1) / kFitSlotsPerWorker;
  return FitMepscEventsWith(std::max(BoundWorkerCount(n / kFitChunkEvents + 1, 1.5), chunks), done);
}

void CompleteMepscFits() {
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  for (float* a :
       {ev.MepscFitAmp, ev.MepscMonoTau, ev.MepscBiRiseTau, ev.MepscBiDecayTau, ev.MepscBiOffset})
    std::fill(a, a + n, 0.0f);
  const int32_t W = std::clamp(workers.WorkerCount, 0, kMaxWorkers);
  int32_t fitted = 0, tried = 0;
  int32_t e = 0;  // one forward search over the events, across workers
  bool merging = true;
  for (int32_t w = 0; w < W; ++w) {
    fitted += mepscfit.MepscSlotFitted[w];
    tried += mepscfit.MepscSlotTried[w];
    const int32_t base = mepscfit.ChunkFirst[w];
    const int32_t count = std::clamp(mepscfit.MepscSlotFitted[w], 0, kEventCapacity - base);
    for (int32_t k = 0; merging && k < count; ++k) {
      const int32_t peak = mepscfit.FitSlotPeak[base + k];
      if (peak == -1) continue;
      while (e < n && ev.EventPeakPos[e] != peak) ++e;
      // An entry without its event ends the merge: the search cannot go back.
      if (e >= n) {
        merging = false;
        break;
      }
      ev.MepscFitAmp[e] = mepscfit.FitSlotAmp[base + k];
      ev.MepscMonoTau[e] = mepscfit.FitSlotP2[base + k];
      ev.MepscBiRiseTau[e] = mepscfit.FitSlotP3[base + k];
      ev.MepscBiDecayTau[e] = mepscfit.FitSlotP4[base + k];
      ev.MepscBiOffset[e] = mepscfit.FitSlotP5[base + k];
    }
  }
  mepsc.MepscFitCount = fitted;
  mepsc.MepscFitTried = tried;
}

void MepscFitThreadDone(TCalcThread*) {
  if (--workers.RunningWorkers > 0) return;
  workers.RunningWorkers = 0;
  CompleteMepscFits();
}

bool RefitMepscEvent(int32_t event) {
  if (workers.RunningWorkers > 0) return false;
  if (event < 0 || event >= std::clamp(mepsc.MepscEventCount, 0, kEventCapacity)) return false;
  // Worker 0's counters and chunk belong to the last run: kept.
  const int32_t fitted = mepscfit.MepscSlotFitted[0], tried = mepscfit.MepscSlotTried[0];
  const int32_t first = mepscfit.ChunkFirst[0];
  if (cfg.MFitExpCount == 2)
    FitMepscBiExp(0, event, event);
  else
    FitMepscMonoExp(0, event, event);
  // Entry 0 of the one-event chunk: cleared before the fit, so a failed fit
  // leaves zeros.
  ev.MepscFitAmp[event] = mepscfit.FitSlotAmp[event];
  ev.MepscMonoTau[event] = mepscfit.FitSlotP2[event];
  ev.MepscBiRiseTau[event] = mepscfit.FitSlotP3[event];
  ev.MepscBiDecayTau[event] = mepscfit.FitSlotP4[event];
  ev.MepscBiOffset[event] = mepscfit.FitSlotP5[event];
  mepscfit.MepscSlotFitted[0] = fitted;
  mepscfit.MepscSlotTried[0] = tried;
  mepscfit.ChunkFirst[0] = first;
  return true;
}

}  // namespace ovn
