// New files put in place whole, stale temporary files, and appends under a
// lock: planted links, a killed writer, two writers at once, a full disk.
#include "foundation/file_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// A fresh folder of its own under the test output.
fs::path Folder(const std::string& name) {
  const fs::path dir = fs::path(OVN_TEST_WORK) / "foundation" / "file_writes" / name;
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

std::string Read(const fs::path& p) {
  std::string s;
  ReadWholeFile(p, s);
  return s;
}

void Write(const fs::path& p, const std::string& s) {
  std::string error;
  ASSERT_TRUE(AppendToFileLocked(p, "", s, error)) << error;
}

// `target` written anew with "new" through a NewFile, put in place over
// what was there.
void WriteNew(const fs::path& target) {
  NewFile f;
  int err = 0;
  ASSERT_TRUE(f.Create(target, err)) << err;
  ASSERT_EQ(write(f.fd(), "new", 3), 3);
  ASSERT_TRUE(f.Publish(target, true, kNewFileMode, err)) << err;
}

// Forks a writer that creates `target` anew, writes `megabytes` MiB into it
// and is killed with SIGKILL before it puts the file in place; returns its
// process id once it has died that way.
pid_t KillWriterMidway(const fs::path& target, int megabytes) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    NewFile f;
    int err = 0;
    if (!f.Create(target, err)) _exit(2);
    const std::string chunk(1 << 20, 'x');
    for (int k = 0; k < megabytes; ++k)
      if (write(f.fd(), chunk.data(), chunk.size()) < 0) _exit(3);
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  return pid;
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the modification time `age` seconds back.
void Age(const fs::path& p, int age) {
  struct timespec t[2];
  t[0].tv_sec = t[1].tv_sec = std::time(nullptr) - age;
  t[0].tv_nsec = t[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

// Every NewFile case runs with the unnamed file and with the named one of
// file systems that have no unnamed files.
class NewFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UseUnnamedNewFiles(GetParam()); }
  void TearDown() override { UseUnnamedNewFiles(true); }
  std::string Name(const std::string& base) { return base + (GetParam() ? "_unnamed" : "_named"); }
};

TEST(TemporaryNamesTest, PatternOfTheTarget) {
  struct Case {
    const char* name;
    long writer;  // 0: not a temporary name
  } cases[] = {
      {".t.csv.ovn-tmp.4242.AbC123", 4242},
      {".t.csv.ovn-tmp.1.000000", 1},
      {".t.csv.ovn-tmp.2147483647.zzzzzz", 2147483647},
      {".t.csv.AbC123", 0},  // the user's, whatever it looks like
      {".t.csv.backup", 0},
      {".t.csv.ovn-tmp.4242.AbC12", 0},
      {".t.csv.ovn-tmp.4242.AbC1234", 0},
      {".t.csv.ovn-tmp.4242.AbC-23", 0},
      {".t.csv.ovn-tmp..AbC123", 0},
      {".t.csv.ovn-tmp.04242.AbC123", 0},
      {".t.csv.ovn-tmp.0.AbC123", 0},
      {".t.csv.ovn-tmp.42x2.AbC123", 0},
      {".t.csv.ovn-tmp.99999999999.AbC123", 0},
      {".t.csv.ovn-tmp.4242.AbC123.bak", 0},
      {"t.csv.ovn-tmp.4242.AbC123", 0},
      {".u.csv.ovn-tmp.4242.AbC123", 0},
      {".t.csv_ovn-tmp.4242.AbC123", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TemporaryNameWriter(c.name, "t.csv"), c.writer) << c.name;
}

// A symbolic link under any name the writer might use is never written
// through: the target gets the new content, the link's file keeps its own.
TEST_P(NewFileTest, PlantedLinksAreNeverFollowed) {
  const fs::path dir = Folder(Name("planted"));
  const fs::path victim = dir / "victim.txt", target = dir / "out.txt";
  Write(victim, "victim");
  // The names earlier versions used, and the fixed temporary name.
  for (const char* n : {".out.txt.12345", ".out.txt.tmp", "out.txt.tmp"})
    fs::create_symlink(victim, dir / n);
  ASSERT_NO_FATAL_FAILURE(WriteNew(target));
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Read(victim), "victim");
  EXPECT_TRUE(fs::is_symlink(dir / ".out.txt.12345"));
  EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(kNewFileMode));
}

// Published without replacing: an existing file of the name stays, and the
// same new file goes under another name.
TEST_P(NewFileTest, PublishWithoutReplacingKeepsAnExistingFile) {
  const fs::path dir = Folder(Name("noreplace"));
  Write(dir / "a.xlsx", "other program");
  NewFile f;
  int err = 0;
  ASSERT_TRUE(f.Create(dir / "a.xlsx", err));
  ASSERT_EQ(write(f.fd(), "mine", 4), 4);
  EXPECT_FALSE(f.Publish(dir / "a.xlsx", false, kNewFileMode, err));
  EXPECT_EQ(err, EEXIST);
  EXPECT_EQ(Read(dir / "a.xlsx"), "other program");
  ASSERT_TRUE(f.Publish(dir / "a (2).xlsx", false, kNewFileMode, err)) << err;
  EXPECT_EQ(Read(dir / "a (2).xlsx"), "mine");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a (2).xlsx", "a.xlsx"}));
}

// The id of a process that has ended.
pid_t EndedProcess() {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

// A temporary file left by a run that is over goes; one of a process that
// still runs, one written since this process started, a link, a folder and
// every name that only resembles the pattern stay.
TEST_P(NewFileTest, StaleTemporariesOfTheTargetAreRemoved) {
  const fs::path dir = Folder(Name("stale"));
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(getppid());
  enum Kind { kFile, kLink, kFolder };
  struct Case {
    std::string name;
    int age;  // seconds
    Kind kind;
    bool removed;
  } cases[] = {
      {".t.csv.ovn-tmp." + ended + ".AbC123", 3600, kFile, true},
      {".t.csv.ovn-tmp." + running + ".AbC123", 3600, kFile, false},
      {".t.csv.ovn-tmp." + ended + ".Now123", 0, kFile, false},
      {".t.csv.ovn-tmp." + ended + ".Lnk123", 3600, kLink, false},
      {".t.csv.ovn-tmp." + ended + ".Dir123", 3600, kFolder, false},
      {".t.csv.ovn-tmp." + ended + ".AbC1234", 3600, kFile, false},
      {".u.csv.ovn-tmp." + ended + ".AbC123", 3600, kFile, false},
      {".t.csv.AbC123", 3600, kFile, false},
  };
  for (const Case& c : cases) {
    if (c.kind == kLink)
      fs::create_symlink("t.csv", dir / c.name);
    else if (c.kind == kFolder)
      fs::create_directory(dir / c.name);
    else
      Write(dir / c.name, "left");
    Age(dir / c.name, c.age);
  }
  NewFile f;
  int err = 0;
  ASSERT_TRUE(f.Create(dir / "t.csv", err));
  for (const Case& c : cases)
    EXPECT_EQ(!fs::exists(fs::symlink_status(dir / c.name)), c.removed) << c.name;
}

// fault: a user's ".tr.csv.backup" was deleted by an export to tr.csv.
// Files of the user under every name near the temporary pattern, a day
// old, survive a write of the target and a writer killed in the middle of
// its write; only what the killed writer left goes, at the next write.
TEST_P(NewFileTest, UserFilesBesideTheTargetSurviveAWriteAndACrash) {
  const fs::path dir = Folder(Name("user_files"));
  const fs::path target = dir / "tr.csv";
  const std::string ended = std::to_string(EndedProcess());
  const std::vector<std::string> users = {
      ".tr.csv.backup",
      ".tr.csv.AbC123",
      ".tr.csv.000000",
      ".tr.csv.ovn-tmp",
      ".tr.csv.ovn-tmp." + ended,
      ".tr.csv.ovn-tmp." + ended + ".AbC12",
      ".tr.csv.ovn-tmp." + ended + ".AbC1234",
      ".tr.csv.ovn-tmp." + ended + ".AbC-23",
      ".tr.csv.ovn-tmp." + ended + ".AbC123.bak",
      ".tr.csv.ovn-tmp.0" + ended + ".AbC123",
      ".tr.csv.ovn-tmp." + ended + "x.AbC123",
      ".tr.csv.ovn-tmp..AbC123",
      ".TR.csv.ovn-tmp." + ended + ".AbC123",
      "tr.csv.ovn-tmp." + ended + ".AbC123",
      ".tr.csv.tmp",
      "tr.csv.tmp",
      "tr.csv~",
      ".tr.csv",
  };
  for (const std::string& n : users) {
    Write(dir / n, "user " + n);
    Age(dir / n, 86400);
  }
  Write(target, "old");
  const auto expectUserFiles = [&](const char* when) {
    for (const std::string& n : users) EXPECT_EQ(Read(dir / n), "user " + n) << when << ": " << n;
  };
  ASSERT_NO_FATAL_FAILURE(WriteNew(target));
  EXPECT_EQ(Read(target), "new");
  expectUserFiles("after a write");

  const pid_t pid = KillWriterMidway(target, 1);
  if (HasFailure()) return;
  EXPECT_EQ(Read(target), "new");
  expectUserFiles("after a crash");
  // What the killed writer left (a named file only), made older than this
  // process as a later run would find it.
  std::vector<std::string> left;
  for (const std::string& n : Entries(dir))
    if (TemporaryNameWriter(n, "tr.csv") == pid) left.push_back(n);
  EXPECT_EQ(left.size(), GetParam() ? 0u : 1u);
  for (const std::string& n : left) Age(dir / n, 3600);
  {
    NewFile f;
    int err = 0;
    ASSERT_TRUE(f.Create(target, err)) << err;
  }
  expectUserFiles("after the next write");
  EXPECT_EQ(Entries(dir).size(), users.size() + 1);
}

// A writer killed with SIGKILL before its file was put in place leaves the
// target as it was and no temporary file behind (unnamed file), or one that
// the next writer of a later run removes.
TEST_P(NewFileTest, KilledWriterLeavesNothingBehind) {
  const fs::path dir = Folder(Name("killed"));
  const fs::path target = dir / "trace.ASC";
  Write(target, "old export");
  KillWriterMidway(target, 8);
  if (HasFailure()) return;
  EXPECT_EQ(Read(target), "old export");
  const std::vector<std::string> left = Entries(dir);
  if (left.size() > 1) {
    // A file system without unnamed files: the named one is removed by the
    // next run (made older than this process here).
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(IsTemporaryNameOf(left[0], "trace.ASC")) << left[0];
    Age(dir / left[0], 3600);
    NewFile next;
    int err = 0;
    ASSERT_TRUE(next.Create(target, err));
  }
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"trace.ASC"});
}

INSTANTIATE_TEST_SUITE_P(Unnamed, NewFileTest, ::testing::Values(true));
INSTANTIATE_TEST_SUITE_P(Named, NewFileTest, ::testing::Values(false));

TEST(ReadOnlyFileTest, NoWriteBitOrNoWriteAccess) {
  const fs::path dir = Folder("readonly");
  Write(dir / "ro.csv", "x");
  Write(dir / "rw.csv", "x");
  fs::permissions(dir / "ro.csv", fs::perms::owner_read | fs::perms::group_read);
  std::string reason;
  EXPECT_TRUE(IsReadOnlyFile(dir / "ro.csv", reason));
  EXPECT_EQ(reason, "ro.csv is read-only");
  EXPECT_FALSE(IsReadOnlyFile(dir / "rw.csv", reason));
  EXPECT_FALSE(IsReadOnlyFile(dir / "missing.csv", reason));
  EXPECT_FALSE(IsReadOnlyFile(dir, reason));
}

// ---- appends ---------------------------------------------------------------

// Two processes appending 200 rows each at the same moment: every row
// arrives whole, the header once, first.
TEST(AppendLockedTest, TwoWritersLoseNoRow) {
  const fs::path dir = Folder("two_writers");
  const fs::path table = dir / "OVn_Params_SpT.csv";
  constexpr int kRows = 200;
  std::fflush(nullptr);
  pid_t pids[2];
  for (int w = 0; w < 2; ++w) {
    pids[w] = fork();
    if (pids[w] == 0) {
      for (int k = 0; k < kRows; ++k) {
        std::string error;
        const std::string row = "writer" + std::to_string(w) + "," + std::to_string(k) + "," +
                                std::string(100, 'a' + w) + "\r\n";
        if (!AppendToFileLocked(table, "header\r\n", row, error)) _exit(1);
      }
      _exit(0);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = Read(table);
  const std::vector<std::string_view> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 1u + 2 * kRows);
  EXPECT_EQ(lines[0], "header");
  int count[2] = {0, 0};
  for (size_t i = 1; i < lines.size(); ++i) {
    const int w = lines[i].substr(0, 7) == "writer1" ? 1 : 0;
    const std::string expect = "writer" + std::to_string(w) + "," + std::to_string(count[w]) + "," +
                               std::string(100, 'a' + w);
    EXPECT_EQ(lines[i], expect) << i;
    ++count[w];
  }
  EXPECT_EQ(count[0], kRows);
  EXPECT_EQ(count[1], kRows);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"OVn_Params_SpT.csv"});
}

// A missing table starts with its header; a table that exists, an empty
// one too, gets the row only.
TEST(AppendLockedTest, HeaderOnlyInTheFileTheAppendCreates) {
  const fs::path dir = Folder("header_once");
  Write(dir / "empty.csv", "");
  std::string error;
  for (const char* name : {"new.csv", "empty.csv"})
    for (int k = 0; k < 2; ++k)
      ASSERT_TRUE(AppendToFileLocked(dir / name, "h\r\n", "r\r\n", error)) << error;
  EXPECT_EQ(Read(dir / "new.csv"), "h\r\nr\r\nr\r\n");
  EXPECT_EQ(Read(dir / "empty.csv"), "r\r\nr\r\n");
  EXPECT_EQ(fs::status(dir / "new.csv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"empty.csv", "new.csv"}));
}

// Files that are not appended to, each refused with its reason and left as
// it was; a FIFO does not hang the append.
TEST(AppendLockedTest, RefusedTargetsStayAsTheyWere) {
  const fs::path dir = Folder("refused");
  Write(dir / "ro.txt", "rows\r\n");
  fs::permissions(dir / "ro.txt", fs::perms::owner_read | fs::perms::others_read);
  Write(dir / "victim.txt", "victim\r\n");
  fs::create_symlink("victim.txt", dir / "link.txt");
  ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
  fs::create_directory(dir / "folder.txt");
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"ro.txt", "ro.txt is read-only"},
      {"link.txt", "link.txt is a symbolic link"},
      {"fifo.txt", "fifo.txt is not a regular file"},
      {"folder.txt", "Is a directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(AppendToFileLocked(dir / c.name, "h\r\n", "row\r\n", error)) << c.name;
    EXPECT_EQ(error, c.reason);
  }
  EXPECT_EQ(Read(dir / "ro.txt"), "rows\r\n");
  EXPECT_EQ(Read(dir / "victim.txt"), "victim\r\n");
}

// Runs `child` in a child process whose files may not grow past `limit`
// bytes (a file-size limit stands in for a full disk), which exits with what
// `child` returns (2 when the limit could not be set); returns its wait
// status (-1 when it could not be waited for). The child leaves SIGXFSZ as
// it found it (the default kills the process), as a program that never
// touched it would.
int RunPastSizeLimit(rlim_t limit, const std::function<int()>& child) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit lim {};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = limit;
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
    _exit(child());
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

// Appends `header` and `rows` to `table` past the file-size limit `limit`
// (RunPastSizeLimit): the child exits 0 when the append failed with "File
// too large", as it must.
int AppendPastSizeLimit(const fs::path& table, rlim_t limit, const std::string& header,
                        const std::string& rows) {
  return RunPastSizeLimit(limit, [&] {
    std::string error;
    const bool ok = AppendToFileLocked(table, header, rows, error);
    return ok ? 3 : error == "File too large" ? 0 : 4;
  });
}

// A write that fails part way (the file-size limit of ulimit -f, which
// also stands in for a full disk) is cut off again: the earlier rows stay
// byte for byte. fault: SIGXFSZ killed the writer in the middle of its row
// and left the old table ending in half a row.
TEST(AppendLockedTest, FailedWriteKeepsTheEarlierRows) {
  const fs::path dir = Folder("full");
  const fs::path table = dir / "t.txt";
  Write(table, std::string(1000, 'r') + "\r\n");
  const int status = AppendPastSizeLimit(table, 1500, "", std::string(1000, 'n') + "\r\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Read(table), std::string(1000, 'r') + "\r\n");
}

// A new file past the limit fails the same way and is never put in place.
TEST(NewFileSizeLimitTest, WritePastTheLimitFailsAndPublishesNothing) {
  const fs::path dir = Folder("full_new");
  const fs::path target = dir / "x.TRC";
  Write(target, "old\r\n");
  // The child ends with the file open, as a writer stopped there would.
  const int status = RunPastSizeLimit(100, [&]() -> int {
    NewFile f;
    int err = 0;
    if (!f.Create(target, err)) _exit(5);
    const std::string big(500, 'x');
    const ssize_t n1 = ::write(f.fd(), big.data(), big.size());
    const ssize_t n2 = ::write(f.fd(), big.data(), big.size());
    _exit(n1 == 100 && n2 < 0 && errno == EFBIG ? 0 : 4);
  });
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Read(target), "old\r\n");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"x.TRC"});
}

// fault: a first row that did not fit on a full disk left an empty table
// behind. The table the append created goes again; the folder is as before.
TEST(AppendLockedTest, FailedFirstWriteLeavesNoFile) {
  const fs::path dir = Folder("full_first");
  const fs::path table = dir / "OVn_Params_MUA.txt";
  const int status = AppendPastSizeLimit(table, 100, std::string(60, 'h'), std::string(60, 'r'));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Entries(dir).empty());
}

}  // namespace
}  // namespace ovn
