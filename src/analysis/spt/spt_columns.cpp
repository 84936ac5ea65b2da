#include "analysis/spt/spt_columns.h"

#include <algorithm>
#include <array>
#include <limits>

#include "analysis/spt/spt_store.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

double None(int) {
  return std::numeric_limits<double>::quiet_NaN();
}

// Items first..last of a window, cut to the `count` items that exist: a
// train without spikes (whose window finder leaves both items at 0) or
// without bursts (whose burst range is then not searched again) has none.
double Count(int32_t first, int32_t last, int64_t count) {
  const int64_t a = std::max<int64_t>(first, 0);
  const int64_t b = std::min<int64_t>(last, count - 1);
  return b >= a ? static_cast<double>(b - a + 1) : 0.0;
}

double ZoomSpikes(int) {
  return Count(view.ZoomFirstItem, view.ZoomLastItem, ShownTrainSpikeCount());
}

double ZoomBursts(int) {
  return Count(view.ZoomFirstBurst, view.ZoomLastBurst, spt.BurstCount);
}

constexpr std::array<ParamColumn, kSpTParamColumns> kColumns = {{
    {"Select", "", "Which part of the trace is used for analysis", None},
    {"Time0", "s", "Start time of mEPSC trace selection",
     [](int) -> double { return view.ZoomFirstTime; }},
    // The selection ends where the train's spikes end when its spike store
    // filled before the end of the train.
    {"Time1", "s", "End time of mEPSC trace selection",
     [](int) -> double { return ZoomEndWithin(SpTCoveredTo()); }},
    {"SpNum", "", "Number of spikes/events", ZoomSpikes},
    {"MeanISI", "s", "Mean interspike interval", None},
    {"MedISI", "s", "Median interspike interval", None},
    {"SDISI", "s", "Standard deviation of ISI", None},
    {"SpFreq", "Hz", "Mean spike frequency", None},
    {"BurstNum", "", "Number of bursts detected", ZoomBursts},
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
