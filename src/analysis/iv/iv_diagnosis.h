// Smoothing of the voltage trace of a current-step recording and the
// diagnosis lines of the I-V task. GUI thread only.
#pragma once

#include <string>

namespace ovn {

// 1-2-1 smoothing of VmTrace in place, samples 1 .. TraceLength - 2, each
// computed from the unsmoothed neighbours; VmWork (a buffer apart from
// VmTrace) is the scratch and afterwards holds the same smoothed samples.
// The first and last sample never change. Does nothing without both
// buffers or with fewer than three samples. The caller rebuilds the sweeps.
void SmoothIVTrace();

// The evaluation text: diagnosis lines, each "■" (warning) or "○" (finding),
// a text that begins with a blank, and CR LF; the CR LF after the last line
// is left out. Reads the I-V store, the sampling interval and the sag
// settings. Sweeps whose spike detection stopped at 80 spikes come first,
// in a line of IVSpikesFullText.
std::string MakeIVDiagnosis();

// When the spike detection of some sweep stopped at its 80th spike with
// spikes left in its window (IVSpikesFullAt, IVReboundFullAt): "Spike
// detection stopped at the 80 spikes a sweep holds: sweep 5 at 252.0 ms of
// its step, the rebound of sweep 1 at 15.0 ms after its step. ..." (the
// first eight sweeps named, and how many more); empty otherwise.
std::string IVSpikesFullText();

}  // namespace ovn
