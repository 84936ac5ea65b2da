/*
 * Fills the shared `stats` record with the summary entries of each analysis task, taken from that
 * task's per-item result arrays over the index range the view selects. Each task function first
 * clamps its range: I-V and voltage clamp use steps from 1, and mEPSC and spike trains use
 * 0..capacity - 1 within the items that exist. It then calls CalcStatEntry once per array. The
 * single train and the multi-unit electrodes both describe their data as an SpTSeries plus
 * SpTWindow and share CalcSpTStatsOver.
 */
#include "results/statistics.h"

#include <algorithm>

#include "analysis/common/range_stats.h"
#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_diagnosis.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

ResultStats stats;

StatEntry CalcStatEntry(const float* values, int32_t first, int32_t last, bool zStats,
                        bool zMedian) {
  StatEntry e;
  // A null array or an empty range returns the default entry, all five fields 0.
  if (!values || last < first) return e;
  CalcRangeMeanSDMinMax(values, first, last, zStats, e.Mean, e.SD, e.Min, e.Max);
  e.Median = CalcRangeMedian(values, first, last, zMedian);
  return e;
}

namespace {

// The skip-zeros flag is on whenever the view counts at least one ignored section.
bool Ign() {
  return view.IgnoredCount > 0;
}

// The part of [first, last] that lies inside 0..capacity - 1 and inside the
// items that exist; last < first when nothing is left.
void Limit(int32_t& first, int32_t& last, int64_t count, int32_t capacity) {
  // Example: count 5000, capacity 4096 gives top 4095; count 0 gives top -1, so last drops below
  // first and the range is empty.
  const int64_t top = std::min<int64_t>(count, capacity) - 1;
  first = std::max(first, 0);
  if (last > top) last = static_cast<int32_t>(top);
}

}  // namespace

void CalcIVStats() {
  int32_t first = view.FirstVisibleItem, last = view.LastVisibleItem;
  // Sweeps are counted from 1, so entry 0 of each I-V array is never read.
  first = std::max(first, 1);
  last = std::min(last, kMaxEpisodes);
  const bool z = Ign();
  IVStepStatsRecord& s = stats.IVStepStats;
  s.Rmax = CalcStatEntry(iv.IVRmax, first, last, z, z);
  s.Rend = CalcStatEntry(iv.IVRend, first, last, z, z);
  s.Vsag = CalcStatEntry(iv.IVVsag, first, last, z, z);
  s.Adp = CalcStatEntry(iv.IVAdp, first, last, z, z);
  s.TauOn = CalcStatEntry(iv.IVTauOn, first, last, z, z);
  s.SpCount = CalcStatEntry(iv.IVSpCount, first, last, z, z);
  s.SpLatency = CalcStatEntry(iv.IVSpLatency, first, last, z, z);
}

void CalcMEPSCStats(uint8_t mode) {
  // The event finder leaves first..last inside the events that exist (0..-1
  // when there are none); the range is only held inside the arrays.
  int32_t first = view.ZoomFirstItem, last = view.ZoomLastItem;
  // Passing the capacity as the count means only the array bounds are enforced here.
  Limit(first, last, kEventCapacity, kEventCapacity);
  MEPSCStatsRecord& s = stats.MEPSCStats;
  if (mode == 0 || mode == 1) {
    // CalcMepscFreq must run before its result is copied into stats.MepscFreq.
    CalcMepscFreq(view.ZoomFirstSample, view.ZoomLastSample, first, last);
    stats.MepscFreq = mepsc.MepscFreq;
    const bool z = Ign();
    // The interval at i runs to event i + 1, so n events have n - 1 intervals: events 3..7 read
    // IEI 3..6.
    s.IEI = CalcStatEntry(ev.MepscIEI, first, last - 1, z, z);
    // Amplitude and kinetics count zeros; area and normalised area always skip them.
    s.Amp = CalcStatEntry(ev.MepscAmp, first, last, false, false);
    s.RiseTime = CalcStatEntry(ev.MepscRiseTime, first, last, false, false);
    s.FallTime = CalcStatEntry(ev.MepscFallTime, first, last, false, false);
    s.Area = CalcStatEntry(ev.MepscArea, first, last, true, true);
    s.NormArea = CalcStatEntry(ev.MepscNormArea, first, last, true, true);
  }
  // Mode 1 stops here; modes 0 and 2 go on to the fit entries.
  if (mode == 1) return;
  // All three fit entries are cleared so that the fit type not chosen reads as zeros.
  s.MonoTau = s.BiRiseTau = s.BiDecayTau = StatEntry{};
  if (cfg.MFitExpCount == 1) {
    s.MonoTau = CalcStatEntry(ev.MepscMonoTau, first, last, true, true);
  } else if (cfg.MFitExpCount == 2) {
    s.BiRiseTau = CalcStatEntry(ev.MepscBiRiseTau, first, last, true, true);
    s.BiDecayTau = CalcStatEntry(ev.MepscBiDecayTau, first, last, true, true);
  }
}

void CalcSpTStatsOver(const SpTSeries& a, const SpTWindow& w) {
  int32_t fs = w.firstSpike, ls = w.lastSpike;
  Limit(fs, ls, w.spikeCount, w.capacity);
  int32_t fb = w.firstBurst, lb = w.lastBurst;
  Limit(fb, lb, w.burstCount, w.capacity);
  SpTStatsRecord& s = stats.SpTStats;
  s.Freq = 0;
  // The zoom window within the seconds the spikes cover, less its ignored
  // time.
  const double end = ZoomEndWithin(w.coveredTo);
  // Example: window 10..70 s, fully covered, with 20 s ignored gives span 40; spikes 0..80 then
  // give Freq 81 / 40 = 2.025.
  const double span =
      end - view.ZoomFirstTime - std::max(IgnoredTimeWithin(view.ZoomFirstTime, end), 0.0);
  if (span > 0 && ls >= fs) s.Freq = static_cast<float>((static_cast<double>(ls) - fs + 1) / span);
  const bool z = Ign();
  s.ISI = CalcStatEntry(a.ISI, fs, ls - 1, z, z);
  // n spikes give n - 2 differences: the entry at n - 2 is not written by
  // the analysis and may hold another recording's value.
  const int64_t diffs = std::min<int64_t>(w.spikeCount, w.capacity) - 2;
  // Example: 10 spikes give diffs 8, so lastDiff is at most 7, indices 0..7.
  const int32_t lastDiff = static_cast<int32_t>(std::min<int64_t>(ls - 1, diffs - 1));
  // The median of the differences counts zeros even while sections are ignored.
  s.ISIDiff = CalcStatEntry(a.ISIDiff, fs, lastDiff, z, false);
  // While sections are ignored, the 0 of a cycle that spans one stays out of
  // the median as it stays out of the mean: a cycle is never 0 otherwise.
  s.BurstCycle = CalcStatEntry(a.BurstCycle, fb, lb - 1, z, z);
  // The remaining burst entries skip zeros only for Min, Max, Mean and S.D., not for the median.
  s.BurstDuration = CalcStatEntry(a.BurstDuration, fb, lb, z, false);
  s.BurstRate = CalcStatEntry(a.BurstRate, fb, lb, z, false);
  s.BurstSpikes = CalcStatEntry(a.BurstSpikes, fb, lb, z, false);
  s.BurstSI = CalcStatEntry(a.BurstSI, fb, lb, z, false);
}

void CalcSpTStats() {
  const SpTSeries series{ev.ISISeries, ev.ISIDiffs,        ev.BurstCycle, ev.BurstDuration,
                         ev.BurstRate, ev.BurstSpikeCount, ev.BurstSI};
  SpTWindow w;
  w.firstSpike = view.ZoomFirstItem;
  w.lastSpike = view.ZoomLastItem;
  w.firstBurst = view.ZoomFirstBurst;
  w.lastBurst = view.ZoomLastBurst;
  // The spike count bounds the spike range through Limit inside CalcSpTStatsOver.
  w.spikeCount = ShownTrainSpikeCount();
  w.burstCount = spt.BurstCount;
  w.capacity = kEventCapacity;
  w.coveredTo = SpTCoveredTo();
  CalcSpTStatsOver(series, w);
}

void CalcMUAStats(int e, int32_t firstSpike, int32_t lastSpike, int32_t firstBurst,
                  int32_t lastBurst, int64_t spikeCount) {
  // An out-of-range electrode clears every spike-train entry, including Freq.
  if (e < 0 || e >= kMaxElectrodes) {
    stats.SpTStats = SpTStatsRecord{};
    return;
  }
  const SpTSeries series{MUASlot(MUAISI, e),        MUASlot(MUAISIDiff, e),
                         MUASlot(MUABurstCycle, e), MUASlot(MUABurstDuration, e),
                         MUASlot(MUABurstRate, e),  MUASlot(MUABurstSpikes, e),
                         MUASlot(MUABurstSI, e)};
  SpTWindow w;
  w.firstSpike = firstSpike;
  w.lastSpike = lastSpike;
  w.firstBurst = firstBurst;
  w.lastBurst = lastBurst;
  w.spikeCount = spikeCount;
  w.burstCount = mua.MUABurstCount[e];
  w.capacity = kMUASlotSize;
  // Each electrode's own covered time bounds its rate window.
  w.coveredTo = PlateTrainCoveredTo(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel);
  CalcSpTStatsOver(series, w);
}

void CalcVCStats(const VCStepArrays& a) {
  int32_t first = std::max(view.FirstVisibleItem, 1);
  // The upper bound is the smallest of the view's last sweep, the step count and kMaxEpisodes.
  int32_t last = std::min({view.LastVisibleItem, a.steps, kMaxEpisodes});
  VCStepStatsRecord& s = stats.VCStepStats;
  const bool z = Ign();
  // LeakR comes from the same array whichever series is chosen.
  const VCStepSeries& v = cfg.LeakSub != 0 ? a.lsub : a.plain;
  s.Iampmax = CalcStatEntry(v.Iampmax, first, last, z, z);
  s.Iampend = CalcStatEntry(v.Iampend, first, last, z, z);
  s.TtoPeak = CalcStatEntry(v.TtoPeak, first, last, z, z);
  s.THalfAct = CalcStatEntry(v.THalfAct, first, last, z, z);
  s.LeakR = CalcStatEntry(a.LeakR, first, last, z, z);
}

}  // namespace ovn
