/*
 * Finds a picture of the cell that belongs to a recording, and tells picture files apart by their
 * extension. FindCellImage builds an upper-case prefix from the recording's file name and asks
 * MatchIn to search the recording's folder, then each non-hidden subfolder one level down. MatchIn
 * makes a JPEG pass over a folder before a TIFF pass, through Match. A folder that cannot be
 * listed ends its search quietly, and no match gives an empty string.
 */
#include "shell/cell_image.h"

#include <string_view>
#include <system_error>

#include "foundation/text.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {

// First file of `folder` whose upper-case name starts with `prefix` and whose
// rest matches "*.JPG*" (jpg) or ends with ".TIF".
std::string Match(const fs::path& folder, const std::string& prefix, bool jpg) {
  std::error_code ec;
  // The error_code overloads turn an unreadable folder into "no match" instead of an exception.
  // "First" means first in the directory's own listing order.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Only regular files: opening a FIFO to decode it would wait for a writer.
    if (!it->is_regular_file(ec)) continue;
    const std::string name = UpperCase(it->path().filename().string());
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    // For JPEG, ".JPG" may appear anywhere after the prefix ("X.JPG.BAK" matches). For TIFF,
    // ".TIF" must end the name.
    const bool hit = jpg ? rest.find(".JPG") != std::string::npos
                         : rest.size() >= 4 && rest.compare(rest.size() - 4, 4, ".TIF") == 0;
    if (hit) return it->path().string();
  }
  return {};
}

std::string MatchIn(const fs::path& folder, const std::string& prefix) {
  std::string found = Match(folder, prefix, true);
  return found.empty() ? Match(folder, prefix, false) : found;
}

}  // namespace

std::string FindCellImage(const fs::path& recording) {
  const std::string name = recording.filename().string();
  const size_t k = name.find('_');
  if (k == std::string::npos) return {};
  // Example: "cell_0123.abf" has its underscore at 4, so the prefix is "CELL_012". A name with
  // fewer than three characters after the underscore keeps only what there is.
  const std::string prefix = UpperCase(name.substr(0, k + 4));
  const fs::path folder = recording.parent_path().empty() ? fs::path(".") : recording.parent_path();
  std::string found = MatchIn(folder, prefix);
  if (!found.empty()) return found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string sub = it->path().filename().string();
    // Hidden folders, and anything that is not a folder, are skipped. Only one level below the
    // recording's folder is searched.
    if (!it->is_directory(ec) || sub.empty() || sub[0] == '.') continue;
    found = MatchIn(it->path(), prefix);
    if (!found.empty()) return found;
  }
  return {};
}

bool IsPictureFileName(const fs::path& path) {
  const std::string name = UpperCase(path.filename().string());
  for (const std::string_view ext : {".JPG", ".JPEG", ".TIF", ".TIFF"})
    if (name.size() > ext.size() && name.ends_with(ext)) return true;
  return false;
}

}  // namespace ovn
