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
//   ovn-probe analyse --task 2 FILE [--load-settings] [--algorithm N] [--smooth K]
//                     [--outward] [--biexp] [--filter HZ | --highpass HZ]
//       opens FILE as a fresh recording with default settings (with
//       --load-settings: with what the settings files restore, the threshold
//       they give kept, as the window does), prepares the trace and runs the mEPSC chain headless
//       with its event fits on worker threads (see analyse_mepsc.h); --algorithm sets MAlgorithm
//       (1..3), --smooth MSmoothOrder (0..9), --outward MOutwardCurr (upward
//       events), --biexp the bi-exponential fits; --filter / --highpass run
//       the low- or high-pass FIR filter with that corner before detection.
//   ovn-probe analyse --task 3 FILE [--burst-algorithm N] [--sdf-kernel N]
//       [--sdf-width S] [--ignore A:B]...
//       a single spike train through the spike-train chain (analyse_spt.h);
//       --ignore leaves the section A..B s out (ignore_option.h).
//   ovn-probe analyse --task 3 LIST [--well N] [--ignore A:B]...
//       a plate spike list (CSV, OSF, ovnd) through the multi-unit chain, a
//       well at a time (analyse_mea.h); N is the well index, counted from 0,
//       where send's --well W counts from 1.
//   ovn-probe analyse --task 5 FILE.ovnb [--well N --electrode M] [--ignore A:B]...
//       every electrode's threshold, noise and spikes, then the selected
//       electrode through the MEA chain (analyse_mea.h).
//   ovn-probe analyse --task 4 FILE [--load-settings] [--leak-sub] [--cap-norm] [--inward]
//       the voltage-clamp chain; the switches turn those settings on for
//       this run (see analyse_vc.h).
//   ovn-probe send --task N FILE --to xlsx|csv|txt [--dir DIR] [--count K] [--explain]
//                  [--load-settings] [--well W] [--electrode E] [--roi A:B:TYPE]...
//                  [--ignore A:B]... [--biexp] [--outward]
//       opens and analyses FILE as `analyse` does, then sends its rows (see
//       send.h); W is the well number, counted from 1.
//   ovn-probe export KIND --task N FILE --out PATH
//       opens and analyses FILE, then writes one export (see export.h).
//   --load-settings (open, analyse, send) reads the settings file and the
//       recording's analysis settings file as the open sequence does with
//       "Load last settings" on, and adds "settings" (see load_settings.h).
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

#include "analyse_iv.h"
#include "analyse_mea.h"
#include "analyse_mepsc.h"
#include "analyse_spt.h"
#include "analyse_vc.h"
#include "analysis/iv/iv_chain.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "export.h"
#include "foundation/file_writes.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "ignore_option.h"
#include "json.h"
#include "load_settings.h"
#include "printers.h"
#include "probe_run.h"
#include "readers/io/reader_notes.h"
#include "readers/io/shortfall.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "send.h"

namespace fs = std::filesystem;
using namespace ovn;
using ovn::probe::JsonWriter;

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: ovn-probe read FILE [--task N] [--dump DIR]\n"
      "       ovn-probe open --task N FILE [--load-settings] [--dump DIR]\n"
      "       ovn-probe analyse --task 1 FILE [--load-settings]\n"
      "       ovn-probe analyse --task 2 FILE [--load-settings] [--algorithm N] [--smooth K]\n"
      "                         [--outward] [--biexp] [--filter HZ | --highpass HZ]\n"
      "       ovn-probe analyse --task 3 FILE [--burst-algorithm N] [--sdf-kernel N]"
      " [--sdf-width S] [--ignore A:B]...\n"
      "       ovn-probe analyse --task 3 LIST [--well N] [--ignore A:B]...\n"
      "       ovn-probe analyse --task 5 FILE.ovnb [--well N] [--electrode M]"
      " [--ignore A:B]...\n"
      "       ovn-probe analyse --task 4 FILE [--load-settings] [--leak-sub] [--cap-norm]"
      " [--inward]\n"
      "       ovn-probe send --task N FILE --to xlsx|csv|txt [--dir DIR] [--count K] "
      "[--explain] [--load-settings]\n"
      "                      [--well W] [--electrode E] [--roi A:B:TYPE]... [--ignore A:B]..."
      " [--biexp] [--outward]\n"
      "       ovn-probe export KIND --task N FILE --out PATH (see export.h)\n"
      "wells: analyse --well N takes the well index, counted from 0 (0 is the first well);\n"
      "       send --well W takes the well number, counted from 1 (1 is the first well).\n"
      "electrodes: --electrode counts from 0 in both.\n");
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
  IgnoreFileSizeSignal();  // a write past ulimit -f fails instead of killing
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "send") return probe::RunSend(argc, argv);
  if (command == "export") return probe::RunExport(argc, argv);
  if (command != "read" && command != "open" && command != "analyse") return Usage();
  const bool analyse = command == "analyse";
  int task = command == "read" ? 0 : -1;
  fs::path file, dump;
  InitShared();        // the start-up sequence: settings and the shared tables
  int optionTask = 0;  // the task whose option was given (0: none)
  bool loadSettings = false;
  probe::MepscProbeOptions mepscOptions;
  // Marks an option of `t`'s chain; options of two tasks make a usage error.
  const auto optionOf = [&optionTask](int t) {
    optionTask = optionTask == 0 || optionTask == t ? t : -1;
  };
  // The options of this command; false: not one of them, or a usage error.
  const auto option = [&](const std::string& a, int& i) {
    const bool valued = i + 1 < argc;
    if (a == "--dump" && valued) {
      dump = argv[++i];
    } else if (a == "--load-settings" && command != "read") {
      loadSettings = true;
    } else if (!analyse) {
      return false;
    } else if (a == "--algorithm" && valued) {
      mepscOptions.algorithm = std::atoi(argv[++i]);
      optionOf(2);
    } else if (a == "--outward") {
      mepscOptions.outward = 1;
      optionOf(2);
    } else if (a == "--biexp") {
      mepscOptions.biexp = true;
      optionOf(2);
    } else if ((a == "--filter" || a == "--highpass") && valued) {
      mepscOptions.highPass = a == "--highpass";
      mepscOptions.filterHz = std::atof(argv[++i]);
      if (!(mepscOptions.filterHz > 0)) return false;  // a usage error
      optionOf(2);
    } else if (a == "--smooth" && valued) {
      mepscOptions.smooth = std::atoi(argv[++i]);
      optionOf(2);
    } else if (probe::TakeSpTOption(argc, argv, i) || probe::TakeIgnoreOption(argc, argv, i)) {
      optionOf(3);
    } else if (probe::TakeMEAOption(argc, argv, i)) {
      // --well and --electrode: plates of tasks 3 and 5; ignored elsewhere
    } else if (probe::ParseVCOption(a)) {
      optionOf(4);
    } else {
      return false;
    }
    return true;
  };
  if (const int status = probe::ReadProbeArguments(argc, argv, 2, task, file, Usage, option))
    return status;
  if (file.empty() || (command == "open" && (task < 1 || task > 5))) return Usage();
  // The chains that run headless so far; options only for their own task.
  if (analyse && (task < 1 || task > 5)) return Usage();
  if (optionTask != 0 && optionTask != task && !(optionTask == 3 && task == 5)) return Usage();
  if (!probe::IgnoreOptionsValid()) return Usage();

  SetCPUCount(GetCpuCount());
  if (!probe::StartTask(task)) return 1;

  if (loadSettings) probe::BeginSettingsForOpen(task, file);
  ClearShortfall();
  ClearReaderNotes();
  OpenResult result = command == "read" ? probe::ReadOnly(file, task) : OpenRecording(task, file);
  // The reader alone says how much of a cut file it read, and what else it
  // noted, as the open does.
  if (command == "read" && result.loaded) {
    result.shortfall = ShortfallText(reader_shortfall);
    result.notes = reader_notes;
  }

  JsonWriter j;
  j.BeginObject();
  j.StringField("file", file.filename().string());
  j.StringField("command", command);
  j.IntField("task", task);
  j.IntField("cpus", workers.CPUCount);  // the CPUs this process may use
  probe::PrintResult(j, result, command != "read");
  if (analyse && result.loaded && task == 1) PrepareIVAfterOpen();
  if (analyse && result.loaded && task == 2) PrepareMepscAfterOpen();
  if (loadSettings && result.loaded) probe::LoadSettingsAfterOpen(j, task);
  if (analyse && result.loaded && task == 2) {
    probe::RunAndPrintMepscAnalysis(j, mepscOptions, loadSettings);
  } else if (analyse && result.loaded && task == 3 && result.kind == RecordingKind::PlateSpikes) {
    probe::AnalyseMultiUnit(j, result);
  } else if (analyse && result.loaded && task == 3) {
    probe::AnalyseSpikeTrain(j, result);
  } else if (analyse && result.loaded && task == 5) {
    probe::AnalyseMEA(j, result, file);
  } else if (analyse && result.loaded && task == 4) {
    probe::RunAndPrintVCAnalysis(j, loadSettings);
  } else if (analyse && result.loaded) {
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
