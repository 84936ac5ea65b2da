// Sets up the program's folders at start-up (foundation/text.h names them:
// ProgramDataFolder, AnimationTempFolder, ExecutableFolder).
#pragma once

#include <filesystem>

namespace ovn {

// Fills the folder names of `shell` (each ending with '/'): the data folder
// and its five task folders "Data IV", "Data mEPSC", "Data SpT", "Data VCl",
// "Data MEA" (created when missing; a folder that cannot be created is not
// reported, the writers meet it later), the animation temp folder (tested,
// never created), the animation program `ovngif` in `programFolder`, and
// the program folder itself.
void SetUpFolders(const std::filesystem::path& dataFolder,
                  const std::filesystem::path& animTempFolder,
                  const std::filesystem::path& programFolder);

// The settings file "Ovantrellium.ini" in the data folder.
std::filesystem::path SettingsFilePath();

}  // namespace ovn
