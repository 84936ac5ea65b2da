// Drawing kit benchmarks.
//
// Thinning: 50 million samples of a noisy trace drawn with DrawTrace into a
// 2000-px-wide panel (min/max lines, about two per pixel column), beside one
// summing pass over the same samples. Both read the 200 MB once, so memory
// bandwidth bounds them; the drawing should stay within a few times the sum.
// The canvas only counts calls, so the figure is the kit's own work.
//
// Heat maps: the largest matrices the plot codes allow: a 4095 x 4095 joint
// histogram (DrawHeatMap, stride 4096) and 64 electrode cells of 799 x 799
// (DrawHeatMapWell, stride 800), dense (every cell coloured) and sparse
// (mostly empty, zero runs merged).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "drawing/areas.h"
#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "drawing/trace.h"
#include "panel_repaint.h"

namespace {

constexpr int32_t kSamples = 50'000'000;
constexpr uint32_t kSeed = 5150;

const std::vector<float>& Samples() {
  static const std::vector<float> v = [] {
    std::printf("trace seed %u\n", kSeed);
    std::vector<float> s(kSamples);
    std::mt19937 rng(kSeed);
    std::normal_distribution<float> noise(-65.0f, 2.0f);
    for (float& x : s) x = noise(rng);
    return s;
  }();
  return v;
}

void BM_DrawThinnedTrace50M(benchmark::State& state) {
  const std::vector<float>& v = Samples();
  ovn::drawing = ovn::DrawingState{};
  ovn::SetPanelRange({2046, 500}, ovn::kFullPanel, 0, kSamples - 1, -90, -40);
  ovn::CountingCanvas canvas(2046, 500);
  for (auto _ : state) {
    ovn::DrawTrace(canvas, ovn::kFullPanel, v.data(), 0, kSamples - 1, 0xFF2F4F4F, false);
    benchmark::DoNotOptimize(canvas.sink);
  }
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(canvas.count) / state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t{kSamples} * 4);
  state.SetItemsProcessed(state.iterations() * int64_t{kSamples});
}
BENCHMARK(BM_DrawThinnedTrace50M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory-bound reference.
void BM_SumPass50M(benchmark::State& state) {
  const std::vector<float>& v = Samples();
  for (auto _ : state) benchmark::DoNotOptimize(ovn::bench::SumPass(v.data(), kSamples));
  state.SetBytesProcessed(state.iterations() * int64_t{kSamples} * 4);
  state.SetItemsProcessed(state.iterations() * int64_t{kSamples});
}
BENCHMARK(BM_SumPass50M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pass written as one running sum (bound by the add latency).
void BM_SumPassSequential50M(benchmark::State& state) {
  const std::vector<float>& v = Samples();
  for (auto _ : state) {
    double s = 0;
    for (float x : v) s += x;
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSamples} * 4);
}
BENCHMARK(BM_SumPassSequential50M)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<float> Matrix(int32_t stride, int32_t side, bool dense) {
  std::vector<float> m(static_cast<size_t>(stride) * (side + 1), 0.0f);
  std::mt19937 rng(kSeed + 1);
  std::uniform_real_distribution<float> u(0, 1);
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      const float x = u(rng);
      if (dense || x < 0.02f) m[static_cast<size_t>(j) * stride + i] = 1 + 100 * x;
    }
  return m;
}

// Draws once per iteration into a 546 x 529 canvas whose panel spans side x
// side cells; reports the rectangles per iteration and `cells` cells per
// iteration.
template <typename Draw>
void HeatMapLoop(benchmark::State& state, int panel, int32_t side, int64_t cells, Draw draw) {
  ovn::drawing = ovn::DrawingState{};
  ovn::SetPanelRange({546, 529}, panel, 0, side, 0, side);
  ovn::CountingCanvas canvas(546, 529);
  for (auto _ : state) {
    draw(canvas);
    benchmark::DoNotOptimize(canvas.sink);
  }
  state.counters["rects"] =
      benchmark::Counter(static_cast<double>(canvas.count) / state.iterations());
  state.SetItemsProcessed(state.iterations() * cells);
}

void BM_HeatMap4095(benchmark::State& state) {
  const std::vector<float> m = Matrix(ovn::kHeatMapStride, 4095, state.range(0) != 0);
  HeatMapLoop(state, 2, 4095, int64_t{4095} * 4095, [&](ovn::CountingCanvas& canvas) {
    ovn::DrawHeatMap(canvas, 2, m.data(), 4095, 4095, 80);
  });
}
BENCHMARK(BM_HeatMap4095)->Arg(1)->Arg(0)->ArgName("dense")->Unit(benchmark::kMillisecond);

void BM_HeatMapWell64x799(benchmark::State& state) {
  const std::vector<float> m = Matrix(ovn::kHeatMapWellStride, 799, state.range(0) != 0);
  HeatMapLoop(state, 1, 799, int64_t{64} * 799 * 799, [&](ovn::CountingCanvas& canvas) {
    for (int cell = 0; cell < 64; ++cell)
      ovn::DrawHeatMapWell(canvas, 1, 5, cell, m.data(), 799, 799, 80);
  });
}
BENCHMARK(BM_HeatMapWell64x799)->Arg(1)->Arg(0)->ArgName("dense")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
