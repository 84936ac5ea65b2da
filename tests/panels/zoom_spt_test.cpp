/*
 * Tests the zoom-panel painters for spike-train, multi-unit and MEA data. Each test fills the
 * shared recording, event, spike-train, multi-unit and MEA stores, paints through the fixture, and
 * checks the canvas calls recorded on the bitmap and on the box overlay. ZoomSpTTest builds either
 * a sampled train of 8,000 samples or a bare list of spike times, and ZoomMUATest adds plate,
 * electrode and burst setup on top of it. Before every paint, the zoom window's spike index ranges
 * are found with FindZoomSpikes, FindZoomSpikesT, FindMUAZoomSpikes or FindMEAZoomSpikes, as the
 * mouse and button handlers do. Expected pixels follow the mapping in the fixture's class comment.
 */
#include "panels/zoom_spt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/mea/mea_detect.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "drawing/trace.h"
#include "panels/full_nav.h"
#include "panels/full_panel.h"
#include "panels_fixture.h"

namespace ovn::paneltest {
namespace {

// One over 1,024 is a power of two, so peak index times kDt is exact in both double and float, and
// spike times compare exactly with sample positions.
constexpr double kDt = 1.0 / 1024;  // spike times are exact multiples of it
constexpr Argb kTrain = 0xFF123456;

// The zoom panel drawn at 546 x 229 px: a plot area of 500 x 200 px from
// (36, 8). Sampled windows run over 1,000 .. 6,000 samples (0.1 px per
// sample, x = 36 + (s - 1000) / 10) and y -100 .. 100 (1 px per unit,
// y = 108 - v); spike times over 0 .. 1 s (500 px per s) and y 0 .. 1.
class ZoomSpTTest : public PaintedPanelTest {
 protected:
  // Every store the painters read is reset before each test. BurstsAreBracketedOnEveryPlateType
  // calls SetUp again for each case to start from empty stores.
  void SetUp() override {
    PaintedPanelTest::SetUp();
    ResetEventStore();
    ResetSpTStore();
    ResetMUAStore();
    ResetMEAStore();
    cfg.TraceColorSpT = kTrain;
  }
  // A sampled train of 8,000 samples with spikes at `peaks` (level 50).
  void Train(const std::vector<int32_t>& peaks, int task = 3) {
    // For task 5 the fixture's samples are also copied into TraceSlot(1, 0), so the MEA paint has
    // the same trace to draw.
    Recording(task, 8'000, kDt);
    if (task == 5) {
      float* t = TraceSlot(1, 0);
      for (int32_t i = 0; i < 8'000; ++i) t[i] = trace_[i];
    }
    // Window of samples 1,000 .. 6,000, with times set to the same bounds in seconds and y -100 ..
    // 100, giving the mapping described above the class.
    view.ZoomFirstSample = 1'000;
    view.ZoomLastSample = 6'000;
    view.ZoomFirstTime = static_cast<float>(1'000 * kDt);
    view.ZoomLastTime = static_cast<float>(6'000 * kDt);
    view.ZoomYMin = -100;
    view.ZoomYMax = 100;
    rec.ChannelCount = 1;
    // SpikeCount and MEASpikeCount are kept equal so one train serves both painters. Each spike
    // sits at its peak sample with level 50, which maps to y = 108 - 50 = 58.
    ev.SpikeCount = static_cast<int32_t>(peaks.size());
    ev.MEASpikeCount = ev.SpikeCount;
    for (size_t i = 0; i < peaks.size(); ++i) {
      ev.EventPeakPos[i] = peaks[i];
      ev.EventPeakLevel[i] = 50;
      ev.SpikeTimes[i] = static_cast<float>(peaks[i] * kDt);
      ev.SpikeFlag[i] = 1;
    }
    FindZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);  // as the handlers do
  }
  // Spike times only, window 0 .. 1 s.
  void Times(const std::vector<float>& t) {
    cfg.CurrentTask = 3;
    rec.DataLoaded = 1;
    // Task 3 without samples selects the spike-time raster. ImTrace still points at a ten-sample
    // trace of -50, so the tests can check that no holding-current caption is drawn even though a
    // current is present.
    rec.TraceHasSamples = 0;
    rec.ChannelCount = 2;  // never a caption without samples
    rec.ImTrace = trace_.data();
    trace_.assign(10, -50);
    rec.TraceLength = 10;
    view.ZoomFirstTime = 0;
    view.ZoomLastTime = 1;
    ev.SpikeCount = static_cast<int32_t>(t.size());
    for (size_t i = 0; i < t.size(); ++i) ev.SpikeTimes[i] = t[i];
    rec.RecordingDuration = 1;
    // Finds the spikes whose times fall in the 0 .. 1 s window before any paint.
    FindZoomSpikesT(0, 1);
  }
  // Burst b holds inclusive first and last spike indices. BurstCount only grows to cover index b,
  // so bursts can be added in any order.
  void Burst(int b, int32_t first, int32_t last) {
    ev.BurstFirstSpike[b] = first;
    ev.BurstLastSpike[b] = last;
    spt.BurstCount = std::max(spt.BurstCount, b + 1);
  }
  // Task 5 paints through the MEA painter; every other task goes through the spike-train painter.
  void Paint() { PaintWith(cfg.CurrentTask == 5 ? PaintZoomPanelMEA : PaintZoomPanelSpT); }
  // Maps a sample to a pixel in the trace window: 500 px for 5,000 samples, so sample 1,500 lands
  // at 36 + 50 = 86.
  static float X(double s) { return 36 + static_cast<float>((s - 1'000) / 10); }
};

TEST_F(ZoomSpTTest, TraceViewDrawsSpikesAndBurstsWhereTheAnalysisPutsThem) {
  Train({500, 1'500, 2'500, 3'500, 5'500, 6'500});
  // Spikes at 500 and 6,500 lie outside the window, leaving four dots. Burst 0 (spikes 0 .. 1) is
  // cut at the left edge and ends at sample 1,500. Burst 1 (spikes 3 .. 5) ends past the window,
  // so its band runs to sample 6,000.
  Burst(0, 0, 1);  // starts before the window
  Burst(1, 3, 5);  // starts inside, ends after it
  Paint();
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_DOUBLE_EQ(p.XMin, 1'000);
  EXPECT_DOUBLE_EQ(p.XMax, 6'000);
  EXPECT_DOUBLE_EQ(p.YMin, -100);
  const auto dots = Calls(CallKind::FillEllipse, kEventDotColor);
  ASSERT_EQ(dots.size(), 4u);  // spikes 1..4
  const float xs[] = {X(1'500), X(2'500), X(3'500), X(5'500)};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ((dots[k].rect.left + dots[k].rect.right) / 2, xs[k]);
    EXPECT_FLOAT_EQ(dots[k].rect.Width(), 5);  // 4 spikes on 500 px
    EXPECT_FLOAT_EQ((dots[k].rect.top + dots[k].rect.bottom) / 2, 108 - 50);
  }
  const auto bands = Calls(CallKind::FillRect, kBurstColor);
  ASSERT_EQ(bands.size(), 2u);
  // Bands fill a 12 px strip at the top of the plot area and are drawn fully opaque.
  EXPECT_EQ(bands[0].rect, (RectF{X(1'000), 8, X(1'500), 20}));
  EXPECT_EQ(bands[1].rect, (RectF{X(3'500), 8, X(6'000), 20}));
  EXPECT_FLOAT_EQ(bands[0].opacity, 1);
  // The trace reaches the last sample of the window; no caption on one channel.
  EXPECT_TRUE(bitmap_.Recording().Count(CallKind::Line) > 0);
  EXPECT_TRUE(Calls(CallKind::FillText, kHoldingCaptionColor).empty());
  // The scene is copied onto the box.
  EXPECT_EQ(box_.Count(CallKind::DrawBitmap), 1u);
}

TEST_F(ZoomSpTTest, BurstOverTheWholeWindowAndRangesWithoutBursts) {
  // Spike 3 at 7,000 lies past the window, so burst 0 (spikes 0 .. 3) overruns both edges and its
  // band spans the whole window.
  Train({500, 1'500, 2'500, 7'000});
  Burst(0, 0, 3);
  Paint();
  auto bands = Calls(CallKind::FillRect, kBurstColor);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].rect, (RectF{X(1'000), 8, X(6'000), 20}));
  spt.BurstCount = 0;
  // With no bursts left, only the ROIs remain. ROI indices start at 1, so a RoiCount of 2 covers
  // entries 1 and 2.
  view.RoiCount = 2;
  view.RoiRanges[1] = {500, 2'000};
  view.RoiTypes[1] = 2;
  view.RoiRanges[2] = {6'500, 7'000};  // outside the window
  view.RoiTypes[2] = 1;
  Paint();
  EXPECT_TRUE(Calls(CallKind::FillRect, kBurstColor).empty());
  const auto rois = bitmap_.Recording().Only(CallKind::FillRect);
  ASSERT_EQ(rois.size(), 1u);
  // ROI 1 (500 .. 2,000) is cut to 1,000 .. 2,000 and drawn in a 16 px strip at half opacity. ROI
  // 2 lies wholly past the window and draws nothing.
  EXPECT_EQ(rois[0].rect, (RectF{X(1'000), 8, X(2'000), 24}));
  EXPECT_EQ(rois[0].state.fillColor, RoiColor(2));
  EXPECT_FLOAT_EQ(rois[0].opacity, 0.5f);
}

TEST_F(ZoomSpTTest, DotDiameterFollowsTheSpikesPerPixel) {
  struct Case {
    int32_t spikes;
    float diameter;
  } cases[] = {{100, 5}, {200, 4.5f}, {400, 4}, {800, 3.5f}, {1'000, 3}, {2'500, 3}};
  for (const Case& c : cases) {
    std::vector<int32_t> peaks;
    // Integer division spreads the peaks evenly from sample 1,000. For 2,500 spikes the step is
    // exactly 2 samples.
    for (int32_t i = 0; i < c.spikes; ++i) peaks.push_back(1'000 + i * 5'000 / c.spikes);
    Train(peaks);
    Paint();
    const auto dots = Calls(CallKind::FillEllipse, kEventDotColor);
    ASSERT_EQ(dots.size(), static_cast<size_t>(c.spikes)) << c.spikes;
    EXPECT_FLOAT_EQ(dots[0].rect.Width(), c.diameter) << c.spikes;
  }
}

TEST_F(ZoomSpTTest, HoldingCurrentCaptionIsClampedToTheTrace) {
  Train({});
  std::vector<float> im(8'000, 0);
  // The caption averages three samples, two apart, from ZoomFirstSample, with each index held to
  // the last stored one. Here (-50 - 52 - 54.5) / 3 = -52.17 prints as -52.2.
  im[1'000] = -50;
  im[1'002] = -52;
  im[1'004] = -54.5f;
  im[7'998] = -10;
  im[7'999] = -20;
  rec.ImTrace = im.data();
  rec.ChannelCount = 2;
  Paint();
  auto texts = Calls(CallKind::FillText, kHoldingCaptionColor);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Ih=-52.2 pA");
  // The caption box is 132 px wide and 20 px high at the plot's top left.
  const float left = Panel(kZoomPanel).LeftMargin + 10;  // top left
  EXPECT_EQ(texts[0].rect, (RectF{left, 8, left + 132, 28}));
  view.ZoomFirstSample = 7'998;  // reads 7,998, 7,999 and 7,999 again
  EXPECT_EQ(HoldingCurrentCaption(), "Ih=-16.7 pA");
  view.ZoomFirstSample = 12'000;  // a window past the stored samples
  EXPECT_EQ(HoldingCurrentCaption(), "Ih=-20.0 pA");
  // With no current trace the caption is empty.
  rec.ImTrace = nullptr;
  EXPECT_EQ(HoldingCurrentCaption(), "");
}

TEST_F(ZoomSpTTest, SpikeTimeViewRasterBurstsAndClusters) {
  Times({0.1f, 0.2f, 0.2004f, 0.5f, 0.9f});
  // Burst 0 covers spikes 1 .. 3 (0.2 .. 0.5 s), and the cluster covers spikes 1 .. 4 (0.2 .. 0.9
  // s). Times map as x = 36 + 500 t.
  Burst(0, 1, 3);
  ev.ClusterFirstSpike[0] = 1;
  ev.ClusterLastSpike[0] = 4;
  spt.ClusterCount = 1;
  Paint();
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_DOUBLE_EQ(p.YMax, 1);
  // Ticks from y(0.7) = 68 to y(0.3) = 148; 0.2004 s lies 0.2 px right of 0.2 s.
  struct Tick {
    float x;
    Argb grey;
  } ticks[] = {{86, 0xFF000000}, {136, 0xFF080808}, {286, 0xFF181818}, {486, 0xFF202020}};
  std::vector<CanvasCall> drawn;
  for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::Line))
    if (c.a.y == 68 && c.b.y == 148) drawn.push_back(c);
  ASSERT_EQ(drawn.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(drawn[k].a.x, ticks[k].x);
    EXPECT_EQ(drawn[k].state.strokeColor, ticks[k].grey);
    EXPECT_FLOAT_EQ(drawn[k].state.strokeWidth, 1);  // the axis's, none of its own
  }
  const auto bursts = Calls(CallKind::FillRect, kBurstColor);
  ASSERT_EQ(bursts.size(), 1u);
  // The burst runs from 136 - 0.5 to 286 + 0.5 in x. In y it spans 56 = y(0.76) to 62 = y(0.73),
  // with y = 208 - 200 v.
  EXPECT_EQ(bursts[0].rect, (RectF{135.5f, 56, 286.5f, 62}));
  const auto clusters = Calls(CallKind::FillRect, kBurstClusterColor);
  ASSERT_EQ(clusters.size(), 1u);
  // The cluster uses the strip from y(0.27) = 154 to y(0.24) = 160, below the ticks.
  EXPECT_EQ(clusters[0].rect, (RectF{135.5f, 154, 486.5f, 160}));
  // Spike-time data never show the holding current.
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::FillText) > 0, true);  // axis labels
  EXPECT_TRUE(Calls(CallKind::FillText, kHoldingCaptionColor).empty());
}

TEST_F(ZoomSpTTest, CursorsOverlayOnTheBoxInsideTheWindowOnly) {
  Times({0.1f});
  cfg.SpTCursorsOn = 1;
  // Cursor 0 at 0.3 s maps to x = 36 + 150 = 186. Cursor 1 at 1.5 s lies past the 1 s window and
  // is not drawn.
  panels.CursorTime[0] = 0.3f;
  panels.CursorTime[1] = 1.5f;
  Paint();
  const auto lines = box_.Only(CallKind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].a, (PointF{186, 208}));
  EXPECT_EQ(lines[0].b, (PointF{186, 8}));
  EXPECT_EQ(lines[0].state.strokeColor, kFirstCursorColor);
  EXPECT_EQ(lines[0].state.dash, StrokeDash::Dot);
  // The dotted cursor leaves the box's dash back at solid for later drawing.
  EXPECT_EQ(box_.State().dash, StrokeDash::Solid);
  // Trace view: samples; a copy-only paint redraws the overlay only.
  Train({2'000});
  // Sample 500 lies before the 1,000 .. 6,000 window, so only the second cursor at 3,000 is drawn.
  panels.CursorSample[0] = 500;
  panels.CursorSample[1] = 3'000;
  Paint();
  ASSERT_EQ(box_.Count(CallKind::Line), 1u);
  // CopyOnly skips drawing the scene onto the bitmap and only copies it and redraws the overlay.
  Panel(kZoomPanel).CopyOnly = 1;
  Paint();
  EXPECT_TRUE(bitmap_.Recording().calls.empty());
  ASSERT_EQ(box_.Count(CallKind::Line), 1u);
  EXPECT_FLOAT_EQ(box_.Only(CallKind::Line)[0].a.x, X(3'000));
  EXPECT_EQ(box_.Only(CallKind::Line)[0].state.strokeColor, kSecondCursorColor);
}

// Multi-unit view: electrode e in the row e .. e + 1.
class ZoomMUATest : public ZoomSpTTest {
 protected:
  // Puts the view in multi-unit mode on a plate of `wells` wells with no samples, over the window
  // 0 .. 1 s.
  void Plate(int wells, int well, int electrodes) {
    cfg.CurrentTask = 3;
    cfg.MultiUnitMode = 1;
    rec.DataLoaded = 1;
    rec.TraceHasSamples = 0;
    rec.PlateWells = wells;
    rec.CurrentWell = well;
    rec.ElectrodesInUse = electrodes;
    rec.CurrentSubChannel = 0;
    view.ZoomFirstTime = 0;
    view.ZoomLastTime = 1;
  }
  // Writes electrode e's spike times into the shared TraceStore at MEASpikeIndex positions and
  // stores the count. FindMUAZoomSpikes reads them back through the same indexing.
  void Put(int e, const std::vector<float>& t) {
    const int w = rec.PlateWells, well = rec.CurrentWell;
    for (size_t i = 0; i < t.size(); ++i) rec.TraceStore[MEASpikeIndex(w, well, e, 0, i)] = t[i];
    *MEASpikeCountRef(w, well, e, 0) = static_cast<int32_t>(t.size());
  }
  // Appends a burst to electrode e, using the count before the increment as its index. first and
  // last are spike indices, as the bracket positions in the tests show.
  void MUABurst(int e, float first, float last) {
    const int i = mua.MUABurstCount[e]++;
    MUASlot(MUABurstStart, e)[i] = first;
    MUASlot(MUABurstEnd, e)[i] = last;
  }
  // Tick lines of the paint (vertical, 0.8 of a row high).
  std::vector<CanvasCall> Ticks(float rowPx) {
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::Line))
      if (c.a.x == c.b.x && std::fabs(std::fabs(c.a.y - c.b.y) - 0.8f * rowPx) < 0.01f)
        out.push_back(c);
    return out;
  }
};

TEST_F(ZoomMUATest, ZoomRectangleSelectsTheElectrodeRows) {
  Plate(1, 0, 8);
  for (int e = 0; e < 8; ++e) Put(e, {0.5f});
  FindMUAZoomSpikes(0, 0, 1);
  panels.SpTZoomRectOn = 1;
  // The rectangle selects the rows holding 2.3 and 5.9, that is rows 2 .. 5. The panel's y range
  // widens to the whole rows 2 .. 6.
  view.ZoomYMin = 2.3f;
  view.ZoomYMax = 5.9f;
  const ElectrodeRows rows = MUAZoomRows();
  EXPECT_EQ(rows.first, 2);
  EXPECT_EQ(rows.last, 5);
  Paint();
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_DOUBLE_EQ(p.YMin, 2);
  EXPECT_DOUBLE_EQ(p.YMax, 6);
  const auto ticks = Ticks(50);
  ASSERT_EQ(ticks.size(), 4u);  // electrodes 2..5, 50 px a row
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(ticks[k].a.x, 286);
    // Row k's centre is the plot bottom at 208, less k rows of 50 px, less half a row.
    EXPECT_FLOAT_EQ((ticks[k].a.y + ticks[k].b.y) / 2, 208 - 50 * k - 25);
    EXPECT_EQ(ticks[k].state.strokeWidth, Panel(kZoomPanel).DotThickness);
  }
  // Without the rectangle every electrode in use; out-of-range y values stay inside.
  panels.SpTZoomRectOn = 0;
  EXPECT_EQ(MUAZoomRows().first, 0);
  EXPECT_EQ(MUAZoomRows().last, 7);
  panels.SpTZoomRectOn = 1;
  view.ZoomYMin = -4;
  view.ZoomYMax = 0.2f;
  EXPECT_EQ(MUAZoomRows().first, 0);
  EXPECT_EQ(MUAZoomRows().last, 0);
  view.ZoomYMin = 30;
  view.ZoomYMax = 40;
  EXPECT_EQ(MUAZoomRows().first, 7);
  EXPECT_EQ(MUAZoomRows().last, 7);
  // A NaN lower bound falls back to row 0 and 1e30 to row 7, so non-finite bounds still give a
  // valid span.
  view.ZoomYMin = std::nanf("");
  view.ZoomYMax = 1e30f;
  EXPECT_EQ(MUAZoomRows().first, 0);
  EXPECT_EQ(MUAZoomRows().last, 7);
}

TEST_F(ZoomMUATest, BurstsAreBracketedOnEveryPlateType) {
  struct Case {
    int wells, well;
    float from, to;  // zoom window, s
    float x0, x1;    // expected bracket ends, px
  } cases[] = {{1, 0, 0, 1, 136, 236},
               {24, 3, 0, 1, 136, 236},
               {48, 47, 0, 1, 136, 236},
               {96, 95, 0, 1, 136, 236},
               {96, 5, 0.25f, 0.35f, 36, 536}};  // a burst over the whole window
  for (const Case& c : cases) {
    // Fresh stores for each case, since MUABurst appends to the burst count.
    SetUp();
    Plate(c.wells, c.well, 8);
    Put(3, {0.1f, 0.2f, 0.3f, 0.4f, 0.8f});
    MUABurst(3, 1, 3);
    MUABurst(3, 4, 4);  // outside the windows but one
    view.ZoomFirstTime = c.from;
    view.ZoomLastTime = c.to;
    FindMUAZoomSpikes(c.well, c.from, c.to);
    Paint();
    const auto lines = Calls(CallKind::Line, kBurstColor);
    // A window shorter than 0.5 s is the 0.25 .. 0.35 case. Only the first burst meets it, so two
    // bracket lines are drawn instead of four.
    const bool wide = c.to - c.from < 0.5f;
    ASSERT_EQ(lines.size(), wide ? 2u : 4u) << c.wells;
    // Rows of 25 px: y(3.1) + 0.5 and y(3.9) - 0.5.
    EXPECT_NEAR(lines[0].a.x, c.x0, 1e-3) << c.wells;
    EXPECT_NEAR(lines[0].b.x, c.x1, 1e-3) << c.wells;
    EXPECT_FLOAT_EQ(lines[0].a.y, 131);
    EXPECT_FLOAT_EQ(lines[1].a.y, 110);
    EXPECT_FLOAT_EQ(lines[0].state.strokeWidth, 1.4f);
  }
}

TEST_F(ZoomMUATest, StoredIndicesPastTheListAreHeldInside) {
  // Sixteen electrodes over 200 px give rows of 12.5 px, as the Ticks call below expects.
  Plate(24, 2, 16);
  Put(0, {0.1f, 0.6f});
  // The burst end of 1e9 and the zoom last index of 900 are both held to the last spike. Both
  // ticks are drawn, and the bracket ends at 0.6 s, x = 36 + 300.
  MUABurst(0, 0, 1e9f);  // an end past the list
  mua.MUAZoomFirstSpike[0] = 0;
  mua.MUAZoomLastSpike[0] = 900;  // past the list
  mua.MUAZoomFirstSpike[1] = 0;
  // Electrode 1 has a range but no spikes, so it adds no tick.
  mua.MUAZoomLastSpike[1] = 5;  // electrode 1 has no spike
  Paint();
  EXPECT_EQ(Ticks(12.5f).size(), 2u);
  const auto lines = Calls(CallKind::Line, kBurstColor);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].b.x, 36 + 0.6f * 500);
}

TEST_F(ZoomSpTTest, MEATraceSpikesBurstsAndRanges) {
  Train({500, 1'500, 2'500, 4'000}, 5);
  FindMEAZoomSpikes(view.ZoomFirstSample, 3'000);
  view.ZoomLastSample = 3'000;
  view.ZoomLastTime = static_cast<float>(3'000 * kDt);
  // Sets the panel mapping directly for the 1,000 .. 3,000 window: 500 px over 2,000 samples, four
  // samples per pixel, as the lambda x below uses.
  SetPanelRange({546, 229}, kZoomPanel, 1'000, 3'000, -100, 100);
  Burst(0, 0, 3);  // over the whole window
  view.RoiCount = 1;
  view.RoiRanges[1] = {2'000, 9'000};
  view.RoiTypes[1] = 7;  // palette colour 0
  Paint();
  auto x = [](double s) { return 36 + static_cast<float>((s - 1'000) / 4); };
  const auto dots = Calls(CallKind::FillEllipse, UnitColors[1]);
  // Only the spikes at 1,500 and 2,500 fall inside 1,000 .. 3,000.
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_FLOAT_EQ((dots[0].rect.left + dots[0].rect.right) / 2, x(1'500));
  const auto bursts = Calls(CallKind::FillRect, kMEABurstColor);
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_NEAR(bursts[0].rect.left, x(1'000) - 0.5f, 1e-3);
  EXPECT_NEAR(bursts[0].rect.right, x(3'000) + 0.5f, 1e-3);
  EXPECT_FLOAT_EQ(bursts[0].rect.top, 104);  // baseline 0 +- 2 % of 200
  EXPECT_FLOAT_EQ(bursts[0].rect.bottom, 112);
  const auto rois = Calls(CallKind::FillRect, RoiColor(1));
  ASSERT_EQ(rois.size(), 1u);
  // ROI 2,000 .. 9,000 is cut at the window end and drawn in the bottom 16 px strip, y 192 .. 208.
  EXPECT_EQ(rois[0].rect, (RectF{x(2'000), 192, x(3'000), 208}));
  // The trace is the electrode's, in dark slate grey.
  EXPECT_FALSE(Calls(CallKind::Line, kMEATraceColor).empty());
  // No spike in the window: no dots and no bursts, the rest stays.
  view.ZoomFirstSample = 2'600;
  view.ZoomFirstTime = static_cast<float>(2'600 * kDt);
  FindMEAZoomSpikes(2'600, 3'000);
  Paint();
  EXPECT_TRUE(Calls(CallKind::FillEllipse, UnitColors[1]).empty());
  EXPECT_TRUE(Calls(CallKind::FillRect, kMEABurstColor).empty());
  EXPECT_EQ(Calls(CallKind::FillRect, RoiColor(1)).size(), 1u);
}

// The threshold line sits at baseline plus threshold: 10 - 40 = -30 gives y = 108 + 30 = 138.
// After the change, 10 - 70 = -60 gives 168.
TEST_F(ZoomSpTTest, MEAThresholdLineFollowsADragOnCopyOnlyPaints) {
  Train({2'000}, 5);
  mea.MEABaseline = 10;
  mea.MEAThreshold = -40;
  Paint();
  auto threshold = [&] {
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : box_.Only(CallKind::Line))
      if (c.state.strokeColor == kMEAThresholdColor && c.state.dash == StrokeDash::Dot)
        out.push_back(c);
    return out;
  };
  auto line = threshold();
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].a, (PointF{36, 138}));
  EXPECT_EQ(line[0].b, (PointF{536, 138}));
  mea.MEAThreshold = -70;
  Panel(kZoomPanel).CopyOnly = 1;
  Paint();
  // The copy-only paint leaves the bitmap alone, redraws the line on the box, and clears CopyOnly
  // afterwards.
  EXPECT_TRUE(bitmap_.Recording().calls.empty());
  line = threshold();
  ASSERT_EQ(line.size(), 1u);
  EXPECT_FLOAT_EQ(line[0].a.y, 168);
  EXPECT_EQ(Panel(kZoomPanel).CopyOnly, 0);
}

TEST_F(ZoomSpTTest, WindowsPastTheTraceAndItemsPastTheSpikesAreCut) {
  Train({500, 7'999});
  // The painter holds the sample window, item range and burst indices inside the stored trace and
  // spike lists. The spikes at 500 and 7,999 are still drawn.
  view.ZoomFirstSample = -300;
  view.ZoomLastSample = 20'000;
  view.ZoomFirstItem = -4;
  view.ZoomLastItem = 50'000;
  Burst(0, -7, 90'000);
  Paint();  // must not read outside the stores
  EXPECT_EQ(Calls(CallKind::FillEllipse, kEventDotColor).size(), 2u);
  EXPECT_EQ(Calls(CallKind::FillRect, kBurstColor).size(), 1u);
  cfg.CurrentTask = 5;
  Paint();
  EXPECT_EQ(Calls(CallKind::FillEllipse, UnitColors[1]).size(), 2u);
  // Without loaded data neither the bitmap nor the box receives any call.
  rec.DataLoaded = 0;
  Paint();
  EXPECT_TRUE(bitmap_.Recording().calls.empty());
  EXPECT_TRUE(box_.calls.empty());
}

// The zoom window's spikes are found by the handler that changes it, before
// the repaint: the painters read them only.
TEST_F(ZoomSpTTest, HandlersFindTheMEASpikesOfANewZoomWindow) {
  Train({500, 1'500, 2'500, 4'000}, 5);
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = -1;
  // The full panel spans samples 0 .. 7,999 over 510 px. Offsets 51 and 255 give 51 * 7,999 / 510
  // = 799.9 and 3,999.5, truncated to 799 and 3,999.
  Place(kFullPanel, 0, 7'999);  // 510 px of plot width
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 36 + 51, 58));
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, 36 + 255, 108));
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 36 + 255, 108));
  EXPECT_EQ(view.ZoomFirstSample, 799);
  EXPECT_EQ(view.ZoomLastSample, 3'999);
  // Only the spikes at 1,500 and 2,500, items 1 and 2, lie in 799 .. 3,999.
  EXPECT_EQ(view.ZoomFirstItem, 1);
  EXPECT_EQ(view.ZoomLastItem, 2);
  // A click returns to the full window with all its spikes.
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 300, 150));
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 300, 150));
  EXPECT_EQ(view.ZoomFirstItem, 0);
  EXPECT_EQ(view.ZoomLastItem, 3);
  // So do the full-panel buttons.
  for (int k = 0; k < 3; ++k) but_fullincClick(host_);
  EXPECT_EQ(view.ZoomLastSample, 3'375);  // 42.188 % of 8,000 samples
  // The spikes at 1,500 and 2,500 fall inside 0 .. 3,375, so the items are again 1 .. 2.
  EXPECT_EQ(view.ZoomLastItem, 2);
}

TEST_F(ZoomMUATest, HandlersFindTheElectrodeSpikesOfANewZoomWindow) {
  Plate(1, 0, 8);
  Put(0, {0.05f, 0.3f, 0.45f, 0.9f});
  Put(1, {0.7f});
  view.FullFirstTime = 0;
  view.FullLastTime = 1;
  view.FullYMin = 0;
  view.FullYMax = 8;
  rec.RecordingDuration = 1;
  // A width of 556 gives a 510 px plot, so offsets 51 and 255 map to 0.1 and 0.5 s.
  SetPanelRange({556, 229}, kFullPanel, 0, 1, 0, 8);
  pbox_fullMouseDown(host_, Mouse(MouseButton::Left, 36 + 51, 58));
  pbox_fullMouseMove(host_, Mouse(MouseButton::None, 36 + 255, 108));
  pbox_fullMouseUp(host_, Mouse(MouseButton::Left, 36 + 255, 108));
  EXPECT_NEAR(view.ZoomFirstTime, 0.1, 1e-6);
  EXPECT_NEAR(view.ZoomLastTime, 0.5, 1e-6);
  EXPECT_EQ(mua.MUAZoomFirstSpike[0], 1);
  EXPECT_EQ(mua.MUAZoomLastSpike[0], 2);
  // Electrode 1's only spike, at 0.7 s, lies outside 0.1 .. 0.5 s. Its range is left empty, with
  // last below first.
  EXPECT_LT(mua.MUAZoomLastSpike[1], mua.MUAZoomFirstSpike[1]);
  EXPECT_TRUE(host_.Repainted(kZoomPanel));
  // The buttons: the whole recording again.
  but_fullfullClick(host_);
  panels.FullZoomLevel = 1;
  but_fulldecClick(host_);
  EXPECT_FLOAT_EQ(view.ZoomLastTime, 1);
  EXPECT_EQ(mua.MUAZoomLastSpike[0], 3);
  EXPECT_EQ(mua.MUAZoomFirstSpike[1], 0);
}

// The full panel of a plate: every electrode of the well in its row, the
// ticks of its spikes inside the full window only.
TEST_F(ZoomMUATest, FullPanelShowsEveryElectrodeRowOfTheWell) {
  Plate(24, 3, 4);
  Put(0, {0.1f, 0.6f, 1.5f});
  Put(2, {0.25f});
  // Spikes past 1 s on electrodes 0 and 3 draw no tick, leaving three ticks: two in row 0 and one
  // in row 2.
  Put(3, {1.2f});  // after the full window
  view.FullFirstTime = 0;
  view.FullLastTime = 1;
  FindMUAFullSpikes(3, 0, 1);
  // Clears earlier calls so only the full panel's paint is inspected.
  bitmap_.Recording().calls.clear();
  PaintFullPanel(bitmap_, box_, 546, 229);
  const PanelCoords& p = Panel(kFullPanel);
  EXPECT_DOUBLE_EQ(p.YMax, 4);
  const float rowPx = static_cast<float>(p.PlotHeight) / 4;
  std::vector<std::pair<float, float>> ticks;  // (x, row centre)
  for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::Line))
    if (c.a.x == c.b.x && std::fabs(std::fabs(c.a.y - c.b.y) - 0.8f * rowPx) < 0.01f)
      ticks.push_back({c.a.x, (c.a.y + c.b.y) / 2});
  ASSERT_EQ(ticks.size(), 3u);
  // Turns a tick's centre back into a row index, counting up from the plot's bottom edge.
  const auto rowOf = [&](float y) {
    return static_cast<int>(std::floor((p.TopMargin + p.PlotHeight - y) / rowPx));
  };
  EXPECT_EQ(rowOf(ticks[0].second), 0);
  EXPECT_EQ(rowOf(ticks[1].second), 0);
  EXPECT_EQ(rowOf(ticks[2].second), 2);
  EXPECT_NEAR(ticks[0].first, p.LeftMargin + 0.1f * p.PlotWidth, 1.0f);
  EXPECT_NEAR(ticks[2].first, p.LeftMargin + 0.25f * p.PlotWidth, 1.0f);
}

}  // namespace
}  // namespace ovn::paneltest
