// The mEPSC runner of the window while fit workers run, and the filter
// command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "results/statistics.h"
#include "shell/commands.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "shell/zoom_commands.h"
#include "support/mini_abf.h"
#include "support/test_work.h"

namespace ovn {
namespace {

using testing::FakeView;

const std::string kMepscFile = std::string(OVN_DATA_DIR) + "/File_axon_1.abf";

class MepscRunnerTest : public testing::MepscShellTest {
 protected:
  void SetUp() override {
    MepscShellTest::SetUp();
    cfg.MOutwardCurr = 1;  // the minis of File_axon_1.abf are outward
    v.visibleBoxes = 4;
  }
};

// "Load last settings" switched on over a loaded mEPSC recording reads its
// settings file and runs the analysis again; the part of the trace the user
// zoomed into stays in view.
TEST_F(MepscRunnerTest, LoadLastSettingsSwitchedOnKeepsTheZoomedCurrentRange) {
  cfg.LoadSettings = 0;
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
  WaitForWorkers();
  // A rectangle dragged over the full trace narrows the zoom's current range.
  const float lower = view.ZoomYMin + 0.25f * (view.ZoomYMax - view.ZoomYMin);
  const float upper = view.ZoomYMax - 0.25f * (view.ZoomYMax - view.ZoomYMin);
  view.ZoomYMin = lower;
  view.ZoomYMax = upper;
  v.evaluation.clear();
  EXPECT_TRUE(ToggleOption(v, MenuCommand::LoadSettings));
  WaitForWorkers();
  EXPECT_FALSE(v.evaluation.empty());  // the analysis ran again
  EXPECT_EQ(view.ZoomYMin, lower);
  EXPECT_EQ(view.ZoomYMax, upper);
}

TEST_F(MepscRunnerTest, RunnerReturnsAtOnceWhileFitWorkersRun) {
  SetCPUCount(4);
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
  WaitForWorkers();
  ASSERT_GT(mepsc.MepscEventCount, 0);
  // Workers of a fitting run still going: nothing but the autoscale marks.
  ASSERT_TRUE(FitMepscEventsWith(2, MepscFitThreadDone));
  ASSERT_GT(workers.RunningWorkers, 0);
  v.repaints.clear();
  v.evaluation.clear();
  for (int p = 1; p <= kPanelCount; ++p) Panel(p).Autoscale = 0;
  RunMEPSCAnalysis(v);
  EXPECT_EQ(mepsc.MepscFitCount, 0);
  EXPECT_TRUE(v.repaints.empty());
  EXPECT_TRUE(v.evaluation.empty());
  EXPECT_EQ(Panel(kSpikePanel).Autoscale, 1);
  WaitForWorkers();
  EXPECT_GT(mepsc.MepscFitCount, 0);
}

// Two minutes of made minis, each fitted on two workers: the fits of the
// second run while its events are shown. The fits of the first (their
// statistics, their values at the event numbers) are never read meanwhile:
// the time constants are empty until the completion computes those of the
// second, also where the zoom window's statistics are computed again.
TEST_F(MepscRunnerTest, NoTimeConstantOfTheRecordingBeforeWhileTheFitsRun) {
  const std::filesystem::path folder = std::filesystem::path(OVN_TEST_WORK) / "runner-fits-before";
  std::filesystem::create_directories(folder);
  const auto a = testing::SaveMiniABF(folder / "minis_a.abf", 0.004, 41);
  const auto b = testing::SaveMiniABF(folder / "minis_b.abf", 0.008, 42);
  cfg.MOutwardCurr = 0;
  SetCPUCount(2);
  ASSERT_TRUE(OpenDataFile(v, a, false));
  WaitForWorkers();
  ASSERT_GT(stats.MEPSCStats.MonoTau.Mean, 0.0f);
  ASSERT_TRUE(OpenDataFile(v, b, false));
  ASSERT_GT(workers.RunningWorkers, 0);
  // No time constant: a mean, S.D. and median of none.
  const auto none = [](const StatEntry& e) { return e.Mean == 0 && e.SD == 0 && e.Median == 0; };
  EXPECT_TRUE(none(stats.MEPSCStats.MonoTau));
  CalcMEPSCStats(0);  // as a new zoom window does
  EXPECT_TRUE(none(stats.MEPSCStats.MonoTau));
  EXPECT_EQ(mepsc.MepscFitCount, 0);
  WaitForWorkers();
  EXPECT_GT(mepsc.MepscFitCount, 0);
  EXPECT_GT(stats.MEPSCStats.MonoTau.Mean, 0.0f);
}

// Commands that run the analysis again, given while the fits of the open
// still run: each lets them end and then runs (the runner would return at
// once while they run). What it leaves (the evaluation, the events, the fit
// counts, every statistic and every event's fit) is what the same command
// leaves when given after the fits.
TEST_F(MepscRunnerTest, CommandsWhileTheFitsRunRunTheAnalysisOnceTheyHaveEnded) {
  const std::filesystem::path folder = std::filesystem::path(OVN_TEST_WORK) / "runner-commands";
  std::filesystem::create_directories(folder);
  const auto minis = testing::SaveMiniABF(folder / "minis.abf", 0.004, 41);
  cfg.MOutwardCurr = 0;
  SetCPUCount(2);
  struct Case {
    const char* name;
    void (*act)(FakeView& v);
  };
  const Case cases[] = {
      {"Load last settings switched on",
       [](FakeView& v) {
         cfg.LoadSettings = 0;
         ToggleOption(v, MenuCommand::LoadSettings);
       }},
      {"Reset", [](FakeView& v) { CorrButtonClick(v, CorrButton::Reset); }},
      {"Clear ignored selections",
       [](FakeView& v) {
         view.IgnoredCount = 1;
         view.IgnoredSections[1] = {1000, 2000};
         ZoomMenuCommand(v, ZoomCommand::ClearIgnored);
       }},
  };
  struct State {
    std::string evaluation;
    int32_t events = 0, fits = 0, tried = 0;
    std::vector<float> stats, fitted;
  };
  const auto now = [this] {
    State s;
    s.evaluation = v.evaluation;
    s.events = mepsc.MepscEventCount;
    s.fits = mepsc.MepscFitCount;
    s.tried = mepsc.MepscFitTried;
    const MEPSCStatsRecord& m = stats.MEPSCStats;
    for (const StatEntry* e : {&m.IEI, &m.Amp, &m.RiseTime, &m.FallTime, &m.Area, &m.NormArea,
                               &m.MonoTau, &m.BiRiseTau, &m.BiDecayTau})
      s.stats.insert(s.stats.end(), {e->Min, e->Max, e->Mean, e->SD, e->Median});
    for (int32_t e = 0; e < std::min(mepsc.MepscEventCount, kEventCapacity); ++e)
      s.fitted.insert(s.fitted.end(),
                      {ev.MepscFitAmp[e], ev.MepscMonoTau[e], ev.MepscBiRiseTau[e]});
    return s;
  };
  // The command given while the fits of the open run, or after them.
  const auto run = [&](const Case& c, bool whileFitting) {
    EXPECT_TRUE(OpenDataFile(v, minis, false));
    EXPECT_GT(workers.RunningWorkers, 0);
    if (!whileFitting) WaitForWorkers();
    v.evaluation.clear();
    c.act(v);
    WaitForWorkers();
    return now();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const State during = run(c, true);
    const State after = run(c, false);
    EXPECT_FALSE(during.evaluation.empty());
    EXPECT_EQ(during.evaluation, after.evaluation);
    EXPECT_GT(during.fits, 0);
    EXPECT_EQ(during.events, after.events);
    EXPECT_EQ(during.fits, after.fits);
    EXPECT_EQ(during.tried, after.tried);
    EXPECT_EQ(during.stats, after.stats);
    EXPECT_EQ(during.fitted, after.fitted);
  }
}

// Detector 3 without room for its baseline trace falls back to the first
// detector, and the algorithm combo shows the first entry.
TEST_F(MepscRunnerTest, DetectorThreeFallbackIsShownInTheCombo) {
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
  WaitForWorkers();
  float* const scratch = rec.TraceScratch;
  cfg.MAlgorithm = 3;
  rec.TraceScratch = nullptr;  // no room for the baseline
  ASSERT_TRUE(PrepareMEPSCView(v, true));
  rec.TraceScratch = scratch;
  EXPECT_EQ(cfg.MAlgorithm, 1);
  ASSERT_EQ(v.combos.count("combo_mepscalg"), 1u);
  EXPECT_EQ(v.combos["combo_mepscalg"], 0);
  // With room, detector 3 stays and the combo is left alone.
  v.combos.clear();
  cfg.MAlgorithm = 3;
  ASSERT_TRUE(PrepareMEPSCView(v, true));
  EXPECT_EQ(cfg.MAlgorithm, 3);
  EXPECT_TRUE(v.combos.empty());
}

// The preparation shows the threshold in its edit, in tenths of a pA, only
// when it estimated one: with "Auto estimate" on, not asked to keep the
// threshold, and a usable noise level (a flat trace has none).
TEST_F(MepscRunnerTest, TheThresholdEditShowsOnlyAThresholdThePreparationEstimated) {
  struct Case {
    const char* name;
    bool allowed, keep, flat, shown;
  };
  const Case cases[] = {
      {"estimated", true, false, false, true},
      {"auto estimate off", false, false, false, false},
      {"threshold kept", true, true, false, false},
      {"no usable noise level", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
    WaitForWorkers();
    if (c.flat) std::fill(rec.ImTrace, rec.ImTrace + rec.TraceLength, 5.0f);
    cfg.MEstimNoiseAllowed = c.allowed ? 1 : 0;
    cfg.MEstimNoise = 123.25f;
    v.edits["ed_mepscestimnoise"] = "stale";
    ASSERT_TRUE(PrepareMEPSCView(v, c.keep));
    if (c.shown) {
      EXPECT_NE(cfg.MEstimNoise, 123.25f);
      EXPECT_EQ(v.edits["ed_mepscestimnoise"], OneDecimalText(cfg.MEstimNoise));
    } else {
      EXPECT_EQ(cfg.MEstimNoise, 123.25f);
      EXPECT_EQ(v.edits["ed_mepscestimnoise"], "stale");
    }
  }
}

// While "Load last settings" is on, an opened recording keeps the threshold
// in force (here no settings file restores one) and its edit is left alone;
// with the option off the open estimates the recording's own.
TEST_F(MepscRunnerTest, OpenKeepsTheThresholdInForceWhileLoadLastSettingsIsOn) {
  for (const bool load : {true, false}) {
    SCOPED_TRACE(load ? "Load last settings on" : "off");
    cfg.LoadSettings = load ? 1 : 0;
    cfg.MEstimNoiseAllowed = 1;
    cfg.MEstimNoise = 37.5f;
    v.edits["ed_mepscestimnoise"] = "37.5";
    v.loadedSettings.clear();
    ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
    WaitForWorkers();
    EXPECT_EQ(v.loadedSettings.size(), load ? 1u : 0u);
    if (load) {
      EXPECT_EQ(cfg.MEstimNoise, 37.5f);
      EXPECT_EQ(v.edits["ed_mepscestimnoise"], "37.5");
    } else {
      EXPECT_NE(cfg.MEstimNoise, 37.5f);
      EXPECT_EQ(v.edits["ed_mepscestimnoise"], OneDecimalText(cfg.MEstimNoise));
    }
  }
}

TEST_F(MepscRunnerTest, FilterGoFiltersAndRerunsOnlyWithAUsableFrequency) {
  FakeView idle;
  EXPECT_FALSE(MepscFilterGo(idle));  // no recording
  SetCPUCount(2);
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
  WaitForWorkers();
  cfg.MSmoothOrder = 3;
  for (float hz : {0.4f, 4000.5f}) {
    cfg.MFilterFreq = hz;
    v.repaints.clear();
    EXPECT_FALSE(MepscFilterGo(v)) << hz;
    EXPECT_TRUE(v.repaints.empty());
    EXPECT_EQ(cfg.MSmoothOrder, 3);
  }
  cfg.MFilterFreq = 500;
  cfg.MFilterHP = 0;
  v.calcText.clear();
  v.evaluation.clear();
  ASSERT_TRUE(MepscFilterGo(v));
  EXPECT_EQ(cfg.MSmoothOrder, 0);
  EXPECT_FALSE(v.calcText.empty());
  EXPECT_FALSE(v.evaluation.empty());
  // The edges the kernel cannot reach take the first and last filtered sample.
  EXPECT_EQ(rec.ImWork[0], rec.ImWork[640]);
  EXPECT_EQ(rec.ImWork[rec.TraceLength - 1], rec.ImWork[rec.TraceLength - 641]);
  WaitForWorkers();
  EXPECT_GT(mepsc.MepscEventCount, 0);
}

// "Go" while the fits of the last run still go filters once they have
// ended: the same trace, events and fits as a "Go" with nothing running,
// and no run left counting.
TEST_F(MepscRunnerTest, FilterGoWhileFitsRunFiltersWhenTheyHaveEnded) {
  SetCPUCount(4);
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
  WaitForWorkers();
  cfg.MFilterFreq = 500;
  cfg.MFilterHP = 0;
  ASSERT_TRUE(FitMepscEventsWith(2, MepscFitThreadDone));
  ASSERT_GT(workers.RunningWorkers, 0);
  ASSERT_TRUE(MepscFilterGo(v));
  WaitForWorkers();
  EXPECT_EQ(workers.RunningWorkers, 0);
  EXPECT_EQ(cfg.MSmoothOrder, 0);
  const int32_t n = rec.TraceLength, events = mepsc.MepscEventCount;
  const std::vector<float> filtered(rec.ImWork, rec.ImWork + n);
  const std::vector<int32_t> peaks(ev.EventPeakPos, ev.EventPeakPos + events);
  const std::vector<float> fits(ev.MepscFitAmp, ev.MepscFitAmp + events);
  const int32_t fitted = mepsc.MepscFitCount;
  ASSERT_GT(events, 0);
  ASSERT_GT(fitted, 0);

  ASSERT_TRUE(MepscFilterGo(v));  // nothing running now
  WaitForWorkers();
  EXPECT_EQ(std::vector<float>(rec.ImWork, rec.ImWork + n), filtered);
  ASSERT_EQ(mepsc.MepscEventCount, events);
  EXPECT_EQ(std::vector<int32_t>(ev.EventPeakPos, ev.EventPeakPos + events), peaks);
  EXPECT_EQ(std::vector<float>(ev.MepscFitAmp, ev.MepscFitAmp + events), fits);
  EXPECT_EQ(mepsc.MepscFitCount, fitted);
}

}  // namespace
}  // namespace ovn
