#include "panels/spike_spt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawing/notes.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "panels_fixture.h"

namespace ovn::paneltest {
namespace {

constexpr double kDt = 1.0 / 8192;  // w- = floor(32.768), w+ = floor(65.536)
constexpr Argb kTrain = 0xFF123456;

// The spike panel drawn at 500 x 500 px: a plot area of 454 x 471 px from
// (36, 8) with the default margins.
class SpikeSpTTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    ResetEventStore();
    cfg.CurrentTask = 3;
    cfg.TraceColorSpT = kTrain;
    cfg.IVSpikeVm = 1;
    cfg.IVSpike1stDer = 0;
    cfg.IVSpike2ndDer = 0;
  }
  // Triangular spikes on -60 mV: +10 mV a sample for 10 samples up to 40 mV
  // at the peak, -11 mV a sample down to -70 mV, then -70 mV until the next.
  void Spikes(const std::vector<int32_t>& peaks, int32_t n = 3'000) {
    Recording(3, n, kDt);
    for (int32_t j = 0; j < n; ++j) trace_[j] = -60;
    for (int32_t p : peaks) {
      for (int32_t j = std::max(p - 10, 0); j < std::min(p + 40, n); ++j) {
        if (j <= p)
          trace_[j] = static_cast<float>(40 - 10 * (p - j));
        else
          trace_[j] = static_cast<float>(std::max(40 - 11 * (j - p), -70));
      }
    }
    ev.SpikeCount = static_cast<int32_t>(peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i) ev.EventPeakPos[i] = peaks[i];
    view.ZoomFirstItem = 0;
    view.ZoomLastItem = ev.SpikeCount - 1;
  }
  void Paint() {
    bitmap_.Recording().calls.clear();
    box_.calls.clear();
    if (cfg.MultiUnitMode)
      PaintPlateMap(bitmap_, box_, 500, 500);
    else
      PaintSpikeSpT(bitmap_, box_, 500, 500, isiMax_);
  }
  std::vector<CanvasCall> Lines(Argb colour) {
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::Line))
      if (c.state.strokeColor == colour) out.push_back(c);
    return out;
  }
  bool Note(const char* text) {
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::FillText))
      if (c.text == text) return true;
    return false;
  }
  RecordingBitmap bitmap_{10, 10};
  RecordingCanvas box_{500, 500};
  float isiMax_ = 0;
};

TEST_F(SpikeSpTTest, WaveformOverlayRangesAndWindows) {
  Spikes({1'000});
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  EXPECT_DOUBLE_EQ(p.XMin, -4 / (1000 * kDt));
  EXPECT_DOUBLE_EQ(p.XMax, 8 / (1000 * kDt));
  EXPECT_DOUBLE_EQ(p.YMin, -70);
  EXPECT_DOUBLE_EQ(p.YMax, 40);
  // Samples 967 .. 1,065, segments 967 .. 1,063, the first at the left edge.
  const auto lines = Lines(kTrain);
  ASSERT_EQ(lines.size(), 97u);
  EXPECT_FLOAT_EQ(lines[0].a.x, 36);
  EXPECT_FLOAT_EQ(lines[0].a.y, YPx(p, -60));
  EXPECT_FLOAT_EQ(lines[33].a.x, XPx(p, p.XMin + 33));  // the peak sample
  EXPECT_FLOAT_EQ(lines[33].a.y, 8);
  // No stroke width of its own: the 1 px the axes left.
  for (const CanvasCall& c : lines) EXPECT_FLOAT_EQ(c.state.strokeWidth, 1);
  EXPECT_EQ(box_.Count(CallKind::DrawBitmap), 1u);
}

TEST_F(SpikeSpTTest, PhasePlotOfTheSlopes) {
  Spikes({1'000});
  cfg.IVSpikeVm = 0;
  cfg.IVSpike1stDer = 1;
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  // Slopes of the central difference: 20 mV / 2 samples up, -22 mV down, in mV/ms.
  const double up = 20 / (2000 * kDt), down = -22 / (2000 * kDt);
  EXPECT_DOUBLE_EQ(p.XMin, -70 - 0.05 * 110);
  EXPECT_DOUBLE_EQ(p.XMax, 40 + 0.05 * 110);
  EXPECT_NEAR(p.YMin, down - 0.05 * (up - down), 1e-9);
  EXPECT_NEAR(p.YMax, up + 0.05 * (up - down), 1e-9);
  const auto lines = Lines(kTrain);
  ASSERT_EQ(lines.size(), 97u);  // j = 968 .. 1,064
  // One segment on the rising flank: (-30, up) -> (-20, up).
  bool found = false;
  for (const CanvasCall& c : lines)
    found |= c.a.x == XPx(p, -30) && c.b.x == XPx(p, -20) && std::fabs(c.a.y - YPx(p, up)) < 1e-3;
  EXPECT_TRUE(found);
  for (const CanvasCall& c : lines) EXPECT_FLOAT_EQ(c.state.strokeWidth, 1);
  // Both options: the phase plot is drawn over the overlay.
  cfg.IVSpikeVm = 1;
  Paint();
  EXPECT_EQ(Lines(kTrain).size(), 97u + 97u);
  EXPECT_DOUBLE_EQ(Panel(kSpikePanel).XMin, -70 - 0.05 * 110);
}

TEST_F(SpikeSpTTest, TwentySpikesAtMostAndEmptyCases) {
  std::vector<int32_t> peaks;
  for (int i = 0; i < 25; ++i) peaks.push_back(200 + 120 * i);
  Spikes(peaks, 4'000);
  view.ZoomFirstItem = 2;
  Paint();
  EXPECT_EQ(Lines(kTrain).size(), 20u * 97u);
  // "2nd derivative": the background only.
  cfg.IVSpikeVm = 0;
  cfg.IVSpike2ndDer = 1;
  Paint();
  EXPECT_EQ(bitmap_.Recording().calls.size(), 1u);
  EXPECT_EQ(bitmap_.Recording().calls[0].kind, CallKind::Clear);
  // No spike in the zoom window: the note, in both displays.
  for (int der : {0, 1}) {
    cfg.IVSpikeVm = 1 - der;
    cfg.IVSpike1stDer = der;
    view.ZoomFirstItem = 5;
    view.ZoomLastItem = 4;
    Paint();
    EXPECT_TRUE(Note("No spike")) << der;
    EXPECT_TRUE(Lines(kTrain).empty()) << der;
  }
}

TEST_F(SpikeSpTTest, WindowsAtBothEndsOfTheTraceAreCut) {
  Spikes({3, 2'995}, 3'000);
  for (int der : {0, 1}) {
    cfg.IVSpikeVm = 1 - der;
    cfg.IVSpike1stDer = der;
    Paint();
    const auto lines = Lines(kTrain);
    ASSERT_FALSE(lines.empty());
    for (const CanvasCall& c : lines)
      ASSERT_TRUE(std::isfinite(c.a.x) && std::isfinite(c.a.y) && std::isfinite(c.b.y));
  }
  // Overlay: spike 1 over samples 0 .. 68, spike 2 over 2,962 .. 2,999 (the last).
  cfg.IVSpikeVm = 1;
  cfg.IVSpike1stDer = 0;
  Paint();
  EXPECT_EQ(Lines(kTrain).size(), 67u + 36u);
  // Spike indices past the store are cut.
  view.ZoomFirstItem = -3;
  view.ZoomLastItem = 70'000;
  Paint();
  EXPECT_EQ(Lines(kTrain).size(), 67u + 36u);
}

class ReturnMapTest : public SpikeSpTTest {
 protected:
  void Intervals(const std::vector<float>& isi) {
    cfg.CurrentTask = 3;
    rec.DataLoaded = 1;
    rec.TraceHasSamples = 0;
    ev.SpikeCount = static_cast<int32_t>(isi.size()) + 1;
    for (size_t i = 0; i < isi.size(); ++i) ev.ISISeries[i] = isi[i];
    ev.ISISeries[isi.size()] = 0.05f;  // a stale value past the series
    view.ZoomFirstItem = 0;
    view.ZoomLastItem = ev.SpikeCount - 1;
  }
  std::vector<CanvasCall> Dots() {
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::FillEllipse))
      if (c.state.fillColor == 0xFF0000FF) out.push_back(c);
    return out;
  }
};

TEST_F(ReturnMapTest, SquareMapFromZeroToTheLargestIntervalThenTheDraggedRange) {
  Intervals({0.1f, 0.2f, 0.3f, 0.25f, 0.15f});
  isiMax_ = 0.3f;
  Paint();
  PanelCoords& p = Panel(kSpikePanel);
  EXPECT_EQ(p.Autoscale, 0);
  EXPECT_DOUBLE_EQ(p.XMin, 0);
  EXPECT_NEAR(p.XMax, 0.3, 1e-7);
  EXPECT_NEAR(p.YMax, 0.3, 1e-7);
  const auto dots = Dots();
  const float pairs[][2] = {{0.1f, 0.2f}, {0.2f, 0.3f}, {0.3f, 0.25f}, {0.25f, 0.15f}};
  ASSERT_EQ(dots.size(), 4u);  // never the pair with the value past the series
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR((dots[k].rect.left + dots[k].rect.right) / 2, XPx(p, pairs[k][0]), 1e-3);
    EXPECT_NEAR((dots[k].rect.top + dots[k].rect.bottom) / 2, YPx(p, pairs[k][1]), 1e-3);
    EXPECT_FLOAT_EQ(dots[k].rect.Width(), 4);  // 6 spikes on 471 px
  }
  // A Y drag left 0 .. 0.22: the next paint keeps it and skips points outside.
  p.YFrom = 0;
  p.YTo = 0.22;
  isiMax_ = 5;
  Paint();
  EXPECT_NEAR(p.XMax, 0.22, 1e-7);
  EXPECT_EQ(Dots().size(), 1u);
  // After a new analysis the largest interval again.
  p.Autoscale = 1;
  Paint();
  EXPECT_DOUBLE_EQ(p.YMax, 5);
}

TEST_F(ReturnMapTest, DotsShrinkAsTheyCrowdAndOneSpikeIsNoMap) {
  struct Case {
    int32_t spikes;
    float diameter;
  } cases[] = {{200, 4}, {400, 3.5f}, {900, 3}, {1'800, 2.5f}, {2'000, 2}};
  for (const Case& c : cases) {
    Intervals(std::vector<float>(c.spikes - 1, 0.1f));
    Panel(kSpikePanel).Autoscale = 1;
    isiMax_ = 0.2f;
    Paint();
    ASSERT_FALSE(Dots().empty());
    EXPECT_FLOAT_EQ(Dots()[0].rect.Width(), c.diameter) << c.spikes;
  }
  view.ZoomLastItem = view.ZoomFirstItem = 7;
  Paint();
  EXPECT_TRUE(Note("No spike"));
  EXPECT_TRUE(Dots().empty());
  // An interval that is no number is no point.
  Intervals({0.1f, std::nanf(""), 0.1f, 0.1f});
  Panel(kSpikePanel).Autoscale = 1;
  Paint();
  EXPECT_EQ(Dots().size(), 1u);
}

// An interval across an ignored section is stored as 0 (no interval of the
// cell): it gives no point on the map's axes. The intervals 0.1 s on both
// sides of the section still pair with each other's neighbours.
TEST_F(ReturnMapTest, IntervalsAcrossAnIgnoredSectionAreNoPoints) {
  Intervals({0.1f, 0.1f, 0, 0.1f, 0.1f});
  view.IgnoredCount = 1;
  Panel(kSpikePanel).Autoscale = 1;
  isiMax_ = 0.1f;
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  // Pairs (0.1, 0.1) at j = 0 and j = 3; (0.1, 0) and (0, 0.1) are left out.
  ASSERT_EQ(Dots().size(), 2u);
  for (const CanvasCall& d : Dots()) {
    EXPECT_NEAR((d.rect.left + d.rect.right) / 2, XPx(p, 0.1), 1e-3);
    EXPECT_NEAR((d.rect.top + d.rect.bottom) / 2, YPx(p, 0.1), 1e-3);
  }
}

class PlateMapTest : public SpikeSpTTest {
 protected:
  void Plate(int wells, int electrodes) {
    cfg.MultiUnitMode = 1;
    rec.DataLoaded = 1;
    rec.PlateWells = wells;
    rec.ElectrodesInUse = electrodes;
    rec.CurrentWell = 0;
    rec.CurrentSubChannel = 0;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::FillText)) out.push_back(c.text);
    return out;
  }
};

TEST_F(PlateMapTest, LayoutsOfOneWellAndOfPlates) {
  struct Case {
    int wells, electrodes, columns, rows;
  } cases[] = {{1, 1, 2, 2},   {1, 4, 2, 2},   {1, 5, 3, 2},  {1, 6, 3, 2},
               {1, 9, 4, 3},   {1, 12, 4, 3},  {1, 16, 4, 4}, {1, 24, 6, 4},
               {1, 48, 8, 6},  {1, 60, 10, 6}, {1, 64, 8, 8}, {24, 16, 6, 4},
               {48, 16, 8, 6}, {96, 8, 12, 8}, {1, 0, 0, 0},  {7, 16, 0, 0}};
  for (const Case& c : cases) {
    Plate(c.wells, c.electrodes);
    const PlateLayout l = PlateMapLayout();
    EXPECT_EQ(l.columns, c.columns) << c.wells << " " << c.electrodes;
    EXPECT_EQ(l.rows, c.rows) << c.wells << " " << c.electrodes;
  }
}

TEST_F(PlateMapTest, ElectrodeSquaresCountFromZeroWithNames) {
  Plate(1, 5);
  const int32_t counts[] = {0, 10, 40, 20, 5};
  for (int e = 0; e < 5; ++e) {
    rec.MEASpikeCounts1[e * 2] = counts[e];
    rec.MEASpikeCounts1[e * 2 + 1] = 1'000;  // the other sub-channel
  }
  rec.MEASpikeCounts1[5 * 2] = 99;  // beyond the electrodes in use: no maximum
  rec.ElectrodeNames[1] = "A2";
  Paint();
  EXPECT_EQ(PlateMapMaxCount(), 40);
  EXPECT_EQ(PlateMapTitle(), "Channels/units");
  // 3 x 2 cells of o = min(490 / 2, 490 / 3) = 163.33 px, grid centred.
  const auto cells = bitmap_.Recording().Only(CallKind::FillRoundRect);
  ASSERT_EQ(cells.size(), 6u);  // all six cells drawn
  const float o = 490.0f / 3, left = (500 - 3 * o) / 2, top = (500 - 2 * o) / 2;
  EXPECT_FLOAT_EQ(cells[4].rect.left, left + o);
  EXPECT_FLOAT_EQ(cells[4].rect.top, top + o);
  EXPECT_FLOAT_EQ(cells[4].rect.Width(), o - 2);
  EXPECT_FLOAT_EQ(cells[4].radius, 4);
  for (int e = 0; e < 5; ++e) EXPECT_EQ(cells[e].state.fillColor, RampColor(counts[e], 40)) << e;
  EXPECT_EQ(cells[0].state.fillColor, kSilver);
  const std::vector<std::string> labels = {"0", "1", "A2", "2", "3", "4", "5"};
  EXPECT_EQ(Texts(), labels);
  const auto texts = bitmap_.Recording().Only(CallKind::FillText);
  EXPECT_FLOAT_EQ(texts[2].rect.top, texts[1].rect.top + 16);
  EXPECT_EQ(texts[0].state.fillColor, 0xFFFFFFFF);
  // Sub-channel 1 has its own maximum.
  rec.CurrentSubChannel = 1;
  EXPECT_EQ(PlateMapMaxCount(), 1'000);
  // More than 16 electrodes: no names.
  Plate(1, 24);
  rec.CurrentSubChannel = 0;
  Paint();
  for (const std::string& t : Texts()) EXPECT_NE(t, "A2");
  // No count at all: every cell silver.
  rec = RecordingStore{};
  Plate(1, 60);
  Paint();
  const auto silver = bitmap_.Recording().Only(CallKind::FillRoundRect);
  ASSERT_EQ(silver.size(), 60u);
  for (const CanvasCall& c : silver) EXPECT_EQ(c.state.fillColor, kSilver);
}

// The spikes of ignored sections are not counted: well 3 holds spikes at 1,
// 2, ..., 10 s on one electrode; with 2.5 .. 6.5 s ignored six remain, and
// with the sections cleared all ten count again.
TEST_F(PlateMapTest, IgnoredSectionsLeaveTheirSpikesOutOfTheCounts) {
  ASSERT_TRUE(ReserveSampleStore());
  Plate(24, 16);
  for (int w = 0; w < 24; ++w)
    for (int e = 0; e < 16; ++e) *MEASpikeCountRef(24, w, e, 0) = 0;
  float* t = rec.TraceStore + MEASpikeIndex(24, 3, 0, 0, 0);
  for (int i = 0; i < 10; ++i) t[i] = static_cast<float>(i + 1);
  *MEASpikeCountRef(24, 3, 0, 0) = 10;
  EXPECT_EQ(PlateMapMaxCount(), 10);
  view.IgnoredCount = 1;
  view.IgnoredTimeSections[1] = {2.5f, 6.5f};
  EXPECT_EQ(PlateMapMaxCount(), 6);
  view.IgnoredCount = 0;
  EXPECT_EQ(PlateMapMaxCount(), 10);
}

TEST_F(PlateMapTest, WellCirclesCountFromOneAndRingTheShownWell) {
  Plate(24, 16);
  rec.CurrentWell = 7;
  for (int e = 0; e < 16; ++e) rec.MEASpikeCounts24[3 * 32 + e * 2] = 5;  // well 3: 80
  rec.MEASpikeCounts24[10 * 32 + 4 * 2] = 30;                             // well 10: 30
  Paint();
  EXPECT_EQ(PlateMapTitle(), "Plate map (wells)");
  EXPECT_EQ(PlateMapMaxCount(), 80);
  const auto circles = bitmap_.Recording().Only(CallKind::FillEllipse);
  ASSERT_EQ(circles.size(), 24u);
  // 6 x 4 wells of o = min(490 / 4, 490 / 6) = 81.67 px.
  const float o = 490.0f / 6, left = (500 - 6 * o) / 2, top = (500 - 4 * o) / 2;
  EXPECT_FLOAT_EQ(circles[7].rect.left, left + o);
  EXPECT_FLOAT_EQ(circles[7].rect.top, top + o);
  EXPECT_FLOAT_EQ(circles[7].rect.Width(), o);
  EXPECT_EQ(circles[3].state.fillColor, RampColor(80, 80));
  EXPECT_EQ(circles[10].state.fillColor, RampColor(30, 80));
  EXPECT_EQ(circles[0].state.fillColor, kSilver);
  const auto rings = bitmap_.Recording().Only(CallKind::DrawEllipse);
  ASSERT_EQ(rings.size(), 25u);
  int white = 0;
  for (const CanvasCall& c : rings) {
    if (c.state.strokeColor != 0xFFFFFFFF) continue;
    ++white;
    EXPECT_FLOAT_EQ(c.rect.left, left + o + 4);
    EXPECT_FLOAT_EQ(c.rect.right, left + 2 * o - 4);
  }
  EXPECT_EQ(white, 1);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 24u);
  EXPECT_EQ(texts.front(), "1");
  EXPECT_EQ(texts.back(), "24");
  // A click picks the cell under it, the same geometry.
  EXPECT_EQ(PlateMapCellAt(left + o + 2, top + o + 2, 500, 500), 7);
  EXPECT_EQ(PlateMapCellAt(left - 1, top + 1, 500, 500), -1);
  EXPECT_EQ(PlateMapCellAt(left + 6 * o + 1, top + 1, 500, 500), -1);
  // A shown well past the plate rings nothing.
  rec.CurrentWell = 40;
  Paint();
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::DrawEllipse), 24u);
}

}  // namespace
}  // namespace ovn::paneltest
