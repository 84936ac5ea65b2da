/*
 * Runs the single spike-train analysis as a fixed table of steps, each with a stage mask, with no
 * display step. SpTChainStepsFor picks the steps whose mask has bit `stage` set, in table order.
 * RunSpTAnalysisHeadless clamps the settings, calls those steps and returns the diagnosis text.
 */
#include "analysis/spt/spt_chain.h"

#include "analysis/spt/spt_bursts.h"
#include "analysis/spt/spt_diagnosis.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_sdf.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

// Mask 0x1 is stage 0 only, 0x5 stages 0 and 2, 0x3 stages 0 and 1, and 0xFF every stage. Entry 0
// is empty, so step numbers index the table directly.
const SpTChainStep kSpTChain[kSpTChainSteps + 1] = {
    {"", 0, nullptr},
    {"ResetSpTWindows", 0x1, [] { ResetSpTWindows(); }},
    {"CalcISI(1)", 0x1, [] { CalcISI(1); }},
    {"CalcSDF", 0x5,
     [] {
       CalcSDF();
       cfg.SpectrogramDone = 0;
     }},
    {"DetectBursts", 0x3, [] { DetectBursts(); }},
    {"DetectBurstClusters", 0x3, [] { DetectBurstClusters(); }},
    {"CalcBurstParams", 0x3, [] { CalcBurstParams(); }},
    {"FindZoomSpikesT", 0xFF, [] { FindZoomSpikesT(view.ZoomFirstTime, view.ZoomLastTime); }},
    {"CalcSpTPlotData", 0xFF,
     [] { CalcSpTPlotData(spt.PlotBoxesVisible, cfg.ISIHistParzen != 0); }},
};

std::vector<int> SpTChainStepsFor(int stage) {
  std::vector<int> steps;
  // Masks are 8 bits wide, so only stages 0..7 can select steps; stage 2, for example, gives steps
  // 3, 7 and 8.
  if (stage < 0 || stage > 7) return steps;
  for (int k = 1; k <= kSpTChainSteps; ++k)
    if (kSpTChain[k].mask & (1u << stage)) steps.push_back(k);
  return steps;
}

void ResetSpTWindows() {
  if (rec.TraceHasSamples) {
    view.FullFirstSample = view.ZoomFirstSample = 0;
    view.FullLastSample = view.ZoomLastSample = rec.TraceLength - 1;
    view.FullFirstTime = view.ZoomFirstTime = 0;
    // Example: 1,000 samples at 0.001 s end at 0.999 s, the time of the last sample.
    view.FullLastTime = view.ZoomLastTime =
        static_cast<float>(rec.SampleInterval * (rec.TraceLength - 1));
  } else {
    view.FullFirstTime = view.ZoomFirstTime = 0;
    view.FullLastTime = view.ZoomLastTime = static_cast<float>(SpTRecordingDuration());
  }
  view.PrevZoomFirstTime = view.PrevZoomLastTime = 0;
  view.FirstVisibleItem = view.ZoomFirstItem = 0;
  view.LastVisibleItem = view.ZoomLastItem = ev.SpikeCount - 1;
}

void PrepareSpTAfterOpen() {
  if (rec.TraceHasSamples && rec.VmTrace) {
    DetectSpTSpikes();
    rec.RecordingDuration = static_cast<float>(rec.TraceDuration);
  } else if (!rec.TraceHasSamples) {
    KeepTrainAsLoaded();
  }
  cfg.SpectrogramDone = 0;
  rec.DataLoaded = 1;
}

std::string RunSpTAnalysisHeadless(int stage) {
  ClampSpTSettings();
  for (int k : SpTChainStepsFor(stage)) kSpTChain[k].run();
  return MakeSpTDiagnosis();
}

}  // namespace ovn
