// The window's runners of the mEPSC, spike-train, multi-unit and MEA tasks
// around their analysis chains: the stopwatches, the panels marked for
// autoscaling, the windows reset at stage 0, which panels and plot boxes a
// stage repaints, and the evaluation text; the completions of the mEPSC fit
// workers and of the multi-unit spectrum workers, the mEPSC filter command
// and the MEA spike-time export over every electrode. GUI thread only.
//
// Fit and spectrum workers end through the dispatcher: their completions
// repaint the views that show the threaded results, through the view given
// to the runner that started them (the main window lives for the program).
//
// Each runner is written in its task's unit (shell/tasks/mepsc_task.cpp,
// spt_task.cpp, mea_task.cpp), beside the rest of what the task does.
#pragma once

#include <cstdint>
#include <string>

#include "shell/shell_view.h"

namespace ovn {

// ---- mEPSC ------------------------------------------------------------------------
// The preparation of a freshly read trace with its window reset and the
// threshold shown in its edit; false (nothing prepared) below 2 s.
bool PrepareMEPSCView(ShellView& v, bool keepThreshold);
// Detection, corrections, measures and statistics on the GUI thread, the
// fits handed to workers; returns at once while workers of an earlier run go.
// An event point dragged meanwhile lets go first. While the fits run, the
// full, zoom and spike panels and every visible box are repainted with the
// new events and no fit (the completion draws the fits).
void RunMEPSCAnalysis(ShellView& v);
// Completion of every fit worker: at the last one the fits are merged, the
// fit statistics computed and the views of the fits repainted.
void OnMEPSCFitThreadDone(ShellView& v);
// The filter command: ignored without a recording, below 6,400 samples or
// with a corner outside 0.5..4000 Hz (or at or above half the sampling
// rate); otherwise filters the trace on workers, waits pumping the
// dispatcher, and runs the analysis again.
bool MepscFilterGo(ShellView& v);

// ---- spike trains and plates ------------------------------------------------------
// The windows of a single train (false: shorter than 1 s, or fewer than 5
// spike times without a trace) and of a plate (false: shorter than 1 s).
bool InitSpTView();
bool InitMUAView(ShellView& v);
// Why the view of a single train (or of a plate) refuses the recording
// just read: "the recording lasts 0.8 s; at least 1 s is needed", "the
// train holds 3 spikes; at least 5 are needed", "no electrode of the file
// holds a spike"; empty when it is shown.
std::string SpikeViewRefusal(bool plate);
// Stage 0 everything, 1 the bursts, 2 the spike density.
void RunSpTAnalysis(ShellView& v, int stage);
void RunMUAAnalysis(ShellView& v, int stage);
// Stage 0 everything (the electrode's trace read again), 1 the bursts, 2 the
// spike density, 3 the detection and what depends on it.
void RunMEAAnalysis(ShellView& v, int stage);
// Detects the spikes of every electrode of the MEA file and writes them to
// the binary spike-time file of the recording; then shows the electrode
// that was shown before. Returns the number of electrodes written.
int SaveMEASpikeTimes(ShellView& v);

}  // namespace ovn
