// An I-V recording whose ATF header defines the current protocol: only the
// voltage sweeps exist, and the step currents come from the header's keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/open/open_recording.h"
#include "support/iv_fixture.h"
#include "support/reader_fixtures.h"
#include "support/test_work.h"

namespace ovn {
namespace {

TEST(IVHeaderProtocol, StepCurrentsComeFromTheHeaderKeys) {
  ivtest::ResetIVTestState();
  // Ten sweeps of 700 rows at 1/1024 s; steps of 0.5 s from -50 pA by 10 pA.
  const std::string f = fixtures::MakeProtocolKeysATF([](int b, int r) {
    char v[40];
    std::snprintf(v, sizeof v, "%.4f", -70.0 + b * (r >= 102 && r < 614 ? 1.0 : 0.0));
    return std::string(v);
  });
  const auto path = std::filesystem::path(OVN_TEST_WORK) / "iv_header_protocol.atf";
  std::ofstream(path, std::ios::binary) << f;

  const OpenResult r = OpenRecording(1, path);
  ASSERT_TRUE(r.loaded) << r.message;
  ASSERT_EQ(rec.StepsFromHeader, 1);
  PrepareIVAfterOpen();
  RunIVAnalysisHeadless(0);
  EXPECT_EQ(iv.IVNegStepCount, 7);  // the first step of at least 1 pA
  for (int k = 1; k <= 10; ++k) {
    EXPECT_FLOAT_EQ(iv.IVIstepLevel[k], -50.0f + 10.0f * (k - 1)) << k;
    EXPECT_FLOAT_EQ(iv.IVIstep[k], iv.IVIstepLevel[k]) << k;
  }
  EXPECT_FLOAT_EQ(iv.IVParams.Vrest, -70.0f);
}

}  // namespace
}  // namespace ovn
