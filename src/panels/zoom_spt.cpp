/*
 * Paints the zoom panel of the spike-train and MEA tasks through PaintZoomFrame. PaintZoomPanelSpT
 * picks one of three scenes (multi-unit rows, sampled trace, or spike-time raster), sets the panel
 * range to match that scene and draws it into the bitmap; PaintZoomPanelMEA does the same with the
 * MEA scene. The scenes only read the shared stores (ev, spt, mua, mea, rec, view), and spike
 * windows come from ZoomFirstItem/ZoomLastItem cut to the stored spike count. Cursors and the
 * threshold line go onto the box after the frame, so they are also drawn on copy-only paints.
 */
#include "panels/zoom_spt.h"

#include <algorithm>
#include <cmath>

#include "analysis/mea/mea_detect.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "panels/full_panel.h"
#include "panels/panel_state.h"
#include "panels/trace_window.h"
#include "panels/zoom_panel.h"

namespace ovn {

namespace {

constexpr int kPanel = kZoomPanel;

int32_t Spikes() {
  // A negative or oversized SpikeCount is held to 0..kEventCapacity, so no caller indexes past the
  // event arrays.
  return std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
}

// The spikes of the zoom window cut to the spikes stored; last < first: none.
void ZoomSpikes(int32_t& first, int32_t& last) {
  // With no spikes stored, last becomes -1, so every loop from first to last is skipped.
  first = std::max<int32_t>(view.ZoomFirstItem, 0);
  last = std::min<int32_t>(view.ZoomLastItem, Spikes() - 1);
}

float SpikeTime(int32_t spike) {
  const int32_t n = Spikes();
  if (!ev.SpikeTimes || n < 1) return 0;
  // The index is clamped, so a burst bound outside the stored spikes reads the nearest end spike;
  // with no times at all the result is 0.
  return ev.SpikeTimes[std::clamp<int32_t>(spike, 0, n - 1)];
}

// A band of the top (or bottom) 16 px over lo..hi, cut to a..b.
void RoiBand(Canvas& c, double lo, double hi, double a, double b, bool top, int type) {
  // Skipped when lo..hi lies wholly outside a..b, e.g. lo=10, hi=20 against a=0, b=5.
  if (lo > b || hi < a) return;
  const PanelCoords& p = Panel(kPanel);
  const Argb colour = RoiColor(type);
  // A top strip starts at the plot's top edge; a bottom strip ends kRoiStrip px above the plot's
  // bottom edge.
  const float y0 = top ? p.TopMargin : p.TopMargin + p.PlotHeight - kRoiStrip;
  c.SetStrokeColor(colour);
  c.SetFillColor(colour);
  c.FillRect({XPx(p, std::max(lo, a)), y0, XPx(p, std::min(hi, b)), y0 + kRoiStrip}, 0.5f);
}

void SampleRoiBands(Canvas& c, bool top) {
  // Ranges of interest are numbered from 1, so slot 0 is never read; the count is held to
  // kMaxSections.
  const int n = std::clamp<int>(view.RoiCount, 0, kMaxSections);
  for (int r = 1; r <= n; ++r)
    RoiBand(c, view.RoiRanges[r].start, view.RoiRanges[r].end, view.ZoomFirstSample,
            view.ZoomLastSample, top, view.RoiTypes[r]);
}

// The same bands in seconds, for scenes whose x axis is time; always along the top.
void TimeRoiBands(Canvas& c) {
  const int n = std::clamp<int>(view.RoiCount, 0, kMaxSections);
  for (int r = 1; r <= n; ++r)
    RoiBand(c, view.RoiTimeRanges[r].start, view.RoiTimeRanges[r].end, view.ZoomFirstTime,
            view.ZoomLastTime, true, view.RoiTypes[r]);
}

// Bursts (or clusters) given by the spike indices of their first and last
// spike as bands from y0 to y1 (pixels): those ending before lo are
// skipped, then every one starting before hi is drawn, cut to lo..hi. `at`
// turns a spike index into the panel's x unit; `pad` widens each band.
template <class At>
void SpikeRangeBands(Canvas& c, const int32_t* firsts, const int32_t* lasts, int32_t count,
                     double lo, double hi, float y0, float y1, float pad, At at) {
  // Nothing is drawn without both index arrays, without bursts or without spikes.
  if (!firsts || !lasts || count < 1 || Spikes() < 1) return;
  const PanelCoords& p = Panel(kPanel);
  int32_t b = 0;
  while (b < count && at(lasts[b]) < lo) ++b;
  for (; b < count && at(firsts[b]) < hi; ++b) {
    const double s = std::max(at(firsts[b]), lo), e = std::min(at(lasts[b]), hi);
    c.FillRect({XPx(p, s) - pad, y0, XPx(p, e) + pad, y1}, 1);
  }
}

void Cursors(Canvas& box, bool inTime) {
  const PanelCoords& p = Panel(kPanel);
  box.SetDash(StrokeDash::Dot);
  // Each of the two cursors is drawn only when it falls inside the zoom window, in seconds or
  // samples to match the panel's x unit.
  for (int k = 0; k < 2; ++k) {
    double x = 0;
    if (inTime) {
      x = panels.CursorTime[k];
      if (x < view.ZoomFirstTime || x > view.ZoomLastTime) continue;
    } else {
      x = panels.CursorSample[k];
      if (x < view.ZoomFirstSample || x > view.ZoomLastSample) continue;
    }
    box.SetStrokeColor(k == 0 ? kFirstCursorColor : kSecondCursorColor);
    const float px = XPx(p, x);
    box.DrawLine({px, p.TopMargin + p.PlotHeight}, {px, p.TopMargin}, 1);
  }
  // Dash is reset so later strokes on the box are not dotted.
  box.SetDash(StrokeDash::Solid);
}

void TraceScene(Canvas& c) {
  const PanelCoords& p = Panel(kPanel);
  // The axis is labelled in seconds while the caller has set the panel range in samples.
  DrawAxes(c, kPanel, view.ZoomFirstTime, view.ZoomLastTime, view.ZoomYMin, view.ZoomYMax, true);
  const TraceWindow w = ZoomTraceWindow();
  if (rec.VmTrace && w.Valid())
    DrawTrace(c, kPanel, rec.VmTrace, w.first, w.last, cfg.TraceColorSpT, false);
  int32_t first = 0, last = -1;
  ZoomSpikes(first, last);
  // The dot size follows the number of spikes in the zoom window and the plot width, so dense
  // windows get smaller dots.
  if (last >= first)
    DrawDotsIdx(c, kPanel, ev.EventPeakPos, ev.EventPeakLevel, first, last,
                EventDotDiameter(view.ZoomLastItem - view.ZoomFirstItem + 1, p.PlotWidth),
                kEventDotColor);
  // The interval must be positive because the lambda divides by it.
  if (spt.BurstCount > 0 && rec.SampleInterval > 0) {
    c.SetStrokeColor(kBurstColor);
    c.SetFillColor(kBurstColor);
    // A spike time becomes a sample index by flooring, e.g. 0.0105 s at dt = 0.001 s gives sample
    // 10.
    auto sample = [](int32_t spike) { return std::floor(SpikeTime(spike) / rec.SampleInterval); };
    SpikeRangeBands(c, ev.BurstFirstSpike, ev.BurstLastSpike,
                    std::min(spt.BurstCount, kBurstCapacity), view.ZoomFirstSample,
                    view.ZoomLastSample, p.TopMargin, p.TopMargin + kBurstBand, 0, sample);
  }
  SampleRoiBands(c, true);
}

void SpikeTimeScene(Canvas& c) {
  const PanelCoords& p = Panel(kPanel);
  DrawXAxis(c, kPanel, view.ZoomFirstTime, view.ZoomLastTime, true);
  int32_t first = 0, last = -1;
  ZoomSpikes(first, last);
  if (ev.SpikeTimes && last >= first) {
    // The raster ticks span 0.3..0.7 of the panel's 0..1 y range.
    const float y0 = YPx(p, 0.7), y1 = YPx(p, 0.3);
    float lastX = -1;
    for (int32_t i = first; i <= last; ++i) {
      const float x = XPx(p, ev.SpikeTimes[i]);
      // A spike less than 0.3 px right of the last drawn tick is skipped; lastX = -1 lets the
      // first spike through whenever its x is at least -0.7.
      if (x - lastX < 0.3f) continue;
      // The grey level cycles with the spike index over 16 shades: i = 17 gives 136 mod 128 = 8,
      // stroke 0xFF080808.
      const uint32_t g = static_cast<uint32_t>((8 * static_cast<int64_t>(i)) % 128);
      c.SetStrokeColor(0xFF000000u + g * 0x010101u);
      c.DrawLine({x, y0}, {x, y1}, 1);
      lastX = x;
    }
  }
  TimeRoiBands(c);
  if (spt.BurstCount > 0) {
    auto time = [](int32_t spike) { return static_cast<double>(SpikeTime(spike)); };
    c.SetStrokeColor(kBurstColor);
    c.SetFillColor(kBurstColor);
    // Bursts sit just above the raster (0.73..0.76) and clusters just below it (0.24..0.27), each
    // padded 0.5 px; clusters are drawn only when bursts exist.
    SpikeRangeBands(c, ev.BurstFirstSpike, ev.BurstLastSpike,
                    std::min(spt.BurstCount, kBurstCapacity), view.ZoomFirstTime, view.ZoomLastTime,
                    YPx(p, 0.76), YPx(p, 0.73), 0.5f, time);
    if (spt.ClusterCount > 0) {
      c.SetStrokeColor(kBurstClusterColor);
      c.SetFillColor(kBurstClusterColor);
      SpikeRangeBands(c, ev.ClusterFirstSpike, ev.ClusterLastSpike,
                      std::min(spt.ClusterCount, kClusterCapacity), view.ZoomFirstTime,
                      view.ZoomLastTime, YPx(p, 0.27), YPx(p, 0.24), 0.5f, time);
    }
  }
}

// Electrode e occupies y e..e+1; DrawElectrodeTicks draws its ticks and returns its train, whose
// times the burst brackets are looked up in.
void MUAScene(Canvas& c, const ElectrodeRows& rows) {
  const PanelCoords& p = Panel(kPanel);
  DrawXAxis(c, kPanel, view.ZoomFirstTime, view.ZoomLastTime, true);
  for (int e = rows.first; e <= rows.last; ++e) {
    const ElectrodeTrain tr =
        DrawElectrodeTicks(c, kPanel, e, mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e]);
    if (!tr.t || tr.n < 1) continue;
    // The burst count is held to the cells a series slot holds.
    const int32_t bursts = std::clamp<int32_t>(mua.MUABurstCount[e], 0, kMUASeriesCells);
    const float* starts = MUASlot(MUABurstStart, e);
    const float* ends = MUASlot(MUABurstEnd, e);
    if (bursts < 1 || !starts || !ends) continue;
    c.SetStrokeColor(kBurstColor);
    c.SetStrokeWidth(1.4f);
    // A stored burst bound becomes a spike index through StoredIndex, clamped to the train, and is
    // then read as that spike's time.
    auto time = [&](float stored) {
      return static_cast<double>(tr.t[std::clamp<int32_t>(StoredIndex(stored), 0, tr.n - 1)]);
    };
    const double lo = view.ZoomFirstTime, hi = view.ZoomLastTime;
    // The bracket lines sit at 0.1 and 0.9 of the row, each nudged half a pixel inward.
    const float yLow = YPx(p, e + 0.1) + 0.5f, yHigh = YPx(p, e + 0.9) - 0.5f;
    int32_t i = 0;
    while (i < bursts && time(ends[i]) < lo) ++i;
    for (; i < bursts && time(starts[i]) < hi; ++i) {
      const float x0 = XPx(p, std::max(time(starts[i]), lo));
      const float x1 = XPx(p, std::min(time(ends[i]), hi));
      c.DrawLine({x0, yLow}, {x1, yLow}, 1);
      c.DrawLine({x0, yHigh}, {x1, yHigh}, 1);
    }
  }
  TimeRoiBands(c);
}

void MEAScene(Canvas& c) {
  const PanelCoords& p = Panel(kPanel);
  const double dt = rec.SampleInterval;
  // The x range is in samples, so the axis labels are the samples times dt, in seconds.
  DrawAxes(c, kPanel, static_cast<float>(view.ZoomFirstSample * dt),
           static_cast<float>(view.ZoomLastSample * dt), view.ZoomYMin, view.ZoomYMax, true);
  const float* trace = TraceSlot(1, 0);
  const TraceWindow w = ZoomTraceWindow();
  if (trace && w.Valid()) DrawTrace(c, kPanel, trace, w.first, w.last, kMEATraceColor, false);
  SampleRoiBands(c, false);
  int32_t first = 0, last = -1;
  ZoomSpikes(first, last);
  // Returns when the item window is empty; the trace and ranges of interest are already drawn by
  // then.
  if (view.ZoomLastItem < view.ZoomFirstItem || last < first) return;
  if (ev.MEASpikeCount > 0)
    DrawDotsCategory(c, kPanel, ev.EventPeakPos, ev.EventPeakLevel, ev.SpikeFlag, first, last,
                     EventDotDiameter(view.ZoomLastItem - view.ZoomFirstItem + 1, p.PlotWidth));
  if (spt.BurstCount > 0 && dt > 0) {
    // The burst band is 2% of the y range on each side of the baseline, e.g. y -50..50 gives
    // baseline ± 2.
    const double h = 0.02 * (static_cast<double>(view.ZoomYMax) - view.ZoomYMin);
    c.SetStrokeColor(kMEABurstColor);
    c.SetFillColor(kMEABurstColor);
    auto time = [](int32_t spike) { return static_cast<double>(SpikeTime(spike)); };
    const int32_t count = std::min(spt.BurstCount, kBurstCapacity);
    const double lo = view.ZoomFirstTime, hi = view.ZoomLastTime;
    const float y0 = YPx(p, mea.MEABaseline + h), y1 = YPx(p, mea.MEABaseline - h);
    int32_t b = 0;
    while (b < count && time(ev.BurstLastSpike[b]) <= lo) ++b;
    for (; b < count && time(ev.BurstFirstSpike[b]) < hi; ++b) {
      // Times are divided by dt because this panel's x unit is samples.
      const double s = std::max(time(ev.BurstFirstSpike[b]), lo) / dt;
      const double e = std::min(time(ev.BurstLastSpike[b]), hi) / dt;
      c.FillRect({XPx(p, s) - 0.5f, y0, XPx(p, e) + 0.5f, y1}, 1);
    }
  }
}

void ThresholdLine(Canvas& box) {
  const PanelCoords& p = Panel(kPanel);
  // The line is drawn at baseline plus threshold, straight onto the box and across the whole plot
  // width.
  const float y = YPx(p, static_cast<double>(mea.MEABaseline) + mea.MEAThreshold);
  box.SetStrokeColor(kMEAThresholdColor);
  box.SetDash(StrokeDash::Dot);
  box.DrawLine({p.LeftMargin, y}, {p.LeftMargin + p.PlotWidth, y}, 1);
  box.SetDash(StrokeDash::Solid);
}

}  // namespace

// By default all electrodes in use are shown; with the zoom rectangle on, its y range selects the
// rows.
ElectrodeRows MUAZoomRows() {
  ElectrodeRows r;
  const int e = MUAElectrodesInUse();
  if (e < 1) return r;
  r.first = 0;
  r.last = e - 1;
  if (!panels.SpTZoomRectOn) return r;
  // floor of a row value held inside the electrodes (a value that is no
  // number counts as row 0).
  auto row = [e](double v) {
    // The row is clamped to -1..e-1 before the cast, so a huge value cannot overflow the int.
    return std::isfinite(v) ? static_cast<int>(std::clamp(std::floor(v), -1.0, e - 1.0)) : 0;
  };
  r.first = std::max(row(view.ZoomYMin), 0);
  // The 0.7 offset keeps a top row only when at least 0.7 of it is shown: ZoomYMin = 1.4 and
  // ZoomYMax = 3.9 give rows 1..3, while ZoomYMax = 3.5 gives 1..2. last never falls below first.
  r.last = std::max(row(static_cast<double>(view.ZoomYMax) - 0.7), r.first);
  return r;
}

std::string HoldingCurrentCaption() {
  if (!rec.TraceHasSamples || rec.ChannelCount <= 1 || !rec.ImTrace || rec.TraceLength < 1)
    return {};
  auto at = [](int64_t k) { return rec.ImTrace[std::clamp<int64_t>(k, 0, rec.TraceLength - 1)]; };
  const int64_t z = view.ZoomFirstSample;
  // The holding current is the mean of three samples, two apart: -52.1, -52.4 and -52.4 give
  // -52.3. Each index is held inside the trace.
  const double ih = (static_cast<double>(at(z)) + at(z + 2) + at(z + 4)) / 3;
  return "Ih=" + TrimLeadingBlanks(FormatFixed(ih, 10, 1)) + " pA";
}

void PaintZoomPanelSpT(Bitmap& bitmap, Canvas& box, int width, int height) {
  if (!rec.DataLoaded) return;
  const bool multiUnit = cfg.MultiUnitMode != 0;
  const bool sampled = !multiUnit && rec.TraceHasSamples;
  PaintZoomFrame(bitmap, box, width, height, [&](Canvas& c, SizeF size) {
    if (multiUnit) {
      const ElectrodeRows rows = MUAZoomRows();
      // Each electrode row gets one y unit; with no rows the range falls back to 0..1.
      SetPanelRange(size, kPanel, view.ZoomFirstTime, view.ZoomLastTime,
                    rows.last >= rows.first ? rows.first : 0,
                    rows.last >= rows.first ? rows.last + 1 : 1);
      MUAScene(c, rows);
      return;
    }
    if (sampled) {
      SetPanelRange(size, kPanel, view.ZoomFirstSample, view.ZoomLastSample, view.ZoomYMin,
                    view.ZoomYMax);
      TraceScene(c);
    } else {
      // Spike times without a trace: x in seconds, with a fixed y of 0..1 for the raster.
      SetPanelRange(size, kPanel, view.ZoomFirstTime, view.ZoomLastTime, 0, 1);
      SpikeTimeScene(c);
    }
    const std::string caption = HoldingCurrentCaption();
    if (!caption.empty()) DrawPanelCaption(c, kPanel, caption, kHoldingCaptionColor, true, true);
  });
  // Cursors use time whenever the panel's x unit is seconds, which includes the multi-unit view.
  if (cfg.SpTCursorsOn) Cursors(box, !sampled);
}

void PaintZoomPanelMEA(Bitmap& bitmap, Canvas& box, int width, int height) {
  if (!rec.DataLoaded) return;
  PaintZoomFrame(bitmap, box, width, height, [](Canvas& c, SizeF size) {
    SetPanelRange(size, kPanel, view.ZoomFirstSample, view.ZoomLastSample, view.ZoomYMin,
                  view.ZoomYMax);
    MEAScene(c);
  });
  if (cfg.MEACursorsOn) Cursors(box, false);
  // Drawn after the frame so the threshold also shows on copy-only paints.
  ThresholdLine(box);
}

}  // namespace ovn
