// Trace panel benchmarks: a repaint of the full-trace panel over a
// 100-million-sample recording (the most one channel of the store holds at
// one channel), the same for the mEPSC zoom panel with a full event store
// (98,304 events with fits), and a repaint of the I-V zoom panel over 320 overlaid sweeps
// of 131,072 samples (everything the sweep store holds), each beside one
// summing pass over the same samples. Both read every visible sample once,
// so memory bandwidth bounds them; a repaint should stay within 3 times the
// pass. The canvases only count calls, so the figures are the painters' own
// work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "panel_repaint.h"
#include "panels/full_panel.h"
#include "panels/zoom_mepsc.h"
#include "panels/zoom_panel.h"

namespace {

constexpr int32_t kFullSamples = 100'000'000;
constexpr int kSweeps = ovn::kMaxEpisodes;
constexpr uint32_t kSeed = 2604;

void Fill(float* p, int64_t n) {
  std::mt19937 rng(kSeed);
  std::normal_distribution<float> noise(-65.0f, 2.0f);
  for (int64_t i = 0; i < n; ++i) p[i] = noise(rng);
}

// The recording store with a 100-million-sample voltage trace and 320 sweeps.
bool Prepare() {
  static const bool ready = [] {
    if (!ovn::ReserveSampleStore()) return false;
    std::printf("trace seed %u\n", kSeed);
    ovn::InitShared();
    ovn::ResetRecordingStore();
    ovn::ResetIVStore();
    ovn::rec.VmTrace = ovn::rec.TraceStore;
    Fill(ovn::rec.VmTrace, kFullSamples);
    ovn::rec.TraceLength = kFullSamples;
    ovn::rec.SampleInterval = 1e-4;
    ovn::rec.VmChannel[0] = 1;
    ovn::rec.EpisodeCount = kSweeps;
    ovn::rec.PreMargin = 0.1f;
    ovn::rec.MaxStepDuration = 12.9f;
    ovn::rec.PostMargin = 0.1072f;  // 131,072 samples in all
    for (int s = 1; s <= kSweeps; ++s) {
      ovn::rec.SweepPresent[s] = 1;
      ovn::rec.StepDuration[s] = 12.9f;
      Fill(ovn::SweepData(1, s), ovn::kSweepSamples);
    }
    ovn::rec.DataLoaded = 1;
    ovn::cfg.CurrentTask = 1;
    return true;
  }();
  return ready;
}

// Prepare, and the panels' drawing state fresh; false (the benchmark
// skipped) when the sample store could not be reserved.
bool PreparePanels(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("the sample store could not be reserved");
    return false;
  }
  ovn::drawing = ovn::DrawingState{};
  ovn::InitPanelRecords();
  return true;
}

void BM_FullPanelRepaint100M(benchmark::State& state) {
  if (!PreparePanels(state)) return;
  ovn::view.FullFirstSample = 0;
  ovn::view.FullLastSample = kFullSamples - 1;
  ovn::view.FullYMin = -90;
  ovn::view.FullYMax = -40;
  ovn::bench::RepaintLoop(state, ovn::PaintFullPanel);
  state.SetBytesProcessed(state.iterations() * int64_t{kFullSamples} * 4);
}
BENCHMARK(BM_FullPanelRepaint100M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SumPass100M(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the sample store could not be reserved");
  for (auto _ : state)
    benchmark::DoNotOptimize(ovn::bench::SumPass(ovn::rec.VmTrace, kFullSamples));
  state.SetBytesProcessed(state.iterations() * int64_t{kFullSamples} * 4);
}
BENCHMARK(BM_SumPass100M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomPanelMepscRepaint100M(benchmark::State& state) {
  if (!PreparePanels(state)) return;
  ovn::cfg.CurrentTask = 2;
  ovn::rec.ImWork = ovn::rec.VmTrace;
  const int32_t events = ovn::kEventCapacity;
  const int32_t gap = kFullSamples / events;
  for (int32_t e = 0; e < events; ++e) {
    ovn::ev.EventRefPos[e] = e * gap + 10;
    ovn::ev.EventPeakPos[e] = e * gap + 30;
    ovn::ev.EventEndPos[e] = e * gap + 200;
    ovn::ev.EventRefLevel[e] = ovn::ev.EventEndLevel[e] = -65;
    ovn::ev.EventPeakLevel[e] = -80;
    ovn::ev.MepscMonoTau[e] = 5;
    ovn::ev.MepscFitAmp[e] = -15;
    ovn::ev.MepscBiRiseTau[e] = -65;
  }
  ovn::mepsc.MepscEventCount = events;
  ovn::mepsc.MepscFitCount = events;
  ovn::view.ZoomFirstSample = 0;
  ovn::view.ZoomLastSample = kFullSamples - 1;
  ovn::view.ZoomFirstItem = 0;
  ovn::view.ZoomLastItem = events - 1;
  ovn::view.ZoomYMin = -90;
  ovn::view.ZoomYMax = -40;
  ovn::bench::RepaintLoop(state, ovn::PaintZoomPanelMEPSC);
  ovn::cfg.CurrentTask = 1;
  ovn::mepsc.MepscEventCount = 0;
  state.SetBytesProcessed(state.iterations() * int64_t{kFullSamples} * 4);
}
BENCHMARK(BM_ZoomPanelMepscRepaint100M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomPanelRepaint320Sweeps(benchmark::State& state) {
  if (!PreparePanels(state)) return;
  ovn::view.FirstVisibleItem = 1;
  ovn::view.LastVisibleItem = kSweeps;
  ovn::view.FullYMin = -90;
  ovn::view.FullYMax = -40;
  const int32_t n = ovn::IVZoomSweepWindow().count;
  ovn::bench::RepaintLoop(state, ovn::PaintZoomPanelIV);
  state.counters["samples per sweep"] = n;
  state.SetBytesProcessed(state.iterations() * int64_t{kSweeps} * n * 4);
}
BENCHMARK(BM_ZoomPanelRepaint320Sweeps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SumPass320Sweeps(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the sample store could not be reserved");
  const int32_t n = ovn::IVZoomSweepWindow().count;
  for (auto _ : state) {
    double total = 0;
    for (int s = 1; s <= kSweeps; ++s) total += ovn::bench::SumPass(ovn::SweepData(1, s), n);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSweeps} * n * 4);
}
BENCHMARK(BM_SumPass320Sweeps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
