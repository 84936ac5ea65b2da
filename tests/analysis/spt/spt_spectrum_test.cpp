// SDF spectrum and spectrogram: the Part's sums against numpy, the fast sums
// against the sums as written (bit for bit), the sliding update against a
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

TEST_F(SpectrumTest, FastSumsEqualTheSumsAsWritten) {
  LoadTrain(PoissonTrain(7, 400, 99), 400);
  for (auto [width, dt] :
       {std::pair{1.0f, 20.0f}, {0.3f, 7.0f}, {100.0f, 1000.0f}, {0.01f, 1.0f}}) {
    SCOPED_TRACE(::testing::Message() << width << " " << dt);
    cfg.SDFWidth = width;
    cfg.SDFDt = dt;
    CalcSDF();
    const int32_t end = std::min<int32_t>(spt.SDFBinCount, 4000);
    CalcSDFSpectrum(17, end, 0, 0);
    std::vector<float> re(1024, 0.0f), im(1024, 0.0f);
    DirectSpectrumSums(width, dt, ev.SDFTrace, 17, end, Mean(), true, re.data(), im.data());
    for (int i = 0; i < 1024; ++i) {
      ASSERT_EQ(spt.SDFSpectrumRe[i], re[i]) << i;
      ASSERT_EQ(spt.SDFSpectrumIm[i], im[i]) << i;
    }
  }
}

// Every instruction set gives the bits of the sums as written (1,024
// frequencies) and of the one-frequency-at-a-time loop (other grid sizes,
// signs, sine sums and held sums to add to), including frequency counts that
// leave a remainder after the vector blocks.
TEST_F(SpectrumTest, EveryInstructionSetGivesTheSameSums) {
  LoadTrain(PoissonTrain(7, 400, 99), 400);
  cfg.SDFWidth = 0.3f;
  cfg.SDFDt = 7.0f;
  CalcSDF();
  ASSERT_GT(spt.SDFBinCount, 5000);
  const float mean = Mean();
  SpectrumGrid grid;
  struct Case {
    int count;
    int32_t from, to;
    int sign;
    bool negSine;
    float held;  // value the sums start from
  };
  const Case cases[] = {{1024, 17, 4000, +1, true, 0},   {400, 0, 5000, +1, true, 0},
                        {400, 1200, 1900, -1, true, 3},  {37, 5, 2222, +1, false, 0},
                        {1, 100, 300, -1, false, -2.5f}, {13, 4000, 4001, +1, true, 0.25f}};
  for (SimdLevel level : kSimdLevels) {
    if (!SimdLevelAvailable(level)) {
      std::printf("%s: not on this CPU\n", SimdLevelName(level));
      continue;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << SimdLevelName(level) << " count " << c.count << " bins "
                                        << c.from << ".." << c.to);
      MakeSpectrumGrid(cfg.SDFWidth, cfg.SDFDt, grid, c.count);
      std::vector<float> re(1024, c.held), im(1024, -c.held), wantRe = re, wantIm = im;
      SpectrumSumsAt(level, grid, ev.SDFTrace, c.from, c.to, mean, c.sign, c.negSine, re.data(),
                     im.data());
      if (c.count == 1024 && c.sign == 1 && c.held == 0)
        DirectSpectrumSums(cfg.SDFWidth, cfg.SDFDt, ev.SDFTrace, c.from, c.to, mean, c.negSine,
                           wantRe.data(), wantIm.data());
      else
        SpectrumSumsAt(SimdLevel::Baseline, grid, ev.SDFTrace, c.from, c.to, mean, c.sign,
                       c.negSine, wantRe.data(), wantIm.data());
      for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(re[i]), std::bit_cast<uint32_t>(wantRe[i])) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(im[i]), std::bit_cast<uint32_t>(wantIm[i])) << i;
      }
    }
  }
}

// Trains summed together over a slice of the frequencies get, on every
// instruction set, the bits of each train summed alone; frequencies outside
// the slice are left as they were.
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
  SpectrumGrid grid;
  struct Case {
    int count, firstFreq, lastFreq;
    int32_t from, to;
    int sign;
    bool negSine;
  };
  const Case cases[] = {{400, 0, 400, 0, 5000, +1, true},
                        {400, 7, 391, 130, 3001, -1, true},
                        {400, 100, 133, 999, 1000, +1, false},
                        {1024, 0, 1024, 5, 700, +1, true},
                        {37, 0, 37, 64, 64 + 128, -1, false},
                        // 1 to 3 vectors after the blocks of 4 (AVX-512 and AVX2)
                        {400, 8, 64, 10, 900, +1, true},
                        {400, 16, 56, 10, 900, +1, true},
                        {400, 0, 20, 10, 900, +1, true},
                        {400, 4, 32, 10, 900, -1, true}};
  for (SimdLevel level : kSimdLevels) {
    if (!SimdLevelAvailable(level)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << SimdLevelName(level) << " count " << c.count << " freqs " << c.firstFreq
                   << ".." << c.lastFreq << " bins " << c.from << ".." << c.to);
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
        std::vector<float> allRe = wantRe[t], allIm = wantIm[t];
        SpectrumSumsAt(SimdLevel::Baseline, grid, sdf[t].data(), c.from, c.to, mean, c.sign,
                       c.negSine, allRe.data(), allIm.data());
        std::copy(allRe.begin() + c.firstFreq, allRe.begin() + c.lastFreq,
                  wantRe[t].begin() + c.firstFreq);
        std::copy(allIm.begin() + c.firstFreq, allIm.begin() + c.lastFreq,
                  wantIm[t].begin() + c.firstFreq);
      }
      SpectrumSumsOfTrains(level, grid, trains.data(), T, c.from, c.to, c.sign, c.negSine,
                           c.firstFreq, c.lastFreq);
      for (int t = 0; t < T; ++t) {
        ASSERT_EQ(0, std::memcmp(re[t].data(), wantRe[t].data(), 1024 * sizeof(float))) << t;
        ASSERT_EQ(0, std::memcmp(im[t].data(), wantIm[t].data(), 1024 * sizeof(float))) << t;
      }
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
  // Row 3 against the sums as written, bit for bit.
  float sum = 0;
  for (int32_t j = 0; j < 30'000; ++j) sum = static_cast<float>(double(sum) + ev.SDFTrace[j]);
  const float mean = static_cast<float>(double(sum) / 30'000);
  std::vector<float> re(1024, 0.0f), im(1024, 0.0f);
  const int32_t c = 426 + 3 * 142;
  DirectSpectrumSums(1, 20, ev.SDFTrace, c - 426, c + 567, mean, false, re.data(), im.data());
  float mx = 0;
  for (int i = 0; i < 1024; ++i) {
    const float a = static_cast<float>(std::sqrt(double(re[i]) * re[i] + double(im[i]) * im[i]));
    ASSERT_EQ(spt.SDFSpectrogram[3 * 1024 + i], a) << i;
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

TEST_F(SpectrumTest, NoSpikesGiveZeroAmplitudes) {
  LoadTrain({}, 100);
  CalcSDF();
  CalcSDFSpectrum(0, 5000, 0, 0);
  EXPECT_EQ(spt.SDFSpectrumMax, 0.0f);
}

}  // namespace
}  // namespace ovn::testing
