#include "analysis/mua/mua_spectra.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_matrices.h"
#include "analysis/mua/mua_series.h"
#include "foundation/threads.h"
#include "mua_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class MUASpectraThreaded : public MUATest {
 protected:
  // A one-well plate of `E` electrodes over `duration` s, each a Poisson
  // train of its own rate (seeds 100 + e), the SDF and windows computed.
  void Build(int E, double duration) {
    Plate(1, duration);
    rec.ElectrodesInUse = E;
    for (int e = 0; e < E; ++e) Put(0, e, PoissonTrain(1.0 + 0.25 * e, duration, 100 + e));
    Show(0);
    RunMUAAnalysisHeadless(0);
  }
  struct Rows {
    std::vector<float> amp, re, im;
  };
  static Rows Take() {
    Rows r;
    const size_t n = sizeof(mua.MUASpectra) / sizeof(float);
    r.amp.assign(&mua.MUASpectra[0][0], &mua.MUASpectra[0][0] + n);
    r.re.assign(&mua.MUASpectraRe[0][0], &mua.MUASpectraRe[0][0] + n);
    r.im.assign(&mua.MUASpectraIm[0][0], &mua.MUASpectraIm[0][0] + n);
    return r;
  }
  static void ClearSpectra() {
    std::memset(mua.MUASpectra, 0, sizeof(mua.MUASpectra));
    std::memset(mua.MUASpectraRe, 0, sizeof(mua.MUASpectraRe));
    std::memset(mua.MUASpectraIm, 0, sizeof(mua.MUASpectraIm));
    for (auto& h : mua.SumsOf) h = {};
  }
  static void ExpectSame(const Rows& a, const Rows& b) {
    EXPECT_EQ(0, std::memcmp(a.amp.data(), b.amp.data(), a.amp.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a.re.data(), b.re.data(), a.re.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a.im.data(), b.im.data(), a.im.size() * sizeof(float)));
  }
};

// Worker counts from 1 to 16 (also more workers than electrodes, which
// leaves some with empty ranges), in full and sliding: the threaded spectra
// equal the one-thread spectra bit for bit.
TEST_F(MUASpectraThreaded, EqualOneThreadBitForBit) {
  Build(12, 300);  // 15,000 bins
  const int32_t start = 100, end = 5'000;
  for (int32_t W : {1, 3, 16}) {
    ClearSpectra();
    bool slid = true;
    CalcMUASpectra(start, end, 0, 0, slid);
    EXPECT_FALSE(slid);
    CalcMUASpectra(start + 300, end + 200, start, end, slid);
    EXPECT_TRUE(slid);
    const Rows one = Take();
    if (W == 1) {  // the slide agrees with the full sums of the new window
      ClearSpectra();
      CalcMUASpectra(start + 300, end + 200, 0, 0, slid);
      EXPECT_FALSE(slid);
      const Rows full = Take();
      for (size_t i = 0; i < full.amp.size(); ++i)
        ASSERT_NEAR(one.amp[i], full.amp[i], 1e-3 * (1 + full.amp[i])) << i;
    }

    ClearSpectra();
    ASSERT_TRUE(StartMUASpectraWorkers(W, start, end, 0, 0, false));
    EXPECT_EQ(workers.RunningWorkers, W);
    WaitForWorkers();
    ASSERT_TRUE(StartMUASpectraWorkers(W, start + 300, end + 200, start, end, false));
    WaitForWorkers();
    EXPECT_EQ(workers.RunningWorkers, 0);
    ExpectSame(one, Take());
  }
}

// Through the plot data: 32 electrodes x 10,000 bins is 320,000 units of
// work, 4 workers. The coherence (code 221) is computed after the last
// worker and equals the one computed on the calling thread.
TEST_F(MUASpectraThreaded, PlotDataCoherenceAfterLastWorker) {
  SetCPUCount(8);
  Build(32, 200);
  Show(kPlotSDFSpectrum, kPlotMUACoherence);
  CalcMUAPlotData(2);
  EXPECT_EQ(cfg.ThreadedSDFBusy, 1);
  EXPECT_EQ(workers.WorkerCount, 4);
  int doneCalls = 0;
  SetMUASpectraDoneHook([&] { ++doneCalls; });
  WaitForWorkers();
  SetMUASpectraDoneHook(nullptr);
  EXPECT_EQ(doneCalls, 1);
  const Rows threaded = Take();
  std::vector<float> corr(&mua.MUASpectrumCorr[0][0], &mua.MUASpectrumCorr[0][0] + 64 * 64);
  const std::vector<int32_t> pairs(mua.MUACorrPairs + 4, mua.MUACorrPairs + 8);

  ResetMUAStore();
  Build(32, 200);
  Show(kPlotSDFSpectrum, kPlotMUACoherence);
  SetGuiDispatcher(nullptr);  // no dispatcher: everything on this thread
  CalcMUAPlotData(2);
  EXPECT_EQ(cfg.ThreadedSDFBusy, 0);
  ExpectSame(threaded, Take());
  EXPECT_EQ(0, std::memcmp(corr.data(), &mua.MUASpectrumCorr[0][0], corr.size() * sizeof(float)));
  EXPECT_EQ(pairs, std::vector<int32_t>(mua.MUACorrPairs + 4, mua.MUACorrPairs + 8));
  EXPECT_GE(mua.MUACorrPairs[4], 0);
}

// A re-run while workers still run waits for them first: the stores it
// rewrites are never written under running workers, and the workers' rows
// land before the re-run changes the well.
TEST_F(MUASpectraThreaded, RerunWaitsForRunningWorkers) {
  SetCPUCount(8);
  Build(16, 200);
  Show(kPlotSDFSpectrum);
  CalcMUAPlotData(0);
  ASSERT_GE(workers.RunningWorkers, 1);
  cfg.SDFWidth = 2.0f;
  RunMUAAnalysisHeadless(2);  // starts new workers after the old ones are done
  WaitForWorkers();
  const Rows threaded = Take();
  SetGuiDispatcher(nullptr);
  bool slid;
  CalcMUASpectra(MUASDFBinOfTime(view.ZoomFirstTime), MUASDFBinOfTime(view.ZoomLastTime), 0, 0,
                 slid);
  ExpectSame(threaded, Take());
}

// Electrodes with fewer than 5 spikes get a cleared row, maximum included,
// instead of keeping the values of the previous well.
TEST_F(MUASpectraThreaded, FewSpikesClearTheWholeRow) {
  Plate(24, 60);
  rec.CurrentWell = 0;
  for (int e = 0; e < 16; ++e) Put(0, e, PoissonTrain(4, 60, 300 + e));
  rec.CurrentWell = 1;
  for (int e = 0; e < 16; ++e) Put(1, e, PoissonTrain(4, 60, 400 + e));
  Put(1, 6, {1.0f, 2.0f, 3.0f, 4.0f});
  Show(kPlotSDFSpectrum);
  rec.CurrentWell = 0;
  RunMUAAnalysisHeadless(0);
  ASSERT_GT(mua.MUASpectra[6][kMUASpectrumFreqs], 0);
  rec.CurrentWell = 1;
  RunMUAAnalysisHeadless(0);
  for (int i = 0; i <= kMUASpectrumFreqs; ++i) ASSERT_EQ(mua.MUASpectra[6][i], 0) << i;
  for (int i = 0; i < kMUASpectrumFreqs; ++i) ASSERT_EQ(mua.MUASpectraRe[6][i], 0) << i;
  EXPECT_GT(mua.MUASpectra[7][kMUASpectrumFreqs], 0);
}

}  // namespace
}  // namespace ovn::testing
