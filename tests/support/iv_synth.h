// Synthetic current-step recordings for the I-V tests, written straight
// into the stores (episode table, SweepData) so no reader is needed.
//
// A sweep is Vrest until the step, then the sum of its components: an RC
// charging response I R (1 - exp(-t / tau)), raised-cosine action potentials
//   V = A/2 (1 - cos(2 pi (t - t0) / W)),  t0 <= t <= t0 + W,
// (steepest upstroke at t0 + W/4, peak A at t0 + W/2, slope s reached at
// t0 + W/(2 pi) asin(s W / (A pi)) with W in ms), and half-sine dips for
// afterhyperpolarisations.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ivtest {

inline constexpr double kPi = 3.14159265358979323846;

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

struct Protocol {
  double dt = 5e-5;
  double pre = 0.05;
  double step = 0.4;
  double post = 0.15;
  int sweeps = 1;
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
  double v = sh.vrest;
  if (t >= p.pre && sh.resistance != 0) {
    const double ton = std::min(t, p.pre + p.step) - p.pre;
    double rc = sh.stepCurrent * sh.resistance * 1e-3 * (1 - std::exp(-ton / sh.tau));
    if (t > p.pre + p.step) rc *= std::exp(-(t - p.pre - p.step) / sh.tau);
    v += rc;
  }
  for (const Spike& s : sh.spikes) v += SpikeValue(s, t);
  for (const Dip& d : sh.dips)
    if (t >= d.start && t <= d.start + d.width)
      v -= d.depth * std::sin(kPi * (t - d.start) / d.width);
  if (sh.extra) v += sh.extra(t);
  return v;
}

// Resets every store and lays out `p.sweeps` episodes of the protocol
// back to back (voltage in sweep slot 1, current in slot 0).
inline void NewRecording(const Protocol& p) {
  using namespace ovn;
  ReserveSampleStore();
  ResetRecordingStore();
  ResetIVStore();
  SetDefaults();
  view = ViewState{};
  rec.SampleInterval = p.dt;
  rec.ChannelCount = 2;
  rec.VmChannel[0] = 1;
  rec.ImChannel[0] = 0;
  rec.PreMargin = static_cast<float>(p.pre);
  rec.PostMargin = static_cast<float>(p.post);
  rec.MaxStepDuration = static_cast<float>(p.step);
  rec.SweepWindow = static_cast<float>(p.pre + p.step + p.post);
  rec.EpisodeCount = p.sweeps;
  const int32_t len = static_cast<int32_t>(std::llround((p.pre + p.step + p.post) / p.dt)) + 1;
  for (int k = 1; k <= p.sweeps; ++k) {
    rec.StepDuration[k] = static_cast<float>(p.step);
    rec.EpisodeLength[k] = static_cast<float>(len * p.dt);
    rec.EpisodeStart[k] = (k - 1) * len + static_cast<int32_t>(std::llround(p.pre / p.dt));
    rec.EpisodeEnd[k] = rec.EpisodeStart[k] + static_cast<int32_t>(std::llround(p.step / p.dt));
    rec.SweepPresent[k] = 1;
  }
}

inline int32_t SweepLength(const Protocol& p) {
  return std::min<int32_t>(static_cast<int32_t>(std::llround((p.pre + p.step + p.post) / p.dt)) + 1,
                           ovn::kSweepSamples);
}

// Writes sweep k of the recording; samples of the slot beyond the sweep get
// `beyond` (a sentinel that must never be read as a potential).
inline void WriteSweep(const Protocol& p, int k, const SweepShape& sh, float beyond = 0) {
  using namespace ovn;
  float* v = SweepData(1, k);
  float* im = SweepData(0, k);
  const int32_t n = SweepLength(p);
  for (int32_t i = 0; i < n; ++i) {
    const double t = i * p.dt;
    v[i] = static_cast<float>(Voltage(p, sh, t));
    const bool inStep = t >= p.pre && t < p.pre + p.step;
    im[i] = static_cast<float>(sh.holdCurrent + (inStep ? sh.stepCurrent : 0));
  }
  for (int32_t i = n; i < kSweepSamples; ++i) v[i] = beyond;
}

}  // namespace ivtest
