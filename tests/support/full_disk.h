// A full disk for the test process: writes past a file-size limit fail with
// "File too large" (SIGXFSZ ignored), as they fail on a disk without room.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <functional>

namespace ovn::testing {

// Runs `act` under a file-size limit of `bytes` (the programs it starts
// too), then puts the limit and SIGXFSZ back.
inline void OnAFullDisk(size_t bytes, const std::function<void()>& act) {
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = static_cast<rlim_t>(bytes);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  act();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
}

}  // namespace ovn::testing
