/*
 * Runs the I-V analysis as a fixed table of steps filtered by stage, prepares the I-V store after
 * a recording is opened, and drives a headless run that ends in the diagnosis text. The steps take
 * no arguments of their own, so results pass from one step to the next through the shared stores,
 * and the table order matters. For example, CalcRheobaseLatency (step 18) reads the Rheob of
 * FitFICurve (step 14) and the slot-12 fit of FitIVLatency (step 17).
 */
#include "analysis/iv/iv_chain.h"

#include "analysis/iv/iv_count.h"
#include "analysis/iv/iv_diagnosis.h"
#include "analysis/iv/iv_passive.h"
#include "analysis/iv/iv_pattern.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_spikes.h"
#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "readers/formats/atf.h"

namespace ovn {

// Mask bits are 0x1 for stage 0, 0x2 for stage 1, 0x4 for stage 2 and 0x8 for stage 3. 0xD puts
// CalcRheobaseLatency into stages 0, 2 and 3. In stage 2 it therefore uses the Rheob left by an
// earlier FitFICurve (0x9), and in stage 3 the latency fit left by an earlier FitIVLatency (0x5).
const IVChainStep kIVChain[24] = {
    {"", 0, nullptr},
    {"CalcIVSteps", 0x1, [] { CalcIVSteps(); }},
    {"CalcIVBaseline", 0x1, [] { CalcIVBaseline(); }},
    {"DetectIVSpikes", 0x9, [] { DetectIVSpikes(); }},
    {"CalcIVDeflection", 0x1, [] { CalcIVDeflection(); }},
    {"FitIVLine(IVVmMax, 16)", 0x3, [] { FitIVLine(iv.IVVmMax, kIVFitVmMax); }},
    {"FitIVLine(IVVmEnd, 17)", 0x3, [] { FitIVLine(iv.IVVmEnd, kIVFitVmEnd); }},
    {"CalcIVResistance(IVRmax, 1)", 0x3, [] { CalcIVResistance(iv.IVRmax, kIVFitRmax); }},
    {"CalcIVResistance(IVRend, 2)", 0x3, [] { CalcIVResistance(iv.IVRend, kIVFitRend); }},
    {"CalcIVRebound", 0x1, [] { CalcIVRebound(); }},
    {"FitIVSag(IVVsag, 5)", 0x5, [] { FitIVSag(iv.IVVsag, kIVFitVsag); }},
    {"FitIVSag(IVAdp, 6)", 0x5, [] { FitIVSag(iv.IVAdp, kIVFitAdp); }},
    {"FitIVRelSag(IVVsagRel, 14)", 0x5, [] { FitIVRelSag(iv.IVVsagRel, kIVFitVsagRel); }},
    {"FitIVRelSag(IVAdpRel, 15)", 0x5, [] { FitIVRelSag(iv.IVAdpRel, kIVFitAdpRel); }},
    {"FitFICurve", 0x9, [] { FitFICurve(); }},
    {"CalcIVISIParams", 0x9, [] { CalcIVISIParams(); }},
    {"CalcIVAccommodation", 0x9, [] { CalcIVAccommodation(); }},
    {"FitIVLatency", 0x5, [] { FitIVLatency(); }},
    {"CalcRheobaseLatency", 0xD, [] { CalcRheobaseLatency(); }},
    {"FitIVTauOn(0)", 0x1, [] { FitIVTauOn(0); }},
    {"FitIVTauOff(0)", 0x1, [] { FitIVTauOff(0); }},
    {"FitTauVsCurrent(IVTauOn, 9)", 0x3, [] { FitTauVsCurrent(iv.IVTauOn, kIVFitTauOn); }},
    {"FitTauVsCurrent(IVTauOff, 10)", 0x3, [] { FitTauVsCurrent(iv.IVTauOff, kIVFitTauOff); }},
    {"FitCapVsCurrent(IVCapac, 13)", 0x3, [] { FitCapVsCurrent(iv.IVCapac, kIVFitCapac); }},
};

std::vector<int> IVChainStepsFor(int stage) {
  std::vector<int> steps;
  // Stages outside 0..7 return no steps, which also keeps 1u << stage within the eight bits of the
  // mask.
  if (stage < 0 || stage > 7) return steps;
  for (int k = 1; k <= kIVChainSteps; ++k) {
    if (!(kIVChain[k].mask & (1u << stage))) continue;
    // With StepsFromHeader, the step currents were already copied from the ATF reader in
    // PrepareIVAfterOpen, so step 1 is left out of every stage.
    if (k == 1 && rec.StepsFromHeader) continue;
    steps.push_back(k);
  }
  return steps;
}

void RunIVChain(int stage) {
  for (int k : IVChainStepsFor(stage)) kIVChain[k].run();
}

void PrepareIVAfterOpen() {
  if (rec.StepsFromHeader) {
    // Only voltage sweeps exist: the step currents come from the protocol
    // keys that the ATF reader evaluated, and the chain skips CalcIVSteps.
    for (int i = 0; i <= kMaxEpisodes; ++i) {
      // Entries 0..kMaxEpisodes inclusive are copied, so each of these arrays holds kMaxEpisodes +
      // 1 entries.
      iv.IVIstepLevel[i] = atf.IVIstepLevel[i];
      iv.IVIstep[i] = atf.IVIstep[i];
      iv.IVIhold[i] = atf.IVIhold[i];
    }
    iv.IVNegStepCount = atf.IVNegStepCount;
    iv.IVParams.Irest = atf.Irest;
  }
  ClearIVSweepFlags();
  view.IgnoredCount = 0;
  iv.IVCorrTotal = 0;
  // Only the sweeps of the first Vm channel get their ranges here, after the flags and counters
  // above are cleared.
  CalcIVSweepRanges(rec.VmChannel[0], 0);
}

std::string RunIVAnalysisHeadless(int stage) {
  // These are set before the chain runs, so every step executes with WorkerCount 1 and no sweep
  // selected.
  workers.WorkerCount = 1;
  view.SingleSweepView = 0;
  view.SelectedSweep = 0;
  RunIVChain(stage);
  // The windows are reset only after the chain has run, so the steps still see the windows that
  // were set before the call.
  view.FullFirstSample = 0;
  view.FullLastSample = rec.TraceLength - 1;
  view.ZoomFirstSample = view.FullFirstSample;
  view.ZoomLastSample = view.FullLastSample;
  return MakeIVDiagnosis();
}

}  // namespace ovn
