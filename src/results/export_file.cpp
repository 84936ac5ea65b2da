#include "results/export_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include "foundation/file_writes.h"
#include "foundation/tables.h"
#include "results/results_host.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {
constexpr size_t kFlushBytes = 1 << 20;

std::string ErrnoText(int e) {
  return std::error_code(e, std::generic_category()).message();
}
}  // namespace

void ShowExportFailure(const char* first) {
  ShowResultMessage(std::string(first) + "\n" + kReadOnlyHint);
}

void ShowWriteError(const std::string& file, const std::string& reason) {
  ShowResultMessage("Cannot write " + file + ": " + reason);
}

bool ReportFileFailure(const std::string& file, bool ok, const std::string& error) {
  if (!ok) ShowWriteError(file, error);
  return ok;
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() = default;

bool AtomicFile::Open(std::string& error) {
  // Only a regular file is replaced: a link, a FIFO, a device or a folder
  // of that name is refused, as Send refuses it. A file the user made
  // read-only is not replaced either, although the folder would let the
  // rename do it.
  if (IsNoRegularFile(target_, error) || IsReadOnlyFile(target_, error)) return false;
  int err = 0;
  if (!file_.Create(target_, err)) {
    error = ErrnoText(err);
    return false;
  }
  fd_ = file_.fd();
  buffer_.reserve(kFlushBytes + 4096);
  return true;
}

void AtomicFile::Flush() {
  size_t done = 0;
  while (!err_ && fd_ >= 0 && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err_ = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  written_ += static_cast<int64_t>(done);
  buffer_.clear();
}

void AtomicFile::Write(std::string_view s) {
  if (err_) return;
  buffer_.append(s);
  if (buffer_.size() >= kFlushBytes) Flush();
}

void AtomicFile::Line(std::string_view s) {
  Write(s);
  Write("\r\n");
}

bool AtomicFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "the file was not created";
    return false;
  }
  Flush();
  // Something else may have taken the name since Open.
  if (!err_ && IsNoRegularFile(target_, error)) {
    fd_ = -1;
    return false;
  }
  if (!err_ && !file_.Publish(target_, true, FileModeOr(target_, kNewFileMode), err_) && !err_)
    err_ = EIO;
  fd_ = -1;
  if (err_) {
    error = ErrnoText(err_);
    return false;
  }
  return true;
}

bool WriteFileAtomically(const fs::path& target, std::string_view content, std::string& error) {
  AtomicFile f(target);
  if (!f.Open(error)) return false;
  f.Write(content);
  return f.Commit(error);
}

std::string ExportFirstLine() {
  return std::string("** Ovantrellium ") + VersionText;
}

std::string DateTimeText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "1970-01-01 00:00:00";
  // Room for six fields of any int value: no year or field is ever cut.
  char buf[6 * 12];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace ovn
