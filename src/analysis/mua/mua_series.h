// Per-electrode series of the current well (CurrentWell of rec): intervals,
// spike density, bursts with their parameters, and the spikes and bursts
// inside the full-panel and zoom windows. Each routine is the single-train
// routine of analysis/spt applied to one electrode at a time, so an electrode
// whose list equals a single train gets bit-identical intervals, SDF and
// bursts.
//
// Electrodes processed: the intervals and the SDF 0 .. ElectrodesInUse - 1 on
// the one-well plate and every electrode of a well (16, 16, 8) on the others;
// the bursts 0 .. ElectrodesInUse - 1; the window finders every electrode of
// the well. ElectrodesInUse is taken within 0 .. the electrodes of a well.
// Nothing is done for a PlateWells other than 1, 24, 48 or 96. At most the
// first 122,879 spikes of a list are used (see mua_store.h).
//
// The routines without a frame work on the current well in the shared
// stores: GUI thread only. The spectrum workers read a snapshot, never these
// stores; the runner still waits for them (WaitForWorkers) before it
// rewrites the series, so that their rows land before the well or the SDF
// changes. The routines with a frame (MUAWell) read and write only what the
// frame names, so a worker may run them on a frame of its own.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/mua/mua_store.h"
#include "foundation/settings.h"
#include "foundation/view_state.h"

namespace ovn {

// One well as the series routines see it: what they read (the well's spike
// lists and the settings, taken when the frame is made) and where they
// write. MUAWellOfStores points every output at the shared stores; the plate
// chain gives each worker outputs of its own.
struct MUAWell {
  int wells = 0, well = 0;
  int perWell = 0;                          // electrodes of a well
  int inUse = 0;                            // ElectrodesInUse within perWell
  int series = 0;                           // electrodes of the intervals and the SDF
  bool work = false;                        // the result regions exist
  ElectrodeTrain selected[kMaxElectrodes];  // the sub-channel of each select byte
  ElectrodeTrain current[kMaxElectrodes];   // sub-channel CurrentSubChannel
  ElectrodeTrain first[kMaxElectrodes];     // sub-channel 0
  SpTAnalysisSettings settings;             // within their limits
  double duration = 0;                      // SpTRecordingDuration
  // The ignored sections (s) the lists leave out, and what keeps the lists
  // readable while the frame lives.
  std::vector<TimeSection> ignored;
  std::shared_ptr<const void> keep;
  // The burst flags clear the whole slot; a worker's frame, whose flag cells
  // beyond the list are never read, clears only the cells of the list.
  bool clearFlagSlots = true;
  // Slot (r, e) at regions + r x regionStride + e x kMUASlotSize.
  float* regions = nullptr;
  int64_t regionStride = 0;
  int32_t *scratchFirst = nullptr, *scratchLast = nullptr;  // kMUASeriesCells each
  int32_t* sdfBins = nullptr;
  int32_t* burstCount = nullptr;
  int32_t *fullFirst = nullptr, *fullLast = nullptr;
  int32_t *zoomFirst = nullptr, *zoomLast = nullptr;
  int32_t *zoomFirstBurst = nullptr, *zoomLastBurst = nullptr;
  float (*sdfCorr)[kMaxElectrodes] = nullptr;
  int32_t* corrPairs = nullptr;  // the SDF pairs: four cells
  float (*latency)[kMaxElectrodes] = nullptr;
  float (*latencySD)[kMaxElectrodes] = nullptr;

  float* Slot(int r, int e) const {
    return regions + r * regionStride + static_cast<int64_t>(e) * kMUASlotSize;
  }
};

// Points the per-electrode outputs of a frame at the arrays of `a`: the
// shared MUAStore, or a copy of its members of the same names.
template <class Arrays>
void PointMUAWellAt(MUAWell& w, Arrays& a) {
  w.burstCount = a.MUABurstCount;
  w.fullFirst = a.MUAFullFirstSpike;
  w.fullLast = a.MUAFullLastSpike;
  w.zoomFirst = a.MUAZoomFirstSpike;
  w.zoomLast = a.MUAZoomLastSpike;
  w.zoomFirstBurst = a.MUAZoomFirstBurst;
  w.zoomLastBurst = a.MUAZoomLastBurst;
  w.sdfCorr = a.MUASDFCorr;
  w.corrPairs = a.MUACorrPairs;
  w.latency = a.MUABurstLatency;
  w.latencySD = a.MUABurstLatencySD;
}

// The frame of `well` of the current plate over the shared stores (GUI thread).
MUAWell MUAWellOfStores(int well);
// The inputs alone (no outputs): the plate chain's frames start from it.
MUAWell MUAWellInputs(int well);

// Electrodes of the current plate's wells (64, 16, 16, 8; 0 otherwise) and
// ElectrodesInUse bounded by it.
int MUAElectrodesPerWell();
int MUAElectrodesInUse();

// MUAISI (lag k) and MUAISIDiff with their extreme cells, from each
// electrode's list of its select byte.
void CalcMUAISI(int32_t lag);
// SDFBinCount (spt.SDFBinCount, at most 122,870) and MUASDF with its maximum
// cell; the SDF settings as the single train uses them.
void CalcMUASDF();

// Bursts (BAlgorithm, MaxIntraB, MinInterB, MinSpInB) of sub-channel
// CurrentSubChannel from MUAISI: MUABurstCount, MUABurstStart/End/Spikes
// (indices stored as floats), MUASpikeBurstFlag (1 first, 2 inside, 3 last).
void DetectMUABursts();
// MUABurstCycle, MUABurstDuration, MUABurstRate, MUABurstSI with their
// maximum cells, for electrodes with bursts.
void CalcMUABurstParams();

// Window finders (times in s); the full variant uses sub-channel 0 lists.
void FindMUAFullSpikes(int32_t well, float start, float end);
void FindMUAZoomSpikes(int32_t well, float start, float end);
void FindMUAZoomBursts(int32_t well);

// The same on a frame (CalcMUASDFIn leaves SDFGeneration to its caller).
void CalcMUAISIIn(const MUAWell& w, int32_t lag);
void CalcMUASDFIn(const MUAWell& w);
void DetectMUABurstsIn(const MUAWell& w);
void CalcMUABurstParamsIn(const MUAWell& w);
void FindMUAFullSpikesIn(const MUAWell& w, float start, float end);
void FindMUAZoomSpikesIn(const MUAWell& w, float start, float end);
void FindMUAZoomBurstsIn(const MUAWell& w);

// A spike index stored as a float, read back: floor(v + 0.1); -1 for a cell
// that holds no index (negative, too large or not a number).
inline int32_t StoredIndex(float v) {
  const double x = std::floor(static_cast<double>(v) + 0.1);
  return x >= 0 && x < 2'147'483'647.0 ? static_cast<int32_t>(x) : -1;
}

}  // namespace ovn
