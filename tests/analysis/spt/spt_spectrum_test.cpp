// SDF spectrum and spectrogram: the Part's sums against numpy, the fast sums
// against the sums as written (bit for bit), the sliding update against a
// full computation, and the spectrogram's rows and limits.
#include "analysis/spt/spt_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/spt/spt_sdf.h"
#include "analysis/spt/spt_store.h"
#include "ref/spt_spectrum_ref.h"
#include "spt_fixture.h"
#include "support/spectrum_direct.h"
#include "support/spike_train_synth.h"

namespace {

using namespace ovn;
using ovn::testing::SpTTest;
namespace synth = ovn::testing;

class SpectrumTest : public SpTTest {
 protected:
  void OneHertz() {
    synth::LoadTrain(synth::PeriodicTrain(1, 300, 0.5), 300);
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
  synth::LoadTrain(synth::PoissonTrain(7, 400, 99), 400);
  for (auto [width, dt] :
       {std::pair{1.0f, 20.0f}, {0.3f, 7.0f}, {100.0f, 1000.0f}, {0.01f, 1.0f}}) {
    SCOPED_TRACE(::testing::Message() << width << " " << dt);
    cfg.SDFWidth = width;
    cfg.SDFDt = dt;
    CalcSDF();
    const int32_t end = std::min<int32_t>(spt.SDFBinCount, 4000);
    CalcSDFSpectrum(17, end, 0, 0);
    std::vector<float> re(1024, 0.0f), im(1024, 0.0f);
    synth::DirectSpectrumSums(width, dt, ev.SDFTrace, 17, end, Mean(), true, re.data(), im.data());
    for (int i = 0; i < 1024; ++i) {
      ASSERT_EQ(spt.SDFSpectrumRe[i], re[i]) << i;
      ASSERT_EQ(spt.SDFSpectrumIm[i], im[i]) << i;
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
  synth::LoadTrain(synth::PoissonTrain(5, 600, 3), 600);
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
  synth::DirectSpectrumSums(1, 20, ev.SDFTrace, c - 426, c + 567, mean, false, re.data(),
                            im.data());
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
    synth::LoadTrain(synth::PeriodicTrain(10, c.duration), c.duration);
    CalcSDF();
    CalcSDFSpectrogram();
    EXPECT_EQ(spt.SpectrogramWindow, c.window);
    EXPECT_EQ(spt.SpectrogramHop, c.hop);
    EXPECT_EQ(spt.SpectrogramRows, c.rows);
    EXPECT_EQ(cfg.SpectrogramDone, 1);
  }
  // A recording longer than the SDF's bins: the windows stay inside them.
  synth::LoadTrain(synth::PoissonTrain(2, 3000, 8), 3000);
  cfg.SDFDt = 20;
  CalcSDF();
  ASSERT_EQ(spt.SDFBinCount, kSDFMaxBins);
  CalcSDFSpectrogram();
  EXPECT_LE((spt.SpectrogramRows - 1) * spt.SpectrogramHop + 7 * spt.SpectrogramHop - 1,
            kSDFMaxBins);
}

TEST_F(SpectrumTest, NoSpikesGiveZeroAmplitudes) {
  synth::LoadTrain({}, 100);
  CalcSDF();
  CalcSDFSpectrum(0, 5000, 0, 0);
  EXPECT_EQ(spt.SDFSpectrumMax, 0.0f);
}

}  // namespace
