#include "analysis/mua/mua_chain.h"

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

std::string RunMUAAnalysisHeadless(int stage) {
  WaitForMUAWorkers();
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
  CalcMUAPlotData(stage);
  return MakeMUADiagnosis();
}

}  // namespace ovn
