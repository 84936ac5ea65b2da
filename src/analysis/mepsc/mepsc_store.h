// The mEPSC module's shared state beyond the per-event arrays: event counts,
// fit counts, holding potential, noise level and frequency, plus the routines
// every mEPSC stage shares: clearing the correction flags, adding events to and removing them
// from the event arrays within their capacity, merging ignored sections, the
// statistics over event ranges and the plain and kernel-smoothed histograms.
//
// The per-event arrays themselves (EventPeakPos .. EventEndLevel,
// MepscEventFlags, MepscAmp .. MepscFallTime, the fit arrays, the correction
// log and the three histogram arrays) live in ovn::ev (foundation/stores.h),
// since the spike-train results reuse their memory. Events are numbered from
// 0; entries 0 .. MepscEventCount - 1 are valid, in ascending peak order.
//
// GUI thread only. The event fits stage their results by event number
// (mepsc_fit.h) instead of per-worker slots, so no worker writes here.
#pragma once

#include <cstdint>

#include "foundation/stores.h"

namespace ovn {

inline constexpr int kHistCumulative = 4'096;  // first cumulative cell of HistogramCells
inline constexpr int kMaxHistBins = 4'095;

// Reset with ResetMepscStore.
struct MepscStore {
  int32_t MepscEventCount;    // 0 .. kEventCapacity
  int32_t MepscOverlapCount;  // onsets before the end of the previous event (detector 1)
  int32_t MepscFitCount;      // accepted fits of the last fitting run
  int32_t MepscFitTried;      // attempted fits of the last fitting run
  float MepscVhold;           // mV, mean voltage of the recording (0 without a voltage channel)
  float MepscNoiseMean;       // pA, mean current of the quieter noise window
  // 1 when the last trace preparation set MEstimNoise from a usable noise
  // level (the threshold edit then shows it), else 0.
  uint8_t MepscThresholdEstimated;
  float MepscFreq;  // events per second of the last frequency window
  // The last detection filled the event store (kEventCapacity events)
  // before the end of the trace: the first sample it did not examine, so
  // that its events cover samples 0 .. MepscStoreFullAt - 1 and none after.
  // 0 when the detection searched the whole trace.
  int32_t MepscStoreFullAt;
};

extern MepscStore mepsc;

// Zeroes the module state in place.
void ResetMepscStore();

// ---- event arrays and correction log -------------------------------------------

// All 98,304 entries of MepscEventFlags := 0 and EventCorrCount := 0 (the
// "Reset" of the manual corrections).
void ClearMepscEventFlags();

// The entry just past the last event, values[MepscEventCount] := 0, as the
// routines over all events do after filling a parameter array. A full store
// (98,304 events) has no such entry and nothing is written.
void ClearEntryAfterLastEvent(float* values);

// One event with all the fields an insertion sets.
struct MepscEventEntry {
  int32_t peakPos = 0, refPos = 0, endPos = 0;
  float peakLevel = 0, refLevel = 0, endLevel = 0;
};

// Writes the entry's six fields into the event arrays at index i (the fit
// arrays and the flag are left alone).
void SetMepscEvent(int32_t i, const MepscEventEntry& e);
// The six event-array fields of event i.
MepscEventEntry MepscEventAt(int32_t i);

// Inserts an event at index i (0 <= i <= MepscEventCount): events i .. n - 1
// move up by one with all their per-event fields (the six event arrays, the
// five fit arrays and the flags); event i gets the entry, 0 in the fit arrays
// and flag 1. Returns false, changing nothing, when the store is full or i is
// out of range.
bool InsertMepscEvent(int32_t i, const MepscEventEntry& e);
// Removes event i: events i + 1 .. n - 1 move down with all their per-event
// fields. Returns false when i is not a valid event.
bool DeleteMepscEvent(int32_t i);

// Stable sort of the events (all their per-event fields) by peak sample.
void SortMepscEventsByPeak();

// Writes the entry into the correction log at index k (the count is left alone).
void SetMepscCorrection(int32_t k, const MepscEventEntry& e);
// Appends an entry to the correction log; false (log unchanged) when the log
// already holds 8,192 entries.
bool AppendMepscCorrection(const MepscEventEntry& e);

// ---- ignored sections -------------------------------------------------------------

// Sorts and merges IgnoredSections entries 1..n (n above 64 is taken as 64);
// IgnoredCount := the number of merged sections. Sections overlap when one
// starts strictly before the previous one ends; touching sections stay apart.
// Nothing happens when n <= 1.
void MergeIgnoreSections(int32_t n);
// The same on IgnoredTimeSections (seconds).
void MergeIgnoreSectionsTime(int32_t n);

// The statistics of the events are those of analysis/common/range_stats.h.

// ---- histograms (HistogramCells layout, kHistogramCells floats) --------------------
// Counts of bins 0 .. bins - 1 in cells 0 .. bins - 1, the largest count in
// cell [bins], cumulative counts in cells 4,096 .. 4,096 + bins - 1 and the
// total repeated in cell 4,096 + bins. Values equal to 0 or above max are not
// counted. A value less than 0.001 bin widths below a bin edge belongs to the
// next bin. At most 4,095 bins; a bin width of 0 or below, or max / bin below
// one bin, gives an empty histogram (cells 0 and 4,096 are 0).

// Plain histogram: bins = floor(max / bin + 0.001).
void CalcHistogram(const float* values, int32_t first, int32_t last, float* hist, float max,
                   float bin);
// Kernel-smoothed (Parzen) histogram on bins 0.4 x bin wide; each value adds
// row kernelRow (1..7) of KernelTable over ten neighbouring bins, reaching
// two bin widths either side. The plot boxes use row 1 (Gaussian).
void CalcParzenHistogram(const float* values, int32_t first, int32_t last, float* hist, float max,
                         float bin, uint8_t kernelRow);

}  // namespace ovn
