// The ABF rows of the open sequence (I-V, mEPSC and spike-train tasks) are
// ABFRows (open_steps.h); the reader alone is for ovn-probe and the benchmarks.
#pragma once

#include "readers/open/open_recording.h"

namespace ovn {

// The ABF reader alone, without the task's checks (ovn-probe's read
// command): header and samples, with what the result reports about the file.
OpenResult ReadABFOnly(const std::filesystem::path& path, int task);

}  // namespace ovn
