// Steps that several tasks' units share: what every successful open notes
// about the file, the sections and ranges a new recording starts without,
// and the frame of the runners (autoscale marks, window resets, which plot
// boxes a stage repaints, the end every runner shares). GUI thread only.
#pragma once

#include <filesystem>
#include <string>

#include "drawing/canvas.h"
#include "plots/plot_box.h"
#include "shell/shell_view.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

// The trace colour outside ignored sections.
inline constexpr Argb kDarkSlateGrey = 0xFF2F4F4F;

// The recording's folder and path, the results folder beside it, and the
// recent-file list (unless it was opened from that list).
void NoteLoadedFile(const std::filesystem::path& path, bool fromRecent, int task, ShellView& v);
// No ignored section and no range of interest.
void ClearSectionsAndRanges();
// A file its reader found sound but that the task cannot show (an mEPSC
// trace too short to prepare, a spike view that cannot be set up): the open
// stops without a message; `why` is kept as the reason of the refusal
// (shell.OpenRefusal).
void RefuseToShow(const std::string& why);
// "the recording lasts 0.772 s; at least 1 s is needed" (milliseconds, the
// trailing zeros left out).
std::string TooShortText(double seconds, int needed);

// ---- runner frame ------------------------------------------------------------
// Every panel and plot box scales to its data at its next paint.
void MarkAllPanelsForAutoscale();
// The full and zoom windows span the whole recording (samples).
void ResetWindowsToWholeRecording();
// The full panel's zoom level and scroll bar back to the whole window.
void ResetFullZoom();
// The zoom rectangle (one at a time, of whichever task) is gone.
void DropZoomRect(ShellView& v);
// Box 1 always, boxes 2..lastBox when visible, each with its status line,
// when `wanted` accepts the box's plot code.
template <class Wanted>
void RepaintBoxesWhere(ShellView& v, int lastBox, Wanted wanted) {
  for (int box = 1; box <= lastBox; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    if (!wanted(CurrentPlotCode(box))) continue;
    v.RepaintPanel(box);
    v.UpdatePboxStatus(box);
  }
}
// The end of every runner: display time, pending events, evaluation text.
void FinishRunner(ShellView& v, const std::string& diagnosis);
// A store that filled before the end of the recording (`text` says where,
// and what the numbers then cover): an information box of the recording's
// file name, a line end and `text` (after an open, at its end:
// ShowBoxAboutRecording), unless the last
// such box since the recording was opened said `text` of the same `part`
// of it (an MEA electrode): a re-run that stops at the same place, or a
// correction, shows none. Nothing for an empty text.
void NoteStoreFull(ShellView& v, const std::string& text, const std::string& part = {});
// The view the completions of the workers repaint: that of the runner that
// started them (the main window lives for the program).
void SetCompletionView(ShellView& v);
ShellView* CompletionView();

}  // namespace ovn
