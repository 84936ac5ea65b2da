// Writes small synthetic ABF 1 and ABF 2 files in memory, for the reader
// tests and the read benchmark. Only the fields the readers use are filled;
// the layout follows the published ABF header layouts.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace ovn::testing {

struct SynthChannel {
  std::string name = "IN 0";
  std::string units = "pA";
  float instrumentScale = 1.0f;
  float signalGain = 1.0f;
  float telegraphGain = 1.0f;
  float programmableGain = 1.0f;
};

struct SynthABF {
  int version = 2;             // 1 or 2
  float fileVersion1 = 1.83f;  // ABF 1 header version (telegraph gains read above 1.5)
  int16_t mode = 5;
  int16_t dataFormat = 0;     // 0 int16, 1 float32
  float intervalUs = 100.0f;  // per channel
  int32_t episodes = 1;
  int32_t samplesPerEpisode = 0;  // all channels together; 0 = all samples
  float adcRange = 10.0f;
  int32_t adcResolution = 32768;
  std::vector<SynthChannel> channels{SynthChannel{}};
  std::vector<int16_t> adcSequence;  // ABF 1: physical ADC per position (default 0, 1, ...)
  // Interleaved samples, all channels together.
  std::vector<int16_t> int16Data;
  std::vector<float> floatData;
};

namespace detail {
template <class T>
void Put(std::vector<uint8_t>& b, size_t off, T v) {
  if (b.size() < off + sizeof v) b.resize(off + sizeof v);
  std::memcpy(b.data() + off, &v, sizeof v);
}
inline void PutText(std::vector<uint8_t>& b, size_t off, const std::string& s, size_t len) {
  if (b.size() < off + len) b.resize(off + len);
  for (size_t i = 0; i < len; ++i) b[off + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
}
}  // namespace detail

inline std::vector<uint8_t> WriteABF(const SynthABF& s) {
  using detail::Put;
  std::vector<uint8_t> b;
  const int n = static_cast<int>(s.channels.size());
  const size_t count = s.dataFormat == 0 ? s.int16Data.size() : s.floatData.size();
  const int32_t spe = s.samplesPerEpisode ? s.samplesPerEpisode : static_cast<int32_t>(count);
  size_t dataOffset;
  if (s.version == 1) {
    const bool big = s.fileVersion1 > 1.5f;
    b.assign(big ? 6144 : 2048, 0);
    std::memcpy(b.data(), "ABF ", 4);
    Put<float>(b, 4, s.fileVersion1);
    Put<int16_t>(b, 8, s.mode);
    Put<int32_t>(b, 10, static_cast<int32_t>(count));
    Put<int32_t>(b, 16, s.episodes);
    dataOffset = b.size();
    Put<int32_t>(b, 40, static_cast<int32_t>(dataOffset / 512));
    Put<int16_t>(b, 100, s.dataFormat);
    Put<int16_t>(b, 120, static_cast<int16_t>(n));
    Put<float>(b, 122, s.intervalUs / static_cast<float>(n));
    Put<int32_t>(b, 138, spe);
    Put<float>(b, 244, s.adcRange);
    Put<int32_t>(b, 252, s.adcResolution);
    for (int k = 0; k < n; ++k) {
      const int16_t adc =
          k < static_cast<int>(s.adcSequence.size()) ? s.adcSequence[k] : static_cast<int16_t>(k);
      const SynthChannel& c = s.channels[k];
      Put<int16_t>(b, 410 + 2 * k, adc);
      detail::PutText(b, 442 + 10 * adc, c.name, 10);
      detail::PutText(b, 602 + 8 * adc, c.units, 8);
      Put<float>(b, 730 + 4 * adc, c.programmableGain);
      Put<float>(b, 922 + 4 * adc, c.instrumentScale);
      Put<float>(b, 1050 + 4 * adc, c.signalGain);
      if (big) Put<float>(b, 4576 + 4 * adc, c.telegraphGain);
    }
  } else {
    b.assign(512 * 4, 0);
    std::memcpy(b.data(), "ABF2", 4);
    b[4] = 0;
    b[5] = 0;
    b[6] = 9;
    b[7] = 2;  // 2.9.0.0
    Put<int32_t>(b, 12, s.episodes);
    Put<uint32_t>(b, 16, 20200101);  // start date: other readers refuse year 0
    Put<int16_t>(b, 30, s.dataFormat);
    auto section = [&](size_t off, uint32_t block, uint32_t bytes, int64_t entries) {
      Put<uint32_t>(b, off, block);
      Put<uint32_t>(b, off + 4, bytes);
      Put<int64_t>(b, off + 8, entries);
    };
    // Strings: header of 44 bytes, then "Clampex", the protocol path, then
    // name and units of each channel (indices 3, 4, 5, ...).
    std::string strings = std::string("Clampex") + '\0' + "C:\\synthetic.pro" + '\0';
    for (const SynthChannel& c : s.channels) strings += c.name + '\0' + c.units + '\0';
    const uint32_t stringBytes = static_cast<uint32_t>(44 + strings.size());
    const uint32_t stringBlocks = (stringBytes + 511) / 512;
    const uint32_t dataBlock = 3 + stringBlocks;
    section(76, 1, 512, 1);
    section(92, 2, 128, n);
    section(220, 3, stringBytes, 2 + 2 * n);
    section(236, dataBlock, s.dataFormat == 0 ? 2 : 4, static_cast<int64_t>(count));
    const size_t p = 512;
    Put<int16_t>(b, p, s.mode);
    Put<float>(b, p + 2, s.intervalUs);
    Put<int32_t>(b, p + 22, spe);
    Put<float>(b, p + 110, s.adcRange);
    Put<int32_t>(b, p + 118, s.adcResolution);
    for (int k = 0; k < n; ++k) {
      const size_t e = 1024 + 128 * k;
      const SynthChannel& c = s.channels[k];
      Put<int16_t>(b, e, static_cast<int16_t>(k));
      Put<float>(b, e + 6, c.telegraphGain);
      Put<float>(b, e + 28, c.programmableGain);
      Put<float>(b, e + 40, c.instrumentScale);
      Put<float>(b, e + 48, c.signalGain);
      Put<int32_t>(b, e + 74, 3 + 2 * k);
      Put<int32_t>(b, e + 78, 4 + 2 * k);
    }
    b.resize(512 * dataBlock, 0);
    const size_t sp = 512 * 3;
    std::memcpy(b.data() + sp, "SSCH", 4);
    Put<uint32_t>(b, sp + 4, 1);
    Put<uint32_t>(b, sp + 8, static_cast<uint32_t>(2 + 2 * n));
    std::memcpy(b.data() + sp + 44, strings.data(), strings.size());
    dataOffset = b.size();
  }
  b.resize(dataOffset);
  if (s.dataFormat == 0) {
    b.resize(dataOffset + 2 * count);
    if (count) std::memcpy(b.data() + dataOffset, s.int16Data.data(), 2 * count);
  } else {
    b.resize(dataOffset + 4 * count);
    if (count) std::memcpy(b.data() + dataOffset, s.floatData.data(), 4 * count);
  }
  return b;
}

// Writes the file of `s` to `path` and gives the path back.
inline std::string SaveABF(const SynthABF& s, const std::string& path) {
  const std::vector<uint8_t> bytes = WriteABF(s);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A current-clamp cell as an episodic ABF 2 file of two float signals
// (current in pA, potential in mV) at 10 kHz: `episodes` sweeps of 0.8 s,
// sweep k with a step of `first` + k x `increment` pA of 0.4 s from 0.1 s
// into `megaohms` MOhm with a 20 ms time constant from -70 mV, firing
// I / `paPerSpike` raised-cosine action potentials of 100 mV and 1.5 ms
// from `firingFrom` pA on.
struct StepCell {
  int episodes = 6;
  double first = -40, increment = 20, megaohms = 200, firingFrom = 20, paPerSpike = 20;
};

inline SynthABF MakeStepCell(const StepCell& c) {
  SynthABF a;
  a.mode = 5;  // episodic: one sweep per step
  a.dataFormat = 1;
  a.intervalUs = 100;
  a.channels = {SynthChannel{"Imemb", "pA"}, SynthChannel{"Vm", "mV"}};
  const double dt = 1e-4, on = 0.1, step = 0.4, tau = 0.02;
  const int32_t per = static_cast<int32_t>(std::lround(0.8 / dt));
  a.episodes = c.episodes;
  a.samplesPerEpisode = 2 * per;
  for (int k = 0; k < a.episodes; ++k) {
    const double I = c.first + c.increment * k, d = I * c.megaohms * 1e-3;
    const int count = I >= c.firingFrom ? static_cast<int>(I / c.paPerSpike) : 0;
    for (int32_t i = 0; i < per; ++i) {
      const double t = i * dt;
      double current = 0, v = -70;
      if (t >= on && t < on + step) {
        current = I;
        v += d * (1 - std::exp(-(t - on) / tau));
        for (int s = 0; s < count; ++s) {
          const double t0 = on + 0.03 + s * (0.3 / count), w = 0.0015;
          if (t >= t0 && t <= t0 + w) v += 50 * (1 - std::cos(2 * 3.14159265358979 * (t - t0) / w));
        }
      } else if (t >= on + step) {
        v += d * (1 - std::exp(-step / tau)) * std::exp(-(t - on - step) / tau);
      }
      a.floatData.push_back(static_cast<float>(current));
      a.floatData.push_back(static_cast<float>(v));
    }
  }
  return a;
}

// Adds 2-ms raised-cosine action potentials of 90 mV at `times` (in s) to a
// trace sampled at 10 kHz.
inline void AddActionPotentials(std::vector<float>& trace, std::span<const double> times) {
  for (double t0 : times) {
    const int32_t first = static_cast<int32_t>(std::lround(t0 / 1e-4));
    for (int32_t i = 0; i <= 20; ++i)
      trace[first + i] += static_cast<float>(45 * (1 - std::cos(2 * 3.14159265358979 * i / 20)));
  }
}

}  // namespace ovn::testing
