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

// Whether `name` matches the file mask: '*' any run of characters, '?' one
// character, everything else itself ignoring ASCII case. An empty mask
// matches nothing.
bool MatchesMask(const std::string& name, const std::string& mask);

// Fills nav.FolderFileList with the entries of `folder` whose names match
// `mask`, whatever their kind; an empty `folder` (no recording was opened
// yet) lists nothing. Returns whether "<-" and "->" are enabled
// (more than one name).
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
// workers run; else steps from the loaded recording's name (after a refused
// open there is none: "->" opens the first file with a beep, "<-" the one
// before the last) and opens the file of the list's folder. Returns whether
// an open was tried.
bool StepFolderFile(ShellView& v, bool forward);

// The filter that "Open" selects for the chosen path (0: none matched, the
// task's selected filter stays) and the mask that lists its folder.
struct ChosenFilter {
  int match = 0;
  std::string mask;
};
ChosenFilter FilterOfChosenFile(int task, const std::string& path);

// The last step of "Open", once `path` was opened (`opened`: it loaded):
// lists the folder of the recording in view with `chosen.mask`. After an
// open that loaded, the list holds the opened file: a mask that does not
// take its name (a folder name holding a custom pattern, or a name typed
// outside the dialog's filters) would list the folder without it, and the
// steps would start from another file or not at all. Then the filter whose
// mask takes the name lists the folder instead, found in the order of
// MatchFilter (the last custom one; only without one, the last built-in
// one), and is the filter to select; when no filter takes the name, every
// entry of the folder is listed, as the Open dialog lists them under a
// filter without a pattern. After a refused open the folder of the
// recording before is listed with `chosen.mask`.
struct FolderListing {
  int select = 0;      // the filter combo_filters is to show now (0: it stays)
  bool steps = false;  // whether "<-" and "->" are enabled
};
FolderListing ListChosenFolder(int task, const std::string& path, const ChosenFilter& chosen,
                               bool opened);

// Recent item k (1..5): nothing during a batch run or for an entry that
// names no task; else switches to its task (SelectTaskPage) and opens it
// without changing the recent list. Returns whether an open was tried.
bool OpenRecentFile(ShellView& v, int k);

// "Run batch analysis": opens and sends, in list order, every recording of
// the batch list (SettingsFolder + "Ovantrellium.flst") whose line belongs
// to the task in view and whose file exists, each sent once the workers its
// open started have ended (pumping the dispatcher meanwhile), letting the GUI
// process its events after each one (Esc sets BatchStopRequest, which stops the run
// before the next line). The messages of each open and Send show as they
// do outside a run. A missing list shows "Ovantrellium.flst not found."; a
// list with another first line is ignored; lines of other tasks and missing
// files are skipped silently. The task tabs are disabled meanwhile; the run
// always ends with BatchRunning and BatchStopRequest 0 and the tabs enabled,
// also when an error ends it. Returns the recordings opened.
int RunBatch(ShellView& v);

}  // namespace ovn
