#include "app/settings_bridge.h"

#include <fstream>
#include <system_error>

namespace ovn {

namespace fs = std::filesystem;

void LoadGlobalSettings(const fs::path& settingsFile) {}

bool SaveGlobalSettings(const fs::path& settingsFile) {
  std::error_code ec;
  if (fs::exists(settingsFile, ec)) return true;
  // Written to a temporary file and renamed, so no half-written file remains.
  fs::path temp = settingsFile;
  temp += ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
  }
  fs::rename(temp, settingsFile, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

void SaveTaskAnalysisSettings(int task) {}

void LoadTaskAnalysisSettings(int task) {}

}  // namespace ovn
