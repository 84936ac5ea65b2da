// The SDF correlation of pairs side by side, and the plate chain: each well's chain on this thread
// while the previous well's spectra run on the workers gives, for every worker count, the bits of
// running the wells one after another with the spectra on this thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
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

// A window where no pair of electrodes correlates beyond +-0.1 sets the
// first electrode of each pair to -1 and leaves the second as it was, on this
// thread and on workers. Well 0: electrodes 0 and 1 fire the same train (the
// positive pair 0, 1); well 1: one electrode fires, the others are silent
// (every r is 0).
TEST_F(MUACorrelation, NoQualifyingPairKeepsTheSecondElectrode) {
  Plate(24, 60);
  const std::vector<float> t = PoissonTrain(4, 60, 31);
  Put(0, 0, t);
  Put(0, 1, t);
  for (int e = 2; e < 16; ++e) Put(0, e, PoissonTrain(1 + 0.25 * e, 60, 40 + e));
  Put(1, 5, PoissonTrain(3, 60, 77));
  Show(kPlotMUACorrelation);

  rec.CurrentWell = 1;
  const int32_t stale[8] = {6, 7, 8, 9, 6, 7, 8, 9};
  std::copy_n(stale, 8, mua.MUACorrPairs);
  RunMUAAnalysisHeadless(0);
  EXPECT_EQ(std::vector<int32_t>(mua.MUACorrPairs, mua.MUACorrPairs + 4),
            (std::vector<int32_t>{-1, 7, -1, 9}));
  const int32_t first = MUASDFBinOfTime(view.ZoomFirstTime);
  const int32_t last = std::min(MUASDFBinOfTime(view.ZoomLastTime), spt.SDFBinCount - 1);
  for (auto& row : mua.MUASpectra) std::fill(std::begin(row), std::end(row), 0.0f);
  CalcMUASpectrumCorrelation(first, last);  // every spectrum is 0
  EXPECT_EQ(std::vector<int32_t>(mua.MUACorrPairs + 4, mua.MUACorrPairs + 8),
            (std::vector<int32_t>{-1, 7, -1, 9}));

  // Well 0 then well 1 on the plate chain: after well 1 the second
  // electrodes are those well 0 left.
  auto run = [&] {
    std::copy_n(stale, 8, mua.MUACorrPairs);
    std::vector<std::vector<int32_t>> pairs;
    MUAPlateChainOptions o;
    o.spectrumWorkers = 2;
    o.wellDone = [&](int, const std::string&) {
      pairs.emplace_back(mua.MUACorrPairs, mua.MUACorrPairs + 4);
    };
    RunMUAPlateChain({0, 1}, o);
    EXPECT_EQ(workers.RunningWorkers, 0);
    return pairs;
  };
  SetGuiDispatcher(nullptr);
  const std::vector<std::vector<int32_t>> alone = run();
  SetGuiDispatcher(&dispatcher);
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_EQ(alone[0][0], 0);
  EXPECT_EQ(alone[0][1], 1);
  EXPECT_EQ(alone[1][0], -1);
  EXPECT_EQ(alone[1][1], 1);
  EXPECT_EQ(alone[1][2], -1);
  EXPECT_EQ(alone[1][3], alone[0][2] < 0 ? 9 : alone[0][3]);
  EXPECT_EQ(run(), alone);
}

// Plates where the workers' wells must leave every store as the wells run
// one after another on this thread: the result slots (cells the routines
// write and stale cells they leave), the window finders, the matrices, the
// histograms the GUI thread adds, the generation of the SDF and the spectra
// with their held sums.
struct PlateCase {
  const char* name;
  int wells;
  double duration;
  int inUse;           // ElectrodesInUse
  int sub;             // CurrentSubChannel
  int16_t box1, box2;  // plot codes shown
  int32_t algorithm;   // BAlgorithm
  std::vector<int> order;
  // Select bytes 1 on every third electrode, whose intervals then come from
  // another list than its bursts (those wells run on the GUI thread); else
  // on the electrodes with a sub-channel 1 list.
  bool mixedSelect = false;
  std::vector<TimeSection> ignored = {};  // s
};
void PrintTo(const PlateCase& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const PlateCase kPlateCases[] = {
    {"24 wells, histograms beside the matrices",
     24, 60, 16, 0, kPlotISIHist, kPlotMUACorrelation, 1, {3, 0, 2}},
    {"fewer electrodes, sub-channel 1, select bytes",
     24, 60, 10, 1, kPlotMUABurstLatency, kPlotSymbolHist, 2, {1, 4, 4, 0}},
    {"intervals of other lists than the bursts",
     24, 60, 10, 1, kPlotMUABurstLatency, kPlotMUACorrelation, 1, {2, 1, 0}, true},
    {"96 wells, interval-ratio bursts",
     96, 40, 8, 0, kPlotMUACorrelation, kPlotMUABurstLatency, 3, {7, 95, 2, 50, 11}},
    {"a window too short for the correlation",
     48, 0.15, 16, 0, kPlotMUACorrelation, kPlotMUABurstLatency, 1, {0, 1}},
    {"batches of consecutive wells on one worker (spectra summed together)",
     48, 20, 8, 0, kPlotMUACorrelation, kPlotMUABurstLatency, 1,
     {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
      40, 3}},
    {"ignored sections",
     24, 60, 16, 0, kPlotMUABurstLatency, kPlotSymbolHist, 1, {3, 0, 2}, false,
     {{10, 20}, {35, 35.5f}}},
};
// clang-format on

class MUAPlateChainStoresThreaded : public MUATest,
                                    public ::testing::WithParamInterface<PlateCase> {
 protected:
  void Build(const PlateCase& c) {
    Plate(c.wells, c.duration);
    rec.ElectrodesInUse = c.inUse;
    rec.CurrentSubChannel = c.sub;
    cfg.BAlgorithm = c.algorithm;
    view.IgnoredCount = static_cast<uint8_t>(c.ignored.size());
    std::copy(c.ignored.begin(), c.ignored.end(), view.IgnoredTimeSections + 1);
    const int per = MEAElectrodesPerWell(c.wells);
    for (int w : c.order) {
      for (int e = 0; e < per; ++e) {
        if (w % 3 == 1 && e == 2) continue;  // a silent electrode
        Put(w, e, PoissonTrain(1.0 + 0.5 * e, c.duration, 700 + 97 * w + e));
        if (e % 2 == 1) Put(w, e, PoissonTrain(3.0 + 0.25 * e, c.duration, 5000 + 97 * w + e), 1);
        if (c.mixedSelect ? e % 3 == 0 : e % 2 == 1) *SubChannelSelectRef(c.wells, w, e) = 1;
      }
    }
    Show(c.box1, c.box2);
  }
  // Stale cells that differ from anything the routines write.
  static void Stale() {
    for (int r = 0; r < kMUARegionCount; ++r)
      for (int e = 0; e < kMaxElectrodes; ++e) {
        std::fill_n(MUASlot(r, e), kCells, -7.5f);
        std::fill_n(MUASlot(r, e) + kMUAMinCell, 2, -6.5f);
      }
    ResetMUAStore();
    for (auto& row : mua.MUASDFCorr) std::fill_n(row, kMaxElectrodes, 0.25f);
    std::fill_n(mua.MUACorrPairs, 8, 5);
    spt.SDFBinCount = -3;
  }
  static constexpr int32_t kCells = 4'096;  // the trains and SDFs here use fewer cells
  // FNV-1a over 32-bit words (every block here is whole words).
  static uint64_t Mix(uint64_t h, const void* p, size_t bytes) {
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
      uint32_t w;
      std::memcpy(&w, static_cast<const char*>(p) + i, 4);
      h = (h ^ w) * 1099511628211ull;
    }
    return h;
  }
  static std::vector<uint64_t> ChainStores(const std::string& diagnosis) {
    std::vector<uint64_t> v;
    for (int r = 0; r < kMUARegionCount; ++r) {
      for (int e = 0; e < 16; ++e) {  // the electrodes of a well here
        const float* s = MUASlot(r, e);
        uint64_t h = Mix(14695981039346656037ull, s, kCells * sizeof(float));
        v.push_back(Mix(h, s + kMUAMinCell, 2 * sizeof(float)));
      }
    }
    v.push_back(std::hash<std::string>{}(diagnosis));
    v.push_back(static_cast<uint64_t>(spt.SDFBinCount));
    v.push_back(mua.SDFGeneration);
    for (const auto* a :
         {mua.MUABurstCount, mua.MUAFullFirstSpike, mua.MUAFullLastSpike, mua.MUAZoomFirstSpike,
          mua.MUAZoomLastSpike, mua.MUAZoomFirstBurst, mua.MUAZoomLastBurst})
      v.push_back(Mix(0, a, kMaxElectrodes * sizeof(int32_t)));
    v.push_back(Mix(0, mua.MUASDFCorr, sizeof mua.MUASDFCorr));
    v.push_back(Mix(0, mua.MUABurstLatency, sizeof mua.MUABurstLatency));
    v.push_back(Mix(0, mua.MUABurstLatencySD, sizeof mua.MUABurstLatencySD));
    v.push_back(Mix(0, mua.MUACorrPairs, 4 * sizeof(int32_t)));
    v.push_back(Mix(0, mua.MUAEntropy, sizeof mua.MUAEntropy));
    return v;
  }
  static std::vector<uint64_t> SpectrumStores() {
    std::vector<uint64_t> v;
    v.push_back(Mix(0, mua.MUASpectra, sizeof mua.MUASpectra));
    v.push_back(Mix(0, mua.MUASpectraRe, sizeof mua.MUASpectraRe));
    v.push_back(Mix(0, mua.MUASpectraIm, sizeof mua.MUASpectraIm));
    v.push_back(Mix(0, mua.MUASpectrumCorr, sizeof mua.MUASpectrumCorr));
    v.push_back(Mix(0, mua.MUACorrPairs + 4, 4 * sizeof(int32_t)));
    for (const MUAStore::HeldSums& h : mua.SumsOf) {
      v.push_back(h.valid + 2 * static_cast<uint64_t>(h.generation));
      v.push_back(Mix(0, &h.start, sizeof h.start) ^ Mix(1, &h.end, sizeof h.end));
      v.push_back(Mix(Mix(Mix(0, &h.width, 4), &h.dt, 4), &h.mean, 4));
    }
    v.push_back(Mix(Mix(0, &mua.SpectrumMaxFreq, 4), &mua.SpectrumFreqStep, 4));
    return v;
  }
  // Position i of the order: the stores after its chain and after its spectra.
  struct Run {
    std::vector<std::vector<uint64_t>> chain, spectra;
  };
  static Run RunPlate(const PlateCase& c, int32_t W) {
    Stale();
    Run r;
    MUAPlateChainOptions o;
    o.spectrumWorkers = W;
    o.coherence = true;
    o.wellDone = [&](int, const std::string& d) { r.chain.push_back(ChainStores(d)); };
    o.spectraDone = [&](int) { r.spectra.push_back(SpectrumStores()); };
    RunMUAPlateChain(c.order, o);
    EXPECT_EQ(workers.RunningWorkers, 0);
    return r;
  }
};

TEST_P(MUAPlateChainStoresThreaded, WorkerWellsLeaveTheStoresOfOneThread) {
  const PlateCase& c = GetParam();
  Build(c);
  // Everything on this thread: without a dispatcher the chain and the
  // spectra of each well run one after another.
  SetGuiDispatcher(nullptr);
  const Run want = RunPlate(c, 4);
  SetGuiDispatcher(&dispatcher);
  ASSERT_EQ(want.chain.size(), c.order.size());
  ASSERT_EQ(want.spectra.size(), c.order.size());
  for (int32_t W : {1, 2, 8}) {
    SCOPED_TRACE(W);
    const Run got = RunPlate(c, W);
    ASSERT_EQ(got.chain.size(), c.order.size());
    ASSERT_EQ(got.spectra.size(), c.order.size());
    for (size_t i = 0; i < c.order.size(); ++i) {
      EXPECT_EQ(got.chain[i], want.chain[i]) << "chain of position " << i;
      EXPECT_EQ(got.spectra[i], want.spectra[i]) << "spectra of position " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Plates, MUAPlateChainStoresThreaded, ::testing::ValuesIn(kPlateCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// An electrode whose select byte chooses sub-channel 1 while the bursts are
// those of sub-channel 0: the intervals come from the selected list, the
// number of spikes searched and the spike times of the burst parameters from
// the sub-channel 0 list. Sub-channel 0 of electrode 4 of well 3 has six
// spikes a second apart (no short interval); the selected list has ten spikes
// with intervals 0.2, 0.2, 3.6, 2, 2, 0.1, 0.1, 0.1, 2.7. Over the first five
// of them there is one burst, spikes 0 .. 2; the selected list's own count
// would add spikes 5 .. 8 and the sub-channel 0 intervals would give none.
// The same holds on this thread and on 1, 2 and 8 workers.
class MUABurstListsThreaded : public MUATest {};

TEST_F(MUABurstListsThreaded, BurstsSearchTheSelectedIntervalsOverTheCurrentCount) {
  Plate(24, 20);
  rec.CurrentSubChannel = 0;
  cfg.BAlgorithm = 1;
  cfg.MaxIntraB = 0.5f;
  cfg.MinSpInB = 2;
  for (int w : {2, 3}) {
    for (int e = 0; e < 16; ++e) {
      if (w == 3 && e == 4) continue;
      Put(w, e, PoissonTrain(1.0 + 0.25 * e, 20, 300 + 16 * w + e));
    }
  }
  Put(3, 4, {1, 2, 3, 4, 5, 6});
  Put(3, 4, {1.0f, 1.2f, 1.4f, 5.0f, 7.0f, 9.0f, 9.1f, 9.2f, 9.3f, 12.0f}, 1);
  *SubChannelSelectRef(24, 3, 4) = 1;
  Show(kPlotMUABurstLatency, kPlotMUACorrelation);

  auto expectOneBurst = [] {
    ASSERT_EQ(mua.MUABurstCount[4], 1);
    EXPECT_EQ(MUASlot(MUABurstStart, 4)[0], 0.0f);
    EXPECT_EQ(MUASlot(MUABurstEnd, 4)[0], 2.0f);
    EXPECT_EQ(MUASlot(MUABurstSpikes, 4)[0], 3.0f);
    EXPECT_EQ(MUASlot(MUABurstSpikes, 4)[kMUAMaxCell], 3.0f);
    const float* flag = MUASlot(MUASpikeBurstFlag, 4);
    EXPECT_EQ(std::vector<float>(flag, flag + 10),
              (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    // Duration and rate from the sub-channel 0 spikes 0 .. 2 (1 s and 3 s).
    EXPECT_EQ(MUASlot(MUABurstDuration, 4)[0], 2.0f);
    EXPECT_EQ(MUASlot(MUABurstRate, 4)[0], 1.5f);
  };
  rec.CurrentWell = 3;
  RunMUAAnalysisHeadless(0);
  expectOneBurst();
  const int32_t want = mua.MUABurstCount[5];
  EXPECT_GT(want, 0);

  for (int32_t W : {1, 2, 8}) {
    SCOPED_TRACE(W);
    ResetMUAStore();  // the select bytes too
    *SubChannelSelectRef(24, 3, 4) = 1;
    std::vector<int32_t> counts;
    MUAPlateChainOptions o;
    o.spectrumWorkers = W;
    o.wellDone = [&](int w, const std::string&) {
      if (w == 3) {
        expectOneBurst();
        counts.push_back(mua.MUABurstCount[5]);
      }
    };
    RunMUAPlateChain({2, 3}, o);
    EXPECT_EQ(workers.RunningWorkers, 0);
    EXPECT_EQ(counts, std::vector<int32_t>{want});
  }
}

}  // namespace
}  // namespace ovn::testing
