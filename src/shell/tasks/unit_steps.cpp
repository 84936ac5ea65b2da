#include "shell/tasks/unit_steps.h"

#include <cmath>
#include <utility>

#include "analysis/common/diagnosis_lines.h"
#include "drawing/notes.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"
#include "shell/sequences.h"
#include "shell/settings_tab.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"

namespace ovn {

void NoteLoadedFile(const std::filesystem::path& path, bool fromRecent, int task, ShellView& v) {
  shell.DataFileFolder = path.parent_path().string();
  if (!shell.DataFileFolder.empty() && shell.DataFileFolder.back() != '/')
    shell.DataFileFolder += '/';
  shell.DataFilePath = path.string();
  // Tables, lists and exports go beside the recording, however it was
  // opened; so does the workbook a session's first Send creates (it stays
  // in that folder for the session).
  SetResultsFolder(path.parent_path());
  if (!fromRecent && AddRecentFile(path.string(), task)) v.UpdateRecentMenu();
}

void ClearSectionsAndRanges() {
  view.IgnoredCount = 0;
  view.RoiCount = 0;
}

void RefuseToShow(const std::string& why) {
  shell.OpenRefusal = why;
}

std::string TooShortText(double seconds, int needed) {
  std::string d = FormatFixed(std::isfinite(seconds) ? seconds : 0.0, 0, 3);
  while (d.find('.') != std::string::npos && (d.back() == '0' || d.back() == '.')) d.pop_back();
  return "the recording lasts " + d + " s; at least " + std::to_string(needed) + " s is needed";
}

namespace {

ShellView* completionView = nullptr;

}  // namespace

void MarkAllPanelsForAutoscale() {
  for (int p = 1; p <= kPanelCount; ++p) Panel(p).Autoscale = 1;
}

void ResetWindowsToWholeRecording() {
  view.FullFirstSample = 0;
  view.FullLastSample = rec.TraceLength - 1;
  view.ZoomFirstSample = view.FullFirstSample;
  view.ZoomLastSample = view.FullLastSample;
}

void ResetFullZoom() {
  shell.FullZoomLevel = 0;
  shell.ScrollViewport = 100;
  panels.FullZoomLevel = 0;  // the full panel's scroll bar follows at its next paint
  panels.Viewport = 100;
  panels.ScrollValue = 0;
}

void DropZoomRect(ShellView& v) {
  ClearZoomRectFlags();
  v.HideZoomRect();
}

void FinishRunner(ShellView& v, const std::string& diagnosis) {
  ShowSharedSettingEdits(v);  // the spike-train chains bring them into range
  ShowDisplayTime(v);
  v.ProcessPendingEvents();
  v.SetEvaluationText(EvaluationText(diagnosis));
}

void NoteStoreFull(ShellView& v, const std::string& text, const std::string& part) {
  if (text.empty()) return;
  std::string noted = part + '\n' + text;
  if (noted == shell.StoreFullNoted) return;
  shell.StoreFullNoted = std::move(noted);
  // The box names its recording; after an open it comes over the window
  // that shows that recording.
  ShowBoxAboutRecording(v, false, open_state.DataFileName + "\r" + text);
}

void SetCompletionView(ShellView& v) {
  completionView = &v;
}

ShellView* CompletionView() {
  return completionView;
}

}  // namespace ovn
