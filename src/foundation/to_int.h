// Float-to-integer conversions of bin indices, bin counts and sample indices
// that are defined for every double. A cast of a NaN, or of a value beyond the
// integer's range, is undefined behaviour, and std::clamp lets a NaN through;
// a spike time of 1e20 s or an SDF step of 0 reaches these conversions.
#pragma once

#include <cstdint>

namespace ovn {

// x clamped to lo..hi, then truncated toward zero; `nan` for a NaN.
inline int32_t ClampToInt32(double x, int32_t lo, int32_t hi, int32_t nan) {
  if (x != x) return nan;
  if (x <= lo) return lo;
  if (x >= hi) return hi;
  return static_cast<int32_t>(x);
}

inline int64_t ClampToInt64(double x, int64_t lo, int64_t hi, int64_t nan) {
  if (x != x) return nan;
  if (x <= static_cast<double>(lo)) return lo;
  if (x >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(x);
}

}  // namespace ovn
