#include "analysis/mua/mua_columns.h"

#include <algorithm>
#include <array>

#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_columns.h"
#include "analysis/spt/spt_store.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

bool IsElectrode(int e) {
  return e >= 0 && e < kMaxElectrodes;
}

// Items first..last of a zoom range; none when last < first.
double RangeCount(int32_t first, int32_t last) {
  return last >= first ? static_cast<double>(last) - first + 1 : 0.0;
}

double ZoomSpikes(int e) {
  return IsElectrode(e) ? RangeCount(mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e]) : 0.0;
}

double ZoomBursts(int e) {
  return IsElectrode(e) ? RangeCount(mua.MUAZoomFirstBurst[e], mua.MUAZoomLastBurst[e]) : 0.0;
}

double Entropy(int e) {
  return IsElectrode(e) ? mua.MUAEntropy[e] : 0.0;
}

std::array<ParamColumn, kMUAParamColumns> Build() {
  const auto spt = SpTParamColumns();
  std::array<ParamColumn, kMUAParamColumns> c{};
  c[0] = {"WellNo", "", "Number of the well", [](int) -> double { return rec.CurrentWell + 1; }};
  c[1] = {"ElecNo", "", "Number of the electrode", [](int e) -> double { return e + 1; }};
  // Spike-train columns 5..28 follow as columns 7..30.
  for (int k = 0; k < kSpTParamColumns; ++k) c[static_cast<size_t>(2 + k)] = spt[k];
  c[6].text = "ISIMean";
  c[7].text = "ISIMed";
  c[8].text = "ISISD";
  // The electrode's own zoom ranges, burst flags and entropy.
  // Time1: the electrode's selection ends where the spikes its analysis
  // holds end.
  c[4].value = [](int e) -> double {
    return ZoomEndWithin(
        PlateTrainCoveredTo(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel));
  };
  c[5].value = ZoomSpikes;   // SpNum
  c[10].value = ZoomBursts;  // BurstNum
  c[26] = {"BRatio", "", "Ratio of spikes within bursts",
           [](int e) -> double { return MUABurstRatio(e); }};
  c[27] = {"SEntropy", "", "Entropy from symbol histogram", Entropy};
  return c;
}

}  // namespace

float MUABurstRatio(int e) {
  if (!IsElectrode(e)) return 0;
  const int32_t first = mua.MUAZoomFirstSpike[e], last = mua.MUAZoomLastSpike[e];
  const float* flags = MUASlot(MUASpikeBurstFlag, e);
  // No spike in the window: 0 rather than 0/0.
  if (last < first || first < 0 || !flags) return 0;
  const int32_t end = std::min(last, kMUASlotSize - 1);
  int32_t inBursts = 0;
  for (int32_t i = first; i <= end; ++i) inBursts += flags[i] > 0;
  return static_cast<float>(static_cast<double>(inBursts) / (last - first + 1));
}

std::span<const ParamColumn, kMUAParamColumns> MUAParamColumns() {
  static const std::array<ParamColumn, kMUAParamColumns> columns = Build();
  return columns;
}

}  // namespace ovn
