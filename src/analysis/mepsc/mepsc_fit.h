// Exponential fits of the mEPSC events on worker threads: a mono-exponential
// decay after the peak (MFitExpCount 1: y = A exp(-x / tau) + C, x in s after
// the peak) or a rise-and-decay function (MFitExpCount 2:
// y = A (1 - exp(-(x - t0) / tr)) exp(-(x - t0) / td) + C), every fit point
// with the sigma MEstimNoise. Events below the threshold, with fewer than 30
// points in their window or without an accepted fit get 0 in all five fit
// arrays.
//
// Results of a run go into staging arrays indexed by event number (each
// worker writes only the entries of its own events); the completion copies
// them into ev.MepscFitAmp .. MepscBiOffset once the last worker has ended,
// so the per-event arrays keep the previous run's values until then. Every
// fit starts from values of its own event, so the results do not depend on
// how the events are split over workers: any worker count gives the same
// bits.
//
// Threads: FitMepscEvents, CompleteMepscFits and RefitMepscEvent run on the
// GUI thread; the fit procedures run on workers. The event arrays, MepscAmp,
// ImWork and the settings must not change while a run is active
// (RunningWorkers > 0).
#pragma once

#include <cstdint>

#include "foundation/stores.h"
#include "foundation/threads.h"

namespace ovn {

inline constexpr int32_t kFitChunkEvents = 800;  // one worker per this many events
inline constexpr int kMinFitPoints = 30;

// About 2 MB: reset with ResetMepscFitState, never by assigning a temporary.
struct MepscFitState {
  // Staging, entry = event number, the five values of MepscFitAmp ..
  // MepscBiOffset.
  float FitAmp[kEventCapacity];
  float FitP2[kEventCapacity];
  float FitP3[kEventCapacity];
  float FitP4[kEventCapacity];
  float FitP5[kEventCapacity];
  int32_t WorkerFitted[kMaxWorkers];  // accepted fits of each worker
  int32_t WorkerTried[kMaxWorkers];   // attempted fits of each worker
};
extern MepscFitState mepscfit;
void ResetMepscFitState();

// Worker procedures: fits events first..last into the staging arrays and the
// counters of worker w.
void FitMepscMonoExp(int32_t w, int32_t first, int32_t last);
void FitMepscBiExp(int32_t w, int32_t first, int32_t last);

// Splits the events over floor(n / 800) + 1 workers (at most 16 and at most
// floor(1.5 x CPUCount + 0.1)) and starts them; one worker fits on the
// calling thread and calls `done` directly with nullptr. RunningWorkers is
// raised by one per worker; `done` must lower it and, at 0, call
// CompleteMepscFits (MepscFitThreadDone does both). MepscFitCount := 0.
// False (nothing started) while workers run.
bool FitMepscEvents(const ThDoneHandler& done);
// The same with a given worker count (1..16), for tests and benchmarks.
bool FitMepscEventsWith(int32_t workerCount, const ThDoneHandler& done);

// The completion handler of the fit workers: RunningWorkers - 1, and at 0
// CompleteMepscFits.
void MepscFitThreadDone(TCalcThread* worker);
// Copies the staged fits of events 0 .. n - 1 into the per-event fit arrays
// and sets MepscFitCount and MepscFitTried to the sums over the workers of
// the run.
void CompleteMepscFits();

// Fits one event on the calling thread and writes its five fit values (0
// when the fit fails); MepscFitCount stays. Refused (false, nothing changed)
// while a fitting run is active or for an event that does not exist.
bool RefitMepscEvent(int32_t event);

}  // namespace ovn
