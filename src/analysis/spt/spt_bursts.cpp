#include "analysis/spt/spt_bursts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/view_state.h"

namespace ovn {

BurstRule CurrentBurstRule() {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  return BurstRule{s.BAlgorithm, s.MaxIntraB, s.MinInterB, s.MinSpInB};
}

namespace {

// Stores the run a..e when it has enough spikes and there is room.
void Store(BurstList& out, const BurstRule& rule, int32_t a, int32_t e) {
  if (e - a + 1 < rule.minSpikes || out.count >= out.capacity) return;
  out.first[out.count] = a;
  out.last[out.count] = e;
  out.spikes[out.count] = static_cast<float>(e - a + 1);
  ++out.count;
}

// x / y rounded to float32; two zero intervals change by a factor of 1, a
// positive interval after a zero one by an infinite factor.
float Ratio(float x, float y) {
  if (y > 0) return static_cast<float>(static_cast<double>(x) / y);
  if (x > 0) return std::numeric_limits<float>::infinity();
  return 1.0f;
}

// A burst opens at an interval up to M and closes at one above M: stored
// when that interval is above P, dropped otherwise (the max-interval rule
// closes and stores at once: P = M). The search stops once `room` bursts
// are stored.
void ThresholdBursts(const float* I, int32_t n, const BurstRule& r, float P, int32_t room,
                     BurstList& out) {
  const float M = r.maxIntra;
  bool open = false;
  int32_t a = 0;
  for (int32_t i = 0; i <= n - 3; ++i) {
    if (out.count >= room) return;
    if (I[i] <= M && !open) {
      open = true;
      a = i;
    }
    if (open && I[i] > M && I[i] <= P) open = false;
    if (open && I[i] > P) {
      Store(out, r, a, i);
      open = false;
    }
  }
  if (!open) return;
  if (I[n - 2] <= M && a > 0)
    Store(out, r, a, n - 1);
  else if (I[n - 2] > P)
    Store(out, r, a, n - 2);
}

void IntraburstLimit(const float* I, int32_t n, const BurstRule& r, BurstList& out) {
  ThresholdBursts(I, n, r, r.maxIntra, out.capacity - 1, out);
}

void MinMaxInterval(const float* I, int32_t n, const BurstRule& r, BurstList& out) {
  ThresholdBursts(I, n, r, r.minInter, out.capacity, out);
}

void IntervalRatio(const float* I, int32_t n, const BurstRule& r, BurstList& out) {
  const float M = r.maxIntra;
  bool open = false;
  int32_t a = 0, e = 0;
  for (int32_t i = 0; i <= n - 3; ++i) {
    if (out.count >= out.capacity - 1) return;
    const float f = I[i], g = I[i + 1];
    if (!open && i == 0 && f <= M) {
      open = true;
      a = 1;
    }
    if (!open && Ratio(f, g) >= 2.5f && g <= M) {
      open = true;
      a = i + 1;
    }
    if (open && g > M && Ratio(g, f) >= 2.5f) {
      e = i + 1;
      open = false;
    }
    if (e > 0 && e - a + 1 >= r.minSpikes) {
      Store(out, r, a, e);
      e = 0;
    }
  }
  if (open && I[n - 2] <= M && a > 0) Store(out, r, a, n - 1);
}

}  // namespace

void FindBursts(const float* isi, int32_t n, const BurstRule& rule, BurstList& out) {
  out.count = 0;
  if (n < 3 || out.capacity <= 0) return;
  switch (rule.algorithm) {
    case 1:
      IntraburstLimit(isi, n, rule, out);
      break;
    case 2:
      MinMaxInterval(isi, n, rule, out);
      break;
    case 3:
      IntervalRatio(isi, n, rule, out);
      break;
    default:
      break;
  }
}

int32_t FindBurstClusters(const float* t, const int32_t* first, const int32_t* last, int32_t bursts,
                          float maxIntra, int32_t* clusterFirst, int32_t* clusterLast,
                          int32_t capacity) {
  int32_t count = 0;
  if (bursts <= 0) return 0;
  const float L = static_cast<float>(4.0 * maxIntra);
  const float D = static_cast<float>(8.0 * maxIntra);
  auto gap = [&](int32_t i) {
    return static_cast<float>(static_cast<double>(t[first[i + 1]]) - t[last[i]]);
  };
  auto dur = [&](int32_t i) {
    return static_cast<float>(static_cast<double>(t[last[i]]) - t[first[i]]);
  };
  auto store = [&](int32_t a, int32_t e) {
    clusterFirst[count] = a;
    clusterLast[count] = e;
    ++count;
  };
  bool open = false;
  int32_t a = 0;
  for (int32_t i = 0; i <= bursts - 2; ++i) {
    if (count >= capacity) return count;
    const float g = gap(i);
    if (!open && dur(i) > D && g > L) store(first[i], last[i]);
    if (count >= capacity) return count;
    if (g <= L && !open) {
      open = true;
      a = first[i];
    }
    if (g > D && open) {
      store(a, last[i]);
      open = false;
    }
  }
  if (count >= capacity) return count;
  const int32_t k = bursts - 1;
  if (open)
    store(a, last[k]);
  else if (dur(k) > D)
    store(first[k], last[k]);
  return count;
}

namespace {

// Longest and shortest interval inside spikes a..e.
void IntraburstRange(const float* t, int32_t a, int32_t e, float& dmax, float& dmin) {
  dmax = 0;
  dmin = 100'000;
  for (int32_t j = a; j < e; ++j) {
    const float d = static_cast<float>(static_cast<double>(t[j + 1]) - t[j]);
    dmax = std::max(dmax, d);
    dmin = std::min(dmin, d);
  }
}

float SeparationIndex(float g, int32_t m, float dmax, float dmin) {
  const double mid = static_cast<double>(dmax) + dmin;
  if (!(mid > 0) || m <= 0) return 0;
  return static_cast<float>(g / (m * 0.5 * mid) - 1);
}

}  // namespace

void BurstParameters(const float* t, const int32_t* first, const int32_t* last, const float* spikes,
                     int32_t bursts, float* cycle, float* duration, float* rate, float* si) {
  for (int32_t b = 0; b < bursts; ++b) cycle[b] = duration[b] = rate[b] = si[b] = 0;
  if (bursts <= 0) return;
  auto span = [t](int32_t a, int32_t e) {
    return static_cast<float>(static_cast<double>(t[e]) - t[a]);
  };
  for (int32_t b = 0; b + 1 < bursts; ++b) cycle[b] = span(first[b], first[b + 1]);
  for (int32_t b = 0; b < bursts; ++b) {
    duration[b] = span(first[b], last[b]);
    if (duration[b] > 0) rate[b] = static_cast<float>(static_cast<double>(spikes[b]) / duration[b]);
  }
  if (bursts < 2) return;
  float dmax, dmin;
  for (int32_t b = 0; b + 1 < bursts; ++b) {
    IntraburstRange(t, first[b], last[b], dmax, dmin);
    float gb;
    int32_t mb;
    if (b > 0) {
      gb = span(last[b - 1], first[b]);
      mb = first[b] - last[b - 1];
    } else {
      gb = t[first[0]];
      mb = 1;
    }
    const float ga = span(last[b], first[b + 1]);
    const int32_t ma = first[b + 1] - last[b];
    si[b] = gb > ga ? SeparationIndex(ga, ma, dmax, dmin) : SeparationIndex(gb, mb, dmax, dmin);
  }
  const int32_t k = bursts - 1;
  IntraburstRange(t, first[k], last[k], dmax, dmin);
  si[k] = SeparationIndex(span(last[k - 1], first[k]), first[k] - last[k - 1], dmax, dmin);
}

void DetectBursts() {
  BurstList out{ev.BurstFirstSpike, ev.BurstLastSpike, ev.BurstSpikeCount, kBurstCapacity, 0};
  const int32_t n = std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
  if (view.IgnoredCount == 0) {
    FindBursts(ev.ISISeries, n, CurrentBurstRule(), out);
    spt.BurstCount = out.count;
    return;
  }
  // The interval that spans an ignored section (0 in ISISeries) is, for the
  // burst search, the later spike time less the earlier, as any other: a long
  // section parts the bursts on either side, a short one leaves a burst whole.
  std::vector<float> isi(ev.ISISeries, ev.ISISeries + std::max(n - 1, 0));
  for (int32_t i = 0; i + 1 < n; ++i)
    if (IntervalSpansIgnored(i, i + 1))
      isi[static_cast<size_t>(i)] =
          static_cast<float>(static_cast<double>(ev.SpikeTimes[i + 1]) - ev.SpikeTimes[i]);
  FindBursts(isi.data(), n, CurrentBurstRule(), out);
  spt.BurstCount = out.count;
}

void DetectBurstClusters() {
  const int32_t bursts = std::clamp<int32_t>(spt.BurstCount, 0, kBurstCapacity);
  const float maxIntra = CurrentBurstRule().maxIntra;
  spt.ClusterCount =
      FindBurstClusters(ev.SpikeTimes, ev.BurstFirstSpike, ev.BurstLastSpike, bursts, maxIntra,
                        ev.ClusterFirstSpike, ev.ClusterLastSpike, kClusterCapacity);
}

void CalcBurstParams() {
  const int32_t bursts = std::clamp<int32_t>(spt.BurstCount, 0, kBurstCapacity);
  if (bursts < kBurstCapacity) {
    ev.BurstCycle[bursts] = ev.BurstDuration[bursts] = ev.BurstRate[bursts] = 0;
    ev.BurstSI[bursts] = 0;
  }
  BurstParameters(ev.SpikeTimes, ev.BurstFirstSpike, ev.BurstLastSpike, ev.BurstSpikeCount, bursts,
                  ev.BurstCycle, ev.BurstDuration, ev.BurstRate, ev.BurstSI);
  // A cycle from a burst before an ignored section to one after it is none:
  // 0, left out of the statistics as the intervals that span a section are.
  // Only a section between the burst's last spike and the next burst's
  // first may hide an onset; one inside a burst (shorter than the
  // intraburst interval) leaves its cycle as it is.
  if (view.IgnoredCount == 0) return;
  for (int32_t b = 0; b + 1 < bursts; ++b)
    if (IntervalSpansIgnored(ev.BurstLastSpike[b], ev.BurstFirstSpike[b + 1])) ev.BurstCycle[b] = 0;
}

}  // namespace ovn
