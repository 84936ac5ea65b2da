// The change handlers of the settings tab: the numeric edits (typed changes
// and the main window's mouse wheel), the check boxes and the combo boxes of
// the five settings pages and of the cell-type and control panels. Each
// handler stores the setting, sets the task's settings-changed flag where
// the setting belongs to the recording's analysis settings file, and re-runs
// the part of the analysis that depends on it (only while a recording is
// loaded) or repaints the plot boxes that show it.
//
// Every handler first obeys cfg.CodeChangeGuard: when code raised it before
// setting a control, the handler lowers it and returns (the combos that hold
// a setting first put their selection back to the setting's value).
// GUI thread only; the runners are called directly and return when done.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_view.h"
#include "shell/shell_view.h"

namespace ovn {

// A check box of the settings tab and the setting it holds.
struct SettingsSwitch {
  const char* name;     // "cb_mipsc"
  int page;             // settings page (task 1..5)
  const char* caption;  // "Outward minis"
  uint8_t* (*setting)();
};
std::span<const SettingsSwitch> SettingsSwitches();

// A combo box of a settings page with its items.
struct SettingsCombo {
  const char* name;
  int page;
  const char* label;
  std::vector<const char*> items;
};
std::span<const SettingsCombo> SettingsCombos();
// The item a settings combo shows for the current setting (-1 for a combo
// that holds no setting of its own).
int SettingsComboIndex(std::string_view combo);

// ---- edits ----------------------------------------------------------------
// Every edit of a setting that more than one page shows shows the value in
// force (the kernel width, resolution and intraburst interval of the SpTrain
// and MEA pages): called after a task switch and at the end of every runner,
// whose analyses may bring a value into range.
void ShowSharedSettingEdits(ShellView& v);
// The spike-train, multi-unit and MEA runners first bring the settings their
// chains read into what the edits can show (ClampSpTSettings); every edit of
// a setting that this changed then shows the value in force.
void BringSpikeTrainSettingsIntoRange(ShellView& v);
// The change event of a settings edit (Enter, or leaving it): commits the
// text with the edit's typed limits and does its follow-up. A refused text
// puts the value back in the edit; nothing else answers it.
void SettingsEditChanged(ShellView& v, SettingsView& sv, std::string_view edit);
// FormMouseWheel: one notch (delta > 0 up) on the settings edit that has the
// keyboard focus (empty: none), with its wheel limits, and the follow-up,
// which runs after every notch, also a refused one.
void FormMouseWheel(ShellView& v, SettingsView& sv, std::string_view focusedEdit, int delta);

// ---- switches ---------------------------------------------------------------
// The change of check box `box` to `on`.
void SettingsCheckChanged(ShellView& v, SettingsView& sv, std::string_view box, bool on);
// The change of combo `combo` to item `index` (0-based): the settings combos,
// the MEA well and electrode combos, the cell-type combos, the output kind
// and the file-type combo.
void SettingsComboChanged(ShellView& v, SettingsView& sv, std::string_view combo, int index);

}  // namespace ovn
