#include "analysis/iv/iv_shape.h"

#include <algorithm>
#include <cmath>

#include "analysis/iv/iv_helpers.h"
#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"

namespace ovn {

namespace {

bool ValidSpike(int sweep, int spike) {
  return sweep >= 1 && sweep <= kMaxEpisodes && spike >= 1 && spike <= kIVMaxSpikes;
}

// The steepest upstroke between samples from and to: the first position of
// the largest positive slope, -1 (best 0) when no slope is positive.
template <typename Slope>
int64_t SteepestUpstroke(int64_t from, int64_t to, Slope slope, double& best) {
  best = 0;
  int64_t pos = -1;
  for (int64_t i = from; i <= to; ++i) {
    const double sl = slope(i);
    if (sl > best) {
      best = sl;
      pos = i;
    }
  }
  return pos;
}

}  // namespace

void AnalyzeSpikeShape(int s, int n) {
  if (!ValidSpike(s, n)) return;
  float* w = IVSpikeWaveform(s, n);
  iv.IVSpTime[s][n] = 0;
  const IVCutout g = IVCutoutGeometry();
  if (!w || g.count < 8 || !(g.h > 0)) return;
  const double h = g.h;
  const double t0 = static_cast<double>(w[0]) * rec.SampleInterval;
  const int64_t first = kIVCutoutHead;               // first potential
  const int64_t last = kIVCutoutHead + g.count - 1;  // last filled element
  auto t = [&](int64_t i) { return static_cast<double>(i - kIVCutoutHead) * h + t0; };
  auto slope = [&](int64_t i) { return (static_cast<double>(w[i + 1]) - w[i - 1]) / (2000.0 * h); };
  auto d2 = [&](int64_t i) {
    return (static_cast<double>(w[i + 1]) - 2.0 * w[i] + w[i - 1]) / (1e6 * h * h);
  };
  const double S = cfg.IVSpikeSlope;

  // 1. Threshold: scanning back from 1 ms after the crossing, the latest
  // upward crossing of the threshold slope; the scan ends where the slope
  // rises through 2 mV/ms less. slope(e) reads e - 1 and slope(e + 1) reads
  // e + 2, so e stays in first + 1 .. last - 2.
  int64_t thr = -1;
  for (int64_t e = std::min(IVFloorIndex(0.011 / h + 0.1) + kIVCutoutHead - g.shift, last - 2);
       e >= first + 1; --e) {
    const double v = slope(e), v1 = slope(e + 1);
    if (thr < 0 && S > v && v1 >= S) thr = e + 1;
    if (S - 2 >= v && v1 > S - 2) break;
  }
  if (thr < 0) return;
  iv.IVSpThVm[s][n] = w[thr];
  iv.IVSpThT[s][n] = static_cast<float>(t(thr));
  w[1] = static_cast<float>(thr);

  // 2. Peak: the running maximum until the potential falls 8 mV below it,
  // within 15 ms after the crossing. pk stays below last, so slope(pk) and
  // the return scan may read pk + 1.
  const int64_t peakLimit = std::min(IVFloorIndex(0.025 / h + 0.1) + kIVCutoutHead - g.shift, last);
  double m = -10000;
  int64_t pk = thr;
  bool fallen = false;
  for (int64_t i = thr; i < peakLimit; ++i) {
    if (w[i] > m) {
      m = w[i];
      pk = i;
    } else if (m - 8 > w[i]) {
      fallen = true;
      break;
    }
  }
  if (!fallen) return;
  iv.IVSpPeakVm[s][n] = w[pk];
  iv.IVSpAmp[s][n] = static_cast<float>(static_cast<double>(w[pk]) - iv.IVSpThVm[s][n]);
  iv.IVSpPeakT[s][n] = static_cast<float>(t(pk));
  if (iv.IVSpThT[s][n] > 0)
    iv.IVSpTimeToPeak[s][n] =
        static_cast<float>((static_cast<double>(iv.IVSpPeakT[s][n]) - iv.IVSpThT[s][n]) * 1000.0);
  w[3] = static_cast<float>(pk);

  // 3. Steepest upstroke between threshold and peak (first position wins).
  double best = 0;
  const int64_t pos = SteepestUpstroke(thr, pk, slope, best);
  if (pos < 0) return;  // no rising slope: no spike time
  iv.IVSpTime[s][n] = static_cast<float>(t(pos));
  iv.IVSpUpSlope[s][n] = static_cast<float>(best);
  if (iv.IVSpTimeToPeak[s][n] > 0)
    iv.IVSpUpPhase[s][n] =
        static_cast<float>((static_cast<double>(iv.IVSpTime[s][n]) - iv.IVSpThT[s][n]) * 1000.0 /
                           iv.IVSpTimeToPeak[s][n]);

  // 4. Kink at the foot of a fast upstroke: the second derivative falls
  // 50 mV/ms2 below its running maximum (above 70) and rises again by 40.
  bool kinkFound = false;
  if (best >= 30) {
    double D = 0, N = 0;
    int64_t kc = -1;
    bool started = false;
    for (int64_t i = thr + 1; i <= pos - 1; ++i) {
      const double d = d2(i);
      if (!started) {
        D = std::max(D, d);
        if (D > 70 && d < D - 50) {
          started = true;
          kc = i;
          N = d;
        }
      } else if (d < N) {
        kc = i;
        N = d;
      } else if (d > N + 40) {
        kinkFound = true;
        break;
      }
    }
    if (kinkFound) {
      iv.IVSpKinkT[s][n] = static_cast<float>(t(kc));
      iv.IVSpTimeToKink[s][n] =
          static_cast<float>((static_cast<double>(iv.IVSpKinkT[s][n]) - iv.IVSpThT[s][n]) * 1000.0);
      iv.IVSpKinkVm[s][n] = w[kc];
      iv.IVSpKinkD2Max[s][n] = static_cast<float>(D);
      iv.IVSpKinkD2Min[s][n] = static_cast<float>(N);
      w[2] = static_cast<float>(kc);
    } else {
      iv.IVSpKinkT[s][n] = 0;
      iv.IVSpTimeToKink[s][n] = 0;
    }
  }
  if (pos > 0) w[0] = static_cast<float>(pos);

  // 5. Phase-plot slopes, scanning back from just after the steepest
  // upstroke to just before the threshold; w[i - 2] .. w[i + 2] stay within
  // the filled elements.
  {
    double P = -10000, Q = 0;
    bool any = false, dipStarted = false, dipEnded = false;
    const int64_t hi = std::min(pos + 2, last - 2);
    const int64_t lo = std::max(thr - 2, first + 2);
    for (int64_t i = hi; i >= lo; --i) {
      const double dv = static_cast<double>(w[i + 1]) - w[i - 1];
      if (std::fabs(dv) < 0.05) break;
      const double p = (static_cast<double>(w[i + 2]) - 2.0 * w[i] + w[i - 2]) / (2000.0 * h * dv);
      any = true;
      P = std::max(P, p);
      if (!dipStarted) {
        if (p > 0 && 0.9 * P > p) {
          dipStarted = true;
          Q = p;
        }
      } else if (!dipEnded) {
        if (p < Q)
          Q = p;
        else if (p > 0 && p > 1.1 * Q)
          dipEnded = true;
      }
    }
    if (any) iv.IVSpIniPhSl[s][n] = static_cast<float>(P);
    if (dipEnded && kinkFound) iv.IVSpKinkPhSl[s][n] = static_cast<float>(Q);
  }

  // 6. Half-width between the first elements below the half level on each
  // side of the peak; at most 500 elements after the peak.
  iv.IVSpHalfWidth[s][n] = 0;
  const float th = iv.IVSpThVm[s][n];
  if (th == 0) return;
  const double half = static_cast<double>(th) + static_cast<double>(iv.IVSpAmp[s][n]) / 2.0;
  int64_t i = pk;
  while (w[i] >= half && i > thr) --i;
  if (i == thr) return;
  const int64_t fwdLimit = std::min(pk + 500, last);
  int64_t j = pk;
  while (w[j] >= half && j < fwdLimit) ++j;
  if (j >= fwdLimit) return;
  iv.IVSpHalfWidth[s][n] = static_cast<float>(static_cast<double>(j - i) * h * 1000.0);

  // 7. Steepest return while the potential stays above threshold and keeps
  // falling. slope(k) reads k + 1, so k stays below last.
  const int64_t retLimit = std::min(pk + 500, last - 1);
  double most = 0;
  int64_t r = -1;
  bool lastNegative = true;
  int64_t k = pk + 1;
  while (k < retLimit && w[k] >= th && lastNegative) {
    const double sl = slope(k);
    if (sl < most) {
      most = sl;
      r = k;
    }
    lastNegative = sl < 0;
    ++k;
  }
  if (k >= retLimit) return;
  iv.IVSpDownSlope[s][n] = static_cast<float>(most);
  if (w[k] < th && k > pk && r > 0)
    iv.IVSpDownPhase[s][n] =
        static_cast<float>(static_cast<double>(k - r) / static_cast<double>(k - pk));
}

void DetectThresholdRaw(int s, int n, int32_t crossing, int32_t peak, bool rebound) {
  if (!ValidSpike(s, n)) return;
  float& spTime = rebound ? iv.IVReboundSpTime[s][n] : iv.IVSpTime[s][n];
  // A 0 pA sweep also went through the step pass, and its step spikes own the
  // slots at these numbers: its rebound spikes keep their measures apart.
  const bool apart = rebound && !(iv.IVIstep[s] < 0);
  float& thVm = apart ? iv.IVReboundSpThVm[s][n] : iv.IVSpThVm[s][n];
  float& thT = apart ? iv.IVReboundSpThT[s][n] : iv.IVSpThT[s][n];
  float& tToPeak = apart ? iv.IVReboundSpTimeToPeak[s][n] : iv.IVSpTimeToPeak[s][n];
  float& kinkT = apart ? iv.IVReboundSpKinkT[s][n] : iv.IVSpKinkT[s][n];
  float& tToKink = apart ? iv.IVReboundSpTimeToKink[s][n] : iv.IVSpTimeToKink[s][n];

  const float* v = IVVoltageSweep(s);
  const int64_t count = IVSweepSampleCount();
  const double h = rec.SampleInterval;
  // slope(crossing + 1) reads crossing + 2; the upstroke scan reads peak + 1.
  if (!v || !(h > 0) || crossing < 1 || crossing + 2 > count - 1) {
    thT = 0;
    spTime = 0;
    return;
  }
  auto slope = [&](int64_t i) { return (static_cast<double>(v[i + 1]) - v[i - 1]) / (2000.0 * h); };
  const double S = cfg.IVSpikeSlope;

  // 1. Threshold: the earliest upward crossing of the threshold slope within
  // 5 ms before the level crossing, before the slope first rises through
  // 2 mV/ms (scanning back).
  const int64_t lo = std::max<int64_t>(IVFloorIndex((crossing * h - 0.005) / h + 0.1), 0);
  int64_t thr = -1;
  for (int64_t i = crossing; i > lo; --i) {
    const double mm = slope(i), d = slope(i + 1);
    if (mm <= S && d > S) thr = i + 1;
    if (mm <= 2 && d > 2) break;
  }
  if (thr < 0) {
    thT = 0;
    spTime = 0;
    return;
  }
  // 2. The potential where the slope, interpolated linearly between
  // samples thr - 1 and thr, reaches the threshold slope.
  {
    const double s0 = slope(thr - 1), s1 = slope(thr);
    const double frac = s1 > s0 ? std::clamp((S - s0) / (s1 - s0), 0.0, 1.0) : 1.0;
    thVm = static_cast<float>(v[thr - 1] + frac * (static_cast<double>(v[thr]) - v[thr - 1]));
  }
  thT = static_cast<float>(static_cast<double>(thr) * h);
  tToPeak = static_cast<float>(static_cast<double>(peak - thr) * h * 1000.0);

  // 3. Kink: the second derivative (centred on j + 1) falls 50 mV/ms2 below
  // its running maximum and rises 30 above its minimum again.
  {
    double D = 0, N = 0;
    int64_t cand = -1;
    bool started = false, ended = false;
    for (int64_t j = thr; j <= crossing - 1; ++j) {
      const double d = (static_cast<double>(v[j + 2]) - 2.0 * v[j + 1] + v[j]) / (1e6 * h * h);
      if (!started) {
        D = std::max(D, d);
        if (D > 0 && d < D - 50) {
          started = true;
          cand = j + 1;
          N = d;
        }
      } else if (d < N) {
        cand = j + 1;
        N = d;
      } else if (d > N + 30) {
        ended = true;
        break;
      }
    }
    if (ended) {
      kinkT = static_cast<float>(static_cast<double>(cand) * h);
      tToKink = static_cast<float>(static_cast<double>(cand - thr) * h * 1000.0);
    } else {
      kinkT = 0;
      tToKink = 0;
    }
  }

  // 4. Steepest upstroke between threshold and peak.
  const int64_t top = std::min<int64_t>(peak, count - 2);
  double best = 0;
  const int64_t pos = SteepestUpstroke(thr, top, slope, best);
  spTime = pos >= 0 ? static_cast<float>(static_cast<double>(pos) * h) : 0.0f;
}

}  // namespace ovn
