// ovn-probe analyse --task 4: the voltage-clamp results after the headless
// chain.
#pragma once

#include <string>

#include "json.h"

namespace ovn::probe {

// The one-run switches of the voltage-clamp chain: --leak-sub, --cap-norm
// and --inward set LeakSub, CapNorm and Inward (all off by default). True
// when `arg` is one of them.
bool ParseVCOption(const std::string& arg);

// After a successful open: the open sequence's voltage-clamp steps (leak
// subtraction switched off without leak pulses), the chain, and into the
// open object:
//   "options"   {"leak_sub", "cap_norm", "inward"}: the settings the run used
//   "markers"   {"level3": [...], "level4": [...]}, each event {"start_s", "end_s"}
//   "leak_subtracted"   whether the step currents below are leak-subtracted
//   "steps"     one object per test step, in order: "vstep_mV", "hold_pA",
//               "peak_pA", "end_pA", "peak_amp_pA", "end_amp_pA",
//               "time_to_peak_ms", "half_act_ms", "leak_R_MOhm",
//               "leak_V0_mV", "leak_selected"
//   "leak_R_mean_MOhm"
//   "diagnosis" the lines without their CR LF, and "diagnosisText" the
//               whole text.
// `prepared`: the open's preparation (PrepareVCAfterOpen) already ran,
// before the analysis settings file was read (--load-settings).
void RunAndPrintVCAnalysis(JsonWriter& j, bool prepared = false);

}  // namespace ovn::probe
