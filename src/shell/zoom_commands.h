// The correction buttons under the result controls ("Del", "List",
// "Auto"/"Corr", "Reset") and the commands of the zoom-panel popups
// (popup_zoommepsc, which the full panel of the I-V and voltage-clamp tasks
// also opens, popup_mepsccorr, popup_zoomiv, popup_zoomvc), without the
// toolkit. The window turns a click into one of these calls and afterwards
// shows `zoomMenus` as check marks, enabled items and the button's look.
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

// What the popups and buttons show; the commands keep it up to date.
struct ZoomMenuState {
  uint8_t CursorsChecked = 0;       // m_mepsccursors
  uint8_t IgnoreEnabled = 0;        // m_mepscignore
  uint8_t RoiEnabled = 0;           // m_mepscroi
  uint8_t ClearIgnoredEnabled = 0;  // m_mepscclearignored
  uint8_t ClearRoiEnabled = 0;      // m_mepscclearroi
  uint8_t DelRowEnabled = 0;        // but_delrow
  uint8_t ResetEnabled = 0;         // but_correset
  // but_autocorr and the event-step buttons of the mEPSC task.
  std::string AutoCaption = "Auto";
  std::string AutoHint = "Automatic analysis mode";
  Argb AutoColour = 0xFF000000;
  uint8_t EventButtonsVisible = 0;
  // Black text of the task's settings title after a reset.
  uint8_t SettingsTitleBlack = 0;
};
extern ZoomMenuState zoomMenus;

// The "Show cursors" flag of the current task (I-V and voltage clamp: the
// full panel's cursors; else the zoom panel's).
uint8_t& TaskCursorFlag();

// m_mepsccursorsClick and m_ivtraceexportClick: one popup command.
void ZoomMenuCommand(ShellView& v, ZoomCommand c);
// An item of "Define range of interest" (tags 101 and up).
void RoiItemClick(ShellView& v, int tag);
// but_delrowClick.
void CorrButtonClick(ShellView& v, CorrButton b);

}  // namespace ovn
