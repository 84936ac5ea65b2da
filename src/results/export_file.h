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

// What kept a file from being written, told from what holds its name and
// from its folder just after the failure.
enum class WriteRefusal : uint8_t {
  Link,            // a symbolic link holds the name (never written through)
  Folder,          // a folder holds the name
  NotRegularFile,  // a FIFO, a device or a socket holds the name
  ReadOnlyFile,    // the file the user made read-only
  ReadOnlyFolder,  // the folder takes no new file (permissions, read-only mount)
  MissingFolder,   // the folder is gone
  WriteError,      // anything else: a full disk, an input-output error
};
WriteRefusal RefusalOf(const std::filesystem::path& file);

// The second line of the message box: "The output file is a symbolic
// link." or "The output file is not a regular file." for a name that is
// never written through, else "Is the output folder read-only?".
const char* RefusalHeadline(WriteRefusal r);
// The reason as a report line gives it: "the file is a symbolic link", ...,
// "the folder is read-only", "a write error (<reason>)" with the system's
// reason for a write error.
std::string RefusalReason(WriteRefusal r, const std::string& reason);

// Notes in the innermost WriteLog (results_host.h) that `file` was refused
// and why (RefusalReason of RefusalOf(file)); `reason` is the system's.
void NoteFileRefused(const std::filesystem::path& file, const std::string& reason);

// "<first>\n<RefusalHeadline>\n<full path of file>: <reason>" through the
// results host, and the refusal noted (NoteFileRefused).
void ShowExportFailure(const char* first, const std::filesystem::path& file,
                       const std::string& reason);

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
