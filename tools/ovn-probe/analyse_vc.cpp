/*
 * Prints the voltage-clamp chain's results as JSON. ParseVCOption switches settings on in cfg
 * before a run. RunAndPrintVCAnalysis prepares the recording if the caller has not, runs the
 * headless chain, and then reads cfg, the marker store and the per-step vc arrays to write the
 * options, markers, steps and diagnosis. Each step field comes from either the leak-subtracted
 * arrays or the plain ones, chosen by cfg.LeakSub as it stands after the chain.
 */
#include "analyse_vc.h"

#include <algorithm>

#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "printers.h"
#include "readers/protocol/episodes.h"

namespace ovn::probe {

namespace {

// Reads entries 1 to n, so index 0 is never used. Sample indexes are multiplied by
// rec.SampleInterval to give seconds: sample 2000 at 0.0001 s prints 0.2.
void Events(JsonWriter& j, const char* name, const int32_t* start, const int32_t* end, int n) {
  j.Key(name);
  j.BeginArray();
  const double dt = rec.SampleInterval;
  for (int k = 1; k <= n; ++k) {
    j.BeginObject();
    j.DoubleField("start_s", start[k] * dt);
    j.DoubleField("end_s", end[k] * dt);
    j.EndObject();
  }
  j.EndArray();
}

}  // namespace

// Only switches a setting on and never clears one. Any other argument returns false so the caller
// can try its other parsers.
bool ParseVCOption(const std::string& arg) {
  if (arg == "--leak-sub") {
    cfg.LeakSub = 1;
  } else if (arg == "--cap-norm") {
    cfg.CapNorm = 1;
  } else if (arg == "--inward") {
    cfg.Inward = 1;
  } else {
    return false;
  }
  return true;
}

void RunAndPrintVCAnalysis(JsonWriter& j, bool prepared) {
  // The caller passes `prepared` true when it has already run this preparation before loading a
  // settings file.
  if (!prepared) PrepareVCAfterOpen();
  const std::string diagnosis = RunVCAnalysisHeadless();

  j.Key("options");
  j.BeginObject();
  j.BoolField("leak_sub", cfg.LeakSub != 0);
  j.BoolField("cap_norm", cfg.CapNorm != 0);
  j.BoolField("inward", cfg.Inward != 0);
  j.EndObject();

  j.Key("markers");
  j.BeginObject();
  // The level-3 count is clamped to 0..kMaxEpisodes before it bounds the loop, so a negative
  // stored count prints an empty array.
  Events(j, "level3", markers.Level3Start, markers.Level3End,
         std::clamp(markers.Level3Count, 0, kMaxEpisodes));
  Events(j, "level4", markers.Level4Start, markers.Level4End, VCStepCount());
  j.EndObject();

  // Read after the chain has run, so the printed step values follow the LeakSub the chain left in
  // cfg.
  const bool lsub = cfg.LeakSub != 0;
  j.BoolField("leak_subtracted", lsub);
  j.Key("steps");
  j.BeginArray();
  for (int i = 1; i <= VCStepCount(); ++i) {
    j.BeginObject();
    j.FloatField("vstep_mV", vc.VCVcmd[i]);
    j.FloatField("hold_pA", lsub ? vc.VCIholdLsub[i] : vc.VCIhold[i]);
    j.FloatField("peak_pA", lsub ? vc.VCImaxLsub[i] : vc.VCImax[i]);
    j.FloatField("end_pA", lsub ? vc.VCIendLsub[i] : vc.VCIend[i]);
    j.FloatField("peak_amp_pA", lsub ? vc.VCIampmaxLsub[i] : vc.VCIampmax[i]);
    j.FloatField("end_amp_pA", lsub ? vc.VCIampendLsub[i] : vc.VCIampend[i]);
    j.FloatField("time_to_peak_ms", lsub ? vc.VCTtoPeakLsub[i] : vc.VCTtoPeak[i]);
    j.FloatField("half_act_ms", lsub ? vc.VCTHalfActLsub[i] : vc.VCTHalfAct[i]);
    // The leak fit has no subtracted variant, so these two values print the same whichever arrays
    // are chosen above.
    j.FloatField("leak_R_MOhm", vc.VCLeakR[i]);
    j.FloatField("leak_V0_mV", vc.VCLeakV0[i]);
    j.BoolField("leak_selected", vc.VCLeakStepSel[i] != 0);
    j.EndObject();
  }
  j.EndArray();
  j.FloatField("leak_R_mean_MOhm", vc.VCLeakRMean);

  PrintDiagnosis(j, diagnosis);
}

}  // namespace ovn::probe
