/*
 * Paints the voltage-clamp zoom panel. PaintZoomPanelVC computes the step window and y range, sets
 * the panel range in window samples, lets PaintZoomVC draw the traces, markers and caption into
 * the frame's bitmap, then draws the drag overlay on the box. VCZoomRegion turns LeakSub,
 * VCShowLeak and CapNorm into the window region and colour, and the y range and traces follow that
 * choice. Markers are placed through VCFeatureData, whose shown families match ShownFamilies.
 * UpdateVCZoomYRange is the only function here that writes view state.
 */
#include "panels/zoom_vc.h"

#include <algorithm>
#include <cmath>

#include "analysis/vc/vc_store.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/zoom_panel.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

constexpr int kPanel = kZoomPanel;

bool StepInRange(int s) {
  return s >= 1 && s <= VCStepCount();
}

// Converts a time to the nearest window sample, half rounded up; dt must be positive.
int64_t NearestSample(double t) {
  return RoundHalfUp(t / rec.SampleInterval);
}

struct Family {
  int kind;
  Argb colour;
};

// Per-step flags of values corrected by hand for a marker kind, taken from the leak-subtracted
// arrays when LeakSub is on; the two leak kinds have a single array each.
const uint8_t* CrossFlags(int kind) {
  const bool lsub = cfg.LeakSub;
  switch (kind) {
    case kDragVCPeak:
      return lsub ? vc.VCCorrImmaxLsub : vc.VCCorrImmax;
    case kDragVCEnd:
      return lsub ? vc.VCCorrImendLsub : vc.VCCorrImend;
    case kDragVCBaseline:
      return lsub ? vc.VCCorrIholdLsub : vc.VCCorrIhold;
    case kDragVCLeakBaseline:
      return vc.VCCorrIleakhold;
    case kDragVCLeakEnd:
      return vc.VCCorrIleak;
    default:
      return nullptr;
  }
}

Argb FamilyColour(int kind) {
  // Indexed by drag kind 1..5, so slot 0 is a placeholder; step end and leak end share one colour.
  static constexpr Argb colours[] = {
      0, kVCPeakColor, kVCEndColor, kVCBaselineColor, kVCLeakBaselineColor, kVCEndColor};
  return kind >= 1 && kind <= 5 ? colours[kind] : 0;
}

// The families shown, in drawing order; n of them.
int ShownFamilies(int (&kinds)[3]) {
  if (!panels.VCShowLeak) {
    kinds[0] = kDragVCPeak;
    kinds[1] = kDragVCEnd;
    kinds[2] = kDragVCBaseline;
    return 3;
  }
  // Leak markers are not shown under leak subtraction, so no families are drawn.
  if (cfg.LeakSub) return 0;
  kinds[0] = kDragVCLeakEnd;
  kinds[1] = kDragVCLeakBaseline;
  return 2;
}

std::string Number(float v) {
  return TrimLeadingBlanks(FormatFixed(v, 10, 1));
}

void PaintZoomVC(Canvas& c, const VCStepWindow& w, float yMin, float yMax) {
  const PanelCoords& p = Panel(kPanel);
  const double dt = rec.SampleInterval;
  // Window sample first (zero or less) sits MarkerPre before the onset, so the axis reads 0 s at
  // the step onset, e.g. -500 samples at dt = 0.0001 s is -0.05 s.
  DrawAxes(c, kPanel, static_cast<float>(w.first * dt), static_cast<float>(w.after * dt), yMin,
           yMax, true);
  int region = 0;
  Argb colour = 0;
  VCZoomRegion(region, colour);
  int32_t first = 0, last = -1;
  VCZoomSteps(first, last);
  // Traces are drawn only when the window holds samples; each valid step with window data spans
  // samples 0..stored-1.
  if (w.stored >= 1)
    for (int32_t s = first; s <= last; ++s)
      if (markers.VCStepValid[s])
        if (const float* v = EventWindowData(region, s))
          DrawTrace(c, kPanel, v, 0, w.stored - 1, colour, false);

  // The radius is 3 when at most six steps are shown, else 2; the cross half-size is 9 or 6.
  const float r = last - first <= 5 ? 3 : 2, h = 3 * r;
  int kinds[3] = {};
  const int n = ShownFamilies(kinds);
  for (int k = 0; k < n; ++k) {
    const int kind = kinds[k];
    // The family being dragged is drawn by VCDragOverlay instead.
    if (panels.Dragging && panels.DragKind == kind) continue;
    const Argb fc = FamilyColour(kind);
    const uint8_t* flags = CrossFlags(kind);
    c.SetFillColor(fc);
    for (int32_t s = first; s <= last; ++s) {
      if (!markers.VCStepValid[s]) continue;
      double x = 0, y = 0;
      if (!VCFeatureData(kind, s, x, y)) continue;
      const float px = XPx(p, x), py = YPx(p, y);
      ZoomMarker(c, px, py, r);
      // flags is not null here because ShownFamilies returns only kinds that CrossFlags maps.
      if (flags[s]) {
        c.SetStrokeColor(fc);
        ZoomCross(c, px, py, h);
      }
    }
  }

  const int sel = view.SelectedVCSweep;
  // The caption is drawn only in single-step view, with the selected step in range.
  if (!view.SingleVCSweepView || !StepInRange(sel)) return;
  std::string text;
  Argb tc = 0xFF000080;
  // Leak view shows the leak potential; differing step levels show the test potential; a shared
  // step level with a varying holding shows the holding potential in green; otherwise the step's
  // start time is shown in grey.
  if (panels.VCShowLeak) {
    text = "Vleak=" + Number(vc.VCLeakVcmd[sel]) + " mV";
  } else if (!vc.VCSameStepLevel) {
    text = "Vtest=" + Number(vc.VCVcmd[sel]) + " mV";
  } else if (vc.VCHoldVaries) {
    text = "Vhold=" + Number(vc.VCVhold[sel]) + " mV";
    tc = 0xFF008000;
  } else {
    text = "t=" + Number(markers.MarkerStartTime[sel]) + " s";
    tc = 0xFF808080;
  }
  DrawPanelCaption(c, kPanel, text, tc, false, true);
}

// Drawn on the box only while dragging, with the selected step in range and kind 1..5.
void VCDragOverlay(Canvas& box) {
  if (!panels.Dragging) return;
  const int s = view.SelectedVCSweep;
  const int kind = panels.DragKind;
  if (!StepInRange(s) || kind < 1 || kind > 5) return;
  // The overlay follows the value the drag keeps writing, whichever family
  // the display options show.
  double x = 0, y = 0;
  const double dt = rec.SampleInterval;
  const bool lsub = cfg.LeakSub;
  switch (kind) {
    case kDragVCPeak:
      y = lsub ? vc.VCImaxLsub[s] : vc.VCImax[s];
      x = NearestSample(lsub ? vc.VCImaxTLsub[s] : vc.VCImaxT[s]);
      break;
    case kDragVCEnd:
    case kDragVCLeakEnd:
      y = kind == kDragVCEnd ? (lsub ? vc.VCIendLsub[s] : vc.VCIend[s]) : vc.VCIleak[s];
      // The end marker sits at 99% of the step's duration after onset: MarkerPre 0.05, duration
      // 0.2, dt 0.0001 gives (0.05 + 0.198) / 0.0001 = 2480.
      x = RoundHalfUp((markers.MarkerPre + 0.99 * markers.MarkerDuration[s]) / dt);
      break;
    case kDragVCBaseline:
      y = lsub ? vc.VCIholdLsub[s] : vc.VCIhold[s];
      // Under leak subtraction a zero baseline is not drawn.
      if (lsub && y == 0) return;
      // The baseline marker sits at 65% of the pre-onset interval, e.g. MarkerPre 0.05 at dt
      // 0.0001 gives sample 325.
      x = RoundHalfUp(0.65 * markers.MarkerPre / dt);
      break;
    case kDragVCLeakBaseline:
      y = vc.VCIleakHold[s];
      x = RoundHalfUp(0.65 * markers.MarkerPre / dt);
      break;
    default:
      return;
  }
  // Zero means not measured for every kind but the baseline, matching VCFeatureData's y != 0
  // checks.
  if (y == 0 && kind != kDragVCBaseline) return;
  DrawDraggedMarker(box, FamilyColour(kind), x, y);
}

}  // namespace

VCStepWindow VCZoomStepWindow() {
  VCStepWindow w;
  const double dt = rec.SampleInterval;
  // Without a positive interval the window stays all zero.
  if (!(dt > 0)) return w;
  double f = std::floor(0.1 - markers.MarkerPre / dt);
  // The 0.1 terms absorb floating error: 0.25 / 0.0001 = 2499.99… still floors to 2500. MarkerPre
  // 0.05 gives first = floor(0.1 - 500) = -500, so count = 3000.
  double a = std::floor((markers.MaxMarkerDuration + markers.MarkerPost) / dt + 0.1);
  if (!std::isfinite(f) || !std::isfinite(a)) f = a = 0;  // no usable window geometry
  // first is held to zero or less and after to ±1e9 before the cast, so no conversion overflows
  // and count is never negative.
  w.first = static_cast<int64_t>(std::clamp(f, -1e9, 0.0));
  w.after = static_cast<int64_t>(std::clamp(a, -1e9, 1e9));
  w.count = std::max<int64_t>(w.after - w.first, 0);
  w.stored = static_cast<int32_t>(std::min<int64_t>(w.count, VCWindowSamples()));
  return w;
}

// LeakSub takes precedence over CapNorm; only the unsubtracted views have cap-normalised regions.
void VCZoomRegion(int& region, Argb& colour) {
  if (cfg.LeakSub) {
    region = panels.VCShowLeak ? 5 : 4;
    colour = kVCLsubTraceColor;
  } else if (panels.VCShowLeak) {
    region = cfg.CapNorm ? 7 : 2;
    colour = kVCLeakTraceColor;
  } else {
    region = cfg.CapNorm ? 6 : 0;
    colour = kVCStepTraceColor;
  }
}

void VCZoomSteps(int32_t& first, int32_t& last) {
  ZoomItems(view.SingleVCSweepView, view.SelectedVCSweep, VCStepCount(), first, last);
}

void VCZoomYRange(float& yMin, float& yMax) {
  int region = 0;
  Argb colour = 0;
  VCZoomRegion(region, colour);
  const int s = view.SelectedVCSweep;
  // The all-steps range is used in all-steps view and when the selected step is out of range; only
  // single-step view gets the per-step autoscale range and the widening.
  if (!view.SingleVCSweepView || !StepInRange(s)) {
    yMin = vc.VCYRangeAll[region][0];
    yMax = vc.VCYRangeAll[region][1];
    return;
  }
  const float* range = panels.VCAutoscale ? vc.VCSweepYRanges[region][s] : vc.VCYRangeAll[region];
  yMin = range[0];
  yMax = range[1];
  WidenZoomYRange(yMin, yMax);
}

void UpdateVCZoomYRange() {
  VCZoomYRange(view.ZoomYMin, view.ZoomYMax);
}

// Step families are given only without leak view, and leak families only with leak view and no
// leak subtraction, as in ShownFamilies. Peak and end values of zero count as not measured, while
// baselines are returned even when zero.
bool VCFeatureData(int kind, int s, double& x, double& y) {
  if (!StepInRange(s) || !(rec.SampleInterval > 0)) return false;
  const double dt = rec.SampleInterval;
  const bool lsub = cfg.LeakSub;
  const bool leak = panels.VCShowLeak;
  switch (kind) {
    case kDragVCPeak:
      if (leak) return false;
      y = lsub ? vc.VCImaxLsub[s] : vc.VCImax[s];
      x = NearestSample(lsub ? vc.VCImaxTLsub[s] : vc.VCImaxT[s]);
      return y != 0;
    case kDragVCEnd:
      if (leak) return false;
      y = lsub ? vc.VCIendLsub[s] : vc.VCIend[s];
      x = RoundHalfUp((markers.MarkerPre + 0.99 * markers.MarkerDuration[s]) / dt);
      return y != 0;
    case kDragVCBaseline:
      if (leak) return false;
      y = lsub ? vc.VCIholdLsub[s] : vc.VCIhold[s];
      x = RoundHalfUp(0.65 * markers.MarkerPre / dt);
      return true;
    case kDragVCLeakEnd:
      if (!leak || lsub) return false;
      y = vc.VCIleak[s];
      x = RoundHalfUp((markers.MarkerPre + 0.99 * markers.MarkerDuration[s]) / dt);
      return y != 0;
    case kDragVCLeakBaseline:
      if (!leak || lsub) return false;
      y = vc.VCIleakHold[s];
      x = RoundHalfUp(0.65 * markers.MarkerPre / dt);
      return true;
    default:
      return false;
  }
}

void PaintZoomPanelVC(Bitmap& bitmap, Canvas& box, int width, int height) {
  if (!rec.DataLoaded) return;
  PaintZoomFrame(bitmap, box, width, height, [](Canvas& c, SizeF size) {
    const VCStepWindow w = VCZoomStepWindow();
    float yMin = 0, yMax = 0;
    VCZoomYRange(yMin, yMax);
    // The x range spans the window's samples 0..count-1, at least 0..0; with no positive interval
    // the frame still clears, but nothing is drawn.
    SetPanelRange(size, kPanel, 0, std::max<int64_t>(w.count, 1) - 1, yMin, yMax);
    if (rec.SampleInterval > 0) PaintZoomVC(c, w, yMin, yMax);
  });
  // Called after the frame so the dragged marker also shows on copy-only paints.
  VCDragOverlay(box);
}

}  // namespace ovn
