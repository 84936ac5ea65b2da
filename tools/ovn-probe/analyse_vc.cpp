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

void Events(JsonWriter& j, const char* name, const int32_t* start, const int32_t* end, int n) {
  j.Key(name);
  j.BeginArray();
  const double dt = rec.SampleInterval;
  for (int k = 1; k <= n; ++k) {
    j.BeginObject();
    j.Key("start_s");
    j.Double(start[k] * dt);
    j.Key("end_s");
    j.Double(end[k] * dt);
    j.EndObject();
  }
  j.EndArray();
}

void Field(JsonWriter& j, const char* key, float v) {
  j.Key(key);
  j.Float(v);
}

}  // namespace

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

void RunAndPrintVCAnalysis(JsonWriter& j) {
  PrepareVCAfterOpen();
  const std::string diagnosis = RunVCAnalysisHeadless();

  j.Key("options");
  j.BeginObject();
  j.Key("leak_sub");
  j.Bool(cfg.LeakSub != 0);
  j.Key("cap_norm");
  j.Bool(cfg.CapNorm != 0);
  j.Key("inward");
  j.Bool(cfg.Inward != 0);
  j.EndObject();

  j.Key("markers");
  j.BeginObject();
  Events(j, "level3", markers.Level3Start, markers.Level3End,
         std::clamp(markers.Level3Count, 0, kMaxEpisodes));
  Events(j, "level4", markers.Level4Start, markers.Level4End, VCStepCount());
  j.EndObject();

  const bool lsub = cfg.LeakSub != 0;
  j.Key("leak_subtracted");
  j.Bool(lsub);
  j.Key("steps");
  j.BeginArray();
  for (int i = 1; i <= VCStepCount(); ++i) {
    j.BeginObject();
    Field(j, "vstep_mV", vc.VCVcmd[i]);
    Field(j, "hold_pA", lsub ? vc.VCIholdLsub[i] : vc.VCIhold[i]);
    Field(j, "peak_pA", lsub ? vc.VCImaxLsub[i] : vc.VCImax[i]);
    Field(j, "end_pA", lsub ? vc.VCIendLsub[i] : vc.VCIend[i]);
    Field(j, "peak_amp_pA", lsub ? vc.VCIampmaxLsub[i] : vc.VCIampmax[i]);
    Field(j, "end_amp_pA", lsub ? vc.VCIampendLsub[i] : vc.VCIampend[i]);
    Field(j, "time_to_peak_ms", lsub ? vc.VCTtoPeakLsub[i] : vc.VCTtoPeak[i]);
    Field(j, "half_act_ms", lsub ? vc.VCTHalfActLsub[i] : vc.VCTHalfAct[i]);
    Field(j, "leak_R_MOhm", vc.VCLeakR[i]);
    Field(j, "leak_V0_mV", vc.VCLeakV0[i]);
    j.Key("leak_selected");
    j.Bool(vc.VCLeakStepSel[i] != 0);
    j.EndObject();
  }
  j.EndArray();
  Field(j, "leak_R_mean_MOhm", vc.VCLeakRMean);

  PrintDiagnosis(j, diagnosis);
}

}  // namespace ovn::probe
