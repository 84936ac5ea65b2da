// --ignore A:B (seconds, repeatable) of `analyse` and `send` for tasks 3 and
// 5: an ignored section, as "Ignore the selected range" sets one with the
// cursors at A and B. A spike-time train keeps it in seconds; a sampled
// trace and an MEA electrode in samples (A and B rounded to the nearest
// sample).
#pragma once

namespace ovn::probe {

// The answer to --ignore on a plate list (task 3), whose electrodes the
// multi-unit view analyses with all their spikes (exit status 2).
inline constexpr const char* kIgnoreOnAPlate =
    "--ignore applies to a single train: the plate's electrodes are analysed with all their "
    "spikes";

// Takes "--ignore A:B" at argv[i] and advances i past the value; false for
// any other argument. A value that does not parse as A:B with 0 <= A < B is
// taken (i advanced) but makes IgnoreOptionsValid false.
bool TakeIgnoreOption(int argc, char** argv, int& i);
bool IgnoreOptionsValid();
bool HasIgnoreOptions();

// Writes the sections given into the ignored sections of the recording in
// view and merges them (the sample variant needs the sampling interval of
// the trace, so this runs after the open).
void ApplyIgnoreOptions();

}  // namespace ovn::probe
