// libFuzzer harness past the readers: a first byte below 128 picks a (task,
// extension) row of the open sequence, and the rest is the file; a first
// byte of 128 or more is the structured entry: the rest chooses a small
// valid recording of one task and its analysis settings (chains_recordings.h).
// The file is written to a file of this process, opened through
// OpenRecording exactly as the window opens it, and when it loads, the
// task's headless analysis chain runs on it as the program runs it after an
// open (I-V, mEPSC with its trace preparation, spike train or multi-unit,
// voltage clamp, MEA on the selected electrode). Inputs are at most a few
// tens of kilobytes, so the traces and event lists the chains work on stay
// small. Built with -DOVN_BUILD_FUZZ=ON (clang) and run by scripts/fuzz;
// every input starts from the same state.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_chain.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_histograms.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_store.h"
#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "fuzz/chains_recordings.h"
#include "fuzz/fuzz_state.h"
#include "readers/open/open_recording.h"

namespace ovn::fuzz {

// The analysis stores, fresh per input, and the dispatcher the workers post
// their completion to.
inline void FreshAnalysisState() {
  static bool shared = (InitShared(), true);
  (void)shared;
  ResetIVStore();
  ResetMepscStore();
  ResetMepscFitState();
  ResetSpTStore();
  ResetMUAStore();
  ResetVCStore();
  ResetMEAStore();
  static const ViewState fresh{};
  view = fresh;
  static QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  SetCPUCount(1);
}

// The task's chain on the recording the open sequence has just loaded.
inline void RunChain(int task, const std::filesystem::path& path) {
  cfg.CurrentTask = static_cast<uint8_t>(task);
  switch (task) {
    case 1:
      PrepareIVAfterOpen();
      RunIVAnalysisHeadless(0);
      break;
    case 2:
      PrepareMepscAfterOpen();
      if (PrepareMEPSCTrace(false)) {
        RunMEPSCAnalysisHeadless();
        // The amplitude histograms of the plot boxes, plain and smoothed.
        const int32_t last = mepsc.MepscEventCount - 1;
        CalcHistogram(ev.MepscAmp, 0, last, ev.MepscAmpHist, cfg.MAmpHstMax, cfg.MAmpHstBin);
        CalcParzenHistogram(ev.MepscAmp, 0, last, ev.MepscAmpHist, cfg.MAmpHstMax, cfg.MAmpHstBin,
                            1);
      }
      break;
    case 3:
      if (cfg.MultiUnitMode) {
        if (rec.CurrentWell < 0 || rec.CurrentWell >= std::max(rec.PlateWells, 1)) break;
        RunMUAAnalysisHeadless(0);
        WaitForWorkers();
        CalcMUAISIHist(cfg.MaxISIH, cfg.BinISIH / 1000);
        // The plot data of the boxes' codes, as the window's refresh makes it,
        // and the plate chain over the wells, on one spectrum worker.
        CalcMUAPlotData(0);
        WaitForWorkers();
        MUAPlateChainOptions plate;
        plate.spectrumWorkers = 1;
        plate.coherence = true;
        RunMUAPlateChain({0, std::max(rec.PlateWells - 1, 0)}, plate);
      } else {
        PrepareSpTAfterOpen();
        RunSpTAnalysisHeadless(0);
      }
      break;
    case 4:
      PrepareVCAfterOpen();
      RunVCAnalysisHeadless();
      break;
    case 5:
      RunMEAAnalysisHeadless(path, 0);
      break;
    default:
      break;
  }
  WaitForWorkers();
}

}  // namespace ovn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  struct Row {
    int task;
    const char* ext;
  };
  static constexpr Row kRows[] = {
      {1, "abf"}, {2, "abf"}, {3, "abf"}, {1, "atf"}, {1, "csv"},  {1, "ddf"}, {1, "snd"},
      {2, "ddf"}, {2, "atf"}, {2, "txt"}, {2, "csv"}, {2, "cnt"},  {3, "txt"}, {3, "ddf"},
      {3, "atf"}, {4, "ddf"}, {3, "asc"}, {3, "osf"}, {3, "ovnd"}, {3, "csv"}, {5, "ovnb"}};
  if (size == 0 || !ovn::fuzz::FreshState(true)) return 0;
  ovn::fuzz::FreshAnalysisState();
  const Row& picked = kRows[data[0] % (sizeof kRows / sizeof kRows[0])];
  int task = picked.task;
  std::string ext = picked.ext, recording;
  const bool structured = data[0] >= 128;
  if (structured) {
    ovn::fuzz::Choices choices(data + 1, size - 1);
    ovn::fuzz::ChainRecording r = ovn::fuzz::MakeChainRecording(choices);
    task = r.task;
    ext = r.ext;
    recording = std::move(r.bytes);
  }
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ovn-fuzz-chains-" + std::to_string(::getpid()));
  static const bool made = [] {
    std::error_code e;
    std::filesystem::create_directories(dir, e);
    std::atexit([] {
      std::error_code gone;
      std::filesystem::remove_all(dir, gone);
    });
    return true;
  }();
  (void)made;
  const std::filesystem::path file = dir / ("input." + ext);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (structured)
      out.write(recording.data(), static_cast<std::streamsize>(recording.size()));
    else
      out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    if (!out) return 0;
  }
  const ovn::OpenResult r = ovn::OpenRecording(task, file);
  if (r.loaded) ovn::fuzz::RunChain(task, file);
  return 0;
}
