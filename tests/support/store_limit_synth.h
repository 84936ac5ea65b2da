// Made recordings that hold more events or spikes than the event store's
// 98,304 entries, at 1 kHz so that they stay a few MB: the detection fills
// the store well before the end of the recording, at a time known in
// closed form from the period of the events. Each is written as a file
// into a folder the test owns (and removes).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/stores.h"
#include "support/abf_writer.h"
#include "support/spike_file_builders.h"

namespace ovn::testing {

// ---- mEPSC ----------------------------------------------------------------------
// A gap-free ABF 2 of one current channel (pA, float32) at 1 kHz: 0 pA, flat
// for the first kMiniFirst samples (so that the noise windows at 0-0.2 s and
// 2.2-2.4 s see no noise and the threshold keeps its start value, 10 pA),
// then one inward event every kMiniPeriod samples: from its onset o the
// current falls linearly to -A at o + 3 (the peak) and comes back linearly
// to 0 at o + 11. A is 50 pA for the events with onsets before `dropAt`
// seconds and 14 pA after. Every detector with its start settings finds
// each event once (a 2 ms rise and a 15 ms decay are 2 and 15 samples).
inline constexpr int32_t kMiniFirst = 2'500;  // onset of event 0, samples
inline constexpr int32_t kMiniPeriod = 16;    // samples between onsets (62.5 Hz)
inline constexpr double kMiniDt = 0.001;      // s

// Peak time of event k, s.
inline double MiniPeakTime(int64_t k) {
  return (kMiniFirst + kMiniPeriod * k + 3) * kMiniDt;
}

// `events` >= 0 makes only the first `events` events and leaves the rest of
// the recording flat at 0 pA.
inline std::filesystem::path WriteMinisPastTheLimit(const std::filesystem::path& file,
                                                    double duration, double dropAt,
                                                    int64_t events = -1) {
  SynthABF a;
  a.mode = 3;  // gap-free
  a.dataFormat = 1;
  a.intervalUs = 1000;
  a.channels = {SynthChannel{"Im", "pA"}};
  const auto n = static_cast<int64_t>(std::llround(duration / kMiniDt));
  a.floatData.assign(static_cast<size_t>(n), 0.0f);
  const int64_t end = events < 0 ? n : std::min<int64_t>(n, kMiniFirst + kMiniPeriod * events);
  for (int64_t o = kMiniFirst; o + 11 < end; o += kMiniPeriod) {
    const double amp = o * kMiniDt < dropAt ? 50.0 : 14.0;
    for (int s = 1; s <= 3; ++s) a.floatData[static_cast<size_t>(o + s)] = -amp * s / 3.0;
    for (int s = 4; s <= 10; ++s) a.floatData[static_cast<size_t>(o + s)] = -amp * (11 - s) / 8.0;
  }
  std::filesystem::create_directories(file.parent_path());
  SaveABF(a, file.string());
  return file;
}

// ---- spike train ------------------------------------------------------------------
// A gap-free ABF 2 of one voltage channel (mV, float32) at 1 kHz: -70 mV with
// a spike every kTrainPeriod samples, its peak of +20 mV at kTrainFirst +
// kTrainPeriod x k, one sample of -10 mV either side (the slope detector
// places each spike at its peak).
inline constexpr int32_t kTrainFirst = 1'002;  // sample of the first peak
inline constexpr int32_t kTrainPeriod = 5;     // samples between peaks (200 Hz)
inline constexpr double kTrainDt = 0.001;

inline double TrainSpikeTime(int64_t k) {
  return (kTrainFirst + kTrainPeriod * k) * kTrainDt;
}

// `spikes` >= 0 makes only the first `spikes` spikes and leaves the rest of
// the recording at -70 mV.
inline std::filesystem::path WriteTrainPastTheLimit(const std::filesystem::path& file,
                                                    double duration, int64_t spikes = -1) {
  SynthABF a;
  a.mode = 3;
  a.dataFormat = 1;
  a.intervalUs = 1000;
  a.channels = {SynthChannel{"Vm", "mV"}};
  const auto n = static_cast<int64_t>(std::llround(duration / kTrainDt));
  a.floatData.assign(static_cast<size_t>(n), -70.0f);
  const int64_t end = spikes < 0 ? n : std::min<int64_t>(n, kTrainFirst + kTrainPeriod * spikes);
  for (int64_t p = kTrainFirst; p + 3 < n && p < end; p += kTrainPeriod) {
    a.floatData[static_cast<size_t>(p - 1)] = -10.0f;
    a.floatData[static_cast<size_t>(p)] = 20.0f;
    a.floatData[static_cast<size_t>(p + 1)] = -10.0f;
  }
  std::filesystem::create_directories(file.parent_path());
  SaveABF(a, file.string());
  return file;
}

// ---- MEA ----------------------------------------------------------------------------
// One electrode of one well (ovnb) at 1 kHz: a fixed pattern within +-3 uV
// (noise of about 1.9 uV S.D.) with a downward spike of -80 uV, 3 samples
// wide and followed by an overshoot of 20 uV, every kMEAPeriod samples, its
// trough at kMEAFirst + kMEAPeriod x k (a trace back above its baseline
// right after the trough lets the shape test look for the next spike at
// once);
// no spike in the two half seconds from which the noise is estimated (10 %
// and 50 % of the trace), so the threshold is some -9 uV and both
// detection modes find every spike.
inline constexpr int32_t kMEAFirst = 1'000;
inline constexpr int32_t kMEAPeriod = 10;  // 100 Hz
inline constexpr double kMEADt = 0.001;

// The troughs of a trace of n samples, in order; `spikes` >= 0 keeps only
// the first `spikes` of them.
inline std::vector<int64_t> MEATroughs(int64_t n, int64_t spikes = -1) {
  const int64_t q1 = n / 10, q2 = n / 2;  // the noise windows start there
  std::vector<int64_t> at;
  for (int64_t p = kMEAFirst; p + 3 < n; p += kMEAPeriod) {
    const bool quiet = (p + 30 >= q1 && p < q1 + 530) || (p + 30 >= q2 && p < q2 + 530);
    if (!quiet) at.push_back(p);
  }
  if (spikes >= 0 && static_cast<int64_t>(at.size()) > spikes)
    at.resize(static_cast<size_t>(spikes));
  return at;
}

// The file of that electrode, of `samples` samples, its name `name` (none:
// the file has no names line), with the troughs MEATroughs(samples, spikes).
inline std::filesystem::path WriteElectrodePastTheLimit(const std::filesystem::path& file,
                                                        int64_t samples,
                                                        const std::string& name = {},
                                                        int64_t spikes = -1) {
  std::vector<float> x(static_cast<size_t>(samples));
  for (int64_t i = 0; i < samples; ++i) x[static_cast<size_t>(i)] = ((i * 7919) % 13 - 6) * 0.5f;
  for (int64_t p : MEATroughs(samples, spikes)) {
    x[static_cast<size_t>(p - 1)] -= 40.0f;
    x[static_cast<size_t>(p)] -= 80.0f;
    x[static_cast<size_t>(p + 1)] -= 40.0f;
    x[static_cast<size_t>(p + 2)] += 20.0f;
  }
  const std::string h =
      testfiles::OvnbHeader(1, samples, "0.001", name.empty() ? "" : "ChNames=" + name + ";\r\n");
  std::string data;
  data.reserve(static_cast<size_t>(samples) * 4);
  for (float f : x) testfiles::AppendF32(data, f);
  std::filesystem::create_directories(file.parent_path());
  testfiles::WriteFile(file, h + data);
  return file;
}

// ---- I-V --------------------------------------------------------------------------
// A current-clamp cell of three sweeps (support/abf_writer.h, MakeStepCell)
// of 1,600, 1,800 and 2,000 pA into 10 MOhm, firing 80, 90 and 100 spikes
// evenly over 0.3 s of its 0.4 s step, spike s of a sweep of n at
// 0.13 + s x 0.3 / n s: the last two hold more spikes than the 80 a sweep's
// detection holds.
inline StepCell FastFiringCell() {
  StepCell c;
  c.episodes = 3;
  c.first = 1'600;
  c.increment = 200;
  c.megaohms = 10;
  c.firingFrom = 20;
  c.paPerSpike = 20;
  return c;
}
inline double FastFiringSpikeStart(int sweep, int spike) {  // both from 1
  const int n = 80 + 10 * (sweep - 1);
  return 0.13 + (spike - 1) * (0.3 / n);
}

// `words` name where the detection stopped in sweeps 2 and 3 of
// FastFiringCell, in ms of their step: after the fall of each one's 80th
// spike, before its 81st (the step begins 0.1 s into each sweep of the file).
inline void ExpectFastFiringStops(const std::string& words) {
  double at2 = 0, at3 = 0;
  ASSERT_EQ(std::sscanf(words.c_str(),
                        "Spike detection stopped at the 80 spikes a sweep holds: sweep 2 at %lf ms "
                        "of its step, sweep 3 at %lf ms of its step. Spike counts and firing "
                        "measures of these sweeps cover them up to there.",
                        &at2, &at3),
            2)
      << words;
  EXPECT_GT(at2, (FastFiringSpikeStart(2, 80) - 0.1) * 1000);
  EXPECT_LT(at2, (FastFiringSpikeStart(2, 81) - 0.1) * 1000);
  EXPECT_GT(at3, (FastFiringSpikeStart(3, 80) - 0.1) * 1000);
  EXPECT_LT(at3, (FastFiringSpikeStart(3, 81) - 0.1) * 1000);
}

// ---- plate lists ------------------------------------------------------------------
// A one-well ovnd list (4 x 4 layout) of two electrodes: "11" fires every
// 10 ms from 5 ms on, 130,000 spikes (more than the 122,879 its analysis
// holds), "12" once a second from 0.5 s to 1,399.5 s. The recording lasts
// 1.005 times the last spike, 1,406.5 s.
inline constexpr int32_t kBusyElectrodeSpikes = 130'000;
inline double BusyElectrodeTime(int64_t k) {
  return 0.005 + 0.01 * k;
}

inline std::filesystem::path WriteBusyElectrodeList(const std::filesystem::path& file) {
  std::vector<float> busy, calm;
  for (int64_t k = 0; k < kBusyElectrodeSpikes; ++k)
    busy.push_back(static_cast<float>(BusyElectrodeTime(k)));
  for (int k = 0; k < 1'400; ++k) calm.push_back(static_cast<float>(0.5 + k));
  testfiles::WriteFile(file, testfiles::MakeOvnd("4x4", {{"11", busy}, {"12", calm}}));
  return file;
}

// A 48-well Axion spike list (times in s) whose electrode A1_11 fires every
// 10 ms from 5 ms on, 82,000 spikes (more than the 81,920 its list holds),
// and A1_12 once a second from 0.5 s to 1,199.5 s: the reader keeps A1_11's
// first 81,920 spikes; the recording lasts 1.005 times the last time of the
// file, 1,205.5 s.
inline constexpr int32_t kCrowdedListSpikes = 82'000;
inline std::filesystem::path WriteCrowdedAxionList(const std::filesystem::path& file) {
  std::vector<std::pair<double, const char*>> rows;
  for (int64_t k = 0; k < kCrowdedListSpikes; ++k) rows.push_back({BusyElectrodeTime(k), "A1_11"});
  for (int k = 0; k < 1'200; ++k) rows.push_back({0.5 + k, "A1_12"});
  std::sort(rows.begin(), rows.end());
  std::vector<testfiles::AxionRow> lines;
  lines.reserve(rows.size());
  for (const auto& [t, name] : rows) lines.push_back({testfiles::Fmt(t), name});
  testfiles::WriteFile(file, testfiles::MakeAxion("Recording Name", "48-well", lines, true));
  return file;
}

}  // namespace ovn::testing
