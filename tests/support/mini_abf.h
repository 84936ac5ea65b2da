// A made mEPSC recording as a gap-free ABF 2 file: one current channel (pA)
// at 10 kHz, inward minis of 25-35 pA on a -20 pA baseline with noise of
// 1 pA S.D., about 25 per second, so that 80 s hold well over the 800
// events from which the fits run on worker threads. The decay time constant
// tells two recordings apart in their fit columns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "support/abf_writer.h"
#include "support/mepsc_synth.h"

namespace ovn::testing {

inline std::filesystem::path SaveMiniABF(const std::filesystem::path& path, double tauDecay,
                                         uint32_t seed, double duration = 80) {
  constexpr double kDt = 1e-4;
  const std::vector<mepsctest::SynthEvent> events =
      mepsctest::RandomEvents(seed, duration, 40, 0.015, 25, 35, 0.0005, tauDecay);
  const auto n = static_cast<size_t>(std::llround(duration / kDt));
  std::vector<double> x(n, -20.0);
  for (const mepsctest::SynthEvent& e : events) {
    const auto i0 = static_cast<size_t>(std::ceil(e.onset / kDt));
    const size_t i1 = std::min(n, i0 + static_cast<size_t>(12 * e.tauDecay / kDt));
    for (size_t i = i0; i < i1; ++i) x[i] -= mepsctest::EventValue(e, static_cast<double>(i) * kDt);
  }
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  SynthABF a;
  a.mode = 3;
  a.dataFormat = 1;
  a.intervalUs = 100;
  a.channels = {SynthChannel{"Im", "pA"}};
  a.floatData.resize(n);
  for (size_t i = 0; i < n; ++i) a.floatData[i] = static_cast<float>(x[i] + noise(rng));
  SaveABF(a, path.string());
  return path;
}

}  // namespace ovn::testing
