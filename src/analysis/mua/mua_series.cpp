#include "analysis/mua/mua_series.h"

#include <algorithm>
#include <vector>

#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_bursts.h"
#include "analysis/spt/spt_sdf.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"

namespace ovn {

int MUAElectrodesPerWell() {
  return MEAElectrodesPerWell(rec.PlateWells);
}

int MUAElectrodesInUse() {
  return std::clamp<int>(rec.ElectrodesInUse, 0, MUAElectrodesPerWell());
}

namespace {

// Electrodes of the interval and SDF routines.
int SeriesElectrodes() {
  return rec.PlateWells == 1 ? MUAElectrodesInUse() : MUAElectrodesPerWell();
}

ElectrodeTrain SelectedTrain(int e) {
  const uint8_t* sel = SubChannelSelectRef(rec.PlateWells, rec.CurrentWell, e);
  return PlateTrain(rec.PlateWells, rec.CurrentWell, e, sel && *sel == 1 ? 1 : 0);
}

ElectrodeTrain CurrentSubTrain(int e) {
  return PlateTrain(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel == 1 ? 1 : 0);
}

float MaxOf(const float* v, int32_t n, float start) {
  for (int32_t i = 0; i < n; ++i) start = std::max(start, v[i]);
  return start;
}

}  // namespace

void CalcMUAISI(int32_t lag) {
  if (!rec.WorkStore) return;
  lag = std::max(lag, 1);
  for (int e = 0; e < SeriesElectrodes(); ++e) {
    float* isi = MUASlot(MUAISI, e);
    float* diff = MUASlot(MUAISIDiff, e);
    isi[kMUAMaxCell] = isi[kMUAMinCell] = 0;
    diff[kMUAMaxCell] = diff[kMUAMinCell] = 0;
    const ElectrodeTrain tr = SelectedTrain(e);
    const int32_t ni = tr.n - lag;  // intervals
    for (int32_t j = 0; j < ni; ++j)
      isi[j] = static_cast<float>(static_cast<double>(tr.t[j + lag]) - tr.t[j]);
    isi[kMUAMaxCell] = MaxOf(isi, ni, 0.0f);
    float mx = 0, mn = 0;
    for (int32_t j = 0; j + 1 < ni; ++j) {
      diff[j] = static_cast<float>(static_cast<double>(isi[j + 1]) - isi[j]);
      mx = std::max(mx, diff[j]);
      mn = std::min(mn, diff[j]);
    }
    diff[kMUAMaxCell] = mx;
    diff[kMUAMinCell] = mn;
  }
}

void CalcMUASDF() {
  if (!rec.WorkStore) return;
  const SDFRule rule = CurrentSDFRule();
  const int32_t bins = SDFBinsFor(SpTRecordingDuration(), rule, kMUASDFMaxBins);
  spt.SDFBinCount = bins;
  ++mua.SDFGeneration;
  for (int e = 0; e < SeriesElectrodes(); ++e) {
    float* sdf = MUASlot(MUASDF, e);
    sdf[kMUAMaxCell] = 0;
    const ElectrodeTrain tr = SelectedTrain(e);
    if (tr.n > 0) {
      sdf[kMUAMaxCell] = SpikeDensity(tr.t, tr.n, bins, rule, sdf);
    } else {
      std::fill(sdf, sdf + bins, 0.0f);
    }
  }
}

void DetectMUABursts() {
  if (!rec.WorkStore) return;
  const int E = MUAElectrodesInUse();
  for (int e = 0; e < E; ++e) std::fill_n(MUASlot(MUASpikeBurstFlag, e), kMUASlotSize, 0.0f);
  const BurstRule rule = CurrentBurstRule();
  static std::vector<int32_t> first(kMUASeriesCells), last(kMUASeriesCells);
  for (int e = 0; e < E; ++e) {
    float* spikes = MUASlot(MUABurstSpikes, e);
    float* start = MUASlot(MUABurstStart, e);
    float* end = MUASlot(MUABurstEnd, e);
    float* flag = MUASlot(MUASpikeBurstFlag, e);
    // An unknown algorithm finds no bursts: no count of an earlier run is kept.
    spikes[kMUAMaxCell] = 0;
    mua.MUABurstCount[e] = 0;
    const ElectrodeTrain tr = CurrentSubTrain(e);
    if (tr.n <= 0 || rule.algorithm < 1 || rule.algorithm > 3) continue;
    BurstList out{first.data(), last.data(), spikes, kMUASeriesCells, 0};
    FindBursts(MUASlot(MUAISI, e), tr.n, rule, out);
    mua.MUABurstCount[e] = out.count;
    for (int32_t b = 0; b < out.count; ++b) {
      start[b] = static_cast<float>(first[b]);
      end[b] = static_cast<float>(last[b]);
      flag[first[b]] = 1.0f;
      for (int32_t s = first[b] + 1; s < last[b]; ++s) flag[s] = 2.0f;
      flag[last[b]] = 3.0f;
      spikes[kMUAMaxCell] = std::max(spikes[kMUAMaxCell], spikes[b]);
    }
  }
}

void CalcMUABurstParams() {
  if (!rec.WorkStore) return;
  static std::vector<int32_t> first(kMUASeriesCells), last(kMUASeriesCells);
  for (int e = 0; e < MUAElectrodesInUse(); ++e) {
    const int32_t nb = std::clamp<int32_t>(mua.MUABurstCount[e], 0, kMUASeriesCells);
    if (nb <= 0) continue;
    const ElectrodeTrain tr = CurrentSubTrain(e);
    const float* start = MUASlot(MUABurstStart, e);
    const float* end = MUASlot(MUABurstEnd, e);
    for (int32_t b = 0; b < nb; ++b) {
      // Indices outside the list (a list changed since the detection) are held inside it.
      first[b] = std::clamp(StoredIndex(start[b]), 0, std::max(tr.n - 1, 0));
      last[b] = std::clamp(StoredIndex(end[b]), first[b], std::max(tr.n - 1, 0));
    }
    float* cycle = MUASlot(MUABurstCycle, e);
    float* duration = MUASlot(MUABurstDuration, e);
    float* rate = MUASlot(MUABurstRate, e);
    float* si = MUASlot(MUABurstSI, e);
    if (tr.n <= 0) {
      std::fill_n(cycle, nb, 0.0f), std::fill_n(duration, nb, 0.0f);
      std::fill_n(rate, nb, 0.0f), std::fill_n(si, nb, 0.0f);
    } else {
      BurstParameters(tr.t, first.data(), last.data(), MUASlot(MUABurstSpikes, e), nb, cycle,
                      duration, rate, si);
    }
    cycle[kMUAMaxCell] = MaxOf(cycle, nb, 0.0f);
    duration[kMUAMaxCell] = MaxOf(duration, nb, 0.0f);
    rate[kMUAMaxCell] = MaxOf(rate, nb, 0.0f);
    si[kMUAMaxCell] = MaxOf(si, nb, 0.0f);
  }
}

namespace {

void FindMUASpikes(int32_t well, float start, float end, int32_t* first, int32_t* last) {
  const int per = MUAElectrodesPerWell();
  std::fill_n(first, per, 0);
  std::fill_n(last, per, 0);
  const bool fromStart = start < SpTRecordingDuration() / 2;
  for (int e = 0; e < per; ++e) {
    const ElectrodeTrain tr = PlateTrain(rec.PlateWells, well, e, 0);
    if (tr.n <= 0) {
      last[e] = -1;
      continue;
    }
    FindWindowItems(tr.t, tr.n, start, end, fromStart, first[e], last[e]);
  }
}

}  // namespace

void FindMUAFullSpikes(int32_t well, float start, float end) {
  FindMUASpikes(well, start, end, mua.MUAFullFirstSpike, mua.MUAFullLastSpike);
}

void FindMUAZoomSpikes(int32_t well, float start, float end) {
  FindMUASpikes(well, start, end, mua.MUAZoomFirstSpike, mua.MUAZoomLastSpike);
  FindMUAZoomBursts(well);
}

void FindMUAZoomBursts(int32_t well) {
  if (!rec.WorkStore) return;
  for (int e = 0; e < MUAElectrodesPerWell(); ++e) {
    mua.MUAZoomFirstBurst[e] = 0;
    mua.MUAZoomLastBurst[e] = -1;
    const int32_t bursts = std::clamp<int32_t>(mua.MUABurstCount[e], 0, kMUASeriesCells);
    const ElectrodeTrain tr = PlateTrain(rec.PlateWells, well, e, rec.CurrentSubChannel == 1);
    const int32_t z0 = mua.MUAZoomFirstSpike[e], z1 = mua.MUAZoomLastSpike[e];
    if (bursts == 0 || z1 < z0 || z0 < 0 || z1 >= tr.n) continue;
    const float t0 = tr.t[z0], t1 = tr.t[z1];
    const float* startOf = MUASlot(MUABurstStart, e);
    int32_t first = -1, last = -1;
    for (int32_t b = 0; b < bursts; ++b) {
      const int32_t s = StoredIndex(startOf[b]);
      const float t = s >= 0 && s < tr.n ? tr.t[s] : 0.0f;
      if (first < 0 && t >= t0) first = b;
      if (t <= t1) last = b;
    }
    if (first >= 0 && last >= 0 && first <= last) {
      mua.MUAZoomFirstBurst[e] = first;
      mua.MUAZoomLastBurst[e] = last;
    }
  }
}

}  // namespace ovn
