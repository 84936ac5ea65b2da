// The correction buttons under the result controls ("Del", "List",
// "Auto"/"Corr", "Reset") and the commands of the zoom-panel popups
// (popup_zoommepsc, which the full panel of the I-V and voltage-clamp tasks
// also opens, popup_mepsccorr, popup_zoomiv, popup_zoomvc), without the
// toolkit. The window turns a click into one of these calls and afterwards
// shows CurrentZoomMenuLook() as check marks, enabled items and the look of
// the "Auto" button.
//
// Every command except the two autoscale items and "Show leakage traces"
// does nothing without a loaded recording. A full table (64 ignored
// sections, 64 ranges of interest) or a full correction log refuses the
// command; the log refusal shows kCorrLogFullMessage. Every command and
// button first lets the work still running for the recording in view end
// (WaitForWorkers). GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "plots/animation.h"
#include "plots/plot_box.h"
#include "results/results_host.h"
#include "shell/shell_view.h"

namespace ovn {

enum class ZoomCommand : uint8_t {
  // popup_zoommepsc
  ShowCursors,
  IgnoreRange,
  ClearIgnored,
  ClearRoi,
  ExcludeArtefacts,
  ExportTraceEvents,
  AnimateTraceSweep,
  // popup_mepsccorr
  InsertEvent,
  DeleteEvent,
  // popup_zoomiv
  IVSmooth,
  IVExportTraces,
  IVExportSpikeTimes,
  IVAutoscale,
  IVAnimate,
  // popup_zoomvc
  VCShowLeak,
  VCAutoscale,
  VCAnimate,
  VCExportTraces,
};

enum class CorrButton : uint8_t { DelRow, List, AutoCorr, Reset };

// What the popups and buttons show, derived from the state the commands
// change: the window reads it after every command and task switch.
struct ZoomMenuLook {
  bool CursorsChecked = false;       // m_mepsccursors: the task's cursor flag
  bool CursorItemsEnabled = false;   // m_mepscignore, m_mepscroi: need the cursors
  bool ClearIgnoredEnabled = false;  // m_mepscclearignored: sections exist
  bool ClearRoiEnabled = false;      // m_mepscclearroi: ranges exist
  // but_autocorr and the event-step buttons of the mEPSC task.
  std::string AutoCaption;
  std::string AutoHint;
  Argb AutoColour = 0xFF000000;
  bool EventButtonsVisible = false;
  // The commands whose enabled state the window sets after each command:
  // the animation items need the animation program; "Ignore the selected
  // range" follows the cursor items; the others are enabled in every task.
  struct ItemUse {
    const char* name;
    bool enabled;
  };
  std::vector<ItemUse> Items;
};
ZoomMenuLook CurrentZoomMenuLook();

// m_mepsccursorsClick and m_ivtraceexportClick: one popup command.
void ZoomMenuCommand(ShellView& v, ZoomCommand c);
// The animation items of the zoom popups are run by ZoomAnimationCommand,
// which the window gives its frame saver and plot boxes; ZoomMenuCommand
// leaves them alone.
bool IsZoomAnimation(ZoomCommand c);
// "Create animation" (I-V: the steps, at least three), "Animate traces"
// (voltage clamp: the steps, at least two) and "Animate trace sweep" (mEPSC
// and MEA traces of 1,000 samples or more: the sample window; spike trains
// of 50 spikes or more, or the multi-unit view: the time window), all in
// the zoom panel. Nothing happens unless the animation program is ready
// and a recording is loaded, nor in another task.
AnimationRun ZoomAnimationCommand(AnimationHost& host, PlotBoxView& boxes, ZoomCommand c);
// "Animate APs" of the spike panel's popup: the I-V sweeps in the spike
// panel, when the animation program is ready and a recording is loaded.
AnimationRun SpikePanelAnimation(AnimationHost& host);
// The frame folder and program found at start-up and the loaded
// recording's name.
AnimationSetup CurrentAnimationSetup();
// An item of "Define range of interest" (tags 101 and up).
void RoiItemClick(ShellView& v, int tag);
// "Export plot data" of a plot box's menu: the plot data of box
// SelectedPbox beside the recording, named after it and the box
// (".PL<box>"). Nothing without a recording. True when the file was
// written.
bool ExportPlotDataCommand();
// but_delrowClick. True when the command ran ("Del": when it blanked a row
// and saved the workbook; "Del" disables itself when no parameter row is
// left below the sheet's header; "List": when the list reached its file);
// after "Reset" the window disables that button and shows the task's
// settings title black.
bool CorrButtonClick(ShellView& v, CorrButton b);

}  // namespace ovn
