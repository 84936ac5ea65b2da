/*
 * Computes the per-event measures of the detected events over all events or for one, and merges
 * the correction log into the event arrays. The batch routines share BatchUsable, which zeroes a
 * measure when there are fewer than four events or no sampling interval. The area routines need
 * MepscAmp computed first, because the normalised area divides by it. ApplyMepscCorrections
 * locates the event each log entry refers to by binary search, so it relies on the peaks staying
 * in ascending order between entries.
 */
#include "analysis/mepsc/mepsc_params.h"

#include <algorithm>
#include <cmath>

#include "analysis/mepsc/mepsc_prepare.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

// Every index bound in this file goes through this clamp, so an out-of-range event count cannot
// reach past the arrays.
int32_t EventCount() {
  return std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
}

bool Valid(int32_t i) {
  return i >= 0 && i < EventCount();
}

// False (after writing 0 for every event and the entry behind the last one)
// when the batch measures cannot run.
bool BatchUsable(float* values) {
  const int32_t n = EventCount();
  if (n >= 4 && rec.SampleInterval > 0) return true;
  // Writes n + 1 entries so the entry after the last event is cleared too, but never past the
  // capacity.
  std::fill(values, values + std::min(n + 1, kEventCapacity), 0.0f);
  return false;
}

// True when the interval from event i's peak to event i + 1's peak (both
// included) overlaps an ignored section; j walks along the sorted sections.
bool SpansSection(int32_t i, int& j) {
  const int32_t a = ev.EventPeakPos[i], b = ev.EventPeakPos[i + 1];
  // Sections are indexed from 1; the batch passes the same j for every interval, so it relies on
  // ascending peaks and sorted sections.
  const int count = std::min<int>(view.IgnoredCount, kMaxSections);
  while (j <= count && view.IgnoredSections[j].end < a) ++j;
  return j <= count && view.IgnoredSections[j].start <= b;
}

float Interval(int32_t i) {
  // The difference is taken in double, so it cannot overflow in int32 and the result is in
  // seconds.
  return static_cast<float>((static_cast<double>(ev.EventPeakPos[i + 1]) - ev.EventPeakPos[i]) *
                            rec.SampleInterval);
}

}  // namespace

void CalcMepscAmpOne(int32_t i) {
  if (!Valid(i)) return;
  ev.MepscAmp[i] = std::fabs(ev.EventPeakLevel[i] - ev.EventRefLevel[i]);
}

void CalcMepscAmp() {
  if (!BatchUsable(ev.MepscAmp)) return;
  for (int32_t i = 0; i < EventCount(); ++i) CalcMepscAmpOne(i);
  ClearEntryAfterLastEvent(ev.MepscAmp);
}

void CalcMepscIEIOne(int32_t i) {
  if (!Valid(i)) return;
  if (i < EventCount() - 1) {
    // A fresh cursor for one interval gives the same answer as the shared cursor of the batch.
    int j = 1;
    ev.MepscIEI[i] = SpansSection(i, j) ? 0.0f : Interval(i);
  } else if (InIgnoredSection(ev.EventPeakPos[i])) {
    ev.MepscIEI[i] = 0;
  }
}

void CalcMepscIEI() {
  if (!BatchUsable(ev.MepscIEI)) return;
  const int32_t n = EventCount();
  int j = 1;
  for (int32_t i = 0; i + 1 < n; ++i) ev.MepscIEI[i] = SpansSection(i, j) ? 0.0f : Interval(i);
  // Safe to index because BatchUsable has already guaranteed n >= 4.
  ev.MepscIEI[n - 1] = 0;
}

void CalcMepscAreaOne(int32_t i) {
  if (!Valid(i)) return;
  ev.MepscArea[i] = 0;
  ev.MepscNormArea[i] = 0;
  const int32_t end = ev.EventEndPos[i];
  if (end <= 0 || !rec.ImWork) return;
  const float ref = ev.EventRefLevel[i];
  const bool out = cfg.MOutwardCurr != 0;
  float s = 0;
  const int32_t last = std::min(end, rec.TraceLength - 1);
  for (int32_t k = std::max(ev.EventRefPos[i], 0); k <= last; ++k)
    s += out ? rec.ImWork[k] - ref : ref - rec.ImWork[k];
  // Multiplying by 1000 x dt gives pA x ms (fC): for example 10 samples at 5 pA with dt = 0.0001 s
  // gives 50 x 0.1 = 5 fC.
  if (s > 0) ev.MepscArea[i] = static_cast<float>(s * 1000.0 * rec.SampleInterval);
  if (ev.MepscAmp[i] != 0) ev.MepscNormArea[i] = ev.MepscArea[i] / ev.MepscAmp[i];
}

void CalcMepscArea() {
  if (!BatchUsable(ev.MepscArea)) {
    // Only n entries of the normalised area are cleared here, without the entry after the last
    // event.
    std::fill(ev.MepscNormArea, ev.MepscNormArea + EventCount(), 0.0f);
    return;
  }
  for (int32_t i = 0; i < EventCount(); ++i) CalcMepscAreaOne(i);
  ClearEntryAfterLastEvent(ev.MepscArea);
}

void CalcMepscRiseOne(int32_t i) {
  if (!Valid(i) || !rec.ImWork) return;
  const int32_t p = ev.EventPeakPos[i];
  if (p <= 0 || p >= rec.TraceLength) return;
  const float ref = ev.EventRefLevel[i];
  const bool out = cfg.MOutwardCurr != 0;
  int32_t k = p;
  while (k > ev.EventRefPos[i] && k > 0 && (out ? rec.ImWork[k] > ref : ref > rec.ImWork[k])) --k;
  // For example, a peak at sample 1000 whose crossing is at sample 990, with dt = 0.0001 s, gives
  // 10 x 0.1 = 1 ms.
  ev.MepscRiseTime[i] = static_cast<float>((p - k) * 1000.0 * rec.SampleInterval);
}

void CalcMepscRise() {
  if (!BatchUsable(ev.MepscRiseTime)) return;
  for (int32_t i = 0; i < EventCount(); ++i) CalcMepscRiseOne(i);
  ClearEntryAfterLastEvent(ev.MepscRiseTime);
}

void CalcMepscDecay() {
  if (!BatchUsable(ev.MepscFallTime)) return;
  for (int32_t i = 0; i < EventCount(); ++i)
    ev.MepscFallTime[i] =
        static_cast<float>((static_cast<double>(ev.EventEndPos[i]) - ev.EventPeakPos[i]) * 1000.0 *
                           rec.SampleInterval);
  ClearEntryAfterLastEvent(ev.MepscFallTime);
}

// ---- corrections --------------------------------------------------------------

bool MakeInsertEntry(int32_t peak, MepscEventEntry& e) {
  const int32_t n = rec.TraceLength;
  const double dt = rec.SampleInterval;
  if (peak < 0 || peak >= n || !rec.ImWork || !(dt > 0)) return false;
  // The setting is in ms: a 2 ms rise time with dt = 0.0001 s gives floor(1.5 x 2 / 0.1) = 30
  // samples.
  const int32_t before = SampleCount(1.5 * cfg.MMaxRiseTime / (1000 * dt), n);
  const int32_t after = SampleCount(0.5 * cfg.MMaxDecayTime / (1000 * dt), n);
  e.peakPos = peak;
  e.refPos = std::max(0, peak - before);
  // The sum is done in int64 so that a peak near INT32_MAX cannot overflow before the clamp.
  e.endPos = static_cast<int32_t>(std::min<int64_t>(int64_t{peak} + after, n - 1));
  e.peakLevel = rec.ImWork[e.peakPos];
  e.refLevel = rec.ImWork[e.refPos];
  e.endLevel = e.refLevel;
  return true;
}

bool OutsideAmpWindow(const MepscEventEntry& e) {
  if (!cfg.MAmpTh) return false;
  const float amp = std::fabs(e.peakLevel - e.refLevel);
  // Written as !(amp < max) so that a NaN amplitude also counts as outside the window.
  return amp < cfg.MAmpThMin || !(amp < cfg.MAmpThMax);
}

void ApplyMepscCorrections() {
  const double dt = rec.SampleInterval;
  const int32_t entries = std::clamp(ev.EventCorrCount, 0, kCorrLogCapacity);
  if (entries == 0 || !(dt > 0) || rec.TraceLength < 1) return;
  const int32_t last = rec.TraceLength - 1;
  // The +0.1 absorbs rounding before the floor: a 2 ms rise time with dt = 0.0001 s gives 60
  // samples.
  const int32_t w = SampleCount(3.0 * cfg.MMaxRiseTime / (1000 * dt) + 0.1, rec.TraceLength);
  for (int32_t k = 0; k < entries; ++k) {
    MepscEventEntry e;
    e.peakPos = std::clamp(ev.EventCorrPeakPos[k], 0, last);
    e.refPos = std::clamp(ev.EventCorrRefPos[k], 0, last);
    e.endPos = std::clamp(ev.EventCorrEndPos[k], 0, last);
    e.peakLevel = ev.EventCorrPeakLevel[k];
    e.refLevel = ev.EventCorrRefLevel[k];
    e.endLevel = ev.EventCorrEndLevel[k];
    const bool deletion = e.peakLevel == 0 || e.endLevel == 0;
    if (!deletion && OutsideAmpWindow(e)) continue;
    // The count is re-read for each entry because inserts and deletes change it.
    const int32_t n = EventCount();
    const int64_t from = int64_t{e.peakPos} - w;
    // Finds the first peak at or after peak - w; an insert at i keeps the order, since every
    // earlier peak lies below peak - w.
    const int32_t i =
        static_cast<int32_t>(std::lower_bound(ev.EventPeakPos, ev.EventPeakPos + n, from,
                                              [](int32_t p, int64_t v) { return p < v; }) -
                             ev.EventPeakPos);
    const bool match = i < n && std::llabs(int64_t{ev.EventPeakPos[i]} - e.peakPos) <= w;
    if (!match) {
      if (!deletion) InsertMepscEvent(i, e);
    } else if (deletion) {
      DeleteMepscEvent(i);
    } else {
      SetMepscEvent(i, e);
      ev.MepscEventFlags[i] = 1;
      // A replacement may pass a neighbour: the next entry's search needs
      // the peaks in order.
      if ((i > 0 && ev.EventPeakPos[i - 1] > e.peakPos) ||
          (i + 1 < n && ev.EventPeakPos[i + 1] < e.peakPos))
        SortMepscEventsByPeak();
    }
  }
  // A final sort restores peak order after all entries have been applied.
  SortMepscEventsByPeak();
}

}  // namespace ovn
