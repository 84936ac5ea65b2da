// Steps that several tasks' units share: what every successful open notes
// about the file, and the sections and ranges a new recording starts without.
#pragma once

#include <filesystem>

#include "drawing/canvas.h"
#include "shell/shell_view.h"

namespace ovn {

// The trace colour outside ignored sections.
inline constexpr Argb kDarkSlateGrey = 0xFF2F4F4F;

// The recording's folder and path, the results folder beside it, and the
// recent-file list (unless it was opened from that list).
void NoteLoadedFile(const std::filesystem::path& path, bool fromRecent, int task, ShellView& v);
// No ignored section and no range of interest.
void ClearSectionsAndRanges();

}  // namespace ovn
