#include "analysis/mepsc/mepsc_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/settings.h"
#include "foundation/simd.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "ref/fir_ref.h"
#include "support/mepsc_synth.h"

namespace ovn {
namespace {

class MepscFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mepsctest::ResetMepscState();
    workers.RunningWorkers = 0;
    SetGuiDispatcher(&dispatcher_);
  }
  void TearDown() override { SetGuiDispatcher(nullptr); }

  // Writes `seconds` of the default synthetic trace (20,000 samples a second)
  // with 20 events a second drawn from `eventSeed`.
  static void WriteRandomTrace(double seconds, uint32_t eventSeed) {
    mepsctest::SynthSpec s;
    s.duration = seconds;
    s.events = mepsctest::RandomEvents(eventSeed, s.duration, 20, 0.002, 5, 30, 0.0003, 0.003);
    mepsctest::WriteSynthTrace(s);
  }

  // Filters with `w` workers and waits, pumping the dispatcher.
  void Filter(int32_t w) {
    ASSERT_TRUE(FilterMepscTraceWith(w, [](TCalcThread*) {
      if (--workers.RunningWorkers == 0) FinishMepscFilter();
    }));
    WaitForWorkers();
    EXPECT_EQ(workers.RunningWorkers, 0);
  }

  QueueDispatcher dispatcher_;
};

std::vector<float> RefSignal() {
  std::vector<float> x(firref::kSamples);
  for (int i = 0; i < firref::kSamples; ++i)
    x[i] = static_cast<float>(std::sin(2 * M_PI * i / 37) + 0.5 * std::sin(2 * M_PI * i / 5.3) +
                              0.001 * i);
  return x;
}

TEST_F(MepscFilterTest, KernelIsTheWindowedSinc) {
  for (const auto& c : firref::kCases) {
    SCOPED_TRACE(c.fc);
    MakeFirKernel(static_cast<float>(c.fc), c.highPass);
    double sum = 0;
    for (int i = 0; i < kFirTaps; ++i) {
      EXPECT_NEAR(mepscfilter.FirKernel[i], c.kernel[i], 1e-6) << i;
      sum += mepscfilter.FirKernel[i];
    }
    EXPECT_NEAR(sum, c.highPass ? 0.0 : 1.0, 1e-5);
    if (c.highPass) continue;
    // -6 dB at the corner (scipy.signal.freqz of the same design), and the
    // gain of this kernel there.
    EXPECT_NEAR(c.halfGainFreq, c.fc, 0.02 * c.fc);
    double re = 0, im = 0;
    for (int i = 0; i < kFirTaps; ++i) {
      re += mepscfilter.FirKernel[i] * std::cos(2 * M_PI * c.fc * (i - kFirHalf));
      im += mepscfilter.FirKernel[i] * std::sin(2 * M_PI * c.fc * (i - kFirHalf));
    }
    EXPECT_NEAR(std::hypot(re, im), 0.5, 0.01);
    // High-pass centre tap is 1 - the low-pass one.
    const float low = mepscfilter.FirKernel[kFirHalf];
    MakeFirKernel(static_cast<float>(c.fc), true);
    EXPECT_FLOAT_EQ(mepscfilter.FirKernel[kFirHalf], 1 - low);
  }
}

TEST_F(MepscFilterTest, FilteredTraceEqualsNumpyConvolve) {
  const std::vector<float> x = RefSignal();
  for (const auto& c : firref::kCases) {
    SCOPED_TRACE(c.fc);
    mepsctest::WriteCurrent(x, 1e-4);
    MakeFirKernel(static_cast<float>(c.fc), c.highPass);
    Filter(1);
    double scale = 0;
    for (int k = 0, i = 0; i < firref::kSamples; i += firref::kStride, ++k)
      scale = std::max(scale, std::fabs(c.filtered[k]));
    int k = 0;
    for (int i = 0; i < firref::kSamples; i += firref::kStride, ++k)
      EXPECT_NEAR(rec.ImWork[i], c.filtered[k], 1e-4 * scale) << i;
    EXPECT_NEAR(rec.ImWork[firref::kSamples - 1], c.filtered[k], 1e-4 * scale);
  }
}

TEST_F(MepscFilterTest, ConstantTraceThroughLowAndHighPass) {
  mepsctest::WriteCurrent(std::vector<float>(10'000, -37.5f), 1e-4);
  MakeFirKernel(0.02f, false);
  Filter(1);
  for (int i : {0, 639, 640, 5000, 9359, 9360, 9999}) EXPECT_NEAR(rec.ImWork[i], -37.5f, 1e-3) << i;
  MakeFirKernel(0.02f, true);
  Filter(1);
  for (int i : {0, 639, 640, 5000, 9999}) EXPECT_NEAR(rec.ImWork[i], 0.0f, 1e-3) << i;
}

// The threaded filter gives the same bits as one worker, for every count.
TEST_F(MepscFilterTest, WorkersThreadedFilterIsBitIdentical) {
  WriteRandomTrace(2, 3);  // 40,000 samples
  MakeFirKernel(0.05f, false);
  Filter(1);
  const std::vector<float> one(rec.ImWork, rec.ImWork + rec.TraceLength);
  for (int32_t w : {2, 3, 8, 16}) {
    std::memset(rec.ImWork, 0, sizeof(float) * static_cast<size_t>(rec.TraceLength));
    Filter(w);
    EXPECT_EQ(workers.WorkerCount, w);
    EXPECT_EQ(std::memcmp(one.data(), rec.ImWork, sizeof(float) * one.size()), 0) << w;
  }
}

// The loop the filter ran before it was vectorised, one sample at a time:
// taps in ascending order, a float product and a float sum per tap.
void ScalarFirReference(const float* in, const float* h, int32_t first, int32_t last, float* out) {
  for (int32_t s = first; s <= last; ++s) {
    const float* x = in + s - kFirHalf;
    float acc = 0;
    for (int k = 0; k < kFirTaps; ++k) acc += x[k] * h[k];
    out[s] = acc;
  }
}

// Every instruction set this CPU runs gives the bits of the scalar loop,
// for ranges that end inside a block of vectors and on traces with a wide
// range of magnitudes (where any reordering or fused multiply-add would show).
TEST_F(MepscFilterTest, EveryInstructionSetGivesTheScalarBits) {
  const uint32_t seed = 34;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0, 1);
  std::uniform_int_distribution<int> exponent(-30, 30);
  const int32_t n = 20'000;
  std::vector<float> x(n);
  for (float& v : x) v = std::ldexp(noise(rng), exponent(rng));
  mepsctest::WriteCurrent(x, 1e-4);
  struct Range {
    int32_t first, last;
  };
  const Range ranges[] = {{640, n - 641},          {640, 640},        {700, 956},
                          {1001, 1001 + 255 + 17}, {5000, 5000 + 63}, {n - 700, n - 641}};
  for (const auto& [fc, highPass] : {std::pair{0.05f, false}, std::pair{0.013f, true}}) {
    MakeFirKernel(fc, highPass);
    std::vector<float> want(n, -1.0f);
    ScalarFirReference(rec.ImTrace, mepscfilter.FirKernel, 640, n - 641, want.data());
    for (SimdLevel level : kSimdLevels) {
      if (!SimdLevelAvailable(level)) {
        std::printf("%s: not on this CPU\n", SimdLevelName(level));
        continue;
      }
      for (const Range& r : ranges) {
        SCOPED_TRACE(::testing::Message() << SimdLevelName(level) << " fc " << fc << " samples "
                                          << r.first << ".." << r.last);
        std::fill(rec.ImWork, rec.ImWork + n, -1.0f);
        ApplyFirKernelAt(level, r.first, r.last);
        EXPECT_EQ(std::memcmp(rec.ImWork + r.first, want.data() + r.first,
                              sizeof(float) * (r.last - r.first + 1)),
                  0);
        EXPECT_EQ(rec.ImWork[r.first - 1], -1.0f);
        EXPECT_EQ(rec.ImWork[r.last + 1], -1.0f);
      }
    }
  }
}

// The sums in double precision, one sample at a time, rounded once.
void ExactFirReference(const float* in, const float* h, int32_t first, int32_t last, double* out) {
  for (int32_t s = first; s <= last; ++s) {
    const float* x = in + s - kFirHalf;
    double acc = 0;
    for (int k = 0; k < kFirTaps; ++k) acc += static_cast<double>(x[k]) * h[k];
    out[s] = acc;
  }
}

// Every output of samples first..last is the exact sum rounded to float32,
// give or take 1e-9 of the trace's range.
void ExpectExactSums(const std::vector<double>& want, int32_t first, int32_t last) {
  const auto [lo, hi] = std::minmax_element(rec.ImTrace, rec.ImTrace + rec.TraceLength);
  const double range = static_cast<double>(*hi) - *lo;
  for (int32_t s = first; s <= last; ++s)
    ASSERT_NEAR(rec.ImWork[s], want[s], 1e-9 * range + std::fabs(want[s]) * 0x1p-24) << s;
}

// Eight workers give the exact sums within 1e-9 of the trace's range and
// the edges of the nearest filtered sample. (This once compared bit for bit
// with the direct form's float32 sums; the transform rounds once instead.)
TEST_F(MepscFilterTest, ThreadedFilterIsTheExactSum) {
  WriteRandomTrace(3, 7);  // 60,000 samples
  const int32_t n = rec.TraceLength;
  for (const auto& [fc, highPass] : {std::pair{0.02f, false}, std::pair{0.013f, true}}) {
    SCOPED_TRACE(::testing::Message() << "fc " << fc << (highPass ? " high" : " low"));
    MakeFirKernel(fc, highPass);
    std::vector<double> want(n);
    ExactFirReference(rec.ImTrace, mepscfilter.FirKernel, kFirHalf, n - kFirHalf - 1, want.data());
    Filter(8);
    ExpectExactSums(want, kFirHalf, n - kFirHalf - 1);
    for (int32_t s : {0, kFirHalf - 1}) EXPECT_EQ(rec.ImWork[s], rec.ImWork[kFirHalf]);
    for (int32_t s : {n - kFirHalf, n - 1}) EXPECT_EQ(rec.ImWork[s], rec.ImWork[n - kFirHalf - 1]);
  }
}

// The overlap-save form at several transform sizes, on ranges that start
// and end inside blocks and reach the end of the trace, writes exactly the
// samples asked for, each the exact sum within 1e-9 of the range; the signal
// spans a wide range of magnitudes, where a lost or doubled tap would show.
TEST_F(MepscFilterTest, OverlapSaveIsTheExactSumAtEveryTransformSize) {
  const uint32_t seed = 35;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0, 1);
  const int32_t n = 20'000;
  std::vector<float> x(n);
  for (int32_t i = 0; i < n; ++i)
    x[i] = noise(rng) * (1 + 1000 * static_cast<float>((i / 3000) % 2)) + 0.01f * i;
  mepsctest::WriteCurrent(x, 1e-4);
  MakeFirKernel(0.05f, false);
  std::vector<double> want(n);
  ExactFirReference(rec.ImTrace, mepscfilter.FirKernel, kFirHalf, n - kFirHalf - 1, want.data());
  struct Range {
    int32_t first, last;
  };
  const Range ranges[] = {
      {640, n - 641}, {640, 640}, {700, 956}, {7000, 15'555}, {n - 700, n - 641}};
  for (int size : {1'536, 1'538, 2'048, 3'000, kFirFftSize, 16'384, 32'768}) {
    for (const Range& r : ranges) {
      SCOPED_TRACE(::testing::Message()
                   << "size " << size << " samples " << r.first << ".." << r.last);
      std::fill(rec.ImWork, rec.ImWork + n, -1.0f);
      ApplyFirKernelFftAt(size, r.first, r.last);
      ExpectExactSums(want, r.first, r.last);
      EXPECT_EQ(rec.ImWork[r.first - 1], -1.0f);
      EXPECT_EQ(rec.ImWork[r.last + 1], -1.0f);
    }
  }
}

TEST_F(MepscFilterTest, ChunksAndRefusals) {
  SetCPUCount(8);
  EXPECT_EQ(MepscFilterWorkerCount(799'999), 1);
  EXPECT_EQ(MepscFilterWorkerCount(1'200'000), 3);
  EXPECT_EQ(MepscFilterWorkerCount(125'829'120), 16);
  SetCPUCount(2);
  EXPECT_EQ(MepscFilterWorkerCount(125'829'120), 4);
  const int32_t expected[3][2] = {{640, 400'212}, {400'213, 799'785}, {799'786, 1'199'359}};
  for (int32_t c = 0; c < 3; ++c) {
    int32_t first, last;
    MepscFilterChunk(c, 3, 1'200'000, first, last);
    EXPECT_EQ(first, expected[c][0]);
    EXPECT_EQ(last, expected[c][1]);
  }
  // The largest channel slot with 16 workers: products beyond 32 bits.
  int32_t first, last;
  MepscFilterChunk(15, 16, 125'829'120, first, last);
  EXPECT_EQ(last, 125'829'120 - 641);
  MepscFilterChunk(1, 16, 125'829'120, first, last);
  EXPECT_EQ(first, (125'829'120 - 1'280) / 16 + 640);

  mepsctest::WriteCurrent(std::vector<float>(6'399, 1.0f), 1e-4);
  EXPECT_FALSE(FilterMepscTrace([](TCalcThread*) {}));
  rec.SampleInterval = 1e-4;  // 10 kHz: the corner must stay below 5 kHz
  for (double hz : {0.4, 4001.0, 5000.0}) EXPECT_FALSE(MepscFilterFrequencyUsable(hz)) << hz;
  for (double hz : {0.5, 2000.0, 4000.0}) EXPECT_TRUE(MepscFilterFrequencyUsable(hz)) << hz;
  rec.SampleInterval = 2e-4;  // 5 kHz
  EXPECT_FALSE(MepscFilterFrequencyUsable(2500.0));
  EXPECT_TRUE(MepscFilterFrequencyUsable(2499.0));
}

}  // namespace
}  // namespace ovn
