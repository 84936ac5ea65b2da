// Files and stores for the reader tests: a folder of the running test's own,
// files written into it, and fixtures that start each test with fresh stores.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "support/spike_file_builders.h"
#include "support/test_work.h"

namespace ovn::testing {

// OVN_TEST_WORK/<area>/<name of the running test> ("shared" outside a test),
// made when missing. One folder per test: ctest runs the tests of a file side
// by side, and a file rewritten while another process has it mapped would
// kill that one.
inline std::filesystem::path TestFolder(const std::string& area) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  auto d = std::filesystem::path(OVN_TEST_WORK) / area / (test ? test->name() : "shared");
  std::filesystem::create_directories(d);
  return d;
}

// `bytes` written to the file `name` in TestFolder(area); its path.
inline std::filesystem::path WriteTestFile(const std::string& area, const std::string& name,
                                           const std::string& bytes) {
  const auto p = TestFolder(area) / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// A refusal names its reason in its detail, and its message names one
// too: "Error opening " + name + CR + the row's reason where the row names
// the cause ("Up to 4 channels are required."), else + CR + the detail;
// "No current steps found in " + name + CR; ... No refusal is silent. No
// NaN is printed as a value, in the message or in the detail.
inline void ExpectRefusalNamesItsReason(const OpenResult& r) {
  if (r.loaded || r.stoppedByUser) return;
  const std::string& m = r.message;
  EXPECT_FALSE(r.detail.empty()) << m;
  EXPECT_EQ(r.detail.rfind("refused by the", 0), std::string::npos) << m << " / " << r.detail;
  EXPECT_FALSE(m.empty()) << "a silent stop: " << r.detail;
  EXPECT_TRUE(m.rfind("Error opening ", 0) == 0 || m.rfind("No current steps found in ", 0) == 0 ||
              m.rfind("No voltage steps found in ", 0) == 0)
      << m;
  if (m.rfind("Error opening ", 0) == 0) {
    const size_t reason = m.find('\r');
    EXPECT_TRUE(reason != std::string::npos && reason + 1 < m.size()) << "no reason: " << m;
  }
  const size_t cr = m.find('\r');
  for (const std::string& text : {cr == std::string::npos ? std::string() : m.substr(cr), r.detail})
    for (const char* value : {" nan", "-nan", "(nan"})
      EXPECT_EQ(text.find(value), std::string::npos) << text;
}

// Every test starts with the sample store reserved, the recording and event
// stores reset and the settings at their defaults.
class FreshStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
    ResetEventStore();
    SetDefaults();
  }
};

// One spike train of `count` times from `first` to `last` in ev.SpikeTimes,
// and a recording that lasts 0.2 % longer than its last time.
inline void ExpectSpikeTrain(int32_t count, float first, float last) {
  ASSERT_EQ(ev.SpikeCount, count);
  EXPECT_EQ(ev.SpikeTimes[0], first);
  EXPECT_EQ(ev.SpikeTimes[count - 1], last);
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(double(last) * 1.002));
}

// Every test starts with the sample store reserved once, the recording and
// event stores reset, and fresh settings and ovnb state.
class SpikeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testfiles::PrepareStores();
    cfg = Settings{};
    ovnb = OvnbState{};
  }
};

}  // namespace ovn::testing
