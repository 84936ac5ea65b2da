/*
 * Turns measures already held in the I-V store, the recording and the settings into the evaluation
 * text, and smooths the recorded voltage trace in place. MakeIVDiagnosis first adds the
 * spike-limit warning from IVSpikesFullText. It then runs fourteen checks in a fixed order, and
 * each check appends its line to the shared text through DiagnosisLines. No check looks at
 * samples; each reads only what the passive, fit and spike routines last stored, so the text shows
 * their latest results.
 */
#include "analysis/iv/iv_diagnosis.h"

#include <algorithm>
#include <cmath>

#include "analysis/common/diagnosis_lines.h"
#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/to_int.h"

namespace ovn {

void SmoothIVTrace() {
  float* v = rec.VmTrace;
  float* w = rec.VmWork;
  const int32_t n = rec.TraceLength;
  // Smoothing into the same buffer would let sample i read an already smoothed neighbour i - 1, so
  // the buffers must differ.
  if (!v || !w || v == w || n < 3) return;
  for (int32_t i = 1; i <= n - 2; ++i)
    w[i] = static_cast<float>((static_cast<double>(v[i - 1]) + 2.0 * v[i] + v[i + 1]) / 4);
  // The copy back happens only after every w[i] is computed, so each sample was smoothed from
  // unsmoothed neighbours.
  for (int32_t i = 1; i <= n - 2; ++i) v[i] = w[i];
}

namespace {

int Count(float c) {
  // Adding 0.1 before the floor makes a count stored as 2.95 read as floor(3.05) = 3 rather than
  // 2. The result is clamped into the int32 range.
  return ClampToInt32(std::floor(static_cast<double>(c) + 0.1), INT32_MIN, INT32_MAX, 0);
}

}  // namespace

std::string IVSpikesFullText() {
  // A bad EpisodeCount never indexes past the per-sweep arrays.
  const int N = std::clamp<int>(rec.EpisodeCount, 0, kMaxEpisodes);
  std::string items;
  int named = 0, more = 0;
  // Times from the step's onset (from its end for a rebound), as the
  // latencies count them.
  const auto add = [&](const char* what, int s, float at, double from, const char* where) {
    // 0 (and NaN) mean that the sweep's detection did not stop at the limit.
    if (!(at > 0)) return;
    // After eight sweeps are named, further ones are only counted for the " and N more" tail.
    if (named == 8) {
      ++more;
      return;
    }
    // Example: a stop at 0.352 s with onset 0.1 s prints "252.0 ms", with one decimal.
    items += (named++ > 0 ? ", " : "") + std::string(what) + std::to_string(s) + " at " +
             FormatFixed((at - from) * 1000, 0, 1) + " ms " + where;
  };
  for (int s = 1; s <= N; ++s) {
    // Each step starts PreMargin after the sweep start, so steps and rebounds share this onset.
    const double onset = rec.PreMargin;
    add("sweep ", s, iv.IVSpikesFullAt[s], onset, "of its step");
    add("the rebound of sweep ", s, iv.IVReboundFullAt[s], onset + rec.StepDuration[s],
        "after its step");
  }
  // Empty means that no sweep hit the limit, and MakeIVDiagnosis then adds no warning line.
  if (named == 0) return {};
  // Counts the sweeps left unnamed by the cap in add.
  if (more > 0) items += " and " + std::to_string(more) + " more";
  return "Spike detection stopped at the " + std::to_string(kIVMaxSpikes) +
         " spikes a sweep holds: " + items +
         ". Spike counts and firing measures of these sweeps cover them up to there.";
}

std::string MakeIVDiagnosis() {
  std::string text;
  const DiagnosisLines line{text};
  // The spike-limit warning comes before all numbered checks.
  if (const std::string full = IVSpikesFullText(); !full.empty()) line(kDiagnosisWarn, " " + full);
  const int N = std::clamp<int>(rec.EpisodeCount, 0, kMaxEpisodes);
  const int neg = iv.IVNegStepCount;
  const int f = iv.IVFirstSpikingSweep;
  const IVParamsRecord& P = iv.IVParams;
  // Returns 0 outside sweeps 1..kMaxEpisodes, so indices built from neg or counts never read
  // outside the arrays.
  auto sweep = [](const float* a, int i) { return i >= 1 && i <= kMaxEpisodes ? a[i] : 0.0f; };

  // 1: sampling rate (0 when the interval is unknown).
  const double dt = rec.SampleInterval;
  // Example: dt = 5e-5 s gives 20000 Hz, which is a note; anything under 10000 Hz, including the 0
  // of an unknown interval, is a warning.
  const double rate = dt > 0 ? 1.0 / dt : 0.0;
  line(rate < 10000 ? kDiagnosisWarn : kDiagnosisNote,
       " Sampling frequency: " + TrimLeadingBlanks(FormatFixed(rate, 10, 0)) + " Hz");
  // 2: number of steps.
  line(N >= 10 ? kDiagnosisNote : kDiagnosisWarn, " Number of current steps: " + std::to_string(N));
  // 3: holding current, when it stays within 5 pA over the recording.
  if (N >= 1) {
    const float h1 = iv.IVIhold[1];
    // Compares only the first and last sweep. When they differ by 5 pA or more, no holding line is
    // written.
    if (std::fabs(static_cast<double>(h1) - iv.IVIhold[N]) < 5)
      line(std::fabs(h1) < 5 ? kDiagnosisNote : kDiagnosisWarn,
           " Holding current: " + TrimLeadingBlanks(FormatFixed(h1, 5, 1)) + " pA");
  }
  // 4
  if (neg < 6) line(kDiagnosisWarn, " Number of negative steps is low for resistance estimation.");
  // 5
  if (P.Rmaxv0 > 0 && static_cast<double>(P.Rmax0) / P.Rmaxv0 > 1.3)
    line(kDiagnosisWarn, " Resistance measures differ by more than 30%.");
  // 6
  {
    const double r0 = P.Rmax0;
    const double m1 = sweep(iv.IVRmax, 1), m2 = sweep(iv.IVRmax, 2);
    const double e1 = sweep(iv.IVRend, 1), e2 = sweep(iv.IVRend, 2);
    // Inward rectification needs the resting resistance above 1.6 times the peak resistance of
    // sweeps 1 and 2. The steady value must also stay above 85% of the peak, both at rest and in
    // those sweeps. Example: r0 = 200 and m1 = 100 pass, since 200 > 160.
    if (r0 > 0 && P.Rend0 > 0.85 * r0 && r0 > 1.6 * m1 && r0 > 1.6 * m2 && e1 > 0.85 * m1 &&
        e2 > 0.85 * m2)
      line(kDiagnosisNote, " Inward rectification, possible Kir-current.");
  }
  // 7
  {
    const double r0 = P.Rmax0;
    // These are the peak resistances of the 4th and 7th sweep after the last negative step. The
    // check requires more than seven non-spiking steps between the negative steps and the first
    // spike.
    const double r4 = sweep(iv.IVRmax, neg + 4), r7 = sweep(iv.IVRmax, neg + 7);
    if (f - neg > 7 && r4 > 0 && r4 < 0.92 * r0 && r7 > 0 && r7 < 0.88 * r0)
      line(kDiagnosisNote, " Outward rectification is detected.");
  }
  // 8
  if (P.VsagSl0 <= -0.03 && cfg.IVVsagMid <= -30 && cfg.IVVsagMid > sweep(iv.IVIstep, 1))
    line(kDiagnosisNote, " Voltage sag is strong, possible h-current.");
  // 9
  {
    // Parameter 1 of the ADP proportional fit and of its anchored fit. The T-current line needs p6
    // at or below -0.02 and twice p6 above p8.
    const double p6 = iv.IVFitParams[kIVFitAdp][1], p8 = iv.IVFitParams[kIVFitAdpAnchored][1];
    if (cfg.Fit2Vsag && p6 <= -0.02 && 2 * p6 > p8)
      line(kDiagnosisNote, " Strong rebound detected, possible T-current.");
  }
  // 10
  if (iv.IVSpikeTotal == 0) line(kDiagnosisWarn, " No spikes detected in the recording.");
  if (iv.IVSpikeTotal > 0) {
    // 11: a sweep firing less than half of the sweep before it (which fired
    // more than three spikes).
    bool stutter = false;
    // Starts at the first spiking sweep's successor, and at least at sweep 2, so i - 1 is always a
    // valid sweep.
    for (int i = std::max(f + 1, 2); i <= N && !stutter; ++i) {
      const double prev = iv.IVSpCount[i - 1];
      // Example: counts 6 then 2 stutter, because 6 > 3 and 6 / 2 = 3 > 2.
      if (prev > 3 && prev / 2 > iv.IVSpCount[i]) stutter = true;
    }
    if (stutter) line(kDiagnosisNote, " The firing response appears stuttering.");
    // 12: the largest count lies well before the last step and exceeds its
    // count by half.
    int m = 0, best = 0;
    // m == 0 seeds the search with the first sweep. The strict > keeps the earliest sweep among
    // equal maxima.
    for (int i = std::max(f, 1); i <= N; ++i)
      if (m == 0 || Count(iv.IVSpCount[i]) > best) {
        m = i;
        best = Count(iv.IVSpCount[i]);
      }
    // Example: N = 12, a peak of 10 spikes at sweep 6 and 4 spikes at sweep 12 warn, because 6 < 9
    // and 10 > 6.
    if (m > 0 && m < N - 3 && best > 1.5 * iv.IVSpCount[N])
      line(kDiagnosisWarn, " Possible depolarization block.");
  }
  // 13
  if (P.SpHW > 3) line(kDiagnosisWarn, " Spikes appear as too broad.");
  // 14
  if (P.LatR1_3 < 15 && f >= 1 && f + 3 <= N && iv.IVSpCount[f + 1] == 1 &&
      iv.IVSpCount[f + 3] == 1)
    line(kDiagnosisNote, " Initial single spike response, possible D-current.");

  // Drops the line end written after the last line. An empty text stays empty.
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

}  // namespace ovn
