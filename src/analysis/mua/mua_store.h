// Multi-unit store: the per-electrode results of the current well that do
// not live in the thirteen result regions of WorkStore (MUASlot), the plate
// addressing of the four plate types, and the sub-channel select bytes.
//
// A plate of 1, 24, 48 or 96 wells has 64, 16, 16 or 8 electrodes per well
// (MEAElectrodesPerWell); each electrode has two sub-channel lists of spike
// times in s, ascending, in the plate's spike view of TraceStore, with a
// count per (well, electrode, sub-channel) in rec. One body serves every
// plate type: the routines address the lists through ElectrodeTrain.
//
// Capacity: a result slot holds 122,878 values in cells 0 .. 122,877 and the
// extremes in cells 122,878 and 122,879, so every per-electrode copy uses at
// most the first 122,879 spikes of a list (kMUASpikeCap): 122,878 intervals.
//
// GUI thread only. The spectrum workers never touch this store: they work on
// a snapshot (mua_spectra.h).
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/stores.h"

namespace ovn {

inline constexpr int32_t kMUASpikeCap = kMUASlotSize - 1;     // 122,879 spikes
inline constexpr int32_t kMUASeriesCells = kMUASlotSize - 2;  // 122,878 values
inline constexpr int32_t kMUAMaxCell = kMUASlotSize - 1;      // 122,879: the maximum
inline constexpr int32_t kMUAMinCell = kMUASlotSize - 2;      // 122,878: the minimum
inline constexpr int32_t kMUASDFMaxBins = 122'870;
inline constexpr int kMUASpectrumFreqs = 400;
inline constexpr int32_t kMUAHistCumOffset = 61'440;  // cumulative counts in the slot
inline constexpr int32_t kMUAJointRow = 800;
inline constexpr int32_t kMUAJointCells = kMUAJointRow * kMUAJointRow;  // per electrode

// The spike list of one (well, electrode, sub-channel): n spikes at t,
// already capped at kMUASpikeCap; t is nullptr and n 0 where the plate has
// no such list.
struct ElectrodeTrain {
  const float* t = nullptr;
  int32_t n = 0;
};
// The list as the multi-unit view analyses and shows it: while ignored
// sections are set (in seconds, IgnoredTimeSections), without the spikes
// inside them (a spike at either end of a section is inside it), as a single
// train leaves them out. The kept list stays readable, unchanged, as long as
// a frame that holds it (KeepPlateTrains) lives.
ElectrodeTrain PlateTrain(int wells, int well, int electrode, int sub);
// The list as it was read, every spike.
ElectrodeTrain PlateTrainAsLoaded(int wells, int well, int electrode, int sub);
// Spikes of the list as the view counts them: every spike read (beyond
// kMUASpikeCap too), less those inside the ignored sections; 0 where the
// plate has no such list.
int64_t PlateSpikeCount(int wells, int well, int electrode, int sub);
// The seconds from 0 that the analysis of the list covers when it does not
// cover the whole list: the time of the first spike past the kMUASpikeCap
// its series hold, or of the first spike the reader left out of a full
// list (MEAListFullAt); 0 when it covers every spike of the electrode.
double PlateTrainCoveredTo(int wells, int well, int electrode, int sub);
// What keeps the kept lists given out so far readable.
std::shared_ptr<const void> KeepPlateTrains();
// The kept lists are made again from the lists as read (after a new plate
// was read into the same memory). GUI thread.
void ForgetKeptPlateTrains();

struct MUAStore {
  int32_t MUABurstCount[kMaxElectrodes] = {};
  // Amplitude of frequency i (0 .. 399), cell 400 the largest; the cosine
  // and negative sine sums behind them.
  float MUASpectra[kMaxElectrodes][kMUASpectrumFreqs + 1] = {};
  float MUASpectraRe[kMaxElectrodes][kMUASpectrumFreqs + 1] = {};
  float MUASpectraIm[kMaxElectrodes][kMUASpectrumFreqs + 1] = {};
  // The window and SDF the held sums of each electrode belong to: the sliding
  // update starts from them only when they match.
  struct HeldSums {
    bool valid = false;
    int32_t start = 0, end = 0;
    uint32_t generation = 0;
    float width = 0, dt = 0, mean = 0;
  } SumsOf[kMaxElectrodes];
  float SpectrumMaxFreq = 0, SpectrumMinFreq = 0, SpectrumFreqStep = 0;  // Hz

  // Row = first electrode of the pair.
  float MUASDFCorr[kMaxElectrodes][kMaxElectrodes] = {};
  float MUASpectrumCorr[kMaxElectrodes][kMaxElectrodes] = {};
  float MUABurstLatency[kMaxElectrodes][kMaxElectrodes] = {};    // s
  float MUABurstLatencySD[kMaxElectrodes][kMaxElectrodes] = {};  // s
  // Strongest positive and negative SDF pair, then spectrum pair; the first
  // electrode of a pair is -1 when none qualified.
  int32_t MUACorrPairs[8] = {-1, 0, -1, 0, -1, 0, -1, 0};
  float MUAEntropy[kMaxElectrodes] = {};

  int32_t MUAFullFirstSpike[kMaxElectrodes] = {}, MUAFullLastSpike[kMaxElectrodes] = {};
  int32_t MUAZoomFirstSpike[kMaxElectrodes] = {}, MUAZoomLastSpike[kMaxElectrodes] = {};
  int32_t MUAZoomFirstBurst[kMaxElectrodes] = {}, MUAZoomLastBurst[kMaxElectrodes] = {};

  // Sub-channel select byte of every (well, electrode) of each plate type.
  uint8_t SubChannelSelect1[1][64] = {};
  uint8_t SubChannelSelect24[24][16] = {};
  uint8_t SubChannelSelect48[48][16] = {};
  uint8_t SubChannelSelect96[96][8] = {};

  // Incremented by every SDF run: tells held spectrum sums of an older SDF apart.
  uint32_t SDFGeneration = 0;
  // What the window shows: plot box 2's visibility (box 1 counts always).
  bool PlotBox2Visible = true;
};

extern MUAStore mua;

// Fresh state (about 400 KB: assigns in place, no temporary on the stack).
void ResetMUAStore();

// The select byte of (well, electrode) of the current plate; nullptr outside.
uint8_t* SubChannelSelectRef(int wells, int well, int electrode);

// ClearMUACounts: both sub-channel counts and the select byte of every
// electrode of every well of the current PlateWells; nothing for another
// plate size.
void ClearMUACounts();

}  // namespace ovn
