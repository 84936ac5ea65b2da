// Statistics over values[first..last] (inclusive; the caller chooses whether
// its arrays count from 0 or 1) as the result tables, the status lines and the
// mEPSC diagnosis show them. Every task's statistics use these routines.
//
// With skipZeros, entries exactly 0 (not measured, or inside an ignored
// section) are left out. Sums are accumulated in float32, each addition
// rounded to single precision; the divisions and the square root are done in
// double precision.
#pragma once

#include <cstdint>

namespace ovn {

// Mean, sample S.D., smallest and largest value entering the mean. All four
// are 0 when last < first; min and max start at 1e6 and -1e6, so a range
// without any counted value leaves them there (and the mean 0). The S.D.
// needs a range of at least three entries (with skipZeros also two non-zero
// values), else it is 0.
void CalcRangeMeanSDMinMax(const float* values, int32_t first, int32_t last, bool skipZeros,
                           float& mean, float& sd, float& min, float& max);
// Mean and S.D. alone.
void CalcRangeMeanSD(const float* values, int32_t first, int32_t last, bool skipZeros, float& mean,
                     float& sd);
// 0 when last < first; values[first] when last = first (even 0); otherwise
// the middle value of the sorted values, the mean of the two middle ones for
// an even count, 0 when no value is left.
float CalcRangeMedian(const float* values, int32_t first, int32_t last, bool skipZeros);

}  // namespace ovn
