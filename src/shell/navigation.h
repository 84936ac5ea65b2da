// The ways to a recording besides the dialogs: the folder list that "Open"
// builds and "<-" / "->" step through, the recent-file items and the batch
// run over the batch list. GUI thread only.
//
// Names are kept as the file system gives them (bytes, not text): a name
// that is not UTF-8 or holds blanks or line ends is listed, compared and
// opened unchanged. Nothing here runs a shell command.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/shell_view.h"

namespace ovn {

inline constexpr int kMaxFolderFiles = 8192;

struct NavState {
  // Names (no folder) of the files of ListFolder that match the filter
  // chosen at the last "Open", sorted by name, at most kMaxFolderFiles.
  std::vector<std::string> FolderFileList;
  std::string ListFolder;  // as ListFolderFiles was given it
};
extern NavState nav;

// The folder (with a trailing '/') of the file the last open was asked for,
// opened or refused (shell.ChosenFilePath); "Open" lists it.
std::string ChosenFileFolder();

// Whether `name` matches the file mask: '*' any run of characters, '?' one
// character, everything else itself ignoring ASCII case. An empty mask
// matches nothing.
bool MatchesMask(const std::string& name, const std::string& mask);

// Fills nav.FolderFileList with the regular files (or links to them) of
// `folder` (the current directory when empty) whose names match `mask`;
// folders are not listed. Returns whether "<-" and "->" are enabled
// (more than one file).
bool ListFolderFiles(const std::string& folder, const std::string& mask);

// The position (1-based) that "->" (forward) or "<-" opens from the file
// named `current`, and whether it wrapped past an end (the beep). A name
// that is not listed counts as the last position, so "->" opens the first
// file and "<-" the one before the last. {0, false} for an empty list.
struct FolderStep {
  int position = 0;
  bool wrapped = false;
};
FolderStep NextFolderFile(const std::vector<std::string>& list, const std::string& current,
                          bool forward);

// "<-" / "->": nothing during a batch run, with an empty list or while
// workers run; else steps from the file chosen last (shell.ChosenFilePath,
// also when its open was refused), beeps when wrapping and opens the file
// of the list's folder. Returns whether an open was tried.
bool StepFolderFile(ShellView& v, bool forward);

// The filter that "Open" selects for the chosen path (0: none matched, the
// task's selected filter stays) and the mask that lists its folder.
struct ChosenFilter {
  int match = 0;
  std::string mask;
};
ChosenFilter FilterOfChosenFile(int task, const std::string& path);

// Recent item k (1..5): nothing during a batch run or for an entry that
// names no task; else switches to its task (SelectTaskPage) and opens it
// without changing the recent list. Returns whether an open was tried.
bool OpenRecentFile(ShellView& v, int k);

// A line of the batch report: `kind` ("Refused, ", "Message, "), the text
// without the full stops and blanks it ends with, ": " and the path
// ("Message, No electrode of well 1 has spikes: no row was sent: /d/p.ovnb").
std::string ReportLine(const std::string& kind, std::string text, const std::string& path);

// "Run batch analysis": opens and sends, in list order, every recording of
// the batch list (SettingsFolder + "Ovantrellium.flst") that belongs to
// the task in view, letting the GUI process its events after each one (Esc
// sets BatchStopRequest, which stops the run before the next recording).
// A missing list shows "Ovantrellium.flst not found." and the path it was
// looked for at; a list with another
// first line is ignored; missing files are skipped. The run never waits for
// a click: a recording that cannot be opened shows no box, its reason goes
// into the report ("Refused, <reason>: <path>") and the run goes on; any
// other message of a recording's open or Send is reported as "Message,
// <text>: <path>" (ReportLine). Meanwhile the caption reads "Batch: k of n - " and the
// caption; at the end the evaluation box says how many recordings of the
// task were sent and lists each line that was not (another task's, a
// missing file, a refused open) with its reason, and the messages; a list
// without a line of the task says so. The run always
// ends with BatchRunning and BatchStopRequest 0 and the task tabs enabled,
// also when an error ends it. Returns the recordings opened.
int RunBatch(ShellView& v);

}  // namespace ovn
