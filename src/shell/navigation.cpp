#include "shell/navigation.h"

#include <algorithm>
#include <system_error>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "readers/open/open_recording.h"
#include "results/batch_list.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace fs = std::filesystem;

NavState nav;

namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Greedy wildcard match with one backtrack point per '*': linear in practice,
// never exponential.
bool Match(const std::string& s, const std::string& m) {
  size_t i = 0, j = 0, star = std::string::npos, mark = 0;
  while (i < s.size()) {
    if (j < m.size() && m[j] == '*') {
      star = j++;
      mark = i;
    } else if (j < m.size() && (m[j] == '?' || Lower(m[j]) == Lower(s[i]))) {
      ++i;
      ++j;
    } else if (star != std::string::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < m.size() && m[j] == '*') ++j;
  return j == m.size();
}

// Clears BatchRunning and BatchStopRequest and enables the tabs however the
// batch loop ends.
class BatchScope {
 public:
  explicit BatchScope(ShellView& v) : v_(v) {
    cfg.BatchRunning = 1;
    v_.EnableTaskTabs(false);
  }
  ~BatchScope() {
    cfg.BatchRunning = 0;
    cfg.BatchStopRequest = 0;
    v_.EnableTaskTabs(true);
  }
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

 private:
  ShellView& v_;
};

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  return !mask.empty() && Match(name, mask);
}

bool ListFolderFiles(const std::string& folder, const std::string& mask) {
  nav.FolderFileList.clear();
  nav.ListFolder = folder;
  // No folder yet (no recording was opened): nothing is listed, the working
  // folder is never read. Otherwise every entry whose name matches, whatever
  // its kind.
  if (folder.empty()) return false;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it{fs::path(folder), ec};
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (MatchesMask(name, mask)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  if (names.size() > static_cast<size_t>(kMaxFolderFiles)) names.resize(kMaxFolderFiles);
  nav.FolderFileList = std::move(names);
  return nav.FolderFileList.size() > 1;
}

FolderStep NextFolderFile(const std::vector<std::string>& list, const std::string& current,
                          bool forward) {
  const int count = static_cast<int>(std::min<size_t>(list.size(), kMaxFolderFiles));
  if (count == 0) return {};
  int n = count;
  for (int k = 1; k <= count - 1; ++k)
    if (list[k - 1] == current) {
      n = k;
      break;
    }
  if (forward) return n == count ? FolderStep{1, true} : FolderStep{n + 1, false};
  return n == 1 ? FolderStep{count, true} : FolderStep{n - 1, false};
}

bool StepFolderFile(ShellView& v, bool forward) {
  if (cfg.BatchRunning || nav.FolderFileList.empty() || workers.RunningWorkers > 0) return false;
  const FolderStep step = NextFolderFile(nav.FolderFileList, open_state.DataFileName, forward);
  if (step.wrapped) v.Beep();
  // The list is kept: the open must not change it under the step.
  const std::string name = nav.FolderFileList[step.position - 1];
  OpenDataFile(v, fs::path(nav.ListFolder + name), false);
  return true;
}

ChosenFilter FilterOfChosenFile(int task, const std::string& path) {
  ChosenFilter c;
  c.match = MatchFilter(task, path);
  c.mask = FilterPattern(task, c.match > 0 ? c.match : SelectedFilter(task));
  return c;
}

FolderListing ListChosenFolder(int task, const std::string& path, const ChosenFilter& chosen,
                               bool opened) {
  FolderListing l;
  const std::string name = fs::path(path).filename().string();
  std::string mask = chosen.mask;
  if (opened && !MatchesMask(name, mask)) {
    l.select =
        FindFilter(task, [&](const std::string& pattern) { return MatchesMask(name, pattern); });
    mask = l.select > 0 ? FilterPattern(task, l.select) : "*";
  }
  l.steps = ListFolderFiles(shell.DataFileFolder, mask);
  return l;
}

bool OpenRecentFile(ShellView& v, int k) {
  if (cfg.BatchRunning) return false;
  const int task = RecentTask(k);
  if (task == 0) return false;
  const std::string path = RecentPath(k);
  v.SelectTaskPage(task);
  StoreTaskInView(TaskFromNumber(task));
  OpenDataFile(v, fs::path(path), true);
  return true;
}

int RunBatch(ShellView& v) {
  if (cfg.BatchRunning) return 0;  // one run at a time
  cfg.BatchStopRequest = 0;
  std::vector<BatchEntry> entries;
  const BatchListRead read =
      ReadBatchList(fs::path(shell.SettingsFolder) / kBatchListName, 0, entries);
  if (read == BatchListRead::Missing) {
    v.ShowWarning(std::string(kBatchListName) + " not found.");
    return 0;
  }
  if (read == BatchListRead::NotAList) return 0;
  const int task = UnitInView().Number();
  int opened = 0;
  BatchScope scope(v);
  for (const BatchEntry& e : entries) {
    if (cfg.BatchStopRequest) break;
    std::error_code ec;
    if (e.task != task || !fs::exists(fs::path(e.path), ec)) continue;
    OpenDataFile(v, fs::path(e.path), false);
    ++opened;
    // The open may leave work on workers (the fits of the minis, the spectra
    // of a well): the rows describe the recording once that work has ended,
    // as a Send by hand does.
    WaitForWorkers();
    v.Send();
    v.ProcessPendingEvents();
  }
  return opened;
}

}  // namespace ovn
