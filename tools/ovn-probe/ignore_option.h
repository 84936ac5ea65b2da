// --ignore A:B (seconds, repeatable) of `analyse` and `send` for tasks 3 and
// 5: an ignored section, as "Ignore the selected range" sets one with the
// cursors at A and B. A spike-time train and the electrodes of a plate list
// keep it in seconds; a sampled trace and an MEA electrode in samples (A and
// B rounded to the nearest sample).
#pragma once

namespace ovn::probe {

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
