// The three detectors on synthetic recordings with known events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_detect.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "support/mepsc_synth.h"

namespace ovn {
namespace {

// Seeded noise of 1 pA S.D. with about three events per second of 4..25 pA
// (rise and decay time constants 0.3 and 3 ms, at least 5 ms apart); prints
// both seeds.
mepsctest::SynthSpec RandomRecording(double duration, uint32_t noiseSeed, uint32_t eventSeed) {
  std::printf("noise seed %u, event seed %u\n", noiseSeed, eventSeed);
  mepsctest::SynthSpec s;
  s.duration = duration;
  s.seed = noiseSeed;
  s.events = mepsctest::RandomEvents(eventSeed, s.duration, 3, 0.005, 4, 25, 0.0003, 0.003);
  return s;
}

struct Score {
  int truth = 0;     // true events of at least the minimal amplitude outside the section
  int found = 0;     // of those, detected with the peak within 1 ms
  int detected = 0;  // events reported
  int falses = 0;    // reported events without a true event within 1 ms
  double maxPeakErr = 0;
  std::vector<double> ampErr;  // relative, every found event
  int isolated = 0, isolatedOk = 0;
};

// Matches the reported events with the true ones. The amplitude of an
// isolated event (no other event from 30 ms before to 10 ms after its onset)
// must lie within 10 % of its true amplitude plus 1.5 noise S.D.s: the
// extreme of a noisy trace lies about one S.D. beyond the noise-free peak.
Score Evaluate(const mepsctest::SynthSpec& s, double minAmp) {
  Score sc;
  const int32_t n = mepsc.MepscEventCount;
  std::vector<bool> used(static_cast<size_t>(n), false);
  for (const auto& e : s.events) {
    const double tp = mepsctest::PeakTime(e);
    const int32_t pos = static_cast<int32_t>(tp / s.dt);
    const auto& g = view.IgnoredSections[1];
    // Events whose waveform touches the ignored section are not counted.
    if (view.IgnoredCount >= 1 && pos >= g.start - 200 && pos <= g.end + 400) continue;
    int best = -1;
    for (int32_t i = 0; i < n; ++i) {
      const double d = std::fabs(ev.EventPeakPos[i] * s.dt - tp);
      if (d <= 0.001 && (best < 0 || d < std::fabs(ev.EventPeakPos[best] * s.dt - tp))) best = i;
    }
    if (best >= 0) used[static_cast<size_t>(best)] = true;
    if (e.amp < minAmp) continue;
    ++sc.truth;
    if (best < 0) continue;
    ++sc.found;
    sc.maxPeakErr = std::max(sc.maxPeakErr, std::fabs(ev.EventPeakPos[best] * s.dt - tp));
    const double err = std::fabs(ev.MepscAmp[best] - e.amp);
    sc.ampErr.push_back(err / e.amp);
    bool alone = true;
    for (const auto& o : s.events)
      if (&o != &e && o.onset > e.onset - 0.03 && o.onset < e.onset + 0.01) alone = false;
    if (alone) {
      ++sc.isolated;
      if (err <= 0.1 * e.amp + 1.5 * s.noiseSD) ++sc.isolatedOk;
    }
  }
  sc.detected = n;
  for (int32_t i = 0; i < n; ++i)
    if (!used[static_cast<size_t>(i)]) ++sc.falses;
  std::sort(sc.ampErr.begin(), sc.ampErr.end());
  return sc;
}

class MepscSynthDetectTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { mepsctest::ResetMepscState(); }
};

// Seeded noise of 1 pA S.D. (20 kHz, 30 s), about three events per second of
// 4..25 pA with rise and decay time constants of 0.3 and 3 ms, at least 5 ms
// apart (so some ride on the decay of the one before), and one ignored
// section of 1 s. Threshold 3 pA, weighted smoothing over 13 samples.
TEST_P(MepscSynthDetectTest, FindsTheKnownEvents) {
  const int algorithm = GetParam();
  mepsctest::SynthSpec s = RandomRecording(30, 7, 11);
  for (bool outward : {false, true}) {
    SCOPED_TRACE(outward ? "outward" : "inward");
    mepsctest::ResetMepscState();
    s.outward = outward;
    mepsctest::WriteSynthTrace(s);
    view.IgnoredCount = 1;
    view.IgnoredSections[1] = {200'000, 220'000};
    cfg.MOutwardCurr = outward;
    cfg.MAlgorithm = static_cast<uint8_t>(algorithm);
    cfg.MSmoothOrder = 6;
    // Detector 3's baseline spans rise + decay time either side; a longer
    // span takes less of the event into the baseline.
    cfg.MMaxDecayTime = algorithm == 3 ? 25 : 15;
    PrepareMepscAfterOpen();
    view.IgnoredCount = 1;
    ASSERT_TRUE(PrepareMEPSCTrace(true));
    cfg.MEstimNoise = 3;
    RunMEPSCAnalysisHeadless();
    const Score sc = Evaluate(s, 4 * s.noiseSD);
    std::printf(
        "detector %d %s: %d of %d found, %d reported, %d false, peak error %.2f ms, "
        "median amplitude error %.3f, isolated %d of %d within bounds\n",
        algorithm, outward ? "outward" : "inward", sc.found, sc.truth, sc.detected, sc.falses,
        sc.maxPeakErr * 1000, sc.ampErr[sc.ampErr.size() / 2], sc.isolatedOk, sc.isolated);
    ASSERT_GT(sc.truth, 80);
    EXPECT_GE(sc.found, 0.95 * sc.truth);
    EXPECT_LE(sc.falses, 0.05 * sc.detected);
    EXPECT_LE(sc.maxPeakErr, 0.001);
    EXPECT_LE(sc.ampErr[sc.ampErr.size() / 2], 0.10);
    EXPECT_EQ(sc.isolatedOk, sc.isolated);
    for (int32_t i = 0; i < mepsc.MepscEventCount; ++i) {
      EXPECT_FALSE(ev.EventPeakPos[i] >= 200'000 && ev.EventPeakPos[i] <= 220'000) << i;
      if (i > 0) {
        EXPECT_GT(ev.EventPeakPos[i], ev.EventPeakPos[i - 1]) << i;
      }
      EXPECT_LE(ev.EventRefPos[i], ev.EventPeakPos[i]) << i;
      EXPECT_GE(ev.EventEndPos[i], ev.EventPeakPos[i]) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Detectors, MepscSynthDetectTest, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

// Detector 3 on a recording where a short quiet section begins 0.3 ms after
// the peak of every third event of 8 pA or more: the excursion of such an
// event runs into the section and returns behind it, so it is found with
// its own peak, before the section; every other event is found as without
// the sections, and nothing else is reported.
TEST(MepscDeviationSections, AnEventRunningIntoASectionIsFound) {
  mepsctest::SynthSpec s = RandomRecording(60, 12, 112);
  for (const int32_t length : {20, 100, 300}) {
    for (const bool outward : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (outward ? " outward" : " inward"));
      mepsctest::ResetMepscState();
      s.outward = outward;
      mepsctest::WriteSynthTrace(s);
      PrepareMepscAfterOpen();
      std::vector<int32_t> cut;  // peaks of the events that run into a section
      int k = 0;
      for (size_t q = 0; q < s.events.size() && k < kMaxSections; q += 3) {
        const mepsctest::SynthEvent& e = s.events[q];
        const int32_t peak = static_cast<int32_t>(mepsctest::PeakTime(e) / s.dt);
        const int32_t start = peak + 6;
        if (e.amp < 8 || (k > 0 && start <= view.IgnoredSections[k].end + 2000)) continue;
        view.IgnoredSections[++k] = {start, start + length};
        cut.push_back(peak);
      }
      view.IgnoredCount = static_cast<uint8_t>(k);
      cfg.MOutwardCurr = outward;
      cfg.MAlgorithm = 3;
      cfg.MSmoothOrder = 6;
      cfg.MMaxDecayTime = 25;
      ASSERT_TRUE(PrepareMEPSCTrace(true));
      cfg.MEstimNoise = 3;
      RunMEPSCAnalysisHeadless();
      const int32_t n = mepsc.MepscEventCount;
      int cutFound = 0, falses = 0;
      for (const int32_t peak : cut)
        for (int32_t i = 0; i < n; ++i)
          if (std::abs(ev.EventPeakPos[i] - peak) <= 20) {
            ++cutFound;
            break;
          }
      for (int32_t i = 0; i < n; ++i) {
        bool known = false;
        for (const auto& e : s.events)
          known = known || std::fabs(ev.EventPeakPos[i] * s.dt - mepsctest::PeakTime(e)) <= 0.001;
        if (!known) ++falses;
        EXPECT_FALSE(InIgnoredSection(ev.EventPeakPos[i])) << i;
      }
      std::printf("sections of %d samples, %s: %d of %zu cut events found, %d reported, %d false\n",
                  length, outward ? "outward" : "inward", cutFound, cut.size(), n, falses);
      ASSERT_GE(cut.size(), 40u);
      EXPECT_GE(cutFound, 0.8 * static_cast<double>(cut.size()));
      EXPECT_LE(falses, 1);
    }
  }
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

class MepscArtefactSections : public ::testing::TestWithParam<int> {};

// Known events and twelve ignored sections of 30 ms over the artefacts of a
// voltage jump (the current swings 150 pA one way, then the other, and lies
// on its baseline again 0.4 ms before the section ends); each section begins
// 0.3 ms after the peak of an event, before its decay is seen. Each detector
// starts afresh behind a section: detector 1 from the first sample there,
// with no trace of the event cut off before it, detector 2 with its template
// wholly behind the section. No reported event within 100 ms after a
// section lacks a known event within 1 ms (elsewhere one at most), and every
// known event of 8 pA or more away from the sections is found.
TEST_P(MepscArtefactSections, NoEventBesideTheKnownOnes) {
  const int algorithm = GetParam();
  mepsctest::SynthSpec s = RandomRecording(30, 21, 121);
  for (const bool outward : {false, true}) {
    SCOPED_TRACE(outward ? "outward" : "inward");
    mepsctest::ResetMepscState();
    s.outward = outward;
    mepsctest::WriteSynthTrace(s);
    PrepareMepscAfterOpen();
    const float sign = outward ? 1.0f : -1.0f;
    int k = 0;
    for (size_t q = 0; q < s.events.size() && k < 12; ++q) {
      const mepsctest::SynthEvent& e = s.events[q];
      const int32_t start = static_cast<int32_t>(mepsctest::PeakTime(e) / s.dt) + 6;
      if (e.amp < 8 || (k > 0 && start < view.IgnoredSections[k].end + 40'000)) continue;
      const int32_t end = start + 600;
      view.IgnoredSections[++k] = {start, end};
      for (int32_t i = start + 20; i <= end - 8; ++i)
        rec.ImTrace[i] += i < start + 300 ? sign * 150.0f : -sign * 150.0f;
    }
    view.IgnoredCount = static_cast<uint8_t>(k);
    cfg.MOutwardCurr = outward;
    cfg.MAlgorithm = static_cast<uint8_t>(algorithm);
    cfg.MSmoothOrder = 6;
    cfg.MSavGolSmooth = 0;  // no undershoot of the smoothing beside the artefacts
    cfg.MMaxDecayTime = algorithm == 3 ? 25 : 15;
    ASSERT_TRUE(PrepareMEPSCTrace(true));
    cfg.MEstimNoise = 3;
    RunMEPSCAnalysisHeadless();
    auto nearSection = [&](double t) {
      const int32_t p = static_cast<int32_t>(t / s.dt);
      for (int j = 1; j <= k; ++j)
        if (p >= view.IgnoredSections[j].start - 600 && p <= view.IgnoredSections[j].end + 2000)
          return true;
      return false;
    };
    int falses = 0, truth = 0, found = 0;
    for (int32_t i = 0; i < mepsc.MepscEventCount; ++i) {
      bool known = false;
      for (const auto& e : s.events)
        known = known || std::fabs(ev.EventPeakPos[i] * s.dt - mepsctest::PeakTime(e)) <= 0.001;
      if (known) continue;
      ++falses;
      EXPECT_FALSE(nearSection(ev.EventPeakPos[i] * s.dt))
          << "event " << i << " at sample " << ev.EventPeakPos[i];
    }
    for (const auto& e : s.events) {
      if (e.amp < 8 || nearSection(mepsctest::PeakTime(e))) continue;
      ++truth;
      for (int32_t i = 0; i < mepsc.MepscEventCount; ++i)
        if (std::fabs(ev.EventPeakPos[i] * s.dt - mepsctest::PeakTime(e)) <= 0.001) {
          ++found;
          break;
        }
    }
    std::printf("detector %d %s: %d reported, %d false, %d of %d found\n", algorithm,
                outward ? "outward" : "inward", mepsc.MepscEventCount, falses, found, truth);
    EXPECT_LE(falses, 1);
    EXPECT_GE(found, 0.95 * truth);
  }
}

INSTANTIATE_TEST_SUITE_P(Detectors, MepscArtefactSections, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace ovn
