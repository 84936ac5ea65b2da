// Synthetic current recordings for the mEPSC tests and benchmarks, written
// straight into the stores (one current channel, or current plus voltage),
// so no reader is needed.
//
// An event starting at t0 is the bi-exponential
//   I(t) = s A (exp(-(t - t0) / tauDecay) - exp(-(t - t0) / tauRise)) / norm,
// t >= t0, with norm the peak of the difference, so that A is its amplitude
// (pA) at the peak time t0 + tp, tp = tr td / (td - tr) ln(td / tr);
// s = -1 for inward (downward) and +1 for outward events. Gaussian noise of
// a given S.D. comes from a seeded std::mt19937.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace mepsctest {

struct SynthEvent {
  double onset;     // s
  double amp;       // pA
  double tauRise;   // s
  double tauDecay;  // s
};

inline double PeakDelay(const SynthEvent& e) {
  return e.tauRise * e.tauDecay / (e.tauDecay - e.tauRise) * std::log(e.tauDecay / e.tauRise);
}
inline double PeakTime(const SynthEvent& e) {
  return e.onset + PeakDelay(e);
}

inline double EventValue(const SynthEvent& e, double t) {
  if (t < e.onset) return 0;
  const double tp = PeakDelay(e);
  const double norm = std::exp(-tp / e.tauDecay) - std::exp(-tp / e.tauRise);
  const double u = t - e.onset;
  return e.amp * (std::exp(-u / e.tauDecay) - std::exp(-u / e.tauRise)) / norm;
}

struct SynthSpec {
  double dt = 5e-5;       // s
  double duration = 20;   // s
  double baseline = -20;  // pA
  double noiseSD = 1;     // pA
  uint32_t seed = 1;
  bool outward = false;
  std::vector<SynthEvent> events;
};

// Makes the stores hold one current channel (channel 0) of n samples, or a
// current and a voltage channel (channel 1) when withVoltage; returns the
// raw current slot. Reserves the sample store on first use.
inline float* SetUpChannels(int32_t n, double dt, bool withVoltage) {
  ovn::ReserveSampleStore();
  const int channels = withVoltage ? 2 : 1;
  ovn::rec.ChannelCount = channels;
  ovn::ResetChannelRoles();
  ovn::rec.ImChannel[0] = 0;
  ovn::rec.VmChannel[0] = 1;
  ovn::rec.SampleInterval = dt;
  ovn::rec.ChannelSamples[channels] = n;
  ovn::SetChannelBuffers();
  return ovn::TraceSlot(channels, 0);
}

// Start values of the settings, empty event store, mEPSC state and views.
inline void ResetMepscState() {
  ovn::SetDefaults();
  ovn::ResetEventStore();
  ovn::ResetMepscStore();
  static const ovn::ViewState fresh{};
  ovn::view = fresh;
}

// Puts the samples x into the raw and the working current trace (one
// channel, sampling interval dt).
inline void WriteCurrent(const std::vector<float>& x, double dt) {
  const int32_t n = static_cast<int32_t>(x.size());
  float* im = SetUpChannels(n, dt, false);
  std::copy(x.begin(), x.end(), im);
  std::copy(x.begin(), x.end(), ovn::rec.ImWork);
}

// Writes the current (and, with voltage, a flat -70 mV trace) described by s.
inline void WriteSynthTrace(const SynthSpec& s, bool withVoltage = false) {
  const int32_t n = static_cast<int32_t>(std::llround(s.duration / s.dt));
  float* im = SetUpChannels(n, s.dt, withVoltage);
  std::mt19937 rng(s.seed);
  std::normal_distribution<double> noise(0.0, s.noiseSD);
  std::vector<double> x(static_cast<size_t>(n), s.baseline);
  const double sign = s.outward ? 1 : -1;
  for (const SynthEvent& e : s.events) {
    const int32_t i0 = std::max<int32_t>(0, static_cast<int32_t>(std::ceil(e.onset / s.dt)));
    const int32_t i1 = std::min<int32_t>(n, i0 + static_cast<int32_t>(12 * e.tauDecay / s.dt));
    for (int32_t i = i0; i < i1; ++i) x[static_cast<size_t>(i)] += sign * EventValue(e, i * s.dt);
  }
  for (int32_t i = 0; i < n; ++i)
    im[i] = static_cast<float>(x[static_cast<size_t>(i)] + noise(rng));
  if (withVoltage) {
    float* vm = ovn::TraceSlot(2, 1);
    for (int32_t i = 0; i < n; ++i) vm[i] = -70.0f;
  }
}

// Events at random times (about `rate` per s, at least minGap apart, none in
// the first and last 0.1 s) with amplitudes uniform in ampMin..ampMax.
inline std::vector<SynthEvent> RandomEvents(uint32_t seed, double duration, double rate,
                                            double minGap, double ampMin, double ampMax,
                                            double tauRise, double tauDecay) {
  std::mt19937 rng(seed);
  std::exponential_distribution<double> gap(rate);
  std::uniform_real_distribution<double> amp(ampMin, ampMax);
  std::vector<SynthEvent> ev;
  double t = 0.1;
  while (true) {
    t += minGap + gap(rng);
    if (t > duration - 0.1) break;
    ev.push_back({t, amp(rng), tauRise, tauDecay});
  }
  return ev;
}

}  // namespace mepsctest
