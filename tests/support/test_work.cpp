#include "support/test_work.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/test_paths.h"

namespace ovn::test {
namespace {

// Removes the folder at the end of a run in which no test failed.
class RemoveWhenPassed : public ::testing::EmptyTestEventListener {
 public:
  explicit RemoveWhenPassed(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void OnTestProgramEnd(const ::testing::UnitTest& run) override {
    std::error_code ec;
    if (run.Passed()) std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

const char* TestWorkDir() {
  static const std::string folder = [] {
    namespace fs = std::filesystem;
    const fs::path d = fs::path(TestOutDir()) / ("run-" + std::to_string(::getpid()));
    // A failed run of an earlier process with the same id may have left it.
    std::error_code ec;
    fs::remove_all(d, ec);
    fs::create_directories(d);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RemoveWhenPassed(d));
    return d.string();
  }();
  return folder.c_str();
}

}  // namespace ovn::test
