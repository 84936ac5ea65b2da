// A single-compartment neuron of the Hodgkin-Huxley kind for the I-V tests:
// fast sodium and delayed-rectifier potassium currents with the rate
// functions of Traub and Miles (threshold parameter VT, as in the regular-
// spiking cell of Pospischil et al. 2008), a leak, and a slow
// hyperpolarisation-activated cation current Ih that gives sag and rebound:
//
//   C dV/dt = -gL (V - EL) - gNa m^3 h (V - ENa) - gK n^4 (V - EK)
//             - gH q (V - EH) + I(t)
//   dx/dt = alpha_x(V) (1 - x) - beta_x(V) x      for x = m, h, n
//   dq/dt = (q_inf(V) - q) / tauH,  q_inf(V) = 1 / (1 + exp((V - VH) / kH))
//
// V in mV, t in ms, C in pF, conductances in nS, currents in pA (pA / pF =
// mV / ms). Below about -65 mV the sodium and potassium gates are closed
// (m^3 and n^4 below 1e-8), so a hyperpolarising step meets a linear
// membrane of conductance gL + gH q until Ih moves: the true membrane time
// constant at rest is C / (gL + gH q_inf(Vrest)) (TauAtRest), and the
// true capacitance is C.
//
// The gates use the exponential Euler rule and the potential forward Euler,
// both with a step of at most 10 us (an integer fraction of the sampling
// interval); seeded Gaussian noise is added to the sampled potential only.
// Sweeps start at rest with every gate at its steady state.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "support/iv_synth.h"

namespace ovn::ivtest {

struct HHCell {
  double dt = 5e-5;    // s, sampling interval
  double pre = 0.1;    // s before the step
  double step = 0.5;   // s
  double post = 0.4;   // s after the step
  double C = 100;      // pF
  double gL = 4;       // nS
  double EL = -72;     // mV
  double gNa = 5000;   // nS
  double ENa = 50;     // mV
  double gK = 600;     // nS
  double EK = -90;     // mV
  double VT = -56;     // mV
  double gH = 4;       // nS
  double EH = -40;     // mV
  double VH = -82;     // mV, half activation of Ih
  double kH = 7;       // mV
  double tauH = 0.15;  // s
  double noiseSD = 0;  // mV
  uint32_t seed = 1;
  double ihold = 0;           // pA
  std::vector<double> steps;  // pA, one sweep each

  Protocol protocol() const { return {dt, pre, step, post, static_cast<int>(steps.size())}; }

  double QInf(double v) const { return 1 / (1 + std::exp((v - VH) / kH)); }

  // Resting potential: the zero of the steady-state current, by bisection
  // between -100 and -50 mV (the sodium and potassium gates closed there).
  double Rest() const {
    double lo = -100, hi = -50;
    for (int k = 0; k < 100; ++k) {
      const double v = (lo + hi) / 2;
      const double i = gL * (v - EL) + gH * QInf(v) * (v - EH) - ihold;
      (i < 0 ? lo : hi) = v;
    }
    return (lo + hi) / 2;
  }
  // Membrane time constant (s) and input resistance (MOhm) at rest with
  // the gates held.
  double TauAtRest() const { return C / (gL + gH * QInf(Rest())) * 1e-3; }
  double RAtRest() const { return 1e3 / (gL + gH * QInf(Rest())); }
};

namespace hh {
// Traub-Miles rates (1/ms) with u = V - VT.
inline double Ratio(double x, double k) {  // x / (1 - exp(-x / k)), finite at 0
  return std::fabs(x) < 1e-6 ? k : x / (1 - std::exp(-x / k));
}
inline double AlphaM(double u) {
  return 0.32 * Ratio(u - 13, 4);
}
inline double BetaM(double u) {
  return 0.28 * Ratio(-(u - 40), 5);
}
inline double AlphaH(double u) {
  return 0.128 * std::exp(-(u - 17) / 18);
}
inline double BetaH(double u) {
  return 4 / (1 + std::exp(-(u - 40) / 5));
}
inline double AlphaN(double u) {
  return 0.032 * Ratio(u - 15, 5);
}
inline double BetaN(double u) {
  return 0.5 * std::exp(-(u - 10) / 40);
}
inline double Step(double x, double a, double b, double dtMs) {
  const double inf = a / (a + b), tau = 1 / (a + b);
  return inf + (x - inf) * std::exp(-dtMs / tau);
}
}  // namespace hh

// Resets the stores and the settings, then simulates and writes the cell's
// sweeps (potential in the voltage slot, the command in the current slot).
inline void BuildHHRecording(const HHCell& c) {
  const Protocol p = c.protocol();
  NewRecording(p);
  std::mt19937 gen(c.seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  if (c.noiseSD > 0) std::printf("HH recording noise seed %u\n", c.seed);
  const int sub = std::max(1, static_cast<int>(std::ceil(p.dt / 1e-5 - 1e-9)));
  const double h = p.dt / sub * 1e3;  // ms
  const int32_t n = SweepLength(p);
  const double rest = c.Rest();
  for (int s = 1; s <= p.sweeps; ++s) {
    float* v = SweepData(kVmSlot, s);
    float* im = SweepData(kImSlot, s);
    if (!v || !im) return;
    double V = rest, u = rest - c.VT;
    double m = hh::AlphaM(u) / (hh::AlphaM(u) + hh::BetaM(u));
    double hn = hh::AlphaH(u) / (hh::AlphaH(u) + hh::BetaH(u));
    double nk = hh::AlphaN(u) / (hh::AlphaN(u) + hh::BetaN(u));
    double q = c.QInf(rest);
    for (int32_t i = 0; i < n; ++i) {
      const double t = i * p.dt;
      const bool inStep = t >= p.pre && t < p.pre + p.step;
      const double I = c.ihold + (inStep ? c.steps[s - 1] : 0);
      v[i] = static_cast<float>(V + (c.noiseSD > 0 ? c.noiseSD * noise(gen) : 0));
      im[i] = static_cast<float>(I);
      for (int k = 0; k < sub; ++k) {
        u = V - c.VT;
        m = hh::Step(m, hh::AlphaM(u), hh::BetaM(u), h);
        hn = hh::Step(hn, hh::AlphaH(u), hh::BetaH(u), h);
        nk = hh::Step(nk, hh::AlphaN(u), hh::BetaN(u), h);
        q = c.QInf(V) + (q - c.QInf(V)) * std::exp(-h / (c.tauH * 1e3));
        const double ionic = c.gL * (V - c.EL) + c.gNa * m * m * m * hn * (V - c.ENa) +
                             c.gK * nk * nk * nk * nk * (V - c.EK) + c.gH * q * (V - c.EH);
        V += h * (I - ionic) / c.C;
      }
    }
    for (int32_t i = n; i < kSweepSamples; ++i) v[i] = 0;
  }
}

}  // namespace ovn::ivtest
