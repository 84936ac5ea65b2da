// Synthetic voltage-clamp recordings: a three-channel DDF file (current in
// pA or nA, command potential in mV, marker channel "ST") of a protocol of
// sweeps, each with a leak pulse (marker 3 V) and then a test step (marker
// 4 V) of the same length from one holding potential.
//
// The cell is a passive membrane (R, C, leak reversal EL) behind a series
// resistance Rs, integrated exactly for a command that is constant between
// samples: with Vm the membrane potential, the pipette current is
// (Vc - Vm) / Rs, Vm relaxes to (Vc/Rs + EL/R) / (1/Rs + 1/R) with
// tau = C (Rs || R). Optionally the cell adds ionic currents with the
// Hodgkin-Huxley-style kinetics of tests/ref/vc_ref.h, which see the command
// potential; their gates are updated with the exact exponential step of a
// constant potential. So the passive part is linear in the command (leak
// subtraction removes it) and the ionic part is what stays.
//
// Marker edges go straight from and to 0 V, or (slew) through one sample at
// half the level before the first and at the last sample of a pulse. Noise
// is Gaussian from std::mt19937 with the given seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ref/vc_ref.h"
#include "support/reader_fixtures.h"

namespace ovn::vcsynth {

struct Protocol {
  double rate = vcref::kRate;  // Hz
  int steps = vcref::kSteps;
  double hold = vcref::kHold;                                                     // mV
  std::vector<double> stepV{std::begin(vcref::kStepV), std::end(vcref::kStepV)};  // mV
  double leakdV = -20;                     // mV, jump of every leak pulse
  int pulseSamples = vcref::kStepSamples;  // length of leak pulses and test steps
  int periodSamples = 4000;                // one sweep, 0.2 s at 20 kHz
  int leakAt = 400;                        // leak pulse onset within a sweep
  int stepAt = 2200;                       // test step onset within a sweep
  int tailSamples = 1000;                  // after the last sweep
  bool slew = false;
  bool nanoamps = false;
  double noisePA = 2;  // S.D. of the current noise
  double noiseMV = 0.05;
  uint32_t seed = 1;
  int disturbedLeak = 0;     // leak pulse (1-based) with an extra current, 0 = none
  double disturbancePA = 0;  // added during the second half of that pulse
};

struct Cell {
  double R = 500;   // MOhm
  double C = 20;    // pF
  double Rs = 10;   // MOhm
  double EL = -80;  // mV
  bool ionic = false;
};

struct Recording {
  std::vector<float> im, vm, stim;  // pA (or nA), mV, V
  std::vector<double> ionic;        // pA, the ionic part alone (0 for a passive cell)
};

inline double GateInf(const vcref::Gate& g, double v) {
  return 1.0 / (1.0 + std::exp(-(v - g.half) / g.slope));
}
inline double GateTau(const vcref::Gate& g, double v) {  // s
  const double z = (v - g.centre) / g.width;
  return (g.t0 + g.t1 * std::exp(-z * z)) * 1e-3;
}

inline Recording Make(const Protocol& p, const Cell& c) {
  const int64_t n = static_cast<int64_t>(p.steps) * p.periodSamples + p.tailSamples;
  Recording r;
  r.im.resize(n);
  r.vm.resize(n);
  r.stim.resize(n, 0.0f);
  r.ionic.resize(n, 0.0);
  std::vector<double> cmd(n, p.hold);
  for (int k = 0; k < p.steps; ++k) {
    const int64_t base = static_cast<int64_t>(k) * p.periodSamples;
    for (int j = 0; j < p.pulseSamples; ++j) {
      cmd[base + p.leakAt + j] = p.hold + p.leakdV;
      r.stim[base + p.leakAt + j] = 3.0f;
      cmd[base + p.stepAt + j] = p.stepV[k];
      r.stim[base + p.stepAt + j] = 4.0f;
    }
    if (p.slew) {
      for (auto [at, level] : {std::pair{p.leakAt, 3.0f}, std::pair{p.stepAt, 4.0f}}) {
        r.stim[base + at - 1] = level / 2;
        r.stim[base + at + p.pulseSamples] = level / 2;
      }
    }
  }
  const double dt = 1.0 / p.rate;
  const double Rpar = c.R * c.Rs / (c.R + c.Rs);
  const double decay = std::exp(-dt / (c.C * Rpar * 1e-6));
  // Steady state at the holding potential.
  double Vm = (p.hold / c.Rs + c.EL / c.R) / (1 / c.Rs + 1 / c.R);
  double m = GateInf(vcref::kM, p.hold), h = GateInf(vcref::kH, p.hold),
         g = GateInf(vcref::kN, p.hold);
  std::mt19937 rng(p.seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int64_t i = 0; i < n; ++i) {
    const double v = cmd[i];
    double I = (v - Vm) * 1000 / c.Rs;
    if (c.ionic) {
      const double ion = vcref::kGNa * m * m * m * h * (v - vcref::kENa) +
                         vcref::kGK * g * g * g * g * (v - vcref::kEK);
      r.ionic[i] = ion;
      I += ion;
      auto relax = [&](double& x, const vcref::Gate& gate) {
        const double xi = GateInf(gate, v);
        x = xi + (x - xi) * std::exp(-dt / GateTau(gate, v));
      };
      relax(m, vcref::kM);
      relax(h, vcref::kH);
      relax(g, vcref::kN);
    }
    const int64_t inSweep = i % p.periodSamples;
    const int64_t sweep = i / p.periodSamples + 1;
    if (p.disturbedLeak == sweep && inSweep >= p.leakAt + p.pulseSamples / 2 &&
        inSweep < p.leakAt + p.pulseSamples)
      I += p.disturbancePA;
    const double Vinf = (v / c.Rs + c.EL / c.R) / (1 / c.Rs + 1 / c.R);
    Vm = Vinf + (Vm - Vinf) * decay;
    I += p.noisePA * noise(rng);
    r.im[i] = static_cast<float>(p.nanoamps ? I / 1000 : I);
    r.vm[i] = static_cast<float>(v + p.noiseMV * noise(rng));
  }
  return r;
}

// The DDF file of a recording: blocks of `block` samples, channels in turn.
inline std::string MakeDDF(const Protocol& p, const Recording& r, int block = 1000) {
  fixtures::DDFSpec s;
  s.worksheet = "VCl steps";
  s.rate = std::to_string(static_cast<int>(p.rate));
  s.channels = 3;
  s.units = {p.nanoamps ? "nA" : "pA", "mV", "ST"};
  s.samplesPerBlock = block;
  s.blocks = 0;
  std::string f = fixtures::MakeDDF(s);
  const std::vector<float>* ch[3] = {&r.im, &r.vm, &r.stim};
  const int64_t n = static_cast<int64_t>(r.im.size());
  for (int64_t at = 0; at < n; at += block) {
    for (int c = 0; c < 3; ++c) {
      std::string head(20, '\0');
      fixtures::PutU16(head, 18, static_cast<uint16_t>(block));
      f += head;
      for (int k = 0; k < block; ++k) fixtures::AppendF32(f, at + k < n ? (*ch[c])[at + k] : 0.0f);
    }
  }
  return f;
}

// Ten steps of an ionic cell with their leak pulses of -40 mV, written as
// DDF to `path` (its folder made first).
inline std::string WriteIonicStepsDDF(const std::filesystem::path& path, uint32_t seed = 21) {
  Protocol p;
  p.leakdV = -40;
  p.seed = seed;
  Cell cell;
  cell.ionic = true;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << MakeDDF(p, Make(p, cell));
  return path.string();
}

}  // namespace ovn::vcsynth
