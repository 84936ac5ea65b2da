// ovn-probe analyse --task 1: the I-V results after the headless chain.
#pragma once

#include <string>

#include "json.h"

namespace ovn::probe {

// Writes, into the open object: "summary" (the 41 columns of the I-V
// parameter table by their column names with the values the table shows,
// slopes per nA; plus IVTauOff0 in ms), "counters", "sweeps" (the
// per-sweep arrays, entry k = sweep k + 1), "spikes" (per sweep with spikes,
// the per-spike measures of its step spikes and the times of its rebound
// spikes), "fits" (slots 1..17) and "diagnosis" (the lines without their
// CR LF, and the whole text).
void PrintIVAnalysis(JsonWriter& j, const std::string& diagnosis);

}  // namespace ovn::probe
