// SDF spectrum and spectrogram: the sums against numpy, the transform and
// the direct sum against the sums evaluated phase by phase (within 1e-9),
// the sliding update against a full computation, and the spectrogram's rows
// and limits.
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
#include "support/spectrum_direct.h"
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

// The largest amplitude of sums re/im over `count` frequencies.
double Peak(const std::vector<double>& re, const std::vector<double>& im, int count) {
  double peak = 0;
  for (int i = 0; i < count; ++i) peak = std::max(peak, std::hypot(re[i], im[i]));
  return peak;
}

// The spectrum of a window (its sums, before and after they are kept as
// float32) agrees with the sums evaluated phase by phase in extended
// precision within 1e-9 of the largest amplitude, for several grids. (The
// sums were once compared bit for bit with a table-lookup form of the same
// sums; the transform is exact to rounding instead.)
TEST_F(SpectrumTest, SumsAgreeWithTheExactSums) {
  LoadTrain(PoissonTrain(7, 400, 99), 400);
  for (auto [width, dt] :
       {std::pair{1.0f, 20.0f}, {0.3f, 7.0f}, {100.0f, 1000.0f}, {0.01f, 1.0f}}) {
    SCOPED_TRACE(::testing::Message() << width << " " << dt);
    cfg.SDFWidth = width;
    cfg.SDFDt = dt;
    CalcSDF();
    const int32_t end = std::min<int32_t>(spt.SDFBinCount, 1500);
    std::vector<double> want(2048, 0.0), re(1024, 0.0), im(1024, 0.0);
    DirectSpectrumSums(width, dt, 1024, ev.SDFTrace, 17, end, Mean(), +1, true, want.data(),
                       want.data() + 1024);
    const std::vector<double> wantRe(want.begin(), want.begin() + 1024),
        wantIm(want.begin() + 1024, want.end());
    const double peak = Peak(wantRe, wantIm, 1024);
    ASSERT_GT(peak, 0);
    SpectrumGrid grid;
    MakeSpectrumGrid(width, dt, grid);
    SpectrumSums(grid, ev.SDFTrace, 17, end, Mean(), +1, true, re.data(), im.data());
    CalcSDFSpectrum(17, end, 0, 0);
    for (int i = 0; i < 1024; ++i) {
      ASSERT_NEAR(re[i], wantRe[i], 1e-9 * peak) << i;
      ASSERT_NEAR(im[i], wantIm[i], 1e-9 * peak) << i;
      // Kept as float32: the nearest float of the exact sums, give or take 1e-9.
      const double amp = std::hypot(wantRe[i], wantIm[i]);
      ASSERT_NEAR(spt.SDFSpectrum[i], amp, 1e-9 * peak + amp * 0x1p-24) << i;
      ASSERT_NEAR(spt.SDFSpectrumRe[i], wantRe[i], 1e-9 * peak + std::fabs(wantRe[i]) * 0x1p-24);
    }
  }
}

// The direct sum and the transform agree on runs of one bin to several
// segments, for other grid sizes, signs, sine sums and held sums to add to;
// SpectrumSums is the transform (same bits).
TEST_F(SpectrumTest, DirectSumAndTransformAgreeOnEveryRun) {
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
    double held;  // value the sums start from
  };
  const Case cases[] = {{1024, 17, 1500, +1, true, 0},
                        {1024, 17, 17 + 3073 + 99, +1, true, 0},  // two segments
                        {400, 0, 2500, +1, true, 0},
                        {400, 1200, 1263, -1, true, 3},
                        {400, 1200, 1200 + 3697 + 1, -1, true, 3},  // a segment and a bin
                        {37, 5, 2222, +1, false, 0},
                        {1, 100, 300, -1, false, -2.5},
                        {13, 4000, 4001, +1, true, 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << " bins " << c.from << ".." << c.to);
    SpectrumGrid grid;
    MakeSpectrumGrid(cfg.SDFWidth, cfg.SDFDt, grid, c.count);
    std::vector<double> re(1024, c.held), im(1024, -c.held), dRe = re, dIm = im, zRe = re, zIm = im,
                                                             want(2048, 0.0);
    SpectrumSums(grid, ev.SDFTrace, c.from, c.to, mean, c.sign, c.negSine, re.data(), im.data());
    SpectrumSumsDirect(grid, ev.SDFTrace, c.from, c.to, mean, c.sign, c.negSine, dRe.data(),
                       dIm.data());
    SpectrumSumsChirp(grid, ev.SDFTrace, c.from, c.to, mean, c.sign, c.negSine, zRe.data(),
                      zIm.data());
    DirectSpectrumSums(cfg.SDFWidth, cfg.SDFDt, c.count, ev.SDFTrace, c.from, c.to, mean, c.sign,
                       c.negSine, want.data(), want.data() + 1024);
    const std::vector<double> wRe(want.begin(), want.begin() + 1024),
        wIm(want.begin() + 1024, want.end());
    const double peak = Peak(wRe, wIm, c.count);
    for (int i = 0; i < c.count; ++i) {
      ASSERT_NEAR(dRe[i], wRe[i] + c.held, 1e-9 * peak) << i;
      ASSERT_NEAR(dIm[i], wIm[i] - c.held, 1e-9 * peak) << i;
      ASSERT_NEAR(zRe[i], wRe[i] + c.held, 1e-9 * peak) << i;
      ASSERT_NEAR(zIm[i], wIm[i] - c.held, 1e-9 * peak) << i;
    }
    EXPECT_EQ(re, zRe);
    EXPECT_EQ(im, zIm);
    for (int i = c.count; i < 1024; ++i) ASSERT_EQ(re[i], c.held) << i;  // beyond the grid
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
    std::vector<std::vector<double>> re(T, std::vector<double>(1024)), im = re, wantRe, wantIm;
    std::vector<SpectrumTrain> trains(T);
    for (int t = 0; t < T; ++t) {
      std::fill(re[t].begin(), re[t].end(), 0.5 * t);
      std::fill(im[t].begin(), im[t].end(), -0.25 * t);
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
  // Row 3 against the exact sums within 1e-9 of its largest amplitude and
  // the rounding to float32 (once compared bit for bit with a table-lookup
  // form of the sums).
  float sum = 0;
  for (int32_t j = 0; j < 30'000; ++j) sum = static_cast<float>(double(sum) + ev.SDFTrace[j]);
  const float mean = static_cast<float>(double(sum) / 30'000);
  std::vector<double> re(1024, 0.0), im(1024, 0.0);
  const int32_t c = 426 + 3 * 142;
  DirectSpectrumSums(1, 20, 1024, ev.SDFTrace, c - 426, c + 567, mean, +1, false, re.data(),
                     im.data());
  const double peak = Peak(re, im, 1024);
  float mx = 0;
  for (int i = 0; i < 1024; ++i) {
    const double a = std::hypot(re[i], im[i]);
    ASSERT_NEAR(spt.SDFSpectrogram[3 * 1024 + i], a, 1e-9 * peak + a * 0x1p-24) << i;
  }
  for (int k = 0; k < 205 * 1024; ++k) mx = std::max(mx, spt.SDFSpectrogram[k]);
  EXPECT_EQ(spt.SDFSpectrogramMax, mx);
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

// An ignored section is no silence of the cell: its SDF bins enter no sum,
// and the mean taken off every bin is the rate over the time analysed. The
// 1 Hz train with 100.01 .. 199.99 s ignored (its spikes there left out)
// keeps 200 spikes in 200.02 s; bins 5,001 .. 9,999 lie inside.
TEST_F(SpectrumTest, IgnoredSectionEntersNoSum) {
  std::vector<float> kept;
  for (float t : PeriodicTrain(1, 300, 0.5))
    if (t < 100.01f || t > 199.99f) kept.push_back(t);
  ASSERT_EQ(kept.size(), 200u);
  LoadTrain(kept, 300);
  view.IgnoredCount = 1;
  view.IgnoredTimeSections[1] = {100.01f, 199.99f};
  CalcSDF();
  ASSERT_EQ(spt.SDFBinCount, 15'000);
  const float mean = static_cast<float>(
      200 / (300 - (static_cast<double>(199.99f) - static_cast<double>(100.01f))));
  CalcSDFSpectrum(0, 15'000, 0, 0);
  EXPECT_EQ(spt.SpectrumSumsOf.mean, mean);
  std::vector<double> re(1024, 0.0), im(1024, 0.0);
  DirectSpectrumSums(cfg.SDFWidth, cfg.SDFDt, 1024, ev.SDFTrace, 0, 5'001, mean, 1, true, re.data(),
                     im.data());
  DirectSpectrumSums(cfg.SDFWidth, cfg.SDFDt, 1024, ev.SDFTrace, 10'000, 15'000, mean, 1, true,
                     re.data(), im.data());
  for (int i = 0; i < 1024; ++i)
    ASSERT_NEAR(spt.SDFSpectrum[i], std::hypot(re[i], im[i]), 1e-6 * spt.SDFSpectrumMax) << i;
  // Nothing slides from or into a window while sections are ignored.
  CalcSDFSpectrum(10, 15'000, 0, 15'000);
  EXPECT_FALSE(SDFSpectrumSlid());
  // Spectrogram: windows of 500 bins at hop 71 (row r from bin 71 r); the
  // rows whose window lies inside the section (r = 71 .. 133) sum nothing.
  CalcSDFSpectrogram();
  ASSERT_EQ(spt.SpectrogramWindow, 500);
  ASSERT_EQ(spt.SpectrogramHop, 71);
  for (int r = 60; r < 140; ++r) {
    const float* row = spt.SDFSpectrogram + static_cast<size_t>(r) * kSpectrumFreqs;
    const float top = *std::max_element(row, row + kSpectrumFreqs);
    EXPECT_EQ(top == 0, r >= 71 && r <= 133) << "row " << r;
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
