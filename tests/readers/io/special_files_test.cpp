// Names of recordings that are not regular files: a FIFO, a folder, a device.
// They are refused at once; none of them may make an open wait. A regular
// file that cannot be read is refused with that reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/io/file_problem.h"
#include "readers/io/mapped_file.h"
#include "readers/open/open_recording.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFifos[] = {"pipe.abf", "pipe.atf", "pipe.txt",
                                  "pipe.csv", "pipe.osf", "pipe.ovnb"};

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ovn-special-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* name : kFifos) ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0) << name;
    fs::create_directories(dir_ / "folder.abf");
    fs::create_symlink("/dev/null", dir_ / "device.atf");
    std::ofstream(dir_ / "empty.abf");
    std::ofstream(dir_ / "plain.txt") << "1 2\r\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<fs::path> Specials() const {
    return {dir_ / "pipe.abf", dir_ / "pipe.atf", dir_ / "pipe.txt", dir_ / "folder.abf",
            dir_ / "device.atf"};
  }

  // Runs `fn` on a thread. Should it wait (the old behaviour on a FIFO), a
  // writer opened on every FIFO of the folder releases it and the result is
  // false: the test fails instead of hanging.
  bool ReturnsAtOnce(const std::function<void()>& fn) const {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread t([&] {
      fn();
      done.set_value();
    });
    bool atOnce = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      for (const char* name : kFifos) {
        const int fd = ::open((dir_ / name).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    }
    t.join();
    return atOnce;
  }

  fs::path dir_;
};

TEST_F(SpecialFiles, ByteReadersRefuseEverythingButRegularFiles) {
  for (const fs::path& p : Specials()) {
    bool mapped = true, read = true;
    std::string bytes = "x";
    EXPECT_TRUE(ReturnsAtOnce([&] {
      mapped = MappedFile(p).ok();
      read = ReadWholeFile(p, bytes);
    })) << p;
    EXPECT_FALSE(mapped) << p;
    EXPECT_FALSE(read) << p;
    EXPECT_TRUE(bytes.empty()) << p;
  }
  // Regular files still read, an empty one as zero bytes.
  const MappedFile empty(dir_ / "empty.abf");
  EXPECT_TRUE(empty.ok());
  EXPECT_TRUE(empty.bytes().empty());
  const MappedFile plain(dir_ / "plain.txt");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.text(), "1 2\r\n");
  std::string text;
  EXPECT_TRUE(ReadWholeFile(dir_ / "plain.txt", text));
  EXPECT_EQ(text, "1 2\r\n");
}

TEST_F(SpecialFiles, OpeningOneAsARecordingIsRefusedWithoutWaiting) {
  SetDefaults();
  ASSERT_TRUE(ReserveSampleStore());
  for (const fs::path& p : Specials()) {
    for (int task = 1; task <= kTaskCount; ++task) {
      OpenResult r;
      EXPECT_TRUE(ReturnsAtOnce([&] { r = OpenRecording(task, p); })) << p << " task " << task;
      EXPECT_FALSE(r.loaded) << p << " task " << task;
    }
  }
}

// The spike-file readers that read their file in pieces: the CSV kind
// detection and the OSF and ovnb readers.
TEST_F(SpecialFiles, SpikeFileReadersRefuseAFifoWithoutWaiting) {
  SetDefaults();
  ASSERT_TRUE(ReserveSampleStore());
  const std::pair<const char*, int> cases[] = {{"pipe.csv", 3}, {"pipe.osf", 3}, {"pipe.ovnb", 5}};
  for (const auto& [name, task] : cases) {
    OpenResult r;
    EXPECT_TRUE(ReturnsAtOnce([&] { r = OpenRecording(task, dir_ / name); })) << name;
    EXPECT_FALSE(r.loaded) << name;
  }
}

// Runs `fn` in a child process that reads files as user nobody when the
// tests run as root (root reads every file); returns what `fn` returned, or
// a line that says why the child failed.
std::string RunAsUser(const std::function<std::string()>& fn) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const std::string out = fn();
    const ssize_t w = ::write(pipefd[1], out.data(), out.size());
    (void)w;
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return out;
}

// A recording without read permission is there and has bytes, but none can
// be read: the refusal says so, not "empty file" or the reader's guess.
TEST_F(SpecialFiles, AFileWithoutReadPermissionIsRefusedAsUnreadable) {
  SetDefaults();
  ASSERT_TRUE(ReserveSampleStore());
  const std::pair<const char*, int> cases[] = {
      {"locked.abf", 1}, {"locked.atf", 2}, {"locked.txt", 3}, {"locked.ddf", 2},
      {"locked.csv", 3}, {"locked.asc", 3}, {"locked.osf", 3}, {"locked.ovnb", 5}};
  for (const auto& [name, task] : cases) {
    std::ofstream(dir_ / name) << std::string(4096, '1');
    fs::permissions(dir_ / name, fs::perms::none);
  }
  const std::string expected = "cannot be read (Permission denied)";
  const std::string problems = RunAsUser([&] {
    std::string out;
    for (const auto& [name, task] : cases) {
      const std::string problem = FileProblem(dir_ / name);
      const OpenResult r = OpenRecording(task, dir_ / name);
      if (problem != expected || r.loaded || r.detail != expected)
        out += std::string(name) + ": FileProblem \"" + problem + "\", loaded " +
               std::to_string(r.loaded) + ", detail \"" + r.detail + "\"\n";
    }
    return out;
  });
  EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace ovn
