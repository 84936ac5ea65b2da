// The main window's calls into the settings files: the settings file
// "Ovantrellium.ini" in the program data folder and the per-recording
// analysis settings files of the task folders beside it. A damaged analysis
// settings file is reported in a message box. GUI thread only.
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
// Reads it; true when the file was applied (its values are in force).
bool LoadTaskAnalysisSettings(int task);

}  // namespace ovn
