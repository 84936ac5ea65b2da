// What each task looks like in the main window (layout mode, colour, panel
// titles, the spike panel's popup), its file-name filters, and the recent-file
// list. Pure functions of the settings and the shared tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/filter_dialog.h"

namespace ovn {

enum class SpikePopup : uint8_t { Unchanged, IV, Mepsc, None };

struct TaskLook {
  int layoutMode = 0;
  uint32_t colour = 0;  // ARGB, the task's entry of the shared task colours
  const char* fullTitle = "";
  const char* zoomTitle = "";
  const char* spikeTitle = "";
  SpikePopup spikePopup = SpikePopup::Unchanged;
  const char* tabCaption = "";     // page of the settings tab
  const char* settingsLabel = "";  // object name of the page's title label
};

// Task 1..5, as its unit gives it; an empty look (layout mode 0) for any
// other number.
TaskLook LookOfTask(int task);

// ---- file-name filters -------------------------------------------------------
// The open dialog's filters of a task, built-in then custom, each with its
// own description and pattern. They are passed as pairs, never joined into
// one text: a pattern read from the settings file may hold a "|" and would
// pair every later description with another filter's pattern.
std::vector<FilterEntry> OpenDialogFilters(int task);
// The descriptions of combo_filters (built-in first, then custom).
std::vector<std::string> FilterDescriptions(int task);
// Pattern of filter n (1-based over built-in then custom); empty when out of range.
std::string FilterPattern(int task, int n);
// The number of the filter whose pattern `takes`: the last custom one in
// order; only when no custom one does, the last built-in one. 0 for none.
int FindFilter(int task, const std::function<bool(const std::string& pattern)>& takes);
// The filter a chosen path belongs to: the last custom filter whose pattern
// (one leading and one trailing '*' removed) occurs in the path, ignoring
// case; only when none matches, the last built-in one. 0 when none matches.
// A filter with an empty pattern matches no path.
int MatchFilter(int task, const std::string& path);
// SelFilter of the task brought into 1..number of filters (1 when it has none).
int SelectedFilter(int task);

// ---- recent files ------------------------------------------------------------
// Puts task + "|" + path first in the recent list unless that exact entry is
// listed already (then nothing moves) or the path holds a line break (the
// settings file could not keep it). True when the list changed.
bool AddRecentFile(const std::string& path, int task);
// Caption of recent item k (1..5): "&k " + the file name; empty for an empty slot.
std::string RecentCaption(int k);
// The task (1..5, 0 when the entry names none) and path of recent entry k.
int RecentTask(int k);
std::string RecentPath(int k);

}  // namespace ovn
