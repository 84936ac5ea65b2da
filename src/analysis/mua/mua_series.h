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
// GUI thread only. The spectrum workers read a snapshot, never these
// stores; the runner still waits for them (WaitForMUAWorkers) before it
// rewrites the series, so that their rows land before the well or the SDF
// changes.
#pragma once

#include <cmath>
#include <cstdint>

namespace ovn {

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

// A spike index stored as a float, read back: floor(v + 0.1); -1 for a cell
// that holds no index (negative, too large or not a number).
inline int32_t StoredIndex(float v) {
  const double x = std::floor(static_cast<double>(v) + 0.1);
  return x >= 0 && x < 2'147'483'647.0 ? static_cast<int32_t>(x) : -1;
}

}  // namespace ovn
