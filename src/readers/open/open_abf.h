// The ABF rows of the open sequence (I-V, mEPSC and spike-train tasks).
// Called through OpenRecording's table only; see open_recording.h.
#pragma once

#include "readers/open/open_recording.h"

namespace ovn {

// I-V: episodic mode only, two channels (OK/Cancel question otherwise), roles
// from units, names and signal levels, then the episode table and sweeps.
OpenResult OpenABFForIV(const OpenContext& ctx);
// mEPSC: modes 3 and 4 (and unknown modes); one channel is the current.
OpenResult OpenABFForMEPSC(const OpenContext& ctx);
// Spike train: modes 3 and 4 (and unknown modes); one channel is the voltage.
OpenResult OpenABFForSpikeTrain(const OpenContext& ctx);

// The ABF reader alone, without the task's checks (ovn-probe's read
// command): header and samples, with what the result reports about the file.
OpenResult ReadABFOnly(const std::filesystem::path& path, int task);

}  // namespace ovn
