#include "drawing/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "drawing/panel_coords.h"

namespace ovn {
namespace {

constexpr Argb kBlue = 0xFF0000FF;
constexpr Argb kSilver = 0xFFC0C0C0;

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { drawing = DrawingState{}; }
  // A panel whose plot area is plotWidth x 100 px, x range first..last.
  void Range(int panel, double x0, double x1, double y0, double y1, float plotWidth = 500) {
    SetPanelRange({plotWidth + 46, 129}, panel, x0, x1, y0, y1);
  }
};

std::vector<float> Noise(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0, 1);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

struct ThinRun {
  int64_t segK, x;
  float lo, hi;
};

std::vector<ThinRun> Runs(const std::vector<float>& v, int32_t first, int32_t last, int64_t w) {
  std::vector<ThinRun> runs;
  ForEachThinnedRun(v.data(), first, last, w, [&](int64_t segK, int64_t x, float lo, float hi) {
    runs.push_back({segK, x, lo, hi});
  });
  return runs;
}

TEST_F(TraceTest, FoldMinMaxEqualsASequentialFold) {
  const uint32_t seed = 20261213;
  std::printf("seed %u\n", seed);
  const std::vector<float> v = Noise(1000, seed);
  for (int n :
       {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 255, 256, 257, 999, 1000}) {
    float lo = 5, hi = -5, elo = 5, ehi = -5;
    FoldMinMax(v.data(), n, lo, hi);
    for (int i = 0; i < n; ++i) {
      elo = std::min(elo, v[i]);
      ehi = std::max(ehi, v[i]);
    }
    EXPECT_EQ(lo, elo) << n;
    EXPECT_EQ(hi, ehi) << n;
  }
}

// Each thinned line spans exactly its run: the samples from the last one
// of the previous run to the one before its x; together the runs cover
// first..last without gaps, but for values[last] when the pairs stop just
// before it (the line then stands at x = last; otherwise at last + 1).
TEST_F(TraceTest, ThinnedRunsCoverEverySampleOnce) {
  const uint32_t seed = 77;
  std::printf("seed %u\n", seed);
  const std::vector<float> v = Noise(20'000, seed);
  struct Case {
    int32_t first, last;
    int64_t w;
  };
  for (const Case& c : {Case{0, 9'999, 10}, Case{3, 9'998, 2}, Case{100, 19'999, 7},
                        Case{0, 2'499, 2}, Case{5, 19'990, 1250}}) {
    const std::vector<ThinRun> runs = Runs(v, c.first, c.last, c.w);
    ASSERT_FALSE(runs.empty());
    int64_t next = c.first;  // first sample not yet inside a run
    for (const ThinRun& r : runs) {
      const int64_t from = r.segK - 1;
      const int64_t to = r.x - 1;
      EXPECT_LE(from, next);  // joins the previous run
      EXPECT_GE(to, next);
      EXPECT_LE(to - from, c.w + 2);
      const auto [mn, mx] = std::minmax_element(v.begin() + from, v.begin() + to + 1);
      EXPECT_EQ(r.lo, *mn);
      EXPECT_EQ(r.hi, *mx);
      next = to + 1;
    }
    EXPECT_EQ(next, runs.back().x);
    EXPECT_GE(next, int64_t{c.last}) << "every sample before the last covered";
    EXPECT_LE(next, int64_t{c.last} + 1);
  }
}

// The runs are those of the pair-reading loop (k from first + 1, pairs
// while k < limit and k < last, limit := k + w, the line at x = k).
TEST_F(TraceTest, ThinnedRunsFollowThePairReadingLoop) {
  const std::vector<float> v = Noise(5'000, 3);
  for (int32_t last : {4'999, 4'998, 4'000, 1'235}) {
    for (int64_t w : {2, 3, 10, 11, 250}) {
      std::vector<ThinRun> expect;
      int64_t k = 1, limit = w;
      while (k < last) {
        const int64_t segK = k;
        float lo = v[k - 1], hi = lo;
        while (k < limit && k < last) {
          lo = std::min({lo, v[k], v[k + 1]});
          hi = std::max({hi, v[k], v[k + 1]});
          k += 2;
        }
        limit = k + w;
        expect.push_back({segK, k, lo, hi});
      }
      const std::vector<ThinRun> got = Runs(v, 0, last, w);
      ASSERT_EQ(got.size(), expect.size()) << last << " w " << w;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].segK, expect[i].segK);
        EXPECT_EQ(got[i].x, expect[i].x);
        EXPECT_EQ(got[i].lo, expect[i].lo);
        EXPECT_EQ(got[i].hi, expect[i].hi);
      }
    }
  }
}

TEST_F(TraceTest, TenThousandSamplesOnFiveHundredPixels) {
  const std::vector<float> v = Noise(10'000, 5);
  Range(6, 0, 9'999, -5, 5);
  RecordingCanvas canvas;
  DrawTrace(canvas, 6, v.data(), 0, 9'999, kBlue, false);
  const auto lines = canvas.Only(CallKind::Line);
  EXPECT_NEAR(static_cast<double>(lines.size()), 1000, 2);
  for (const CanvasCall& l : lines) ASSERT_EQ(l.a.x, l.b.x);  // vertical
  // t = 20, w = 10: the first line spans values[0..10] and stands at sample 11.
  const auto [mn, mx] = std::minmax_element(v.begin(), v.begin() + 11);
  const PanelCoords& p = Panel(6);
  EXPECT_EQ(lines[0].a.x, XPx(p, 11));
  EXPECT_EQ(lines[0].a.y, YPx(p, *mn));
  EXPECT_EQ(lines[0].b.y, YPx(p, *mx));
  EXPECT_EQ(lines[0].state.strokeColor, kBlue);
  EXPECT_FLOAT_EQ(lines[0].state.strokeWidth, 0.7f);
}

TEST_F(TraceTest, ThinningStartsAtFiveSamplesPerPixel) {
  const std::vector<float> v = Noise(2'500, 9);
  Range(1, 0, 2'499, -5, 5);
  RecordingCanvas plain;
  DrawTrace(plain, 1, v.data(), 0, 2'498, kBlue, false);  // 2,499 samples: t = 4
  EXPECT_EQ(plain.calls.size(), 2'498u);
  const PanelCoords& p = Panel(1);
  EXPECT_EQ(plain.calls[7].a, (PointF{XPx(p, 7), YPx(p, v[7])}));
  EXPECT_EQ(plain.calls[7].b, (PointF{XPx(p, 8), YPx(p, v[8])}));
  RecordingCanvas thinned;
  DrawTrace(thinned, 1, v.data(), 0, 2'499, kBlue, false);  // 2,500 samples: t = 5, w = 2
  EXPECT_EQ(thinned.calls.size(), 1'249u);
  for (const CanvasCall& l : thinned.calls) ASSERT_EQ(l.a.x, l.b.x);
}

// A one-sample spike shows in full wherever it falls, also next to run
// ends; the last sample, which the last pair stops before (w = 10 on 10,000
// samples: the last run reads 9,990 .. 9,998), is in no line.
TEST_F(TraceTest, SingleSampleSpikeIsInsideItsColumnsLine) {
  Range(6, 0, 9'999, -2, 12);
  const PanelCoords& p = Panel(6);
  for (int32_t s : {0, 1, 9, 10, 11, 12, 500, 5'001, 9'998, 9'999}) {
    std::vector<float> v(10'000, 0.0f);
    v[s] = 10;
    RecordingCanvas canvas;
    DrawTrace(canvas, 6, v.data(), 0, 9'999, kBlue, false);
    const float xs = XPx(p, s);
    bool shown = false;
    for (const CanvasCall& l : canvas.calls) {
      const float top = std::min(l.a.y, l.b.y);
      if (std::abs(l.a.x - xs) <= 1.0f && top == YPx(p, 10)) shown = true;
    }
    EXPECT_EQ(shown, s != 9'999) << "spike at " << s;
    if (s == 9'999) {
      EXPECT_EQ(canvas.calls.back().a.x, XPx(p, 9'999));
    }
  }
}

// A last run whose pairs end on values[last] stands at last + 1.
TEST_F(TraceTest, LastRunThatReadsTheLastSampleStandsOneBeyondIt) {
  Range(6, 0, 9'998, -2, 12);
  const PanelCoords& p = Panel(6);
  std::vector<float> v(9'999, 0.0f);
  v[9'998] = 10;
  RecordingCanvas canvas;
  DrawTrace(canvas, 6, v.data(), 0, 9'998, kBlue, false);  // t = 19, w = 9
  const CanvasCall& l = canvas.calls.back();
  EXPECT_EQ(l.a.x, XPx(p, 9'999));
  EXPECT_EQ(std::min(l.a.y, l.b.y), YPx(p, 10));
}

// Values beyond the y range, on samples beyond the x range: the trace runs
// on past the plot area (here above and left of it), nothing clipped.
TEST_F(TraceTest, TraceIsNotClippedToThePlotArea) {
  Range(5, 2, 6, 0, 1);  // 500 x 100 px from (36, 8)
  const std::vector<float> v = {0.5f, 3, 0.5f, -2, 0.5f, 0.5f, 0.5f, 0.5f};
  for (bool stepped : {false, true}) {
    RecordingCanvas c;
    DrawTrace(c, 5, v.data(), 0, 7, kBlue, stepped);
    float left = 1e9f, top = 1e9f, bottom = -1e9f;
    for (const CanvasCall& l : c.Only(CallKind::Line)) {
      left = std::min({left, l.a.x, l.b.x});
      top = std::min({top, l.a.y, l.b.y});
      bottom = std::max({bottom, l.a.y, l.b.y});
    }
    EXPECT_FLOAT_EQ(left, 36 - 2 * 125);     // sample 0, 2 samples left of x 2
    EXPECT_FLOAT_EQ(top, 108 - 3 * 100);     // 3 over a range of 1
    EXPECT_FLOAT_EQ(bottom, 108 + 2 * 100);  // -2
  }
}

TEST_F(TraceTest, DegenerateRangesAndPanels) {
  const std::vector<float> v = Noise(100, 1);
  Range(1, 0, 99, -5, 5);
  RecordingCanvas canvas;
  DrawTrace(canvas, 1, v.data(), 10, 10, kBlue, false);
  DrawTrace(canvas, 1, v.data(), 20, 10, kBlue, false);
  EXPECT_TRUE(canvas.calls.empty());
  DrawTrace(canvas, 1, v.data(), 10, 11, kBlue, true);
  ASSERT_EQ(canvas.calls.size(), 2u);  // one horizontal, one vertical
  EXPECT_EQ(canvas.calls[0].a.y, canvas.calls[0].b.y);
  EXPECT_EQ(canvas.calls[1].a.x, canvas.calls[1].b.x);
  EXPECT_EQ(canvas.calls[0].b, canvas.calls[1].a);
  // A panel exactly as large as its margins (plot width 0) or smaller still
  // draws: a plain polyline (no division by the width 0), or the steps.
  for (SizeF size : {SizeF{46, 29}, SizeF{30, 20}}) {
    SetPanelRange(size, 2, 0, 99, -5, 5);
    RecordingCanvas small;
    DrawTrace(small, 2, v.data(), 0, 99, kBlue, false);
    EXPECT_EQ(small.calls.size(), 99u) << size.width;
    small.calls.clear();
    DrawTrace(small, 2, v.data(), 0, 99, kBlue, true);
    EXPECT_EQ(small.calls.size(), 198u) << size.width;
  }
}

Argb ColourOfLineStartingAt(const RecordingCanvas& c, float x) {
  for (const CanvasCall& l : c.calls)
    if (l.a.x == x && l.b.x != x) return l.state.strokeColor;  // not a riser
  return 0;
}

// Segments (100 silver, 200 blue) over a blue trace.
class SegmentTest : public TraceTest {
 protected:
  void SetUp() override {
    TraceTest::SetUp();
    PanelCoords& p = Panel(6);
    p.SegCount = 2;
    p.SegStart[1] = 100;
    p.SegColor[1] = kSilver;
    p.SegStart[2] = 200;
    p.SegColor[2] = kBlue;
  }

  struct SampleColour {
    int k;
    Argb colour;
  };

  // 400 samples on 500 px (fewer samples than pixels: plain, or stepped):
  // the colour of the line that starts at each sample k.
  void ExpectLineColours(bool stepped, std::span<const SampleColour> expect) {
    std::vector<float> v(400, 1.0f);
    Range(6, 0, 399, 0, 2, 500);
    RecordingCanvas c;
    DrawTrace(c, 6, v.data(), 0, 399, kBlue, stepped);
    const PanelCoords& p = Panel(6);
    for (const auto& e : expect) EXPECT_EQ(ColourOfLineStartingAt(c, XPx(p, e.k)), e.colour) << e.k;
  }
};

TEST_F(SegmentTest, PlainModeSwitchesOneSampleLate) {
  const SampleColour expect[] = {{0, kBlue},     {99, kBlue},  {100, kBlue}, {101, kSilver},
                                 {200, kSilver}, {201, kBlue}, {398, kBlue}};
  ExpectLineColours(false, expect);
}

TEST_F(SegmentTest, SteppedModeSwitchesAtTheSegmentStart) {
  const SampleColour expect[] = {{99, kBlue}, {100, kSilver}, {199, kSilver}, {200, kBlue}};
  ExpectLineColours(true, expect);
}

TEST_F(SegmentTest, ThinnedModeSwitchesAtTheRunHoldingTheStart) {
  std::vector<float> v(400, 1.0f);
  Range(6, 0, 399, 0, 2, 20);  // 20 samples per pixel: runs of 10
  RecordingCanvas c;
  DrawTrace(c, 6, v.data(), 0, 399, kBlue, false);
  const PanelCoords& p = Panel(6);
  // Runs start (segment test) at 1, 11, 21, ...; the run tested at 101 is
  // the first silver one, the one tested at 201 the first blue one again.
  for (const CanvasCall& l : c.calls) {
    const double x = (l.a.x - p.LeftMargin) / p.XScale + p.XMin;  // line at sample segK + 10
    const double segK = x - 10;
    const Argb expect = (segK >= 100 && segK < 200) ? kSilver : kBlue;
    EXPECT_EQ(l.state.strokeColor, expect) << segK;
  }
}

TEST_F(SegmentTest, WindowStartingInsideASegmentStartsInItsColour) {
  std::vector<float> v(400, 1.0f);
  Range(6, 150, 399, 0, 2, 500);
  RecordingCanvas c;
  DrawTrace(c, 6, v.data(), 150, 399, kBlue, false);
  ASSERT_FALSE(c.calls.empty());
  EXPECT_EQ(c.calls.front().state.strokeColor, kSilver);
  EXPECT_EQ(c.calls.back().state.strokeColor, kBlue);
}

TEST_F(TraceTest, DotsSkipZerosAndOutOfRangeValues) {
  Range(1, 0, 10, -1, 10);
  const float xs[] = {1, 5, 7, 9};
  const float ys[] = {2, 0, 11, -2};
  RecordingCanvas without;
  DrawDots(without, 1, xs, ys, 0, 3, false, 4, kBlue);
  ASSERT_EQ(without.calls.size(), 1u);
  const PanelCoords& p = Panel(1);
  const CanvasCall& dot = without.calls[0];
  EXPECT_EQ(dot.kind, CallKind::FillEllipse);
  EXPECT_EQ(dot.rect, (RectF{XPx(p, 1) - 2, YPx(p, 2) - 2, XPx(p, 1) + 2, YPx(p, 2) + 2}));
  EXPECT_EQ(p.TextRect, dot.rect);
  EXPECT_EQ(dot.state.fillColor, kBlue);
  RecordingCanvas with;
  DrawDots(with, 1, xs, ys, 0, 3, true, 4, kBlue);
  EXPECT_EQ(with.calls.size(), 2u);  // (5, 0) too
  RecordingCanvas one;
  DrawDots(one, 1, xs, ys, 0, 0, false, 4, kBlue);
  EXPECT_EQ(one.calls.size(), 1u);

  const int32_t ix[] = {1, 2, 3};
  const float iy[] = {1, 0, 3};
  const uint8_t units[] = {2, 0, 3};
  RecordingCanvas idx;
  DrawDotsIdx(idx, 1, ix, iy, 0, 2, 3, kBlue);
  EXPECT_EQ(idx.calls.size(), 2u);
  RecordingCanvas cat;
  DrawDotsCategory(cat, 1, ix, iy, units, 0, 2, 3);
  ASSERT_EQ(cat.calls.size(), 2u);
  EXPECT_EQ(cat.calls[0].state.fillColor, UnitColors[2]);
  EXPECT_EQ(cat.calls[1].state.fillColor, UnitColors[3]);
}

TEST_F(TraceTest, SpikeTicksCloserThanAThirdOfAPixelAreDropped) {
  SetPanelRange({146, 129}, 1, 0, 2, 0, 3);  // 100 px per second
  const float times[] = {1.000f, 1.001f, 1.010f};
  RecordingCanvas c;
  DrawSpikeTicks(c, 1, times, 0, 2, 1, kBlue);
  ASSERT_EQ(c.calls.size(), 2u);
  const PanelCoords& p = Panel(1);
  EXPECT_FLOAT_EQ(c.calls[0].a.x, XPx(p, 1.0f));
  EXPECT_FLOAT_EQ(c.calls[1].a.x, XPx(p, 1.01f));
  EXPECT_FLOAT_EQ(c.calls[0].a.y, YPx(p, 0.6));
  EXPECT_FLOAT_EQ(c.calls[0].b.y, YPx(p, 1.4));
}

}  // namespace
}  // namespace ovn
