#include "drawing/areas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ovn {
namespace {

constexpr Argb kGreen = 0xFF008000;

class AreasTest : public ::testing::Test {
 protected:
  void SetUp() override { drawing = DrawingState{}; }
};

Argb Rgb(int r, int g, int b) {
  return 0xFF000000u + r * 65536u + g * 256u + b;
}

TEST_F(AreasTest, HeatScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float v, max;
    Argb colour;
  } cases[] = {
      {0, 30, 0xFF000000},
      {10, 30, 0xFFFF0000},
      {20, 30, 0xFFFFFF00},
      {30, 30, 0xFFFFFFFF},
      {45, 30, 0xFFFFFFFF},
      {5, 30, Rgb(127, 0, 0)},
      {15, 30, Rgb(255, 127, 0)},
      // A maximum of 0 or below is black; values outside 0..max stay within the channels.
      {5, 0, 0xFF000000},
      {5, -3, 0xFF000000},
      {0, 0, 0xFF000000},
      {-5, 30, 0xFF000000},
      {nan, 30, 0xFFFFFF00},
      {1e30f, 30, 0xFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(HeatScale(c.v, c.max), c.colour) << c.v << " / " << c.max;
}

TEST_F(AreasTest, SignedMatrixColours) {
  const struct {
    float v, scale;
    int type;
    Argb colour;
  } cases[] = {
      {0.45f, 0.9f, 1, Rgb(127, 25, 25)}, {-0.9f, 0.9f, 1, Rgb(51, 51, 255)},
      {1.0f, 0.9f, 1, 0xFFC0C0C0},        {0, 0.9f, 1, 0xFF000000},
      {0.45f, 0.9f, 2, Rgb(127, 63, 0)},  {-0.45f, 0.9f, 2, Rgb(0, 63, 127)},
      {-2, 0.9f, 1, Rgb(51, 51, 255)},    {0.5f, 0, 1, Rgb(255, 51, 51)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SignedMatrixColor(c.v, c.scale, c.type), c.colour) << c.v << " type " << c.type;
}

TEST_F(AreasTest, GridLayoutsAndCellGeometry) {
  SetPanelRange({446, 429}, 1, 0, 1, 0, 1);  // plot area 400 x 400 at (36, 8)
  const PanelCoords& p = Panel(1);
  const struct {
    int layout, cell;
    double left, bottom, w, h;
  } cases[] = {
      {5, 0, 36, 408, 50, 50},                               // bottom left
      {5, 7, 36 + 350, 408, 50, 50},                         // bottom right
      {5, 63, 36 + 350, 58, 50, 50},                         // top right
      {7, 13, 36 + 3 * 40, 408 - 400.0 / 6, 40, 400.0 / 6},  // row 1, column 3
      {1, 2, 36, 408 - 100, 400, 50},
      {12, 3, 236, 208, 200, 200},
      {4, 5, 36 + 100, 208, 100, 200},  // 96-well plates: 2 x 4
  };
  for (const auto& c : cases) {
    const CellGeometry g = WellCell(p, c.layout, c.cell);
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " cell " << c.cell);
    ASSERT_TRUE(g.valid);
    EXPECT_DOUBLE_EQ(g.left, c.left);
    EXPECT_DOUBLE_EQ(g.bottom, c.bottom);
    EXPECT_DOUBLE_EQ(g.width, c.w);
    EXPECT_DOUBLE_EQ(g.height, c.h);
  }
  for (int code : {0, 6, 13, 255}) EXPECT_FALSE(WellCell(p, code, 0).valid) << code;
  EXPECT_FLOAT_EQ(XCell(p, WellCell(p, 5, 7), 1), 436);
  EXPECT_FLOAT_EQ(YCell(p, WellCell(p, 5, 63), 1), 8);
}

TEST_F(AreasTest, SteppedHistogramLeavesEmptyBinsBlank) {
  std::vector<float> bins(100, 0.0f);
  for (int k = 0; k < 100; ++k) bins[k] = (k >= 40 && k < 60) ? 0 : static_cast<float>(k % 7 + 1);
  SetPanelRange({446, 129}, 2, 0, 100, 0, 10);  // PlotWidth 400
  RecordingCanvas c;
  DrawFilledTrace(c, 2, bins.data(), 0, 99, kGreen, true);
  // Pairs (k, k + 1) with both zero: k = 40 .. 58.
  EXPECT_EQ(c.calls.size(), 99u - 19u);
  const PanelCoords& p = Panel(2);
  const CanvasCall& first = c.calls[0];
  ASSERT_EQ(first.kind, CallKind::FillPolygon);
  ASSERT_EQ(first.polygon.size(), 4u);
  const float yb = 8 + 100;
  EXPECT_EQ(first.polygon[0], (PointF{XPx(p, 0), yb}));
  EXPECT_EQ(first.polygon[1], (PointF{XPx(p, 0), YPx(p, bins[0])}));
  EXPECT_EQ(first.polygon[2], (PointF{XPx(p, 1) + 0.5f, YPx(p, bins[0])}));
  EXPECT_EQ(first.polygon[3], (PointF{XPx(p, 1) + 0.5f, yb}));
  EXPECT_EQ(first.state.fillColor, kGreen);
}

TEST_F(AreasTest, ThinnedFilledTraceShowsRunMaxima) {
  std::vector<float> v(10'000, 0.0f);
  v[5'000] = 7;
  SetPanelRange({546, 129}, 2, 0, 9'999, 0, 10);  // t = 20, w = 10
  RecordingCanvas c;
  DrawFilledTrace(c, 2, v.data(), 0, 9'999, kGreen, false);
  ASSERT_GE(c.calls.size(), 1u);  // zero runs leave no mark
  EXPECT_LE(c.calls.size(), 2u);
  const PanelCoords& p = Panel(2);
  EXPECT_EQ(c.calls[0].b.y, YPx(p, 7) + 0.5f);
  EXPECT_EQ(c.calls[0].a.y, 108.5f);
}

TEST_F(AreasTest, ColorBandMergesZeroRuns) {
  std::vector<float> v(1'000, 2.0f);
  for (int k = 50; k < 950; ++k) v[k] = 0;
  SetPanelRange({546, 429}, 3, 0, 1'000, 0, 1);
  RecordingCanvas c;
  DrawColorBand(c, 3, 0, 3, 1, v.data(), 0, 999, 4);
  // 50 + 49 single samples (the loop stops before last) and one black run.
  ASSERT_EQ(c.calls.size(), 50u + 1u + 49u);
  const CanvasCall& run = c.calls[50];
  EXPECT_EQ(run.state.fillColor, 0xFF000000u);
  const PanelCoords& p = Panel(3);
  EXPECT_FLOAT_EQ(run.rect.left, XBand(p, 50));
  EXPECT_FLOAT_EQ(run.rect.right, XBand(p, 950) + 0.5f);
  // Band 1 of 0..3: 100 px high, bottom edge at 8 + 100 * 3.
  EXPECT_FLOAT_EQ(run.rect.bottom, 308);
  EXPECT_FLOAT_EQ(run.rect.top, 208.5f);
  EXPECT_EQ(c.calls[0].state.fillColor, HeatScale(2, 4));
}

TEST_F(AreasTest, FilledWellThinsToAboutOneLinePerHalfRun) {
  std::vector<float> v(400, 1.0f);
  SetPanelRange({446, 429}, 1, 0, 399, 0, 2);
  Panel(1).YMin = 0;
  RecordingCanvas c;
  DrawFilledWell(c, 1, 5, 9, v.data(), 0, 399, kGreen, false);  // 50-px cell: t = 8
  EXPECT_NEAR(static_cast<double>(c.calls.size()), 100, 1);
  const CellGeometry g = WellCell(Panel(1), 5, 9);
  EXPECT_FLOAT_EQ(c.calls.back().a.x, XCell(Panel(1), g, 399));  // ends at the last sample
}

TEST_F(AreasTest, HeatMapMergesZeroCellsAndColoursTheRest) {
  std::vector<float> m(kHeatMapStride * 4, 0.0f);
  m[0 * kHeatMapStride + 0] = 3;  // (column 0, row 0)
  m[3 * kHeatMapStride + 1] = 1;  // (column 3, row 1)
  SetPanelRange({446, 429}, 4, 0, 4, 0, 2);
  RecordingCanvas c;
  DrawHeatMap(c, 4, m.data(), 4, 2, 3);
  // Row 0: cell 0 then one run of three zeros; row 1: a run of three zeros, then cell 3.
  ASSERT_EQ(c.calls.size(), 4u);
  const PanelCoords& p = Panel(4);
  EXPECT_EQ(c.calls[0].state.fillColor, 0xFFFFFFFFu);
  EXPECT_EQ(c.calls[0].rect, (RectF{XPx(p, 0), YPx(p, 1) - 0.5f, XPx(p, 1) + 0.5f, YPx(p, 0)}));
  EXPECT_EQ(c.calls[1].rect.left, XPx(p, 1));
  EXPECT_EQ(c.calls[1].rect.right, XPx(p, 4) + 0.5f);
  EXPECT_EQ(c.calls[3].state.fillColor, HeatScale(1, 3));
}

TEST_F(AreasTest, NothingIsDrawnWithoutBandsOrLayout) {
  std::vector<float> v(100, 1.0f);
  std::vector<float> m(kHeatMapStride * 2, 1.0f);
  SetPanelRange({446, 429}, 1, 0, 99, 0, 2);
  RecordingCanvas c;
  DrawFilledBand(c, 1, 3, 2, 3, v.data(), 0, 99, kGreen);  // lastBand < firstBand
  DrawColorBand(c, 1, 3, 2, 3, v.data(), 0, 99, 1);
  DrawFilledWell(c, 1, 0, 0, v.data(), 0, 99, kGreen, false);  // no layout
  DrawDotsWell(c, 1, 6, 0, v.data(), v.data(), 0, 99, 3, kGreen);
  DrawHeatMapWell(c, 1, 0, 0, m.data(), 2, 2, 1);
  EXPECT_TRUE(c.calls.empty());
}

// A panel smaller than its margins (negative plot size) or exactly as large
// (plot size 0) still draws, with its negative or zero scales, and a cell of
// no width takes the plain polygon.
TEST_F(AreasTest, PanelsAtOrBelowTheirMarginsStillDraw) {
  std::vector<float> v(100, 1.0f);
  std::vector<float> m(kHeatMapStride * 2, 1.0f);
  for (SizeF size : {SizeF{30, 20}, SizeF{46, 29}}) {
    SetPanelRange(size, 1, 0, 99, 0, 2);
    RecordingCanvas c;
    DrawFilledTrace(c, 1, v.data(), 0, 99, kGreen, false);
    EXPECT_EQ(c.calls.size(), 99u) << size.width;  // one quad per sample step
    c.calls.clear();
    DrawHeatMap(c, 1, m.data(), 2, 2, 1);
    EXPECT_EQ(c.calls.size(), 4u) << size.width;
    c.calls.clear();
    DrawFilledWell(c, 1, 3, 0, v.data(), 0, 99, kGreen, false);
    EXPECT_EQ(c.calls.size(), 99u) << size.width;
  }
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

class AreaSegmentTest : public AreasTest {
 protected:
  void SetUp() override {
    AreasTest::SetUp();
    for (int panel : {1, 2}) {
      PanelCoords& p = Panel(panel);
      p.SegCount = 2;
      p.SegStart[1] = 100;
      p.SegColor[1] = 0xFFC0C0C0;
      p.SegStart[2] = 200;
      p.SegColor[2] = kGreen;
    }
  }
};

// Area primitives enter a segment at the first sample at or after its start
// (polygons) and begin with the segment that starts strictly before first.
TEST_F(AreaSegmentTest, FilledTraceColoursFollowTheSegments) {
  std::vector<float> v(400, 1.0f);
  SetPanelRange({546, 129}, 1, 0, 399, 0, 2);  // 400 samples on 500 px: polygons
  RecordingCanvas c;
  DrawFilledTrace(c, 1, v.data(), 0, 399, 0xFF0000FF, false);
  ASSERT_EQ(c.calls.size(), 399u);
  EXPECT_EQ(c.calls[99].state.fillColor, 0xFF0000FFu);
  EXPECT_EQ(c.calls[100].state.fillColor, 0xFFC0C0C0u);
  EXPECT_EQ(c.calls[199].state.fillColor, 0xFFC0C0C0u);
  EXPECT_EQ(c.calls[200].state.fillColor, kGreen);
  RecordingCanvas inside;
  DrawFilledTrace(inside, 1, v.data(), 150, 399, 0xFF0000FF, false);
  EXPECT_EQ(inside.calls.front().state.fillColor, 0xFFC0C0C0u);
  RecordingCanvas atStart;  // a segment starting at first is entered by the walk
  DrawFilledTrace(atStart, 1, v.data(), 100, 399, 0xFF0000FF, false);
  EXPECT_EQ(atStart.calls.front().state.fillColor, 0xFFC0C0C0u);
}

// With all 64 segments in use the thinned mode enters segments 1 to 63 and
// stops at 64; the polygons enter the 64th as well.
TEST_F(AreaSegmentTest, ThinnedAreasStopAtSegment64) {
  PanelCoords& p = Panel(1);
  p.SegCount = kColorSegments;
  for (int s = 1; s <= kColorSegments; ++s) {
    p.SegStart[s] = 100 * s;
    p.SegColor[s] = 0xFF000000u + static_cast<Argb>(s);
  }
  std::vector<float> v(10'000, 1.0f);
  SetPanelRange({546, 129}, 1, 0, 9'999, 0, 2);  // t = 20: thinned
  RecordingCanvas thinned;
  DrawFilledTrace(thinned, 1, v.data(), 0, 9'999, 0xFF0000FF, false);
  EXPECT_EQ(thinned.calls.back().state.strokeColor, 0xFF000000u + 63);
  SetPanelRange({546, 129}, 1, 0, 6'500, 0, 2);
  RecordingCanvas polygons;
  DrawFilledTrace(polygons, 1, v.data(), 6'390, 6'500, 0xFF0000FF, false);
  EXPECT_EQ(polygons.calls.back().state.fillColor, 0xFF000000u + 64);
}

// The thinned runs read one sample at a time while k < last: the last line
// stands at the last sample and spans the run before it, whose maximum
// leaves values[last] out.
TEST_F(AreasTest, ThinnedAreasEndAtTheLastSampleWithoutReadingIt) {
  std::vector<float> v(10'000, 1.0f);
  v[9'998] = 5;
  v[9'999] = 9;
  SetPanelRange({546, 129}, 2, 0, 9'999, 0, 10);
  RecordingCanvas c;
  DrawFilledTrace(c, 2, v.data(), 0, 9'999, kGreen, false);
  ASSERT_FALSE(c.calls.empty());
  EXPECT_EQ(c.calls.back().b.y, YPx(Panel(2), 5) + 0.5f);
  EXPECT_EQ(c.calls.back().a.x, XPx(Panel(2), 9'999));
  for (const CanvasCall& l : c.calls) EXPECT_NE(l.b.y, YPx(Panel(2), 9) + 0.5f);
}

TEST_F(AreasTest, FilledBandPolygonsSitOnTheBandBaseline) {
  std::vector<float> v = {0, 0, 2, 4, 0, 0};
  SetPanelRange({546, 429}, 3, 0, 5, 0, 4);  // 500 x 400, bands 0..3 of 100 px
  RecordingCanvas c;
  DrawFilledBand(c, 3, 0, 3, 2, v.data(), 0, 5, kGreen);
  ASSERT_EQ(c.calls.size(), 3u);  // pairs (1,2), (2,3), (3,4)
  const CanvasCall& q = c.calls[1];
  ASSERT_EQ(q.polygon.size(), 4u);
  // Band 2 of 0..3: bottom edge at 8 + 100 * 2; value 4 reaches its top.
  EXPECT_FLOAT_EQ(q.polygon[0].y, 208);
  EXPECT_FLOAT_EQ(q.polygon[1].y, 208 - 50);
  EXPECT_FLOAT_EQ(q.polygon[2].y, 108);
  EXPECT_FLOAT_EQ(q.polygon[2].x, XBand(Panel(3), 3) + 0.5f);
}

TEST_F(AreasTest, DotsInAWellCellAndSignedMatrixCells) {
  SetPanelRange({446, 429}, 1, 0, 10, 0, 10);  // 400 x 400
  const float xs[] = {5, 5, 5};
  const float ys[] = {5, 0, 11};
  RecordingCanvas c;
  DrawDotsWell(c, 1, 12, 1, xs, ys, 0, 2, 4, kGreen);  // 2 x 2, bottom right
  ASSERT_EQ(c.calls.size(), 1u);
  EXPECT_EQ(c.calls[0].rect, (RectF{334, 306, 338, 310}));
  std::vector<float> m(kSignedMatrixStride * 2, 0.0f);
  m[0] = 1;                            // diagonal
  m[kSignedMatrixStride + 1] = -0.9f;  // (column 1, row 1)
  m[1] = 0.45f;                        // (column 0, row 1)
  SetPanelRange({446, 429}, 2, 0, 2, 0, 2);
  RecordingCanvas s;
  DrawSignedMatrix(s, 2, m.data(), 2, 2, 0.9f, 1);
  ASSERT_EQ(s.calls.size(), 4u);
  EXPECT_EQ(s.calls[0].state.fillColor, 0xFFC0C0C0u);
  EXPECT_EQ(s.calls[1].state.fillColor, 0xFF000000u);
  EXPECT_EQ(s.calls[2].state.fillColor, Rgb(127, 25, 25));
  EXPECT_EQ(s.calls[3].state.fillColor, Rgb(51, 51, 255));
}

// Dots in a cell map YMin..YMax onto the whole cell height: the lowest
// value is centred on the cell's bottom edge, the highest on its top edge.
TEST_F(AreasTest, DotsMapTheRangeOntoTheWholeCellHeight) {
  SetPanelRange({446, 429}, 1, 0, 10, 2, 10);  // 400 x 400: cells of 200 x 200
  const PanelCoords& p = Panel(1);
  const CellGeometry g = WellCell(p, 12, 1);
  const double top = g.bottom - g.height;
  const struct {
    float y;
    double centre;
  } cases[] = {{2, g.bottom}, {10, top}, {6, g.bottom - g.height / 2}, {3, g.bottom - 25}};
  float xs[4], ys[4];
  for (int k = 0; k < 4; ++k) {
    xs[k] = 5;
    ys[k] = cases[k].y;
  }
  RecordingCanvas c;
  DrawDotsWell(c, 1, 12, 1, xs, ys, 0, 3, 4, kGreen);  // diameter 4
  ASSERT_EQ(c.calls.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ((c.calls[k].rect.top + c.calls[k].rect.bottom) / 2,
                    static_cast<float>(cases[k].centre))
        << k;
    EXPECT_FLOAT_EQ(c.calls[k].rect.bottom - c.calls[k].rect.top, 4) << k;
  }
}

}  // namespace
}  // namespace ovn
