// ABF recordings that the open refuses for a cause it knows, for the tests of
// what a refusal says: no current channel, more samples than a channel slot
// holds, the voltage and current on channels 2 and 3 of an episodic file.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/abf_writer.h"

namespace ovn::testing {

// A gap-free ABF 2 of 4,000 frames of two channels, a sound level in dB and a
// potential in mV: no channel holds a current.
inline SynthABF NoCurrentChannelABF() {
  SynthABF s;
  s.mode = 3;
  s.channels = {{"Sound", "dB"}, {"Vm", "mV"}};
  for (int i = 0; i < 8000; ++i) s.int16Data.push_back(static_cast<int16_t>(i % 300 - 150));
  return s;
}

// A gap-free ABF 2 of one current channel whose header claims `samples`
// samples, though its data hold 2,000: the claim alone decides whether the
// samples fit in a channel slot, so no file of that size is needed.
inline std::vector<uint8_t> ABFClaimingSamples(int64_t samples) {
  SynthABF s;
  s.mode = 3;
  s.channels = {{"Im", "pA"}};
  for (int i = 0; i < 2000; ++i) s.int16Data.push_back(static_cast<int16_t>(i % 100));
  std::vector<uint8_t> b = WriteABF(s);
  std::memcpy(b.data() + 244, &samples, sizeof samples);  // the data section's entry count
  return b;
}

// MakeStepCell's cell as an episodic ABF 2 of four channels: two temperature
// channels first, then the current (channel 2) and the potential (channel 3).
inline SynthABF FourChannelStepCell() {
  SynthABF two = MakeStepCell({});
  SynthABF s = two;
  s.channels = {{"T1", "degC"}, {"T2", "degC"}, two.channels[0], two.channels[1]};
  s.samplesPerEpisode = 2 * two.samplesPerEpisode;
  s.floatData.clear();
  for (size_t i = 0; i + 1 < two.floatData.size(); i += 2) {
    s.floatData.push_back(21.0f);
    s.floatData.push_back(22.0f);
    s.floatData.push_back(two.floatData[i]);
    s.floatData.push_back(two.floatData[i + 1]);
  }
  return s;
}

// Writes `bytes` to `file` (its folder made when missing) and gives the path
// back.
inline std::filesystem::path SaveBytes(const std::filesystem::path& file,
                                       const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return file;
}

}  // namespace ovn::testing
