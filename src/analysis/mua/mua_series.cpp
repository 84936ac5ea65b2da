/*
 * Fills one well's series in a frame (MUAWell): intervals and their differences, SDFs, bursts with
 * flags and parameters, and the spike and burst index ranges of a time window. Each Calc, Detect
 * and Find function has an In form working on any frame and a plain form that builds the frame
 * over the shared stores through MUAWellOfStores. A frame holds three trains per electrode: by
 * select byte, by CurrentSubChannel, and sub-channel 0. Bursts read MUAISI, so CalcMUAISI comes
 * before DetectMUABursts, which comes before CalcMUABurstParams and FindMUAZoomBursts, both
 * reading the burst start and end slots.
 */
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

MUAWell MUAWellInputs(int well) {
  MUAWell w;
  w.wells = rec.PlateWells;
  w.well = well;
  w.perWell = MUAElectrodesPerWell();
  w.inUse = MUAElectrodesInUse();
  // A single-well plate gets series for the electrodes in use only; a multi-well plate for every
  // electrode of the well.
  w.series = w.wells == 1 ? w.inUse : w.perWell;
  w.work = rec.WorkStore != nullptr;
  for (int e = 0; e < w.perWell; ++e) {
    const uint8_t* sel = SubChannelSelectRef(w.wells, well, e);
    w.selected[e] = PlateTrain(w.wells, well, e, sel && *sel == 1 ? 1 : 0);
    w.current[e] = PlateTrain(w.wells, well, e, rec.CurrentSubChannel == 1 ? 1 : 0);
    w.first[e] = PlateTrain(w.wells, well, e, 0);
  }
  w.settings = SpTSettingsInRange(cfg);
  w.duration = SpTRecordingDuration();
  w.ignored = IgnoredTimeSectionList();
  w.keep = KeepPlateTrains();
  return w;
}

MUAWell MUAWellOfStores(int well) {
  // Static scratch: every frame built here shares these two index arrays, so two such frames must
  // not fill them at once.
  static std::vector<int32_t> first(kMUASeriesCells), last(kMUASeriesCells);
  MUAWell w = MUAWellInputs(well);
  w.regions = rec.WorkStore;
  w.regionStride = kMUARegionSize;
  w.scratchFirst = first.data();
  w.scratchLast = last.data();
  w.sdfBins = &spt.SDFBinCount;
  PointMUAWellAt(w, mua);
  return w;
}

namespace {

float MaxOf(const float* v, int32_t n, float start) {
  for (int32_t i = 0; i < n; ++i) start = std::max(start, v[i]);
  return start;
}

}  // namespace

void CalcMUAISI(int32_t lag) {
  CalcMUAISIIn(MUAWellOfStores(rec.CurrentWell), lag);
}

void CalcMUAISIIn(const MUAWell& w, int32_t lag) {
  if (!w.work) return;
  lag = std::max(lag, 1);
  for (int e = 0; e < w.series; ++e) {
    float* isi = w.Slot(MUAISI, e);
    float* diff = w.Slot(MUAISIDiff, e);
    isi[kMUAMaxCell] = isi[kMUAMinCell] = 0;
    diff[kMUAMaxCell] = diff[kMUAMinCell] = 0;
    const ElectrodeTrain tr = w.selected[e];
    // With fewer than lag + 1 spikes ni is 0 or below and no interval is written; lag 2 and times
    // 1, 1.5, 2.5 s give one interval, 1.5 s.
    const int32_t ni = tr.n - lag;  // intervals
    for (int32_t j = 0; j < ni; ++j)
      isi[j] = static_cast<float>(static_cast<double>(tr.t[j + lag]) - tr.t[j]);
    // As in a single train: an interval across an ignored section is 0, as
    // is every difference it enters.
    auto spans = [&](int32_t j) {
      return !w.ignored.empty() && TimesSpanSection(w.ignored, tr.t[j], tr.t[j + lag]);
    };
    for (int32_t j = 0; j < ni; ++j)
      if (spans(j)) isi[j] = 0;
    isi[kMUAMaxCell] = MaxOf(isi, ni, 0.0f);
    float mx = 0, mn = 0;
    // mx and mn start at 0, so the stored maximum is never below 0 and the minimum never above 0.
    for (int32_t j = 0; j + 1 < ni; ++j) {
      diff[j] = spans(j) || spans(j + 1)
                    ? 0.0f
                    : static_cast<float>(static_cast<double>(isi[j + 1]) - isi[j]);
      mx = std::max(mx, diff[j]);
      mn = std::min(mn, diff[j]);
    }
    diff[kMUAMaxCell] = mx;
    diff[kMUAMinCell] = mn;
  }
}

void CalcMUASDF() {
  if (!rec.WorkStore) return;
  ++mua.SDFGeneration;
  CalcMUASDFIn(MUAWellOfStores(rec.CurrentWell));
}

void CalcMUASDFIn(const MUAWell& w) {
  if (!w.work) return;
  const SpTAnalysisSettings& s = w.settings;
  const SDFRule rule{s.SDFType, s.SDFWidth, s.SDFDt};
  // One bin count for all electrodes, from the recording duration and the rule, capped at
  // kMUASDFMaxBins.
  const int32_t bins = SDFBinsFor(w.duration, rule, kMUASDFMaxBins);
  *w.sdfBins = bins;
  for (int e = 0; e < w.series; ++e) {
    float* sdf = w.Slot(MUASDF, e);
    sdf[kMUAMaxCell] = 0;
    const ElectrodeTrain tr = w.selected[e];
    if (tr.n > 0) {
      sdf[kMUAMaxCell] = SpikeDensity(tr.t, tr.n, bins, rule, sdf);
    } else {
      std::fill(sdf, sdf + bins, 0.0f);
    }
  }
}

namespace {

// The intervals the burst search reads for electrode e: MUAISI, where an
// interval across an ignored section (0 there) is the later spike time less
// the earlier, as for any other interval.
const float* BurstIntervals(const MUAWell& w, int e, std::vector<float>& scratch) {
  const float* isi = w.Slot(MUAISI, e);
  // With ignored sections, MUAISI is copied, so its zeros stay while the burst search sees the
  // real spanning intervals.
  if (w.ignored.empty()) return isi;
  // The copy is sized by the current train's interval count, while spans are tested on the
  // selected train's times.
  const int32_t n = std::clamp<int32_t>(w.current[e].n - 1, 0, kMUASeriesCells);
  scratch.assign(isi, isi + n);
  const ElectrodeTrain tr = w.selected[e];
  for (int32_t j = 0; j + 1 < tr.n && j < n; ++j)
    if (TimesSpanSection(w.ignored, tr.t[j], tr.t[j + 1]))
      scratch[static_cast<size_t>(j)] =
          static_cast<float>(static_cast<double>(tr.t[j + 1]) - tr.t[j]);
  return scratch.data();
}

}  // namespace

void DetectMUABursts() {
  DetectMUABurstsIn(MUAWellOfStores(rec.CurrentWell));
}

void DetectMUABurstsIn(const MUAWell& w) {
  if (!w.work) return;
  const int E = w.inUse;
  for (int e = 0; e < E; ++e) {
    // Flags of every electrode in use are cleared before any detection: the whole slot with
    // clearFlagSlots, else just the cells of the current train's spikes.
    const int32_t cells =
        w.clearFlagSlots ? kMUASlotSize : std::clamp(w.current[e].n, 0, kMUASlotSize);
    std::fill_n(w.Slot(MUASpikeBurstFlag, e), cells, 0.0f);
  }
  const SpTAnalysisSettings& s = w.settings;
  const BurstRule rule{s.BAlgorithm, s.MaxIntraB, s.MinInterB, s.MinSpInB};
  int32_t* first = w.scratchFirst;
  int32_t* last = w.scratchLast;
  std::vector<float> intervals;
  for (int e = 0; e < E; ++e) {
    float* spikes = w.Slot(MUABurstSpikes, e);
    float* start = w.Slot(MUABurstStart, e);
    float* end = w.Slot(MUABurstEnd, e);
    float* flag = w.Slot(MUASpikeBurstFlag, e);
    // An unknown algorithm finds no bursts: no count of an earlier run is kept.
    spikes[kMUAMaxCell] = 0;
    w.burstCount[e] = 0;
    const ElectrodeTrain tr = w.current[e];
    if (tr.n <= 0 || rule.algorithm < 1 || rule.algorithm > 3) continue;
    // FindBursts writes each burst's first and last spike index into the shared scratch and its
    // spike count into MUABurstSpikes, given kMUASeriesCells as room.
    BurstList out{first, last, spikes, kMUASeriesCells, 0};
    FindBursts(BurstIntervals(w, e, intervals), tr.n, rule, out);
    w.burstCount[e] = out.count;
    for (int32_t b = 0; b < out.count; ++b) {
      start[b] = static_cast<float>(first[b]);
      end[b] = static_cast<float>(last[b]);
      // A burst of spikes 4 .. 7 flags spike 4 as 1, spikes 5 and 6 as 2, and spike 7 as 3.
      flag[first[b]] = 1.0f;
      for (int32_t k = first[b] + 1; k < last[b]; ++k) flag[k] = 2.0f;
      flag[last[b]] = 3.0f;
      spikes[kMUAMaxCell] = std::max(spikes[kMUAMaxCell], spikes[b]);
    }
  }
}

void CalcMUABurstParams() {
  CalcMUABurstParamsIn(MUAWellOfStores(rec.CurrentWell));
}

void CalcMUABurstParamsIn(const MUAWell& w) {
  if (!w.work) return;
  int32_t* first = w.scratchFirst;
  int32_t* last = w.scratchLast;
  for (int e = 0; e < w.inUse; ++e) {
    const int32_t nb = std::clamp<int32_t>(w.burstCount[e], 0, kMUASeriesCells);
    if (nb <= 0) continue;
    const ElectrodeTrain tr = w.current[e];
    const float* start = w.Slot(MUABurstStart, e);
    const float* end = w.Slot(MUABurstEnd, e);
    for (int32_t b = 0; b < nb; ++b) {
      // Indices outside the list (a list changed since the detection) are held inside it.
      first[b] = std::clamp(StoredIndex(start[b]), 0, std::max(tr.n - 1, 0));
      last[b] = std::clamp(StoredIndex(end[b]), first[b], std::max(tr.n - 1, 0));
    }
    float* cycle = w.Slot(MUABurstCycle, e);
    float* duration = w.Slot(MUABurstDuration, e);
    float* rate = w.Slot(MUABurstRate, e);
    float* si = w.Slot(MUABurstSI, e);
    // With no spikes every clamped index is 0, so the parameters are zeroed instead of computed.
    if (tr.n <= 0) {
      std::fill_n(cycle, nb, 0.0f), std::fill_n(duration, nb, 0.0f);
      std::fill_n(rate, nb, 0.0f), std::fill_n(si, nb, 0.0f);
    } else {
      BurstParameters(tr.t, first, last, w.Slot(MUABurstSpikes, e), nb, cycle, duration, rate, si);
      // As in a single train: a cycle is 0 when an ignored section lies
      // between a burst's last spike and the next burst's first.
      for (int32_t b = 0; b + 1 < nb && !w.ignored.empty(); ++b)
        if (TimesSpanSection(w.ignored, tr.t[last[b]], tr.t[first[b + 1]])) cycle[b] = 0;
    }
    cycle[kMUAMaxCell] = MaxOf(cycle, nb, 0.0f);
    duration[kMUAMaxCell] = MaxOf(duration, nb, 0.0f);
    rate[kMUAMaxCell] = MaxOf(rate, nb, 0.0f);
    si[kMUAMaxCell] = MaxOf(si, nb, 0.0f);
  }
}

namespace {

void FindMUASpikes(const MUAWell& w, float start, float end, int32_t* first, int32_t* last) {
  std::fill_n(first, w.perWell, 0);
  std::fill_n(last, w.perWell, 0);
  // Tells FindWindowItems whether the window starts in the first half of the recording.
  const bool fromStart = start < w.duration / 2;
  for (int e = 0; e < w.perWell; ++e) {
    // Window ranges are found on sub-channel 0's train; an electrode without spikes gets the empty
    // range 0 .. -1.
    const ElectrodeTrain tr = w.first[e];
    if (tr.n <= 0) {
      last[e] = -1;
      continue;
    }
    FindWindowItems(tr.t, tr.n, start, end, fromStart, first[e], last[e]);
  }
}

}  // namespace

void FindMUAFullSpikes(int32_t well, float start, float end) {
  FindMUAFullSpikesIn(MUAWellOfStores(well), start, end);
}

void FindMUAZoomSpikes(int32_t well, float start, float end) {
  FindMUAZoomSpikesIn(MUAWellOfStores(well), start, end);
}

void FindMUAZoomBursts(int32_t well) {
  FindMUAZoomBurstsIn(MUAWellOfStores(well));
}

void FindMUAFullSpikesIn(const MUAWell& w, float start, float end) {
  FindMUASpikes(w, start, end, w.fullFirst, w.fullLast);
}

void FindMUAZoomSpikesIn(const MUAWell& w, float start, float end) {
  FindMUASpikes(w, start, end, w.zoomFirst, w.zoomLast);
  // The burst range is redone from the new spike range, so both follow the same window.
  FindMUAZoomBurstsIn(w);
}

void FindMUAZoomBurstsIn(const MUAWell& w) {
  if (!w.work) return;
  for (int e = 0; e < w.perWell; ++e) {
    w.zoomFirstBurst[e] = 0;
    w.zoomLastBurst[e] = -1;
    const int32_t bursts = std::clamp<int32_t>(w.burstCount[e], 0, kMUASeriesCells);
    const ElectrodeTrain tr = w.current[e];
    const int32_t z0 = w.zoomFirst[e], z1 = w.zoomLast[e];
    // No range when there are no bursts, the spike range is empty, or it reaches past the current
    // train, whose times it is read against though its indices come from sub-channel 0's train.
    if (bursts == 0 || z1 < z0 || z0 < 0 || z1 >= tr.n) continue;
    const float t0 = tr.t[z0], t1 = tr.t[z1];
    const float* startOf = w.Slot(MUABurstStart, e);
    int32_t first = -1, last = -1;
    for (int32_t b = 0; b < bursts; ++b) {
      const int32_t s = StoredIndex(startOf[b]);
      const float t = s >= 0 && s < tr.n ? tr.t[s] : 0.0f;
      // first is the lowest burst whose onset is at or after the window's first spike time, last
      // the highest whose onset is not after its last: onsets 1, 3, 5 s with a window from 2 to
      // 4.5 s give bursts 1 .. 1.
      if (first < 0 && t >= t0) first = b;
      if (t <= t1) last = b;
    }
    // When no onset falls inside the window, the range stays empty, 0 .. -1.
    if (first >= 0 && last >= 0 && first <= last) {
      w.zoomFirstBurst[e] = first;
      w.zoomLastBurst[e] = last;
    }
  }
}

}  // namespace ovn
