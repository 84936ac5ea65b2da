/*
 * Holds the spike-panel scenes PaintSpikeMEPSC, PaintSpikeVC and PaintSpikeMEA. PaintSpikePanel
 * checks that a recording with a positive sample interval is loaded, then calls the
 * paintSpikeScene of the shown task. The mEPSC and MEA scenes set the panel range in samples and
 * read its XMin and XMax back as integer offsets from each event's peak. They draw the zoomed
 * events overlaid with dots at their marked points, or for mEPSCs optionally as a mean with a ±SD
 * band. EventWindowSpan cuts every event window to the trace for both drawing and averaging.
 */
#include "panels/spike_panel.h"

#include <algorithm>
#include <cmath>

#include "analysis/mepsc/mepsc_store.h"
#include "analysis/vc/vc_store.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "panels/panel_tasks.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

constexpr int kPanel = kSpikePanel;

// Scratch of the average view: kept between paints so that a paint
// allocates nothing.
EventAverage average;

void Dot(Canvas& c, float x, float y, Argb colour) {
  c.SetFillColor(colour);
  const float r = kEventDotRadius;
  c.FillEllipse({x - r, y - r, x + r, y + r}, 1);
}

// The window of an event: offsets floor(XMin) .. floor(XMax) from the peak.
void WindowOffsets(int64_t& lo, int64_t& hi) {
  const PanelCoords& p = Panel(kPanel);
  // No window reaches further than the trace: the offsets stay far inside
  // the integer range whatever the settings give.
  const double reach = static_cast<double>(rec.TraceLength) + 1;
  // Example: XMin = -30.4 and XMax = 99.7 give lo = -31 and hi = 99.
  lo = static_cast<int64_t>(std::floor(std::clamp(p.XMin, -reach, reach)));
  hi = static_cast<int64_t>(std::floor(std::clamp(p.XMax, -reach, reach)));
}

// The segments of one event window from its first sample at the left edge
// (x = LeftMargin + XScale (j - start), also for a window cut at sample 0);
// the window's last sample ends the segment before it.
void DrawEventWindow(Canvas& c, const float* trace, int64_t traceLength, int64_t peak, int64_t lo,
                     int64_t hi) {
  const PanelCoords& p = Panel(kPanel);
  const EventSpan s = EventWindowSpan(peak, lo, hi, traceLength);
  auto x = [&](int64_t j) {
    return static_cast<float>(p.LeftMargin + p.XScale * static_cast<double>(j - s.from));
  };
  // Segments join j and j + 1 while j + 1 < to, so a span of two samples draws nothing.
  for (int64_t j = s.from; j + 1 < s.to; ++j)
    c.DrawLine({x(j), YPx(p, trace[j])}, {x(j + 1), YPx(p, trace[j + 1])}, 1);
}

void DrawMsAxes(Canvas& c) {
  const PanelCoords& p = Panel(kPanel);
  // ms per sample, so the sample offsets are labelled in ms: dt = 1e-4 s and XMin = -60 give -6
  // ms.
  const double ms = 1000 * rec.SampleInterval;
  DrawAxes(c, kPanel, static_cast<float>(p.XMin * ms), static_cast<float>(p.XMax * ms),
           static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
}

// The last event overlaid: the first alone unless "Show up to 20 traces" is
// checked.
int32_t OverlayLast(ItemRange items) {
  const int64_t n = cfg.Show20Evs ? kOverlaidEvents : 1;
  return static_cast<int32_t>(std::min<int64_t>(items.last, items.first + n - 1));
}

void PaintAverage(Canvas& c, ItemRange items, int64_t lo, int64_t hi) {
  const PanelCoords& p = Panel(kPanel);
  // Fills the file's scratch average, then draws from it; mean, sd and count are indexed by the
  // offset from lo.
  AverageMepscEvents(items, lo, hi, average);
  c.SetStrokeWidth(p.TraceThickness);
  const auto& m = average.mean;
  const auto& sd = average.sd;
  const auto& n = average.count;
  auto x = [&](int k) { return static_cast<float>(p.LeftMargin + p.XScale * k); };
  // A segment needs minCount events behind both of its ends. The ±SD band uses 2 because one
  // event's SD is set to 0, and the mean uses 1.
  auto curve = [&](int sign, int minCount) {
    for (int k = 0; k + 2 < average.length; ++k) {
      if (n[k] < minCount || n[k + 1] < minCount) continue;
      c.DrawLine({x(k), YPx(p, m[k] + sign * sd[k])},
                 {x(k + 1), YPx(p, m[k + 1] + sign * sd[k + 1])}, 1);
    }
  };
  // The band is drawn first and the mean last, so the mean lies on top.
  c.SetStrokeColor(kAverageBandColor);
  curve(-1, 2);
  curve(1, 2);
  c.SetStrokeColor(kAverageMeanColor);
  curve(0, 1);
}

void PaintOverlay(Canvas& c, ItemRange items, int64_t lo, int64_t hi) {
  const PanelCoords& p = Panel(kPanel);
  const int64_t length = rec.TraceLength;
  c.SetStrokeWidth(p.TraceThickness);
  const int32_t last = OverlayLast(items);
  for (int32_t i = items.first; i <= last; ++i) {
    const int64_t peak = ev.EventPeakPos[i];
    // Events whose peak lies outside the trace have no window, so they are skipped.
    if (peak < 0 || peak >= length) continue;
    c.SetStrokeColor(cfg.TraceColorMEPSC);
    DrawEventWindow(c, rec.ImWork, length, peak, lo, hi);
    // The onset dot sits at the reference position as an offset from the peak, and the peak itself
    // is at x = 0.
    Dot(c, XPx(p, static_cast<double>(ev.EventRefPos[i]) - peak), YPx(p, ev.EventRefLevel[i]),
        kSpikeOnsetDotColor);
    Dot(c, XPx(p, 0), YPx(p, ev.EventPeakLevel[i]), kSpikePeakDotColor);
    // An end position of -1 gets no end dot.
    if (ev.EventEndPos[i] != -1)
      Dot(c, XPx(p, static_cast<double>(ev.EventEndPos[i]) - peak), YPx(p, ev.EventEndLevel[i]),
          kSpikeEndDotColor);
  }
}

// Steps first .. last of the step windows of one region, cut to 1..limit,
// drawn when the step is valid.
void DrawStepWindows(Canvas& c, int region, int32_t first, int32_t last, int limit, int32_t count,
                     Argb colour) {
  // Step indices start at 1, and last is cut to limit so the loop never passes the region's steps.
  first = std::max(first, 1);
  last = std::min(last, limit);
  for (int32_t s = first; s <= last; ++s)
    if (markers.VCStepValid[s])
      if (const float* w = EventWindowData(region, s))
        DrawTrace(c, kPanel, w, 0, count - 1, colour, false);
}

}  // namespace

ItemRange ZoomItems(int64_t count) {
  ItemRange r;
  // A negative count gives 0 items. With no events, n - 1 = -1 lies below first, so the range
  // becomes the default empty ItemRange.
  const int64_t n = std::clamp<int64_t>(count, 0, kEventCapacity);
  r.first = std::max(view.ZoomFirstItem, 0);
  r.last = static_cast<int32_t>(std::min<int64_t>(view.ZoomLastItem, n - 1));
  if (r.last < r.first) r = ItemRange{};
  return r;
}

EventSpan EventWindowSpan(int64_t peak, int64_t lo, int64_t hi, int64_t traceLength) {
  EventSpan s;
  if (peak < 0 || peak >= traceLength) return s;
  // Example: peak 10, lo -30 and hi 100 in a 1,000-sample trace give 0 .. 110, and peak 995 gives
  // 965 .. 999.
  s.from = std::max<int64_t>(0, peak + lo);
  s.to = std::min<int64_t>(traceLength - 1, peak + hi);
  if (s.to < s.from) s = EventSpan{};
  return s;
}

void AverageMepscEvents(ItemRange items, int64_t lo, int64_t hi, EventAverage& out) {
  // All outputs are reset first, so an early return leaves an empty average.
  out.mean.fill(0);
  out.sd.fill(0);
  out.count.fill(0);
  out.events = 0;
  // The window's sample count is cut to the kAverageSamples the arrays hold.
  out.length = static_cast<int32_t>(std::clamp<int64_t>(hi - lo + 1, 0, kAverageSamples));
  const float* trace = rec.ImWork;
  const int64_t length = rec.TraceLength;
  if (!trace || out.length == 0 || items.last < items.first) return;
  const int32_t last =
      static_cast<int32_t>(std::min<int64_t>(items.last, items.first + kAveragedEvents - 1));
  // top cuts hi so that k = j - peak - lo never exceeds length - 1.
  const int64_t top = lo + out.length - 1;
  auto scale = [](int32_t i) {
    const float a = ev.MepscAmp[i];
    // Each event is shifted by its reference level and scaled by 1 / amplitude so that all events
    // share one scale. An amplitude of 0 or a non-finite one gives scale 0, and the event adds
    // zeros that still count.
    return a != 0 && std::isfinite(a) ? 1.0 / a : 0.0;
  };
  // Two passes over the same events: the mean, then the spread around it.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = items.first; i <= last; ++i) {
      const int64_t peak = ev.EventPeakPos[i];
      const EventSpan s = EventWindowSpan(peak, lo, top, length);
      if (s.to < s.from) continue;
      const double b = scale(i);
      const double ref = ev.EventRefLevel[i];
      for (int64_t j = s.from; j <= s.to; ++j) {
        const int64_t k = j - peak - lo;
        const double v = b * (trace[j] - ref);
        if (pass == 0) {
          out.mean[k] += static_cast<float>(v);
          ++out.count[k];
        } else {
          const double d = v - out.mean[k];
          out.sd[k] += static_cast<float>(d * d);
        }
      }
      // events counts each event with a non-empty window once.
      if (pass == 0) ++out.events;
    }
    for (int32_t k = 0; k < out.length; ++k) {
      const int32_t n = out.count[k];
      // Pass 1 needs the final mean, so the divisions close pass 0.
      if (pass == 0 && n > 0) out.mean[k] /= static_cast<float>(n);
      // Sample SD with n - 1: values 1, 2 and 3 give mean 2, squared deviations summing to 2 and
      // SD 1; a single event gives 0.
      if (pass == 1) out.sd[k] = n > 1 ? std::sqrt(out.sd[k] / static_cast<float>(n - 1)) : 0.0f;
    }
  }
}

void PaintSpikeMEPSC(Canvas& c, SizeF size) {
  // 1000 * SampleInterval is ms per sample, so dividing the time settings by it gives samples: dt
  // = 1e-4 s and MMaxRiseTime 2 give xFrom = -60.
  const double perMs = 1000 * rec.SampleInterval;
  const double xFrom = -3 * cfg.MMaxRiseTime / perMs, xTo = cfg.MMaxDecayTime / perMs;
  double yFrom = view.ZoomYMin, yTo = view.ZoomYMax;
  // The average is normalised to the amplitude, so its y range is fixed instead of following the
  // zoom.
  if (cfg.AverageEvs) {
    yFrom = cfg.MOutwardCurr ? -0.5 : -1.05;
    yTo = cfg.MOutwardCurr ? 1.05 : 0.5;
  }
  SetPanelRange(size, kPanel, xFrom, xTo, yFrom, yTo);
  const ItemRange items = ZoomItems(mepsc.MepscEventCount);
  if (items.last < items.first || !rec.ImWork) {
    DrawSpikePanelNote(c, "No event");
    return;
  }
  DrawMsAxes(c);
  int64_t lo = 0, hi = 0;
  // Reads the panel's XMin and XMax after SetPanelRange above, so the event windows follow xFrom
  // .. xTo.
  WindowOffsets(lo, hi);
  if (cfg.AverageEvs)
    PaintAverage(c, items, lo, hi);
  else
    PaintOverlay(c, items, lo, hi);
}

void PaintSpikeVC(Canvas& c, SizeF size) {
  const double dt = rec.SampleInterval;
  // Example: dt = 1e-4 s, MarkerPre 0.01, MaxMarkerDuration 0.05 and MarkerPost 0.01 give before =
  // -100 and after = 600, a 700-sample window.
  const int64_t before = RoundHalfUp(-markers.MarkerPre / dt);
  const int64_t after = RoundHalfUp((markers.MaxMarkerDuration + markers.MarkerPost) / dt);
  // x counts samples from 0 at the window start, with a span of at least one sample, while the
  // axes label the same span in time from before * dt.
  SetPanelRange(size, kPanel, 0, static_cast<double>(std::max<int64_t>(after - before, 1) - 1),
                -125, 75);
  DrawAxes(c, kPanel, static_cast<float>(before * dt), static_cast<float>(after * dt), -125, 75,
           true);
  // The windows hold VCWindowSamples() samples (at most 32,768).
  const int32_t count =
      static_cast<int32_t>(std::clamp<int64_t>(after - before, 0, VCWindowSamples()));
  // Fewer than two samples give no segment; the axes are already drawn.
  if (count < 2) return;
  int32_t first = view.FirstVisibleItem, last = view.LastVisibleItem;
  // Command steps are the selected sweep in the single-sweep view, only step 1 when all steps
  // share one level, and the visible sweeps otherwise.
  if (view.SingleVCSweepView)
    first = last = view.SelectedVCSweep;
  else if (vc.VCSameStepLevel)
    first = last = 1;
  DrawStepWindows(c, 1, first, last, VCStepCount(), count, kVCStepCommandColor);
  first = view.FirstVisibleItem;
  last = view.LastVisibleItem;
  // Leak windows go back to the visible range, or use step 1 alone when leak averaging is allowed.
  if (vc.VCLeakAvgAllowed) first = last = 1;
  DrawStepWindows(c, 3, first, last, VCLeakCount(), count, kVCLeakCommandColor);
}

void PaintSpikeMEA(Canvas& c, SizeF size) {
  const double perMs = 1000 * rec.SampleInterval;
  // Example: dt = 5e-5 s gives 0.05 ms per sample and a window of -30 .. 50 samples around each
  // peak.
  SetPanelRange(size, kPanel, -1.5 / perMs, 2.5 / perMs, view.ZoomYMin, view.ZoomYMax);
  const float* trace = TraceSlot(1, 0);
  // The length is cut to LayoutCapacity(1), and EventWindowSpan then keeps every window inside
  // slot 1.
  const int64_t length = std::clamp<int64_t>(rec.TraceLength, 0, LayoutCapacity(1));
  const ItemRange items = ZoomItems(ev.MEASpikeCount);
  if (items.last < items.first || !trace) {
    DrawSpikePanelNote(c, "No event");
    return;
  }
  const PanelCoords& p = Panel(kPanel);
  DrawMsAxes(c);
  c.SetStrokeWidth(p.TraceThickness);
  int64_t lo = 0, hi = 0;
  WindowOffsets(lo, hi);
  const int32_t last = OverlayLast(items);
  for (int32_t i = items.first; i <= last; ++i) {
    const int64_t peak = ev.EventPeakPos[i];
    if (peak < 0 || peak >= length) continue;
    c.SetStrokeColor(kMEAWaveformColor);
    DrawEventWindow(c, trace, length, peak, lo, hi);
    // MEA spikes get only a peak dot, with no onset or end.
    Dot(c, XPx(p, 0), YPx(p, ev.EventPeakLevel[i]), kSpikePeakDotColor);
  }
}

bool SpikePanelPaints() {
  // Every scene divides by the sample interval, so a zero, negative or NaN interval stops painting
  // here.
  if (!rec.DataLoaded || !(rec.SampleInterval > 0)) return false;
  return ShownPanelTask().paintSpikeScene != nullptr;
}

void PaintSpikePanel(Bitmap& bitmap, Canvas& box, int width, int height) {
  // When no scene paints, nothing is drawn, not even the background.
  if (!SpikePanelPaints()) return;
  const SizeF size{static_cast<float>(width), static_cast<float>(height)};
  bitmap.SetSize(width, height);
  Canvas& c = bitmap.GetCanvas();
  c.Clear(Panel(kPanel).BackColor);
  ShownPanelTask().paintSpikeScene(c, size);
  const RectF all{0, 0, static_cast<float>(width), static_cast<float>(height)};
  box.DrawBitmap(bitmap, all, all, 1);
}

}  // namespace ovn
