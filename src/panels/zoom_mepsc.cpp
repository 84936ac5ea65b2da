/*
 * Paints the zoom panel of the mEPSC task: the working current trace of the zoom window and, for
 * the stored events among the zoom items, layered marks. These are filled areas between the trace
 * and the onset-to-end line, rise-time bars, decay fits, and onset, peak and end dots with crosses
 * over flagged events. Region-of-interest strips and a holding-voltage caption follow. MepscDetail
 * chooses the areas, rise bars and fit detail from how many pixels the maximal rise and decay
 * times span, so a wide zoom shows only the trace, fits, dots and strips. PaintZoomPanelMEPSC sets
 * the panel range before painting, and the cursors go onto the paint box after the bitmap.
 */
#include "panels/zoom_mepsc.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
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

// An X of half-size h px, centred on (x, y).
void Cross(Canvas& c, float x, float y, float h) {
  c.DrawLine({x - h, y - h}, {x + h, y + h}, 1);
  c.DrawLine({x + h, y - h}, {x - h, y + h}, 1);
}

// Dots of one event point and crosses over the flagged events, in the
// stroke the dots leave (an end not found, at -1, gets its cross too).
void PointDots(Canvas& c, const int32_t* xs, const float* ys, int32_t first, int32_t last, float d,
               Argb colour, bool crosses) {
  const PanelCoords& p = Panel(kPanel);
  DrawDotsIdx(c, kPanel, xs, ys, first, last, d, colour);
  if (!crosses) return;
  // Crosses use d as their half-size and index the same arrays as the dots, so each cross sits on
  // its own event point.
  for (int32_t e = first; e <= last; ++e) {
    if (!ev.MepscEventFlags[e]) continue;
    Cross(c, XPx(p, xs[e]), YPx(p, ys[e]), d);
  }
}

// Areas between the trace and the line from onset to end.
void Areas(Canvas& c, int32_t first, int32_t last, std::vector<PointF>& poly) {
  const PanelCoords& p = Panel(kPanel);
  const int32_t n = rec.TraceLength;
  c.SetFillColor(kMepscAreaFill);
  c.SetStrokeColor(kMepscAreaStroke);
  for (int32_t e = first; e <= last; ++e) {
    const int32_t ref = ev.EventRefPos[e], end = ev.EventEndPos[e];
    // Skips an end not found, an end not after the onset and any end past the trace, so the
    // polygon reads ImWork only inside the trace.
    if (end == -1 || end <= ref || ref < 0 || end > n - 1) continue;
    // The polygon runs from the onset at its reference level, through the trace samples strictly
    // between, to the end at its end level, and closes at the onset: ref = 100 and end = 103 give
    // 100, 101, 102, 103, 100. The caller's vector is cleared for each event.
    poly.clear();
    poly.push_back({XPx(p, ref), YPx(p, ev.EventRefLevel[e])});
    for (int32_t i = ref + 1; i <= end - 1; ++i) poly.push_back({XPx(p, i), YPx(p, rec.ImWork[i])});
    poly.push_back({XPx(p, end), YPx(p, ev.EventEndLevel[e])});
    poly.push_back(poly.front());
    c.FillPolygon(poly, 1);
  }
}

void RiseMarks(Canvas& c, int32_t first, int32_t last, double msPerSample) {
  const PanelCoords& p = Panel(kPanel);
  c.SetStrokeColor(kMepscRiseColor);
  for (int32_t e = first; e <= last; ++e) {
    if (ev.MepscRiseTime[e] == 0) continue;
    // The rise time in samples, floored: 1.5 ms at 0.1 ms per sample gives 15. The bar runs from
    // 15 samples before the peak to the peak, halfway between the onset and peak levels, with 10
    // px ticks at both ends.
    const int64_t r = static_cast<int64_t>(std::floor(ev.MepscRiseTime[e] / msPerSample));
    const int64_t pk = ev.EventPeakPos[e];
    const float y = YPx(p, (ev.EventRefLevel[e] + ev.EventPeakLevel[e]) / 2.0);
    const float x0 = XPx(p, static_cast<double>(pk - r)), x1 = XPx(p, static_cast<double>(pk));
    c.DrawLine({x0, y}, {x1, y}, 1);
    c.DrawLine({x1, y - 5}, {x1, y + 5}, 1);
    c.DrawLine({x0, y - 5}, {x0, y + 5}, 1);
  }
}

// Last sample of a fit: 0.9 maximal decay times after the peak, or the
// event's end when that comes first.
int64_t FitEnd(int32_t e, double msPerSample) {
  const int64_t pk = ev.EventPeakPos[e];
  // At 20 ms and 0.1 ms per sample, the fit ends 180 samples after the peak, or earlier at an end
  // found at pk + 120. An end not after the peak sets end to 0, which never cuts.
  int64_t t = pk + static_cast<int64_t>(std::floor(0.9 * cfg.MMaxDecayTime / msPerSample));
  const int64_t end = ev.EventEndPos[e] > pk ? ev.EventEndPos[e] : 0;
  if (end > 0 && end < t) t = end;
  return t;
}

// The samples whose one-sample lines can reach the bitmap: a line from
// sample i to i + 1 outside lo .. hi lies wholly beyond its left or right
// edge. Sample-by-sample fits skip those lines, which draws the same picture
// and keeps a fitted onset far before its event from sending the loop over
// the whole recording.
struct SampleReach {
  int64_t lo, hi;
};
SampleReach BitmapSamples(const Canvas& c, const TraceWindow& w) {
  const PanelCoords& p = Panel(kPanel);
  // Pixels map back to samples as XMin + (px - LeftMargin) / XScale. A scale that is not positive
  // and finite falls back to the trace window.
  if (!(p.XScale > 0) || !std::isfinite(p.XScale)) return {w.first, w.last};
  // Two pixels beyond each edge, for the width of the stroke.
  const double a = p.XMin + (-2 - p.LeftMargin) / p.XScale;
  const double b = p.XMin + (c.Width() + 2 - p.LeftMargin) / p.XScale;
  // One more sample each side comes from floor - 1 and ceil + 1, and the clamp keeps the cast to
  // int64_t in range. XMin 1000, margin 40, scale 2 and width 640 give 978 .. 1302.
  constexpr double kLimit = 4e18;
  return {static_cast<int64_t>(std::clamp(std::floor(a) - 1, -kLimit, kLimit)),
          static_cast<int64_t>(std::clamp(std::ceil(b) + 1, -kLimit, kLimit))};
}

// Decay fits.
void Fits(Canvas& c, int32_t first, int32_t last, double dt, bool fine, const TraceWindow& w) {
  const PanelCoords& p = Panel(kPanel);
  const double ms = dt * 1000;
  if (cfg.MFitExpCount == 1 || cfg.MFitExpCount == 2) c.SetStrokeColor(kMepscFitColor);
  // With no fits stored, no fit lines are drawn.
  if (mepsc.MepscFitCount <= 0) return;
  auto line = [&](double xa, double ya, double xb, double yb) {
    c.DrawLine({XPx(p, xa), YPx(p, ya)}, {XPx(p, xb), YPx(p, yb)}, 1);
  };
  const SampleReach reach = BitmapSamples(c, w);
  if (cfg.MFitExpCount == 1) {
    for (int32_t e = first; e <= last; ++e) {
      const double tau = ev.MepscMonoTau[e];
      if (tau == 0) continue;
      const int64_t pk = ev.EventPeakPos[e];
      // The mono fit starts 0.05 maximal decay times after the peak: 20 ms at 0.1 ms per sample is
      // 10 samples.
      const int64_t s = pk + static_cast<int64_t>(std::floor(0.05 * cfg.MMaxDecayTime / ms));
      const int64_t t = FitEnd(e, ms);
      const double amp = ev.MepscFitAmp[e], off = ev.MepscBiRiseTau[e];
      // k counts samples from the peak, so k * ms is in ms, like tau.
      auto f = [&](int64_t k) { return amp * std::exp(-k * ms / tau) + off; };
      // Fine fits draw one-sample segments only inside reach; coarse ones draw a single chord from
      // s to t.
      if (fine) {
        for (int64_t i = std::max(s, reach.lo); i < std::min(t, reach.hi); ++i)
          line(i, f(i - pk), i + 1, f(i + 1 - pk));
      } else {
        line(s, f(s - pk), t, f(t - pk));
      }
    }
  } else if (cfg.MFitExpCount == 2) {
    for (int32_t e = first; e <= last; ++e) {
      if (ev.MepscBiRiseTau[e] == 0) continue;
      const int64_t pk = ev.EventPeakPos[e];
      const int64_t t = FitEnd(e, ms);
      if (fine) {
        // t0 is a time in seconds, since its sample is floor(t0 / dt). g takes seconds and
        // multiplies by 1000 because the rise and decay taus are in ms.
        const double t0 = ev.MepscMonoTau[e];
        const double amp = ev.MepscFitAmp[e], tr = ev.MepscBiRiseTau[e];
        const double td = ev.MepscBiDecayTau[e], off = ev.MepscBiOffset[e];
        auto g = [&](double x) {
          return amp * (1 - std::exp(-(x - t0) * 1000 / tr)) * std::exp(-(x - t0) * 1000 / td) +
                 off;
        };
        // The start sample is held within reach.lo .. reach.hi; a NaN `from` fails the comparison
        // and starts at reach.lo.
        const double from = std::floor(t0 / dt);
        const int64_t i0 = from > static_cast<double>(reach.lo)
                               ? static_cast<int64_t>(std::min(from, static_cast<double>(reach.hi)))
                               : reach.lo;
        for (int64_t i = i0; i < std::min(t, reach.hi); ++i)
          line(i, g(i * dt), i + 1, g((i + 1) * dt));
      } else {
        // A chord of the trace from the peak; the trace is read only
        // inside the recording.
        const int32_t n = rec.TraceLength;
        const int64_t a = std::clamp<int64_t>(pk, 0, n - 1), b = std::clamp<int64_t>(t, 0, n - 1);
        line(pk, rec.ImWork[a], t, rec.ImWork[b]);
      }
    }
  }
}

void RoiBands(Canvas& c) {
  const PanelCoords& p = Panel(kPanel);
  // ROI entries are numbered from 1 to RoiCount, capped at kMaxSections. Start and end may come in
  // either order.
  const int n = std::clamp<int>(view.RoiCount, 0, kMaxSections);
  const float bottom = p.TopMargin + p.PlotHeight;
  for (int r = 1; r <= n; ++r) {
    const int32_t lo = std::min(view.RoiRanges[r].start, view.RoiRanges[r].end);
    const int32_t hi = std::max(view.RoiRanges[r].start, view.RoiRanges[r].end);
    // Only ranges that overlap the zoom window are drawn, clipped to it, as a strip kRoiStrip px
    // high along the bottom of the plot.
    if (lo > view.ZoomLastSample || hi < view.ZoomFirstSample) continue;
    const Argb colour = RoiColor(view.RoiTypes[r]);
    c.SetStrokeColor(colour);
    c.SetFillColor(colour);
    c.FillRect({XPx(p, std::max(lo, view.ZoomFirstSample)), bottom - kRoiStrip,
                XPx(p, std::min(hi, view.ZoomLastSample)), bottom},
               0.5f);
  }
}

void PaintZoomMEPSC(Canvas& c) {
  const PanelCoords& p = Panel(kPanel);
  const double dt = rec.SampleInterval;
  // The axes are labelled in seconds and are drawn even when the window holds no samples.
  DrawAxes(c, kPanel, static_cast<float>(view.ZoomFirstSample * dt),
           static_cast<float>(view.ZoomLastSample * dt), view.ZoomYMin, view.ZoomYMax, true);
  const TraceWindow w = ZoomTraceWindow();
  if (!w.Valid() || !rec.ImWork) return;
  DrawTrace(c, kPanel, rec.ImWork, w.first, w.last, cfg.TraceColorMEPSC, false);
  // Items are cut to the stored events, so every event index below is less than count.
  const int32_t count = std::clamp<int32_t>(mepsc.MepscEventCount, 0, kEventCapacity);
  const int32_t first = std::max<int32_t>(view.ZoomFirstItem, 0);
  const int32_t last = std::min<int32_t>(view.ZoomLastItem, count - 1);
  if (last >= first) {
    const MepscZoomDetail detail =
        MepscDetail(view.ZoomFirstSample, view.ZoomLastSample, dt, p.PlotWidth);
    const float d = EventDotDiameter(last - first + 1, p.PlotWidth);
    // Layer order: trace, areas, rise marks, fits, then the dots on top and the ROI strips last.
    // Peak crosses appear only once EventCorrCount > 0, and end dots only together with areas.
    if (detail.areas) {
      std::vector<PointF> poly;
      Areas(c, first, last, poly);
    }
    if (detail.rise) RiseMarks(c, first, last, dt * 1000);
    Fits(c, first, last, dt, detail.fineFits, w);
    PointDots(c, ev.EventPeakPos, ev.EventPeakLevel, first, last, d, kMepscPeakColor,
              ev.EventCorrCount > 0);
    PointDots(c, ev.EventRefPos, ev.EventRefLevel, first, last, d, kMepscOnsetColor, true);
    if (detail.areas)
      PointDots(c, ev.EventEndPos, ev.EventEndLevel, first, last, d, kMepscEndColor, true);
    RoiBands(c);
  }
  const std::string vh = MepscVholdCaption();
  if (!vh.empty()) DrawPanelCaption(c, kPanel, vh, kMepscVholdColor, false, cfg.MOutwardCurr != 0);
}

void CursorOverlay(Canvas& box) {
  // Drawn on the box after the bitmap copy, so the cursors are not kept in the bitmap. Only
  // cursors inside the zoom window show, and the dash is set back to solid for later drawing on
  // the box.
  if (!cfg.MEPSCCursorsOn) return;
  const PanelCoords& p = Panel(kPanel);
  box.SetDash(StrokeDash::Dot);
  for (int k = 0; k < 2; ++k) {
    const int32_t s = panels.CursorSample[k];
    if (s < view.ZoomFirstSample || s > view.ZoomLastSample) continue;
    box.SetStrokeColor(k == 0 ? kFirstCursorColor : kSecondCursorColor);
    const float x = XPx(p, s);
    box.DrawLine({x, p.TopMargin + p.PlotHeight}, {x, p.TopMargin}, 1);
  }
  box.SetDash(StrokeDash::Solid);
}

}  // namespace

MepscZoomDetail MepscDetail(int32_t first, int32_t last, double dt, float plotWidth) {
  MepscZoomDetail d;
  // Computed in double, so last - first cannot overflow int32. A zero, negative or NaN span
  // returns d unchanged.
  const double span = (static_cast<double>(last) - first) * (dt * 1000);  // ms
  if (!(span > 0)) return d;
  // Pixels spanned by the maximal times: 10,000 samples at 0.1 ms is 1000 ms. On 600 px, a 20 ms
  // decay spans 12 px (areas and fine fits) and a 5 ms rise 3 px (no rise marks).
  const double decayPx = plotWidth * cfg.MMaxDecayTime / span;
  const double risePx = plotWidth * cfg.MMaxRiseTime / span;
  d.areas = decayPx > 6;
  d.rise = risePx > 6;
  d.fineFits = decayPx > 3;
  return d;
}

std::string MepscVholdCaption() {
  const int32_t n = rec.TraceLength;
  // Empty with one channel or no voltage trace, and the caption is then skipped.
  if (rec.ChannelCount <= 1 || !rec.VmTrace || n < 1) return {};
  const int32_t f = std::clamp<int32_t>(view.ZoomFirstSample, 0, n - 1);
  // The mean of the voltage at the zoom start and 2 and 4 samples later, each read cut to the last
  // sample, formatted with one decimal and leading blanks trimmed, such as "Vh=-70.0 mV".
  auto at = [&](int32_t k) { return rec.VmTrace[std::min<int64_t>(int64_t{f} + k, n - 1)]; };
  const float v = (at(0) + at(2) + at(4)) / 3;
  return "Vh=" + TrimLeadingBlanks(FormatFixed(v, 10, 1)) + " mV";
}

void PaintZoomPanelMEPSC(Bitmap& bitmap, Canvas& box, int width, int height) {
  if (!rec.DataLoaded) return;
  // The range is set before any drawing because XPx and YPx read it. A sample interval of 0 or
  // less draws nothing more on the bitmap.
  PaintZoomFrame(bitmap, box, width, height, [](Canvas& c, SizeF size) {
    SetPanelRange(size, kPanel, view.ZoomFirstSample, view.ZoomLastSample, view.ZoomYMin,
                  view.ZoomYMax);
    if (rec.SampleInterval > 0) PaintZoomMEPSC(c);
  });
  // Cursors go on the box after the frame, so they never enter the bitmap.
  CursorOverlay(box);
}

}  // namespace ovn
