// The full panel over a whole trace with one ignored section, as the y-range
// routines of the tasks see it after a recording is opened.
#pragma once

#include <cstdint>

#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn::testing {

// Samples 0 .. n - 1 in the full panel (the trace itself set by the caller),
// `ignored` the only ignored section.
inline void FullPanelWithSection(int32_t n, SampleSection ignored) {
  rec.TraceLength = n;
  view.FullFirstSample = 0;
  view.FullLastSample = n - 1;
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = ignored;
}

}  // namespace ovn::testing
