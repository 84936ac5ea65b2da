// The voltage-clamp plot items, status lines and hover over a four-step
// fixture whose command potentials fall from +40 to -20 mV.
#include "plots/vc_plots.h"

#include <gtest/gtest.h>

#include <cmath>

#include "plots/plot_mouse.h"
#include "plots/status_line.h"
#include "support/iv_plot_fixture.h"

namespace ovn::plotstest {
namespace {

using VCPlotsTest = TaskPlotsTest<4, FillVCFixture, DrawVCPlot>;

// Returns the midpoint of a rectangle, so a painted dot can be matched against the panel's pixel
// for a value.
PointF Centre(const RectF& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Paints every code from 301 to 306 with 4, 1 and 0 steps, each with and without leak subtraction;
// every recorded call must have finite coordinates.
TEST_F(VCPlotsTest, EveryCodePaintsWithAndWithoutLeakSubtractionAndWithoutSteps) {
  for (int steps : {4, 1, 0})
    for (uint8_t lsub : {0, 1})
      for (int code = 301; code <= 306; ++code) {
        SCOPED_TRACE(::testing::Message() << steps << " " << int(lsub) << " " << code);
        markers.Level4Count = steps;
        cfg.LeakSub = lsub;
        view.SingleVCSweepView = 1;
        view.SelectedVCSweep = 2;
        // Autoscale is set again on each pass, so every paint works out its range anew instead of
        // reusing the previous code's range.
        Panel(1).Autoscale = 1;
        const RecordingCanvas c = Paint(1, code);
        for (const CanvasCall& k : c.calls)
          EXPECT_TRUE(std::isfinite(k.a.x) && std::isfinite(k.a.y) && std::isfinite(k.rect.left) &&
                      std::isfinite(k.rect.top));
        // With no steps, the only text drawn is "No data" and Autoscale stays set; otherwise there
        // is at least one dot per step.
        if (steps == 0) {
          ASSERT_EQ(c.Count(CallKind::FillText), 1u);
          EXPECT_EQ(c.Only(CallKind::FillText)[0].text, "No data");
          EXPECT_EQ(Panel(1).Autoscale, 1);
        } else {
          EXPECT_GE(c.Count(CallKind::FillEllipse), static_cast<size_t>(steps));
        }
      }
}

// Command potentials 40, 20, 0 and -20 mV span 60 mV, so the x range is widened by 3% on each
// side: -21.8 to 41.8.
TEST_F(VCPlotsTest, PeakCurrentsAgainstAnOrderedCommandRangeWithCrosses) {
  vc.VCCorrImmax[3] = 1;
  // The corrected peak of step 3 is 0, so it counts as a corrected point even at zero.
  vc.VCImax[3] = 0;  // corrected to 0: still crossed, at y = 0
  const RecordingCanvas c = Paint(2, 301);
  const PanelCoords& p = Panel(2);
  EXPECT_DOUBLE_EQ(p.XMin, -20 - 0.03 * 60);
  EXPECT_DOUBLE_EQ(p.XMax, 40 + 0.03 * 60);
  EXPECT_FLOAT_EQ(p.YFrom, 50);
  EXPECT_FLOAT_EQ(p.YTo, 400);
  const auto dots = c.Only(CallKind::FillEllipse);
  ASSERT_EQ(dots.size(), 7u);  // three salmon (one value 0), four grey
  EXPECT_EQ(dots[0].state.fillColor, 0xFFFA8072u);
  EXPECT_NEAR(Centre(dots[0].rect).x, XPx(p, 40), 1e-3);
  EXPECT_NEAR(Centre(dots[0].rect).y, YPx(p, 100), 1e-3);
  EXPECT_EQ(dots[3].state.fillColor, 0xFF808080u);
  // A cross is found by its first line starting h pixels left of and above the point (0 mV, 0 pA),
  // which is step 3. Exactly one such start is expected.
  const float h = 5.5f;
  int crosses = 0;
  for (const CanvasCall& l : c.Only(CallKind::Line))
    if (std::fabs(l.a.x - (XPx(p, 0) - h)) < 1e-3 && std::fabs(l.a.y - (YPx(p, 0) - h)) < 1e-3)
      ++crosses;
  EXPECT_EQ(crosses, 1);
}

// With leak subtraction on, the kinetic items read the Lsub arrays. The range starts at 0 and ends
// at the largest value, here 7.
TEST_F(VCPlotsTest, KineticItemsStartAtZeroAndFollowLeakSubtraction) {
  cfg.LeakSub = 1;
  vc.VCCorrImmaxLsub[2] = 1;
  vc.VCTtoPeakLsub[4] = 7;
  Paint(1, 302);
  EXPECT_FLOAT_EQ(Panel(1).YFrom, 0);
  EXPECT_FLOAT_EQ(Panel(1).YTo, 7);
  Panel(1).Autoscale = 1;
  for (float& x : vc.VCTtoPeakLsub) x = 0;
  const RecordingCanvas none = Paint(1, 302);
  EXPECT_EQ(none.Only(CallKind::FillText)[0].text, "No data");
  // A largest value below 0 still ranges from 0: to that value, reversed.
  vc.VCTtoPeakLsub[3] = -2;
  Paint(1, 302);
  EXPECT_FLOAT_EQ(Panel(1).YFrom, 0);
  EXPECT_FLOAT_EQ(Panel(1).YTo, -2);
}

// The x array follows the protocol: command potentials by default, holding potentials when the
// step level is fixed and the hold varies, otherwise the marker start times.
TEST_F(VCPlotsTest, ProtocolChoosesTheXArray) {
  EXPECT_EQ(VCStepXArray(), vc.VCVcmd);
  vc.VCSameStepLevel = 1;
  vc.VCHoldVaries = 1;
  EXPECT_EQ(VCStepXArray(), vc.VCVhold);
  vc.VCVhold[4] = -100;  // falling holding potential: still an ascending range
  EXPECT_FLOAT_EQ(VCStepXRange().from, -100);
  EXPECT_FLOAT_EQ(VCStepXRange().to, -70);
  vc.VCHoldVaries = 0;
  EXPECT_EQ(VCStepXArray(), markers.MarkerStartTime);
  EXPECT_FLOAT_EQ(VCStepXRange().from, 0);
  EXPECT_FLOAT_EQ(VCStepXRange().to, 8.5f);
}

// The steps sit at 40, 20, 0 and -20 mV. A position picks the nearest valid step (-15 gives step
// 4), and 60 lies outside them all and gives 0.
TEST_F(VCPlotsTest, HoverOnADescendingProtocolHitsItsSteps) {
  EXPECT_EQ(VCStepAt(-15), 4);
  EXPECT_EQ(VCStepAt(5), 3);
  EXPECT_EQ(VCStepAt(38), 1);
  EXPECT_EQ(VCStepAt(60), 0);
  markers.VCStepValid[3] = 0;
  EXPECT_EQ(VCStepAt(2), 0);
  // Through the handler: the selection follows the pointer until locked.
  Paint(1, 303);
  const PanelCoords& p = Panel(1);
  PboxMouseMove(v, 1, 0, XPx(p, 20) + 1, 100);
  EXPECT_EQ(view.SelectedVCSweep, 2);
  EXPECT_EQ(view.SingleVCSweepView, 1);
  // A left click in manual mode locks the hover, so the later move to 40 mV leaves step 2
  // selected.
  cfg.ManualMode = 1;
  PboxMouseDown(v, 1, MouseButton::Left, kLeftButton, 150, 100);
  EXPECT_EQ(view.VCSweepHoverLocked, 1);
  PboxMouseMove(v, 1, 0, XPx(p, 40), 100);
  EXPECT_EQ(view.SelectedVCSweep, 2);
}

TEST_F(VCPlotsTest, StatusLines) {
  const struct {
    int code;
    uint8_t single, lsub;
    const char* text;
  } cases[] = {
      {301, 0, 0, "Vhold [mV]: -70.0"},
      {301, 1, 0, "Imax | Iend [pA]: 200.0 | 100.0"},
      {301, 1, 1, "Imax | Iend [pA]: 180.0 | 80.0"},
      {304, 1, 0, "Imax | Iend [pA]: 160.0 | 60.0"},
      {302, 0, 0, ""},
      {302, 1, 0, "Time-to-peak [ms]: 3.0"},
      {305, 1, 0, "Half-activation time [ms]: 1.0"},
      {303, 1, 0, "Rleak | Vrest [MOhm|mV]: 502.0 | -62.0"},
      {303, 0, 0, "Mean Rleak [MOhm]: 502.5"},
      {306, 1, 0, ""},
  };
  // Step 2 stays selected for every case; each row sets only the view and the leak subtraction,
  // then reads box 3 of task 4.
  view.SelectedVCSweep = 2;
  for (const auto& k : cases) {
    view.SingleVCSweepView = k.single;
    cfg.LeakSub = k.lsub;
    SetPlotCode(4, 3, static_cast<int16_t>(k.code));
    EXPECT_EQ(PboxStatusText(3), k.text) << k.code;
  }
}

}  // namespace
}  // namespace ovn::plotstest
