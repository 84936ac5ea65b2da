// ovn-probe analyse --task 2: the mEPSC results after the headless chain.
#pragma once

#include <string>

#include "json.h"

namespace ovn::probe {

// Options of one mEPSC run; a negative value keeps the start value.
struct MepscProbeOptions {
  int algorithm = -1;     // MAlgorithm, 1..3
  int smooth = -1;        // MSmoothOrder, 0..9
  int outward = -1;       // MOutwardCurr, 0 or 1
  bool biexp = false;     // bi-exponential event fits (MBiExponent, MFitExpCount 2)
  double filterHz = 0;    // > 0: FIR filter before the detection (MFilterFreq)
  bool highPass = false;  // the filter is a high-pass (MFilterHP)
};

// Applies the options given (the others keep the values in force: the
// defaults, or with --load-settings what the settings files restored),
// prepares the trace as the open does (the threshold in force stays when
// `loadSettings`, else it is estimated), runs the filter when asked (a refused frequency
// gives "filter_refused": true and the unfiltered trace), runs the headless
// chain with its event fits on worker threads and writes, into the open
// object: "threshold_pA", "noise_mean_pA", "vhold_mV", "algorithm",
// "event_count", "frequency_hz", "ignored" ([start_s, end_s] pairs),
// "MepscFitCount" and "MepscFitTried" (accepted and attempted fits), "workers",
// "events" (in time order: "time_s" of the peak, "onset_s", "end_s",
// "amplitude_pA", "rise_ms", "fall_ms", "area" in fC, "interval_s",
// "fit_tau_ms" (decay time constant of the accepted fit, 0 when none),
// "fit_rise_ms" (bi-exponential fits only) and "fitted") and "diagnosis"
// (its lines). A trace shorter than 2 s gets "prepared": false and no
// results.
// The open's clearing (PrepareMepscAfterOpen) comes before, and before the
// settings files are read.
void RunAndPrintMepscAnalysis(JsonWriter& j, const MepscProbeOptions& options, bool loadSettings);

}  // namespace ovn::probe
