// ovn-probe analyse --task 3: a single spike train (a sampled voltage trace
// or a spike-time file) through the headless spike-train chain.
//
// Options for one run (they override the start values of the settings):
//   --burst-algorithm N   BAlgorithm (1 "Intraburst limit", 2 "Min/Max ISI",
//                         3 "ISI ratio (2.5)")
//   --sdf-kernel N        SDFType (1 Gaussian, 2 Hanning, 3 triangular,
//                         4 boxcar, 5 Alpha^3)
//   --sdf-width S         SDFWidth in s
//   --ignore A:B          an ignored section from A to B s (repeatable; also
//                         for task 5, see ignore_option.h)
// Values outside their limits are clamped as the analysis clamps them.
// Plate spike lists (CSV, OSF, ovnd) are printed as loaded, without analysis.
#pragma once

#include <string>

#include "json.h"
#include "readers/open/open_recording.h"

namespace ovn::probe {

// Takes the option at argv[i] (and its value) when it is one of the above;
// advances i past the value. False for any other argument.
bool TakeSpTOption(int argc, char** argv, int& i);

// Runs the spike-train steps of the open sequence and the chain at stage 0
// with the options applied, then writes into the open object: "spikes",
// "duration_s", "rate_hz" (spikes over the duration less the ignored time),
// "ignored_sections", "isi" {"mean_s", "sd_s", "cv"} (no interval across an
// ignored section), "bursts" [{
// "start_s", "end_s", "spikes", "cycle_s", "rate_hz", "si"}], "clusters" [{
// "start_s", "end_s", "first_spike", "last_spike"}], "sdf" {"dt_s",
// "width_s", "kernel", "bins", "max", "values"}, "burst_sdf" (the
// burst-triggered SDF over the whole recording: "bins", "dt_s",
// "bursts_used", "max", "mean", "sd"), "spectrum" (of the whole recording:
// "bin_hz", "min_hz", "peak_hz", "max", "values" of the 1,024 frequencies),
// "spectrogram" ("rows", "bins" per row, "window_bins", "hop_bins", "max"),
// "isi_hist" ("bin_s", "max_s", "counts"), "symbol_hist" ("bits", "words",
// "counts") and "entropy" (bits per symbol bit) over all spikes, "burstSettings"
// (the burst settings as used) and "diagnosis"
// (lines without their CR LF) with "diagnosisText". Nothing for a recording
// that is not a single train.
void AnalyseSpikeTrain(JsonWriter& j, const OpenResult& r);

// The options above, applied to the settings (the multi-unit and MEA runs use
// them too).
void ApplySpTOptions();
// The keys above from "spikes" on, for the train the chain has just analysed
// (the MEA task prints its selected electrode's train with them).
void PrintSpikeTrainResults(JsonWriter& j, const std::string& diagnosis);

}  // namespace ovn::probe
