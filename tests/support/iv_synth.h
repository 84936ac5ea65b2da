// Synthetic current-step recordings for the I-V tests and benchmarks,
// written straight into the stores (episode table, SweepData) so no reader
// is needed. The current is in sweep slot 0 and the voltage in slot 1, as
// the start views place them.
//
// Two ways to describe the sweeps, both over the same passive RC response
//   dV = I R (1 - exp(-t / tau))  during the step,
//   dV(end) exp(-(t - end) / tau) after it   (mV = MOhm x nA):
// - RCCell: a passive cell (resting potential, input resistance, membrane
//   time constant, optional slow sag conductance) with a small deterministic
//   ripple whose amplitude grows along the sweep, so the extreme of every
//   deflection lies late in the step, and optional seeded Gaussian noise;
//   one sweep per entry of `steps`.
// - SweepShape: one sweep at a time, the RC response plus raised-cosine
//   action potentials
//     V = A/2 (1 - cos(2 pi (t - t0) / W)),  t0 <= t <= t0 + W,
//   (steepest upstroke at t0 + W/4, peak A at t0 + W/2, slope s reached at
//   t0 + W/(2 pi) asin(s W / (A pi)) with W in ms), half-sine dips for
//   afterhyperpolarisations and any extra function of time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn::ivtest {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr int kImSlot = 0;  // sweep slot of the current
inline constexpr int kVmSlot = 1;  // sweep slot of the voltage

struct Protocol {
  double dt = 5e-5;    // s
  double pre = 0.05;   // s before the step
  double step = 0.4;   // s
  double post = 0.15;  // s after the step
  int sweeps = 1;
};

// Samples of one sweep: the window over dt, plus one.
inline int32_t SweepLength(const Protocol& p) {
  return std::min<int32_t>(static_cast<int32_t>(std::llround((p.pre + p.step + p.post) / p.dt)) + 1,
                           kSweepSamples);
}

// Passive RC deflection (mV) at time t (s from the sweep start) of a step of
// `current` pA into `rMOhm` with time constant `tau` (s).
inline double RCDeflection(const Protocol& p, double t, double current, double rMOhm, double tau) {
  if (t < p.pre || rMOhm == 0) return 0;
  const double d = current * rMOhm * 1e-3;
  if (t < p.pre + p.step) return d * (1 - std::exp(-(t - p.pre) / tau));
  return d * (1 - std::exp(-p.step / tau)) * std::exp(-(t - p.pre - p.step) / tau);
}

// The sample blocks reserved, the recording store and the I-V results
// cleared, every setting at its start value, the view reset; false when the
// blocks cannot be reserved.
inline bool ResetIVStores() {
  const bool reserved = ReserveSampleStore();
  ResetRecordingStore();
  ResetIVStore();
  SetDefaults();
  view = ViewState{};
  return reserved;
}

// Resets every store and the settings (ResetIVStores) and lays out
// `p.sweeps` episodes of the protocol back to back.
inline void NewRecording(const Protocol& p) {
  ResetIVStores();
  rec.SampleInterval = p.dt;
  rec.ChannelCount = 2;
  rec.VmChannel[0] = kVmSlot;
  rec.ImChannel[0] = kImSlot;
  rec.PreMargin = static_cast<float>(p.pre);
  rec.PostMargin = static_cast<float>(p.post);
  rec.MaxStepDuration = static_cast<float>(p.step);
  rec.SweepWindow = static_cast<float>(p.pre + p.step + p.post);
  rec.EpisodeCount = p.sweeps;
  const int32_t len = SweepLength(p);
  for (int k = 1; k <= p.sweeps; ++k) {
    rec.StepDuration[k] = static_cast<float>(p.step);
    rec.EpisodeLength[k] = static_cast<float>(len * p.dt);
    rec.EpisodeStart[k] = (k - 1) * len + static_cast<int32_t>(std::llround(p.pre / p.dt));
    rec.EpisodeEnd[k] = rec.EpisodeStart[k] + static_cast<int32_t>(std::llround(p.step / p.dt));
    rec.SweepPresent[k] = 1;
  }
}

// Writes sweep k: voltage(t) into the voltage slot, the holding current plus
// the step current during the step into the current slot. Samples of the
// slot beyond the sweep get `beyond` (a sentinel that must never be read as
// a potential).
inline void WriteSweepSamples(const Protocol& p, int k, double holdCurrent, double stepCurrent,
                              const std::function<double(double)>& voltage, float beyond = 0) {
  float* v = SweepData(kVmSlot, k);
  float* im = SweepData(kImSlot, k);
  if (!v || !im) return;  // the blocks are not reserved
  const int32_t n = SweepLength(p);
  for (int32_t i = 0; i < n; ++i) {
    const double t = i * p.dt;
    v[i] = static_cast<float>(voltage(t));
    const bool inStep = t >= p.pre && t < p.pre + p.step;
    im[i] = static_cast<float>(holdCurrent + (inStep ? stepCurrent : 0));
  }
  for (int32_t i = n; i < kSweepSamples; ++i) v[i] = beyond;
}

// ---- passive cell ----------------------------------------------------------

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
  double drift = 0;      // mV/s, a baseline that drifts along the whole recording
  uint32_t seed = 1;
  double ihold = -2;          // pA
  std::vector<double> steps;  // pA, one sweep each

  Protocol protocol() const { return {dt, pre, step, post, static_cast<int>(steps.size())}; }
  // Membrane potential at time t (s from the sweep start) of a sweep with
  // step current i (pA).
  double V(double t, double i) const {
    const Protocol p = protocol();
    double v = vrest + RCDeflection(p, t, i, rMOhm, tau);
    // The slow conductance: it builds up during the step and decays after
    // it, giving sag and a rebound of the opposite sign.
    if (sag != 0 && t >= pre) {
      const double on = std::min(t, pre + step) - pre;
      double g = sag * i * rMOhm * 1e-3 * (1 - std::exp(-on / tauSag));
      if (t > pre + step) g *= std::exp(-(t - pre - step) / tauSag);
      v -= g;
    }
    return v + Ripple(t);
  }
  double Ripple(double t) const {
    const double grow = 1 + 2 * t;
    return ripple * grow * (std::sin(2 * kPi * 397 * t) + 0.6 * std::sin(2 * kPi * 1231 * t + 1));
  }
};

inline std::vector<double> StepRange(double from, double to, double inc) {
  std::vector<double> s;
  for (double i = from; i <= to + 1e-9; i += inc) s.push_back(i);
  return s;
}

// Resets the stores and the settings, then writes the cell's sweeps.
inline void BuildRCRecording(const RCCell& c) {
  const Protocol p = c.protocol();
  NewRecording(p);
  std::mt19937 gen(c.seed);
  std::normal_distribution<double> noise(0.0, c.noiseSD > 0 ? c.noiseSD : 1.0);
  if (c.noiseSD > 0) std::printf("RC recording noise seed %u\n", c.seed);
  for (int s = 1; s <= p.sweeps; ++s) {
    const double i = c.steps[s - 1];
    const double sweepStart = (s - 1) * SweepLength(p) * p.dt;
    WriteSweepSamples(p, s, c.ihold, i, [&](double t) {
      double x = c.V(t, i) + c.drift * (sweepStart + t);
      if (c.noiseSD > 0) x += noise(gen);
      return x;
    });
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

// The cell's recording with the steps those routines would find on it.
inline void LoadRCCell(const RCCell& c) {
  BuildRCRecording(c);
  SetIdealSteps(c);
}

// ---- sweeps with spikes ----------------------------------------------------

struct Spike {
  double t0;     // s from the sweep start
  double width;  // W, s
  double amp;    // A, mV
};
struct Dip {
  double start;  // s
  double width;  // s
  double depth;  // mV (positive: the potential goes down)
};

struct SweepShape {
  double vrest = -65;      // mV
  double stepCurrent = 0;  // pA (written to the current sweep)
  double holdCurrent = 0;  // pA
  double resistance = 0;   // MOhm (RC response during the step)
  double tau = 0.02;       // s
  std::vector<Spike> spikes;
  std::vector<Dip> dips;
  std::function<double(double)> extra;  // added to the voltage, t in s
};

inline double SpikeValue(const Spike& s, double t) {
  if (t < s.t0 || t > s.t0 + s.width) return 0;
  return s.amp / 2 * (1 - std::cos(2 * kPi * (t - s.t0) / s.width));
}
// Time at which the spike's slope first reaches `slope` mV/ms.
inline double SlopeCrossing(const Spike& s, double slope) {
  const double wms = s.width * 1000;
  return s.t0 + s.width / (2 * kPi) * std::asin(slope * wms / (s.amp * kPi));
}

inline double Voltage(const Protocol& p, const SweepShape& sh, double t) {
  double v = sh.vrest + RCDeflection(p, t, sh.stepCurrent, sh.resistance, sh.tau);
  for (const Spike& s : sh.spikes) v += SpikeValue(s, t);
  for (const Dip& d : sh.dips)
    if (t >= d.start && t <= d.start + d.width)
      v -= d.depth * std::sin(kPi * (t - d.start) / d.width);
  if (sh.extra) v += sh.extra(t);
  return v;
}

// Writes sweep k of the recording from `sh`.
inline void WriteSweep(const Protocol& p, int k, const SweepShape& sh, float beyond = 0) {
  WriteSweepSamples(
      p, k, sh.holdCurrent, sh.stepCurrent, [&](double t) { return Voltage(p, sh, t); }, beyond);
}

}  // namespace ovn::ivtest
