// Sample windows of the trace panels clamped to the samples of the trace,
// so that no painter or handler reads before the first or past the last
// sample, whatever a window holds.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

struct TraceWindow {
  int32_t first = 0;
  int32_t last = -1;
  bool Valid() const { return last >= first; }
};

// first..last cut to 0 .. TraceLength - 1 (invalid without samples).
inline TraceWindow ClampToTrace(int32_t first, int32_t last) {
  TraceWindow w;
  if (rec.TraceLength < 1) return w;
  w.first = std::max<int32_t>(first, 0);
  w.last = std::min<int32_t>(last, rec.TraceLength - 1);
  return w;
}
inline TraceWindow FullTraceWindow() {
  return ClampToTrace(view.FullFirstSample, view.FullLastSample);
}
inline TraceWindow ZoomTraceWindow() {
  return ClampToTrace(view.ZoomFirstSample, view.ZoomLastSample);
}

}  // namespace ovn
