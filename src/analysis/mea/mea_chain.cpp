#include "analysis/mea/mea_chain.h"

#include <algorithm>

#include "analysis/mea/mea_detect.h"
#include "analysis/spt/spt_bursts.h"
#include "analysis/spt/spt_diagnosis.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_sdf.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"

namespace ovn {

namespace {

// The table holds what the user set for each electrode since the open, over
// what the settings file restored when "Load last settings" was on then: a
// threshold in force survives another electrode and back whatever the option
// says now, and the file written at the next open holds the one shown.
void ThresholdForElectrode() {
  float stored = 0;
  GetElectrodeThreshold(stored);
  // The baseline is always estimated: a stored threshold is relative to this
  // electrode's own baseline, never to the one of the electrode before.
  float threshold = mea.MEAThreshold;
  CalcNoiseThreshold(mea.MEABaseline, threshold);
  mea.MEAThreshold = stored != 0 ? stored : threshold;
}

}  // namespace

bool PrepareMEAElectrode(const std::filesystem::path& path) {
  const bool ok = LoadElectrodeTrace(path).ok;
  ev.SpikeCount = 0;
  ev.MEASpikeCount = 0;
  ev.SpikeStoreFullAt = 0;
  view.FullFirstSample = view.ZoomFirstSample = 0;
  view.FullLastSample = view.ZoomLastSample = std::max(rec.TraceLength - 1, 0);
  view.FullFirstTime = view.ZoomFirstTime = 0;
  view.FullLastTime = view.ZoomLastTime =
      static_cast<float>(rec.SampleInterval * std::max(rec.TraceLength - 1, 0));
  view.PrevZoomFirstTime = view.PrevZoomLastTime = 0;
  if (!ok) {
    // No trace gives no estimate: the threshold is the one stored for this
    // electrode (0 when none), never the electrode's or recording's before.
    float stored = 0;
    GetElectrodeThreshold(stored);
    mea.MEAThreshold = stored;
    return false;
  }
  CalcMEAYRange();
  ThresholdForElectrode();
  return true;
}

std::string RunMEAAnalysisHeadless(const std::filesystem::path& path, int stage) {
  ClampSpTSettings();
  if (stage == 0 && !PrepareMEAElectrode(path)) return {};
  // An electrode whose trace was refused has nothing to analyse at any
  // stage: a settings change shows no train of 0 spikes for it.
  if (rec.TraceLength <= 0) return {};
  if (stage == 0 || stage == 3) {
    DetectMEASpikes(cfg.SoftTh == 0);
    CalcSpikeAreaRatio();
  }
  CalcISI(1);
  if (stage == 0 || stage == 2 || stage == 3) CalcSDF();
  if (stage == 0 || stage == 1 || stage == 3) {
    DetectBursts();
    CalcBurstParams();
  }
  FindMEAZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
  CalcSpTPlotData(spt.PlotBoxesVisible, cfg.ISIHistParzen != 0);
  return MakeSpTDiagnosis();
}

std::string MEATraceRefusal(const std::string& name) {
  if (rec.TraceLength > 0 || ovnb.TraceProblem.empty()) return {};
  return "Error opening " + name + "\r" + ovnb.TraceProblem;
}

bool MEAElectrodeRefused() {
  return cfg.CurrentTask == 5 && rec.DataLoaded && rec.TraceLength <= 0 &&
         !ovnb.TraceProblem.empty();
}

int WalkMEAElectrodes(const std::filesystem::path& path,
                      const std::function<void(int32_t, int32_t)>& visit,
                      std::vector<std::string>* refused) {
  const int32_t selWell = ovnb.SelWell, selElectrode = ovnb.SelElectrode;
  int visited = 0;
  const int64_t wells = std::clamp<int64_t>(ovnb.WellNum, 0, 4096);
  // The electrodes the electrode combo offers: a file of fewer channels than
  // a well's electrodes has no more.
  const int64_t electrodes = std::clamp<int64_t>(std::min(ovnb.OvnbChannels, ovnb.ElNum), 0, 4096);
  for (int32_t w = 0; w < wells; ++w) {
    for (int32_t e = 0; e < electrodes; ++e) {
      ovnb.SelWell = w;
      ovnb.SelElectrode = e;
      if (!PrepareMEAElectrode(path)) {
        if (refused) refused->push_back(ovnb.TraceProblem);
        continue;
      }
      DetectMEASpikes(cfg.SoftTh == 0);
      ++visited;
      if (visit) visit(w, e);
    }
  }
  ovnb.SelWell = selWell;
  ovnb.SelElectrode = selElectrode;
  return visited;
}

}  // namespace ovn
