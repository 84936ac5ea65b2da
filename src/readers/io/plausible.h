// Physical limits that every reader checks before it stores a recording, so
// that a garbage header never reaches the step detectors and the durations
// (which divide by the interval and convert times to sample counts).
#pragma once

#include <string>

#include "readers/io/read_status.h"

namespace ovn {

// Sampling intervals outside 0.1 us .. 100 s are not recordings.
inline constexpr double kShortestInterval = 1e-7;  // s
inline constexpr double kLongestInterval = 100;    // s
// No spike time or recording duration exceeds 1e7 s (about 116 days).
inline constexpr double kLongestTime = 1e7;  // s

// Ok for an interval within kShortestInterval..kLongestInterval; otherwise
// "sampling interval <s> s is outside 1e-7..100 s" (NaN and negative included).
ReadStatus CheckSampleInterval(double seconds);

// Ok for a time in 0..kLongestTime; otherwise "<what> <s> s is not a time
// between 0 and 1e7 s".
ReadStatus CheckTime(double seconds, const std::string& what);

}  // namespace ovn
