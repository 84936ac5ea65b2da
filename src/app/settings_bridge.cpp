#include "app/settings_bridge.h"

#include <QApplication>

#include "app/prompts.h"
#include "settings/analysis_settings.h"
#include "settings/global_settings.h"
#include "settings/settings_io.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {

// Before the window's settings tab exists: only the message about a damaged
// file reaches the user; the values go into the settings.
class WindowSettingsView : public NoWindowSettingsView {
 public:
  void ShowMessage(const std::string& text) override {
    ShowPlainWarning(QApplication::activeWindow(), text);
  }
};

SettingsView* window_view = nullptr;

SettingsView& View() {
  static WindowSettingsView view;
  return window_view ? *window_view : view;
}

}  // namespace

void SetSettingsWindowView(SettingsView* view) {
  window_view = view;
}

void LoadGlobalSettings(const fs::path& settingsFile) {
  InitSettingsFolders();  // the program data folder with the five task folders
  settings_paths.SettingsFolder = settingsFile.parent_path();
  LoadGlobalSettings(View());
}

bool SaveGlobalSettings(const fs::path& settingsFile) {
  settings_paths.SettingsFolder = settingsFile.parent_path();
  return SaveGlobalSettings(View());
}

void SaveTaskAnalysisSettings(int task) {
  SaveAnalysisSettings(task, View());
}

bool LoadTaskAnalysisSettings(int task) {
  const SettingsFileOutcome o = LoadAnalysisSettings(task, View()).outcome;
  return o == SettingsFileOutcome::HeaderOnly || o == SettingsFileOutcome::Restored;
}

}  // namespace ovn
