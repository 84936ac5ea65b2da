/*
 * Derives firing-pattern measures per sweep from the spike times that spike detection stored in
 * IVSpTime. CalcIVISIParams writes the intervals, the per-spike contrasts and each sweep's
 * burstiness, then their means into IVParams. CalcIVAccommodation reads those intervals, so it
 * gives current results only after CalcIVISIParams. All running sums go through AddF, which rounds
 * to float after each addition.
 */
#include "analysis/iv/iv_pattern.h"

#include <algorithm>
#include <cmath>

#include "analysis/iv/iv_store.h"
#include "foundation/stores.h"

namespace ovn {

namespace {

int SweepLimit() {
  return std::clamp(ovn::rec.EpisodeCount, 0, kMaxEpisodes);
}

int SpikesOf(int s) {
  return IVSpikeCount(s);
}

// Each addition is done in double and then rounded back to float.
float AddF(float sum, double x) {
  return static_cast<float>(static_cast<double>(sum) + x);
}

}  // namespace

void CalcIVISIParams() {
  iv.IVParams.ISIBness = 0;
  iv.IVParams.ISICntrs = 0;
  const int sweeps = SweepLimit();
  const double pre = rec.PreMargin;
  float contrastSum = 0;
  int contrastCount = 0;
  float burstSum = 0;
  int burstCount = 0;
  for (int s = 1; s <= sweeps; ++s) {
    const int n = SpikesOf(s);
    float* isi = iv.IVSpISI[s];
    float* con = iv.IVSpISIContrast[s];
    const float* t = iv.IVSpTime[s];
    // Intervals.
    for (int k = 1; k <= n - 1; ++k)
      isi[k] = static_cast<float>(static_cast<double>(t[k + 1]) - t[k]);
    // The entry of the last spike has no following interval, so it is 0. With fewer than two
    // spikes, entry 1 is cleared as well.
    if (n >= 1) isi[n] = 0;
    if (n < 2) isi[1] = 0;
    // Contrast: max(b, 1/b) - 1 of the ratio of neighbouring intervals.
    if (n >= 2) {
      for (int k = 1; k <= n - 1; ++k) {
        // Example for k = 1: pre = 0.1 s, a first spike at 0.12 s and a first interval of 0.01 s
        // give b = 2 and contrast 1. For k > 1, intervals of 0.01 s and 0.02 s give b = 0.5 and
        // also contrast 1.
        const double b = k == 1 ? (static_cast<double>(t[1]) - pre) / isi[1]
                                : static_cast<double>(isi[k - 1]) / isi[k];
        // A ratio of 0 (first spike at the step onset) has no contrast.
        if (!(b > 0) || !std::isfinite(b)) {
          // Skipped contrasts are stored as 0 and stay out of the mean.
          con[k] = 0;
          continue;
        }
        const float bf = static_cast<float>(b);
        const float inv = static_cast<float>(1.0 / b);
        con[k] = static_cast<float>(static_cast<double>(std::max(bf, inv)) - 1.0);
        contrastSum = AddF(contrastSum, con[k]);
        ++contrastCount;
      }
    }
    if (n >= 1) con[n] = 0;
    if (n < 2) con[1] = 0;
    // Burstiness: half the sum of the span ratio and the mean contrast change.
    iv.IVBurstiness[s] = 0;
    // Needs at least 3 spikes both in IVSpCount and in the stored times.
    if (iv.IVSpCount[s] >= 3 && n >= 3) {
      // The step duration divided by the span from the first to the last spike. Example: 1 s over
      // 0.5 s gives 2.
      const float r = static_cast<float>(static_cast<double>(rec.StepDuration[s]) /
                                         (static_cast<double>(t[n]) - t[1]));
      float D = 0;
      for (int k = 1; k <= n - 2; ++k)
        D = AddF(D, std::fabs(static_cast<double>(con[k]) - con[k + 1]));
      // Example: r = 2 with a mean contrast change of 0.4 gives 0.5 * 2.4 = 1.2.
      iv.IVBurstiness[s] =
          static_cast<float>(0.5 * (static_cast<double>(r) + static_cast<double>(D) / (n - 2)));
      burstSum = AddF(burstSum, iv.IVBurstiness[s]);
      ++burstCount;
    }
  }
  // Means are written only when their sum is positive; otherwise they stay at the 0 set above.
  if (contrastSum > 0)
    iv.IVParams.ISICntrs = static_cast<float>(static_cast<double>(contrastSum) / contrastCount);
  if (burstSum > 0)
    iv.IVParams.ISIBness = static_cast<float>(static_cast<double>(burstSum) / burstCount);
}

void CalcIVAccommodation() {
  // Clearing first leaves 0 for sweeps with fewer than 3 spikes.
  std::fill(iv.IVAccomm + 1, iv.IVAccomm + kMaxEpisodes + 1, 0.0f);
  std::fill(iv.IVAccomm1 + 1, iv.IVAccomm1 + kMaxEpisodes + 1, 0.0f);
  const int sweeps = SweepLimit();
  for (int s = 1; s <= sweeps; ++s) {
    const int n = SpikesOf(s);
    if (n < 3) continue;
    const float* isi = iv.IVSpISI[s];
    float sum = 0;
    for (int k = 1; k <= n - 2; ++k)
      if (isi[k + 1] > 0) sum = AddF(sum, static_cast<double>(isi[k]) / isi[k + 1]);
    // Example: intervals 10, 20 and 40 ms (n = 4) give (0.5 + 0.5) / 2 = 0.5. IVAccomm1 = 10 / 40
    // = 0.25.
    iv.IVAccomm[s] = static_cast<float>(static_cast<double>(sum) / (n - 2));
    if (isi[n - 1] > 0)
      iv.IVAccomm1[s] = static_cast<float>(static_cast<double>(isi[1]) / isi[n - 1]);
  }
  float a = 0, a1 = 0;
  int na = 0, na1 = 0;
  for (int s = 1; s <= sweeps; ++s) {
    // Only positive values enter the means, so sweeps without a value do not pull them down.
    if (iv.IVAccomm[s] > 0) {
      a = AddF(a, iv.IVAccomm[s]);
      ++na;
    }
    if (iv.IVAccomm1[s] > 0) {
      a1 = AddF(a1, iv.IVAccomm1[s]);
      ++na1;
    }
  }
  iv.IVParams.ISIAcc = na > 0 ? static_cast<float>(static_cast<double>(a) / na) : 0.0f;
  iv.IVParams.ISIAcc1 = na1 > 0 ? static_cast<float>(static_cast<double>(a1) / na1) : 0.0f;
}

}  // namespace ovn
