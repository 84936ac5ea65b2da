// Multi-unit and MEA throughput.
//
// Plate chain: a 48-well plate of 600 s, every electrode a Poisson train of
// 2..9.5 Hz (about 2.2 million spikes), through the multi-unit chain well by
// well (intervals, SDF of 30,000 bins, bursts, window finders, SDF
// correlation and burst latency) with the 400-frequency spectra of the whole
// recording (400 x 30,000 x 16 per well), on 1 to 8 workers as
// RunMUAPlateChain runs them: each worker takes whole wells, this thread
// stores them in well order. Throughput in wells per second; compare
// workers:8 with workers:1 (workers:0 is the chain without the spectra, all
// on this thread). The CPU column is the whole process's CPU time: against
// the wall time it shows how many cores the run got; the counter gui_cpu_s
// is this thread's CPU time (storing the wells in order). The counter
// "identical" is 1 when every well's matrices and spectra have the bits of
// the first run with spectra.
//
// Plate spectra (BM_PlateSpectra): the 400-frequency spectra alone, 48
// wells x 16 electrodes over the whole 30,000 bins, by the routine the
// spectrum workers run (SpectrumSumsOfTrains, the table sums, then the
// amplitudes), the wells split over 1 or 6 threads; shared:1 sums each
// thread's wells in one call (their windows agree, so they share the table
// entries), shared:0 a well's electrodes at a time, as the plate chain's
// workers take them when each gets fewer than eight wells (with more they
// sum batches of up to four wells in one call). The results are the same bits. The SDFs come from
// the chain, run once per well beforehand. Throughput in spectra per second. Run with
// --plate_dump=FILE, this program writes those SDFs less each electrode's mean rate (the sums'
// input) and the grid, and the amplitudes into FILE.amp, for bench/compare_fft.sh, and exits.
//
// MEA detection: one electrode of 60 s at 25 kHz (band-limited noise of
// 5 µV S.D. and downward spikes at 8 Hz), noise threshold, plain and shape
// detection and the area ratios. Throughput in samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/mea/mea_detect.h"
#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_spectrum.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "support/spike_train_synth.h"

using namespace ovn;

namespace {

QueueDispatcher dispatcher;

// The blocks reserved and the shared state fresh, for the first build of a
// process.
void FreshStores() {
  ReserveSampleStore();
  InitShared();
  ResetRecordingStore();
}

void MakePlate() {
  FreshStores();
  rec.PlateWells = 48;
  rec.ElectrodesInUse = 16;
  rec.RecordingDuration = 600;
  for (int w = 0; w < 48; ++w) {
    for (int e = 0; e < 16; ++e) {
      const std::vector<float> t = testing::PoissonTrain(2.0 + 0.5 * e, 600, 1000 + w * 16 + e);
      const int32_t n = std::min<int32_t>(static_cast<int32_t>(t.size()), kMEASpikesPerSub48);
      std::copy_n(t.begin(), n, rec.TraceStore + MEASpikeIndex(48, w, e, 0, 0));
      *MEASpikeCountRef(48, w, e, 0) = n;
    }
  }
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// FNV-1a over the bits of a block of floats.
uint64_t Mix(uint64_t h, const void* p, size_t bytes) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

void BM_PlateChain(benchmark::State& state) {
  static const bool built = (MakePlate(), true);
  benchmark::DoNotOptimize(built);
  SetGuiDispatcher(&dispatcher);
  SetPlotCode(3, 1, kPlotMUACorrelation);
  SetPlotCode(3, 2, kPlotMUABurstLatency);
  const int32_t W = static_cast<int32_t>(state.range(0));
  std::vector<int> wells(48);
  for (int w = 0; w < 48; ++w) wells[w] = w;
  // Every well's matrices (SDF correlation, burst latency) and spectra, in
  // well order: equal for every worker count that computes spectra.
  static uint64_t reference = 0;
  uint64_t hash = 14695981039346656037ull;
  double guiCpu = 0;
  for (auto _ : state) {
    hash = 14695981039346656037ull;
    MUAPlateChainOptions o;
    o.spectrumWorkers = W;
    o.wellDone = [&](int, const std::string&) {
      hash = Mix(hash, mua.MUASDFCorr, sizeof mua.MUASDFCorr);
      hash = Mix(hash, mua.MUABurstLatency, sizeof mua.MUABurstLatency);
    };
    o.spectraDone = [&](int) { hash = Mix(hash, mua.MUASpectra, sizeof mua.MUASpectra); };
    const double gui0 = ThreadCpuSeconds();
    RunMUAPlateChain(wells, o);
    guiCpu += ThreadCpuSeconds() - gui0;
    benchmark::DoNotOptimize(mua.MUASpectra[0][kMUASpectrumFreqs]);
  }
  // The CPU time of this (the GUI) thread: the part no worker can take.
  state.counters["gui_cpu_s"] = guiCpu / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * 48);
  state.counters["bins"] = spt.SDFBinCount;
  if (W > 0) {
    if (reference == 0) reference = hash;
    state.counters["identical"] = hash == reference;
    state.counters["hash"] =
        static_cast<double>(hash & 0xffffffffu);  // compare with OVN_SIMD=baseline
  }
  SetGuiDispatcher(nullptr);
}
BENCHMARK(BM_PlateChain)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The SDFs of every electrode of every well (the sums' input: each
// bin less the electrode's mean rate, rounded to float32), bins of 20 ms.
struct PlateSDFs {
  int32_t bins = 0;
  std::vector<float> x;  // well w, electrode e, bin j at ((w x 16) + e) x bins + j
  SpectrumGrid grid;
};

const PlateSDFs& PlateSDFsOnce() {
  static PlateSDFs p;
  if (!p.x.empty()) return p;
  MakePlate();
  SetPlotCode(3, 1, kPlotMUACorrelation);
  SetPlotCode(3, 2, kPlotMUABurstLatency);
  MakeSpectrumGrid(SpTSettingsInRange(cfg).SDFWidth, SpTSettingsInRange(cfg).SDFDt, p.grid,
                   kMUASpectrumFreqs);
  for (int w = 0; w < 48; ++w) {
    rec.CurrentWell = w;
    RunMUAAnalysisHeadless(0);
    if (p.x.empty()) {
      p.bins = spt.SDFBinCount;
      p.x.resize(static_cast<size_t>(48) * 16 * p.bins);
    }
    for (int e = 0; e < 16; ++e) {
      const float mean = static_cast<float>(*MEASpikeCountRef(48, w, e, 0) / 600.0);
      const float* sdf = MUASlot(MUASDF, e);
      float* x = p.x.data() + (static_cast<size_t>(w) * 16 + e) * p.bins;
      for (int32_t j = 0; j < p.bins; ++j)
        x[j] = static_cast<float>(static_cast<double>(sdf[j]) - mean);
    }
  }
  return p;
}

// The spectra of wells w0 .. w1 - 1 into amp (400 per electrode): with
// `shared` in one call, the wells' windows agreeing, so that every well
// shares the table entries; else a well's electrodes at a time, as the
// plate chain's workers take them on many workers.
void PlateSpectraOfWells(const PlateSDFs& p, int w0, int w1, float* amp, bool shared) {
  const int F = kMUASpectrumFreqs;
  const int per = shared ? std::max(w1 - w0, 0) * 16 : 16;
  std::vector<float> sums(2 * static_cast<size_t>(per) * F);
  std::vector<SpectrumTrain> t(per);
  for (int w = w0; w < w1; w += per / 16) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int n = 0; n < per; ++n)
      t[n] = {p.x.data() + (static_cast<size_t>(w) * 16 + n) * p.bins, 0.0f,
              sums.data() + 2 * static_cast<size_t>(n) * F,
              sums.data() + 2 * static_cast<size_t>(n) * F + F};
    SpectrumSumsOfTrains(p.grid, t.data(), per, 0, p.bins, +1, true);
    for (int n = 0; n < per; ++n)
      for (int i = 0; i < F; ++i)
        amp[(w * 16 + n) * F + i] = SpectrumAmplitude(t[n].re[i], t[n].im[i]);
  }
}

void BM_PlateSpectra(benchmark::State& state) {
  const PlateSDFs& p = PlateSDFsOnce();
  const int W = static_cast<int>(state.range(0));
  const bool shared = state.range(1) != 0;
  static std::vector<float> reference;
  std::vector<float> amp(48 * 16 * kMUASpectrumFreqs);
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int k = 1; k < W; ++k)
      threads.emplace_back(PlateSpectraOfWells, std::cref(p), k * 48 / W, (k + 1) * 48 / W,
                           amp.data(), shared);
    PlateSpectraOfWells(p, 0, 48 / W, amp.data(), shared);
    for (std::thread& t : threads) t.join();
    benchmark::DoNotOptimize(amp.data());
  }
  if (reference.empty()) reference = amp;
  state.counters["identical"] = amp == reference;
  state.SetItemsProcessed(state.iterations() * 48 * 16);
}
BENCHMARK(BM_PlateSpectra)
    ->ArgNames({"threads", "shared"})
    ->Args({1, 1})
    ->Args({6, 1})
    ->Args({1, 0})
    ->Args({6, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void MakeElectrode() {
  FreshStores();
  ResetEventStore();
  const int32_t n = 1'500'000;
  float* x = TraceSlot(1, 0);
  std::mt19937 rng(60);
  std::normal_distribution<double> noise(0, 5);
  std::exponential_distribution<double> gap(8);
  double y = 0;
  for (int32_t i = 0; i < n; ++i) {
    y = 0.7 * y + std::sqrt(1 - 0.49) * noise(rng);
    x[i] = static_cast<float>(y);
  }
  for (double t = gap(rng); t < 59.9; t += 0.004 + gap(rng)) {
    const int32_t p = static_cast<int32_t>(t / 0.00004);
    for (int k = -8; k <= 8; ++k)
      x[p + k] -= static_cast<float>(80 * std::exp(-0.5 * k * k / 6.25));
  }
  rec.TraceLength = n;
  rec.SampleInterval = 0.00004;
}

void BM_MEADetect(benchmark::State& state) {
  static const bool built = (MakeElectrode(), true);
  benchmark::DoNotOptimize(built);
  const bool plain = state.range(0) == 1;
  for (auto _ : state) {
    CalcNoiseThreshold(mea.MEABaseline, mea.MEAThreshold);
    DetectMEASpikes(plain);
    CalcSpikeAreaRatio();
    benchmark::DoNotOptimize(ev.SpikeCount);
  }
  state.SetItemsProcessed(state.iterations() * rec.TraceLength);
  state.counters["spikes"] = ev.SpikeCount;
}
BENCHMARK(BM_MEADetect)->ArgName("plain")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string dumpFlag = "--plate_dump=";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(dumpFlag, 0) != 0) continue;
    // Header: wells, electrodes, bins (int32), first frequency and step in
    // cycles per bin (float64), the 400 table steps per bin of the
    // frequencies (float32); then the float32 rows.
    const PlateSDFs& p = PlateSDFsOnce();
    FILE* f = std::fopen(a.substr(dumpFlag.size()).c_str(), "wb");
    if (!f) return 2;
    const int32_t head[3] = {48, 16, p.bins};
    const double binS = static_cast<double>(SpTSettingsInRange(cfg).SDFDt) / 1000;
    const double grid[2] = {p.grid.minFreq * binS, p.grid.freqStep * binS};
    const bool ok = std::fwrite(head, sizeof head, 1, f) == 1 &&
                    std::fwrite(grid, sizeof grid, 1, f) == 1 &&
                    std::fwrite(p.grid.steps, sizeof(float), kMUASpectrumFreqs, f) ==
                        static_cast<size_t>(kMUASpectrumFreqs) &&
                    std::fwrite(p.x.data(), sizeof(float), p.x.size(), f) == p.x.size();
    if (std::fclose(f) != 0 || !ok) return 2;
    // The program's amplitudes beside them (FILE.amp, float32, 400 a row).
    std::vector<float> amp(48 * 16 * kMUASpectrumFreqs);
    PlateSpectraOfWells(p, 0, 48, amp.data(), true);
    FILE* g = std::fopen((a.substr(dumpFlag.size()) + ".amp").c_str(), "wb");
    if (!g) return 2;
    const bool written = std::fwrite(amp.data(), sizeof(float), amp.size(), g) == amp.size();
    return std::fclose(g) == 0 && written ? 0 : 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
