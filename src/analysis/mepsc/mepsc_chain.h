// The mEPSC preparation and analysis chain as the main window runs them after
// opening a recording of task 2, without any display step. GUI thread only;
// nothing here runs while fit or filter workers run.
#pragma once

#include <string>

namespace ovn {

// The mEPSC steps of the open sequence after a recording was read: the
// correction log, its flags and the ignored sections of the previous
// recording are cleared. Loading the recording's analysis settings file,
// which may restore them, stays with the caller.
void PrepareMepscAfterOpen();

// Whether the channel views hold a current trace of 2 s or more, which the
// preparation needs.
bool MepscTraceUsable();

// The trace preparation: false (nothing prepared) below 2 s. Otherwise the
// full and zoom windows become the whole trace; detector 3 falls back to
// detector 1 without a usable TraceScratch; with a voltage channel the
// holding potential is measured (0.01 x duration, for 0.2 s, 0.4 s above
// 1 ms sampling) and, while no section is ignored and the holding potential
// lies within +/-200 mV, jumps of more than 5 mV on the voltage trace become
// ignored sections; the current is smoothed (MSavGolSmooth, MSmoothOrder),
// detector 3 gets its baseline, the y ranges are set, and unless
// keepThreshold, MEstimNoiseAllowed lets EstimateMepscNoise set
// MepscNoiseMean and, when it finds a usable noise level, MEstimNoise
// (MepscThresholdEstimated says so); otherwise MepscNoiseMean keeps what it
// held. Sets DataLoaded.
bool PrepareMEPSCTrace(bool keepThreshold);

// The event fits of the chain (after the measures and the statistics): starts
// them with MepscFitThreadDone and waits for the workers, pumping the
// dispatcher (the main window's runner does not wait).
void StartMepscFits();

// Detection by MAlgorithm, the corrections when the log holds entries, the
// events of the zoom window, the amplitudes, intervals, areas, rise and fall
// times and the frequency of the zoom window: what the runner computes on
// the GUI thread before it hands the fits to workers.
void RunMepscMeasures();

// The runner without its display: MepscFitCount := 0; nothing more (an empty
// text) while workers run; otherwise the detector of MAlgorithm, the
// corrections when the log holds entries, the events of the zoom window, the
// amplitudes, intervals, areas, rise and fall times, the frequency of the
// zoom window, the fits (waiting for them), and returns the diagnosis text.
std::string RunMEPSCAnalysisHeadless();

}  // namespace ovn
