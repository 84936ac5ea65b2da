// The mEPSC plot items over a fixture of 20 events, one every 1,000
// samples at 0.1 ms per sample, with amplitudes 5, 10, ..., 100 pA.
#include "plots/mepsc_plots.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/mepsc/mepsc_store.h"
#include "plots/plot_mouse.h"
#include "support/iv_plot_fixture.h"

namespace ovn::plotstest {
namespace {

using MepscPlotsTest = TaskPlotsTest<2, FillMepscFixture, DrawMEPSCPlot>;

// 3 px for two or more events per pixel, 0.5 px more below 2, 1, 0.5 and
// 0.25 events per pixel.
TEST_F(MepscPlotsTest, SymbolSizeFollowsEventsPerPixel) {
  const struct {
    int events;
    float size;
  } cases[] = {{400, 3.0f}, {200, 3.0f}, {199, 3.5f}, {100, 3.5f}, {99, 4.0f},
               {50, 4.0f},  {49, 4.5f},  {25, 4.5f},  {24, 5.0f},  {0, 5.0f}};
  for (const auto& k : cases) EXPECT_FLOAT_EQ(MepscSymbolSize(k.events, 100), k.size) << k.events;
}

TEST_F(MepscPlotsTest, EveryCodePaintsWithAndWithoutEvents) {
  for (int events : {20, 0})
    for (int code = 101; code <= 112; ++code) {
      SCOPED_TRACE(::testing::Message() << events << " " << code);
      mepsc.MepscEventCount = events;
      mepsc.MepscFitCount = 1;
      Panel(1).Autoscale = 1;
      const RecordingCanvas c = Paint(1, code);
      EXPECT_GT(c.Count(CallKind::Line), 4u);  // at least the axes
      for (const CanvasCall& k : c.calls)
        EXPECT_TRUE(std::isfinite(k.a.y) && std::isfinite(k.b.y) && std::isfinite(k.rect.top));
      EXPECT_GT(Panel(1).YMax, Panel(1).YMin);
    }
}

TEST_F(MepscPlotsTest, AmplitudeDotsSitAtTheirPeaksAndCorrectedEventsAreCrossed) {
  ev.MepscEventFlags[3] = 1;
  ev.EventCorrCount = 1;
  const RecordingCanvas c = Paint(2, 102);
  const PanelCoords& p = Panel(2);
  EXPECT_FLOAT_EQ(p.YTo, 100);
  EXPECT_DOUBLE_EQ(p.XMin, 0);
  EXPECT_DOUBLE_EQ(p.XMax, 19999);
  const auto dots = c.Only(CallKind::FillEllipse);
  ASSERT_EQ(dots.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    const RectF& r = dots[i].rect;
    EXPECT_NEAR((r.left + r.right) / 2, 36 + 254.0 * (500 + 1000 * i) / 19999, 1e-3);
    EXPECT_NEAR((r.top + r.bottom) / 2, 8 + 171 - 171.0 * 5 * (i + 1) / 100, 1e-3);
    EXPECT_FLOAT_EQ(r.Width(), 5.0f);  // 20 events on 254 px
    EXPECT_EQ(dots[i].state.fillColor, 0xFF800000u);
  }
  const float x = XPx(p, 3500), y = YPx(p, 20);
  int crosses = 0;
  for (const CanvasCall& l : c.Only(CallKind::Line))
    if (std::fabs(l.a.x - (x - 5)) < 1e-3 && std::fabs(l.a.y - (y - 5)) < 1e-3) ++crosses;
  EXPECT_EQ(crosses, 1);
  ev.EventCorrCount = 0;
  Panel(2).Autoscale = 1;
  EXPECT_EQ(Paint(2, 102).Count(CallKind::Line), c.Count(CallKind::Line) - 2);
}

// An event box scales to the maximum the zoom window's statistics hold:
// the intervals of events first..last - 1 (the last event's interval runs
// to an event outside the window), every other parameter over first..last.
// The interval dot beyond the scale is not drawn.
TEST_F(MepscPlotsTest, EventBoxesScaleToTheMaximumOfTheWindowsStatistics) {
  view.ZoomFirstSample = 5000;
  view.ZoomLastSample = 9999;
  view.ZoomFirstItem = 5;
  view.ZoomLastItem = 9;
  const float iei[] = {1.5f, 3.25f, 0, 2.0f, 13.0f};  // events 5..9, 7 beside a section
  for (int i = 0; i < 5; ++i) ev.MepscIEI[5 + i] = iei[i];
  const struct {
    int code;
    double yTo;
    size_t dots;
  } cases[] = {{101, 3.25, 3}, {102, 50, 5}, {108, 250, 5}};
  for (const bool ignoring : {false, true}) {
    view.IgnoredCount = ignoring ? 1 : 0;
    view.IgnoredSections[1] = {7400, 7600};
    for (const auto& k : cases) {
      SCOPED_TRACE(::testing::Message() << k.code << (ignoring ? " ignoring" : ""));
      Panel(2).Autoscale = 1;
      const RecordingCanvas c = Paint(2, k.code);
      EXPECT_DOUBLE_EQ(Panel(2).YTo, k.yTo);
      EXPECT_EQ(c.Count(CallKind::FillEllipse), k.dots);
    }
  }
}

// The statistics hold the time constants of the fit in use only: a box of
// the other fit's time constants has no maximum to scale to, whatever its
// arrays still hold from an earlier fit: it keeps the empty 0..1 axis.
TEST_F(MepscPlotsTest, TimeConstantBoxesScaleOnlyToTheFitInUse) {
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = 9;
  mepsc.MepscFitCount = 10;
  for (int i = 0; i < 10; ++i) {
    ev.MepscMonoTau[i] = 4.0f + i;
    ev.MepscBiRiseTau[i] = 1.0f;
    ev.MepscBiDecayTau[i] = 20.0f;
  }
  const struct {
    int fits, code;
    double yTo;
    int autoscale;
  } cases[] = {{1, 105, 13, 0}, {2, 105, 1, 1}, {2, 107, 20, 0}, {1, 107, 1, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.code << " with " << k.fits << " exponential(s)");
    cfg.MFitExpCount = static_cast<uint8_t>(k.fits);
    Panel(2).Autoscale = 1;
    Paint(2, k.code);
    EXPECT_DOUBLE_EQ(Panel(2).YTo, k.yTo);
    EXPECT_EQ(Panel(2).Autoscale, k.autoscale);
  }
}

// A window without events has nothing to scale to: the box keeps asking
// for a range until events come into view; a Y drag meanwhile leaves the
// request as it is.
TEST_F(MepscPlotsTest, EmptyWindowKeepsTheAutoscaleRequestUntilEventsComeIntoView) {
  for (const bool drag : {false, true}) {
    SCOPED_TRACE(drag ? "dragged" : "not dragged");
    view.ZoomFirstItem = 5;
    view.ZoomLastItem = 4;
    Panel(2).Autoscale = 1;
    Paint(2, 102);
    EXPECT_EQ(Panel(2).Autoscale, 1);
    if (drag) {
      BeginAxisZoomDrag(v, 100, 2);
      ApplyAxisZoomDrag(v, 50, 2);
    }
    EXPECT_EQ(Panel(2).Autoscale, 1);
    view.ZoomFirstItem = 0;
    view.ZoomLastItem = 19;
    Paint(2, 102);
    EXPECT_EQ(Panel(2).Autoscale, 0);
    EXPECT_DOUBLE_EQ(Panel(2).YTo, 100.0);
  }
}

// Without an accepted fit a decay box draws neither axes nor dots, and no
// note either.
TEST_F(MepscPlotsTest, TauItemsWaitForAcceptedFits) {
  mepsc.MepscFitCount = 0;
  for (int code : {105, 106, 107}) EXPECT_TRUE(Paint(1, code).calls.empty()) << code;
  // A range of interest in the zoom window still gets its band.
  view.RoiCount = 1;
  view.RoiTypes[1] = 1;
  view.RoiRanges[1] = {2'000, 4'000};
  const RecordingCanvas banded = Paint(1, 105);
  ASSERT_EQ(banded.calls.size(), 1u);
  EXPECT_EQ(banded.calls[0].kind, CallKind::FillRect);
  view.RoiCount = 0;
  mepsc.MepscFitCount = 5;
  EXPECT_EQ(Paint(1, 105).Count(CallKind::FillEllipse), 20u);
}

TEST_F(MepscPlotsTest, HistogramCellsFollowTheSettingsAndParzenBoxes) {
  EXPECT_EQ(MepscHistogramCells(110), 100);
  EXPECT_EQ(MepscHistogramCells(111), 100);
  EXPECT_EQ(MepscHistogramCells(112), 100);
  cfg.MIEIHistParzen = 1;
  EXPECT_EQ(MepscHistogramCells(110), 250);
  cfg.MAmpHistParzen = 1;
  EXPECT_EQ(MepscHistogramCells(112), 250);
  cfg.MIEIHstMax = 10;
  cfg.MIEIHstBin = 0.5f;  // 20,000 cells of 0.2 ms: the first 4,095
  EXPECT_EQ(MepscHistogramCells(110), 4095);
  cfg.MAmpHstBin = 0;
  EXPECT_EQ(MepscHistogramCells(111), 0);
  EXPECT_EQ(MepscHistogramCells(101), 0);
}

TEST_F(MepscPlotsTest, IntervalHistogramLeavesOutZeroIntervalsAndItsCurveEndsAtTheTop) {
  const RecordingCanvas c = Paint(3, 110);
  // 18 intervals of 0.1 s (two are 0) in cell 10 of 100 cells of 10 ms.
  EXPECT_FLOAT_EQ(ev.MepscIEIHist[10], 18);
  EXPECT_FLOAT_EQ(ev.MepscIEIHist[100], 18);
  EXPECT_FLOAT_EQ(ev.MepscIEIHist[kHistCumulative + 100], 18);
  const PanelCoords& p = Panel(3);
  EXPECT_FLOAT_EQ(p.YTo, 18);  // the cumulative scale
  // The last point of the cumulative curve lies at the top of the plot area.
  float top = 1e9f;
  for (const CanvasCall& l : c.Only(CallKind::Line))
    if (l.state.strokeColor == 0xFF2F4F4Fu) top = std::min({top, l.a.y, l.b.y});
  EXPECT_NEAR(top, 8, 1e-3);
  // The axis labels run to 100 cells x 10 ms = 1 s.
  bool one = false;
  for (const CanvasCall& t : c.Only(CallKind::FillText)) one = one || t.text == "1";
  EXPECT_TRUE(one);
}

// Every histogram item, plain and smoothed, draws its last cell: with every
// event's value inside the last cell (an interval histogram to 0.1 s in
// 10 ms cells, values of 95 ms) a bar stands from x = n - 1 to n, and the
// cumulative curve reaches the top of the plot area at the right end, x = n.
TEST_F(MepscPlotsTest, EveryHistogramDrawsItsLastCell) {
  const struct {
    int code;
    float* values;
    Argb colour;
  } items[] = {{110, ev.MepscIEI, 0xFF008080},
               {111, ev.MepscAmp, 0xFFFA8072},
               {112, ev.MepscArea, 0xFF808000}};
  for (const auto& it : items)
    for (const bool parzen : {false, true}) {
      SCOPED_TRACE(::testing::Message() << it.code << (parzen ? " Parzen" : " plain"));
      ResetPlotsState();
      cfg.CurrentTask = 2;
      FillMepscFixture();
      cfg.MIEIHstMax = 0.1f;
      cfg.MIEIHstBin = 10;
      cfg.MIEIHistParzen = parzen;
      cfg.MAmpHistParzen = parzen;
      const int n = MepscHistogramCells(it.code);
      ASSERT_EQ(n, (it.code == 110 ? 10 : 100) * (parzen ? 2.5 : 1));
      const double max = it.code == 110 ? 0.1 : it.code == 111 ? cfg.MAmpHstMax : cfg.AreaHstMax;
      const double width = max / n;  // one cell, in the values' unit
      for (int i = 0; i < 20; ++i) it.values[i] = static_cast<float>(max - width / 2);
      const RecordingCanvas c = Paint(3, it.code);
      const PanelCoords& p = Panel(3);
      ASSERT_DOUBLE_EQ(p.XMax, n);
      const float bottom = p.TopMargin + p.PlotHeight;
      bool bar = false;
      for (const CanvasCall& q : c.Only(CallKind::FillPolygon)) {
        if (q.state.fillColor != it.colour) continue;
        float left = q.polygon[0].x, right = left, top = bottom;
        for (const PointF& pt : q.polygon) {
          left = std::min(left, pt.x);
          right = std::max(right, pt.x);
          top = std::min(top, pt.y);
        }
        bar = bar || (std::fabs(left - XPx(p, n - 1)) < 1e-3 &&
                      std::fabs(right - (XPx(p, n) + 0.5f)) < 1e-3 && top < bottom - 10);
      }
      EXPECT_TRUE(bar) << "no bar over the last cell";
      float right = 0, yAtRight = bottom;
      for (const CanvasCall& l : c.Only(CallKind::Line)) {
        if (l.state.strokeColor != 0xFF2F4F4Fu) continue;
        for (const PointF& pt : {l.a, l.b})
          if (pt.x >= right) {
            yAtRight = pt.x > right ? pt.y : std::min(yAtRight, pt.y);
            right = pt.x;
          }
      }
      EXPECT_NEAR(right, XPx(p, n), 1e-3) << "the cumulative curve ends at the last cell's end";
      EXPECT_NEAR(yAtRight, p.TopMargin, 1e-3) << "at the top: every event counted";
    }
}

TEST_F(MepscPlotsTest, HistogramWithoutEventsDrawsEmptyAxes) {
  view.ZoomLastItem = -1;
  const RecordingCanvas c = Paint(1, 111);
  EXPECT_EQ(c.Count(CallKind::FillPolygon), 0u);
  EXPECT_GT(c.Count(CallKind::Line), 4u);
  EXPECT_DOUBLE_EQ(Panel(1).YMax, 1);
}

}  // namespace
}  // namespace ovn::plotstest
