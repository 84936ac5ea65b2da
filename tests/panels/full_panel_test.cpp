#include "panels/full_panel.h"

#include <gtest/gtest.h>

#include "analysis/spt/spt_store.h"
#include "panels/full_nav.h"
#include "panels_fixture.h"
#include "readers/protocol/episodes.h"

namespace ovn::paneltest {
namespace {

class FullPanelTest : public PaintedPanelTest {
 protected:
  // Paints panel 5 on a 546 x 229 box: plot area 36 .. 536 by 8 .. 208.
  void Paint() { PaintWith(PaintFullPanel); }
  std::vector<CanvasCall> BitmapCalls(CallKind k) { return bitmap_.Recording().Only(k); }
};

TEST_F(FullPanelTest, DotDiameterFollowsTheEventsPerPixel) {
  struct Case {
    int32_t count;
    float diameter;
  } cases[] = {{100, 5}, {200, 4.5f}, {300, 4}, {557, 3.5f}, {1'200, 3}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(EventDotDiameter(c.count, 557), c.diameter) << c.count;
}

TEST_F(FullPanelTest, RoiTypesCycleThroughTheSixPaletteColours) {
  EXPECT_EQ(RoiColor(1), 0xFF87CEEBu);
  EXPECT_EQ(RoiColor(6), 0xFF00FF00u);
  EXPECT_EQ(RoiColor(7), 0xFF87CEEBu);
}

TEST_F(FullPanelTest, NothingIsPaintedWithoutARecording) {
  Paint();
  EXPECT_TRUE(box_.calls.empty());
  EXPECT_TRUE(bitmap_.Recording().calls.empty());
}

TEST_F(FullPanelTest, IVPanelDrawsTraceBandsAndOverlaysAtTheirPixels) {
  Recording(1, 100'000);
  view.FullFirstSample = 5'000;
  view.FullLastSample = 55'000;  // 100 samples per px
  view.RoiCount = 2;
  view.RoiRanges[1] = {1'000, 9'000};
  view.RoiTypes[1] = 7;
  view.RoiRanges[2] = {1'000, 4'999};  // before the window
  view.RoiTypes[2] = 2;
  Paint();
  EXPECT_EQ(bitmap_.Width(), 546);
  ASSERT_EQ(bitmap_.Recording().calls.front().kind, CallKind::Clear);
  EXPECT_GT(bitmap_.Recording().Count(CallKind::Line), 500u);  // trace and axes
  // One band, from sample 5,000 to 9,000, along the top of the plot area.
  std::vector<CanvasCall> bands;
  for (const CanvasCall& c : BitmapCalls(CallKind::FillRect))
    if (c.opacity == 0.5f) bands.push_back(c);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].state.fillColor, 0xFF87CEEBu);
  EXPECT_EQ(bands[0].rect, (RectF{36, 8, 76, 24}));
  // The bitmap is copied onto the box; no overlay without cursors or a sweep.
  ASSERT_EQ(box_.calls.size(), 1u);
  EXPECT_EQ(box_.calls[0].kind, CallKind::DrawBitmap);
  EXPECT_EQ(box_.calls[0].rect, (RectF{0, 0, 546, 229}));

  // Cursors at samples 100 and 50,000: only the second lies in the window.
  cfg.IVCursorsOn = 1;
  panels.CursorSample[0] = 100;
  panels.CursorSample[1] = 50'000;
  // The selected sweep begins before the window: its band starts over the margin.
  rec.EpisodeCount = 2;
  rec.PreMargin = 0.1f;
  rec.PostMargin = 0.2f;
  rec.EpisodeStartTime[2] = 0.3f;
  rec.StepDuration[2] = 0.5f;
  view.SingleSweepView = 1;
  view.SelectedSweep = 2;
  Panel(kFullPanel).CopyOnly = 1;  // a cursor drag: copy and overlays only
  Paint();
  EXPECT_TRUE(bitmap_.Recording().calls.empty());
  EXPECT_EQ(Panel(kFullPanel).CopyOnly, 0);
  ASSERT_EQ(box_.calls.size(), 3u);
  EXPECT_EQ(box_.calls[0].kind, CallKind::DrawBitmap);
  const CanvasCall& band = box_.calls[1];
  EXPECT_EQ(band.kind, CallKind::FillRect);
  EXPECT_FLOAT_EQ(band.opacity, 0.3f);
  EXPECT_EQ(band.state.fillColor, kSelectedSweepBand);
  // a = floor(0.2 / 1e-4) = 2,000 (x 6); b = a + floor(0.8 / 1e-4) = 10,000 (x 86).
  EXPECT_NEAR(band.rect.left, 6, 1e-3);
  EXPECT_NEAR(band.rect.right, 86, 1e-2);
  EXPECT_FLOAT_EQ(band.rect.top, 8);
  EXPECT_FLOAT_EQ(band.rect.bottom, 208);
  const CanvasCall& cursor = box_.calls[2];
  EXPECT_EQ(cursor.kind, CallKind::Line);
  EXPECT_EQ(cursor.state.strokeColor, kSecondCursorColor);
  EXPECT_EQ(cursor.state.dash, StrokeDash::Dot);
  EXPECT_EQ(cursor.a, (PointF{486, 208}));
  EXPECT_EQ(cursor.b, (PointF{486, 8}));
  EXPECT_EQ(box_.Dash(), StrokeDash::Solid);  // set back after the cursors
}

TEST_F(FullPanelTest, VoltageClampStepBandAndCursorsInTheZoomWindow) {
  Recording(4, 100'000);
  view.FullFirstSample = 5'000;
  view.FullLastSample = 55'000;  // 100 samples per px
  view.ZoomFirstSample = 10'000;
  view.ZoomLastSample = 40'000;
  markers = StimMarkerState{};
  markers.Level4Count = 3;
  markers.MarkerPre = 0.05f;
  markers.MarkerPost = 0.15f;
  markers.MarkerStartTime[3] = 1.5f;
  markers.MarkerDuration[3] = 0.5f;
  view.SingleVCSweepView = 1;
  view.SelectedVCSweep = 3;
  cfg.VCCursorsOn = 1;
  panels.CursorSample[0] = 20'000;  // in the zoom window
  panels.CursorSample[1] = 45'000;  // in the full window only: not drawn
  Paint();
  ASSERT_EQ(box_.calls.size(), 3u);
  // a = floor(1.45 / 1e-4) = 14,500 (x 131); b = a + floor(0.7 / 1e-4) = 21,500 (x 201).
  EXPECT_EQ(box_.calls[1].kind, CallKind::FillRect);
  EXPECT_NEAR(box_.calls[1].rect.left, 131, 1e-2);
  EXPECT_NEAR(box_.calls[1].rect.right, 201, 1e-2);
  EXPECT_EQ(box_.calls[2].state.strokeColor, kFirstCursorColor);
  EXPECT_FLOAT_EQ(box_.calls[2].a.x, 186);
  // Navigation leaves the single-step view.
  view.FullLastSample = 99'999;
  FakeHost host;
  panels.FullZoomLevel = 1;
  but_fulldecClick(host);
  EXPECT_EQ(view.SingleVCSweepView, 0);
}

TEST_F(FullPanelTest, WindowPastTheTraceDrawsOnlyTheSamplesThatExist) {
  Recording(1, 1'000);
  view.FullFirstSample = 0;
  view.FullLastSample = 1'000;  // one past the last sample
  Paint();                      // would read trace_[1000] unclamped (ASan)
  float maxX = 0;
  for (const CanvasCall& c : BitmapCalls(CallKind::Line))
    if (c.state.strokeColor == cfg.TraceColorIV) maxX = std::max({maxX, c.a.x, c.b.x});
  EXPECT_NEAR(maxX, 36 + 500.0f * 999 / 1000, 1e-3);
}

TEST_F(FullPanelTest, MepscEventsAreDottedAndCorrectedOnesCrossed) {
  Recording(2, 10'000);
  mepsc.MepscEventCount = 3;
  for (int e = 0; e < 3; ++e) {
    ev.EventPeakPos[e] = 1'000 + 4'000 * e;
    ev.EventPeakLevel[e] = 500;
  }
  ev.MepscEventFlags[1] = 1;
  view.FirstVisibleItem = 0;
  view.LastVisibleItem = 2;
  view.FullLastSample = 9'999;
  Paint();
  const auto dots = BitmapCalls(CallKind::FillEllipse);
  ASSERT_EQ(dots.size(), 3u);
  const float x1 = 36 + 500.0f * 5'000 / 9'999;
  EXPECT_NEAR((dots[1].rect.left + dots[1].rect.right) / 2, x1, 1e-3);
  EXPECT_FLOAT_EQ(dots[1].rect.Width(), 5);
  EXPECT_EQ(dots[1].state.fillColor, kEventDotColor);
  int crosses = 0;
  for (const CanvasCall& c : BitmapCalls(CallKind::Line))
    if (c.state.strokeColor == kEventDotColor) ++crosses;
  EXPECT_EQ(crosses, 2);
}

TEST_F(FullPanelTest, SpikeTimeRasterShadesNeighbouringSpikes) {
  Recording(3, 0);
  rec.TraceHasSamples = 0;
  rec.RecordingDuration = 100;
  AimSpikeTrainViews();
  ev.SpikeCount = 20;
  for (int k = 0; k < 20; ++k) ev.SpikeTimes[k] = 2.0f + 4.0f * k;
  view.FirstVisibleItem = 0;
  view.LastVisibleItem = 19;
  view.FullFirstTime = 0;
  view.FullLastTime = 100;
  spt.BurstCount = 1;
  ev.BurstFirstSpike[0] = 2;
  ev.BurstLastSpike[0] = 4;
  Paint();
  std::vector<CanvasCall> ticks;
  for (const CanvasCall& c : BitmapCalls(CallKind::Line))
    if (c.a.x == c.b.x && c.a.y == 148 && c.b.y == 68) ticks.push_back(c);  // y 0.3 .. 0.7
  ASSERT_EQ(ticks.size(), 20u);
  EXPECT_EQ(ticks[16].state.strokeColor, 0xFF000000u);
  EXPECT_EQ(ticks[17].state.strokeColor, 0xFF080808u);
  EXPECT_FLOAT_EQ(ticks[17].a.x, 36 + 5.0f * 70);
  // The raster sets no stroke width of its own: the axis's 1 px stays.
  for (const CanvasCall& c : ticks) EXPECT_FLOAT_EQ(c.state.strokeWidth, 1);
  std::vector<CanvasCall> bursts;
  for (const CanvasCall& c : BitmapCalls(CallKind::FillRect))
    if (c.state.fillColor == 0xFF008080u) bursts.push_back(c);
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_FLOAT_EQ(bursts[0].rect.left, 36 + 5.0f * 10 - 0.5f);
  EXPECT_FLOAT_EQ(bursts[0].rect.right, 36 + 5.0f * 18 + 0.5f);
}

}  // namespace
}  // namespace ovn::paneltest
