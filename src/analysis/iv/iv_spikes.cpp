/*
 * Finds and measures the action potentials of every I-V sweep. DetectIVSpikes runs a step pass
 * over all sweeps, then a rebound pass, then FirstSpikeMeans. The step pass scans the step window
 * with a level detector, cuts each candidate out with ExtractSpikeWaveform, and keeps it only if
 * AnalyzeSpikeShape gives it a nonzero spike time; it then measures the AHP and fall time of each
 * kept spike. The rebound pass scans after the step of sweeps with a step of 0 pA or less and
 * measures candidates with DetectThresholdRaw. Results go to per-sweep, per-spike arrays of the
 * I-V store, numbered from 1.
 */
#include "analysis/iv/iv_spikes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/common/spline.h"
#include "analysis/iv/iv_helpers.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_shape.h"
#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"

namespace ovn {

namespace {

// Point and coefficient arrays of the spline resampling, numbered from 1 and
// sized to the cut-out (kept between calls to spare the allocations).
struct SplineScratch {
  std::vector<float> x, y, b, c, d;
};
// One instance serves every ExtractSpikeWaveform call, and each cut-out overwrites it.
SplineScratch spline;

// The step-spike arrays that a sweep's examination starts from cleared.
float (*const kClearedPerSpike[])[kIVMaxSpikes + 1] = {
    iv.IVSpPeakVm,     iv.IVSpUpSlope,  iv.IVSpDownSlope,  iv.IVSpUpPhase, iv.IVSpDownPhase,
    iv.IVSpAmp,        iv.IVSpThVm,     iv.IVSpHalfWidth,  iv.IVSpAhpVm,   iv.IVSpFastAhpVm,
    iv.IVSpAhpT,       iv.IVSpFastAhpT, iv.IVSpMinPhase,   iv.IVSpAhp,     iv.IVSpFastAhp,
    iv.IVSpTimeToPeak, iv.IVSpFallTime, iv.IVSpTimeToKink, iv.IVSpKinkT,   iv.IVSpKinkD2Max,
    iv.IVSpKinkD2Min,  iv.IVSpKinkVm,   iv.IVSpIniPhSl,    iv.IVSpKinkPhSl};

// ReboundPass clears these per sweep. DetectThresholdRaw writes them only for rebound spikes of
// sweeps whose IVIstep is not negative.
float (*const kReboundPerSpike[])[kIVMaxSpikes + 1] = {
    iv.IVReboundSpThVm, iv.IVReboundSpThT, iv.IVReboundSpTimeToPeak, iv.IVReboundSpKinkT,
    iv.IVReboundSpTimeToKink};

// Level detector over samples [from, to) of v: armed by the first sample
// above `level`, fired by the first sample below `fireBelow`. Calls
// accept(crossing, fire) for every firing until it returns false.
template <class Accept>
void RunLevelDetector(const float* v, int64_t from, int64_t to, double level, double fireBelow,
                      Accept&& accept) {
  bool armed = false;
  int64_t crossing = 0;
  for (int64_t i = from; i < to; ++i) {
    if (!armed) {
      if (v[i] > level) {
        armed = true;
        crossing = i;
      }
    } else if (v[i] < fireBelow) {
      armed = false;
      // A false from accept ends the scan at once.
      if (!accept(crossing, i)) return;
    }
  }
}

// A detection that stopped at its 80th spike, fired at sample `fire`: the
// time of that sample when the trace rises above `level` again before `to`
// (a spike it did not look for), else 0.
double SpikesFullAt(const float* v, int64_t fire, int64_t to, double level, double dt) {
  // Returns the time of the firing sample, not of the later rise.
  for (int64_t i = fire + 1; i < to; ++i)
    if (v[i] > level) return static_cast<double>(fire) * dt;
  return 0;
}

// Afterhyperpolarisation of spike k of sweep s (t its time, U the end of the
// search window), tol the noise tolerance.
void FindAhp(int s, int k, int E, const float* v, int64_t count, double dt, double t, double U,
             double tol) {
  // The start is at least 1 because the wait reads v[i - 1]. The end is U rounded to a sample and
  // capped at the sweep length.
  const int64_t i0 = std::max<int64_t>(IVFloorIndex(t / dt + 0.5), 1);
  const int64_t i1 = std::min<int64_t>(IVFloorIndex(U / dt + 0.5), count);
  // Phases only advance, in declaration order, so phase >= Rise below means the first minimum was
  // closed.
  enum Phase { Waiting, FirstMin, Rise, SecondMin, Done };
  Phase phase = Waiting;
  // m1 starts high so that the first falling sample becomes the first minimum.
  double m1 = 1e6, M = 0, m2 = 0;
  double t1 = 0, t2 = 0;
  // Follows a minimum m (at time tm) down; true once x has risen tol above it.
  auto risenFromMin = [&](double x, int64_t i, double& m, double& tm) {
    if (x < m) {
      m = x;
      tm = static_cast<double>(i) * dt;
      return false;
    }
    return x > m + tol;
  };
  for (int64_t i = i0; i < i1 && phase != Done; ++i) {
    const double x = v[i];
    if (phase == Waiting) {
      // Samples are skipped until the potential first falls. That falling sample is then handled
      // as FirstMin in the same iteration.
      if (!(x < v[i - 1])) continue;
      phase = FirstMin;
    }
    switch (phase) {
      case FirstMin:
        if (risenFromMin(x, i, m1, t1)) {
          phase = Rise;
          M = x;
        }
        break;
      case Rise:
        if (x > M) {
          M = x;
        } else if (x < M - tol) {
          phase = SecondMin;
          m2 = x;
          t2 = static_cast<double>(i) * dt;
        }
        break;
      case SecondMin:
        if (risenFromMin(x, i, m2, t2)) phase = Done;
        break;
      default:
        break;
    }
  }
  if (phase == SecondMin || phase == Done) {
    // Two minima count as a fast and a slow AHP when all three hold: the first minimum comes
    // within 0.006 s per ms of half-width after the spike (6 ms for a 1 ms half-width), the second
    // is less than 3 tol above the first, and the second lies before U. Otherwise the first
    // minimum alone is the AHP.
    if (0.006 * iv.IVSpHalfWidth[s][k] > t1 - t && m1 + 3 * tol > m2 && t2 < U) {
      iv.IVSpFastAhpT[s][k] = static_cast<float>(t1);
      iv.IVSpFastAhpVm[s][k] = static_cast<float>(m1);
      iv.IVSpAhpT[s][k] = static_cast<float>(t2);
      iv.IVSpAhpVm[s][k] = static_cast<float>(m2);
    } else {
      iv.IVSpAhpT[s][k] = static_cast<float>(t1);
      iv.IVSpAhpVm[s][k] = static_cast<float>(m1);
    }
  } else if (phase == Rise) {
    iv.IVSpAhpT[s][k] = static_cast<float>(t1);
    iv.IVSpAhpVm[s][k] = static_cast<float>(m1);
  }
  // The last spike's minimum in the last 5 ms of the step is the step's end,
  // not an AHP.
  if (k == E && phase >= Rise &&
      t1 - rec.PreMargin > static_cast<double>(rec.StepDuration[s]) - 0.005) {
    // Only the slow AHP is cleared; a fast AHP written above stays.
    iv.IVSpAhpT[s][k] = 0;
    iv.IVSpAhpVm[s][k] = 0;
  }
}

// Fall time of spike k: from the peak to the return below threshold, at most
// to the (fast) AHP minimum or 30 ms.
void FindFallTime(int s, int k, const float* v, int64_t count, double dt) {
  const float th = iv.IVSpThVm[s][k];
  // A threshold of 0 means none was measured, and nothing is written.
  if (th == 0) return;
  const int64_t p = IVFloorIndex(iv.IVSpPeakT[s][k] / dt);
  // The search ends 30 ms after the peak, or at the fast AHP minimum, else at the AHP minimum,
  // when one was found.
  const int64_t L = p + IVFloorIndex(0.03 / dt);
  int64_t e = L;
  if (iv.IVSpFastAhpT[s][k] != 0)
    e = IVFloorIndex(iv.IVSpFastAhpT[s][k] / dt);
  else if (iv.IVSpAhpT[s][k] != 0)
    e = IVFloorIndex(iv.IVSpAhpT[s][k] / dt);
  int64_t i = std::max<int64_t>(p, 0);
  bool found = false;
  for (; i < L && i < e && i + 1 < count; ++i) {
    // i + 1 < count keeps the read of v[i + 1] within the sweep.
    if (v[i] >= th && v[i + 1] < th) {
      found = true;
      break;
    }
  }
  // The fall time is written for a crossing, or when the scan reached e without one. Stopping at L
  // before e, or at the sweep end, leaves it 0.
  if (found || i == e)
    iv.IVSpFallTime[s][k] = static_cast<float>(static_cast<double>(i - p) * dt * 1000.0);
}

void StepPass(int s, const float* v, int64_t count, double dt) {
  // All step-spike measures of the sweep start at 0, so skipped sweeps and rejected spikes leave
  // zeros.
  for (auto* a : kClearedPerSpike) std::fill(a[s] + 1, a[s] + kIVMaxSpikes + 1, 0.0f);
  iv.IVSpikesFullAt[s] = 0;
  // Only present sweeps with a step of 0 pA or more and with voltage data are scanned. A NaN step
  // fails the test.
  if (!(iv.IVIstep[s] >= 0) || !rec.SweepPresent[s] || !v) return;

  const double pre = rec.PreMargin;
  const double step = rec.StepDuration[s];
  float noiseMean, noiseSD;
  CalcIVBaselineNoise(s, 0.5 * pre, 0.8 * pre, noiseMean, noiseSD);
  // Noise tolerance of the AHP search, held within 0.5..5. Example: an S.D. of 0.2 gives 1.0.
  const double tol = std::clamp(5.0 * noiseSD, 0.5, 5.0);

  // The window opens 0.5 ms after step onset and closes 5 ms after the step end, capped at the
  // sweep length.
  const int64_t from = std::max<int64_t>(IVFloorIndex((pre + 0.0005) / dt), 0);
  const int64_t to = std::min<int64_t>(IVFloorIndex((pre + step + 0.005) / dt), count);
  const double level = cfg.IVSpikeDetectLevel;
  int E = 0;
  int64_t lastFire = 0;
  RunLevelDetector(v, from, to, level, level - 8, [&](int64_t crossing, int64_t fire) {
    const double width = static_cast<double>(fire - crossing) * dt;
    // Candidates narrower than 60 µs or wider than 60 ms are skipped without using a number.
    if (width < 60e-6 || width > 0.06) return true;
    const int n = E + 1;
    // The candidate is analysed in slot n = E + 1, and a rejected one leaves that slot to the next
    // candidate.
    ExtractSpikeWaveform(s, n, static_cast<int32_t>(crossing));
    AnalyzeSpikeShape(s, n);
    if (iv.IVSpTime[s][n] == 0) return true;  // the number is given back
    E = n;
    ++iv.IVSpikeTotal;
    // A value still above the episode count means that no earlier sweep had a spike.
    if (iv.IVFirstSpikingSweep > rec.EpisodeCount) iv.IVFirstSpikingSweep = s;
    // Latency of the first spike, in ms from the step onset, unless the sweep's latency was
    // corrected.
    if (n == 1 && !iv.IVCorrSpLat[s])
      iv.IVSpLatency[s] =
          static_cast<float>((static_cast<double>(iv.IVSpTime[s][1]) - pre) * 1000.0);
    lastFire = fire;
    return E < kIVMaxSpikes;
  });
  iv.IVSpCount[s] = static_cast<float>(E);
  if (E >= kIVMaxSpikes)
    iv.IVSpikesFullAt[s] = static_cast<float>(SpikesFullAt(v, lastFire, to, level, dt));
  iv.IVMaxSpikeCount = std::max(iv.IVMaxSpikeCount, E);

  for (int k = 1; k <= E; ++k) {
    const double t = iv.IVSpTime[s][k];
    // Spikes more than 2 ms after the step end get no AHP or fall time.
    if (t > pre + step + 0.002) continue;  // fired after the step: no AHP
    // The AHP search ends at the next spike, or 1 ms before the step end for the last spike.
    const double U = k < E ? static_cast<double>(iv.IVSpTime[s][k + 1]) : pre + step - 0.001;
    FindAhp(s, k, E, v, count, dt, t, U, tol);
    if (iv.IVSpAhpVm[s][k] != 0)
      iv.IVSpAhp[s][k] =
          static_cast<float>(static_cast<double>(iv.IVSpThVm[s][k]) - iv.IVSpAhpVm[s][k]);
    if (iv.IVSpFastAhpVm[s][k] != 0)
      iv.IVSpFastAhp[s][k] =
          static_cast<float>(static_cast<double>(iv.IVSpThVm[s][k]) - iv.IVSpFastAhpVm[s][k]);
    if (k < E) {
      const double ahpT = iv.IVSpAhpT[s][k];
      const double next = iv.IVSpTime[s][k + 1];
      // Where the AHP minimum falls within the interspike interval. Example: spike at 0.110 s,
      // minimum at 0.115 s and next spike at 0.130 s give 0.25.
      if (ahpT > 0 && next > ahpT)
        iv.IVSpMinPhase[s][k] = static_cast<float>((ahpT - t) / (next - t));
    }
    FindFallTime(s, k, v, count, dt);
  }
}

void ReboundPass(int s, const float* v, int64_t count, double dt) {
  iv.IVReboundSpCount[s] = 0;
  iv.IVReboundLatency[s] = 0;
  iv.IVReboundFullAt[s] = 0;
  for (auto* a : kReboundPerSpike) std::fill(a[s] + 1, a[s] + kIVMaxSpikes + 1, 0.0f);
  // Only sweeps with a step of 0 pA or less are scanned, so 0 pA sweeps go through both passes.
  if (!(iv.IVIstep[s] <= 0) || !rec.SweepPresent[s] || !v) return;

  const double stepEnd = static_cast<double>(rec.PreMargin) + rec.StepDuration[s];
  // The window runs from 2 ms after the step end to 5 ms before the end of PostMargin, capped at
  // the sweep length.
  const int64_t from = std::max<int64_t>(IVFloorIndex((stepEnd + 0.002) / dt), 0);
  const int64_t to =
      std::min<int64_t>(IVFloorIndex((stepEnd + rec.PostMargin - 0.005) / dt), count);
  const double level = cfg.IVSpikeDetectLevel;
  int R = 0;
  int64_t lastFire = 0;
  RunLevelDetector(v, from, to, level, level, [&](int64_t crossing, int64_t fire) {
    const double width = static_cast<double>(fire - crossing) * dt;
    // Accepted widths are 100 µs to 10 ms.
    if (width < 100e-6 || width > 0.01) return true;
    int64_t peak = crossing;
    for (int64_t i = crossing + 1; i < fire; ++i)
      if (v[i] > v[peak]) peak = i;
    const int n = R + 1;
    // The peak time is stored first. DetectThresholdRaw replaces it with the steepest-upstroke
    // time, or with 0 to reject the candidate.
    iv.IVReboundSpTime[s][n] = static_cast<float>(static_cast<double>(peak) * dt);
    DetectThresholdRaw(s, n, static_cast<int32_t>(crossing), static_cast<int32_t>(peak), true);
    if (iv.IVReboundSpTime[s][n] == 0) return true;
    R = n;
    ++iv.IVReboundSpikeTotal;
    if (n == 1)
      iv.IVReboundLatency[s] =
          static_cast<float>((static_cast<double>(iv.IVReboundSpTime[s][1]) - stepEnd) * 1000.0);
    lastFire = fire;
    return R < kIVMaxSpikes;
  });
  iv.IVReboundSpCount[s] = static_cast<float>(R);
  if (R >= kIVMaxSpikes)
    iv.IVReboundFullAt[s] = static_cast<float>(SpikesFullAt(v, lastFire, to, level, dt));
}

// Mean of the nonzero values added, 0 when none; float32 running sum.
struct NonzeroMean {
  float sum = 0;
  int count = 0;
  void Add(float x) {
    // A zero stands for a measure that was not taken and is not counted.
    if (x == 0) return;
    sum = static_cast<float>(static_cast<double>(sum) + x);
    ++count;
  }
  float Mean() const {
    return count > 0 ? static_cast<float>(static_cast<double>(sum) / count) : 0.0f;
  }
};

void FirstSpikeMeans() {
  NonzeroMean minPhase, amp, th, hw, ahp, ttop, fall, ttok, kmax, kmin, kvm, ini, kph, pos, neg,
      posPh, negPh;
  const int last = std::min(rec.EpisodeCount, kMaxEpisodes);
  // With no spiking sweep the start lies past the last sweep, so the loop does not run and every
  // mean is 0.
  for (int s = std::max(iv.IVFirstSpikingSweep, 1); s <= last; ++s) {
    const int n = IVSpikeCount(s);
    // MinPhase is averaged over all spikes of a sweep, the other measures over first spikes only.
    for (int k = 1; k <= n; ++k) minPhase.Add(iv.IVSpMinPhase[s][k]);
    // IVSpCount is a float, so above 0.5 means at least one spike.
    if (!(iv.IVSpCount[s] > 0.5)) continue;
    amp.Add(iv.IVSpAmp[s][1]);
    th.Add(iv.IVSpThVm[s][1]);
    hw.Add(iv.IVSpHalfWidth[s][1]);
    ahp.Add(iv.IVSpAhp[s][1]);
    ttop.Add(iv.IVSpTimeToPeak[s][1]);
    fall.Add(iv.IVSpFallTime[s][1]);
    ttok.Add(iv.IVSpTimeToKink[s][1]);
    kmax.Add(iv.IVSpKinkD2Max[s][1]);
    kmin.Add(iv.IVSpKinkD2Min[s][1]);
    kvm.Add(iv.IVSpKinkVm[s][1]);
    ini.Add(iv.IVSpIniPhSl[s][1]);
    kph.Add(iv.IVSpKinkPhSl[s][1]);
    pos.Add(iv.IVSpUpSlope[s][1]);
    neg.Add(iv.IVSpDownSlope[s][1]);
    posPh.Add(iv.IVSpUpPhase[s][1]);
    negPh.Add(iv.IVSpDownPhase[s][1]);
  }
  IVParamsRecord& p = iv.IVParams;
  p.MinPhase = minPhase.Mean();
  p.SpAmp = amp.Mean();
  p.SpTh = th.Mean();
  p.SpHW = hw.Mean();
  p.SpAHP = ahp.Mean();
  p.SpTtoP = ttop.Mean();
  p.SpFallT = fall.Mean();
  p.SpTtoKink = ttok.Mean();
  p.SpKinkMax = kmax.Mean();
  p.SpKinkMin = kmin.Mean();
  p.SpKinkVm = kvm.Mean();
  p.SpIniPhSl = ini.Mean();
  p.SpKinkPhSl = kph.Mean();
  p.SpPosSl = pos.Mean();
  p.SpNegSl = neg.Mean();
  p.SpPosPh = posPh.Mean();
  p.SpNegPh = negPh.Mean();
}

}  // namespace

void ExtractSpikeWaveform(int sweep, int spike, int32_t crossing) {
  float* w = IVSpikeWaveform(sweep, spike);
  if (!w) return;
  // Header elements before kIVCutoutHead start at 0; AnalyzeSpikeShape later stores positions in
  // elements 0..3.
  std::fill(w, w + kIVCutoutHead, 0.0f);
  const IVCutout g = IVCutoutGeometry();
  const float* v = IVVoltageSweep(sweep);
  const int64_t count = IVSweepSampleCount();
  if (!v || count < 1 || g.count < 1) {
    std::fill(w + kIVCutoutHead, w + kIVWaveformLength, 0.0f);
    return;
  }
  const int64_t f = static_cast<int64_t>(crossing) - g.pre;
  // The sample number of the cut-out start. AnalyzeSpikeShape multiplies it by SampleInterval to
  // get the time of the first element.
  w[0] = static_cast<float>(f);
  // Samples before the sweep take the first sample, samples beyond its
  // filled part the last one.
  auto sample = [&](int64_t i) { return v[std::clamp<int64_t>(i, 0, count - 1)]; };
  float* out = w + kIVCutoutHead;
  if (!cfg.SpkSpline) {
    for (int32_t m = 0; m < g.count; ++m) out[m] = sample(f + m);
  } else {
    const int np = g.pre + g.post;
    const double dt = rec.SampleInterval;
    if (np >= 2) {
      // Arrays are used from index 1 to np, so they are sized np + 1, and they only grow.
      const size_t size = static_cast<size_t>(np) + 1;
      for (auto* a : {&spline.x, &spline.y, &spline.b, &spline.c, &spline.d})
        if (a->size() < size) a->resize(size);
      for (int j = 1; j <= np; ++j) {
        // The knots are the np samples from f on, at times (j - 1) * dt from the cut-out start.
        spline.x[j] = static_cast<float>(static_cast<double>(j - 1) * dt);
        spline.y[j] = sample(f + j - 1);
      }
      SplineCoeffs(np, spline.x.data(), spline.y.data(), spline.b.data(), spline.c.data(),
                   spline.d.data());
      // The resampling step is 1e-5 s, taken as the float value of 1e-5.
      const double step = static_cast<double>(1e-5f);
      for (int m = 0; m < g.count; ++m)
        out[m] = SplineEval(np, static_cast<float>(m * step), spline.x.data(), spline.y.data(),
                            spline.b.data(), spline.c.data(), spline.d.data());
    } else {
      // A cut-out of fewer than two samples (a sample interval above 10 ms):
      // hold the nearest sample.
      for (int m = 0; m < g.count; ++m)
        out[m] = sample(f + static_cast<int64_t>(std::floor(m * 1e-5 / dt)));
    }
  }
  // Elements past the filled count are zeroed up to the row length.
  std::fill(out + g.count, w + kIVWaveformLength, 0.0f);
}

void DetectIVSpikes() {
  const int n = std::clamp(rec.EpisodeCount, 0, kMaxEpisodes);
  // n + 1 marks that no sweep has spiked yet. StepPass lowers it, and FirstSpikeMeans starts from
  // it.
  iv.IVFirstSpikingSweep = n + 1;
  iv.IVSpikeTotal = 0;
  iv.IVMaxSpikeCount = 0;
  const double dt = rec.SampleInterval;
  const int64_t count = IVSweepSampleCount();
  for (int s = 1; s <= n; ++s) {
    iv.IVSpCount[s] = 0;
    iv.IVReboundSpCount[s] = 0;
    iv.IVSpLatency[s] = 0;
    iv.IVReboundLatency[s] = 0;
    // Without a positive sample interval and at least two samples, each pass gets null data and
    // only clears the sweep's results.
    StepPass(s, dt > 0 && count > 1 ? IVVoltageSweep(s) : nullptr, count, dt);
  }
  // Every sweep's step pass has run before any rebound pass starts.
  iv.IVReboundSpikeTotal = 0;
  for (int s = 1; s <= n; ++s)
    ReboundPass(s, dt > 0 && count > 1 ? IVVoltageSweep(s) : nullptr, count, dt);
  FirstSpikeMeans();
}

}  // namespace ovn
