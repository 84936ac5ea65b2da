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
std::string FindCellImage(const std::filesystem::path& recording);

}  // namespace ovn
