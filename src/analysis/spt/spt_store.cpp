#include "analysis/spt/spt_store.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace ovn {

SpTStore spt;

void ResetSpTStore() {
  new (&spt) SpTStore{};
}

float* JointISIHistCells() {
  return rec.SweepStore ? rec.SweepStore + kJointISIHistOffset : nullptr;
}

float* JointSymbolHistCells() {
  return rec.SweepStore ? rec.SweepStore + kJointSymbolHistOffset : nullptr;
}

namespace {

template <typename T>
T InRange(T v, T lo, T hi, T start) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(v)) return start;
  }
  return std::clamp(v, lo, hi);
}

}  // namespace

SpTAnalysisSettings SpTSettingsInRange(const SpTAnalysisSettings& s) {
  const SpTAnalysisSettings start;
  SpTAnalysisSettings r = s;
  r.SDFType = InRange<int32_t>(s.SDFType, 1, 5, start.SDFType);
  r.SDFWidth = InRange(s.SDFWidth, 0.01f, 100.0f, start.SDFWidth);
  r.SDFDt = InRange(s.SDFDt, 1.0f, 1000.0f, start.SDFDt);
  r.MaxIntraB = InRange(s.MaxIntraB, 0.001f, 100.0f, start.MaxIntraB);
  r.MinInterB = InRange(s.MinInterB, 0.01f, 1000.0f, start.MinInterB);
  r.MinSpInB = InRange<int32_t>(s.MinSpInB, kMinSpInBLowest, kMinSpInBHighest, start.MinSpInB);
  r.MaxISIH = InRange(s.MaxISIH, 0.01f, 100.0f, start.MaxISIH);
  r.BinISIH = InRange(s.BinISIH, 0.1f, 1000.0f, start.BinISIH);
  r.SymbolSize = InRange<int32_t>(s.SymbolSize, 2, 9, start.SymbolSize);
  return r;
}

void ClampSpTSettings() {
  static_cast<SpTAnalysisSettings&>(cfg) = SpTSettingsInRange(cfg);
}

double SpTRecordingDuration() {
  const double d = rec.RecordingDuration;
  return d > 0 && std::isfinite(d) ? d : 0.0;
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
    sd = static_cast<float>(std::sqrt(ss / (last - first)));
  }
}

}  // namespace ovn
