#include "analysis/mepsc/mepsc_columns.h"

#include <algorithm>
#include <array>
#include <limits>

#include "analysis/mepsc/mepsc_diagnosis.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

double None(int) {
  return kNone;
}

// The fitted events of the selection (ZoomFirstItem .. ZoomLastItem): those
// with a decay time constant, as the tau statistics count them, also over
// the whole recording. A drag's refit that fails leaves its event without
// one, and one that succeeds gives an event one, while the count of the
// last run's fits stays: the row counts what its time constants cover.
double FittedInSelection(int) {
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  const int32_t first = std::max(view.ZoomFirstItem, 0);
  const int32_t last = std::min(view.ZoomLastItem, n - 1);
  const float* tau = cfg.MFitExpCount == 2 ? ev.MepscBiDecayTau : ev.MepscMonoTau;
  int32_t fitted = 0;
  for (int32_t e = first; e <= last; ++e) fitted += tau[e] != 0;
  return fitted;
}

constexpr std::array<ParamColumn, kMepscParamColumns> kColumns = {{
    {"Vhold", "mV", "Holding potential", [](int) -> double { return mepsc.MepscVhold; }},
    {"INoise", "pA", "Estimated peak-to-peak noise level",
     [](int) -> double { return cfg.MEstimNoise; }},
    {"Alg", "", "Algorithm used to detect minis", [](int) -> double { return cfg.MAlgorithm; }},
    {"MaxRise", "ms", "Maximal rise time of mEPSCs",
     [](int) -> double { return cfg.MMaxRiseTime; }},
    {"MaxDecay", "ms", "Maximal decay time of minis",
     [](int) -> double { return cfg.MMaxDecayTime; }},
    {"Select", "", "Which part of the trace is used for analysis", None},
    {"Time0", "s", "Start time of mEPSC trace selection",
     [](int) { return view.ZoomFirstSample * rec.SampleInterval; }},
    // The selection ends where the detected events end when the detection
    // stopped at a full event store.
    {"Time1", "s", "End time of mEPSC trace selection",
     [](int) {
       return MepscCoveredLast(view.ZoomFirstSample, view.ZoomLastSample) * rec.SampleInterval;
     }},
    {"NumMinis", "#", "Number of minis within selection",
     [](int) -> double { return view.ZoomLastItem - view.ZoomFirstItem + 1; }},
    {"IEIMean", "s", "Mean inter-event interval", None},
    {"IEIMed", "s", "Median inter-event interval", None},
    {"IEISD", "s", "Standard deviation of IEI", None},
    {"EvFreq", "Hz", "Mean frequency of mEPSCs", [](int) -> double { return mepsc.MepscFreq; }},
    {"AmpMean", "pA", ",Mean mini amplitude", None},
    {"AmpMed", "pA", "Median mini amplitude", None},
    {"AmpSD", "pA", "Standard deviation of amplitude", None},
    {"AreaMean", "fC", "Mean event area or charge", None},
    {"AreaMed", "fC", "Median event area or charge", None},
    {"AreaSD", "fC", "Standard deviation of area", None},
    {"FitFunc", "", "Identifier of the fit function",
     [](int) -> double { return cfg.MFitExpCount; }},
    {"NumFits", "#", "Number of fitted events", FittedInSelection},
    {"TauMean", "ms", "Mean decay time constant of minis", None},
    {"TauMed", "ms", "Median decay time constant", None},
    {"TauSD", "ms", "Standard deviation of decay time constant", None},
    {"Tau1Mean", "ms", "Mean rise time constant of events", None},
    {"Tau1Med", "ms", "Median rise time constant of events", None},
    {"Tau1SD", "ms", "Standard deviation of rise time constant of events", None},
    {"Tau2Mean", "ms", "Mean decay time constant of events", None},
    {"Tau2Med", "ms", "Median decay time constant of events", None},
    {"Tau2SD", "ms", "Standard deviation of decay time constant of events", None},
}};

}  // namespace

std::span<const ParamColumn, kMepscParamColumns> MepscParamColumns() {
  return kColumns;
}

}  // namespace ovn
