// Times reads of one recording inside one process, for compare_read.sh: the
// in-process side of the comparison, beside Python loops that read the same
// file with warm memory (not a benchmark of its own; run by the script).
//
//   read_in_process FILE RUNS          the reader as `ovn-probe read` runs it
//                                      (ABF or ATF), after one untimed read:
//                                      the stores' pages stay committed, as
//                                      the Python side's freed arrays do
//   read_in_process FILE RUNS --open T the whole open sequence of task T, which
//                                      gives the previous recording's pages
//                                      back first: what a repeated open in the
//                                      window costs
// Prints the median and the runs in seconds of wall-clock time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "readers/open/open_abf.h"
#include "readers/open/open_recording.h"
#include "readers/open/open_text_formats.h"

namespace {

ovn::OpenResult ReadOnce(const std::filesystem::path& p, int openTask) {
  if (openTask > 0) return ovn::OpenRecording(openTask, p);
  if (ovn::ExtractExtUpper(p.filename().string()) == "ABF") return ovn::ReadABFOnly(p, 0);
  return ovn::ReadTextFormatOnly(p, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--open")) {
    std::fprintf(stderr, "usage: read_in_process FILE RUNS [--open TASK]\n");
    return 2;
  }
  const std::filesystem::path file = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));
  const int task = argc == 5 ? std::atoi(argv[4]) : 0;
  ovn::SetDefaults();
  ovn::SetCPUCount(ovn::GetCpuCount());
  if (!ovn::ReserveSampleStore()) return 1;
  const ovn::OpenResult first = ReadOnce(file, task);
  if (!first.loaded && first.kind == ovn::RecordingKind::None) {
    std::fprintf(stderr, "not read: %s %s\n", first.message.c_str(), first.detail.c_str());
    return 1;
  }
  std::vector<double> s;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ReadOnce(file, task);
    s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::vector<double> sorted = s;
  std::sort(sorted.begin(), sorted.end());
  const size_t m = sorted.size();
  const double median = m % 2 ? sorted[m / 2] : (sorted[m / 2 - 1] + sorted[m / 2]) / 2;
  std::printf("%.4f", median);
  for (double x : s) std::printf(" %.4f", x);
  std::printf("\n");
  return 0;
}
