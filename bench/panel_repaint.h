// The repaint loop the panel benchmarks share: a bitmap and a paint box that
// count what is drawn instead of drawing it, 2046 x 500 px.
#pragma once

#include <benchmark/benchmark.h>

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

}  // namespace ovn::bench
