#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/mea/mea_chain.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"
#include "support/spike_file_builders.h"
#include "support/spike_state.h"
#include "support/test_work.h"

namespace ovn::testing {
namespace {

namespace fs = std::filesystem;

// One synthetic electrode: Gaussian noise of `sd` µV around `baseline`, and
// downward spikes (trough `depth` µV below the baseline, 0.1 ms wide, a
// small rebound after) at known sample positions.
struct Electrode {
  float sd, baseline, depth;
  std::vector<int32_t> spikes;
  std::vector<float> samples;
};

constexpr double kDt = 0.00004;        // 25 kHz
constexpr int32_t kSamples = 500'000;  // 20 s

Electrode MakeElectrode(float sd, float baseline, float depth, double rate, uint32_t seed) {
  Electrode el{sd, baseline, depth, {}, {}};
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, sd);
  std::exponential_distribution<double> gap(rate);
  el.samples.resize(kSamples);
  // Band-limited noise, as an amplifier's filter leaves it: first-order
  // low-pass of white noise, scaled to S.D. `sd`.
  const double a = 0.7, g = std::sqrt(1 - a * a);
  double y = noise(rng);
  for (auto& x : el.samples) {
    y = a * y + g * noise(rng);
    x = static_cast<float>(baseline + y);
  }
  double t = 0.01;
  while (true) {
    t += 0.004 + gap(rng);  // at least 4 ms apart
    const int32_t p = static_cast<int32_t>(t / kDt);
    if (p >= kSamples - 100) break;
    el.spikes.push_back(p);
    for (int k = -12; k <= 40; ++k) {
      const double s = k * kDt;
      const double trough = -depth * std::exp(-0.5 * (s / 0.0001) * (s / 0.0001));
      const double rebound =
          k > 3 ? 0.25 * depth * std::exp(-(s - 0.0004) * (s - 0.0004) / 2.0e-7) : 0;
      el.samples[p + k] += static_cast<float>(trough + rebound);
    }
  }
  return el;
}

fs::path WriteOvnbFile(const std::string& name, const std::vector<Electrode>& els) {
  std::string h =
      "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nNumChannels=" + std::to_string(els.size()) +
      "\r\nNumEls=" + std::to_string(els.size()) +
      "\r\nNumWells=1\r\nNumSamples=" + std::to_string(kSamples) + "\r\nADCDt=0.00004\r\n**\r\n";
  h.resize(1024, '\0');
  std::string data;
  data.reserve(els.size() * kSamples * 4);
  for (const Electrode& e : els)
    for (float x : e.samples) testfiles::AppendF32(data, x);
  const fs::path p = fs::path(OVN_TEST_WORK) / "mea" / name;
  testfiles::WriteFile(p, h + data);
  return p;
}

class MEA : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool reserved = ReserveSampleStore();
    ASSERT_TRUE(reserved);
    FreshSpikeStores();
    ResetMEAStore();
    ovnb = OvnbState{};
    cfg.CurrentTask = 5;
    cfg.LoadSettings = 1;
  }
  static void Open(const fs::path& p) {
    ASSERT_TRUE(ReadOvnbHeader(p).ok);
    ClearMEAThresholds();
  }
  // Matches detected spikes to the known ones within 1 ms.
  static void Score(const Electrode& el, double& recall, double& precision) {
    const int32_t tol = static_cast<int32_t>(0.001 / kDt);
    size_t i = 0, hits = 0;
    const int32_t n = ev.SpikeCount;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t p = ev.EventPeakPos[c];
      while (i < el.spikes.size() && el.spikes[i] < p - tol) ++i;
      if (i < el.spikes.size() && std::abs(el.spikes[i] - p) <= tol) ++hits, ++i;
    }
    recall = static_cast<double>(hits) / el.spikes.size();
    precision = n > 0 ? static_cast<double>(hits) / n : 0;
  }
};

// Known spikes and noise per electrode, written as an ovnb file and read
// back through the reader: the noise S.D. is found within 5 %, the threshold
// is -5 S.D. rounded to 0.01 µV, and both detectors find at least 95 % of
// the spikes within 1 ms with at least 95 % of their spikes true.
TEST_F(MEA, DetectionRecallPrecisionNoiseAndThreshold) {
  const std::vector<Electrode> els = {MakeElectrode(4, 10, 60, 5, 11),
                                      MakeElectrode(6, -20, 80, 8, 12),
                                      MakeElectrode(8, 0, 110, 3, 13)};
  const fs::path p = WriteOvnbFile("known_spikes.ovnb", els);
  Open(p);
  for (uint8_t soft : {0, 1}) {
    cfg.SoftTh = soft;
    for (int e = 0; e < 3; ++e) {
      ovnb.SelElectrode = e;
      const std::string diagnosis = RunMEAAnalysisHeadless(p, 0);
      EXPECT_FALSE(diagnosis.empty());
      EXPECT_NEAR(mea.MEANoiseSD, els[e].sd, 0.05 * els[e].sd) << e;
      EXPECT_NEAR(mea.MEABaseline, els[e].baseline, 0.5) << e;
      const double expected =
          std::floor(0.5 - 100.0 * static_cast<float>(static_cast<double>(mea.MEANoiseSD) * 5)) /
          100;
      EXPECT_EQ(mea.MEAThreshold, static_cast<float>(expected)) << e;
      double recall, precision;
      Score(els[e], recall, precision);
      std::printf(
          "electrode %d %s: SD %.3f (true %.1f), threshold %.2f, recall %.3f, precision %.3f\n", e,
          soft ? "shape" : "plain", mea.MEANoiseSD, els[e].sd, mea.MEAThreshold, recall, precision);
      EXPECT_GE(recall, 0.95) << "electrode " << e << " soft " << int(soft);
      EXPECT_GE(precision, 0.95) << "electrode " << e << " soft " << int(soft);
      EXPECT_EQ(rec.RecordingDuration, static_cast<float>(kSamples * kDt));
      for (int32_t c = 1; soft && c < ev.SpikeCount; ++c)
        ASSERT_GE(ev.EventPeakPos[c] - ev.EventPeakPos[c - 1], 8);  // shape mode: 8 samples apart
      EXPECT_EQ(ev.MEASpikeCount, ev.SpikeCount);
    }
  }
  // The export walk visits every electrode of the file and no block beyond it.
  int visits = 0;
  EXPECT_EQ(WalkMEAElectrodes(p,
                              [&](int32_t w, int32_t e) {
                                EXPECT_EQ(w, 0);
                                EXPECT_GT(ev.SpikeCount, 0);
                                ++visits;
                              }),
            3);
  EXPECT_EQ(visits, 3);
}

// A stored threshold no longer skips the baseline estimate: the baseline is
// always the electrode's own, never the one of the electrode analysed before.
TEST_F(MEA, StoredThresholdKeepsOwnBaseline) {
  const std::vector<Electrode> els = {MakeElectrode(4, 60, 60, 5, 21),
                                      MakeElectrode(4, -60, 60, 5, 22)};
  const fs::path p = WriteOvnbFile("two_baselines.ovnb", els);
  Open(p);
  cfg.SoftTh = 0;
  ovnb.SelElectrode = 1;
  SetElectrodeThreshold(-25.0f);
  ovnb.SelElectrode = 0;
  RunMEAAnalysisHeadless(p, 0);
  EXPECT_NEAR(mea.MEABaseline, 60, 0.5);
  ovnb.SelElectrode = 1;
  RunMEAAnalysisHeadless(p, 0);
  EXPECT_EQ(mea.MEAThreshold, -25.0f);
  EXPECT_NEAR(mea.MEABaseline, -60, 0.5);
  double recall, precision;
  Score(els[1], recall, precision);
  EXPECT_GE(recall, 0.95);
  EXPECT_GE(precision, 0.95);
  // What the stale baseline did: the crossing level sits 95 µV above this
  // electrode's trace, which is never above it, so nothing is found.
  const int32_t own = ev.SpikeCount;
  mea.MEABaseline = 60;
  DetectMEASpikes(true);
  std::printf(
      "electrode 1, stored -25 uV: %d spikes with its own baseline, %d with the stale one\n", own,
      ev.SpikeCount);
  EXPECT_EQ(ev.SpikeCount, 0);
}

// Plain detection ends and stays inside the trace for any sampling interval
// (a dead time of 0 samples above 4 ms) and for crossings at both ends.
TEST_F(MEA, PlainDetectionAdvancesAndStaysInside) {
  const int32_t n = 64;
  float* x = TraceSlot(1, 0);
  for (int32_t i = 0; i < n; ++i) x[i] = (i % 2) ? -30.0f : 0.0f;  // a crossing at every odd sample
  x[n - 1] = -40.0f;
  rec.TraceLength = n;
  mea.MEAThreshold = -20;
  mea.MEABaseline = 0;
  for (double dt : {0.00004, 0.004, 0.005, 0.01, 1.0}) {
    rec.SampleInterval = dt;
    DetectMEASpikes(true);
    ASSERT_GT(ev.SpikeCount, 0) << dt;
    for (int32_t c = 0; c < ev.SpikeCount; ++c) {
      EXPECT_GE(ev.EventPeakPos[c], 0);
      EXPECT_LT(ev.EventPeakPos[c], n);
    }
    if (dt > 0.004) {
      EXPECT_EQ(ev.SpikeCount, n / 2) << dt;  // one sample of dead time
    }
    CalcSpikeAreaRatio();
    DetectMEASpikes(false);
    CalcSpikeAreaRatio();
  }
}

// Threshold table entries are addressed only inside the plate: a selection
// beyond the table neither writes nor reads another electrode's entry.
TEST_F(MEA, ThresholdIndicesCheckedAgainstPlate) {
  struct Case {
    int64_t wells;
    int32_t well, electrode;
    bool inside;
  };
  const Case cases[] = {{1, 0, 63, true},         {1, 0, 64, false},  {1, 0, -1, false},
                        {24, 23, 15, true},       {24, 24, 0, false}, {24, 0, 16, false},
                        {48, 47, 15, true},       {48, -1, 3, false}, {96, 0, 0, false},
                        {48, 0, 1'000'000, false}};
  for (const Case& c : cases) {
    ResetMEAStore();
    ovnb.WellNum = c.wells;
    ovnb.SelWell = c.well;
    ovnb.SelElectrode = c.electrode;
    SetElectrodeThreshold(-33.0f);
    float x = 7;
    GetElectrodeThreshold(x);
    EXPECT_EQ(x, c.inside ? -33.0f : 7.0f) << c.wells << " " << c.well << " " << c.electrode;
    int stored = 0;
    for (float v : mea.MEAThresholds1) stored += v != 0;
    for (auto& r : mea.MEAThresholds24)
      for (float v : r) stored += v != 0;
    for (auto& r : mea.MEAThresholds48)
      for (float v : r) stored += v != 0;
    EXPECT_EQ(stored, c.inside ? 1 : 0);
    ClearMEAThresholds();
    x = 7;
    GetElectrodeThreshold(x);
    EXPECT_EQ(x, c.inside ? 0.0f : 7.0f);
  }
}

// Thresholds rounded to 0.01 µV; a spike's area ratio from a trace of
// known areas.
TEST_F(MEA, ThresholdRoundingAndAreaRatio) {
  EXPECT_EQ(NoiseThresholdOf(4.0f, 5), -20.0f);
  EXPECT_EQ(NoiseThresholdOf(4.125f, 5),
            -20.62f);  // 20.625: the half towards the smaller magnitude
  EXPECT_EQ(NoiseThresholdOf(3.0f, 2), -6.0f);
  // Baseline 0; the spike at p is 5 samples of -10 (p - 2 .. p + 2), then 18
  // samples of +5: W = 15 samples, spike phase p - 3 .. p + 2 (A = -50),
  // after it samples p + 3 .. p + 49 (2 ms at 25 kHz, B = 90).
  float* x = TraceSlot(1, 0);
  const int32_t n = 400, p = 200;
  std::fill_n(x, n, 0.0f);
  for (int32_t i = p - 2; i <= p + 2; ++i) x[i] = -10;
  for (int32_t i = p + 3; i <= p + 20; ++i) x[i] = 5;
  rec.TraceLength = n;
  rec.SampleInterval = kDt;
  mea.MEAThreshold = -8;
  mea.MEABaseline = 0;
  ev.SpikeCount = 3;
  ev.EventPeakPos[0] = p;
  ev.EventPeakPos[1] = 1;      // at the start of the trace
  ev.EventPeakPos[2] = n - 1;  // at its end
  x[0] = x[1] = x[n - 1] = -3;
  CalcSpikeAreaRatio();
  EXPECT_FLOAT_EQ(mea.SpikeAreaRatio[0], 1.8f);
  EXPECT_EQ(mea.SpikeAreaRatio[1], 0.0f);  // B = 0
  EXPECT_EQ(mea.SpikeAreaRatio[2], 0.0f);
}

// The noise multiple is clamped into 2 .. 100 before use.
TEST_F(MEA, MultiplierClamped) {
  float* x = TraceSlot(1, 0);
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 3);
  rec.TraceLength = 100'000;
  rec.SampleInterval = kDt;
  for (int32_t i = 0; i < rec.TraceLength; ++i) x[i] = static_cast<float>(noise(rng));
  for (auto [set, used] : {std::pair{1.0f, 2.0f}, {150.0f, 100.0f}, {5.0f, 5.0f}}) {
    cfg.MEASDMultiplier = set;
    float base = 0, thr = 0;
    CalcNoiseThreshold(base, thr);
    EXPECT_EQ(cfg.MEASDMultiplier, used);
    EXPECT_EQ(thr, NoiseThresholdOf(mea.MEANoiseSD, used));
  }
}

}  // namespace
}  // namespace ovn::testing
