#include "analysis/mua/mua_store.h"

#include <algorithm>

#include "analysis/spt/spt_store.h"

namespace ovn {

MUAStore mua;

void ResetMUAStore() {
  static const MUAStore fresh{};
  mua = fresh;
}

ElectrodeTrain PlateTrain(int wells, int well, int electrode, int sub) {
  const int32_t* count = MEASpikeCountRef(wells, well, electrode, sub);
  const int64_t at = MEASpikeIndex(wells, well, electrode, sub, 0);
  if (!count || at < 0 || !rec.TraceStore) return {};
  const int32_t n = std::clamp<int32_t>(*count, 0, std::min(MEASpikesPerSub(wells), kMUASpikeCap));
  return {rec.TraceStore + at, n};
}

uint8_t* SubChannelSelectRef(int wells, int well, int electrode) {
  if (well < 0 || electrode < 0 || well >= wells || electrode >= MEAElectrodesPerWell(wells))
    return nullptr;
  switch (wells) {
    case 1:
      return &mua.SubChannelSelect1[well][electrode];
    case 24:
      return &mua.SubChannelSelect24[well][electrode];
    case 48:
      return &mua.SubChannelSelect48[well][electrode];
    case 96:
      return &mua.SubChannelSelect96[well][electrode];
    default:
      return nullptr;
  }
}

void ClearMUACounts() {
  const int wells = rec.PlateWells;
  const int per = MEAElectrodesPerWell(wells);
  for (int w = 0; per > 0 && w < wells; ++w) {
    for (int e = 0; e < per; ++e) {
      *MEASpikeCountRef(wells, w, e, 0) = 0;
      *MEASpikeCountRef(wells, w, e, 1) = 0;
      *SubChannelSelectRef(wells, w, e) = 0;
    }
  }
}

}  // namespace ovn
