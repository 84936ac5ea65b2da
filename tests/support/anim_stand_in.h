// The stand-in animation program of the window tests: a script named ovngif
// beside the test executable (where the window looks for the program) that
// writes its arguments, one a line, to `args` and then renames the file, so
// a test sees it whole. Test processes that run side by side share that
// place, so each holds an exclusive lock on a file of the test output
// folder for as long as its stand-in exists.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ovn::testing {

class AnimStandIn {
 public:
  explicit AnimStandIn(const std::filesystem::path& args) {
    namespace fs = std::filesystem;
    fs::create_directories(OVN_TEST_OUT);
    lock_ = ::open((std::string(OVN_TEST_OUT) + "/ovngif.lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    std::ofstream s(program_);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << args.string()
      << ".part\"\nmv \"" << args.string() << ".part\" \"" << args.string() << "\"\n";
    s.close();
    fs::permissions(program_, fs::perms::owner_all);
  }
  ~AnimStandIn() {
    std::error_code ec;
    std::filesystem::remove(program_, ec);
    if (lock_ >= 0) {
      ::flock(lock_, LOCK_UN);
      ::close(lock_);
    }
  }
  AnimStandIn(const AnimStandIn&) = delete;
  AnimStandIn& operator=(const AnimStandIn&) = delete;

 private:
  const std::filesystem::path program_ =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ovngif";
  int lock_ = -1;
};

}  // namespace ovn::testing
