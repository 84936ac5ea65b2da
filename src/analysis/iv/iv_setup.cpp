/*
 * Prepares the sweeps of the I-V analysis and the quantities later stages read: which sweeps are
 * present after the ignored sections, the y ranges of the full trace and of each sweep, a robust
 * noise estimate, the visible sweep span, the resting potential per sweep, and the holding and
 * step currents. The routines read the recording store rec and the view state view, and write into
 * rec, view or the I-V store iv. Sweep arrays are numbered from 1 up to the episode count clamped
 * to kMaxEpisodes. CalcIVBaseline and CalcIVVrestMean read the IVIstepLevel and IVNegStepCount
 * that CalcIVSteps writes, and CalcIVSteps may shorten rec.EpisodeCount for every later call.
 */
#include "analysis/iv/iv_setup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/iv/iv_helpers.h"
#include "analysis/iv/iv_pattern.h"
#include "analysis/iv/iv_spikes.h"
#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

// mn below kExtremeStart means at least one sample was seen, because callers start mn at
// kExtremeStart. Example: mn = -80 and mx = 20 give ymin = -82 and ymax = 20 + 0.02 * 102 = 22.04.
// Otherwise the fallback range is used unchanged.
void RangeWithMargins(float mn, float mx, float fallbackMin, float fallbackMax, float& ymin,
                      float& ymax) {
  if (mn < kExtremeStart) {
    ymin = static_cast<float>(mn - 0.02 * std::fabs(static_cast<double>(mx) - mn));
    // The upper margin is taken from the already lowered minimum.
    ymax = static_cast<float>(mx + 0.02 * std::fabs(static_cast<double>(mx) - ymin));
  } else {
    ymin = fallbackMin;
    ymax = fallbackMax;
  }
}

// Limits the loops over sweeps to 1..kMaxEpisodes, even when EpisodeCount is negative or
// oversized.
int EpisodeLimit() {
  return std::clamp(rec.EpisodeCount, 0, kMaxEpisodes);
}

}  // namespace

// Sweeps are numbered from 1, so entry 0 of each flag array is left alone.
void ClearIVSweepFlags() {
  for (uint8_t* flags : {iv.IVCorrVrest, iv.IVCorrVmmax, iv.IVCorrVmend, iv.IVCorrVmADPmax,
                         iv.IVCorrTauOn, iv.IVCorrTauOff, iv.IVCorrCapac, iv.IVCorrSpLat})
    std::fill(flags + 1, flags + kMaxEpisodes + 1, uint8_t{0});
}

void MarkIgnoredSweeps() {
  const int n = EpisodeLimit();
  const int sections = std::min<int>(view.IgnoredCount, kMaxSections);
  // With no sections every sweep becomes present. With sections this routine only clears marks, so
  // marks from earlier sections stay unless MarkIgnoredSweepsAnew resets them first.
  if (sections == 0) {
    for (int i = 1; i <= n; ++i) rec.SweepPresent[i] = 1;
    return;
  }
  if (n < 1) return;
  // The sweep cursor i only moves forward across sections, so sections are matched in their stored
  // order, each starting where the previous one ended.
  int i = 1;
  for (int k = 1; k <= sections; ++k) {
    const int32_t start = view.IgnoredSections[k].start;
    const int32_t end = view.IgnoredSections[k].end;
    while (rec.EpisodeStart[i] < start && i < n) ++i;
    int j = i;
    while (rec.EpisodeEnd[j] < end && j < n) ++j;
    // j is the first sweep ending at or after the section end. That sweep reaches out of the
    // section and stays present.
    int last = j - 1;
    // When even the last sweep ends before the section end, it lies inside the section and is
    // cleared too.
    if (j == n && rec.EpisodeEnd[n] < end) last = n;
    for (int s = i; s <= last; ++s) rec.SweepPresent[s] = 0;
    i = j;
  }
}

void MarkIgnoredSweepsAnew() {
  const int n = EpisodeLimit();
  for (int i = 1; i <= n; ++i) rec.SweepPresent[i] = 1;
  MarkIgnoredSweeps();
}

bool RebuildIVSweeps() {
  if (!BuildSweeps()) return false;
  MarkIgnoredSweeps();
  return true;
}

void CalcIVYRange() {
  // The extremes start inverted so that RangeWithMargins can tell that no sample was read.
  float mn = kExtremeStart, mx = -kExtremeStart;
  const float* v = rec.VmTrace;
  // Each step reads v[i + 1], so i stays below lastSample, and lastSample is kept within the
  // trace.
  const int32_t lastSample = std::min(view.FullLastSample, rec.TraceLength - 1);
  int64_t i = std::max<int32_t>(view.FullFirstSample, 0);
  const int sections = std::min<int>(view.IgnoredCount, kMaxSections);
  int k = 1;
  while (v && i < lastSample) {
    // On reaching an ignored section, every section starting at or before i is consumed, and i
    // jumps past the end of the last one consumed. Because k never goes back, sections must be in
    // ascending start order.
    if (k <= sections && i >= view.IgnoredSections[k].start) {
      int64_t end = -1;
      while (k <= sections && view.IgnoredSections[k].start <= i) {
        end = view.IgnoredSections[k].end;
        ++k;
      }
      if (end + 1 > i) i = end + 1;
      if (i >= lastSample) break;
    }
    mn = std::min({mn, v[i], v[i + 1]});
    mx = std::max({mx, v[i], v[i + 1]});
    i += 2;
  }
  // Only channels 0..3 index ChannelMin/ChannelMax; any other channel falls back to 0..0.
  const int ch = rec.VmChannel[0];
  const bool known = ch >= 0 && ch < 4;
  float ymin, ymax;
  RangeWithMargins(mn, mx, known ? rec.ChannelMin[ch] : 0.0f, known ? rec.ChannelMax[ch] : 0.0f,
                   ymin, ymax);
  view.FullYMin = view.ZoomYMin = ymin;
  view.FullYMax = view.ZoomYMax = ymax;
}

void CalcIVSweepRanges(int channelSlot, int sweep) {
  // sweep 0 stands for every sweep.
  if (sweep > rec.EpisodeCount || sweep > kMaxEpisodes || sweep < 0) return;
  if (channelSlot < 0 || channelSlot >= kSweepSlots) return;
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return;
  const int32_t n = IVSweepSampleCount();
  const int first = sweep == 0 ? 1 : sweep;
  const int last = sweep == 0 ? EpisodeLimit() : sweep;
  // Slots from 4 up have no ChannelMin/ChannelMax entry, so a sweep without samples falls back to
  // 0..0.
  const bool known = channelSlot < 4;
  for (int s = first; s <= last; ++s) {
    const float* data = SweepData(channelSlot, s);
    float mn = kExtremeStart, mx = -kExtremeStart;
    if (data) {
      const double pre = rec.PreMargin;
      // Sample positions of the step edges. The walk starts at 0 in steps of 2, so it meets either
      // an edge or the sample after it, and both are tested. Example: with onset at 999 the walk
      // reaches 1000 and jumps by skip.
      const int64_t onset = IVFloorIndex(pre / dt) - 1;
      const int64_t stepEnd = IVFloorIndex((pre + rec.StepDuration[s]) / dt) - 1;
      // skip is 0 for a sample interval above 2 ms, and then no samples are left out.
      const int64_t skip = std::max<int64_t>(IVFloorIndex(0.002 / dt), 0);
      int64_t end = IVFloorIndex((pre + rec.StepDuration[s] + rec.PostMargin) / dt);
      // Capped at n - 1 because each step reads data[v + 1].
      end = std::min<int64_t>(end, static_cast<int64_t>(n) - 1);
      int64_t v = 0;
      while (v < end) {
        if (v == onset || v == onset + 1 || v == stepEnd || v == stepEnd + 1) {
          v += skip;  // 2 ms after each step edge are left out
          if (v >= end) break;
        }
        mn = std::min({mn, data[v], data[v + 1]});
        mx = std::max({mx, data[v], data[v + 1]});
        v += 2;
      }
    }
    RangeWithMargins(mn, mx, known ? rec.ChannelMin[channelSlot] : 0.0f,
                     known ? rec.ChannelMax[channelSlot] : 0.0f,
                     iv.IVSweepYRanges[channelSlot][s][0], iv.IVSweepYRanges[channelSlot][s][1]);
  }
  // The channel range is the union of the sweep ranges, and it is written only when there is at
  // least one sweep.
  if (sweep == 0) {
    float lo = kExtremeStart, hi = -kExtremeStart;
    for (int s = 1; s <= last; ++s) {
      lo = std::min(lo, iv.IVSweepYRanges[channelSlot][s][0]);
      hi = std::max(hi, iv.IVSweepYRanges[channelSlot][s][1]);
    }
    if (last >= 1) {
      iv.IVChannelYRange[channelSlot][0] = lo;
      iv.IVChannelYRange[channelSlot][1] = hi;
    }
  }
}

void CalcIVBaselineNoise(int sweep, double t0, double t1, float& mean, float& sd) {
  mean = 0;
  sd = 1;
  const double dt = rec.SampleInterval;
  const float* v = IVVoltageSweep(sweep);
  const int32_t n = IVSweepSampleCount();
  if (!v || !(dt > 0) || n < 2) return;
  // Times are rounded to the nearest sample and clamped into the sweep.
  const int64_t i0 = std::clamp<int64_t>(IVFloorIndex(t0 / dt + 0.5), 0, n - 1);
  const int64_t i1 = std::clamp<int64_t>(IVFloorIndex(t1 / dt + 0.5), 0, n - 1);
  if (i1 <= i0) return;
  // Sums are kept in float32, with each addition done in double and then rounded.
  float sum = 0;
  for (int64_t i = i0; i <= i1; ++i) sum = static_cast<float>(static_cast<double>(sum) + v[i]);
  const float m1 = static_cast<float>(static_cast<double>(sum) / static_cast<double>(i1 - i0 + 1));
  float ss = 0;
  for (int64_t i = i0; i <= i1; ++i) {
    const double d = static_cast<double>(m1) - v[i];
    ss = static_cast<float>(ss + d * d);
  }
  // Sample S.D.: i1 - i0 is the sample count minus one.
  const float sd1 =
      static_cast<float>(std::sqrt(static_cast<double>(ss) / static_cast<double>(i1 - i0)));
  mean = m1;
  sd = sd1;
  // With sd1 = 0 (a flat window) no sample passes the test fabs(d) < 0, so count stays 0 and the
  // plain values stand.
  const double h = 3.0 * sd1;
  float inSum = 0, inSS = 0;
  int64_t count = 0;
  for (int64_t i = i0; i <= i1; ++i) {
    const double d = static_cast<double>(m1) - v[i];
    if (std::fabs(d) < h) {
      inSum = static_cast<float>(static_cast<double>(inSum) + v[i]);
      inSS = static_cast<float>(inSS + d * d);  // deviations stay measured from m1
      ++count;
    }
  }
  if (count <= 100) return;
  mean = static_cast<float>(static_cast<double>(inSum) / static_cast<double>(count));
  sd = static_cast<float>(std::sqrt(static_cast<double>(inSS) / static_cast<double>(count - 1)));
}

void FindVisibleIVSweeps(int32_t first, int32_t last) {
  view.FirstVisibleItem = view.LastVisibleItem = 0;
  const int n = EpisodeLimit();
  if (n < 1) return;
  int i = 1;
  while (rec.EpisodeStart[i] < first && i < n) ++i;
  view.FirstVisibleItem = i;
  while (rec.EpisodeEnd[i] < last && i < n) ++i;
  // The sweep reaching past last is excluded. If that sweep is the first visible one,
  // LastVisibleItem = FirstVisibleItem - 1 and the span is empty.
  view.LastVisibleItem = rec.EpisodeEnd[i] >= last ? i - 1 : i;
}

namespace {

// The step level of sweep i falls by more than 5 pA from the sweep before:
// the baseline stops there.
bool StepLevelFalls(int i) {
  return i > 1 && static_cast<double>(iv.IVIstepLevel[i - 1]) - 5 > iv.IVIstepLevel[i];
}

}  // namespace

void CalcIVBaseline() {
  const int n = EpisodeLimit();
  for (int i = 1; i <= n; ++i)
    if (!iv.IVCorrVrest[i]) iv.IVVrest[i] = 0;
  iv.IVParams.Vrest = 0;
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return;
  // The window runs from 50 % to 80 % of PreMargin, and the +0.1 keeps a quotient just under an
  // integer from losing a sample. Example: a PreMargin of 0.1 s at 0.1 ms per sample gives samples
  // 500..800, which is 301 samples.
  const int64_t a = IVFloorIndex(0.5 * rec.PreMargin / dt + 0.1);
  int64_t b = IVFloorIndex(0.8 * rec.PreMargin / dt + 0.1);
  b = std::min<int64_t>(b, static_cast<int64_t>(IVSweepSampleCount()) - 1);
  // At least three samples are needed. An early return leaves Vrest at 0 and skips
  // CalcIVVrestMean.
  if (a < 0 || b < a + 2) return;
  for (int i = 1; i <= n; ++i) {
    if (!iv.IVCorrVrest[i]) {
      if (const float* v = IVVoltageSweep(i)) {
        double sum = 0;
        for (int64_t k = a; k <= b; ++k) sum += v[k];
        iv.IVVrest[i] = static_cast<float>(sum / static_cast<double>(b - a + 1));
      }
    }
    // Sweep i is measured before the break, so the sweep whose level falls is the last one
    // measured.
    if (StepLevelFalls(i)) break;
  }
  CalcIVVrestMean();
}

void CalcIVVrestMean() {
  const int n = EpisodeLimit();
  float vrest = 0;
  for (int i = 1; i <= n; ++i) {
    // IVNegStepCount is the number of the first present sweep with a step of at least 1 pA, so
    // sweeps before it are summed. Example: 4 sums sweeps 1..3 and divides by 3.
    if (iv.IVNegStepCount > 0 && i < iv.IVNegStepCount)
      vrest = static_cast<float>(static_cast<double>(vrest) + iv.IVVrest[i]);
    if (StepLevelFalls(i)) break;
  }
  if (iv.IVNegStepCount >= 2)
    vrest = static_cast<float>(static_cast<double>(vrest) / (iv.IVNegStepCount - 1));
  // With IVNegStepCount = 1 nothing is summed and Vrest is 0.
  iv.IVParams.Vrest = iv.IVNegStepCount >= 1 ? vrest : 0.0f;
}

void CalcIVSteps() {
  const int n = EpisodeLimit();
  iv.IVIrregularSteps = 0;
  for (int i = 1; i <= n; ++i) {
    iv.IVIstep[i] = 0;
    // Only IVIhold of sweeps without IVCorrVrest is zeroed here, but every sweep with a current
    // trace is re-measured below.
    if (!iv.IVCorrVrest[i]) iv.IVIhold[i] = 0;
  }
  iv.IVNegStepCount = 0;
  iv.IVParams.Irest = 0;
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return;
  const int64_t last = static_cast<int64_t>(IVSweepSampleCount()) - 1;
  const int64_t a = IVFloorIndex(0.5 * rec.PreMargin / dt + 0.1);
  const int64_t b = std::min(IVFloorIndex(0.8 * rec.PreMargin / dt + 0.1), last);
  // The step-level window c..d runs from 10 % to 20 % of MaxStepDuration after the onset. The
  // holding window a..b is the same as in CalcIVBaseline.
  const int64_t c =
      IVFloorIndex((static_cast<double>(rec.PreMargin) + 0.1 * rec.MaxStepDuration) / dt);
  const int64_t d = std::min(
      IVFloorIndex((static_cast<double>(rec.PreMargin) + 0.2 * rec.MaxStepDuration) / dt), last);
  if (a < 0 || b < a + 2) return;
  int kept = n;
  for (int i = 1; i <= n; ++i) {
    if (const float* im = IVCurrentSweep(i)) {
      double hold = 0;
      for (int64_t k = a; k <= b; ++k) hold += im[k];
      iv.IVIhold[i] = static_cast<float>(hold / static_cast<double>(b - a + 1));
      // An empty level window gives a level of 0, so IVIstep becomes -IVIhold.
      if (c >= 0 && d >= c) {
        double level = 0;
        for (int64_t k = c; k <= d; ++k) level += im[k];
        iv.IVIstepLevel[i] = static_cast<float>(level / static_cast<double>(d - c + 1));
      } else {
        iv.IVIstepLevel[i] = 0;
      }
      iv.IVIstep[i] = static_cast<float>(static_cast<double>(iv.IVIstepLevel[i]) - iv.IVIhold[i]);
    } else {
      iv.IVIstepLevel[i] = 0;  // no current sweep: no levels (IVIstep stays 0)
    }
    // Only the first present sweep with a step of at least 1 pA sets IVNegStepCount; 0 means that
    // none was found.
    if (iv.IVNegStepCount == 0 && iv.IVIstep[i] >= 1.0f && rec.SweepPresent[i] == 1)
      iv.IVNegStepCount = i;
    // This is the StepLevelFalls test. Sweep i and every later sweep are dropped; without a fall
    // all n sweeps are kept.
    if (i > 1 && static_cast<double>(iv.IVIstepLevel[i - 1]) - 5 > iv.IVIstepLevel[i]) {
      kept = i - 1;
      break;
    }
  }
  if (kept > 0) {
    double sum = 0;
    for (int i = 1; i <= kept; ++i) sum += iv.IVIhold[i];
    iv.IVParams.Irest = static_cast<float>(sum / kept);
  }
  // The steps are irregular when the first increment is under 0.5 pA or larger than two thirds of
  // the span. Example: -100, -90, ..., 0 over 11 sweeps gives first = 10 and span = 100, which is
  // regular.
  if (kept >= 3) {
    const double first = static_cast<double>(iv.IVIstep[2]) - iv.IVIstep[1];
    const double span = static_cast<double>(iv.IVIstep[kept]) - iv.IVIstep[1];
    if (first < 0.5 || 1.5 * first > span) {
      iv.IVIrregularSteps = 1;
      return;
    }
  }
  // With n = 0, kept is 0 and EpisodeCount becomes 0. The early returns above leave EpisodeCount
  // as it was.
  rec.EpisodeCount = kept;
}

}  // namespace ovn
