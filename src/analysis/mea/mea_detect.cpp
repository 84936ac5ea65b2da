/*
 * Holds the MEA store and does an electrode's thresholds, noise estimate, detection and spike area
 * ratios. The per-electrode threshold tables are addressed through ElectrodeThresholdRef by the
 * plate's WellNum and the current SelWell and SelElectrode, so Set and Get act on whatever
 * electrode is selected then. CalcNoiseThreshold gets mean and S.D. from two CalcMEANoiseStat
 * windows, stores the S.D. and turns it into a threshold with NoiseThresholdOf. DetectMEASpikes
 * reads MEAThreshold and MEABaseline and refills the event store, and CalcSpikeAreaRatio reads
 * that store's peak positions, so it must follow a detection.
 */
#include "analysis/mea/mea_detect.h"

#include <algorithm>
#include <cmath>

#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/to_int.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"

namespace ovn {

MEAStore mea;

void ResetMEAStore() {
  static const MEAStore fresh{};
  mea = fresh;
}

float* ElectrodeThresholdRef() {
  const int32_t w = ovnb.SelWell, e = ovnb.SelElectrode;
  // One well: index by electrode only (0..63); 24 and 48 wells: by well, then electrode (0..15).
  // Any other WellNum, or an index out of range, gives nullptr.
  switch (ovnb.WellNum) {
    case 1:
      return e >= 0 && e < 64 ? &mea.MEAThresholds1[e] : nullptr;
    case 24:
      return w >= 0 && w < 24 && e >= 0 && e < 16 ? &mea.MEAThresholds24[w][e] : nullptr;
    case 48:
      return w >= 0 && w < 48 && e >= 0 && e < 16 ? &mea.MEAThresholds48[w][e] : nullptr;
    default:
      return nullptr;
  }
}

// Only the table of the current plate size is cleared; the others keep their values.
void ClearMEAThresholds() {
  switch (ovnb.WellNum) {
    case 1:
      std::fill_n(mea.MEAThresholds1, 64, 0.0f);
      break;
    case 24:
      std::fill_n(&mea.MEAThresholds24[0][0], 24 * 16, 0.0f);
      break;
    case 48:
      std::fill_n(&mea.MEAThresholds48[0][0], 48 * 16, 0.0f);
      break;
    default:
      break;
  }
}

void SetElectrodeThreshold(float x) {
  if (float* t = ElectrodeThresholdRef()) *t = x;
}

void GetElectrodeThreshold(float& x) {
  if (const float* t = ElectrodeThresholdRef()) x = *t;
}

namespace {

const float* Trace() {
  return TraceSlot(1, 0);
}

int32_t Samples() {
  // Zero without a trace slot; otherwise TraceLength is cut to the slot's capacity, so no read
  // passes the slot's end.
  return TraceSlot(1, 0) ? std::clamp<int32_t>(rec.TraceLength, 0, LayoutCapacity(1)) : 0;
}

// Samples for a time span, at least 1 (an interval above the span would give 0).
int32_t SpanSamples(double s, double round) {
  // Example: dt = 0.0001 s and s = 0.002 give floor(20 + 0.5) = 20 samples.
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return 1;
  return ClampToInt32(std::floor(s / dt + round), 1, 1'000'000'000, 1);
}

int32_t SampleAt(double t) {
  const double dt = rec.SampleInterval;
  // Nearest sample; e.g. t = 0.5 s at dt = 0.0001 s gives 5000. It is -1 when the interval is not
  // positive.
  if (!(dt > 0)) return -1;
  return ClampToInt32(std::floor(t / dt + 0.5), -1, 2'000'000'000, -1);
}

}  // namespace

void CalcMEANoiseStat(float t0, float t1, float& mean, float& sd) {
  mean = sd = 0;
  const float* x = Trace();
  const int32_t n = Samples();
  const int32_t i = SampleAt(t0), e = SampleAt(t1);
  if (i >= 0 && i < n) mean = x[i];
  // The window is [i, e): an end at or past the last sample, or an empty window, leaves the S.D.
  // at 0.
  if (e >= n || e <= i || i < 0) return;
  const double limit = 0.65 * cfg.MEASDMultiplier;
  double sum = 0, sq = 0, m = 0;
  double runMean = mean, runSD = 0;
  for (int32_t k = i; k < e; ++k) {
    const double v = x[k];
    // The test uses the running mean and S.D. as they stand, so a rejected sample changes neither;
    // a NaN sample fails it and is also skipped.
    if (m > 100 && !(std::fabs(v - runMean) <= limit * runSD)) continue;
    m += 1;
    sum += v;
    sq += v * v;
    runMean = sum / m;
    // fabs keeps rounding from making the variance slightly negative before the square root.
    if (m > 1) runSD = std::sqrt(std::fabs(sq - sum * sum / m) / (m - 1));
  }
  mean = static_cast<float>(runMean);
  sd = static_cast<float>(runSD);
}

// Both windows are 0.5 s long. For a 60 s trace they are 6..6.5 s and 30..30.5 s.
void CalcNoiseThreshold(float& baseline, float& threshold) {
  cfg.MEASDMultiplier =
      std::isnan(cfg.MEASDMultiplier) ? 5.0f : std::clamp(cfg.MEASDMultiplier, 2.0f, 100.0f);
  const double T = static_cast<double>(Samples()) * rec.SampleInterval;
  const float a = static_cast<float>(0.1 * T), b = static_cast<float>(0.5 * T);
  float m1, s1, m2, s2;
  CalcMEANoiseStat(a, static_cast<float>(a + 0.5), m1, s1);
  CalcMEANoiseStat(b, static_cast<float>(b + 0.5), m2, s2);
  // With one S.D. not positive the first window's S.D. is used, even when that one is 0; the
  // baseline averages both means regardless.
  const float sd = s1 > 0 && s2 > 0 ? static_cast<float>((static_cast<double>(s1) + s2) / 2) : s1;
  baseline = static_cast<float>((static_cast<double>(m1) + m2) / 2);
  mea.MEANoiseSD = sd;
  if (sd > 0 && sd < 1000) threshold = NoiseThresholdOf(sd, cfg.MEASDMultiplier);
}

float NoiseThresholdOf(float sd, float multiple) {
  // Example: sd = 4, multiple = 5 gives k = 20 and floor(0.5 - 2000) / 100 = -20.00.
  const float k = static_cast<float>(static_cast<double>(sd) * multiple);
  return static_cast<float>(std::floor(0.5 - 100.0 * k) / 100);
}

// Plain mode: a crossing is x[f] on one side of baseline + threshold and x[f + 1] at or beyond it,
// upward when the threshold is positive. The peak is searched over S samples from f, and the
// search then jumps G samples from f itself. At dt = 0.0001 s, S = 10 and G = 20.
void DetectMEASpikes(bool plain) {
  ev.SpikeCount = 0;
  ev.MEASpikeCount = 0;
  ev.SpikeStoreFullAt = 0;
  const float* x = Trace();
  const int32_t n = Samples();
  const double thr = mea.MEAThreshold, base = mea.MEABaseline;
  const double dt = rec.SampleInterval;
  const int32_t G = SpanSamples(0.002, 0.5);  // dead time
  const int32_t S = SpanSamples(0.001, 0.5);  // peak search
  const int sections = std::clamp<int>(view.IgnoredCount, 0, kMaxSections);
  int k = 1;
  // Once the store is full the detection looks on: only a spike it would
  // have stored makes the store full, at the position it had reached when
  // the store filled; a trace of exactly 98,304 spikes is whole.
  int32_t filledAt = -1;
  bool overflow = false;
  const auto step = [&](int32_t at) {
    // Keeps the first position reached after the store filled; later positions do not overwrite
    // it.
    if (ev.SpikeCount >= kEventCapacity && filledAt < 0) filledAt = at;
  };
  // False when the store has no room for the spike at u: the detection ends.
  auto store = [&](int32_t u) {
    const int32_t c = ev.SpikeCount;
    if (c >= kEventCapacity) {
      overflow = true;
      return false;
    }
    ev.SpikeTimes[c] = static_cast<float>(u * dt);
    ev.SpikeFlag[c] = 0;
    ev.EventPeakLevel[c] = x[u];
    ev.EventPeakPos[c] = u;
    ev.SpikeCount = c + 1;
    return true;
  };
  // Jumps over the ignored section that position f has reached.
  auto skip = [&](int32_t f) {
    // Sections are taken in index order from 1, at most one per call; a position inside section k
    // moves to its end + 1.
    if (k <= sections && f >= view.IgnoredSections[k].start) {
      f = std::max(f, view.IgnoredSections[k].end + 1);
      ++k;
    }
    return f;
  };
  // A full store with a spike after it: the spikes stored cover the trace
  // up to `next`, the first position not looked at when the store filled.
  const auto fullAt = [&](int32_t next) {
    // Only a spike refused for lack of room sets a time; a store that filled exactly on the
    // trace's last spike leaves SpikeStoreFullAt at 0.
    if (overflow && filledAt >= 0) ev.SpikeStoreFullAt = next * dt;
  };
  if (x && n > 0 && plain) {
    const bool up = thr > 0;
    int32_t f = 0;
    // The loop stops at n - 1 because each step also reads x[f + 1].
    for (; f < n - 1;) {
      step(f);
      f = skip(f);
      if (f >= n - 1) break;
      const double a = x[f] - base, b = x[f + 1] - base;
      const bool crossing = up ? (b >= thr && a < thr) : (b <= thr && a > thr);
      if (!crossing) {
        ++f;
        continue;
      }
      int32_t best = f;
      const int32_t end = std::min(f + S, n);
      for (int32_t u = f + 1; u < end; ++u)
        if (up ? x[u] > x[best] : x[u] < x[best]) best = u;
      if (!store(best)) break;
      f += G;
    }
    fullAt(filledAt);
  } else if (x && n > 0 && thr != 0) {
    const float big = std::fabs(static_cast<float>(thr * 1.25));
    const float deep = std::fabs(static_cast<float>(thr * 0.75));
    const bool down = thr < 0;
    int32_t e = 0;
    // The test reads up to x[e + 9], hence the stop at n - 10.
    for (; e < n - 10;) {
      step(e);
      e = skip(e);
      if (e >= n - 10) break;
      float first = x[e], second = x[e + 7];
      for (int32_t u = e; u <= e + 6; ++u)
        first = down ? std::max(first, x[u]) : std::min(first, x[u]);
      for (int32_t u = e + 7; u <= e + 9; ++u)
        second = down ? std::min(second, x[u]) : std::max(second, x[u]);
      const double fall =
          down ? static_cast<double>(first) - second : static_cast<double>(second) - first;
      const double depth = down ? base - second : second - base;
      if (fall > big && depth > deep && x[e + 7] == second) {
        if (!store(e + 7)) break;
        // After a spike the search moves past the part that stays beyond baseline, at most 20
        // samples after e + 7, then resumes one sample later.
        int32_t j = e + 7;
        while (j < e + 27 && j < n - 1 && (down ? x[j] < base : x[j] > base)) ++j;
        e = j + 1;
      } else {
        ++e;
      }
    }
    // A spike lies 7 samples into its window: none from e + 7 on was
    // looked for when the store filled.
    fullAt(filledAt + 7);
  }
  ev.MEASpikeCount = ev.SpikeCount;
  // Duration of the samples read, so the spike-train chain gets the same span the detection
  // covered.
  rec.RecordingDuration = static_cast<float>(n * dt);
}

void CalcSpikeAreaRatio() {
  const float* x = Trace();
  const int32_t n = Samples();
  const double thr = mea.MEAThreshold, base = mea.MEABaseline;
  const int32_t count = std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
  const double dt = rec.SampleInterval;
  // At dt = 0.0001 s W = 6 and after = 20; the 0.1 keeps a quotient that falls just below an
  // integer from losing a sample.
  const int32_t W = dt > 0 ? static_cast<int32_t>(std::floor(0.0006 / dt + 0.1)) : 0;
  const int32_t after = dt > 0 ? static_cast<int32_t>(std::floor(0.002 / dt + 0.1)) : 0;
  for (int32_t c = 0; c < count; ++c) {
    // Each ratio is reset first, so a skipped spike or a zero area leaves 0.
    mea.SpikeAreaRatio[c] = 0;
    const int32_t p = ev.EventPeakPos[c];
    if (!x || thr == 0 || p < 0 || p >= n) continue;
    auto inside = [&](int32_t i) { return thr < 0 ? x[i] < base : x[i] > base; };
    // From the peak, i and j move outwards while the trace stays on the spike's side of baseline,
    // at most W samples each way.
    int32_t i = p, j = p;
    while (i > p - W && i > 0 && inside(i)) --i;
    while (j < p + W && j < n - 1 && inside(j)) ++j;
    double A = 0, B = 0;
    // A sums the raw samples of [i, j) and B those from j to 2 ms after the peak; neither
    // subtracts the baseline.
    for (int32_t u = i; u < j; ++u) A += x[u];
    for (int32_t u = j; u < std::min(p + after, n); ++u) B += x[u];
    if (A != 0) mea.SpikeAreaRatio[c] = static_cast<float>(std::fabs(B / A));
  }
}

void CalcMEAYRange() {
  // Points the Vm trace at the electrode slot as channel 0, so the single-train y-range rule works
  // on the MEA trace.
  rec.VmTrace = TraceSlot(1, 0);
  rec.VmChannel[0] = 0;
  CalcSpTYRange();
}

void FindMEAFullSpikes(int32_t first, int32_t last) {
  FindFullSpikes(first, last);
}

void FindMEAZoomSpikes(int32_t first, int32_t last) {
  FindZoomSpikes(first, last);
}

}  // namespace ovn
