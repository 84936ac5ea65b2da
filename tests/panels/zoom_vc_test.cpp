#include "panels/zoom_vc.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/vc/vc_store.h"
#include "panels/full_nav.h"
#include "panels_fixture.h"
#include "readers/protocol/episodes.h"
#include "vc_steps_fixture.h"

namespace ovn::paneltest {
namespace {

// Step windows of 10 ms before the onset, 100 ms of step and 30 ms after at
// 0.1 ms: x 0 .. 1,399 over the 500-px plot area from x 36; y -100 .. 100 pA
// over 200 px from y 8 (1 px per pA). Every sample of region r holds
// 10 r - 40 pA, so a trace tells its region by its height.
class ZoomVCTest : public VCPanelTest<PaintedPanelTest> {
 protected:
  void Steps(int n, float window = 0.14f) {
    SetVCSteps(n, window);
    for (int s = 1; s <= n; ++s) {
      markers.MarkerStartTime[s] = 1.5f * s;
      vc.VCVcmd[s] = -40.0f + 10 * s;
      vc.VCVhold[s] = -70;
      for (int r = 0; r < kEventWindowSlots; ++r) {
        float* w = EventWindowData(r, s);
        for (int32_t i = 0; i < kEventWindowSamples; ++i) w[i] = 10.0f * r - 40;
      }
    }
    view.FirstVisibleItem = 1;
    view.LastVisibleItem = n;
  }
  void Paint() { PaintWith(PaintZoomPanelVC); }
  static float X(double sample) { return 36 + static_cast<float>(sample * 500 / 1'399); }
  static float Y(double pA) { return 8 + static_cast<float>(100 - pA); }
  std::vector<CanvasCall> Ellipses(Argb colour, RecordingCanvas& c) {
    return Calls(c, CallKind::FillEllipse, colour);
  }
  std::vector<CanvasCall> Ellipses(Argb colour) { return Calls(CallKind::FillEllipse, colour); }
  std::vector<CanvasCall> Lines(Argb colour) { return Calls(CallKind::Line, colour); }
  static float Cx(const CanvasCall& e) { return (e.rect.left + e.rect.right) / 2; }
  static float Cy(const CanvasCall& e) { return (e.rect.top + e.rect.bottom) / 2; }
};

TEST_F(ZoomVCTest, WindowCoversThePreOnsetSamplesAndTheLongestStep) {
  Steps(2);
  const VCStepWindow w = VCZoomStepWindow();
  EXPECT_EQ(w.first, -100);
  EXPECT_EQ(w.after, 1'300);
  EXPECT_EQ(w.count, 1'400);
  EXPECT_EQ(w.stored, 1'400);
  Paint();
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_DOUBLE_EQ(p.XMax, 1'399);
  EXPECT_DOUBLE_EQ(p.YMin, -100);
  // The axis counts seconds from the onset: the first label is negative.
  bool negative = false;
  for (const CanvasCall& t : bitmap_.Recording().Only(CallKind::FillText))
    negative |= !t.text.empty() && t.text[0] == '-';
  EXPECT_TRUE(negative);
}

// Which window region and colour each combination of the display options
// shows, and which marker families go with it.
TEST_F(ZoomVCTest, DisplayOptionsChooseRegionColourAndMarkers) {
  struct Case {
    bool leak, lsub, capnorm;
    int region;
    Argb colour;
    size_t peaks, ends, bases, leakBases;
  } cases[] = {
      {false, false, false, 0, kVCStepTraceColor, 3, 3, 3, 0},
      {false, false, true, 6, kVCStepTraceColor, 3, 3, 3, 0},
      {false, true, false, 4, kVCLsubTraceColor, 3, 3, 3, 0},
      {false, true, true, 4, kVCLsubTraceColor, 3, 3, 3, 0},
      {true, false, false, 2, kVCLeakTraceColor, 0, 3, 0, 3},
      {true, false, true, 7, kVCLeakTraceColor, 0, 3, 0, 3},
      {true, true, false, 5, kVCLsubTraceColor, 0, 0, 0, 0},
  };
  Steps(3);
  for (const Case& c : cases) {
    panels.VCShowLeak = c.leak;
    cfg.LeakSub = c.lsub;
    cfg.CapNorm = c.capnorm;
    int region = -1;
    Argb colour = 0;
    VCZoomRegion(region, colour);
    EXPECT_EQ(region, c.region);
    EXPECT_EQ(colour, c.colour);
    Paint();
    const auto trace = Lines(c.colour);
    ASSERT_FALSE(trace.empty());
    for (const CanvasCall& l : trace) {
      EXPECT_NEAR(l.a.y, Y(10.0 * c.region - 40), 0.51) << c.region;
      EXPECT_LE(l.b.x, X(1'399) + 0.51f);
    }
    EXPECT_EQ(Ellipses(kVCPeakColor).size(), c.peaks) << c.region;
    EXPECT_EQ(Ellipses(kVCEndColor).size(), c.ends) << c.region;
    EXPECT_EQ(Ellipses(kVCBaselineColor).size(), c.bases) << c.region;
    EXPECT_EQ(Ellipses(kVCLeakBaselineColor).size(), c.leakBases) << c.region;
  }
}

TEST_F(ZoomVCTest, MarkersSitAtTheirSamplesWithRadiusByTheStepCount) {
  struct Case {
    int steps;
    float radius;
  } cases[] = {{6, 3}, {7, 2}};
  for (const Case& c : cases) {
    ResetVCStore();
    Steps(c.steps);
    vc.VCCorrImmax[2] = 1;
    vc.VCIend[3] = 0;            // not measured: no end marker
    markers.VCStepValid[4] = 0;  // no window: neither trace nor marker
    Paint();
    const auto peaks = Ellipses(kVCPeakColor);
    ASSERT_EQ(peaks.size(), static_cast<size_t>(c.steps - 1));
    EXPECT_NEAR(Cx(peaks[0]), X(200), 1e-3);
    EXPECT_NEAR(Cy(peaks[0]), Y(-50), 1e-3);
    EXPECT_FLOAT_EQ(peaks[0].rect.Width(), 2 * c.radius);
    // Step end at 99 % of the step, baseline at 65 % of the time before it.
    const auto ends = Ellipses(kVCEndColor);
    ASSERT_EQ(ends.size(), static_cast<size_t>(c.steps - 2));
    EXPECT_NEAR(Cx(ends[0]), X(1'090), 1e-3);
    EXPECT_NEAR(Cy(ends[0]), Y(-20), 1e-3);
    const auto bases = Ellipses(kVCBaselineColor);
    ASSERT_EQ(bases.size(), static_cast<size_t>(c.steps - 1));
    EXPECT_NEAR(Cx(bases[0]), X(65), 1e-3);
    // The corrected peak of step 2 carries a salmon X of half-size 3 r.
    const auto cross = Lines(kVCPeakColor);
    ASSERT_EQ(cross.size(), 2u);
    EXPECT_NEAR(cross[0].b.x - cross[0].a.x, 6 * c.radius, 1e-3);
    EXPECT_NEAR(cross[0].a.x + 3 * c.radius, X(200), 1e-3);
  }
}

TEST_F(ZoomVCTest, LeakSubtractionSwitchesValuesAndCrossFlags) {
  Steps(2);
  cfg.LeakSub = 1;
  vc.VCImaxLsub[1] = -80;
  vc.VCImaxTLsub[1] = 0.03f;  // sample 300
  vc.VCCorrImmaxLsub[1] = 1;
  vc.VCCorrImmax[2] = 1;  // the raw flag is not shown now
  Paint();
  const auto peaks = Ellipses(kVCPeakColor);
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_NEAR(Cx(peaks[0]), X(300), 1e-3);
  EXPECT_NEAR(Cy(peaks[0]), Y(-80), 1e-3);
  const auto cross = Lines(kVCPeakColor);
  ASSERT_EQ(cross.size(), 2u);
  EXPECT_NEAR(cross[0].a.x + 9, X(300), 1e-3);
}

TEST_F(ZoomVCTest, CaptionOnlyInSingleStepView) {
  struct Case {
    bool leak, same, holdVaries;
    const char* text;
    Argb colour;
  } cases[] = {
      {false, true, false, "t=3.0 s", 0xFF808080},
      {false, true, true, "Vhold=-70.0 mV", 0xFF008000},
      {false, false, false, "Vtest=-20.0 mV", 0xFF000080},
      {true, true, true, "Vleak=-80.0 mV", 0xFF000080},
  };
  Steps(3);
  Paint();
  const size_t axisTexts = bitmap_.Recording().Count(CallKind::FillText);
  view.SingleVCSweepView = 1;
  view.SelectedVCSweep = 2;
  for (const Case& c : cases) {
    panels.VCShowLeak = c.leak;
    vc.VCSameStepLevel = c.same;
    vc.VCHoldVaries = c.holdVaries;
    Paint();
    const auto texts = bitmap_.Recording().Only(CallKind::FillText);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, c.text);
    EXPECT_EQ(texts.back().state.fillColor, c.colour);
    const float w = static_cast<float>(bitmap_.Recording().Width());
    const float n = static_cast<float>(texts.back().text.size());
    EXPECT_EQ(texts.back().rect, (RectF{w - 12 * n - 10, 8, w - 10, 28}));  // top right
  }
  // A selection outside the steps shows no caption and reads no result.
  view.SelectedVCSweep = 4;
  Paint();
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::FillText), axisTexts);
}

TEST_F(ZoomVCTest, YRangeOfTheSelectedStepAndOfAllSteps) {
  Steps(2);
  vc.VCSweepYRanges[0][2][0] = -30.3f;
  vc.VCSweepYRanges[0][2][1] = -30.25f;  // flat: widened to 0.1 pA
  vc.VCYRangeAll[0][0] = -300;
  vc.VCYRangeAll[0][1] = 200;
  ExpectYRange(VCZoomYRange, -300, 200);  // all steps
  view.SingleVCSweepView = 1;
  view.SelectedVCSweep = 2;
  ExpectYRange(VCZoomYRange, -30.35f, -30.25f);
  panels.VCAutoscale = 0;
  ExpectYRange(VCZoomYRange, -300, 200);
  view.ZoomYMin = 7;
  Paint();
  EXPECT_FLOAT_EQ(view.ZoomYMin, 7);  // painting leaves the view alone
  UpdateVCZoomYRange();
  EXPECT_FLOAT_EQ(view.ZoomYMin, -300);
}

// A window longer than a slot holds is drawn up to the slot's last sample;
// steps outside 1..Level4Count are not drawn.
TEST_F(ZoomVCTest, WindowsAndStepsAreCutToWhatIsStored) {
  Steps(2, 5.0f);
  markers.MaxMarkerDuration = 4.0f;
  const VCStepWindow w = VCZoomStepWindow();
  EXPECT_EQ(w.stored, kEventWindowSamples);
  EXPECT_GT(w.count, kEventWindowSamples);
  Paint();
  float right = 0;
  for (const CanvasCall& l : Lines(kVCStepTraceColor)) right = std::max(right, l.b.x);
  EXPECT_NEAR(right, XPx(Panel(kZoomPanel), kEventWindowSamples - 1), 0.51);
  // Window geometry that is not a number draws no trace.
  markers.MarkerPre = std::nanf("");
  EXPECT_EQ(VCZoomStepWindow().stored, 0);
  Paint();
  EXPECT_TRUE(Lines(kVCStepTraceColor).empty());
  markers.MarkerPre = 0.01f;
  struct Case {
    int32_t first, last;
    size_t peaks;
  } cases[] = {{1, 0, 0}, {0, 5, 2}, {3, 9, 0}, {-4, -1, 0}};
  for (const Case& c : cases) {
    view.FirstVisibleItem = c.first;
    view.LastVisibleItem = c.last;
    Paint();
    EXPECT_EQ(Ellipses(kVCPeakColor).size(), c.peaks) << c.first;
  }
}

TEST_F(ZoomVCTest, DraggedMarkerIsAnOverlayWithACrosshair) {
  Steps(2);
  view.SingleVCSweepView = 1;
  view.SelectedVCSweep = 2;
  panels.Dragging = 1;
  panels.DragKind = kDragVCPeak;
  vc.VCImax[2] = -60;
  vc.VCSweepYRanges[0][2][0] = -100;
  vc.VCSweepYRanges[0][2][1] = 100;
  Paint();
  EXPECT_TRUE(Ellipses(kVCPeakColor).empty());  // the family is left out of the bitmap
  EXPECT_EQ(Ellipses(kVCEndColor).size(), 1u);
  const auto overlay = Ellipses(kVCPeakColor, box_);
  ASSERT_EQ(overlay.size(), 1u);
  EXPECT_FLOAT_EQ(overlay[0].rect.Width(), 8);
  EXPECT_NEAR(Cx(overlay[0]), X(200), 1e-3);
  EXPECT_NEAR(Cy(overlay[0]), Y(-60), 1e-3);
  const auto cross = box_.Only(CallKind::Line);
  ASSERT_EQ(cross.size(), 2u);
  EXPECT_FLOAT_EQ(cross[0].b.x - cross[0].a.x, 50);
  EXPECT_EQ(cross[0].state.strokeColor, kVCPeakColor);
  // The copy-only paint redraws the overlay over the kept bitmap.
  Panel(kZoomPanel).CopyOnly = 1;
  Paint();
  EXPECT_EQ(box_.Count(CallKind::DrawBitmap), 1u);
  EXPECT_EQ(Ellipses(kVCPeakColor, box_).size(), 1u);
  // A leak end of 0 is not measured: no overlay.
  panels.VCShowLeak = 1;
  panels.DragKind = kDragVCLeakEnd;
  vc.VCIleak[2] = 0;
  Paint();
  EXPECT_TRUE(box_.Only(CallKind::FillEllipse).empty());
}

// A right click in the full panel of the voltage-clamp task opens the
// popup of cursors and sections only for a time series at one potential.
TEST_F(ZoomVCTest, FullPanelPopupOnlyForATimeSeriesAtOnePotential) {
  Steps(2);
  Place(kFullPanel, 0, 19'999);
  pbox_fullMouseDown(host_, Mouse(MouseButton::Right, 100, 100));
  EXPECT_TRUE(host_.popups.empty());
  vc.VCSameStepLevel = 1;
  pbox_fullMouseDown(host_, Mouse(MouseButton::Right, 100, 100));
  ASSERT_EQ(host_.popups.size(), 1u);
  EXPECT_EQ(host_.popups[0], PanelPopup::ZoomMepsc);
  EXPECT_EQ(host_.popupPanels[0], kFullPanel);
}

}  // namespace
}  // namespace ovn::paneltest
