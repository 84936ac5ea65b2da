// The animation program is started with an argument list, never through a
// shell: a script stands in for it and writes the arguments it received.
#include "platform/program_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

TEST(ProgramStartTest, ArgumentsArriveWholeAndUninterpreted) {
  const fs::path dir = fs::path(OVN_TEST_WORK) / "program-start";
  // Clearing the directory first keeps a leftover args.txt or marker file from an earlier run from
  // satisfying the checks below.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path script = dir / "ovngif";
  const fs::path out = dir / "args.txt";
  {
    std::ofstream s(script);
    // The script writes to a .part file and then renames it, so the wait loop sees args.txt only
    // once every argument is in it.
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out.string()
      << ".part\"\nmv \"" << out.string() << ".part\" \"" << out.string() << "\"\n";
  }
  // owner_all includes execute permission, so the script can be started directly.
  fs::permissions(script, fs::perms::owner_all);
  const std::vector<std::string> args = {"NumLoops=1", "FDelay=70", "EraseFile=True",
                                         "FiltSt=my cell; touch " + (dir / "pwned").string()};
  ASSERT_TRUE(StartDetachedProgram(script.string(), args));
  // The program runs detached, so the test polls for up to about 5 s (500 × 10 ms).
  for (int i = 0; i < 500 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "NumLoops=1\nFDelay=70\nEraseFile=True\nFiltSt=my cell; touch " +
                           (dir / "pwned").string() + "\n");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // An empty path and a path to no file both report failure.
  EXPECT_FALSE(StartDetachedProgram("", args));
  EXPECT_FALSE(StartDetachedProgram((dir / "missing").string(), args));
}

}  // namespace
}  // namespace ovn
