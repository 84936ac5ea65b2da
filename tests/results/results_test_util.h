// Helpers of the result tests: a fresh folder as the current directory, a
// fake results host, the openpyxl read-back of a workbook, and a child
// process that may not write into the test's folders or that finds the disk
// full.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text.h"
#include "results/results_host.h"
#include "support/test_work.h"

namespace ovn::testutil {

namespace fs = std::filesystem;

// A new empty folder under the test output, made the current directory for
// the scope's life.
class TempCwd {
 public:
  explicit TempCwd(const std::string& name) {
    dir_ = fs::path(OVN_TEST_WORK) / "results" / name;
    std::error_code ec;
    // A test that stopped early may have left its folder read-only.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~TempCwd() { fs::current_path(old_); }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_, old_;
};

class FakeHost : public ResultsHost {
 public:
  FakeHost() { SetResultsHost(this); }
  ~FakeHost() override { SetResultsHost(nullptr); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetDelRowEnabled(bool enabled) override { delEnabled = enabled; }
  // `outcome` followed by "|" and each message shown.
  std::string Outcome(std::string outcome) const {
    for (const std::string& m : messages) outcome += "|" + m;
    return outcome;
  }
  std::vector<std::string> messages;
  bool delEnabled = false;
};

inline std::string ReadFile(const fs::path& p) {
  std::string s;
  ReadWholeFile(p, s);
  return s;
}

// One cell as openpyxl reads it back.
struct XlsxCell {
  std::string kind;  // "n", "s", "e"
  std::string value;
  std::string font, fill;  // RRGGBB or "-"
  std::string comment;
  double number() const { return std::strtod(value.c_str(), nullptr); }
};
struct XlsxBook {
  std::map<std::string, std::map<std::pair<int, int>, XlsxCell>> sheets;
  std::map<std::string, std::map<std::string, double>> widths;  // sheet, column letter
  std::string active;                                           // the sheet the file opens on
  const XlsxCell* at(const std::string& sheet, int row, int col) const {
    const auto s = sheets.find(sheet);
    if (s == sheets.end()) return nullptr;
    const auto c = s->second.find({row, col});
    return c == s->second.end() ? nullptr : &c->second;
  }
};

// Reads `path` with openpyxl (tests/results/xlsx_dump.py); false when
// /usr/bin/python3 or openpyxl is missing.
inline bool ReadXlsx(const fs::path& path, XlsxBook& book) {
  const std::string cmd = std::string("/usr/bin/python3 ") + OVN_SOURCE_DIR +
                          "/tests/results/xlsx_dump.py '" + path.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t at = 0;
    for (;;) {
      const size_t e = line.find('\t', at);
      f.push_back(line.substr(at, e == std::string::npos ? std::string::npos : e - at));
      if (e == std::string::npos) break;
      at = e + 1;
    }
    if (f.size() == 2 && f[0] == "active") {
      book.active = f[1];
    } else if (f.size() == 2 && f[0] == "sheet") {
      book.sheets[f[1]];
    } else if (f.size() == 4 && f[0] == "width") {
      book.widths[f[1]][f[2]] = std::strtod(f[3].c_str(), nullptr);
    } else if (f.size() == 8) {
      book.sheets[f[0]][{std::atoi(f[1].c_str()), std::atoi(f[2].c_str())}] =
          XlsxCell{f[3], f[4], f[5], f[6], f[7]};
    }
  }
  return true;
}

// Runs `fn` in a child process and returns what `fn` returned, or "child
// failed" when the child ended otherwise (fn may end it with _exit).
inline std::string RunInChild(const std::function<std::string()>& fn) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    const std::string out = fn();
    const ssize_t w = write(pipefd[1], out.data(), out.size());
    (void)w;
    close(pipefd[1]);
    _exit(0);
  }
  close(pipefd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return out;
}

// RunInChild in a child that cannot write into folders it does not own (as
// user nobody when the tests run as root).
inline std::string RunUnprivileged(const std::function<std::string()>& fn) {
  return RunInChild([&fn] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    return fn();
  });
}

// RunUnprivileged while `dir` is read-only for everybody; its owner may
// write into it again afterwards.
inline std::string RunInReadOnlyFolder(const fs::path& dir,
                                       const std::function<std::string()>& fn) {
  using P = fs::perms;
  fs::permissions(dir, P::owner_read | P::owner_exec | P::group_read | P::group_exec |
                           P::others_read | P::others_exec);
  const std::string out = RunUnprivileged(fn);
  fs::permissions(dir, P::owner_all, fs::perm_options::add);
  return out;
}

// RunInChild in a child whose files cannot grow past `bytes` (a full disk):
// with SIGXFSZ ignored, a write past the limit fails with "File too large".
inline std::string RunWithFileSizeLimit(size_t bytes, const std::function<std::string()>& fn) {
  return RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
    return fn();
  });
}

}  // namespace ovn::testutil
