#include "panels/panel_tasks.h"

#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/vc/vc_store.h"
#include "foundation/stores.h"
#include "foundation/task.h"
#include "foundation/view_state.h"
#include "panels/corrections.h"
#include "panels/full_nav.h"
#include "panels/full_panel.h"
#include "panels/spike_panel.h"
#include "panels/zoom_mepsc.h"
#include "panels/zoom_mouse.h"
#include "panels/zoom_panel.h"
#include "panels/zoom_spt.h"
#include "panels/zoom_vc.h"

namespace ovn {

namespace {

// No task: nothing is found, painted or dragged; the zoom panel's mouse
// still moves the cursors of a drag under way, and "Show cursors" is the
// voltage-clamp flag.
constexpr PanelTask kNoTask{
    .showCursors = &Settings::VCCursorsOn,
};

constexpr PanelTask kIV{
    .task = Task::IV,
    .followFullWindow = FollowFullWindowIV,
    .zoomStatisticsFollowFull = false,
    .plotBoxesFollowFull = false,
    .paintFullScene = PaintFullIV,
    .paintFullOverlays = PaintFullOverlaysIV,
    .paintZoomPanel = PaintZoomPanelIV,
    .cursorPanel = CursorPanel::Full,
    .showCursors = &Settings::IVCursorsOn,
    .fullPanelPopup = [] { return true; },
    .zoomMouseDown = ZoomMouseDownIV,
    .moveZoomMarker = MoveZoomMarkerIV,
    .endFeatureDrag = EndIVMarkerDrag,
    .unlockSweepHover = [] { cfg.SweepHoverLocked = 0; },
};

// The zoom window is set by the event steps and the rectangle in samples;
// its y range follows the events of a Ctrl-scroll step.
constexpr PanelTask kMEPSC{
    .task = Task::MEPSC,
    .followFullWindow = FollowFullWindowMEPSC,
    .findZoomItems = FindZoomItemsMEPSC,
    .resetZoomWindow = ResetZoomWindowSamples,
    .zoomRectOn = &PanelsState::MEPSCZoomRectOn,
    .zoomTimesFollowSamples = false,
    .stepZoomYRange = CalcMepscZoomYRange,
    .eventSteps = true,
    .paintFullScene = PaintFullMEPSC,
    .paintZoomPanel = PaintZoomPanelMEPSC,
    .paintSpikeScene = PaintSpikeMEPSC,
    .cursorPanel = CursorPanel::Zoom,
    .showCursors = &Settings::MEPSCCursorsOn,
    .zoomMouseDown = ZoomMouseDownMEPSC,
    .moveZoomMarker = MoveZoomMarkerMEPSC,
    .endZoomDrag = EndZoomDragMEPSC,
};

// A spike train with its trace, or its spike times alone.
constexpr PanelTask kSpikeTrain{
    .task = Task::SpT,
    .windows = InSeconds::WithoutTrace,
    .followFullWindow = FollowFullWindowSpT,
    .findZoomItems = FindZoomItemsSpT,
    .resetZoomWindow = ResetZoomWindowSpT,
    .zoomRectOn = &PanelsState::SpTZoomRectOn,
    .paintFullScene = PaintFullSpT,
    .paintZoomPanel = PaintZoomPanelSpT,
    .cursorPanel = CursorPanel::Zoom,
    .showCursors = &Settings::SpTCursorsOn,
    .cursors = InSeconds::WithoutTrace,
    .zoomMouseDown = ZoomMouseDownSpT,
};

// The multi-unit view of the spike-train task: the spikes of every
// electrode of the current well, always as times; the spike panel shows the
// plate map, which a new window does not change.
constexpr PanelTask MultiUnitView() {
  PanelTask t = kSpikeTrain;
  t.windows = InSeconds::Always;
  t.followFullWindow = FollowFullWindowMUA;
  t.findZoomItems = FindZoomItemsMUA;
  t.spikePanelFollowsWindows = false;
  t.paintFullScene = PaintFullMUA;
  return t;
}
constexpr PanelTask kMultiUnit = MultiUnitView();

// The cursors of the full panel stay inside the zoom window; only a time
// series at one potential has sections.
constexpr PanelTask kVC{
    .task = Task::VC,
    .followFullWindow = FollowFullWindowVC,
    .zoomStatisticsFollowFull = false,
    .paintFullScene = PaintFullVC,
    .paintFullOverlays = PaintFullOverlaysVC,
    .paintZoomPanel = PaintZoomPanelVC,
    .paintSpikeScene = PaintSpikeVC,
    .cursorPanel = CursorPanel::Full,
    .showCursors = &Settings::VCCursorsOn,
    .fullPanelPopup = [] { return vc.VCSameStepLevel != 0; },
    .fullCursorsInZoomWindow = true,
    .fullReleaseNeedsPress = true,
    .zoomMouseDown = ZoomMouseDownVC,
    .moveZoomMarker = MoveZoomMarkerVC,
    .endFeatureDrag = EndVCMarkerDrag,
    .unlockSweepHover = [] { view.VCSweepHoverLocked = 0; },
};

constexpr PanelTask kMEA{
    .task = Task::MEA,
    .followFullWindow = FollowFullWindowMEA,
    .findZoomItems = FindZoomItemsMEA,
    .resetZoomWindow = ResetZoomWindowMEA,
    .zoomRectOn = &PanelsState::MEAZoomRectOn,
    .paintFullScene = PaintFullMEA,
    .paintZoomPanel = PaintZoomPanelMEA,
    .paintSpikeScene = PaintSpikeMEA,
    .cursorPanel = CursorPanel::Zoom,
    .showCursors = &Settings::MEACursorsOn,
    .zoomMouseDown = ZoomMouseDownMEA,
    .moveZoomMarker = MoveZoomMarkerMEA,
    .endZoomDrag = EndZoomDragMEA,
};

// Indexed by the task's number (0: no task).
constexpr const PanelTask* kPanelTasks[] = {&kNoTask, &kIV, &kMEPSC, &kSpikeTrain, &kVC, &kMEA};

}  // namespace

bool PanelTask::Holds(InSeconds s) {
  return s == InSeconds::Always || (s == InSeconds::WithoutTrace && !rec.TraceHasSamples);
}

const PanelTask& ShownPanelTask() {
  const Task task = TaskFromNumber(cfg.CurrentTask);
  if (task == Task::SpT && cfg.MultiUnitMode) return kMultiUnit;
  return *kPanelTasks[TaskNumber(task)];
}

void MarkTaskSettingsChanged() {
  if (uint8_t* changed = SettingsChangedFlag(TaskNumber(ShownPanelTask().task))) *changed = 1;
}

}  // namespace ovn
