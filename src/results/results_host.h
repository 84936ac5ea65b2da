// What the result writers need from the window: a message box and the state
// of the "Del" button. The main window implements it; tests and the probe
// install their own. Without a host, messages go to standard error.
// GUI thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ovn {

class ResultsHost {
 public:
  virtual ~ResultsHost() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // "Del" ("Delete last entry in Excel worksheet").
  virtual void SetDelRowEnabled(bool enabled) = 0;
};

// The host in use (nullptr: none); the caller keeps it alive.
void SetResultsHost(ResultsHost* host);
ResultsHost* GetResultsHost();

void ShowResultMessage(const std::string& text);
void SetDelRowEnabled(bool enabled);

// The folder the parameter tables, the workbook, the lists and the exports
// go to: the folder of the loaded recording, which every open sets, however
// the recording was opened. Empty until then (tools that set none write
// under the bare file name).
void SetResultsFolder(const std::filesystem::path& folder);
const std::filesystem::path& ResultsFolder();
// `name` in the results folder.
std::filesystem::path ResultsPath(const std::string& name);

// The files written whole (AtomicFile, export_file.h) and the files whose
// write was refused (NoteFileRefused) while a log lives go into the
// innermost log, each once, in the order written or refused; a command's
// caller names them to the user.
struct LoggedWrite {
  std::filesystem::path file;  // absolute
  std::string refusal;         // why the write was refused; empty: written
};
class WriteLog {
 public:
  WriteLog();
  ~WriteLog();
  WriteLog(const WriteLog&) = delete;
  WriteLog& operator=(const WriteLog&) = delete;
  const std::vector<LoggedWrite>& entries() const { return entries_; }
  // Whether a write was refused while the log lived.
  bool AnyRefused() const;

 private:
  friend void NoteLoggedWrite(const std::filesystem::path& file, const std::string& refusal);
  WriteLog* outer_;
  std::vector<LoggedWrite> entries_;
};
// Adds the absolute path of `file` to the innermost log, if any: written
// when `refusal` is empty, else refused for that reason.
void NoteLoggedWrite(const std::filesystem::path& file, const std::string& refusal);
inline void NoteWrittenFile(const std::filesystem::path& file) {
  NoteLoggedWrite(file, {});
}

}  // namespace ovn
