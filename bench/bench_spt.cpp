// Spike-train throughput in spikes per second (items_per_second): the spike
// density function and the burst search (with clusters and burst
// parameters) on trains of 98,304 spikes, the capacity of the spike store.
//
// SDF: a Poisson train at 50 Hz over 1,966 s, so that every spike falls into
// the 98,294 bins of 20 ms; kernel widths of 1 s (85 bins per spike) and
// 0.1 s. Bursts: designed bursts of 5..12 spikes over a sparse background,
// cut to 98,304 spikes, for each of the three algorithms.
//
// Spectrum: the 1,024-frequency amplitude spectrum of the whole 98,294-bin
// SDF of that Poisson train (the table sums), and a slide of the window by
// one scroll step (a fiftieth of its width) from the held sums. Throughput
// in SDF bins per second. Run lengths (BM_SpectrumRun): the 400-frequency
// sums of runs of 1 .. 256 bins, as the sliding update asks for them.
// Spectrogram (BM_Spectrogram): the spectrogram of the same SDF (windows of
// 3,276 bins, hop 468, 203 rows of 1,024 frequencies). Throughput in rows
// per second.
//
// Run with --spectrum_dump=FILE, this program writes that SDF, the grid and
// the spectrum's and the spectrogram's means and windows into FILE, the
// spectrum of the whole SDF into FILE.amp and the spectrogram into FILE.sg,
// for bench/compare_fft.sh, and exits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "analysis/spt/spt_bursts.h"
#include "analysis/spt/spt_sdf.h"
#include "analysis/spt/spt_spectrum.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "support/spike_train_synth.h"

using namespace ovn;

namespace {

void LoadPoisson() {
  std::vector<float> t = testing::PoissonTrain(50, 1966, 98304);
  t.resize(kEventCapacity, t.empty() ? 0.0f : t.back());
  testing::LoadTrain(t, 1966);
}

void BM_CalcSDF(benchmark::State& state) {
  InitShared();
  LoadPoisson();
  cfg.SDFType = static_cast<int32_t>(state.range(0));
  cfg.SDFWidth = static_cast<float>(state.range(1)) / 1000;
  cfg.SDFDt = 20;
  for (auto _ : state) {
    CalcSDF();
    benchmark::DoNotOptimize(spt.SDFMax);
  }
  state.SetItemsProcessed(state.iterations() * ev.SpikeCount);
  state.counters["bins"] = spt.SDFBinCount;
}
BENCHMARK(BM_CalcSDF)
    ->ArgNames({"kernel", "width_ms"})
    ->Args({1, 1000})
    ->Args({5, 1000})
    ->Args({1, 100})
    ->Unit(benchmark::kMillisecond);

void BM_BurstSearch(benchmark::State& state) {
  InitShared();
  testing::BurstyTrain train = testing::MakeBurstyTrain(12'000, 7);
  train.times.resize(kEventCapacity);
  testing::LoadTrain(train.times, train.times.back() + 1.0);
  cfg.BAlgorithm = static_cast<int32_t>(state.range(0));
  cfg.MaxIntraB = 0.05f;
  cfg.MinInterB = 0.3f;
  CalcISI(1);
  for (auto _ : state) {
    DetectBursts();
    DetectBurstClusters();
    CalcBurstParams();
    benchmark::DoNotOptimize(ev.BurstSI[0]);
  }
  state.SetItemsProcessed(state.iterations() * ev.SpikeCount);
  state.counters["bursts"] = spt.BurstCount;
}
BENCHMARK(BM_BurstSearch)->ArgName("algorithm")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

void SpectrumSetUp() {
  InitShared();
  LoadPoisson();
  cfg.SDFType = 1;
  cfg.SDFWidth = 1;
  cfg.SDFDt = 20;
  CalcSDF();
}

void BM_SpectrumRun(benchmark::State& state) {
  SpectrumSetUp();
  const int32_t bins = static_cast<int32_t>(state.range(0));
  SpectrumGrid grid;
  MakeSpectrumGrid(1, 20, grid, 400);
  std::vector<float> re(400), im(400);
  int32_t from = 1000;
  for (auto _ : state) {
    // Runs of one length at moving places, as a steady scroll asks for them.
    from = from + bins + 7 < spt.SDFBinCount ? from + 7 : 1000;
    SpectrumSums(grid, ev.SDFTrace, from, from + bins, 10, +1, true, re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
  }
  state.SetItemsProcessed(state.iterations() * bins);
}
BENCHMARK(BM_SpectrumRun)
    ->ArgName("bins")
    ->RangeMultiplier(4)
    ->Range(1, 256)
    ->Unit(benchmark::kMicrosecond);

void BM_SpectrumFull(benchmark::State& state) {
  SpectrumSetUp();
  for (auto _ : state) {
    CalcSDFSpectrum(0, spt.SDFBinCount, 0, 0);
    benchmark::DoNotOptimize(spt.SDFSpectrumMax);
  }
  state.SetItemsProcessed(state.iterations() * spt.SDFBinCount);
}
BENCHMARK(BM_SpectrumFull)->Unit(benchmark::kMillisecond);

void BM_SpectrumSlide(benchmark::State& state) {
  SpectrumSetUp();
  const int32_t width = 49'000, step = width / 50;
  int32_t start = 0;
  CalcSDFSpectrum(start, start + width, 0, 0);
  for (auto _ : state) {
    const int32_t next = start + step + width <= spt.SDFBinCount ? start + step : 0;
    CalcSDFSpectrum(next, next + width, start, start + width);
    start = next;
    benchmark::DoNotOptimize(spt.SDFSpectrumMax);
  }
  state.SetItemsProcessed(state.iterations() * width);
}
BENCHMARK(BM_SpectrumSlide)->Unit(benchmark::kMillisecond);

void BM_Spectrogram(benchmark::State& state) {
  SpectrumSetUp();
  for (auto _ : state) {
    CalcSDFSpectrogram();
    benchmark::DoNotOptimize(spt.SDFSpectrogramMax);
  }
  state.SetItemsProcessed(state.iterations() * spt.SpectrogramRows);
  state.counters["rows"] = spt.SpectrogramRows;
  state.counters["window"] = spt.SpectrogramWindow;
}
BENCHMARK(BM_Spectrogram)->Unit(benchmark::kMillisecond);

// Header: bins, spectrogram window, hop and rows (int32), the spectrum's
// and the spectrogram's means (float32, taken off every bin), the 1,024
// table steps per bin (float32); then the SDF (float32).
int Dump(const std::string& path) {
  SpectrumSetUp();
  CalcSDFSpectrum(0, spt.SDFBinCount, 0, 0);
  CalcSDFSpectrogram();
  SpectrumGrid grid;
  MakeSpectrumGrid(cfg.SDFWidth, cfg.SDFDt, grid);
  const int32_t N = spt.SDFBinCount, R = spt.SpectrogramRows;
  const int32_t head[4] = {N, spt.SpectrogramWindow, spt.SpectrogramHop, R};
  float sum = 0;  // the spectrogram's mean, as CalcSDFSpectrogram forms it
  for (int32_t j = 0; j < N; ++j)
    sum = static_cast<float>(static_cast<double>(sum) + ev.SDFTrace[j]);
  const float means[2] = {spt.SpectrumSumsOf.mean,
                          static_cast<float>(static_cast<double>(sum) / N)};
  auto write = [](const std::string& name, auto&&... blocks) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    const bool ok = ((std::fwrite(blocks.first, blocks.second, 1, f) == 1) && ...);
    return std::fclose(f) == 0 && ok;
  };
  using B = std::pair<const void*, size_t>;
  const bool ok = write(path, B{head, sizeof head}, B{means, sizeof means},
                        B{grid.steps, sizeof grid.steps}, B{ev.SDFTrace, sizeof(float) * N}) &&
                  write(path + ".amp", B{spt.SDFSpectrum, sizeof(float) * kSpectrumFreqs}) &&
                  write(path + ".sg", B{spt.SDFSpectrogram, sizeof(float) * kSpectrumFreqs * R});
  return ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dumpFlag = "--spectrum_dump=";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(dumpFlag, 0) == 0) return Dump(a.substr(dumpFlag.size()));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
