/*
 * Fits the I-V results against step current and derives threshold figures from them, reading and
 * writing the global I-V store iv. FitFICurve must run before CalcRheobaseLatency, which reads
 * Rheob, and FitIVLatency must too, for its slot-12 parameters. The tau and capacitance fits use
 * neither. Each fit loop records chi-square per call in iv.FitChiHistory, so a convergence test
 * reads the loop that ran last.
 */
#include "analysis/iv/iv_count.h"

#include <algorithm>
#include <cmath>

#include "analysis/common/fitter.h"
#include "analysis/common/spline.h"
#include "analysis/iv/iv_helpers.h"
#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/to_int.h"

namespace ovn {

namespace {

// Keeps the sweep loops within the per-sweep arrays whatever EpisodeCount holds; a negative count
// gives 0 and no sweeps.
int SweepLimit() {
  return std::clamp<int>(rec.EpisodeCount, 0, kMaxEpisodes);
}

// Only a flag of exactly 1 counts as present.
bool Present(int k) {
  return rec.SweepPresent[k] == 1;
}

// Adds 0.1 and rounds down, so a stored count of 2.95 gives 3 but 2.85 gives 2.
int Count(float c) {
  return ClampToInt32(std::floor(static_cast<double>(c) + 0.1), INT32_MIN, INT32_MAX, 0);
}

// The spike-count line, the tau lines: stop after call k > 4 when chi-square
// fell by less than 1e-4.
bool LineSettled(int k) {
  // At least five calls (k > 4) must have run before two successive chi-square values are
  // compared.
  return k > 4 && iv.FitChiHistory[k - 1] - iv.FitChiHistory[k] < 1e-4;
}

}  // namespace

void FitFICurve() {
  float* P = iv.IVFitParams[kIVFitSpikeCount];
  P[1] = 0;
  P[2] = 0;
  iv.IVFitKind[kIVFitSpikeCount] = kIVFitKindNone;
  iv.IVParams.Rheob = 0;
  iv.IVParams.IOGain = 0;
  iv.IVParams.CSpCount = 0;
  // No fit lowers this start value when none is tried, so the acceptance test below (< 30) fails
  // and the line parameters stay 0.
  float chisq = 100000;

  const int N = SweepLimit();
  const int f = iv.IVFirstSpikingSweep;
  // There is no fit with irregular steps, when no sweep fires (f <= 0), when the first spiking
  // sweep is the last one (f >= N), or with fewer than two spikes.
  if (iv.IVIrregularSteps || f <= 0 || f >= N || iv.IVSpikeTotal < 2) return;
  const float* I = iv.IVIstep;
  const float* c = iv.IVSpCount;
  const float limit = cfg.IVCSpikeLimit;

  // Cumulative count up to the counting limit (half a step of tolerance).
  const double u = static_cast<double>(I[N]) - I[N - 1];
  // u is the last current increment. With 20 pA steps and a 200 pA limit, the count is taken when
  // I[N] >= 190 and includes sweeps up to 210 pA.
  if (I[N] >= limit - u / 2) {
    int32_t sum = 0;
    for (int i = f; i <= N; ++i)
      if (I[i] <= limit + u / 2 && Present(i) && c[i] > 0) sum += Count(c[i]);
    iv.IVParams.CSpCount = sum;
  } else {
    iv.IVParams.CSpCount = -1;
  }

  // Sweep 1 fires: no silent sweep anchors the line or the rheobase.
  if (f < 2) return;

  FitParamArray a = {};
  // Cells that never fire more than one spike per sweep get no line, and a stays zero.
  if (iv.IVMaxSpikeCount != 1) {
    FitPointArray x, y, sig;
    ClearFitArrays3(x, y, sig, 0);
    int m = 1;
    // Point 1 anchors the line at count 0 on the last silent current, I[f-1].
    x[1] = I[f - 1];
    y[1] = 0;
    sig[1] = 1;
    const int L = cfg.IVSpNumLimit;
    int stop = 0;
    bool past = false;
    double penalty = 0;
    int repeats = 0;
    double drops = 0;
    for (int i = f; i <= N; ++i) {
      const double ci = c[i], cp = c[i - 1];
      // Once a sweep exceeds L by more than 1 and its predecessor also exceeds L, past stays true
      // and every later sweep is left out.
      if (ci > static_cast<double>(L) + 1 && cp > L) past = true;
      // The first skipped sweep marks the end of the fit range unless a sweep reaching L sets it
      // later.
      if (ci == 0 || ci > L + 0.1 || past) {
        if (stop == 0) stop = i;
        continue;
      }
      if (m >= kFitPoints) break;
      ++m;
      x[m] = I[i];
      y[m] = c[i];
      // Repeated counts grow the penalty. With SpCountWeight on and L = 20, the counts 4, 4, 4 get
      // sigma 1.2, 1.45 and 1.7, each lower-weighted than the last.
      if (ci == cp) {
        penalty += 5;
        ++repeats;
      } else {
        penalty = 0;
      }
      // drops sums the whole-number decreases from one sweep to the next.
      if (cp > ci) drops += std::floor(cp - ci);
      sig[m] = cfg.SpCountWeight && L != 0 ? static_cast<float>((ci + penalty) / L + 1) : 1.0f;
      // The sweep whose rounded count equals L becomes the range end, overriding an earlier skip.
      if (Count(c[i]) == L) stop = i;
    }
    const double span = N - f;
    // Counts that are too erratic skip the fit. With N - f = 15, for example, more than 6 spikes
    // lost across decreases is enough.
    if (!(drops / span > 0.4 || repeats / span > 1.2)) {
      if (stop == 0) stop = N;
      iv.IVFitRange[kIVFitSpikeCount][0] = I[f - 1];
      iv.IVFitRange[kIVFitSpikeCount][1] = I[stop];
      iv.IVFitKind[kIVFitSpikeCount] = kIVFitKindLine;
      // The start values put the line's zero crossing, -a[2] / a[1], at I[f-1], with a slope of
      // 0.1.
      a[1] = 0.1f;
      a[2] = static_cast<float>(-0.1 * I[f - 1]);
      // Runs up to eight calls, each refining a in place, and stops early once LineSettled holds.
      for (int k = 1; k <= 8; ++k) {
        MrqFitSig(x, y, sig, m, ModelLine, a, 2, chisq);
        iv.FitChiHistory[k] = chisq;
        if (LineSettled(k)) break;
      }
    }
  }
  if (chisq < 30) {
    P[1] = a[1];
    P[2] = a[2];
    if (a[1] != 0)
      iv.IVFitRange[kIVFitSpikeCount][0] = static_cast<float>(-static_cast<double>(a[2]) / a[1]);
    iv.IVParams.IOGain = a[1];
  }

  // Rheobase: between the last silent and the first spiking current, nearer
  // the latter the more spikes the first spiking sweep fires; averaged with
  // the zero crossing of the line when that lies above the last silent current.
  const double d = static_cast<double>(I[f]) - I[f - 1];
  const double cf = c[f];
  // o interpolates by the first spiking sweep's count. I[f-1] = 100, I[f] = 120 and 3 spikes give
  // o = 100 + 20 * 3 / 4 = 115. A zero crossing t = 110, being above 100, then averages this to a
  // Rheob of 112.5.
  const double o = I[f - 1] + d * cf / (cf + 1);
  double t = 0;
  if (P[1] == 0) {
    iv.IVParams.Rheob = static_cast<float>(o);
  } else {
    t = -static_cast<double>(P[2]) / P[1];
    iv.IVParams.Rheob = static_cast<float>(I[f - 1] > t ? o : (o + t) / 2);
  }
  // With 20 pA steps and I[f] = 120, a zero crossing below 20 pA clears the slot's slope. Rheob
  // and IOGain keep the values already taken above.
  if (I[f] - 5 * d > t) P[1] = 0;
}

void SetLatencyStart(double A0, float* p) {
  const int f = iv.IVFirstSpikingSweep;
  // An out-of-range first spiking sweep uses 0 pA.
  const double If = (f >= 1 && f <= kMaxEpisodes) ? iv.IVIstep[f] : 0.0;
  p[1] = static_cast<float>(A0);
  // A0 = 7000 with a first spiking current of 100 pA gives x0 = 65 and g = (-1.167 - 0.6 + 0.1) /
  // 2 = -0.833.
  p[2] = static_cast<float>(0.8 * If - 15);
  p[3] = static_cast<float>((-A0 / 6000 - 0.6 - (If / 250 - 0.5)) / 2);
}

bool TestLatencyConverged(int k) {
  // This reads iv.FitChiHistory, so it must follow the fit loop whose history it tests.
  return IVChiHistoryConverged(k);
}

void FitIVLatency() {
  iv.IVFitKind[kIVFitLatency] = kIVFitKindNone;
  for (int q = 1; q <= 3; ++q) iv.IVFitParams[kIVFitLatency][q] = 0;
  FitPointArray x, y;
  ClearFitArrays(x, y, 0);
  float chisq = 100000;

  const int N = SweepLimit();
  const int f = iv.IVFirstSpikingSweep;
  const float* I = iv.IVIstep;
  int m = 0;
  // The points are the present sweeps that fired and have a latency, taken in sweep order.
  for (int i = 1; i <= N; ++i)
    if (iv.IVSpCount[i] > 0 && iv.IVSpLatency[i] > 0 && Present(i)) {
      ++m;
      x[m] = I[i];
      y[m] = iv.IVSpLatency[i];
    }
  // The fit needs four points and a first spiking current of at least 5 pA.
  if (m < 4 || f < 1 || f > N || I[f] < 5) return;
  iv.IVFitRange[kIVFitLatency][0] = I[f];
  iv.IVFitRange[kIVFitLatency][1] = I[N];
  int drop = 0;
  if (m >= 14)
    drop = 2;
  else if (m >= 8)
    drop = 1;
  // The lowest-current points are dropped by shifting the rest down: 1 point from 8 or more, 2
  // from 14 or more, so 14 points leave 12.
  if (drop > 0) {
    iv.IVFitRange[kIVFitLatency][0] = I[std::min(f + drop, N)];
    for (int j = 1; j + drop <= m; ++j) {
      x[j] = x[j + drop];
      y[j] = y[j + drop];
    }
    m -= drop;
  }

  FitParamArray a = {};
  int iterations = 0;
  // Each attempt restarts from SetLatencyStart and runs up to 15 calls. It pulls x0 back when it
  // passes I[f] + 20 and g back when it leaves -10..0. After the sixth call it stops once
  // chi-square falls by less than 1e-5.
  auto attempt = [&](double A0, double x0Reset, double gReset) {
    std::fill(std::begin(a), std::end(a), 0.0f);
    SetLatencyStart(A0, a);
    iterations = 0;
    for (int j = 1; j <= 15; ++j) {
      MrqFitConstSig(x, y, m, ModelPowerLaw, a, 3, 10.0f, chisq);
      iv.FitChiHistory[j] = chisq;
      iterations = j;
      if (a[2] > I[f] + 20) a[2] = static_cast<float>(x0Reset);
      if (a[3] > 0 || a[3] < -10) a[3] = static_cast<float>(gReset);
      if (j > 6 && iv.FitChiHistory[j - 1] - iv.FitChiHistory[j] < 1e-5) break;
    }
  };
  attempt(7000, static_cast<double>(I[f]) - 15, -1);
  // The second start replaces the first result even when it fits worse.
  if (chisq > 10 || !TestLatencyConverged(iterations))
    attempt(2000, static_cast<double>(I[f]) - 12, -0.6);
  // The fit is accepted only below chi-square 15 and with the history converged.
  if (chisq < 15 && TestLatencyConverged(iterations)) {
    iv.IVFitKind[kIVFitLatency] = kIVFitKindLine;  // fitted; drawn as the power law
    for (int q = 1; q <= 3; ++q) iv.IVFitParams[kIVFitLatency][q] = a[q];
  }
}

void CalcRheobaseLatency() {
  iv.IVParams.LatR1_3 = 0;
  iv.IVParams.MeanLat = 0;
  const double rheob = iv.IVParams.Rheob;
  if (rheob == 0) return;
  const int N = SweepLimit();
  const float* I = iv.IVIstep;
  const float* lat = iv.IVSpLatency;
  // For example, a Rheob of 100 pA gives h = 130 pA.
  const double h = 1.3 * rheob;

  const double A = iv.IVFitParams[kIVFitLatency][1], x0 = iv.IVFitParams[kIVFitLatency][2],
               g = iv.IVFitParams[kIVFitLatency][3];
  double c = 0;
  // The fitted value needs h above x0, which keeps the base of pow positive.
  if (A != 0 && h > x0) c = A * std::pow(h - x0, g);

  int sweepA = 0;
  // sweepA is the last sweep with I[l] <= h < I[l+1], or 0 when h lies outside the steps.
  for (int l = 1; l <= N - 1; ++l)
    if (I[l] <= h && h < I[l + 1]) sweepA = l;
  double b = 0;
  if (sweepA >= 1) {
    const int k = sweepA;
    b = (h == I[k]) ? lat[k] : 0.0;
    // Interpolates linearly: currents 120 and 140 pA with latencies 30 and 20 ms give b = 30 - 10
    // * 10 / 20 = 25 ms at 130 pA.
    if (lat[k] > 0 && lat[k + 1] > 0 && I[k + 1] != I[k])
      b = lat[k] - (h - I[k]) * (static_cast<double>(lat[k]) - lat[k + 1]) /
                       (static_cast<double>(I[k + 1]) - I[k]);
    // A sweep with no latency just below h gives no value, even when h equals its current.
    if (lat[k] == 0) b = 0;
  }
  double r;
  // The fitted value counts twice: c = 24 and b = 27 give (48 + 27) / 3 = 25.
  if (c > 0 && b > 0)
    r = (2 * c + b) / 3;
  else if (c > 0)
    r = c;
  else
    r = b;
  iv.IVParams.LatR1_3 = static_cast<float>(r);

  // MeanLat needs regular steps and at least two sweeps below IVCSpikeLimit that have a latency.
  if (iv.IVIrregularSteps) return;
  double sum = 0;
  int n = 0;
  for (int i = std::max(iv.IVFirstSpikingSweep, 1); i <= N; ++i)
    if (I[i] < cfg.IVCSpikeLimit && lat[i] > 0) {
      sum += lat[i];
      ++n;
    }
  if (n >= 2) iv.IVParams.MeanLat = static_cast<float>(sum / n);
}

namespace {

// Points of the fits against current of the time constants and the
// capacitance: the negative steps (and the lowest third of the non-spiking
// positive steps when the first spike comes late), from IVResistMid up.
int CollectVsCurrent(const float* values, FitPointArray& x, FitPointArray& y,
                     FitPointArray* sigma) {
  const int last = IVPassiveLastSweep(3);
  // The 0.01 pA margin lets a step at IVResistMid pass even if it is stored slightly below it.
  const float from = cfg.IVResistMid - 0.01f;
  int m = 0;
  for (int k = 1; k <= last; ++k) {
    const float I = iv.IVIstep[k];
    if (values[k] == 0 || I < from || !Present(k)) continue;
    ++m;
    x[m] = I;
    y[m] = values[k];
    // sigma = 10 + 100 / (|I| + 2) is 60 at 0 pA and about 11 at -100 pA, so points near 0 pA
    // carry the least weight.
    if (sigma)
      (*sigma)[m] = static_cast<float>(10.0 + 100.0 / (std::fabs(static_cast<double>(I)) + 2.0));
  }
  return m;
}

}  // namespace

void FitTauVsCurrent(const float* values, int slot) {
  if (!values || !ValidIVSlot(slot)) return;
  ResetIVSlot(slot);
  if (slot == kIVFitTauOn) iv.IVParams.MTau0 = 0;
  if (slot == kIVFitTauOff) iv.IVParams.IVTauOff0 = 0;
  FitPointArray x, y, sig;
  ClearFitArrays3(x, y, sig, 0);
  const int m = CollectVsCurrent(values, x, y, &sig);
  if (m < 4) return;
  // The kind is set before the fit, so a rejected fit (chi-square > 30) leaves kind 1 with zero
  // parameters.
  iv.IVFitKind[slot] = kIVFitKindLine;
  iv.IVFitRange[slot][0] = x[1];
  // A range that ends below 0 pA is extended to 0, where the intercept is read.
  iv.IVFitRange[slot][1] = x[m] < 0 ? 0.0f : x[m];
  FitParamArray a = {};
  a[1] = 0.1f;
  // The start values are a slope of 0.1 and an intercept of 50.
  a[2] = 50;
  float chisq = 0;
  for (int k = 1; k <= 8; ++k) {
    MrqFitSig(x, y, sig, m, ModelLine, a, 2, chisq);
    iv.FitChiHistory[k] = chisq;
    if (LineSettled(k)) break;
  }
  if (chisq > 30) return;
  iv.IVFitParams[slot][1] = a[1];
  iv.IVFitParams[slot][2] = a[2];
  // The intercept, the line's value at 0 pA, becomes MTau0 or IVTauOff0.
  if (slot == kIVFitTauOn) iv.IVParams.MTau0 = a[2];
  if (slot == kIVFitTauOff) iv.IVParams.IVTauOff0 = a[2];
}

void FitCapVsCurrent(const float* values, int slot) {
  if (!values || !ValidIVSlot(slot)) return;
  ResetIVSlot(slot);
  if (slot == kIVFitCapac) iv.IVParams.MCap0 = 0;
  FitPointArray x, y;
  ClearFitArrays(x, y, 0);
  const int m = CollectVsCurrent(values, x, y, nullptr);
  if (m < 4) return;
  iv.IVFitKind[slot] = kIVFitKindLine;
  iv.IVFitRange[slot][0] = x[1];
  iv.IVFitRange[slot][1] = x[m] < 0 ? 0.0f : x[m];
  float slope = 0, intercept = 0;
  // The line is unweighted. m >= 4 rules out the too-few-points case of LinRegress, but currents
  // that are all equal would still give 0 and 0.
  LinRegress(x, y, 1, m, slope, intercept);
  iv.IVFitParams[slot][1] = slope;
  iv.IVFitParams[slot][2] = intercept;
  // The intercept is stored without the chi-square test that the tau fits apply.
  if (slot == kIVFitCapac) iv.IVParams.MCap0 = intercept;
}

}  // namespace ovn
