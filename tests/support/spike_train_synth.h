// Synthetic spike trains with known features, for the spike-train, multi-unit
// and MEA tests and benchmarks: periodic trains, Poisson trains and trains of
// designed bursts over a sparse background, each with the bursts it was built
// from. Times in s, stored as float32 as the spike stores hold them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/stores.h"

namespace ovn::testing {

inline std::vector<float> PeriodicTrain(double rateHz, double duration, double phase = 0) {
  std::vector<float> t;
  for (int64_t i = 0;; ++i) {
    const double x = phase + i / rateHz;
    if (x >= duration) break;
    t.push_back(static_cast<float>(x));
  }
  return t;
}

inline std::vector<float> PoissonTrain(double rateHz, double duration, uint32_t seed) {
  std::mt19937 rng(seed);
  std::exponential_distribution<double> gap(rateHz);
  std::vector<float> t;
  for (double x = gap(rng); x < duration; x += gap(rng)) t.push_back(static_cast<float>(x));
  return t;
}

// A train no reader lets through (times of 1e20 s, out of order, NaN), put
// straight into the stores by the tests that check the chains stay defined.
struct UnreadableTrain {
  const char* what;
  std::vector<float> train;
  float duration;
};

struct DesignedBurst {
  int32_t first, last;  // spike indices in the train
};

struct BurstyTrain {
  std::vector<float> times;
  std::vector<DesignedBurst> bursts;
  double duration = 0;
};

// Bursts of 5..12 spikes at 5..10 ms intervals, onsets 2..6 s apart, and
// background spikes (about one per 4 s) kept at least `quiet` s from every
// other spike. The train begins and ends with a background spike at least
// `quiet` s from its neighbours, so no burst touches either end.
inline BurstyTrain MakeBurstyTrain(int bursts, uint32_t seed, double quiet = 0.5) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> spikes(5, 12);
  std::uniform_real_distribution<double> intra(0.005, 0.010), cycle(2.0, 6.0), u(0, 1);
  BurstyTrain r;
  std::vector<double> t{0.2};
  double onset = 0.2 + quiet + 0.5;
  for (int b = 0; b < bursts; ++b) {
    DesignedBurst d{static_cast<int32_t>(t.size()), 0};
    double x = onset;
    const int n = spikes(rng);
    for (int k = 0; k < n; ++k) {
      t.push_back(x);
      x += intra(rng);
    }
    d.last = static_cast<int32_t>(t.size()) - 1;
    r.bursts.push_back(d);
    const double end = t.back();
    const double next = onset + cycle(rng);
    // Background spikes in the pause, at least `quiet` from the bursts and
    // from each other.
    double y = end + quiet;
    while (y + quiet < next - quiet / 2) {
      if (u(rng) < 0.5) t.push_back(y + u(rng) * 0.1);
      y += quiet + 0.2;
    }
    onset = std::max(next, t.back() + quiet + 0.01);
  }
  t.push_back(onset + quiet);
  r.duration = t.back() + 1.0;
  for (double x : t) r.times.push_back(static_cast<float>(x));
  return r;
}

// Puts a train into the spike store (times, count) with RecordingDuration.
inline void LoadTrain(const std::vector<float>& t, double duration) {
  const size_t n = std::min<size_t>(t.size(), static_cast<size_t>(kEventCapacity));
  std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), ev.SpikeTimes);
  ev.SpikeCount = static_cast<int32_t>(n);
  rec.RecordingDuration = static_cast<float>(duration);
  rec.TraceHasSamples = 0;
}

}  // namespace ovn::testing
