// SDF spectrum and spectrogram: the sums against numpy, against a table sum
// written out here (within single precision), the sliding update against a
// full computation, and the spectrogram's rows and limits.
#include "analysis/spt/spt_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/spt/spt_sdf.h"
#include "analysis/spt/spt_store.h"
#include "foundation/view_state.h"
#include "ref/spt_spectrum_ref.h"
#include "spt_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class SpectrumTest : public SpTTest {
 protected:
  void OneHertz() {
    LoadTrain(PeriodicTrain(1, 300, 0.5), 300);
    CalcSDF();
    ASSERT_EQ(spt.SDFBinCount, 15'000);
  }
  std::vector<float> Spectrum() { return {spt.SDFSpectrum, spt.SDFSpectrum + 1024}; }
  float Mean() {
    return static_cast<float>(ev.SpikeCount / static_cast<double>(rec.RecordingDuration));
  }
};

TEST_F(SpectrumTest, OneHertzTrainAgreesWithNumpyAndPeaksNearOneHertz) {
  OneHertz();
  struct Case {
    int32_t start, end;
    const double* want;
  };
  for (const Case& c : {Case{0, 15'000, sptspecref::kFull}, Case{3000, 9000, sptspecref::kPart}}) {
    SCOPED_TRACE(c.start);
    CalcSDFSpectrum(c.start, c.end, 0, 0);
    const double peak = *std::max_element(c.want, c.want + 1024);
    for (int i = 0; i < 1024; ++i) ASSERT_NEAR(spt.SDFSpectrum[i], c.want[i], 1e-3 * peak) << i;
    const int top = static_cast<int>(std::max_element(spt.SDFSpectrum, spt.SDFSpectrum + 1024) -
                                     spt.SDFSpectrum);
    EXPECT_EQ(top, 507);  // 0.01 + 507 / 512 Hz, the grid's frequency nearest 1 Hz
    EXPECT_FLOAT_EQ(spt.SDFSpectrumMax, spt.SDFSpectrum[top]);
  }
  EXPECT_FLOAT_EQ(spt.SpectrumMaxFreq, 2.0f);
  EXPECT_FLOAT_EQ(spt.SpectrumFreqStep, 1.0f / 512);
}

TEST_F(SpectrumTest, SpectrogramRowAgreesWithNumpy) {
  OneHertz();
  CalcSDFSpectrogram();
  ASSERT_EQ(spt.SpectrogramHop, 71);
  ASSERT_EQ(spt.SpectrogramRows, 205);
  const double* want = sptspecref::kRow10;
  const double peak = *std::max_element(want, want + 1024);
  for (int i = 0; i < 1024; ++i)
    ASSERT_NEAR(spt.SDFSpectrogram[10 * 1024 + i], want[i], 1e-3 * peak) << i;
}

// The sums written out bin by bin: frequency i of `count` is f_i =
// f32(i x f32(f32(2 / width) / count) + 0.01f) Hz; it advances q_i = f32(f_i x
// 1.024 x dt) steps of a 1,024-entry table per bin, and bin j takes entry
// floor(q_i x j) mod 1024 of one period of cosine and sine (each entry a
// float32). re/im (count each) += sign x the sums over bins from .. to - 1
// of f32(sdf - mean) x cos and -sin (with negSine false: +sin), formed in
// double; bound[i] += the sum of the terms' magnitudes, which bounds the
// rounding of any float32 sum of them.
void TableSums(float widthS, float dtMs, int count, const float* sdf, int32_t from, int32_t to,
               float mean, int sign, bool negSine, double* re, double* im, double* bound) {
  const double pi = 3.14159265358979323846;
  float cosT[1024], sinT[1024];
  for (int k = 0; k < 1024; ++k) {
    cosT[k] = static_cast<float>(std::cos(2 * pi * k / 1024));
    sinT[k] = static_cast<float>(std::sin(2 * pi * k / 1024));
  }
  const float step = static_cast<float>(static_cast<float>(2.0 / widthS) / double(count));
  for (int i = 0; i < count; ++i) {
    const float f = static_cast<float>(i * double(step) + double(0.01f));
    const float q = static_cast<float>(double(f) * 1.024 * dtMs);
    double r = 0, m = 0, b = 0;
    for (int32_t j = from; j < to; ++j) {
      const int k = static_cast<int>(std::fmod(std::floor(double(q) * j), 1024.0));
      const double x = static_cast<float>(static_cast<double>(sdf[j]) - mean);
      r += cosT[k] * x;
      m += sinT[k] * x;
      b += std::fabs(x);
    }
    re[i] += sign * r;
    im[i] += sign * (negSine ? -m : m);
    bound[i] += b;
  }
}

// A float32 sum of n terms whose magnitudes add up to `bound` is within
// n x 2^-24 x bound of the exact sum; rounding errors of either sign keep
// it near sqrt(n) x 2^-24 x bound, four times which is the tolerance.
double SingleTolerance(double bound, int32_t n) {
  return 0x1p-24 * bound * std::sqrt(static_cast<double>(n)) * 4;
}

// The spectrum of a window equals the table sum within single precision,
// for several grids and windows far into the SDF (where the table index
// needs the exact product q_i x j: a product rounded to float32 picks a
// neighbouring entry for many bins).
TEST_F(SpectrumTest, SpectrumEqualsTheTableSum) {
  LoadTrain(PoissonTrain(7, 1200, 99), 1200);
  struct Case {
    float width, dt;
    int32_t from, to;
  };
  const Case cases[] = {{1.0f, 20.0f, 17, 1500},
                        {1.0f, 20.0f, 58'000, 60'000},
                        {0.3f, 7.0f, 90'000, 91'000},
                        {100.0f, 1000.0f, 0, 1200},
                        {0.01f, 1.0f, 97'000, 98'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << c.dt << " " << c.from);
    cfg.SDFWidth = c.width;
    cfg.SDFDt = c.dt;
    CalcSDF();
    const int32_t to = std::min(c.to, spt.SDFBinCount);
    ASSERT_GT(to - c.from, 500);
    std::vector<double> re(1024, 0.0), im(1024, 0.0), bound(1024, 0.0);
    TableSums(c.width, c.dt, 1024, ev.SDFTrace, c.from, to, Mean(), +1, true, re.data(), im.data(),
              bound.data());
    CalcSDFSpectrum(c.from, to, 0, 0);
    for (int i = 0; i < 1024; ++i) {
      const double tol = SingleTolerance(bound[i], to - c.from);
      ASSERT_NEAR(spt.SDFSpectrumRe[i], re[i], tol) << i;
      ASSERT_NEAR(spt.SDFSpectrumIm[i], im[i], tol) << i;
      ASSERT_NEAR(spt.SDFSpectrum[i], std::hypot(re[i], im[i]), tol) << i;
    }
  }
}

// SpectrumSums adds and takes out runs of one bin to many, for other grid
// sizes, signs, sine sums and held sums to add to, as the table sum does;
// frequencies beyond the grid keep their held sums.
TEST_F(SpectrumTest, SumsAddAndTakeOutRunsAsTheTableSum) {
  LoadTrain(PoissonTrain(7, 400, 99), 400);
  cfg.SDFWidth = 0.3f;
  cfg.SDFDt = 7.0f;
  CalcSDF();
  ASSERT_GT(spt.SDFBinCount, 5000);
  const float mean = Mean();
  struct Case {
    int count;
    int32_t from, to;
    int sign;
    bool negSine;
    float held;  // value the sums start from
  };
  const Case cases[] = {{1024, 17, 4000, +1, true, 0},  {400, 0, 2500, +1, true, 0},
                        {400, 1200, 1263, -1, true, 3}, {37, 5, 2222, +1, false, 0},
                        {1, 100, 300, -1, false, -2.5}, {13, 4000, 4001, +1, true, 0.25},
                        {400, 700, 700, +1, true, 1},   {400, 900, 800, -1, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << " bins " << c.from << ".." << c.to);
    SpectrumGrid grid;
    MakeSpectrumGrid(cfg.SDFWidth, cfg.SDFDt, grid, c.count);
    std::vector<float> re(1024, c.held), im(1024, -c.held);
    std::vector<double> wRe(1024, c.held), wIm(1024, -c.held), bound(1024, 0.0);
    SpectrumSums(grid, ev.SDFTrace, c.from, c.to, mean, c.sign, c.negSine, re.data(), im.data());
    TableSums(cfg.SDFWidth, cfg.SDFDt, c.count, ev.SDFTrace, c.from, c.to, mean, c.sign, c.negSine,
              wRe.data(), wIm.data(), bound.data());
    for (int i = 0; i < c.count; ++i) {
      const double tol =
          SingleTolerance(bound[i] + std::fabs(c.held), std::max(c.to - c.from, 0) + 1);
      ASSERT_NEAR(re[i], wRe[i], tol) << i;
      ASSERT_NEAR(im[i], wIm[i], tol) << i;
    }
    for (int i = c.count; i < 1024; ++i) {  // beyond the grid
      ASSERT_EQ(re[i], c.held) << i;
      ASSERT_EQ(im[i], -c.held) << i;
    }
  }
}

// Trains summed together get the bits of each train summed alone.
TEST_F(SpectrumTest, TrainsSummedTogetherEqualEachAlone) {
  LoadTrain(PoissonTrain(7, 400, 99), 400);
  cfg.SDFWidth = 0.3f;
  cfg.SDFDt = 7.0f;
  CalcSDF();
  const int32_t bins = spt.SDFBinCount;
  ASSERT_GT(bins, 5000);
  // Five trains: the SDF, shifted by a few bins, and scaled, each with its own mean.
  const int T = 5;
  std::vector<std::vector<float>> sdf(T, std::vector<float>(bins));
  for (int t = 0; t < T; ++t)
    for (int32_t j = 0; j < bins; ++j)
      sdf[t][j] = ev.SDFTrace[(j + 37 * t) % bins] * (1.0f + 0.3f * t);
  struct Case {
    int count;
    int32_t from, to;
    int sign;
    bool negSine;
  };
  const Case cases[] = {{400, 0, 5000, +1, true},
                        {400, 130, 3001, -1, true},
                        {400, 999, 1000, +1, false},
                        {1024, 5, 700, +1, true},
                        {37, 64, 64 + 128, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << " bins " << c.from << ".." << c.to);
    SpectrumGrid grid;
    MakeSpectrumGrid(cfg.SDFWidth, cfg.SDFDt, grid, c.count);
    std::vector<std::vector<float>> re(T, std::vector<float>(1024)), im = re, wantRe, wantIm;
    std::vector<SpectrumTrain> trains(T);
    for (int t = 0; t < T; ++t) {
      std::fill(re[t].begin(), re[t].end(), 0.5f * t);
      std::fill(im[t].begin(), im[t].end(), -0.25f * t);
    }
    wantRe = re;
    wantIm = im;
    for (int t = 0; t < T; ++t) {
      const float mean = 7.0f + t;
      trains[t] = {sdf[t].data(), mean, re[t].data(), im[t].data()};
      SpectrumSums(grid, sdf[t].data(), c.from, c.to, mean, c.sign, c.negSine, wantRe[t].data(),
                   wantIm[t].data());
    }
    SpectrumSumsOfTrains(grid, trains.data(), T, c.from, c.to, c.sign, c.negSine);
    for (int t = 0; t < T; ++t) {
      ASSERT_EQ(re[t], wantRe[t]) << t;
      ASSERT_EQ(im[t], wantIm[t]) << t;
    }
  }
}

// Every instruction set the CPU has gives the baseline's bits, for grids
// whose size is and is not a multiple of the vector width, on bins far into
// the SDF, for one train and for trains that fill more than one tile.
TEST_F(SpectrumTest, InstructionSetsGiveTheSameBits) {
  LoadTrain(PoissonTrain(7, 2000, 99), 2000);
  cfg.SDFDt = 20.0f;
  CalcSDF();
  ASSERT_EQ(spt.SDFBinCount, kSDFMaxBins);
  struct Case {
    float width;
    int count;
    int32_t from, to;
    int sign;
    bool negSine;
    int trains;
  };
  const Case cases[] = {{1.0f, 1024, 0, 3000, +1, true, 1},
                        {0.3f, 400, 95'000, 98'000, -1, true, 1},
                        {0.01f, 37, 50'000, 52'000, +1, false, 1},
                        {1.0f, 400, 1'000, 1'700, +1, true, 17},
                        {0.3f, 37, 60'000, 60'300, -1, false, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "count " << c.count << " bins " << c.from << " trains " << c.trains);
    SpectrumGrid grid;
    MakeSpectrumGrid(c.width, cfg.SDFDt, grid, c.count);
    // Train t: the SDF scaled by 1 + t / 8, with its own mean and held sums.
    const int T = c.trains;
    std::vector<std::vector<float>> sdf(T, std::vector<float>(spt.SDFBinCount));
    for (int t = 0; t < T; ++t)
      for (int32_t j = 0; j < spt.SDFBinCount; ++j) sdf[t][j] = ev.SDFTrace[j] * (1 + t / 8.0f);
    auto sums = [&](SimdLevel level) {
      std::vector<float> out(2 * 1024 * T);
      std::vector<SpectrumTrain> trains(T);
      for (int t = 0; t < T; ++t) {
        float* re = out.data() + 2 * 1024 * t;
        std::fill(re, re + 1024, 0.5f + t);
        std::fill(re + 1024, re + 2048, -0.5f);
        trains[t] = {sdf[t].data(), 3.0f + t, re, re + 1024};
      }
      SpectrumSumsOfTrainsAt(level, grid, trains.data(), T, c.from, c.to, c.sign, c.negSine);
      return out;
    };
    const std::vector<float> want = sums(SimdLevel::Baseline);
    for (SimdLevel level : kSimdLevels) {
      if (!SimdLevelAvailable(level)) continue;
      SCOPED_TRACE(SimdLevelName(level));
      const std::vector<float> got = sums(level);
      EXPECT_EQ(0, std::memcmp(got.data(), want.data(), sizeof(float) * want.size()));
    }
  }
}

TEST_F(SpectrumTest, SlideEqualsFullComputation) {
  OneHertz();
  struct Case {
    int32_t ps, pe, s, e;
    bool slides;
  };
  const Case cases[] = {
      {1010, 2010, 1000, 2000, true},          // overlap 990, change 20
      {1000, 2000, 1300, 2300, false},         // change 600 of overlap 700
      {1000, 1150, 1020, 1170, true},          // overlap 130, change 40
      {1000, 1100, 1010, 1110, false},         // overlap 90
      {1000, 2000, 1400, 2400, false},         // change 800 of overlap 600
      {14'000, 15'000, 14'100, 16'000, true},  // clipped to the computed bins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ps << ".." << c.pe << " -> " << c.s << ".." << c.e);
    CalcSDFSpectrum(c.ps, c.pe, 0, 0);
    CalcSDFSpectrum(c.s, c.e, c.ps, c.pe);
    const bool slid = SDFSpectrumSlid();
    const std::vector<float> a = Spectrum();
    CalcSDFSpectrum(c.s, c.e, 0, 0);
    EXPECT_FALSE(SDFSpectrumSlid());
    const std::vector<float> b = Spectrum();
    const float peak = *std::max_element(b.begin(), b.end());
    for (int i = 0; i < 1024; ++i) ASSERT_NEAR(a[i], b[i], 2e-5 * peak + 1e-6) << i;
    EXPECT_EQ(slid, c.slides);
  }
}

// The held sums belong to one SDF, grid and window: after a stage re-run (a
// new SDF), a grid change or a spectrum of another window, a slide from the
// caller's previous window computes afresh.
TEST_F(SpectrumTest, SlideAfterReRunEqualsFreshComputation) {
  OneHertz();
  auto fresh = [&](int32_t s, int32_t e) {
    CalcSDFSpectrum(s, e, 0, 0);
    return Spectrum();
  };
  // A new SDF (another kernel) under the held sums.
  CalcSDFSpectrum(1010, 2010, 0, 0);
  cfg.SDFType = 2;
  CalcSDF();
  CalcSDFSpectrum(1000, 2000, 1010, 2010);
  EXPECT_FALSE(SDFSpectrumSlid());
  std::vector<float> a = Spectrum();
  EXPECT_EQ(a, fresh(1000, 2000));
  // Another bin width: the grid changed.
  CalcSDFSpectrum(1010, 2010, 0, 0);
  cfg.SDFWidth = 0.5f;
  CalcSDFSpectrum(1000, 2000, 1010, 2010);
  EXPECT_FALSE(SDFSpectrumSlid());
  a = Spectrum();
  EXPECT_EQ(a, fresh(1000, 2000));
  // The held sums are of another window than the caller's previous one: the
  // slide starts from the held window.
  CalcSDFSpectrum(5000, 6000, 0, 0);
  CalcSDFSpectrum(5010, 6010, 1010, 2010);
  EXPECT_TRUE(SDFSpectrumSlid());
  a = Spectrum();
  const std::vector<float> b = fresh(5010, 6010);
  for (int i = 0; i < 1024; ++i) ASSERT_NEAR(a[i], b[i], 1e-3) << i;
}

TEST_F(SpectrumTest, SpectrogramRowsOfTheWorkedCase) {
  LoadTrain(PoissonTrain(5, 600, 3), 600);
  CalcSDF();
  ASSERT_EQ(spt.SDFBinCount, 30'000);
  cfg.SpectrogramDone = 0;
  CalcSDFSpectrogram();
  EXPECT_EQ(cfg.SpectrogramDone, 1);
  EXPECT_EQ(spt.SpectrogramWindow, 1000);
  EXPECT_EQ(spt.SpectrogramHop, 142);
  EXPECT_EQ(spt.SpectrogramRows, 205);  // centres 426 .. 29,394, rows of 993 bins
  // Row 3 against the table sum within single precision.
  float sum = 0;
  for (int32_t j = 0; j < 30'000; ++j) sum = static_cast<float>(double(sum) + ev.SDFTrace[j]);
  const float mean = static_cast<float>(double(sum) / 30'000);
  std::vector<double> re(1024, 0.0), im(1024, 0.0), bound(1024, 0.0);
  const int32_t c = 426 + 3 * 142;
  TableSums(1, 20, 1024, ev.SDFTrace, c - 426, c + 567, mean, +1, false, re.data(), im.data(),
            bound.data());
  float mx = 0;
  for (int i = 0; i < 1024; ++i) {
    const double a = std::hypot(re[i], im[i]);
    ASSERT_NEAR(spt.SDFSpectrogram[3 * 1024 + i], a, SingleTolerance(bound[i], 993)) << i;
  }
  for (int k = 0; k < 205 * 1024; ++k) mx = std::max(mx, spt.SDFSpectrogram[k]);
  EXPECT_EQ(spt.SDFSpectrogramMax, mx);
  // The rows share table entries but not sums: each row has the bits of its
  // window summed alone.
  SpectrumGrid grid;
  MakeSpectrumGrid(1, 20, grid);
  for (int r : {0, 1, 3, 100, 204}) {
    SCOPED_TRACE(r);
    std::vector<float> rowRe(1024, 0.0f), rowIm(1024, 0.0f);
    const int32_t cr = 426 + r * 142;
    SpectrumSums(grid, ev.SDFTrace, cr - 426, cr + 567, mean, +1, false, rowRe.data(),
                 rowIm.data());
    for (int i = 0; i < 1024; ++i)
      ASSERT_EQ(spt.SDFSpectrogram[r * 1024 + i], SpectrumAmplitude(rowRe[i], rowIm[i])) << i;
  }
}

TEST_F(SpectrumTest, SpectrogramLimits) {
  struct Case {
    double duration;
    int32_t window, hop, rows;
  };
  const Case cases[] = {
      {6, 10, 1, 257},  // 300 bins would give 294 rows: bounded to 257
      {0.1, 0, 0, 0},   // a hop of 0: no rows (and no endless loop)
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    LoadTrain(PeriodicTrain(10, c.duration), c.duration);
    CalcSDF();
    CalcSDFSpectrogram();
    EXPECT_EQ(spt.SpectrogramWindow, c.window);
    EXPECT_EQ(spt.SpectrogramHop, c.hop);
    EXPECT_EQ(spt.SpectrogramRows, c.rows);
    EXPECT_EQ(cfg.SpectrogramDone, 1);
  }
  // A recording longer than the SDF's bins: the windows stay inside them.
  LoadTrain(PoissonTrain(2, 3000, 8), 3000);
  cfg.SDFDt = 20;
  CalcSDF();
  ASSERT_EQ(spt.SDFBinCount, kSDFMaxBins);
  CalcSDFSpectrogram();
  EXPECT_LE((spt.SpectrogramRows - 1) * spt.SpectrogramHop + 7 * spt.SpectrogramHop - 1,
            kSDFMaxBins);
}

// An ignored section changes nothing in the sums: every bin of the window
// enters them, less the train's mean rate over the whole recording, and the
// window may still slide. The 1 Hz train with 100.01 .. 199.99 s ignored (its
// spikes there left out) keeps 200 spikes in 300 s.
TEST_F(SpectrumTest, IgnoredSectionLeavesEveryBinInTheSums) {
  std::vector<float> kept;
  for (float t : PeriodicTrain(1, 300, 0.5))
    if (t < 100.01f || t > 199.99f) kept.push_back(t);
  ASSERT_EQ(kept.size(), 200u);
  LoadTrain(kept, 300);
  view.IgnoredCount = 1;
  view.IgnoredTimeSections[1] = {100.01f, 199.99f};
  CalcSDF();
  ASSERT_EQ(spt.SDFBinCount, 15'000);
  const float mean = static_cast<float>(200.0 / 300.0);
  CalcSDFSpectrum(0, 15'000, 0, 0);
  EXPECT_EQ(spt.SpectrumSumsOf.mean, mean);
  std::vector<double> re(1024, 0.0), im(1024, 0.0), bound(1024, 0.0);
  TableSums(cfg.SDFWidth, cfg.SDFDt, 1024, ev.SDFTrace, 0, 15'000, mean, 1, true, re.data(),
            im.data(), bound.data());
  for (int i = 0; i < 1024; ++i)
    ASSERT_NEAR(spt.SDFSpectrum[i], std::hypot(re[i], im[i]), SingleTolerance(bound[i], 15'000))
        << i;
  CalcSDFSpectrum(10, 15'000, 0, 15'000);
  EXPECT_TRUE(SDFSpectrumSlid());
  // Spectrogram: windows of 500 bins at hop 71; the rows inside the section
  // still carry the mean taken off the silent bins.
  CalcSDFSpectrogram();
  ASSERT_EQ(spt.SpectrogramWindow, 500);
  ASSERT_EQ(spt.SpectrogramHop, 71);
  for (int r = 71; r <= 133; ++r) {
    const float* row = spt.SDFSpectrogram + static_cast<size_t>(r) * kSpectrumFreqs;
    EXPECT_GT(*std::max_element(row, row + kSpectrumFreqs), 0.0f) << "row " << r;
  }
}

TEST_F(SpectrumTest, NoSpikesGiveZeroAmplitudes) {
  LoadTrain({}, 100);
  CalcSDF();
  CalcSDFSpectrum(0, 5000, 0, 0);
  EXPECT_EQ(spt.SDFSpectrumMax, 0.0f);
}

}  // namespace
}  // namespace ovn::testing
