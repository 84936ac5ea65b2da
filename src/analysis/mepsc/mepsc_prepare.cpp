#include "analysis/mepsc/mepsc_prepare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"

namespace ovn {

int32_t SampleCount(double value, int32_t cap) {
  if (!(value > 0)) return 0;
  const double f = std::floor(value);
  return f >= cap ? cap : static_cast<int32_t>(f);
}

bool InIgnoredSection(int32_t s) {
  for (int j = 1; j <= view.IgnoredCount && j <= kMaxSections; ++j)
    if (s >= view.IgnoredSections[j].start && s <= view.IgnoredSections[j].end) return true;
  return false;
}

void CalcMepscVhold(float t0, float t1) {
  mepsc.MepscVhold = 0;
  const double dt = rec.SampleInterval;
  const int32_t n = rec.TraceLength;
  if (!(dt > 0) || rec.VmChannel[0] == kNoChannel || !rec.VmTrace || n < 1) return;
  int32_t i = SampleCount(t0 / dt, n - 1);
  int32_t j = SampleCount(t1 / dt, n - 1);
  if (j == i) j = std::min(i + 1, n - 1);
  if (j < i) return;
  float sum = 0;
  for (int32_t s = i; s <= j; ++s) sum += rec.VmTrace[s];
  mepsc.MepscVhold = static_cast<float>(static_cast<double>(sum) / (j - i + 1));
}

void CalcNoiseStat(double t0, double t1, float& mean, float& sd) {
  mean = 0;
  sd = 20;
  const double dt = rec.SampleInterval;
  const int32_t n = rec.TraceLength;
  const float* x = rec.ImWork;
  if (!(dt > 0) || !x || !(t0 >= 0) || !(t1 >= 0)) return;
  const double f0 = std::floor(t0 / dt + 0.5), f1 = std::floor(t1 / dt + 0.5);
  if (f0 >= n || f1 >= n) return;
  const int32_t i0 = static_cast<int32_t>(f0), i1 = static_cast<int32_t>(f1);
  if (i1 - i0 < 1) return;
  float sum = 0;
  for (int32_t s = i0; s <= i1; ++s) sum += x[s];
  const float m1 = static_cast<float>(static_cast<double>(sum) / (i1 - i0 + 1));
  float sq = 0;
  for (int32_t s = i0; s <= i1; ++s) {
    const float d = m1 - x[s];
    sq += d * d;
  }
  const float s1 = static_cast<float>(std::sqrt(static_cast<double>(sq) / (i1 - i0)));
  mean = m1;
  sd = s1;
  const double clip = 3.0 * s1;
  int32_t kept = 0;
  float keptSum = 0, keptSq = 0;
  for (int32_t s = i0; s <= i1; ++s) {
    const float d = m1 - x[s];
    if (std::fabs(static_cast<double>(d)) < clip) {
      ++kept;
      keptSum += x[s];
      keptSq += d * d;
    }
  }
  if (kept > 100) {
    mean = static_cast<float>(static_cast<double>(keptSum) / kept);
    sd = static_cast<float>(std::sqrt(static_cast<double>(keptSq) / (kept - 1)));
  }
}

void EstimateMepscNoise(float& meanLevel, float& threshold) {
  float meanA, sdA, meanB, sdB;
  CalcNoiseStat(0.0, 0.2, meanA, sdA);
  CalcNoiseStat(2.2, 2.4, meanB, sdB);
  const bool useA = sdB > sdA;
  meanLevel = useA ? meanA : meanB;
  const float s = useA ? sdA : sdB;
  if (s > 0 && s < 100) {
    const float t = static_cast<float>(6.5 * s);
    threshold = static_cast<float>(std::floor(static_cast<double>(t) * 10 + 0.5) / 10);
    threshold = std::clamp(threshold, static_cast<float>(kMEstimNoiseMin),
                           static_cast<float>(kMEstimNoiseMax));
  }
}

namespace {

// Pairs of samples per chunk below which the scan stays on one thread.
constexpr int64_t kYRangeChunkPairs = int64_t{1} << 19;

// Extremes of the pairs (first + 2j, first + 2j + 1), first + 2j < last, as
// the one-thread scan takes them: chunks of pairs on the workers, each from
// the start values, joined in chunk order. A minimum keeps the first of
// equal values (min_element), which the join in order preserves, so the
// result has the same bits as one scan (NaN never wins either way).
void PairExtremes(const float* x, int32_t first, int32_t last, float& lo, float& hi) {
  const int64_t pairs = (int64_t{last} - first + 1) / 2;
  float los[kMaxWorkers], his[kMaxWorkers];
  const int chunks = ParallelChunks(pairs, kYRangeChunkPairs, [&](int c, int64_t b, int64_t e) {
    float l = kExtremeStart, h = -kExtremeStart;
    for (int64_t j = b; j < e; ++j) {
      const int64_t i = first + 2 * j;
      l = std::min({l, x[i], x[i + 1]});
      h = std::max({h, x[i], x[i + 1]});
    }
    los[c] = l;
    his[c] = h;
  });
  for (int c = 0; c < chunks; ++c) {
    lo = std::min(lo, los[c]);
    hi = std::max(hi, his[c]);
  }
}

void YRange(int32_t first, int32_t last, float& lower, float& upper) {
  const int32_t n = rec.TraceLength;
  const float* x = rec.ImWork;
  float lo = kExtremeStart, hi = -kExtremeStart;
  if (x && n > 0) {
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    if (view.IgnoredCount == 0 && last - first > 2 * kYRangeChunkPairs) {
      // No section to skip: the long scan of a large recording on the workers.
      PairExtremes(x, first, last, lo, hi);
    } else {
      int32_t i = first;
      int j = 1;
      while (i < last) {
        if (j <= view.IgnoredCount && i >= view.IgnoredSections[j].start) {
          int32_t passedEnd = view.IgnoredSections[j].end;
          while (j <= view.IgnoredCount && i >= view.IgnoredSections[j].start) {
            passedEnd = view.IgnoredSections[j].end;
            ++j;
          }
          i = std::max(i, passedEnd + 1);
          if (i >= last) break;
        }
        lo = std::min({lo, x[i], x[i + 1]});
        hi = std::max({hi, x[i], x[i + 1]});
        i += 2;
      }
    }
  }
  if (lo < kExtremeStart) {
    lower = static_cast<float>(lo - 0.02 * std::fabs(static_cast<double>(hi) - lo));
    upper = static_cast<float>(hi + 0.02 * std::fabs(static_cast<double>(hi) - lower));
    return;
  }
  const int32_t ch = std::clamp<int32_t>(rec.ImChannel[0], 0, 3);
  const double range = std::fabs(static_cast<double>(rec.ChannelMax[ch]) - rec.ChannelMin[ch]);
  lower = static_cast<float>(rec.ChannelMin[ch] - 0.02 * range);
  upper = static_cast<float>(rec.ChannelMax[ch] + 0.02 * range);
}

void FindEvents(int32_t a, int32_t b, int32_t& first, int32_t& last) {
  // Without events the window is empty too (last below first).
  first = 0;
  last = -1;
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  if (n == 0) return;
  const int32_t* p = ev.EventPeakPos;
  if (a < rec.TraceLength / 2) {
    int32_t i = 0;
    while (i < n && p[i] < a) ++i;
    first = i;
    while (i < n && p[i] < b) ++i;
    last = i - 1;
  } else {
    int32_t i = n - 1;
    while (p[i] > b && i > 0) --i;
    last = p[0] > b ? -1 : i;
    while (p[i] > a && i > 0) --i;
    first = (i == 0 && p[0] > a) ? 0 : i + 1;
  }
}

}  // namespace

void CalcMepscYRange() {
  float lower, upper;
  YRange(view.FullFirstSample, view.FullLastSample, lower, upper);
  view.FullYMin = view.ZoomYMin = lower;
  view.FullYMax = view.ZoomYMax = upper;
}

void CalcMepscZoomYRange() {
  YRange(view.ZoomFirstSample, view.ZoomLastSample, view.ZoomYMin, view.ZoomYMax);
}

void FindEventsInFullView(int32_t a, int32_t b) {
  FindEvents(a, b, view.FirstVisibleItem, view.LastVisibleItem);
}

void FindEventsInZoom(int32_t a, int32_t b) {
  FindEvents(a, b, view.ZoomFirstItem, view.ZoomLastItem);
}

void SetEventZoomWindow(int32_t event, float halfWidth) {
  const double dt = rec.SampleInterval;
  if (event < 0 || event >= std::min(mepsc.MepscEventCount, kEventCapacity) || !(dt > 0)) return;
  const int32_t n = rec.TraceLength;
  const int32_t h = SampleCount(halfWidth / dt + 0.5, n);
  const int32_t p = ev.EventPeakPos[event];
  view.ZoomFirstSample = std::max(0, p - h);
  view.ZoomLastSample = static_cast<int32_t>(std::min<int64_t>(n - 1, int64_t{p} + h));
}

bool OwnMepscWork() {
  if (!rec.ImTrace || !rec.ImWork || rec.TraceLength < 1) return false;
  if (rec.ImWork == rec.ImTrace) {
    float* slot = WorkSlot(rec.ChannelCount, rec.ImChannel[0]);
    if (!slot || slot == rec.ImTrace || rec.TraceLength > rec.ChannelCapacity) return false;
    rec.ImWork = slot;
  }
  AdviseSamplePages(rec.ImWork, rec.TraceLength, PageUse::Dense);
  return true;
}

namespace {

// Copies the unsmoothed margins; false (after copying everything) when the
// trace is too short for a window of 2k + 1 samples. ImWork is the
// channel's own work slot (k > 0).
bool CopyMargins(int32_t k) {
  const int32_t n = rec.TraceLength;
  const float* in = rec.ImTrace;
  float* out = rec.ImWork;
  if (n < 2 * k + 2) {
    std::memmove(out, in, sizeof(float) * static_cast<size_t>(std::max(n, 0)));
    return false;
  }
  std::memmove(out, in, sizeof(float) * static_cast<size_t>(k));
  std::memmove(out + n - k - 1, in + n - k - 1, sizeof(float) * static_cast<size_t>(k + 1));
  return true;
}

// Order 0 (no smoothing) shares the raw samples; a positive order needs the
// work slot. False when nothing is left to compute.
bool StartSmoothing(int32_t k) {
  if (!rec.ImTrace || !rec.ImWork || rec.TraceLength < 1) return false;
  if (k == 0) {
    rec.ImWork = rec.ImTrace;
    return false;
  }
  return OwnMepscWork() && CopyMargins(k);
}

// The running mean of 2k + 1 samples in float, out[m] for m = k .. n - k - 2:
// the sum is updated by the sample leaving and the one entering the window.
void MovingAverage(int32_t k, int32_t n, const float* in, float* out) {
  float s = 0;
  for (int32_t l = 0; l <= 2 * k; ++l) s += in[l];
  const float w = static_cast<float>(2 * k + 1);
  for (int32_t m = k; m <= n - k - 2; ++m) {
    out[m] = s / w;
    s = (s - in[m - k]) + in[m + k + 1];
  }
}

// Smooths the raw trace into the working trace with the order k clamped to
// 0 .. kMaxSmoothOrder: smooth(k, n, in, out) writes samples k .. n - k - 2.
template <typename Smooth>
void SmoothMepscTrace(int32_t k, Smooth smooth) {
  k = std::clamp(k, 0, kMaxSmoothOrder);
  if (StartSmoothing(k)) smooth(k, rec.TraceLength, rec.ImTrace, rec.ImWork);
}

}  // namespace

void SmoothMepscTraceMovAvg(int32_t k) {
  SmoothMepscTrace(k, MovingAverage);
}

void SmoothMepscTraceSavGol(int32_t k) {
  SmoothMepscTrace(k, [](int32_t k, int32_t n, const float* in, float* out) {
    float c[kMaxSmoothOrder + 1];
    for (int l = 0; l <= k; ++l) c[l] = static_cast<float>(SavGolCoeffs[k][l]);
    const float norm = static_cast<float>(SavGolNorms[k]);
    for (int32_t m = k; m <= n - k - 2; ++m) {
      float s = c[0] * in[m];
      for (int l = 1; l <= k; ++l) {
        s += c[l] * in[m - l];
        s += c[l] * in[m + l];
      }
      out[m] = s / norm;
    }
  });
}

bool MepscScratchUsable() {
  return rec.TraceScratch && rec.TraceLength < rec.ChannelCapacity / 2;
}

void CalcMepscBaseline() {
  const double dt = rec.SampleInterval;
  const int32_t n = rec.TraceLength;
  const float* x = rec.ImWork;
  float* b = rec.TraceScratch;
  if (!MepscScratchUsable() || !x || !(dt > 0) || n < 1) return;
  const double ms = static_cast<double>(cfg.MMaxRiseTime) + cfg.MMaxDecayTime;
  const int32_t d = SampleCount(ms / (1000 * dt) + 0.1, n);
  if (d == 0 || n < 2 * d + 2) {
    std::memcpy(b, x, sizeof(float) * static_cast<size_t>(n));
    return;
  }
  std::memcpy(b, x, sizeof(float) * static_cast<size_t>(d));
  std::memcpy(b + n - d - 1, x + n - d - 1, sizeof(float) * static_cast<size_t>(d + 1));
  MovingAverage(d, n, x, b);
}

}  // namespace ovn
