// The drawing kit on the real canvas: 50 million samples drawn thinned into
// a 2000 x 500 panel bitmap with QtCanvas (anti-aliased QPainter on a
// QImage), and the largest joint-histogram heat map (4095 x 4095 cells)
// into a 500 x 500 plot-box bitmap, dense and sparse.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "drawing/areas.h"
#include "drawing/panel_coords.h"
#include "drawing/trace.h"
#include "platform/qt_canvas.h"

namespace {

constexpr int32_t kSamples = 50'000'000;
constexpr uint32_t kSeed = 5150;

// The samples are generated from kSeed inside the benchmark, and the seed is printed, so every run
// draws the same trace; generation lies outside the timed loop.
void BM_QtThinnedTrace50M(benchmark::State& state) {
  std::printf("trace seed %u\n", kSeed);
  std::vector<float> v(kSamples);
  std::mt19937 rng(kSeed);
  std::normal_distribution<float> noise(-65.0f, 2.0f);
  for (float& x : v) x = noise(rng);
  ovn::drawing = ovn::DrawingState{};
  // The bitmap is given the same 2046 x 500 size as the panel range below, so the panel's
  // coordinates map onto its pixels.
  ovn::QtBitmap bitmap(2046, 500);
  ovn::SetPanelRange({2046, 500}, ovn::kFullPanel, 0, kSamples - 1, -90, -40);
  for (auto _ : state) {
    // Each iteration clears to white before drawing, so every pass paints the same picture and the
    // clear is part of the timed work.
    bitmap.GetCanvas().Clear(0xFFFFFFFF);
    ovn::DrawTrace(bitmap.GetCanvas(), ovn::kFullPanel, v.data(), 0, kSamples - 1, 0xFF2F4F4F,
                   false);
    benchmark::DoNotOptimize(bitmap.Image().constBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSamples});
}
BENCHMARK(BM_QtThinnedTrace50M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtHeatMap4095(benchmark::State& state) {
  const bool dense = state.range(0) != 0;
  // Rows j below 4095 and columns i below 4095 are filled. Cells left unfilled stay zero. In
  // sparse mode only draws under 0.02 are kept, giving values from 1 up to 3.
  std::vector<float> m(static_cast<size_t>(ovn::kHeatMapStride) * 4096, 0.0f);
  std::mt19937 rng(kSeed + 1);
  std::uniform_real_distribution<float> u(0, 1);
  for (int32_t j = 0; j < 4095; ++j)
    for (int32_t i = 0; i < 4095; ++i) {
      const float x = u(rng);
      if (dense || x < 0.02f) m[static_cast<size_t>(j) * ovn::kHeatMapStride + i] = 1 + 100 * x;
    }
  ovn::drawing = ovn::DrawingState{};
  ovn::QtBitmap bitmap(546, 529);
  ovn::SetPanelRange({546, 529}, 2, 0, 4095, 0, 4095);
  for (auto _ : state) {
    bitmap.GetCanvas().Clear(0xFFFFFFFF);
    ovn::DrawHeatMap(bitmap.GetCanvas(), 2, m.data(), 4095, 4095, 80);
    benchmark::DoNotOptimize(bitmap.Image().constBits());
  }
  // Items are cells: 4095 x 4095 = 16,769,025 per iteration.
  state.SetItemsProcessed(state.iterations() * int64_t{4095} * 4095);
}
// Two iterations per argument are fixed here rather than left to the library's timing.
BENCHMARK(BM_QtHeatMap4095)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("dense")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
