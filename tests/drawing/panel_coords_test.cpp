/*
 * Tests how SetPanelRange and SetPanelRangeMargin turn a control size and a data range into a
 * panel record's bounds, requested range, plot size and scales. XPx and YPx then map data to
 * pixels from a left margin of 36 and a top margin of 8, with y growing downward. SetUp resets the
 * global drawing state so each Panel(n) starts from the defaults InitPanelRecords also restores.
 */
#include "drawing/panel_coords.h"

#include <gtest/gtest.h>

namespace ovn {
namespace {

class PanelCoordsTest : public ::testing::Test {
 protected:
  void SetUp() override { drawing = DrawingState{}; }
};

// x0..y1 are the arguments; xmin..ymax are the bounds the panel should end up with.
struct RangeCase {
  double x0, x1, y0, y1;
  double xmin, xmax, ymin, ymax;
};

TEST_F(PanelCoordsTest, SetPanelRangeReplacesEmptySpans) {
  // An empty span 0..0 becomes 0..1. Any other empty span widens by 0.5 each side, e.g. 5..5
  // becomes 4.5..5.5 and -3..-3 becomes -3.5..-2.5. A non-empty span stays as given.
  const RangeCase cases[] = {
      {0, 0, 0, 0, 0, 1, 0, 1},
      {5, 5, 0, 10, 4.5, 5.5, 0, 10},
      {0, 0, -3, -3, 0, 1, -3.5, -2.5},
      {2, 8, -1, 1, 2, 8, -1, 1},
  };
  for (const RangeCase& c : cases) {
    SetPanelRange({546, 152}, 5, c.x0, c.x1, c.y0, c.y1);
    const PanelCoords& p = Panel(5);
    SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1 << " / " << c.y0 << ".." << c.y1);
    EXPECT_DOUBLE_EQ(p.XMin, c.xmin);
    EXPECT_DOUBLE_EQ(p.XMax, c.xmax);
    EXPECT_DOUBLE_EQ(p.YMin, c.ymin);
    EXPECT_DOUBLE_EQ(p.YMax, c.ymax);
    // The requested range keeps the arguments, except that 0..0 became 0..1.
    EXPECT_EQ(p.XFrom, c.x0);
    EXPECT_EQ(p.XTo, (c.x0 == 0 && c.x1 == 0) ? 1 : c.x1);
    EXPECT_EQ(p.YFrom, c.y0);
    EXPECT_EQ(p.YTo, (c.y0 == 0 && c.y1 == 0) ? 1 : c.y1);
    // Because empty spans were widened, the divisor is never zero.
    EXPECT_DOUBLE_EQ(p.XScale, p.PlotWidth / (p.XMax - p.XMin));
    EXPECT_DOUBLE_EQ(p.YScale, p.PlotHeight / (p.YMax - p.YMin));
  }
}

TEST_F(PanelCoordsTest, MarginWidensThreePercentInXAndFactorInY) {
  // X widens by 3% of the span (3 on 100) and y by YMarginFactor times the span (0.05 * 50 = 2.5).
  // XFrom..YTo keep the unwidened arguments.
  SetPanelRangeMargin({546, 152}, 2, 0, 100, 0, 50);
  const PanelCoords& p = Panel(2);
  EXPECT_DOUBLE_EQ(p.XMin, -3);
  EXPECT_DOUBLE_EQ(p.XMax, 103);
  EXPECT_NEAR(p.YMin, -2.5, 1e-6);  // YMarginFactor is a float32 0.05
  EXPECT_NEAR(p.YMax, 52.5, 1e-6);
  EXPECT_EQ(p.XFrom, 0);
  EXPECT_EQ(p.XTo, 100);
  EXPECT_EQ(p.YFrom, 0);
  EXPECT_EQ(p.YTo, 50);
}

TEST_F(PanelCoordsTest, PlotSizeAndScalesFollowTheControl) {
  // Plot width is 546 - 36 - 10 = 500 and height is 152 - 8 - 21 = 123, so 1000 samples give 0.5
  // px each.
  SetPanelRange({546, 152}, 1, 0, 1000, 0, 10);
  const PanelCoords& p = Panel(1);
  EXPECT_EQ(p.PlotWidth, 500);
  EXPECT_EQ(p.PlotHeight, 123);
  EXPECT_DOUBLE_EQ(p.XScale, 0.5);
  EXPECT_FLOAT_EQ(XPx(p, 0), 36);
  EXPECT_FLOAT_EQ(XPx(p, 1000), 536);
  EXPECT_FLOAT_EQ(YPx(p, 0), 8 + 123);
  EXPECT_FLOAT_EQ(YPx(p, 10), 8);
}

TEST_F(PanelCoordsTest, ReversedRangeMirrors) {
  // Swapped ends keep their order, so the scales turn negative and XMin maps to the left edge.
  // Sample 250 lands at 36 + (250 - 1000) * -0.5 = 411.
  SetPanelRange({546, 152}, 3, 1000, 0, 10, 0);
  const PanelCoords& p = Panel(3);
  EXPECT_EQ(p.XMin, 1000);
  EXPECT_EQ(p.XMax, 0);
  EXPECT_LT(p.XScale, 0);
  EXPECT_LT(p.YScale, 0);
  EXPECT_FLOAT_EQ(XPx(p, 1000), 36);
  EXPECT_FLOAT_EQ(XPx(p, 0), 536);
  EXPECT_FLOAT_EQ(XPx(p, 250), 411);
  EXPECT_FLOAT_EQ(YPx(p, 10), 131);
  EXPECT_FLOAT_EQ(YPx(p, 0), 8);
}

// Sample indices beyond 2^24 stay distinct: a window of 2000 samples at
// 30 million on a 2000-px plot maps each sample to its own pixel.
TEST_F(PanelCoordsTest, LargeSampleIndicesKeepTheirPixel) {
  // 2046 - 46 gives a 2000 px plot, one pixel per sample. The loop steps by 37 to sample the
  // window.
  SetPanelRange({2046, 500}, kZoomPanel, 30'000'000, 30'002'000, -1, 1);
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_EQ(p.PlotWidth, 2000);
  for (int k = 0; k <= 2000; k += 37) EXPECT_FLOAT_EQ(XPx(p, 30'000'000.0 + k), 36 + k) << k;
}

TEST_F(PanelCoordsTest, PanelSmallerThanMarginsHasNoPlotArea) {
  // 40 - 46 leaves a width of -6.
  SetPanelRange({40, 20}, 4, 0, 10, 0, 10);
  EXPECT_LT(Panel(4).PlotWidth, 0);
  EXPECT_LT(Panel(4).XScale, 0);  // negative scales, nothing prevents them
  EXPECT_FALSE(HasPlotArea(Panel(4)));
  SetPanelRange({46, 100}, 4, 0, 10, 0, 10);  // exactly the margins
  EXPECT_EQ(Panel(4).PlotWidth, 0);
  EXPECT_FALSE(HasPlotArea(Panel(4)));
}

TEST_F(PanelCoordsTest, InitPanelRecordsRestoresDefaultsButKeepsSegments) {
  // Panels are numbered 1..kPanelCount. Every record is scribbled on, including its segment
  // fields.
  for (int n = 1; n <= kPanelCount; ++n) {
    PanelCoords& p = Panel(n);
    p.XMin = 7;
    p.LeftMargin = 10;
    p.Autoscale = 0;
    p.CopyOnly = 1;
    p.AxisColor = 0xFF123456;
    p.SegCount = 2;
    p.SegStart[1] = 100;
  }
  InitPanelRecords();
  for (int n = 1; n <= kPanelCount; ++n) {
    const PanelCoords& p = Panel(n);
    EXPECT_EQ(p.XMin, 0);
    EXPECT_EQ(p.XMax, 10);
    EXPECT_EQ(p.LeftMargin, 36);
    EXPECT_EQ(p.RightMargin, 10);
    EXPECT_EQ(p.BottomMargin, 21);
    EXPECT_EQ(p.TopMargin, 8);
    // The default range 0..10 comes with a 100 px plot width.
    EXPECT_EQ(p.PlotWidth, 100);
    EXPECT_FLOAT_EQ(p.TraceThickness, 0.7f);
    EXPECT_FLOAT_EQ(p.YMarginFactor, 0.05f);
    EXPECT_EQ(p.AxisColor, 0xFF000000u);
    EXPECT_EQ(p.GridColor, 0xFFD3D3D3u);
    EXPECT_EQ(p.BackColor, 0xFFFFFFFFu);
    EXPECT_EQ(p.Autoscale, 1);
    EXPECT_EQ(p.CopyOnly, 0);
    // InitPanelRecords leaves the segment fields as they were.
    EXPECT_EQ(p.SegCount, 2);
    EXPECT_EQ(p.SegStart[1], 100);
  }
}

}  // namespace
}  // namespace ovn
