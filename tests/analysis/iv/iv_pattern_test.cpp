// Firing pattern of the I-V task on trains with designed intervals.
#include "analysis/iv/iv_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/iv/iv_spikes.h"
#include "analysis/iv/iv_store.h"
#include "support/iv_synth.h"

namespace {

using namespace ovn;

constexpr double kPre = 0.05;
constexpr double kStep = 0.5;

// Spike times of sweep s from a first-spike latency and the intervals.
void SetTrain(int s, double latency, const std::vector<double>& isi) {
  double t = kPre + latency;
  int k = 1;
  iv.IVSpTime[s][k] = static_cast<float>(t);
  for (double d : isi) {
    t += d;
    iv.IVSpTime[s][++k] = static_cast<float>(t);
  }
  iv.IVSpCount[s] = static_cast<float>(k);
}

void NewStore(int sweeps) {
  ResetRecordingStore();
  ResetIVStore();
  rec.EpisodeCount = sweeps;
  rec.PreMargin = static_cast<float>(kPre);
  for (int s = 1; s <= sweeps; ++s) rec.StepDuration[s] = static_cast<float>(kStep);
}

std::vector<double> Geometric(double first, double q, int n) {
  std::vector<double> isi;
  for (int k = 0; k < n; ++k) isi.push_back(first / std::pow(q, k));
  return isi;
}

// Interval ratio q throughout (latency = q x first interval): every
// contrast is max(q, 1/q) - 1, the contrast change is 0, so the burstiness
// is half the span ratio; accommodation q and q^(n-2).
TEST(IVPattern, GeometricTrainsHaveClosedFormMeasures) {
  for (double q : {1.25, 1.0, 0.8}) {
    SCOPED_TRACE("q = " + std::to_string(q));
    NewStore(1);
    const int n = 7;
    const auto isi = Geometric(0.04, q, n - 1);
    SetTrain(1, 0.04 * q, isi);
    CalcIVISIParams();
    CalcIVAccommodation();
    double span = 0;
    for (double d : isi) span += d;
    const double c = std::max(q, 1 / q) - 1;
    for (int k = 1; k < n; ++k) {
      EXPECT_NEAR(iv.IVSpISI[1][k], isi[k - 1], 1e-6);
      EXPECT_NEAR(iv.IVSpISIContrast[1][k], c, 2e-5);
    }
    EXPECT_EQ(iv.IVSpISI[1][n], 0.0f);
    EXPECT_EQ(iv.IVSpISIContrast[1][n], 0.0f);
    EXPECT_NEAR(iv.IVBurstiness[1], 0.5 * kStep / span, 1e-4);
    EXPECT_NEAR(iv.IVAccomm[1], q, 1e-5);
    EXPECT_NEAR(iv.IVAccomm1[1], std::pow(q, n - 2), 1e-4);
    EXPECT_NEAR(iv.IVParams.ISICntrs, c, 2e-5);  // 0 for the regular train: not written
    EXPECT_NEAR(iv.IVParams.ISIBness, 0.5 * kStep / span, 1e-4);
    EXPECT_NEAR(iv.IVParams.ISIAcc, q, 1e-5);
    EXPECT_NEAR(iv.IVParams.ISIAcc1, std::pow(q, n - 2), 1e-4);
  }
}

// Alternating intervals a, b, a, b, ... with latency a: contrast 0 for the
// first spike and max(a/b, b/a) - 1 for all others, so the contrast change
// sums to one step.
TEST(IVPattern, AlternatingIntervalsBurstiness) {
  NewStore(1);
  const double a = 0.01, b = 0.04;
  std::vector<double> isi;
  for (int k = 0; k < 8; ++k) isi.push_back(k % 2 ? b : a);
  SetTrain(1, a, isi);
  CalcIVISIParams();
  CalcIVAccommodation();
  const int n = 9;
  const double c = b / a - 1;
  EXPECT_NEAR(iv.IVSpISIContrast[1][1], 0, 1e-5);
  for (int k = 2; k < n; ++k) EXPECT_NEAR(iv.IVSpISIContrast[1][k], c, 1e-4);
  const double span = 4 * (a + b);
  EXPECT_NEAR(iv.IVBurstiness[1], 0.5 * (kStep / span + c / (n - 2)), 1e-4);
  // Ratios a/b and b/a alternate over k = 1..7: four of a/b, three of b/a.
  EXPECT_NEAR(iv.IVAccomm[1], (4 * (a / b) + 3 * (b / a)) / (n - 2), 1e-4);
  EXPECT_NEAR(iv.IVAccomm1[1], a / b, 1e-5);
}

// A first spike timed at the step onset has a latency of 0: its ratio to
// the first interval is 0 and has no contrast (its inverse would make it
// infinite, and every mean with it). The other spikes keep theirs.
TEST(IVPattern, FirstSpikeAtTheOnsetHasNoContrast) {
  NewStore(2);
  SetTrain(1, 0.0, {0.02, 0.01});
  SetTrain(2, 0.02, {0.01});
  CalcIVISIParams();
  CalcIVAccommodation();
  EXPECT_EQ(iv.IVSpISIContrast[1][1], 0.0f);
  EXPECT_NEAR(iv.IVSpISIContrast[1][2], 1.0, 1e-4);  // 20 ms before, 10 ms after
  EXPECT_NEAR(iv.IVSpISIContrast[2][1], 1.0, 1e-4);
  EXPECT_TRUE(std::isfinite(iv.IVBurstiness[1]));
  EXPECT_NEAR(iv.IVParams.ISICntrs, 1.0, 1e-4);  // the two contrasts of 1
  EXPECT_TRUE(std::isfinite(iv.IVParams.ISIBness));
}

TEST(IVPattern, ShortTrainsAndMeansOverSweeps) {
  NewStore(4);
  SetTrain(1, 0.02, {});            // one spike
  SetTrain(2, 0.02, {0.01});        // two spikes
  SetTrain(3, 0.05, {0.05, 0.05});  // regular, latency = interval
  // sweep 4 does not spike
  iv.IVSpISI[1][1] = 9;  // stale values are cleared
  iv.IVSpISIContrast[1][1] = 9;
  iv.IVBurstiness[4] = 9;
  CalcIVISIParams();
  CalcIVAccommodation();
  EXPECT_EQ(iv.IVSpISI[1][1], 0.0f);
  EXPECT_EQ(iv.IVSpISIContrast[1][1], 0.0f);
  EXPECT_EQ(iv.IVBurstiness[1], 0.0f);
  EXPECT_NEAR(iv.IVSpISI[2][1], 0.01, 1e-6);
  EXPECT_NEAR(iv.IVSpISIContrast[2][1], 1.0, 1e-4);  // latency 20 ms vs interval 10 ms
  EXPECT_EQ(iv.IVSpISI[2][2], 0.0f);
  EXPECT_EQ(iv.IVBurstiness[2], 0.0f);
  EXPECT_EQ(iv.IVAccomm[2], 0.0f);
  EXPECT_EQ(iv.IVAccomm1[2], 0.0f);
  EXPECT_NEAR(iv.IVBurstiness[3], 0.5 * kStep / 0.1, 1e-4);
  EXPECT_EQ(iv.IVBurstiness[4], 0.0f);
  // Means: contrasts 1 (sweep 2), 0 and 0 (sweep 3); burstiness of sweep 3 only.
  EXPECT_NEAR(iv.IVParams.ISICntrs, 1.0 / 3, 1e-4);
  EXPECT_NEAR(iv.IVParams.ISIBness, 2.5, 1e-4);
  EXPECT_NEAR(iv.IVParams.ISIAcc, 1.0, 1e-5);
  EXPECT_NEAR(iv.IVParams.ISIAcc1, 1.0, 1e-5);

  NewStore(2);  // no spiking sweep at all
  CalcIVISIParams();
  CalcIVAccommodation();
  EXPECT_EQ(iv.IVParams.ISICntrs, 0.0f);
  EXPECT_EQ(iv.IVParams.ISIBness, 0.0f);
  EXPECT_EQ(iv.IVParams.ISIAcc, 0.0f);
  EXPECT_EQ(iv.IVParams.ISIAcc1, 0.0f);
}

// The whole way from sampled raised-cosine spikes at 20 kHz: an
// accelerating train with interval ratio 1.25 on the sample grid.
TEST(IVPattern, DetectedTrainGivesDesignedMeasures) {
  ovn::ivtest::Protocol p;
  p.dt = 5e-5;
  p.pre = kPre;
  p.step = kStep;
  ovn::ivtest::NewRecording(p);
  const std::vector<double> isi = {0.064, 0.0512, 0.04096, 0.032768};
  std::vector<double> snapped;
  for (double d : isi) snapped.push_back(std::round(d / p.dt) * p.dt);
  ovn::ivtest::SweepShape sh;
  double t0 = p.pre + std::round(0.08 / p.dt) * p.dt - 0.0004;  // upstroke 80 ms after onset
  sh.spikes.push_back({t0, 0.0016, 100});
  for (double d : snapped) {
    t0 += d;
    sh.spikes.push_back({t0, 0.0016, 100});
  }
  ovn::ivtest::WriteSweep(p, 1, sh);
  iv.IVIstep[1] = 100;
  DetectIVSpikes();
  ASSERT_EQ(iv.IVSpCount[1], 5.0f);
  CalcIVISIParams();
  CalcIVAccommodation();
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(iv.IVSpISI[1][k], snapped[k - 1], 1e-6);
  double sum = 0;
  for (int k = 1; k <= 3; ++k) sum += snapped[k - 1] / snapped[k];
  EXPECT_NEAR(iv.IVAccomm[1], sum / 3, 1e-4);
  EXPECT_NEAR(iv.IVAccomm1[1], snapped[0] / snapped[3], 1e-4);
  const double latency = std::round(0.08 / p.dt) * p.dt;
  EXPECT_NEAR(iv.IVSpISIContrast[1][1], std::max(latency / snapped[0], snapped[0] / latency) - 1,
              1e-4);
  EXPECT_NEAR(iv.IVSpLatency[1], latency * 1000, 1e-3);
}

}  // namespace
