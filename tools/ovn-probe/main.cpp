// ovn-probe: development tool. Loads a recording exactly as the program's
// open sequence does and prints one JSON object on stdout.
//
//   ovn-probe read FILE [--task N] [--dump DIR]
//       runs the reader of FILE alone (header, role detection, samples);
//       --task gives the task whose channel renaming applies (default 0).
//   ovn-probe open --task N FILE [--dump DIR]
//       runs OpenRecording for task N (reader, checks, channel views,
//       episode table and sweeps).
//   ovn-probe analyse --task 1 FILE
//       opens FILE as `open` does, then runs the I-V chain headless at stage
//       0 and adds its results (see analyse_iv.h).
//   ovn-probe analyse --task 2 FILE [--algorithm N] [--smooth K] [--outward]
//                     [--biexp] [--filter HZ | --highpass HZ]
//       opens FILE as a fresh recording with default settings, prepares the
//       trace and runs the mEPSC chain headless with its event fits on
//       worker threads (see analyse_mepsc.h); --algorithm sets MAlgorithm
//       (1..3), --smooth MSmoothOrder (0..9), --outward MOutwardCurr (upward
//       events), --biexp the bi-exponential fits; --filter / --highpass run
//       the low- or high-pass FIR filter with that corner before detection.
//   --dump DIR writes each stored channel k as DIR/<file name>.ch<k>.f32,
//       raw little-endian float32.
//
// Exit status: 0 when the recording was loaded, 1 when it was refused or
// stopped, 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "analysis/iv/iv_chain.h"
#include "analyse_iv.h"
#include "analyse_mepsc.h"
#include "json.h"
#include "printers.h"
#include "readers/protocol/episodes.h"
#include "readers/open/open_recording.h"

namespace fs = std::filesystem;
using namespace ovn;
using ovn::probe::JsonWriter;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ovn-probe read FILE [--task N] [--dump DIR]\n"
               "       ovn-probe open --task N FILE [--dump DIR]\n"
               "       ovn-probe analyse --task 1 FILE\n"
               "       ovn-probe analyse --task 2 FILE [--algorithm N] [--smooth K] [--outward]\n"
               "                         [--biexp] [--filter HZ | --highpass HZ]\n");
  return 2;
}

bool DumpChannels(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const int n = rec.ChannelCount;
  const int32_t len = rec.ChannelSamples[n >= 1 && n <= 4 ? n : 0];
  for (int k = 0; k < n && k < 4; ++k) {
    const float* s = TraceSlot(n, k);
    if (!s) continue;
    std::ofstream f(dir / (name + ".ch" + std::to_string(k) + ".f32"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(s), static_cast<std::streamsize>(len) * 4);
    if (!f) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command != "read" && command != "open" && command != "analyse") return Usage();
  const bool analyse = command == "analyse";
  int task = command == "read" ? 0 : -1;
  fs::path file, dump;
  probe::MepscProbeOptions mepscOptions;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--task" && i + 1 < argc) {
      task = std::atoi(argv[++i]);
    } else if (a == "--algorithm" && i + 1 < argc) {
      mepscOptions.algorithm = std::atoi(argv[++i]);
    } else if (a == "--outward") {
      mepscOptions.outward = 1;
    } else if (a == "--biexp") {
      mepscOptions.biexp = true;
    } else if ((a == "--filter" || a == "--highpass") && i + 1 < argc) {
      mepscOptions.highPass = a == "--highpass";
      mepscOptions.filterHz = std::atof(argv[++i]);
      if (!(mepscOptions.filterHz > 0)) return Usage();
    } else if (a == "--smooth" && i + 1 < argc) {
      mepscOptions.smooth = std::atoi(argv[++i]);
    } else if (a == "--dump" && i + 1 < argc) {
      dump = argv[++i];
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty() || (command == "open" && (task < 1 || task > 5))) return Usage();
  // The I-V and mEPSC chains run headless.
  if (analyse && task != 1 && task != 2) return Usage();

  SetDefaults();
  cfg.CurrentTask = static_cast<uint8_t>(task);
  if (!ReserveSampleStore()) {
    std::fprintf(stderr, "ovn-probe: cannot reserve the sample store\n");
    return 1;
  }

  OpenResult result = command == "read" ? probe::ReadOnly(file, task) : OpenRecording(task, file);

  JsonWriter j;
  j.BeginObject();
  j.Key("file");
  j.String(file.filename().string());
  j.Key("command");
  j.String(command);
  j.Key("task");
  j.Int(task);
  probe::PrintResult(j, result, command != "read");
  if (analyse && result.loaded && task == 2) {
    probe::RunAndPrintMepscAnalysis(j, mepscOptions);
  } else if (analyse && result.loaded) {
    PrepareIVAfterOpen();
    const std::string diagnosis = RunIVAnalysisHeadless(0);
    probe::PrintIVAnalysis(j, diagnosis);
  }
  j.EndObject();
  std::printf("%s\n", j.str().c_str());

  if (!dump.empty() && result.kind == RecordingKind::SampledTrace &&
      !DumpChannels(dump, file.filename().string())) {
    std::fprintf(stderr, "ovn-probe: cannot write to %s\n", dump.c_str());
    return 1;
  }
  return result.loaded ? 0 : 1;
}
