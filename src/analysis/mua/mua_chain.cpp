#include "analysis/mua/mua_chain.h"

#include "analysis/mua/mua_matrices.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

std::string MakeMUADiagnosis() {
  int64_t total = 0;
  int active = 0;
  const int sub = rec.CurrentSubChannel == 1 ? 1 : 0;
  for (int e = 0; e < MUAElectrodesPerWell(); ++e) {
    const int32_t* c = MEASpikeCountRef(rec.PlateWells, rec.CurrentWell, e, sub);
    const int32_t n = c ? *c : 0;
    total += n;
    if (n > 5) ++active;
  }
  auto line = [](bool warn, const char* label, int64_t v) {
    return std::string(warn ? "\u25A0" : "\u25CB") + label + std::to_string(v) + "\r\n";
  };
  return line(total < 100, " Number of spikes in well: ", total) +
         line(active < rec.ElectrodesInUse / 2, " Number of active electrodes: ", active) +
         line(spt.SDFBinCount < 5000, " Number of samples in SDF: ", spt.SDFBinCount);
}

namespace {

// The chain of one well on the calling thread; the plot data without the
// spectra when `spectra` is false. Waits for nothing.
std::string RunWell(int stage, bool spectra) {
  ClampSpTSettings();
  if (stage == 0) {
    view.FullFirstTime = view.ZoomFirstTime = 0;
    view.FullLastTime = view.ZoomLastTime = static_cast<float>(SpTRecordingDuration());
    view.PrevZoomFirstTime = view.PrevZoomLastTime = 0;
    CalcMUAISI(1);
  }
  if (stage == 0 || stage == 2) CalcMUASDF();
  if (stage == 0 || stage == 1) {
    DetectMUABursts();
    CalcMUABurstParams();
  }
  FindMUAFullSpikes(rec.CurrentWell, view.FullFirstTime, view.FullLastTime);
  FindMUAZoomSpikes(rec.CurrentWell, view.ZoomFirstTime, view.ZoomLastTime);
  CalcMUAPlotDataBesideWorkers(stage, spectra);
  return MakeMUADiagnosis();
}

}  // namespace

std::string RunMUAAnalysisHeadless(int stage) {
  WaitForMUAWorkers();
  return RunWell(stage, true);
}

void RunMUAPlateChain(const std::vector<int>& wells, const MUAPlateChainOptions& options) {
  WaitForMUAWorkers();
  int pending = -1;  // the well whose spectra are on the workers
  auto finishPending = [&] {
    if (pending < 0) return;
    WaitForMUAWorkers();
    if (options.spectraDone) options.spectraDone(pending);
    pending = -1;
  };
  for (int w : wells) {
    rec.CurrentWell = w;
    const std::string diagnosis = RunWell(0, false);
    if (options.wellDone) options.wellDone(w, diagnosis);
    finishPending();
    if (options.spectrumWorkers <= 0) continue;
    const int32_t start = MUASDFBinOfTime(view.ZoomFirstTime);
    const int32_t end = MUASDFBinOfTime(view.ZoomLastTime);
    if (StartMUASpectraWorkers(options.spectrumWorkers, start, end, 0, 0, options.coherence)) {
      pending = w;
    } else {
      bool sliding = false;
      CalcMUASpectra(start, end, 0, 0, sliding);
      if (options.coherence) CalcMUASpectrumCorrelation(start, end);
      if (options.spectraDone) options.spectraDone(w);
    }
  }
  finishPending();
}

}  // namespace ovn
