// Step protocols exported as episodic two-signal ATF whose first sweeps
// carry no step (0, 0, 20, 40, ... pA): the step window comes from the
// first sweep that has one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_store.h"
#include "foundation/stores.h"
#include "iv_atf.h"
#include "readers/open/open_recording.h"
#include "support/iv_fixture.h"
#include "support/test_work.h"

namespace ovn {
namespace {

// `sweeps` sweeps of `rows` rows at 10 kHz; sweep b steps by `steps(b)` pA
// from sample 1,000 to sample 6,000, a 100 MOhm cell answering it.
std::string EpisodicATF(int sweeps, int rows, double (*steps)(int)) {
  return ivtest::EpisodicATFText(sweeps, rows, 1e-4, "Vm,Im", [&](int r, int b) {
    const bool on = r >= 1000 && r < 6000;
    const double i = on ? steps(b) : 0.0;
    // A small alternating ripple keeps the current trace from being flat.
    const double ripple = (r % 2 ? 0.3 : -0.3);
    return std::pair<double, double>(-70.0 + 0.1 * i, -2.0 + i + ripple);
  });
}

// A protocol whose first two sweeps stay at 0 pA takes its step window from
// sweep 3, the first that steps (20 to 120 pA in sweeps 3 to 8).
TEST(IVAtfSteps, FirstTwoSweepsAtZeroTakeTheWindowOfTheFirstStep) {
  ivtest::ResetIVTestState();
  const int sweeps = 8, rows = 9000;
  const std::string f =
      EpisodicATF(sweeps, rows, [](int b) { return b <= 2 ? 0.0 : 20.0 * (b - 2); });
  const auto path = std::filesystem::path(OVN_TEST_WORK) / "iv_atf_zero_first.atf";
  std::ofstream(path, std::ios::binary) << f;

  cfg.CurrentTask = 1;
  const OpenResult r = OpenRecording(1, path);
  ASSERT_TRUE(r.loaded) << r.message << r.detail;
  ASSERT_EQ(rec.EpisodeCount, sweeps);
  for (int k = 1; k <= sweeps; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(rec.EpisodeStart[k] - (k - 1) * rows, 1000, 3);
    EXPECT_NEAR(rec.EpisodeEnd[k] - (k - 1) * rows, 6000, 3);
  }
  EXPECT_EQ(rec.DataLoaded, 1);
}

TEST(IVAtfSteps, NoStepInAnySweepIsRefused) {
  ivtest::ResetIVTestState();
  const std::string f = EpisodicATF(4, 9000, [](int) { return 0.0; });
  const auto path = std::filesystem::path(OVN_TEST_WORK) / "iv_atf_no_step.atf";
  std::ofstream(path, std::ios::binary) << f;
  cfg.CurrentTask = 1;
  const OpenResult r = OpenRecording(1, path);
  EXPECT_FALSE(r.loaded);
  EXPECT_NE(r.message.find("No current steps found in iv_atf_no_step.atf"), std::string::npos)
      << r.message;
}

}  // namespace
}  // namespace ovn
