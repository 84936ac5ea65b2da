/*
 * Handles the plate tasks of the probe. Task 3 runs the multi-unit chain well by well on a plate
 * spike list and writes per-electrode counts, rates and bursts with each well's correlation and
 * burst-latency matrices. Task 5 writes every electrode's detected spikes, then runs the MEA chain
 * on one selected electrode and passes its train to the single-train printer. The well and
 * electrode taken by TakeMEAOption stay in file-level state until these analyses read them.
 */
#include "analyse_mea.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "analyse_spt.h"
#include "analysis/mea/mea_chain.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "ignore_option.h"
#include "printers.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_list.h"

namespace ovn::probe {

namespace {

// Values of --well and --electrode; -1 means not given.
int32_t wellOption = -1, electrodeOption = -1;

// Takes the name the recording stored, from the table for 1, 24 or 48 wells with bounds checks,
// and falls back to the generated Axion name when none applies or it is empty.
std::string ElectrodeName(int wells, int w, int e) {
  std::string name;
  if (wells == 1 && e < kMaxElectrodes) name = rec.ElectrodeNames[e];
  if (wells == 24 && w < 24 && e < 16) name = rec.ElectrodeNames24[w][e];
  if (wells == 48 && w < 48 && e < 16) name = rec.ElectrodeNames48[w][e];
  return name.empty() ? AxionElectrodeName(wells, w, e) : name;
}

// Writes the top-left E x E block of a matrix as an array of rows.
void Matrix(JsonWriter& j, const float (*m)[kMaxElectrodes], int E) {
  j.BeginArray();
  for (int a = 0; a < E; ++a) {
    j.BeginArray();
    for (int b = 0; b < E; ++b) j.Float(m[a][b]);
    j.EndArray();
  }
  j.EndArray();
}

}  // namespace

bool TakeMEAOption(int argc, char** argv, int& i) {
  const std::string a = argv[i];
  if (i + 1 >= argc) return false;
  int32_t v;
  // The value is checked before the option's name, so a missing, non-numeric or negative value
  // refuses any option; on success i is moved onto the value.
  if (!ParseInt32(argv[i + 1], v) || v < 0) return false;
  if (a == "--well")
    wellOption = v;
  else if (a == "--electrode")
    electrodeOption = v;
  else
    return false;
  ++i;
  return true;
}

void AnalyseMultiUnit(JsonWriter& j, const OpenResult& r) {
  if (r.kind != RecordingKind::PlateSpikes) return;
  const int wells = rec.PlateWells;
  const int per = MEAElectrodesPerWell(wells);
  if (per == 0) return;
  ApplySpTOptions();
  ApplyIgnoreOptions();
  // The dispatcher is static so it stays alive while installed; it is removed again at the end of
  // the function.
  static QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  SetPlotCode(3, 1, kPlotMUACorrelation);
  SetPlotCode(3, 2, kPlotMUABurstLatency);
  mua.PlotBox2Visible = true;
  const double duration = SpTRecordingDuration();
  // As the window's statistics: the ignored time is no time analysed.
  const double analysed = duration - IgnoredTimeWithin(0, duration);
  j.IntField("ignored_sections", view.IgnoredCount);
  j.Key("wells");
  j.BeginArray();
  for (int w = 0; w < wells; ++w) {
    if (wellOption >= 0 && w != wellOption) continue;
    int64_t total = 0;
    for (int e = 0; e < per; ++e) total += PlateSpikeCount(wells, w, e, 0);
    // Wells without spikes are skipped unless a well was chosen, which is then written even when
    // empty.
    if (total == 0 && wellOption < 0) continue;
    rec.CurrentWell = w;
    const std::string diagnosis = RunMUAAnalysisHeadless(0);
    // The chain's results are read from the shared store only after its worker threads have
    // finished.
    WaitForWorkers();
    j.BeginObject();
    j.IntField("well", w);
    j.Key("electrodes");
    j.BeginArray();
    const int E = MUAElectrodesInUse();
    for (int e = 0; e < per; ++e) {
      const ElectrodeTrain tr = PlateTrain(wells, w, e, 0);
      const int64_t n = PlateSpikeCount(wells, w, e, 0);
      j.BeginObject();
      j.IntField("well", w);
      j.IntField("electrode", e);
      j.StringField("name", ElectrodeName(wells, w, e));
      j.IntField("spikes", n);
      // A list the reader filled holds the spikes before its first one left
      // out: its rate is theirs over that time.
      const float* full = MEAListFullAtRef(wells, w, e, 0);
      // Example: a list full at 30 s of a 100 s recording with 5 s of those ignored gives spikes
      // over 25 s; otherwise the rate is over the whole analysed time.
      const double span =
          full && *full > 0 && *full < duration ? *full - IgnoredTimeWithin(0, *full) : analysed;
      j.DoubleField("rate_hz", span > 0 ? static_cast<double>(n) / span : 0.0);
      // Electrodes past the ones the chain used have no burst results and report zero.
      const int32_t nb = e < E ? mua.MUABurstCount[e] : 0;
      j.IntField("bursts", nb);
      j.Key("burst_list");
      j.BeginArray();
      for (int32_t b = 0; b < nb; ++b) {
        const int32_t f = StoredIndex(MUASlot(MUABurstStart, e)[b]);
        const int32_t l = StoredIndex(MUASlot(MUABurstEnd, e)[b]);
        // Bursts whose stored ends are not an ordered pair of valid spike indices in this train
        // are left out, so burst_list may be shorter than the count.
        if (f < 0 || l < f || l >= tr.n) continue;
        j.BeginArray();
        j.Float(tr.t[f]);
        j.Float(tr.t[l]);
        j.EndArray();
      }
      j.EndArray();
      j.EndObject();
    }
    j.EndArray();
    j.Key("correlation");
    Matrix(j, mua.MUASDFCorr, E);
    j.Key("burst_latency");
    Matrix(j, mua.MUABurstLatency, E);
    j.Key("diagnosis");
    PrintLines(j, diagnosis);
    j.EndObject();
  }
  j.EndArray();
  SetGuiDispatcher(nullptr);
}

void AnalyseMEA(JsonWriter& j, const OpenResult& r, const std::filesystem::path& file) {
  if (r.kind != RecordingKind::ElectrodeFile) return;
  ApplySpTOptions();
  ApplyIgnoreOptions();
  j.Key("electrodes");
  j.BeginArray();
  WalkMEAElectrodes(file, [&j](int32_t w, int32_t e) {
    j.BeginObject();
    j.IntField("well", w);
    j.IntField("electrode", e);
    j.FloatField("threshold", mea.MEAThreshold);
    j.FloatField("baseline", mea.MEABaseline);
    j.FloatField("noise", mea.MEANoiseSD);
    j.IntField("spikes", ev.SpikeCount);
    j.Key("spike_times_s");
    j.BeginArray();
    for (int32_t c = 0; c < ev.SpikeCount; ++c) j.Float(ev.SpikeTimes[c]);
    j.EndArray();
    j.EndObject();
  });
  j.EndArray();
  // With no option given, the selection defaults to well 0 and electrode 0.
  ovnb.SelWell = std::max(wellOption, 0);
  ovnb.SelElectrode = std::max(electrodeOption, 0);
  j.Key("selected");
  j.BeginObject();
  j.IntField("well", ovnb.SelWell);
  j.IntField("electrode", ovnb.SelElectrode);
  j.EndObject();
  const std::string diagnosis = RunMEAAnalysisHeadless(file, 0);
  // Single-train results need a trace; without one, only the reader's reason, when it gave one, is
  // written.
  if (rec.TraceLength > 0) {
    PrintSpikeTrainResults(j, diagnosis);
  } else if (!ovnb.TraceProblem.empty()) {
    j.StringField("trace_problem", ovnb.TraceProblem);
  }
}

}  // namespace ovn::probe
