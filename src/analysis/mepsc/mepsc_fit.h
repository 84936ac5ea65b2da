// Exponential fits of the mEPSC events on worker threads: a mono-exponential
// decay after the peak (MFitExpCount 1: y = A exp(-x / tau) + C, x in s after
// the peak) or a rise-and-decay function (MFitExpCount 2:
// y = A (1 - exp(-(x - t0) / tr)) exp(-(x - t0) / td) + C), every fit point
// with the sigma MEstimNoise. Events below the threshold, with fewer than 30
// points in their window or without an accepted fit get 0 in all five fit
// arrays.
//
// Each worker fits one chunk of consecutive events and writes its accepted
// fits, in event order, into its slots: the entries of the slot arrays from
// its chunk's first event on (accepted fit k at entry first + k, never past
// the event it belongs to), so no worker writes into another's entries; a
// worker ends its fitting when it has accepted kFitSlotsPerWorker fits, so a
// run has at least as many chunks as the events need (four for a full
// store), on threads or one after the other. The
// completion matches them to the events by their peak sample in one forward
// search (an entry without its event ends the merge) and copies them into
// ev.MepscFitAmp .. MepscBiOffset once the last worker has ended, so the
// per-event arrays keep the previous run's values until then.
//
// A worker's first fit starts from values of its own event; each later fit
// starts from the time constants of the worker's previous accepted fit (the
// events of a recording share their kinetics, and the fit converges faster).
// A run's results therefore depend on the chunks: a threaded run gives the
// same bits as its chunks fitted one after the other on one thread.
//
// Threads: FitMepscEvents, CompleteMepscFits and RefitMepscEvent run on the
// GUI thread; the fit procedures run on workers. The event arrays, MepscAmp,
// ImWork and the settings must not change while a run is active
// (RunningWorkers > 0).
#pragma once

#include <cstdint>

#include "analysis/common/fitter.h"
#include "foundation/stores.h"
#include "foundation/threads.h"

namespace ovn {

inline constexpr int32_t kFitChunkEvents = 800;  // one worker per this many events
// A worker ends its fitting when it has accepted this many fits.
inline constexpr int32_t kFitSlotsPerWorker = 24'576;
inline constexpr int kMinFitPoints = 30;

// About 2.4 MB: reset with ResetMepscFitState, never by assigning a
// temporary. Worker w writes only its chunk's entries of the slot arrays and
// its own counters.
struct MepscFitState {
  int32_t FitSlotPeak[kEventCapacity];   // peak sample; -1 marks a tried entry
  float FitSlotAmp[kEventCapacity];      // A
  float FitSlotP2[kEventCapacity];       // mono: tau, ms; bi: onset t0, s
  float FitSlotP3[kEventCapacity];       // mono: offset C, pA; bi: rise tau, ms
  float FitSlotP4[kEventCapacity];       // mono: 0; bi: decay tau, ms
  float FitSlotP5[kEventCapacity];       // mono: 0; bi: offset C, pA
  int32_t MepscSlotFitted[kMaxWorkers];  // accepted fits of each worker
  int32_t MepscSlotTried[kMaxWorkers];   // attempted fits of each worker
  int32_t ChunkFirst[kMaxWorkers];       // first event of each worker's chunk
};
extern MepscFitState mepscfit;
void ResetMepscFitState();

// What a worker remembers of its previous accepted fit (time constants in s).
struct FitStartMemory {
  bool fitted = false;
  float tau = 0, tr = 0, td = 0;
};
// The event's values the start values are made of: amplitude and reference
// level (pA), sign (+1 outward, -1 inward), fall time (s, peak to end), the
// onset t0 (in the fit's x units), the longest rise and decay times (s).
struct FitStartInputs {
  double amp, ref, sgn, fall, t0, rise, decay;
};
// Start values of a mono-exponential fit (a[1..3] = A, tau, C): tau from the
// worker's previous accepted fit when it lies within 0.05..0.7 x decay, else
// 0.31 x the fall time.
void SetMonoExpStart(FitParamArray& a, const FitStartInputs& in, const FitStartMemory& memory);
// Start values of a rise-decay fit (a[1..5] = A, t0, tr, td, C): a worker's
// first fit A = 2.6 sgn Amp, tr = 0.4 rise, td = 0.25 decay; later fits
// A = 2.5 sgn Amp and the previous fit's tr and td.
void SetBiExpStart(FitParamArray& a, const FitStartInputs& in, const FitStartMemory& memory);

// Worker procedures: fits events first..last into the slots and the
// counters of worker w.
void FitMepscMonoExp(int32_t w, int32_t first, int32_t last);
void FitMepscBiExp(int32_t w, int32_t first, int32_t last);

// Splits the events over floor(n / 800) + 1 workers (at most 16 and at most
// floor(1.5 x CPUCount + 0.1)), but never fewer than n / kFitSlotsPerWorker
// rounded up, and starts them; one worker, or a run without a dispatcher,
// fits its chunks in turn on the calling thread and calls `done` directly
// with nullptr. RunningWorkers is
// raised by one per worker; `done` must lower it and, at 0, call
// CompleteMepscFits (MepscFitThreadDone does both). MepscFitCount := 0.
// False (nothing started) while workers run.
bool FitMepscEvents(const ThDoneHandler& done);
// The same with a given worker count (1..16), for tests and benchmarks.
bool FitMepscEventsWith(int32_t workerCount, const ThDoneHandler& done);

// The completion handler of the fit workers: RunningWorkers - 1, and at 0
// CompleteMepscFits.
void MepscFitThreadDone(TCalcThread* worker);
// Clears the per-event fit arrays of events 0 .. n - 1, copies every
// worker's accepted fits into them (the event found by its peak sample, one
// forward search across the workers; a peak not found is not copied) and
// sets MepscFitCount and MepscFitTried to the sums over the workers of the
// run.
void CompleteMepscFits();

// Fits one event on the calling thread and writes its five fit values (0
// when the fit fails); MepscFitCount stays. Refused (false, nothing changed)
// while a fitting run is active or for an event that does not exist.
bool RefitMepscEvent(int32_t event);

}  // namespace ovn
