#include "shell/filter_dialog.h"

#include <algorithm>

#include "foundation/settings.h"

namespace ovn {

namespace {

bool TaskInRange(int task) {
  return task >= 1 && task <= kTaskCount;
}

// At most 255 characters, never cutting a UTF-8 sequence in two.
std::string Cut(const std::string& s) {
  size_t chars = 0, i = 0;
  while (i < s.size()) {
    if (chars == kMaxFilterText) return s.substr(0, i);
    ++chars;
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s;
}

// The settings file keeps a filter as "description|pattern" and reads the
// description up to its first "|": a text holding one could not come back
// as it was entered.
bool HoldsBar(const std::string& desc, const std::string& pattern) {
  return desc.find('|') != std::string::npos || pattern.find('|') != std::string::npos;
}

}  // namespace

void FilterDialogModel::Show(int task) {
  task_ = task;
  changed_ = false;
  entries_.clear();
  builtin_ = 0;
  if (TaskInRange(task)) {
    builtin_ = std::clamp(cfg.BuiltinFilterCount[task], 0, kBuiltinFilters);
    for (int k = 0; k < builtin_; ++k)
      entries_.push_back({cfg.BuiltinFilterDesc[task][k], cfg.BuiltinFilterPattern[task][k]});
    const int custom = std::clamp(cfg.CustomFilterCount[task], 0, kCustomFilters);
    for (int k = 0; k < custom; ++k)
      entries_.push_back({cfg.CustomFilterDesc[task][k], cfg.CustomFilterPattern[task][k]});
  }
  selected_ = 1;
  descText_.clear();
  patternText_.clear();
  editable_ = false;
}

std::vector<std::string> FilterDialogModel::Lines() const {
  std::vector<std::string> lines;
  for (const FilterEntry& e : entries_) lines.push_back(e.desc + " | " + e.pattern);
  return lines;
}

void FilterDialogModel::ShowSelected() {
  if (selected_ >= 1 && selected_ <= total()) {
    descText_ = entries_[selected_ - 1].desc;
    patternText_ = entries_[selected_ - 1].pattern;
  } else {
    descText_.clear();
    patternText_.clear();
  }
  editable_ = selected_ > builtin_ && selected_ <= total();
}

void FilterDialogModel::Select(int index) {
  if (index < 0 || index >= total()) return;
  selected_ = index + 1;
  ShowSelected();
}

bool FilterDialogModel::Add(const std::string& desc, const std::string& pattern) {
  if (desc.empty() || pattern.empty() || HoldsBar(desc, pattern) || customCount() >= kCustomFilters)
    return false;
  entries_.push_back({desc, pattern});
  return true;
}

bool FilterDialogModel::Remove() {
  // The button is disabled for built-in entries, and they are refused here too.
  if (selected_ <= builtin_ || selected_ > total()) return false;
  entries_.erase(entries_.begin() + (selected_ - 1));
  changed_ = true;
  if (selected_ > total()) selected_ = total();
  ShowSelected();
  return true;
}

bool FilterDialogModel::Change(const std::string& desc, const std::string& pattern) {
  // An empty pattern lists no file of the folder: the steps after an open
  // through such a filter would stay dead, so it is not taken.
  if (selected_ <= builtin_ || selected_ > total() || pattern.empty() || HoldsBar(desc, pattern))
    return false;
  entries_[selected_ - 1] = {desc, pattern};
  return true;
}

void FilterDialogModel::Ok() {
  if (TaskInRange(task_)) {
    const int custom = customCount();
    cfg.CustomFilterCount[task_] = custom;
    for (int i = 0; i < custom; ++i) {
      cfg.CustomFilterDesc[task_][i] = Cut(entries_[builtin_ + i].desc);
      cfg.CustomFilterPattern[task_][i] = Cut(entries_[builtin_ + i].pattern);
    }
    for (int i = custom; i < kCustomFilters; ++i) {
      cfg.CustomFilterDesc[task_][i].clear();
      cfg.CustomFilterPattern[task_][i].clear();
    }
  }
  changed_ = true;
}

}  // namespace ovn
