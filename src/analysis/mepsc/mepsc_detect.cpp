#include "analysis/mepsc/mepsc_detect.h"

#include <algorithm>
#include <cmath>

#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/to_int.h"
#include "foundation/view_state.h"

namespace ovn {

float MepscEventAmplitude(float peakLevel, float refLevel) {
  return cfg.MOutwardCurr ? peakLevel - refLevel : refLevel - peakLevel;
}

bool OutsideAmplitudeWindow(float amp) {
  return cfg.MAmpTh && (amp < cfg.MAmpThMin || amp > cfg.MAmpThMax);
}

namespace {

// Walks the ignored sections along a detector's sample position: before
// sample i is examined, a section that has begun is jumped over (one section
// per step, as the sections are sorted and apart).
struct SectionCursor {
  int j = 1;
  // True when i was moved behind a section.
  bool Skip(int32_t& i) {
    if (j <= view.IgnoredCount && j <= kMaxSections && i >= view.IgnoredSections[j].start) {
      i = std::max(i, view.IgnoredSections[j].end + 1);
      ++j;
      return true;
    }
    return false;
  }
};

// Samples of a time in ms, floor(ms / (1000 dt) x scale + bias).
int32_t Samples(double ms, double scale, double bias) {
  return SampleCount(ms * scale / (1000 * rec.SampleInterval) + bias, rec.TraceLength);
}

bool Usable() {
  const float t = cfg.MEstimNoise;
  return rec.ImWork && rec.TraceLength > 2 && rec.SampleInterval > 0 && std::isfinite(t) && t > 0;
}

void WriteEvent(int32_t n, int32_t peak, float peakLevel) {
  ev.EventPeakPos[n] = peak;
  ev.EventPeakLevel[n] = peakLevel;
  ev.MepscEventFlags[n] = 0;
}

// Detectors 1 and 3 move their peaks forward by their own steps; the
// template's peak search reaches back up to two rise times, so its peaks are
// kept strictly ascending here. No peak lies inside an ignored section.
bool PeakAcceptable(int32_t p) {
  return !InIgnoredSection(p);
}
bool TemplatePeakAcceptable(int32_t n, int32_t p) {
  if (n > 0 && p <= ev.EventPeakPos[n - 1]) return false;
  return PeakAcceptable(p);
}

// The start of every detector: no events, no overlaps; false when the
// trace cannot be searched.
bool StartDetection(int32_t& count) {
  count = 0;
  mepsc.MepscOverlapCount = 0;
  mepsc.MepscStoreFullAt = 0;
  return Usable();
}

// A detector against the store's capacity. Once the store holds its
// kEventCapacity events the detector goes on looking: only an event it
// would have stored makes the store full, and the events then cover the
// trace up to the first sample that was left to examine when the store
// filled. A scan that ends without one leaves a store that is whole.
struct StoreWatch {
  int64_t filledAt = -1;  // the first sample not yet examined when the store filled
  bool overflow = false;  // an event was found that the store has no room for
  // At the head of every step, with the position about to be examined.
  void Step(int32_t count, int64_t at) {
    if (count >= kEventCapacity && filledAt < 0) filledAt = at;
  }
  // Before an event is stored: true when there is no room for it, and the
  // detection ends.
  bool NoRoom(int32_t count) {
    overflow = count >= kEventCapacity;
    return overflow;
  }
  void End() const {
    if (overflow && filledAt >= 0)
      mepsc.MepscStoreFullAt = static_cast<int32_t>(std::max<int64_t>(filledAt, 1));
  }
};

}  // namespace

// ---- detector 1 -----------------------------------------------------------------

void DetectMepscLocalMinMax(int32_t first, int32_t last, int32_t& count) {
  if (!StartDetection(count)) return;
  const float* x = rec.ImWork;
  const int32_t N = rec.TraceLength;
  const float T = cfg.MEstimNoise;
  const bool out = cfg.MOutwardCurr != 0;
  const int32_t R = Samples(cfg.MMaxRiseTime, 1, 0.5);
  const int32_t D = Samples(cfg.MMaxDecayTime, 1, 0.5);
  last = std::min(last, N - 1);
  int32_t i = static_cast<int32_t>(std::max<int64_t>(first, int64_t{3} * R));
  float lo = mepsc.MepscNoiseMean, hi = mepsc.MepscNoiseMean;
  int32_t pLo = i, pHi = i;
  bool down = false;
  SectionCursor sec;

  // Behind a section the running extremes start again from its first sample.
  auto restart = [&](int32_t at) {
    pLo = pHi = at;
    if (at < N) lo = hi = x[at];
  };

  // Start direction.
  bool started = false;
  while (!started && i < last) {
    if (sec.Skip(i)) {
      restart(i);
      if (i >= last) break;
      continue;
    }
    const float v = x[i];
    if (v < lo) {
      lo = v;
      down = true;
      started = true;
      if (!out) pLo = i;
    } else if (v > hi) {
      hi = v;
      down = false;
      started = true;
      if (out) pHi = i;
    }
    ++i;
  }

  StoreWatch store;
  while (i < last) {
    store.Step(count, i);
    if (sec.Skip(i)) {
      restart(i);
      continue;
    }
    const float v = x[i];
    bool candidate = false;
    if (!out) {
      if (!down && v > hi) {
        hi = v;
      } else if (down && v < lo) {
        lo = v;
        pLo = i;
      } else if (!down && hi > v + T) {
        down = true;
        lo = v;
        pLo = i;
      } else if (down && v - T > lo) {
        candidate = true;
      }
    } else {
      if (down && lo > v) {
        lo = v;
      } else if (!down && v > hi) {
        hi = v;
        pHi = i;
      } else if (down && v - T > lo) {
        down = false;
        hi = v;
        pHi = i;
      } else if (!down && hi > v + T) {
        candidate = true;
      }
    }
    if (!candidate) {
      ++i;
      continue;
    }

    const int32_t n = count;
    const int32_t p = out ? pHi : pLo;
    const float P = out ? hi : lo;
    // The direction turns.
    if (out) {
      down = true;
      lo = v;
    } else {
      down = false;
      hi = v;
    }
    // Baseline before the event and the half-amplitude point.
    const int32_t m0 = std::max(0, p - 3 * R), m1 = std::max(0, p - R);
    float ms = 0;
    for (int32_t s = m0; s <= m1; ++s) ms += x[s];
    const float M = static_cast<float>(static_cast<double>(ms) / (m1 - m0 + 1));
    const float H = static_cast<float>((static_cast<double>(M) + P) / 2);
    int32_t o = p;
    while (o > p - R && o > 0 && (out ? x[o] > H : H > x[o])) --o;
    // Window of the weighted onset.
    const int32_t u = 2 * (p - o);
    int32_t t;
    if (u < R / 3)
      t = R / 3;
    else if (u > 1.3 * R)
      t = static_cast<int32_t>(std::floor(1.3 * R));
    else
      t = u;
    if (3 * t > p) t = p / 3;
    float sw = 0, swx = 0, swd = 0;
    for (int32_t s = p - 3 * t; s <= p - t; ++s) {
      const float w = std::fabs(x[s] - P);
      sw += w;
      swx += w * x[s];
      swd += w * static_cast<float>(p - s);
    }
    // A window flat at the peak level has no onset: no event, as for a
    // rejected candidate.
    if (!(sw > 0)) continue;
    const float ref = swx / sw;
    const double g = static_cast<double>(swd) / sw;
    // g is a weighted mean of t..3t; sums that are not finite give the peak
    // itself, which the rejection below drops.
    const int32_t refPos = p - ClampToInt32(out ? std::floor(g) : std::floor(g + 0.5), 0, 3 * t, 0);
    const float amp = MepscEventAmplitude(P, ref);
    // Rejection: the same sample is examined again.
    if (refPos > p - 0.6 * R || amp < 0.8 * T) continue;
    if (OutsideAmplitudeWindow(amp) || !PeakAcceptable(p)) {
      ++i;
      continue;
    }
    if (store.NoRoom(count)) break;
    WriteEvent(n, p, P);
    ev.EventRefPos[n] = refPos;
    ev.EventRefLevel[n] = ref;
    count = n + 1;
    // End: the mean of up to eight crossings of the end level within D.
    const float E = static_cast<float>(out ? ref + 0.2 * T : ref - 0.2 * T);
    int64_t crossSum = 0;
    int crossings = 0;
    for (int32_t s = std::max(p, 1); s < p + D && s < N - 1 && crossings < 8; ++s) {
      const float a = x[s - 1], b = x[s];
      const bool cross =
          out ? ((b <= E && E < a) || (a <= E && E < b)) : ((a < E && E <= b) || (b < E && E <= a));
      if (cross) {
        crossSum += s;
        ++crossings;
      }
    }
    ev.EventEndPos[n] = crossings > 0
                            ? static_cast<int32_t>(crossSum / crossings)
                            : static_cast<int32_t>(std::min<int64_t>(int64_t{p} + D, N - 1));
    ev.EventEndLevel[n] = ref;
    if (n >= 1 && ev.EventEndPos[n - 1] > refPos) {
      ev.EventEndPos[n - 1] = refPos;
      ++mepsc.MepscOverlapCount;
    }
    ++i;
  }
  store.End();
}

// ---- detector 2 -----------------------------------------------------------------

void DetectMepscTemplate(int32_t first, int32_t last, int32_t& count) {
  if (!StartDetection(count)) return;
  const float* x = rec.ImWork;
  const int32_t N = rec.TraceLength;
  const float T = cfg.MEstimNoise;
  const float T4 = static_cast<float>(0.4 * T);
  const bool out = cfg.MOutwardCurr != 0;
  const int32_t R3 = Samples(cfg.MMaxRiseTime, 3, 0.1);
  const int32_t R2 = Samples(cfg.MMaxRiseTime, 2, 0.1);
  const int32_t D3 = Samples(cfg.MMaxDecayTime, 1.0 / 3, 0.1);
  last = std::min(last, N - 1);
  const int64_t stop = int64_t{last} - D3;
  int64_t a64 = int64_t{std::max(first, 0)} + R2;
  SectionCursor sec;
  StoreWatch store;
  while (a64 < stop) {
    store.Step(count, a64);
    int32_t a = static_cast<int32_t>(a64);
    if (sec.Skip(a)) {
      // The template starts afresh: its first point lies behind the section.
      a64 = int64_t{a} + R2;
      continue;
    }
    const float x0 = x[a - R2], xa = x[a], xd = x[a + D3];
    const bool hit = out ? (xa > x0 + T && xd > x0 + T4) : (x0 - T > xa && x0 - T4 > xd);
    if (!hit) {
      ++a64;
      continue;
    }
    const int32_t n = count;
    int32_t p = a - R2;
    for (int32_t s = a - R2 + 1; s <= a + D3 - 1; ++s)
      if (out ? x[s] > x[p] : x[s] < x[p]) p = s;
    const float P = x[p];
    // Onset: the opposite extreme nearest to the peak within three rise times.
    int32_t ref = p;
    float Q = P;
    for (int32_t s = p; s > p - R3 && s > 0; --s)
      if (out ? x[s] < Q : x[s] > Q) {
        Q = x[s];
        ref = s;
      }
    float ms = 0;
    int32_t mc = 0;
    for (int32_t s = p - R3 / 2; s >= p - R3 + 1; --s)
      if (s > 0) {
        ms += x[s];
        ++mc;
      }
    a64 += 2 * int64_t{D3};
    // No baseline before an event at the very start: no event.
    if (mc == 0) {
      ++a64;
      continue;
    }
    const float M = static_cast<float>(static_cast<double>(ms) / mc);
    const float refLevel = static_cast<float>((static_cast<double>(Q) + 2.0 * M) / 3);
    if (OutsideAmplitudeWindow(MepscEventAmplitude(P, refLevel)) || !TemplatePeakAcceptable(n, p)) {
      ++a64;
      continue;
    }
    if (store.NoRoom(count)) break;
    WriteEvent(n, p, P);
    ev.EventRefPos[n] = ref;
    ev.EventRefLevel[n] = refLevel;
    int32_t l = p;
    while ((out ? Q < x[l] : Q > x[l]) && l < int64_t{p} + 3 * int64_t{D3} && l < N - 1) ++l;
    ev.EventEndPos[n] = l;
    ev.EventEndLevel[n] = refLevel;
    count = n + 1;
    ++a64;
  }
  store.End();
}

// ---- detector 3 -----------------------------------------------------------------

void DetectMepscDeviation(int32_t& count) {
  if (!StartDetection(count) || !MepscScratchUsable()) return;
  const float* x = rec.ImWork;
  const float* B = rec.TraceScratch;
  const int32_t N = rec.TraceLength;
  const float T = cfg.MEstimNoise;
  const bool out = cfg.MOutwardCurr != 0;
  const int32_t h = Samples(static_cast<double>(cfg.MMaxRiseTime) + cfg.MMaxDecayTime, 1, 0.1);
  const int32_t e = Samples(cfg.MMaxRiseTime, 1, 0.1);
  const float L = static_cast<float>(0.5 * T);
  const float u = static_cast<float>(out ? 0.2 * L : 0.4 * L);
  const double minDur = out ? e : 0.5 * e;
  // The other side of the baseline by more than u.
  auto beyond = [&](int32_t s) { return out ? x[s] < B[s] - u : x[s] > B[s] + u; };
  int32_t i = h, onset = 0, ret = 0;
  SectionCursor sec;
  StoreWatch store;
  while (i < N - h) {
    store.Step(count, i);
    // An excursion that runs into a section keeps its onset: its return
    // behind the section closes it.
    if (sec.Skip(i)) continue;
    if (!out) {
      if (onset == 0 && B[i] - L > x[i]) onset = i;
      if (onset > 0 && ret == 0 && x[i] > B[i] - L) ret = i;
    } else {
      if (onset == 0 && x[i] > B[i] + L) onset = i;
      if (onset > 0 && ret == 0 && B[i] + L > x[i]) ret = i;
    }
    if (onset > 0 && onset < ret) {
      const int32_t dur = ret - onset;
      if (dur > minDur && dur < h) {
        const int32_t n = count;
        int32_t p = onset;
        for (int32_t s = onset + 1; s < ret; ++s)
          if (out ? x[s] > x[p] : x[s] < x[p]) p = s;
        // Onset: back from the first excursion sample, at most 5e samples
        // and never before the trace start.
        const int32_t back = std::max(0, onset - 5 * e + 1);
        int32_t ref = back;
        for (int32_t k = onset; k >= back; --k)
          if (beyond(k)) {
            ref = k;
            break;
          }
        const float refLevel = B[ref];
        if (!OutsideAmplitudeWindow(MepscEventAmplitude(x[p], refLevel)) && PeakAcceptable(p)) {
          if (store.NoRoom(count)) break;
          WriteEvent(n, p, x[p]);
          ev.EventRefPos[n] = ref;
          ev.EventRefLevel[n] = refLevel;
          int32_t end = ret + h - 1;
          for (int32_t s = ret; s < ret + h; ++s)
            if (beyond(s)) {
              end = s;
              break;
            }
          ev.EventEndPos[n] = end;
          ev.EventEndLevel[n] = x[end];
          count = n + 1;
          i = end;
        }
      }
      onset = ret = 0;
    }
    ++i;
  }
  store.End();
}

bool MepscStoreFull() {
  return mepsc.MepscStoreFullAt > 0 && mepsc.MepscStoreFullAt < rec.TraceLength;
}

int32_t MepscCoveredEnd() {
  return MepscStoreFull() ? mepsc.MepscStoreFullAt : rec.TraceLength;
}

void RunMepscDetector() {
  const int32_t n = rec.TraceLength;
  switch (cfg.MAlgorithm) {
    case 2:
      DetectMepscTemplate(0, n - 1, mepsc.MepscEventCount);
      break;
    case 3:
      DetectMepscDeviation(mepsc.MepscEventCount);
      break;
    default:
      DetectMepscLocalMinMax(0, n - 1, mepsc.MepscEventCount);
      break;
  }
}

}  // namespace ovn
