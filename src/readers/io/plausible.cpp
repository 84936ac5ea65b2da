/*
 * Implements the plausibility checks that readers run on intervals, times and samples. Each check
 * returns Ok or a failed ReadStatus whose reason prints the value through Short. The range tests
 * are written so that NaN fails them and reaches a branch that names it in words.
 * FirstSampleBeyond finds the index of a bad sample, and SampleBeyondReason turns that index into
 * a message numbered from 1.
 */
#include "readers/io/plausible.h"

#include <cmath>
#include <cstdio>

namespace ovn {

namespace {

// Six significant digits: "1e-30", "0.0001", "-0.5", "inf" (callers name a
// NaN in words).
std::string Short(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", x);
  return buf;
}

}  // namespace

ReadStatus CheckSampleInterval(double seconds) {
  // The range test is written positively, so NaN fails both comparisons and falls through to the
  // NaN branch below.
  if (seconds >= kShortestInterval && seconds <= kLongestInterval) return ReadStatus::Ok();
  if (std::isnan(seconds)) return ReadStatus::Fail("sampling interval is not a number");
  return ReadStatus::Fail("sampling interval " + Short(seconds) + " s is outside 1e-7..100 s");
}

ReadStatus CheckTime(double seconds, const std::string& what) {
  if (PlausibleTime(seconds)) return ReadStatus::Ok();
  if (std::isnan(seconds)) return ReadStatus::Fail(what + " is not a number");
  return ReadStatus::Fail(what + " " + Short(seconds) + " s is not a time between 0 and 1e7 s");
}

ReadStatus CheckSpikeRecordingEnd(double last) {
  // Zero, negatives and NaN pass through !(last > 0), as does anything from 1e-7 up; only a
  // positive last time below 1e-7, such as 5e-8, fails.
  if (!(last > 0) || last >= kShortestInterval) return ReadStatus::Ok();
  return ReadStatus::Fail("the last spike time is " + Short(last) +
                          " s: a recording lasts at least 1e-7 s");
}

int64_t FirstSampleBeyond(const float* x, int64_t n, double limit) {
  // Blocks are tested with a count that vectorises; only a block with a
  // sample beyond the limit is searched for it.
  constexpr int64_t kBlock = 4096;
  const float lim = static_cast<float>(limit);
  for (int64_t b = 0; b < n; b += kBlock) {
    // The last block is clipped to n: for n = 5000 the blocks are 0..4096 and 4096..5000.
    const int64_t e = b + kBlock < n ? b + kBlock : n;
    int64_t beyond = 0;
    // !(|x| <= lim) also counts NaN as beyond, because every comparison with NaN is false.
    for (int64_t i = b; i < e; ++i) beyond += !(std::fabs(x[i]) <= lim);
    if (beyond == 0) continue;
    for (int64_t i = b; i < e; ++i)
      if (!(std::fabs(x[i]) <= lim)) return i;
  }
  return -1;
}

std::string SampleBeyondReason(int64_t index, const std::string& channel, double value,
                               double limit, const std::string& unit) {
  // An empty unit adds no space, so the message reads "is 5, beyond the 10" rather than leaving a
  // trailing blank.
  const std::string u = unit.empty() ? "" : " " + unit;
  if (std::isnan(value))
    return "sample " + std::to_string(index + 1) + " of the " + channel + " is not a number";
  return "sample " + std::to_string(index + 1) + " of the " + channel + " is " + Short(value) + u +
         ", beyond the " + Short(limit) + u + " that any amplifier gives";
}

std::string FirstNotFiniteText(const float* x, int64_t n) {
  for (int64_t i = 0; x && i < n; ++i)
    if (!std::isfinite(x[i])) return ", the first at sample " + std::to_string(i + 1);
  return {};
}

ReadStatus SpikeTimeOrder::Before(const std::string& what, double t, double previous) {
  return ReadStatus::Fail(what + " (" + Short(t) + " s) is before the spike time before it (" +
                          Short(previous) + " s): the times are not in order");
}

}  // namespace ovn
