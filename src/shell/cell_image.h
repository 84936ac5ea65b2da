// The cell picture of a recording: a JPG or TIF file beside it (or in one of
// the folders directly inside its folder) whose name starts like the
// recording's name up to its first '_' and three characters more.
#pragma once

#include <filesystem>
#include <string>

namespace ovn {

// The picture's path; empty when the name has no '_' or nothing matches.
// Looks first for "<prefix>*.JPG*", then "<prefix>*.TIF" (names compared
// ignoring case) in the recording's folder, then in each direct subfolder
// whose name does not begin with '.', in the order the file system lists them.
// Only regular files (or links to them) count.
std::string FindCellImage(const std::filesystem::path& recording);

// Whether a file found by FindCellImage may be handed to the system's viewer:
// its name ends in .jpg, .jpeg, .tif or .tiff (any case). The search's
// "*.JPG*" also matches names such as "ab_123.jpg.desktop", which a viewer
// would run rather than show, so the window keeps a found path only when the
// file decoded as a picture and this holds.
bool IsPictureFileName(const std::filesystem::path& path);

}  // namespace ovn
