/*
 * Paints the full-trace panel. PaintFullPanel either copies the cached bitmap or clears it and
 * runs the shown task's scene painter. Each scene painter sets the panel's range first, then draws
 * axes, trace, event dots, range-of-interest bands or a spike raster, all read from the shared
 * view, rec, ev, mua, spt and panels state. The task's live overlays (the selected-sweep band and
 * the cursors) go straight onto the paint box after the copy. Every pixel conversion (XPx, YPx)
 * depends on the range the last scene set, so the copy-only path reuses it.
 */
#include "panels/full_panel.h"

#include <algorithm>
#include <cmath>

#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/panel_tasks.h"
#include "panels/trace_window.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

constexpr int kPanel = kFullPanel;

SizeF Size(int w, int h) {
  return {static_cast<float>(w), static_cast<float>(h)};
}

// Band of one range of interest over lo..hi (data units of the panel's x),
// clamped to the window a..b; nothing when it lies outside.
void RoiBand(Canvas& c, const PanelCoords& p, double lo, double hi, double a, double b, bool top,
             Argb colour) {
  // Ranges wholly outside a..b draw nothing; others are cut to it, e.g. lo 10, hi 20 over a 15, b
  // 100 gives a band from 15 to 20.
  if (lo > b || hi < a) return;
  lo = std::max(lo, a);
  hi = std::min(hi, b);
  // A strip kRoiStrip pixels tall, either under the top margin or resting on the bottom of the
  // plot area.
  const float y0 = top ? p.TopMargin : p.TopMargin + p.PlotHeight - kRoiStrip;
  c.SetStrokeColor(colour);
  c.SetFillColor(colour);
  c.FillRect({XPx(p, lo), y0, XPx(p, hi), y0 + kRoiStrip}, 0.5f);
}

void SampleRoiBands(Canvas& c, double a, double b, bool top) {
  const PanelCoords& p = Panel(kPanel);
  // Ranges are stored from index 1, and the clamp keeps the loop within 1..kMaxSections.
  const int n = std::clamp<int>(view.RoiCount, 0, kMaxSections);
  for (int r = 1; r <= n; ++r)
    RoiBand(c, p, view.RoiRanges[r].start, view.RoiRanges[r].end, a, b, top,
            RoiColor(view.RoiTypes[r]));
}

// Event dots (and crosses over the events flagged by the user) of the
// visible items, clamped to the events that exist.
void EventDots(Canvas& c, int32_t count, bool crosses) {
  const PanelCoords& p = Panel(kPanel);
  // Visible item indices are cut to 0..count-1; with no events last is -1 and nothing is drawn.
  const int32_t first = std::max<int32_t>(view.FirstVisibleItem, 0);
  const int32_t last = std::min<int32_t>(view.LastVisibleItem, count - 1);
  if (last < first) return;
  // E.g. 200 events over 800 px gives 0.25 events per pixel, so a 4.5 px dot.
  const float d = EventDotDiameter(last - first + 1, p.PlotWidth);
  DrawDotsIdx(c, kPanel, ev.EventPeakPos, ev.EventPeakLevel, first, last, d, kEventDotColor);
  if (!crosses) return;
  for (int32_t k = first; k <= last; ++k) {
    // A cross spans d on each side of the peak, twice the dot's radius.
    if (!ev.MepscEventFlags[k]) continue;
    const float x = XPx(p, ev.EventPeakPos[k]), y = YPx(p, ev.EventPeakLevel[k]);
    c.DrawLine({x - d, y - d}, {x + d, y + d}, 1);
    c.DrawLine({x + d, y - d}, {x - d, y + d}, 1);
  }
}

// Axes and trace of a sampled recording over the full window.
void SampledScene(Canvas& c, const float* trace, Argb colour) {
  const TraceWindow w = FullTraceWindow();
  const double dt = rec.SampleInterval;
  // The x axis is in time: sample index times the sample interval.
  DrawAxes(c, kPanel, static_cast<float>(view.FullFirstSample * dt),
           static_cast<float>(view.FullLastSample * dt), view.FullYMin, view.FullYMax, true);
  // The trace is drawn only when its buffer exists and the window is valid.
  if (trace && w.Valid()) DrawTrace(c, kPanel, trace, w.first, w.last, colour, false);
}

// The plate's current well: one row per electrode (row e from e to e + 1),
// the ticks of its spikes inside the full window (found by the navigation).
void MUAScene(Canvas& c) {
  DrawXAxis(c, kPanel, view.FullFirstTime, view.FullLastTime, true);
  const int electrodes = std::clamp(rec.ElectrodesInUse, 0, kMaxElectrodes);
  for (int e = 0; e < electrodes; ++e)
    DrawElectrodeTicks(c, kPanel, e, mua.MUAFullFirstSpike[e], mua.MUAFullLastSpike[e]);
}

void SpikeTimeScene(Canvas& c) {
  const PanelCoords& p = Panel(kPanel);
  DrawXAxis(c, kPanel, view.FullFirstTime, view.FullLastTime, true);
  const float y0 = YPx(p, 0.3), y1 = YPx(p, 0.7);
  const int32_t first = std::max<int32_t>(view.FirstVisibleItem, 0);
  const int32_t last = std::min<int32_t>(view.LastVisibleItem, ev.SpikeCount - 1);
  float lastX = -1;
  // A null spike-time array stops the loop before its first pass.
  for (int32_t k = first; k <= last && ev.SpikeTimes; ++k) {
    const float x = XPx(p, ev.SpikeTimes[k]);
    // A tick closer than 0.3 px to the last drawn one is skipped, so dense trains draw one line
    // per pixel column.
    if (x - lastX < 0.3f) continue;
    // The grey level steps by 8 per spike and wraps every 16 spikes: k 0 gives 0, k 1 gives 8, k
    // 16 gives 0 again.
    const uint32_t g = static_cast<uint32_t>((8 * static_cast<int64_t>(k)) % 128);
    c.SetStrokeColor(0xFF000000u | (g << 16) | (g << 8) | g);
    c.DrawLine({x, y0}, {x, y1}, 1);
    lastX = x;
  }
  const int n = std::clamp<int>(view.RoiCount, 0, kMaxSections);
  for (int r = 1; r <= n; ++r)
    RoiBand(c, p, view.RoiTimeRanges[r].start, view.RoiTimeRanges[r].end, view.FullFirstTime,
            view.FullLastTime, true, RoiColor(view.RoiTypes[r]));
  // Bursts and clusters as bars over the walk of their first and last spikes.
  auto bars = [&](const int32_t* firsts, const int32_t* lasts, int32_t count, Argb colour,
                  double bottom, double top) {
    if (!firsts || !lasts || !ev.SpikeTimes) return;
    c.SetStrokeColor(colour);
    c.SetFillColor(colour);
    auto time = [&](int32_t spike) {
      // The spike index is clamped to 0..SpikeCount-1 before the lookup.
      return ev.SpikeTimes[std::clamp<int32_t>(spike, 0, std::max(ev.SpikeCount - 1, 0))];
    };
    int32_t b = 0;
    while (b < count && time(lasts[b]) < view.FullFirstTime) ++b;
    for (; b < count && time(firsts[b]) < view.FullLastTime; ++b) {
      const float s = std::max(time(firsts[b]), view.FullFirstTime);
      const float e = std::min(time(lasts[b]), view.FullLastTime);
      // Each bar is widened by half a pixel on each side, so a bar of one spike still shows.
      c.FillRect({XPx(p, s) - 0.5f, YPx(p, top), XPx(p, e) + 0.5f, YPx(p, bottom)}, 1);
    }
  };
  if (spt.BurstCount > 0) {
    bars(ev.BurstFirstSpike, ev.BurstLastSpike, std::min(spt.BurstCount, kBurstCapacity),
         0xFF008080, 0.73, 0.76);
    // Clusters are drawn only inside the burst branch, so none show while BurstCount is 0.
    if (spt.ClusterCount > 0)
      bars(ev.ClusterFirstSpike, ev.ClusterLastSpike, std::min(spt.ClusterCount, kClusterCapacity),
           0xFFFFD700, 0.24, 0.27);
  }
}

// The selected-sweep band and the cursors, on the paint box.
void SweepBand(Canvas& box, int32_t a, int32_t b) {
  const PanelCoords& p = Panel(kPanel);
  // The band is drawn only when a..b overlaps the full window in samples.
  if (!(b > view.FullFirstSample && a < view.FullLastSample)) return;
  box.SetFillColor(kSelectedSweepBand);
  box.FillRect({XPx(p, a), p.TopMargin, XPx(p, b), p.TopMargin + p.PlotHeight}, 0.3f);
}

void Cursors(Canvas& box, int32_t lo, int32_t hi) {
  const PanelCoords& p = Panel(kPanel);
  // The dotted dash is reset to solid after the loop so later strokes on the box are not dotted.
  box.SetDash(StrokeDash::Dot);
  for (int k = 0; k < 2; ++k) {
    const int32_t s = panels.CursorSample[k];
    // A cursor outside lo..hi is not drawn.
    if (s < lo || s > hi) continue;
    box.SetStrokeColor(k == 0 ? kFirstCursorColor : kSecondCursorColor);
    const float x = XPx(p, s);
    box.DrawLine({x, p.TopMargin + p.PlotHeight}, {x, p.TopMargin}, 1);
  }
  box.SetDash(StrokeDash::Solid);
}

// The range of the full window in samples and the full y range.
void SampledRange(SizeF size) {
  SetPanelRange(size, kPanel, view.FullFirstSample, view.FullLastSample, view.FullYMin,
                view.FullYMax);
}

}  // namespace

void PaintFullOverlaysIV(Canvas& box) {
  const double dt = rec.SampleInterval;
  const int s = view.SelectedSweep;
  // The sweep is counted from 1 up to min(EpisodeCount, kMaxEpisodes), and dt > 0 keeps the
  // divisions finite.
  if (view.SingleSweepView && dt > 0 && s >= 1 && s <= std::min(rec.EpisodeCount, kMaxEpisodes)) {
    const int32_t a =
        static_cast<int32_t>(std::floor((rec.EpisodeStartTime[s] - rec.PreMargin) / dt));
    // E.g. start 1.0, PreMargin 0.1, step 0.5, PostMargin 0.2, dt 0.001: a = 900 and b = 900 + 800
    // = 1700.
    const int32_t b = a + static_cast<int32_t>(std::floor(
                              (rec.PreMargin + rec.StepDuration[s] + rec.PostMargin) / dt));
    SweepBand(box, a, b);
  }
  // I-V cursors are bounded by the full window; the voltage-clamp ones below are bounded by the
  // zoom window.
  if (cfg.IVCursorsOn) Cursors(box, view.FullFirstSample, view.FullLastSample);
}

void PaintFullOverlaysVC(Canvas& box) {
  const double dt = rec.SampleInterval;
  const int s = view.SelectedVCSweep;
  if (view.SingleVCSweepView && dt > 0 && s >= 1 &&
      s <= std::clamp(markers.Level4Count, 0, kMaxEpisodes)) {
    const int32_t a =
        static_cast<int32_t>(std::floor((markers.MarkerStartTime[s] - markers.MarkerPre) / dt));
    const int32_t b =
        a + static_cast<int32_t>(std::floor(
                (markers.MarkerPre + markers.MarkerDuration[s] + markers.MarkerPost) / dt));
    SweepBand(box, a, b);
  }
  if (cfg.VCCursorsOn) Cursors(box, view.ZoomFirstSample, view.ZoomLastSample);
}

void PaintFullIV(Canvas& c, SizeF size) {
  SampledRange(size);
  SampledScene(c, rec.VmTrace, cfg.TraceColorIV);
  // I-V bands sit at the top; the mEPSC and MEA bands sit at the bottom.
  SampleRoiBands(c, view.FullFirstSample, view.FullLastSample, true);
}

void PaintFullMEPSC(Canvas& c, SizeF size) {
  SampledRange(size);
  SampledScene(c, rec.ImWork, cfg.TraceColorMEPSC);
  // The event count is capped at kEventCapacity before the dots are drawn.
  EventDots(c, std::min(mepsc.MepscEventCount, kEventCapacity), true);
  SampleRoiBands(c, view.FullFirstSample, view.FullLastSample, false);
}

void PaintFullSpT(Canvas& c, SizeF size) {
  // With no samples, x spans the full window in seconds and y spans 0..1 for the raster.
  if (!rec.TraceHasSamples) {
    SetPanelRange(size, kPanel, view.FullFirstTime, view.FullLastTime, 0, 1);
    SpikeTimeScene(c);
    return;
  }
  SampledRange(size);
  SampledScene(c, rec.VmTrace, cfg.TraceColorSpT);
  EventDots(c, std::min(ev.SpikeCount, kEventCapacity), false);
  SampleRoiBands(c, view.FullFirstSample, view.FullLastSample, true);
}

void PaintFullMUA(Canvas& c, SizeF size) {
  // y spans one unit per electrode, and at least one so the range is never empty.
  SetPanelRange(size, kPanel, view.FullFirstTime, view.FullLastTime, 0,
                std::max(rec.ElectrodesInUse, 1));
  MUAScene(c);
}

void PaintFullVC(Canvas& c, SizeF size) {
  SampledRange(size);
  SampledScene(c, rec.ImTrace, kVCTraceColor);
  // Bands are clamped against the zoom window here.
  SampleRoiBands(c, view.ZoomFirstSample, view.ZoomLastSample, true);
}

void PaintFullMEA(Canvas& c, SizeF size) {
  SampledRange(size);
  SampledScene(c, rec.TraceStore, kVCTraceColor);
  // The electrode's spikes of the window (found by the refresh), the
  // corrected ones crossed.
  EventDots(c, static_cast<int32_t>(std::min<int64_t>(ev.MEASpikeCount, kEventCapacity)), true);
  SampleRoiBands(c, view.FullFirstSample, view.FullLastSample, false);
}

ElectrodeTrain DrawElectrodeTicks(Canvas& c, int panel, int e, int32_t first, int32_t last) {
  const ElectrodeTrain tr = PlateTrain(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel);
  // A null or empty train is returned without drawing.
  if (!tr.t || tr.n < 1) return tr;
  first = std::max<int32_t>(first, 0);
  last = std::min<int32_t>(last, tr.n - 1);
  if (last >= first)
    DrawSpikeTicks(c, panel, tr.t, first, last, static_cast<float>(e) + 0.5f, 0xFF000000);
  return tr;
}

float EventDotDiameter(int32_t visibleCount, float plotWidth) {
  // A zero plot width gives a huge ratio, so the smallest dot (3).
  const double q = plotWidth > 0 ? visibleCount / static_cast<double>(plotWidth) : 1e9;
  if (q < 0.25) return 5;
  if (q < 0.5) return 4.5f;
  if (q < 1) return 4;
  if (q < 2) return 3.5f;
  return 3;
}

Argb RoiColor(int type) {
  // The double modulo keeps k in 0..5 for any type: 1 gives 0, 6 gives 5, 7 gives 0 and 0 gives 5.
  const int k = ((type - 1) % 6 + 6) % 6;
  return tables.RoiPalette[k];
}

void PaintFullPanel(Bitmap& bitmap, Canvas& box, int width, int height) {
  if (!rec.DataLoaded) return;
  const PanelTask& t = ShownPanelTask();
  PanelCoords& p = Panel(kPanel);
  const RectF all{0, 0, static_cast<float>(width), static_cast<float>(height)};
  if (p.CopyOnly) {
    box.DrawBitmap(bitmap, all, all, 1);
    // CopyOnly is one-shot: cleared here so the next paint redraws the scene.
    p.CopyOnly = 0;
  } else {
    // The bitmap is resized before its canvas is taken and cleared.
    bitmap.SetSize(width, height);
    Canvas& c = bitmap.GetCanvas();
    c.Clear(p.BackColor);
    if (t.paintFullScene)
      t.paintFullScene(c, Size(width, height));
    else
      SampledRange(Size(width, height));
    box.DrawBitmap(bitmap, all, all, 1);
  }
  // Overlays are drawn on both paths, after the copy, so they sit above the scene.
  if (t.paintFullOverlays) t.paintFullOverlays(box);
}

}  // namespace ovn
