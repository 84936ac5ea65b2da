#include "analysis/iv/iv_tau.h"

#include <algorithm>
#include <cmath>

#include "analysis/common/fitter.h"
#include "analysis/iv/iv_helpers.h"
#include "analysis/iv/iv_setup.h"
#include "foundation/settings.h"
#include "foundation/stores.h"

namespace ovn {

IVTauFitStore ivtau;

namespace {

constexpr int kTauPoints = 340;
constexpr int kTauCalls = 10;
constexpr float kTauSigma = 3.0f;
constexpr double kTauMax = 0.3;  // s
constexpr float kTauChiLimit = 10;
// The shortest windows fitted, s: 12 ms after the onset (the extreme at
// least 26.7 ms after it), 15 ms after the step end.
constexpr double kOnsetWindow = 0.012;
constexpr double kRelaxationWindow = 0.015;
// What a fit must explain of its window, in baseline noise variances, and
// the samples the baseline S.D. needs (see FitExplainsWindow).
constexpr double kExplainedVariances = 25;
constexpr double kMinNoiseSamples = 20;

struct Attempt {
  int iterations = 0;
  float chisq = 0;
};

// One attempt: at most 10 fitter calls; stops after a call whose parameters
// ran away, from the fifth call on when chi-square no longer falls by 1e-5
// (the fitter never raises it, so this fires at the fifth call at the
// latest), or from the third call on when chi-square is above 1000.
Attempt RunAttempt(const FitPointArray& x, const FitPointArray& y, FitParamArray& a) {
  Attempt r;
  for (int k = 1; k <= kTauCalls; ++k) {
    MrqFitConstSig(x, y, kTauPoints, ModelExpDecay, a, 3, kTauSigma, r.chisq);
    iv.FitChiHistory[k] = r.chisq;
    r.iterations = k;
    if (std::fabs(a[1]) > 1e6 || std::fabs(a[2]) > 10 || std::fabs(a[3]) > 1000) break;
    if (k >= 5 && iv.FitChiHistory[k] - iv.FitChiHistory[k - 1] < 1e-5) break;
    if (k >= 3 && r.chisq > 1000) break;
  }
  return r;
}

// Time (s from `from`) at which the sweep, averaged over +-1 ms, first covers
// 63 % (1 - 1/e) of the way from `level0` to `level1`, searching the samples
// from `from` + `skip` up to `to`; 0 when it never does or the way is empty.
double TimeToCover(int s, double from, double skip, double to, double level0, double level1) {
  const double dt = rec.SampleInterval;
  const float* v = IVVoltageSweep(s);
  const double way = level1 - level0;
  if (!v || !(dt > 0) || !(std::fabs(way) > 0) || !std::isfinite(way)) return 0;
  const int32_t count = IVSweepSampleCount();
  const int64_t j0 = std::max<int64_t>(IVFloorIndex((from + skip) / dt), 0);
  const int64_t j1 = std::min<int64_t>(IVFloorIndex(to / dt), count - 1);
  if (j1 < j0) return 0;
  // The mean over +-1 ms (at least +-1 sample, cut at the sweep's ends), so
  // that noise does not cross the level long before the membrane does; kept
  // as a running sum.
  const int64_t h = std::clamp<int64_t>(IVFloorIndex(0.001 / dt), 1, 100000);
  constexpr double kCover = 0.6321205588285577;  // 1 - 1/e
  int64_t a = std::max<int64_t>(j0 - h, 0), b = std::min<int64_t>(j0 + h, count - 1);
  double sum = 0;
  for (int64_t k = a; k <= b; ++k) sum += v[k];
  for (int64_t j = j0; j <= j1; ++j) {
    if (j > j0) {
      if (j - h - 1 >= 0) sum -= v[j - h - 1];
      if (j + h <= count - 1) sum += v[j + h];
      a = std::max<int64_t>(j - h, 0);
      b = std::min<int64_t>(j + h, count - 1);
    }
    const double covered = (sum / static_cast<double>(b - a + 1) - level0) / way;
    if (covered >= kCover) return static_cast<double>(j) * dt - from;
  }
  return 0;
}

// 63 % time of the charging after the step onset (s from the onset), and of
// the relaxation after the step end (s from the step end); 0 when unknown.
double OnsetCoverTime(int s) {
  const double pre = rec.PreMargin;
  return TimeToCover(s, pre, 0.004, pre + rec.StepDuration[s], iv.IVVrest[s], iv.IVVmMax[s]);
}
double RelaxationCoverTime(int s) {
  const double stepEnd = static_cast<double>(rec.PreMargin) + rec.StepDuration[s];
  const double skip = static_cast<double>(rec.PreMargin) + rec.MaxStepDuration + 0.006 - stepEnd;
  const double sweepEnd = static_cast<double>(IVSweepSampleCount() - 1) * rec.SampleInterval;
  return TimeToCover(s, stepEnd, std::max(skip, 0.0), sweepEnd, iv.IVVmEnd[s], iv.IVVrest[s]);
}

// Sweeps below the firing range: the sweeps more than two below the first
// spiking sweep (EpisodeCount + 1 when none spikes), since the two just
// below it may already carry active currents.
bool BelowFiringRange(int s) {
  return s < iv.IVFirstSpikingSweep - 2;
}

// S.D. of the sweep's baseline noise (mV) over 0.5 .. 0.8 x PreMargin, the
// stretch the spike detector measures it on; 0 when that stretch holds fewer
// than 20 samples.
double BaselineNoise(int s) {
  const double pre = rec.PreMargin;
  if (!(rec.SampleInterval > 0) || !(0.3 * pre / rec.SampleInterval >= kMinNoiseSamples)) return 0;
  float mean = 0, sd = 0;
  CalcIVBaselineNoise(s, 0.5 * pre, 0.8 * pre, mean, sd);
  return std::isfinite(sd) && sd > 0 ? sd : 0;
}

// With sigma 3 mV a quiet sweep fits any curve below chi-square 10 (noise of
// 0.05 mV gives about 0.1), so a window of flat noise would get a time
// constant. A fit counts only when its curve lowers the sum of squares of
// the 340 points about their mean by at least 25 baseline noise variances.
bool FitExplainsWindow(const FitPointArray& y, float chisq, double noiseSD) {
  double mean = 0;
  for (int j = 1; j <= kTauPoints; ++j) mean += y[j];
  mean /= kTauPoints;
  double total = 0;
  for (int j = 1; j <= kTauPoints; ++j) total += (y[j] - mean) * (y[j] - mean);
  const double residual = static_cast<double>(chisq) * kTauSigma * kTauSigma;
  return total - residual >= kExplainedVariances * noiseSD * noiseSD;
}

int SweepLimit() {
  return std::clamp<int>(rec.EpisodeCount, 0, kMaxEpisodes);
}

// The shared body of both fits.
void FitTau(int sweep, bool onset) {
  const int n = SweepLimit();
  if (sweep < 0 || sweep > n) return;
  const int first = sweep == 0 ? 1 : sweep;
  const int last = sweep == 0 ? n : sweep;
  const int offset = onset ? 0 : kMaxEpisodes;

  FitPointArray x, y;
  ClearFitArrays(x, y, 0);
  for (int s = first; s <= last; ++s) {
    for (int q = 1; q <= 4; ++q) ivtau.IVTauFitParams[offset + s][q] = 1.0f;
    ivtau.IVTauFitWindow[offset + s][0] = 0;
    ivtau.IVTauFitWindow[offset + s][1] = 0;
  }
  bool havePrevious = false;
  float previousTau = 0;

  const double dt = rec.SampleInterval;
  const double pre = rec.PreMargin;
  const double maxStep = rec.MaxStepDuration;
  const double post = rec.PostMargin;
  const int32_t count = IVSweepSampleCount();
  const double e = std::min(0.25 * maxStep, 0.1);

  for (int i = 0; i <= last - first; ++i) {
    const int s = onset ? last - i : first + i;
    if (onset) {
      iv.IVTauOn[s] = 0;
      iv.IVCapac[s] = 0;
    } else {
      iv.IVTauOff[s] = 0;
    }
    ivtau.IVTauChiSq[s] = 0;
    const uint8_t removed = onset ? iv.IVCorrTauOn[s] : iv.IVCorrTauOff[s];
    if (std::fabs(iv.IVIstep[s]) < cfg.IVResistLimit || !BelowFiringRange(s) ||
        rec.SweepPresent[s] != 1 || removed)
      continue;
    if (!(dt > 0)) continue;
    const float* v = IVVoltageSweep(s);
    if (!v) continue;

    FitParamArray a = {};
    if (onset)
      SetTauOnStart(s, havePrevious, previousTau, a);
    else
      SetTauOffStart(s, havePrevious, previousTau, a);

    const double stepEnd = pre + rec.StepDuration[s];
    double F, D, x0;
    if (onset) {
      F = pre + 0.004;
      D = std::min(pre + 0.6 * (static_cast<double>(iv.IVVmMaxT[s]) - pre), pre + e);
      if (D - F < kOnsetWindow) continue;
      x0 = pre;
    } else {
      F = pre + maxStep + 0.006;
      D = iv.IVAdpT[s] > 0 ? stepEnd + 0.6 * (static_cast<double>(iv.IVAdpT[s]) - stepEnd)
                           : stepEnd + 0.3 * post;
      D = std::min(D, pre + maxStep + 0.25 * post);
      if (D - F < kRelaxationWindow) continue;
      x0 = stepEnd;
    }
    ivtau.IVTauFitWindow[offset + s][0] = static_cast<float>(F);
    ivtau.IVTauFitWindow[offset + s][1] = static_cast<float>(D);

    const float d = static_cast<float>((D - F) / kTauPoints);
    for (int j = 1; j <= kTauPoints; ++j) {
      const double t = F + static_cast<double>(j - 1) * d;
      x[j] = static_cast<float>(t - x0);
      y[j] = IVSampleAt(v, count, IVFloorIndex(t / dt));
    }

    Attempt r = RunAttempt(x, y, a);
    const bool ok = onset ? TestTauOnConverged(r.iterations) : TestTauOffConverged(r.iterations);
    if (r.chisq > kTauChiLimit || !ok) {
      // The second attempt starts from the data. From the first start values
      // again it would repeat the first attempt step for step, and those
      // values can lie far off: on an ordinary recording whose extreme comes
      // late in the step they start tau near 0.16 s against a membrane of
      // 14 ms, the fit stays at chi-square in the thousands, and no sweep
      // gets a time constant. The better of the two attempts counts.
      FitParamArray b = {};
      if (onset)
        SetTauOnDataStart(s, havePrevious, previousTau, b);
      else
        SetTauOffDataStart(s, havePrevious, previousTau, b);
      const Attempt second = RunAttempt(x, y, b);
      const bool firstBetter = r.chisq < second.chisq && a[2] > 0 && a[2] < kTauMax;
      if (!firstBetter) {
        r = second;
        std::copy(std::begin(b), std::end(b), std::begin(a));
      }
    }
    const float tau = a[2];
    if (!(r.chisq < kTauChiLimit && tau > 0 && tau < kTauMax)) continue;
    if (!FitExplainsWindow(y, r.chisq, BaselineNoise(s))) continue;
    for (int q = 1; q <= 3; ++q) ivtau.IVTauFitParams[offset + s][q] = a[q];
    const float ms = static_cast<float>(static_cast<double>(tau) * 1000);
    if (onset) {
      iv.IVTauOn[s] = ms;
      if (iv.IVRmax[s] > 0 && !iv.IVCorrCapac[s])
        iv.IVCapac[s] = static_cast<float>(static_cast<double>(ms) * 1000 / iv.IVRmax[s]);
    } else {
      iv.IVTauOff[s] = ms;
    }
    previousTau = tau;
    ivtau.IVTauChiSq[s] = r.chisq;
    havePrevious = true;
  }

  if (sweep != 0) return;
  float* values = onset ? iv.IVTauOn : iv.IVTauOff;
  double sum = 0;
  int m = 0;
  for (int s = 1; s <= n; ++s)
    if (values[s] != 0) {
      sum += ivtau.IVTauChiSq[s];
      ++m;
    }
  if (m == 0) return;
  const double mean = sum / m;
  for (int s = 1; s <= n; ++s)
    if (values[s] != 0 && ivtau.IVTauChiSq[s] > 4 * mean) {
      values[s] = 0;
      if (onset) iv.IVCapac[s] = 0;
    }
}

}  // namespace

void SetTauOnStart(int s, bool havePrevious, float previousTau, float* p) {
  const double pre = rec.PreMargin;
  const double defl = static_cast<double>(iv.IVVrest[s]) - iv.IVVmMax[s];
  double tau;
  if (havePrevious) {
    tau = 0.9 * previousTau;
  } else {
    const float r0 = iv.IVParams.Rmax0;
    const double q = r0 > 0 ? static_cast<double>(iv.IVRmax[s]) / r0 : 1.0;
    tau = 0.4 * q * (static_cast<double>(iv.IVVmMaxT[s]) - pre);
  }
  if (tau > kTauMax) tau = kTauMax;
  p[1] = static_cast<float>(1.1 * defl);
  p[2] = static_cast<float>(tau);
  p[3] = static_cast<float>(iv.IVVrest[s] - 1.2 * defl);
}

void SetTauOffStart(int s, bool havePrevious, float previousTau, float* p) {
  const double pre = rec.PreMargin;
  const double defl = static_cast<double>(iv.IVVrest[s]) - iv.IVVmMax[s];
  double tau;
  if (havePrevious)
    tau = 0.9 * previousTau;
  else
    tau = (static_cast<double>(iv.IVVmMaxT[s]) - pre) * (iv.IVIstep[s] < -100 ? 0.18 : 0.25);
  if (tau > kTauMax) tau = kTauMax;
  p[1] = static_cast<float>(-1.1 * defl);
  p[2] = static_cast<float>(tau);
  p[3] = iv.IVVrest[s];
}

void SetTauOnDataStart(int s, bool havePrevious, float previousTau, float* p) {
  SetTauOnStart(s, havePrevious, previousTau, p);
  const double tau = OnsetCoverTime(s);
  if (tau > 0) p[2] = static_cast<float>(std::min(tau, kTauMax));
}

void SetTauOffDataStart(int s, bool havePrevious, float previousTau, float* p) {
  SetTauOffStart(s, havePrevious, previousTau, p);
  const double tau = RelaxationCoverTime(s);
  if (tau > 0) p[2] = static_cast<float>(std::min(tau, kTauMax));
}

bool TestTauOnConverged(int iterations) {
  return IVChiHistoryConverged(iterations);
}
bool TestTauOffConverged(int iterations) {
  return IVChiHistoryConverged(iterations);
}

void FitIVTauOn(int sweep) {
  FitTau(sweep, true);
}
void FitIVTauOff(int sweep) {
  FitTau(sweep, false);
}

}  // namespace ovn
