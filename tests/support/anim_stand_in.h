// The stand-in animation program of the window tests: a script named ovngif
// beside the test executable (where the window looks for the program) that
// writes its arguments, one a line, to `args` and then renames the file, so
// a test sees it whole. Test processes that run side by side share that
// place, so each holds an exclusive lock on a file of the test output
// folder for as long as its stand-in exists; a stand-in the window started
// has ended by then.
//
// Whether the window started it is known without a wait: a detached start
// returns once the program runs, and the stand-in writes `args` before it
// ends, so it runs or `args` is there.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace ovn::testing {

class AnimStandIn {
 public:
  explicit AnimStandIn(const std::filesystem::path& args) : args_(args) {
    namespace fs = std::filesystem;
    fs::create_directories(OVN_TEST_OUT);
    lock_ = ::open((std::string(OVN_TEST_OUT) + "/ovngif.lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    std::ofstream s(program_);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << args_.string()
      << ".part\"\nmv \"" << args_.string() << ".part\" \"" << args_.string() << "\"\n";
    s.close();
    fs::permissions(program_, fs::perms::owner_all);
  }
  ~AnimStandIn() {
    WaitUntilEnded();
    std::error_code ec;
    std::filesystem::remove(program_, ec);
    if (lock_ >= 0) {
      ::flock(lock_, LOCK_UN);
      ::close(lock_);
    }
  }
  AnimStandIn(const AnimStandIn&) = delete;
  AnimStandIn& operator=(const AnimStandIn&) = delete;

  // The window has started the stand-in (it runs, or it has written `args`).
  bool Started() const { return Running() || std::filesystem::exists(args_); }
  // The arguments the stand-in got, once it has ended; empty when it was
  // not started.
  std::string Arguments() const {
    WaitUntilEnded();
    std::ifstream in(args_, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    return got.str();
  }

 private:
  // A process runs the stand-in: the shell that reads the script names it
  // in its command line (until it ends; a process that has ended names
  // nothing).
  bool Running() const {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string pid = it->path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(it->path() / "cmdline", std::ios::binary);
      for (std::string word; std::getline(in, word, '\0');)
        if (word == program_.string()) return true;
    }
    return false;
  }
  void WaitUntilEnded() const {
    while (Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const std::filesystem::path args_;
  const std::filesystem::path program_ =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ovngif";
  int lock_ = -1;
};

}  // namespace ovn::testing
