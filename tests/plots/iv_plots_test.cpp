// The I-V plot items on a recording canvas: every code over filled, empty
// and one-step stores; a few items primitive by primitive against the pixel
// mapping x_px = L + W (x - XMin) / (XMax - XMin); the faults of the ranges.
#include "plots/iv_plots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "drawing/notes.h"
#include "plots/plot_box.h"
#include "support/iv_plot_fixture.h"

namespace ovn::plotstest {
namespace {

RecordingCanvas Paint(int box, int code) {
  SetPlotCode(1, box, static_cast<int16_t>(code));
  RecordingCanvas c(static_cast<int>(kBox.width), static_cast<int>(kBox.height));
  DrawIVPlot(c, kBox, box);
  return c;
}

bool Finite(PointF p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}
bool Finite(const RectF& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom);
}
void ExpectFinite(const RecordingCanvas& c) {
  for (const CanvasCall& call : c.calls) {
    EXPECT_TRUE(Finite(call.a) && Finite(call.b) && Finite(call.rect)) << int(call.kind);
    for (PointF p : call.polygon) EXPECT_TRUE(Finite(p));
  }
}
std::vector<std::string> Texts(const RecordingCanvas& c) {
  std::vector<std::string> t;
  for (const CanvasCall& call : c.Only(CallKind::FillText)) t.push_back(call.text);
  return t;
}
bool HasText(const RecordingCanvas& c, const std::string& text) {
  const auto t = Texts(c);
  return std::find(t.begin(), t.end(), text) != t.end();
}
// Data point to pixels by the closed form of the box's effective ranges.
PointF Px(int box, double x, double y) {
  const PanelCoords& p = Panel(box);
  return {static_cast<float>(p.LeftMargin + p.PlotWidth * (x - p.XMin) / (p.XMax - p.XMin)),
          static_cast<float>(p.TopMargin + p.PlotHeight -
                             p.PlotHeight * (y - p.YMin) / (p.YMax - p.YMin))};
}
PointF Centre(const RectF& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

using IVPlotsTest = PlotsTest;

TEST_F(IVPlotsTest, EveryCodePaintsFiniteGeometryOverFilledEmptyAndOneStepStores) {
  for (int store = 0; store < 4; ++store) {
    for (int code = 1; code <= 28; ++code) {
      SCOPED_TRACE(::testing::Message() << "store " << store << " code " << code);
      ResetPlotsState();
      if (store == 0) FillIVFixture();
      if (store == 1) SetSteps(10, -200, 50);  // nothing measured
      if (store == 2) {                        // one step, one spike
        SetSteps(1, 100, 0);
        iv.IVFirstSpikingSweep = 1;
        iv.IVSpCount[1] = 1;
        iv.IVSpikeTotal = iv.IVMaxSpikeCount = 1;
        iv.IVSpAmp[1][1] = 80;
      }
      if (store == 3) {  // the filled store on the time axis, one step selected
        FillIVFixture();
        iv.IVIrregularSteps = 1;
        view.SingleSweepView = 1;
        view.SelectedSweep = 7;
      }
      for (int box = 1; box <= 4; ++box) {
        Panel(box).Autoscale = 1;
        const RecordingCanvas c = Paint(box, code);
        ExpectFinite(c);
        EXPECT_FALSE(c.calls.empty());
        const PanelCoords& p = Panel(box);
        EXPECT_GT(p.XMax, p.XMin);
        if (p.YFrom <= p.YTo) {
          EXPECT_GT(p.YMax, p.YMin);
        } else if (code == 16) {  // no spiking step: the rows E + 1 .. E
          EXPECT_EQ(p.YFrom, rec.EpisodeCount + 1);
          EXPECT_EQ(p.YTo, rec.EpisodeCount);
        } else {  // an autoscale that found nothing: the search's start values
          EXPECT_TRUE(p.YFrom == 0 || p.YFrom == kIVRangeStart) << p.YFrom;
          EXPECT_EQ(p.YTo, -kIVRangeStart);
        }
      }
    }
  }
}

// A code outside the task's codes (a settings file may hold any number)
// draws nothing, not even axes.
TEST_F(IVPlotsTest, CodesOutsideTheTaskDrawNothing) {
  FillIVFixture();
  for (int box = 1; box <= 4; ++box)
    for (int bad : {0, 29, 101, 306, -3, 32767}) {
      Panel(box).Autoscale = 1;
      EXPECT_TRUE(Paint(box, bad).calls.empty()) << "box " << box << " code " << bad;
    }
}

TEST_F(IVPlotsTest, VoltageVsCurrentDotsCrossesFitAndCursor) {
  FillIVFixture();
  iv.IVCorrVmmax[2] = 1;
  view.SingleSweepView = 1;
  view.SelectedSweep = 3;
  const RecordingCanvas c = Paint(1, 1);
  const PanelCoords& p = Panel(1);
  // Steps 1..5 (F = 6): VmMax -110..-70, VmEnd -100..-70; x -200..0 pA.
  EXPECT_EQ(p.Autoscale, 0);
  EXPECT_FLOAT_EQ(p.YFrom, -110);
  EXPECT_FLOAT_EQ(p.YTo, -70);
  EXPECT_DOUBLE_EQ(p.XMin, -206);
  EXPECT_DOUBLE_EQ(p.XMax, 6);
  EXPECT_NEAR(p.YMin, -112, 1e-5);  // margin factor 0.05f
  EXPECT_NEAR(p.YMax, -68, 1e-5);
  const auto dots = c.Only(CallKind::FillEllipse);
  ASSERT_EQ(dots.size(), 10u);  // five black, then five grey
  for (int s = 1; s <= 5; ++s) {
    const float i = iv.IVIstep[s];
    for (int series = 0; series < 2; ++series) {
      const CanvasCall& d = dots[series * 5 + s - 1];
      const float v = series == 0 ? iv.IVVmMax[s] : iv.IVVmEnd[s];
      const PointF want = Px(1, i, v);
      EXPECT_NEAR(Centre(d.rect).x, want.x, 1e-3);
      EXPECT_NEAR(Centre(d.rect).y, want.y, 1e-3);
      EXPECT_FLOAT_EQ(d.rect.Width(), 5.5f);  // 10 steps on 254 px
      EXPECT_EQ(d.state.fillColor, series == 0 ? 0xFF000000u : 0xFF808080u);
    }
  }
  const auto lines = c.Only(CallKind::Line);
  // The cross of step 2 on the black series: two diagonals of half-length 5.5.
  const PointF m = Px(1, -150, iv.IVVmMax[2]);
  int crosses = 0;
  for (const CanvasCall& l : lines)
    if (std::fabs(l.a.x - (m.x - 5.5f)) < 1e-3 && std::fabs(l.a.y - (m.y - 5.5f)) < 1e-3 &&
        std::fabs(l.b.x - (m.x + 5.5f)) < 1e-3 && std::fabs(l.b.y - (m.y + 5.5f)) < 1e-3)
      ++crosses;
  EXPECT_EQ(crosses, 1);
  // Fit slots 16 and 17: grey lines over their ranges.
  int fits = 0;
  for (int slot : {kIVFitVmMax, kIVFitVmEnd}) {
    const float a = iv.IVFitParams[slot][1], b = iv.IVFitParams[slot][2];
    const PointF p0 = Px(1, -200, a * -200 + b), p1 = Px(1, 0, b);
    for (const CanvasCall& l : lines)
      if (l.state.strokeColor == 0xFF808080u && std::fabs(l.a.x - p0.x) < 1e-3 &&
          std::fabs(l.a.y - p0.y) < 1e-3 && std::fabs(l.b.x - p1.x) < 1e-3 &&
          std::fabs(l.b.y - p1.y) < 1e-3)
        ++fits;
  }
  EXPECT_EQ(fits, 2);
  // The dashed cursor of step 3 (-100 pA) with two 50-px ticks.
  std::vector<CanvasCall> dashed;
  for (const CanvasCall& l : lines)
    if (l.state.dash == StrokeDash::Dash) dashed.push_back(l);
  ASSERT_EQ(dashed.size(), 3u);
  const float x = std::floor(Px(1, -100, 0).x) + 0.5f;
  EXPECT_EQ(dashed[0].a, (PointF{x, 8 + 171}));
  EXPECT_EQ(dashed[0].b, (PointF{x, 8}));
  EXPECT_FLOAT_EQ(dashed[0].opacity, 0.7f);
  EXPECT_FLOAT_EQ(dashed[1].b.x - dashed[1].a.x, 50);
  EXPECT_EQ(dashed[2].state.strokeColor, 0xFF808080u);
}

TEST_F(IVPlotsTest, SpikeCountItemDrawsZerosFromTheFirstPositiveStepAndTheRheobase) {
  FillIVFixture();
  const RecordingCanvas c = Paint(2, 5);
  const PanelCoords& p = Panel(2);
  EXPECT_FLOAT_EQ(p.YFrom, 0);
  EXPECT_FLOAT_EQ(p.YTo, 5);
  EXPECT_DOUBLE_EQ(p.XMin, 0 - 0.03 * 250);  // no rebound spikes: x from 0 pA
  // Steps 5..10 (first step of at least 1 pA is 6: 50 pA), zeros drawn.
  EXPECT_EQ(iv.IVNegStepCount, 6);
  EXPECT_EQ(c.Count(CallKind::FillEllipse), 5u);
  const auto rects = c.Only(CallKind::FillRect);
  ASSERT_EQ(rects.size(), 1u);
  const PointF m = Px(2, 50, 0);
  EXPECT_NEAR(rects[0].rect.left, m.x - 2.5f, 1e-3);
  EXPECT_NEAR(rects[0].rect.top, m.y - 4, 1e-3);
  EXPECT_EQ(rects[0].state.fillColor, 0xFF00FFFFu);
}

TEST_F(IVPlotsTest, PowerLawLeavesOutPointsWithoutARealValue) {
  FillIVFixture();
  iv.IVFitParams[kIVFitLatency][2] = 101;  // x - b <= 0 for x <= 101 of 50..250
  const RecordingCanvas c = Paint(1, 6);
  ExpectFinite(c);
  int grey = 0;
  for (const CanvasCall& l : c.Only(CallKind::Line))
    if (l.state.strokeColor == 0xFF808080u) ++grey;
  // Segments start at 50 + k (200 / 60), k = 0..60; those from k = 16 on lie right of 101.
  EXPECT_EQ(grey, 45);
}

// A fit range wider than the axes: every fit line of the I-V boxes runs
// over its whole range, past the plot frame, unclipped.
TEST_F(IVPlotsTest, FitLinesRunOverTheirWholeRange) {
  FillIVFixture();
  for (int k = 1; k <= kIVFitSlots; ++k) {
    iv.IVFitParams[k][1] = 0.5f;
    iv.IVFitParams[k][2] = 100;
    iv.IVFitParams[k][3] = 1;
    iv.IVFitRange[k][0] = -10'000;  // far beyond any axis
    iv.IVFitRange[k][1] = 10'000;
  }
  cfg.Fit2Resist = cfg.Fit2Vsag = 1;
  for (int code = 1; code <= 8; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const RecordingCanvas c = Paint(1, code);
    const PanelCoords& p = Panel(1);
    int fits = 0;
    for (const CanvasCall& l : c.Only(CallKind::Line)) {
      // Only a fit spans that far: from x(-10000) to x(10000) (the power
      // law of code 6 in 60 segments, each past the frame's width).
      if (std::fabs(l.b.x - l.a.x) <= p.PlotWidth) continue;
      ++fits;
      if (code == 6) continue;
      EXPECT_FLOAT_EQ(l.a.x, XPx(p, -10'000));
      EXPECT_FLOAT_EQ(l.b.x, XPx(p, 10'000));
    }
    if (code != 6) {
      EXPECT_GT(fits, 0);
    }
  }
}

TEST_F(IVPlotsTest, SymbolSizeFollowsStepsPerPixel) {
  const struct {
    int steps;
    float width, size;
  } cases[] = {{300, 400, 4.5f}, {50, 400, 5.5f}, {320, 200, 3.5f}, {100, 400, 5.0f},
               {200, 200, 4.0f}, {40, 400, 5.5f}, {0, 0, 3.5f}};
  for (const auto& k : cases) EXPECT_FLOAT_EQ(IVSymbolSize(k.steps, k.width), k.size);
}

TEST_F(IVPlotsTest, SpikeAmplitudeDotsTakeTheRampColourOfTheirStep) {
  FillIVFixture();
  view.SingleSweepView = 1;
  view.SelectedSweep = 8;  // three spikes
  const RecordingCanvas c = Paint(3, 9);
  const PanelCoords& p = Panel(3);
  EXPECT_DOUBLE_EQ(p.XMin, 0.5 - 0.03 * 4.5);
  EXPECT_FLOAT_EQ(p.YFrom, 66.5f);  // step 6, spike 1
  EXPECT_FLOAT_EQ(p.YTo, 72.5f);    // step 10, spike 5
  const auto dots = c.Only(CallKind::FillEllipse);
  ASSERT_EQ(dots.size(), 15u);
  size_t d = 0;
  for (int s = 6; s <= 10; ++s)
    for (int k = 1; k <= s - 5; ++k, ++d) {
      const PointF want = Px(3, k, iv.IVSpAmp[s][k]);
      EXPECT_NEAR(Centre(dots[d].rect).x, want.x, 1e-3);
      EXPECT_NEAR(Centre(dots[d].rect).y, want.y, 1e-3);
      EXPECT_FLOAT_EQ(dots[d].rect.Width(), 5.5f);  // radius 2.75
      EXPECT_EQ(dots[d].state.fillColor, SweepColor(s - 5, 5));
    }
  // The selected step: two joining lines at opacity 0.7 and the dashed tick.
  int joins = 0, ticks = 0;
  for (const CanvasCall& l : c.Only(CallKind::Line)) {
    if (l.state.strokeColor != SweepColor(3, 5)) continue;
    if (l.state.dash == StrokeDash::Dash)
      ++ticks;
    else if (l.opacity == 0.7f)
      ++joins;
  }
  EXPECT_EQ(joins, 2);
  EXPECT_EQ(ticks, 1);
}

TEST_F(IVPlotsTest, SpikeRasterTicksSitAtTheSpikeTimesFromStepOnset) {
  FillIVFixture();
  rec.PreMargin = 0.05f;
  const RecordingCanvas c = Paint(4, 16);
  const PanelCoords& p = Panel(4);
  EXPECT_FLOAT_EQ(p.YFrom, 6);
  EXPECT_FLOAT_EQ(p.YTo, 10);
  const auto rects = c.Only(CallKind::FillRect);
  ASSERT_EQ(rects.size(), 15u);
  // Step 6, spike 1 at 0.13 - 0.05 s; h = 171 x 0.5 / 4 - 1 = 20.375, clamped to 20.
  const PointF m = Px(4, 0.13f - 0.05f, 6);
  const float x = std::floor(m.x + 0.5f);
  EXPECT_NEAR(rects[0].rect.left, x - 0.5f, 1e-3);
  EXPECT_NEAR(rects[0].rect.top, m.y - 20, 1e-3);
  EXPECT_NEAR(rects[0].rect.bottom, m.y + 20, 1e-3);
  // No spiking step: the rows run from E + 1 to E, an empty raster over a
  // reversed range.
  iv.IVFirstSpikingSweep = rec.EpisodeCount + 1;
  Panel(4).Autoscale = 1;
  const RecordingCanvas none = Paint(4, 16);
  EXPECT_FLOAT_EQ(Panel(4).YFrom, rec.EpisodeCount + 1);
  EXPECT_FLOAT_EQ(Panel(4).YTo, rec.EpisodeCount);
  EXPECT_EQ(none.Count(CallKind::FillRect), 0u);
  for (const CanvasCall& k : none.calls)
    EXPECT_TRUE(std::isfinite(k.a.x) && std::isfinite(k.a.y) && std::isfinite(k.b.x) &&
                std::isfinite(k.b.y));
}

TEST_F(IVPlotsTest, NotesAndTheAutoscaleThatWaitsForData) {
  SetSteps(4, -100, 50);
  iv.IVFirstSpikingSweep = 1;  // every step spikes: no passive step to plot
  const struct {
    int code;
    const char* note;
    uint8_t autoscaleAfter;
  } cases[] = {{1, "No data", 1},
               {7, "No data", 1},
               {9, "No spike data", 1},
               {17, "No ISI data", 1},
               {19, "No ISI data", 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    Panel(1).Autoscale = 1;
    const RecordingCanvas c = Paint(1, k.code);
    EXPECT_TRUE(HasText(c, k.note));
    EXPECT_EQ(c.Count(CallKind::Line), 0u);  // no axes
    EXPECT_EQ(Panel(1).Autoscale, k.autoscaleAfter);
  }
  iv.IVSpikeTotal = 3;
  iv.IVMaxSpikeCount = 3;
  for (int s = 1; s <= 3; ++s) iv.IVSpCount[s] = 1;
  const struct {
    int code;
    const char* note;
  } kinks[] = {
      {21, "No AP kink found"}, {26, "No AP kink found"}, {28, "No drop in derivative found"}};
  for (const auto& k : kinks) {
    Panel(1).Autoscale = 1;
    EXPECT_TRUE(HasText(Paint(1, k.code), k.note)) << k.code;
    EXPECT_EQ(Panel(1).Autoscale, 1);
  }
}

// Items without a "No data" test whose series hold no value keep the
// search's start values: the reversed range 0 .. -1e6 (code 19 starts at 0)
// or 1e6 .. -1e6, an empty frame with no tick and no dot.
TEST_F(IVPlotsTest, EmptySeriesGiveAnEmptyFrameOverTheReversedRange) {
  FillIVFixture();
  for (int s = 1; s <= 10; ++s) iv.IVBurstiness[s] = 0;
  for (auto& row : iv.IVSpThVm)
    for (float& x : row) x = 0;
  const struct {
    int code;
    float from;
  } cases[] = {{19, 0}, {10, 1e6f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    Panel(1).Autoscale = 1;
    const RecordingCanvas c = Paint(1, k.code);
    EXPECT_FLOAT_EQ(Panel(1).YFrom, k.from);
    EXPECT_FLOAT_EQ(Panel(1).YTo, -1e6f);
    EXPECT_EQ(Panel(1).Autoscale, 0);
    EXPECT_GE(c.Count(CallKind::Line), 2u);  // the two axis lines
    EXPECT_EQ(c.Count(CallKind::FillEllipse), 0u);
    for (const CanvasCall& t : c.Only(CallKind::FillText))
      EXPECT_GT(t.rect.top, Panel(1).TopMargin + Panel(1).PlotHeight) << t.text;  // x labels only
  }
}

// F = 1 or 2 and N = 0 put the end step of the x range at 0 or -1.
TEST_F(IVPlotsTest, XRangeOfMissingStepsShowsTheWholeProtocol) {
  SetSteps(5, 0, 20);  // no negative step
  const struct {
    int firstSpiking, negStep, code;
  } cases[] = {{1, 2, 1}, {1, 2, 3}, {2, 2, 7}, {1, 2, 8}, {6, 0, 19}, {6, 0, 20}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    iv.IVFirstSpikingSweep = k.firstSpiking;
    iv.IVNegStepCount = k.negStep;
    const IVXRange r = IVStepXRange(k.code);
    EXPECT_FLOAT_EQ(r.from, 0);
    EXPECT_FLOAT_EQ(r.to, 80);
  }
  iv.IVFirstSpikingSweep = 4;
  EXPECT_FLOAT_EQ(IVStepXRange(1).to, 40);
  SetSteps(5, 0, -20);  // falling currents: still an ascending axis
  iv.IVFirstSpikingSweep = 6;
  EXPECT_FLOAT_EQ(IVStepXRange(1).from, -80);
  EXPECT_FLOAT_EQ(IVStepXRange(1).to, 0);
  SetSteps(5, 0, 20);
  iv.IVFirstSpikingSweep = 4;
  EXPECT_FLOAT_EQ(IVStepXRange(7).to, 20);
  iv.IVIrregularSteps = 1;
  EXPECT_FLOAT_EQ(IVStepXRange(1).to, 4.5f);  // end of the last step
  EXPECT_FLOAT_EQ(IVStepXRange(2).from, 0);   // start of the first
  EXPECT_FLOAT_EQ(IVStepXRange(2).to, 4);
}

TEST_F(IVPlotsTest, RangesOfInterestAreBandsAtTheTopOfPerStepItems) {
  FillIVFixture();
  iv.IVIrregularSteps = 1;
  rec.SampleInterval = 0.001;
  view.ZoomFirstSample = 0;
  view.ZoomLastSample = 9999;
  view.RoiCount = 2;
  view.RoiRanges[1] = {1000, 3000};
  view.RoiTypes[1] = 2;
  view.RoiRanges[2] = {20000, 30000};  // outside the zoom window
  view.RoiTypes[2] = 1;
  const RecordingCanvas c = Paint(1, 2);
  std::vector<CanvasCall> bands;
  for (const CanvasCall& r : c.Only(CallKind::FillRect))
    if (r.opacity == 0.5f) bands.push_back(r);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_NEAR(bands[0].rect.left, Px(1, 1.0, 0).x, 1e-3);
  EXPECT_NEAR(bands[0].rect.right, Px(1, 3.0, 0).x, 1e-3);
  EXPECT_FLOAT_EQ(bands[0].rect.top, 8);
  EXPECT_FLOAT_EQ(bands[0].rect.bottom, 24);
  EXPECT_EQ(bands[0].state.fillColor, tables.RoiPalette[1]);
  EXPECT_EQ(Paint(1, 9).Count(CallKind::FillRect), 0u);  // per-spike items: no bands
}

TEST_F(IVPlotsTest, WithoutAutoscaleTheStoredYRangeStands) {
  FillIVFixture();
  Paint(1, 1);
  Panel(1).YFrom = -90;
  Panel(1).YTo = -80;
  const RecordingCanvas c = Paint(1, 1);
  EXPECT_FLOAT_EQ(Panel(1).YFrom, -90);
  // Dots outside -90..-80 (plus margins) are left out.
  for (const CanvasCall& d : c.Only(CallKind::FillEllipse)) {
    EXPECT_GE(Centre(d.rect).y, 8 - 0.01);
    EXPECT_LE(Centre(d.rect).y, 8 + 171 + 0.01);
  }
}

TEST_F(IVPlotsTest, PaintPlotBoxClearsToTheBoxColourAndNeedsARecording) {
  FillIVFixture();
  Panel(2).BackColor = 0xFFFFFFE0;
  RecordingCanvas c(300, 200);
  EXPECT_TRUE(PaintPlotBox(c, 2, 300, 200));
  ASSERT_FALSE(c.calls.empty());
  EXPECT_EQ(c.calls[0].kind, CallKind::Clear);
  EXPECT_EQ(c.calls[0].clearColor, 0xFFFFFFE0u);
  rec.DataLoaded = 0;
  RecordingCanvas none(300, 200);
  EXPECT_FALSE(PaintPlotBox(none, 2, 300, 200));
  EXPECT_TRUE(none.calls.empty());
}

}  // namespace
}  // namespace ovn::plotstest
