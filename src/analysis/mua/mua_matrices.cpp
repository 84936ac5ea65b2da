#include "analysis/mua/mua_matrices.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"

namespace ovn {

namespace {

// r of every pair of rows; rows[e] holds n values. Writes `m` and the two
// pairs at `pairs` (positive, negative).
void Correlate(const std::vector<const float*>& rows, int32_t n, float (*m)[kMaxElectrodes],
               int32_t* pairs) {
  const int E = static_cast<int>(rows.size());
  pairs[0] = -1, pairs[1] = 0, pairs[2] = -1, pairs[3] = 0;
  float bestPos = 0.1f, bestNeg = -0.1f;
  auto meanOf = [n](const float* x) {
    float s = 0;
    for (int32_t j = 0; j < n; ++j) s += x[j];
    return static_cast<float>(static_cast<double>(s) / n);
  };
  // Each row's mean once, not once per pair.
  std::vector<float> mean(E);
  for (int i = 0; i < E; ++i) mean[i] = meanOf(rows[i]);
  for (int i = 0; i < E; ++i) {
    const float* x = rows[i];
    const float mi = mean[i];
    for (int k = i + 1; k < E; ++k) {
      const float* y = rows[k];
      const float mk = mean[k];
      float sxx = 0, syy = 0, sxy = 0;
      int32_t j = 0;
      while (j < n) {
        if (x[j] == 0 && y[j] == 0) {
          // A run of bins where both are 0 adds the same terms t times.
          int32_t t = 0;
          while (j < n && x[j] == 0 && y[j] == 0) ++t, ++j;
          const float dx = -mi, dy = -mk;
          sxx += static_cast<float>(t) * (dx * dx);
          syy += static_cast<float>(t) * (dy * dy);
          sxy += static_cast<float>(t) * (dx * dy);
          continue;
        }
        const float dx = x[j] - mi, dy = y[j] - mk;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
        ++j;
      }
      const double p = static_cast<double>(sxx) * syy;
      const float r = p > 1 ? static_cast<float>(sxy / std::sqrt(p)) : 0.0f;
      m[i][k] = m[k][i] = r;
      if (r > bestPos) bestPos = r, pairs[0] = i, pairs[1] = k;
      if (r < bestNeg) bestNeg = r, pairs[2] = i, pairs[3] = k;
    }
    m[i][i] = 1;
  }
}

}  // namespace

void CalcMUASDFCorrelation(int32_t firstBin, int32_t lastBin) {
  if (!rec.WorkStore) return;
  firstBin = std::max(firstBin, 0);
  lastBin = std::min(lastBin, spt.SDFBinCount - 1);
  if (lastBin < firstBin + 10) return;
  std::vector<const float*> rows;
  for (int e = 0; e < MUAElectrodesInUse(); ++e) rows.push_back(MUASlot(MUASDF, e) + firstBin);
  Correlate(rows, lastBin - firstBin + 1, mua.MUASDFCorr, mua.MUACorrPairs);
}

void CalcMUASpectrumCorrelation(int32_t firstBin, int32_t lastBin) {
  if (lastBin < firstBin + 10) return;
  std::vector<const float*> rows;
  for (int e = 0; e < MUAElectrodesInUse(); ++e) rows.push_back(mua.MUASpectra[e]);
  Correlate(rows, kMUASpectrumFreqs, mua.MUASpectrumCorr, mua.MUACorrPairs + 4);
}

void CalcMUABurstLatency() {
  if (!rec.WorkStore) return;
  const int E = MUAElectrodesInUse();
  const float w = static_cast<float>(2.0 * SpTSettingsInRange(cfg).MaxIntraB);
  const int sub = rec.CurrentSubChannel == 1 ? 1 : 0;
  // Onset (s) of burst i of electrode x; 0 for an index outside its list.
  auto onset = [sub](int x, int32_t i) -> float {
    const ElectrodeTrain tr = PlateTrain(rec.PlateWells, rec.CurrentWell, x, sub);
    const int32_t s = StoredIndex(MUASlot(MUABurstStart, x)[i]);
    return s >= 0 && s < tr.n ? tr.t[s] : 0.0f;
  };
  std::vector<double> d;
  for (int j = 0; j < E; ++j) {
    for (int k = 0; k < E; ++k) {
      mua.MUABurstLatency[j][k] = mua.MUABurstLatencySD[j][k] = 0;
      if (j == k || mua.MUAZoomLastBurst[j] < 0 || mua.MUAZoomLastBurst[k] < 0) continue;
      const int32_t lastJ = std::min(mua.MUAZoomLastBurst[j], mua.MUABurstCount[j] - 1);
      const int32_t lastK = std::min(mua.MUAZoomLastBurst[k], mua.MUABurstCount[k] - 1);
      int32_t l = std::max(mua.MUAZoomFirstBurst[j], 0), m = std::max(mua.MUAZoomFirstBurst[k], 0);
      d.clear();
      // A missing next onset means "no next burst": it never matches.
      bool hasNext = m < lastK;
      float next = hasNext ? onset(k, m + 1) : 0.0f;
      bool ended = false;
      while (!ended && l <= lastJ && m <= lastK) {
        const float tj = onset(j, l);
        float c = onset(k, m);
        while (static_cast<double>(tj) - w > c) {
          ++m;
          if (m > lastK) {
            ended = true;
            break;
          }
          c = onset(k, m);
          hasNext = m < lastK;
          next = hasNext ? onset(k, m + 1) : 0.0f;
        }
        if (ended) break;
        const double d1 = static_cast<double>(c) - tj;
        const double d2 = static_cast<double>(next) - tj;
        const double a1 = std::fabs(d1), a2 = std::fabs(d2);
        if (a1 < w && (!hasNext || a2 > a1)) d.push_back(d1);
        if (hasNext && a2 < w && a2 < a1) d.push_back(d2);
        ++l;
      }
      const size_t M = d.size();
      if (M < 4) continue;
      double sum = 0;
      for (double v : d) sum += v;
      const float mean = static_cast<float>(sum / M);
      mua.MUABurstLatency[j][k] = mean;
      double ss = 0;
      for (double v : d) ss += (v - mean) * (v - mean);
      mua.MUABurstLatencySD[j][k] = static_cast<float>(std::sqrt(ss / (M - 1)));
    }
  }
}

}  // namespace ovn
