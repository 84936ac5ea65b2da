#include "panels/zoom_panel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "panels/zoom_mouse.h"
#include "panels_fixture.h"
#include "support/iv_synth.h"

namespace ovn::paneltest {
namespace {

// Sweeps of 50 ms before, 200 ms of step and 100 ms after at 0.1 ms: 3,500
// samples, x 0 .. 3,499 over a 500-px plot area from x 36 (about 7 samples per px)
// and y -100 .. 0 mV over 200 px from y 8 (2 px per mV).
class ZoomPanelTest : public PaintedPanelTest {
 protected:
  void SetUp() override {
    PaintedPanelTest::SetUp();
    ResetIVStore();
    ivtau = IVTauFitStore{};
  }
  void Sweeps(int n) {
    const ivtest::Protocol p{.dt = 1e-4, .pre = 0.05, .step = 0.2, .post = 0.1, .sweeps = n};
    ivtest::NewRecording(p);
    SetDefaultColors();
    for (int k = 1; k <= n; ++k)
      ivtest::WriteSweepSamples(p, k, 0, -10 * k, [k](double t) { return -70 - k * t; });
    cfg.CurrentTask = 1;
    rec.DataLoaded = 1;
    view.FirstVisibleItem = 1;
    view.LastVisibleItem = n;
    view.FullYMin = -100;
    view.FullYMax = 0;
  }
  void Paint() { PaintWith(PaintZoomPanelIV); }
  static float X(double sample) { return 36 + static_cast<float>(sample * 500 / 3'499); }
  static float Y(double mv) { return 8 + static_cast<float>((0 - mv) * 2.0); }
  std::vector<CanvasCall> Ellipses(Argb colour) { return Calls(CallKind::FillEllipse, colour); }
};

TEST_F(ZoomPanelTest, WindowAndRangeOfTheSweeps) {
  Sweeps(3);
  const IVSweepWindow w = IVZoomSweepWindow();
  EXPECT_EQ(w.pre, -500);
  EXPECT_EQ(w.post, 3'000);
  EXPECT_EQ(w.count, 3'500);
  Paint();
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_DOUBLE_EQ(p.XMin, 0);
  EXPECT_DOUBLE_EQ(p.XMax, 3'499);
  EXPECT_DOUBLE_EQ(p.YMin, -100);
  EXPECT_FLOAT_EQ(p.PlotWidth, 500);
  // Three thinned traces, each reaching the last sample of the window.
  int traces = 0;
  for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::Line))
    if (c.state.strokeColor == cfg.TraceColorIV && c.b.x > 535.5f) ++traces;
  EXPECT_EQ(traces, 3);
  // The window of a protocol longer than a sweep slot is cut to the slot.
  rec.MaxStepDuration = 20;
  rec.SweepWindow = 0;
  EXPECT_EQ(IVZoomSweepWindow().count, kSweepSamples);
  Paint();  // reads no sample past the slot
}

TEST_F(ZoomPanelTest, MarkersSitOnTheirFeaturesWithRadiusByTheSweepCount) {
  struct Case {
    int sweeps;
    float radius;
  } cases[] = {{6, 3}, {7, 2}};
  for (const Case& c : cases) {
    Sweeps(c.sweeps);
    for (int s = 1; s <= c.sweeps; ++s) {
      iv.IVVmMax[s] = -80;
      iv.IVVmMaxT[s] = 0.1f;  // sample 1,000
      iv.IVVmEnd[s] = -75;
      iv.IVVrest[s] = -70;
      iv.IVVmAdpMax[s] = -60;
      iv.IVAdpT[s] = 0.28f;  // sample 2,800
    }
    iv.IVCorrVrest[2] = 1;
    Paint();
    const auto peaks = Ellipses(kIVPeakColor);
    ASSERT_EQ(peaks.size(), static_cast<size_t>(c.sweeps));
    EXPECT_NEAR(peaks[0].rect.left, X(1'000) - c.radius, 1e-3);
    EXPECT_NEAR(peaks[0].rect.top, Y(-80) - c.radius, 1e-3);
    EXPECT_FLOAT_EQ(peaks[0].rect.Width(), 2 * c.radius);
    // Steady state 3 ms before the step end: sample floor(0.247 / dt + 0.5).
    const auto steady = Ellipses(kIVSteadyColor);
    ASSERT_EQ(steady.size(), static_cast<size_t>(c.sweeps));
    EXPECT_NEAR((steady[0].rect.left + steady[0].rect.right) / 2, X(2'470), 1e-3);
    // Baseline at 65 % of the time before the step, and its cross on sweep 2.
    const auto base = Ellipses(kIVBaselineColor);
    ASSERT_EQ(base.size(), static_cast<size_t>(c.sweeps));
    EXPECT_NEAR((base[0].rect.left + base[0].rect.right) / 2, X(325), 1e-3);
    int crossLines = 0;
    for (const CanvasCall& l : bitmap_.Recording().Only(CallKind::Line))
      if (l.state.strokeColor == kIVBaselineColor) {
        ++crossLines;
        EXPECT_NEAR(std::fabs(l.b.x - l.a.x), 6 * c.radius, 1e-3);
      }
    EXPECT_EQ(crossLines, 2);
    EXPECT_EQ(Ellipses(kIVAdpColor).size(), static_cast<size_t>(c.sweeps));
  }
}

TEST_F(ZoomPanelTest, NoSweepIsDrawnForAnEmptyWindow) {
  Sweeps(3);
  for (int s = 0; s <= 3; ++s) iv.IVVmMax[s] = -80;  // sweep 0 is not a sweep
  struct Case {
    int32_t first, last;
  } cases[] = {{1, 0}, {0, 0}, {5, 9}, {-3, -1}};
  for (const Case& c : cases) {
    view.FirstVisibleItem = c.first;
    view.LastVisibleItem = c.last;
    Paint();
    EXPECT_TRUE(Ellipses(kIVPeakColor).empty()) << c.first;
  }
  view.FirstVisibleItem = 0;
  view.LastVisibleItem = 2;
  Paint();
  EXPECT_EQ(Ellipses(kIVPeakColor).size(), 2u);  // sweeps 1 and 2
}

TEST_F(ZoomPanelTest, FitsRunOverTheirWholeWindow) {
  Sweeps(1);
  iv.IVTauOn[1] = 10;
  ivtau.IVTauFitWindow[1][0] = 0.05f;
  ivtau.IVTauFitWindow[1][1] = 0.06f;  // samples 500 .. 600
  ivtau.IVTauFitParams[1][1] = -10;
  ivtau.IVTauFitParams[1][2] = 0.01f;
  ivtau.IVTauFitParams[1][3] = -70;
  iv.IVTauOff[1] = 12;
  ivtau.IVTauFitWindow[kMaxEpisodes + 1][0] = 0.3f;
  ivtau.IVTauFitWindow[kMaxEpisodes + 1][1] = 0.9f;  // past the sweep's 3,500 samples
  ivtau.IVTauFitParams[kMaxEpisodes + 1][1] = 5;
  ivtau.IVTauFitParams[kMaxEpisodes + 1][2] = 0.02f;
  ivtau.IVTauFitParams[kMaxEpisodes + 1][3] = -70;
  Paint();
  std::vector<CanvasCall> on, off;
  for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::Line)) {
    if (c.state.strokeColor == kIVTauOnColor) on.push_back(c);
    if (c.state.strokeColor == kIVTauOffColor) off.push_back(c);
  }
  // One line from each sample i = floor(t0 / dt) .. floor(t1 / dt) to i + 1.
  const int64_t i0 = static_cast<int64_t>(std::floor(0.05f / 1e-4));
  const int64_t i1 = static_cast<int64_t>(std::floor(0.06f / 1e-4));
  ASSERT_EQ(on.size(), static_cast<size_t>(i1 - i0 + 1));
  EXPECT_NEAR(on.front().a.x, X(i0), 1e-3);
  EXPECT_NEAR(on.back().b.x, X(i1 + 1), 1e-3);
  // f(i) = A exp(-(i - 500) dt / tau) + C: A + C at the onset.
  EXPECT_NEAR(on.front().a.y, Y(-80), 1e-3);
  EXPECT_NEAR(on.back().b.y, Y(-10 * std::exp(-(i1 + 1 - 500) * 1e-4 / 0.01f) - 70), 1e-3);
  // The relaxation counts from the end of the longest step (sample 2,500).
  ASSERT_FALSE(off.empty());
  EXPECT_NEAR(off.front().a.x, X(3'000), 1e-3);
  EXPECT_NEAR(off.front().a.y, Y(5 * std::exp(-500 * 1e-4 / 0.02f) - 70), 1e-3);
  // Past the sweep's 3,500 samples to the end of its window, unclipped.
  const int64_t j1 = static_cast<int64_t>(std::floor(0.9f / 1e-4));
  EXPECT_NEAR(off.back().b.x, X(j1 + 1), 1e-3);
}

TEST_F(ZoomPanelTest, SingleSweepViewScalesToTheSweepAndShowsTheStep) {
  Sweeps(2);
  view.SingleSweepView = 1;
  view.SelectedSweep = 2;
  iv.IVIstep[2] = -50;
  iv.IVSweepYRanges[ivtest::kVmSlot][2][0] = -72.3f;
  iv.IVSweepYRanges[ivtest::kVmSlot][2][1] = -72.25f;  // flat: widened to 0.1 mV
  ExpectYRange(IVZoomYRange, -72.35f, -72.25f);
  panels.IVAutoscale = 0;
  ExpectYRange(IVZoomYRange, -100, 0);
  Paint();
  const auto texts = bitmap_.Recording().Only(CallKind::FillText);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back().text, "I=-50.0 pA");
  EXPECT_EQ(texts.back().state.fillColor, kIVCaptionColor);
  const float w = static_cast<float>(bitmap_.Recording().Width());
  EXPECT_EQ(texts.back().rect, (RectF{w - 120 - 10, 8, w - 10, 28}));  // top right
  EXPECT_FLOAT_EQ(view.ZoomYMin, 0);  // painting leaves the view alone
  UpdateIVZoomYRange();
  EXPECT_FLOAT_EQ(view.ZoomYMin, -100);
}

TEST_F(ZoomPanelTest, ADraggedPeakLeavesTheBitmapAndFollowsAsAnOverlay) {
  Sweeps(2);
  for (int s = 1; s <= 2; ++s) {
    iv.IVVmMax[s] = -80;
    iv.IVVmMaxT[s] = 0.1f;
  }
  view.SingleSweepView = 1;
  view.SelectedSweep = 2;
  panels.IVAutoscale = 0;  // the full y range
  cfg.ManualMode = 1;
  Paint();  // sets the panel's mapping
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(1'000) + 3, Y(-80) - 4));
  EXPECT_EQ(panels.Dragging, 1);
  EXPECT_EQ(panels.DragKind, kDragIVPeak);
  Paint();
  EXPECT_TRUE(Ellipses(kIVPeakColor).empty());
  ASSERT_EQ(box_.calls.size(), 4u);  // copy, marker, crosshair
  EXPECT_EQ(box_.calls[1].kind, CallKind::FillEllipse);
  EXPECT_NEAR(box_.calls[1].rect.left, X(1'000) - 4, 1e-3);
  EXPECT_FLOAT_EQ(box_.calls[1].rect.Width(), 8);
  EXPECT_EQ(box_.calls[2].state.strokeColor, kIVPeakColor);
  EXPECT_NEAR(box_.calls[2].b.x - box_.calls[2].a.x, 50, 1e-3);
  EXPECT_NEAR(box_.calls[3].b.y - box_.calls[3].a.y, 50, 1e-3);
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 0, 0));
  EXPECT_EQ(panels.Dragging, 0);
  Paint();
  EXPECT_EQ(Ellipses(kIVPeakColor).size(), 1u);
}

TEST_F(ZoomPanelTest, TheLastFeatureHitWins) {
  Sweeps(1);
  view.SingleSweepView = 1;
  view.SelectedSweep = 1;
  panels.IVAutoscale = 0;
  cfg.ManualMode = 1;
  // Peak at sample 2,428 and steady state at 2,470: 6 px apart.
  iv.IVVmMax[1] = -80;
  iv.IVVmMaxT[1] = 0.2428f;
  iv.IVVmEnd[1] = -80;
  Paint();
  EXPECT_EQ(HitIVFeature(X(2'449), Y(-80)), kDragIVSteady);
  EXPECT_EQ(HitIVFeature(X(2'428) - 9, Y(-80)), kDragIVPeak);
  EXPECT_EQ(HitIVFeature(X(2'449), Y(-80) + 11), 0);
  // Outside manual mode, or for all sweeps, nothing is grabbed.
  cfg.ManualMode = 0;
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, X(2'449), Y(-80)));
  EXPECT_EQ(panels.Dragging, 0);
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Right, 10, 10));
  ASSERT_EQ(host_.popups.size(), 1u);
  EXPECT_EQ(host_.popups[0], PanelPopup::ZoomIV);
}

}  // namespace
}  // namespace ovn::paneltest
