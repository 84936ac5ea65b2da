#include "plots/spt_plots.h"

#include <algorithm>
#include <cmath>

#include "analysis/common/range_stats.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/spt/spt_diagnosis.h"
#include "analysis/spt/spt_histograms.h"
#include "analysis/spt/spt_spectrum.h"
#include "analysis/spt/spt_store.h"
#include "drawing/areas.h"
#include "drawing/axes.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/to_int.h"
#include "foundation/view_state.h"
#include "plots/plot_box.h"
#include "plots/plot_common.h"
#include "plots/plot_state.h"
#include "plots/plot_tasks.h"

namespace ovn {

namespace {

// The spikes of the task's current train held in the event store.
int64_t StoredSpikes() {
  return std::clamp<int64_t>(ShownTrainSpikeCount(), 0, kEventCapacity);
}

// The zoom window's spikes first..last within the stored spikes of the task;
// empty (last < first) when there are none.
void ZoomSpikes(int32_t& first, int32_t& last) {
  const int64_t count = StoredSpikes();
  first = std::max<int32_t>(view.ZoomFirstItem, 0);
  last = static_cast<int32_t>(std::min<int64_t>(view.ZoomLastItem, count - 1));
}

// The zoom window's bursts first..last within the stored bursts.
void ZoomBursts(int32_t& first, int32_t& last) {
  const int32_t count = std::clamp<int32_t>(spt.BurstCount, 0, kBurstCapacity);
  first = std::max<int32_t>(view.ZoomFirstBurst, 0);
  last = std::min<int32_t>(view.ZoomLastBurst, count - 1);
}

// The autoscale limits of the zoom window as its statistics hold them: the
// smallest and largest value of values[first..last], the zeros left out
// while sections are ignored (an interval or a cycle across a section is 0
// and none). A range with no value to count gives 0..0, not the starting
// values +-1,000,000 of the statistics.
struct Limits {
  float min = 0, max = 0;
};
Limits WindowLimits(const float* values, int32_t first, int32_t last) {
  float mean, sd, min, max;
  CalcRangeMeanSDMinMax(values, first, last, view.IgnoredCount > 0, mean, sd, min, max);
  if (last < first || min > max) return {};
  return {min, max};
}
float MaxOf(const float* values, int32_t first, int32_t last) {
  return WindowLimits(values, first, last).max;
}

// Y autoscale: the range given when the box asks for it, then kept.
void AutoY(PanelCoords& p, double from, double to) {
  if (!p.Autoscale) return;
  p.YFrom = from;
  p.YTo = to;
  p.Autoscale = 0;
}

// SDF bin of a time (not limited to the bins SDFTrace holds).
double SDFBin(double t, double dtMs) {
  return std::floor(t * 1000.0 / dtMs);
}

void FillCircle(Canvas& canvas, const PanelCoords& p, double x, double y, float diameter) {
  const float cx = XPx(p, x), cy = YPx(p, y), r = diameter / 2;
  canvas.FillEllipse({cx - r, cy - r, cx + r, cy + r}, 1);
}

// The last spike of the zoom window that has an interval (201, 203) or an
// interval difference (202) of the current train: n spikes give n - 1
// intervals and n - 2 differences, and the entries past them are not
// written by the analysis (they may hold another recording's values).
int32_t LastWithInterval(int32_t last, int32_t following) {
  return static_cast<int32_t>(std::min<int64_t>(last, StoredSpikes() - 1 - following));
}

// 201, 202, 216: one dot per spike of the zoom window.
void SpikeDots(Canvas& canvas, SizeF control, int box, int code) {
  PanelCoords& p = Panel(box);
  int32_t first, last;
  ZoomSpikes(first, last);
  int32_t lastDot = last;
  const float* values = ev.ISISeries;
  Argb colour = 0xFF0000FF;
  if (code == kPlotISI) {
    lastDot = LastWithInterval(last, 1);
    AutoY(p, 0, MaxOf(ev.ISISeries, first, std::min(last - 1, lastDot)));
  } else if (code == kPlotISIDeviation) {
    values = ev.ISIDiffs;
    colour = 0xFF000080;
    lastDot = LastWithInterval(last, 2);
    const Limits l = WindowLimits(ev.ISIDiffs, first, std::min(last - 1, lastDot));
    AutoY(p, l.min, l.max);
  } else {
    values = mea.SpikeAreaRatio;
    colour = 0xFF2F4F4F;
    AutoY(p, 0, 4.0);
  }
  SetPanelRange(control, box, view.ZoomFirstTime, view.ZoomLastTime, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, view.ZoomFirstTime, view.ZoomLastTime, static_cast<float>(p.YMin),
           static_cast<float>(p.YMax), false);
  const float d = SpTSymbolSize(last - first + 1, p.PlotWidth);
  if (lastDot >= first)
    DrawDots(canvas, box, ev.SpikeTimes, values, first, lastDot, false, d, colour);
}

// 203: each interval against the next one.
void ReturnMap(Canvas& canvas, SizeF control, int box) {
  PanelCoords& p = Panel(box);
  int32_t first, last;
  ZoomSpikes(first, last);
  AutoY(p, 0, MaxOf(ev.ISISeries, first, last - 1));
  p.XFrom = p.YFrom;
  p.XTo = p.YTo;
  SetPanelRange(control, box, p.XFrom, p.XTo, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, static_cast<float>(p.XMin), static_cast<float>(p.XMax),
           static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
  const float d = SpTSymbolSize(last - first + 1, p.PlotWidth);
  canvas.SetStrokeColor(0xFF0000FF);
  canvas.SetFillColor(0xFF0000FF);
  canvas.SetStrokeWidth(p.DotThickness);
  // The pair (i, i + 1) exists while i + 1 is an interval of the train.
  const int32_t lastPair = LastWithInterval(last, 2);
  const bool spanned = view.IgnoredCount > 0;
  for (int32_t i = first; i <= lastPair && i + 1 < kEventCapacity; ++i) {
    const float x = ev.ISISeries[i], y = ev.ISISeries[i + 1];
    if (x < p.YMin || x > p.YMax || y < p.YMin || y > p.YMax) continue;
    if (spanned && (x == 0 || y == 0)) continue;  // an interval across an ignored section
    FillCircle(canvas, p, x, y, d);
  }
}

// 204: the histogram in steps and its cumulative curve scaled to the top.
void ISIHistogramItem(Canvas& canvas, SizeF control, int box, const SpTAnalysisSettings& s) {
  PanelCoords& p = Panel(box);
  const int n = SpTISIHistCells();
  const float* h = ev.ISIHist;
  p.YFrom = 0;
  p.YTo = h[n];
  SetPanelRange(control, box, 0, n, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, 0, s.MaxISIH, static_cast<float>(p.YMin), static_cast<float>(p.YMax),
           false);
  if (n < 1) return;
  // Stepped drawing gives cell k the step k..k + 1 up to the last index
  // passed: the cells 0..n - 1 need the index n (the largest count, and the
  // total of the running counts), or the last cell would be missing.
  DrawFilledTrace(canvas, box, h, 0, n, 0xFF008080, true);
  p.YTo = h[kISIHistCumulative + n];
  SetPanelRange(control, box, 0, n, p.YFrom, p.YTo);
  DrawTrace(canvas, box, h + kISIHistCumulative, 0, n, 0xFF2F4F4F, true);
}

// 206 and 217: the spike density of the zoom window. The x range is the
// window's bins, so an SDF cut at its bin limit ends at its true time and
// the rest of the window stays empty.
void SpikeDensity(Canvas& canvas, SizeF control, int box, const SpTAnalysisSettings& s) {
  PanelCoords& p = Panel(box);
  const double b0 = SDFBin(view.ZoomFirstTime, s.SDFDt);
  const double b1 = SDFBin(view.ZoomLastTime, s.SDFDt);
  AutoY(p, 0, std::max(4.0f / s.SDFWidth, spt.SDFMax));
  SetPanelRange(control, box, b0, b1, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, view.ZoomFirstTime, view.ZoomLastTime, static_cast<float>(p.YMin),
           static_cast<float>(p.YMax), false);
  const int32_t held = std::clamp<int32_t>(spt.SDFBinCount, 0, kSDFMaxBins);
  const int32_t first = ClampToInt32(b0, 0, kSDFMaxBins, 0);
  const int32_t last = ClampToInt32(b1, -1, held - 1, -1);
  if (last >= first) DrawFilledTrace(canvas, box, ev.SDFTrace, first, last, 0xFF008000, false);
}

// 207: the amplitude spectrum of the zoom window's SDF.
void Spectrum(Canvas& canvas, SizeF control, int box, const SpTAnalysisSettings& s) {
  PanelCoords& p = Panel(box);
  p.YFrom = 0;
  p.YTo = std::max(spt.SDFSpectrumMax, 100.0f);
  SetPanelRange(control, box, 0, kSpectrumBins - 1, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, 0.01f, 2.0f / s.SDFWidth + 0.01f, static_cast<float>(p.YMin),
           static_cast<float>(p.YMax), true);
  DrawFilledTrace(canvas, box, spt.SDFSpectrum, 0, kSpectrumBins - 1, 0xFF800080, true);
}

// 208: the spectrogram of the whole recording, one cell per window and
// frequency, computed at the first paint after an analysis.
void Spectrogram(Canvas& canvas, SizeF control, int box, const SpTAnalysisSettings& s,
                 PlotBoxView* v) {
  PanelCoords& p = Panel(box);
  const double duration = SpTRecordingDuration();
  p.XFrom = 0;
  p.XTo = duration * 1000.0 / s.SDFDt;
  p.YFrom = 0.01;
  p.YTo = 2.0 / s.SDFWidth + 0.01;
  if (!cfg.SpectrogramDone) {
    if (v) SetAppCursor(*v, PlotCursor::HourGlass);
    CalcSDFSpectrogram();
    if (v) SetAppCursor(*v, PlotCursor::Default);
  }
  SetPanelRange(control, box, p.XFrom, p.XTo, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, static_cast<float>(p.XMin * 0.001 * s.SDFDt),
           static_cast<float>(p.XMax * 0.001 * s.SDFDt), static_cast<float>(p.YMin),
           static_cast<float>(p.YMax), false);
  // The hop and the rows of the computed spectrogram: an SDF cut at its bin
  // limit has rows up to the cut only, drawn at their true times.
  constexpr int64_t kNoBins = int64_t{1} << 53;  // beyond any window or trace
  const int64_t h = spt.SpectrogramHop;
  const int64_t t =
      ClampToInt64(std::floor(duration * 1000.0 / s.SDFDt + 0.1), -kNoBins, kNoBins, 0);
  const int rows = std::clamp<int32_t>(spt.SpectrogramRows, 0, kSpectrogramRowCapacity);
  const float step = spt.SpectrumFreqStep;
  // No window, or no frequency grid yet: the axes alone.
  if (h < 1 || !(step > 0)) return;
  const float scale = spt.SDFSpectrogramMax * 0.333f;
  float f = 0.01f;
  for (int i = 0; f < p.YTo && i < kSpectrumBins; ++i, f += step) {
    const float bottom = std::floor(YPx(p, f));
    const float top = std::floor(YPx(p, f + step));
    int64_t c = 3 * h;
    for (int j = 0; c < t - 4 * h && j < rows; ++j, c += h) {
      const Argb colour = SpectrogramColor(scale, spt.SDFSpectrogram[j * kSpectrumBins + i]);
      canvas.SetStrokeColor(colour);
      canvas.SetFillColor(colour);
      canvas.FillRect({std::floor(XPx(p, static_cast<double>(c))), top,
                       std::floor(XPx(p, static_cast<double>(c + h))), bottom},
                      1);
    }
  }
}

// 209..214: one circle per burst of the zoom window at its first spike.
void BurstCircles(Canvas& canvas, SizeF control, int box, const BurstPlotItem& it) {
  PanelCoords& p = Panel(box);
  const float* values = ev.*it.train;
  int32_t first, last;
  ZoomBursts(first, last);
  const int32_t bursts = std::clamp<int32_t>(spt.BurstCount, 0, kBurstCapacity);
  // The scale is that of the zoom window's statistics, which leave out the
  // cycle period of the window's last burst; the last burst of the train
  // has none to draw.
  AutoY(p, 0, MaxOf(values, first, it.code == kPlotBurstCycle ? last - 1 : last));
  if (it.code == kPlotBurstCycle) last = std::min(last, bursts - 2);
  SetPanelRange(control, box, view.ZoomFirstTime, view.ZoomLastTime, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, view.ZoomFirstTime, view.ZoomLastTime, static_cast<float>(p.YMin),
           static_cast<float>(p.YMax), false);
  const float d = SpTSymbolSize(view.ZoomLastBurst - view.ZoomFirstBurst + 1, p.PlotWidth);
  int32_t fs, ls;
  ZoomSpikes(fs, ls);
  const int64_t spikes = StoredSpikes();
  canvas.SetStrokeColor(it.colour);
  canvas.SetFillColor(it.colour);
  canvas.SetStrokeWidth(p.DotThickness);
  for (int32_t k = first; k <= last; ++k) {
    const float v = values[k];
    if (v < p.YMin || v > p.YMax) continue;
    // A cycle of 0 is none: the next burst lies beyond an ignored section.
    if (v == 0 && it.code == kPlotBurstCycle) continue;
    const int32_t spike = ev.BurstFirstSpike[k];
    if (spike < 0 || spike >= spikes) continue;
    FillCircle(canvas, p, ev.SpikeTimes[spike], v, d);
  }
}

// 215: the mean burst waveform of the zoom window with mean + S.D.
void BurstWaveform(Canvas& canvas, SizeF control, int box, const SpTAnalysisSettings& s) {
  PanelCoords& p = Panel(box);
  const int count =
      ClampToInt32(std::floor(static_cast<double>(s.SDFWidth) * 10000.0 / s.SDFDt + 0.1), INT32_MIN,
                   kBurstSDFMaxBins, 0);
  CalcBurstTriggeredSDF(view.ZoomFirstTime, view.ZoomLastTime);
  const float* m = spt.BurstTriggeredSDF;
  p.XFrom = 0;
  p.XTo = 10.0 * s.SDFWidth;
  p.YFrom = 0;
  p.YTo = 1.4 * m[kBurstSDFMaxCell];
  SetPanelRange(control, box, p.XFrom, p.XTo, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, static_cast<float>(p.XMin), static_cast<float>(p.XMax),
           static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
  const double dx = 0.001 * s.SDFDt;
  for (int pass = 0; pass < 2; ++pass) {
    canvas.SetStrokeColor(pass == 0 ? 0xFFC0C0C0 : 0xFF000000);
    for (int i = 0; i + 1 < count; ++i) {
      const double y0 = pass == 0 ? m[i] + m[kBurstSDFSDCells + i] : m[i];
      const double y1 = pass == 0 ? m[i + 1] + m[kBurstSDFSDCells + i + 1] : m[i + 1];
      canvas.DrawLine({XPx(p, i * dx), YPx(p, y0)}, {XPx(p, (i + 1) * dx), YPx(p, y1)}, 1);
    }
  }
}

// 218 and 223: a joint histogram as a heat map.
void JointMap(Canvas& canvas, SizeF control, int box, int code, const SpTAnalysisSettings& s) {
  PanelCoords& p = Panel(box);
  const bool isi = code == kPlotReturnMapDensity;
  const int n = isi ? SpTISIHistCells() : SpTSymbolCells();
  SetPanelRange(control, box, 0, n, 0, n);
  if (!HasPlotArea(p)) return;
  const float label = isi ? s.MaxISIH : static_cast<float>(n);
  DrawAxes(canvas, box, 0, label, 0, label, false);
  const float* cells = isi ? JointISIHistCells() : JointSymbolHistCells();
  if (!cells || n < 1) return;
  const float top = cells[static_cast<int64_t>(n) * kJointRowLength + n];
  DrawHeatMap(canvas, box, cells, n, n, isi ? 0.8f * top : std::max(0.6f * top, 5.0f));
}

// 222: the symbol histogram.
void SymbolHistogram(Canvas& canvas, SizeF control, int box) {
  PanelCoords& p = Panel(box);
  const int m = SpTSymbolCells();
  const float* h = ev.SymbolHist;
  SetPanelRange(control, box, 0, m, 0, std::max(h[m], 10.0f));
  if (!HasPlotArea(p)) return;
  DrawAxes(canvas, box, 0, static_cast<float>(m), static_cast<float>(p.YMin),
           static_cast<float>(p.YMax), false);
  // Words 0..m - 1 as steps up to index m (see the ISI histogram).
  DrawFilledTrace(canvas, box, h, 0, m, 0xFFFA8072, true);
}

bool HasTimeAxis(int code) {
  switch (code) {
    case kPlotISI:
    case kPlotISIDeviation:
    case kPlotSDF:
    case kPlotBurstCycle:
    case kPlotBurstRate:
    case kPlotBurstLength:
    case kPlotBurstSpikes:
    case kPlotBurstiness:
    case kPlotSpikeArea:
    case kPlotSDFColormap:
      return true;
    default:
      return false;
  }
}

// Range of interest k in seconds, start before end: a train of spike times
// keeps its ranges in seconds, an MEA electrode and a sampled train in
// samples.
TimeSection RoiTimes(int k) {
  if (ShownPlotTask().spikeTimeRoisInSeconds && !rec.TraceHasSamples) {
    const TimeSection r = view.RoiTimeRanges[k];
    return {std::min(r.start, r.end), std::max(r.start, r.end)};
  }
  const SampleSection r = view.RoiRanges[k];
  const double dt = rec.SampleInterval;
  return {static_cast<float>(std::min(r.start, r.end) * dt),
          static_cast<float>(std::max(r.start, r.end) * dt)};
}

// Ranges of interest over the top 16 px, on the x scale the item has set
// (SDF bins for the spike density).
void RoiBands(Canvas& canvas, int box, int code, const SpTAnalysisSettings& s) {
  const PanelCoords& p = Panel(box);
  const int n = std::clamp<int>(view.RoiCount, 0, kMaxSections);
  const bool bins = code == kPlotSDF || code == kPlotSDFColormap;
  for (int k = 1; k <= n; ++k) {
    const TimeSection r = RoiTimes(k);
    if (!(view.ZoomLastTime >= r.start && r.end >= view.ZoomFirstTime)) continue;
    const Argb c = tables.RoiPalette[(std::max<int>(view.RoiTypes[k], 1) - 1) % 6];
    canvas.SetStrokeColor(c);
    canvas.SetFillColor(c);
    double x0 = std::max(r.start, view.ZoomFirstTime);
    double x1 = std::min(r.end, view.ZoomLastTime);
    if (bins) {
      x0 = std::floor(x0 * 1000.0 / s.SDFDt);
      x1 = std::floor(x1 * 1000.0 / s.SDFDt);
    }
    canvas.FillRect({XPx(p, x0), p.TopMargin, XPx(p, x1), p.TopMargin + 16}, 0.5f);
  }
}

int Ramp(double v, double start, double width, double a, bool redTail) {
  const double k = 255.0 / (width * a);
  const double peak = start + width * a;
  if (!(v > start)) return 0;  // a NaN too
  if (v <= peak) return static_cast<int>(std::floor(k * (v - start)));
  if (v <= 2 * peak - start) return 255 - static_cast<int>(std::floor(k * (v - peak)));
  return redTail ? 255 : 0;
}

}  // namespace

constexpr BurstPlotItem kBurstPlotItems[] = {
    {kPlotBurstCycle, &EventStore::BurstCycle, MUABurstCycle, 0xFF008080},
    {kPlotBurstRate, &EventStore::BurstRate, MUABurstRate, 0xFF808000},
    {kPlotBurstLength, &EventStore::BurstDuration, MUABurstDuration, 0xFF808080},
    {kPlotBurstSpikes, &EventStore::BurstSpikeCount, MUABurstSpikes, 0xFF000000},
    {kPlotBurstiness, &EventStore::BurstSI, MUABurstSI, 0xFFFF0000},
};

const BurstPlotItem* FindBurstPlotItem(int code) {
  for (const BurstPlotItem& item : kBurstPlotItems)
    if (item.code == code) return &item;
  return nullptr;
}

float SpTSymbolSize(int count, float plotWidth) {
  return plotWidth > 0 ? SymbolSizeByDensity(count, plotWidth, 4.0f, {4, 2, 1, 0.5}) : 2.0f;
}

Argb SpectrogramColor(float scale, float v) {
  const double a = scale;
  if (!(a > 0)) return 0xFF000000;
  const int blue = std::clamp(Ramp(v, 0, 0.45, a, false), 0, 255);
  const int green = std::clamp(Ramp(v, 0.25 * a, 0.36, a, false), 0, 255);
  const int red = std::clamp(Ramp(v, 0.55 * a, 0.25, a, true), 0, 255);
  return 0xFF000000u + static_cast<Argb>(red) * 65536u + static_cast<Argb>(green) * 256u +
         static_cast<Argb>(blue);
}

int SpTISIHistCells() {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  const double per = s.ISIHistParzen ? 2500.0 : 1000.0;
  const double n = std::floor(static_cast<double>(s.MaxISIH) * per / s.BinISIH + 0.001);
  return ClampToInt32(n, 0, kHistMaxBins, 0);
}

int SpTSymbolCells() {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  return static_cast<int>(std::floor(std::pow(2.0, std::clamp(s.SymbolSize, 2, 9)) + 0.1));
}

void DrawSpTPlot(Canvas& canvas, SizeF control, int box, PlotBoxView* v) {
  if (box < 1 || box > 4) return;
  const int code = PaintedPlotCode(TaskNumber(ShownTrainTask()), box);
  // The analyses read the settings within their limits; so does the painter
  // (a settings file may hold a bin width of 0).
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  switch (code) {
    case kPlotISI:
    case kPlotISIDeviation:
    case kPlotSpikeArea:
      SpikeDots(canvas, control, box, code);
      break;
    case kPlotReturnMap:
      ReturnMap(canvas, control, box);
      break;
    case kPlotISIHist:
      ISIHistogramItem(canvas, control, box, s);
      break;
    case kPlotSDF:
    case kPlotSDFColormap:
      SpikeDensity(canvas, control, box, s);
      break;
    case kPlotSDFSpectrum:
      Spectrum(canvas, control, box, s);
      break;
    case kPlotSDFSpectrogram:
      Spectrogram(canvas, control, box, s, v);
      break;
    case kPlotBurstSDF:
      BurstWaveform(canvas, control, box, s);
      break;
    case kPlotReturnMapDensity:
    case kPlotJointSymbolHist:
      JointMap(canvas, control, box, code, s);
      break;
    case kPlotSymbolHist:
      SymbolHistogram(canvas, control, box);
      break;
    default:  // the burst items; 205, 212, 219..221: a blank box
      if (const BurstPlotItem* burst = FindBurstPlotItem(code)) {
        BurstCircles(canvas, control, box, *burst);
        break;
      }
      return;
  }
  if (view.RoiCount > 0 && HasTimeAxis(code) && HasPlotArea(Panel(box)))
    RoiBands(canvas, box, code, s);
}

}  // namespace ovn
