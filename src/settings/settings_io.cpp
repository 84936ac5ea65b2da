/*
 * Holds the settings folder state and the helpers that name, date, format, decode and write
 * settings files. InitSettingsFolders sets settings_paths.SettingsFolder and creates one subfolder
 * per task 1..5. A file is written to a fresh temporary sibling, synced, then renamed over its
 * target, so the target holds either the old bytes or all of the new ones. A damaged file can be
 * kept beside itself. A write failure is shown to the user once per folder and reason.
 */
#include "settings/settings_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "foundation/text.h"

namespace ovn {

// Shared by every routine here that needs the settings folder or the list of reported failures.
SettingsPaths settings_paths;

namespace fs = std::filesystem;

std::string_view TaskFolderName(int task) {
  switch (task) {
    case 1:
      return "Data IV";
    case 2:
      return "Data mEPSC";
    case 3:
      return "Data SpT";
    case 4:
      return "Data VCl";
    case 5:
      return "Data MEA";
    default:
      // Any number outside 1..5 gives an empty name.
      return {};
  }
}

// A folder that fails does not stop the rest; an existing folder is not an error.
bool InitSettingsFolders() {
  settings_paths.SettingsFolder = ProgramDataFolder();
  bool ok = true;
  for (int t = 1; t <= 5; ++t) {
    std::error_code ec;
    fs::create_directories(settings_paths.SettingsFolder / TaskFolderName(t), ec);
    if (ec) ok = false;
  }
  return ok;
}

// Empty text when the time cannot be read or converted to local time.
std::string FileDateText(const fs::path& path) {
  std::error_code ec;
  const auto ft = fs::last_write_time(path, ec);
  if (ec) return {};
  const auto sys = std::chrono::file_clock::to_sys(ft);
  const std::time_t t = std::chrono::system_clock::to_time_t(sys);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string FormatSetting(double x, int width, int decimals) {
  return TrimLeadingBlanks(FormatFixed(x, width, decimals));
}

std::string DecodeSettingsLine(std::string_view line) {
  // Only "File_1=" through "File_5=" lines pass through undecoded. "File_6=..." goes through
  // DecodeText.
  const bool recentFile = line.size() >= 7 && line.starts_with("File_") && line[5] >= '1' &&
                          line[5] <= '5' && line[6] == '=';
  return recentFile ? std::string(line) : DecodeText(line);
}

// Counts UTF-8 characters by lead bytes. "héllo" with n = 2 keeps "hé" (3 bytes), and n = 0 keeps
// nothing.
std::string CutChars(std::string_view s, int n) {
  size_t i = 0;
  int chars = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
    ++i;
  }
  return std::string(s.substr(0, i));
}

fs::path TemporaryPathFor(const fs::path& path) {
  fs::path tmp = path;
  tmp += ".tmp";
  return tmp;
}

bool WriteSettingsFile(const fs::path& path, std::string_view bytes, std::string& reason) {
  const fs::path tmp = TemporaryPathFor(path);
  int err = 0;
  // Keeps the first error only; EIO stands in when errno is 0.
  const auto failed = [&err] {
    if (err == 0) err = errno != 0 ? errno : EIO;
    return false;
  };
  // Created exclusively: a file or link left under the name (a crash, or
  // planted) is removed first, never written through.
  ::unlink(tmp.c_str());
  errno = 0;
  // O_EXCL with O_NOFOLLOW makes open fail if the name has reappeared, rather than writing through
  // it.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = fd >= 0 || failed();
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ok = failed();
    }
  }
  // Synced before the rename so the new name never points at unwritten data.
  if (ok && ::fsync(fd) != 0) ok = failed();
  // A close error counts only if nothing failed before it.
  if (fd >= 0 && ::close(fd) != 0 && ok) ok = failed();
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = failed();
  if (!ok) {
    // The temporary is removed only when this call created it.
    if (fd >= 0) ::unlink(tmp.c_str());
    reason = std::error_code(err, std::generic_category()).message();
  }
  return ok;
}

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  std::string reason;
  return WriteSettingsFile(path, bytes, reason);
}

fs::path KeepDamagedCopy(const fs::path& file, std::string_view bytes) {
  fs::path copy = file;
  copy += ".damaged";
  std::string held;
  std::error_code ec;
  // An existing copy with the same bytes is reused rather than rewritten. symlink_status looks at
  // a link itself, not its target.
  if (fs::exists(fs::symlink_status(copy, ec)) && ReadWholeFile(copy, held) && held == bytes)
    return copy;
  // An empty path means no copy could be written.
  return WriteFileAtomically(copy, bytes) ? copy : fs::path();
}

void ReportSettingsWriteFailure(const fs::path& file, const std::string& reason,
                                SettingsView& view) {
  // The key is the folder plus the reason, so the same failure in the same folder is reported once
  // while settings_paths lasts.
  const std::string key = file.parent_path().string() + "|" + reason;
  std::vector<std::string>& reported = settings_paths.ReportedFailures;
  if (std::find(reported.begin(), reported.end(), key) != reported.end()) return;
  reported.push_back(key);
  view.ShowMessage("The settings could not be saved: cannot write " + file.string() + ": " +
                   reason + ".");
}

}  // namespace ovn
