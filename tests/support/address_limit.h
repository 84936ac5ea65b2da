// Bounds the address space of a test's child process, so that a reader that
// would hold a whole huge input in memory fails with std::bad_alloc instead
// of passing on a large machine.
#pragma once

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace ovn::testing {

// Limits this process to the address space it uses now plus `extraMb`
// megabytes. Returns 0, or an exit code for the child when the limit could
// not be set (2: no VmSize in /proc/self/status, 3: setrlimit refused).
inline int LimitAddressSpaceToNowPlus(long long extraMb) {
  std::ifstream status("/proc/self/status");
  std::string line;
  long long vmKb = -1;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) vmKb = std::stoll(line.substr(7));
  if (vmKb < 0) return 2;
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max =
      static_cast<rlim_t>(vmKb) * 1024 + static_cast<rlim_t>(extraMb) * 1024 * 1024;
  return setrlimit(RLIMIT_AS, &limit) == 0 ? 0 : 3;
}

}  // namespace ovn::testing
