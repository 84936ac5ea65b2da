// The diagnosis lines of a spike train, byte for byte, and the
// burst-triggered SDF.
#include "analysis/spt/spt_diagnosis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/spt/spt_bursts.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_sdf.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/view_state.h"
#include "spt_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

const std::string kWarn = "\u25A0";
const std::string kNote = "\u25CB";

class DiagnosisTest : public SpTTest {};

// A train whose rate is rate(eighth) in each eighth of `duration` s.
std::vector<float> SteppedTrain(double duration, const double (&rate)[8]) {
  std::vector<float> t;
  double x = 0.01;
  while (x < duration) {
    t.push_back(static_cast<float>(x));
    x += 1 / rate[std::min(7, static_cast<int>(x / duration * 8))];
  }
  return t;
}

TEST_F(DiagnosisTest, FewSpikesAndBurstsGiveTwoWarnings) {
  ev.SpikeCount = 99;
  spt.BurstCount = 49;
  rec.RecordingDuration = 100;
  EXPECT_EQ(MakeSpTDiagnosis(), kWarn + " Number of spikes in recording: 99\r\n" + kWarn +
                                    " Number of bursts in recording: 49\r\n");
}

TEST_F(DiagnosisTest, FiringStability) {
  struct Case {
    const char* name;
    double rate[8];
    std::string line;  // the stability line, empty for none
  };
  const Case cases[] = {
      {"regular 10 Hz", {10, 10, 10, 10, 10, 10, 10, 10}, " The mean firing rate is very stable."},
      {"rate doubles halfway", {10, 10, 10, 10, 20, 20, 20, 20}, ""},
      {"alternating 10 and 12.5 Hz",
       {10, 12.5, 10, 12.5, 10, 12.5, 10, 12.5},
       " The mean firing rate is fairly stable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> t = SteppedTrain(100, c.rate);
    LoadTrain(t, 100);
    const std::string text = RunSpTAnalysisHeadless(0);
    const std::string head = kNote + " Number of spikes in recording: " + std::to_string(t.size()) +
                             "\r\n" + kWarn + " Number of bursts in recording: 0\r\n";
    EXPECT_EQ(text, c.line.empty() ? head : head + kNote + c.line + "\r\n");
  }
}

// The eighths divide the whole recording, ignored sections included: a
// regular 10 Hz train with 30 .. 45 s ignored (its spikes there left out) has
// no interval starting in the fourth eighth's first half (37.5 .. 43.75 s),
// so that segment fails the test and no stability line is written.
TEST_F(DiagnosisTest, FiringStabilityOverTheWholeRecording) {
  std::vector<float> t;
  for (float x : PeriodicTrain(10, 100, 0.05))
    if (x < 30 || x > 45) t.push_back(x);
  LoadTrain(t, 100);
  view.IgnoredCount = 1;
  view.IgnoredTimeSections[1] = {30.0f, 45.0f};
  const std::string text = RunSpTAnalysisHeadless(0);
  EXPECT_EQ(text.find("stable"), std::string::npos) << text;
  view.IgnoredCount = 0;
  LoadTrain(PeriodicTrain(10, 100, 0.05), 100);
  EXPECT_NE(RunSpTAnalysisHeadless(0).find(" The mean firing rate is very stable.\r\n"),
            std::string::npos);
}

TEST_F(DiagnosisTest, TwoHundredSpikesRunTheFiringTest) {
  // 199 spikes: no test; 200: the test runs.
  for (int n : {199, 200}) {
    LoadTrain(PeriodicTrain(2, n / 2.0, 0.25), n / 2.0);
    ASSERT_EQ(ev.SpikeCount, n);
    const std::string text = RunSpTAnalysisHeadless(0);
    EXPECT_EQ(text.find("very stable") != std::string::npos, n == 200) << text;
  }
}

TEST_F(DiagnosisTest, BurstCyclePeriodStability) {
  // Bursts of 4 spikes every 2 s for 160 s: 80 bursts with one cycle.
  std::vector<float> t;
  for (int b = 0; b < 80; ++b)
    for (int k = 0; k < 4; ++k) t.push_back(static_cast<float>(0.7 + 2.0 * b + 0.01 * k));
  LoadTrain(t, 160);
  cfg.MaxIntraB = 0.05f;
  const std::string text = RunSpTAnalysisHeadless(0);
  EXPECT_EQ(spt.BurstCount, 80);
  EXPECT_EQ(text, kNote + " Number of spikes in recording: 320\r\n" + kNote +
                      " Number of bursts in recording: 80\r\n" + kNote +
                      " The mean firing rate is very stable.\r\n" + kNote +
                      " The mean burst cycle period is very stable.\r\n");
}

class BurstSDFTest : public SpTTest {
 protected:
  // Identical bursts of 5 spikes 20 s apart from `first` s on.
  void Load(int bursts, double first, double duration) {
    std::vector<float> t;
    for (int b = 0; b < bursts; ++b)
      for (int k = 0; k < 5; ++k) t.push_back(static_cast<float>(first + 20.0 * b + 0.02 * k));
    LoadTrain(t, duration);
    cfg.MaxIntraB = 0.1f;
    RunSpTAnalysisHeadless(0);
  }
};

TEST_F(BurstSDFTest, MeanOfIdenticalBurstsHasNoSpread) {
  Load(6, 15, 130);
  ASSERT_EQ(spt.BurstCount, 6);
  CalcBurstTriggeredSDF(0, 130);
  EXPECT_EQ(spt.BurstSDFLength, 500);  // 10 s at 20 ms
  EXPECT_EQ(spt.BurstSDFUsed, 6);
  const float* c = spt.BurstTriggeredSDF;
  const int32_t start = spt.BurstSDFFirstBin[0];
  // Aligned 50 bins before the steepest rise of the first burst's SDF.
  float mx = 0;
  for (int k = 0; k < 500; ++k) {
    // Each burst ends where its SDF falls to about zero (that bin not added).
    const bool inside = start + k < spt.BurstSDFLastBin[0];
    ASSERT_NEAR(c[k], inside ? ev.SDFTrace[start + k] : 0.0f, 1e-4) << k;
    if (inside) {
      ASSERT_NEAR(c[kBurstSDFSDCells + k], 0, 1e-3) << k;
    }
    mx = std::max(mx, c[k]);
  }
  EXPECT_FLOAT_EQ(c[kBurstSDFMaxCell], mx);
  EXPECT_GT(mx, 5.0f);
  // The window is half open and may be given backwards.
  CalcBurstTriggeredSDF(75.0, 35.0);  // bursts at 35 and 55 s
  EXPECT_EQ(spt.BurstSDFUsed, 2);
}

// One burst in the window: the cells hold its SDF, and the maximum cell, by
// which the painter scales the plot, is its own, not the value an earlier
// computation (another window or recording) left there; with none it is 0.
TEST_F(BurstSDFTest, SingleBurstHasItsOwnMaximum) {
  Load(6, 15, 130);
  spt.BurstTriggeredSDF[kBurstSDFMaxCell] = 1000;
  CalcBurstTriggeredSDF(10, 25);
  ASSERT_EQ(spt.BurstSDFUsed, 1);
  const float* c = spt.BurstTriggeredSDF;
  const float mx = *std::max_element(c, c + spt.BurstSDFLength);
  EXPECT_GT(mx, 5.0f);
  EXPECT_EQ(c[kBurstSDFMaxCell], mx);
  // No burst in the window: zeros, and a maximum of 0.
  CalcBurstTriggeredSDF(0, 5);
  ASSERT_EQ(spt.BurstSDFUsed, 0);
  EXPECT_EQ(c[kBurstSDFMaxCell], 0.0f);
}

// Bursts near either end of the recording count the bins outside the SDF as
// 0: ten identical bursts from 0.5 s on, 20 s apart, in 180.9 s (9,045
// bins). The first burst's template starts before bin 0, the last one's SDF
// is still high at the end: all ten are averaged, and the cells where one
// of them lies outside hold 9/10 of the others' SDF.
TEST_F(BurstSDFTest, BinsOutsideTheSDFCountAsZero) {
  Load(10, 0.5, 180.9);
  ASSERT_EQ(spt.BurstCount, 10);
  ASSERT_EQ(spt.SDFBinCount, 9045);
  CalcBurstTriggeredSDF(0, 180.9);
  ASSERT_EQ(spt.BurstSDFUsed, 10);
  const int32_t first = spt.BurstSDFFirstBin[0], mid = spt.BurstSDFFirstBin[1];
  const int32_t last = spt.BurstSDFFirstBin[9];
  ASSERT_LT(first, 0);
  ASSERT_EQ(mid, first + 1000);
  ASSERT_EQ(last, first + 9000);
  EXPECT_EQ(spt.BurstSDFLastBin[9], 9045);  // ends at the edge, where the SDF "falls" to 0
  const float* c = spt.BurstTriggeredSDF;
  int checked = 0;
  for (int32_t k = 0; k < 500; ++k) {
    const int32_t m = mid + k;
    if (m >= spt.BurstSDFLastBin[1]) break;  // the middle bursts' SDF has fallen
    const bool out = first + k < 0 || last + k >= 9045;
    SCOPED_TRACE(k);
    ASSERT_NEAR(c[k], (out ? 0.9f : 1.0f) * ev.SDFTrace[m], 1e-4 + 1e-5 * ev.SDFTrace[m]);
    checked += out && ev.SDFTrace[m] > 0.01f;
  }
  EXPECT_GT(checked, 10);
}

// An ignored section leaves out no burst: every burst in the window is
// used, whether or not its template reads bins of the section.
TEST_F(BurstSDFTest, IgnoredSectionsLeaveEveryBurstIn) {
  Load(6, 15, 130);
  ASSERT_EQ(spt.BurstCount, 6);
  view.IgnoredCount = 1;
  for (auto [a, b] : {std::pair{30.0f, 34.5f}, {45.0f, 50.0f}}) {
    SCOPED_TRACE(a);
    view.IgnoredTimeSections[1] = {a, b};
    CalcBurstTriggeredSDF(0, 130);
    EXPECT_EQ(spt.BurstSDFUsed, 6);
  }
}

TEST_F(BurstSDFTest, ExtremeSettingsStayInsideTheCells) {
  Load(4, 15, 90);
  for (auto [width, dt] : {std::pair{100.0f, 1.0f}, {0.01f, 1000.0f}, {0.0f, 0.0f}}) {
    cfg.SDFWidth = width;
    cfg.SDFDt = dt;
    CalcSDF();
    CalcBurstTriggeredSDF(0, 90);
    EXPECT_LE(spt.BurstSDFLength, kBurstSDFMaxBins);
    EXPECT_TRUE(std::isfinite(spt.BurstTriggeredSDF[kBurstSDFMaxCell]));
  }
  spt.BurstCount = 0;
  CalcBurstTriggeredSDF(0, 90);
  EXPECT_EQ(spt.BurstSDFUsed, 0);
}

}  // namespace
}  // namespace ovn::testing
