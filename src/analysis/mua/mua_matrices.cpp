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

// The sums of Lanes pairs (x, y[0]), (x, y[1]), ... side by side, bin after
// bin. A run of bins where both rows are 0 adds its terms t times where the
// run ends, exactly as one pair at a time would: the same additions in the
// same order for each pair, with independent pairs in flight together.
template <int Lanes>
void PairSums(const float* x, float mx, const float* const* y, const float* my, int32_t n,
              float* sxx, float* syy, float* sxy) {
  float a[Lanes] = {}, b[Lanes] = {}, c[Lanes] = {};
  int32_t run[Lanes] = {};
  auto endRun = [&](int l) {
    const float dx = -mx, dy = -my[l];
    const float t = static_cast<float>(run[l]);
    a[l] += t * (dx * dx);
    b[l] += t * (dy * dy);
    c[l] += t * (dx * dy);
    run[l] = 0;
  };
  for (int32_t j = 0; j < n; ++j) {
    const float xj = x[j];
#pragma GCC unroll 4
    for (int l = 0; l < Lanes; ++l) {
      const float yj = y[l][j];
      if (xj == 0 && yj == 0) {
        ++run[l];
        continue;
      }
      if (run[l] > 0) endRun(l);
      const float dx = xj - mx, dy = yj - my[l];
      a[l] += dx * dx;
      b[l] += dy * dy;
      c[l] += dx * dy;
    }
  }
  for (int l = 0; l < Lanes; ++l) {
    if (run[l] > 0) endRun(l);
    sxx[l] = a[l], syy[l] = b[l], sxy[l] = c[l];
  }
}

// r of every pair of rows; rows[e] holds n values. Writes `m` and the two
// pairs at `pairs` (positive, negative). A pair that no r qualifies for has
// its first electrode -1; its second keeps what it held.
void Correlate(const std::vector<const float*>& rows, int32_t n, float (*m)[kMaxElectrodes],
               int32_t* pairs) {
  const int E = static_cast<int>(rows.size());
  pairs[0] = -1, pairs[2] = -1;
  float bestPos = 0.1f, bestNeg = -0.1f;
  auto meanOf = [n](const float* x) {
    float s = 0;
    for (int32_t j = 0; j < n; ++j) s += x[j];
    return static_cast<float>(static_cast<double>(s) / n);
  };
  // Each row's mean once, not once per pair.
  std::vector<float> mean(E);
  for (int i = 0; i < E; ++i) mean[i] = meanOf(rows[i]);
  float sxx[kMaxElectrodes], syy[kMaxElectrodes], sxy[kMaxElectrodes];
  for (int i = 0; i < E; ++i) {
    int k = i + 1;
    for (; k + 4 <= E; k += 4)
      PairSums<4>(rows[i], mean[i], rows.data() + k, mean.data() + k, n, sxx + k, syy + k, sxy + k);
    for (; k < E; ++k)
      PairSums<1>(rows[i], mean[i], rows.data() + k, mean.data() + k, n, sxx + k, syy + k, sxy + k);
    for (k = i + 1; k < E; ++k) {
      const double p = static_cast<double>(sxx[k]) * syy[k];
      const float r = p > 1 ? static_cast<float>(sxy[k] / std::sqrt(p)) : 0.0f;
      m[i][k] = m[k][i] = r;
      if (r > bestPos) bestPos = r, pairs[0] = i, pairs[1] = k;
      if (r < bestNeg) bestNeg = r, pairs[2] = i, pairs[3] = k;
    }
    m[i][i] = 1;
  }
}

}  // namespace

void CalcMUASDFCorrelation(int32_t firstBin, int32_t lastBin) {
  CalcMUASDFCorrelationIn(MUAWellOfStores(rec.CurrentWell), firstBin, lastBin);
}

bool CalcMUASDFCorrelationIn(const MUAWell& w, int32_t firstBin, int32_t lastBin) {
  if (!w.work) return false;
  firstBin = std::max(firstBin, 0);
  lastBin = std::min(lastBin, *w.sdfBins - 1);
  if (lastBin < firstBin + 10) return false;
  std::vector<const float*> rows;
  for (int e = 0; e < w.inUse; ++e) rows.push_back(w.Slot(MUASDF, e) + firstBin);
  Correlate(rows, lastBin - firstBin + 1, w.sdfCorr, w.corrPairs);
  return true;
}

void CalcMUASpectrumCorrelation(int32_t firstBin, int32_t lastBin) {
  if (lastBin < firstBin + 10) return;
  std::vector<const float*> rows;
  for (int e = 0; e < MUAElectrodesInUse(); ++e) rows.push_back(mua.MUASpectra[e]);
  Correlate(rows, kMUASpectrumFreqs, mua.MUASpectrumCorr, mua.MUACorrPairs + 4);
}

void CalcMUABurstLatency() {
  CalcMUABurstLatencyIn(MUAWellOfStores(rec.CurrentWell));
}

void CalcMUABurstLatencyIn(const MUAWell& well) {
  if (!well.work) return;
  const int E = well.inUse;
  const float w = static_cast<float>(2.0 * well.settings.MaxIntraB);
  // Onset (s) of burst i of electrode x; 0 for an index outside its list.
  auto onset = [&well](int x, int32_t i) -> float {
    const ElectrodeTrain tr = well.current[x];
    const int32_t s = StoredIndex(well.Slot(MUABurstStart, x)[i]);
    return s >= 0 && s < tr.n ? tr.t[s] : 0.0f;
  };
  std::vector<double> d;
  for (int j = 0; j < E; ++j) {
    for (int k = 0; k < E; ++k) {
      well.latency[j][k] = well.latencySD[j][k] = 0;
      if (j == k || well.zoomLastBurst[j] < 0 || well.zoomLastBurst[k] < 0) continue;
      const int32_t lastJ = std::min(well.zoomLastBurst[j], well.burstCount[j] - 1);
      const int32_t lastK = std::min(well.zoomLastBurst[k], well.burstCount[k] - 1);
      int32_t l = std::max(well.zoomFirstBurst[j], 0), m = std::max(well.zoomFirstBurst[k], 0);
      d.clear();
      // Without a next burst in the window, the next onset is taken as 0 s.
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
        if (a1 < w && a2 > a1) d.push_back(d1);
        if (hasNext && a2 < w && a2 < a1) d.push_back(d2);
        ++l;
      }
      const size_t M = d.size();
      if (M < 4) continue;
      double sum = 0;
      for (double v : d) sum += v;
      const float mean = static_cast<float>(sum / M);
      well.latency[j][k] = mean;
      double ss = 0;
      for (double v : d) ss += (v - mean) * (v - mean);
      well.latencySD[j][k] = static_cast<float>(std::sqrt(ss / (M - 1)));
    }
  }
}

}  // namespace ovn
