// Files written beside their target and put in place whole.
//
// A NewFile is created in the target's own folder without a name (Linux
// O_TMPFILE) where the file system allows it, so a crash or kill -9 leaves
// nothing behind; elsewhere as ".<target name>.ovn-tmp.<pid>.XXXXXX",
// created exclusively (mkstemp), where <pid> is the writing process's id.
// An unnamed file that replaces its target gets such a name for the moment
// between linking and renaming it. Neither way opens an existing file or
// follows a symbolic link planted in the folder.
//
// Before it creates its file, a NewFile removes the temporary files of its
// target that a crashed run left: only names of exactly that pattern, only
// regular files owned by this user, only when the process named in the file
// no longer exists, and only when the file was last written before this
// process started. Any other name, however close (".tr.csv.backup",
// ".tr.csv.AbC123"), is the user's and stays.
//
// Every failure keeps the target byte for byte as it was. GUI thread only
// (or one writer per target).
#pragma once

#include <filesystem>
#include <string>

namespace ovn {

class NewFile {
 public:
  NewFile() = default;
  ~NewFile();  // closes and, unless published, removes the file
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file beside `target`; false with errno's value in `err`.
  bool Create(const std::filesystem::path& target, int& err);
  // The descriptor, open for reading and writing; -1 before Create.
  int fd() const { return fd_; }
  // A path under which another library may open the same file for writing
  // ("/proc/self/fd/N"): it never resolves to anything but this file.
  std::string ReopenPath() const;
  // Flushes the file to the disk, gives it `mode` and puts it under
  // `target`. replace = false: only when no file of that name exists
  // (EEXIST otherwise, the file stays unpublished and may be published
  // under another name); replace = true: atomically over the target, which
  // must be a regular file or missing (a folder gives EISDIR, a symbolic
  // link ELOOP, a FIFO, device or socket EEXIST, and nothing is replaced).
  bool Publish(const std::filesystem::path& target, bool replace, unsigned mode, int& err);
  bool Published() const { return published_; }

 private:
  std::string temp_;  // the named temporary file; empty for O_TMPFILE
  std::string folder_;
  int fd_ = -1;
  bool published_ = false;
};

// Sets SIGXFSZ to be ignored in the whole process: a write past the file-size limit (ulimit -f)
// then fails with EFBIG, which the writers below handle like a full disk, instead of killing the
// program in the middle of a row. NewFile::Create and AppendToFileLocked call it themselves; the
// programs call it at start.
void IgnoreFileSizeSignal();

// Whether NewFile tries an unnamed file first (true unless a test wants the
// named fallback of other file systems).
void UseUnnamedNewFiles(bool use);

// The permissions a new result file gets: rw-r--r--.
inline constexpr unsigned kNewFileMode = 0644;

// True when `path` names something that is not a regular file: a symbolic
// link (whatever it points to), a folder, a FIFO, a device or a socket,
// none of which a written file may replace. `reason` then says which
// ("<name> is a symbolic link", "<name> is a folder", "<name> is not a
// regular file"). False when nothing has that name.
bool IsNoRegularFile(const std::filesystem::path& path, std::string& reason);

// True when `path` names an existing file the user made read-only: this
// user may not write it, or it has no write permission for anyone (which
// holds even for root). `reason` then says so.
bool IsReadOnlyFile(const std::filesystem::path& path, std::string& reason);

// The permission bits of an existing file, or `fallback`.
unsigned FileModeOr(const std::filesystem::path& path, unsigned fallback);

// The writer's process id when `name` is of the temporary pattern of
// `targetName` ("." + the name + ".ovn-tmp." + a process id + "." + six
// letters or digits), else 0.
long TemporaryNameWriter(const std::string& name, const std::string& targetName);
inline bool IsTemporaryNameOf(const std::string& name, const std::string& targetName) {
  return TemporaryNameWriter(name, targetName) != 0;
}

// Removes the stale temporary files of `target` (see above); returns how
// many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& target);

// Appends `bytes` to the regular file `path` under an exclusive lock
// (flock). A missing file is created with `header` in it before it gets
// its name, so two programs appending at the same time never lose or mix
// their rows and only one header is written; a file that exists, an empty
// one too, gets the bytes only. A failed write is cut off again, so the
// earlier content stays byte for byte, and a file the call created is
// removed again (a full disk leaves no table without rows). A symbolic link, a
// FIFO or any other non-regular file is refused, as is a read-only file.
// False with the reason in `error`.
bool AppendToFileLocked(const std::filesystem::path& path, const std::string& header,
                        const std::string& bytes, std::string& error);

}  // namespace ovn
