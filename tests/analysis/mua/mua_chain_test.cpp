#include "analysis/mua/mua_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/spt/spt_bursts.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_spectrum.h"
#include "mua_fixture.h"
#include "readers/formats/spike_list.h"
#include "ref/mua_ref.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class MUAChain : public MUATest {};

// The real 48-well list: counts and rates per electrode equal a numpy count
// of the file; the bursts of the 32 electrodes of the two busiest wells
// equal an independent implementation of the intraburst-limit rule.
TEST_F(MUAChain, RealPlateCountsRatesAndBursts) {
  const std::filesystem::path path =
      std::filesystem::path(OVN_DATA_DIR) / "plate1_DIV3_spike_list.csv";
  ASSERT_TRUE(ReadAxionCSV(path).ok);
  ASSERT_EQ(rec.PlateWells, 48);
  EXPECT_EQ(rec.RecordingDuration, ref::mua::kPlateDuration);
  // The reference lists only the electrodes with spikes: every other one holds none.
  int32_t counts[48 * 16] = {};
  float rates[48 * 16] = {};
  for (const ref::mua::PlateEntry& p : ref::mua::kPlateEntries) {
    counts[p.well * 16 + p.electrode] = p.count;
    rates[p.well * 16 + p.electrode] = p.rate;
  }
  for (int w = 0; w < 48; ++w) {
    for (int e = 0; e < 16; ++e) {
      const int32_t n = *MEASpikeCountRef(48, w, e, 0);
      ASSERT_EQ(n, counts[w * 16 + e]) << w << " " << e;
      EXPECT_EQ(static_cast<float>(n / static_cast<double>(rec.RecordingDuration)),
                rates[w * 16 + e]);
    }
  }
  for (int k = 0; k < 2; ++k) {
    rec.CurrentWell = ref::mua::kBurstWells[k];
    RunMUAAnalysisHeadless(0);
    for (int e = 0; e < 16; ++e) {
      const int32_t nb = mua.MUABurstCount[e];
      EXPECT_EQ(nb, ref::mua::kBurstCounts[k * 16 + e])
          << "well " << rec.CurrentWell << " el " << e;
      int32_t inBursts = 0;
      for (int32_t b = 0; b < nb; ++b)
        inBursts += static_cast<int32_t>(MUASlot(MUABurstSpikes, e)[b]);
      EXPECT_EQ(inBursts, ref::mua::kBurstSpikes[k * 16 + e]);
    }
  }
}

// An electrode whose list equals a single train gives the single-train
// chain's intervals, SDF, bursts and burst parameters bit for bit, and its
// spectrum equals the single-train table sums on the same 400-frequency grid.
TEST_F(MUAChain, ElectrodeEqualsSingleTrain) {
  const BurstyTrain train = MakeBurstyTrain(25, 2011);
  std::printf("seed 2011, %zu spikes\n", train.times.size());
  LoadTrain(train.times, train.duration);
  RunSpTAnalysisHeadless(0);
  Plate(24, train.duration);
  rec.CurrentWell = 5;
  Put(5, 9, train.times);
  Put(5, 2, PoissonTrain(3, train.duration, 7));
  Show(kPlotSDFSpectrum);
  dispatcher.processPending();
  SetGuiDispatcher(nullptr);  // the spectrum on this thread: compared below
  RunMUAAnalysisHeadless(0);
  const int32_t n = ev.SpikeCount;
  EXPECT_EQ(0, std::memcmp(MUASlot(MUAISI, 9), ev.ISISeries, sizeof(float) * (n - 1)));
  EXPECT_EQ(0, std::memcmp(MUASlot(MUAISIDiff, 9), ev.ISIDiffs, sizeof(float) * (n - 2)));
  ASSERT_GT(spt.SDFBinCount, 1000);
  EXPECT_EQ(0, std::memcmp(MUASlot(MUASDF, 9), ev.SDFTrace, sizeof(float) * spt.SDFBinCount));
  EXPECT_EQ(MUASlot(MUASDF, 9)[kMUAMaxCell], spt.SDFMax);
  ASSERT_EQ(mua.MUABurstCount[9], spt.BurstCount);
  ASSERT_EQ(spt.BurstCount, 25);
  for (int32_t b = 0; b < spt.BurstCount; ++b) {
    EXPECT_EQ(StoredIndex(MUASlot(MUABurstStart, 9)[b]), ev.BurstFirstSpike[b]);
    EXPECT_EQ(StoredIndex(MUASlot(MUABurstEnd, 9)[b]), ev.BurstLastSpike[b]);
    EXPECT_EQ(MUASlot(MUABurstDuration, 9)[b], ev.BurstDuration[b]);
    EXPECT_EQ(MUASlot(MUABurstRate, 9)[b], ev.BurstRate[b]);
    EXPECT_EQ(MUASlot(MUABurstSI, 9)[b], ev.BurstSI[b]);
    EXPECT_EQ(MUASlot(MUABurstCycle, 9)[b], ev.BurstCycle[b]);
  }
  SpectrumGrid grid;
  MakeSpectrumGrid(cfg.SDFWidth, cfg.SDFDt, grid, kMUASpectrumFreqs);
  float re[kSpectrumFreqs] = {}, im[kSpectrumFreqs] = {};
  const float mean = static_cast<float>(n / static_cast<double>(rec.RecordingDuration));
  SpectrumSums(grid, ev.SDFTrace, 0, MUASDFBinOfTime(view.ZoomLastTime), mean, +1, true, re, im);
  for (int i = 0; i < kMUASpectrumFreqs; ++i) {
    ASSERT_EQ(mua.MUASpectraRe[9][i], re[i]) << i;
    ASSERT_EQ(mua.MUASpectraIm[9][i], im[i]) << i;
  }
}

// A well of sixteen electrodes: four share network bursts (each joining a
// few ms after the burst's onset), twelve fire independently (Poisson, seed
// printed). The strongest SDF pairs are pairs of the four, and their burst
// onsets lie within 20 ms of each other on average.
TEST_F(MUAChain, NetworkBurstsGiveStrongestPairsAndShortLatency) {
  const uint32_t seed = 4242;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  const double duration = 120;
  std::vector<double> onsets;
  for (double t = 1.0; t < duration - 2; t += 2.0 + 3.0 * u(rng)) onsets.push_back(t);
  Plate(48, duration);
  rec.CurrentWell = 17;
  const int net[4] = {2, 5, 11, 14};
  for (int k = 0; k < 4; ++k) {
    std::vector<float> t;
    double last = 0;
    for (double o : onsets) {
      double x = o + 0.002 * k + 0.004 * u(rng);  // joins within a few ms
      for (int s = 0; s < 8; ++s, x += 0.008 + 0.004 * u(rng)) t.push_back(static_cast<float>(x));
      last = x;
      // a sparse background spike in the pause
      const double y = last + 0.8 + 0.5 * u(rng);
      if (y < o + 1.9) t.push_back(static_cast<float>(y));
    }
    Put(17, net[k], t);
  }
  std::set<int> inNet(net, net + 4);
  for (int e = 0; e < 16; ++e)
    if (!inNet.count(e)) Put(17, e, PoissonTrain(2.5, duration, seed + e));
  Show(kPlotMUACorrelation, kPlotMUABurstLatency);
  const std::string diagnosis = RunMUAAnalysisHeadless(0);
  ASSERT_GE(mua.MUACorrPairs[0], 0);
  EXPECT_TRUE(inNet.count(mua.MUACorrPairs[0]) && inNet.count(mua.MUACorrPairs[1]));
  float weakestNet = 1, strongestOther = -1;
  for (int i = 0; i < 16; ++i) {
    for (int k = i + 1; k < 16; ++k) {
      const float r = mua.MUASDFCorr[i][k];
      if (inNet.count(i) && inNet.count(k))
        weakestNet = std::min(weakestNet, r);
      else
        strongestOther = std::max(strongestOther, r);
    }
  }
  EXPECT_GT(weakestNet, strongestOther);
  for (int i : net) {
    EXPECT_EQ(mua.MUASDFCorr[i][i], 1.0f);
    for (int k : net) {
      if (i == k) continue;
      EXPECT_NE(mua.MUABurstLatency[i][k], 0.0f) << i << " " << k;
      EXPECT_LT(std::fabs(mua.MUABurstLatency[i][k]), 0.020f) << i << " " << k;
      EXPECT_FLOAT_EQ(mua.MUABurstLatency[i][k], -mua.MUABurstLatency[k][i]);
    }
  }
  EXPECT_NE(diagnosis.find(" Number of active electrodes: 16\r\n"), std::string::npos);
}

// Bursts every 2.5 s: the amplitude spectrum of the SDF peaks at 0.4 Hz,
// frequency 78 of the grid 0.01 + i x 0.005 Hz (SDFWidth 1 s).
TEST_F(MUAChain, PeriodicBurstsPeakAtTheirRate) {
  Plate(24, 100);
  rec.CurrentWell = 4;
  std::vector<float> t;
  for (double o = 1.0; o < 99; o += 2.5)
    for (int s = 0; s < 6; ++s) t.push_back(static_cast<float>(o + 0.01 * s));
  Put(4, 3, t);
  Show(kPlotSDFSpectrum);
  SetGuiDispatcher(nullptr);
  RunMUAAnalysisHeadless(0);
  const float* row = mua.MUASpectra[3];
  const int peak = static_cast<int>(std::max_element(row, row + kMUASpectrumFreqs) - row);
  EXPECT_EQ(peak, 78);
  EXPECT_EQ(row[kMUASpectrumFreqs], row[peak]);
  EXPECT_FLOAT_EQ(mua.SpectrumFreqStep, 0.005f);
  EXPECT_NEAR(peak * mua.SpectrumFreqStep + mua.SpectrumMinFreq, 0.4, 1e-6);
}

// The three diagnosis lines at their limits.
TEST_F(MUAChain, DiagnosisLimits) {
  struct Case {
    int spikesOnFirst, active;  // spikes of electrodes 0 and 15, electrodes with 6 spikes
    double duration;
    const char* text;
  };
  const Case cases[] = {
      {99 - 7 * 6, 7, 100.0,
       "\u25A0 Number of spikes in well: 99\r\n\u25CB Number of active electrodes: 8\r\n"
       "\u25CB Number of samples in SDF: 5000\r\n"},
      {100 - 6 * 6, 6, 99.9,
       "\u25CB Number of spikes in well: 100\r\n\u25A0 Number of active electrodes: 7\r\n"
       "\u25A0 Number of samples in SDF: 4995\r\n"},
  };
  const auto spikes = [](int n) {
    std::vector<float> t;
    for (int i = 0; i < n; ++i) t.push_back(0.5f * static_cast<float>(i + 1));
    return t;
  };
  for (const Case& c : cases) {
    Plate(24, c.duration);
    rec.CurrentWell = 3;
    for (int e = 1; e <= c.active; ++e) Put(3, e, spikes(6));
    Put(3, 15, spikes(5));  // exactly 5 spikes: counted, but not active
    Put(3, 0, spikes(c.spikesOnFirst - 5));
    EXPECT_EQ(RunMUAAnalysisHeadless(0), c.text);
  }
}

}  // namespace
}  // namespace ovn::testing
