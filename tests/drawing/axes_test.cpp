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
      {1.1, 3.1, 5, TickVariant::X, 1.5, 0.5, 4},                // first tick rounds up
      {0.999, 2.999, 5, TickVariant::X, 1.0, 0.5, 4},
      {1.0, 3.0, 5, TickVariant::X, 1.0, 0.5, 5},
      {0, 1000, 10, TickVariant::Y, 0, 100, 11},
      {5, 1, 5, TickVariant::X, 0, 0, 0},  // reversed: no tick reaches b
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ".." << c.b << " T " << c.target);
    const TickTable t = ComputeTicks(c.a, c.b, c.target, c.variant);
    EXPECT_EQ(t.count, c.count);
    if (c.count == 0) continue;
    EXPECT_NEAR(t.step, c.step, 1e-12);
    EXPECT_NEAR(t.first, c.first, 1e-12);
    EXPECT_LE(t.Value(t.count - 1), c.b + 1e-9);
  }
  EXPECT_EQ(XTickTarget(1001), 20);
  EXPECT_EQ(XTickTarget(1000), 10);
  EXPECT_EQ(XTickTarget(500), 5);
  EXPECT_EQ(YTickTarget(401), 10);
  EXPECT_EQ(SmallTickTarget(251), 10);
  EXPECT_EQ(SmallTickTarget(101), 4);
  EXPECT_EQ(SmallTickTarget(100), 2);
}

// Fewer ticks where their labels (8 px a character along x, 12 px tall
// along y) would not keep their gap, with the steps of the tick rule.
TEST_F(AxesTest, TicksThinToTheRoomTheirLabelsNeed) {
  const auto chars = [](const std::string& s) { return 8.0 * static_cast<double>(s.size()); };
  const auto tall = [](const std::string&) { return kYLabelHeight; };
  const struct {
    const char* what;
    double a, b;
    int target;
    TickVariant variant;
    double px;  // pixels a unit
    bool alongY;
    double first, step;
    int count;
  } cases[] = {
      // Room enough: the ticks of the rule stay.
      {"0..7.3 s on 454 px", 0, 7.3, 5, TickVariant::X, 454 / 7.3, false, 0, 1, 8},
      {"0..7.3 s on 1200 px", 0, 7.3, 20, TickVariant::X, 1200 / 7.3, false, 0, 0.2, 37},
      {"-80..40 mV on 400 px", -80, 40, 5, TickVariant::Y, 400 / 120.0, true, -80, 10, 13},
      // Eleven labels in 75 px: step 25, four labels 18.75 px apart.
      {"-60..40 pA on 75 px", -60, 40, 5, TickVariant::Y, 0.75, true, -50, 25, 4},
      {"-80..40 mV on 123 px", -80, 40, 5, TickVariant::Y, 123 / 120.0, true, -75, 25, 5},
      // "0.01" .. "0.05" 30 px apart: every 0.02 instead.
      {"0..0.05 s on 150 px", 0, 0.05, 5, TickVariant::X, 3000, false, 0, 0.02, 3},
      // A grid cell of 120 px over 0..200 s: 50 s steps fit.
      {"0..200 s on 120 px", 0, 200, 4, TickVariant::X, 0.6, false, 0, 50, 5},
      // 60 px: 100 s steps, "100" 24 px wide 30 px apart.
      {"0..200 s on 60 px", 0, 200, 2, TickVariant::X, 0.3, false, 0, 100, 3},
      // 40 px: no target fits; target 1 gives the ticks.
      {"0..200 s on 40 px", 0, 200, 2, TickVariant::X, 0.2, false, 0, 100, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TickTable t = c.alongY ? FitTicks(c.a, c.b, c.target, c.variant, c.px, tall, kYLabelGap)
                                 : FitTicks(c.a, c.b, c.target, c.variant, c.px, chars, kXLabelGap);
    EXPECT_EQ(t.count, c.count);
    EXPECT_NEAR(t.step, c.step, 1e-12);
    EXPECT_NEAR(t.first, c.first, 1e-12);
  }
}

// The label rectangles of a plot too small for the rule's ticks: none of
// two overlap, and each lies inside the bitmap (before, "0.04" at the right
// edge reached past it and was shrunk and cut).
TEST_F(AxesTest, AxisLabelsOfASmallPlotNeitherOverlapNorLeaveTheBitmap) {
  const struct {
    int w, h;
    float x0, x1, y0, y1;
  } cases[] = {
      {166, 104, 0, 0.04f, -60, 40},  // 120 x 75 plot area
      {106, 60, 0, 200, 0, 0.015f},   // 60 x 31
      {546, 96, 0, 7.3f, -80, 40},    // 500 x 67
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
    SetPanelRange({static_cast<float>(k.w), static_cast<float>(k.h)}, 1, k.x0, k.x1, k.y0, k.y1);
    RecordingCanvas c(k.w, k.h);
    DrawAxes(c, 1, k.x0, k.x1, k.y0, k.y1, true);
    const auto labels = c.Only(CallKind::FillText);
    ASSERT_GE(labels.size(), 4u);
    for (size_t i = 0; i < labels.size(); ++i) {
      const RectF& a = labels[i].rect;
      EXPECT_GE(a.left, -0.5f) << labels[i].text;
      EXPECT_LE(a.right, k.w) << labels[i].text;
      for (size_t j = i + 1; j < labels.size(); ++j) {
        const RectF& b = labels[j].rect;
        const bool apart =
            a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
        EXPECT_TRUE(apart) << labels[i].text << " and " << labels[j].text;
      }
    }
  }
}

// Grid cells 40 px wide over 0..200 s: the labels "0", "100", "200" would
// run together; the ones that would touch their left neighbour are left out.
TEST_F(AxesTest, GridCellXLabelsDoNotRunTogether) {
  SetPanelRange({206, 109}, 2, 0, 200, 0, 1);  // 160 x 80: 4 x 4 cells of 40 x 20
  RecordingCanvas c(206, 109);
  for (int cell : {12, 13, 14, 15}) DrawWellAxes(c, 2, 3, cell, 0, 200, 0, 1, true, false);
  const auto labels = c.Only(CallKind::FillText);
  ASSERT_FALSE(labels.empty());
  for (size_t i = 1; i < labels.size(); ++i)
    EXPECT_GE(labels[i].rect.left, labels[i - 1].rect.right) << labels[i].text;
}

// Ticks summed in float32 stop advancing for a small span at a large offset
// (16,777,216 + 0.05 is 16,777,216 again); computed from k in double they
// keep advancing and stay bounded.
TEST_F(AxesTest, TicksAdvanceForASmallSpanAtALargeOffset) {
  for (double a : {16'777'216.0, 1e9, 123'456'789.125}) {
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
  EXPECT_EQ(labels.size(), 21u);  // step 0.1 over a span of 2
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
  // 454 x 123 plot area: x 0..7.3 s with step 1; y -80..40 mV, where step
  // 10 would put 13 labels 12 px tall at 10.25 px, thinned to step 25.
  SetPanelRange({500, 152}, 1, 0, 7.3, -80, 40);
  const PanelCoords& p = Panel(1);
  ASSERT_EQ(p.PlotWidth, 454);
  ASSERT_EQ(p.PlotHeight, 123);
  RecordingCanvas c(500, 152);
  DrawAxes(c, 1, 0, 7.3f, -80, 40, true);
  const std::vector<std::string> expect = {"0", "1",   "2",   "3",   "4", "5", "6",
                                           "7", "-75", "-50", "-25", "0", "25"};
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
  // Grid lines: 7 vertical (none on the tick at x0) and 5 horizontal.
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
  EXPECT_EQ(hgrid, 5);
  EXPECT_EQ(dotted, 1);
  // The y label of -75 sits right-aligned left of the axis.
  for (const CanvasCall& call : c.Only(CallKind::FillText)) {
    if (call.text != "-75") continue;
    EXPECT_EQ(call.rect.right, 30);
    EXPECT_EQ(call.rect.left, 36 - 24 - 6);
    EXPECT_EQ(call.horizontal, TextAlign::Trailing);
  }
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
  const auto texts = Texts(c);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "e3");  // band 3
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
  for (const CanvasCall& call : well.Only(CallKind::FillText)) EXPECT_LT(call.rect.right, 286);
}

// The y labels of a grid cell: as tall as two ticks are apart (7..12 px),
// and narrow enough at 8 px a character of the 12 px font for the room left
// of the axis.
TEST_F(AxesTest, WellLabelSizeFitsTickDistanceAndRoom) {
  const struct {
    TickTable ticks;
    double pxPerUnit, room;
    float size;
  } cases[] = {
      {{0, 5, 3}, 10, 30, 12},     // 50 px apart
      {{0, 5, 3}, 2, 30, 10},      // 10 px apart
      {{0, 5, 3}, 1, 30, 7},       // 5 px apart: no smaller than 7
      {{0, 50, 4}, 1, 30, 12},     // "150": 24 px of 30
      {{0, 50, 4}, 1, 20, 10},     // 24 px into 20: 12 x 20 / 24
      {{0, 12.5, 2}, 10, 30, 11},  // "12.5": 32 px into 30
      {{0, 1, 1}, 10, 30, 12},     // one tick: its label's width only
      {{0, 1000, 2}, 1, 8, 7},     // "1k" into 8 px: no smaller than 7
  };
  for (const auto& k : cases)
    EXPECT_EQ(WellLabelSize(k.ticks, k.pxPerUnit, k.room), k.size)
        << k.ticks.step << " " << k.pxPerUnit << " " << k.room;
}

// Cells one above the other in a grid too small for 12 px labels: the labels
// of the left cells are smaller, at least as far apart as they are tall, and
// none comes closer to its cell's top than its height, so the lowest label
// of a cell (hanging half below it) never meets a label of the cell below.
TEST_F(AxesTest, WellLabelsOfCellsAboveEachOtherStayApart) {
  SetPanelRange({546, 109}, 2, 0, 10, 0, 1);  // 500 x 80: 4 rows of 20 px
  for (float top : {1.0f, 10.0f, 100.0f}) {
    RecordingCanvas c(546, 109);
    for (int cell : {0, 4, 8, 12}) DrawWellAxes(c, 2, 3, cell, 0, 10, 0, top, false, true);
    std::vector<RectF> labels;
    for (const CanvasCall& call : c.Only(CallKind::FillText)) labels.push_back(call.rect);
    ASSERT_FALSE(labels.empty()) << top;
    for (size_t i = 0; i < labels.size(); ++i)
      for (size_t j = i + 1; j < labels.size(); ++j)
        EXPECT_TRUE(labels[i].bottom <= labels[j].top || labels[j].bottom <= labels[i].top)
            << top << ": labels " << i << " and " << j << " overlap";
    EXPECT_EQ(c.FontSize(), 12) << top;  // the canvas's size comes back
  }
}

// The bottom row of a grid, cells side by side: the x labels of one cell
// never meet those of the next ("0 50 1000 50 100" ran together), at the
// grid sizes the multi-unit boxes draw, for ranges up to five digits.
TEST_F(AxesTest, WellXLabelsOfCellsSideBySideNeverMeet) {
  const struct {
    int layout, columns;
    float width;
  } grids[] = {{3, 4, 546}, {3, 4, 300}, {7, 10, 546}, {7, 10, 900}, {5, 8, 400}, {12, 2, 200}};
  for (const auto& g : grids) {
    SetPanelRange({g.width, 300}, 2, 0, 10, 0, 1);
    for (float x1 : {10.0f, 100.0f, 1000.0f, 30000.0f, 0.5f}) {
      RecordingCanvas c(static_cast<int>(g.width), 300);
      for (int cell = 0; cell < g.columns; ++cell)
        DrawWellAxes(c, 2, g.layout, cell, 0, x1, 0, 1, true, cell == 0);
      std::vector<RectF> labels;
      for (const CanvasCall& call : c.Only(CallKind::FillText))
        if (call.rect.top > 8 + Panel(2).PlotHeight) labels.push_back(call.rect);
      for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
          EXPECT_TRUE(labels[i].right <= labels[j].left || labels[j].right <= labels[i].left)
              << "layout " << g.layout << " width " << g.width << " range " << x1 << ": labels "
              << i << " and " << j << " meet";
    }
  }
}

TEST_F(AxesTest, PanelSmallerThanItsMarginsDrawsNoAxes) {
  SetPanelRange({40, 20}, 3, 0, 10, 0, 10);
  RecordingCanvas c(40, 20);
  DrawAxes(c, 3, 0, 10, 0, 10, true);
  DrawXAxis(c, 3, 0, 10, true);
  DrawBandAxes(c, 3, 0, 0, 4, 0, 10, true);
  DrawWellAxes(c, 3, 5, 0, 0, 10, 0, 1, true, true);
  EXPECT_TRUE(c.calls.empty());
}

}  // namespace
}  // namespace ovn
