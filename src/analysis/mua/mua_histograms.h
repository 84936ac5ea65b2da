// Per-electrode histograms over the zoom window (MUAZoomFirstSpike ..
// MUAZoomLastSpike of each electrode 0 .. ElectrodesInUse - 1): the ISI
// histogram with its cumulative form (MUAISIHist), the joint ISI histogram,
// the symbol histogram of the ISI-difference signs with its entropy per bit
// (MUASymbolHist, MUAEntropy) and the joint symbol histogram. Only intervals
// 0 .. n - 2 and differences 0 .. n - 3 of an electrode's n spikes take part.
//
// The joint histograms are 800 x 800 cells per electrode in SweepStore
// (electrode e from e x 640,000; the symbol matrices from element
// 41,943,040), cell [row][column] at row x 800 + column.
// GUI thread only.
#pragma once

#include <cstdint>

namespace ovn {

// Electrode e's joint matrices; nullptr before the store is reserved.
float* MUAJointISIHistCells(int e);
float* MUAJointSymbolHistCells(int e);

// max and bin in s. B = floor(max / bin + 0.001) bins, at most 4,095; cells
// 0 .. B - 1 the counts, B the largest; cumulative from cell 61,440, the
// total in 61,440 + B.
void CalcMUAISIHist(float max, float bin);
// B at most 799; cell [B][B] the largest count.
void CalcMUAJointISIHist(float max, float bin, int32_t lag);
// Word length L clamped to 2 .. 16; entropy only from six words on.
void CalcMUASymbolEntropy(int32_t L);
// Word length clamped to 2 .. 16; words that do not fit the 800-cell rows
// (L above 9) are not counted.
void CalcMUAJointSymbolHist(int32_t L);

}  // namespace ovn
