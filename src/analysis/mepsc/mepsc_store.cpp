/*
 * Keeps the mEPSC module's state and edits the per-event arrays in ev as one table. Every insert,
 * delete and sort moves the six event arrays, the five fit arrays and the flags together through
 * ForEachEventArray, so an event's index stays the same in all of them. MepscEventCount bounds the
 * valid entries, and each edit checks it against kEventCapacity before writing. The correction log
 * is a separate set of six arrays that fills by appending. Ignored sections are merged in place in
 * view, and the histograms fill a HistogramCells buffer with counts, their maximum and cumulative
 * counts.
 */
#include "analysis/mepsc/mepsc_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <type_traits>
#include <vector>

#include "foundation/tables.h"
#include "foundation/view_state.h"

namespace ovn {

MepscStore mepsc;

void ResetMepscStore() {
  // Placement new with empty braces value-initialises the global in place, so every field becomes
  // 0.
  new (&mepsc) MepscStore{};
}

// ---- event arrays and correction log -------------------------------------------

void ClearMepscEventFlags() {
  std::memset(ev.MepscEventFlags, 0, sizeof ev.MepscEventFlags);
  ev.EventCorrCount = 0;
}

void ClearEntryAfterLastEvent(float* values) {
  const int32_t n = mepsc.MepscEventCount;
  // The test also skips a negative count, and a full store has no cell at kEventCapacity.
  if (n >= 0 && n < kEventCapacity) values[n] = 0;
}

namespace {

// Calls f on every per-event array that travels with its event: the six
// event arrays, the five fit arrays and the flags.
template <typename F>
void ForEachEventArray(F&& f) {
  f(ev.EventPeakPos);
  f(ev.EventPeakLevel);
  f(ev.EventRefPos);
  f(ev.EventRefLevel);
  f(ev.EventEndPos);
  f(ev.EventEndLevel);
  f(ev.MepscFitAmp);
  f(ev.MepscMonoTau);
  f(ev.MepscBiRiseTau);
  f(ev.MepscBiDecayTau);
  f(ev.MepscBiOffset);
  f(ev.MepscEventFlags);
}

// Moves entries [from, from + count) of every per-event array to start at `to`.
void MoveEvents(int32_t from, int32_t to, int32_t count) {
  if (count <= 0) return;
  // memmove, not memcpy, because shifting by one makes source and destination overlap; sizeof(*a)
  // takes each array's own element size.
  ForEachEventArray(
      [&](auto* a) { std::memmove(a + to, a + from, sizeof(*a) * static_cast<size_t>(count)); });
}

// The six parallel arrays that hold the fields of an entry: those of the
// events, or those of the correction log.
struct EntryArrays {
  int32_t *peakPos, *refPos, *endPos;
  float *peakLevel, *refLevel, *endLevel;

  void Set(int32_t i, const MepscEventEntry& e) const {
    peakPos[i] = e.peakPos;
    peakLevel[i] = e.peakLevel;
    refPos[i] = e.refPos;
    refLevel[i] = e.refLevel;
    endPos[i] = e.endPos;
    endLevel[i] = e.endLevel;
  }
};

EntryArrays EventFields() {
  return {ev.EventPeakPos,   ev.EventRefPos,   ev.EventEndPos,
          ev.EventPeakLevel, ev.EventRefLevel, ev.EventEndLevel};
}

EntryArrays CorrectionFields() {
  return {ev.EventCorrPeakPos,   ev.EventCorrRefPos,   ev.EventCorrEndPos,
          ev.EventCorrPeakLevel, ev.EventCorrRefLevel, ev.EventCorrEndLevel};
}

}  // namespace

void SetMepscEvent(int32_t i, const MepscEventEntry& e) {
  EventFields().Set(i, e);
}

MepscEventEntry MepscEventAt(int32_t i) {
  const EntryArrays a = EventFields();
  MepscEventEntry e;
  e.peakPos = a.peakPos[i];
  e.refPos = a.refPos[i];
  e.endPos = a.endPos[i];
  e.peakLevel = a.peakLevel[i];
  e.refLevel = a.refLevel[i];
  e.endLevel = a.endLevel[i];
  return e;
}

bool InsertMepscEvent(int32_t i, const MepscEventEntry& e) {
  const int32_t n = mepsc.MepscEventCount;
  // A free cell at n is needed before shifting; i == n appends. Example: n = 5, i = 2 moves events
  // 2..4 to 3..5.
  if (n < 0 || n >= kEventCapacity || i < 0 || i > n) return false;
  MoveEvents(i, i + 1, n - i);
  SetMepscEvent(i, e);
  ev.MepscFitAmp[i] = 0;
  ev.MepscMonoTau[i] = 0;
  ev.MepscBiRiseTau[i] = 0;
  ev.MepscBiDecayTau[i] = 0;
  ev.MepscBiOffset[i] = 0;
  ev.MepscEventFlags[i] = 1;
  mepsc.MepscEventCount = n + 1;
  return true;
}

bool DeleteMepscEvent(int32_t i) {
  // A count above capacity is taken as the capacity; a negative count makes every i fail the test.
  const int32_t n = std::min(mepsc.MepscEventCount, kEventCapacity);
  if (i < 0 || i >= n) return false;
  // Example: n = 5, i = 1 moves events 2..4 to 1..3; deleting the last event moves nothing.
  MoveEvents(i + 1, i, n - i - 1);
  mepsc.MepscEventCount = n - 1;
  return true;
}

void SortMepscEventsByPeak() {
  const int32_t n = std::clamp<int32_t>(mepsc.MepscEventCount, 0, kEventCapacity);
  // Events already in order, including n of 0 or 1, leave every array untouched.
  if (std::is_sorted(ev.EventPeakPos, ev.EventPeakPos + n)) return;
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // The permutation is built first from the unchanged peak positions, because the loop below also
  // permutes EventPeakPos. Stable sorting keeps events with equal peaks in their present order.
  std::stable_sort(order.begin(), order.end(),
                   [](int32_t a, int32_t b) { return ev.EventPeakPos[a] < ev.EventPeakPos[b]; });
  ForEachEventArray([&](auto* a) {
    // Each array is copied first, since order[k] can name a position that has already been
    // overwritten.
    const std::vector<std::remove_reference_t<decltype(*a)>> copy(a, a + n);
    for (int32_t k = 0; k < n; ++k) a[k] = copy[static_cast<size_t>(order[k])];
  });
}

void SetMepscCorrection(int32_t k, const MepscEventEntry& e) {
  CorrectionFields().Set(k, e);
}

bool AppendMepscCorrection(const MepscEventEntry& e) {
  const int32_t k = ev.EventCorrCount;
  // A negative count or a full log leaves the log unchanged.
  if (k < 0 || k >= kCorrLogCapacity) return false;
  SetMepscCorrection(k, e);
  ev.EventCorrCount = k + 1;
  return true;
}

// ---- ignored sections -------------------------------------------------------------

namespace {

// Starts and ends are sorted independently; a run of overlapping neighbours
// then spans from its first start to its last end.
template <typename Section>
void MergeSections(Section* sec, int32_t n) {
  if (n <= 1) return;
  // Sections are read from indices 1..n; index 0 is not read.
  n = std::min<int32_t>(n, kMaxSections);
  using V = decltype(sec[1].start);
  V s[kMaxSections], e[kMaxSections];
  for (int32_t k = 0; k < n; ++k) {
    s[k] = sec[k + 1].start;
    e[k] = sec[k + 1].end;
  }
  std::sort(s, s + n);
  std::sort(e, e + n);
  // p is the next output slot; open means a merged run has its start written but not yet its end.
  int32_t p = 1;
  bool open = false;
  for (int32_t k = 1; k <= n - 1; ++k) {
    // Example: [0,5], [3,8], [10,12] give s = 0,3,10 and e = 5,8,12. At k = 1, 3 < 5 opens a run
    // starting at 0. At k = 2, 10 < 8 fails, so the run ends at 8 and p becomes 2.
    const bool overlap = s[k] < e[k - 1];
    if (overlap) {
      if (!open) {
        sec[p].start = s[k - 1];
        open = true;
      }
    } else if (open) {
      sec[p].end = e[k - 1];
      ++p;
      open = false;
    } else {
      sec[p].start = s[k - 1];
      sec[p].end = e[k - 1];
      ++p;
    }
  }
  // The last start either joins the open run, whose start is already written, or begins its own
  // section. In the example 10 starts section 2, and the last end 12 closes it.
  if (!(s[n - 1] < e[n - 2])) sec[p].start = s[n - 1];
  sec[p].end = e[n - 1];
  view.IgnoredCount = static_cast<uint8_t>(p);
}

}  // namespace

void MergeIgnoreSections(int32_t n) {
  MergeSections(view.IgnoredSections, n);
}
void MergeIgnoreSectionsTime(int32_t n) {
  MergeSections(view.IgnoredTimeSections, n);
}

// ---- statistics -------------------------------------------------------------------

// ---- histograms ---------------------------------------------------------------------

namespace {

// floor(max / width + 0.001) limited to 0 .. 4,095. A width of 0 or below (a
// settings file accepts any real) or a value that is not a number gives 0.
int32_t HistBins(float max, float width) {
  if (!(width > 0)) return 0;
  const double q = std::floor(double(max) / width + 0.001);
  if (!(q >= 0)) return 0;
  return q > kMaxHistBins ? kMaxHistBins : static_cast<int32_t>(q);
}

void ClearHist(float* hist, int32_t bins) {
  // Clears bins + 1 cells in each half: the counts plus the maximum cell, and the cumulative
  // counts plus the total cell.
  for (int32_t c = 0; c <= bins; ++c) {
    hist[c] = 0;
    hist[kHistCumulative + c] = 0;
  }
}

void Cumulate(float* hist, int32_t bins) {
  float* cum = hist + kHistCumulative;
  // Needs bins >= 1 because cum[bins - 1] is read; both callers return earlier when bins is 0.
  cum[0] = hist[0];
  for (int32_t i = 1; i <= bins - 1; ++i) cum[i] = static_cast<float>(double(hist[i]) + cum[i - 1]);
  cum[bins] = cum[bins - 1];
}

}  // namespace

void CalcHistogram(const float* values, int32_t first, int32_t last, float* hist, float max,
                   float bin) {
  const int32_t bins = HistBins(max, bin);
  ClearHist(hist, bins);
  // Without a bin there is nothing to count; the cumulative cell 4,096 stays 0.
  if (bins == 0) return;
  for (int32_t i = first; i <= last; ++i) {
    const float v = values[i];
    // Zeros and values above max are skipped; NaN passes this test but then fails the q test.
    if (v > max || v == 0) continue;
    const double q = std::floor(double(v) / bin + 0.001);
    // A value exactly at max on a bin edge is not counted. Example: max 10, bin 1, v 10 gives q =
    // 10 = bins. Negative values give q below 0.
    if (!(q >= 0 && q < bins)) continue;
    const int32_t c = static_cast<int32_t>(q);
    hist[c] = static_cast<float>(double(hist[c]) + 1);
    // Keeps the running maximum of all counts in cell [bins].
    if (hist[c] > hist[bins]) hist[bins] = hist[c];
  }
  Cumulate(hist, bins);
}

void CalcParzenHistogram(const float* values, int32_t first, int32_t last, float* hist, float max,
                         float bin, uint8_t kernelRow) {
  // The grid is 0.4 bin widths. Example: bin 2.5 gives g = 1, so max 10 gives 10 bins.
  const float g = static_cast<float>(0.4 * bin);
  const int32_t bins = HistBins(max, g);
  ClearHist(hist, bins);
  if (bins == 0) return;
  // s turns a distance in value units into hundredths of a bin width. With bin 2.5, a distance of
  // 1 becomes 40 steps.
  const float s = static_cast<float>(100.0 / bin);
  const bool haveKernel = kernelRow >= 1 && kernelRow <= kKernelRows;
  // Rows are indexed from 1; any other row leaves kernel null, so the counts, their maximum and
  // the cumulative cells all stay 0.
  const float* kernel = haveKernel ? tables.KernelTable[kernelRow] : nullptr;
  constexpr int kCentre = kKernelLength / 2;
  if (kernel) {
    for (int32_t i = first; i <= last; ++i) {
      const float v = values[i];
      if (v > max || v == 0) continue;
      const double hq = std::floor(double(v) / g + 0.001);
      // Bins further than five away from every histogram bin get nothing.
      if (!(hq >= -6 && hq <= bins + 4.0)) continue;
      // The range test above also keeps hq within int before the cast.
      const int32_t h = static_cast<int32_t>(hq);
      for (int32_t c = std::max(h - 4, 0); c <= std::min(h + 5, bins - 1); ++c) {
        // k is the signed distance from the value to grid point c * g, in kernel steps. kCentre
        // shifts it to an index of the row, and points past either end are skipped.
        const double k = std::floor(double(s) * (double(c) * g - v) + 0.001);
        if (k < -kCentre || k > kCentre) continue;
        hist[c] = static_cast<float>(double(hist[c]) + kernel[kCentre + static_cast<int>(k)]);
      }
    }
  }
  float top = 0;
  // The maximum is found after all kernels are added, since each value changes up to ten bins.
  for (int32_t c = 0; c < bins; ++c) top = std::max(top, hist[c]);
  hist[bins] = top;
  Cumulate(hist, bins);
}

}  // namespace ovn
