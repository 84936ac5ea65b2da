/*
 * Tests of the settings tab's handlers for typed edits, wheel steps, check boxes and combo picks.
 * Each test drives the handlers through the fake controls and a fake view, then checks four
 * things: the value stored in the shared cfg, rec, mea, ovnb, view and mepsc state, the text
 * written back, which task's "settings changed" flag is raised, and which plot boxes repaint or
 * whether a runner ran. Tests that need a recording open a data file first. They then clear the
 * flags and replace the fake view, so only the handler's own effects are recorded.
 */
#include "shell/settings_tab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"
#include "settings/settings_edits.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "support/mepsc_synth.h"

namespace ovn {
namespace {

using testing::FakeView;

// The settings controls of the window: edit texts, check marks, combo items.
class FakeControls : public SettingsView {
 public:
  // The transparent comparator std::less<> lets find() take the string_view name without building
  // a std::string.
  std::map<std::string, std::string, std::less<>> edits;
  std::map<std::string, bool, std::less<>> checks, enabled;
  std::map<std::string, int, std::less<>> combos;
  std::map<std::string, uint32_t, std::less<>> swatches;
  // Box numbers in call order, so tests can check both which boxes autoscaled and how often.
  std::vector<int> autoscaled;
  int fillCellTypes = 0;
  void SetEditText(std::string_view e, const std::string& t) override {
    edits[std::string(e)] = t;
    // Without this reset, a guard raised before a code-side write would stay set and swallow the
    // next typed change, as the refused wheel step test checks.
    cfg.CodeChangeGuard = 0;  // the edit's change handler finds the guard
  }
  std::string GetEditText(std::string_view e) override {
    const auto it = edits.find(e);
    // An edit never written reads as empty text.
    return it == edits.end() ? std::string() : it->second;
  }
  void SetChecked(std::string_view c, bool on) override { checks[std::string(c)] = on; }
  void SetEnabled(std::string_view c, bool on) override { enabled[std::string(c)] = on; }
  void SetComboIndex(std::string_view c, int i) override { combos[std::string(c)] = i; }
  void SetSwatchColor(std::string_view s, uint32_t argb) override {
    swatches[std::string(s)] = argb;
  }
  void SetPlotAutoscale(int box) override { autoscaled.push_back(box); }
  void FillCellTypeCombos() override { ++fillCellTypes; }
  // Not asked for by the settings tab's handlers.
  void SetVisible(std::string_view, bool) override {}
  void SetCaption(std::string_view, const std::string&) override {}
  void SetLabelColor(std::string_view, uint32_t) override {}
  void ShowCorrCount(int32_t) override {}
  void SetIgnoredSectionColors(uint32_t) override {}
  void RecalcTraceYRange() override {}
  void ShowMessage(const std::string&) override {}
  // Reporting no bounds keeps window geometry out of these tests.
  bool GetWindowBounds(WindowBounds&) override { return false; }
  void SetWindowBounds(const WindowBounds&) override {}
};

// Recordings under OVN_DATA_DIR: an IV recording and an mEPSC recording for the detection test.
const std::string kIVFile = std::string(OVN_DATA_DIR) + "/2020_03_02_0000.abf";
const std::string kMepscFile = std::string(OVN_DATA_DIR) + "/File_axon_1.abf";

class SettingsTabTest : public testing::ShellStoreTest {
 protected:
  void SetUp() override {
    ShellStoreTest::SetUp();
    // Each test starts with a fresh IV and MEA store on task 1, with settings neither saved nor
    // loaded.
    ResetIVStore();
    mea = MEAStore{};
    cfg.CurrentTask = 1;
    cfg.LayoutMode = 1;
    cfg.SaveSettings = 0;
    cfg.LoadSettings = 0;
  }
  // A run of a runner shows its calculation time.
  bool Ran() const { return !v.calcText.empty(); }
  void Type(std::string_view edit, const std::string& text) {
    // Writes the map directly rather than through SetEditText, so the guard is left as the test
    // set it before the handler sees the text.
    c.edits[std::string(edit)] = text;
    SettingsEditChanged(v, c, edit);
  }
  FakeView v;
  FakeControls c;
};

// With no recording the value is still committed, rounded to 12.346, while the edit shows "12.3";
// no flag, run or repaint follows.
TEST_F(SettingsTabTest, TypedIVSettingWithoutARecordingIsStoredButRunsNothing) {
  Type("ed_ivresistlimit", "12.3456");
  EXPECT_EQ(cfg.IVResistLimit, 12.346f);
  EXPECT_EQ(c.edits["ed_ivresistlimit"], "12.3");
  EXPECT_EQ(cfg.IVSettingsChanged, 0);
  EXPECT_FALSE(Ran());
  EXPECT_TRUE(v.repaints.empty());
}

TEST_F(SettingsTabTest, TypedIVSettingReRunsTheLoadedRecordingAtItsStage) {
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  cfg.IVSettingsChanged = 0;
  // A fresh view drops what the open recorded, so only the edit's effects remain.
  v = FakeView{};
  Type("ed_resistmidpoint", "-150");
  EXPECT_EQ(cfg.IVResistMid, -150.0f);
  EXPECT_EQ(cfg.IVSettingsChanged, 1);
  EXPECT_TRUE(Ran());
  EXPECT_FALSE(v.evaluation.empty());
  // Stage 1 without redraw repaints only the visible plot boxes.
  EXPECT_EQ(v.repaints, (std::vector<int>{1, 2}));

  // A refused text re-runs nothing and shows the old value again.
  v = FakeView{};
  cfg.IVSettingsChanged = 0;
  // Refused text keeps -150, writes "-150" back and neither flags nor runs.
  Type("ed_resistmidpoint", "abc");
  EXPECT_EQ(cfg.IVResistMid, -150.0f);
  EXPECT_EQ(c.edits["ed_resistmidpoint"], "-150");
  EXPECT_FALSE(Ran());
  EXPECT_EQ(cfg.IVSettingsChanged, 0);
}

TEST_F(SettingsTabTest, RefusedWheelStepStillRunsTheFollowUp) {
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  cfg.IVResistLimit = 100;
  cfg.IVSettingsChanged = 0;
  v = FakeView{};
  // The upward notch from 100 is refused, yet the flag is still raised and the runner still runs.
  FormMouseWheel(v, c, "ed_ivresistlimit", 120);
  EXPECT_EQ(cfg.IVResistLimit, 100.0f);
  EXPECT_EQ(cfg.IVSettingsChanged, 1);
  EXPECT_TRUE(Ran());
  // After the refused step the next typed change is committed normally.
  EXPECT_EQ(cfg.CodeChangeGuard, 0);
  Type("ed_ivresistlimit", "20");
  EXPECT_EQ(cfg.IVResistLimit, 20.0f);
}

TEST_F(SettingsTabTest, WheelWithoutAFocusedSettingsEditDoesNothing) {
  // An empty name, a display-only edit and a non-settings control are all ignored, and no text is
  // written.
  FormMouseWheel(v, c, "", 120);
  FormMouseWheel(v, c, "ed_leakresist", 120);
  FormMouseWheel(v, c, "memo_evaluation", -120);
  EXPECT_TRUE(c.edits.empty());
  EXPECT_FALSE(Ran());
}

TEST_F(SettingsTabTest, SpikeSlopeWheelReRunsWithoutTheFlagAndWithoutTheTaskTest) {
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  cfg.IVSettingsChanged = 0;
  v = FakeView{};
  // The spike slope re-runs directly, leaving the flag at 0, and the first repaint is the full
  // panel.
  FormMouseWheel(v, c, "ed_spkthslope", -1);
  EXPECT_EQ(cfg.IVSpikeSlope, 4.8f);
  EXPECT_EQ(cfg.IVSettingsChanged, 0);
  EXPECT_TRUE(Ran());
  EXPECT_EQ(v.repaints.front(), kFullPanel);  // redraw on
}

TEST_F(SettingsTabTest, InterburstIntervalIsTypedOnlyWithTheMinMaxAlgorithm) {
  cfg.CurrentTask = 3;
  rec.DataLoaded = 1;
  cfg.BAlgorithm = 1;
  // With algorithm 1 the typed interburst is silently ignored: 1.0 is kept and the "2.5" text is
  // not rewritten.
  Type("ed_sptmininterburst", "2.5");
  EXPECT_EQ(cfg.MinInterB, 1.0f);
  EXPECT_EQ(c.edits["ed_sptmininterburst"], "2.5");  // left standing, not answered
  EXPECT_FALSE(Ran());
  // The wheel steps it with any algorithm, but re-runs only with algorithm 2.
  FormMouseWheel(v, c, "ed_sptmininterburst", 1);
  EXPECT_EQ(cfg.MinInterB, 1.1f);
  EXPECT_EQ(cfg.SpTSettingsChanged, 0);
  EXPECT_TRUE(v.repaints.empty());
  cfg.BAlgorithm = 2;
  Type("ed_sptmininterburst", "2.5");
  EXPECT_EQ(cfg.MinInterB, 2.5f);
  EXPECT_EQ(cfg.SpTSettingsChanged, 1);
  EXPECT_FALSE(v.repaints.empty());
}

TEST_F(SettingsTabTest, SpikeTrainEditsReRunOnlyTheirOwnTasks) {
  rec.DataLoaded = 1;
  cfg.CurrentTask = 2;
  // Rounded to three decimals and mirrored into the MEA page; on task 2 neither the spike-train
  // flag nor the MEA flag is raised.
  Type("ed_sptsdfw", "0.0125");
  EXPECT_EQ(cfg.SDFWidth, 0.013f);
  EXPECT_EQ(cfg.SpTSettingsChanged + cfg.MEASettingsChanged, 0);
  EXPECT_TRUE(v.repaints.empty());
  EXPECT_EQ(c.edits["ed_measdfw"], "0.013");  // the MEA page shows the same width
  cfg.CurrentTask = 5;
  // On task 5 the MEA width raises only the MEA flag.
  Type("ed_measdfw", "2");
  EXPECT_EQ(cfg.MEASettingsChanged, 1);
  EXPECT_EQ(cfg.SpTSettingsChanged, 0);
  EXPECT_FALSE(v.repaints.empty());
  // The wheel on the SDF resolution forgets the window of the last spectrum
  // (a typed resolution does not).
  view.PrevZoomLastTime = 3;
  Type("ed_measdfdt", "25");
  EXPECT_EQ(view.PrevZoomLastTime, 3.0f);
  FormMouseWheel(v, c, "ed_measdfdt", 120);
  EXPECT_EQ(view.PrevZoomLastTime, 0.0f);
}

TEST_F(SettingsTabTest, MEAThresholdIsStoredForTheElectrodeEvenWhenRefused) {
  // One well, well 0, electrode 5: a typed threshold lands in slot 5 of MEAThresholds1.
  ovnb.WellNum = 1;
  ovnb.SelWell = 0;
  ovnb.SelElectrode = 5;
  mea.MEAThreshold = -20;
  Type("ed_meaevth", "-35.5");
  EXPECT_EQ(mea.MEAThresholds1[5], -35.5f);
  mea.MEAThresholds1[5] = 0;
  // -900 is refused, but the current -35.5 is still written over the zeroed slot.
  Type("ed_meaevth", "-900");
  EXPECT_EQ(mea.MEAThreshold, -35.5f);
  EXPECT_EQ(mea.MEAThresholds1[5], -35.5f);
  // The wheel on a zero threshold changes nothing but still stores it.
  mea.MEAThreshold = 0;
  FormMouseWheel(v, c, "ed_meaevth", 1);
  EXPECT_EQ(mea.MEAThreshold, 0.0f);
  EXPECT_EQ(mea.MEAThresholds1[5], 0.0f);
}

TEST_F(SettingsTabTest, HistogramSettingsRepaintOnlyTheBoxesShowingThem) {
  cfg.CurrentTask = 2;
  // Box 2 shows code 110 and box 4 code 112; the others keep 101.
  for (int box = 1; box <= 4; ++box) SetPlotCode(2, box, 101);
  SetPlotCode(2, 2, 110);
  SetPlotCode(2, 4, 112);
  // Only box 2 repaints and gets its status line, with no run and no flag because there is no
  // recording.
  Type("ed_ieihistmax", "2");
  EXPECT_EQ(cfg.MIEIHstMax, 2.0f);
  EXPECT_EQ(v.repaints, std::vector<int>{2});
  EXPECT_EQ(v.statusLines, std::vector<int>{2});
  EXPECT_FALSE(Ran());
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 0);  // no recording
  v = FakeView{};
  // Both amplitude-histogram values are stored at five times the typed number: 2 gives 10 and 300
  // gives 1500.
  Type("ed_amphistbin", "2.0");
  EXPECT_EQ(cfg.AreaHstBin, 10.0f);
  EXPECT_EQ(v.repaints, std::vector<int>{4});
  Type("ed_amphistmax", "300");
  EXPECT_EQ(cfg.AreaHstMax, 1500.0f);
  // The Parzen boxes repaint the same boxes and run nothing.
  v = FakeView{};
  SettingsCheckChanged(v, c, "cb_amphistparzen", true);
  EXPECT_EQ(cfg.MAmpHistParzen, 1);
  EXPECT_EQ(v.repaints, std::vector<int>{4});
  EXPECT_FALSE(Ran());
}

TEST_F(SettingsTabTest, DisplayEditsAndTheGuardLeaveEverythingAlone) {
  // A display-only edit keeps the typed text and is not re-formatted.
  Type("ed_leakresist", "123");
  EXPECT_EQ(c.edits["ed_leakresist"], "123");
  // A raised guard makes the handler skip the commit and lower the guard: the limit stays 10 and
  // "50" stays in the edit.
  cfg.CodeChangeGuard = 1;
  Type("ed_ivresistlimit", "50");
  EXPECT_EQ(cfg.IVResistLimit, 10.0f);
  EXPECT_EQ(cfg.CodeChangeGuard, 0);
  EXPECT_EQ(c.edits["ed_ivresistlimit"], "50");  // text set by code is not committed
}

TEST_F(SettingsTabTest, BiExponentialFittingSwapsTheDecayPlotsWithoutARecording) {
  // Box 3 shows code 105. Ticking bi-exponential fitting switches it to 106, autoscales that box
  // and enables the second tau control.
  SetPlotCode(2, 3, 105);
  SettingsCheckChanged(v, c, "cb_mepscbiexp", true);
  EXPECT_EQ(cfg.MBiExponent, 1);
  EXPECT_EQ(cfg.MFitExpCount, 2);
  EXPECT_EQ(PlotCode(2, 3), 106);
  EXPECT_EQ(c.autoscaled, std::vector<int>{3});
  EXPECT_TRUE(c.enabled["m_mepscbiexptau1"]);
  SetPlotCode(2, 1, 107);
  // Unticking maps both 106 and 107 back to 105 and sets the fit count to 1, all without a run.
  SettingsCheckChanged(v, c, "cb_mepscbiexp", false);
  EXPECT_EQ(PlotCode(2, 1), 105);
  EXPECT_EQ(PlotCode(2, 3), 105);
  EXPECT_EQ(cfg.MFitExpCount, 1);
  EXPECT_FALSE(Ran());
}

TEST_F(SettingsTabTest, DeviationFromBaselineWithoutRoomFallsBackToTheFirstDetector) {
  cfg.CurrentTask = 2;
  // With no scratch trace, combo index 2 falls back to algorithm 1 (index 0). The combo is set
  // back and the guard lowered; index 1 still maps to algorithm 2.
  rec.TraceScratch = nullptr;
  SettingsComboChanged(v, c, "combo_mepscalg", 2);
  EXPECT_EQ(cfg.MAlgorithm, 1);
  EXPECT_EQ(c.combos["combo_mepscalg"], 0);
  EXPECT_EQ(cfg.CodeChangeGuard, 0);
  SettingsComboChanged(v, c, "combo_mepscalg", 1);
  EXPECT_EQ(cfg.MAlgorithm, 2);
}

TEST_F(SettingsTabTest, ACodeSetComboPutsItsSelectionBack) {
  cfg.LsubAlg = 1;
  // Under the guard the pick is undone: LsubAlg stays 1, the combo shows index 0 again and the
  // guard drops. The next pick commits algorithm 2.
  cfg.CodeChangeGuard = 1;
  SettingsComboChanged(v, c, "combo_leaktype", 1);
  EXPECT_EQ(cfg.LsubAlg, 1);
  EXPECT_EQ(c.combos["combo_leaktype"], 0);
  EXPECT_EQ(cfg.CodeChangeGuard, 0);
  SettingsComboChanged(v, c, "combo_leaktype", 1);
  EXPECT_EQ(cfg.LsubAlg, 2);
  EXPECT_EQ(cfg.VCSettingsChanged, 0);  // no recording
}

TEST_F(SettingsTabTest, CellTypeCombosMarkOnlyTheCurrentTasksSettings) {
  cfg.CurrentTask = 5;
  // Index 2 stores brain area 3 and colours its swatch from PaletteMain[2]. The cell-type combos
  // are refilled once, and only the current task's flag (MEA on task 5) is raised.
  SettingsComboChanged(v, c, "combo_brainarea", 2);
  EXPECT_EQ(cfg.SelBrainArea, 3);
  EXPECT_EQ(c.swatches["rect_brainarea"], tables.PaletteMain[2]);
  EXPECT_EQ(c.fillCellTypes, 1);
  EXPECT_EQ(cfg.MEASettingsChanged, 1);
  cfg.CurrentTask = 2;
  cfg.IVSettingsChanged = cfg.SpTSettingsChanged = cfg.VCSettingsChanged = 1;
  // On task 2 the treatment pick raises the mEPSC flag and clears the IV, spike-train and
  // voltage-clamp flags set just before.
  SettingsComboChanged(v, c, "combo_treatment", 1);
  EXPECT_EQ(cfg.SelTreatment[3], 2);
  EXPECT_EQ(c.swatches["rect_treatment"], tables.PaletteAlt2[1]);
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 1);
  EXPECT_EQ(cfg.IVSettingsChanged + cfg.SpTSettingsChanged + cfg.VCSettingsChanged, 0);
}

// A real mEPSC recording: a higher typed threshold detects fewer events and
// the wheel steps it back; the detector never changes under the combo's wheel.
TEST_F(SettingsTabTest, MepscThresholdReRunsTheDetectionOfTheLoadedRecording) {
  mepsctest::ResetMepscState();
  // Background detection posts to this queue dispatcher; WaitForWorkers lets it finish before each
  // count is read. It is detached at the end.
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  cfg.CurrentTask = 2;
  cfg.LoadSettings = 0;  // the open estimates the recording's own threshold
  cfg.MOutwardCurr = 1;  // the events of this recording are outward
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  WaitForWorkers();
  const int32_t before = mepsc.MepscEventCount;
  ASSERT_GT(before, 20);
  cfg.MEPSCSettingsChanged = 0;
  // A threshold at the median amplitude of the events found.
  std::vector<float> amps(ev.MepscAmp, ev.MepscAmp + before);
  std::nth_element(amps.begin(), amps.begin() + before / 2, amps.end());
  // The threshold is formatted as the edit displays it, so the written-back text matches exactly.
  const std::string higher = RealDisplayText(amps[before / 2]);
  ASSERT_GT(std::stof(higher), cfg.MEstimNoise);
  // Clearing the calculation text makes a new run visible.
  v.calcText.clear();
  Type("ed_mepscestimnoise", higher);
  WaitForWorkers();
  EXPECT_FALSE(v.calcText.empty());
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 1);
  EXPECT_EQ(c.edits["ed_mepscestimnoise"], higher);
  const int32_t fewer = mepsc.MepscEventCount;
  EXPECT_LT(fewer, before);
  // One wheel notch down: at least as many events again.
  FormMouseWheel(v, c, "ed_mepscestimnoise", -120);
  WaitForWorkers();
  EXPECT_LT(cfg.MEstimNoise, std::stof(higher));
  EXPECT_GE(mepsc.MepscEventCount, fewer);
  // Unticking the automatic estimate only stores the option; ticking it
  // estimates the noise level of the recording again and re-runs.
  const float estimated = std::stof(v.edits["ed_mepscestimnoise"]);
  SettingsCheckChanged(v, c, "cb_estimmepscnoise", false);
  EXPECT_EQ(cfg.MEstimNoiseAllowed, 0);
  EXPECT_NE(cfg.MEstimNoise, estimated);
  // Ticking re-estimates the noise, restores the first estimate and brings back the original event
  // count.
  SettingsCheckChanged(v, c, "cb_estimmepscnoise", true);
  WaitForWorkers();
  EXPECT_FLOAT_EQ(cfg.MEstimNoise, estimated);
  EXPECT_EQ(mepsc.MepscEventCount, before);
  // A new smoothing order smooths the trace again and re-runs.
  Type("ed_mepscsmooth", "3");
  WaitForWorkers();
  EXPECT_EQ(cfg.MSmoothOrder, 3);
  EXPECT_GT(mepsc.MepscEventCount, 0);
  SetGuiDispatcher(nullptr);
}

TEST_F(SettingsTabTest, OnlyTheAmplitudeThresholdAndISIParzenBoxesMarkTheSettingsChanged) {
  rec.DataLoaded = 1;
  // On task 1 with data loaded, none of these six boxes raises any flag.
  cfg.CurrentTask = 1;  // the boxes of the other pages run nothing here
  for (const char* box : {"cb_hpfilter", "cb_ieihistparzen", "cb_amphistparzen", "cb_measoftth",
                          "cb_mepscsavgol", "cb_estimmepscnoise"}) {
    SettingsCheckChanged(v, c, box, false);
    EXPECT_EQ(cfg.IVSettingsChanged + cfg.MEPSCSettingsChanged + cfg.SpTSettingsChanged +
                  cfg.VCSettingsChanged + cfg.MEASettingsChanged,
              0)
        << box;
  }
  // The ISI Parzen box raises the spike-train flag.
  SettingsCheckChanged(v, c, "cb_isihistparzen", true);
  EXPECT_EQ(cfg.SpTSettingsChanged, 1);
  rec.DataLoaded = 0;
  // The amplitude threshold box raises the mEPSC flag even with no recording loaded.
  SettingsCheckChanged(v, c, "cb_ampth", true);
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 1);
  EXPECT_EQ(cfg.IVSettingsChanged + cfg.VCSettingsChanged + cfg.MEASettingsChanged, 0);
}

TEST_F(SettingsTabTest, LeakSubtractionUnticksTheLeakTraces) {
  c.checks["m_vcshowleak"] = true;
  // Enabling leak subtraction unticks the leak-trace check and runs nothing.
  SettingsCheckChanged(v, c, "cb_vcleaksub", true);
  EXPECT_EQ(cfg.LeakSub, 1);
  EXPECT_FALSE(c.checks["m_vcshowleak"]);
  EXPECT_FALSE(Ran());
}

}  // namespace
}  // namespace ovn
