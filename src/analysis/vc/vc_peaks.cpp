#include "analysis/vc/vc_peaks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

// The arrays of one result set.
struct PeakSet {
  float* Imax;
  float* ImaxT;
  float* Iampmax;
  float* Iend;
  float* Iampend;
  float* TtoPeak;
  float* THalfAct;
  const float* hold;
  const uint8_t* peakFlag;
  const uint8_t* endFlag;
};

PeakSet CurrentSet() {
  if (cfg.LeakSub)
    return {vc.VCImaxLsub,      vc.VCImaxTLsub,    vc.VCIampmaxLsub,  vc.VCIendLsub,
            vc.VCIampendLsub,   vc.VCTtoPeakLsub,  vc.VCTHalfActLsub, vc.VCIholdLsub,
            vc.VCCorrImmaxLsub, vc.VCCorrImendLsub};
  return {vc.VCImax,    vc.VCImaxT,    vc.VCIampmax, vc.VCIend,      vc.VCIampend,
          vc.VCTtoPeak, vc.VCTHalfAct, vc.VCIhold,   vc.VCCorrImmax, vc.VCCorrImend};
}

int MeasuredSlot() {
  return cfg.LeakSub ? 4 : cfg.CapNorm ? 6 : 0;
}

bool ValidStep(int32_t i) {
  return i >= 1 && i <= VCStepCount();
}

// p0 and p1 of step i: 1 % and 99 % of the step, within the stored samples
// (p1 at most the second-last, as the half-level test looks one ahead).
struct StepSpan {
  int64_t p0 = 0;
  int64_t p1 = -1;
};

StepSpan Span(int i) {
  const double pre = markers.MarkerPre;
  const double dur = markers.MarkerDuration[i];
  const int64_t n = VCWindowSamples();
  StepSpan s;
  s.p0 = std::max<int64_t>(VCIdx(pre + 0.01 * dur), 0);
  s.p1 = std::min<int64_t>(VCIdx(pre + 0.99 * dur), n - 2);
  return s;
}

// An uncorrected peak gives kinetics only when its amplitude exceeds this
// many S.D. of the step's current before the onset.
constexpr double kPeakNoiseSDs = 5;

// S.D. of the measured current of step i before its onset (samples 0 up to
// two before the onset sample); 0 when fewer than 3 samples lie there.
double BaselineSD(int32_t i) {
  const float* x = EventWindowData(MeasuredSlot(), i);
  const int64_t n = std::min<int64_t>(VCIdx(markers.MarkerPre) - 1, VCWindowSamples());
  if (!x || n < 3) return 0;
  double sum = 0;
  for (int64_t k = 0; k < n; ++k) sum += x[k];
  const double mean = sum / static_cast<double>(n);
  double ss = 0;
  for (int64_t k = 0; k < n; ++k) ss += (x[k] - mean) * (x[k] - mean);
  return std::sqrt(ss / static_cast<double>(n - 1));
}

// The amplitude A of step i is too small for kinetics when it lies under
// 15 % of the largest amplitude in size (a step at exactly 15 % counts) or,
// for a peak the user has not corrected, within the noise before the onset:
// after leak subtraction a passive cell leaves noise alone, whose extreme is
// no peak.
bool TooSmall(int32_t i, float A) {
  const double M = vc.VCMaxAmp;
  if (cfg.Inward ? A > 0.15 * M : A < 0.15 * M) return true;
  if (CurrentSet().peakFlag[i]) return false;
  return std::fabs(static_cast<double>(A)) <= kPeakNoiseSDs * BaselineSD(i);
}

// The points the zoom panel marks over the window of `slot` of step i
// widen [lo, hi]: the peak, the end and the holding current of the measured
// set over the measured slot (the half-activation level lies between the
// holding current and the peak), the leak pulse's holding and steady
// currents over the leak current shown without leak subtraction. The capacitive artefact skipped by
// the sample scan stays out unless a marker lies in it.
void TakeMarkedPoints(int32_t slot, int32_t i, float& lo, float& hi) {
  std::vector<float> points;
  if (slot == MeasuredSlot()) {
    const PeakSet set = CurrentSet();
    points = {set.hold[i], set.Imax[i], set.Iend[i]};
  } else if (!cfg.LeakSub && slot == (cfg.CapNorm ? 7 : 2)) {
    points = {vc.VCIleakHold[i], vc.VCIleak[i]};
  }
  bool first = true;
  for (float y : points) {
    // The holding current is marked even when 0; the others only when measured.
    if ((first || y != 0) && std::isfinite(y)) {
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
    first = false;
  }
}

}  // namespace

void CalcVCPeaks() {
  vc.VCMaxAmp = 0;
  const PeakSet set = CurrentSet();
  const int n = VCStepCount();
  for (int i = 1; i <= n; ++i) {
    const bool valid = markers.VCStepValid[i] != 0;
    if (!(set.peakFlag[i] && valid))
      set.Imax[i] = set.ImaxT[i] = set.Iampmax[i] = set.TtoPeak[i] = 0;
    if (!(set.endFlag[i] && valid)) set.Iend[i] = set.Iampend[i] = 0;
    set.THalfAct[i] = 0;
  }
  const int slot = MeasuredSlot();
  const double dt = rec.SampleInterval;
  const int64_t stored = VCWindowSamples();
  for (int i = 1; i <= n; ++i) {
    if (!markers.VCStepValid[i]) continue;
    const float* x = EventWindowData(slot, i);
    const StepSpan sp = Span(i);
    if (!x || sp.p1 < sp.p0) continue;
    const int64_t h = std::max<int64_t>(RoundHalfUp(0.005 * markers.MarkerDuration[i] / dt), 1);
    // Mean of x[k-h..k+h] (float32 sum), the part inside the window.
    auto m = [&](int64_t k) {
      const int64_t a = std::max<int64_t>(k - h, 0), b = std::min<int64_t>(k + h, stored - 1);
      float sum = 0;
      for (int64_t j = a; j <= b; ++j) sum += x[j];
      return static_cast<double>(sum) / static_cast<double>(b - a + 1);
    };
    const double hold = set.hold[i];
    const double ihold = vc.VCIhold[i];
    // The scan runs on a corrected peak too, without writing it: the largest
    // amplitude is that of the measured peaks, as it was when the user
    // corrected them, so a reopen gives the kinetics the correction gave.
    const bool keep = set.peakFlag[i] != 0;
    auto take = [&](double v, int64_t k) {
      const float amp = static_cast<float>(v - hold);
      vc.VCMaxAmp = cfg.Inward ? std::min(vc.VCMaxAmp, amp) : std::max(vc.VCMaxAmp, amp);
      if (keep) return;
      set.Imax[i] = static_cast<float>(v);
      set.ImaxT[i] = static_cast<float>(static_cast<double>(k) * dt);
      set.Iampmax[i] = amp;
    };
    if (cfg.Inward) {
      double t = ihold + 10000;
      for (int64_t k = sp.p1; k >= sp.p0; --k) {
        const double v = m(k);
        if (v < t) {
          take(v, k);
          t = v;
        }
      }
    } else {
      double t = ihold - 10000;
      for (int64_t k = sp.p1; k >= sp.p0; --k) {
        const double v = m(k);
        if (v > t) {
          take(v, k);
          t = v;
        }
        if (v < t - 0.2 * (t - ihold)) break;
      }
    }
    if (keep) set.Iampmax[i] = static_cast<float>(set.Imax[i] - hold);
    if (set.endFlag[i]) {
      set.Iampend[i] = static_cast<float>(set.Iend[i] - hold);
    } else {
      set.Iend[i] = static_cast<float>(m(sp.p1));
      set.Iampend[i] = static_cast<float>(static_cast<double>(set.Iend[i]) - hold);
    }
  }
  for (int i = 1; i <= n; ++i) {
    CalcVCTimeToPeak(i);
    CalcVCHalfActTime(i);
  }
}

void CalcVCTimeToPeak(int32_t step) {
  if (!ValidStep(step)) return;
  const PeakSet set = CurrentSet();
  // A step without windows has no peak: its time to peak stays cleared.
  if (!markers.VCStepValid[step] || TooSmall(step, set.Iampmax[step])) {
    set.TtoPeak[step] = 0;
    return;
  }
  set.TtoPeak[step] = static_cast<float>(
      (static_cast<double>(set.ImaxT[step]) - static_cast<double>(markers.MarkerPre)) * 1000);
}

void CalcVCHalfActTime(int32_t step) {
  if (!ValidStep(step) || vc.VCMaxAmp == 0) return;
  const PeakSet set = CurrentSet();
  const float A = set.Iampmax[step];
  if (TooSmall(step, A)) {
    set.THalfAct[step] = 0;
    return;
  }
  const float* x = EventWindowData(MeasuredSlot(), step);
  const StepSpan sp = Span(step);
  if (!x || sp.p1 < sp.p0) return;
  const double level = static_cast<double>(set.hold[step]) + 0.5 * A;
  auto above = [&](int64_t k) { return x[k] > level && x[k + 1] > level; };
  const double dt = rec.SampleInterval;
  const double pre = markers.MarkerPre;
  int64_t k;
  if (cfg.Inward) {
    k = sp.p0;
    while (above(k) && k < sp.p1) ++k;
    if (k >= sp.p1) return;
  } else {
    k = sp.p1;
    while (above(k) && k > sp.p0) --k;
    if (k <= sp.p0) return;
  }
  set.THalfAct[step] = static_cast<float>((static_cast<double>(k) * dt - pre) * 1000);
}

void CalcVCSweepRanges(int32_t slot, int32_t step) {
  const int n4 = VCStepCount();
  if (slot < 0 || slot >= kEventWindowSlots || step < 0 || step > n4 || step > kMaxEpisodes) return;
  const int first = step == 0 ? 1 : step;
  const int last = step == 0 ? n4 : step;
  const double pre = markers.MarkerPre;
  const int64_t o = VCIdx(pre) - 1;
  const int64_t jump = VCIdx(0.002);
  const int64_t stored = VCWindowSamples();
  for (int i = first; i <= last; ++i) {
    const float* x = EventWindowData(slot, i);
    const double dur = markers.MarkerDuration[i];
    const int64_t n = VCIdx(pre + dur + static_cast<double>(markers.MarkerPost));
    const int64_t e = VCIdx(pre + dur) - 1;
    // Samples 0..n-1 are the step's window; none beyond the stored ones.
    const int64_t limit = std::min(n, stored);
    float lo = 1e8f, hi = -1e8f;
    auto take = [&](int64_t r) {
      if (r < 0 || r >= limit) return;
      lo = std::min(lo, x[r]);
      hi = std::max(hi, x[r]);
    };
    for (int64_t v = 0; x && v < n;) {
      if (v == o || v == o + 1 || v == e || v == e + 1) v += jump;
      take(v);
      take(v + 1);
      v += 2;
    }
    TakeMarkedPoints(slot, i, lo, hi);
    float lower = 0, upper = 1;
    if (lo < 9e7f) {
      lower = static_cast<float>(lo - 0.02 * std::fabs(static_cast<double>(hi) - lo));
      upper = static_cast<float>(hi + 0.02 * std::fabs(static_cast<double>(hi) - lower));
    }
    vc.VCSweepYRanges[slot][i][0] = lower;
    vc.VCSweepYRanges[slot][i][1] = upper;
  }
  if (step != 0) return;
  float lo = 1e8f, hi = -1e8f;
  for (int i = 1; i <= n4; ++i) {
    lo = std::min(lo, vc.VCSweepYRanges[slot][i][0]);
    hi = std::max(hi, vc.VCSweepYRanges[slot][i][1]);
  }
  vc.VCYRangeAll[slot][0] = lo;
  vc.VCYRangeAll[slot][1] = hi;
}

void CalcVCYRange() {
  const float* x = rec.ImTrace;
  const int64_t len = rec.TraceLength;
  const int64_t last = std::min<int64_t>(view.FullLastSample, len - 1);
  const int count = std::min<int>(view.IgnoredCount, kMaxSections);
  float lo = kExtremeStart, hi = -kExtremeStart;
  int j = 1;
  for (int64_t i = std::max<int64_t>(view.FullFirstSample, 0); x && i < last;) {
    if (j <= count && i >= view.IgnoredSections[j].start) {
      while (j <= count && view.IgnoredSections[j].start <= i) ++j;
      const int64_t resume = static_cast<int64_t>(view.IgnoredSections[j - 1].end) + 1;
      if (resume > i) {
        i = resume;
        continue;
      }
    }
    lo = std::min(lo, x[i]);
    hi = std::max(hi, x[i]);
    lo = std::min(lo, x[i + 1]);  // i < last <= len - 1
    hi = std::max(hi, x[i + 1]);
    i += 2;
  }
  float lower, upper;
  if (lo < kExtremeStart) {
    lower = static_cast<float>(lo - 0.02 * std::fabs(static_cast<double>(hi) - lo));
    upper = static_cast<float>(hi + 0.02 * std::fabs(static_cast<double>(hi) - lower));
  } else {
    lower = rec.ChannelMin[0];
    upper = rec.ChannelMax[0];
  }
  view.FullYMin = view.ZoomYMin = lower;
  view.FullYMax = view.ZoomYMax = upper;
}

void FindVisibleVCSweeps(int32_t a, int32_t b) {
  view.FirstVisibleItem = view.LastVisibleItem = 0;
  const int n = VCStepCount();
  if (n == 0) return;
  int i = 1;
  while (markers.Level4Start[i] < a && i < n) ++i;
  view.FirstVisibleItem = i;
  while (markers.Level4End[i] < b && i < n) ++i;
  view.LastVisibleItem = markers.Level4End[i] < b ? i : i - 1;
}

}  // namespace ovn
