/*
 * Holds the multi-unit store and gives out each electrode's spike list from TraceStore, either as
 * read or without the spikes inside ignored sections. PlateTrain builds a filtered list on first
 * request and caches it in a shared KeptTrains keyed by plate type, well, electrode and
 * sub-channel. A changed section list starts a new cache. PlateSpikeCount counts the same spikes
 * by binary search without building a list.
 */
#include "analysis/mua/mua_store.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/view_state.h"

namespace ovn {

MUAStore mua;

void ResetMUAStore() {
  static const MUAStore fresh{};
  mua = fresh;
}

ElectrodeTrain PlateTrainAsLoaded(int wells, int well, int electrode, int sub) {
  const int32_t* count = MEASpikeCountRef(wells, well, electrode, sub);
  const int64_t at = MEASpikeIndex(wells, well, electrode, sub, 0);
  // A missing count, a negative index or no trace memory means the plate has no such list: t stays
  // nullptr and n 0.
  if (!count || at < 0 || !rec.TraceStore) return {};
  // The count is capped by this plate type's room per sub-channel and by kMUASpikeCap; a negative
  // stored count becomes 0.
  const int32_t n = std::clamp<int32_t>(*count, 0, std::min(MEASpikesPerSub(wells), kMUASpikeCap));
  return {rec.TraceStore + at, n};
}

namespace {

// The kept lists made for one set of ignored sections, each made on its
// first use and never changed afterwards.
struct KeptTrains {
  std::vector<TimeSection> sections;
  std::map<std::tuple<int, int, int, int>, std::vector<float>> lists;
};
std::shared_ptr<KeptTrains> kept;

bool SameSections(const std::vector<TimeSection>& a, const std::vector<TimeSection>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TimeSection& x, const TimeSection& y) {
                      return x.start == y.start && x.end == y.end;
                    });
}

}  // namespace

ElectrodeTrain PlateTrain(int wells, int well, int electrode, int sub) {
  const ElectrodeTrain all = PlateTrainAsLoaded(wells, well, electrode, sub);
  if (!all.t || view.IgnoredCount == 0) return all;
  std::vector<TimeSection> sections = IgnoredTimeSectionList();
  if (sections.empty()) return all;
  // The old cache is replaced, not cleared, so pointers into it stay valid for whoever still holds
  // it. Lists are only ever added to the std::map, whose nodes do not move, so earlier data()
  // pointers stay put.
  if (!kept || !SameSections(kept->sections, sections)) {
    kept = std::make_shared<KeptTrains>();
    kept->sections = std::move(sections);
  }
  const auto key = std::make_tuple(wells, well, electrode, sub);
  auto it = kept->lists.find(key);
  if (it == kept->lists.end()) {
    std::vector<float> list;
    for (int32_t i = 0; i < all.n; ++i)
      if (!InIgnoredTimeSection(all.t[i])) list.push_back(all.t[i]);
    it = kept->lists.emplace(key, std::move(list)).first;
  }
  // An all-ignored list returns the loaded pointer with n 0, so callers can still tell it from the
  // nullptr of a missing list.
  if (it->second.empty()) return {all.t, 0};
  return {it->second.data(), static_cast<int32_t>(it->second.size())};
}

int64_t PlateSpikeCount(int wells, int well, int electrode, int sub) {
  const int32_t* count = MEASpikeCountRef(wells, well, electrode, sub);
  if (!count) return 0;
  if (view.IgnoredCount == 0 || IgnoredTimeSectionList().empty()) return *count;
  const int64_t at = MEASpikeIndex(wells, well, electrode, sub, 0);
  if (at < 0 || !rec.TraceStore) return 0;
  const int32_t n = std::clamp<int32_t>(*count, 0, MEASpikesPerSub(wells));
  // The list is ascending and the sections do not overlap: the spikes of
  // each section are one run of it.
  const float* t = rec.TraceStore + at;
  int64_t kept = n;
  for (const TimeSection& s : IgnoredTimeSectionList())
    kept -= std::upper_bound(t, t + n, s.end) - std::lower_bound(t, t + n, s.start);
  return std::max<int64_t>(kept, 0);
}

double PlateTrainCoveredTo(int wells, int well, int electrode, int sub) {
  const int32_t* count = MEASpikeCountRef(wells, well, electrode, sub);
  if (!count) return 0;
  const int64_t at = MEASpikeIndex(wells, well, electrode, sub, 0);
  const int32_t n = std::clamp<int32_t>(*count, 0, MEASpikesPerSub(wells));
  // With more spikes than the cap, the spike at index kMUASpikeCap is the first one the series
  // leave out, so its time is where coverage ends.
  if (n > kMUASpikeCap && at >= 0 && rec.TraceStore) return rec.TraceStore[at + kMUASpikeCap];
  const float* full = MEAListFullAtRef(wells, well, electrode, sub);
  return full && *full > 0 ? *full : 0.0;
}

std::shared_ptr<const void> KeepPlateTrains() {
  // The copy shares ownership of the current cache, so it outlives a later replacement or
  // ForgetKeptPlateTrains.
  return kept;
}

void ForgetKeptPlateTrains() {
  kept.reset();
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
