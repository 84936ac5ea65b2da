// Files that the exports write whole or not at all, and the rules every text
// export shares.
//
// An AtomicFile writes into a new file in the target's own folder (NewFile:
// unnamed where the file system allows, never through a planted link) and
// renames it over the target only when everything was written and flushed,
// so a failure (read-only folder, disk full) never leaves a half-written
// file under the target's name and leaves an earlier file of that name byte
// for byte as it was. A target the user made read-only is refused, with
// the reason, though the folder would allow replacing it; so is a target
// that is not a regular file (a symbolic link, a FIFO, a device, a folder),
// which stays as it is. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/file_writes.h"

namespace ovn {

// The first line of the message of a text export whose file cannot be
// written.
inline constexpr const char* kTraceExportError = "Error attempting trace export.";
inline constexpr const char* kEventExportError = "Error attempting eventlist export.";
inline constexpr const char* kReadOnlyHint = "Is the output folder read-only?";

// The warning box of an export, a list or the batch list whose file could
// not be written: `first` ("Error attempting trace export.") and, on a
// second line, "Is the output folder read-only?".
void ShowExportFailure(const char* first);

// An input-output error that ends the command (a parameter table, a list,
// the spike-time file): "Cannot write <file>: <reason>".
void ShowWriteError(const std::string& file, const std::string& reason);
// `ok` as it is; false after ShowWriteError when the write failed.
bool ReportFileFailure(const std::string& file, bool ok, const std::string& error);

class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();  // removes the new file unless Commit succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the new file; false with the reason when it cannot, when the
  // target is read-only ("<name> is read-only") or not a regular file
  // ("<name> is a symbolic link", "... is a folder", "... is not a regular
  // file").
  bool Open(std::string& error);
  void Write(std::string_view s);
  // s followed by CR LF.
  void Line(std::string_view s);
  // Bytes written so far.
  int64_t Size() const { return written_ + static_cast<int64_t>(buffer_.size()); }
  // Flushes, closes and renames the temporary file over the target (keeping
  // the permissions of a file it replaces). False with the reason on any
  // failure since Open; the target is then untouched.
  bool Commit(std::string& error);

 private:
  void Flush();
  std::filesystem::path target_;
  NewFile file_;
  std::string buffer_;
  int fd_ = -1;
  int err_ = 0;
  int64_t written_ = 0;
};

// The whole content in one go, as AtomicFile does.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                         std::string& error);

// Line 1 of every export: "** Ovantrellium " + VersionText.
std::string ExportFirstLine();

// "yyyy-mm-dd hh:mm:ss" of a time in seconds since the epoch, local time.
std::string DateTimeText(int64_t secondsSinceEpoch);

}  // namespace ovn
