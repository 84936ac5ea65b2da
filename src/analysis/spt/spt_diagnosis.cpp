/*
 * Builds the burst-triggered SDF template and the text evaluation of the current train from the
 * shared stores `ev`, `spt`, `rec` and the settings in `cfg`. CalcBurstTriggeredSDF reads the SDF
 * trace and the bursts' first spikes, aligns each burst on a steep SDF rise, and writes sums, then
 * mean, maximum and S.D., into `spt`. MakeSpTDiagnosis assembles CR LF lines from
 * SpTStoreFullText, SDFCutText, the counts and two StabilityGrade runs, all measured over the
 * covered duration rather than the whole recording.
 */
#include "analysis/spt/spt_diagnosis.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/spt/spt_sdf.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/text.h"
#include "foundation/to_int.h"

namespace ovn {

void CalcBurstTriggeredSDF(double t0, double t1) {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  // The +0.1 keeps a quotient that should be whole from flooring one bin short. Example: SDFWidth
  // 0.1, SDFDt 20 gives floor(50 + 0.1) = 50 bins.
  const int32_t n = ClampToInt32(
      std::floor(static_cast<double>(s.SDFWidth) * 10'000 / s.SDFDt + 0.1), 0, kBurstSDFMaxBins, 0);
  // Half-width of the alignment search: n = 50 gives 10 bins either side of the first spike's bin.
  const int32_t d = std::max(n / 5, 1);
  if (t0 > t1) std::swap(t0, t1);
  float* cell = spt.BurstTriggeredSDF;
  float* sdCell = cell + kBurstSDFSDCells;
  // Cell n is cleared as well: a burst spans best - before .. best + after, which is n + 1 cells
  // when n is a multiple of 10 (5 + 45 + 1 = 51 for n = 50).
  std::fill(cell, cell + n + 1, 0.0f);
  std::fill(sdCell, sdCell + n + 1, 0.0f);
  cell[kBurstSDFMaxCell] = 0;
  spt.BurstSDFLength = n;
  spt.BurstSDFUsed = 0;
  const int32_t bursts = std::clamp<int32_t>(spt.BurstCount, 0, kBurstCapacity);
  const int32_t spikes = std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
  const int32_t N = std::clamp<int32_t>(spt.SDFBinCount, 0, kSDFMaxBins);
  const float* S = ev.SDFTrace;
  // Returns with the template cleared, the length set and no burst used.
  if (bursts == 0 || n <= 0) return;

  const int32_t before = static_cast<int32_t>(std::floor(0.1 * n));
  const int32_t after = static_cast<int32_t>(std::floor(0.9 * n));
  // Bins outside the SDF's 0 .. N - 1 (a burst near either end of the
  // recording) are not read: they count as 0.
  const auto at = [&](int64_t k) { return k >= 0 && k < N ? S[k] : 0.0f; };
  int32_t j = 0;
  for (int32_t b = 0; b < bursts && j < kBurstSDFMaxBursts; ++b) {
    const int32_t fs = ev.BurstFirstSpike[b];
    if (fs < 0 || fs >= spikes) continue;
    const double t = ev.SpikeTimes[fs];
    // Written negated so that a NaN spike time is also skipped.
    if (!(t >= t0 && t < t1)) continue;
    const double fb = std::floor(t * 1000 / s.SDFDt);
    if (!(fb > -1e9 && fb < 1e9)) continue;  // a NaN bin too
    const int32_t f = static_cast<int32_t>(fb);
    int32_t best = f;
    float g = 0;
    // The bound follows the running `best`, so the window shifts with each steeper rise. With f =
    // 100, d = 10: a best at 95 ends the search at 104, one at 108 extends it to 117. Only
    // strictly greater positive rises count, so ties keep the earlier bin and a flat or falling
    // SDF keeps f.
    for (int32_t k = f - d; k < best + d; ++k) {
      const float rise = static_cast<float>(static_cast<double>(at(k + 1)) - at(k));
      if (rise > g) {
        g = rise;
        best = k;
      }
    }
    const int32_t start = best - before;
    int32_t end = best + after;
    for (int32_t k = start; k <= end; ++k) {
      // Stops at the first bin that falls below 0.02 from above. That bin is recorded as the end
      // but not added, so a short burst leaves the later cells untouched.
      if (at(k) < 0.02f && at(k - 1) > 0.02f) {
        end = k;
        break;
      }
      cell[k - start] = static_cast<float>(static_cast<double>(cell[k - start]) + at(k));
    }
    spt.BurstSDFFirstBin[j] = start;
    spt.BurstSDFLastBin[j] = end;
    ++j;
  }
  spt.BurstSDFUsed = j;
  if (j == 0) return;
  float mx = 0;
  // A single burst needs no division: its cells already hold its own SDF.
  if (j >= 2)
    for (int32_t k = 0; k < n; ++k) cell[k] = static_cast<float>(static_cast<double>(cell[k]) / j);
  // The maximum covers cells 0 .. n - 1 only and starts at 0, so it is never negative.
  for (int32_t k = 0; k < n; ++k) mx = std::max(mx, cell[k]);
  cell[kBurstSDFMaxCell] = mx;
  if (j < 2) return;
  // Second pass: squared deviations of each used burst from the mean, over that burst's own stored
  // bin range, then divided by j - 1. Example: values 1 and 3 at a cell give mean 2 and sqrt(2 /
  // 1) = 1.414.
  for (int32_t u = 0; u < j; ++u) {
    const int32_t start = spt.BurstSDFFirstBin[u];
    for (int32_t k = start; k <= spt.BurstSDFLastBin[u]; ++k) {
      const double e = static_cast<double>(at(k)) - cell[k - start];
      sdCell[k - start] = static_cast<float>(sdCell[k - start] + e * e);
    }
  }
  for (int32_t k = 0; k < n; ++k)
    sdCell[k] = static_cast<float>(std::sqrt(static_cast<double>(sdCell[k]) / (j - 1)));
}

// `times` must ascend: i and k only move forward across the eight windows. An eighth yields a mean
// only when i + 3 < k, that is, five or more items. Any eighth without a positive mean (too few
// items, zero or NaN) fails the test. Consecutive means must stay within ratio 0.85 .. 1.176 for
// grade 2, or within 0.65 .. 1.53 for grade 1. Example: means 10 then 14 give 0.714, which allows
// grade 1 at most.
int StabilityGrade(const float* times, const float* series, int32_t count, double duration) {
  float M[8];
  int32_t i = 0, k = 0;
  for (int s = 0; s < 8; ++s) {
    // The first half of eighth s: [s D / 8, s D / 8 + D / 16).
    const float a = static_cast<float>(s * duration / 8);
    const float b = static_cast<float>(a + static_cast<double>(static_cast<float>(duration / 16)));
    while (i < count - 1 && times[i] < a) ++i;
    while (k < count - 1 && times[k] < b) ++k;
    // k stopped at the first time at or beyond b; stepping back gives the last item before b.
    if (k > 0) --k;
    M[s] = 0;
    if (i + 3 < k) {
      float sd, mn, mx;
      CalcSpTMeanSDMinMax(series, i, k, true, M[s], sd, mn, mx);
    }
  }
  for (float m : M)
    if (!(m > 0)) return 0;
  auto within = [&M](double lo, double hi) {
    for (int s = 1; s < 8; ++s) {
      const float r = static_cast<float>(static_cast<double>(M[s - 1]) / M[s]);
      if (!(r > lo && r < hi)) return false;
    }
    return true;
  };
  if (within(0.85, 1.176)) return 2;
  if (within(0.65, 1.53)) return 1;
  return 0;
}

std::string SpTStoreFullText() {
  if (!SpTStoreFull()) return {};
  const std::string end = FormatFixed(SpTCoveredDuration(), 0, 2);
  const std::string cover = " Rates, parameters and evaluation cover 0 - " + end + " s.";
  // Spikes detected on a trace, or any MEA train, get the detection-stopped wording. A plain spike
  // list gets the capacity wording below.
  if (rec.TraceHasSamples || ShownTrainTask() == Task::MEA)
    return "Spike detection stopped at " + end + " s of the " +
           FormatFixed(SpTRecordingDuration(), 0, 2) + " s recording: the spike store holds " +
           std::to_string(kEventCapacity) + " spikes." + cover;
  // An electrode of a plate list holds what its list held (fewer than the
  // store on plates of 48 or 96 wells).
  const int32_t plateList = rec.PlateWells > 0 ? MEASpikesPerSub(rec.PlateWells) : 0;
  const std::string capacity =
      std::to_string(plateList > 0 ? std::min(plateList, kEventCapacity) : kEventCapacity);
  return "The spike store holds the first " + capacity + " spikes of the train, those before " +
         end + " s." + cover;
}

std::string SDFCutText() {
  const SDFRule rule = CurrentSDFRule();
  // The capacity of kSDFMaxBins + 1 means any larger need comes back as exactly that value, which
  // exceeds the limit.
  if (SDFBinsFor(SpTCoveredDuration(), rule, kSDFMaxBins + 1) <= kSDFMaxBins) return {};
  // The step is rounded to float as the SDF bins themselves are, so the stated end matches their
  // span (98,294 × 0.02 = 1965.88 s).
  const double a = static_cast<float>(rule.dtMs / 1000.0);
  return "The spike density holds " + std::to_string(kSDFMaxBins) + " bins of " +
         FormatFixed(rule.dtMs, 0, 1) + " ms: it and the plots made from it end at " +
         FormatFixed(kSDFMaxBins * a, 0, 2) + " s.";
}

std::string MakeSpTDiagnosis() {
  constexpr const char* kWarn = "\u25A0";  // ■
  constexpr const char* kNote = "\u25CB";  // ○
  std::string text;
  auto line = [&text](const char* marker, const std::string& s) {
    text += marker;
    text += s;
    text += "\r\n";
  };
  const int32_t spikes = std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
  const int32_t bursts = std::clamp<int32_t>(spt.BurstCount, 0, kBurstCapacity);
  // The eighths lie in the seconds the spikes cover.
  const double D = SpTCoveredDuration();
  if (const std::string full = SpTStoreFullText(); !full.empty()) line(kWarn, " " + full);
  if (const std::string cut = SDFCutText(); !cut.empty()) line(kWarn, " " + cut);
  line(spikes < 100 ? kWarn : kNote, " Number of spikes in recording: " + std::to_string(spikes));
  line(bursts < 50 ? kWarn : kNote, " Number of bursts in recording: " + std::to_string(bursts));
  if (spikes >= 200) {
    const int grade = StabilityGrade(ev.SpikeTimes, ev.ISISeries, spikes, D);
    if (grade == 2) line(kNote, " The mean firing rate is very stable.");
    if (grade == 1) line(kNote, " The mean firing rate is fairly stable.");
  }
  if (bursts >= 60) {
    // An onset whose first-spike index is out of range is placed at time 0.
    std::vector<float> onsets(static_cast<size_t>(bursts));
    for (int32_t b = 0; b < bursts; ++b) {
      const int32_t fs = ev.BurstFirstSpike[b];
      onsets[static_cast<size_t>(b)] = fs >= 0 && fs < spikes ? ev.SpikeTimes[fs] : 0.0f;
    }
    const int grade = StabilityGrade(onsets.data(), ev.BurstCycle, bursts, D);
    if (grade == 2) line(kNote, " The mean burst cycle period is very stable.");
    if (grade == 1) line(kNote, " The mean burst cycle period is fairly stable.");
  }
  return text;
}

}  // namespace ovn
