// The structured entry of the chains harness: the fuzzer's bytes choose the
// parameters of a small valid recording of one task (sampling rate, sweeps,
// step levels, event and spike rates, noise, a few absurd samples) and the
// analysis settings the chain reads, and then nudge its samples; the
// recording is written in a format the task reads (DDF for the sampled
// tasks, ASC spike times, an ovnd plate, an ovnb MEA file), so the open
// sequence takes it and the task's whole chain runs. Raw file bytes reach
// the readers but rarely a chain; these reach every step of each chain.
//
// Bytes are read one at a time from the front; an input that runs out reads
// zeros, so every input, even an empty one, gives a recording. The noise is
// Gaussian from std::mt19937 seeded by four bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/tables.h"
#include "support/reader_fixtures.h"
#include "support/spike_file_builders.h"
#include "support/vc_synth.h"

namespace ovn::fuzz {

// The input as a sequence of choices.
class Choices {
 public:
  Choices(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  uint8_t Byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  // lo .. hi, both included.
  int Int(int lo, int hi) { return lo + Byte() % (hi - lo + 1); }
  // lo .. hi in 256 steps.
  double In(double lo, double hi) { return lo + (hi - lo) * Byte() / 255.0; }
  // True with probability k / 256.
  bool Chance(int k) { return Byte() < k; }
  uint32_t Seed() {
    uint32_t s = 0;
    for (int i = 0; i < 4; ++i) s = s << 8 | Byte();
    return s;
  }
  size_t left() const { return n_; }

 private:
  const uint8_t* p_;
  size_t n_;
};

// One recording: the task that opens it and the file's extension and bytes.
struct ChainRecording {
  int task = 0;
  std::string ext;
  std::string bytes;
};

namespace detail {

constexpr double kPi = 3.14159265358979323846;

// A DDF file of `channels` (equal lengths), blocks of `block` samples.
inline std::string DDFOf(const std::string& worksheet, int rate,
                         const std::vector<std::string>& units,
                         const std::vector<std::vector<float>>& channels, int block = 512) {
  fixtures::DDFSpec s;
  s.worksheet = worksheet;
  s.rate = std::to_string(rate);
  s.channels = static_cast<int>(channels.size());
  s.units = units;
  s.samplesPerBlock = block;
  s.blocks = 0;
  std::string f = fixtures::MakeDDF(s);
  const size_t n = channels.empty() ? 0 : channels[0].size();
  for (size_t at = 0; at < n; at += static_cast<size_t>(block)) {
    for (const auto& ch : channels) {
      std::string head(20, '\0');
      fixtures::PutU16(head, 18, static_cast<uint16_t>(block));
      f += head;
      for (int k = 0; k < block; ++k) fixtures::AppendF32(f, at + k < n ? ch[at + k] : ch[n - 1]);
    }
  }
  return f;
}

// A raised-cosine action potential of `amp` and `width` s from t0 added to x.
inline void AddSpike(std::vector<float>& x, double dt, double t0, double amp, double width) {
  const int64_t a = static_cast<int64_t>(t0 / dt);
  const int64_t b = static_cast<int64_t>((t0 + width) / dt);
  for (int64_t i = std::max<int64_t>(a, 0); i <= b && i < static_cast<int64_t>(x.size()); ++i)
    x[i] += static_cast<float>(amp / 2 * (1 - std::cos(2 * kPi * (i * dt - t0) / width)));
}

// The samples the fuzzer sets directly: the bytes left after the parameters
// nudge samples spread over the trace by (byte - 128) x `step`; with a small
// chance up to three samples become absurd (NaN, infinite, near the float
// range, at or just beyond what an amplifier gives, or tiny).
inline void Nudge(Choices& c, std::vector<float>& x, double step) {
  if (x.empty()) return;
  if (c.Chance(24)) {
    static constexpr float kAbsurd[] = {std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        3.3e38f,
                                        -3.3e38f,
                                        1e13f,
                                        -2e6f,
                                        1e9f,
                                        1e-30f};
    const int k = c.Int(1, 3);
    for (int i = 0; i < k; ++i)
      x[c.Byte() * 257u % x.size()] = kAbsurd[c.Int(0, sizeof kAbsurd / sizeof kAbsurd[0] - 1)];
  }
  const size_t stride = std::max<size_t>(1, x.size() / 4096);
  for (size_t i = 0; c.left() > 0 && i < x.size(); i += stride)
    x[i] += static_cast<float>((c.Byte() - 128) * step);
}

// Current steps: sweeps of a passive cell that fires above its rheobase;
// channels pA and mV.
inline ChainRecording CurrentSteps(Choices& c) {
  const int rate = c.Chance(128) ? 10000 : 5000;
  const double dt = 1.0 / rate;
  const int sweeps = c.Int(3, 12);
  const double pre = c.In(0.03, 0.15), step = c.In(0.1, 0.5), post = c.In(0.05, 0.3);
  const double hold = c.In(-20, 20), first = c.In(-200, -20), inc = c.In(10, 120);
  const double r = c.In(50, 600), tau = c.In(0.003, 0.05), rest = c.In(-85, -50);
  const double rheobase = c.In(-50, 300), gain = c.In(0.05, 0.5);  // Hz per pA
  const double apAmp = c.In(60, 110), apWidth = c.In(0.0008, 0.004);
  const double noiseV = c.In(0, 1.5), noiseI = c.In(0, 4);
  std::mt19937 rng(c.Seed());
  std::normal_distribution<double> gauss;
  const int64_t period = static_cast<int64_t>((pre + step + post) / dt);
  std::vector<float> im(static_cast<size_t>(period * sweeps)), vm(im.size());
  for (int s = 0; s < sweeps; ++s) {
    const double level = first + s * inc;
    const double rateHz = std::max(0.0, gain * (level - rheobase));
    for (int64_t k = 0; k < period; ++k) {
      const double t = k * dt;
      const bool on = t >= pre && t < pre + step;
      double v = rest;
      if (t >= pre) {
        const double d = level * r * 1e-3;
        v += on ? d * (1 - std::exp(-(t - pre) / tau))
                : d * (1 - std::exp(-step / tau)) * std::exp(-(t - pre - step) / tau);
      }
      const size_t i = static_cast<size_t>(s * period + k);
      im[i] = static_cast<float>(hold + (on ? level : 0) + noiseI * gauss(rng));
      vm[i] = static_cast<float>(v + noiseV * gauss(rng));
    }
    if (rateHz > 0)
      for (double t = pre + 0.005; t < pre + step - apWidth; t += 1 / rateHz)
        AddSpike(vm, dt, s * period * dt + t, apAmp, apWidth);
  }
  Nudge(c, c.Chance(128) ? vm : im, 0.5);
  return {1, "ddf", DDFOf("IV steps", rate, {"pA", "mV"}, {im, vm})};
}

// Spontaneous currents: exponential events on a noisy baseline, 2 s or more.
inline ChainRecording Minis(Choices& c) {
  const int rate = c.Int(1, 4) * 5000;
  const double dt = 1.0 / rate;
  const double duration = c.In(2.05, 12);
  const double base = c.In(-50, 50), noise = c.In(0.2, 4);
  const double eventRate = c.In(1, 40), amp = c.In(3, 80);
  const double rise = c.In(0.0002, 0.002), decay = c.In(0.002, 0.02);
  const double sign = cfg.MOutwardCurr ? 1 : -1;
  std::mt19937 rng(c.Seed());
  std::normal_distribution<double> gauss;
  std::exponential_distribution<double> gap(eventRate);
  std::vector<float> x(static_cast<size_t>(duration / dt));
  for (float& v : x) v = static_cast<float>(base + noise * gauss(rng));
  for (double t = gap(rng); t < duration; t += gap(rng)) {
    const double a = amp * (0.5 + std::abs(gauss(rng)) * 0.5);
    for (size_t i = static_cast<size_t>(t / dt); i < x.size() && (i * dt - t) < 8 * decay; ++i) {
      const double u = i * dt - t;
      x[i] += static_cast<float>(sign * a * (1 - std::exp(-u / rise)) * std::exp(-u / decay));
    }
  }
  Nudge(c, x, 0.2);
  return {2, "ddf", DDFOf("mEPSC spont", rate, {"pA"}, {x})};
}

// Spike times of one train: bursts of spikes between Poisson spikes.
inline std::vector<float> Train(Choices& c, double duration, std::mt19937& rng) {
  const double rate = c.In(2, 40), burstRate = c.In(0, 2);
  const int burstSpikes = c.Int(2, 12);
  const double within = c.In(0.003, 0.02);
  std::exponential_distribution<double> gap(rate), burstGap(std::max(burstRate, 0.01));
  std::vector<double> t;
  for (double s = gap(rng); s < duration; s += gap(rng)) t.push_back(s);
  if (burstRate > 0)
    for (double s = burstGap(rng); s < duration; s += burstGap(rng))
      for (int k = 0; k < burstSpikes; ++k) t.push_back(s + k * within);
  std::sort(t.begin(), t.end());
  std::vector<float> out;
  for (double s : t)
    if (s < duration && (out.empty() || s - out.back() > 0.0015))
      out.push_back(static_cast<float>(s));
  return out;
}

// A sampled spike train: action potentials on a noisy resting potential.
inline ChainRecording SampledTrain(Choices& c) {
  const int rate = c.Int(1, 4) * 5000;
  const double dt = 1.0 / rate, duration = c.In(1.2, 6);
  const double rest = c.In(-80, -50), noise = c.In(0, 2), amp = c.In(50, 110);
  const double width = c.In(0.0008, 0.003);
  std::mt19937 rng(c.Seed());
  std::normal_distribution<double> gauss;
  std::vector<float> x(static_cast<size_t>(duration / dt));
  for (float& v : x) v = static_cast<float>(rest + noise * gauss(rng));
  for (float t : Train(c, duration - 0.01, rng)) AddSpike(x, dt, t, amp, width);
  Nudge(c, x, 0.5);
  return {3, "ddf", DDFOf("1ch_CCl_Spont", rate, {"mV"}, {x})};
}

// A spike-time list of one train (ASC).
inline ChainRecording SpikeTimes(Choices& c) {
  std::mt19937 rng(c.Seed());
  std::vector<float> t = Train(c, c.In(2, 120), rng);
  Nudge(c, t, 1e-4);
  std::string f = "# spike times\r\n";
  for (float s : t) f += fixtures::Num(s) + "\r\n";
  return {3, "asc", f};
}

// A plate of up to 16 electrodes (ovnd, 8x8 or 4x4 on 24 wells).
inline ChainRecording Plate(Choices& c) {
  const bool wells = c.Chance(64);
  const int electrodes = c.Int(2, 16);
  const double duration = c.In(5, 120);
  std::mt19937 rng(c.Seed());
  std::vector<testfiles::OvndChannel> chans;
  for (int e = 0; e < electrodes; ++e) {
    const int col = 1 + e % 4, row = 1 + e / 4;
    std::string name = std::to_string(col) + std::to_string(row);
    if (wells) name = "A1_" + name;
    chans.push_back({name, Train(c, duration, rng)});
  }
  Nudge(c, chans[0].times, 1e-3);
  return {3, "ovnd", testfiles::MakeOvnd(wells ? "4x4" : "8x8", chans)};
}

// Voltage-clamp steps of a passive or excitable cell (three-channel DDF).
inline ChainRecording VoltageSteps(Choices& c) {
  vcsynth::Protocol p;
  p.steps = c.Int(3, 10);
  p.hold = c.In(-90, -60);
  const double first = c.In(-60, 0), inc = c.In(2, 20);
  p.stepV.clear();
  for (int k = 0; k < p.steps; ++k) p.stepV.push_back(first + k * inc);
  p.leakdV = c.In(-30, -5);
  p.slew = c.Chance(64);
  p.nanoamps = c.Chance(32);
  p.noisePA = c.In(0, 20);
  p.noiseMV = c.In(0, 0.5);
  p.seed = c.Seed();
  vcsynth::Cell cell;
  cell.R = c.In(100, 2000);
  cell.C = c.In(5, 60);
  cell.Rs = c.In(3, 30);
  cell.EL = c.In(-90, -60);
  cell.ionic = c.Chance(160);
  vcsynth::Recording r = vcsynth::Make(p, cell);
  Nudge(c, r.im, 1);
  return {4, "ddf", vcsynth::MakeDDF(p, r)};
}

// An MEA file of one well: downward spikes on noise per electrode (µV).
inline ChainRecording Electrodes(Choices& c) {
  const int electrodes = c.Int(1, 4);
  const int rate = c.Int(1, 5) * 5000;
  const int32_t samples = static_cast<int32_t>(rate * c.In(0.6, 3));
  const double noise = c.In(1, 15), amp = c.In(20, 250);
  std::mt19937 rng(c.Seed());
  std::normal_distribution<double> gauss;
  std::string h =
      "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nNumChannels=" + std::to_string(electrodes) +
      "\r\nNumEls=" + std::to_string(electrodes) +
      "\r\nNumWells=1\r\nNumSamples=" + std::to_string(samples) +
      "\r\nADCDt=" + fixtures::Num(1.0 / rate) + "\r\n**\r\n";
  h.resize(1024, '\0');
  for (int e = 0; e < electrodes; ++e) {
    std::vector<float> x(static_cast<size_t>(samples));
    for (float& v : x) v = static_cast<float>(noise * gauss(rng));
    for (float t : Train(c, samples / static_cast<double>(rate) - 0.01, rng))
      AddSpike(x, 1.0 / rate, t, -amp, 0.0008);
    if (e == 0) Nudge(c, x, 1);
    for (float v : x) fixtures::AppendF32(h, v);
  }
  return {5, "ovnb", h};
}

}  // namespace detail

// The recording and settings the bytes choose. Call after the settings were
// set to their defaults (it changes the analysis settings of the task).
inline ChainRecording MakeChainRecording(Choices& c) {
  const int kind = c.Int(0, 6);
  // Settings each chain branches on.
  cfg.MAlgorithm = static_cast<uint8_t>(c.Int(1, 3));
  cfg.MOutwardCurr = c.Chance(64);
  cfg.MBiExponent = c.Chance(64);
  cfg.MSavGolSmooth = c.Chance(192);
  cfg.MSmoothOrder = c.Int(0, 3);
  cfg.MFilterHP = c.Chance(32);
  cfg.SDFType = c.Int(1, 5);
  cfg.BAlgorithm = c.Int(1, 3);
  cfg.ISIHistParzen = c.Chance(64);
  cfg.LsubAlg = c.Int(1, 2);
  cfg.CapNorm = c.Chance(128);
  cfg.SoftTh = c.Chance(128);
  // The plot codes of the spike-train boxes, whose plot data the chain makes.
  for (int slot = 1; slot <= 4; ++slot) {
    const auto code = static_cast<int16_t>(201 + c.Int(0, 22));
    SetPlotCode(3, slot, code);
    SetPlotCode(5, slot, code);
  }
  switch (kind) {
    case 0:
      return detail::CurrentSteps(c);
    case 1:
      return detail::Minis(c);
    case 2:
      return detail::SampledTrain(c);
    case 3:
      return detail::SpikeTimes(c);
    case 4:
      return detail::Plate(c);
    case 5:
      return detail::VoltageSteps(c);
    default:
      return detail::Electrodes(c);
  }
}

}  // namespace ovn::fuzz
