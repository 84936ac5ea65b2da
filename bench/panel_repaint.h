// What the panel benchmarks share: the repaint loop, with a bitmap and a
// paint box that count what is drawn instead of drawing it, 2046 x 500 px,
// and the summing pass they are measured beside.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "drawing/canvas.h"

namespace ovn::bench {

class CountingBitmap : public ovn::Bitmap {
 public:
  int Width() const override { return canvas.Width(); }
  int Height() const override { return canvas.Height(); }
  void SetSize(int, int) override {}
  ovn::Canvas& GetCanvas() override { return canvas; }
  bool SaveToFile(const std::string&) override { return false; }
  ovn::CountingCanvas canvas{2046, 500};
};

// Calls paint(bitmap, box, 2046, 500) once per iteration of `state`.
template <typename Paint>
void RepaintLoop(benchmark::State& state, CountingBitmap& bitmap, Paint paint) {
  ovn::CountingCanvas box(2046, 500);
  for (auto _ : state) {
    paint(bitmap, box, 2046, 500);
    benchmark::DoNotOptimize(bitmap.canvas.sink);
  }
}

// The same with a bitmap of its own.
template <typename Paint>
void RepaintLoop(benchmark::State& state, Paint paint) {
  CountingBitmap bitmap;
  RepaintLoop(state, bitmap, paint);
}

// The memory-bound reference: one pass over n samples with eight
// independent partial sums, so the adds keep up with the loads.
inline double SumPass(const float* p, int64_t n) {
  float s[8] = {};
  const int64_t whole = n / 8 * 8;
  int64_t i = 0;
  for (; i < whole; i += 8)
    for (int j = 0; j < 8; ++j) s[j] += p[i + j];
  for (; i < n; ++i) s[0] += p[i];
  double total = 0;
  for (float x : s) total += x;
  return total;
}

}  // namespace ovn::bench
