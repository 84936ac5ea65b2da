#include "readers/io/plausible.h"

#include <cstdio>

namespace ovn {

namespace {

// Six significant digits: "1e-30", "0.0001", "-0.5", "nan".
std::string Short(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", x);
  return buf;
}

}  // namespace

ReadStatus CheckSampleInterval(double seconds) {
  if (seconds >= kShortestInterval && seconds <= kLongestInterval) return ReadStatus::Ok();
  return ReadStatus::Fail("sampling interval " + Short(seconds) + " s is outside 1e-7..100 s");
}

ReadStatus CheckTime(double seconds, const std::string& what) {
  if (PlausibleTime(seconds)) return ReadStatus::Ok();
  return ReadStatus::Fail(what + " " + Short(seconds) + " s is not a time between 0 and 1e7 s");
}

ReadStatus SpikeTimeOrder::Before(const std::string& what, double t, double previous) {
  return ReadStatus::Fail(what + " (" + Short(t) + " s) is before the spike time before it (" +
                          Short(previous) + " s): the times are not in order");
}

}  // namespace ovn
