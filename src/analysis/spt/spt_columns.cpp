#include "analysis/spt/spt_columns.h"

#include <array>
#include <limits>

#include "foundation/view_state.h"

namespace ovn {

namespace {

double None(int) {
  return std::numeric_limits<double>::quiet_NaN();
}

constexpr std::array<ParamColumn, kSpTParamColumns> kColumns = {{
    {"Select", "", "Which part of the trace is used for analysis", None},
    {"Time0", "s", "Start time of mEPSC trace selection",
     [](int) -> double { return view.ZoomFirstTime; }},
    {"Time1", "s", "End time of mEPSC trace selection",
     [](int) -> double { return view.ZoomLastTime; }},
    {"SpNum", "", "Number of spikes/events",
     [](int) -> double { return view.ZoomLastItem - view.ZoomFirstItem + 1; }},
    {"MeanISI", "s", "Mean interspike interval", None},
    {"MedISI", "s", "Median interspike interval", None},
    {"SDISI", "s", "Standard deviation of ISI", None},
    {"SpFreq", "Hz", "Mean spike frequency", None},
    {"BurstNum", "", "Number of bursts detected",
     [](int) -> double { return view.ZoomLastBurst - view.ZoomFirstBurst + 1; }},
    {"BCPMean", "s", "Mean burst cycle period", None},
    {"BCPMed", "s", "Median burst cycle period", None},
    {"BCPSD", "s", "Standard deviation of BCP", None},
    {"BLMean", "s", "Mean burst length", None},
    {"BLMed", "s", "Median burst length", None},
    {"BLSD", "s", "Standard deviation of burst length", None},
    {"BSpNMean", "", "Mean intraburst spike number", None},
    {"BSpNMed", "", "Median intraburst spike number", None},
    {"BSpNSD", "", "Standard deviation of InBSpNum", None},
    {"BFrMean", "Hz", "Mean interaburst spike frequency", None},
    {"BFrMed", "Hz", "Median interaburst spike frequency", None},
    {"BFrSD", "Hz", "Standard deviation of InBSpFreq", None},
    {"BrsMean", "", "Mean burstiness", None},
    {"BrsMed", "", "Median burstiness", None},
    {"BrsSD", "", "Standard deviation of burstiness", None},
}};

}  // namespace

std::span<const ParamColumn, kSpTParamColumns> SpTParamColumns() {
  return kColumns;
}

}  // namespace ovn
