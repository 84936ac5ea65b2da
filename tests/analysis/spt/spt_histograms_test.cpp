// Interval and symbol histograms against numpy on a seeded train, the rules
// on small cases, the word-length limits, and the plot data on demand.
#include "analysis/spt/spt_histograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_sdf.h"
#include "analysis/spt/spt_spectrum.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/view_state.h"
#include "ref/spt_spectrum_ref.h"
#include "spt_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class HistogramTest : public SpTStoreTest {
 protected:
  void Load(const std::vector<float>& t) {
    LoadTrain(t, t.empty() ? 1 : t.back() + 1);
    CalcISI(1);
  }
  float Joint(const float* h, int r, int c) { return h[int64_t{r} * kJointRowLength + c]; }
};

TEST_F(HistogramTest, SeededTrainAgreesWithNumpy) {
  Load({sptspecref::kTrain, sptspecref::kTrain + sptspecref::kTrainCount});
  const int32_t last = sptspecref::kTrainCount - 1;
  CalcISIHist(0, last);
  for (int k = 0; k < 100; ++k) ASSERT_EQ(ev.ISIHist[k], sptspecref::kISIHist[k]) << k;
  EXPECT_EQ(ev.ISIHist[kISIHistCumulative + 99], 399.0f);
  CalcJointISIHist(0, last);
  const float* j = JointISIHistCells();
  double total = 0;
  float top = 0;
  for (const auto& c : sptspecref::kJoint) {
    ASSERT_EQ(Joint(j, c.r, c.c), c.n) << c.r << " " << c.c;
    total += c.n;
    top = std::max<float>(top, c.n);
  }
  EXPECT_EQ(total, 398);
  EXPECT_EQ(Joint(j, 100, 100), top);
  CalcSymbolHist(0, last);
  for (int w = 0; w < 256; ++w) ASSERT_EQ(ev.SymbolHist[w], sptspecref::kSymbols[w]) << w;
  EXPECT_NEAR(spt.SymbolEntropy, sptspecref::kEntropy, 1e-6);
  CalcJointSymbolHist(0, last);
  const float* js = JointSymbolHistCells();
  total = 0;
  for (const auto& c : sptspecref::kJointSymbols) {
    ASSERT_EQ(Joint(js, c.r, c.c), c.n) << c.r << " " << c.c;
    total += c.n;
  }
  double all = 0;
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) all += Joint(js, r, c);
  EXPECT_EQ(all, total);
}

TEST_F(HistogramTest, IntervalBinRules) {
  // Intervals 0.5, 1.0, 0 (equal times), 0.25 s.
  Load({1, 1.5f, 2.5f, 2.5f, 2.75f});
  CalcISIHist(0, 4);  // MaxISIH 1 s, BinISIH 10 ms: 100 bins
  EXPECT_EQ(ev.ISIHist[50], 1.0f);
  EXPECT_EQ(ev.ISIHist[25], 1.0f);
  EXPECT_EQ(ev.ISIHist[100], 1.0f);  // the largest count, 1.0 s itself not counted
  EXPECT_EQ(ev.ISIHist[kISIHistCumulative + 99], 2.0f);
  EXPECT_EQ(ev.ISIHist[kISIHistCumulative + 100], 2.0f);
  // Parzen: 250 sub-bins of 4 ms; 0.5 s spreads over sub-bins 121 .. 130.
  Load({1, 1.5f});
  CalcISIHistParzen(0, 1);
  for (int k = 110; k < 140; ++k) EXPECT_EQ(ev.ISIHist[k] > 0, k >= 121 && k <= 130) << k;
  for (int k = 121; k <= 130; ++k) EXPECT_LE(ev.ISIHist[k], ev.ISIHist[125]);
  EXPECT_FLOAT_EQ(ev.ISIHist[125], tables.KernelTable[1][200]);
  EXPECT_EQ(ev.ISIHist[250], ev.ISIHist[125]);
}

TEST_F(HistogramTest, SymbolRules) {
  // Steadily lengthening intervals: only the all-ones word.
  std::vector<float> t{0};
  for (int i = 1; i < 40; ++i) t.push_back(t.back() + 0.01f * i);
  Load(t);
  CalcSymbolHist(0, 39);
  EXPECT_EQ(ev.SymbolHist[255], static_cast<float>(spt.SymbolWords));
  for (int w = 0; w < 255; ++w) ASSERT_EQ(ev.SymbolHist[w], 0.0f);
  EXPECT_EQ(spt.SymbolEntropy, 0.0f);
  // Two bits: four words, the largest count in cell 4; alternating
  // differences give the words 1 and 2 only, about half the time each.
  cfg.SymbolSize = 2;
  std::vector<float> alt{0};
  for (int i = 1; i < 60; ++i) alt.push_back(alt.back() + (i % 2 ? 0.1f : 0.3f));
  Load(alt);
  CalcSymbolHist(0, 59);
  EXPECT_EQ(ev.SymbolHist[0] + ev.SymbolHist[3], 0.0f);
  EXPECT_EQ(ev.SymbolHist[4], std::max(ev.SymbolHist[1], ev.SymbolHist[2]));
  EXPECT_NEAR(spt.SymbolEntropy, 0.5, 0.01);
}

// Word lengths beyond the tables are clamped to 2..9; a range ending at the
// last spike counts no word or pair that would need a later difference.
TEST_F(HistogramTest, WordLengthAndRangeLimits) {
  Load({sptspecref::kTrain, sptspecref::kTrain + 40});
  for (int bits : {30, 12, 10, -4, 0}) {
    SCOPED_TRACE(bits);
    cfg.SymbolSize = bits;
    CalcSymbolHist(0, 39);
    const int b = bits > 9 ? 9 : 2;
    EXPECT_EQ(spt.SymbolWords, 38 - b + 1);
    CalcJointSymbolHist(0, 39);
  }
  // Too few differences for a word: nothing counted.
  cfg.SymbolSize = 8;
  Load({0, 1, 2, 3, 4});
  CalcSymbolHist(0, 4);
  EXPECT_EQ(spt.SymbolWords, 0);
  EXPECT_EQ(ev.SymbolHist[256], 0.0f);
  CalcJointSymbolHist(0, 4);
}

// A word that reads the interval across an ignored section (or a difference
// taken with it) would join the two sides of the section: it is left out of
// the symbol histogram, the entropy and the joint symbol histogram. A train
// of n spikes has n - 2 differences; a section within interval m makes
// differences m - 1 and m unusable, so bits + 1 words go.
TEST_F(HistogramTest, WordsAcrossAnIgnoredSectionAreLeftOut) {
  // Lengthening intervals with 5 s more in interval 19, where 1..4 s of it
  // are ignored: only the all-ones word is the cell's; the spanning interval
  // would add words with a 0 (it is longer than the next).
  std::vector<float> t{0};
  for (int i = 1; i < 40; ++i)
    t.push_back(t.back() + 0.01f * static_cast<float>(i) + (i == 20 ? 5 : 0));
  auto ignore = [](float a, float b) {
    view.IgnoredCount = 1;
    view.IgnoredTimeSections[1] = {a, b};
  };
  Load(t);
  CalcSymbolHist(0, 39);
  EXPECT_EQ(spt.SymbolWords, 40 - 1 - 8);
  double others = 0;  // without the section, words with a 0 count
  for (int w = 0; w < 255; ++w) others += ev.SymbolHist[w];
  EXPECT_GT(others, 0.0);
  ignore(t[19] + 1, t[19] + 4);
  Load(t);
  ASSERT_EQ(ev.ISISeries[19], 0.0f);
  CalcSymbolHist(0, 39);
  EXPECT_EQ(spt.SymbolWords, 40 - 2 - 2 * 8);
  EXPECT_EQ(ev.SymbolHist[255], 22.0f);
  EXPECT_EQ(ev.SymbolHist[256], 22.0f);
  EXPECT_EQ(spt.SymbolEntropy, 0.0f);
  // Joint pairs, two bits: the first pair plus steps k = 2 .. 35, less the
  // steps whose words read difference 18 or 19 (k = 16 .. 20): 30 pairs,
  // all (3, 3).
  cfg.SymbolSize = 2;
  CalcJointSymbolHist(0, 39);
  const float* js = JointSymbolHistCells();
  double all = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) all += Joint(js, r, c);
  EXPECT_EQ(Joint(js, 3, 3), 30.0f);
  EXPECT_EQ(all, 30.0);

  // Alternating intervals 0.1, 0.3 s (words 1 and 2), 5 s more in interval
  // 30 with a section inside: its differences would give word 3. Words end
  // at differences 1 .. 57; those ending at 29, 30 and 31 go, leaving 27 of
  // each: entropy exactly 0.5 per bit.
  view.IgnoredCount = 0;
  std::vector<float> alt{0};
  for (int i = 1; i < 60; ++i)
    alt.push_back(alt.back() + (i % 2 ? 0.1f : 0.3f) + (i == 31 ? 5 : 0));
  Load(alt);
  CalcSymbolHist(0, 59);
  EXPECT_GT(ev.SymbolHist[3], 0.0f);
  ignore(alt[30] + 1, alt[30] + 4);
  Load(alt);
  CalcSymbolHist(0, 59);
  EXPECT_EQ(spt.SymbolWords, 54);
  EXPECT_EQ(ev.SymbolHist[0] + ev.SymbolHist[3], 0.0f);
  EXPECT_EQ(ev.SymbolHist[1], 27.0f);
  EXPECT_EQ(ev.SymbolHist[2], 27.0f);
  EXPECT_FLOAT_EQ(spt.SymbolEntropy, 0.5f);
}

TEST_F(HistogramTest, PlotDataOnlyForCodesShown) {
  Load({sptspecref::kTrain, sptspecref::kTrain + sptspecref::kTrainCount});
  CalcSDF();
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = sptspecref::kTrainCount - 1;
  view.ZoomFirstTime = 0;
  view.ZoomLastTime = rec.RecordingDuration;
  for (int box = 1; box <= 4; ++box) SetPlotCode(3, box, 201);
  ev.ISIHist[50] = -1;
  spt.SymbolWords = -1;
  CalcSpTPlotData(kAllPlotBoxes, false);  // nothing shown: nothing computed
  EXPECT_EQ(ev.ISIHist[50], -1.0f);
  SetPlotCode(3, 3, kPlotISIHist);
  SetPlotCode(3, 4, kPlotSymbolHist);
  CalcSpTPlotData(kAllPlotBoxes & ~(1u << 3), false);  // box 3 hidden
  EXPECT_EQ(ev.ISIHist[50], -1.0f);
  EXPECT_GT(spt.SymbolWords, 0);
  CalcSpTPlotData(kAllPlotBoxes, false);
  EXPECT_EQ(ev.ISIHist[50], sptspecref::kISIHist[50]);
  SetPlotCode(3, 1, kPlotSDFSpectrum);
  cfg.ThreadedSDFBusy = 1;
  CalcSpTPlotData(0, false);  // box 1 counts even when no box is marked visible
  EXPECT_EQ(cfg.ThreadedSDFBusy, 0);
  EXPECT_GT(spt.SDFSpectrumMax, 0.0f);
  EXPECT_FALSE(SDFSpectrumSlid());
}

}  // namespace

namespace {

// The routines on explicit arrays (used per electrode by the multi-unit view)
// take any max and bin without dividing by zero or leaving their cells.
TEST(HistogramArgs, AbsurdMaxAndBin) {
  ovn::InitShared();
  const std::vector<float> isi{0.1f, 0.2f, 0.3f, 0.0f, 5.0f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> one(8192), joint(static_cast<size_t>(4096) * 4097);
  for (auto [max, bin] : {std::pair{1.0f, 0.0f},
                          {1.0f, -0.01f},
                          {0.0f, 0.01f},
                          {-1.0f, 0.01f},
                          {nan, 0.01f},
                          {1.0f, nan},
                          {inf, 0.01f},
                          {1e9f, 1e-9f}}) {
    SCOPED_TRACE(::testing::Message() << max << " " << bin);
    ovn::ISIHistogram(isi.data(), 5, 0, 4, one.data(), max, bin);
    ovn::ISIHistogramParzen(isi.data(), 5, 0, 4, one.data(), max, bin, 1);
    ovn::JointISIHistogram(isi.data(), 5, 0, 4, joint.data(), max, bin, 1);
    ovn::JointISIHistogramParzen(isi.data(), 5, 0, 4, joint.data(), max, bin, 1);
    for (float c : one) ASSERT_TRUE(std::isfinite(c));
  }
}

}  // namespace
}  // namespace ovn::testing
