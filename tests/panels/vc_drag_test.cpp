// Marker drags of the voltage-clamp zoom panel and the MEA threshold line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/mea/mea_detect.h"
#include "analysis/vc/vc_leak.h"
#include "analysis/vc/vc_store.h"
#include "foundation/text.h"
#include "panels/zoom_mouse.h"
#include "panels/zoom_vc.h"
#include "panels_fixture.h"
#include "readers/formats/ovnb.h"
#include "readers/protocol/episodes.h"
#include "vc_steps_fixture.h"

namespace ovn::paneltest {
namespace {

// The host also keeps the voltage-clamp correction count, the settings
// edits and the threshold commits.
struct DragHost : FakeHost {
  int AddVCCorrection() override { return ++vcCorrections; }
  void SetEditText(const std::string& edit, const std::string& text) override {
    edits.emplace_back(edit, text);
  }
  void CommitMEAThreshold() override {
    ++commits;
    committedThreshold = mea.MEAThreshold;
  }
  int vcCorrections = 0, commits = 0;
  float committedThreshold = 0;
  std::vector<std::pair<std::string, std::string>> edits;
};

// One step of 100 ms with 10 ms before and 30 ms after at 0.1 ms: the panel
// spans samples 0 .. 1,399 over 500 px from x 36 and -100 .. 100 pA over
// 200 px from y 8. Peak -50 pA at sample 200 (x 107.5), step end -20 pA at
// sample 1,090 (x 425.6), holding current 10 pA at sample 65 (x 59.2); its
// leak pulse steps from 5 to -5 pA at the same places.
class VCDragTest : public VCPanelTest<PanelsTest> {
 protected:
  void SetUp() override {
    VCPanelTest::SetUp();
    SetVCSteps(2);
    markers.Level3Count = 2;
    for (int s = 1; s <= 2; ++s) {
      vc.VCIampmax[s] = vc.VCIampmaxLsub[s] = -60;
      vc.VCIampend[s] = vc.VCIampendLsub[s] = -30;
      vc.VCLeakdV[s] = -10;
      vc.VCLeakR[s] = 1000;
    }
    vc.VCMaxAmp = -60;
    cfg.Inward = 1;  // inward currents: the peak is a minimum
    for (int r = 0; r < kEventWindowSlots; ++r) {
      vc.VCSweepYRanges[r][1][0] = -100;
      vc.VCSweepYRanges[r][1][1] = 100;
    }
    panels.VCAutoscale = 0;
    view.SingleVCSweepView = 1;
    view.SelectedVCSweep = 1;
    cfg.ManualMode = 1;
    SetPanelRange({546, 229}, kZoomPanel, 0, 1'399, -100, 100);
    for (int box = 1; box <= 4; ++box) SetPlotCode(4, box, static_cast<int16_t>(300 + box));
    host_.visibleBoxes[1] = host_.visibleBoxes[2] = host_.visibleBoxes[3] = true;
  }
  static float X(double sample) { return 36 + static_cast<float>(sample * 500 / 1'399); }
  static float Y(double pA) { return 8 + static_cast<float>(100 - pA); }
  void Down(float x, float y) { pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, x, y)); }
  void Move(float x, float y) { pbox_zoomMouseMove(host_, Mouse(MouseButton::None, x, y)); }
  void Up(float x, float y) { pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, x, y)); }
  DragHost host_;
};

TEST_F(VCDragTest, GrabsTheShownFamiliesOnlyAndTheLastHitWins) {
  struct Case {
    uint8_t showLeak, lsub;
    float x, y;
    int kind;
  };
  const Case cases[] = {
      {0, 0, X(200) + 9, Y(-50) - 9, kDragVCPeak},
      {0, 1, X(200), Y(-50), kDragVCPeak},
      {0, 0, X(1'090), Y(-20), kDragVCEnd},
      {0, 0, X(65), Y(10), kDragVCBaseline},
      {0, 0, X(200) + 11, Y(-50), 0},
      {1, 0, X(200), Y(-50), 0},  // the peak is not shown with the leak traces
      {1, 0, X(65), Y(5), kDragVCLeakBaseline},
      {1, 0, X(1'090), Y(-5), kDragVCLeakEnd},
      {1, 0, 40, 10, 0},       // top-left corner of the plot area
      {1, 1, X(65), Y(5), 0},  // leak-subtracted leak traces carry no markers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " leak " << int(c.showLeak));
    panels = PanelsState{};
    panels.VCShowLeak = c.showLeak;
    cfg.LeakSub = c.lsub;
    host_.repaints.clear();
    Down(c.x, c.y);
    EXPECT_EQ(panels.DragKind, c.kind);
    EXPECT_EQ(panels.Dragging, c.kind ? 1 : 0);
    EXPECT_TRUE(host_.Repainted(kZoomPanel));  // also after a miss
  }
  panels = PanelsState{};
  panels.VCShowLeak = 1;
  cfg.LeakSub = 0;
  vc.VCIleakHold[1] = 5;
  vc.VCIleak[1] = 0;  // a steady leak current of 0 is not drawn, nor grabbed
  Down(X(1'090), Y(0));
  EXPECT_EQ(panels.Dragging, 0);
  // No grab outside manual mode or in the view of all steps.
  cfg.ManualMode = 0;
  Down(X(65), Y(5));
  EXPECT_EQ(panels.Dragging, 0);
  cfg.ManualMode = 1;
  view.SingleVCSweepView = 0;
  Down(X(65), Y(5));
  EXPECT_EQ(panels.Dragging, 0);
}

TEST_F(VCDragTest, PeakDragWritesTheStepAndCountsOnce) {
  for (uint8_t lsub : {0, 1}) {
    SCOPED_TRACE(int(lsub));
    SetUp();
    cfg.LeakSub = lsub;
    float* imax = lsub ? vc.VCImaxLsub : vc.VCImax;
    float* imaxT = lsub ? vc.VCImaxTLsub : vc.VCImaxT;
    float* amp = lsub ? vc.VCIampmaxLsub : vc.VCIampmax;
    float* ttp = lsub ? vc.VCTtoPeakLsub : vc.VCTtoPeak;
    const uint8_t* flag = lsub ? vc.VCCorrImmaxLsub : vc.VCCorrImmax;
    for (int box = 1; box <= 4; ++box) Panel(box).Autoscale = 0;
    Down(X(200), Y(-50));
    ASSERT_EQ(panels.DragKind, kDragVCPeak);
    Move(X(300), Y(-70));
    // The repainted boxes keep the y ranges they had: a drag leaves the
    // autoscale flags alone.
    for (int box = 1; box <= 4; ++box) EXPECT_EQ(Panel(box).Autoscale, 0) << box;
    EXPECT_NEAR(imaxT[1], 0.03, 1e-5);
    EXPECT_NEAR(imax[1], -70, 1e-3);
    EXPECT_NEAR(amp[1], -80, 1e-3);
    EXPECT_NEAR(ttp[1], 20, 1e-3);  // ms from the onset, 10 ms into the window
    EXPECT_EQ(flag[1], 1);
    EXPECT_EQ(host_.vcCorrections, 1);
    EXPECT_EQ(host_.corrCount, 1);
    EXPECT_EQ(cfg.VCSettingsChanged, 1);
    // Every code of the task's plots; box 4 is hidden.
    EXPECT_EQ(host_.plotBoxes, (std::vector<int>{1, 2, 3}));
    Move(X(400), Y(-60));
    EXPECT_EQ(host_.vcCorrections, 1);  // the same value, counted once
    EXPECT_NEAR(imax[1], -60, 1e-3);
    // The other set is left alone.
    EXPECT_FLOAT_EQ((lsub ? vc.VCImax : vc.VCImaxLsub)[1], -50);
    EXPECT_EQ(Panel(kZoomPanel).CopyOnly, 0);
    Up(X(400), Y(-60));
    EXPECT_TRUE(host_.resetEnabled);
    EXPECT_FALSE(host_.evaluation.empty());
    EXPECT_EQ(panels.Dragging, 0);
    EXPECT_EQ(panels.DragKind, kDragNone);
    // A second drag of the same peak adds nothing to the count.
    Down(X(400), Y(-60));
    Move(X(410), Y(-65));
    Up(X(410), Y(-65));
    EXPECT_EQ(host_.vcCorrections, 1);
    host_ = DragHost{};
  }
}

// The time to peak is gated on the step's amplitude (0 below 0.15 x
// VCMaxAmp): a peak dragged out of a too-small step gets its time to peak
// from the new amplitude, and one dragged into the noise loses it.
TEST_F(VCDragTest, PeakDragGatesTheTimeToPeakOnTheNewAmplitude) {
  vc.VCImax[1] = 5;
  vc.VCIampmax[1] = -5;  // too small: no time to peak
  vc.VCTtoPeak[1] = 0;
  Down(X(200), Y(5));
  ASSERT_EQ(panels.DragKind, kDragVCPeak);
  Move(X(300), Y(-70));
  EXPECT_NEAR(vc.VCIampmax[1], -80, 1e-3);
  EXPECT_NEAR(vc.VCTtoPeak[1], 20, 1e-3);
  Move(X(300), Y(8));  // amplitude -2 pA
  EXPECT_NEAR(vc.VCIampmax[1], -2, 1e-3);
  EXPECT_EQ(vc.VCTtoPeak[1], 0);
  Up(X(300), Y(8));
}

// A dragged baseline moves the amplitude, and the time to peak follows it as
// a new analysis of the corrected step gives it: 0 once the step is too
// small, back when it is large enough again.
TEST_F(VCDragTest, BaselineDragGatesTheTimeToPeakOnTheNewAmplitude) {
  vc.VCImax[1] = -50;
  vc.VCImaxT[1] = 0.03f;
  vc.VCIhold[1] = 10;
  vc.VCTtoPeak[1] = 20;
  Down(X(65), Y(10));
  ASSERT_EQ(panels.DragKind, kDragVCBaseline);
  Move(X(65), Y(-45));  // amplitude -5 pA, above 0.15 x -60
  EXPECT_FLOAT_EQ(vc.VCIampmax[1], -5);
  EXPECT_EQ(vc.VCTtoPeak[1], 0);
  Move(X(65), Y(0));  // amplitude -50 pA
  EXPECT_FLOAT_EQ(vc.VCIampmax[1], -50);
  EXPECT_NEAR(vc.VCTtoPeak[1], 20, 1e-3);
  Up(X(65), Y(0));
}

// A marker's time stays inside the step; its current is the pointer's, also
// beyond the panel's range.
TEST_F(VCDragTest, DraggedMarkersKeepTheirTimeInTheStepAndTakeThePointersCurrent) {
  Down(X(200), Y(-50));
  Move(-300, 500);  // left of and below the plot area
  EXPECT_FLOAT_EQ(vc.VCImaxT[1], 0);
  EXPECT_FLOAT_EQ(vc.VCImax[1], -392);
  Move(2'000, -300);  // right of and above it
  EXPECT_NEAR(vc.VCImaxT[1], 0.1399, 1e-6);
  EXPECT_FLOAT_EQ(vc.VCImax[1], 408);
  Up(0, 0);
  const float end = vc.VCIend[1];
  Down(X(65), Y(10));
  ASSERT_EQ(panels.DragKind, kDragVCBaseline);
  Move(X(65), Y(40));
  EXPECT_FLOAT_EQ(vc.VCIhold[1], 40);
  // Amplitudes follow the holding current.
  EXPECT_FLOAT_EQ(vc.VCIampmax[1], 408 - 40);
  EXPECT_FLOAT_EQ(vc.VCIampend[1], end - 40);
}

TEST_F(VCDragTest, EndDragKeepsTheAmplitudeAgainstTheHoldingCurrent) {
  Down(X(1'090), Y(-20));
  Move(X(1'090), Y(-35));
  EXPECT_FLOAT_EQ(vc.VCIend[1], -35);
  EXPECT_FLOAT_EQ(vc.VCIampend[1], -45);
  EXPECT_EQ(vc.VCCorrImend[1], 1);
}

TEST_F(VCDragTest, LeakDragGivesResistanceAndZeroCurrentPotential) {
  panels.VCShowLeak = 1;
  vc.VCLeakR[2] = 400;
  Down(X(1'090), Y(-5));
  ASSERT_EQ(panels.DragKind, kDragVCLeakEnd);
  Move(X(1'090), Y(-15));
  // dV -10 mV over dI -20 pA: 500 MOhm; V0 = -80 - (-15) x (-10 / -20) = -72.5 mV.
  EXPECT_FLOAT_EQ(vc.VCIleak[1], -15);
  EXPECT_NEAR(vc.VCLeakR[1], 500, 1e-3);
  EXPECT_NEAR(vc.VCLeakV0[1], -72.5, 1e-3);
  EXPECT_EQ(vc.VCCorrIleak[1], 1);
  EXPECT_EQ(host_.plotBoxes, (std::vector<int>{3}));  // the leak-resistance plot only
  EXPECT_NEAR(vc.VCLeakRMean, 450, 1e-3);
  ASSERT_FALSE(host_.edits.empty());
  EXPECT_EQ(host_.edits.back(), (std::pair<std::string, std::string>{"ed_leakresist", "450.0"}));
  Up(0, 0);
  // The holding current dragged onto the steady current: no slope, so the
  // resistance is the analysis' undefined value (10000 MOhm, as after a new
  // analysis of the same currents) and the zero-current potential 0.
  Down(X(65), Y(5));
  ASSERT_EQ(panels.DragKind, kDragVCLeakBaseline);
  Move(X(65), Y(-15));
  EXPECT_FLOAT_EQ(vc.VCIleakHold[1], -15);
  EXPECT_FLOAT_EQ(vc.VCLeakR[1], 10000);
  EXPECT_FLOAT_EQ(vc.VCLeakV0[1], 0);
  // The release measured the other pulse again (it is not corrected).
  EXPECT_NEAR(vc.VCLeakRMean, (10000 + vc.VCLeakR[2]) / 2, 1e-3);
  EXPECT_EQ(host_.edits.back().second, TrimLeadingBlanks(FormatFixed(vc.VCLeakRMean, 6, 1)));
  EXPECT_EQ(host_.vcCorrections, 2);
  Up(0, 0);
  EXPECT_TRUE(host_.resetEnabled);
  // A new analysis of the same currents (the corrected ones stay) gives
  // what the drag gave.
  const float draggedR = vc.VCLeakR[1];
  const float draggedV0 = vc.VCLeakV0[1];
  CalcVCLeak();
  ASSERT_FLOAT_EQ(vc.VCIleakHold[1], -15);
  ASSERT_FLOAT_EQ(vc.VCIleak[1], -15);
  EXPECT_FLOAT_EQ(draggedR, vc.VCLeakR[1]);
  EXPECT_FLOAT_EQ(draggedV0, vc.VCLeakV0[1]);
}

// MEA zoom panel: y -100 .. 100 µV over 200 px from y 8; baseline 10 µV and
// threshold -40 µV put the line at -30 µV (y 138).
class MEADragTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    ResetMEAStore();
    Recording(5, 20'000);
    ovnb.WellNum = 1;
    ovnb.SelWell = 0;
    ovnb.SelElectrode = 3;
    mea.MEABaseline = 10;
    mea.MEAThreshold = -40;
    SetPanelRange({546, 229}, kZoomPanel, 0, 19'999, -100, 100);
  }
  static float Y(double uV) { return 8 + static_cast<float>(100 - uV); }
  DragHost host_;
};

TEST_F(MEADragTest, MiddleButtonDragsTheLineAndTheAnalysisRunsOnceOnRelease) {
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Middle, 200, Y(-30) + 11));
  EXPECT_EQ(panels.Dragging, 0);  // 11 px away
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Middle, 200, Y(-30) - 9));
  EXPECT_EQ(panels.Dragging, 1);
  EXPECT_EQ(panels.DragKind, kDragMEAThreshold);
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 250, Y(-60.3)));
  EXPECT_NEAR(mea.MEAThreshold, -70.3, 1e-3);
  EXPECT_NEAR(mea.MEAThresholds1[3], -70.3, 1e-3);  // the electrode's stored threshold
  EXPECT_EQ(Panel(kZoomPanel).CopyOnly, 1);
  EXPECT_EQ(cfg.MEASettingsChanged, 1);
  ASSERT_FALSE(host_.edits.empty());
  EXPECT_EQ(host_.edits.back(), (std::pair<std::string, std::string>{"ed_meaevth", "-70.3"}));
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 250, Y(40)));
  EXPECT_EQ(host_.edits.back().second, "30.0");
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 250, Y(-95.3)));
  EXPECT_EQ(host_.edits.back().second, "-105.3");  // the tenth kept beyond 100 uV
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 250, Y(3.06)));
  EXPECT_EQ(host_.edits.back().second, "-6.9");  // and below 10 uV no more than it
  // Below the panel the line follows the pointer (-392 uV), a tenth of a uV
  // at any size, down to the lowest threshold the edit takes.
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 250, 500));
  EXPECT_EQ(host_.edits.back().second, "-402.0");
  pbox_zoomMouseMove(host_, Mouse(MouseButton::None, 250, 900));
  EXPECT_EQ(host_.edits.back().second, "-500.0");
  EXPECT_EQ(host_.commits, 0);  // nothing re-runs during the drag
  cfg.CodeChangeGuard = 1;
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Middle, 250, 900));
  EXPECT_EQ(host_.commits, 1);
  EXPECT_EQ(cfg.CodeChangeGuard, 0);  // the edit's handler takes the value
  EXPECT_FLOAT_EQ(host_.committedThreshold, -500);
  EXPECT_EQ(panels.Dragging, 0);
  EXPECT_EQ(panels.DragKind, kDragNone);
  EXPECT_TRUE(host_.Repainted(kSpikePanel));
  // A release without a grab commits nothing.
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 250, 500));
  EXPECT_EQ(host_.commits, 1);
}

TEST_F(MEADragTest, ACursorUnderTheClickTakesTheLeftButtonOnly) {
  cfg.MEACursorsOn = 1;
  panels.CursorSample[0] = 0;  // x 36
  panels.CursorSample[1] = 19'999;
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Left, 40, Y(-30)));
  EXPECT_EQ(panels.DragKind, kDragFirstCursor);
  pbox_zoomMouseUp(host_, Mouse(MouseButton::Left, 40, Y(-30)));
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Middle, 40, Y(-30)));
  EXPECT_EQ(panels.DragKind, kDragMEAThreshold);
  pbox_zoomMouseDown(host_, Mouse(MouseButton::Right, 40, Y(-30)));
  ASSERT_EQ(host_.popups.size(), 1u);
  EXPECT_EQ(host_.popups[0], PanelPopup::ZoomMepsc);
}

}  // namespace
}  // namespace ovn::paneltest
