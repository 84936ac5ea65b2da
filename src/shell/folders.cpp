/*
 * Fills the shell state's folder names, each ending in '/', and the animation helper fields.
 * SettingsFilePath builds on the SettingsFolder stored here, so SetUpFolders must run first.
 */
#include "shell/folders.h"

#include <system_error>

#include "shell/shell_state.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {

std::string WithSlash(const fs::path& p) {
  std::string s = p.string();
  // An empty path stays empty instead of becoming "/".
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

std::string MakeFolder(const fs::path& p) {
  std::error_code ec;
  // A failure is ignored, and the name is returned whether or not the folder now exists.
  fs::create_directories(p, ec);
  return WithSlash(p);
}

}  // namespace

void SetUpFolders(const fs::path& dataFolder, const fs::path& animTempFolder,
                  const fs::path& programFolder) {
  shell.SettingsFolder = MakeFolder(dataFolder);
  shell.IVSettingsFolder = MakeFolder(dataFolder / "Data IV");
  shell.MEPSCSettingsFolder = MakeFolder(dataFolder / "Data mEPSC");
  shell.SpTSettingsFolder = MakeFolder(dataFolder / "Data SpT");
  shell.VCSettingsFolder = MakeFolder(dataFolder / "Data VCl");
  shell.MEASettingsFolder = MakeFolder(dataFolder / "Data MEA");
  shell.AnimTempFolder = WithSlash(animTempFolder);
  shell.ProgramFolder = WithSlash(programFolder);

  std::error_code ec;
  shell.AnimHelperPath.clear();
  if (!programFolder.empty() && fs::is_regular_file(programFolder / "ovngif", ec))
    shell.AnimHelperPath = (programFolder / "ovngif").string();
  // Ready needs both an existing temp folder and a found ovngif; a test that fails counts as
  // false.
  shell.AnimHelperReady = fs::is_directory(animTempFolder, ec) && !shell.AnimHelperPath.empty();
}

fs::path SettingsFilePath() {
  return fs::path(shell.SettingsFolder) / "Ovantrellium.ini";
}

}  // namespace ovn
