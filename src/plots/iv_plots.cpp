/*
 * Draws the I-V analysis plots of plot boxes 1 to 4 from the shared recording, I-V and view state.
 * DrawIVPlot reads the box's plot code and sends it to one of three painters: the spike raster, a
 * per-spike item found in a fixed table, or a per-step item. Each painter takes its y range from
 * an autoscale search when the box's Autoscale flag is set, and clears that flag once a range is
 * stored. It then sets the panel's range and margins, draws the axes and paints the points over
 * them. The x axis holds the step currents, or the episode start times when irregular steps are
 * set.
 */
#include "plots/iv_plots.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "analysis/iv/iv_store.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/tables.h"
#include "foundation/task.h"
#include "foundation/view_state.h"
#include "plots/plot_box.h"
#include "plots/plot_common.h"

namespace ovn {

namespace {

// Opaque ARGB colours, with alpha 0xFF in the top byte.
constexpr Argb kBlack = 0xFF000000;
constexpr Argb kGrey = 0xFF808080;
constexpr Argb kNavy = 0xFF000080;
constexpr Argb kGreen = 0xFF008000;
constexpr Argb kMaroon = 0xFF800000;
constexpr Argb kOlive = 0xFF808000;
constexpr Argb kSalmon = 0xFFFA8072;
constexpr Argb kGold = 0xFFFFD700;
constexpr Argb kBlue = 0xFF0000FF;
constexpr Argb kTeal = 0xFF008080;
constexpr Argb kMagenta = 0xFFFF00FF;
constexpr Argb kDeepSkyBlue = 0xFF00BFFF;
constexpr Argb kRed = 0xFFFF0000;
constexpr Argb kTomato = 0xFFFF6347;
constexpr Argb kLimeGreen = 0xFF32CD32;
constexpr Argb kAqua = 0xFF00FFFF;

// Every per-step array is read at steps 1..StepCount(), so the count is clamped to the arrays'
// size; a negative count gives 0.
int StepCount() {
  return std::clamp<int>(rec.EpisodeCount, 0, kMaxEpisodes);
}
// Clamped to 1..E+1 so that f - 1 stays in 0..E. With E = 10, a stored 0 gives 1 and a stored 15
// gives 11, making the steps before it 1..10.
int FirstSpiking() {
  return std::clamp<int>(iv.IVFirstSpikingSweep, 1, StepCount() + 1);
}
bool TimeAxis() {
  return iv.IVIrregularSteps != 0;
}
const float* XArray() {
  return TimeAxis() ? rec.EpisodeStartTime : iv.IVIstep;
}
float Crisp(double x) {
  return CrispPx(x);
}
int SpikesOf(int s) {
  return IVSpikeCount(s);
}

// Step range first..last clipped to 1..steps (EpisodeCount when steps < 0).
void Clip(int& first, int& last, int steps = -1) {
  first = std::max(first, 1);
  last = std::min(last, steps >= 0 ? std::min(steps, kMaxEpisodes) : StepCount());
}

// A zero is skipped unless includeZeros is set. Comparisons with NaN are false, so a NaN never
// widens the range.
void Fold(IVPlotRange& r, float v, bool includeZeros) {
  if (v == 0 && !includeZeros) return;
  if (v < r.min) r.min = v;
  if (v > r.max) r.max = v;
}

// The y range found by autoscaling. A search that found nothing leaves its
// start values: the reversed range 1e6 .. -1e6 (0 .. -1e6 from 0), an empty
// frame.
void StoreRange(PanelCoords& p, double from, double to) {
  // Clearing Autoscale makes later paints of this box keep YFrom..YTo instead of searching again.
  p.YFrom = from;
  p.YTo = to;
  p.Autoscale = 0;
}

// Step x of the current mode at a step index clipped to 1..E (0 without steps).
double StepX(const float* xs, int s) {
  // With no steps, 0 is returned without reading xs.
  const int e = StepCount();
  if (e < 1) return 0;
  return xs[std::clamp(s, 1, e)];
}

// values is indexed by step 1..E. The default dot range 1..0 is empty until PerStepItem sets it,
// and zerosDrawn lets a zero value still get a dot.
struct Series {
  const float* values = nullptr;
  Argb colour = kBlack;
  const uint8_t* flagA = nullptr;  // crosses where either flag is set
  const uint8_t* flagB = nullptr;
  Argb cursorColour = kBlack;
  int dotFirst = 1, dotLast = 0;
  bool zerosDrawn = false;
};

// A cross marks each step in first..last, clipped to 1..E, where either flag array is set and the
// value is not zero; a series without flagA gets none.
void DrawCrosses(Canvas& canvas, PanelCoords& p, const float* xs, const Series& s, int first,
                 int last, float h) {
  if (!s.flagA) return;
  canvas.SetStrokeColor(s.colour);
  Clip(first, last);
  for (int k = first; k <= last; ++k) {
    const bool flagged = s.flagA[k] || (s.flagB && s.flagB[k]);
    if (!flagged || s.values[k] == 0) continue;
    DrawCross(canvas, p, xs[k], s.values[k], h);
  }
}

// Nothing is drawn when the clipped dot range is empty, for example 4..3 with four negative steps
// and no positive ones.
void DrawSeriesDots(Canvas& canvas, int box, const float* xs, const Series& s, float size) {
  int first = s.dotFirst, last = s.dotLast;
  Clip(first, last);
  if (last < first) return;
  DrawDots(canvas, box, xs, s.values, first, last, s.zerosDrawn, size, s.colour);
}

// The dashed cursor of the selected step with one tick per series.
void DrawSweepCursor(Canvas& canvas, PanelCoords& p, const float* xs, const Series* a,
                     const Series* b) {
  // The second tick is left out when b is null, by passing a default CursorTick.
  const int s = view.SelectedSweep;
  if (s < 1 || s > StepCount()) return;
  DrawStepCursor(canvas, p, xs[s], {a->values[s], a->cursorColour, true},
                 b ? CursorTick{b->values[s], b->cursorColour, true} : CursorTick{});
}

// Fit slot k: p1, p2, p3 and the drawn x range.
struct Fit {
  // a, b and c come from entries 1..3 of the slot's parameters; from and to come from entries 0
  // and 1 of its range.
  double a, b, c, from, to;
};
Fit SlotFit(int k) {
  return {iv.IVFitParams[k][1], iv.IVFitParams[k][2], iv.IVFitParams[k][3], iv.IVFitRange[k][0],
          iv.IVFitRange[k][1]};
}

enum class Model { Line, Proportional, Anchored };

// Each model is linear in x, so FitLine needs only the two end points. For example, Anchored with
// a = 2, b = -70 and c = 5 gives 2 × (-60 + 70) + 5 = 25 at x = -60.
double ModelY(Model m, const Fit& f, double x) {
  switch (m) {
    case Model::Line:
      return f.a * x + f.b;
    case Model::Proportional:
      return f.a * x;
    case Model::Anchored:
      return f.a * (x - f.b) + f.c;
  }
  return 0;
}

// With grey false, the canvas keeps the stroke colour set by the last call that set one.
void FitLine(Canvas& canvas, PanelCoords& p, int slot, Model m, bool grey) {
  const Fit f = SlotFit(slot);
  if (grey) canvas.SetStrokeColor(kGrey);
  canvas.DrawLine({XPx(p, f.from), YPx(p, ModelY(m, f, f.from))},
                  {XPx(p, f.to), YPx(p, ModelY(m, f, f.to))}, 1);
}

// The power law a (x - b)^c of slot 12 in 60 segments. It has no real value
// where x - b <= 0: segments with such an end are left out.
void PowerLaw(Canvas& canvas, PanelCoords& p) {
  const Fit f = SlotFit(kIVFitLatency);
  canvas.SetStrokeColor(kGrey);
  // When from >= to or the range is not finite, d fails the test and nothing is drawn.
  const double d = (f.to - f.from) / 60;
  if (!(d > 0) || !std::isfinite(d)) return;
  // exp(c·log(x − b)) computes (x − b)^c for x > b.
  auto y = [&](double x) { return f.a * std::exp(f.c * std::log(x - f.b)); };
  for (int k = 0; k <= 60; ++k) {
    const double x = f.from + k * d;
    if (x > f.to + d * 1e-9) break;
    // For example, with b = 100, from = 50 and d = 2, every segment up to the one that starts at x
    // = 100 is skipped, and the curve starts at x = 102.
    if (x - f.b <= 0 || x + d - f.b <= 0) continue;
    canvas.DrawLine({XPx(p, x), YPx(p, y(x))}, {XPx(p, x + d), YPx(p, y(x + d))}, 1);
  }
}

// Filled rectangle of w x h px centred on the data point (x, y).
void Marker(Canvas& canvas, PanelCoords& p, double x, double y, float w, float h, Argb colour) {
  // w and h are in pixels; only the centre goes through the data-to-pixel mapping.
  canvas.SetFillColor(colour);
  const float px = XPx(p, x), py = YPx(p, y);
  canvas.FillRect({px - w / 2, py - h / 2, px + w / 2, py + h / 2}, 1);
}
// The marker sits on the y axis at x = 0 and is drawn only for a positive value, which also hides
// a zero that means no value.
void ZeroMarker(Canvas& canvas, PanelCoords& p, float value, Argb colour) {
  if (value > 0) Marker(canvas, p, 0, value, 8, 5, colour);
}

// ---- per-step items -------------------------------------------------------------

struct StepItem {
  Series first, second;
  bool hasSecond = false;
  bool noDataNote = false;
  bool wideMargin = false;  // codes 3, 4, 7, 8
  int crossLast = 0;        // crosses for steps 1..crossLast
};

// Draws the step codes 1..8, 19 and 20, with one or two series over the steps, their crosses,
// fitted lines and zero-current markers. Any other code draws nothing.
void PerStepItem(Canvas& canvas, SizeF control, int box, int code) {
  PanelCoords& p = Panel(box);
  const int e = StepCount(), f = FirstSpiking(), n = iv.IVNegStepCount;
  const bool time = TimeAxis();
  const float* xs = XArray();
  const IVParamsRecord& P = iv.IVParams;

  // An ISI needs two spikes in one step, so these plots say so and stop when no step has two.
  if ((code == kPlotIVBurstiness || code == kPlotIVAccommodation) && iv.IVMaxSpikeCount < 2) {
    DrawPboxNote(canvas, box, "No ISI data");
    return;
  }
  StepItem it;
  Series& a = it.first;
  Series& b = it.second;
  // Autoscale steps in the current-axis mode; the time-axis mode takes 1..E.
  int autoFirst = 1, autoLast = f - 1;
  bool includeZeros = false, fromZero = false;
  switch (code) {
    // Each series takes its values, colour, up to two flag arrays for crosses and a cursor-tick
    // colour; the dot ranges are set after the switch.
    case 1:
      a = {iv.IVVmMax, kBlack, iv.IVCorrVmmax, nullptr, kBlack};
      b = {iv.IVVmEnd, kGrey, iv.IVCorrVmend, nullptr, kGrey};
      it.noDataNote = true;
      break;
    case 2:
      a = {iv.IVRmax, kNavy, iv.IVCorrVmmax, iv.IVCorrVrest, kNavy};
      b = {iv.IVRend, kGreen, iv.IVCorrVmend, iv.IVCorrVrest, kGreen};
      it.noDataNote = true;
      break;
    case 3:
      a = {iv.IVVsag, kMaroon, iv.IVCorrVmmax, iv.IVCorrVmend, kMaroon};
      b = {iv.IVAdp, kOlive, iv.IVCorrVmADPmax, iv.IVCorrVrest, kOlive};
      it.noDataNote = it.wideMargin = true;
      break;
    case 4:
      a = {iv.IVVsagRel, kSalmon, iv.IVCorrVmmax, iv.IVCorrVmend, kSalmon};
      b = {iv.IVAdpRel, kGold, iv.IVCorrVmADPmax, iv.IVCorrVrest, kGold};
      it.noDataNote = it.wideMargin = true;
      break;
    case 5:
      a = {iv.IVSpCount, kBlue, nullptr, nullptr, kNavy};
      b = {iv.IVReboundSpCount, kTeal, nullptr, nullptr, kTeal};
      autoLast = e;
      includeZeros = fromZero = true;
      break;
    case 6:
      a = {iv.IVSpLatency, kBlack, nullptr, nullptr, kBlack};
      b = {iv.IVReboundLatency, kGrey, nullptr, nullptr, kGrey};
      // With no rebound spikes, latency autoscaling starts at step IVNegStepCount instead of step
      // 1.
      autoFirst = iv.IVReboundSpikeTotal > 0 ? 1 : n;
      autoLast = e;
      includeZeros = fromZero = true;
      break;
    case 7:
      a = {iv.IVTauOn, kMagenta, iv.IVCorrVmmax, nullptr, kMagenta};
      b = {iv.IVTauOff, kDeepSkyBlue, iv.IVCorrVmADPmax, nullptr, kDeepSkyBlue};
      autoLast = f - 2;
      it.noDataNote = it.wideMargin = true;
      break;
    case 8:
      a = {iv.IVCapac, kGrey, nullptr, nullptr, kGrey};
      autoLast = f - 2;
      it.noDataNote = it.wideMargin = true;
      break;
    case 19:
      a = {iv.IVBurstiness, kGrey, nullptr, nullptr, kGrey};
      autoLast = e;
      fromZero = true;
      break;
    case 20:
      a = {iv.IVAccomm, kRed, nullptr, nullptr, kRed};
      b = {iv.IVAccomm1, kTomato, nullptr, nullptr, kTomato};
      autoLast = e;
      fromZero = true;
      break;
    default:
      return;
  }
  // Spike count shows its second series only when rebound spikes exist. Latency shows it only when
  // its range starts at 1: with rebound spikes, or when IVNegStepCount is 1.
  it.hasSecond = b.values != nullptr;
  if (code == kPlotIVSpikeCount) it.hasSecond = iv.IVReboundSpikeTotal > 0;
  if (code == kPlotIVLatency) it.hasSecond = autoFirst == 1;
  // Dot steps.
  a.dotFirst = 1;
  a.dotLast = autoLast;
  b.dotFirst = 1;
  b.dotLast = autoLast;
  a.zerosDrawn = b.zerosDrawn = (code == kPlotIVSpikeCount);
  // For example, E = 12 with four negative steps gives spike-count dots at 4..12 for the first
  // series and 1..3 for the second. With no negative steps the first range starts at E + 1 and is
  // empty.
  if (code == kPlotIVSpikeCount) {
    a.dotFirst = n > 0 ? n : e + 1;
    a.dotLast = e;
    b.dotLast = n - 1;
  } else if (code == kPlotIVLatency) {
    a.dotFirst = autoFirst;
    b.dotFirst = autoFirst;
    b.dotLast = n;
  } else if (code == kPlotIVBurstiness || code == kPlotIVAccommodation) {
    a.dotFirst = b.dotFirst = n > 0 ? n : e + 1;
  }
  // The time axis takes every step for the dots and the autoscale, but latency keeps its starting
  // step and its second series' range.
  if (time) {
    if (code != kPlotIVLatency) autoFirst = 1;
    autoLast = e;
    a.dotFirst = 1;
    a.dotLast = e;
    if (code != kPlotIVLatency) {
      b.dotFirst = 1;
      b.dotLast = e;
    }
  }
  // For example, f = 8 puts tau crosses on steps 1..6 on the current axis and on steps 1..7 for
  // every other item.
  it.crossLast = (code == kPlotIVTau && !time) ? f - 2 : f - 1;

  // Autoscale.
  if (p.Autoscale) {
    IVPlotRange r;
    int af = autoFirst, al = autoLast;
    if (code == kPlotIVLatency) af = std::max(af, 1);
    if (b.values)
      r = FindIVPlotRange2(a.values, b.values, af, al, includeZeros);
    else
      r = FindIVPlotRange(a.values, af, al, includeZeros);
    // Returning before StoreRange leaves Autoscale set, so the next paint searches again.
    if (it.noDataNote && r.Empty()) {
      DrawPboxNote(canvas, box, "No data");
      return;
    }
    // Only positive zero-current values are folded in, which matches ZeroMarker drawing only
    // positive values, so those markers stay inside the frame.
    auto include = [&r](float v) {
      if (v > 0) {
        r.min = std::min(r.min, v);
        r.max = std::max(r.max, v);
      }
    };
    if (code == kPlotIVResistance) {
      include(P.Rmax0);
      include(P.Rend0);
    }
    if (code == kPlotIVTau) {
      include(P.MTau0);
      include(P.IVTauOff0);
    }
    // The sag plots always reach at least 1 on the y axis.
    if ((code == kPlotIVSag || code == kPlotIVRelativeSag) && r.max < 1) r.max = 1;
    // Counts, latencies and ISI measures start at 0. For example, spike counts 3..9 give a range
    // of 0..9.
    StoreRange(p, fromZero ? 0.0 : r.min, r.max);
  }

  // Range, symbol size and axes.
  const IVXRange xr = IVStepXRange(code);
  // The wider 0.1 margin applies only while this range is set; the factor is left at 0.05
  // afterwards.
  if (it.wideMargin) p.YMarginFactor = 0.1f;
  SetPanelRangeMargin(control, box, xr.from, xr.to, p.YFrom, p.YTo);
  if (it.wideMargin) p.YMarginFactor = 0.05f;
  // Without a plot area the item stops here, after the range has been stored.
  if (!HasPlotArea(p)) return;
  const float size = IVSymbolSize(e, p.PlotWidth);
  DrawAxes(canvas, box, static_cast<float>(p.XMin), static_cast<float>(p.XMax),
           static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);

  // Spike count and latency get no second tick, since their second series covers other steps than
  // the first.
  if (view.SingleSweepView)
    DrawSweepCursor(
        canvas, p, xs, &a,
        it.hasSecond && code != kPlotIVSpikeCount && code != kPlotIVLatency ? &b : nullptr);

  DrawSeriesDots(canvas, box, xs, a, size);
  DrawCrosses(canvas, p, xs, a, 1, it.crossLast, size);
  if (it.hasSecond) {
    DrawSeriesDots(canvas, box, xs, b, size);
    DrawCrosses(canvas, p, xs, b, 1, it.crossLast, size);
  }

  // Fitted lines and zero-current markers.
  auto slotA = [](int k) { return iv.IVFitParams[k][1]; };
  switch (code) {
    case 1:
      if (slotA(kIVFitVmMax) > 0) FitLine(canvas, p, kIVFitVmMax, Model::Line, true);
      if (slotA(kIVFitVmEnd) > 0) FitLine(canvas, p, kIVFitVmEnd, Model::Line, true);
      break;
    case 2:
      for (int k : {kIVFitRmax, kIVFitRend}) {
        if (slotA(k) == 0) continue;
        FitLine(canvas, p, k, Model::Line, true);
        // The anchored fit sits at a fixed offset from its slot and is drawn only when its setting
        // is on and that slot holds a fit.
        const int anchored = k + kIVFitAnchoredShift;
        if (cfg.Fit2Resist && slotA(anchored) != 0)
          FitLine(canvas, p, anchored, Model::Anchored, false);
      }
      ZeroMarker(canvas, p, P.Rmax0, kBlue);
      ZeroMarker(canvas, p, P.Rend0, kLimeGreen);
      break;
    case 3:
      for (int k : {kIVFitVsag, kIVFitAdp}) {
        if (slotA(k) != 0) FitLine(canvas, p, k, Model::Proportional, true);
        const int anchored = k + kIVFitAnchoredShift;
        if (cfg.Fit2Vsag && slotA(anchored) != 0)
          FitLine(canvas, p, anchored, Model::Anchored, false);
      }
      break;
    case 4:
      if (slotA(kIVFitVsagRel) != 0) FitLine(canvas, p, kIVFitVsagRel, Model::Line, true);
      if (slotA(kIVFitAdpRel) != 0) FitLine(canvas, p, kIVFitAdpRel, Model::Line, true);
      ZeroMarker(canvas, p, P.VsagPct0, kSalmon);
      ZeroMarker(canvas, p, P.ADPPct0, kGold);
      break;
    case 5:
      if (slotA(kIVFitSpikeCount) > 0) FitLine(canvas, p, kIVFitSpikeCount, Model::Line, true);
      // The rheobase sits on the zero line as a rectangle 5 wide and 8 high.
      if (P.Rheob != 0) Marker(canvas, p, P.Rheob, 0, 5, 8, kAqua);
      break;
    case 6:
      if (P.LatR1_3 > 0) Marker(canvas, p, 1.3 * P.Rheob, P.LatR1_3, 8, 5, kMagenta);
      // This return also skips the ROI bands drawn below.
      if (slotA(kIVFitLatency) == 0) return;  // no latency fit: no bands either
      PowerLaw(canvas, p);
      break;
    case 7:
      if (slotA(kIVFitTauOn) != 0) FitLine(canvas, p, kIVFitTauOn, Model::Line, true);
      ZeroMarker(canvas, p, P.MTau0, kMagenta);
      if (slotA(kIVFitTauOff) != 0) FitLine(canvas, p, kIVFitTauOff, Model::Line, true);
      ZeroMarker(canvas, p, P.IVTauOff0, kDeepSkyBlue);
      break;
    case 8:
      if (slotA(kIVFitCapac) != 0) FitLine(canvas, p, kIVFitCapac, Model::Line, true);
      ZeroMarker(canvas, p, P.MCap0, kGrey);
      break;
    default:
      break;
  }
  // ROI bands are drawn only for step codes 1..8, and only when there are ROIs.
  if (code <= 8 && view.RoiCount > 0) DrawRoiBands(canvas, p);
}

// ---- code 16: spike raster ---------------------------------------------------------

void SpikeRaster(Canvas& canvas, SizeF control, int box) {
  PanelCoords& p = Panel(box);
  const int e = StepCount();
  // Rows run from the first spiking step to E on the current axis, and from step 1 on the time
  // axis.
  const int c = TimeAxis() ? 1 : FirstSpiking();
  if (p.Autoscale) {
    p.XFrom = 0;
    p.XTo = rec.MaxStepDuration;
    p.YFrom = c;
    p.YTo = e;
    p.Autoscale = 0;
  }
  SetPanelRangeMargin(control, box, p.XFrom, p.XTo, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, static_cast<float>(p.XMin), static_cast<float>(p.XMax),
           static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
  // Half-height of a tick, from half the plot height shared between the rows and clamped to 2..20
  // px. For example, a height of 200 over 9 intervals gives 100/9 − 1 ≈ 10.1; a single row gets
  // 20.
  const double h = e > c ? std::clamp(p.PlotHeight * 0.5 / (e - c) - 1, 2.0, 20.0) : 20.0;
  for (int s = c; s <= e; ++s) {
    const bool selected = view.SingleSweepView && s == view.SelectedSweep;
    canvas.SetFillColor(selected ? kMagenta : kBlack);
    const double y = YPx(p, s);
    for (int k = 1; k <= SpikesOf(s); ++k) {
      // The spike time less PreMargin is rounded to a whole pixel, so each tick is exactly 1 px
      // wide.
      const double m = std::floor(XPx(p, iv.IVSpTime[s][k] - rec.PreMargin) + 0.5);
      canvas.FillRect({static_cast<float>(m - 0.5), static_cast<float>(y - h),
                       static_cast<float>(m + 0.5), static_cast<float>(y + h)},
                      1);
    }
  }
}

// ---- per-spike items ---------------------------------------------------------------

enum class SpikeNote { SpikeTotal, ISI };

// oneFewer limits a step with n spikes to values 1..n − 1, and zerosDrawn lets a zero value still
// get a dot. A non-empty emptyNote replaces the plot when autoscaling finds nothing.
struct SpikeItem {
  int code;
  const IVSpikeArray* values;
  SpikeNote note;
  std::string_view emptyNote;  // autoscale found nothing: note and return
  bool oneFewer;               // values for spikes 1..n - 1
  bool zerosDrawn;             // code 15
};

// A linear search over a table built once on the first call; its entries point into the I-V
// store's spike arrays.
const SpikeItem* FindSpikeItem(int code) {
  static const SpikeItem kItems[] = {
      {9, &iv.IVSpAmp, SpikeNote::SpikeTotal, {}, false, false},
      {15, &iv.IVSpMinPhase, SpikeNote::SpikeTotal, {}, true, true},
      {10, &iv.IVSpThVm, SpikeNote::SpikeTotal, {}, false, false},
      {11, &iv.IVSpHalfWidth, SpikeNote::SpikeTotal, {}, false, false},
      {12, &iv.IVSpTimeToPeak, SpikeNote::SpikeTotal, {}, false, false},
      {13, &iv.IVSpFallTime, SpikeNote::SpikeTotal, {}, false, false},
      {22, &iv.IVSpUpSlope, SpikeNote::SpikeTotal, {}, false, false},
      {23, &iv.IVSpDownSlope, SpikeNote::SpikeTotal, {}, false, false},
      {24, &iv.IVSpUpPhase, SpikeNote::SpikeTotal, {}, false, false},
      {25, &iv.IVSpDownPhase, SpikeNote::SpikeTotal, {}, false, false},
      {21, &iv.IVSpTimeToKink, SpikeNote::SpikeTotal, "No AP kink found", false, false},
      {26, &iv.IVSpKinkD2Max, SpikeNote::SpikeTotal, "No AP kink found", false, false},
      {14, &iv.IVSpAhp, SpikeNote::SpikeTotal, {}, false, false},
      {27, &iv.IVSpIniPhSl, SpikeNote::SpikeTotal, {}, false, false},
      {28, &iv.IVSpKinkPhSl, SpikeNote::SpikeTotal, "No drop in derivative found", false, false},
      {17, &iv.IVSpISI, SpikeNote::ISI, {}, true, false},
      {18, &iv.IVSpISIContrast, SpikeNote::ISI, {}, true, false},
  };
  for (const SpikeItem& it : kItems)
    if (it.code == code) return &it;
  return nullptr;
}

void PerSpikeItem(Canvas& canvas, SizeF control, int box, const SpikeItem& it) {
  PanelCoords& p = Panel(box);
  const int e = StepCount(), f = FirstSpiking();
  const IVSpikeArray& v = *it.values;
  // The note that matches the item stops the paint: there are no spikes at all, or no step has two
  // spikes for an ISI.
  if (it.note == SpikeNote::SpikeTotal && iv.IVSpikeTotal == 0) {
    DrawPboxNote(canvas, box, "No spike data");
    return;
  }
  if (it.note == SpikeNote::ISI && iv.IVMaxSpikeCount < 2) {
    DrawPboxNote(canvas, box, "No ISI data");
    return;
  }
  if (p.Autoscale) {
    const IVPlotRange r = FindIVSpikeRange(v, f, e, false);
    if (!it.emptyNote.empty() && r.Empty()) {
      DrawPboxNote(canvas, box, it.emptyNote);
      return;
    }
    StoreRange(p, r.min, r.max);
  }
  // The x axis counts spikes from 0.5. For example, 6 spikes per step give 0.5..6, or 0.5..5 for
  // ISI items; fewer than 2 spikes, or fewer than 3 for ISI, give 0.5..1.5.
  const int maxCount = iv.IVMaxSpikeCount;
  double x1 = maxCount;
  if (it.note == SpikeNote::ISI)
    x1 = maxCount < 3 ? 1.5 : maxCount - 1;
  else if (maxCount < 2)
    x1 = 1.5;
  SetPanelRangeMargin(control, box, 0.5, x1, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  const float r = IVSymbolSize(e, p.PlotWidth) / 2;
  DrawAxes(canvas, box, static_cast<float>(p.XMin), static_cast<float>(p.XMax),
           static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
  for (int s = f; s <= e; ++s) {
    const int n = SpikesOf(s);
    const int last = it.oneFewer ? n - 1 : n;
    // A step's colour comes from its spike count relative to the largest count.
    canvas.SetFillColor(SweepColor(n, maxCount));
    for (int k = 1; k <= last; ++k) {
      if (v[s][k] == 0 && !it.zerosDrawn) continue;
      const float x = XPx(p, k), y = YPx(p, v[s][k]);
      canvas.FillEllipse({x - r, y - r, x + r, y + r}, 1);
    }
    // Only the selected step in single-sweep view is joined point to point and gets a tick.
    if (!view.SingleSweepView || s != view.SelectedSweep) continue;
    canvas.SetStrokeColor(canvas.FillColor());
    for (int k = 1; k <= last - 1; ++k) {
      if (!it.zerosDrawn && (v[s][k] == 0 || v[s][k + 1] == 0)) continue;
      canvas.DrawLine({XPx(p, k), YPx(p, v[s][k])}, {XPx(p, k + 1), YPx(p, v[s][k + 1])}, 0.7f);
    }
    // The dashed tick at the step's first spike.
    canvas.SetDash(StrokeDash::Dash);
    canvas.SetStrokeColor(canvas.FillColor());
    const double x = XPx(p, 1);
    const float y = Crisp(YPx(p, v[s][1]));
    // The tick extends 25 px on each side of spike 1, on crisp pixel positions.
    canvas.DrawLine({Crisp(x - 25), y}, {Crisp(x + 25), y}, 0.7f);
    canvas.SetDash(StrokeDash::Solid);
  }
}

}  // namespace

IVPlotRange FindIVPlotRange(const float* values, int first, int last, bool includeZeros,
                            int steps) {
  // steps, when 0 or more, replaces E as the upper bound and is still capped at kMaxEpisodes.
  IVPlotRange r;
  Clip(first, last, steps);
  for (int s = first; s <= last; ++s) Fold(r, values[s], includeZeros);
  return r;
}

IVPlotRange FindIVPlotRange2(const float* values1, const float* values2, int first, int last,
                             bool includeZeros, int steps) {
  IVPlotRange r;
  Clip(first, last, steps);
  for (int s = first; s <= last; ++s) {
    Fold(r, values1[s], includeZeros);
    Fold(r, values2[s], includeZeros);
  }
  return r;
}

// For each step s in first..last, spikes 1..SpikesOf(s) are folded in.
IVPlotRange FindIVSpikeRange(const float (*values)[kIVMaxSpikes + 1], int first, int last,
                             bool includeZeros) {
  IVPlotRange r;
  Clip(first, last);
  for (int s = first; s <= last; ++s)
    for (int k = 1; k <= SpikesOf(s); ++k) Fold(r, values[s][k], includeZeros);
  return r;
}

float IVSymbolSize(int steps, float plotWidth) {
  return StepSymbolSize(steps, plotWidth);
}

namespace {

IVXRange StepXRange(int code) {
  const int e = StepCount(), f = FirstSpiking(), n = iv.IVNegStepCount;
  const float* is = iv.IVIstep;
  // With no steps, a fixed 0..1 range avoids reading the step arrays.
  if (e < 1) return {0, 1};
  // A range whose end step does not exist (no negative step, no spiking
  // step) shows the whole protocol.
  auto steps = [&](int first, int last) -> IVXRange {
    // For example, f = 1 (the first step spikes) makes steps(1, 0) fall back to the whole
    // protocol.
    if (first < 1 || last < 1 || first > e || last > e) return {StepX(is, 1), StepX(is, e)};
    return {is[first], is[last]};
  };
  if (TimeAxis()) {
    const float* st = rec.EpisodeStartTime;
    switch (code) {
      // Time axis: these items span the first to the last step start, and the others span 0 to the
      // end of the last episode.
      case 2:
      case 4:
      case 6:
      case 7:
      case 8:
        return {st[1], st[e]};
      default:
        return {0, rec.EpisodeEndTime[e]};
    }
  }
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
      return steps(1, f - 1);
    case 7:
    case 8:
      return steps(1, f - 2);
    case 5:
    case 6:
      // Rebound spikes need the negative steps on the axis; without them the axis starts at zero
      // current.
      if (iv.IVReboundSpikeTotal > 0) return {is[1], is[e]};
      return {0, is[e]};
    case 19:
    case 20:
      // Burstiness and accommodation span the first negative step, IVNegStepCount, to the last
      // step.
      return steps(n, e);
    default:
      return {is[1], is[e]};
  }
}

}  // namespace

// A protocol whose currents fall from step to step gives the same ascending
// axis as a rising one.
IVXRange IVStepXRange(int code) {
  IVXRange r = StepXRange(code);
  if (r.from > r.to) std::swap(r.from, r.to);
  return r;
}

// Only boxes 1..4 draw, and plot code 0 draws nothing. The raster and the spike table are checked
// before the per-step items.
void DrawIVPlot(Canvas& canvas, SizeF control, int box) {
  if (box < 1 || box > 4) return;
  const int code = PaintedPlotCode(1, box);
  if (code == 0) return;
  if (code == kPlotIVSpikeTimes) {
    SpikeRaster(canvas, control, box);
    return;
  }
  if (const SpikeItem* it = FindSpikeItem(code)) {
    PerSpikeItem(canvas, control, box, *it);
    return;
  }
  PerStepItem(canvas, control, box, code);
}

}  // namespace ovn
