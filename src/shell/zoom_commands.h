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
// command; the log refusal shows kCorrLogFullMessage. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/canvas.h"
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
};
ZoomMenuLook CurrentZoomMenuLook();

// The "Show cursors" flag of the current task (I-V and voltage clamp: the
// full panel's cursors; else the zoom panel's).
uint8_t& TaskCursorFlag();

// m_mepsccursorsClick and m_ivtraceexportClick: one popup command.
void ZoomMenuCommand(ShellView& v, ZoomCommand c);
// An item of "Define range of interest" (tags 101 and up).
void RoiItemClick(ShellView& v, int tag);
// but_delrowClick. True when the command ran: after "Del" the window then
// disables the button when no data row is left (DataRowsLeft), after
// "Reset" it disables that button and shows the task's settings title black.
bool CorrButtonClick(ShellView& v, CorrButton b);
// A parameter row below the header of the result sheet is left to delete.
bool DataRowsLeft();

}  // namespace ovn
