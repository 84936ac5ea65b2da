// What the three trace panels do differently in each task: the items and y
// ranges the full-panel navigation finds, the painters, where the cursors
// are and how the zoom panel's mouse drags them and the markers. One entry
// per task; the multi-unit view of the spike-train task is an entry of its
// own. ShownPanelTask() gives the entry of the task shown, so the handlers
// and painters ask it instead of testing the task. A task number outside
// 1..5 gives the entry of no task, which finds, paints and drags nothing.
// GUI thread only.
#pragma once

#include <cstdint>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/task.h"
#include "panels/panel_state.h"

namespace ovn {

// Where a window (or a cursor) holds seconds instead of samples.
enum class InSeconds : uint8_t { Never, WithoutTrace, Always };

// Which panel shows the task's two cursors.
enum class CursorPanel : uint8_t { None, Full, Zoom };

using PanelPainter = void (*)(Bitmap& bitmap, Canvas& box, int width, int height);
using ScenePainter = void (*)(Canvas& c, SizeF size);

struct PanelTask {
  // The task the entry belongs to (its analysis settings flag is the task's).
  Task task = Task::None;

  // ---- the full panel and its navigation (full_nav.h) ----
  // The full and zoom windows are spike times rather than samples.
  InSeconds windows = InSeconds::Never;
  // The finders and y ranges of a new full window (whole: "Full" pressed).
  void (*followFullWindow)(bool whole) = nullptr;
  // The finders of a new zoom window.
  void (*findZoomItems)() = nullptr;
  // A click without a drag: the zoom window back to the full window.
  void (*resetZoomWindow)() = nullptr;
  // The task's zoom-rectangle flag; null: the full panel takes no rectangle.
  uint8_t PanelsState::*zoomRectOn = nullptr;
  // After a new full window: the zoom statistics, the spike panel (else
  // only after "+") and the plot boxes follow.
  bool zoomStatisticsFollowFull = true;
  bool spikePanelFollowsWindows = true;
  bool plotBoxesFollowFull = true;
  // A zoom window stepped or dragged in samples also moves its times.
  bool zoomTimesFollowSamples = true;
  // The zoom y range a Ctrl-scroll step recomputes (null: none).
  void (*stepZoomYRange)() = nullptr;
  // "<" and ">" step from event to event in manual mode.
  bool eventSteps = false;

  // ---- painters (full_panel.h, zoom_*.h, spike_panel.h) ----
  // Sets the range of the full panel and draws its scene (null: the sample
  // range of the full window, nothing drawn).
  ScenePainter paintFullScene = nullptr;
  // Live overlays drawn on the full panel's paint box after the copy.
  void (*paintFullOverlays)(Canvas& box) = nullptr;
  // pbox_zoomPaint of the task.
  PanelPainter paintZoomPanel = nullptr;
  // The display of the spike panel inside the frame of PaintSpikePanel
  // (null: the task paints none there; I-V and spike trains paint their own
  // spike panels, spike_iv.h and spike_spt.h).
  ScenePainter paintSpikeScene = nullptr;

  // ---- cursors ----
  CursorPanel cursorPanel = CursorPanel::None;
  // "Show cursors" of the task.
  uint8_t Settings::*showCursors = nullptr;
  // The cursors hold seconds (CursorTime) instead of samples.
  InSeconds cursors = InSeconds::Never;
  // A right click in the full panel opens the sections popup (full-panel
  // cursors only; null: never).
  bool (*fullPanelPopup)() = nullptr;
  // A cursor dragged in the full panel stays inside the zoom window (else
  // the full window), and its release needs a press in the full panel.
  bool fullCursorsInZoomWindow = false;
  bool fullReleaseNeedsPress = false;

  // ---- the zoom panel's mouse (zoom_mouse.h) ----
  void (*zoomMouseDown)(PanelHost& host, const MouseInput& m) = nullptr;
  // One move of a marker drag of `kind`; false: no marker of the task.
  bool (*moveZoomMarker)(PanelHost& host, int kind, const MouseInput& m) = nullptr;
  // Release of a feature-marker drag (the zoom panel has no cursors then).
  void (*endFeatureDrag)(PanelHost& host, int kind) = nullptr;
  // What the release of a drag re-runs after the cursors are ordered.
  void (*endZoomDrag)(PanelHost& host, const MouseInput& m) = nullptr;
  // A move over the zoom panel releases a step chosen by hovering a plot box.
  void (*unlockSweepHover)() = nullptr;

  bool spikeTimesOnly() const { return Holds(windows); }
  bool cursorsInSeconds() const { return Holds(cursors); }

 private:
  static bool Holds(InSeconds s);
};

// The entry of the task shown (and of its multi-unit view).
const PanelTask& ShownPanelTask();

// Marks the analysis settings of the task shown as changed.
void MarkTaskSettingsChanged();

}  // namespace ovn
