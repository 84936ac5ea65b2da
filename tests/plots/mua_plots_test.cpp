// The multi-unit plot items over one-well plates whose electrodes carry
// periodic trains of known rates, analysed by the multi-unit chain, and over
// hand-set matrices.
#include "plots/mua_plots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "drawing/areas.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "foundation/threads.h"
#include "plots/plot_menus.h"
#include "support/iv_plot_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::plotstest {
namespace {

class MUAPlotsTest : public SpTPlotsFixture {
 protected:
  void SetUp() override {
    SpTPlotsFixture::SetUp();
    ResetMUAStore();
    cfg.MultiUnitMode = 1;
    SetGuiDispatcher(nullptr);  // spectra on this thread
  }
  void TearDown() override { WaitForWorkers(); }

  // A one-well plate of n electrodes over 20 s (or `duration`); electrode e
  // fires every 1 / (e + 1) s, except the silent ones.
  static void Plate(int n, std::vector<int> silent = {}, double duration = 20) {
    rec.PlateWells = 1;
    rec.ElectrodesInUse = n;
    rec.CurrentWell = 0;
    rec.RecordingDuration = static_cast<float>(duration);
    for (int e = 0; e < 64; ++e) *MEASpikeCountRef(1, 0, e, 0) = *MEASpikeCountRef(1, 0, e, 1) = 0;
    for (int e = 0; e < n; ++e) {
      if (std::count(silent.begin(), silent.end(), e)) continue;
      const std::vector<float> t = testing::PeriodicTrain(e + 1, duration, 0.25);
      std::copy(t.begin(), t.end(), rec.TraceStore + MEASpikeIndex(1, 0, e, 0, 0));
      *MEASpikeCountRef(1, 0, e, 0) = static_cast<int32_t>(t.size());
    }
    SetPlotCode(3, 1, 201);
    SetPlotCode(3, 2, 207);
    RunMUAAnalysisHeadless(0);
    Panel(1).Autoscale = 1;
  }
  static RecordingCanvas Paint(int code, bool zoomRect = false) {
    SetPlotCode(3, 1, static_cast<int16_t>(code));
    RecordingCanvas c(300, 200);
    DrawMUAPlot(c, kBox, 1, zoomRect);
    return c;
  }
};

TEST_F(MUAPlotsTest, GridLayoutFollowsPlateAndElectrodeCount) {
  const struct {
    int wells, electrodes, kind, rows, columns;
  } cases[] = {{1, 64, 5, 8, 8},  {1, 61, 5, 8, 8}, {1, 60, 7, 6, 10}, {1, 49, 7, 6, 10},
               {1, 48, 8, 6, 8},  {1, 24, 9, 4, 6}, {1, 16, 3, 4, 4},  {1, 12, 10, 3, 4},
               {1, 6, 11, 2, 3},  {1, 4, 12, 2, 2}, {1, 1, 12, 2, 2},  {24, 16, 3, 4, 4},
               {48, 16, 3, 4, 4}, {96, 8, 4, 2, 4}, {7, 16, 0, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.wells << " wells, " << k.electrodes);
    EXPECT_EQ(MUAGridKind(k.wells, k.electrodes), k.kind);
    EXPECT_EQ(GridLayoutOf(k.kind).rows, k.rows);
    EXPECT_EQ(GridLayoutOf(k.kind).columns, k.columns);
  }
}

TEST_F(MUAPlotsTest, EveryCodePaintsFiniteShapesAndWritesTheLayout) {
  Plate(6, {2});
  for (int code = 201; code <= 223; ++code) {
    SCOPED_TRACE(code);
    Panel(1).GridKind = 0;
    Panel(1).Autoscale = 1;
    const RecordingCanvas c = Paint(code);
    EXPECT_EQ(Panel(1).GridKind, 11);  // 2 x 3 for six electrodes
    for (const CanvasCall& k : c.calls) {
      EXPECT_TRUE(std::isfinite(k.a.x) && std::isfinite(k.a.y) && std::isfinite(k.b.x) &&
                  std::isfinite(k.b.y) && std::isfinite(k.rect.left) &&
                  std::isfinite(k.rect.right) && std::isfinite(k.rect.top) &&
                  std::isfinite(k.rect.bottom));
      for (const PointF& q : k.polygon) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    }
    const bool blank = code == 205 || code == 208 || code == 212 || code == 215 || code == 216;
    EXPECT_EQ(c.calls.empty(), blank);
  }
  // No electrode in use: nothing at all.
  rec.ElectrodesInUse = 0;
  EXPECT_TRUE(Paint(201).calls.empty());
}

TEST_F(MUAPlotsTest, IntervalDotsFillTheirElectrodesCellsFromTheBottomLeft) {
  Plate(61);
  const RecordingCanvas c = Paint(201);
  const PanelCoords& p = Panel(1);
  ASSERT_EQ(p.GridKind, 5);
  // Electrode e fires every 1 / (e + 1) s from 0.25 s: its dots lie in its
  // cell, at the height of its interval against the cell's own maximum.
  for (int e : {0, 7, 8, 60}) {
    SCOPED_TRACE(e);
    const CellGeometry g = WellCell(p, 5, e);
    EXPECT_NEAR(g.left, p.LeftMargin + (e % 8) * p.PlotWidth / 8, 1e-3);
    EXPECT_NEAR(g.bottom, p.TopMargin + p.PlotHeight - (e / 8) * p.PlotHeight / 8, 1e-3);
    int inside = 0;
    for (const CanvasCall& d : c.Only(CallKind::FillEllipse)) {
      const float x = (d.rect.left + d.rect.right) / 2, y = (d.rect.top + d.rect.bottom) / 2;
      // A dot on the bottom edge belongs to the cell below (its maximum).
      if (x >= g.left && x < g.left + g.width && y < g.bottom - 0.5 &&
          y >= g.bottom - g.height - 0.5)
        ++inside;
    }
    // Every interval but the last of the 20 s.
    const int spikes = *MEASpikeCountRef(1, 0, e, 0);
    EXPECT_EQ(inside, spikes - 1);
  }
}

TEST_F(MUAPlotsTest, ZoomRectangleRowsSelectElectrodesAndYDragsScaleEveryCell) {
  Plate(8);
  view.ZoomYMin = 2.3f;
  view.ZoomYMax = 5.9f;
  const ChannelRange r = MUASelectedChannels(8, true);
  EXPECT_EQ(r.first, 2);
  EXPECT_EQ(r.last, 5);
  EXPECT_EQ(MUASelectedChannels(8, false).last, 7);
  const RecordingCanvas c = Paint(201, true);
  const PanelCoords& p = Panel(1);
  for (int e = 0; e < 8; ++e) {
    const CellGeometry g = WellCell(p, p.GridKind, e);
    for (const CanvasCall& d : c.Only(CallKind::FillEllipse)) {
      const float x = (d.rect.left + d.rect.right) / 2, y = (d.rect.top + d.rect.bottom) / 2;
      if (x < g.left || x >= g.left + g.width || y >= g.bottom - 0.5 ||
          y < g.bottom - g.height - 0.5)
        continue;
      EXPECT_EQ(d.state.fillColor, e >= 2 && e <= 5 ? 0xFF0000FFu : 0xFFC0C0C0u) << e;
    }
  }
  // The last cell's range stays in the record: 0 up to electrode 7's
  // constant interval of 0.125 s.
  const double top = Panel(1).YMax;
  EXPECT_NEAR(top, 0.125, 1e-6);
  EXPECT_EQ(p.Autoscale, 0);
  Panel(1).YZoom = 2;  // a Y drag
  Paint(201);
  EXPECT_NEAR(Panel(1).YMax, top / 2, 1e-6);
  Panel(1).Autoscale = 1;
  Paint(201);
  EXPECT_FLOAT_EQ(Panel(1).YZoom, 1);
  EXPECT_NEAR(Panel(1).YMax, top, 1e-6);
  // The density rows show the selected electrodes only.
  const RecordingCanvas rows = Paint(206, true);
  size_t green = 0;
  for (const CanvasCall& k : rows.calls) green += k.state.fillColor == 0xFF008000u ? 1 : 0;
  EXPECT_GT(green, 0u);
  EXPECT_EQ(Panel(1).YMin, 0);
  EXPECT_EQ(view.ZoomFirstSample, 0);
  EXPECT_EQ(view.ZoomLastSample, 1000);  // 20 s in 20 ms bins
}

// Periodic units (electrode e every 1 / (e + 1) s): each cell maps 0 .. its
// constant interval onto its whole height, so every dot of a cell is centred
// on the cell's top edge; no text is written inside a cell (the left
// column's and bottom row's labels lie outside the grid).
TEST_F(MUAPlotsTest, PeriodicUnitsLieOnTheirCellsTopEdge) {
  Plate(8);
  const RecordingCanvas c = Paint(201);
  const PanelCoords& p = Panel(1);
  const int columns = GridLayoutOf(p.GridKind).columns;
  ASSERT_GT(columns, 1);
  for (int e = 0; e < 8; ++e) {
    SCOPED_TRACE(e);
    const float top = MUASlot(MUAISI, e)[kMUAMaxCell];
    EXPECT_NEAR(top, 1.0 / (e + 1), 1e-4);
    const CellGeometry g = WellCell(p, p.GridKind, e);
    const double edge = g.bottom - g.height;
    int dots = 0;
    for (const CanvasCall& d : c.Only(CallKind::FillEllipse)) {
      const float x = (d.rect.left + d.rect.right) / 2, y = (d.rect.top + d.rect.bottom) / 2;
      // (the cell below's dots lie on this cell's bottom edge)
      if (x < g.left || x >= g.left + g.width || y > g.bottom - 3 || y < edge - 3) continue;
      ++dots;
      EXPECT_NEAR(y, edge, 1e-3);
    }
    EXPECT_GT(dots, 5);
    for (const CanvasCall& t : c.Only(CallKind::FillText)) {
      const float x = (t.rect.left + t.rect.right) / 2, y = (t.rect.top + t.rect.bottom) / 2;
      EXPECT_FALSE(x > g.left && x < g.left + g.width && y > edge && y < g.bottom) << t.text;
    }
  }
}

// Histogram and spectrum cells run from 0 to the cell's largest value with
// floors of 10 counts and 100 for the spectra: a count of 243 reaches the
// top of its cell, a count of 5 half of its 10, a spectrum peak of 50 half
// of its 100.
TEST_F(MUAPlotsTest, HistogramAndSpectrumCellsRunToTheirMaximumWithTheirFloors) {
  Plate(4);
  const int n = static_cast<int>(std::floor(cfg.MaxISIH * 1000.0 / cfg.BinISIH + 0.001));
  ASSERT_GT(n, 4);
  const float counts[4] = {243, 5, 40, 0};
  for (int e = 0; e < 4; ++e) {
    float* h = MUASlot(MUAISIHist, e);
    std::fill(h, h + n + 1, 0.0f);
    h[2] = counts[e];
    h[n] = counts[e];  // the largest count
  }
  for (int e = 0; e < 4; ++e) {
    std::fill(mua.MUASpectra[e], mua.MUASpectra[e] + 401, 0.0f);
    mua.MUASpectra[e][10] = 50.0f * static_cast<float>(e + 1);
    mua.MUASpectra[e][400] = 50.0f * static_cast<float>(e + 1);
  }
  const struct {
    int code;
    double tops[4];
  } cases[] = {{204, {243, 10, 40, 10}}, {207, {100, 100, 150, 200}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    Panel(1).Autoscale = 1;
    const RecordingCanvas c = Paint(k.code);
    const PanelCoords& p = Panel(1);
    EXPECT_DOUBLE_EQ(p.YMax, k.tops[3]);  // the last cell's range stays
    for (int e = 0; e < 4; ++e) {
      SCOPED_TRACE(e);
      const CellGeometry g = WellCell(p, p.GridKind, e);
      const double peak = k.code == 204 ? counts[e] : 50.0 * (e + 1);
      // The highest point the cell's filled curve reaches: the bars, quads
      // or lines in the item's colour that stand on the cell's bottom.
      const Argb colour = k.code == 204 ? 0xFF008080 : 0xFF800080;
      float highest = static_cast<float>(g.bottom);
      const auto take = [&](float x, float top, float base) {
        if (x >= g.left && x < g.left + g.width - 1 && std::fabs(base - g.bottom) < 1)
          highest = std::min(highest, top);
      };
      for (const CanvasCall& q : c.calls) {
        if (q.kind == CallKind::FillRect && q.state.fillColor == colour)
          take(q.rect.left, q.rect.top, q.rect.bottom);
        if (q.kind == CallKind::Line && q.state.strokeColor == colour)
          take(q.a.x, std::min(q.a.y, q.b.y), std::max(q.a.y, q.b.y));
        if (q.kind == CallKind::FillPolygon && q.state.fillColor == colour) {
          float top = q.polygon[0].y, base = top;
          for (const PointF& pt : q.polygon) {
            top = std::min(top, pt.y);
            base = std::max(base, pt.y);
          }
          take(q.polygon[0].x, top, base);
        }
      }
      EXPECT_NEAR(g.bottom - highest, g.height * peak / k.tops[e], 0.6);
    }
  }
}

// "Coherence" chosen while spectrum workers of an earlier window still run:
// they end and store first, so the spectra held afterwards (and the sums a
// sliding update starts from) are those of the window in view, not of the
// earlier one.
TEST_F(MUAPlotsTest, CoherenceChosenWhileEarlierSpectraRunHoldsTheWindowInView) {
  Plate(6);
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  ASSERT_TRUE(StartMUASpectraWorkers(2, MUASDFBinOfTime(0), MUASDFBinOfTime(20), 0, 0, false));
  view.ZoomFirstTime = 5;
  view.ZoomLastTime = 10;
  cfg.SelectedPbox = 1;
  FakeView v;
  ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, "m_sptcoherence"));
  WaitForWorkers();  // what still runs stores now
  SetGuiDispatcher(nullptr);
  for (int e = 0; e < 6; ++e) {
    EXPECT_EQ(mua.SumsOf[e].start, MUASDFBinOfTime(5)) << e;
    EXPECT_EQ(mua.SumsOf[e].end, MUASDFBinOfTime(10)) << e;
  }
}

TEST_F(MUAPlotsTest, SpectraPeakAtEachElectrodesRate) {
  Plate(4);
  const RecordingCanvas c = Paint(207);
  // Electrode e fires at e + 1 Hz; 400 frequencies up to 2 Hz: electrode 0
  // peaks at 1 Hz, the others above the range.
  const float* row = mua.MUASpectra[0];
  const int peak = static_cast<int>(std::max_element(row, row + 400) - row);
  EXPECT_NEAR(0.01 + peak * (mua.SpectrumMaxFreq - 0.01) / 400, 1.0, 0.05);
  EXPECT_GT(c.Count(CallKind::FillPolygon) + c.Count(CallKind::Line), 4u);
}

TEST_F(MUAPlotsTest, BurstSynchronyShrinksSquaresWithTheLatencySpread) {
  rec.PlateWells = 1;
  rec.ElectrodesInUse = 4;
  cfg.MaxIntraB = 0.5f;
  mua.MUABurstLatency[1][0] = 0.25f;  // column 1, row 0
  mua.MUABurstLatencySD[1][0] = 0;
  mua.MUABurstLatency[2][0] = -0.5f;
  mua.MUABurstLatencySD[2][0] = 1.0f;  // 2 x MaxIntraB: no square
  const RecordingCanvas c = Paint(220);
  const PanelCoords& p = Panel(1);
  auto cellRect = [&](const RecordingCanvas& rc, int j, int i) {
    for (const CanvasCall& k : rc.Only(CallKind::FillRect))
      if (std::fabs((k.rect.left + k.rect.right) / 2 - (XPx(p, j + 0.5) + 0.25f)) < 1e-3 &&
          std::fabs((k.rect.top + k.rect.bottom) / 2 - (YPx(p, i + 0.5) - 0.25f)) < 1e-3)
        return k;
    return CanvasCall{};
  };
  const CanvasCall full = cellRect(c, 1, 0);
  EXPECT_NEAR(full.rect.Width(), p.XScale + 0.5, 1e-3);
  EXPECT_EQ(full.state.fillColor, ScaleIntensity(0.25f, 1.0f));
  const CanvasCall none = cellRect(c, 2, 0);
  EXPECT_NEAR(none.rect.Width(), 0.5, 1e-3);
  EXPECT_NEAR(none.rect.Height(), 0.5, 1e-3);
  EXPECT_EQ(cellRect(c, 0, 0).state.fillColor, 0xFFC0C0C0u);  // the diagonal
  // Row 1: zero latencies left of the diagonal and right of it are runs.
  size_t black = 0;
  for (const CanvasCall& k : c.Only(CallKind::FillRect))
    black += k.state.fillColor == 0xFF000000u ? 1 : 0;
  EXPECT_EQ(black, 1u + 1 + 2 + 2 + 1);  // the square, row 0's last cell, rows 1..3
}

TEST_F(MUAPlotsTest, CorrelationPairsAreRingedOnBothCells) {
  rec.PlateWells = 1;
  rec.ElectrodesInUse = 4;
  for (int e = 0; e < 4; ++e) mua.MUASDFCorr[e][e] = 1;
  mua.MUACorrPairs[0] = 1;
  mua.MUACorrPairs[1] = 3;
  mua.MUACorrPairs[2] = -1;  // no negative pair
  const RecordingCanvas c = Paint(219);
  const PanelCoords& p = Panel(1);
  const auto rings = c.Only(CallKind::DrawEllipse);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[0].state.strokeColor, 0xFFFFFF00u);
  EXPECT_NEAR((rings[0].rect.left + rings[0].rect.right) / 2, XPx(p, 1.5), 1e-3);
  EXPECT_NEAR((rings[0].rect.top + rings[0].rect.bottom) / 2, YPx(p, 3.5), 1e-3);
  EXPECT_NEAR(rings[1].rect.Width(), 0.6 * p.XScale, 1e-3);
  EXPECT_NEAR((rings[1].rect.left + rings[1].rect.right) / 2, XPx(p, 3.5), 1e-3);
}

TEST_F(MUAPlotsTest, DensityRowsGetAxesOnEvenElectrodesOnlyWhenMany) {
  Plate(32);
  auto labelled = [](const RecordingCanvas& c) {
    std::vector<std::string> rows;
    for (const CanvasCall& k : c.Only(CallKind::FillText))
      if (!k.text.empty() && k.text[0] == 'e') rows.push_back(k.text);
    return rows;
  };
  view.ZoomYMin = 0;
  view.ZoomYMax = 30.5f;  // rows 0 .. floor(30.5 - 0.7) = 29
  std::vector<std::string> even;
  // Each row is labelled with its electrode, counted from 0.
  for (int e = 0; e < 30; e += 2) even.push_back("e" + std::to_string(e));
  EXPECT_EQ(labelled(Paint(206, true)), even);
  // Five rows: every row has its axis and its tick labels.
  view.ZoomYMin = 10;
  view.ZoomYMax = 15.5f;
  const RecordingCanvas five = Paint(217, true);
  EXPECT_EQ(labelled(five), (std::vector<std::string>{"e10", "e11", "e12", "e13", "e14"}));
  size_t ticks = 0;
  for (const CanvasCall& k : five.Only(CallKind::FillText)) ticks += k.text == "10" ? 1 : 0;
  EXPECT_EQ(ticks, 5u);
}

TEST_F(MUAPlotsTest, BoxesThreeAndFourKeepTheSingleTrainPainter) {
  Plate(4);
  for (int box = 1; box <= 4; ++box) SetPlotCode(3, box, 201);
  for (int box = 1; box <= 4; ++box) {
    Panel(box).GridKind = 0;
    RecordingCanvas c(300, 200);
    ASSERT_TRUE(PaintPlotBox(c, box, 300, 200));
    EXPECT_EQ(Panel(box).GridKind, box <= 2 ? 12 : 0) << box;
  }
}

// The ISI histogram of a cell draws its last bin: counts in bin n - 1 alone
// give a bar from x = n - 1 to n of the cell, as high as the cell.
// An electrode of n spikes has n - 1 intervals; the entries past them hold
// the values of a plate opened before with longer trains, and the interval
// dots and the return-map pairs end at the electrode's last interval: n - 1
// dots and n - 2 pairs.
TEST_F(MUAPlotsTest, IntervalCellsEndAtTheElectrodesLastInterval) {
  Plate(4, {}, 40);
  Plate(4);
  size_t intervals = 0, pairs = 0;
  for (int e = 0; e < 4; ++e) {
    const int32_t n = *MEASpikeCountRef(1, 0, e, 0);
    ASSERT_GT(n, 2);
    ASSERT_NE(MUASlot(MUAISI, e)[n - 1], 0.0f) << "no interval of the plate before";
    intervals += static_cast<size_t>(n - 1);
    pairs += static_cast<size_t>(n - 2);
  }
  Panel(1).Autoscale = 1;
  EXPECT_EQ(Paint(kPlotISI).Count(CallKind::FillEllipse), intervals);
  Panel(1).Autoscale = 1;
  EXPECT_EQ(Paint(kPlotReturnMap).Count(CallKind::FillEllipse), pairs);
}

TEST_F(MUAPlotsTest, HistogramCellsDrawTheirLastBin) {
  Plate(4);
  const int n = static_cast<int>(std::floor(cfg.MaxISIH * 1000.0 / cfg.BinISIH + 0.001));
  ASSERT_GT(n, 4);
  for (int e = 0; e < 4; ++e) {
    float* h = MUASlot(MUAISIHist, e);
    std::fill(h, h + n + 1, 0.0f);
    h[n - 1] = h[n] = 20.0f + e;
  }
  Panel(1).Autoscale = 1;
  const RecordingCanvas c = Paint(kPlotISIHist);
  const PanelCoords& p = Panel(1);
  for (int e = 0; e < 4; ++e) {
    SCOPED_TRACE(e);
    const CellGeometry g = WellCell(p, p.GridKind, e);
    const double x0 = g.left + g.width * (n - 1) / n;
    bool bar = false;
    for (const CanvasCall& q : c.Only(CallKind::FillRect))
      bar = bar || (q.state.fillColor == 0xFF008080u && std::fabs(q.rect.left - x0) < 1 &&
                    q.rect.top < g.bottom - g.height / 2);
    EXPECT_TRUE(bar) << "no bar over the last bin";
  }
}

}  // namespace
}  // namespace ovn::plotstest
