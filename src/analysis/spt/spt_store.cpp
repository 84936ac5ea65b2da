/*
 * Holds the one spike-train store and the small helpers every spike-train analysis shares.
 * Settings pass through SpTSettingsInRange, and ClampSpTSettings writes the result back into cfg.
 * The covered duration is rec.RecordingDuration cut at ev.SpikeStoreFullAt, and SpTCoveredTo feeds
 * ZoomEndWithin so windows end where the stored spikes end. ShownTrainTask decides whether the MEA
 * electrode's or the spike-train task's counts are read.
 */
#include "analysis/spt/spt_store.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/view_state.h"

namespace ovn {

SpTStore spt;

void ResetSpTStore() {
  // Placement new rebuilds the store in place with its default member values; assigning SpTStore{}
  // would first build a second object of this size.
  new (&spt) SpTStore{};
}

float* JointISIHistCells() {
  return rec.SweepStore ? rec.SweepStore + kJointISIHistOffset : nullptr;
}

float* JointSymbolHistCells() {
  return rec.SweepStore ? rec.SweepStore + kJointSymbolHistOffset : nullptr;
}

namespace {

// A real the analyses cannot use (not a number, infinite, or for a width or a
// bin not above 0) takes its start value; any other value is used as it is.
float Usable(float v, float start, bool positive) {
  if (!std::isfinite(v) || (positive && !(v > 0))) return start;
  return v;
}

}  // namespace

SpTAnalysisSettings SpTSettingsInRange(const SpTAnalysisSettings& s) {
  const SpTAnalysisSettings start;
  SpTAnalysisSettings r = s;
  // Out-of-range kernel rows go to the nearer end: 0 becomes 1 and 7 becomes 5.
  if (s.SDFType < 1 || s.SDFType > 5) r.SDFType = std::clamp<int32_t>(s.SDFType, 1, 5);
  r.SDFWidth = Usable(s.SDFWidth, start.SDFWidth, true);
  r.SDFDt = Usable(s.SDFDt, start.SDFDt, true);
  r.MaxIntraB = Usable(s.MaxIntraB, start.MaxIntraB, false);
  r.MinInterB = Usable(s.MinInterB, start.MinInterB, false);
  r.MaxISIH = Usable(s.MaxISIH, start.MaxISIH, true);
  r.BinISIH = Usable(s.BinISIH, start.BinISIH, true);
  r.SymbolSize = std::clamp<int32_t>(s.SymbolSize, 2, 9);
  return r;
}

void ClampSpTSettings() {
  // Assigning through a SpTAnalysisSettings reference writes only those members of cfg.
  static_cast<SpTAnalysisSettings&>(cfg) = SpTSettingsInRange(cfg);
}

double SpTRecordingDuration() {
  const double d = rec.RecordingDuration;
  return d > 0 && std::isfinite(d) ? d : 0.0;
}

bool SpTStoreFull() {
  return ev.SpikeStoreFullAt > 0;
}

double SpTCoveredDuration() {
  const double d = SpTRecordingDuration();
  return SpTStoreFull() ? std::min(d, ev.SpikeStoreFullAt) : d;
}

double ZoomEndWithin(double coveredTo) {
  const double end = view.ZoomLastTime;
  // Example: with a zoom of 100..300 s, coveredTo 250 gives 250, coveredTo 50 gives 100, and 0 or
  // NaN gives 300.
  if (!(coveredTo > 0) || !(coveredTo < end)) return end;
  return std::max<double>(view.ZoomFirstTime, coveredTo);
}

double SpTCoveredTo() {
  return SpTStoreFull() ? SpTCoveredDuration() : 0.0;
}

Task ShownTrainTask() {
  return TaskFromNumber(cfg.CurrentTask) == Task::MEA ? Task::MEA : Task::SpT;
}

int64_t ShownTrainSpikeCount() {
  return ShownTrainTask() == Task::MEA ? ev.MEASpikeCount : ev.SpikeCount;
}

void CalcSpTMeanSDMinMax(const float* values, int32_t first, int32_t last, bool skipZeros,
                         float& mean, float& sd, float& min, float& max) {
  mean = sd = min = max = 0;
  if (last < first) return;
  double mn = 1'000'000, mx = -1'000'000, sum = 0;
  int32_t n = 0;
  for (int32_t i = first; i <= last; ++i) {
    const double x = values[i];
    if (skipZeros && x == 0) continue;
    ++n;
    sum += x;
    mn = std::min(mn, x);
    mx = std::max(mx, x);
  }
  min = static_cast<float>(mn);
  max = static_cast<float>(mx);
  if (n == 0) return;
  const double m = sum / n;
  mean = static_cast<float>(m);
  if (last - first <= 1) return;
  double ss = 0;
  for (int32_t i = first; i <= last; ++i) {
    const double x = values[i];
    if (skipZeros && x == 0) continue;
    ss += (x - m) * (x - m);
  }
  if (skipZeros) {
    if (n >= 2) sd = static_cast<float>(std::sqrt(ss / (n - 1)));
  } else {
    // Without skipZeros the count is last - first + 1, so this divides by n - 1: values 1, 2, 3
    // give mean 2, a sum of squares of 2 and an S.D. of 1.
    sd = static_cast<float>(std::sqrt(ss / (last - first)));
  }
}

}  // namespace ovn
