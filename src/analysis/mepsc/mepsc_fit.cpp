#include "analysis/mepsc/mepsc_fit.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "analysis/common/fitter.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"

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

int32_t Floor(double v) {
  return static_cast<int32_t>(std::floor(v));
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
// parameters after each call.
template <typename Reset>
void Attempt(FitRecord& r, FitModelFunc model, int ma, int calls, float sigma, Reset reset) {
  for (int k = 1; k <= calls; ++k) {
    MrqFitConstSig(r.x, r.y, r.n, model, r.a, ma, sigma, r.chisq);
    r.history[k] = r.chisq;
    if (k >= 4 && r.history[k] - r.history[k - 1] < 1e-5f) break;
    reset(r);
  }
}

// Start values of a fit: always those of a worker's first fit, so that a
// fit does not depend on the event fitted before it in the same chunk.
void SetMonoExpStart(FitRecord& r, const EventInputs& in, double fall) {
  r.a[1] = static_cast<float>(1.2 * in.sgn * in.amp);
  r.a[2] = static_cast<float>(0.31 * fall);
  r.a[3] = static_cast<float>(in.ref - 0.1 * in.sgn * in.amp);
}

void SetBiExpStart(FitRecord& r, const EventInputs& in, double rise, double td) {
  r.a[1] = static_cast<float>(2.6 * in.sgn * in.amp);
  r.a[2] = 0;  // t0 at the onset seed, the window start
  r.a[3] = static_cast<float>(0.4 * rise);
  r.a[4] = static_cast<float>(0.25 * td);
  r.a[5] = static_cast<float>(in.ref - 0.1 * in.sgn * in.amp);
}

void ClearStaging(int32_t e) {
  mepscfit.FitAmp[e] = mepscfit.FitP2[e] = mepscfit.FitP3[e] = mepscfit.FitP4[e] =
      mepscfit.FitP5[e] = 0;
}

// Common gate of both models: false when the event is not tried.
bool Tried(int32_t e, EventInputs& in) {
  ClearStaging(e);
  in.amp = ev.MepscAmp[e];
  if (!(in.amp >= cfg.MEstimNoise)) return false;
  in.p = ev.EventPeakPos[e];
  in.ref = ev.EventRefLevel[e];
  in.sgn = cfg.MOutwardCurr ? 1.0 : -1.0;
  return in.p >= 0 && in.p < rec.TraceLength;
}

void FitMono(int32_t w, int32_t e) {
  EventInputs in;
  if (!Tried(e, in)) return;
  const double dt = rec.SampleInterval;
  const double rise = cfg.MMaxRiseTime / 1000.0, td = cfg.MMaxDecayTime / 1000.0;
  const int32_t s0 = in.p + Floor(std::min(0.7 * rise, 0.05 * td) / dt);
  in.s1 = WindowEnd(e, Floor(0.9 * td / dt));
  FitRecord r;
  TakePoints(r, s0, in.s1, in.p);
  if (r.n < kMinFitPoints) return;
  ++mepscfit.WorkerTried[w];
  const float sigma = cfg.MEstimNoise;
  const double fall = (static_cast<double>(ev.EventEndPos[e]) - in.p) * dt;
  auto start = [&] { SetMonoExpStart(r, in, fall); };
  start();
  Attempt(r, ModelExpDecay, 3, 10, sigma, [&](FitRecord& f) {
    if (std::fabs(f.a[2]) < 2e-5f || std::fabs(f.a[2]) > 1) {
      f.a[1] = static_cast<float>(1.2 * in.sgn * in.amp);
      f.a[2] = static_cast<float>(0.5 * td);
      f.a[3] = static_cast<float>(in.ref - 0.1 * in.sgn * in.amp);
    }
  });
  if (r.chisq > 20 || !TestMonoExpConverged(r, 10)) {
    start();
    Attempt(r, ModelExpDecay, 3, 10, sigma, [&](FitRecord& f) {
      if (std::fabs(f.a[2]) < 2e-5f || std::fabs(f.a[2]) > 1) {
        f.a[1] = static_cast<float>(1.2 * in.sgn * in.amp);
        f.a[2] = static_cast<float>(0.4 * td);
        f.a[3] = static_cast<float>(in.ref);
      }
    });
  }
  const float tau = r.a[2];
  if (r.chisq <= 12 && TestMonoExpConverged(r, 10) && tau > 0.0005f && tau < 0.1f) {
    mepscfit.FitAmp[e] = r.a[1];
    mepscfit.FitP2[e] = static_cast<float>(tau * 1000.0);
    mepscfit.FitP3[e] = r.a[3];
    ++mepscfit.WorkerFitted[w];
  }
}

void FitBi(int32_t w, int32_t e) {
  EventInputs in;
  if (!Tried(e, in)) return;
  const double dt = rec.SampleInterval;
  const double rise = cfg.MMaxRiseTime / 1000.0, td = cfg.MMaxDecayTime / 1000.0;
  const double T = cfg.MEstimNoise;
  const float* x = rec.ImWork;
  // Onset seed: back from the peak while the trace lies beyond 0.4 T.
  int32_t g = in.p;
  while (g > 0 && (in.sgn > 0 ? x[g] > in.ref + 0.4 * T : in.ref - 0.4 * T > x[g])) --g;
  in.s1 = WindowEnd(e, Floor(1.5 * td / dt));
  FitRecord r;
  // Time from the window start: float32 keeps sample resolution late in
  // long recordings.
  TakePoints(r, g, in.s1, g);
  if (r.n < kMinFitPoints) return;
  ++mepscfit.WorkerTried[w];
  const float sigma = cfg.MEstimNoise;
  auto start = [&] { SetBiExpStart(r, in, rise, td); };
  auto repair = [&](double trReset, double tdReset) {
    return [&, trReset, tdReset](FitRecord& f) {
      if (std::fabs(f.a[3]) < 5e-5f || std::fabs(f.a[3]) > 1) f.a[3] = static_cast<float>(trReset);
      if (std::fabs(f.a[4]) < 1e-4f || std::fabs(f.a[4]) > 100)
        f.a[4] = static_cast<float>(tdReset);
    };
  };
  start();
  Attempt(r, ModelRiseDecay, 5, 12, sigma, repair(0.7 * rise, td / 3));
  if (r.chisq > 20 || !TestBiExpConverged(r, 12)) {
    start();
    Attempt(r, ModelRiseDecay, 5, 12, sigma, repair(0.6 * rise, td / 2));
  }
  const float tr = r.a[3], tdFit = r.a[4];
  if (r.chisq <= 16 && TestBiExpConverged(r, 12) && tr > 0.00005f && tr < 0.1f && tdFit > 0.0001f) {
    mepscfit.FitAmp[e] = r.a[1];
    mepscfit.FitP2[e] = static_cast<float>(r.a[2] + g * dt);  // s from the recording start
    mepscfit.FitP3[e] = static_cast<float>(tr * 1000.0);
    mepscfit.FitP4[e] = static_cast<float>(tdFit * 1000.0);
    mepscfit.FitP5[e] = r.a[5];
    ++mepscfit.WorkerFitted[w];
  }
}

bool FitsUsable() {
  return rec.ImWork && rec.TraceLength > 0 && rec.SampleInterval > 0 &&
         std::isfinite(cfg.MEstimNoise) && cfg.MEstimNoise > 0;
}

}  // namespace

void FitMepscMonoExp(int32_t w, int32_t first, int32_t last) {
  mepscfit.WorkerFitted[w] = mepscfit.WorkerTried[w] = 0;
  for (int32_t e = first; e <= last; ++e) {
    if (FitsUsable())
      FitMono(w, e);
    else
      ClearStaging(e);
  }
}

void FitMepscBiExp(int32_t w, int32_t first, int32_t last) {
  mepscfit.WorkerFitted[w] = mepscfit.WorkerTried[w] = 0;
  for (int32_t e = first; e <= last; ++e) {
    if (FitsUsable())
      FitBi(w, e);
    else
      ClearStaging(e);
  }
}

bool FitMepscEventsWith(int32_t workerCount, const ThDoneHandler& done) {
  if (workers.RunningWorkers > 0) return false;
  mepsc.MepscFitCount = 0;
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  const ThCalcProc proc = cfg.MFitExpCount == 2 ? FitMepscBiExp : FitMepscMonoExp;
  const int32_t w = workers.Dispatcher ? std::clamp(workerCount, 1, kMaxWorkers) : 1;
  workers.WorkerCount = w;
  if (w == 1) {
    workers.RunningWorkers = 1;
    proc(0, 0, n - 1);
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
  return FitMepscEventsWith(BoundWorkerCount(n / kFitChunkEvents + 1, 1.5), done);
}

void CompleteMepscFits() {
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  std::copy(mepscfit.FitAmp, mepscfit.FitAmp + n, ev.MepscFitAmp);
  std::copy(mepscfit.FitP2, mepscfit.FitP2 + n, ev.MepscMonoTau);
  std::copy(mepscfit.FitP3, mepscfit.FitP3 + n, ev.MepscBiRiseTau);
  std::copy(mepscfit.FitP4, mepscfit.FitP4 + n, ev.MepscBiDecayTau);
  std::copy(mepscfit.FitP5, mepscfit.FitP5 + n, ev.MepscBiOffset);
  int32_t fitted = 0, tried = 0;
  for (int32_t w = 0; w < std::clamp(workers.WorkerCount, 0, kMaxWorkers); ++w) {
    fitted += mepscfit.WorkerFitted[w];
    tried += mepscfit.WorkerTried[w];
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
  const int32_t fitted = mepscfit.WorkerFitted[0], tried = mepscfit.WorkerTried[0];
  if (cfg.MFitExpCount == 2)
    FitMepscBiExp(0, event, event);
  else
    FitMepscMonoExp(0, event, event);
  mepscfit.WorkerFitted[0] = fitted;
  mepscfit.WorkerTried[0] = tried;
  ev.MepscFitAmp[event] = mepscfit.FitAmp[event];
  ev.MepscMonoTau[event] = mepscfit.FitP2[event];
  ev.MepscBiRiseTau[event] = mepscfit.FitP3[event];
  ev.MepscBiDecayTau[event] = mepscfit.FitP4[event];
  ev.MepscBiOffset[event] = mepscfit.FitP5[event];
  return true;
}

}  // namespace ovn
