// Result statistics: the per-task summaries that every parameter row writes,
// over the selection of the row (the sweeps in view for I-V and voltage
// clamp, the events or spikes of the zoom window for the other tasks, or one
// range of interest while "Send" writes that range's row).
//
// Each entry holds Min, Max, Mean, sample S.D. and Median of one result array
// over an index range. Rules of one entry over first..last (inclusive), with
// the skip-zeros flag Z (values equal to 0 mean "not measured"):
//  - last < first: all five are 0;
//  - Min/Max start at 1e6 / -1e6 and follow the counted values (all of them,
//    or the non-zero ones with Z), so a range without a counted value keeps
//    the two start values while Mean, S.D. and Median are 0;
//  - the S.D. needs at least three entries (last - first >= 2) and, with Z,
//    two non-zero values; sums are float32, divisions and root in double;
//  - the median of a one-entry range is that entry (even 0); otherwise the
//    middle of the sorted counted values, the mean of the two middle ones for
//    an even count.
// The records are overwritten by each computation and never cleared by a
// load. GUI thread only.
#pragma once

#include <cstdint>

namespace ovn {

struct StatEntry {
  float Min = 0, Max = 0, Mean = 0, SD = 0, Median = 0;
};

struct IVStepStatsRecord {
  StatEntry Rmax;       // MOhm
  StatEntry Rend;       // MOhm
  StatEntry Vsag;       // mV
  StatEntry Adp;        // mV
  StatEntry TauOn;      // ms
  StatEntry SpCount;    // spikes
  StatEntry SpLatency;  // ms
};

struct MEPSCStatsRecord {
  StatEntry IEI;         // s
  StatEntry Amp;         // pA
  StatEntry RiseTime;    // ms
  StatEntry FallTime;    // ms
  StatEntry Area;        // fC
  StatEntry NormArea;    // fC/pA
  StatEntry MonoTau;     // ms
  StatEntry BiRiseTau;   // ms
  StatEntry BiDecayTau;  // ms
};

// Shared by the single spike train, the multi-unit electrodes and the MEA
// electrode (one at a time).
struct SpTStatsRecord {
  StatEntry ISI;            // s
  StatEntry ISIDiff;        // s
  StatEntry BurstCycle;     // s
  StatEntry BurstDuration;  // s
  StatEntry BurstRate;      // spikes/s
  StatEntry BurstSpikes;    // spikes
  StatEntry BurstSI;        // dimensionless
  float Freq = 0;           // spikes/s of the zoom window
};

struct VCStepStatsRecord {
  StatEntry Iampmax;   // pA
  StatEntry Iampend;   // pA
  StatEntry TtoPeak;   // ms
  StatEntry THalfAct;  // ms
  StatEntry LeakR;     // MOhm
};

struct ResultStats {
  IVStepStatsRecord IVStepStats;
  MEPSCStatsRecord MEPSCStats;
  float MepscFreq = 0;  // events/s of the zoom window
  SpTStatsRecord SpTStats;
  VCStepStatsRecord VCStepStats;
};

extern ResultStats stats;

// One entry over values[first..last]: zStats is Z for Min, Max, Mean and
// S.D., zMedian Z for the median.
StatEntry CalcStatEntry(const float* values, int32_t first, int32_t last, bool zStats,
                        bool zMedian);

// I-V: the seven per-sweep arrays of the I-V store over the sweeps
// FirstVisibleItem..LastVisibleItem (clamped to 1..320); Z when any ignored
// section exists.
void CalcIVStats();

// mEPSC: mode 0 events and fits, 1 events only (MepscFreq and IEI..NormArea),
// 2 fits only (MonoTau, or BiRiseTau and BiDecayTau by MFitExpCount; the
// others 0). The events are ZoomFirstItem..ZoomLastItem, limited to the
// events that exist: an empty event store gives zero counts and all-zero
// entries whatever the window finder left in the two items.
void CalcMEPSCStats(uint8_t mode);

// Spike-train series of one train or one electrode, indexed from 0. Interval
// arrays hold at item i the interval to item i + 1. Any pointer may be null
// (that entry is then all zeros).
struct SpTSeries {
  const float* ISI = nullptr;
  const float* ISIDiff = nullptr;
  const float* BurstCycle = nullptr;
  const float* BurstDuration = nullptr;
  const float* BurstRate = nullptr;
  const float* BurstSpikes = nullptr;
  const float* BurstSI = nullptr;
};
// Spike and burst ranges inside the zoom window (last < first: none), and
// the numbers of spikes and bursts that exist (each range is cut to its
// count: the series beyond it may hold another train's values).
struct SpTWindow {
  int32_t firstSpike = 0, lastSpike = -1;
  int32_t firstBurst = 0, lastBurst = -1;
  int64_t spikeCount = 0;
  int64_t burstCount = 0;
  int32_t capacity = 0;  // entries each series holds
  // s: the train's spikes cover only the times before it (a spike store
  // that filled before the end of the train); 0 when they cover it whole.
  double coveredTo = 0;
};
// The rules of CalcSpTStats over any train: Freq from the spike range and the
// zoom time window (ZoomFirstTime..ZoomLastTime, ending at coveredTo when
// that comes first) less its time inside ignored sections, then the seven
// entries.
void CalcSpTStatsOver(const SpTSeries& s, const SpTWindow& w);

// The single train or the MEA electrode in memory: the spike-train views of
// the event store with ZoomFirstItem/ZoomLastItem and ZoomFirstBurst/
// ZoomLastBurst; the spike count is MEASpikeCount in the MEA task, else
// SpikeCount; the burst count BurstCount.
void CalcSpTStats();

// Multi-unit electrode e (0..63) of CurrentWell: its slots of the multi-unit
// result regions; the four ranges are that electrode's zoom spike and burst
// ranges (from the multi-unit zoom search), spikeCount its spike count; its
// burst count is MUABurstCount[e]; its rate covers the seconds its analysis
// covers (PlateTrainCoveredTo of CurrentSubChannel).
void CalcMUAStats(int e, int32_t firstSpike, int32_t lastSpike, int32_t firstBurst,
                  int32_t lastBurst, int64_t spikeCount);

// Voltage clamp: per-step arrays indexed by step from 1 (entry 0 unused).
struct VCStepSeries {
  const float* Iampmax = nullptr;
  const float* Iampend = nullptr;
  const float* TtoPeak = nullptr;
  const float* THalfAct = nullptr;
};
// The plain and the leak-subtracted series; LeakR is always VCLeakR.
struct VCStepArrays {
  VCStepSeries plain, lsub;
  const float* LeakR = nullptr;
  int32_t steps = 0;  // steps 1..steps exist
};
// FirstVisibleItem..LastVisibleItem (cut to 1..steps); the arrays are chosen
// by the LeakSub setting once at the start.
void CalcVCStats(const VCStepArrays& a);

}  // namespace ovn
