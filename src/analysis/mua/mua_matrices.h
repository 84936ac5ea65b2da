// Pairwise comparisons of the electrodes 0 .. ElectrodesInUse - 1 of the
// current well: Pearson r of their SDFs over a window of bins (MUASDFCorr,
// plot 219), of their 400 spectrum amplitudes (MUASpectrumCorr, plot 221),
// and mean and S.D. of the latency between matched burst onsets
// (MUABurstLatency, MUABurstLatencySD, plot 220), with the strongest positive
// and negative pairs in MUACorrPairs (r beyond +-0.1; the first visited of
// equal values wins). Sums, means and deviations are float32.
// GUI thread only; the spectrum correlation needs complete spectra (after
// the workers, see mua_spectra.h).
#pragma once

#include <cstdint>

namespace ovn {

// Bins firstBin .. lastBin inclusive, clipped to the computed SDF bins; a
// window of fewer than 11 bins leaves the matrix and its pairs unchanged.
void CalcMUASDFCorrelation(int32_t firstBin, int32_t lastBin);
void CalcMUASpectrumCorrelation(int32_t firstBin, int32_t lastBin);

// Burst onsets of each ordered pair (j, k) inside the zoom window, matched
// within w = 2 x MaxIntraB: each burst of j takes the nearer of k's candidate
// onset and the one after it (no match for a tie or when there is no next
// burst); mean and S.D. (s) from four matched onsets on, else 0.
void CalcMUABurstLatency();

// The same on a frame (mua_series.h); the correlation tells whether it was
// computed (a window of 11 bins or more).
struct MUAWell;
bool CalcMUASDFCorrelationIn(const MUAWell& w, int32_t firstBin, int32_t lastBin);
void CalcMUABurstLatencyIn(const MUAWell& w);

}  // namespace ovn
