#include "analysis/spt/spt_sdf.h"

#include <algorithm>
#include <cmath>

#include "analysis/spt/spt_store.h"
#include "foundation/tables.h"
#include "foundation/to_int.h"

namespace ovn {

SDFRule CurrentSDFRule() {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  return SDFRule{s.SDFType, s.SDFWidth, s.SDFDt};
}

int32_t SDFBinsFor(double duration, const SDFRule& rule, int32_t capacity) {
  const double a = static_cast<float>(rule.dtMs / 1000.0);
  if (!(duration > 0) || !(a > 0)) return 0;
  const double n = std::floor(duration / a + 0.5);
  return ClampToInt32(n, 0, capacity, 0);
}

float SpikeDensity(const float* t, int32_t n, int32_t bins, const SDFRule& rule, float* sdf) {
  if (bins <= 0) return 0;
  std::fill(sdf, sdf + bins, 0.0f);
  const int row = std::clamp(rule.kernel, 1, kKernelRows);
  const double a = static_cast<float>(rule.dtMs / 1000.0);
  const double reach = static_cast<float>(rule.width / 2.0 * 1.6666666666666667);
  if (!(a > 0) || !(reach > 0)) return 0;
  // The weight of each kernel entry, K x 2 / width, as the sum adds it.
  double weight[kKernelLength];
  for (int i = 0; i < kKernelLength; ++i)
    weight[i] = static_cast<double>(tables.KernelTable[row][i]) * 2 / rule.width;
  for (int32_t i = 0; i < n; ++i) {
    const double s = t[i];
    if (!std::isfinite(s)) continue;
    const double lo = std::floor((s - reach) / a);
    const double hi = std::floor((s + reach) / a) + 1;
    if (!(hi >= 0 && lo <= bins - 1)) continue;  // outside the bins, or NaN
    const int32_t first = ClampToInt32(lo, 0, bins - 1, 0);
    const int32_t last = ClampToInt32(hi, 0, bins - 1, 0);
    for (int32_t j = first; j <= last; ++j) {
      // floor by truncation and a correction for negative values: exact, and
      // without a call per bin.
      const double x = std::clamp((j * a - s) * 200 / reach + 0.5, -1e6, 1e6);
      int h = static_cast<int>(x);
      h -= x < h;
      const int k = std::clamp(h, -200, 200) + 200;
      sdf[j] = static_cast<float>(sdf[j] + weight[k]);
    }
  }
  float mx = 0;
  for (int32_t j = 0; j < bins; ++j) mx = std::max(mx, sdf[j]);
  return mx;
}

void CalcSDF() {
  const SDFRule rule = CurrentSDFRule();
  const int32_t bins = SDFBinsFor(SpTRecordingDuration(), rule, kSDFMaxBins);
  spt.SDFBinCount = bins;
  const int32_t n = std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
  spt.SDFMax = SpikeDensity(ev.SpikeTimes, n, bins, rule, ev.SDFTrace);
  ++spt.SDFGeneration;
}

}  // namespace ovn
