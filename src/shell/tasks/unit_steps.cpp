#include "shell/tasks/unit_steps.h"

#include "foundation/view_state.h"
#include "results/results_host.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"

namespace ovn {

void NoteLoadedFile(const std::filesystem::path& path, bool fromRecent, int task, ShellView& v) {
  shell.DataFileFolder = path.parent_path().string();
  if (!shell.DataFileFolder.empty() && shell.DataFileFolder.back() != '/')
    shell.DataFileFolder += '/';
  shell.DataFilePath = path.string();
  // Tables, workbook, lists and exports go beside the recording, however it
  // was opened.
  SetResultsFolder(path.parent_path());
  if (!fromRecent && AddRecentFile(path.string(), task)) v.UpdateRecentMenu();
}

void ClearSectionsAndRanges() {
  view.IgnoredCount = 0;
  view.RoiCount = 0;
}

}  // namespace ovn
