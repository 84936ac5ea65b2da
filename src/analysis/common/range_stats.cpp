/*
 * Computes the mean, sample S.D., min, max and median over an inclusive index range of a float
 * array, optionally leaving out entries that are exactly 0. CalcRangeMeanSD is
 * CalcRangeMeanSDMinMax with min and max discarded. CalcRangeMedian sorts a copy of the kept
 * values, so the caller's array is not reordered.
 */
#include "analysis/common/range_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovn {

void CalcRangeMeanSDMinMax(const float* values, int32_t first, int32_t last, bool skipZeros,
                           float& mean, float& sd, float& min, float& max) {
  mean = sd = min = max = 0;
  if (!values || last < first) return;
  min = 1'000'000;
  max = -1'000'000;
  float sum = 0;
  int32_t count = 0;
  for (int32_t i = first; i <= last; ++i) {
    const float v = values[i];
    if (skipZeros && v == 0) continue;
    // The running sum is rounded back to float after each addition, so long ranges carry
    // single-precision error.
    sum = static_cast<float>(double(sum) + v);
    ++count;
    if (v < min) min = v;
    if (v > max) max = v;
  }
  if (count == 0) return;
  mean = static_cast<float>(double(sum) / count);
  if (last - first < 2 || count < 2) return;
  float ss = 0;
  for (int32_t i = first; i <= last; ++i) {
    const float v = values[i];
    if (skipZeros && v == 0) continue;
    const double d = double(v) - mean;
    ss = static_cast<float>(ss + d * d);
  }
  // The S.D. divides by count - 1: values 1, 2, 3 give mean 2, ss 2 and sd sqrt(2 / 2) = 1.
  sd = static_cast<float>(std::sqrt(double(ss) / (count - 1)));
}

void CalcRangeMeanSD(const float* values, int32_t first, int32_t last, bool skipZeros, float& mean,
                     float& sd) {
  float min = 0, max = 0;
  CalcRangeMeanSDMinMax(values, first, last, skipZeros, mean, sd, min, max);
}

float CalcRangeMedian(const float* values, int32_t first, int32_t last, bool skipZeros) {
  if (!values || last < first) return 0;
  if (last == first) return values[first];
  std::vector<float> list;
  list.reserve(static_cast<size_t>(last - first + 1));
  for (int32_t i = first; i <= last; ++i)
    if (!(skipZeros && values[i] == 0)) list.push_back(values[i]);
  const size_t c = list.size();
  if (c == 0) return 0;
  std::sort(list.begin(), list.end());
  if (c % 2 == 1) return list[c / 2];
  // An even count takes the mean of the two middle values: 1, 3, 5, 7 gives (3 + 5) / 2 = 4.
  return static_cast<float>((double(list[c / 2 - 1]) + list[c / 2]) / 2);
}

}  // namespace ovn
