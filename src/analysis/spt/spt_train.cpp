/*
 * Finds the spikes of a single train and the quantities derived from them. A sampled trace is
 * searched by slope in DetectSpTSpikes. A train read as spike times is copied by KeepTrainAsLoaded
 * and refiltered from that copy by LeaveOutIgnoredSpikes, so the copy must be made first;
 * FindTrainSpikes chooses between the two by rec.TraceHasSamples. The section tests read view's
 * ignored sections in samples or in seconds, as IgnoredSectionsInSamples says. The zoom finders
 * derive the burst range from the item range they have just written.
 */
#include "analysis/spt/spt_train.h"

#include <algorithm>

#include "analysis/spt/spt_store.h"
#include "foundation/stores.h"
#include "foundation/task.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

// Slope limit of the detector in mV/s.
double SpikeSlopeLimit() {
  const int32_t c = rec.VmChannel[0];
  // The channel index is checked before ChannelMax and ChannelMin are read; an index outside 0..3
  // falls to the rate-based limits.
  if (c >= 0 && c < 4 && rec.ChannelMax[c] > 10 && rec.ChannelMin[c] < -40) return 30'000;
  return rec.SampleInterval <= 0.0001 ? 14'000 : 5'000;
}

int IgnoredSectionCount() {
  return std::clamp<int>(view.IgnoredCount, 0, kMaxSections);
}

}  // namespace

void DetectSpTSpikes() {
  // A trace without samples returns before the reset, so a train read as spike times keeps its
  // SpikeCount.
  if (!rec.TraceHasSamples) return;
  ev.SpikeCount = 0;
  ev.SpikeStoreFullAt = 0;
  const float* v = rec.VmTrace;
  if (!v) return;
  const int32_t n = rec.TraceLength;
  const double dt = rec.SampleInterval;
  // The slope limit becomes a voltage step: 14,000 mV/s at 0.0001 s gives 1.4 mV, compared with
  // the central difference v[j + 1] - v[j - 1].
  const double limit = SpikeSlopeLimit() * dt;
  const int sections = IgnoredSectionCount();
  bool armed = false;
  int k = 1;
  // Starting at 1 and stopping before n - 2 keeps v[j - 1] and v[j + 1] inside the trace.
  int32_t j = 1;
  // Once the store is full the detection looks on: only a spike it would
  // have stored makes the store full, at the step it had reached when the
  // store filled; a train of exactly 98,304 spikes is whole.
  int32_t filledAt = -1;
  bool overflow = false;
  for (; j < n - 2; ++j) {
    // Remembers the first step at which the store already holds kEventCapacity spikes; later steps
    // leave it alone.
    if (ev.SpikeCount >= kEventCapacity && filledAt < 0) filledAt = j;
    // Sections are taken in order of k, one per step, and each jump lands one sample past the
    // section's end.
    if (k <= sections && j >= view.IgnoredSections[k].start) {
      j = std::max(j, view.IgnoredSections[k].end + 1);
      ++k;
      // A section that reaches the end of the trace leaves nothing to read.
      if (j >= n - 2) break;
    }
    const double d = static_cast<double>(v[j + 1]) - v[j - 1];
    if (!armed && d > limit) armed = true;
    // The first falling difference after arming marks the peak at sample j - 1; a peak below -15
    // mV disarms without a spike.
    if (armed && d < 0) {
      const int32_t s = j - 1;
      if (v[s] >= -15) {
        if (ev.SpikeCount >= kEventCapacity) {
          overflow = true;
          break;
        }
        ev.EventPeakPos[ev.SpikeCount] = s;
        ev.EventPeakLevel[ev.SpikeCount] = v[s];
        ev.SpikeTimes[ev.SpikeCount] = static_cast<float>(s * dt);
        ++ev.SpikeCount;
      }
      armed = false;
    }
  }
  // A full store with a spike after it: a spike at sample filledAt - 1 or
  // later, found from step filledAt on, is not in the store.
  if (overflow && filledAt >= 0) ev.SpikeStoreFullAt = (filledAt - 1) * dt;
}

void KeepTrainAsLoaded() {
  // Clamping keeps the copy inside both arrays for a negative or oversized count.
  const int32_t n = std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
  std::copy(ev.SpikeTimes, ev.SpikeTimes + n, spt.TrainAsLoaded);
  spt.TrainAsLoadedCount = n;
}

bool InIgnoredTimeSection(double t) {
  const int sections = IgnoredSectionCount();
  for (int k = 1; k <= sections; ++k)
    if (t >= view.IgnoredTimeSections[k].start && t <= view.IgnoredTimeSections[k].end) return true;
  return false;
}

void LeaveOutIgnoredSpikes() {
  if (rec.TraceHasSamples) return;
  const int32_t n = std::clamp<int32_t>(spt.TrainAsLoadedCount, 0, kEventCapacity);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (!InIgnoredTimeSection(spt.TrainAsLoaded[i])) ev.SpikeTimes[kept++] = spt.TrainAsLoaded[i];
  if (kept < kEventCapacity) ev.SpikeTimes[kept] = 0;
  ev.SpikeCount = kept;
}

void FindTrainSpikes() {
  if (rec.TraceHasSamples)
    DetectSpTSpikes();
  else
    LeaveOutIgnoredSpikes();
}

void SpikeIntervals(const float* t, int32_t n, int32_t lag, float* isi, float* diffs) {
  if (n <= 0 || lag < 1) return;
  // These are set first, so a train with n <= lag still has entry 0 at 0.
  isi[0] = 0;
  diffs[0] = 0;
  for (int32_t i = 0; i + lag < n; ++i)
    isi[i] = static_cast<float>(static_cast<double>(t[i + lag]) - t[i]);
  for (int32_t i = 0; i + lag + 1 < n; ++i)
    diffs[i] = static_cast<float>(static_cast<double>(isi[i + 1]) - isi[i]);
}

bool IgnoredSectionsInSamples() {
  return ShownTrainTask() == Task::MEA || rec.TraceHasSamples != 0;
}

bool IntervalSpansIgnored(int32_t i, int32_t j) {
  const int sections = IgnoredSectionCount();
  if (sections == 0 || i < 0 || j >= kEventCapacity || j <= i) return false;
  if (IgnoredSectionsInSamples()) {
    const int32_t a = ev.EventPeakPos[i], b = ev.EventPeakPos[j];
    for (int k = 1; k <= sections; ++k)
      if (view.IgnoredSections[k].start <= b && view.IgnoredSections[k].end >= a) return true;
    return false;
  }
  const float a = ev.SpikeTimes[i], b = ev.SpikeTimes[j];
  for (int k = 1; k <= sections; ++k)
    if (view.IgnoredTimeSections[k].start <= b && view.IgnoredTimeSections[k].end >= a) return true;
  return false;
}

std::vector<TimeSection> IgnoredTimeSectionList() {
  if (IgnoredSectionsInSamples()) return {};
  const int sections = IgnoredSectionCount();
  return {view.IgnoredTimeSections + 1, view.IgnoredTimeSections + 1 + sections};
}

bool TimesSpanSection(const std::vector<TimeSection>& sections, float a, float b) {
  for (const TimeSection& s : sections)
    if (s.start <= b && s.end >= a) return true;
  return false;
}

double IgnoredTimeWithin(double a, double b) {
  const int sections = IgnoredSectionCount();
  const bool samples = IgnoredSectionsInSamples();
  const double dt = rec.SampleInterval;
  // Sections in samples cannot be turned into seconds without a positive SampleInterval.
  if (samples && !(dt > 0)) return 0;
  double inside = 0;
  for (int k = 1; k <= sections; ++k) {
    const double g =
        samples ? view.IgnoredSections[k].start * dt : view.IgnoredTimeSections[k].start;
    const double h = samples ? view.IgnoredSections[k].end * dt : view.IgnoredTimeSections[k].end;
    // The overlap is clipped at 0: [10, 20] and a section 15..30 add 5 s.
    inside += std::max(0.0, std::min(b, h) - std::max(a, g));
  }
  return inside;
}

void CalcISI(int32_t lag) {
  const int32_t n = std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
  if (n == 0) {
    ev.ISISeries[0] = 0;
    ev.ISIDiffs[0] = 0;
    return;
  }
  SpikeIntervals(ev.SpikeTimes, n, lag, ev.ISISeries, ev.ISIDiffs);
  if (IgnoredSectionCount() == 0 || lag < 1) return;
  bool before = false;  // the interval before i spans a section
  for (int32_t i = 0; i + lag < n; ++i) {
    const bool spans = IntervalSpansIgnored(i, i + lag);
    if (spans) ev.ISISeries[i] = 0;
    // Difference i - 1 uses intervals i - 1 and i, so it is zeroed when either spans: interval 5
    // spanning clears ISIDiffs[4] and ISIDiffs[5].
    if (i > 0 && (spans || before)) ev.ISIDiffs[i - 1] = 0;
    before = spans;
  }
}

void CalcSpTYRange() {
  const float* v = rec.VmTrace;
  double mn = kExtremeStart, mx = -kExtremeStart;
  if (v && rec.TraceLength > 0) {
    const int32_t last = std::min(view.FullLastSample, rec.TraceLength - 1);
    const int sections = IgnoredSectionCount();
    int k = 1;
    // Samples are read in pairs i and i + 1; i < last keeps i + 1 at or before last.
    for (int32_t i = std::max(view.FullFirstSample, 0); i < last; i += 2) {
      if (k <= sections && i >= view.IgnoredSections[k].start) {
        int32_t end = view.IgnoredSections[k].end;
        // Merges every section that starts at or before i and jumps past the furthest end among
        // them.
        while (k <= sections && i >= view.IgnoredSections[k].start) {
          end = std::max(end, view.IgnoredSections[k].end);
          ++k;
        }
        if (end + 1 > i) i = end + 1;
        if (i >= last) break;
      }
      for (int32_t s = i; s <= i + 1; ++s) {
        mn = std::min<double>(mn, v[s]);
        mx = std::max<double>(mx, v[s]);
      }
    }
  }
  double low, high;
  if (mn < kExtremeStart) {
    low = mn - 0.02 * (mx - mn);
    // Example: mn -80 and mx 20 give low -82 and high 20 + 0.02 x 102 = 22.04.
    high = mx + 0.02 * (mx - low);
  } else {
    const int32_t c = std::clamp<int32_t>(rec.VmChannel[0], 0, 3);
    const double span = static_cast<double>(rec.ChannelMax[c]) - rec.ChannelMin[c];
    low = rec.ChannelMin[c] - 0.02 * span;
    high = rec.ChannelMax[c] + 0.02 * span;
  }
  view.FullYMin = view.ZoomYMin = static_cast<float>(low);
  view.FullYMax = view.ZoomYMax = static_cast<float>(high);
}

namespace {

template <typename T>
void FindItems(const T* p, int32_t n, T a, T b, bool fromStart, int32_t& first, int32_t& last) {
  first = last = 0;
  if (n <= 0) return;
  if (fromStart) {
    int32_t i = 0;
    while (i < n && p[i] < a) ++i;
    first = i;
    while (i < n && p[i] < b) ++i;
    last = i - 1;
    return;
  }
  int32_t i = n - 1;
  while (i > 0 && p[i] > b) --i;
  last = (i == 0 && p[0] > b) ? -1 : i;
  while (i > 0 && p[i] > a) --i;
  first = (i == 0 && p[0] > a) ? 0 : i + 1;
}

int32_t Spikes() {
  return std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
}

}  // namespace

void FindWindowItems(const int32_t* p, int32_t n, int32_t a, int32_t b, bool fromStart,
                     int32_t& first, int32_t& last) {
  FindItems(p, n, a, b, fromStart, first, last);
}

void FindWindowItems(const float* p, int32_t n, float a, float b, bool fromStart, int32_t& first,
                     int32_t& last) {
  FindItems(p, n, a, b, fromStart, first, last);
}

void FindFullSpikes(int32_t first, int32_t last) {
  FindItems(ev.EventPeakPos, Spikes(), first, last, first < rec.TraceLength / 2,
            view.FirstVisibleItem, view.LastVisibleItem);
}

void FindZoomSpikes(int32_t first, int32_t last) {
  FindItems(ev.EventPeakPos, Spikes(), first, last, first < rec.TraceLength / 2, view.ZoomFirstItem,
            view.ZoomLastItem);
  if (Spikes() > 0) FindZoomBursts();
}

void FindFullSpikesT(float first, float last) {
  FindItems(ev.SpikeTimes, Spikes(), first, last, first < SpTRecordingDuration() / 2,
            view.FirstVisibleItem, view.LastVisibleItem);
}

void FindZoomSpikesT(float first, float last) {
  FindItems(ev.SpikeTimes, Spikes(), first, last, first < SpTRecordingDuration() / 2,
            view.ZoomFirstItem, view.ZoomLastItem);
  if (Spikes() > 0) FindZoomBursts();
}

void FindZoomBursts() {
  view.ZoomFirstBurst = 0;
  view.ZoomLastBurst = -1;
  const int32_t n = Spikes();
  const int32_t bursts = std::clamp<int32_t>(spt.BurstCount, 0, kBurstCapacity);
  const int32_t z0 = view.ZoomFirstItem, z1 = view.ZoomLastItem;
  if (bursts == 0 || z1 < z0 || z0 < 0 || z1 >= n) return;
  const float t0 = ev.SpikeTimes[z0], t1 = ev.SpikeTimes[z1];
  // A burst whose first spike index is outside the train counts as starting at 0 s.
  auto onset = [n](int32_t b) {
    const int32_t s = ev.BurstFirstSpike[b];
    return s >= 0 && s < n ? ev.SpikeTimes[s] : 0.0f;
  };
  int32_t first = -1, last = -1;
  for (int32_t b = 0; b < bursts; ++b) {
    const float t = onset(b);
    // Every burst is visited: first is the earliest index with an onset at or after t0, and last
    // the latest with an onset at or before t1.
    if (first < 0 && t >= t0) first = b;
    if (t <= t1) last = b;
  }
  if (first >= 0 && last >= 0 && first <= last) {
    view.ZoomFirstBurst = first;
    view.ZoomLastBurst = last;
  }
}

}  // namespace ovn
