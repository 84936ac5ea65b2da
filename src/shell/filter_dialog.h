// The dialog "Custom filename filters" without its controls: a working copy
// of the current task's filters (built-in first, then custom), the selected
// entry, and what each button does to it. Only OK writes the task's custom
// filters back. GUI thread only.
#pragma once

#include <string>
#include <vector>

namespace ovn {

inline constexpr int kMaxFilterText = 255;

struct FilterEntry {
  std::string desc, pattern;
  bool operator==(const FilterEntry&) const = default;
};

class FilterDialogModel {
 public:
  // FormShow: copies the task's filters, selects entry 1, clears the changed
  // flag; the edits are empty and "Remove" / "Change" disabled.
  void Show(int task);

  // The lines of list_filters: description + " | " + pattern.
  std::vector<std::string> Lines() const;

  // Key up or mouse up on the list at `index` (0-based; -1 = no selected
  // item, nothing happens): selects it and shows it in the edits.
  void Select(int index);

  // "Add new": when both texts are non-empty, neither holds a "|" and fewer
  // than 32 custom filters exist, appends a custom entry; else nothing.
  // Returns whether one was added.
  bool Add(const std::string& desc, const std::string& pattern);
  // "Remove": removes the selected custom entry (built-in ones cannot be
  // removed); the selection moves to the entry that takes its place, or to
  // the last one. Sets the changed flag.
  bool Remove();
  // "Change": the selected custom entry takes the two texts, an empty
  // description too, unless the pattern is empty (it would list no file) or
  // either text holds a "|" (as "Add new"); then nothing changes. Returns
  // whether the entry took them.
  bool Change(const std::string& desc, const std::string& pattern);
  // "OK": writes the custom entries (each text cut to 255 characters) back
  // as the task's custom filters and sets the changed flag.
  void Ok();

  int task() const { return task_; }
  int builtinCount() const { return builtin_; }
  int customCount() const { return static_cast<int>(entries_.size()) - builtin_; }
  int total() const { return static_cast<int>(entries_.size()); }
  int selected() const { return selected_; }  // 1-based
  bool changed() const { return changed_; }
  // "Remove" and "Change" are enabled exactly for a selected custom entry.
  bool editable() const { return editable_; }
  // The texts the edits show.
  const std::string& descText() const { return descText_; }
  const std::string& patternText() const { return patternText_; }
  const std::vector<FilterEntry>& entries() const { return entries_; }

 private:
  void ShowSelected();

  int task_ = 0;
  int builtin_ = 0;
  int selected_ = 1;
  bool changed_ = false;
  bool editable_ = false;
  std::string descText_, patternText_;
  std::vector<FilterEntry> entries_;
};

}  // namespace ovn
