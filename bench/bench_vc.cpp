// Throughput of the voltage-clamp chain (levels, leak, normalisation, leak
// subtraction, peaks, kinetics, ranges, diagnosis) on a synthetic recording
// of 320 test steps of 40 ms at 20 kHz, each with its leak pulse (windows of
// 1,121 samples), with the Hodgkin-Huxley-style cell of tests/ref/vc_ref.h.
// Steps per second (items_per_second in the output), for each combination
// of leak subtraction and capacitance normalisation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "analysis/vc/vc_chain.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "support/vc_synth.h"

namespace fs = std::filesystem;
using namespace ovn;

namespace {

bool Load() {
  static bool loaded = false;
  if (loaded) return true;
  SetDefaults();
  if (!ReserveSampleStore()) return false;
  vcsynth::Protocol p;
  p.steps = kMaxEpisodes;
  p.leakdV = -40;
  p.stepV.clear();
  for (int k = 0; k < p.steps; ++k) p.stepV.push_back(-45 + 10 * (k % 10));
  vcsynth::Cell c;
  c.ionic = true;
  const fs::path path = fs::temp_directory_path() / "ovn_bench_vc_320.ddf";
  std::ofstream(path, std::ios::binary) << vcsynth::MakeDDF(p, vcsynth::Make(p, c));
  loaded = OpenRecording(4, path).loaded;
  if (loaded) PrepareVCAfterOpen();
  return loaded;
}

void BM_VCChain(benchmark::State& state) {
  if (!Load()) {
    state.SkipWithError("cannot open the synthetic recording");
    return;
  }
  cfg.LeakSub = static_cast<uint8_t>(state.range(0));
  cfg.CapNorm = static_cast<uint8_t>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(RunVCAnalysisHeadless());
  state.SetItemsProcessed(state.iterations() * markers.Level4Count);
}
BENCHMARK(BM_VCChain)->ArgNames({"leak_sub", "cap_norm"})->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
