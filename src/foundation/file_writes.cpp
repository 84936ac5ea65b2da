#include "foundation/file_writes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <system_error>

namespace ovn {

namespace fs = std::filesystem;

namespace {

// When this process started (static initialisation runs before main):
// temporary files written before it belong to runs that are over.
const std::time_t kProcessStart = std::time(nullptr);

constexpr const char* kTempMark = ".ovn-tmp.";

// "<folder>/.<target name>.ovn-tmp.<pid>." followed by `suffix`.
std::string TemporaryName(const std::string& folder, const fs::path& target,
                          const std::string& suffix) {
  return folder + "/." + target.filename().string() + kTempMark + std::to_string(::getpid()) + "." +
         suffix;
}

// True unless the process is known to be gone (EPERM: it runs as another
// user).
bool ProcessExists(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool gUnnamed = true;

std::string FolderOf(const fs::path& target) {
  const fs::path folder = target.parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

std::string ErrnoText(int e) {
  return std::error_code(e, std::generic_category()).message();
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937_64 gen{std::random_device{}()};
  std::string s(6, 'a');
  for (char& c : s) c = kChars[gen() % (sizeof kChars - 1)];
  return s;
}

bool WriteAll(int fd, const char* data, size_t size, int& err) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void UseUnnamedNewFiles(bool use) {
  gUnnamed = use;
}

NewFile::~NewFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!published_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool NewFile::Create(const fs::path& target, int& err) {
  IgnoreFileSizeSignal();
  folder_ = FolderOf(target);
  RemoveStaleTemporaries(target);
  // An unnamed file: nothing to plant, nothing left after a crash. The
  // /proc path must work too, since the file is named through it.
  fd_ = gUnnamed ? ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
  if (fd_ >= 0) {
    if (::access(ReopenPath().c_str(), W_OK) == 0) return true;
    ::close(fd_);
    fd_ = -1;
  }
  // File systems without O_TMPFILE: an exclusively created named file.
  temp_ = TemporaryName(folder_, target, "XXXXXX");
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    err = errno;
    temp_.clear();
    return false;
  }
  return true;
}

std::string NewFile::ReopenPath() const {
  return "/proc/self/fd/" + std::to_string(fd_);
}

bool NewFile::Publish(const fs::path& target, bool replace, unsigned mode, int& err) {
  if (fd_ < 0) {
    err = EBADF;
    return false;
  }
  if (::fsync(fd_) != 0) {
    err = errno;
    return false;
  }
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
    err = errno;
    return false;
  }
  std::string from = temp_;
  if (temp_.empty()) {
    // The unnamed file gets a name of the temporary pattern first when it
    // is to replace the target (linkat cannot replace).
    const std::string proc = ReopenPath();
    if (!replace) {
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        err = errno;
        return false;
      }
      published_ = true;
      return true;
    }
    for (int attempt = 0;; ++attempt) {
      from = TemporaryName(folder_, target, RandomSuffix());
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, from.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      if (errno != EEXIST || attempt == 100) {
        err = errno;
        return false;
      }
    }
  }
  if (replace) {
    // Only a regular file is replaced: the rename would put a file in place
    // of a link, a FIFO or a device.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      err = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EEXIST;
      if (from != temp_) ::unlink(from.c_str());
      return false;
    }
    if (::rename(from.c_str(), target.c_str()) != 0) {
      err = errno;
      ::unlink(from.c_str());
      if (from == temp_) temp_.clear();
      return false;
    }
  } else {
    // Never over an existing file: an atomic rename that refuses one, or a
    // hard link where the file system has no such rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) {
        err = errno;
        return false;
      }
      if (::link(from.c_str(), target.c_str()) != 0) {
        err = errno;
        return false;
      }
      ::unlink(from.c_str());
    }
  }
  temp_.clear();
  published_ = true;
  return true;
}

bool IsNoRegularFile(const fs::path& path, std::string& reason) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;
  const std::string name = path.filename().string();
  reason = S_ISLNK(st.st_mode)   ? name + " is a symbolic link"
           : S_ISDIR(st.st_mode) ? name + " is a folder"
                                 : name + " is not a regular file";
  return true;
}

bool IsReadOnlyFile(const fs::path& path, std::string& reason) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0) return false;
  reason = path.filename().string() + " is read-only";
  return true;
}

unsigned FileModeOr(const fs::path& path, unsigned fallback) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fallback;
  return static_cast<unsigned>(st.st_mode & 07777);
}

long TemporaryNameWriter(const std::string& name, const std::string& targetName) {
  const std::string head = "." + targetName + kTempMark;
  if (targetName.empty() || !name.starts_with(head)) return 0;
  // The process id: 1 to 10 digits without a leading zero, then "." and
  // six letters or digits, nothing after them.
  size_t i = head.size();
  long pid = 0;
  const size_t digits = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 10)
    pid = pid * 10 + (name[i++] - '0');
  if (i == digits || name[digits] == '0' || pid <= 0 || pid > INT32_MAX) return 0;
  if (name.size() != i + 7 || name[i] != '.') return 0;
  for (size_t k = i + 1; k < name.size(); ++k) {
    const char c = name[k];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
  }
  return pid;
}

int RemoveStaleTemporaries(const fs::path& target) {
  const std::string name = target.filename().string();
  if (name.empty()) return 0;
  DIR* dir = ::opendir(FolderOf(target).c_str());
  if (!dir) return 0;
  const int dfd = ::dirfd(dir);
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const long writer = TemporaryNameWriter(e->d_name, name);
    if (writer == 0 || writer == ::getpid()) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_mtime >= kProcessStart) continue;
    if (ProcessExists(writer)) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

bool AppendToFileLocked(const fs::path& path, const std::string& header, const std::string& bytes,
                        std::string& error) {
  IgnoreFileSizeSignal();
  const std::string name = path.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (IsReadOnlyFile(path, error)) return false;
    // O_NONBLOCK: a FIFO under the name must not hang the open.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT && header.empty()) {
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  kNewFileMode);
      if (fd < 0 && errno == EEXIST) continue;  // another writer created it just now
      created = fd >= 0;
    } else if (fd < 0 && errno == ENOENT) {
      // A new file appears with its header already in it, so a writer that
      // opens it at once appends below the header.
      NewFile fresh;
      int err = 0;
      if (!fresh.Create(path, err) || !WriteAll(fresh.fd(), header.data(), header.size(), err) ||
          !fresh.Publish(path, false, kNewFileMode, err)) {
        if (err == EEXIST) continue;  // another writer created it just now
        error = ErrnoText(err);
        return false;
      }
      fd = ::fcntl(fresh.fd(), F_DUPFD_CLOEXEC, 0);
      if (fd < 0) {
        error = ErrnoText(errno);
        return false;
      }
      created = true;
    }
    if (fd < 0) {
      // ENXIO: a FIFO without a reader.
      error = errno == ELOOP   ? name + " is a symbolic link"
              : errno == ENXIO ? name + " is not a regular file"
                               : ErrnoText(errno);
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      error = name + " is not a regular file";
      return false;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    // File systems without locks still get the row.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The file may have been removed or replaced while this one waited.
    struct stat now {};
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || ::lstat(path.c_str(), &now) != 0 ||
        now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    const off_t size = st.st_size;
    int err = 0;
    bool ok = WriteAll(fd, bytes.data(), bytes.size(), err);
    if (ok && ::fsync(fd) != 0) {
      err = errno;
      ok = false;
    }
    // A partly written row is cut off again: the earlier rows stay whole.
    const int cut = ok ? 0 : ::ftruncate(fd, size);
    (void)cut;
    // A file this call created and could not fill goes again (still under
    // the lock, so a writer waiting for it sees it removed and starts anew).
    if (!ok && created && size == static_cast<off_t>(header.size())) ::unlink(path.c_str());
    if (::close(fd) != 0 && ok) {
      err = errno;
      ok = false;
    }
    if (!ok) error = ErrnoText(err);
    return ok;
  }
  error = name + " keeps being replaced";
  return false;
}

}  // namespace ovn
