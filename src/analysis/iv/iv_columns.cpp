#include "analysis/iv/iv_columns.h"

#include <array>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"

namespace ovn {

namespace {

const IVParamsRecord& P() {
  return iv.IVParams;
}
// Stored per pA, shown per nA.
double PerNA(float perPA) {
  return static_cast<double>(perPA) * 1000.0;
}

constexpr std::array<ParamColumn, kIVParamColumns> kColumns = {{
    {"Irest", "pA", "Holding current", [](int) -> double { return P().Irest; }},
    {"Vrest", "mV", "Mean membrane potential preceding steps at holding current",
     [](int) -> double { return P().Vrest; }},
    {"Rmaxv0", "MOhm", "Input resistance at rest calculated from V-I fit",
     [](int) -> double { return P().Rmaxv0; }},
    {"Rendv0", "MOhm", "Input resistance at rest calculated from V-I fit",
     [](int) -> double { return P().Rendv0; }},
    {"Rmax0", "MOhm", "Input resistance at rest calculated from maximal voltage deflections",
     [](int) -> double { return P().Rmax0; }},
    {"Rend0", "MOhm",
     "Input resistance at rest calculated from voltage deflections at the end of step",
     [](int) -> double { return P().Rend0; }},
    {"RmaxSl0", "MOhm/nA", "Slope of the resistance curve for Rmax at I=0",
     [](int) { return PerNA(P().RmaxSl0); }},
    {"RendSl0", "MOhm/nA", "Slope of the resistance curve for Rend at I=0",
     [](int) { return PerNA(P().RendSl0); }},
    {"MTau0", "ms", "Extrapolated membrane time constant at I=0",
     [](int) -> double { return P().MTau0; }},
    {"MCap0", "pF", "Estimated membrane capacitance at I=0",
     [](int) -> double { return P().MCap0; }},
    {"Vsag%0", "%", "Extrapolated relative voltage sag I=0",
     [](int) -> double { return P().VsagPct0; }},
    {"VsagSl0", "mV/nA", "Slope of the voltage sag at I=0", [](int) { return PerNA(P().VsagSl0); }},
    {"ADP%0", "%", "Extrapolated relative afterdepolarization at I=0",
     [](int) -> double { return P().ADPPct0; }},
    {"ADPSl0", "mV/nA", "Slope of the afterdepolarization curve at I=0",
     [](int) { return PerNA(P().ADPSl0); }},
    {"Rheob", "pA", "Rheobase, threshold current of firing",
     [](int) -> double { return P().Rheob; }},
    {"I-OGain", "1/nA", "Slope of the I-O curve between rheobase and spike number limit",
     [](int) { return PerNA(P().IOGain); }},
    {"CSpLimit", "pA", "Current limit for cumulative spike counts",
     [](int) -> double { return cfg.IVCSpikeLimit; }},
    {"CSpCount", "", "Cumulative spike count up to current limit",
     [](int) -> double { return P().CSpCount; }},
    {"LatR1.3", "ms", "Spike latency at 1.3-times rheobase",
     [](int) -> double { return P().LatR1_3; }},
    {"MeanLat", "ms", "Mean spike latency until cumulative spike limit",
     [](int) -> double { return P().MeanLat; }},
    {"MinPhase", "", "Average Vm minimum phase for 1st ISI",
     [](int) -> double { return P().MinPhase; }},
    {"SpTh", "mV", "Average 1st spike threshold voltage", [](int) -> double { return P().SpTh; }},
    {"SpAmp", "mV", "Average 1st spike amplitude", [](int) -> double { return P().SpAmp; }},
    {"SpHW", "ms", "Average 1st spike half-width", [](int) -> double { return P().SpHW; }},
    {"SpPosSl", "mV/ms", "Average 1st upshoot slope", [](int) -> double { return P().SpPosSl; }},
    {"SpNegSl", "mV/ms", "Average 1st decay slope", [](int) -> double { return P().SpNegSl; }},
    {"SpPosPh", "", "Phase of upshoot slope maximum", [](int) -> double { return P().SpPosPh; }},
    {"SpNegPh", "", "Phase of decay slope maximum", [](int) -> double { return P().SpNegPh; }},
    {"SpTtoP", "ms", "Average 1st spike time-to-peak", [](int) -> double { return P().SpTtoP; }},
    {"SpFallT", "ms", "Average 1st spike fall time", [](int) -> double { return P().SpFallT; }},
    {"SpAHP", "mV", "Average 1st spike afterhyperpolarization",
     [](int) -> double { return P().SpAHP; }},
    {"SpTtoKink", "ms", "Time-to-kink", [](int) -> double { return P().SpTtoKink; }},
    {"SpKinkVm", "mV", "Membrane potential at kink location",
     [](int) -> double { return P().SpKinkVm; }},
    {"SpKinkMax", "mV/ms2", "Kink maximal 2nd der", [](int) -> double { return P().SpKinkMax; }},
    {"SpKinkMin", "mV/ms2", "Kink minimal 2nd der", [](int) -> double { return P().SpKinkMin; }},
    {"SpIniPhSl", "1/ms", "Initial slope of the phase trajectory",
     [](int) -> double { return P().SpIniPhSl; }},
    {"SpKinkPhSl", "1/ms", "Slope of the phase within kink",
     [](int) -> double { return P().SpKinkPhSl; }},
    {"ISICntrs", "", "Mean ISI irregularity (contrast)",
     [](int) -> double { return P().ISICntrs; }},
    {"ISIBness", "", "Mean ISI burstiness", [](int) -> double { return P().ISIBness; }},
    {"ISIAcc", "", "Mean ISI accommodation (full)", [](int) -> double { return P().ISIAcc; }},
    {"ISIAcc1", "", "Mean ISI accommodation (first/last)",
     [](int) -> double { return P().ISIAcc1; }},
}};

}  // namespace

std::span<const ParamColumn, kIVParamColumns> IVParamColumns() {
  return kColumns;
}

}  // namespace ovn
