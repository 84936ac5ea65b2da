// A small synthetic MEA recording (ovnb) with known spikes per electrode.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/spike_file_builders.h"

namespace ovn::testing {

// One electrode of one well at 10 kHz holding `trace` (µV), as electrode.ovnb
// in `folder`.
inline std::filesystem::path WriteOneElectrode(const std::filesystem::path& folder,
                                               const std::vector<float>& trace) {
  const std::string h = testfiles::OvnbHeader(1, static_cast<int64_t>(trace.size()), "0.0001");
  std::string data;
  for (float f : trace) testfiles::AppendF32(data, f);
  std::filesystem::create_directories(folder);
  const std::filesystem::path p = folder / "electrode.ovnb";
  testfiles::WriteFile(p, h + data);
  return p;
}

// Four electrodes of one well, 2 s at 25 kHz: a fixed pattern within +-3 µV
// with downward triangular spikes of 80 µV, 5 samples wide, every 0.1 s from
// sample 1,000; electrode e holds 5 + 3 e of them.
inline std::filesystem::path WriteRunnerPlate(const std::filesystem::path& folder) {
  constexpr int32_t kSamples = 50'000;
  constexpr int kElectrodes = 4;
  const std::string h = testfiles::OvnbHeader(kElectrodes, kSamples, "0.00004");
  std::string data;
  for (int e = 0; e < kElectrodes; ++e) {
    std::vector<float> x(kSamples);
    for (int32_t i = 0; i < kSamples; ++i) x[i] = ((i * 7919 + e * 31) % 13 - 6) * 0.5f;
    for (int s = 0; s < 5 + 3 * e; ++s) {
      const int32_t p = 1'000 + s * 2'500;
      for (int k = -2; k <= 2; ++k) x[p + k] -= 80.0f * (3 - std::abs(k)) / 3;
    }
    for (float f : x) testfiles::AppendF32(data, f);
  }
  const std::filesystem::path p = folder / "runner_plate.ovnb";
  testfiles::WriteFile(p, h + data);
  return p;
}

// One array of 4 x 4 electrodes (one well, NumColRow=4x4, names "11", "21",
// ... "44": column, then row), 2 s at 25 kHz, the same pattern and spikes as
// WriteRunnerPlate; electrode e holds 4 + e spikes, the last of electrode
// 15 at 1.84 s. With a `prefix` the electrodes are named prefix + "1" ..
// prefix + "16" instead ("ch1" .. "ch16") and the file array16_<prefix>.ovnb.
inline int SixteenArraySpikes(int e) {
  return 4 + e;
}
inline std::filesystem::path WriteSixteenElectrodeArray(const std::filesystem::path& folder,
                                                        const std::string& prefix = {}) {
  constexpr int32_t kSamples = 50'000;
  constexpr int kElectrodes = 16;
  std::string names;
  for (int e = 0; e < kElectrodes; ++e)
    names += (prefix.empty() ? std::to_string(e % 4 + 1) + std::to_string(e / 4 + 1)
                             : prefix + std::to_string(e + 1)) +
             ";";
  std::string h =
      "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nNumChannels=16\r\nNumEls=16\r\n"
      "NumWells=1\r\nNumColRow=4x4\r\nNumSamples=" +
      std::to_string(kSamples) + "\r\nADCDt=0.00004\r\nChNames=" + names + "\r\n**\r\n";
  h.resize(1024, '\0');
  std::string data;
  for (int e = 0; e < kElectrodes; ++e) {
    std::vector<float> x(kSamples);
    for (int32_t i = 0; i < kSamples; ++i) x[i] = ((i * 7919 + e * 31) % 13 - 6) * 0.5f;
    for (int s = 0; s < SixteenArraySpikes(e); ++s) {
      const int32_t p = 1'000 + s * 2'500;
      for (int k = -2; k <= 2; ++k) x[p + k] -= 80.0f * (3 - std::abs(k)) / 3;
    }
    for (float f : x) testfiles::AppendF32(data, f);
  }
  const std::filesystem::path p =
      folder / (prefix.empty() ? "array16.ovnb" : "array16_" + prefix + ".ovnb");
  testfiles::WriteFile(p, h + data);
  return p;
}

// A 24-well plate of two electrodes per well (named "W<well>E<electrode>")
// at 10 kHz, every sample 1 µV; with `spikes`, four downward spikes of
// -80 µV, 5 samples wide, every 0.4 s from sample 500 on each electrode.
inline void WriteTwentyFourWellPlate(const std::filesystem::path& file, int32_t samples,
                                     bool spikes) {
  std::string names;
  for (int w = 0; w < 24; ++w)
    for (int e = 0; e < 2; ++e) names += "W" + std::to_string(w) + "E" + std::to_string(e) + ";";
  std::string h =
      "** Ovantrellium 23.9.01\r\nHeadSize=4096\r\nNumChannels=48\r\nNumEls=2\r\n"
      "NumWells=24\r\nNumSamples=" +
      std::to_string(samples) + "\r\nADCDt=0.0001\r\nChNames=" + names + "\r\n**\r\n";
  h.resize(4096, '\0');
  std::vector<float> trace(static_cast<size_t>(samples), 1.0f);
  if (spikes)
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 5; ++j)
        if (500 + 4000 * k + j < samples) trace[500 + 4000 * k + j] = -80.0f;
  std::string channel;
  for (float f : trace) testfiles::AppendF32(channel, f);
  std::string data;
  for (int c = 0; c < 48; ++c) data += channel;
  testfiles::WriteFile(file, h + data);
}

}  // namespace ovn::testing
