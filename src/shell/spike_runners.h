// The runners of the spike-based tasks in the window: the single spike
// train and the multi-unit view of task 3 and the electrode trace of the MEA
// task, each around its analysis chain (analysis/spt, mua, mea) with the
// timing labels, the repaints of what the stage changed and the evaluation
// text; the views the opener prepares before the first run; and the MEA
// spike-time export over every electrode of the file.
//
// Stages: task 3 0 everything, 1 the bursts, 2 the spike density function;
// MEA 0 everything (the electrode trace is read again), 1 bursts, 2 SDF,
// 3 detection and everything after it. GUI thread only.
#pragma once

#include "shell/shell_view.h"

namespace ovn {

// The single-train view of a freshly read recording: false (nothing
// changed) when it lasts less than 1 s, or holds spike times only and fewer
// than 5 of them; else the windows cover the whole recording.
bool InitSpTView();
// The multi-unit view: false (nothing changed) below 1 s; else the windows
// cover the recording, one row per electrode, and the zoom rectangle is gone.
bool InitMUAView();

void RunSpTAnalysis(ShellView& v, int stage);
// Spectra of plot 207 may still run on workers when it returns; the last one
// shows the calculation time and repaints the boxes of plot 207.
void RunMUAAnalysis(ShellView& v, int stage);
// Nothing without a loaded recording. Marks only plot boxes 1-4 for
// autoscaling.
void RunMEAAnalysis(ShellView& v, int stage);

// "Detect and save MEA spike times": detects the spikes of every electrode
// of every well of the ovnb file and writes them, well by well, into its
// spike-time file (the first electrode starts the file anew); then shows the
// electrode that was shown before, analysed again. An electrode whose
// spikes cannot be written gets the export's message; the walk goes on.
// Returns the number of electrodes written.
int SaveMEASpikeTimes(ShellView& v);

}  // namespace ovn
