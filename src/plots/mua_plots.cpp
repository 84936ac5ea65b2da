/*
 * Paints the multi-electrode item of plot box 1..4. DrawMUAPlot fills a Grid with the electrode
 * count, grid layout, selected electrode range and settings, sets the box's scale, then dispatches
 * on the plot code. The per-electrode painters loop over the electrodes and overwrite the box's
 * shared PanelCoords ranges before each cell is drawn. Most of them clear Autoscale once the loop
 * ends, so later paints divide the stored maxima by YZoom. The SDF rows stack the selected
 * electrodes as bands and write the zoom window's sample bins into the view state. The matrices
 * draw one square per electrode pair, and electrodes outside the selected range are drawn grey.
 */
#include "plots/mua_plots.h"

#include <algorithm>
#include <cmath>

#include "analysis/mua/mua_histograms.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "drawing/areas.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/task.h"
#include "foundation/to_int.h"
#include "foundation/view_state.h"
#include "plots/plot_box.h"
#include "plots/spt_plots.h"

namespace ovn {

namespace {

constexpr Argb kOutside = 0xFFC0C0C0;  // cells outside the selected electrodes

// What one paint shares between the cells.
struct Grid {
  int box = 1;
  // The MUAGridKind code; it is also copied into the panel's GridKind.
  int layout = 0;
  // At least 1, so the e % columns tests never divide by zero.
  int columns = 1;
  int electrodes = 0;
  // Inclusive first..last of the selected electrodes; {0, -1} when there are none.
  ChannelRange range;
  SpTAnalysisSettings s;
};

// The spike times of electrode e in the current well and sub-channel.
ElectrodeTrain Train(int e) {
  // A sub-channel of 1 selects train 1; every other value selects train 0.
  return PlateTrain(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel == 1 ? 1 : 0);
}

// The zoom window's spikes (or bursts) of electrode e, limited to the
// values that exist; last < first when none.
void Limit(int32_t& first, int32_t& last, int64_t count) {
  // Example: count 10 and last 50 give last 9; count 0 gives last -1, which is below first, so
  // callers skip the cell.
  first = std::max(first, 0);
  last =
      static_cast<int32_t>(std::min<int64_t>(last, std::min<int64_t>(count, kMUASeriesCells) - 1));
}

// The cell's y top for the box's autoscale state: the value itself right
// after an analysis, else the value shrunk by the Y drags' factor.
double CellTop(const PanelCoords& p, double v) {
  // The negated test also sends a YZoom of 0, a negative value or NaN to the unshrunk value.
  // Example: v 200 with YZoom 2 gives 100.
  return p.Autoscale || !(p.YZoom > 0) ? v : v / p.YZoom;
}

// A cell range of no extent would divide by zero in the cell mapping: it
// becomes one unit tall, as SetPanelRange makes it.
void SetCellY(PanelCoords& p, double y0, double y1) {
  // The negated test also catches NaN bounds.
  if (!(y1 > y0)) y1 = y0 + 1;
  p.YMin = y0;
  p.YMax = y1;
}

void CellAxes(Canvas& canvas, const Grid& g, int e, float x0, float x1, float y0, float y1) {
  // The two flags are true for cells whose index is below the column count and for cells whose
  // index is a multiple of it.
  DrawWellAxes(canvas, g.box, g.layout, e, x0, x1, y0, y1, e < g.columns, e % g.columns == 0);
}

void FillCircleAt(Canvas& canvas, const CellGeometry& c, const PanelCoords& p, double x, double y,
                  float d) {
  // The diameter d is halved to a radius around the cell-mapped point.
  const float r = d / 2, cx = XCell(p, c, x), cy = YCell(p, c, y);
  canvas.FillEllipse({cx - r, cy - r, cx + r, cy + r}, 1);
}

Argb ColourOf(const Grid& g, int e, Argb colour) {
  return e >= g.range.first && e <= g.range.last ? colour : kOutside;
}

// 201, 202: interval and interval-difference dots against time.
void SeriesCells(Canvas& canvas, const Grid& g, int code) {
  PanelCoords& p = Panel(g.box);
  const Argb colour = code == kPlotISI ? 0xFF0000FF : 0xFF000080;
  const MUARegion r = code == kPlotISI ? MUAISI : MUAISIDiff;
  for (int e = 0; e < g.electrodes; ++e) {
    const float* v = MUASlot(r, e);
    if (!v) return;
    // Resetting YZoom while autoscaling makes the first paint after the flag clears show the same
    // range, until a Y drag changes YZoom.
    if (p.Autoscale) p.YZoom = 1;
    // Interval differences can be negative, so their lower bound comes from the stored minimum;
    // intervals start at 0.
    const double lo = code == kPlotISIDeviation ? CellTop(p, v[kMUAMinCell]) : 0;
    SetCellY(p, lo, CellTop(p, v[kMUAMaxCell]));
    p.XMin = view.ZoomFirstTime;
    p.XMax = view.ZoomLastTime;
    // A zoom window of no width gets one unit, so the x mapping never divides by zero.
    if (!(p.XMax > p.XMin)) p.XMax = p.XMin + 1;
    CellAxes(canvas, g, e, view.ZoomFirstTime, view.ZoomLastTime, static_cast<float>(p.YMin),
             static_cast<float>(p.YMax));
    const ElectrodeTrain t = Train(e);
    int32_t first = mua.MUAZoomFirstSpike[e], last = mua.MUAZoomLastSpike[e];
    Limit(first, last, t.n);
    if (!t.t || last < first) continue;
    const CellGeometry c = WellCell(p, g.layout, e);
    // The symbol size is derived from last - first, one less than the number of spikes in the
    // window, and from the cell's width.
    const float d = SpTSymbolSize(last - first, static_cast<float>(c.width));
    // n spikes give n - 1 intervals and n - 2 differences; the entries past
    // them are not written for this plate.
    const int32_t lastDot = std::min(last, t.n - (code == kPlotISI ? 2 : 3));
    // Example: a train of 10 spikes gives interval dots up to index 8 and difference dots up to
    // index 7.
    if (lastDot < first) continue;
    DrawDotsWell(canvas, g.box, g.layout, e, t.t, v, first, lastDot, d, ColourOf(g, e, colour));
  }
  // Not reached when a slot is missing, because the return above leaves Autoscale set.
  p.Autoscale = 0;
}

// 203: each interval against the next.
void ReturnMapCells(Canvas& canvas, const Grid& g) {
  PanelCoords& p = Panel(g.box);
  for (int e = 0; e < g.electrodes; ++e) {
    const float* v = MUASlot(MUAISI, e);
    if (!v) return;
    if (p.Autoscale) p.YZoom = 1;
    // Both axes share the top, which is derived from the interval-histogram limit MaxISIH.
    const double top = CellTop(p, g.s.MaxISIH);
    SetCellY(p, 0, top);
    p.XMin = 0;
    p.XMax = p.YMax;
    CellAxes(canvas, g, e, 0, static_cast<float>(p.XMax), 0, static_cast<float>(p.YMax));
    // Without a positive top only the axes are drawn.
    if (!(top > 0)) continue;
    const int32_t n = Train(e).n;
    int32_t first = mua.MUAZoomFirstSpike[e], last = mua.MUAZoomLastSpike[e];
    Limit(first, last, n);
    const CellGeometry c = WellCell(p, g.layout, e);
    if (!c.valid) continue;
    const float d = SpTSymbolSize(last - first, static_cast<float>(c.width));
    const Argb colour = ColourOf(g, e, 0xFF0000FF);
    canvas.SetStrokeColor(colour);
    canvas.SetFillColor(colour);
    canvas.SetStrokeWidth(p.DotThickness);
    // The pair (k, k + 1) exists while k + 1 is one of the n - 1 intervals.
    for (int32_t k = first; k < last && k + 1 <= n - 2; ++k) {
      const float x = v[k], y = v[k + 1];
      // Unmeasured x values and points above the shared top are skipped.
      if (x == 0 || x > p.YMax || y > p.YMax) continue;
      FillCircleAt(canvas, c, p, x, y, d);
    }
  }
  p.Autoscale = 0;
}

// 204, 207, 222: one filled curve per cell.
void FilledCells(Canvas& canvas, const Grid& g, int code) {
  PanelCoords& p = Panel(g.box);
  const double per = 1000.0;
  // Example: MaxISIH 0.5 and BinISIH 5 give floor(100.001) = 100 cells; the 0.001 lets a quotient
  // a hair below a whole number still count it.
  const int nISI = ClampToInt32(
      std::floor(static_cast<double>(g.s.MaxISIH) * per / g.s.BinISIH + 0.001), 0, 4095, 0);
  // SymbolSize is clamped to 2..9, so m is a power of two from 4 to 512.
  const int m = static_cast<int>(std::floor(std::pow(2.0, std::clamp(g.s.SymbolSize, 2, 9)) + 0.1));
  struct Curve {
    const float* v = nullptr;
    int n = 0;
    double top = 0;
    float x0 = 0, x1 = 0;
    Argb colour = 0;
    bool stepped = true;
  };
  const auto curveOf = [&](int e) {
    Curve c;
    if (code == kPlotSDFSpectrum) {
      c.v = mua.MUASpectra[e];
      c.n = kMUASpectrumFreqs;
      // Each curve's top is read from index n. It is at least 100 for the spectrum and at least 10
      // for the histograms.
      c.top = std::max(c.v[kMUASpectrumFreqs], 100.0f);
      c.x0 = mua.SpectrumMinFreq;
      c.x1 = mua.SpectrumMaxFreq;
      c.colour = 0xFF800080;
      c.stepped = false;
    } else if (code == kPlotISIHist) {
      c.v = MUASlot(MUAISIHist, e);
      c.n = nISI;
      if (c.v) c.top = std::max(c.v[c.n], 10.0f);
      c.x1 = g.s.MaxISIH;
      c.colour = 0xFF008080;
    } else {
      c.v = MUASlot(MUASymbolHist, e);
      c.n = m;
      if (c.v) c.top = std::max(c.v[c.n], 10.0f);
      c.x1 = static_cast<float>(m);
      c.colour = 0xFFFA8072;
    }
    return c;
  };
  for (int e = 0; e < g.electrodes; ++e) {
    const Curve c = curveOf(e);
    // A missing slot ends the paint with Autoscale still set.
    if (!c.v) return;
    if (p.Autoscale) p.YZoom = 1;
    SetCellY(p, 0, CellTop(p, c.top));
    p.XMin = 0;
    // The spectrum's points run 0..n-1; stepped histograms need x up to n.
    p.XMax = code == kPlotSDFSpectrum ? c.n - 1 : c.n;
    if (!(p.XMax > p.XMin)) p.XMax = p.XMin + 1;
    CellAxes(canvas, g, e, c.x0, c.x1, 0, static_cast<float>(p.YMax));
    // Stepped cells 0..n - 1 are the steps up to index n (cell n holds the
    // largest count); the spectrum's 400 points end at index 399.
    const int32_t last = code == kPlotSDFSpectrum ? c.n - 1 : c.n;
    if (last >= 1)
      DrawFilledWell(canvas, g.box, g.layout, e, c.v, 0, last, ColourOf(g, e, c.colour), c.stepped);
  }
  p.Autoscale = 0;
}

// 218, 223: the joint histograms as heat maps.
void HeatCells(Canvas& canvas, const Grid& g, int code) {
  PanelCoords& p = Panel(g.box);
  const bool isi = code == kPlotReturnMapDensity;
  int n;
  if (isi)
    n = ClampToInt32(std::floor(static_cast<double>(g.s.MaxISIH) * 1000.0 / g.s.BinISIH + 0.001), 0,
                     799, 0);
  else
    n = std::min(
        static_cast<int>(std::floor(std::pow(2.0, std::clamp(g.s.SymbolSize, 2, 9)) + 0.1)), 799);
  for (int e = 0; e < g.electrodes; ++e) {
    p.XMin = p.YMin = 0;
    // The square n by n range is at least 1 wide, so an empty map still maps without dividing by
    // zero.
    p.XMax = p.YMax = std::max(n, 1);
    const float label = isi ? g.s.MaxISIH : static_cast<float>(n - 1);
    // Only cells in the first row-index band or the first column get axes.
    if (e < g.columns || e % g.columns == 0) CellAxes(canvas, g, e, 0, label, 0, label);
    const float* cells = isi ? MUAJointISIHistCells(e) : MUAJointSymbolHistCells(e);
    if (!cells || n < 1) continue;
    // The colour ceiling is read from cell [n][n] of rows kMUAJointRow wide. Example: a value of
    // 100 gives an interval ceiling of 80, and for symbols the larger of 60 and 5.
    const float top = cells[static_cast<int64_t>(n) * kMUAJointRow + n];
    const float max = isi ? std::max(0.8f * top, 10.0f) : std::max(0.6f * top, 5.0f);
    DrawHeatMapWell(canvas, g.box, g.layout, e, cells, n, n, max);
  }
}

// 209..214: one circle per burst of the zoom window at its first spike.
void BurstCells(Canvas& canvas, const Grid& g, const BurstPlotItem& item) {
  PanelCoords& p = Panel(g.box);
  for (int e = 0; e < g.electrodes; ++e) {
    const float* v = MUASlot(item.region, e);
    const float* start = MUASlot(MUABurstStart, e);
    if (!v || !start) return;
    if (p.Autoscale) p.YZoom = 1;
    SetCellY(p, 0, CellTop(p, v[kMUAMaxCell]));
    p.XMin = view.ZoomFirstTime;
    p.XMax = view.ZoomLastTime;
    if (!(p.XMax > p.XMin)) p.XMax = p.XMin + 1;
    CellAxes(canvas, g, e, view.ZoomFirstTime, view.ZoomLastTime, 0, static_cast<float>(p.YMax));
    // Burst counts are clamped to 0..kMUASeriesCells before any index is taken.
    const int32_t bursts = std::clamp<int32_t>(mua.MUABurstCount[e], 0, kMUASeriesCells);
    if (bursts == 0) continue;
    const ElectrodeTrain t = Train(e);
    const CellGeometry c = WellCell(p, g.layout, e);
    if (!t.t || !c.valid) continue;
    int32_t first = mua.MUAZoomFirstBurst[e], last = mua.MUAZoomLastBurst[e];
    Limit(first, last, bursts);
    const float d = SpTSymbolSize(last - first, static_cast<float>(c.width));
    const Argb k = ColourOf(g, e, item.colour);
    canvas.SetStrokeColor(k);
    canvas.SetFillColor(k);
    for (int32_t b = first; b <= last; ++b) {
      const float y = v[b];
      // Zero values mean not measured and are skipped, as are values outside the cell's y range.
      if (y == 0 || y < p.YMin || y > p.YMax) continue;
      // The burst start is a spike index stored as a float. The 0.1 turns 12.9999 into 13, and an
      // index outside 0..n-1 of the train is skipped.
      const double s = std::floor(static_cast<double>(start[b]) + 0.1);
      if (!(s >= 0 && s < t.n)) continue;
      FillCircleAt(canvas, c, p, t.t[static_cast<int32_t>(s)], y, d);
    }
  }
  p.Autoscale = 0;
}

// 206, 217: stacked SDF rows of the selected electrodes.
void SDFRows(Canvas& canvas, const Grid& g, int code) {
  PanelCoords& p = Panel(g.box);
  const double dt = g.s.SDFDt;
  const auto bin = [dt](double t) {
    // Example: a time of 2.5 with SDFDt 10 gives bin 250, clamped to 0..kMUASDFMaxBins-1.
    return ClampToInt32(std::floor(t * 1000.0 / dt), 0, kMUASDFMaxBins - 1, 0);
  };
  // This writes the shared view state, so later readers of ZoomFirstSample and ZoomLastSample see
  // SDF bins.
  view.ZoomFirstSample = bin(view.ZoomFirstTime);
  view.ZoomLastSample = bin(view.ZoomLastTime);
  p.XMin = view.ZoomFirstSample;
  p.XMax = view.ZoomLastSample;
  if (!(p.XMax > p.XMin)) p.XMax = p.XMin + 1;
  p.YMin = 0;
  const int first = g.range.first, last = g.range.last;
  // Only the filled SDF follows YZoom; the colour map scales each row to its own rowMax.
  if (p.Autoscale && code == kPlotSDF) p.YZoom = 1;
  const Argb axis = p.AxisColor;
  for (int e = first; e <= last; ++e) {
    const float* v = MUASlot(MUASDF, e);
    if (!v) break;
    // The row's top is at least 4 / SDFWidth. Example: SDFWidth 20 gives a floor of 0.2.
    const double rowMax = std::max(v[kMUAMaxCell], 4.0f / g.s.SDFWidth);
    p.YMax = code == kPlotSDF ? CellTop(p, rowMax) : rowMax;
    // A filled-SDF row without a positive top draws neither axes nor band.
    if (code == kPlotSDF && !(p.YMax > 0)) continue;
    // With 25 rows or more, only even electrodes get axes. Labels go on the first band, or on
    // every band when there are fewer than 6 rows.
    if (last - first < 25 || e % 2 == 0) {
      // Colour-map rows after the first draw their axes in grey; the saved axis colour is restored
      // right after.
      if (code == kPlotSDFColormap && e > first) p.AxisColor = 0xFF808080;
      DrawBandAxes(canvas, g.box, e, first, last - first + 1, view.ZoomFirstTime, view.ZoomLastTime,
                   e == first || last - first < 6);
      p.AxisColor = axis;
    }
    if (code == kPlotSDF)
      DrawFilledBand(canvas, g.box, first, last, e, v, view.ZoomFirstSample, view.ZoomLastSample,
                     0xFF008000);
    else
      DrawColorBand(canvas, g.box, first, last, e, v, view.ZoomFirstSample, view.ZoomLastSample,
                    static_cast<float>(rowMax));
  }
  if (code == kPlotSDF) p.Autoscale = 0;
}

// Circle around cell (a, b) and (b, a) of a matrix: the strongest pairs.
void PairCircles(Canvas& canvas, const PanelCoords& p, int a, int b, int n, Argb colour) {
  // Pair indices outside 0..n-1, such as -1, draw nothing.
  if (a < 0 || b < 0 || a >= n || b >= n) return;
  canvas.SetStrokeColor(colour);
  // Each ellipse spans 0.6 of a cell in each direction around the cell's centre. It is drawn at
  // both (a, b) and (b, a).
  const double w = 0.6 * p.XScale, h = 0.6 * p.YScale;
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    const double cx = XPx(p, x + 0.5), cy = YPx(p, y + 0.5);
    canvas.DrawEllipse({static_cast<float>(cx - w / 2), static_cast<float>(cy - h / 2),
                        static_cast<float>(cx + w / 2), static_cast<float>(cy + h / 2)},
                       1);
  }
}

// 219, 220, 221: electrode x electrode matrices.
void Matrix(Canvas& canvas, SizeF control, const Grid& g, int code) {
  PanelCoords& p = Panel(g.box);
  const int n = g.electrodes;
  SetPanelRange(control, g.box, 0, n, 0, n);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, g.box, 0, static_cast<float>(n), 0, static_cast<float>(n), false);
  const int32_t* pairs = mua.MUACorrPairs;
  if (code == kPlotMUACorrelation || code == kPlotMUACoherence) {
    const bool sdf = code == kPlotMUACorrelation;
    DrawSignedMatrix(canvas, g.box, sdf ? &mua.MUASDFCorr[0][0] : &mua.MUASpectrumCorr[0][0], n, n,
                     0.9f, sdf ? 1 : 2);
    // The pair table holds two SDF pairs in entries 0..3 and two coherence pairs in entries 4..7.
    const int at = sdf ? 0 : 4;
    PairCircles(canvas, p, pairs[at], pairs[at + 1], n, sdf ? 0xFFFFFF00 : 0xFFFF0000);
    PairCircles(canvas, p, pairs[at + 2], pairs[at + 3], n, sdf ? 0xFF00FFFF : 0xFF008080);
    return;
  }
  // Burst synchronisation: a black square, then per pair a square whose
  // side shrinks with the latency's S.D. and whose shade fades with it.
  const float r = 2 * g.s.MaxIntraB;
  canvas.SetStrokeColor(0xFF000000);
  canvas.SetFillColor(0xFF000000);
  // The whole matrix is painted black first, so the border left around each shrunk square shows
  // black.
  canvas.FillRect({XPx(p, 0), YPx(p, n) - 0.5f, XPx(p, n) + 0.5f, YPx(p, 0)}, 1);
  for (int i = 0; i < n; ++i) {
    int j = 0;
    while (j < n) {
      if (j == i) {
        canvas.SetStrokeColor(kOutside);
        canvas.SetFillColor(kOutside);
        canvas.FillRect({XPx(p, j), YPx(p, i + 1) - 0.5f, XPx(p, j + 1) + 0.5f, YPx(p, i)}, 1);
        ++j;
        continue;
      }
      // The latency is indexed [column][row]: electrode j against row i.
      const float lat = mua.MUABurstLatency[j][i];
      if (lat == 0) {
        // A run of zero cells up to the next non-zero cell, the diagonal or
        // the row end: one black rectangle.
        int end = j;
        while (end + 1 < n && end + 1 != i && mua.MUABurstLatency[end + 1][i] == 0) ++end;
        canvas.SetStrokeColor(0xFF000000);
        canvas.SetFillColor(0xFF000000);
        canvas.FillRect({XPx(p, j), YPx(p, i + 1) - 0.5f, XPx(p, end + 1) + 0.5f, YPx(p, i)}, 1);
        j = end + 1;
        continue;
      }
      // Example: with r 100 and an S.D. of 25, side is 0.75 and inset is 0.125 on each side.
      const double side = std::clamp(1.0 - mua.MUABurstLatencySD[j][i] / r, 0.0, 1.0);
      const Argb c = ScaleIntensity(lat, r);
      canvas.SetStrokeColor(c);
      canvas.SetFillColor(c);
      const double inset = (1 - side) / 2;
      canvas.FillRect({XPx(p, j + inset), YPx(p, i + 1 - inset) - 0.5f,
                       XPx(p, j + 1 - inset) + 0.5f, YPx(p, i + inset)},
                      1);
      ++j;
    }
  }
}

}  // namespace

// Maps the plate's well count and the electrode count to a grid layout code. Example: one well
// with 60 electrodes gives 7; 24 or 48 wells give 3 and 96 wells give 4. Any other well count
// gives 0.
uint8_t MUAGridKind(int wells, int electrodes) {
  switch (wells) {
    case 1:
      if (electrodes >= 61) return 5;
      if (electrodes >= 49) return 7;
      if (electrodes >= 25) return 8;
      if (electrodes >= 17) return 9;
      if (electrodes >= 13) return 3;
      if (electrodes >= 7) return 10;
      if (electrodes >= 5) return 11;
      return 12;
    case 24:
    case 48:
      return 3;
    case 96:
      return 4;
    default:
      return 0;
  }
}

ChannelRange MUASelectedChannels(int electrodes, bool zoomRectOn) {
  if (electrodes <= 0) return {0, -1};
  if (!zoomRectOn) return {0, electrodes - 1};
  // The zoom rectangle's rows pick the electrodes. Example: ZoomYMin 2.3 and ZoomYMax 5.5 give
  // first 2 and last floor(4.8) = 4; last is never below first.
  const int first =
      ClampToInt32(std::floor(static_cast<double>(view.ZoomYMin)), 0, electrodes - 1, 0);
  int last = ClampToInt32(std::floor(view.ZoomYMax - 0.7), -1, electrodes - 1, -1);
  last = std::max(last, first);
  return {first, last};
}

void DrawMUAPlot(Canvas& canvas, SizeF control, int box, bool zoomRectOn) {
  if (box < 1 || box > 4) return;
  PanelCoords& p = Panel(box);
  Grid g;
  g.box = box;
  g.electrodes = std::clamp(MUAElectrodesInUse(), 0, kMaxElectrodes);
  g.layout = MUAGridKind(rec.PlateWells, g.electrodes);
  // The layout is stored in the panel before the empty-plate return below.
  p.GridKind = static_cast<uint8_t>(g.layout);
  g.columns = std::max(GridLayoutOf(g.layout).columns, 1);
  g.range = MUASelectedChannels(g.electrodes, zoomRectOn);
  g.s = SpTSettingsInRange(cfg);
  if (g.electrodes <= 0) return;
  // The cells share the plot area that the window keeps for the box.
  UpdatePanelScale(control, box);
  if (!HasPlotArea(p)) return;
  const int code = PaintedPlotCode(3, box);
  switch (code) {
    case kPlotISI:
    case kPlotISIDeviation:
      SeriesCells(canvas, g, code);
      break;
    case kPlotReturnMap:
      ReturnMapCells(canvas, g);
      break;
    case kPlotISIHist:
    case kPlotSDFSpectrum:
    case kPlotSymbolHist:
      FilledCells(canvas, g, code);
      break;
    case kPlotReturnMapDensity:
    case kPlotJointSymbolHist:
      HeatCells(canvas, g, code);
      break;
    case kPlotSDF:
    case kPlotSDFColormap:
      SDFRows(canvas, g, code);
      break;
    case kPlotMUACorrelation:
    case kPlotMUABurstLatency:
    case kPlotMUACoherence:
      Matrix(canvas, control, g, code);
      break;
    default:  // the burst items; 205, 208, 212, 215, 216: a blank box
      if (const BurstPlotItem* burst = FindBurstPlotItem(code)) BurstCells(canvas, g, *burst);
      break;
  }
}

}  // namespace ovn
