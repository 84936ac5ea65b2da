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
#include "foundation/threads.h"
#include "analysis/iv/iv_chain.h"
#include "analyse_iv.h"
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
               "       ovn-probe analyse --task 1 FILE\n");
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
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--task" && i + 1 < argc) {
      task = std::atoi(argv[++i]);
    } else if (a == "--dump" && i + 1 < argc) {
      dump = argv[++i];
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty() || (command == "open" && (task < 1 || task > 5))) return Usage();
  // Only the I-V chain runs headless so far.
  if (analyse && task != 1) return Usage();

  SetDefaults();
  SetCPUCount(GetCpuCount());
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
  if (analyse && result.loaded) {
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
