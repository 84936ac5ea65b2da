// The mEPSC chain on the real current recordings that the mEPSC task opens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "ref/mepsc_template_ref.h"
#include "support/mepsc_synth.h"

namespace ovn {
namespace {

std::filesystem::path Recording(const std::string& name) {
  return std::filesystem::path(OVN_DATA_DIR) / name;
}

// Opens a recording as a fresh one and prepares it; false when it was refused.
bool OpenFresh(const std::string& name) {
  mepsctest::ResetMepscState();
  cfg.CurrentTask = 2;
  if (!ReserveSampleStore()) return false;
  if (!OpenRecording(2, Recording(name)).loaded) return false;
  PrepareMepscAfterOpen();
  return true;
}

void ExpectSoundEvents() {
  const int32_t n = mepsc.MepscEventCount;
  ASSERT_GE(n, 0);
  ASSERT_LE(n, kEventCapacity);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t p : {ev.EventPeakPos[i], ev.EventRefPos[i], ev.EventEndPos[i]}) {
      ASSERT_GE(p, 0) << i;
      ASSERT_LT(p, rec.TraceLength) << i;
    }
    if (i > 0) {
      ASSERT_GT(ev.EventPeakPos[i], ev.EventPeakPos[i - 1]) << i;
    }
    ASSERT_TRUE(std::isfinite(ev.MepscAmp[i]) && std::isfinite(ev.MepscArea[i])) << i;
  }
  ASSERT_TRUE(std::isfinite(mepsc.MepscFreq));
}

// Every current recording the task opens runs through the chain with every
// detector and smoothing, with its default settings.
TEST(MepscRecordingTest, ChainRunsOnEveryOpenedRecording) {
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(OVN_DATA_DIR)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".abf" || !OpenFresh(name)) continue;
    ++opened;
    for (int algorithm : {1, 2, 3})
      for (int smooth : {0, 4}) {
        SCOPED_TRACE(name + " detector " + std::to_string(algorithm) + " smoothing " +
                     std::to_string(smooth));
        ASSERT_TRUE(OpenFresh(name));
        cfg.MAlgorithm = static_cast<uint8_t>(algorithm);
        cfg.MSmoothOrder = smooth;
        if (!PrepareMEPSCTrace(false)) continue;
        const std::string text = RunMEPSCAnalysisHeadless();
        ExpectSoundEvents();
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.substr(text.size() - 2), "\r\n");
      }
  }
  EXPECT_GE(opened, 2);
}

// The event counts of all three detectors agree with a template-matching
// detector written with scipy, on the same threshold, within 35 %; and most
// events have a template event beside them. The events of this recording are
// outward and decay within about 6 ms (longest decay time 8 ms).
TEST(MepscRecordingTest, CountsAgreeWithATemplateDetector) {
  for (const auto& r : mepsctemplateref::kRecordings) {
    for (int algorithm : {1, 2, 3}) {
      SCOPED_TRACE(std::string(r.file) + " detector " + std::to_string(algorithm));
      ASSERT_TRUE(OpenFresh(r.file));
      cfg.MOutwardCurr = r.outward;
      cfg.MAlgorithm = static_cast<uint8_t>(algorithm);
      cfg.MMaxDecayTime = 8;
      ASSERT_TRUE(PrepareMEPSCTrace(false));
      EXPECT_FLOAT_EQ(cfg.MEstimNoise, static_cast<float>(r.threshold));
      RunMEPSCAnalysisHeadless();
      ExpectSoundEvents();
      const int32_t n = mepsc.MepscEventCount;
      int matched = 0;
      for (int32_t i = 0; i < n; ++i) {
        const double t = ev.EventPeakPos[i] * rec.SampleInterval;
        for (int k = 0; k < r.count; ++k)
          if (t >= r.onsets[k] - 0.001 && t <= r.onsets[k] + 0.004) {
            ++matched;
            break;
          }
      }
      std::printf("%s detector %d: %d events, template detector %d, %d beside a template event\n",
                  r.file, algorithm, n, r.count, matched);
      EXPECT_NEAR(n, r.count, 0.35 * r.count);
      EXPECT_GE(matched, 0.9 * n);
    }
  }
}

}  // namespace
}  // namespace ovn
