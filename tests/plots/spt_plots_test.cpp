// The spike-train plot items over trains with known features, analysed by
// the spike-train chain: a train whose intervals alternate between 50 and
// 150 ms, a train of designed bursts, a train whose rate is modulated by a
// 0.5 Hz sine, and the empty and one-spike trains.
#include "plots/spt_plots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "analysis/mea/mea_detect.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_histograms.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_store.h"
#include "plots/plot_menus.h"
#include "plots/plot_tasks.h"
#include "support/iv_plot_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::plotstest {
namespace {

// Alternating intervals of 50 and 150 ms from t = 0.1 s: 200 spikes.
std::vector<float> AlternatingTrain() {
  std::vector<float> t;
  double x = 0.1;
  for (int i = 0; i < 200; ++i) {
    t.push_back(static_cast<float>(x));
    x += i % 2 == 0 ? 0.05 : 0.15;
  }
  return t;
}

// Rate 20 (1 + 0.9 sin(2 pi 0.5 t)) spikes/s over 60 s: a spike where the
// integral of the rate passes a whole number.
std::vector<float> SineModulatedTrain() {
  std::vector<float> t;
  double integral = 0, next = 1;
  const double dt = 1e-4;
  for (double x = 0; x < 60; x += dt) {
    integral += 20 * (1 + 0.9 * std::sin(2 * M_PI * 0.5 * x)) * dt;
    if (integral >= next) {
      t.push_back(static_cast<float>(x));
      next += 1;
    }
  }
  return t;
}

class SpTPlotsTest : public SpTPlotsFixture {
 protected:
  void SetUp() override {
    SpTPlotsFixture::SetUp();
    cfg.MultiUnitMode = 0;
  }
  // Puts the train in the spike store and runs the whole analysis.
  static void Analyse(const std::vector<float>& t, double duration) {
    ev.SpikeCount = static_cast<int32_t>(t.size());
    std::copy(t.begin(), t.end(), ev.SpikeTimes);
    rec.RecordingDuration = static_cast<float>(duration);
    rec.TraceHasSamples = 0;
    cfg.SpectrogramDone = 0;
    for (int box = 1; box <= 4; ++box) SetPlotCode(3, box, PlotTaskOf(3).startCodes[box - 1]);
    RunSpTAnalysisHeadless(0);
    for (int box = 1; box <= 4; ++box) Panel(box).Autoscale = 1;
  }
  // Bursts of three spikes 10 ms apart from each of `starts` (s), found by
  // the interval method with 50 ms, over 12 s with 9.5 .. 10.5 s ignored;
  // gives the spike times.
  static std::vector<float> AnalyseBurstsAroundASection(std::initializer_list<float> starts) {
    std::vector<float> t;
    for (float b : starts)
      for (int k = 0; k < 3; ++k) t.push_back(b + 0.01f * static_cast<float>(k));
    cfg.BAlgorithm = 1;
    cfg.MaxIntraB = 0.05f;
    view.IgnoredCount = 1;
    view.IgnoredTimeSections[1] = {9.5f, 10.5f};
    Analyse(t, 12);
    return t;
  }
  // Shows the code in box 1 with the plot data of the zoom window.
  static RecordingCanvas Paint(int code, PlotBoxView* v = nullptr) {
    SetPlotCode(3, 1, static_cast<int16_t>(code));
    CalcSpTPlotData(0x2, cfg.ISIHistParzen != 0);
    RecordingCanvas c(300, 200);
    DrawSpTPlot(c, kBox, 1, v);
    return c;
  }
  static bool Finite(const RecordingCanvas& c) {
    for (const CanvasCall& k : c.calls) {
      if (!std::isfinite(k.a.x) || !std::isfinite(k.a.y) || !std::isfinite(k.b.x) ||
          !std::isfinite(k.b.y) || !std::isfinite(k.rect.left) || !std::isfinite(k.rect.top) ||
          !std::isfinite(k.rect.right) || !std::isfinite(k.rect.bottom))
        return false;
      for (const PointF& q : k.polygon)
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
    }
    return true;
  }
};

TEST_F(SpTPlotsTest, EveryCodePaintsFiniteShapesForFullEmptyAndOneSpikeTrains) {
  const testing::BurstyTrain bursty = testing::MakeBurstyTrain(12, 7);
  const std::vector<std::vector<float>> trains = {bursty.times, {}, {1.5f}};
  for (size_t k = 0; k < trains.size(); ++k) {
    Analyse(trains[k], bursty.duration);
    for (int code = 201; code <= 223; ++code) {
      SCOPED_TRACE(::testing::Message() << "train " << k << " code " << code);
      Panel(1).Autoscale = 1;
      const RecordingCanvas c = Paint(code);
      EXPECT_TRUE(Finite(c));
      const bool blank = code == 205 || code == 212 || (code >= 219 && code <= 221);
      if (blank) {
        EXPECT_TRUE(c.calls.empty());
      } else {
        EXPECT_GT(c.Count(CallKind::Line), 4u);  // at least the axes
        EXPECT_GT(Panel(1).YMax, Panel(1).YMin);
      }
      // No dots, no circles: no spike, or one spike without an interval
      // (also no pair on the return map).
      if (k > 0) {
        EXPECT_EQ(c.Count(CallKind::FillEllipse), 0u);
      }
    }
  }
}

// A settings file may hold anything: a bin of 0 ms, a kernel of 0 s, a word
// of 40 bits. The painter reads them within their limits as the analyses
// do, so nothing divides by zero or runs without end.
TEST_F(SpTPlotsTest, SettingsOutsideTheirLimitsPaintFiniteShapes) {
  Analyse(AlternatingTrain(), 21);
  cfg.SDFDt = 0;
  cfg.SDFWidth = 0;
  cfg.BinISIH = 0;
  cfg.MaxISIH = -1;
  cfg.SymbolSize = 40;
  cfg.SpectrogramDone = 0;
  for (int code = 201; code <= 223; ++code) {
    SCOPED_TRACE(code);
    Panel(1).Autoscale = 1;
    SetPlotCode(3, 1, static_cast<int16_t>(code));
    RecordingCanvas c(300, 200);
    DrawSpTPlot(c, kBox, 1);
    EXPECT_TRUE(Finite(c));
    EXPECT_TRUE(std::isfinite(Panel(1).XMax) && std::isfinite(Panel(1).YMax));
  }
  EXPECT_EQ(SpTSymbolCells(), 512);
}

// The symbol histogram draws its last word: a count of word m - 1 alone is a
// bar from x = m - 1 to m that reaches the top of the plot area.
TEST_F(SpTPlotsTest, SymbolHistogramDrawsItsLastWord) {
  Analyse(AlternatingTrain(), 21);
  const int m = SpTSymbolCells();
  ASSERT_GT(m, 2);
  std::fill(ev.SymbolHist, ev.SymbolHist + m + 1, 0.0f);
  ev.SymbolHist[m - 1] = ev.SymbolHist[m] = 25;
  SetPlotCode(3, 1, kPlotSymbolHist);
  RecordingCanvas c(300, 200);
  DrawSpTPlot(c, kBox, 1);
  const PanelCoords& p = Panel(1);
  ASSERT_DOUBLE_EQ(p.XMax, m);
  bool bar = false;
  for (const CanvasCall& q : c.Only(CallKind::FillPolygon)) {
    if (q.state.fillColor != 0xFFFA8072u) continue;
    float left = q.polygon[0].x, top = q.polygon[0].y;
    for (const PointF& pt : q.polygon) {
      left = std::min(left, pt.x);
      top = std::min(top, pt.y);
    }
    bar = bar || (std::fabs(left - XPx(p, m - 1)) < 1e-3 && std::fabs(top - p.TopMargin) < 1e-3);
  }
  EXPECT_TRUE(bar) << "no bar over the last word";
}

TEST_F(SpTPlotsTest, IntervalHistogramShowsTheTwoKnownIntervalsAtTheirBins) {
  Analyse(AlternatingTrain(), 21);
  const RecordingCanvas c = Paint(204);
  const PanelCoords& p = Panel(1);
  EXPECT_EQ(SpTISIHistCells(), 100);  // 1 s in 10 ms bins
  EXPECT_DOUBLE_EQ(p.XMax, 100);
  // 100 intervals of 50 ms and 99 of 150 ms: the plain bars are bins 5 and
  // 15, the tallest 100 high at the top of the plot.
  std::vector<std::pair<int, float>> bars;
  const float yb = p.TopMargin + p.PlotHeight;
  for (const CanvasCall& k : c.Only(CallKind::FillPolygon))
    if (k.state.fillColor == 0xFF008080u && k.polygon[1].y < yb) {
      const int bin =
          static_cast<int>(std::lround((k.polygon[0].x - p.LeftMargin) / (254.0 / 100)));
      bars.push_back({bin, yb - k.polygon[1].y});
    }
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].first, 5);
  EXPECT_NEAR(bars[0].second, 171, 1e-3);
  EXPECT_EQ(bars[1].first, 15);
  EXPECT_NEAR(bars[1].second, 171.0 * 99 / 100, 1e-3);
  // The cumulative curve reaches the top of the plot (199 intervals) after bin 15.
  float top = 1e9;
  for (const CanvasCall& l : c.Only(CallKind::Line))
    if (l.state.strokeColor == 0xFF2F4F4Fu) top = std::min({top, l.a.y, l.b.y});
  EXPECT_NEAR(top, p.TopMargin, 1e-3);
  // An interval in the last cell (995 ms: cell 99 of 100) has its bar.
  Analyse({1.0f, 1.995f, 3.0f}, 4);
  int last = 0;
  for (const CanvasCall& k : Paint(204).Only(CallKind::FillPolygon))
    if (k.state.fillColor == 0xFF008080u && k.polygon[1].y < yb &&
        std::fabs(k.polygon[0].x - XPx(Panel(1), 99)) < 1e-3)
      ++last;
  EXPECT_EQ(last, 1);
  // Parzen smoothing: 2.5 times as many cells.
  cfg.ISIHistParzen = 1;
  EXPECT_EQ(SpTISIHistCells(), 250);
  Paint(204);
  EXPECT_DOUBLE_EQ(Panel(1).XMax, 250);
  cfg.ISIHistParzen = 0;
}

// "ISI return map density" chosen with "Parzen" ticked holds the smoothed
// joint histogram the painter reads with 250 cells a side, and without it
// the plain one of 100 cells: the pairs of 50 and 150 ms peak next to
// cells (12.5, 37.5) of 4 ms (either way round), or fill cells (5, 15) and
// (15, 5) of 10 ms
// with 99 pairs each; cell [n][n] holds the largest cell.
TEST_F(SpTPlotsTest, ChosenReturnMapDensityIsWhatThePainterDraws) {
  Analyse(AlternatingTrain(), 21);
  const PlotMenuItem* item = FindPlotMenuItem(PlotMenu::SpT, "m_sptisi2dhist");
  ASSERT_NE(item, nullptr);
  cfg.CurrentTask = 3;
  cfg.SelectedPbox = 1;
  SetPlotCode(3, 1, 201);
  for (const uint8_t parzen : {1, 0}) {
    SCOPED_TRACE(static_cast<int>(parzen));
    cfg.ISIHistParzen = parzen;
    const int n = SpTISIHistCells();
    ASSERT_EQ(n, parzen ? 250 : 100);
    float* h = JointISIHistCells();
    std::fill(h, h + int64_t{kJointRowLength} * (n + 1), 0.0f);
    // The box is repainted once its data are there.
    struct View : FakeView {
      const float* cell = nullptr;
      float painted = -1;
      void RepaintPlotBox(int box) override {
        FakeView::RepaintPlotBox(box);
        painted = *cell;
      }
    } v;
    v.cell = h + int64_t{n} * kJointRowLength + n;
    ChoosePlotItem(v, PlotMenu::SpT, *item);
    EXPECT_EQ(PlotCodeOf(3, 1), kPlotReturnMapDensity);
    EXPECT_EQ(v.repainted, std::vector<int>{1});
    EXPECT_GT(v.painted, 0);
    float top = 0;
    int row = -1, col = -1;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        if (h[int64_t{r} * kJointRowLength + c] > top) {
          top = h[int64_t{r} * kJointRowLength + c];
          row = r;
          col = c;
        }
    EXPECT_EQ(h[int64_t{n} * kJointRowLength + n], top);
    const double a = parzen ? 12.5 : 5, b = parzen ? 37.5 : 15, d = parzen ? 0.5 : 0;
    const auto near = [&](int x, double want) { return std::fabs(x - want) <= d; };
    EXPECT_TRUE((near(row, a) && near(col, b)) || (near(row, b) && near(col, a)))
        << row << " " << col;
    if (!parzen) {
      EXPECT_EQ(h[int64_t{5} * kJointRowLength + 15], 99);
      EXPECT_EQ(h[int64_t{15} * kJointRowLength + 5], 99);
    }
  }
  cfg.ISIHistParzen = 0;
}

// A symbol histogram chosen for a single train is that train's: the
// stores may still hold another train's histograms from when a box showed
// them last (here a train of one 100-ms interval word), and nothing else
// computes them before the box is painted.
TEST_F(SpTPlotsTest, ChosenSymbolHistogramsAreOfTheTrainInView) {
  cfg.CurrentTask = 3;
  cfg.SelectedPbox = 2;
  const int m = SpTSymbolCells();
  auto copy = [&](const float* h, int64_t count) { return std::vector<float>(h, h + count); };
  const int64_t joint = int64_t{kJointRowLength} * (m + 1);
  // What this train's histograms are, computed for its zoom window.
  Analyse(AlternatingTrain(), 21);
  CalcSymbolHist(view.ZoomFirstItem, view.ZoomLastItem);
  CalcJointSymbolHist(view.ZoomFirstItem, view.ZoomLastItem);
  const std::vector<float> symbols = copy(ev.SymbolHist, m + 1);
  const std::vector<float> pairs = copy(JointSymbolHistCells(), joint);
  // Another train's histograms left in the stores.
  Analyse(SineModulatedTrain(), 60);
  CalcSymbolHist(view.ZoomFirstItem, view.ZoomLastItem);
  CalcJointSymbolHist(view.ZoomFirstItem, view.ZoomLastItem);
  ASSERT_NE(copy(ev.SymbolHist, m + 1), symbols);
  SetPlotCode(3, 2, 201);
  Analyse(AlternatingTrain(), 21);
  for (const char* name : {"m_sptisisymhist", "m_sptjointsymbol"}) {
    FakeView v;
    ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, name));
  }
  EXPECT_EQ(copy(ev.SymbolHist, m + 1), symbols);
  EXPECT_EQ(copy(JointSymbolHistCells(), joint), pairs);
}

TEST_F(SpTPlotsTest, ReturnMapDotsSitAtTheAlternatingIntervalPairs) {
  Analyse(AlternatingTrain(), 21);
  const RecordingCanvas c = Paint(203);
  const PanelCoords& p = Panel(1);
  EXPECT_NEAR(p.YMax, 0.15, 1e-5);
  EXPECT_DOUBLE_EQ(p.XMax, p.YMax);
  // The 199 intervals of spikes 0..199 make 198 pairs, alternating; no pair
  // reaches past the last interval.
  const auto dots = c.Only(CallKind::FillEllipse);
  ASSERT_EQ(dots.size(), 198u);
  int a = 0, b = 0;
  for (const CanvasCall& d : dots) {
    const float x = (d.rect.left + d.rect.right) / 2, y = (d.rect.top + d.rect.bottom) / 2;
    if (std::fabs(x - XPx(p, 0.05)) < 0.5 && std::fabs(y - YPx(p, 0.15)) < 0.5) ++a;
    if (std::fabs(x - XPx(p, 0.15)) < 0.5 && std::fabs(y - YPx(p, 0.05)) < 0.5) ++b;
    EXPECT_EQ(d.state.fillColor, 0xFF0000FFu);
  }
  EXPECT_EQ(a, 99);
  EXPECT_EQ(b, 99);
}

TEST_F(SpTPlotsTest, IntervalDotsStandAtTheirSpikesWithTheDensityDiameter) {
  Analyse(AlternatingTrain(), 21);
  const RecordingCanvas c = Paint(201);
  const PanelCoords& p = Panel(1);
  const auto dots = c.Only(CallKind::FillEllipse);
  ASSERT_EQ(dots.size(), 199u);  // the last spike has no interval (0 is skipped)
  for (int i : {0, 1, 100, 198}) {
    const RectF& r = dots[i].rect;
    EXPECT_NEAR((r.left + r.right) / 2, XPx(p, ev.SpikeTimes[i]), 1e-3);
    EXPECT_NEAR((r.top + r.bottom) / 2, YPx(p, i % 2 == 0 ? 0.05 : 0.15), 0.01);
    EXPECT_FLOAT_EQ(r.Width(), 3.5f);  // 200 spikes on 254 px
  }
  const struct {
    int count;
    float d;
  } sizes[] = {{100, 4.0f}, {127, 3.5f}, {254, 3.0f}, {508, 2.5f}, {1016, 2.0f}};
  for (const auto& s : sizes) EXPECT_FLOAT_EQ(SpTSymbolSize(s.count, 254), s.d) << s.count;
}

TEST_F(SpTPlotsTest, SpectrumPeaksAtTheModulationFrequency) {
  Analyse(SineModulatedTrain(), 60);
  const RecordingCanvas c = Paint(207);
  const PanelCoords& p = Panel(1);
  // Frequency i at 0.01 + i x 2 / 1024 Hz: 0.5 Hz is cell 250.9.
  float top = 1e9, at = 0;
  for (const CanvasCall& k : c.Only(CallKind::FillPolygon))
    if (k.polygon[1].y < top) {
      top = k.polygon[1].y;
      at = k.polygon[0].x;
    }
  const double cell = (at - p.LeftMargin) / p.XScale;
  EXPECT_NEAR(cell, 250.9, 3);
  EXPECT_DOUBLE_EQ(p.YMax, std::max(spt.SDFSpectrumMax, 100.0f));
  EXPECT_NEAR(top, YPx(p, spt.SDFSpectrumMax), 1e-3);
}

TEST_F(SpTPlotsTest, SpectrogramColoursFollowTheThreeRamps) {
  const struct {
    float v;
    Argb colour;
  } cases[] = {{0, 0xFF000000},       {30, 0xFF0023AA},  {60, 0xFF33F8AA},  {90, 0xFF993100},
               {104.88f, 0xFF010000}, {105, 0xFFFF0000}, {1000, 0xFFFF0000}};
  for (const auto& k : cases) EXPECT_EQ(SpectrogramColor(99.9f, k.v), k.colour) << k.v;
  EXPECT_EQ(SpectrogramColor(0, 5), 0xFF000000u);  // no spectrogram yet
}

TEST_F(SpTPlotsTest, SpectrogramIsComputedOnceUnderTheHourglass) {
  Analyse(SineModulatedTrain(), 60);
  FakeView v;
  const RecordingCanvas c = Paint(208, &v);
  EXPECT_EQ(cfg.SpectrogramDone, 1);
  EXPECT_EQ(v.cursors, (std::vector<PlotCursor>{PlotCursor::HourGlass, PlotCursor::Default}));
  // Window 2 s = 100 bins, hop 14, 3,000 bins: columns 42 .. 2,944 in 14-bin
  // steps; every cell below 2.01 Hz.
  const auto cells = c.Only(CallKind::FillRect);
  ASSERT_FALSE(cells.empty());
  const PanelCoords& p = Panel(1);
  EXPECT_NEAR(cells[0].rect.left, std::floor(XPx(p, 42)), 1e-3);
  int columns = 0;
  for (const CanvasCall& k : cells)
    if (k.rect.bottom == cells[0].rect.bottom) ++columns;
  EXPECT_EQ(columns, (2944 - 42) / 14 + 1);
  for (const CanvasCall& k : cells) EXPECT_GE(k.rect.bottom, p.TopMargin - 1);
  Paint(208, &v);
  EXPECT_EQ(v.cursors.size(), 2u);  // no second computation
  RunSpTAnalysisHeadless(0);        // a new analysis: computed again
  EXPECT_EQ(cfg.SpectrogramDone, 0);
  Paint(208, &v);
  EXPECT_EQ(v.cursors.size(), 4u);
}

TEST_F(SpTPlotsTest, ColourMapOfTheDensityIsDrawnAsTheDensity) {
  Analyse(SineModulatedTrain(), 60);
  view.ZoomFirstTime = 10;
  view.ZoomLastTime = 30;
  const RecordingCanvas a = Paint(206);
  Panel(1).Autoscale = 1;
  const RecordingCanvas b = Paint(217);
  ASSERT_EQ(a.calls.size(), b.calls.size());
  for (size_t k = 0; k < a.calls.size(); ++k) {
    EXPECT_EQ(a.calls[k].polygon, b.calls[k].polygon);
    EXPECT_EQ(a.calls[k].a, b.calls[k].a);
    EXPECT_EQ(a.calls[k].b, b.calls[k].b);
  }
  EXPECT_DOUBLE_EQ(Panel(1).XMin, 500);  // SDF bins of 20 ms
  EXPECT_DOUBLE_EQ(Panel(1).XMax, 1500);
}

TEST_F(SpTPlotsTest, BurstCirclesLeaveOutTheLastBurstOnlyForTheCyclePeriod) {
  const testing::BurstyTrain bursty = testing::MakeBurstyTrain(12, 3);
  Analyse(bursty.times, bursty.duration);
  const int bursts = spt.BurstCount;
  ASSERT_GE(bursts, 3);
  ASSERT_EQ(view.ZoomLastBurst, bursts - 1);
  EXPECT_EQ(Paint(209).Count(CallKind::FillEllipse), static_cast<size_t>(bursts - 1));
  for (int code : {210, 211, 213, 214}) {
    Panel(1).Autoscale = 1;
    const RecordingCanvas c = Paint(code);
    EXPECT_EQ(c.Count(CallKind::FillEllipse), static_cast<size_t>(bursts)) << code;
    const RectF r = c.Only(CallKind::FillEllipse)[0].rect;
    EXPECT_NEAR((r.left + r.right) / 2, XPx(Panel(1), ev.SpikeTimes[ev.BurstFirstSpike[0]]), 1e-3);
  }
}

// Bursts of three spikes at 0, 1, 4, 9 and 11 s with the stretch 9.5 ..
// 10.5 s ignored: the cycle of the burst at 9 s reaches across the section
// and is stored as 0 (none); the cycle plot shows the three others only,
// no point on its 0 line.
TEST_F(SpTPlotsTest, BurstCycleAcrossAnIgnoredSectionIsNotDrawn) {
  const std::vector<float> t = AnalyseBurstsAroundASection({0.0f, 1.0f, 4.0f, 9.0f, 11.0f});
  ASSERT_EQ(spt.BurstCount, 5);
  ASSERT_EQ(ev.BurstCycle[3], 0.0f);
  const RecordingCanvas c = Paint(209);
  const PanelCoords& p = Panel(1);
  const auto dots = c.Only(CallKind::FillEllipse);
  ASSERT_EQ(dots.size(), 3u);
  for (size_t k = 0; k < dots.size(); ++k) {
    const RectF& r = dots[k].rect;
    EXPECT_NEAR((r.left + r.right) / 2, XPx(p, t[3 * k]), 1e-3) << k;
    EXPECT_LT((r.top + r.bottom) / 2, YPx(p, 0) - 1) << k;
  }
  view.IgnoredCount = 0;
}

// Intervals of 0.1 + 0.01 k + 0.001 k^2 s (k = 0..29), so that every
// difference of neighbouring intervals is 0.011 + 0.002 k s > 0, with a
// section inside the interval k = 15: that interval and the two differences
// that read it are 0 (none). The differences scale from the smallest
// measured one, 0.011 s, to the largest, 0.067 s, as the zoom window's
// statistics give them, not from the 0 of the differences that are none.
TEST_F(SpTPlotsTest, ISIDifferencesScaleToTheMeasuredDifferencesWithASectionIgnored) {
  std::vector<float> t{0.5f};
  for (int k = 0; k < 30; ++k) t.push_back(t.back() + (0.1f + 0.01f * k + 0.001f * k * k));
  view.IgnoredCount = 1;
  view.IgnoredTimeSections[1] = {t[15] + 0.01f, t[16] - 0.01f};
  Analyse(t, 17);
  ASSERT_EQ(ev.SpikeCount, 31);
  ASSERT_EQ(ev.ISISeries[15], 0.0f);
  ASSERT_EQ(ev.ISIDiffs[14], 0.0f);
  ASSERT_EQ(ev.ISIDiffs[15], 0.0f);
  const RecordingCanvas c = Paint(202);
  const PanelCoords& p = Panel(1);
  EXPECT_NEAR(p.YFrom, 0.011, 1e-5);
  EXPECT_NEAR(p.YTo, 0.067, 1e-5);
  // Each of the 27 measured differences has its dot inside the box.
  const auto dots = c.Only(CallKind::FillEllipse);
  EXPECT_EQ(dots.size(), 27u);
  view.IgnoredCount = 0;
}

// Two bursts, at 0 and 11 s, with 9.5 .. 10.5 s ignored: the only cycle of
// the window reaches across the section and is none. The statistics count
// no cycle there and keep their starting maximum, -1,000,000; the cycle
// plot scales to 0 (a range widened to 0..1) instead of drawing an axis
// from 0 down to -1,000,000.
TEST_F(SpTPlotsTest, BurstCyclesWithNoneMeasuredScaleToZero) {
  AnalyseBurstsAroundASection({0.0f, 11.0f});
  ASSERT_EQ(spt.BurstCount, 2);
  ASSERT_EQ(ev.BurstCycle[0], 0.0f);
  const RecordingCanvas c = Paint(209);
  const PanelCoords& p = Panel(1);
  // 0..0, which the range widens to 0..1.
  EXPECT_EQ(p.YFrom, 0.0);
  EXPECT_EQ(p.YTo, 1.0);
  EXPECT_EQ(p.YMin, 0.0);
  EXPECT_EQ(p.YMax, 1.0);
  EXPECT_TRUE(c.Only(CallKind::FillEllipse).empty());
  view.IgnoredCount = 0;
}

// Spikes every 0.1 s with 4.5 .. 5.5 s ignored: the interval across the
// section is stored as 0 (none), and the return map draws no dot on either
// axis for the two pairs that hold it; every other pair has its dot.
TEST_F(SpTPlotsTest, ReturnMapLeavesOutTheIntervalAcrossAnIgnoredSection) {
  std::vector<float> t;
  for (int k = 0; k < 100; ++k) {
    const float x = 0.05f + 0.1f * static_cast<float>(k);
    if (x < 4.5f || x > 5.5f) t.push_back(x);
  }
  view.IgnoredCount = 1;
  view.IgnoredTimeSections[1] = {4.5f, 5.5f};
  Analyse(t, 10);
  const int n = ev.SpikeCount;
  ASSERT_EQ(n, 90);
  ASSERT_EQ(std::count(ev.ISISeries, ev.ISISeries + n - 1, 0.0f), 1);
  const RecordingCanvas c = Paint(203);
  const PanelCoords& p = Panel(1);
  const auto dots = c.Only(CallKind::FillEllipse);
  EXPECT_EQ(dots.size(), static_cast<size_t>(n - 2 - 2));
  for (const CanvasCall& d : dots) {
    EXPECT_GT(std::fabs((d.rect.left + d.rect.right) / 2 - XPx(p, 0)), 1);
    EXPECT_GT(std::fabs((d.rect.top + d.rect.bottom) / 2 - YPx(p, 0)), 1);
  }
  view.IgnoredCount = 0;
}

// A train of n spikes has n - 1 intervals and n - 2 differences: after a
// longer train the entries past them still hold that train's values, and
// the interval, difference and return-map plots draw none of them (one dot
// per interval, difference and pair of the shorter train).
TEST_F(SpTPlotsTest, IntervalPlotsEndAtTheTrainsLastInterval) {
  Analyse(SineModulatedTrain(), 60);
  const std::vector<float> shorter = AlternatingTrain();
  Analyse(shorter, 21);
  const int n = ev.SpikeCount;
  ASSERT_EQ(n, 200);
  ASSERT_EQ(view.ZoomLastItem, n - 1);
  ASSERT_GT(ev.ISISeries[n - 1], 0);  // the longer train's interval
  ASSERT_NE(ev.ISIDiffs[n - 2], 0);
  const struct {
    int code;
    size_t dots;
  } items[] = {{kPlotISI, 199u}, {kPlotISIDeviation, 198u}, {kPlotReturnMap, 198u}};
  for (const auto& it : items) {
    SCOPED_TRACE(it.code);
    Panel(1).Autoscale = 1;
    const RecordingCanvas c = Paint(it.code);
    EXPECT_EQ(c.Count(CallKind::FillEllipse), it.dots);
  }
}

TEST_F(SpTPlotsTest, BurstWaveformLiesOnTheAxisWithFewerThanTwoBursts) {
  Analyse(testing::PeriodicTrain(1, 10, 0.5), 10);  // 1 s intervals: no burst
  ASSERT_EQ(spt.BurstCount, 0);
  const RecordingCanvas c = Paint(215);
  const PanelCoords& p = Panel(1);
  const float step = static_cast<float>(0.02 * p.XScale);  // one 20 ms bin
  int black = 0, silver = 0;
  for (const CanvasCall& l : c.Only(CallKind::Line)) {
    if (std::fabs(l.b.x - l.a.x - step) > 1e-3 || l.a.y != YPx(p, 0) || l.b.y != YPx(p, 0))
      continue;
    black += l.state.strokeColor == 0xFF000000u;
    silver += l.state.strokeColor == 0xFFC0C0C0u;
  }
  EXPECT_EQ(black, 500 - 1);  // ten kernel widths of 1 s in 20 ms bins
  EXPECT_EQ(silver, 500 - 1);
}

TEST_F(SpTPlotsTest, RangesOfInterestMarkTimeItemsAlikeInSecondsAndBins) {
  Analyse(AlternatingTrain(), 21);
  view.RoiCount = 1;
  view.RoiTimeRanges[1] = {5.0f, 8.0f};
  view.RoiTypes[1] = 2;
  auto band = [](const RecordingCanvas& c) {
    for (const CanvasCall& k : c.Only(CallKind::FillRect))
      if (k.opacity == 0.5f && k.state.fillColor == 0xFFFF6347u) return k.rect;
    return RectF{};
  };
  const RectF a = band(Paint(201));
  EXPECT_NEAR(a.left, XPx(Panel(1), 5.0), 1e-3);
  EXPECT_NEAR(a.right, XPx(Panel(1), 8.0), 1e-3);
  const RectF b = band(Paint(206));
  EXPECT_GT(a.Width(), 10);
  EXPECT_NEAR(a.left, b.left, 0.5);
  EXPECT_NEAR(a.right, b.right, 0.5);
  EXPECT_FLOAT_EQ(a.top, 8);
  EXPECT_FLOAT_EQ(a.bottom, 24);
  for (int code : {203, 204, 207, 215, 218, 222, 223})
    EXPECT_EQ(band(Paint(code)).Width(), 0) << code;
}

TEST_F(SpTPlotsTest, YDragsLastOnAutoscaledItemsButNotOnHistograms) {
  Analyse(AlternatingTrain(), 21);
  Paint(201);
  Panel(1).YTo = 0.1;  // as a Y drag leaves it
  Paint(201);
  EXPECT_DOUBLE_EQ(Panel(1).YMax, 0.1);
  Panel(1).YTo = 5;
  Paint(204);
  EXPECT_DOUBLE_EQ(Panel(1).YMax, 199);  // the cumulative total, set at every paint
}

TEST_F(SpTPlotsTest, RelativeSpikeAreaOfTheMeaElectrodeOnAFixedScale) {
  cfg.CurrentTask = 5;
  SetPlotCode(5, 1, 216);
  ev.MEASpikeCount = 10;
  for (int i = 0; i < 10; ++i) {
    ev.SpikeTimes[i] = static_cast<float>(i);
    mea.SpikeAreaRatio[i] = 1 + 0.4f * i;
  }
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = 9;
  view.ZoomFirstTime = 0;
  view.ZoomLastTime = 10;
  Panel(1).Autoscale = 1;
  RecordingCanvas c(300, 200);
  DrawSpTPlot(c, kBox, 1);
  const PanelCoords& p = Panel(1);
  EXPECT_DOUBLE_EQ(p.YMax, 4.0);
  const auto dots = c.Only(CallKind::FillEllipse);
  ASSERT_EQ(dots.size(), 8u);  // 4.2 and 4.6 lie above the scale
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR((dots[i].rect.left + dots[i].rect.right) / 2, XPx(p, i), 1e-3);
    EXPECT_NEAR((dots[i].rect.top + dots[i].rect.bottom) / 2, YPx(p, 1 + 0.4f * i), 1e-3);
    EXPECT_EQ(dots[i].state.fillColor, 0xFF2F4F4Fu);
  }
}

}  // namespace
}  // namespace ovn::plotstest
