/*
 * Writes the I-V results of the headless chain as JSON, reading them from the shared recording and
 * I-V stores (rec, iv, ivtau) that the chain filled beforehand. The per-sweep and per-spike arrays
 * are indexed from 1, so every range starts at 1 and ends one past the last sweep or spike. The
 * two local helpers clamp those ends so reads stay inside the stores. Fit ranges are the
 * exception, read at 0 and 1.
 */
#include "analyse_iv.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "analysis/iv/iv_columns.h"
#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "foundation/stores.h"
#include "printers.h"

namespace ovn::probe {

namespace {

// Number of sweeps to print: the recording's episode count held within 0..kMaxEpisodes, so a
// negative or oversized count cannot index past the per-sweep arrays.
int Sweeps() {
  return std::clamp<int>(rec.EpisodeCount, 0, kMaxEpisodes);
}

// Turns a stored float count into a whole number of spikes; the 0.1 absorbs float error below an
// integer, so 2.95 gives floor(3.05) = 3 while 2.8 gives 2, and the result is clamped to
// 0..kIVMaxSpikes.
int SpikeNumber(float c) {
  return std::clamp(static_cast<int>(std::floor(static_cast<double>(c) + 0.1)), 0, kIVMaxSpikes);
}

}  // namespace

void PrintIVAnalysis(JsonWriter& j, const std::string& diagnosis) {
  j.Key("summary");
  j.BeginObject();
  for (const ParamColumn& col : IVParamColumns()) {
    j.Key(col.text);
    j.Float(static_cast<float>(col.value(0)));
  }
  j.FloatField("IVTauOff0", iv.IVParams.IVTauOff0);
  j.EndObject();

  j.Key("counters");
  j.BeginObject();
  j.IntField("EpisodeCount", rec.EpisodeCount);
  j.IntField("IVNegStepCount", iv.IVNegStepCount);
  j.IntField("IVFirstSpikingSweep", iv.IVFirstSpikingSweep);
  j.IntField("IVIrregularSteps", iv.IVIrregularSteps);
  j.IntField("IVSpikeTotal", iv.IVSpikeTotal);
  j.IntField("IVReboundSpikeTotal", iv.IVReboundSpikeTotal);
  j.IntField("IVMaxSpikeCount", iv.IVMaxSpikeCount);
  j.EndObject();

  j.Key("sweeps");
  j.BeginObject();
  // Sweep 1 is the first entry: the range runs from 1 up to but not including Sweeps() + 1.
  j.IntArrayField("SweepPresent", rec.SweepPresent, 1, Sweeps() + 1);
  const std::pair<const char*, const float*> sweeps[] = {
      {"IVVrest", iv.IVVrest},
      {"IVIhold", iv.IVIhold},
      {"IVIstepLevel", iv.IVIstepLevel},
      {"IVIstep", iv.IVIstep},
      {"IVVmMax", iv.IVVmMax},
      {"IVVmMaxT", iv.IVVmMaxT},
      {"IVVmEnd", iv.IVVmEnd},
      {"IVVsag", iv.IVVsag},
      {"IVVsagRel", iv.IVVsagRel},
      {"IVVmAdpMax", iv.IVVmAdpMax},
      {"IVAdpT", iv.IVAdpT},
      {"IVAdp", iv.IVAdp},
      {"IVAdpRel", iv.IVAdpRel},
      {"IVRmax", iv.IVRmax},
      {"IVRend", iv.IVRend},
      {"IVSpCount", iv.IVSpCount},
      {"IVReboundSpCount", iv.IVReboundSpCount},
      {"IVSpLatency", iv.IVSpLatency},
      {"IVReboundLatency", iv.IVReboundLatency},
      {"IVTauOn", iv.IVTauOn},
      {"IVTauOff", iv.IVTauOff},
      {"IVCapac", iv.IVCapac},
      {"IVTauChiSq", ivtau.IVTauChiSq},
      {"IVBurstiness", iv.IVBurstiness},
      {"IVAccomm", iv.IVAccomm},
      {"IVAccomm1", iv.IVAccomm1},
  };
  for (const auto& [k, a] : sweeps) j.FloatArrayField(k, a, 1, Sweeps() + 1);
  j.EndObject();

  const std::pair<const char*, const IVSpikeArray*> spikes[] = {
      {"IVSpTime", &iv.IVSpTime},
      {"IVSpPeakT", &iv.IVSpPeakT},
      {"IVSpPeakVm", &iv.IVSpPeakVm},
      {"IVSpAmp", &iv.IVSpAmp},
      {"IVSpThVm", &iv.IVSpThVm},
      {"IVSpThT", &iv.IVSpThT},
      {"IVSpHalfWidth", &iv.IVSpHalfWidth},
      {"IVSpUpSlope", &iv.IVSpUpSlope},
      {"IVSpDownSlope", &iv.IVSpDownSlope},
      {"IVSpUpPhase", &iv.IVSpUpPhase},
      {"IVSpDownPhase", &iv.IVSpDownPhase},
      {"IVSpAhpVm", &iv.IVSpAhpVm},
      {"IVSpAhpT", &iv.IVSpAhpT},
      {"IVSpAhp", &iv.IVSpAhp},
      {"IVSpFastAhpVm", &iv.IVSpFastAhpVm},
      {"IVSpFastAhpT", &iv.IVSpFastAhpT},
      {"IVSpFastAhp", &iv.IVSpFastAhp},
      {"IVSpMinPhase", &iv.IVSpMinPhase},
      {"IVSpTimeToPeak", &iv.IVSpTimeToPeak},
      {"IVSpFallTime", &iv.IVSpFallTime},
      {"IVSpKinkT", &iv.IVSpKinkT},
      {"IVSpKinkVm", &iv.IVSpKinkVm},
      {"IVSpKinkD2Max", &iv.IVSpKinkD2Max},
      {"IVSpKinkD2Min", &iv.IVSpKinkD2Min},
      {"IVSpTimeToKink", &iv.IVSpTimeToKink},
      {"IVSpIniPhSl", &iv.IVSpIniPhSl},
      {"IVSpKinkPhSl", &iv.IVSpKinkPhSl},
      {"IVSpISI", &iv.IVSpISI},
      {"IVSpISIContrast", &iv.IVSpISIContrast},
  };
  j.Key("spikes");
  j.BeginArray();
  for (int s = 1; s <= Sweeps(); ++s) {
    const int n = SpikeNumber(iv.IVSpCount[s]);
    const int r = SpikeNumber(iv.IVReboundSpCount[s]);
    // Sweeps with neither step nor rebound spikes get no object, so the array does not hold one
    // entry per sweep.
    if (n == 0 && r == 0) continue;
    j.BeginObject();
    j.IntField("sweep", s);
    j.IntField("count", n);
    // Only the first n spikes of this sweep are written, from each measure's row for sweep s.
    for (const auto& [k, a] : spikes) j.FloatArrayField(k, (*a)[s], 1, n + 1);
    j.IntField("reboundCount", r);
    j.FloatArrayField("IVReboundSpTime", iv.IVReboundSpTime[s], 1, r + 1);
    j.EndObject();
  }
  j.EndArray();

  j.Key("fits");
  j.BeginArray();
  // Every slot is written, used or not; slots, like the parameters below, count from 1.
  for (int slot = 1; slot <= kIVFitSlots; ++slot) {
    j.BeginObject();
    j.IntField("slot", slot);
    j.IntField("kind", iv.IVFitKind[slot]);
    j.Key("params");
    j.BeginArray();
    for (int p = 1; p <= kIVFitParamCount; ++p) j.Float(iv.IVFitParams[slot][p]);
    j.EndArray();
    j.Key("range");
    j.BeginArray();
    // Unlike the parameters, the range is read from indices 0 and 1.
    j.Float(iv.IVFitRange[slot][0]);
    j.Float(iv.IVFitRange[slot][1]);
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();

  PrintDiagnosis(j, diagnosis);
}

}  // namespace ovn::probe
