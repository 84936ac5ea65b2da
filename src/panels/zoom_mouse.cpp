#include "panels/zoom_mouse.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/vc/vc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/corrections.h"
#include "panels/panel_tasks.h"
#include "panels/sections.h"
#include "panels/zoom_panel.h"
#include "panels/zoom_vc.h"
#include "readers/protocol/episodes.h"

namespace ovn {

ZoomClickTargets zoomClick;

namespace {

constexpr float kHit = 10;

bool SpikeTimeCursors() {
  return ShownPanelTask().cursorsInSeconds();
}

int TestCursors(float x) {
  if (SpikeTimeCursors()) return HitCursor(x, panels.CursorTime[0], panels.CursorTime[1]);
  return HitCursor(x, panels.CursorSample[0], panels.CursorSample[1]);
}

bool NearPoint(const MouseInput& m, double sample, double value) {
  return std::fabs(m.x - ZoomPx(sample)) <= kHit &&
         std::fabs(m.y - YPx(Panel(kZoomPanel), value)) <= kHit;
}

}  // namespace

void ZoomMouseDownMEPSC(PanelHost& host, const MouseInput& m) {
  const int32_t count = std::min(mepsc.MepscEventCount, kEventCapacity);
  const int32_t first = std::max<int32_t>(view.ZoomFirstItem, 0);
  const int32_t last = std::min<int32_t>(view.ZoomLastItem, count - 1);
  if (m.button == MouseButton::Left) {
    if (cfg.ManualMode && last >= first) {
      panels.DragKind = kDragNone;
      panels.Dragging = 0;
      for (int32_t e = first; e <= last && !panels.Dragging; ++e) {
        const double pos[3][2] = {{static_cast<double>(ev.EventRefPos[e]), ev.EventRefLevel[e]},
                                  {static_cast<double>(ev.EventPeakPos[e]), ev.EventPeakLevel[e]},
                                  {static_cast<double>(ev.EventEndPos[e]), ev.EventEndLevel[e]}};
        for (int k = 0; k < 3; ++k) {
          if (!NearPoint(m, pos[k][0], pos[k][1])) continue;
          panels.DragKind = static_cast<uint8_t>(k + 1);
          panels.Dragging = 1;
          panels.CurrentEvent = e;
          Panel(kZoomPanel).CopyOnly = 1;
        }
      }
    }
    if (cfg.MEPSCCursorsOn) {
      if (const int c = TestCursors(m.x)) {
        panels.DragKind = static_cast<uint8_t>(c);
        panels.Dragging = 1;
        Panel(kZoomPanel).CopyOnly = 1;
      }
    }
    // An event point: its log entry is found now, once per drag; a full
    // log takes no further correction.
    if (panels.Dragging && panels.DragKind >= 1 && panels.DragKind <= 3 &&
        GrabMepscEvent(panels.CurrentEvent) == CorrectionResult::LogFull) {
      panels.Dragging = 0;
      panels.DragKind = kDragNone;
      Panel(kZoomPanel).CopyOnly = 0;
      host.ShowWarning(kCorrLogFullMessage);
    }
    return;
  }
  if (m.button != MouseButton::Right) return;
  panels.CurrentEvent = -1;
  zoomClick.DeleteEvent = -1;
  const double dt = rec.SampleInterval;
  const double reach = dt > 0 ? Panel(kZoomPanel).XScale * 3 * cfg.MMaxRiseTime / (dt * 1000) : 0;
  for (int32_t e = first; e <= last; ++e) {
    if (std::fabs(m.x - ZoomPx(ev.EventPeakPos[e])) <= reach) {
      panels.CurrentEvent = e;
      break;
    }
  }
  if (panels.CurrentEvent < 0) {
    // The sample under the click, wherever it lies ("Insert a new event"
    // takes only samples of the trace), held inside the 32-bit range.
    const int64_t s = RoundHalfUp(ZoomSampleAt(m.x));
    zoomClick.InsertSample = static_cast<int32_t>(std::clamp<int64_t>(
        s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  } else {
    zoomClick.DeleteEvent = panels.CurrentEvent;
  }
  host.ShowPopup(cfg.ManualMode ? PanelPopup::MepscCorr : PanelPopup::ZoomMepsc, kZoomPanel, m.x,
                 m.y);
}

// The MEA threshold line under pixel y (left or middle button).
void ZoomMouseDownMEA(PanelHost& host, const MouseInput& m) {
  if (m.button == MouseButton::Right) {
    host.ShowPopup(PanelPopup::ZoomMepsc, kZoomPanel, m.x, m.y);
    return;
  }
  if (m.button == MouseButton::Left && cfg.MEACursorsOn) {
    if (const int c = TestCursors(m.x)) {
      panels.DragKind = static_cast<uint8_t>(c);
      panels.Dragging = 1;
      Panel(kZoomPanel).CopyOnly = 1;
      return;
    }
  }
  if (m.button != MouseButton::Left && m.button != MouseButton::Middle) return;
  const double line = static_cast<double>(mea.MEABaseline) + mea.MEAThreshold;
  if (std::fabs(m.y - YPx(Panel(kZoomPanel), line)) <= kHit) {
    panels.DragKind = kDragMEAThreshold;
    panels.Dragging = 1;
  }
}

namespace {

void MoveMEAThreshold(PanelHost& host, double y) {
  // The line follows the pointer within the thresholds the edit takes, so
  // that the release commits the value the line shows (an edit refuses a
  // value beyond them, and the analysis would not run for it).
  mea.MEAThreshold =
      std::clamp(static_cast<float>(y - mea.MEABaseline), kMEAThresholdMin, kMEAThresholdMax);
  SetElectrodeThreshold(mea.MEAThreshold);
  Panel(kZoomPanel).CopyOnly = 1;
  // One decimal whatever the size, so that the release commits the line's
  // value to 0.1 uV (-110.0, not -110).
  host.SetEditText("ed_meaevth", OneDecimalText(mea.MEAThreshold));
}

}  // namespace

uint8_t& TaskCursorFlag() {
  return cfg.*ShownPanelTask().showCursors;
}

float ZoomPx(double v) {
  return XPx(Panel(kZoomPanel), v);
}

double ZoomSampleAt(float x) {
  const PanelCoords& p = Panel(kZoomPanel);
  return p.XMin + (x - p.LeftMargin) / p.XScale;
}

double ZoomValueAt(float y) {
  const PanelCoords& p = Panel(kZoomPanel);
  return (p.TopMargin + p.PlotHeight - y) / p.YScale + p.YMin;
}

int HitIVFeature(float x, float y) {
  int kind = 0;
  for (int k = 1; k <= 4; ++k) {
    float px = 0, py = 0;
    if (!IVFeaturePosition(k, view.SelectedSweep, px, py)) continue;
    if (std::fabs(x - px) <= kHit && std::fabs(y - py) <= kHit) kind = k;
  }
  return kind;
}

int HitVCFeature(float x, float y) {
  const int s = view.SelectedVCSweep;
  if (s < 1 || s > VCStepCount() || !markers.VCStepValid[s]) return 0;
  int kind = 0;
  for (int k = kDragVCPeak; k <= kDragVCLeakEnd; ++k) {
    if ((k == kDragVCLeakBaseline || k == kDragVCLeakEnd) && s > VCLeakCount()) continue;
    double sx = 0, sy = 0;
    if (!VCFeatureData(k, s, sx, sy)) continue;  // a family not shown
    if (std::fabs(x - ZoomPx(sx)) <= kHit && std::fabs(y - YPx(Panel(kZoomPanel), sy)) <= kHit)
      kind = k;
  }
  return kind;
}

int32_t DraggedCursorSample(double sample, int32_t current) {
  const double s = std::floor(sample + 0.5);
  if (std::isnan(s)) return current;
  return static_cast<int32_t>(std::clamp<double>(s, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

int HitCursor(float x, double first, double second) {
  if (std::fabs(x - ZoomPx(first)) <= kHit) return kDragFirstCursor;
  if (std::fabs(x - ZoomPx(second)) <= kHit) return kDragSecondCursor;
  return 0;
}

namespace {

// I-V and voltage clamp: the right button opens the task's popup; the left
// one, in manual mode and single view, grabs the feature marker under the
// pointer (hit gives its kind, 0 none).
void FeatureDown(PanelHost& host, const MouseInput& m, PanelPopup popup, bool singleView,
                 int (*hit)(float x, float y)) {
  if (m.button == MouseButton::Right) {
    host.ShowPopup(popup, kZoomPanel, m.x, m.y);
    return;
  }
  if (m.button == MouseButton::Left && cfg.ManualMode && singleView) {
    if (const int k = hit(m.x, m.y)) {
      panels.DragKind = static_cast<uint8_t>(k);
      panels.Dragging = 1;
    }
  }
  host.RepaintPanel(kZoomPanel);
}

}  // namespace

void ZoomMouseDownIV(PanelHost& host, const MouseInput& m) {
  FeatureDown(host, m, PanelPopup::ZoomIV, view.SingleSweepView, HitIVFeature);
}

void ZoomMouseDownSpT(PanelHost& host, const MouseInput& m) {
  if (m.button == MouseButton::Right) {
    host.ShowPopup(PanelPopup::ZoomMepsc, kZoomPanel, m.x, m.y);
    return;
  }
  if (m.button == MouseButton::Left && TaskCursorFlag()) {
    if (const int c = TestCursors(m.x)) {
      panels.DragKind = static_cast<uint8_t>(c);
      panels.Dragging = 1;
      Panel(kZoomPanel).CopyOnly = 1;
    }
  }
}

void ZoomMouseDownVC(PanelHost& host, const MouseInput& m) {
  FeatureDown(host, m, PanelPopup::ZoomVC, view.SingleVCSweepView, HitVCFeature);
}

bool MoveZoomMarkerIV(PanelHost& host, int kind, const MouseInput& m) {
  if (kind < kDragIVPeak || kind > kDragIVBaseline) return false;
  MoveIVMarker(host, kind, ZoomSampleAt(m.x), ZoomValueAt(m.y));
  return true;
}

bool MoveZoomMarkerMEPSC(PanelHost& host, int kind, const MouseInput& m) {
  if (kind < 1 || kind > 3) return false;
  MoveMepscMarker(host, kind, ZoomSampleAt(m.x), ZoomValueAt(m.y));
  // The results changed: the whole bitmap is rebuilt, also at the first
  // move after the grab.
  Panel(kZoomPanel).CopyOnly = 0;
  return true;
}

bool MoveZoomMarkerVC(PanelHost& host, int kind, const MouseInput& m) {
  if (kind < kDragVCPeak || kind > kDragVCLeakEnd) return false;
  MoveVCMarker(host, kind, ZoomSampleAt(m.x), ZoomValueAt(m.y));
  return true;
}

bool MoveZoomMarkerMEA(PanelHost& host, int kind, const MouseInput& m) {
  if (kind != kDragMEAThreshold) return false;
  MoveMEAThreshold(host, ZoomValueAt(m.y));
  return true;
}

// The release of the right click that opened the popup goes to the popup,
// so the place "Insert a new event" inserts at stays until its command.
void EndZoomDragMEPSC(PanelHost& host, const MouseInput&) {
  EndMepscDrag(host, panels.DragKind);
  zoomClick.InsertSample = 0;
}

void EndZoomDragMEA(PanelHost& host, const MouseInput&) {
  if (panels.DragKind != kDragMEAThreshold) return;
  // The analysis runs once, with the value the edit shows.
  cfg.CodeChangeGuard = 0;
  host.CommitMEAThreshold();
}

void pbox_zoomMouseDown(PanelHost& host, const MouseInput& m) {
  // The work still running for the recording ends first (its completion
  // shows what it found): a drag then moves the markers of finished work,
  // never arrays the fitting workers read.
  WaitForWorkers();
  // Only drags need a recording: the right button opens the task's popup
  // also while nothing is loaded (its commands then do nothing but the
  // display options).
  if (!rec.DataLoaded && m.button != MouseButton::Right) return;
  // A right press while a drag's button is held opens no popup: the popup
  // would take that button's release, and the marker would go on following
  // the pointer after the button is let go. The drag ends at its release.
  if (m.button == MouseButton::Right && m.otherHeld && panels.Dragging) return;
  if (auto down = ShownPanelTask().zoomMouseDown) down(host, m);
}

void pbox_zoomMouseMove(PanelHost& host, const MouseInput& m) {
  const PanelTask& t = ShownPanelTask();
  // A step chosen by hovering over a plot box stays chosen only until the
  // pointer comes back to the zoom panel.
  if (t.unlockSweepHover) t.unlockSweepHover();
  if (!rec.DataLoaded || !panels.Dragging) return;
  MarkTaskSettingsChanged();
  const int kind = panels.DragKind;
  const bool marker = t.moveZoomMarker && t.moveZoomMarker(host, kind, m);
  if (!marker && kind >= kDragFirstCursor) {
    const int k = panels.DragKind == kDragSecondCursor ? 1 : 0;
    // The cursor follows the pointer, also out of the zoom window and the
    // recording (the release brings it back into the window).
    if (SpikeTimeCursors())
      panels.CursorTime[k] = static_cast<float>(ZoomSampleAt(m.x));
    else
      panels.CursorSample[k] = DraggedCursorSample(ZoomSampleAt(m.x), panels.CursorSample[k]);
    Panel(kZoomPanel).CopyOnly = 1;
  }
  host.RepaintPanel(kZoomPanel);
}

void pbox_zoomMouseUp(PanelHost& host, const MouseInput& m) {
  const PanelTask& t = ShownPanelTask();
  if (t.endFeatureDrag) {
    if (!rec.DataLoaded || !panels.Dragging) return;
    t.endFeatureDrag(host, panels.DragKind);
    panels.Dragging = 0;
    panels.DragKind = kDragNone;
    Panel(kZoomPanel).CopyOnly = 0;
    host.RepaintPanel(kZoomPanel);
    return;
  }
  panels.Dragging = 0;
  Panel(kZoomPanel).CopyOnly = 0;
  if (panels.DragKind >= kDragFirstCursor) {
    if (SpikeTimeCursors()) {
      float* c = panels.CursorTime;
      if (c[1] < c[0]) std::swap(c[0], c[1]);
      // Both inside the window: a cursor dropped past the far edge would
      // otherwise leave the pair reversed.
      c[0] = std::min(std::max(c[0], view.ZoomFirstTime), view.ZoomLastTime);
      c[1] = std::min(std::max(c[1], c[0]), view.ZoomLastTime);
    } else {
      int32_t* c = panels.CursorSample;
      if (c[1] < c[0]) std::swap(c[0], c[1]);
      c[0] = std::min(std::max(c[0], view.ZoomFirstSample), view.ZoomLastSample);
      c[1] = std::min(std::max(c[1], c[0]), view.ZoomLastSample);
    }
  }
  if (t.endZoomDrag) t.endZoomDrag(host, m);
  panels.DragKind = kDragNone;
  host.RepaintPanel(kZoomPanel);
  host.RepaintPanel(kSpikePanel);
}

}  // namespace ovn
