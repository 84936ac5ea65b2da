// The burst-triggered SDF (the mean and S.D. of the SDF around the burst
// onsets) and the diagnosis lines of a spike train. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ovn {

// Fills BurstTriggeredSDF (spt_store.h) from the bursts whose first spike
// lies in [t0, t1) s (swapped when t0 > t1), at most 8,191 bursts. The
// template is n = floor(SDFWidth x 10,000 / SDFDt + 0.1) bins (ten kernel
// widths, at most 4,086); each burst is aligned on the steepest rise of the
// SDF within n / 5 bins of its first spike and contributes from 0.1 n bins
// before to 0.9 n bins after it, or until the SDF falls to about zero. Bins
// outside the SDF's bins (bursts near either end of the recording) count as
// 0. Cells 0 .. n - 1 hold the mean, cell 4,095 its maximum (at least 0),
// cells 4,096 .. 4,096 + n - 1 the S.D. (two or more bursts); a single burst
// leaves its own SDF and maximum and no S.D.
void CalcBurstTriggeredSDF(double t0, double t1);

// The evaluation text of the current train: lines of "■" (warning) or "○"
// and a text that begins with a blank, each ended by CR LF (the last one
// too): the spike and burst counts, and with 200 spikes or more (60 bursts
// or more) whether the mean interval (the mean burst cycle period) is stable
// over the first halves of the eight eighths of the recording. A train whose
// spike store filled before its end begins with the line that says so
// (SpTStoreFullText), and its eighths are those of the seconds its spikes
// cover; a spike density cut at its bin limit is named next (SDFCutText).
std::string MakeSpTDiagnosis();

// When the train's spike store filled before the end of the train
// (SpTStoreFull): "Spike detection stopped at 4915.18 s of the 5000.00 s
// recording: ..." for spikes detected on a trace, "The spike store holds
// the first 98304 spikes of the train, ..." for a list, naming the span the
// rates, the parameters and the evaluation cover; empty otherwise.
std::string SpTStoreFullText();

// When the seconds the train's spikes cover need more spike-density bins
// than the SDF holds (98,294): "The spike density holds 98294 bins of 20.0
// ms: it and the plots made from it end at 1965.88 s."; empty otherwise. The
// diagnosis names it after the spike store's line.
std::string SDFCutText();

// The stability test on one series: times[i] of the items, series[i] their
// values; 2 very stable, 1 fairly stable, 0 failed. `duration` in s, the
// eighths being eighths of the whole recording.
int StabilityGrade(const float* times, const float* series, int32_t count, double duration);

}  // namespace ovn
