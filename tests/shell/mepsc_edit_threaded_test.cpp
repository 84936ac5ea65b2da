// Settings edits of the mEPSC page while the fit workers of a run go: the
// edit waits for the run (pumping the dispatcher) before it smooths the
// trace again, so no worker reads ImWork while it is rewritten, and the
// re-analysis for the new setting runs instead of being dropped. Runs under
// ThreadSanitizer in CI (the name holds "Threaded").
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "settings/settings_view.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/settings_tab.h"
#include "shell/task_runners.h"
#include "support/abf_writer.h"
#include "support/mepsc_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

using testing::FakeView;

// A gap-free recording of 60 s at 10 kHz: inward minis of 15..30 pA at about
// 25 per s (rise 0.5 ms, decay 4 ms) on -20 pA with 1 pA of noise, some 1,400
// events. Written once per test process into a file of its own: CTest runs
// the tests of this fixture side by side, and rewriting a file that another
// process has mapped would cut it under that process's reader.
std::filesystem::path MinisPath() {
  return std::filesystem::path(OVN_TEST_WORK) / "shell" / "mepsc_edit" /
         ("minis_" + std::to_string(::getpid()) + ".abf");
}

std::string WriteMinis() {
  const std::filesystem::path file = MinisPath();
  std::filesystem::create_directories(file.parent_path());
  constexpr double kDt = 1e-4, kDuration = 60;
  const auto events = mepsctest::RandomEvents(5, kDuration, 25, 0.015, 15, 30, 5e-4, 4e-3);
  const int32_t n = static_cast<int32_t>(kDuration / kDt);
  std::vector<double> x(static_cast<size_t>(n), -20.0);
  for (const auto& e : events) {
    const int32_t i0 = static_cast<int32_t>(std::ceil(e.onset / kDt));
    for (int32_t i = i0; i < std::min(n, i0 + 500); ++i) x[i] -= mepsctest::EventValue(e, i * kDt);
  }
  std::mt19937 rng(9);
  std::normal_distribution<double> noise(0.0, 1.0);
  testing::SynthABF a;
  a.mode = 3;  // gap-free
  a.dataFormat = 1;
  a.intervalUs = 100;
  a.channels = {testing::SynthChannel{"Im", "pA"}};
  a.floatData.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) a.floatData[i] = static_cast<float>(x[i] + noise(rng));
  const std::vector<uint8_t> bytes = testing::WriteABF(a);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

// The edits of the settings tab: the text the user typed.
class TypedControls : public NoWindowSettingsView {
 public:
  std::map<std::string, std::string, std::less<>> edits;
  void SetEditText(std::string_view e, const std::string& t) override {
    edits[std::string(e)] = t;
    cfg.CodeChangeGuard = 0;
  }
  std::string GetEditText(std::string_view e) override {
    const auto it = edits.find(e);
    return it == edits.end() ? std::string() : it->second;
  }
};

struct RunResult {
  int32_t events = 0, fitted = 0, tried = 0;
  std::vector<float> tau;
  bool operator==(const RunResult&) const = default;
};

RunResult Take() {
  RunResult r{mepsc.MepscEventCount, mepsc.MepscFitCount, mepsc.MepscFitTried, {}};
  r.tau.assign(ev.MepscMonoTau, ev.MepscMonoTau + std::max(mepsc.MepscEventCount, 0));
  return r;
}

class MepscEditThreadedTest : public testing::MepscShellTest {
 protected:
  void SetUp() override {
    MepscShellTest::SetUp();
    cfg.MOutwardCurr = 0;
    cfg.MFitExpCount = 1;
    cfg.MSmoothOrder = 1;
    SetCPUCount(4);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove(MinisPath(), ec);
  }
  // Opens the recording of more than 1,000 events (several fit workers).
  void Open() {
    static const std::string file = WriteMinis();
    ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
    WaitForWorkers();
    ASSERT_GE(mepsc.MepscEventCount, 1'000);
  }
  TypedControls controls;
};

TEST_F(MepscEditThreadedTest, SmoothingEditDuringAFittingRunWaitsAndReanalyses) {
  Open();
  // A run whose fit workers are still going when the user types a new
  // smoothing width.
  RunMEPSCAnalysis(v);
  ASSERT_GT(workers.RunningWorkers, 1) << "the run must be threaded";
  controls.edits["ed_mepscsmooth"] = "4";
  SettingsEditChanged(v, controls, "ed_mepscsmooth");
  WaitForWorkers();
  ASSERT_EQ(cfg.MSmoothOrder, 4);
  const RunResult edited = Take();

  // A fresh analysis of the same recording with the new width in force.
  if (cfg.MSavGolSmooth)
    SmoothMepscTraceSavGol(4);
  else
    SmoothMepscTraceMovAvg(4);
  CalcMepscYRange();
  RunMEPSCAnalysis(v);
  WaitForWorkers();
  const RunResult fresh = Take();
  EXPECT_EQ(edited.events, fresh.events);
  EXPECT_EQ(edited.fitted, fresh.fitted);
  EXPECT_EQ(edited.tried, fresh.tried);
  EXPECT_TRUE(edited == fresh);
}

// The wheel on the edit and the switch between the two smoothings wait the
// same way.
TEST_F(MepscEditThreadedTest, WheelAndSmoothingSwitchDuringAFittingRunWait) {
  cfg.MSavGolSmooth = 0;  // the moving average first
  Open();
  RunMEPSCAnalysis(v);
  ASSERT_GT(workers.RunningWorkers, 1);
  controls.edits["ed_mepscsmooth"] = "1";
  FormMouseWheel(v, controls, "ed_mepscsmooth", 120);
  EXPECT_EQ(cfg.MSmoothOrder, 2);
  RunMEPSCAnalysis(v);
  ASSERT_GT(workers.RunningWorkers, 1);
  SettingsCheckChanged(v, controls, "cb_mepscsavgol", true);
  WaitForWorkers();
  EXPECT_EQ(cfg.MSavGolSmooth, 1);
  const RunResult edited = Take();
  SmoothMepscTraceSavGol(2);
  CalcMepscYRange();
  RunMEPSCAnalysis(v);
  WaitForWorkers();
  EXPECT_TRUE(edited == Take());
}

}  // namespace
}  // namespace ovn
