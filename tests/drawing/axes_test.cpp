#include "drawing/axes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drawing/panel_coords.h"

namespace ovn {
namespace {

class AxesTest : public ::testing::Test {
 protected:
  void SetUp() override { drawing = DrawingState{}; }
};

TEST_F(AxesTest, FormatAxisValue) {
  const struct {
    float v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {0.5f, "0.5"},
      {0.125f, ".125"},
      {0.25f, "0.25"},
      {100, "100"},
      {12.3456f, "12.346"},
      {1500, "1.5k"},
      {2'000'000, "2M"},
      {0.005f, "5m"},
      {-0.005f, "-5m"},
      {0.0004f, "0.4m"},
      {-0.25f, "-0.25"},
      {-80, "-80"},
      {1, "1"},
      {7.2f, "7.2"},
      {-1500, "-1.5k"},
      {999.9996f, "1000"},
      // The float nearest 0.01 lies below 0.01, so it takes the milli suffix.
      {0.01f, "10m"},
      {-0.01f, "-10m"},
      {0.0100001f, "0.01"},
      {12'345'678, "12.346M"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatAxisValue(c.v), c.text) << c.v;
}

TEST_F(AxesTest, TickLabelsOfNearZeroAreZero) {
  EXPECT_EQ(TickLabel(0.000001), "0");
  EXPECT_EQ(TickLabel(-0.000001), "0");
  EXPECT_EQ(TickLabel(0.2), "0.2");
}

TEST_F(AxesTest, TickTables) {
  const struct {
    double a, b;
    int target;
    TickVariant variant;
    double first, step;
    int count;
  } cases[] = {
      {0, 7.3, XTickTarget(454), TickVariant::X, 0, 1, 8},       // 0, 1, ..., 7
      {0, 7.3, XTickTarget(1200), TickVariant::X, 0, 0.2, 37},   // 0, 0.2, ..., 7.2
      {-80, 40, YTickTarget(123), TickVariant::Y, -80, 10, 13},  // -80, -70, ..., 40
      {1.1, 3.2, 5, TickVariant::X, 1.5, 0.5, 4},                // first tick rounds up
      {0.999, 2.999, 5, TickVariant::X, 1.0, 0.5, 4},
      {1.0, 3.0, 5, TickVariant::X, 1.0, 0.5, 5},
      {0, 1000, 10, TickVariant::Y, 0, 100, 11},
      {5, 1, 5, TickVariant::X, 0, 0, 0},  // reversed: no tick reaches b
      // Summed in float32, ten steps of 0.1 pass 1, so 1 itself gets no tick;
      // the sums over 0.1..0.7 stay just below their decimal values, so 0.7
      // gets one.
      {0, 1, 10, TickVariant::X, 0, 0.1, 10},
      {0, 2, 20, TickVariant::X, 0, 0.1, 20},
      {0.1, 0.7, 20, TickVariant::X, 0.1, 0.02, 31},
      {0, 0.06, 5, TickVariant::X, 0, 0.01, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ".." << c.b << " T " << c.target);
    const TickTable t = ComputeTicks(c.a, c.b, c.target, c.variant);
    EXPECT_EQ(t.count, c.count);
    if (c.count == 0) continue;
    EXPECT_NEAR(t.step, c.step, 1e-6 * c.step);
    EXPECT_NEAR(t.first, c.first, 1e-6);
    EXPECT_LE(t.Value(t.count - 1), static_cast<float>(c.b));
    for (int k = 1; k < t.count; ++k)  // each tick the float32 sum of the one before and step
      EXPECT_EQ(t.Value(k), static_cast<float>(static_cast<float>(t.Value(k - 1)) +
                                               static_cast<float>(t.step)));
  }
  EXPECT_EQ(XTickTarget(1001), 20);
  EXPECT_EQ(XTickTarget(1000), 10);
  EXPECT_EQ(XTickTarget(500), 5);
  EXPECT_EQ(YTickTarget(401), 10);
  EXPECT_EQ(SmallTickTarget(251), 10);
  EXPECT_EQ(SmallTickTarget(101), 4);
  EXPECT_EQ(SmallTickTarget(100), 2);
}

// Ticks summed in float32 stop advancing for a small span at a large offset
// (16,777,216 + 0.1 is 16,777,216 again); computed from k in double they
// keep advancing and stay bounded.
TEST_F(AxesTest, TicksAdvanceForASmallSpanAtALargeOffset) {
  for (double a : {8'388'608.0, 16'777'216.0}) {
    const TickTable t = ComputeTicks(a, a + 2, 20, TickVariant::X);
    ASSERT_GT(t.count, 1) << a;
    EXPECT_LE(t.count, kMaxTicks);
    for (int k = 1; k < t.count; ++k) ASSERT_GT(t.Value(k), t.Value(k - 1)) << a;
    EXPECT_LE(t.Value(t.count - 1), a + 2 + 1e-6);
  }
  SetPanelRange({2046, 500}, 5, 0, 1, 0, 1);
  RecordingCanvas c(2046, 500);
  DrawXAxis(c, 5, 16'777'216.0f, 16'777'218.0f, false);
  const auto labels = c.Only(CallKind::FillText);
  // Step 0.1 over a span of 2; the float 0.1 lies just above 0.1, so the
  // twentieth step passes 16,777,218.
  EXPECT_EQ(labels.size(), 20u);
  for (size_t i = 1; i < labels.size(); ++i)
    EXPECT_GT(labels[i].rect.left, labels[i - 1].rect.left);
}

std::vector<std::string> Texts(const RecordingCanvas& c) {
  std::vector<std::string> out;
  for (const CanvasCall& call : c.calls)
    if (call.kind == CallKind::FillText) out.push_back(call.text);
  return out;
}

TEST_F(AxesTest, DrawAxesLabelsTicksGridAndZeroLine) {
  // 454 x 123 plot area: x 0..7.3 s with step 1; y -80..40 mV with step 10.
  SetPanelRange({500, 152}, 1, 0, 7.3, -80, 40);
  const PanelCoords& p = Panel(1);
  ASSERT_EQ(p.PlotWidth, 454);
  ASSERT_EQ(p.PlotHeight, 123);
  RecordingCanvas c(500, 152);
  DrawAxes(c, 1, 0, 7.3f, -80, 40, true);
  const std::vector<std::string> expect = {"0",   "1",   "2",   "3",   "4",   "5",   "6",
                                           "7",   "-80", "-70", "-60", "-50", "-40", "-30",
                                           "-20", "-10", "0",   "10",  "20",  "30",  "40"};
  EXPECT_EQ(Texts(c), expect);
  for (const CanvasCall& call : c.calls) {
    EXPECT_EQ(call.state.fillColor, p.AxisColor);
    EXPECT_EQ(call.state.fontSize, 12);
    EXPECT_EQ(call.state.strokeWidth, 1);
  }
  // The first call is the x axis line along the bottom margin.
  EXPECT_EQ(c.calls[0].a, (PointF{36.5f, 152 - 21 + 0.5f}));
  EXPECT_EQ(c.calls[0].b, (PointF{500 - 10 + 0.5f, 152 - 21 + 0.5f}));
  // x tick of 1 s: x = 36 + 454 / 7.3, crisp at floor + 0.5.
  const float x1 = std::floor(36 + 454 / 7.3) + 0.5f;
  bool tick1 = false;
  for (const CanvasCall& call : c.Only(CallKind::Line))
    if (call.a == PointF{x1, 131.5f} && call.b == PointF{x1, 136.5f}) tick1 = true;
  EXPECT_TRUE(tick1);
  // Grid lines: 7 vertical (none on the tick at x0) and 12 horizontal (none
  // on the tick at y0).
  int vgrid = 0, hgrid = 0, dotted = 0;
  for (const CanvasCall& call : c.Only(CallKind::Line)) {
    if (call.state.dash == StrokeDash::Dot) {
      ++dotted;
      const float y0 = std::floor(8 + 123 - 123.0 / 120 * 80) + 0.5f;
      EXPECT_EQ(call.a.y, y0);
      EXPECT_EQ(call.b.y, y0);
      continue;
    }
    if (call.state.strokeColor != p.GridColor) continue;
    (call.a.x == call.b.x ? vgrid : hgrid)++;
  }
  EXPECT_EQ(vgrid, 7);
  EXPECT_EQ(hgrid, 12);
  EXPECT_EQ(dotted, 1);
  // Labels are neither moved nor left out: the y label of -70 sits
  // right-aligned left of the axis around its tick, the x label of 1 s is
  // centred on its tick.
  const double yOf70 = 8 + 123 - 123.0 / 120 * 10;
  const double xOf1 = 36 + 454 / 7.3;
  int seen = 0;
  for (const CanvasCall& call : c.Only(CallKind::FillText)) {
    if (call.text == "-70") {
      ++seen;
      EXPECT_EQ(call.rect, (RectF{36 - 24 - 6, static_cast<float>(yOf70 - 5.5), 30,
                                  static_cast<float>(yOf70 + 6.5)}));
      EXPECT_EQ(call.horizontal, TextAlign::Trailing);
      EXPECT_EQ(call.vertical, TextAlign::Trailing);
    }
    if (call.text == "1") {
      ++seen;
      EXPECT_EQ(call.rect, (RectF{static_cast<float>(xOf1 - 4 - 0.5), 137.5f,
                                  static_cast<float>(xOf1 + 4 - 0.5), 149.5f}));
      EXPECT_EQ(call.horizontal, TextAlign::Center);
    }
  }
  EXPECT_EQ(seen, 2);
}

TEST_F(AxesTest, DrawXAxisGridIncludesTheFirstTickAndEmptySpanBecomesOne) {
  SetPanelRange({500, 152}, 5, 0, 1, 0, 1);
  RecordingCanvas c(500, 152);
  DrawXAxis(c, 5, 0, 7.3f, true);
  int grid = 0;
  for (const CanvasCall& call : c.Only(CallKind::Line))
    grid += call.state.strokeColor == Panel(5).GridColor;
  EXPECT_EQ(grid, 8);
  RecordingCanvas d(500, 152);
  DrawXAxis(d, 5, 0.3f, 0.3f, false);  // becomes 0.3 .. 1.3
  const std::vector<std::string> expect = {"0.4", "0.6", "0.8", "1", "1.2"};
  EXPECT_EQ(Texts(d), expect);
}

TEST_F(AxesTest, BandAndWellAxes) {
  SetPanelRange({546, 429}, 2, 0, 10, 0, 1);  // 500 x 400
  RecordingCanvas c(546, 429);
  DrawBandAxes(c, 2, 3, 0, 8, 0, 10, true);
  // Ticks 0..10 every 1; the label of 10 would lie within 8 px of the
  // right end and is left out.
  const std::vector<std::string> bandTexts = {"0", "1", "2", "3", "4", "5",
                                              "6", "7", "8", "9", "e3"};
  EXPECT_EQ(Texts(c), bandTexts);
  // Baseline of band 3 of 8 at 8 + 400 - 50 * 3.
  EXPECT_EQ(c.calls[0].a.y, 8 + 400 - 150 + 0.5f);
  RecordingCanvas none(546, 429);
  DrawBandAxes(none, 2, 0, 0, 0, 0, 10, true);           // no bands
  DrawWellAxes(none, 2, 0, 0, 0, 10, 0, 1, true, true);  // no layout
  DrawWellAxes(none, 2, 6, 0, 0, 10, 0, 1, true, true);
  EXPECT_TRUE(none.calls.empty());
  RecordingCanvas well(546, 429);
  DrawWellAxes(well, 2, 12, 3, 0, 10, 0, 5, false, true);  // 2 x 2, top right
  ASSERT_GE(well.calls.size(), 2u);
  EXPECT_EQ(well.calls[0].a, (PointF{36 + 250 + 0.5f, 8 + 200 + 0.5f}));
  // y 0..5 every 1 over the 200 px cell; 5 at the cell's top, within 8 px
  // of it, keeps its tick and loses its label.
  const std::vector<std::string> wellTexts = {"0", "1", "2", "3", "4"};
  EXPECT_EQ(Texts(well), wellTexts);
  for (const CanvasCall& call : well.Only(CallKind::FillText)) {
    EXPECT_EQ(call.rect.right, 286 - 6);
    EXPECT_EQ(call.rect.bottom - call.rect.top, 12);
    EXPECT_EQ(call.state.fontSize, 12);
  }
}

// A panel smaller than its margins still gets its axes, placed by its
// negative plot size: the x axis line at H - BottomMargin, the ticks of
// 0..10 (step 2 for T = 5) from TopMargin + PlotHeight.
TEST_F(AxesTest, PanelSmallerThanItsMarginsStillDrawsItsAxes) {
  SetPanelRange({40, 20}, 3, 0, 10, 0, 10);
  const PanelCoords& p = Panel(3);
  ASSERT_LT(p.PlotWidth, 0);
  RecordingCanvas c(40, 20);
  DrawXAxis(c, 3, 0, 10, false);
  const auto lines = c.Only(CallKind::Line);
  ASSERT_EQ(lines.size(), 1u + 6u);  // axis line, ticks 0, 2, ..., 10
  EXPECT_EQ(lines[0].a, (PointF{36.5f, -0.5f}));
  EXPECT_EQ(lines[0].b, (PointF{30.5f, -0.5f}));
  EXPECT_EQ(lines[1].a.y, p.TopMargin + p.PlotHeight + 0.5f);
  EXPECT_EQ(c.Only(CallKind::FillText).size(), 6u);
  c.calls.clear();
  DrawAxes(c, 3, 0, 10, 0, 10, true);
  DrawBandAxes(c, 3, 0, 0, 4, 0, 10, true);
  DrawWellAxes(c, 3, 5, 0, 0, 10, 0, 1, true, true);
  EXPECT_FALSE(c.calls.empty());
}

}  // namespace
}  // namespace ovn
