/*
 * Small helpers shared by the I-V routines: sample-index conversion, clamped sample reads, a
 * clipped moving average, the fit-slot reset, the chi-square convergence test and the last sweep
 * of the passive fits. Each reads the recording or the I-V store on every call and keeps no state
 * of its own.
 */
#include "analysis/iv/iv_helpers.h"

#include <algorithm>
#include <cmath>

#include "analysis/iv/iv_store.h"
#include "foundation/stores.h"
#include "foundation/text.h"

namespace ovn {

bool IVChiHistoryConverged(int k) {
  const float* h = iv.FitChiHistory;
  // A k above kIVChiHistory would read past the history.
  if (k < 3 || k > kIVChiHistory) return false;
  // The improvement of the last iteration, against which the earlier improvements are compared.
  const double last = static_cast<double>(h[k - 1]) - h[k];
  if (k >= 10 && static_cast<double>(h[2]) - h[3] > 2 * last) return true;
  if (k >= 5 && static_cast<double>(h[1]) - h[2] > 1.6 * last) return true;
  return static_cast<double>(h[1]) - h[2] > 1.2 * last;
}

int32_t IVMovingHalfWidth() {
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return 1;
  // 0.2 ms in samples. Example: dt = 5e-5 s gives 4.
  const double r = 0.0002 / dt;
  // The cap keeps the int32 conversion in range for tiny intervals.
  if (!(r < 1e6)) return 1'000'000;
  return static_cast<int32_t>(std::max<int64_t>(1, RoundHalfUp(r)));
}

int64_t IVFloorIndex(double x) {
  constexpr double kLimit = 1099511627776.0;  // 2^40
  // True only for NaN, which would break the clamp and floor.
  if (!(x == x)) return 0;
  return static_cast<int64_t>(std::floor(std::clamp(x, -kLimit, kLimit)));
}

int64_t IVRoundIndex(double x) {
  return IVFloorIndex(x + 0.5);
}

double IVMovingAverage(const float* sweep, int32_t count, int32_t j, int32_t h) {
  if (!sweep || count <= 0) return 0;
  const int64_t a = std::max<int64_t>(0, static_cast<int64_t>(j) - h);
  const int64_t b = std::min<int64_t>(count - 1, static_cast<int64_t>(j) + h);
  // Happens when j lies so far outside the sweep that the clipped window is empty.
  if (b < a) return 0;
  double s = 0;
  for (int64_t k = a; k <= b; ++k) s += sweep[k];
  return s / static_cast<double>(b - a + 1);
}

float IVSampleAt(const float* sweep, int32_t count, int64_t j) {
  if (!sweep || count <= 0) return 0;
  return sweep[std::clamp<int64_t>(j, 0, count - 1)];
}

bool ValidIVSlot(int slot) {
  return slot >= 1 && slot <= kIVFitSlots;
}

void ResetIVSlot(int slot) {
  if (!ValidIVSlot(slot)) return;
  iv.IVFitKind[slot] = kIVFitKindNone;
  for (int p = 1; p <= kIVFitParamCount; ++p) iv.IVFitParams[slot][p] = 0;
  iv.IVFitRange[slot][0] = 0;
  iv.IVFitRange[slot][1] = 0;
}

int IVPassiveLastSweep(int divisor) {
  const int neg = iv.IVNegStepCount;
  const int f = iv.IVFirstSpikingSweep;
  // Example: neg = 10, f = 22 and divisor 3 give 10 + 12 / 3 = 14. With f = 14 the gap is only 4,
  // so the result is 9.
  const int last = (f - neg <= 5) ? neg - 1 : neg + (f - neg) / divisor;
  return std::min(last, std::min<int>(rec.EpisodeCount, kMaxEpisodes));
}

}  // namespace ovn
