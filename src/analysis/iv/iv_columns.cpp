/*
 * Defines the 41 value columns of the I-V parameter table as a constant array. Each entry holds a
 * name, a unit, a description and an accessor that turns the current iv.IVParams, or one setting,
 * into a double. Two templates generate the accessors from a member pointer, and one of them
 * rescales per-pA slopes to per nA. IVParamColumns hands out the array as a fixed-size span, so an
 * entry's position in the initializer is its table position.
 */
#include "analysis/iv/iv_columns.h"

#include <array>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"

namespace ovn {

namespace {

// The column value of a member of the parameter record.
template <auto Member>
double Param(int) {
  // The auto parameter lets members of any arithmetic type, integer or float, share one template,
  // each widened to double. The int argument is ignored, so the value always comes from the
  // recording currently held in iv.
  return static_cast<double>(iv.IVParams.*Member);
}
// The same of a slope stored per pA and shown per nA.
template <float IVParamsRecord::*Member>
double PerNAParam(int) {
  // This template accepts float members only and multiplies by 1000, so 0.0025 MOhm per pA is
  // shown as 2.5 MOhm/nA.
  return static_cast<double>(iv.IVParams.*Member) * 1000.0;
}

// Order is significant: column c is element c - 1, and kIVParamColumns fixes the count. A shorter
// list leaves value-initialized trailing entries, and a longer one does not compile. The CSpLimit
// accessor reads the setting cfg.IVCSpikeLimit rather than IVParams, and every accessor here
// ignores its int argument.
constexpr std::array<ParamColumn, kIVParamColumns> kColumns = {{
    {"Irest", "pA", "Holding current", Param<&IVParamsRecord::Irest>},
    {"Vrest", "mV", "Mean membrane potential preceding steps at holding current",
     Param<&IVParamsRecord::Vrest>},
    {"Rmaxv0", "MOhm", "Input resistance at rest calculated from V-I fit",
     Param<&IVParamsRecord::Rmaxv0>},
    {"Rendv0", "MOhm", "Input resistance at rest calculated from V-I fit",
     Param<&IVParamsRecord::Rendv0>},
    {"Rmax0", "MOhm", "Input resistance at rest calculated from maximal voltage deflections",
     Param<&IVParamsRecord::Rmax0>},
    {"Rend0", "MOhm",
     "Input resistance at rest calculated from voltage deflections at the end of step",
     Param<&IVParamsRecord::Rend0>},
    {"RmaxSl0", "MOhm/nA", "Slope of the resistance curve for Rmax at I=0",
     PerNAParam<&IVParamsRecord::RmaxSl0>},
    {"RendSl0", "MOhm/nA", "Slope of the resistance curve for Rend at I=0",
     PerNAParam<&IVParamsRecord::RendSl0>},
    {"MTau0", "ms", "Extrapolated membrane time constant at I=0", Param<&IVParamsRecord::MTau0>},
    {"MCap0", "pF", "Estimated membrane capacitance at I=0", Param<&IVParamsRecord::MCap0>},
    {"Vsag%0", "%", "Extrapolated relative voltage sag I=0", Param<&IVParamsRecord::VsagPct0>},
    {"VsagSl0", "mV/nA", "Slope of the voltage sag at I=0", PerNAParam<&IVParamsRecord::VsagSl0>},
    {"ADP%0", "%", "Extrapolated relative afterdepolarization at I=0",
     Param<&IVParamsRecord::ADPPct0>},
    {"ADPSl0", "mV/nA", "Slope of the afterdepolarization curve at I=0",
     PerNAParam<&IVParamsRecord::ADPSl0>},
    {"Rheob", "pA", "Rheobase, threshold current of firing", Param<&IVParamsRecord::Rheob>},
    {"I-OGain", "1/nA", "Slope of the I-O curve between rheobase and spike number limit",
     PerNAParam<&IVParamsRecord::IOGain>},
    {"CSpLimit", "pA", "Current limit for cumulative spike counts",
     [](int) -> double { return cfg.IVCSpikeLimit; }},
    {"CSpCount", "", "Cumulative spike count up to current limit",
     Param<&IVParamsRecord::CSpCount>},
    {"LatR1.3", "ms", "Spike latency at 1.3-times rheobase", Param<&IVParamsRecord::LatR1_3>},
    {"MeanLat", "ms", "Mean spike latency until cumulative spike limit",
     Param<&IVParamsRecord::MeanLat>},
    {"MinPhase", "", "Average Vm minimum phase for 1st ISI", Param<&IVParamsRecord::MinPhase>},
    {"SpTh", "mV", "Average 1st spike threshold voltage", Param<&IVParamsRecord::SpTh>},
    {"SpAmp", "mV", "Average 1st spike amplitude", Param<&IVParamsRecord::SpAmp>},
    {"SpHW", "ms", "Average 1st spike half-width", Param<&IVParamsRecord::SpHW>},
    {"SpPosSl", "mV/ms", "Average 1st upshoot slope", Param<&IVParamsRecord::SpPosSl>},
    {"SpNegSl", "mV/ms", "Average 1st decay slope", Param<&IVParamsRecord::SpNegSl>},
    {"SpPosPh", "", "Phase of upshoot slope maximum", Param<&IVParamsRecord::SpPosPh>},
    {"SpNegPh", "", "Phase of decay slope maximum", Param<&IVParamsRecord::SpNegPh>},
    {"SpTtoP", "ms", "Average 1st spike time-to-peak", Param<&IVParamsRecord::SpTtoP>},
    {"SpFallT", "ms", "Average 1st spike fall time", Param<&IVParamsRecord::SpFallT>},
    {"SpAHP", "mV", "Average 1st spike afterhyperpolarization", Param<&IVParamsRecord::SpAHP>},
    {"SpTtoKink", "ms", "Time-to-kink", Param<&IVParamsRecord::SpTtoKink>},
    {"SpKinkVm", "mV", "Membrane potential at kink location", Param<&IVParamsRecord::SpKinkVm>},
    {"SpKinkMax", "mV/ms2", "Kink maximal 2nd der", Param<&IVParamsRecord::SpKinkMax>},
    {"SpKinkMin", "mV/ms2", "Kink minimal 2nd der", Param<&IVParamsRecord::SpKinkMin>},
    {"SpIniPhSl", "1/ms", "Initial slope of the phase trajectory",
     Param<&IVParamsRecord::SpIniPhSl>},
    {"SpKinkPhSl", "1/ms", "Slope of the phase within kink", Param<&IVParamsRecord::SpKinkPhSl>},
    {"ISICntrs", "", "Mean ISI irregularity (contrast)", Param<&IVParamsRecord::ISICntrs>},
    {"ISIBness", "", "Mean ISI burstiness", Param<&IVParamsRecord::ISIBness>},
    {"ISIAcc", "", "Mean ISI accommodation (full)", Param<&IVParamsRecord::ISIAcc>},
    {"ISIAcc1", "", "Mean ISI accommodation (first/last)", Param<&IVParamsRecord::ISIAcc1>},
}};

}  // namespace

// Returns a view of the constexpr array, which has static storage, so the span stays valid for the
// whole program and no column is copied.
std::span<const ParamColumn, kIVParamColumns> IVParamColumns() {
  return kColumns;
}

}  // namespace ovn
