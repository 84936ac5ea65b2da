// ovn-probe analyse for plates: the multi-unit view of task 3 (a plate
// spike list: CSV, OSF or ovnd) and the MEA task 5 (an ovnb file).
//
//   --well N        task 3: only well N; task 5: the selected well; N is the
//                   well index, counted from 0 (send --well counts from 1)
//   --electrode M   task 5: the selected electrode (0-based)
// The spike-train options (--burst-algorithm, --sdf-kernel, --sdf-width)
// apply to both.
#pragma once

#include <filesystem>

#include "json.h"
#include "readers/open/open_recording.h"

namespace ovn::probe {

// Takes --well or --electrode (and its value) at argv[i]; false otherwise.
bool TakeMEAOption(int argc, char** argv, int& i);

// Task 3, multi-unit: runs the multi-unit chain at stage 0 for every well
// that holds spikes (or the --well one) and writes "wells": [{"well",
// "electrodes": [{"well", "electrode", "name", "spikes", "rate_hz", "bursts"
// (count), "burst_list" [[start_s, end_s], ...]}], "correlation" (the SDF
// correlation matrix, electrodes in use x electrodes in use), "burst_latency"
// (mean latency matrix, s), "diagnosis" (lines)}]. Nothing for a recording
// that is not a plate.
void AnalyseMultiUnit(JsonWriter& j, const OpenResult& r);

// Task 5: for every electrode of the file, as the spike-time export walks
// them, "electrodes": [{"well", "electrode", "threshold", "baseline",
// "noise", "spikes", "spike_times_s"}]; then the MEA chain at stage 0 on the
// selected electrode ("selected": {"well", "electrode"}) and its single-train
// results (the keys of analyse_spt.h from "spikes" on).
void AnalyseMEA(JsonWriter& j, const OpenResult& r, const std::filesystem::path& file);

}  // namespace ovn::probe
