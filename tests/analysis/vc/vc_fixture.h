// Shared set-up of the voltage-clamp tests: fresh stores and settings, and
// the open sequence of a synthetic recording written to the test folder.
#pragma once

#include <gtest/gtest.h>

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
#include "support/vc_synth.h"

namespace ovn::vctest {

class VCFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
    ResetEventStore();
    SetDefaults();
    ResetVCStore();
    markers = StimMarkerState{};
    view = ViewState{};
  }

  static std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const auto d = std::filesystem::path(OVN_TEST_OUT) / "analysis_vc";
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
