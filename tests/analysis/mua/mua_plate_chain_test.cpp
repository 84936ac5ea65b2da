// The SDF correlation of pairs side by side, and the plate chain: each well's chain on this thread
// while the previous well's spectra run on the workers gives, for every worker count, the bits of
// running the wells one after another with the spectra on this thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_matrices.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_spectra.h"
#include "mua_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

// What one well leaves in the stores: the chain's matrices and diagnosis,
// and (collected later) its spectra and their correlation.
struct WellResult {
  std::string diagnosis;
  std::vector<float> sdfCorr, latency, spectra, spectrumCorr;
  std::vector<int32_t> bursts, pairs;
  bool operator==(const WellResult&) const = default;
};

template <typename T, size_t N, size_t M>
std::vector<float> Flat(const T (&a)[N][M]) {
  return {&a[0][0], &a[0][0] + N * M};
}

class MUAPlateChainThreaded : public MUATest {
 protected:
  // Four wells of a 24-well plate (16 electrodes each), 120 s of Poisson
  // trains of 1 .. 8.5 Hz (seeds 500 + 16 x well + electrode); well 2 has
  // two silent electrodes.
  void Build() {
    Plate(24, 120);
    for (int w = 0; w < 4; ++w)
      for (int e = 0; e < 16; ++e)
        if (!(w == 2 && (e == 3 || e == 9)))
          Put(w, e, PoissonTrain(1.0 + 0.5 * e, 120, 500 + 16 * w + e));
    Show(kPlotMUACorrelation, kPlotMUABurstLatency);
  }
  static void TakeChain(WellResult& r, const std::string& diagnosis) {
    r.diagnosis = diagnosis;
    r.sdfCorr = Flat(mua.MUASDFCorr);
    r.latency = Flat(mua.MUABurstLatency);
    r.bursts.assign(mua.MUABurstCount, mua.MUABurstCount + kMaxElectrodes);
    r.pairs.assign(mua.MUACorrPairs, mua.MUACorrPairs + 4);
  }
  static void TakeSpectra(WellResult& r) {
    r.spectra = Flat(mua.MUASpectra);
    r.spectrumCorr = Flat(mua.MUASpectrumCorr);
    r.pairs.insert(r.pairs.end(), mua.MUACorrPairs + 4, mua.MUACorrPairs + 8);
  }
};

TEST_F(MUAPlateChainThreaded, PipelinedWellsEqualOneThreadBitForBit) {
  Build();
  const std::vector<int> wells = {0, 1, 2, 3};
  // One well after another, everything on this thread.
  std::vector<WellResult> want(4);
  for (int w : wells) {
    rec.CurrentWell = w;
    TakeChain(want[w], RunMUAAnalysisHeadless(0));
    bool sliding = true;
    const int32_t start = MUASDFBinOfTime(view.ZoomFirstTime);
    const int32_t end = MUASDFBinOfTime(view.ZoomLastTime);
    CalcMUASpectra(start, end, 0, 0, sliding);
    EXPECT_FALSE(sliding);
    CalcMUASpectrumCorrelation(start, end);
    TakeSpectra(want[w]);
  }
  ASSERT_GT(want[0].spectra[kMUASpectrumFreqs], 0);
  ASSERT_EQ(want[2].spectra[3 * (kMUASpectrumFreqs + 1) + kMUASpectrumFreqs], 0);
  ASSERT_GT(want[1].bursts[15], 0);

  for (int32_t W : {1, 3, 8}) {
    SCOPED_TRACE(W);
    ResetMUAStore();
    std::vector<WellResult> got(4);
    std::vector<int> order;
    MUAPlateChainOptions o;
    o.spectrumWorkers = W;
    o.coherence = true;
    o.wellDone = [&](int w, const std::string& d) {
      order.push_back(w);
      TakeChain(got[w], d);
    };
    o.spectraDone = [&](int w) {
      order.push_back(100 + w);
      TakeSpectra(got[w]);
    };
    RunMUAPlateChain(wells, o);
    EXPECT_EQ(workers.RunningWorkers, 0);
    // Well w + 1's chain runs before well w's spectra are collected.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 100, 2, 101, 3, 102, 103}));
    for (int w : wells) EXPECT_TRUE(got[w] == want[w]) << "well " << w;
  }
}

}  // namespace
}  // namespace ovn::testing

namespace ovn::testing {
namespace {

// The SDF correlation of one pair as it was computed one pair at a time:
// float sums bin after bin, a run of bins where both rows are 0 adding its
// terms t times at once.
float PairOneAtATime(const float* x, const float* y, int32_t n) {
  auto meanOf = [n](const float* v) {
    float s = 0;
    for (int32_t j = 0; j < n; ++j) s += v[j];
    return static_cast<float>(static_cast<double>(s) / n);
  };
  const float mi = meanOf(x), mk = meanOf(y);
  float sxx = 0, syy = 0, sxy = 0;
  int32_t j = 0;
  while (j < n) {
    if (x[j] == 0 && y[j] == 0) {
      int32_t t = 0;
      while (j < n && x[j] == 0 && y[j] == 0) ++t, ++j;
      const float dx = -mi, dy = -mk;
      sxx += static_cast<float>(t) * (dx * dx);
      syy += static_cast<float>(t) * (dy * dy);
      sxy += static_cast<float>(t) * (dx * dy);
      continue;
    }
    const float dx = x[j] - mi, dy = y[j] - mk;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
    ++j;
  }
  const double p = static_cast<double>(sxx) * syy;
  return p > 1 ? static_cast<float>(sxy / std::sqrt(p)) : 0.0f;
}

// Pairs summed side by side give the bits of one pair at a time, with runs
// of empty bins in some rows (trains silent for stretches, one electrode
// silent throughout, runs at the start and at the end of the window).
class MUACorrelation : public MUATest {};

TEST_F(MUACorrelation, PairsSideBySideEqualOnePairAtATime) {
  Plate(24, 120);
  for (int e = 0; e < 15; ++e) {
    std::vector<float> t = PoissonTrain(0.5 + 0.6 * e, 120, 900 + e);
    // Electrodes 2, 5, 8, ... fall silent from 30 to 70 s and after 110 s.
    if (e % 3 == 2) std::erase_if(t, [](float s) { return (s > 30 && s < 70) || s > 110; });
    Put(0, e, t);
  }
  Show(kPlotMUACorrelation);
  rec.CurrentWell = 0;
  RunMUAAnalysisHeadless(0);
  const int32_t first = MUASDFBinOfTime(view.ZoomFirstTime);
  const int32_t last = std::min(MUASDFBinOfTime(view.ZoomLastTime), spt.SDFBinCount - 1);
  const int E = MUAElectrodesInUse();
  ASSERT_EQ(E, 16);
  int silentRuns = 0;
  for (int i = 0; i < E; ++i) {
    const float* x = MUASlot(MUASDF, i) + first;
    for (int k = i + 1; k < E; ++k) {
      const float* y = MUASlot(MUASDF, k) + first;
      const float want = PairOneAtATime(x, y, last - first + 1);
      EXPECT_EQ(std::bit_cast<uint32_t>(mua.MUASDFCorr[i][k]), std::bit_cast<uint32_t>(want))
          << i << " " << k;
      EXPECT_EQ(mua.MUASDFCorr[k][i], mua.MUASDFCorr[i][k]);
    }
    silentRuns += x[0] == 0 || x[last - first] == 0;
  }
  EXPECT_GT(silentRuns, 1);
}

}  // namespace
}  // namespace ovn::testing
