// The main window's calls into the settings files. The settings module (the
// settings file "Ovantrellium.ini" and the per-recording analysis settings
// files) is not wired in yet: these functions are the one place where it
// plugs in. Until then LoadGlobalSettings reads nothing, SaveGlobalSettings
// only makes sure the settings file exists (an existing file is left as it
// is), and the analysis settings calls do nothing. GUI thread only.
#pragma once

#include <filesystem>

namespace ovn {

// Start-up: reads the settings file (options, saved task, window bounds,
// recent files, filters, plot codes, cell-type lists, task settings).
void LoadGlobalSettings(const std::filesystem::path& settingsFile);
// Close: writes the settings file. False when it cannot be written.
bool SaveGlobalSettings(const std::filesystem::path& settingsFile);
// The loaded recording's analysis settings file of `task` (1..5).
void SaveTaskAnalysisSettings(int task);
void LoadTaskAnalysisSettings(int task);

}  // namespace ovn
