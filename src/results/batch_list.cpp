#include "results/batch_list.h"

#include "foundation/text.h"
#include "results/export_file.h"
#include "results/results_host.h"

namespace ovn {

namespace fs = std::filesystem;

std::string BatchListLine(int task, const std::string& fileDate, const std::string& fullPath) {
  return PadLeft(std::to_string(task), 2) + " " + fileDate + " " + fullPath;
}

bool AddToBatchList(const fs::path& listPath, int task, const std::string& fileDate,
                    const std::string& fullPath, bool batchRunning) {
  if (batchRunning) return true;
  // A line break in the path would split its line and could add a line for
  // another file: such a path is not listed.
  if (fullPath.find_first_of("\r\n") != std::string::npos) return false;
  std::string content;
  std::error_code ec;
  // An existing list that cannot be read or written stays as it was, and
  // nothing is said; only a list that cannot be created is reported.
  const bool exists = fs::exists(fs::symlink_status(listPath, ec));
  if (exists) {
    if (!ReadWholeFile(listPath, content)) return false;
    if (!content.empty() && content.back() != '\n' && content.back() != '\r') content += "\r\n";
  } else {
    content = ExportFirstLine() + "\r\n";
  }
  content += BatchListLine(task, fileDate, fullPath) + "\r\n";
  std::string error;
  if (!WriteFileAtomically(listPath, content, error)) {
    if (!exists) ShowExportFailure(kBatchListError);
    return false;
  }
  return true;
}

BatchListRead ReadBatchList(const fs::path& listPath, int task, std::vector<BatchEntry>& entries) {
  entries.clear();
  std::string text;
  std::error_code ec;
  if (!fs::is_regular_file(listPath, ec) || !ReadWholeFile(listPath, text))
    return BatchListRead::Missing;
  // The paths are the file system's bytes, whatever their encoding: no
  // decoding, or a name that is not UTF-8 would no longer be found.
  const auto lines = SplitLines(text);
  if (lines.empty() || lines[0].substr(0, 15) != "** Ovantrellium") return BatchListRead::NotAList;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    int32_t t;
    if (line.size() < 2 || !ParseInt32(line.substr(0, 2), t)) continue;
    if (task != 0 && t != task) continue;
    BatchEntry e;
    e.task = t;
    e.date = std::string(line.substr(std::min<size_t>(3, line.size()), 19));
    e.path = line.size() > 23 ? std::string(line.substr(23)) : std::string();
    entries.push_back(std::move(e));
  }
  return BatchListRead::Read;
}

}  // namespace ovn
