// Event frequency, artefact sections and the written evaluation of an mEPSC
// recording. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace ovn {

// MepscFreq := (last - first + 1) events / the time of the window a..b
// (samples) without the ignored sections inside it, in Hz; 0 when nothing
// of the window is left. When the detection stopped at a full event store,
// the window ends at the last sample it examined (MepscCoveredEnd): no event
// is counted after it, and neither is its time.
void CalcMepscFreq(int32_t a, int32_t b, int32_t first, int32_t last);

// The last sample of the window a..b (samples) that the detected events
// cover: b, or the end of the detection when it stopped at a full event
// store before b (never before a).
int32_t MepscCoveredLast(int32_t a, int32_t b);

// When the last detection stopped at a full event store: "Detection stopped
// at 53.25 s of the 5000.00 s recording: ..." naming the store's capacity
// and the span the frequency, the parameters and the evaluation cover;
// empty otherwise. The diagnosis begins with it, and the runner shows it.
std::string MepscStoreFullText();

// Looks for jumps of more than `level` (mV or pA) between samples two apart
// in trace[0 .. n - 1] (at most 2,048 jumps, 1 ms dead time after each) and
// groups them into sections from 4 ms before a jump to 20 ms after the last
// jump of a group (jumps more than 100 ms apart start a new group). The
// sections are appended behind the IgnoredCount sections already there (at
// most 64 in all; the last one takes every later jump) and IgnoredCount
// counts them all; the caller merges them with MergeIgnoreSections. Returns
// false, changing nothing, when no jump was found.
bool DetectArtefacts(const float* trace, int32_t n, float level);

// The evaluation text: lines of a marker ("■" warning, "○" normal), a text
// beginning with a blank and CR LF, without the CR LF after the last line.
// Judges the stability of the reference levels, event counts and amplitudes
// over eight segments of the recording (needs 20 events and 10 s), after a
// detection that stopped at a full event store over the part it covers,
// below the line that says so.
std::string MakeMepscDiagnosis();

}  // namespace ovn
