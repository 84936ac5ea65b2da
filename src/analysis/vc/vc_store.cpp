/*
 * Holds the single voltage-clamp result object and the helpers around it. The helpers size each
 * event window from the sample interval and marker window, turn times into sample indices, and
 * count test steps and paired leak pulses. They also compute means over the 1-based per-step
 * arrays. ResetVCStore rebuilds the whole object, and ClearVCFlags resets only the correction
 * flags. CalcVCMeanInTol also rewrites the leak-pulse selection flags.
 */
#include "analysis/vc/vc_store.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/to_int.h"
#include "readers/protocol/episodes.h"

namespace ovn {

VCResultStore vc;

void ResetVCStore() {
  // Destroying and re-constructing in place resets every member to its default initializer without
  // building a second copy of the large object.
  std::destroy_at(&vc);
  std::construct_at(&vc);
}

void ClearVCFlags() {
  // Assigning through the base reference resets only the VCCorrFlags part; every measured result
  // stays as it was.
  static_cast<VCCorrFlags&>(vc) = VCCorrFlags{};
}

int32_t VCWindowSamples() {
  const double dt = rec.SampleInterval;
  // Written as a negated comparison so a NaN interval also returns 0.
  if (!(dt > 0)) return 0;
  const double w = std::floor(static_cast<double>(markers.MarkerWindow) / dt);
  if (!(w >= 0)) return 0;
  // The +1 counts both ends of the window. For example, MarkerWindow 2 and dt 0.5 give floor(4) +
  // 1 = 5 samples, and the result is then capped at kEventWindowSamples.
  return static_cast<int32_t>(std::min<double>(w + 1, kEventWindowSamples));
}

int64_t VCIdx(double t) {
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return 0;
  // floor rounds negative times down, so t = -0.5 dt gives sample -1, not 0.
  const double k = std::floor(t / dt);
  // Far outside any window either way; keeps the conversion defined.
  return ClampToInt64(k, -1'000'000'000, 1'000'000'000, -1'000'000'000);
}

int VCStepCount() {
  return std::clamp(markers.Level4Count, 0, kMaxEpisodes);
}

int VCLeakCount() {
  // Counts only pulses that have both levels. For example, Level3Count 5 and Level4Count 8 give 5.
  return std::clamp(std::min(markers.Level3Count, markers.Level4Count), 0, kMaxEpisodes);
}

namespace {

// Entries first..last clamped to the 1..320 of the arrays.
bool ClampRange(int& first, int& last) {
  // Element 0 of every array is unused, so the range starts at 1.
  first = std::max(first, 1);
  last = std::min(last, kMaxEpisodes);
  return last >= first;
}

}  // namespace

void CalcVCMeanSD(const float* values, int first, int last, bool skipZero, float& mean, float& sd) {
  mean = 0;
  // These defaults are what callers get for an empty range or when nothing is counted.
  sd = 1;
  if (!ClampRange(first, last)) return;
  double sum = 0;
  int count = 0;
  for (int i = first; i <= last; ++i) {
    if (skipZero && values[i] == 0) continue;
    sum += values[i];
    ++count;
  }
  if (count == 0) return;
  const double m = sum / count;
  mean = static_cast<float>(m);
  if (count < 2) return;
  double ss = 0;
  for (int i = first; i <= last; ++i) {
    if (skipZero && values[i] == 0) continue;
    const double d = static_cast<double>(mean) - values[i];
    ss += d * d;
  }
  // This is the sample S.D. with a divisor of count - 1. For example, the values 1, 2, 3 give mean
  // 2, ss 2 and sd 1.
  sd = static_cast<float>(std::sqrt(ss / (count - 1)));
}

float CalcVCMeanInTol(const float* values, float centre, float tolerance, int first, int last,
                      bool skipZero) {
  if (!ClampRange(first, last)) return 0;
  double sum = 0;
  int count = 0;
  for (int i = first; i <= last; ++i) {
    // Every flag in the range is cleared first, skipped zeros included, so the range shows only
    // this call's selection. Flags outside first..last keep their old values.
    vc.VCLeakStepSel[i] = 0;
    if (skipZero && values[i] == 0) continue;
    // The tolerance test is inclusive. For example, centre 10 and tolerance 2 keep 8 and 11 but
    // drop 12.5, giving a mean of 9.5.
    if (std::fabs(static_cast<double>(centre) - values[i]) <= tolerance) {
      vc.VCLeakStepSel[i] = 1;
      sum += values[i];
      ++count;
    }
  }
  return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

}  // namespace ovn
