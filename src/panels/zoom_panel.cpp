/*
 * Paints the I-V zoom panel: the voltage sweeps of the zoom, their onset and relaxation
 * exponential fits, the peak, steady-state, ADP and baseline markers with a cross on each
 * corrected one, the spike markers and, in single view, the current step as a caption.
 * PaintZoomFrame either repaints the cached bitmap, or copies it unchanged while
 * Panel(kZoomPanel).CopyOnly is set and then clears the flag. The marker being dragged is left out
 * of the bitmap and drawn on the paint box by IVDragOverlay, so a drag only recopies the bitmap
 * and redraws that one marker.
 */
#include "panels/zoom_panel.h"

#include <algorithm>
#include <cmath>

#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"

namespace ovn {

namespace {

constexpr int kPanel = kZoomPanel;

// Sweeps are 1-based, so 1..SweepLimit() stays inside the per-sweep arrays even when EpisodeCount
// is negative or too large.
int SweepLimit() {
  return std::clamp(rec.EpisodeCount, 0, kMaxEpisodes);
}

// Seconds to the nearest sample, half up: t/dt = 125.5 gives 126.
int64_t SampleOf(double t) {
  return static_cast<int64_t>(std::floor(t / rec.SampleInterval + 0.5));
}

// Sample x of a feature kind of sweep s and its value (both unrounded x as
// the table gives it, rounded as drawn).
bool FeatureData(int kind, int s, double& x, double& y, bool forOverlay) {
  const double dt = rec.SampleInterval;
  switch (kind) {
    case 1:
      if (iv.IVVmMax[s] == 0) return false;
      x = SampleOf(iv.IVVmMaxT[s]);
      y = iv.IVVmMax[s];
      return true;
    case 2:
      if (iv.IVVmEnd[s] == 0) return false;
      x = std::floor((rec.PreMargin + rec.StepDuration[s] - 0.003) / dt + 0.5);
      y = iv.IVVmEnd[s];
      return true;
    case 3:
      if (forOverlay ? iv.IVAdp[s] == 0 : iv.IVVmAdpMax[s] == 0) return false;
      x = SampleOf(iv.IVAdpT[s]);
      y = forOverlay ? iv.IVVrest[s] + iv.IVAdp[s] : iv.IVVmAdpMax[s];
      return true;
    case 4:
      if (iv.IVVrest[s] == 0) return false;
      x = std::floor(0.65 * rec.PreMargin / dt + 0.5);
      y = iv.IVVrest[s];
      return true;
    default:
      return false;
  }
}

// One marker family. needsPresent skips sweeps not present, so ADP markers are drawn for every
// sweep in range.
struct Row {
  int kind;
  Argb colour;
  const uint8_t* flags;
  bool needsPresent;
};

// One exponential fit, a line from each sample of its window to the next
// (i0 the sample its exponent counts from), wherever that runs.
void FitCurve(Canvas& c, const float* window, const float* params, double i0) {
  const PanelCoords& p = Panel(kPanel);
  const double dt = rec.SampleInterval;
  const double tau = params[2];
  const double a = std::floor(window[0] / dt), b = std::floor(window[1] / dt);
  // A window no sample index can hold (int32) is no fitted window.
  constexpr double kIndexLimit = 2147483647.0;
  // The negated comparisons also reject NaN and infinite values.
  if (!(tau > 0) || !(std::fabs(a) <= kIndexLimit) || !(std::fabs(b) <= kIndexLimit)) return;
  auto f = [&](int64_t i) { return params[1] * std::exp(-(i - i0) * dt / tau) + params[3]; };
  const int64_t from = static_cast<int64_t>(a), to = static_cast<int64_t>(b);
  for (int64_t i = from; i <= to; ++i)
    c.DrawLine({XPx(p, i), YPx(p, f(i))}, {XPx(p, i + 1), YPx(p, f(i + 1))}, 1);
}

void PaintZoomIV(Canvas& c, const IVSweepWindow& w, float yMin, float yMax) {
  const PanelCoords& p = Panel(kPanel);
  const double dt = rec.SampleInterval;
  DrawAxes(c, kPanel, static_cast<float>(w.pre * dt), static_cast<float>(w.post * dt), yMin, yMax,
           true);
  int32_t first = 0, last = -1;
  IVZoomSweeps(first, last);
  // With no samples only the axes are drawn.
  if (w.count < 1) return;
  for (int32_t s = first; s <= last; ++s)
    if (rec.SweepPresent[s])
      if (const float* v = IVVoltageSweep(s))
        DrawTrace(c, kPanel, v, 0, w.count - 1, cfg.TraceColorIV, false);
  // Fits: the onset fit counts from the step onset, the relaxation fit from
  // the end of the longest step.
  c.SetStrokeColor(kIVTauOnColor);
  // Relaxation fits use the second half of the fit tables, at kMaxEpisodes + s.
  for (int32_t s = first; s <= last; ++s)
    if (iv.IVTauOn[s] != 0)
      FitCurve(c, ivtau.IVTauFitWindow[s], ivtau.IVTauFitParams[s], std::floor(rec.PreMargin / dt));
  c.SetStrokeColor(kIVTauOffColor);
  for (int32_t s = first; s <= last; ++s)
    if (iv.IVTauOff[s] != 0)
      FitCurve(c, ivtau.IVTauFitWindow[kMaxEpisodes + s], ivtau.IVTauFitParams[kMaxEpisodes + s],
               std::floor((rec.PreMargin + rec.MaxStepDuration) / dt));
  // Dots have radius 3 px for up to six sweeps and 2 px beyond that. The cross has a half-size
  // three times the radius (9 or 6 px).
  const float r = last - first <= 5 ? 3 : 2, h = 3 * r;
  // Rows are drawn in this order, so ADP markers lie on top.
  const Row rows[] = {{1, kIVPeakColor, iv.IVCorrVmmax, true},
                      {2, kIVSteadyColor, iv.IVCorrVmend, true},
                      {4, kIVBaselineColor, iv.IVCorrVrest, true},
                      {3, kIVAdpColor, iv.IVCorrVmADPmax, false}};
  for (const Row& row : rows) {
    // The dragged kind is skipped for every sweep; IVDragOverlay draws it at its live place.
    if (panels.Dragging && panels.DragKind == row.kind) continue;
    c.SetFillColor(row.colour);
    c.SetStrokeColor(row.colour);
    for (int32_t s = first; s <= last; ++s) {
      if (row.needsPresent && !rec.SweepPresent[s]) continue;
      double x = 0, y = 0;
      if (!FeatureData(row.kind, s, x, y, false)) continue;
      const float px = XPx(p, x), py = YPx(p, y);
      ZoomMarker(c, px, py, r);
      if (row.flags[s]) ZoomCross(c, px, py, h);
    }
  }
  // Spike markers.
  for (int32_t s = first; s <= last; ++s) {
    const int n = IVSpikeCount(s);
    const float* v = IVVoltageSweep(s);
    for (int k = 1; k <= n; ++k) {
      auto dot = [&](float t, float value, Argb colour) {
        if (value == 0) return;
        c.SetFillColor(colour);
        ZoomMarker(c, XPx(p, SampleOf(t)), YPx(p, value), r);
      };
      dot(iv.IVSpAhpT[s][k], iv.IVSpAhpVm[s][k], kIVAhpColor);
      dot(iv.IVSpFastAhpT[s][k], iv.IVSpFastAhpVm[s][k], kIVFastAhpColor);
      const int64_t x = SampleOf(iv.IVSpPeakT[s][k]);
      if (iv.IVSpPeakT[s][k] != 0 && v && x >= 0 && x < w.count) {
        c.SetFillColor(kIVSpikePeakColor);
        ZoomMarker(c, XPx(p, x), YPx(p, v[x]), r);
      }
      dot(iv.IVSpThT[s][k], iv.IVSpThVm[s][k], kIVThresholdColor);
    }
  }
  const int sel = view.SelectedSweep;
  // The step current is formatted to width 10 with one decimal and trimmed, e.g. "I=-50.0 pA".
  if (view.SingleSweepView && sel >= 1 && sel <= SweepLimit()) {
    const std::string text = "I=" + TrimLeadingBlanks(FormatFixed(iv.IVIstep[sel], 10, 1)) + " pA";
    DrawPanelCaption(c, kPanel, text, kIVCaptionColor, false, true);
  }
}

// colours is indexed by drag kind; entry 0 is a placeholder for kind 0, which the range check
// rejects.
void IVDragOverlay(Canvas& box) {
  if (!panels.Dragging) return;
  const int s = view.SelectedSweep;
  if (s < 1 || s > SweepLimit()) return;
  static constexpr Argb colours[] = {0, kIVPeakColor, kIVSteadyColor, kIVAdpColor,
                                     kIVBaselineColor};
  const int kind = panels.DragKind;
  if (kind < 1 || kind > 4) return;
  double x = 0, y = 0;
  if (!FeatureData(kind, s, x, y, true)) return;
  DrawDraggedMarker(box, colours[kind], x, y);
}

}  // namespace

// pre is negative, since the sweep starts PreMargin before the step: 0.1 s at 0.1 ms gives -1000.
// count is post - pre, held to the sweep's stored samples. A non-positive dt returns the default
// window.
IVSweepWindow IVZoomSweepWindow() {
  IVSweepWindow w;
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return w;
  w.pre = RoundHalfUp(-rec.PreMargin / dt);
  w.post = RoundHalfUp((rec.MaxStepDuration + rec.PostMargin) / dt);
  const int64_t n = std::clamp<int64_t>(w.post - w.pre, 0, IVSweepSampleCount());
  w.count = static_cast<int32_t>(n);
  return w;
}

void ZoomMarker(Canvas& c, float x, float y, float r) {
  c.FillEllipse({x - r, y - r, x + r, y + r}, 1);
}

void ZoomCross(Canvas& c, float x, float y, float h) {
  c.DrawLine({x - h, y - h}, {x + h, y + h}, 1);
  c.DrawLine({x + h, y - h}, {x - h, y + h}, 1);
}

void DrawDraggedMarker(Canvas& box, Argb colour, double x, double y) {
  const PanelCoords& p = Panel(kPanel);
  const float px = XPx(p, x), py = YPx(p, y);
  box.SetFillColor(colour);
  ZoomMarker(box, px, py, 4);
  DrawDragCrosshair(box, px, py);
}

// Single view gives only the selected item; otherwise the visible range. Both ends are then held
// to 1..limit, so a selection of 0 gives first > last, an empty range.
void ZoomItems(bool singleView, int32_t selected, int32_t limit, int32_t& first, int32_t& last) {
  if (singleView) {
    first = last = selected;
  } else {
    first = view.FirstVisibleItem;
    last = view.LastVisibleItem;
  }
  first = std::max(first, 1);
  last = std::min(last, limit);
}

// A flat range becomes 0.1 wide around yMin: -70..-70 turns into -70.05..-69.95.
void WidenZoomYRange(float& yMin, float& yMax) {
  if (std::fabs(yMin - yMax) < 0.1f) {
    yMax = yMin + 0.05f;
    yMin = yMax - 0.1f;
  }
}

void IVZoomSweeps(int32_t& first, int32_t& last) {
  ZoomItems(view.SingleSweepView, view.SelectedSweep, SweepLimit(), first, last);
}

// Only single view with a valid sweep and autoscale uses the sweep's own range. That range comes
// from the slot of the first voltage channel, held inside the slot table.
void IVZoomYRange(float& yMin, float& yMax) {
  const int s = view.SelectedSweep;
  if (!view.SingleSweepView || s < 1 || s > SweepLimit()) {
    yMin = view.FullYMin;
    yMax = view.FullYMax;
    return;
  }
  if (panels.IVAutoscale) {
    const int slot = std::clamp<int32_t>(rec.VmChannel[0], 0, kSweepSlots - 1);
    yMin = iv.IVSweepYRanges[slot][s][0];
    yMax = iv.IVSweepYRanges[slot][s][1];
  } else {
    yMin = view.FullYMin;
    yMax = view.FullYMax;
  }
  WidenZoomYRange(yMin, yMax);
}

void UpdateIVZoomYRange() {
  IVZoomYRange(view.ZoomYMin, view.ZoomYMax);
}

// Pixel position of a feature for hit testing (HitIVFeature). It fails for an invalid sweep, a
// non-positive dt or an absent feature.
bool IVFeaturePosition(int kind, int s, float& x, float& y) {
  if (s < 1 || s > SweepLimit() || !(rec.SampleInterval > 0)) return false;
  double dx = 0, dy = 0;
  if (!FeatureData(kind, s, dx, dy, false)) return false;
  const PanelCoords& p = Panel(kPanel);
  x = XPx(p, dx);
  y = YPx(p, dy);
  return true;
}

// The arms take the fill colour, so they match the marker DrawDraggedMarker just filled.
void DrawDragCrosshair(Canvas& box, float x, float y) {
  box.SetStrokeColor(box.FillColor());
  box.DrawLine({x - 25, y}, {x + 25, y}, 1);
  box.DrawLine({x, y - 25}, {x, y + 25}, 1);
}

// When CopyOnly is set, the bitmap is only copied and the flag is cleared, so the next paint
// rebuilds unless a handler sets it again.
void PaintZoomFrame(Bitmap& bitmap, Canvas& box, int width, int height,
                    const std::function<void(Canvas& c, SizeF size)>& paint) {
  PanelCoords& p = Panel(kPanel);
  const RectF all{0, 0, static_cast<float>(width), static_cast<float>(height)};
  if (p.CopyOnly) {
    box.DrawBitmap(bitmap, all, all, 1);
    p.CopyOnly = 0;
    return;
  }
  bitmap.SetSize(width, height);
  Canvas& c = bitmap.GetCanvas();
  c.Clear(p.BackColor);
  paint(c, {static_cast<float>(width), static_cast<float>(height)});
  box.DrawBitmap(bitmap, all, all, 1);
}

void PaintZoomPanelIV(Bitmap& bitmap, Canvas& box, int width, int height) {
  if (!rec.DataLoaded) return;
  PaintZoomFrame(bitmap, box, width, height, [](Canvas& c, SizeF size) {
    const IVSweepWindow w = IVZoomSweepWindow();
    float yMin = 0, yMax = 0;
    IVZoomYRange(yMin, yMax);
    // The x mapping counts samples from the sweep start. A window of 8000 samples maps 0..7999;
    // the max keeps a range of at least one sample.
    SetPanelRange(size, kPanel, 0, std::max<int64_t>(w.post - w.pre, 1) - 1, yMin, yMax);
    if (rec.SampleInterval > 0) PaintZoomIV(c, w, yMin, yMax);
  });
  // Drawn after the frame, on the box, so it also appears over a copied bitmap.
  IVDragOverlay(box);
}

}  // namespace ovn
