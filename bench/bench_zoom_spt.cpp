// Zoom panel benchmarks of the spike-train task: a repaint of a 10-million-
// sample voltage trace with 98,304 spikes (the event store full) and 9,830
// bursts, and a repaint of the multi-unit view of a one-well plate of 64
// electrodes with 122,879 spikes each (the most an electrode's analysis
// uses) and 4,096 bursts each. The canvases only count calls, so the
// figures are the painters' own work; the trace repaint should stay near
// a pass over its samples, and the raster is bounded by the spikes read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "panel_repaint.h"
#include "panels/zoom_spt.h"

namespace {

// Ten million float32 samples, so a repaint of the whole trace covers 40 MB of samples.
constexpr int32_t kSamples = 10'000'000;
constexpr int32_t kSpikes = ovn::kEventCapacity;
constexpr int32_t kElectrodeSpikes = ovn::kMUASpikeCap;
constexpr int32_t kElectrodeBursts = 4'096;
constexpr uint32_t kSeed = 2605;

// Reserves the sample store and calls InitShared once per process, printing the seed at that time;
// later calls return the cached result, so both benchmarks skip if the first reservation failed.
bool Reserve() {
  static const bool ready = [] {
    if (!ovn::ReserveSampleStore()) return false;
    std::printf("seed %u\n", kSeed);
    ovn::InitShared();
    return true;
  }();
  return ready;
}

void BM_ZoomSpTTrace10M(benchmark::State& state) {
  if (!Reserve()) return state.SkipWithError("the sample store could not be reserved");
  ovn::ResetRecordingStore();
  ovn::ResetEventStore();
  ovn::ResetSpTStore();
  std::mt19937 rng(kSeed);
  std::normal_distribution<float> noise(-65.0f, 2.0f);
  // The trace is written straight into the reserved store, and VmTrace points at it instead of at
  // a copy.
  float* v = ovn::rec.TraceStore;
  for (int32_t i = 0; i < kSamples; ++i) v[i] = noise(rng);
  ovn::rec.VmTrace = v;
  ovn::rec.TraceLength = kSamples;
  ovn::rec.SampleInterval = 1e-4;
  ovn::rec.TraceHasSamples = 1;
  ovn::rec.ChannelCount = 1;
  ovn::rec.DataLoaded = 1;
  ovn::cfg.CurrentTask = 3;
  ovn::cfg.MultiUnitMode = 0;
  // With 98,304 spikes, step = 10,000,000 / 98,304 = 101 by integer division. Peaks fall at 50,
  // 151, … up to 9,928,653, all inside the trace, and each spike time is its peak position times
  // the 1e-4 s sample interval.
  const int32_t step = kSamples / kSpikes;
  for (int32_t i = 0; i < kSpikes; ++i) {
    ovn::ev.EventPeakPos[i] = i * step + step / 2;
    ovn::ev.EventPeakLevel[i] = 20;
    ovn::ev.SpikeTimes[i] = static_cast<float>(ovn::ev.EventPeakPos[i] * 1e-4);
  }
  ovn::ev.SpikeCount = kSpikes;
  // 98,304 / 10 = 9,830 bursts. Burst b covers spikes 10b to 10b+4, so bursts never overlap, and
  // the last one ends at spike 98,294.
  ovn::spt.BurstCount = kSpikes / 10;
  for (int32_t b = 0; b < ovn::spt.BurstCount; ++b) {
    ovn::ev.BurstFirstSpike[b] = 10 * b;
    ovn::ev.BurstLastSpike[b] = 10 * b + 4;
  }
  // Resets the drawing state and panel records before timing, so this run does not depend on which
  // benchmark ran first.
  ovn::drawing = ovn::DrawingState{};
  ovn::InitPanelRecords();
  // The zoom window spans every sample and every spike, so the painter reads the whole trace.
  ovn::view.ZoomFirstSample = 0;
  ovn::view.ZoomLastSample = kSamples - 1;
  ovn::view.ZoomFirstTime = 0;
  ovn::view.ZoomLastTime = static_cast<float>((kSamples - 1) * 1e-4);
  ovn::view.ZoomYMin = -90;
  ovn::view.ZoomYMax = 30;
  ovn::view.ZoomFirstItem = 0;
  ovn::view.ZoomLastItem = kSpikes - 1;
  ovn::bench::RepaintLoop(state, ovn::PaintZoomPanelSpT);
  state.SetBytesProcessed(state.iterations() * int64_t{kSamples} * 4);
}
BENCHMARK(BM_ZoomSpTTrace10M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomMUA64Electrodes(benchmark::State& state) {
  if (!Reserve()) return state.SkipWithError("the sample store could not be reserved");
  ovn::ResetRecordingStore();
  ovn::ResetMUAStore();
  ovn::rec.PlateWells = 1;
  ovn::rec.ElectrodesInUse = 64;
  ovn::rec.CurrentWell = 0;
  ovn::rec.TraceHasSamples = 0;
  ovn::rec.DataLoaded = 1;
  ovn::cfg.CurrentTask = 3;
  ovn::cfg.MultiUnitMode = 1;
  const float duration = 600;
  for (int e = 0; e < 64; ++e) {
    // Each electrode's times rise evenly over 600 s and are shifted by 0.01 of a spike interval
    // per electrode. For example, electrode 63 starts 0.63 intervals (about 3 ms) late.
    float* t = ovn::rec.TraceStore + ovn::MEASpikeIndex(1, 0, e, 0, 0);
    for (int32_t i = 0; i < kElectrodeSpikes; ++i)
      t[i] = duration * (i + 0.01f * e) / kElectrodeSpikes;
    *ovn::MEASpikeCountRef(1, 0, e, 0) = kElectrodeSpikes;
    ovn::mua.MUAZoomFirstSpike[e] = 0;
    ovn::mua.MUAZoomLastSpike[e] = kElectrodeSpikes - 1;
    ovn::mua.MUABurstCount[e] = kElectrodeBursts;
    float* starts = ovn::MUASlot(ovn::MUABurstStart, e);
    float* ends = ovn::MUASlot(ovn::MUABurstEnd, e);
    for (int32_t b = 0; b < kElectrodeBursts; ++b) {
      starts[b] = static_cast<float>(b * 30);
      ends[b] = static_cast<float>(b * 30 + 10);
    }
  }
  ovn::drawing = ovn::DrawingState{};
  ovn::InitPanelRecords();
  ovn::view.ZoomFirstTime = 0;
  ovn::view.ZoomLastTime = duration;
  // The bitmap's canvas only counts calls, so "calls" is the mean number of canvas calls per
  // repaint.
  ovn::bench::CountingBitmap bitmap;
  ovn::bench::RepaintLoop(state, bitmap, ovn::PaintZoomPanelSpT);
  state.counters["calls"] = static_cast<double>(bitmap.canvas.count) / state.iterations();
  // 64 × 122,879 = 7,864,256 spikes are counted per repaint.
  state.SetItemsProcessed(state.iterations() * int64_t{64} * kElectrodeSpikes);
}
BENCHMARK(BM_ZoomMUA64Electrodes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
