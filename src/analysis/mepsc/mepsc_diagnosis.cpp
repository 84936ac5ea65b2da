/*
 * Computes the event frequency over the part of the trace the events cover, turns voltage jumps
 * into ignored sections, and writes the diagnosis text. CalcMepscFreq and the diagnosis both
 * shorten their span to MepscCoveredLast or MepscCoveredEnd when the event store filled, so they
 * depend on the last detection. EventsDiagnosis splits the covered duration into eight short
 * segments and takes per-segment means and SDs of reference level, peak level and amplitude. It
 * then compares the segments through AnyPair to flag drift, clogging, changing counts or
 * amplitudes, and overlap. MakeMepscDiagnosis puts the store-full warning ahead of that text.
 */
#include "analysis/mepsc/mepsc_diagnosis.h"

#include <algorithm>
#include <cmath>

#include "analysis/common/diagnosis_lines.h"
#include "analysis/common/range_stats.h"
#include "analysis/mepsc/mepsc_detect.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"

namespace ovn {

// Clamps b to the store-full sample but never below a. With a = 100, b = 5000 and MepscStoreFullAt
// 3000 it gives 3000; with MepscStoreFullAt 50 it gives 100, an empty span.
int32_t MepscCoveredLast(int32_t a, int32_t b) {
  if (!MepscStoreFull()) return b;
  return std::max(a, std::min(b, mepsc.MepscStoreFullAt));
}

void CalcMepscFreq(int32_t a, int32_t b, int32_t first, int32_t last) {
  mepsc.MepscFreq = 0;
  const double dt = rec.SampleInterval;
  b = MepscCoveredLast(a, b);
  // An empty span or a sample interval that is not positive leaves MepscFreq at 0.
  if (!(dt > 0) || b <= a) return;
  int64_t kept = int64_t{b} - a;
  // Each ignored section's overlap with a..b is taken out. With a = 0, b = 100000 and one section
  // 20000..29999, 9999 samples go; at 0.1 ms sampling, 50 events then give 50 / 9.0001 s, about
  // 5.6 Hz.
  for (int j = 1; j <= view.IgnoredCount && j <= kMaxSections; ++j) {
    const int64_t g = view.IgnoredSections[j].start, h = view.IgnoredSections[j].end;
    kept -= std::max<int64_t>(0, std::min<int64_t>(b, h) - std::max<int64_t>(a, g));
  }
  const double len = static_cast<double>(kept) * dt;
  if (len > 0) mepsc.MepscFreq = static_cast<float>((static_cast<double>(last) - first + 1) / len);
}

bool DetectArtefacts(const float* trace, int32_t n, float level) {
  const double dt = rec.SampleInterval;
  if (!trace || n < 5 || !(dt > 0)) return false;
  // a is about 1 ms and d about 20 ms in samples. After a jump the next a samples are passed over,
  // so one step is counted once.
  const int32_t a = SampleCount(0.001 / dt + 0.1, n);
  const int32_t d = SampleCount(0.02 / dt + 0.1, n);
  constexpr int kMaxJumps = 2'048;
  int32_t jumps[kMaxJumps];
  int count = 0;
  for (int64_t b = 2; b < n - 2 && count < kMaxJumps; ++b) {
    if (std::fabs(static_cast<double>(trace[b]) - trace[b - 2]) > level) {
      jumps[count++] = static_cast<int32_t>(b);
      b += a;
    }
  }
  if (count == 0) return false;
  const int existing = std::min<int>(view.IgnoredCount, kMaxSections);
  if (existing >= kMaxSections) return false;
  auto endAfter = [&](int32_t jump) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{jump} + d, n - 1));
  };
  // New sections are appended behind the existing ones. Jumps no more than 5 d apart share a
  // section, which starts d / 5 before its first jump and ends d after its last, clamped to the
  // trace. With d = 200, jumps at 1000 and 1500 give one section 960..1700, while a further jump
  // at 3000 opens another.
  int s = existing + 1;
  view.IgnoredSections[s].start = std::max(0, jumps[0] - d / 5);
  for (int k = 1; k < count; ++k) {
    // Once kMaxSections is reached, the last section is stretched to end after the final jump.
    if (s == kMaxSections) break;
    if (int64_t{jumps[k]} - jumps[k - 1] > int64_t{5} * d) {
      view.IgnoredSections[s].end = endAfter(jumps[k - 1]);
      ++s;
      view.IgnoredSections[s].start = std::max(0, jumps[k] - d / 5);
    }
  }
  view.IgnoredSections[s].end = endAfter(jumps[count - 1]);
  view.IgnoredCount = static_cast<uint8_t>(s);
  return true;
}

namespace {

struct Segment {
  int32_t count = 0;
  float refMean = 0, refSD = 0, peakMean = 0, peakSD = 0, ampMean = 0, ampSD = 0;
};

// Whether some pair of segments (j, j + 1) or (j, j + 3), wrapping, passes
// `differs`, or the first and last segments pass `endsDiffer`.
template <typename Pair, typename Ends>
bool AnyPair(const Segment (&g)[8], Pair differs, Ends endsDiffer) {
  for (int j = 0; j < 8; ++j)
    for (int step : {1, 3})
      if (differs(g[j], g[(j + step) % 8])) return true;
  return endsDiffer(g[0], g[7]);
}

// The evaluation of the detected events alone.
std::string EventsDiagnosis() {
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  // The segments lie in the part of the recording the events cover.
  const double duration =
      MepscStoreFull() ? MepscCoveredEnd() * rec.SampleInterval : rec.TraceDuration;
  if (n <= 19)
    return std::string(kDiagnosisWarn) + " The recording has too few events for evaluation.";
  if (duration < 10)
    return std::string(kDiagnosisWarn) + " The recording is too short for evaluation.";
  std::string text;
  const DiagnosisLines line{text};
  line(kDiagnosisNote, " The program detected " + std::to_string(n) + " events.");

  Segment g[8];
  const double dt = rec.SampleInterval;
  // Each of the eight segments is duration / 24 long and starts one segment length after j eighths
  // of the duration. At 24 s, segment j spans 1 + 3j to 2 + 3j s.
  const float s = static_cast<float>(duration / 24);
  int32_t i = 0, k = 0;
  for (int j = 0; j < 8; ++j) {
    const double t0 = s + j * duration / 8, t1 = t0 + s;
    while (i < n && dt * ev.EventPeakPos[i] < t0) ++i;
    // i and k only move forward, as peaks ascend and segments follow one another.
    k = std::max(k, i);
    while (k < n && dt * ev.EventPeakPos[k] < t1) ++k;
    const int32_t last = k - 1;
    // A segment with fewer than five events keeps its zeros, which the pair tests skip.
    if (last > i + 3) {
      g[j].count = last - i + 1;
      CalcRangeMeanSD(ev.EventRefLevel, i, last, false, g[j].refMean, g[j].refSD);
      CalcRangeMeanSD(ev.EventPeakLevel, i, last, false, g[j].peakMean, g[j].peakSD);
      CalcRangeMeanSD(ev.MepscAmp, i, last, true, g[j].ampMean, g[j].ampSD);
    }
  }

  // A pair counts as drifting when the reference means differ by more than 3 SDs of the first
  // segment. The first and last segments need 5 SDs.
  const bool drift = AnyPair(
      g,
      [](const Segment& a, const Segment& b) {
        return a.refSD != 0 && a.refMean != 0 && b.refMean != 0 &&
               std::fabs(a.refMean - b.refMean) > 3.0 * a.refSD;
      },
      [](const Segment& a, const Segment& b) {
        return a.refMean != 0 && b.refMean != 0 && std::fabs(a.refMean - b.refMean) > 5.0 * a.refSD;
      });
  if (drift) line(kDiagnosisWarn, " Baseline current appears drifting.");
  if (g[0].refSD > 2.0 * g[7].refSD)
    line(kDiagnosisWarn, " Possible electrode clogging during acquisition.");

  // Counts differ when, of two segments with more than five events each, one holds over twice the
  // other's count. First against last needs over three times, and only as a drop.
  const bool counts = AnyPair(
      g,
      [](const Segment& a, const Segment& b) {
        return a.count > 5 && b.count > 5 && (a.count > 2 * b.count || b.count > 2 * a.count);
      },
      [](const Segment& a, const Segment& b) {
        return a.count > 5 && b.count > 5 && a.count > 3 * b.count;
      });
  if (counts)
    line(kDiagnosisWarn, " Event counts appear fluctuating or dropping.");
  else
    line(kDiagnosisNote, " Event counts appear stable during the recording.");

  const bool amps = AnyPair(
      g,
      [](const Segment& a, const Segment& b) {
        return a.ampMean > 0 && b.ampMean > 0 &&
               (a.ampMean > 2.0 * b.ampMean || b.ampMean > 2.0 * a.ampMean);
      },
      [](const Segment& a, const Segment& b) {
        return a.ampMean > 0 && b.ampMean > 0 && a.ampMean > 3.0 * b.ampMean;
      });
  if (amps)
    line(kDiagnosisWarn, " Event amplitudes appear fluctuating or dropping.");
  else
    line(kDiagnosisNote, " Event amplitudes appear stable during the recording.");

  // More than 10% overlapping events, or any segment whose reference SD exceeds twice the
  // threshold, is reported as possible overlap.
  bool overlap = static_cast<double>(mepsc.MepscOverlapCount) / n > 0.1;
  for (const Segment& seg : g)
    if (seg.refSD > 2.0 * cfg.MEstimNoise) overlap = true;
  if (overlap) line(kDiagnosisWarn, " Possible overlap of events.");

  // A trailing \r\n is cut, so the text ends at its last sentence.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    text.resize(text.size() - 2);
  return text;
}

}  // namespace

std::string MepscStoreFullText() {
  if (!MepscStoreFull()) return {};
  const std::string end = FormatFixed(MepscCoveredEnd() * rec.SampleInterval, 0, 2);
  return "Detection stopped at " + end + " s of the " + FormatFixed(rec.TraceDuration, 0, 2) +
         " s recording: the event store holds " + std::to_string(kEventCapacity) +
         " events. Frequency, parameters and evaluation cover 0 - " + end + " s.";
}

std::string MakeMepscDiagnosis() {
  const std::string full = MepscStoreFullText();
  // Without a full store the text is the event evaluation alone; otherwise the store-full warning
  // comes first.
  if (full.empty()) return EventsDiagnosis();
  std::string text;
  DiagnosisLines{text}(kDiagnosisWarn, " " + full);
  return text + EventsDiagnosis();
}

}  // namespace ovn
