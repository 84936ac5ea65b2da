#include "app/settings_bridge.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "settings/analysis_settings.h"
#include "settings/global_settings.h"
#include "settings/settings_io.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {

// What the settings files show in the window. The settings pages hold no
// controls yet, so only the message about a damaged file reaches the user;
// the values themselves go into the settings and the runners read them there.
class WindowSettingsView : public SettingsView {
 public:
  void ShowMessage(const std::string& text) override {
    QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Ovantrellium"),
                         QString::fromStdString(text));
  }
};

WindowSettingsView& View() {
  static WindowSettingsView view;
  return view;
}

}  // namespace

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
  SaveAnalysisSettings(task);
}

bool LoadTaskAnalysisSettings(int task) {
  const SettingsFileOutcome o = LoadAnalysisSettings(task, View()).outcome;
  return o == SettingsFileOutcome::HeaderOnly || o == SettingsFileOutcome::Restored;
}

}  // namespace ovn
