#include "panels/zoom_mepsc.h"

#include <gtest/gtest.h>

#include <cmath>

#include "panels/full_panel.h"
#include "panels_fixture.h"

namespace ovn::paneltest {
namespace {

// 5,000 samples at 1 ms (1 ms per sample), zoom window 1,000 .. 1,500 on a
// 500-px plot area from x 36: one px per sample, x = 36 + (s - 1,000); y
// 0 .. 1000 pA over 200 px from y 8: y = 208 - v / 5. The longest decay
// (20 ms) is 20 px wide and the longest rise (8 ms) 8 px, so areas, end dots,
// rise marks and sample-by-sample fits are all drawn.
class ZoomMepscTest : public PaintedPanelTest {
 protected:
  void SetUp() override {
    PaintedPanelTest::SetUp();
    Recording(2, 5'000, 1e-3);
    SetDefaultColors();
    view.ZoomFirstSample = 1'000;
    view.ZoomLastSample = 1'500;
    cfg.MMaxDecayTime = 20;
    cfg.MMaxRiseTime = 8;
    cfg.MFitExpCount = 1;
    // Event 0: plain, with a fit; event 1: corrected by hand, no end found;
    // event 2 lies after the window.
    Event(0, 1'050, 600, 1'060, 400, 1'090, 600);
    ev.MepscRiseTime[0] = 4;
    ev.MepscMonoTau[0] = 5;
    ev.MepscFitAmp[0] = -200;
    ev.MepscBiRiseTau[0] = 600;  // the offset of a single-exponential fit
    Event(1, 1'200, 700, 1'210, 300, -1, 0);
    ev.MepscEventFlags[1] = 1;
    Event(2, 2'990, 700, 3'000, 300, 3'050, 700);
    mepsc.MepscEventCount = 3;
    mepsc.MepscFitCount = 1;
    ev.EventCorrCount = 1;
    view.ZoomFirstItem = 0;
    view.ZoomLastItem = 1;
  }
  static void Event(int e, int32_t ref, float refLevel, int32_t peak, float peakLevel, int32_t end,
                    float endLevel) {
    ev.EventRefPos[e] = ref;
    ev.EventRefLevel[e] = refLevel;
    ev.EventPeakPos[e] = peak;
    ev.EventPeakLevel[e] = peakLevel;
    ev.EventEndPos[e] = end;
    ev.EventEndLevel[e] = endLevel;
    ev.MepscRiseTime[e] = ev.MepscFitAmp[e] = ev.MepscMonoTau[e] = 0;
    ev.MepscBiRiseTau[e] = ev.MepscBiDecayTau[e] = ev.MepscBiOffset[e] = 0;
    ev.MepscEventFlags[e] = 0;
  }
  void Paint() { PaintWith(PaintZoomPanelMEPSC); }
  static float X(double s) { return 36 + static_cast<float>(s - 1'000); }
  static float Y(double v) { return 208 - static_cast<float>(v / 5); }
};

TEST_F(ZoomMepscTest, DetailFollowsTheWidthOfEventsOnScreen) {
  struct Case {
    int32_t samples;
    double dt;
    float plotWidth, rise, decay;
    bool areas, riseMarks, fine;
  } cases[] = {
      {10'000, 1e-4, 1'000, 2, 15, true, false, true},    // decay 15 px, rise 2 px
      {2'000, 1e-4, 1'000, 2, 15, true, true, true},      // 75 px and 10 px
      {25'000, 1e-4, 1'000, 2, 15, false, false, true},   // decay 6 px: not more than 6
      {50'000, 1e-4, 1'000, 2, 15, false, false, false},  // decay 3 px
      {0, 1e-4, 1'000, 2, 15, false, false, false},       // an empty window
  };
  for (const Case& c : cases) {
    cfg.MMaxRiseTime = c.rise;
    cfg.MMaxDecayTime = c.decay;
    const MepscZoomDetail d = MepscDetail(0, c.samples, c.dt, c.plotWidth);
    EXPECT_EQ(d.areas, c.areas) << c.samples;
    EXPECT_EQ(d.rise, c.riseMarks) << c.samples;
    EXPECT_EQ(d.fineFits, c.fine) << c.samples;
  }
}

TEST_F(ZoomMepscTest, EventPointsSitWhereTheAnalysisPutsThem) {
  Paint();
  const PanelCoords& p = Panel(kZoomPanel);
  ASSERT_DOUBLE_EQ(p.XMin, 1'000);
  ASSERT_FLOAT_EQ(p.PlotWidth, 500);
  // Two events in the window: q = 2 / 500, dots of diameter 5.
  struct Case {
    Argb colour;
    std::vector<PointF> centres;
  } cases[] = {
      {kMepscPeakColor, {{X(1'060), Y(400)}, {X(1'210), Y(300)}}},
      {kMepscOnsetColor, {{X(1'050), Y(600)}, {X(1'200), Y(700)}}},
      {kMepscEndColor, {{X(1'090), Y(600)}}},  // event 1 has no end
  };
  for (const Case& c : cases) {
    const auto dots = Calls(CallKind::FillEllipse, c.colour);
    ASSERT_EQ(dots.size(), c.centres.size()) << std::hex << c.colour;
    for (size_t k = 0; k < dots.size(); ++k) {
      EXPECT_NEAR((dots[k].rect.left + dots[k].rect.right) / 2, c.centres[k].x, 1e-3);
      EXPECT_NEAR((dots[k].rect.top + dots[k].rect.bottom) / 2, c.centres[k].y, 1e-3);
      EXPECT_FLOAT_EQ(dots[k].rect.Width(), 5);
    }
    // The corrected event 1 carries a cross of half-size 5 over its peak,
    // its onset and its end; the end never found is at sample -1, level 0.
    const auto lines = Calls(CallKind::Line, c.colour);
    ASSERT_EQ(lines.size(), 2u);
    const PointF m = c.colour == kMepscEndColor ? PointF{X(-1), Y(0)} : c.centres[1];
    EXPECT_EQ(lines[0].a, (PointF{m.x - 5, m.y - 5}));
    EXPECT_EQ(lines[0].b, (PointF{m.x + 5, m.y + 5}));
    EXPECT_EQ(lines[1].a, (PointF{m.x + 5, m.y - 5}));
  }
}

TEST_F(ZoomMepscTest, AreaRiseMarkAndFitOfAnEvent) {
  Paint();
  // The area of event 0: onset, the trace from 1,051 to 1,089, end, onset.
  const auto areas = Calls(CallKind::FillPolygon, kMepscAreaFill);
  ASSERT_EQ(areas.size(), 1u);
  const std::vector<PointF>& poly = areas[0].polygon;
  ASSERT_EQ(poly.size(), 1'090u - 1'050u + 2u);
  EXPECT_EQ(poly[0], (PointF{X(1'050), Y(600)}));
  EXPECT_NEAR(poly[1].y, Y(trace_[1'051]), 1e-3);
  EXPECT_EQ(poly[poly.size() - 2], (PointF{X(1'090), Y(600)}));
  EXPECT_EQ(poly.back(), poly.front());
  // Rise mark: 4 samples before the peak at the mid level 500, ticks of 5 px.
  const auto rise = Calls(CallKind::Line, kMepscRiseColor);
  ASSERT_EQ(rise.size(), 3u);
  EXPECT_EQ(rise[0].a, (PointF{X(1'056), Y(500)}));
  EXPECT_EQ(rise[0].b, (PointF{X(1'060), Y(500)}));
  EXPECT_EQ(rise[1].a, (PointF{X(1'060), Y(500) - 5}));
  EXPECT_EQ(rise[2].b, (PointF{X(1'056), Y(500) + 5}));
  // Fit from 1 ms after the peak (5 % of the longest decay) to 18 ms
  // (90 %): one line per sample, f(k) = -200 exp(-k / 5) + 600.
  const auto fit = Calls(CallKind::Line, kMepscFitColor);
  ASSERT_EQ(fit.size(), 17u);
  EXPECT_FLOAT_EQ(fit[0].a.x, X(1'061));
  EXPECT_NEAR(fit[0].a.y, Y(-200 * std::exp(-0.2) + 600), 1e-3);
  EXPECT_FLOAT_EQ(fit.back().b.x, X(1'078));
  // An end before 90 % of the decay ends the curve there.
  ev.EventEndPos[0] = 1'070;
  Paint();
  EXPECT_EQ(Calls(CallKind::Line, kMepscFitColor).size(), 9u);
}

TEST_F(ZoomMepscTest, FitCurvesRunToTheirEndAndStopAtTheBitmapEdge) {
  // A fit that runs 8 samples past the window's end is drawn to its end,
  // into the right margin (x 536 .. 544 of the 546-px bitmap).
  Event(1, 1'480, 700, 1'490, 300, -1, 0);
  ev.MepscMonoTau[1] = 5;
  ev.MepscEventFlags[1] = 1;
  Paint();
  auto fit = Calls(CallKind::Line, kMepscFitColor);
  ASSERT_EQ(fit.size(), 17u + 17u);  // event 0, then 1,491 .. 1,507
  EXPECT_FLOAT_EQ(fit.back().b.x, X(1'508));
  // A rise-and-decay fit whose onset lies at the start of the recording is
  // drawn from the left edge of the bitmap, not as a thousand lines from
  // sample 0 that nobody sees.
  cfg.MFitExpCount = 2;
  ev.MepscMonoTau[0] = 0;  // the fitted onset, s
  ev.MepscBiRiseTau[0] = 1;
  ev.MepscBiDecayTau[0] = 5;
  ev.MepscBiOffset[0] = 600;
  ev.MepscBiRiseTau[1] = 0;
  Paint();
  fit = Calls(CallKind::Line, kMepscFitColor);
  ASSERT_FALSE(fit.empty());
  EXPECT_LE(fit.front().b.x, -1);  // the first line ends left of the bitmap
  EXPECT_GE(fit.front().b.x, -3);
  EXPECT_FLOAT_EQ(fit.back().b.x, X(1'078));
  EXPECT_EQ(fit.size(), static_cast<size_t>(X(1'078) - fit.front().a.x));  // one per sample
  // Its onset inside the window: drawn from there, as the fit says.
  ev.MepscMonoTau[0] = 1.0405f;  // in sample 1,040
  Paint();
  fit = Calls(CallKind::Line, kMepscFitColor);
  ASSERT_EQ(fit.size(), 38u);  // 1,040 .. 1,077
  EXPECT_FLOAT_EQ(fit.front().a.x, X(1'040));
}

TEST_F(ZoomMepscTest, WideViewsDrawChordsAndNoAreas) {
  // 5,000 samples on 500 px: the decay is 2 px wide.
  view.ZoomFirstSample = 0;
  view.ZoomLastSample = 4'999;
  view.ZoomLastItem = 2;
  Paint();
  EXPECT_TRUE(Calls(CallKind::FillPolygon, kMepscAreaFill).empty());
  EXPECT_TRUE(Calls(CallKind::FillEllipse, kMepscEndColor).empty());
  EXPECT_TRUE(Calls(CallKind::Line, kMepscRiseColor).empty());
  ASSERT_EQ(Calls(CallKind::Line, kMepscFitColor).size(), 1u);  // one chord per fit
  // Rise-and-decay fits: a chord of the trace from the peak, read inside the
  // trace even for an event whose fit end lies past it.
  cfg.MFitExpCount = 2;
  Event(2, 4'980, 700, 4'990, 300, -1, 0);
  ev.MepscBiRiseTau[2] = 1;
  Paint();
  const auto chords = Calls(CallKind::Line, kMepscFitColor);
  ASSERT_EQ(chords.size(), 2u);
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_EQ(chords[0].a, (PointF{XPx(p, 1'060), YPx(p, trace_[1'060])}));
  EXPECT_EQ(chords[1].b, (PointF{XPx(p, 4'990 + 18), YPx(p, trace_[4'999])}));
}

TEST_F(ZoomMepscTest, RangesOfInterestAreBandsAlongTheBottom) {
  view.RoiCount = 2;
  view.RoiRanges[1] = {1'400, 2'000};
  view.RoiTypes[1] = 3;
  view.RoiRanges[2] = {900, 1'100};
  view.RoiTypes[2] = 7;  // the colour of type 1
  Paint();
  const auto bands = bitmap_.Recording().Only(CallKind::FillRect);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].rect, (RectF{X(1'400), 192, X(1'500), 208}));
  EXPECT_EQ(bands[0].state.fillColor, 0xFF008000u);
  EXPECT_FLOAT_EQ(bands[0].opacity, 0.5f);
  EXPECT_EQ(bands[1].rect, (RectF{X(1'000), 192, X(1'100), 208}));
  EXPECT_EQ(bands[1].state.fillColor, RoiColor(1));
  // No event in the window: no band either.
  view.ZoomFirstItem = 2;
  view.ZoomLastItem = 1;
  Paint();
  EXPECT_TRUE(bitmap_.Recording().Only(CallKind::FillRect).empty());
}

TEST_F(ZoomMepscTest, HoldingPotentialCaptionReadsOnlyInsideTheTrace) {
  std::vector<float> vm(5'000, -50);
  rec.VmTrace = vm.data();
  rec.ChannelCount = 2;
  vm[1'000] = -70;
  vm[1'002] = -71;
  vm[1'004] = -72;
  struct Case {
    int32_t first;
    uint8_t outward;
    const char* text;
    float top;  // at the top margin for outward currents, else 25 px above the bottom margin
  } cases[] = {
      {1'000, 0, "Vh=-71.0 mV", 229 - 21 - 25},
      {1'000, 1, "Vh=-71.0 mV", 8},
      // Samples 4,997, 4,999 and 4,999 again: 4,999 is the last.
      {4'997, 0, "Vh=-62.0 mV", 229 - 21 - 25},
  };
  vm[4'997] = -60;
  vm[4'999] = -63;
  for (const Case& c : cases) {
    view.ZoomFirstSample = c.first;
    view.ZoomLastSample = 4'999;
    cfg.MOutwardCurr = c.outward;
    Paint();
    const auto texts = bitmap_.Recording().Only(CallKind::FillText);
    const CanvasCall* caption = nullptr;
    for (const CanvasCall& t : texts)
      if (t.state.fillColor == kMepscVholdColor) caption = &t;
    ASSERT_NE(caption, nullptr) << c.first;
    EXPECT_EQ(caption->text, c.text);
    // In its corner, over the trace running through it, with nothing behind.
    EXPECT_FLOAT_EQ(caption->rect.top, c.top);
    EXPECT_EQ(caption->horizontal, TextAlign::Trailing);
    EXPECT_TRUE(bitmap_.Recording().Only(CallKind::FillRoundRect).empty());
  }
  // One channel: no caption.
  rec.ChannelCount = 1;
  EXPECT_EQ(MepscVholdCaption(), "");
}

TEST_F(ZoomMepscTest, PainterOnlyReadsTheEventsOfTheWindow) {
  // The handlers, not the painter, find the events of the window: what they
  // left is what is drawn.
  view.ZoomLastItem = 0;
  Paint();
  EXPECT_EQ(Calls(CallKind::FillEllipse, kMepscPeakColor).size(), 1u);
  EXPECT_EQ(view.ZoomFirstItem, 0);
  EXPECT_EQ(view.ZoomLastItem, 0);
  // Items past the events that exist are cut off.
  view.ZoomLastItem = 50;
  Paint();
  EXPECT_EQ(Calls(CallKind::FillEllipse, kMepscPeakColor).size(), 3u);
}

TEST_F(ZoomMepscTest, CursorsAreALiveOverlayAndACopyRedrawsOnlyThem) {
  cfg.MEPSCCursorsOn = 1;
  panels.CursorSample[0] = 1'100;
  panels.CursorSample[1] = 1'600;  // outside the window: not drawn
  Paint();
  auto lines = box_.Only(CallKind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].a, (PointF{X(1'100), 208}));
  EXPECT_EQ(lines[0].b, (PointF{X(1'100), 8}));
  EXPECT_EQ(lines[0].state.dash, StrokeDash::Dot);
  EXPECT_EQ(lines[0].state.strokeColor, kFirstCursorColor);
  EXPECT_EQ(box_.Dash(), StrokeDash::Solid);
  // A cursor drag: the bitmap is only copied and the overlay redrawn.
  panels.CursorSample[1] = 1'300;
  Panel(kZoomPanel).CopyOnly = 1;
  Paint();
  EXPECT_TRUE(bitmap_.Recording().calls.empty());
  EXPECT_EQ(box_.Count(CallKind::DrawBitmap), 1u);
  lines = box_.Only(CallKind::Line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].state.strokeColor, kSecondCursorColor);
  EXPECT_EQ(Panel(kZoomPanel).CopyOnly, 0);
  // Nothing at all without a recording.
  rec.DataLoaded = 0;
  Paint();
  EXPECT_TRUE(box_.calls.empty());
}

}  // namespace
}  // namespace ovn::paneltest
