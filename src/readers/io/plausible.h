// Physical limits that every reader checks before it stores a recording, so
// that a garbage header never reaches the step detectors and the durations
// (which divide by the interval and convert times to sample counts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "readers/io/read_status.h"

namespace ovn {

// Sampling intervals outside 0.1 us .. 100 s are not recordings.
inline constexpr double kShortestInterval = 1e-7;  // s
inline constexpr double kLongestInterval = 100;    // s
// No spike time or recording duration exceeds 1e7 s (about 116 days).
inline constexpr double kLongestTime = 1e7;  // s

// Ok for an interval within kShortestInterval..kLongestInterval; otherwise
// "sampling interval <s> s is outside 1e-7..100 s" (negative included;
// "sampling interval is not a number" for NaN).
ReadStatus CheckSampleInterval(double seconds);

// Whether `seconds` is a time in 0..kLongestTime (NaN is not). Readers test
// it per value and name the value for CheckTime only when it fails.
inline bool PlausibleTime(double seconds) {
  return seconds >= 0 && seconds <= kLongestTime;
}

// No amplifier gives a potential beyond 1 kV or a current beyond 10 A. The
// limits are far beyond any recording (they leave room for a channel whose
// file declares V or A but holds the millivolts or the volts of the
// amplifier's output, as real files do: a channel "in A" of -5.6 is stored as
// -5.6e12 pA), and far enough below the float range that the sums, squares
// and slopes of the analyses stay finite. A sample beyond them is damage.
inline constexpr double kLargestPotential = 1e6;  // mV (1 kV)
inline constexpr double kLargestCurrent = 1e13;   // pA (10 A)

// The first of the `n` samples at `x` whose magnitude is beyond `limit`, or
// that is NaN; -1 when there is none.
int64_t FirstSampleBeyond(const float* x, int64_t n, double limit);

// "sample 1002 of the current channel is -3.3e+38 pA, beyond the 1e+13 pA
// that any amplifier gives" (`index` from 0, named from 1); "sample 7 of the
// current channel is not a number" for NaN.
std::string SampleBeyondReason(int64_t index, const std::string& channel, double value,
                               double limit, const std::string& unit);

// ", the first at sample 7" for the first of the `n` samples at `x` that
// is not finite (`index` named from 1); empty when all are.
std::string FirstNotFiniteText(const float* x, int64_t n);

// Spike times that all lie within the shortest sampling interval of 0 make
// no recording: its duration would be a denormal number of seconds, and its
// rates, spikes over that, infinite. Ok for a last (largest) spike time
// `last` of 0 (each reader refuses that in its own words) or of
// kShortestInterval or more; otherwise "the last spike time is 9.9e-39 s: a
// recording lasts at least 1e-7 s".
ReadStatus CheckSpikeRecordingEnd(double last);

// Ok for a time in 0..kLongestTime; otherwise "<what> <s> s is not a time
// between 0 and 1e7 s".
ReadStatus CheckTime(double seconds, const std::string& what);

// The spike times of a file as a reader stores them, list by list (a train,
// a unit, an electrode, a column): each within 0..kLongestTime and none
// before the time stored before it in the same list (equal times pass).
// Spike lists are written in time order; one that is not is damaged, and its
// intervals, duration and rate would be wrong, so the file is refused. The
// first fault is kept; `where` is only called then and names the time
// ("spike time 7", "electrode 12, row 40").
class SpikeTimeOrder {
 public:
  explicit SpikeTimeOrder(size_t lists = 1) : last_(lists, -1.0) {}
  template <class Where>
  bool Add(size_t list, double t, Where where) {
    if (!status_.ok) return false;
    if (list >= last_.size()) last_.resize(list + 1, -1.0);
    if (!PlausibleTime(t)) {
      status_ = CheckTime(t, where());
    } else if (t < last_[list]) {
      status_ = Before(where(), t, last_[list]);
    } else {
      last_[list] = t;
    }
    return status_.ok;
  }
  // True when `t` is a time that Add would refuse only because it is before
  // the last time of list `list` (a reader may take such a time in the
  // unended last row of a file as a number cut short); `above` is that time.
  bool Breaks(size_t list, double t, double& above) const {
    if (!status_.ok || list >= last_.size() || !PlausibleTime(t) || !(t < last_[list]))
      return false;
    above = last_[list];
    return true;
  }
  // Starts list `list` anew (a channel that reuses an electrode).
  void Restart(size_t list) {
    if (list < last_.size()) last_[list] = -1.0;
  }
  const ReadStatus& status() const { return status_; }

 private:
  static ReadStatus Before(const std::string& what, double t, double previous);
  std::vector<double> last_;
  ReadStatus status_ = ReadStatus::Ok();
};

}  // namespace ovn
