// Shared set-up of the voltage-clamp tests: fresh stores and settings, and
// the open sequence of a synthetic recording written to the test folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "support/test_work.h"
#include "support/vc_synth.h"

namespace ovn::vctest {

class VCFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
    ResetEventStore();
    SetDefaults();
    ResetVCStore();
    markers = StimMarkerState{};
    view = ViewState{};
  }

  // Timing of a protocol of `steps` test steps and `leaks` leak pulses of
  // `dur` s at sample interval `dt`, with the margins the marker detector
  // derives (10 % before, 30 % after); every step has its windows, which
  // start as zeros.
  static void Timing(int steps, int leaks, double dt, double dur, bool clear = true) {
    rec.SampleInterval = dt;
    markers.Level4Count = steps;
    markers.Level3Count = leaks;
    markers.MaxMarkerDuration = static_cast<float>(dur);
    markers.MarkerPre = static_cast<float>(0.1 * dur);
    markers.MarkerPost = static_cast<float>(0.3 * dur);
    markers.MarkerWindow =
        static_cast<float>(static_cast<double>(markers.MarkerPre) + dur + markers.MarkerPost);
    const int64_t period = static_cast<int64_t>(2 * dur / dt);
    for (int i = 1; i <= std::min(steps, kMaxEpisodes); ++i) {
      markers.MarkerDuration[i] = static_cast<float>(dur);
      markers.VCStepValid[i] = 1;
      markers.Level4Start[i] = static_cast<int32_t>(i * period);
      markers.Level4End[i] = static_cast<int32_t>(i * period + dur / dt);
    }
    // Clear what the routines may touch (clearing all 2,560 windows would
    // commit 335 MB).
    if (!clear) return;
    const int64_t n = std::min<int64_t>(VCWindowSamples() + 64, kEventWindowSamples);
    for (int slot = 0; slot < kEventWindowSlots; ++slot)
      for (int i = 1; i <= std::min(steps + 1, kMaxEpisodes); ++i)
        std::fill_n(EventWindowData(slot, i), n, 0.0f);
  }

  // Window i of `slot`: `before` up to the onset, `during` the step,
  // `after` from its end on (through the last sample of the window).
  static void StepWindow(int slot, int i, float before, float during, float after) {
    float* x = EventWindowData(slot, i);
    const int64_t a = VCIdx(markers.MarkerPre);
    const int64_t b = VCIdx(static_cast<double>(markers.MarkerPre) + markers.MarkerDuration[i]);
    const int64_t n = VCWindowSamples();
    for (int64_t k = 0; k < n; ++k) x[k] = k < a ? before : k < b ? during : after;
  }

  static std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const auto d = std::filesystem::path(OVN_TEST_WORK) / "analysis_vc";
    std::filesystem::create_directories(d);
    const auto p = d / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // Writes the recording, opens it for the voltage-clamp task and prepares
  // the analysis as the open sequence does.
  static OpenResult Open(const std::string& name, const vcsynth::Protocol& p,
                         const vcsynth::Recording& r) {
    const OpenResult res = OpenRecording(4, Write(name, vcsynth::MakeDDF(p, r)));
    if (res.loaded) PrepareVCAfterOpen();
    return res;
  }
};

}  // namespace ovn::vctest
