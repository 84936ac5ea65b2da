// Small helpers shared by the passive, time-constant and spike-count
// routines of the I-V task. GUI thread only.
#pragma once

#include <cstdint>

namespace ovn {

// Half-width h of the moving average in samples: RoundHalfUp(0.2 ms / dt),
// at least 1.
int32_t IVMovingHalfWidth();

// Mean (in double) of samples j - h .. j + h of a sweep's voltage; samples
// outside 0 .. count - 1 (count = IVSweepSampleCount) are left out of the
// mean, and 0 is returned when none is left or the sweep does not exist.
double IVMovingAverage(const float* sweep, int32_t count, int32_t j, int32_t h);

// floor(x) as a sample index, held within +-2^40 so that absurd times never
// overflow the conversion (NaN gives 0). IVRoundIndex: floor(x + 0.5).
int64_t IVFloorIndex(double x);
int64_t IVRoundIndex(double x);

// Voltage sample j of a sweep, j clamped to the stored part; 0 when the
// sweep does not exist.
float IVSampleAt(const float* sweep, int32_t count, int64_t j);

// The convergence test of the time-constant and latency fits on
// FitChiHistory[1..k]: it compares the last improvement of chi-square with
// the first ones (k >= 10: H2 - H3 > 2 (H[k-1] - H[k]); k >= 5: H1 - H2 >
// 1.6 (...); k >= 3: H1 - H2 > 1.2 (...)); false below 3 iterations.
bool IVChiHistoryConverged(int k);

// Slot kind, parameters 1..5 and range of a fit slot := 0.
void ResetIVSlot(int slot);

// True for the slots 1..17.
bool ValidIVSlot(int slot);

// The last sweep of the fits that take the negative steps and, when the
// first spike comes late enough, part of the non-spiking positive steps:
// IVNegStepCount - 1 when IVFirstSpikingSweep - IVNegStepCount <= 5,
// else IVNegStepCount + (IVFirstSpikingSweep - IVNegStepCount) / divisor.
// Never above EpisodeCount.
int IVPassiveLastSweep(int divisor);

}  // namespace ovn
