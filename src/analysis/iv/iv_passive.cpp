/*
 * Measures the step and rebound responses of non-spiking sweeps and fits them against step
 * current. CalcIVDeflection and CalcIVRebound scan each sweep's moving average through StepScan
 * and fill per-sweep arrays. CalcIVRebound's relative ADP needs the IVVmMax that CalcIVDeflection
 * writes. The fit routines collect points from those arrays into FitPoints and write a fit slot
 * and resting values of IVParams. CalcIVResistance and FitIVSag then pass an anchor taken from
 * their own fit to a follow-up fit on slot + kIVFitAnchoredShift. The iterative fits record
 * chi-square per call in iv.FitChiHistory.
 */
#include "analysis/iv/iv_passive.h"

#include <algorithm>
#include <cmath>

#include "analysis/common/fitter.h"
#include "analysis/common/spline.h"
#include "analysis/iv/iv_helpers.h"
#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"

namespace ovn {

namespace {

// The passive fits collect at most this many points.
constexpr int kPassivePoints = 512;

// Points of one fit, numbered from 1 and cleared to 0 first, sized for the
// fitter.
struct FitPoints {
  // The arrays are indexed from 1, as the fitter reads them, and m is the number of points stored.
  FitPointArray x = {};
  FitPointArray y = {};
  FitPointArray sigma = {};
  int m = 0;
  bool Add(float xv, float yv, float s = 1.0f) {
    // When the arrays are full, Add refuses the point and every caller stops collecting.
    if (m >= kPassivePoints) return false;
    ++m;
    x[m] = xv;
    y[m] = yv;
    sigma[m] = s;
    return true;
  }
};

int EpisodeLimit() {
  return std::clamp<int>(rec.EpisodeCount, 0, kMaxEpisodes);
}

bool Present(int k) {
  // Only the value 1 counts as present.
  return rec.SweepPresent[k] == 1;
}

// FitIVAnchored and FitIVSagNonlinear: from the fourth call on, the loop ends
// when chi-square fell by less than 1e-4 since the call before.
bool SmallFall(int call, float chisq) {
  // FitChiHistory[call - 1] holds the chi-square of the previous call. Example: 12.34567 after
  // 12.3457 falls by less than 1e-4, so the loop stops.
  return call >= 4 && iv.FitChiHistory[call - 1] - chisq < 0.0001;
}

// A measured extreme and its time are cleared before a pass unless the user
// placed them (kept).
void ClearExtreme(bool kept, float& value, float& time) {
  if (kept) return;
  value = 0;
  time = 0;
}

// The passes over the step responses: the sample interval, the samples of a
// sweep, the half width of the moving average, the time before the step and
// the smallest step current that counts. False when the interval is unknown.
struct StepScan {
  double dt = 0, pre = 0;
  int32_t count = 0, h = 0;
  float limit = 0;

  bool Start() {
    dt = rec.SampleInterval;
    // With an unknown interval no pass runs, and the arrays keep their cleared values.
    if (!(dt > 0)) return false;
    count = IVSweepSampleCount();
    h = IVMovingHalfWidth();
    pre = rec.PreMargin;
    // The smallest |step current| whose sweep yields relative values and resistances.
    limit = cfg.IVResistLimit;
    return true;
  }

  // The moving average of sweep v passing `level` furthest down (lowest) or
  // up over samples from .. to (from below 0 taken as 0): level becomes the
  // extreme and at its first position. False, both unchanged, when no
  // average passes level.
  bool Extreme(const float* v, int64_t from, int64_t to, bool lowest, double& level,
               int64_t& at) const {
    bool moved = false;
    for (int64_t j = std::max<int64_t>(from, 0); j <= to; ++j) {
      const double a = IVMovingAverage(v, count, static_cast<int32_t>(j), h);
      // The strict comparison keeps the first position of an extreme. Because level starts at the
      // caller's threshold, only averages beyond it count.
      if (lowest ? a < level : a > level) {
        level = a;
        at = j;
        moved = true;
      }
    }
    return moved;
  }
};

float* SlotParams(int slot) {
  return iv.IVFitParams[slot];
}

}  // namespace

void CalcIVDeflection() {
  const int n = EpisodeLimit();
  for (int i = 1; i <= n; ++i) {
    // A user value is kept only while its sweep is present; otherwise it is cleared too.
    ClearExtreme(iv.IVCorrVmmax[i] && Present(i), iv.IVVmMax[i], iv.IVVmMaxT[i]);
    if (!(iv.IVCorrVmend[i] && Present(i))) iv.IVVmEnd[i] = 0;
    // Resistances and sag are always recomputed, so spiking or absent sweeps end at 0.
    iv.IVRmax[i] = 0;
    iv.IVRend[i] = 0;
    iv.IVVsag[i] = 0;
    iv.IVVsagRel[i] = 0;
  }
  StepScan sc;
  if (!sc.Start()) return;
  const double dt = sc.dt, pre = sc.pre;
  const int32_t count = sc.count, h = sc.h;
  // The search starts 5 ms after the step onset. Example: pre = 0.1 s and dt = 1e-4 s give sample
  // 1050.
  const int64_t start = IVRoundIndex((pre + 0.005) / dt);

  for (int i = 1; i <= n; ++i) {
    // Sweeps with spikes during the step keep the zeros written above.
    if (!Present(i) || iv.IVSpCount[i] > 0) continue;
    const float* v = IVVoltageSweep(i);
    if (!v) continue;
    // The steady window ends 3 ms before the step end.
    const int64_t end = IVFloorIndex((pre + rec.StepDuration[i] - 0.003) / dt);
    const bool negative = iv.IVIstep[i] < 0;
    // The search level starts 1 mV from rest against the step. Negative steps seek the lowest
    // average below rest + 1, and positive steps the highest above rest - 1.
    double l = negative ? iv.IVVrest[i] + 1.0 : iv.IVVrest[i] - 1.0;
    int64_t at = 0;
    if (!iv.IVCorrVmmax[i] &&
        sc.Extreme(v, start, std::min<int64_t>(end, count - 1), negative, l, at)) {
      iv.IVVmMax[i] = static_cast<float>(l);
      iv.IVVmMaxT[i] = static_cast<float>(static_cast<double>(at) * dt);
    }
    if (!iv.IVCorrVmend[i]) {
      // Clamping keeps the steady read inside the stored samples when the step outlasts the sweep.
      const int64_t e = std::clamp<int64_t>(end, 0, std::max(count - 1, 0));
      iv.IVVmEnd[i] = static_cast<float>(IVMovingAverage(v, count, static_cast<int32_t>(e), h));
    }
    // Example: an extreme of -90 mV and an end of -85 mV give a sag of 5.
    iv.IVVsag[i] = static_cast<float>(static_cast<double>(iv.IVVmEnd[i]) - iv.IVVmMax[i]);
    const double defl = static_cast<double>(iv.IVVrest[i]) - iv.IVVmMax[i];
    const double step = iv.IVIstep[i];
    // Example: rest -70 and extreme -90 give a deflection of 20, so the relative sag is 5 / 20 *
    // 100 = 25.
    if (std::fabs(defl) > 1.0 && std::fabs(step) >= sc.limit)
      iv.IVVsagRel[i] = static_cast<float>(100.0 * iv.IVVsag[i] / defl);
    if (std::fabs(step) >= sc.limit && step != 0) {
      // Example: -20 mV over a -100 pA step gives 1000 * -20 / -100 = 200.
      iv.IVRmax[i] =
          static_cast<float>(1000.0 * (static_cast<double>(iv.IVVmMax[i]) - iv.IVVrest[i]) / step);
      iv.IVRend[i] =
          static_cast<float>(1000.0 * (static_cast<double>(iv.IVVmEnd[i]) - iv.IVVrest[i]) / step);
    }
  }
}

void FitIVLine(const float* values, int slot) {
  if (!values || !ValidIVSlot(slot)) return;
  // The IVVmMax line (slot kIVFitVmMax) sets Rmaxv0; any other slot sets Rendv0.
  float& r0 = slot == kIVFitVmMax ? iv.IVParams.Rmaxv0 : iv.IVParams.Rendv0;
  r0 = 0;
  ResetIVSlot(slot);
  iv.IVFitKind[slot] = kIVFitKindLine;

  const int last = IVPassiveLastSweep(3);
  // Once a sweep's current reaches just above IVResistMid, every later sweep up to last that has a
  // value and is present is taken.
  const float from = cfg.IVResistMid + 0.001f;
  FitPoints p;
  bool started = false;
  for (int k = 1; k <= last; ++k) {
    if (values[k] == 0 || !Present(k)) continue;
    if (!started && iv.IVIstep[k] >= from) started = true;
    if (started && !p.Add(iv.IVIstep[k], values[k])) break;
  }
  // With fewer than 3 points, the slot keeps kind Line with zero parameters, and r0 stays 0.
  if (p.m < 3) return;
  iv.IVFitRange[slot][0] = p.x[1];
  iv.IVFitRange[slot][1] = p.x[p.m];
  float slope = 0, intercept = 0;
  LinRegress(p.x, p.y, 1, p.m, slope, intercept);
  SlotParams(slot)[1] = slope;
  SlotParams(slot)[2] = intercept;
  // Only a positive slope gives a value; it is scaled by 1000.
  if (slope > 0) r0 = static_cast<float>(1000.0 * slope);
}

void CalcIVResistance(const float* values, int slot) {
  if (!values || !ValidIVSlot(slot)) return;
  const bool first = slot == kIVFitRmax;
  float& rest = first ? iv.IVParams.Rmax0 : iv.IVParams.Rend0;
  float& slope0 = first ? iv.IVParams.RmaxSl0 : iv.IVParams.RendSl0;
  rest = 0;
  slope0 = 0;
  ResetIVSlot(slot);
  iv.IVFitKind[slot] = kIVFitKindLine;
  // The anchored fit below depends on this line: without a line it must not
  // keep the result of an earlier run.
  ResetIVSlot(slot + kIVFitAnchoredShift);

  // Only sweeps before the first spiking sweep are used.
  const int last = std::min(iv.IVFirstSpikingSweep - 1, EpisodeLimit());
  const float limit = cfg.IVResistLimit;
  const float mid = cfg.IVResistMid + 0.001f;
  FitPoints p;
  int neg = 0, pos = 0, f = 0;
  for (int k = 1; k <= last; ++k) {
    // Small currents, zero values and absent sweeps give no point.
    if (std::fabs(iv.IVIstep[k]) < limit || values[k] == 0 || !Present(k)) continue;
    if (!p.Add(iv.IVIstep[k], values[k])) break;
    if (iv.IVIstep[k] < 0)
      ++neg;
    else
      ++pos;
    // f is the index of the first point at or above the resistance midpoint.
    if (f == 0 && iv.IVIstep[k] >= mid) f = p.m;
  }
  const float* y = p.y;
  double r0 = 0;
  // r0 averages points neg - 1 through neg + 2. Example: neg = 5 and pos = 3 use y[4] through
  // y[7].
  if (neg >= 2 && pos >= 2)
    r0 = (static_cast<double>(y[neg - 1]) + y[neg] + y[neg + 1] + y[neg + 2]) / 4;
  else if (neg >= 2 && pos == 1)
    r0 = (static_cast<double>(y[neg - 1]) + y[neg] + y[neg + 1]) / 3;
  else if (neg >= 2)
    r0 = (static_cast<double>(y[neg - 1]) + y[neg]) / 2;

  float slope = 0, intercept = 0;
  // The line spans points f through neg. Range end 0 marks that it reaches 0 pA.
  if (neg >= 3 && f > 0) {
    iv.IVFitRange[slot][0] = p.x[f];
    iv.IVFitRange[slot][1] = 0;
    LinRegress(p.x, p.y, f, neg, slope, intercept);
    SlotParams(slot)[1] = slope;
    SlotParams(slot)[2] = intercept;
  }
  const double a = intercept > 0 ? intercept : 0.0;
  const double b = r0 > 0 ? r0 : 0.0;
  // Averages the positive values of intercept and r0, or takes whichever alone is positive.
  // Example: 180 and 200 give 190; -5 and 200 give 200.
  rest = static_cast<float>(a > 0 && b > 0 ? (a + b) / 2 : std::max(a, b));
  slope0 = slope;
  // The anchor is the line's value at IVResistMid.
  if (slope != 0 && cfg.Fit2Resist)
    FitIVAnchored(values, slot + kIVFitAnchoredShift, cfg.IVResistMid,
                  static_cast<float>(static_cast<double>(slope) * cfg.IVResistMid + intercept));
}

void FitIVAnchored(const float* values, int slot, float anchorCurrent, float anchorValue) {
  if (!values || !ValidIVSlot(slot)) return;
  float chisq = 1'000'000;
  // Only the kind and parameter 1 are cleared here; CalcIVResistance resets the whole slot before
  // calling.
  iv.IVFitKind[slot] = kIVFitKindNone;
  SlotParams(slot)[1] = 0;

  const int last = std::min(iv.IVFirstSpikingSweep - 1, EpisodeLimit());
  const float mid = cfg.IVResistMid;
  const float limit = cfg.IVResistLimit - 0.001f;
  FitPoints p;
  for (int k = 1; k <= last; ++k) {
    // Collection stops at the first current above the midpoint.
    if (iv.IVIstep[k] > mid) break;
    if (std::fabs(iv.IVIstep[k]) < limit || values[k] == 0 || !Present(k)) continue;
    // Sigma falls with |current|, so large steps weigh more. Example: |I| = 10 gives 15 + 150 / 12
    // = 27.5, and |I| = 200 gives about 15.7.
    const double s = 15.0 + 150.0 / (std::fabs(static_cast<double>(iv.IVIstep[k])) + 2.0);
    if (!p.Add(iv.IVIstep[k], values[k], static_cast<float>(s))) break;
  }
  if (p.m < 3) return;
  iv.IVFitKind[slot] = kIVFitKindAnchored;
  iv.IVFitRange[slot][0] = p.x[1];
  iv.IVFitRange[slot][1] = mid;
  FitParamArray a = {};
  // Parameter 1 is the starting slope, and parameters 2 and 3 are the anchor point.
  a[1] = 0.1f;
  a[2] = anchorCurrent;
  a[3] = anchorValue;
  for (int call = 1; call <= 7; ++call) {
    MrqFitRange(p.x, p.y, p.sigma, 1, p.m, ModelAnchoredLine, a, 3, chisq);
    iv.FitChiHistory[call] = chisq;
    if (SmallFall(call, chisq)) break;
  }
  // A chi-square of 50 or more leaves the slot's parameters unwritten, although its kind says
  // Anchored.
  if (chisq < 50)
    for (int q = 1; q <= 3; ++q) SlotParams(slot)[q] = a[q];
}

void CalcIVRebound() {
  for (int i = 1; i <= kMaxEpisodes; ++i) {
    // Clears all kMaxEpisodes sweeps, not only the recorded ones.
    ClearExtreme(iv.IVCorrVmADPmax[i], iv.IVVmAdpMax[i], iv.IVAdpT[i]);
    iv.IVAdp[i] = 0;
    iv.IVAdpRel[i] = 0;
  }
  StepScan sc;
  if (!sc.Start()) return;
  const int n = EpisodeLimit();

  for (int i = 1; i <= n; ++i) {
    // Sweeps with spikes during the step or in the rebound are not measured.
    if (!Present(i) || iv.IVSpCount[i] > 0 || iv.IVReboundSpCount[i] > 0) continue;
    const float* v = IVVoltageSweep(i);
    if (!v) continue;
    const double stepEnd = sc.pre + rec.StepDuration[i];
    if (!iv.IVCorrVmADPmax[i]) {
      // The window starts 1 ms after the step end.
      const int64_t start = IVFloorIndex((stepEnd + 0.001) / sc.dt);
      // It ends PostMargin after the step or at 90% of the episode, whichever is earlier.
      const double tEnd = std::min(stepEnd + rec.PostMargin, 0.9 * rec.EpisodeLength[i]);
      // Subtracting h keeps the averaging window before tEnd.
      const int64_t stop = std::min<int64_t>(IVFloorIndex(tEnd / sc.dt) - sc.h, sc.count - 1);
      // The rebound overshoots the resting potential away from the step.
      const bool lowest = !(iv.IVIstep[i] < 0);
      double g = iv.IVVrest[i];
      int64_t at = 0;
      // A found level of exactly 0 is not kept, because 0 marks "no rebound" below.
      if (sc.Extreme(v, start, stop, lowest, g, at) && g != 0) {
        iv.IVAdpT[i] = static_cast<float>(static_cast<double>(at) * sc.dt);
        iv.IVVmAdpMax[i] = static_cast<float>(g);
      }
    }
    if (iv.IVVmAdpMax[i] == 0) continue;
    iv.IVAdp[i] = static_cast<float>(static_cast<double>(iv.IVVmAdpMax[i]) - iv.IVVrest[i]);
    const double defl = static_cast<double>(iv.IVVrest[i]) - iv.IVVmMax[i];
    // This also needs an extreme from the deflection pass and a deflection over 2 mV.
    if (iv.IVVmMax[i] != 0 && std::fabs(defl) > 2.0 && std::fabs(iv.IVIstep[i]) >= sc.limit)
      iv.IVAdpRel[i] = static_cast<float>(100.0 * iv.IVAdp[i] / defl);
  }
}

void FitIVSag(const float* values, int slot) {
  if (!values || !ValidIVSlot(slot)) return;
  float chisq = 1'000'000;
  // Slot kIVFitVsag sets VsagSl0; any other slot sets ADPSl0.
  float& sl0 = slot == kIVFitVsag ? iv.IVParams.VsagSl0 : iv.IVParams.ADPSl0;
  sl0 = 0;
  ResetIVSlot(slot);
  ResetIVSlot(slot + kIVFitAnchoredShift);  // the non-linear fit that depends on this one

  // Only negative-step sweeps are used, up to IVNegStepCount - 1.
  const int last = std::min(iv.IVNegStepCount - 1, EpisodeLimit());
  // Takes currents at or above the sag midpoint, between it and 0 pA.
  const float from = cfg.IVVsagMid - 0.001f;
  FitPoints p;
  for (int k = 1; k <= last; ++k) {
    if (values[k] == 0 || iv.IVIstep[k] < from || !Present(k)) continue;
    if (!p.Add(iv.IVIstep[k], values[k])) break;
  }
  // A proportional fit needs at least 4 points.
  if (p.m < 4) return;
  iv.IVFitKind[slot] = kIVFitKindProportional;
  iv.IVFitRange[slot][0] = p.x[1];
  iv.IVFitRange[slot][1] = 0;
  FitParamArray a = {};
  a[1] = -0.01f;
  for (int call = 1; call <= 8; ++call) {
    // Each call fits one parameter with a constant sigma of 5, for up to 8 calls.
    MrqFitConstSig(p.x, p.y, p.m, ModelProportional, a, 1, 5.0f, chisq);
    iv.FitChiHistory[call] = chisq;
    if (SmallFall(call, chisq)) break;
  }
  // A failed or poor fit (chi-square of 30 or more, or NaN) leaves parameters, sl0 and the
  // anchored slot at 0.
  if (!(chisq < 30)) return;
  SlotParams(slot)[1] = a[1];
  sl0 = a[1];
  // The anchor is the fitted value at the first point's current.
  if (cfg.Fit2Vsag)
    FitIVSagNonlinear(values, slot + kIVFitAnchoredShift, p.x[1],
                      static_cast<float>(static_cast<double>(a[1]) * p.x[1]));
}

void FitIVSagNonlinear(const float* values, int slot, float anchorCurrent, float anchorValue) {
  if (!values || !ValidIVSlot(slot)) return;
  float chisq = 1'000'000;
  ResetIVSlot(slot);

  const int last = std::min(iv.IVNegStepCount - 1, EpisodeLimit());
  const float mid = cfg.IVVsagMid;
  FitPoints p;
  for (int k = 1; k <= last; ++k) {
    // Takes only currents at or below the midpoint, the side that FitIVSag leaves out.
    if (values[k] == 0 || iv.IVIstep[k] > mid + 0.001f) continue;
    if (!p.Add(iv.IVIstep[k], values[k])) break;
  }
  if (p.m < 4) return;
  iv.IVFitKind[slot] = kIVFitKindAnchored;
  iv.IVFitRange[slot][0] = p.x[1];
  iv.IVFitRange[slot][1] = mid;
  FitParamArray a = {};
  a[1] = -0.02f;
  a[2] = anchorCurrent;
  a[3] = anchorValue;
  for (int call = 1; call <= 7; ++call) {
    MrqFitConstSig(p.x, p.y, p.m, ModelAnchoredLine, a, 3, 5.0f, chisq);
    iv.FitChiHistory[call] = chisq;
    if (SmallFall(call, chisq)) break;
  }
  // Parameters are stored only when chi-square is below 30; otherwise the slot stays reset apart
  // from its kind and range.
  if (chisq < 30)
    for (int q = 1; q <= 3; ++q) SlotParams(slot)[q] = a[q];
}

void FitIVRelSag(const float* values, int slot) {
  if (!values || !ValidIVSlot(slot)) return;
  float& pct0 = slot == kIVFitVsagRel ? iv.IVParams.VsagPct0 : iv.IVParams.ADPPct0;
  pct0 = 0;
  ResetIVSlot(slot);

  const int neg = iv.IVNegStepCount;
  const int f = iv.IVFirstSpikingSweep;
  // Example: neg = 8 and f = 14 give last = 11. When f <= neg, the fit stops at neg.
  const int last = std::min(f > neg ? neg + (f - neg) / 2 : neg, EpisodeLimit());
  const float from = cfg.IVVsagMid - 0.001f;
  const float limit = cfg.IVResistLimit;
  FitPoints p;
  for (int k = 1; k <= last; ++k) {
    if (values[k] == 0 || iv.IVIstep[k] < from || std::fabs(iv.IVIstep[k]) < limit || !Present(k))
      continue;
    if (!p.Add(iv.IVIstep[k], values[k])) break;
  }
  if (p.m >= 4) {
    iv.IVFitKind[slot] = kIVFitKindLine;
    iv.IVFitRange[slot][0] = p.x[1];
    // A range end above 0 pA is kept, and any lower end shows as 0.
    iv.IVFitRange[slot][1] = p.x[p.m] > 0 ? p.x[p.m] : 0.0f;
    float slope = 0, intercept = 0;
    LinRegress(p.x, p.y, 1, p.m, slope, intercept);
    SlotParams(slot)[1] = slope;
    SlotParams(slot)[2] = intercept;
    // The intercept is the value at 0 pA.
    pct0 = intercept;
  }
  // Both values are floored at 0 whichever slot ran.
  if (iv.IVParams.VsagPct0 < 0) iv.IVParams.VsagPct0 = 0;
  if (iv.IVParams.ADPPct0 < 0) iv.IVParams.ADPPct0 = 0;
}

}  // namespace ovn
