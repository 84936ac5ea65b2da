#include "shell/tasks.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "foundation/settings.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "shell/shell_state.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace {

bool TaskInRange(int task) {
  return task >= 1 && task <= kTaskCount;
}

int BuiltinCount(int task) {
  return std::min(std::max(cfg.BuiltinFilterCount[task], 0), kBuiltinFilters);
}
int CustomCount(int task) {
  return std::min(std::max(cfg.CustomFilterCount[task], 0), kCustomFilters);
}

// The pattern as a text to look for: one leading and one trailing '*' removed.
std::string PatternCore(std::string p) {
  if (!p.empty() && p.front() == '*') p.erase(0, 1);
  if (!p.empty() && p.back() == '*') p.pop_back();
  return UpperCase(p);
}

}  // namespace

TaskLook LookOfTask(int task) {
  return UnitOf(TaskFromNumber(task)).Look();
}

std::vector<FilterEntry> OpenDialogFilters(int task) {
  std::vector<FilterEntry> filters;
  if (!TaskInRange(task)) return filters;
  for (int k = 0; k < BuiltinCount(task); ++k)
    filters.push_back({cfg.BuiltinFilterDesc[task][k], cfg.BuiltinFilterPattern[task][k]});
  for (int k = 0; k < CustomCount(task); ++k)
    filters.push_back({cfg.CustomFilterDesc[task][k], cfg.CustomFilterPattern[task][k]});
  return filters;
}

std::vector<std::string> FilterDescriptions(int task) {
  std::vector<std::string> items;
  if (!TaskInRange(task)) return items;
  for (int k = 0; k < BuiltinCount(task); ++k) items.push_back(cfg.BuiltinFilterDesc[task][k]);
  for (int k = 0; k < CustomCount(task); ++k) items.push_back(cfg.CustomFilterDesc[task][k]);
  return items;
}

std::string FilterPattern(int task, int n) {
  if (!TaskInRange(task) || n < 1) return {};
  const int b = BuiltinCount(task);
  if (n <= b) return cfg.BuiltinFilterPattern[task][n - 1];
  if (n - b <= CustomCount(task)) return cfg.CustomFilterPattern[task][n - b - 1];
  return {};
}

int FindFilter(int task, const std::function<bool(const std::string& pattern)>& takes) {
  if (!TaskInRange(task)) return 0;
  const int b = BuiltinCount(task);
  int match = 0;
  for (int k = 0; k < CustomCount(task); ++k)
    if (takes(cfg.CustomFilterPattern[task][k])) match = b + k + 1;
  if (match) return match;
  for (int k = 0; k < b; ++k)
    if (takes(cfg.BuiltinFilterPattern[task][k])) match = k + 1;
  return match;
}

int MatchFilter(int task, const std::string& path) {
  const std::string upper = UpperCase(path);
  // A filter without a pattern (a settings file edited by hand) lists no
  // file: it is no chosen file's filter, or the folder would be listed
  // empty and the steps left dead.
  return FindFilter(task, [&](const std::string& pattern) {
    return !pattern.empty() && upper.find(PatternCore(pattern)) != std::string::npos;
  });
}

int SelectedFilter(int task) {
  if (!TaskInRange(task)) return 1;
  const int n = BuiltinCount(task) + CustomCount(task);
  const int s = cfg.SelFilter[task];
  return s < 1 || s > n ? 1 : s;
}

bool AddRecentFile(const std::string& path, int task) {
  // The settings file keeps one entry per line: a path with a line break
  // could not be kept and could write other settings into the file.
  if (path.find_first_of("\r\n") != std::string::npos) return false;
  const std::string entry = std::to_string(task) + "|" + path;
  for (int k = 1; k <= kRecentFiles; ++k)
    if (cfg.RecentFiles[k] == entry) return false;
  for (int k = kRecentFiles; k >= 2; --k) cfg.RecentFiles[k] = cfg.RecentFiles[k - 1];
  cfg.RecentFiles[1] = entry;
  return true;
}

std::string RecentCaption(int k) {
  if (k < 1 || k > kRecentFiles || cfg.RecentFiles[k].empty()) return {};
  std::string caption = "&";
  caption += std::to_string(k);
  caption += ' ';
  caption += std::filesystem::path(RecentPath(k)).filename().string();
  return caption;
}

int RecentTask(int k) {
  if (k < 1 || k > kRecentFiles || cfg.RecentFiles[k].empty()) return 0;
  const char c = cfg.RecentFiles[k][0];
  return c >= '1' && c <= '5' ? c - '0' : 0;
}

std::string RecentPath(int k) {
  if (k < 1 || k > kRecentFiles || cfg.RecentFiles[k].size() < 2) return {};
  return cfg.RecentFiles[k].substr(2);
}

}  // namespace ovn
