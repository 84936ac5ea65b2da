#include "shell/zoom_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/vc/vc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/sections.h"
#include "panels/zoom_mouse.h"
#include "panels/zoom_vc.h"
#include "results/results_host.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "support/test_work.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

using testing::FakeView;

// The voltage-clamp task reads DDF recordings: a synthetic one of a cell
// with transient inward and delayed outward currents, written once.
// A voltage-clamp recording of the running test's own (CTest runs the tests
// side by side, each in its process).
std::string VCFile() {
  namespace fs = std::filesystem;
  static const std::string path = [] {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir =
        fs::path(OVN_TEST_WORK) / "shell" / (std::string("zoom-vc-") + info->name());
    fs::create_directories(dir);
    return vcsynth::WriteIonicStepsDDF(dir / "zoom_commands_vc.ddf");
  }();
  return path;
}

class ZoomCommandsTest : public testing::ShellStoreTest {
 protected:
  void SetUp() override {
    ShellStoreTest::SetUp();
    panels = PanelsState{};
    ResetVCStore();
    ResetMepscStore();
    ev.EventCorrCount = 0;
  }
  // A loaded recording of n samples in `task` without any analysis.
  void Loaded(int task, int32_t n) {
    cfg.CurrentTask = static_cast<uint8_t>(task);
    trace_.assign(n, 0.0f);
    for (int32_t i = 0; i < n; ++i) trace_[i] = static_cast<float>(i % 100);
    rec.TraceLength = n;
    rec.SampleInterval = 1e-4;
    rec.VmTrace = rec.ImTrace = rec.ImWork = trace_.data();
    rec.TraceHasSamples = 1;
    rec.DataLoaded = 1;
    view.FullFirstSample = view.ZoomFirstSample = 0;
    view.FullLastSample = view.ZoomLastSample = n - 1;
  }
  // A quiet mEPSC trace of 3 s.
  void LoadedQuietMinis() {
    Loaded(2, 30'000);
    std::fill(trace_.begin(), trace_.end(), 0.0f);
  }
  // The task's cursors shown at samples `first` and `second`, and "Ignore
  // the selected range".
  void IgnoreBetween(int32_t first, int32_t second) {
    panels.CursorSample[0] = first;
    panels.CursorSample[1] = second;
    TaskCursorFlag() = 1;
    ZoomMenuCommand(v, ZoomCommand::IgnoreRange);
  }
  // Two jumps of 200 pA a second apart, 5 ms each, from samples 5,000 and
  // 15,000, and "Exclude artefacts".
  void ExcludeTwoArtefacts() {
    for (int32_t i = 5'000; i < 5'050; ++i) trace_[i] = 200;
    for (int32_t i = 15'000; i < 15'050; ++i) trace_[i] = 200;
    ZoomMenuCommand(v, ZoomCommand::ExcludeArtefacts);
  }
  bool Repainted(int panel) const {
    return std::find(v.repaints.begin(), v.repaints.end(), panel) != v.repaints.end();
  }
  std::string Warnings() const {
    std::string all;
    for (const std::string& w : v.warnings) all += w + "\n";
    return all;
  }
  std::vector<float> trace_;
  FakeView v;
};

TEST_F(ZoomCommandsTest, ShowCursorsPlacesThemAtFortyAndSixtyPercent) {
  struct Case {
    int task;
    bool samples;
    int32_t first, last;
    int32_t c0, c1;
    int panel;
  } cases[] = {{1, true, 1'000, 11'000, 5'000, 7'000, kFullPanel},
               {4, true, 0, 999, 399, 599, kFullPanel},
               {2, true, 100, 200, 140, 160, kZoomPanel}};
  for (const Case& c : cases) {
    SetUp();
    v = FakeView{};
    Loaded(c.task, 20'000);
    view.FullFirstSample = view.ZoomFirstSample = c.first;
    view.FullLastSample = view.ZoomLastSample = c.last;
    ZoomMenuCommand(v, ZoomCommand::ShowCursors);
    EXPECT_EQ(panels.CursorSample[0], c.c0) << c.task;
    EXPECT_EQ(panels.CursorSample[1], c.c1) << c.task;
    EXPECT_EQ(TaskCursorFlag(), 1);
    const ZoomMenuLook look = CurrentZoomMenuLook();
    EXPECT_TRUE(look.CursorsChecked);
    EXPECT_TRUE(look.CursorItemsEnabled);
    EXPECT_EQ(v.repaints, std::vector<int>{c.panel});
    ZoomMenuCommand(v, ZoomCommand::ShowCursors);  // off again
    EXPECT_FALSE(CurrentZoomMenuLook().CursorItemsEnabled);
  }
  // A spike-time list zoomed to 100 .. 110 s: cursors at 104 and 106 s.
  SetUp();
  Loaded(3, 10);
  rec.TraceHasSamples = 0;
  view.ZoomFirstTime = 100;
  view.ZoomLastTime = 110;
  ZoomMenuCommand(v, ZoomCommand::ShowCursors);
  EXPECT_FLOAT_EQ(panels.CursorTime[0], 104);
  EXPECT_FLOAT_EQ(panels.CursorTime[1], 106);
}

TEST_F(ZoomCommandsTest, CommandsNeedARecordingExceptTheDisplayOptions) {
  cfg.CurrentTask = 4;
  const ZoomCommand needData[] = {ZoomCommand::ShowCursors, ZoomCommand::IgnoreRange,
                                  ZoomCommand::ClearIgnored, ZoomCommand::ClearRoi,
                                  ZoomCommand::VCExportTraces};
  view.IgnoredCount = 1;
  view.RoiCount = 1;
  for (ZoomCommand c : needData) ZoomMenuCommand(v, c);
  RoiItemClick(v, 101);
  EXPECT_EQ(cfg.VCCursorsOn, 0);
  EXPECT_EQ(view.IgnoredCount, 1);
  EXPECT_EQ(view.RoiCount, 1);
  EXPECT_TRUE(v.repaints.empty());
  // The display options change their check marks; only a loaded recording repaints.
  ZoomMenuCommand(v, ZoomCommand::VCShowLeak);
  ZoomMenuCommand(v, ZoomCommand::VCAutoscale);
  EXPECT_EQ(panels.VCShowLeak, 1);
  EXPECT_EQ(panels.VCAutoscale, 0);
  EXPECT_TRUE(v.repaints.empty());
}

TEST_F(ZoomCommandsTest, FullTablesRefuseAndEmptyTablesDoNothing) {
  Loaded(4, 1'000);
  cfg.VCCursorsOn = 1;
  view.IgnoredCount = kMaxSections;
  view.RoiCount = kMaxSections;
  ZoomMenuCommand(v, ZoomCommand::IgnoreRange);
  RoiItemClick(v, 101);
  EXPECT_EQ(view.IgnoredCount, kMaxSections);
  EXPECT_EQ(view.RoiCount, kMaxSections);
  EXPECT_EQ(cfg.VCCursorsOn, 1);  // the cursors are not used up
  EXPECT_EQ(cfg.VCSettingsChanged, 0);
  EXPECT_TRUE(v.repaints.empty());
  view.IgnoredCount = 0;
  view.RoiCount = 0;
  ZoomMenuCommand(v, ZoomCommand::ClearIgnored);
  ZoomMenuCommand(v, ZoomCommand::ClearRoi);
  EXPECT_TRUE(v.repaints.empty());
  EXPECT_EQ(cfg.VCSettingsChanged, 0);
}

TEST_F(ZoomCommandsTest, RangeOfInterestTakesTheTypeOfItsTagAndRepaintsByTask) {
  struct Case {
    int task;
    std::vector<int> repaints;
  } cases[] = {{1, {kFullPanel}}, {4, {kFullPanel, kZoomPanel, 1, 2}}};
  for (const Case& c : cases) {
    SetUp();
    v = FakeView{};
    Loaded(c.task, 1'000);
    panels.CursorSample[0] = 100;
    panels.CursorSample[1] = 300;
    TaskCursorFlag() = 1;
    RoiItemClick(v, 103);
    ASSERT_EQ(view.RoiCount, 1);
    EXPECT_EQ(view.RoiTypes[1], 3);
    EXPECT_EQ(view.RoiRanges[1].start, 100);
    EXPECT_EQ(view.RoiRanges[1].end, 300);
    EXPECT_EQ(TaskCursorFlag(), 0);
    EXPECT_TRUE(CurrentZoomMenuLook().ClearRoiEnabled);
    EXPECT_EQ(v.repaints, c.repaints);
  }
}

// The voltage-clamp recording opened in task 4: an ignored section from the
// cursors re-runs the analysis, and clearing it runs it again.
TEST_F(ZoomCommandsTest, IgnoredSectionOfAVoltageClampRecordingRerunsTheAnalysis) {
  cfg.CurrentTask = 4;
  ASSERT_TRUE(OpenDataFile(v, VCFile(), false)) << Warnings();
  ASSERT_GT(VCStepCount(), 1);
  ZoomMenuCommand(v, ZoomCommand::ShowCursors);
  const int32_t c0 = panels.CursorSample[0], c1 = panels.CursorSample[1];
  v.repaints.clear();
  cfg.VCSettingsChanged = 0;
  ZoomMenuCommand(v, ZoomCommand::IgnoreRange);
  ASSERT_EQ(view.IgnoredCount, 1);
  EXPECT_EQ(view.IgnoredSections[1].start, c0);
  EXPECT_EQ(view.IgnoredSections[1].end, c1);
  EXPECT_EQ(cfg.VCCursorsOn, 0);
  EXPECT_EQ(cfg.VCSettingsChanged, 1);
  EXPECT_TRUE(Repainted(kFullPanel) && Repainted(kZoomPanel) && Repainted(kSpikePanel));
  EXPECT_TRUE(CurrentZoomMenuLook().ClearIgnoredEnabled);
  v.repaints.clear();
  ZoomMenuCommand(v, ZoomCommand::ClearIgnored);
  EXPECT_EQ(view.IgnoredCount, 0);
  EXPECT_TRUE(Repainted(kZoomPanel));
  EXPECT_FALSE(CurrentZoomMenuLook().ClearIgnoredEnabled);
}

// Showing the leak traces or switching the autoscale stores the y range the
// zoom painter then uses, before the repaint.
TEST_F(ZoomCommandsTest, VoltageClampDisplayOptionsSetTheZoomRangeBeforeTheRepaint) {
  cfg.CurrentTask = 4;
  ASSERT_TRUE(OpenDataFile(v, VCFile(), false)) << Warnings();
  view.SingleVCSweepView = 1;
  view.SelectedVCSweep = 2;
  float at[2] = {};
  v.onRepaint = [&](int) {
    at[0] = view.ZoomYMin;
    at[1] = view.ZoomYMax;
  };
  struct Case {
    ZoomCommand c;
  } cases[] = {{ZoomCommand::VCShowLeak}, {ZoomCommand::VCAutoscale}, {ZoomCommand::VCShowLeak}};
  for (const Case& c : cases) {
    v.repaints.clear();
    ZoomMenuCommand(v, c.c);
    EXPECT_EQ(v.repaints, std::vector<int>{kZoomPanel});
    float lo = 0, hi = 0;
    VCZoomYRange(lo, hi);
    EXPECT_FLOAT_EQ(at[0], lo);
    EXPECT_FLOAT_EQ(at[1], hi);
  }
  EXPECT_EQ(panels.VCShowLeak, 0);
  EXPECT_EQ(panels.VCAutoscale, 0);
}

// "Export traces" of the voltage-clamp popup writes the steps in view beside
// the recording under its name, whatever the current folder, and names the
// file it wrote.
TEST_F(ZoomCommandsTest, VoltageClampExportWritesTheTraceFile) {
  namespace fs = std::filesystem;
  cfg.CurrentTask = 4;
  ASSERT_TRUE(OpenDataFile(v, VCFile(), false)) << Warnings();
  const fs::path file = fs::path(VCFile()).parent_path() / "zoom_commands_vc.ddf.TRC";
  fs::remove(file);
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "zoom_commands_export";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  ZoomMenuCommand(v, ZoomCommand::VCExportTraces);
  fs::current_path(cwd);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_GT(fs::file_size(file), 1000u);
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_TRUE(v.evaluationLines.empty());  // the export reports nothing
}

// "Auto rescale Y-axis" of the I-V popup: the zoom range of the selected
// sweep follows its own range or the full panel's, stored before the repaint.
TEST_F(ZoomCommandsTest, IVAutoscaleStoresTheZoomRangeBeforeTheRepaint) {
  Loaded(1, 1'000);
  ResetIVStore();
  rec.EpisodeCount = 2;
  rec.VmChannel[0] = 0;
  view.SingleSweepView = 1;
  view.SelectedSweep = 2;
  view.FullYMin = -100;
  view.FullYMax = 0;
  iv.IVSweepYRanges[0][2][0] = -80;
  iv.IVSweepYRanges[0][2][1] = -60;
  float at = 0;
  v.onRepaint = [&](int) { at = view.ZoomYMin; };
  ZoomMenuCommand(v, ZoomCommand::IVAutoscale);
  EXPECT_EQ(panels.IVAutoscale, 0);
  EXPECT_FLOAT_EQ(at, -100);
  ZoomMenuCommand(v, ZoomCommand::IVAutoscale);
  EXPECT_FLOAT_EQ(at, -80);
  EXPECT_EQ(v.repaints, (std::vector<int>{kZoomPanel, kZoomPanel}));
}

TEST_F(ZoomCommandsTest, AutoButtonSwitchesManualModeAndItsLook) {
  Loaded(2, 1'000);
  EXPECT_TRUE(CorrButtonClick(v, CorrButton::AutoCorr));
  EXPECT_EQ(cfg.ManualMode, 1);
  ZoomMenuLook look = CurrentZoomMenuLook();
  EXPECT_EQ(look.AutoCaption, "Corr");
  EXPECT_EQ(look.AutoHint, "Manual correction mode");
  EXPECT_EQ(look.AutoColour, 0xFFFF0000u);
  EXPECT_TRUE(look.EventButtonsVisible);
  EXPECT_TRUE(Repainted(kZoomPanel) && Repainted(kSpikePanel) && Repainted(1));
  for (int p = 1; p <= 4; ++p) Panel(p).Autoscale = 0;
  CorrButtonClick(v, CorrButton::AutoCorr);
  look = CurrentZoomMenuLook();
  EXPECT_EQ(look.AutoCaption, "Auto");
  EXPECT_EQ(look.AutoColour, 0xFF000000u);
  EXPECT_FALSE(look.EventButtonsVisible);
  EXPECT_EQ(view.ZoomFirstSample, view.FullFirstSample);
  EXPECT_EQ(Panel(1).Autoscale, 1);  // automatic mode rescales the boxes
}

TEST_F(ZoomCommandsTest, ResetClearsTheTasksCorrectionsButNotInTheMEATask) {
  Loaded(5, 1'000);
  view.IgnoredCount = 2;
  EXPECT_FALSE(CorrButtonClick(v, CorrButton::Reset));
  EXPECT_EQ(view.IgnoredCount, 2);
  cfg.CurrentTask = 4;
  ASSERT_TRUE(OpenDataFile(v, VCFile(), false)) << Warnings();
  vc.VCCorrImmax[1] = 1;
  view.IgnoredCount = 2;
  view.RoiCount = 3;
  cfg.VCSettingsChanged = 0;
  v.repaints.clear();
  v.corrText = "Corr.: 3";
  EXPECT_TRUE(CorrButtonClick(v, CorrButton::Reset));
  EXPECT_EQ(v.corrText, "Corr.: 0");  // no manual correction is left
  EXPECT_EQ(vc.VCCorrImmax[1], 0);
  EXPECT_EQ(view.IgnoredCount, 0);
  EXPECT_EQ(view.RoiCount, 0);
  EXPECT_EQ(cfg.VCSettingsChanged, 1);
  EXPECT_TRUE(Repainted(kZoomPanel));  // the analysis ran again
}

// Two jumps of 200 pA a second apart in an mEPSC trace: two ignored
// sections and the message with their count; a quiet trace shows nothing.
TEST_F(ZoomCommandsTest, ExcludingArtefactsReportsTheSectionsFound) {
  LoadedQuietMinis();
  ZoomMenuCommand(v, ZoomCommand::ExcludeArtefacts);
  EXPECT_EQ(view.IgnoredCount, 0);
  EXPECT_TRUE(v.warnings.empty());
  ExcludeTwoArtefacts();
  EXPECT_EQ(view.IgnoredCount, 2);
  EXPECT_LT(view.IgnoredSections[1].start, 5'000);
  EXPECT_GT(view.IgnoredSections[2].end, 15'050);
  EXPECT_TRUE(v.warnings.empty());
  ASSERT_EQ(v.informations.size(), 1u);
  EXPECT_EQ(v.informations[0], "The program found 2 artefacts in the current trace.");
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 1);
  EXPECT_TRUE(CurrentZoomMenuLook().ClearIgnoredEnabled);
}

// The user's own section stays beside the two found ones, and the message
// counts only the two found.
TEST_F(ZoomCommandsTest, ExcludingArtefactsKeepsTheUsersSections) {
  LoadedQuietMinis();
  IgnoreBetween(20'000, 21'000);
  ASSERT_EQ(view.IgnoredCount, 1);
  ExcludeTwoArtefacts();
  ASSERT_EQ(view.IgnoredCount, 3);
  EXPECT_EQ(view.IgnoredSections[3].start, 20'000);
  EXPECT_EQ(view.IgnoredSections[3].end, 21'000);
  ASSERT_EQ(v.informations.size(), 1u);
  EXPECT_EQ(v.informations[0], "The program found 2 artefacts in the current trace.");
}

// With 64 sections set by the user there is no room for a found one: the
// command leaves the user's sections as they are and runs nothing again.
TEST_F(ZoomCommandsTest, ExcludingArtefactsKeepsAFullTableOfTheUsersSections) {
  LoadedQuietMinis();
  for (int k = 0; k < kMaxSections; ++k) IgnoreBetween(100 + 400 * k, 300 + 400 * k);
  ASSERT_EQ(view.IgnoredCount, kMaxSections);
  for (int32_t i = 28'000; i < 28'050; ++i) trace_[i] = 200;
  v.repaints.clear();
  cfg.MEPSCSettingsChanged = 0;
  ZoomMenuCommand(v, ZoomCommand::ExcludeArtefacts);
  ASSERT_EQ(view.IgnoredCount, kMaxSections);
  for (int k = 0; k < kMaxSections; ++k) {
    EXPECT_EQ(view.IgnoredSections[k + 1].start, 100 + 400 * k) << k;
    EXPECT_EQ(view.IgnoredSections[k + 1].end, 300 + 400 * k) << k;
  }
  EXPECT_TRUE(v.informations.empty());
  EXPECT_TRUE(v.repaints.empty());
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 0);
}

// A right click near either end of the trace (30 samples of onset and 75 of
// end from the longest rise and decay): the new event's onset and end lie
// inside the trace, and its levels are the trace's there (the trace runs
// 0..99 in every 100 samples).
TEST_F(ZoomCommandsTest, AnEventInsertedNearEitherEndOfTheTraceKeepsItsOnsetAndEndInsideIt) {
  struct Case {
    int32_t at, onset, end;
  } cases[] = {{10, 0, 85}, {1, 0, 76}, {19'950, 19'920, 19'999}, {19'999, 19'969, 19'999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    Loaded(2, 20'000);
    cfg.MMaxRiseTime = 2;
    cfg.MMaxDecayTime = 15;
    ev.EventCorrCount = 0;
    zoomClick.InsertSample = c.at;
    ZoomMenuCommand(v, ZoomCommand::InsertEvent);
    ASSERT_EQ(ev.EventCorrCount, 1);
    EXPECT_EQ(ev.EventCorrPeakPos[0], c.at);
    EXPECT_EQ(ev.EventCorrRefPos[0], c.onset);
    EXPECT_EQ(ev.EventCorrEndPos[0], c.end);
    EXPECT_EQ(ev.EventCorrPeakLevel[0], static_cast<float>(c.at % 100));
    EXPECT_EQ(ev.EventCorrRefLevel[0], static_cast<float>(c.onset % 100));
  }
}

// Inserting an event at sample 10,000 with a longest rise of 2 ms, a longest
// decay of 15 ms and 0.1 ms per sample logs onset 9,970 and end 10,075.
TEST_F(ZoomCommandsTest, InsertAndDeleteEventGoThroughTheCorrectionLog) {
  Loaded(2, 20'000);
  cfg.MMaxRiseTime = 2;
  cfg.MMaxDecayTime = 15;
  zoomClick.InsertSample = 10'000;
  ZoomMenuCommand(v, ZoomCommand::InsertEvent);
  ASSERT_EQ(ev.EventCorrCount, 1);
  EXPECT_EQ(ev.EventCorrPeakPos[0], 10'000);
  EXPECT_EQ(ev.EventCorrRefPos[0], 9'970);
  EXPECT_EQ(ev.EventCorrEndPos[0], 10'075);
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 1);
  // The count, Reset and the analysis of the corrected events follow at once.
  EXPECT_EQ(v.corrText, "Corr.: 1");
  EXPECT_TRUE(v.enabledItems["but_correset"]);
  EXPECT_NE(std::find(v.repaints.begin(), v.repaints.end(), kZoomPanel), v.repaints.end());
  EXPECT_NE(std::find(v.repaints.begin(), v.repaints.end(), 1), v.repaints.end());
  EXPECT_EQ(ev.EventCorrCount, 1);  // the new run applies the log, it adds nothing
  // A full log refuses with the window's message and changes nothing.
  ev.EventCorrCount = kCorrLogCapacity;
  v.repaints.clear();
  ZoomMenuCommand(v, ZoomCommand::InsertEvent);
  EXPECT_EQ(ev.EventCorrCount, kCorrLogCapacity);
  ASSERT_EQ(v.warnings.size(), 1u);
  EXPECT_EQ(v.warnings[0], kCorrLogFullMessage);
  EXPECT_TRUE(v.repaints.empty());
  // No event under the click: "Delete this event" does nothing.
  ev.EventCorrCount = 1;
  zoomClick.DeleteEvent = -1;
  ZoomMenuCommand(v, ZoomCommand::DeleteEvent);
  EXPECT_EQ(ev.EventCorrCount, 1);

  // On a recording: every event keeps its own amplitude, area, rise and
  // time after an insert, the new event sits at the clicked sample and
  // splits its gap in two, and deleting it gives the events back as they
  // were.
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  ev.EventCorrCount = 0;
  cfg.CurrentTask = 2;
  cfg.MOutwardCurr = 1;  // the minis of this recording are outward
  ASSERT_TRUE(OpenDataFile(v, std::string(OVN_DATA_DIR) + "/File_axon_1.abf", false));
  WaitForWorkers();
  const int32_t n = mepsc.MepscEventCount;
  ASSERT_GT(n, 20);
  auto column = [](const auto* a, int32_t count) { return std::vector(a, a + count); };
  const auto peak = column(ev.EventPeakPos, n);
  const auto amp = column(ev.MepscAmp, n), area = column(ev.MepscArea, n);
  const auto rise = column(ev.MepscRiseTime, n), iei = column(ev.MepscIEI, n);
  int32_t k = 1;  // the new event comes before old event k: the widest gap
  for (int32_t i = 1; i < n; ++i)
    if (peak[i] - peak[i - 1] > peak[k] - peak[k - 1]) k = i;
  const int32_t at = (peak[k - 1] + peak[k]) / 2;
  zoomClick.InsertSample = at;
  ZoomMenuCommand(v, ZoomCommand::InsertEvent);
  WaitForWorkers();
  ASSERT_EQ(mepsc.MepscEventCount, n + 1);
  EXPECT_EQ(ev.EventPeakPos[k], at);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t now = i < k ? i : i + 1;
    SCOPED_TRACE("event " + std::to_string(i) + " (now " + std::to_string(now) + ")");
    EXPECT_EQ(ev.EventPeakPos[now], peak[i]);
    EXPECT_FLOAT_EQ(ev.MepscAmp[now], amp[i]);
    EXPECT_FLOAT_EQ(ev.MepscArea[now], area[i]);
    EXPECT_FLOAT_EQ(ev.MepscRiseTime[now], rise[i]);
    if (i != k - 1) {
      EXPECT_FLOAT_EQ(ev.MepscIEI[now], iei[i]);
    }
  }
  EXPECT_NEAR(ev.MepscIEI[k - 1] + ev.MepscIEI[k], iei[k - 1], 1e-3 * iei[k - 1]);
  EXPECT_GT(ev.MepscIEI[k - 1], 0.0f);
  EXPECT_GT(ev.MepscIEI[k], 0.0f);
  zoomClick.DeleteEvent = k;
  ZoomMenuCommand(v, ZoomCommand::DeleteEvent);
  WaitForWorkers();
  ASSERT_EQ(mepsc.MepscEventCount, n);
  EXPECT_EQ(column(ev.EventPeakPos, n), peak);
  EXPECT_EQ(column(ev.MepscAmp, n), amp);
  EXPECT_EQ(column(ev.MepscArea, n), area);
  EXPECT_EQ(column(ev.MepscIEI, n), iei);
  SetGuiDispatcher(nullptr);
}

// The commands of one task's menu never act in another: no correction is
// logged, no trace smoothed, no section found and no file written there.
// The commands of one task stay enabled in the others, where they do
// nothing.
TEST_F(ZoomCommandsTest, CommandsOfAnotherTaskChangeNothing) {
  namespace fs = std::filesystem;
  struct Case {
    int task;
    ZoomCommand command;
  };
  const Case cases[] = {{5, ZoomCommand::InsertEvent},      {3, ZoomCommand::DeleteEvent},
                        {5, ZoomCommand::ExcludeArtefacts}, {2, ZoomCommand::IVSmooth},
                        {4, ZoomCommand::IVExportTraces},   {2, ZoomCommand::IVExportSpikeTimes},
                        {1, ZoomCommand::VCExportTraces}};
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "zoom_commands_other_task";
  for (const Case& c : cases) {
    SCOPED_TRACE("task " + std::to_string(c.task) + ", command " +
                 std::to_string(static_cast<int>(c.command)));
    fs::remove_all(dir);
    fs::create_directories(dir);
    SetResultsFolder(dir);
    Loaded(c.task, 20'000);
    ev.EventCorrCount = 0;
    view.IgnoredCount = 0;
    for (int32_t i = 5'000; i < 5'050; ++i) trace_[i] = 200;  // an artefact
    const std::vector<float> before = trace_;
    zoomClick.InsertSample = 10'000;
    zoomClick.DeleteEvent = 0;
    v = FakeView{};
    ZoomMenuCommand(v, c.command);
    EXPECT_EQ(ev.EventCorrCount, 0);
    EXPECT_EQ(view.IgnoredCount, 0);
    EXPECT_EQ(trace_, before);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(v.repaints.empty());
    EXPECT_TRUE(v.warnings.empty() && v.informations.empty());
    for (const ZoomMenuLook::ItemUse& item : CurrentZoomMenuLook().Items) {
      const std::string_view name = item.name;
      if (name == "m_exartefacts" || name == "m_epsctraceexport") {
        EXPECT_TRUE(item.enabled) << name;
      }
    }
  }
}

}  // namespace
}  // namespace ovn
