#include "readers/io/plausible.h"

#include "foundation/text.h"

namespace ovn {

ReadStatus CheckSampleInterval(double seconds) {
  if (seconds >= kShortestInterval && seconds <= kLongestInterval) return ReadStatus::Ok();
  return ReadStatus::Fail("sampling interval " + FormatShortest(seconds) +
                          " s is outside 1e-7..100 s");
}

ReadStatus CheckTime(double seconds, const std::string& what) {
  if (seconds >= 0 && seconds <= kLongestTime) return ReadStatus::Ok();
  return ReadStatus::Fail(what + " " + FormatShortest(seconds) +
                          " s is not a time between 0 and 1e7 s");
}

}  // namespace ovn
