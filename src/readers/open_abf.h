// The ABF rows of the open sequence (I-V, mEPSC and spike-train tasks).
// Called through OpenRecording's table only; see open_recording.h.
#pragma once

#include "readers/open_recording.h"

namespace ovn {

// I-V: episodic mode only, two channels (OK/Cancel question otherwise), roles
// from units, names and signal levels, then the episode table and sweeps.
OpenResult OpenABFForIV(const OpenContext& ctx);
// mEPSC: modes 3 and 4 (and unknown modes); one channel is the current.
OpenResult OpenABFForMEPSC(const OpenContext& ctx);
// Spike train: modes 3 and 4 (and unknown modes); one channel is the voltage.
OpenResult OpenABFForSpikeTrain(const OpenContext& ctx);

}  // namespace ovn
