// Single spike-train store: the counts and scalars beside the per-spike and
// per-burst arrays, the burst-triggered SDF, the settings as the analyses use
// them (each within the range its settings edit allows) and the statistics
// helpers of the spike-train task.
//
// The per-spike and per-burst arrays themselves (SpikeTimes, ISISeries,
// ISIDiffs, SDFTrace, the burst and cluster arrays) are the spike-train views
// of ovn::ev (foundation/stores.h), which reuse the mEPSC arrays' memory;
// SpikeCount lives there too, RecordingDuration in ovn::rec, the windows in
// ovn::view. Spikes and bursts are numbered from 0.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "foundation/settings.h"
#include "foundation/stores.h"

namespace ovn {

inline constexpr int32_t kSDFMaxBins = 98'294;  // bins of SDFTrace in use at most
inline constexpr int32_t kBurstCapacity = kEventCapacity;
inline constexpr int32_t kClusterCapacity = kCorrLogCapacity;  // 8,192
inline constexpr int kBurstSDFCells = 8'192;
inline constexpr int kBurstSDFMaxCell = 4'095;  // cell of the mean's maximum
inline constexpr int kBurstSDFSDCells = 4'096;  // first cell of the S.D.
inline constexpr int kBurstSDFMaxBins = 4'086;  // template length at most
inline constexpr int kBurstSDFMaxBursts = 8'191;

struct SpTStore {
  int32_t BurstCount = 0;
  int32_t ClusterCount = 0;
  int32_t SDFBinCount = 0;
  float SDFMax = 0;  // spikes/s, at least 0

  // Mean SDF around the burst onsets (cells 0 .. n - 1, spikes/s), its
  // maximum (cell 4,095) and its S.D. (cells 4,096 .. 4,096 + n - 1).
  float BurstTriggeredSDF[kBurstSDFCells] = {};
  int32_t BurstSDFLength = 0;                         // n of the last CalcBurstTriggeredSDF
  int32_t BurstSDFUsed = 0;                           // bursts averaged by it
  int32_t BurstSDFFirstBin[kBurstSDFMaxBursts] = {};  // per used burst
  int32_t BurstSDFLastBin[kBurstSDFMaxBursts] = {};
};

extern SpTStore spt;

void ResetSpTStore();

// ---- settings -------------------------------------------------------------------
// The settings tab keeps these within their limits, but the settings files and
// the analysis settings files may hold anything. Every analysis reads its
// settings through SpTSettingsInRange: each value is clamped to the limits of
// its edit (SDFType 1..5, SDFWidth 0.01..100 s, SDFDt 1..1000 ms, MaxIntraB
// 0.001..100 s, MinInterB 0.01..1000 s, MinSpInB 2..20, MaxISIH 0.01..100 s,
// BinISIH 0.1..1000 ms, SymbolSize 2..9); a value that is not a number takes
// its start value. BAlgorithm is left as it is: a number other than 1..3
// finds no bursts.
SpTAnalysisSettings SpTSettingsInRange(const SpTAnalysisSettings& s);
// Writes the clamped values back into cfg (the runner does this first, so the
// settings tab shows what the analysis used).
void ClampSpTSettings();
// RecordingDuration as the analyses use it: 0 when it is negative or not a
// number.
double SpTRecordingDuration();

// ---- statistics over values[first..last] (inclusive, 0-based) -------------------
// Sums in double precision. All four are 0 when last < first; min and max
// start at 1e6 and -1e6 (a range without any counted value leaves them there).
// The S.D. needs three or more entries in the range (with skipZeros also two
// non-zero values), else it is 0.
void CalcSpTMeanSDMinMax(const float* values, int32_t first, int32_t last, bool skipZeros,
                         float& mean, float& sd, float& min, float& max);
// 0 when last < first; values[first] when last = first; otherwise the middle
// value of the sorted values (with skipZeros only the non-zero ones), the
// mean of the two middle ones for an even count; 0 when none is left.
void CalcSpTMedian(const float* values, int32_t first, int32_t last, bool skipZeros, float& median);

}  // namespace ovn
