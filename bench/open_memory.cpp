// Resident memory of the process through a series of opens in the mEPSC task,
// for compare_read.sh (not a benchmark of its own; run by the script):
//   open_memory LARGE SMALL REFUSED
// opens LARGE and prepares its trace as the mEPSC task does, then the
// refused file, LARGE again, then SMALL, and prints the resident memory
// (MiB, /proc/self/statm) at the start and after each step.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "analysis/mepsc/mepsc_chain.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "readers/open/open_recording.h"

namespace {

double ResidentMiB() {
  long size = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
  std::fclose(f);
  return static_cast<double>(resident) * sysconf(_SC_PAGESIZE) / (1 << 20);
}

void Step(const char* what, const std::filesystem::path& p) {
  const ovn::OpenResult r = ovn::OpenRecording(2, p);
  bool prepared = false;
  if (r.loaded) {
    ovn::PrepareMepscAfterOpen();
    prepared = ovn::PrepareMEPSCTrace(false);
  }
  std::printf("%-28s %9.1f MiB  %s\n", what, ResidentMiB(),
              r.loaded ? (prepared ? "loaded, trace prepared" : "loaded") : "refused");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: open_memory LARGE SMALL REFUSED\n");
    return 2;
  }
  ovn::SetDefaults();
  ovn::SetCPUCount(ovn::GetCpuCount());
  if (!ovn::ReserveSampleStore()) return 1;
  std::printf("%-28s %9.1f MiB\n", "start", ResidentMiB());
  Step("large", argv[1]);
  Step("refused after the large", argv[3]);
  Step("large again", argv[1]);
  Step("small after the large", argv[2]);
  return 0;
}
