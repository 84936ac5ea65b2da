// Synthetic current-step recordings for the I-V tests: a passive RC cell
// (resting potential, input resistance, membrane time constant) answering
// square current steps, with a small deterministic ripple whose amplitude
// grows along the sweep (so the extreme of every deflection lies late in
// the step) and optional seeded Gaussian noise. Writes the sweeps straight
// into SweepStore (voltage slot 0, current slot 1) and sets the episode
// table as the sweep builder would.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"

namespace ovn::testing {

struct RCCell {
  double dt = 5e-5;      // s
  double pre = 0.1;      // s before the step
  double step = 0.5;     // s
  double post = 0.35;    // s after the step
  double vrest = -70;    // mV
  double rMOhm = 200;    // MOhm
  double tau = 0.02;     // s
  double ripple = 0.01;  // mV, amplitude of the ripple at the sweep start
  double sag = 0;        // fraction of the deflection that a slow conductance takes back
  double tauSag = 0.1;   // s
  double noiseSD = 0;    // mV
  uint32_t seed = 1;
  double ihold = -2;          // pA
  std::vector<double> steps;  // pA, one sweep each

  // Membrane potential at time t (s from the sweep start) of a sweep with
  // step current i (pA). mV = MOhm x nA.
  double V(double t, double i) const {
    const double d = rMOhm * i * 1e-3;
    double v = vrest;
    if (t >= pre && t < pre + step)
      v += d * (1 - std::exp(-(t - pre) / tau));
    else if (t >= pre + step)
      v += d * (1 - std::exp(-step / tau)) * std::exp(-(t - pre - step) / tau);
    // The slow conductance: it builds up during the step and decays after
    // it, giving sag and a rebound of the opposite sign.
    if (sag != 0 && t >= pre) {
      const double on = std::min(t, pre + step) - pre;
      double g = sag * d * (1 - std::exp(-on / tauSag));
      if (t > pre + step) g *= std::exp(-(t - pre - step) / tauSag);
      v -= g;
    }
    return v + Ripple(t);
  }
  double Ripple(double t) const {
    const double pi = 3.14159265358979323846;
    const double grow = 1 + 2 * t;
    return ripple * grow * (std::sin(2 * pi * 397 * t) + 0.6 * std::sin(2 * pi * 1231 * t + 1));
  }
};

inline std::vector<double> StepRange(double from, double to, double inc) {
  std::vector<double> s;
  for (double i = from; i <= to + 1e-9; i += inc) s.push_back(i);
  return s;
}

// Resets the stores and the settings, then writes the cell's sweeps.
inline void BuildRCRecording(const RCCell& c) {
  ReserveSampleStore();
  ResetRecordingStore();
  ResetIVStore();
  SetDefaults();
  rec.SampleInterval = c.dt;
  rec.VmChannel[0] = 0;
  rec.ImChannel[0] = 1;
  rec.ChannelCount = 2;
  rec.PreMargin = static_cast<float>(c.pre);
  rec.PostMargin = static_cast<float>(c.post);
  rec.MaxStepDuration = static_cast<float>(c.step);
  rec.SweepWindow = static_cast<float>(c.pre + c.step + c.post);
  const int n = static_cast<int>(c.steps.size());
  rec.EpisodeCount = n;
  const int32_t samples = static_cast<int32_t>(std::floor((c.pre + c.step + c.post) / c.dt)) + 1;
  std::mt19937 gen(c.seed);
  std::normal_distribution<double> noise(0.0, c.noiseSD > 0 ? c.noiseSD : 1.0);
  if (c.noiseSD > 0) std::printf("RC recording noise seed %u\n", c.seed);
  for (int s = 1; s <= n; ++s) {
    const double i = c.steps[s - 1];
    rec.StepDuration[s] = static_cast<float>(c.step);
    rec.EpisodeLength[s] = static_cast<float>(c.pre + c.step + c.post);
    rec.SweepPresent[s] = 1;
    float* v = SweepData(0, s);
    float* im = SweepData(1, s);
    for (int32_t j = 0; j < samples; ++j) {
      const double t = j * c.dt;
      double x = c.V(t, i);
      if (c.noiseSD > 0) x += noise(gen);
      v[j] = static_cast<float>(x);
      const bool on = t >= c.pre && t < c.pre + c.step;
      im[j] = static_cast<float>(c.ihold + (on ? i : 0));
    }
  }
}

// What the step and baseline routines would find on a clean RC recording:
// the resting potential, the step currents, the first step of at least 1 pA,
// no spikes.
inline void SetIdealSteps(const RCCell& c) {
  const int n = static_cast<int>(c.steps.size());
  iv.IVNegStepCount = 0;
  for (int s = 1; s <= n; ++s) {
    iv.IVVrest[s] = static_cast<float>(c.vrest);
    iv.IVIhold[s] = static_cast<float>(c.ihold);
    iv.IVIstep[s] = static_cast<float>(c.steps[s - 1]);
    iv.IVIstepLevel[s] = static_cast<float>(c.ihold + c.steps[s - 1]);
    if (iv.IVNegStepCount == 0 && c.steps[s - 1] >= 1) iv.IVNegStepCount = s;
  }
  iv.IVFirstSpikingSweep = n + 1;
}

}  // namespace ovn::testing
