#include "plots/mepsc_plots.h"

#include <algorithm>
#include <cmath>

#include "analysis/common/range_stats.h"
#include "analysis/mepsc/mepsc_store.h"
#include "drawing/areas.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/task.h"
#include "foundation/view_state.h"
#include "plots/plot_box.h"
#include "plots/plot_common.h"

namespace ovn {

namespace {

// Which zeros the zoom window's statistics of a parameter leave out.
enum class Zeros { Kept, SkippedWhileIgnoring, Skipped };

struct EventItem {
  int code;
  const float* values;
  Argb colour;
  // The statistics' events: the intervals end one event before the window's
  // last (its interval runs to an event outside the window).
  int lastBefore;
  Zeros zeros;
};

const EventItem* FindEventItem(int code) {
  static const EventItem kItems[] = {
      {101, ev.MepscIEI, 0xFF0000FF, 1, Zeros::SkippedWhileIgnoring},
      {102, ev.MepscAmp, 0xFF800000, 0, Zeros::Kept},
      {103, ev.MepscRiseTime, 0xFF008000, 0, Zeros::Kept},
      {104, ev.MepscFallTime, 0xFF006400, 0, Zeros::Kept},
      {105, ev.MepscMonoTau, 0xFF800080, 0, Zeros::Skipped},
      {106, ev.MepscBiRiseTau, 0xFF808080, 0, Zeros::Skipped},
      {107, ev.MepscBiDecayTau, 0xFF008080, 0, Zeros::Skipped},
      {108, ev.MepscArea, 0xFFFFA500, 0, Zeros::Skipped},
      {109, ev.MepscNormArea, 0xFF808000, 0, Zeros::Skipped},
  };
  for (const EventItem& it : kItems)
    if (it.code == code) return &it;
  return nullptr;
}

struct HistItem {
  const float* values;
  float* buffer;
  float max;
  float bin;     // in the values' unit
  float factor;  // axis factor of the plain histogram per bin setting unit
  bool parzen;
  Argb colour;
};

bool FindHistItem(int code, HistItem& h) {
  switch (code) {
    case 110:
      h = {ev.MepscIEI, ev.MepscIEIHist,         cfg.MIEIHstMax, cfg.MIEIHstBin * 0.001f,
           0.001f,      cfg.MIEIHistParzen != 0, 0xFF008080};
      return true;
    case 111:
      h = {ev.MepscAmp, ev.MepscAmpHist,         cfg.MAmpHstMax, cfg.MAmpHstBin,
           1,           cfg.MAmpHistParzen != 0, 0xFFFA8072};
      return true;
    case 112:
      h = {ev.MepscArea,
           ev.MepscAreaHist,
           cfg.AreaHstMax,
           cfg.AreaHstBin,
           1,
           cfg.MAmpHistParzen != 0,
           0xFF808000};
      return true;
    default:
      return false;
  }
}

// The zoom window's events first..last within the stored events; empty
// (last < first) when there are none.
void ZoomEvents(int& first, int& last) {
  const int count = std::clamp<int>(mepsc.MepscEventCount, 0, kEventCapacity);
  first = std::max<int>(view.ZoomFirstItem, 0);
  last = std::min<int>(view.ZoomLastItem, count - 1);
}

// The maximum of the item's parameter over the events the zoom window's
// statistics take, with their rule for zeros; 0 when none is counted.
float StatisticsMax(const EventItem& it, int first, int last) {
  // The statistics hold the time constants of the fit in use only: the
  // other fit's are 0, whatever its arrays still hold.
  const int fitOfItem = it.code == kPlotMepscDecayTau ? 1
                        : it.code == kPlotMepscBiexpRiseTau || it.code == kPlotMepscBiexpDecayTau
                            ? 2
                            : 0;
  if (fitOfItem != 0 && cfg.MFitExpCount != fitOfItem) return 0.0f;
  const bool skip = it.zeros == Zeros::Skipped ||
                    (it.zeros == Zeros::SkippedWhileIgnoring && view.IgnoredCount > 0);
  const int to = last - it.lastBefore;
  float mean, sd, min, max;
  CalcRangeMeanSDMinMax(it.values, first, to, skip, mean, sd, min, max);
  return to < first || min > max ? 0.0f : max;
}

// The item's axes, dots and crosses.
void EventItemScene(Canvas& canvas, SizeF control, int box, const EventItem& it) {
  PanelCoords& p = Panel(box);
  int first, last;
  ZoomEvents(first, last);
  const float size =
      MepscSymbolSize(last - first + 1, control.width - p.LeftMargin - p.RightMargin);
  if (p.Autoscale) {
    // The maximum of the parameter as the statistics of the zoom window hold
    // it. A window without a measured value has nothing to scale to: the
    // flag stays for the next paint, so the box scales to the events when
    // they come into view again.
    const float max = StatisticsMax(it, first, last);
    p.YFrom = 0;
    p.YTo = max;
    if (max > 0) p.Autoscale = 0;
  }
  SetPanelRange(control, box, view.ZoomFirstSample, view.ZoomLastSample, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  const double dt = rec.SampleInterval;
  DrawAxes(canvas, box, static_cast<float>(view.ZoomFirstSample * dt),
           static_cast<float>(view.ZoomLastSample * dt), static_cast<float>(p.YMin),
           static_cast<float>(p.YMax), false);
  if (last >= first)
    DrawDotsIdx(canvas, box, ev.EventPeakPos, it.values, first, last, size, it.colour);
  if (ev.EventCorrCount > 0) {
    canvas.SetStrokeColor(it.colour);
    for (int i = first; i <= last; ++i) {
      const float y = it.values[i];
      if (!ev.MepscEventFlags[i] || y == 0 || y < p.YMin) continue;
      DrawCross(canvas, p, ev.EventPeakPos[i], y, size);
    }
  }
}

void EventPlot(Canvas& canvas, SizeF control, int box, const EventItem& it) {
  // The decay-tau items draw neither axes nor dots while no event fit has
  // been accepted; the ranges of interest follow in either case.
  if (it.code < kPlotMepscDecayTau || it.code > kPlotMepscBiexpDecayTau || mepsc.MepscFitCount > 0)
    EventItemScene(canvas, control, box, it);
  const PanelCoords& p = Panel(box);
  // Ranges of interest on the box's x scale, which is in samples here.
  const int n = std::clamp<int>(view.RoiCount, 0, kMaxSections);
  for (int i = 1; i <= n; ++i) {
    const SampleSection r = view.RoiRanges[i];
    if (r.start > view.ZoomLastSample || r.end < view.ZoomFirstSample) continue;
    const Argb c = tables.RoiPalette[(std::max<int>(view.RoiTypes[i], 1) - 1) % 6];
    canvas.SetStrokeColor(c);
    canvas.SetFillColor(c);
    canvas.FillRect({XPx(p, std::max(r.start, view.ZoomFirstSample)), p.TopMargin,
                     XPx(p, std::min(r.end, view.ZoomLastSample)), p.TopMargin + 16},
                    0.5f);
  }
}

void Histogram(Canvas& canvas, SizeF control, int box, int code, HistItem& h) {
  PanelCoords& p = Panel(box);
  int first, last;
  ZoomEvents(first, last);
  const int n = MepscHistogramCells(code);
  std::fill(h.buffer, h.buffer + kHistogramCells, 0.0f);
  if (n > 0 && last >= first) {
    if (h.parzen)
      CalcParzenHistogram(h.values, first, last, h.buffer, h.max, h.bin, 1);
    else
      CalcHistogram(h.values, first, last, h.buffer, h.max, h.bin);
  }
  p.YFrom = 0;
  p.YTo = h.buffer[n];
  SetPanelRange(control, box, 0, n, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  const double f = h.parzen ? 0.4 : 1.0;
  const double setting = code == kPlotMepscIntervalHist ? cfg.MIEIHstBin : h.bin;
  DrawAxes(
      canvas, box, static_cast<float>(p.XMin),
      static_cast<float>(p.XMax * f * (code == kPlotMepscIntervalHist ? h.factor : 1.0) * setting),
      static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
  if (n < 1) return;
  // Stepped drawing gives cell k the step k..k + 1 up to the last index
  // passed: the cells 0..n - 1 need the index n (the largest count, and the
  // total of the running counts), or the last cell would be missing.
  DrawFilledTrace(canvas, box, h.buffer, 0, n, h.colour, true);
  p.YFrom = 0;
  p.YTo = h.buffer[kHistCumulative + n];
  SetPanelRange(control, box, 0, n, p.YFrom, p.YTo);
  DrawTrace(canvas, box, h.buffer + kHistCumulative, 0, n, 0xFF2F4F4F, true);
}

}  // namespace

float MepscSymbolSize(int events, float plotWidth) {
  return SymbolSizeByDensity(events, plotWidth, 5.0f, {2, 1, 0.5, 0.25});
}

int MepscHistogramCells(int code) {
  HistItem h;
  if (!FindHistItem(code, h)) return 0;
  const double c = h.parzen ? 0.4 * h.bin : h.bin;
  if (!(c > 0) || !(h.max > 0)) return 0;
  const double n = std::floor(h.max / c + 0.001);
  return static_cast<int>(std::clamp(n, 0.0, static_cast<double>(kMaxHistBins)));
}

void DrawMEPSCPlot(Canvas& canvas, SizeF control, int box) {
  if (box < 1 || box > 4) return;
  const int code = PaintedPlotCode(2, box);
  if (const EventItem* it = FindEventItem(code)) {
    EventPlot(canvas, control, box, *it);
    return;
  }
  HistItem h;
  if (FindHistItem(code, h)) Histogram(canvas, control, box, code, h);
}

}  // namespace ovn
