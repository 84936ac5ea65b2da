/*
 * Measures voltage levels, leak currents and capacitive peaks in the event windows of each test
 * step and its leak pulse, then rescales and subtracts the leak. The stages share the vc store and
 * must run in order. CalcVCLevels writes the potentials, VCLeakdV and the flags. CalcVCLeak reads
 * VCLeakdV and VCLeakAvgAllowed and writes currents, resistances, peaks, the selection and,
 * without CapNorm, the template. NormalizeVCCap fills slots 6 and 7 from 0 and 2, and
 * SubtractVCLeak writes slots 4 and 5, which CalcVCHoldLsub averages. Values whose VCCorr flag is
 * set are neither cleared nor remeasured.
 */
#include "analysis/vc/vc_leak.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

// An inclusive sample range of a window, clamped to the samples it holds.
struct Range {
  int64_t lo = 0;
  int64_t hi = -1;
  bool Empty() const { return hi < lo; }
};

Range Window(double from, double to) {
  const int64_t n = VCWindowSamples();
  // Each end is clamped on its own, so hi can fall below lo: lo 500 and hi 399 with 400 stored
  // samples, which Empty reports.
  return {std::max<int64_t>(VCIdx(from), 0), std::min<int64_t>(VCIdx(to), n - 1)};
}

// A holding window of fewer than three samples ends the routine.
bool TooShort(const Range& r) {
  // Example: lo 10 and hi 11 are two samples and too short; hi 12 passes.
  return r.hi < r.lo + 2;
}

float WindowMean(const float* x, const Range& r) {
  if (!x || r.Empty()) return 0;
  float sum = 0;
  // Summed in float, then divided in double. A null window or empty range yields 0, which callers
  // cannot tell from a true mean of 0.
  for (int64_t k = r.lo; k <= r.hi; ++k) sum += x[k];
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(r.hi - r.lo + 1));
}

double Pre() {
  return markers.MarkerPre;
}
double MaxDur() {
  return markers.MaxMarkerDuration;
}

Range HoldWindow() {
  return Window(0.5 * Pre(), 0.9 * Pre());
}

// Signed deviation from `base` of largest size inside r; the first of equal
// extremes wins, and 0 when nothing deviates.
float CapacitivePeak(const float* x, const Range& r, float base) {
  if (!x) return 0;
  double best = 0, value = 0;
  for (int64_t k = r.lo; k <= r.hi; ++k) {
    const double d = static_cast<double>(x[k]) - base;
    if (std::fabs(d) > best) {
      best = std::fabs(d);
      value = d;
    }
  }
  return static_cast<float>(value);
}

// Samples 0..n-1 of step i's window range: the window's own length, within
// the samples stored.
int64_t StepEnd(int i, double extra) {
  // Callers use the result as an exclusive bound; the clamp keeps their loops inside the stored
  // samples.
  const int64_t n = VCIdx(Pre() + static_cast<double>(markers.MarkerDuration[i]) + extra);
  return std::clamp<int64_t>(n, 0, VCWindowSamples());
}

// Normalisation factor ref / own; 1 where either peak is 0 or the ratio is
// not finite.
double CapFactor(float ref, float own) {
  if (ref == 0 || own == 0) return 1;
  // Example: step 1 peak -800 and own peak -400 give f = 2, doubling this step's transient to
  // match step 1.
  const double f = static_cast<double>(ref) / own;
  return std::isfinite(f) ? f : 1;
}

void Scale(float* dst, const float* src, int64_t n, double f, float hold) {
  // Only the deviation from hold is scaled, so the holding level stays put: f 2, hold -50, src
  // -150 gives -250.
  for (int64_t k = 0; k < n; ++k)
    dst[k] = static_cast<float>(f * (static_cast<double>(src[k]) - hold) + hold);
}

// Resistance (MOhm; 10000 when undefined) and zero-current potential of leak
// pulse i from its holding and steady currents.
void LeakLine(int i) {
  // R is dV*1000/dI: -20 mV over -100 pA gives 200 MOhm. V0 extends the line from (VCLeakVcmd,
  // VCIleak) to zero current: -90 mV, -150 pA and dV/dI 0.2 give -60 mV.
  const double dI = static_cast<double>(vc.VCIleak[i]) - vc.VCIleakHold[i];
  const double dV = vc.VCLeakdV[i];
  if (dI != 0) {
    vc.VCLeakR[i] = static_cast<float>(dV * 1000 / dI);
    vc.VCLeakV0[i] = static_cast<float>(vc.VCLeakVcmd[i] - vc.VCIleak[i] * dV / dI);
  } else {
    vc.VCLeakV0[i] = 0;
  }
  // With dI 0 the resistance keeps what it held, so callers zero it first and it becomes 10000; dV
  // 0 also gives R 0 and thus 10000.
  if (vc.VCLeakR[i] == 0) vc.VCLeakR[i] = 10000;
}

// Steps first..last of a routine's argument (0 = all).
bool StepRange(int32_t step, int& first, int& last) {
  const int n = VCStepCount();
  if (step == 0) {
    first = 1;
    last = n;
  } else {
    first = last = step;
  }
  // False for no steps and for a step outside 1..n, negatives included.
  return first >= 1 && last <= n && first <= last;
}

}  // namespace

void CalcVCLevels() {
  for (int i = 1; i <= kMaxEpisodes; ++i) {
    vc.VCLeakVhold[i] = vc.VCLeakVcmd[i] = vc.VCLeakdV[i] = 0;
    vc.VCCapPeak[i] = 0;
    vc.VCVhold[i] = vc.VCVcmd[i] = vc.VCdV[i] = vc.VCVpost[i] = 0;
  }
  vc.VCSameStepLevel = vc.VCHoldVaries = vc.VCLeakAvgAllowed = 0;
  const int n = VCStepCount();
  const Range H = HoldWindow();
  if (n < 1 || TooShort(H)) return;
  const Range S = Window(Pre() + 0.78 * MaxDur(), Pre() + 0.98 * MaxDur());
  const double post = markers.MarkerPost;
  const Range P = Window(Pre() + MaxDur() + 0.2 * post, Pre() + MaxDur() + 0.5 * post);

  for (int i = 1; i <= VCLeakCount(); ++i) {
    // Leak-pulse potentials come from slot 3 windows, test-step potentials from slot 1.
    const float* v = EventWindowData(3, i);
    vc.VCLeakVhold[i] = WindowMean(v, H);
    vc.VCLeakVcmd[i] = WindowMean(v, S);
    vc.VCLeakdV[i] = static_cast<float>(static_cast<double>(vc.VCLeakVcmd[i]) - vc.VCLeakVhold[i]);
  }
  for (int i = 1; i <= n; ++i) {
    const float* v = EventWindowData(1, i);
    vc.VCVhold[i] = WindowMean(v, H);
    vc.VCVcmd[i] = WindowMean(v, S);
    vc.VCVpost[i] = WindowMean(v, P);
    vc.VCdV[i] = static_cast<float>(static_cast<double>(vc.VCVcmd[i]) - vc.VCVhold[i]);
  }

  auto diff = [](const float* a, int j) { return std::fabs(static_cast<double>(a[j]) - a[1]); };
  const bool second = n >= 2;  // a protocol of one step has no second step to compare
  // Each flag compares step 2 and the last step with step 1. Commands -80, -70 ... +40 differ by
  // 10 at step 2 and 120 at the last, so VCSameStepLevel stays clear and NormalizeVCCap copies
  // unscaled.
  vc.VCSameStepLevel = (second && diff(vc.VCVcmd, 2) < 0.3) || diff(vc.VCVcmd, n) < 5;
  vc.VCHoldVaries = (second && diff(vc.VCVhold, 2) > 0.3) || diff(vc.VCVhold, n) > 5;
  // The last index here is the step count n, also for the leak holding potentials.
  vc.VCLeakAvgAllowed = (!second || diff(vc.VCLeakVhold, 2) < 0.5) && diff(vc.VCLeakVhold, n) < 2;
}

void CalcVCLeak() {
  vc.VCLeakV0Mean = 0;
  vc.VCLeakRMean = 0;
  std::fill(std::begin(vc.VCLeakStepSel), std::end(vc.VCLeakStepSel), uint8_t{0});
  for (int i = 1; i <= kMaxEpisodes; ++i) {
    if (!vc.VCCorrIhold[i]) vc.VCIhold[i] = 0;
    if (!vc.VCCorrIleak[i]) vc.VCIleak[i] = 0;
    if (!vc.VCCorrIleakhold[i]) vc.VCIleakHold[i] = 0;
    vc.VCLeakR[i] = vc.VCLeakV0[i] = vc.VCCapPeak[i] = vc.VCLeakCapPeak[i] = 0;
  }
  const int n = VCStepCount();
  const Range H = HoldWindow();
  if (n < 1 || TooShort(H)) return;
  const Range L = Window(Pre() + 0.79 * MaxDur(), Pre() + 0.99 * MaxDur());
  // C spans 3 ms either side of the onset, where the capacitive transient peaks.
  const Range C = Window(Pre() - 0.003, Pre() + 0.003);

  const int nLeak = VCLeakCount();
  for (int i = 1; i <= nLeak; ++i) {
    const float* x = EventWindowData(2, i);
    // Corrected currents are kept, yet LeakLine still recomputes resistance and V0 from them.
    if (!vc.VCCorrIleakhold[i]) vc.VCIleakHold[i] = WindowMean(x, H);
    if (!vc.VCCorrIleak[i]) vc.VCIleak[i] = WindowMean(x, L);
    LeakLine(i);
  }
  for (int i = 1; i <= n; ++i) {
    // A corrected holding current skips the step wholly, so its peaks stay 0 and CapFactor gives 1
    // for it.
    if (vc.VCCorrIhold[i]) continue;
    const float* x = EventWindowData(0, i);
    vc.VCIhold[i] = WindowMean(x, H);
    vc.VCCapPeak[i] = CapacitivePeak(x, C, vc.VCIhold[i]);
    // Leak peaks are taken against the pulse's holding current, only for steps that have a pulse.
    if (i <= nLeak)
      vc.VCLeakCapPeak[i] = CapacitivePeak(EventWindowData(2, i), C, vc.VCIleakHold[i]);
  }
  // V0 runs before R, so unless the resistances have no spread, the R pass leaves the selection
  // that BuildLeakTemplate reads.
  SelectLeakStepsV0();
  SelectLeakStepsR();
  // With CapNorm set the template comes later from slot 7, via NormalizeVCCap(0).
  if (!cfg.CapNorm) BuildLeakTemplate(2);
}

void RecalcVCLeakStep(int32_t step) {
  if (step < 1 || step > VCLeakCount()) return;
  // Zeroing first makes a dI of 0 give 10000 rather than the old resistance.
  vc.VCLeakR[step] = 0;
  LeakLine(step);
  SelectLeakStepsR();
  SelectLeakStepsV0();
}

void SelectLeakStepsV0() {
  float mean, sd;
  // Example: mean -60 mV with S.D. 4 admits V0 from -70 to -50 mV.
  CalcVCMeanSD(vc.VCLeakV0, 1, VCStepCount(), true, mean, sd);
  if (sd > 0)
    vc.VCLeakV0Mean =
        CalcVCMeanInTol(vc.VCLeakV0, mean, static_cast<float>(2.5 * sd), 1, VCStepCount(), true);
}

void SelectLeakStepsR() {
  float mean, sd;
  CalcVCMeanSD(vc.VCLeakR, 1, VCStepCount(), true, mean, sd);
  if (sd > 0)
    vc.VCLeakRMean =
        CalcVCMeanInTol(vc.VCLeakR, mean, static_cast<float>(2.5 * sd), 1, VCStepCount(), true);
}

void BuildLeakTemplate(int slot) {
  std::fill(std::begin(vc.LeakTemplate), std::end(vc.LeakTemplate), 0.0f);
  if (!vc.VCLeakAvgAllowed) return;
  // W covers the longest step plus the post time, within the stored samples.
  const int64_t W = std::min<int64_t>(
      VCIdx(Pre() + MaxDur() + static_cast<double>(markers.MarkerPost)), VCWindowSamples());
  int added = 0;
  for (int m = 1; m <= VCLeakCount(); ++m) {
    if (vc.VCLeakStepSel[m] != 1) continue;
    const float* x = EventWindowData(slot, m);
    // Pulses without a window are skipped and not counted.
    if (!x) continue;
    for (int64_t k = 0; k < W; ++k) vc.LeakTemplate[k] += x[k];
    ++added;
  }
  // A single pulse is already its own mean; with none the template stays 0.
  if (added >= 2)
    for (int64_t k = 0; k < W; ++k) vc.LeakTemplate[k] /= static_cast<float>(added);
}

void NormalizeVCCap(int32_t step) {
  int first, last;
  if (!StepRange(step, first, last)) return;
  const int64_t stored = VCWindowSamples();
  const int nLeak = VCLeakCount();
  for (int i = first; i <= last; ++i) {
    float* s6 = EventWindowData(6, i);
    float* s7 = EventWindowData(7, i);
    const float* s0 = EventWindowData(0, i);
    const float* s2 = EventWindowData(2, i);
    // A null window stops the whole pass, leaving later steps and the template as they were.
    if (!s6 || !s7 || !s0 || !s2) return;
    // Steps past the leak pulses have VCLeakdV 0 from CalcVCLevels, so they copy here and leave
    // slot 7 untouched.
    if (!vc.VCSameStepLevel || vc.VCLeakdV[i] == 0) {
      // Nothing to scale against: the slots hold the currents as cut.
      std::memcpy(s6, s0, static_cast<size_t>(stored) * sizeof(float));
      if (i <= nLeak) std::memcpy(s7, s2, static_cast<size_t>(stored) * sizeof(float));
      continue;
    }
    // Only samples to the end of step i plus post are scaled; step 1's peak is the reference for
    // both slots.
    const int64_t n = StepEnd(i, markers.MarkerPost);
    Scale(s7, s2, n, CapFactor(vc.VCLeakCapPeak[1], vc.VCLeakCapPeak[i]), vc.VCIleakHold[i]);
    Scale(s6, s0, n, CapFactor(vc.VCCapPeak[1], vc.VCCapPeak[i]), vc.VCIhold[i]);
  }
  // Only a full pass rebuilds the template, since it averages every selected pulse.
  if (step == 0 && cfg.CapNorm) BuildLeakTemplate(7);
}

void SubtractVCLeak(int32_t step) {
  int first, last;
  if (!StepRange(step, first, last)) return;
  // With CapNorm set, slots 6 and 7 must already hold NormalizeVCCap's output.
  const int ss = cfg.CapNorm ? 6 : 0;
  const int ls = cfg.CapNorm ? 7 : 2;
  const bool average = cfg.LsubAlg == 1;
  // MOhm to GOhm, so that mV / GOhm gives pA.
  const double Rg = static_cast<double>(vc.VCLeakRMean) * 0.001;  // GOhm
  for (int i = first; i <= last; ++i) {
    if (vc.VCLeakdV[i] == 0) continue;
    const float* s = EventWindowData(ss, i);
    const float* l = EventWindowData(ls, i);
    float* out4 = EventWindowData(4, i);
    float* out5 = EventWindowData(5, i);
    if (!s || !l || !out4 || !out5) return;
    const double Ileak = vc.VCIleak[i];
    const double IleakHold = vc.VCIleakHold[i];
    const double Vleak = vc.VCLeakVcmd[i];
    // Predicted steady leak current at potential V (mV / GOhm = pA).
    const double Rpulse = vc.VCLeakR[i];
    auto Ipred = [&](double V) {
      // A line through the steady leak with slope 1/R: Ileak -100 pA at -100 mV, R 500 MOhm and V
      // -80 mV give -60 pA.
      if (average && Rg > 0) return Ileak + (V - Vleak) / Rg;
      return Rpulse != 0 ? Ileak + (V - Vleak) * 1000 / Rpulse : Ileak;
    };
    const float* T = average ? vc.LeakTemplate : l;
    // Three segments: before the onset a, during the step to b, after it to c.
    const int64_t a = std::clamp<int64_t>(VCIdx(Pre()), 0, VCWindowSamples());
    const int64_t b = StepEnd(i, 0);
    const int64_t c = StepEnd(i, markers.MarkerPost);
    // The leak transient is scaled by the ratio of voltage jumps, on-jump VCdV and off-jump Vcmd -
    // Vpost over the pulse's dV, which the skip above keeps nonzero. A +60 mV step over a -20 mV
    // pulse gives -3.
    const double ratioStep = static_cast<double>(vc.VCdV[i]) / vc.VCLeakdV[i];
    const double ratioPost = (static_cast<double>(vc.VCVcmd[i]) - vc.VCVpost[i]) / vc.VCLeakdV[i];
    const double predHold = Ipred(vc.VCVhold[i]);
    const double predStep = Ipred(vc.VCVcmd[i]);
    const double predPost = Ipred(vc.VCVpost[i]);
    // Before the onset out4 loses the predicted holding leak and out5 the pulse's own holding
    // current.
    for (int64_t k = 0; k < a; ++k) {
      out5[k] = static_cast<float>(l[k] - IleakHold);
      out4[k] = static_cast<float>(s[k] - predHold);
    }
    for (int64_t k = a; k < b; ++k) {
      // d is the pulse's transient above its steady leak. With LsubAlg other than 1, T is l and
      // out5 comes out 0 here and after the step.
      const double d = T[k] - Ileak;
      out5[k] = static_cast<float>(l[k] - Ileak - d);
      out4[k] = static_cast<float>(s[k] - predStep - ratioStep * d);
    }
    for (int64_t k = b; k < c; ++k) {
      // After the step the transient is taken from the leak holding current, where the pulse
      // returns.
      const double d = T[k] - IleakHold;
      out5[k] = static_cast<float>(l[k] - IleakHold - d);
      out4[k] = static_cast<float>(s[k] - predPost - ratioPost * d);
    }
  }
}

void CalcVCHoldLsub() {
  for (int i = 1; i <= kMaxEpisodes; ++i)
    if (!vc.VCCorrIholdLsub[i]) vc.VCIholdLsub[i] = 0;
  // Q reads slot 4, so SubtractVCLeak must run first.
  const Range Q = Window(0.5 * Pre(), 0.8 * Pre());
  if (TooShort(Q)) return;
  for (int i = 1; i <= VCStepCount(); ++i)
    if (!vc.VCCorrIholdLsub[i]) vc.VCIholdLsub[i] = WindowMean(EventWindowData(4, i), Q);
}

}  // namespace ovn
