/*
 * Holds one constant PlotTask entry per task (none, I-V, mEPSC, spike train, voltage clamp, MEA)
 * that ties together its plot codes, painter, status text, menus and mouse hooks. The multi-unit
 * entry is made at compile time from the spike-train entry by MultiUnitView. PlotTaskOf turns a
 * task number into a Task and picks its entry from a table. ShownPlotTask asks PlotTaskOf with the
 * current task and multi-unit mode in cfg. Entries are read-only.
 */
#include "plots/plot_tasks.h"

#include "analysis/iv/iv_store.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/view_state.h"
#include "plots/animation.h"
#include "plots/iv_plots.h"
#include "plots/mepsc_plots.h"
#include "plots/mua_plots.h"
#include "plots/plot_mouse.h"
#include "plots/spt_plots.h"
#include "plots/status_line.h"
#include "plots/vc_plots.h"

namespace ovn {

namespace {

// The I-V, mEPSC and voltage-clamp painters take no view, so these wrappers fit the paintBox
// signature by dropping it.
void PaintIVBox(Canvas& canvas, SizeF control, int box, PlotBoxView*) {
  DrawIVPlot(canvas, control, box);
}

void PaintMepscBox(Canvas& canvas, SizeF control, int box, PlotBoxView*) {
  DrawMEPSCPlot(canvas, control, box);
}

void PaintVCBox(Canvas& canvas, SizeF control, int box, PlotBoxView*) {
  DrawVCPlot(canvas, control, box);
}

// Boxes 1 and 2 of the multi-unit view show the plate, 3 and 4 the single
// train.
void PaintMultiUnitBox(Canvas& canvas, SizeF control, int box, PlotBoxView* v) {
  // With a null view the zoom rectangle counts as off.
  if (box <= 2)
    DrawMUAPlot(canvas, control, box, v && v->SpTZoomRectOn());
  else
    DrawSpTPlot(canvas, control, box, v);
}

// Manual mode in the single-step view: Ctrl+click removes the step's value
// of the box's plot; any other click locks or frees the hover selection.
void IVPressInBox(PlotBoxView& v, int box, uint8_t shift) {
  // Outside the single-step view in manual mode a press does nothing.
  if (!view.SingleSweepView || !cfg.ManualMode) return;
  // The shift state must be exactly Ctrl plus the left button; Ctrl with Shift or Alt toggles the
  // lock instead.
  if (shift == (kCtrlKey | kLeftButton)) {
    DeleteIVStepValue(v, box);
    // The deletion refits, so the box is repainted and its status line redone at once.
    v.RepaintPlotBox(box);
    UpdatePboxStatus(v, box);
  } else {
    cfg.SweepHoverLocked = !cfg.SweepHoverLocked;
  }
}

// Voltage clamp has no deletion: any press only toggles the hover lock, whatever the box or shift
// state.
void VCPressInBox(PlotBoxView&, int, uint8_t) {
  if (view.SingleVCSweepView && cfg.ManualMode) view.VCSweepHoverLocked = !view.VCSweepHoverLocked;
}

// Treats the mEPSC histogram codes as one unbroken run from the interval histogram to the area
// histogram.
bool MepscHistogram(int code) {
  return code >= kPlotMepscIntervalHist && code <= kPlotMepscAreaHist;
}

bool SpectralItem(int code) {
  return code == kPlotISIHist || code == kPlotSDFSpectrum || code == kPlotSDFSpectrogram;
}

// All defaults: no codes (lastCode < firstCode), no painter, status text, menus or hooks.
constexpr PlotTask kNoTask{};

constexpr PlotTask kIVTask{
    .task = Task::IV,
    .firstCode = 1,
    .lastCode = 28,
    .startCodes = {1, 2, 3, 5},
    .paintBox = PaintIVBox,
    .statusText = IVStatusText,
    .plotMenu = PlotMenu::IV,
    .spikePanelMenu = PlotMenu::IVSpike,
    .zoomPanelMenu = PlotMenu::ZoomIV,
    .fullPanelStepMenu = [] { return iv.IVIrregularSteps != 0; },
    .pressInBox = IVPressInBox,
    .hoverInBox = HoverSelectIVStep,
};

constexpr PlotTask kMepscTask{
    .task = Task::MEPSC,
    .firstCode = 101,
    .lastCode = 112,
    .startCodes = {101, 102, 105, 108},
    .paintBox = PaintMepscBox,
    .statusText = MepscStatusText,
    .plotMenu = PlotMenu::Mepsc,
    .spikePanelMenu = PlotMenu::MepscSpike,
    .zoomPanelMenu = PlotMenu::ZoomMepsc,
    .manualZoomClicksCorrect = true,
    .ignoresMoves = MepscHistogram,
    .followSampleWindow = FollowSampleWindowEvents,
};

constexpr PlotTask kSpTTask{
    .task = Task::SpT,
    .firstCode = kPlotISI,
    .lastCode = kPlotJointSymbolHist,
    .startCodes = {kPlotISI, kPlotISIHist, kPlotSDF, kPlotBurstCycle},
    .paintBox = DrawSpTPlot,
    .statusText = SpTStatusText,
    .plotMenu = PlotMenu::SpT,
    .zoomPanelMenu = PlotMenu::ZoomMepsc,
    .ignoresMoves = SpectralItem,
    .doubleClickSwitchesPlateView = true,
    .spikeTimeRoisInSeconds = true,
};

// The multi-unit view of a plate: boxes 1 and 2 show the grid, which takes
// every mouse move and picks electrodes.
constexpr PlotTask MultiUnitView(PlotTask t) {
  t.paintBox = PaintMultiUnitBox;
  t.ignoresMoves = nullptr;
  t.releasePicksElectrode = true;
  return t;
}

// Every field not replaced by MultiUnitView stays that of kSpTTask, including the double-click
// switch and the ranges of interest in seconds.
constexpr PlotTask kMultiUnitTask = MultiUnitView(kSpTTask);

constexpr PlotTask kVCTask{
    .task = Task::VC,
    .firstCode = 301,
    .lastCode = 306,
    .startCodes = {304, 302, 303, 301},
    .paintBox = PaintVCBox,
    .statusText = VCStatusText,
    .plotMenu = PlotMenu::VC,
    .zoomPanelMenu = PlotMenu::ZoomVC,
    .fullPanelStepMenu = [] { return vc.VCSameStepLevel != 0; },
    .pressInBox = VCPressInBox,
    .hoverInBox = HoverSelectVCStep,
};

constexpr PlotTask kMEATask{
    .task = Task::MEA,
    .firstCode = kPlotISI,
    .lastCode = kPlotJointSymbolHist,
    .startCodes = {kPlotISI, kPlotSDF, kPlotISIHist, kPlotISI},
    .paintBox = DrawSpTPlot,
    .statusText = SpTStatusText,
    .plotMenu = PlotMenu::SpT,
    .ignoresMoves = SpectralItem,
    .followSampleWindow = FollowSampleWindowSpikes,
};

}  // namespace

const PlotTask& PlotTaskOf(int task, bool multiUnit) {
  // TaskNumber gives the index into this table, so its order must follow the Task numbering, with
  // the no-task entry at 0.
  static constexpr const PlotTask* kTasks[] = {&kNoTask,  &kIVTask, &kMepscTask,
                                               &kSpTTask, &kVCTask, &kMEATask};
  const Task t = TaskFromNumber(task);
  // The multi-unit flag changes only the spike-train task; every other task ignores it.
  if (t == Task::SpT && multiUnit) return kMultiUnitTask;
  return *kTasks[TaskNumber(t)];
}

const PlotTask& ShownPlotTask() {
  return PlotTaskOf(cfg.CurrentTask, cfg.MultiUnitMode != 0);
}

}  // namespace ovn
