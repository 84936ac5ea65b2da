// Levels, leak currents, leak selection, template, capacitance
// normalisation and leak subtraction on hand-built step windows.
#include "analysis/vc/vc_leak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/vc/vc_store.h"
#include "vc_fixture.h"

namespace ovn::vctest {
namespace {

using VCLeak = VCFixture;

constexpr double kDt = 1e-4;
constexpr double kDur = 0.1;  // 1,000 samples; windows of 1,401

// Test step i from `hold` to `cmd` (slot 1) and its leak pulse from
// `leakHold` by -10 mV (slot 3).
void Potentials(int i, float hold, float cmd, float leakHold) {
  VCFixture::StepWindow(1, i, hold, cmd, hold);
  VCFixture::StepWindow(3, i, leakHold, leakHold - 10, leakHold);
}

// Leak pulse i of resistance R (MOhm): -10 mV from -70 mV, holding current
// `ihold` pA.
void LeakPulse(int i, double R, float ihold = 0) {
  VCFixture::StepWindow(3, i, -70, -80, -70);
  VCFixture::StepWindow(2, i, ihold, static_cast<float>(ihold - 10 * 1000 / R), ihold);
}

// ---- levels and flags ------------------------------------------------------------

struct FlagCase {
  const char* what;
  std::vector<float> cmd, hold, leakHold;
  int same, varies, allowed;
};

TEST_F(VCLeak, LevelFlags) {
  const std::vector<float> h3 = {-70, -70, -70};
  const FlagCase cases[] = {
      {"second within 0.3 mV", {-50, -49.8f, -20}, h3, h3, 1, 0, 1},
      {"last within 5 mV", {-50, -30, -46}, h3, h3, 1, 0, 1},
      {"all different", {-50, -30, -20}, h3, h3, 0, 0, 1},
      {"holding jumps 0.5 mV", {-50, -30, -20}, {-70, -69.5f, -70}, h3, 0, 1, 1},
      {"holding drifts 6 mV", {-50, -30, -20}, {-70, -70, -76}, h3, 0, 1, 1},
      {"leak holds 0.5 mV apart", {-50, -30, -20}, h3, {-70, -69.5f, -70}, 0, 0, 0},
      {"leak holds 2 mV apart at the end", {-50, -30, -20}, h3, {-70, -70, -72}, 0, 0, 0},
      // One step: nothing to compare with a second step.
      {"one step", {-20}, {-70}, {-70}, 1, 0, 1},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.cmd.size());
    Timing(n, n, kDt, kDur);
    for (int i = 1; i <= n; ++i) Potentials(i, c.hold[i - 1], c.cmd[i - 1], c.leakHold[i - 1]);
    vc.VCVcmd[2] = 999;  // stale entry of an earlier recording
    CalcVCLevels();
    EXPECT_EQ(vc.VCSameStepLevel, c.same);
    EXPECT_EQ(vc.VCHoldVaries, c.varies);
    EXPECT_EQ(vc.VCLeakAvgAllowed, c.allowed);
    EXPECT_FLOAT_EQ(vc.VCVcmd[1], c.cmd[0]);
    EXPECT_FLOAT_EQ(vc.VCdV[n], c.cmd[n - 1] - c.hold[n - 1]);
    EXPECT_FLOAT_EQ(vc.VCLeakdV[1], -10);
    if (n == 1) {
      EXPECT_EQ(vc.VCVcmd[2], 0);
    }
  }
}

// ---- leak resistance, zero-current potential, selection ------------------------------

TEST_F(VCLeak, LeakResistanceAndZeroCurrentPotential) {
  Timing(2, 2, kDt, kDur);
  // Pulse 1: -10 mV moves the current from -10 to -30 pA: 500 MOhm, and the
  // line through (-70, -10) and (-80, -30) crosses 0 pA at -65 mV.
  StepWindow(3, 1, -70, -80, -70);
  StepWindow(2, 1, -10, -30, -10);
  // Pulse 2: no change of current.
  StepWindow(3, 2, -70, -80, -70);
  StepWindow(2, 2, -10, -10, -10);
  CalcVCLevels();
  CalcVCLeak();
  EXPECT_FLOAT_EQ(vc.VCLeakR[1], 500);
  EXPECT_FLOAT_EQ(vc.VCLeakV0[1], -65);
  EXPECT_FLOAT_EQ(vc.VCIleakHold[1], -10);
  EXPECT_FLOAT_EQ(vc.VCIleak[1], -30);
  EXPECT_EQ(vc.VCLeakR[2], 10000);
  EXPECT_EQ(vc.VCLeakV0[2], 0);
}

TEST_F(VCLeak, PulseBeyondTwoAndAHalfSDIsNotSelected) {
  const int n = 12;
  Timing(n, n, kDt, kDur);
  for (int i = 1; i <= n; ++i) LeakPulse(i, i == 7 ? 700 : 500 + (i % 3) - 1);
  CalcVCLevels();
  CalcVCLeak();
  for (int i = 1; i <= n; ++i) EXPECT_EQ(vc.VCLeakStepSel[i], i == 7 ? 0 : 1) << i;
  EXPECT_NEAR(vc.VCLeakRMean, 500, 1);
  // The template averages the selected pulses only.
  const int64_t mid = VCIdx(markers.MarkerPre + 0.5 * kDur);
  EXPECT_NEAR(vc.LeakTemplate[mid], -10 * 1000 / 500.0, 0.05);
}

TEST_F(VCLeak, CorrectedLeakCurrentRecomputesThePulse) {
  const int n = 12;
  Timing(n, n, kDt, kDur);
  for (int i = 1; i <= n; ++i) LeakPulse(i, 500 + (i % 3) - 1);
  CalcVCLevels();
  CalcVCLeak();
  ASSERT_EQ(vc.VCLeakStepSel[4], 1);
  // The user moves the steady current of pulse 4 from -20 to -10 pA.
  vc.VCIleak[4] = -10;
  vc.VCCorrIleak[4] = 1;
  RecalcVCLeakStep(4);
  EXPECT_FLOAT_EQ(vc.VCLeakR[4], 1000);
  EXPECT_FLOAT_EQ(vc.VCLeakV0[4], -70);  // -80 - (-10)(-10)/(-10)
  // The resistance selection drops it from the mean; the selection by
  // zero-current potential runs last but has no spread (all -70 mV), so the
  // resistance selection stands.
  EXPECT_NEAR(vc.VCLeakRMean, 500, 1);
  EXPECT_EQ(vc.VCLeakStepSel[4], 0);
  EXPECT_EQ(vc.VCLeakStepSel[5], 1);
  // The next pass keeps the corrected current.
  CalcVCLeak();
  EXPECT_FLOAT_EQ(vc.VCIleak[4], -10);
  EXPECT_FLOAT_EQ(vc.VCLeakR[4], 1000);
}

TEST_F(VCLeak, SingleLeakPulseIsItsOwnMeanAndTemplate) {
  Timing(1, 1, kDt, kDur);
  LeakPulse(1, 400, 5);
  CalcVCLevels();
  CalcVCLeak();
  EXPECT_EQ(vc.VCLeakStepSel[1], 1);
  EXPECT_FLOAT_EQ(vc.VCLeakRMean, 400);
  const float* x = EventWindowData(2, 1);
  for (int64_t k = 0; k < VCWindowSamples() - 1; ++k) ASSERT_EQ(vc.LeakTemplate[k], x[k]) << k;
}

// Identical pulses have no spread (S.D. 0 in resistance and zero-current
// potential): no selection is made, the means stay 0 and the template 0.
// After a correction that gives the resistances a spread, the selection by
// resistance stands and the one by potential (still without spread) keeps it.
TEST_F(VCLeak, EqualResistancesSelectNothing) {
  Timing(4, 4, kDt, kDur);
  for (int i = 1; i <= 4; ++i) LeakPulse(i, 500, 5);
  CalcVCLevels();
  ASSERT_EQ(vc.VCLeakAvgAllowed, 1);
  CalcVCLeak();
  EXPECT_EQ(vc.VCLeakRMean, 0);
  EXPECT_EQ(vc.VCLeakV0Mean, 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(vc.VCLeakStepSel[i], 0);
  for (int64_t k = 0; k < VCWindowSamples() - 1; ++k) ASSERT_EQ(vc.LeakTemplate[k], 0.0f) << k;

  // Pulse 4 corrected to twice the resistance: (10 mV / 40 pA ... 10 mV / 20 pA).
  vc.VCIleak[4] = static_cast<float>(vc.VCIleakHold[4] - 10.0 * 1000 / 1000);
  vc.VCCorrIleak[4] = 1;
  RecalcVCLeakStep(4);
  ASSERT_NEAR(vc.VCLeakR[4], 1000, 1e-3);
  // Mean 625 and S.D. 250: all four lie within 2.5 S.D.
  EXPECT_NEAR(vc.VCLeakRMean, 625, 1e-3);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(vc.VCLeakStepSel[i], 1) << i;
}

// VCLeakRMean_not_reset: the mean of the previous recording survived a
// recording whose selection produced none.
TEST_F(VCLeak, LeakMeansResetBetweenRecordings) {
  Timing(3, 3, kDt, kDur);
  for (int i = 1; i <= 3; ++i) LeakPulse(i, 500 + i);
  CalcVCLevels();
  CalcVCLeak();
  ASSERT_NEAR(vc.VCLeakRMean, 502, 0.01);
  Timing(3, 0, kDt, kDur);  // the next recording has no leak pulses
  CalcVCLevels();
  CalcVCLeak();
  EXPECT_EQ(vc.VCLeakRMean, 0);
  EXPECT_EQ(vc.VCLeakV0Mean, 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(vc.VCLeakStepSel[i], 0);
}

// More leak pulses than test steps: the surplus pulses have no windows.
TEST_F(VCLeak, SurplusLeakPulsesAreIgnored) {
  Timing(3, 5, kDt, kDur);
  for (int i = 1; i <= 5; ++i) LeakPulse(i, 500 + i);
  CalcVCLevels();
  CalcVCLeak();
  EXPECT_NEAR(vc.VCLeakR[3], 503, 1e-2);
  EXPECT_EQ(vc.VCLeakR[4], 0);
  EXPECT_EQ(vc.VCLeakdV[5], 0);
  EXPECT_NEAR(vc.VCLeakRMean, 502, 1e-3);
}

TEST_F(VCLeak, CorrectedHoldingCurrentIsKept) {
  Timing(2, 2, kDt, kDur);
  StepWindow(0, 1, 3, 50, 3);
  StepWindow(0, 2, 3, 50, 3);
  vc.VCCorrIhold[2] = 1;
  vc.VCIhold[2] = -7;
  CalcVCLevels();
  CalcVCLeak();
  EXPECT_FLOAT_EQ(vc.VCIhold[1], 3);
  EXPECT_FLOAT_EQ(vc.VCCapPeak[1], 47);  // the first sample of the step
  EXPECT_FLOAT_EQ(vc.VCIhold[2], -7);
  EXPECT_EQ(vc.VCCapPeak[2], 0);
  EXPECT_EQ(vc.VCLeakCapPeak[2], 0);
}

// ---- window bounds ------------------------------------------------------------------

// cap_window_before_start: with steps under 30 ms the window 3 ms before
// the onset began before the cut window and read the tail of the previous one.
TEST_F(VCLeak, CapacitiveWindowStaysInsideTheWindow) {
  Timing(2, 2, kDt, 0.02);  // MarkerPre 2 ms
  StepWindow(0, 2, 0, 20, 0);
  float* prev = EventWindowData(0, 1);
  std::fill(prev + kEventWindowSamples - 20, prev + kEventWindowSamples, 1e6f);
  CalcVCLevels();
  CalcVCLeak();
  EXPECT_FLOAT_EQ(vc.VCCapPeak[2], 20);
}

// window_loops_past_32768: a window of 0.42 s at 100 kHz is cut to 32,768
// samples; the routines wrote and read up to 42,000.
TEST_F(VCLeak, LoopsStopAtTheStoredSamples) {
  Timing(2, 2, 1e-5, 0.3);
  ASSERT_EQ(VCWindowSamples(), kEventWindowSamples);
  cfg.CapNorm = 1;
  for (int i = 1; i <= 2; ++i) {
    StepWindow(1, i, -70, -20, -70);
    StepWindow(3, i, -70, -80, -70);
    StepWindow(0, i, 0, 100, 0);
    StepWindow(2, i, 0, -20, 0);
    EventWindowData(0, i)[VCIdx(markers.MarkerPre)] = 500;  // a capacitive peak
  }
  constexpr float kSentinel = 12345;
  for (int slot = 4; slot <= 7; ++slot) std::fill_n(EventWindowData(slot, 2), 100, kSentinel);
  // Where the post window of step 1 (samples 34,800..37,500) would land in
  // window 2, clear of step 2's own holding window.
  std::fill(EventWindowData(1, 2) + 2750, EventWindowData(1, 2) + 4700, kSentinel);
  CalcVCLevels();
  EXPECT_EQ(vc.VCVpost[1], 0);  // its window lies beyond the stored samples
  CalcVCLeak();
  NormalizeVCCap(1);
  SubtractVCLeak(1);
  for (int slot = 4; slot <= 7; ++slot)
    for (int k = 0; k < 100; ++k) ASSERT_EQ(EventWindowData(slot, 2)[k], kSentinel) << slot;
  EXPECT_NE(EventWindowData(6, 1)[kEventWindowSamples - 1], kSentinel);
}

// template_in_window_320: the template overwrote the leak window of step 320.
TEST_F(VCLeak, TemplateLeavesTheLeakWindowOfStep320) {
  Timing(320, 320, kDt, 0.0062);  // windows of 87 samples
  for (int i = 1; i <= 320; ++i) LeakPulse(i, i == 320 ? 476 : 500);
  CalcVCLevels();
  ASSERT_EQ(vc.VCLeakAvgAllowed, 1);
  CalcVCLeak();
  const int64_t mid = VCIdx(markers.MarkerPre + 0.003);
  EXPECT_FLOAT_EQ(EventWindowData(2, 320)[mid], static_cast<float>(-10 * 1000 / 476.0));
  EXPECT_NEAR(vc.VCLeakR[320], 476, 0.01);
  EXPECT_EQ(vc.VCLeakStepSel[320], 0);
  EXPECT_FLOAT_EQ(vc.LeakTemplate[mid], -20);
}

// ---- normalisation ----------------------------------------------------------------------

// Same level; step 1 without a transient (zero reference), step 2 with one,
// step 3 with twice the transient of step 2.
TEST_F(VCLeak, NormalisationFactorOneForZeroPeaks) {
  Timing(3, 3, kDt, kDur);
  cfg.CapNorm = 1;
  const int64_t a = VCIdx(markers.MarkerPre);
  for (int i = 1; i <= 3; ++i) {
    StepWindow(1, i, -70, -20, -70);
    LeakPulse(i, 500);
    StepWindow(0, i, 0, 100, 0);
    if (i > 1) EventWindowData(0, i)[a] = 100 + 200 * (i - 1);
  }
  CalcVCLevels();
  ASSERT_EQ(vc.VCSameStepLevel, 1);
  CalcVCLeak();
  ASSERT_EQ(vc.VCCapPeak[1], 100);  // the step itself is the largest deviation
  NormalizeVCCap(0);
  for (int i = 1; i <= 3; ++i)
    for (int64_t k = 0; k < VCWindowSamples() - 1; ++k)
      ASSERT_TRUE(std::isfinite(EventWindowData(6, i)[k])) << i << " " << k;
  // Step 2's peak (300) is scaled to step 1's (100): factor 1/3.
  EXPECT_FLOAT_EQ(EventWindowData(6, 2)[a], 100);
  EXPECT_FLOAT_EQ(EventWindowData(6, 2)[a + 10], static_cast<float>(100.0 / 3));

  // A zero reference peak: every step keeps factor 1.
  vc.VCCapPeak[1] = 0;
  NormalizeVCCap(0);
  EXPECT_FLOAT_EQ(EventWindowData(6, 3)[a], 500);
  EXPECT_FLOAT_EQ(EventWindowData(6, 1)[a + 10], 100);
}

TEST_F(VCLeak, WithoutOneStepLevelTheSlotsHoldTheCurrents) {
  Timing(3, 3, kDt, kDur);
  cfg.CapNorm = 1;
  const float cmd[] = {-50, -30, -10};
  for (int i = 1; i <= 3; ++i) {
    StepWindow(1, i, -70, cmd[i - 1], -70);
    LeakPulse(i, 499 + i);
    StepWindow(0, i, 0, 10.0f * i, 0);
  }
  CalcVCLevels();
  ASSERT_EQ(vc.VCSameStepLevel, 0);
  CalcVCLeak();
  NormalizeVCCap(0);
  const int64_t n = VCWindowSamples();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(
        std::equal(EventWindowData(0, i), EventWindowData(0, i) + n, EventWindowData(6, i)));
    EXPECT_TRUE(
        std::equal(EventWindowData(2, i), EventWindowData(2, i) + n, EventWindowData(7, i)));
  }
  // The template comes from slot 7: the mean of the three steady currents.
  const int64_t mid = VCIdx(markers.MarkerPre + 0.5 * kDur);
  EXPECT_NEAR(vc.LeakTemplate[mid], -1e4 * (1.0 / 500 + 1.0 / 501 + 1.0 / 502) / 3, 1e-4);
}

// ---- subtraction ----------------------------------------------------------------------

// A linear cell: the steady step current is what the leak line predicts.
void LinearCell(int n) {
  const int64_t a = VCIdx(markers.MarkerPre);
  for (int i = 1; i <= n; ++i) {
    const float cmd = -60 + 10.0f * i;
    VCFixture::StepWindow(1, i, -70, cmd, -70);
    LeakPulse(i, 500);
    // 500 MOhm: 2 pA per mV from 0 pA at -70 mV, and a transient of -3 pA per
    // mV of the jump at the onset, +3 pA per mV at the end.
    VCFixture::StepWindow(0, i, 0, (cmd + 70) * 2, 0);
    EventWindowData(0, i)[a] += (cmd + 70) * 3;
    EventWindowData(2, i)[a] += -10 * 3;
  }
}

TEST_F(VCLeak, SimpleMethodLeavesNoResidual) {
  Timing(3, 3, kDt, kDur);
  cfg.LsubAlg = 2;
  LinearCell(3);
  CalcVCLevels();
  CalcVCLeak();
  SubtractVCLeak(0);
  const int64_t a = VCIdx(markers.MarkerPre);
  const int64_t c = VCIdx(markers.MarkerPre + kDur + static_cast<double>(markers.MarkerPost));
  for (int i = 1; i <= 3; ++i) {
    for (int64_t k = a; k < c; ++k) ASSERT_EQ(EventWindowData(5, i)[k], 0.0f) << i << " " << k;
    for (int64_t k = 0; k < c; ++k) ASSERT_NEAR(EventWindowData(4, i)[k], 0, 1e-3) << i << " " << k;
  }
}

TEST_F(VCLeak, AverageMethodWithoutTemplateTakesTheSteadyLeakOnly) {
  Timing(3, 3, kDt, kDur);
  LinearCell(3);
  StepWindow(3, 2, -69.5f, -79.5f, -69.5f);  // the leak holds differ by 0.5 mV
  CalcVCLevels();
  ASSERT_EQ(vc.VCLeakAvgAllowed, 0);
  CalcVCLeak();
  for (int64_t k = 0; k < VCWindowSamples(); ++k) ASSERT_EQ(vc.LeakTemplate[k], 0.0f);
  SubtractVCLeak(0);
  // d = -VCIleak during the step: slot 5 keeps the leak pulse as it is.
  const int64_t mid = VCIdx(markers.MarkerPre + 0.5 * kDur);
  EXPECT_FLOAT_EQ(EventWindowData(5, 1)[mid], -20);
}

TEST_F(VCLeak, StepsWithoutLeakPulseKeepTheirCopies) {
  Timing(3, 1, kDt, kDur);
  LinearCell(1);
  StepWindow(0, 3, 1, 2, 3);
  StepWindow(4, 3, 1, 2, 3);
  StepWindow(1, 3, -70, -10, -70);
  CalcVCLevels();
  CalcVCLeak();
  SubtractVCLeak(0);
  CalcVCHoldLsub();
  EXPECT_FLOAT_EQ(EventWindowData(4, 3)[VCIdx(markers.MarkerPre + 0.5 * kDur)], 2);
  EXPECT_FLOAT_EQ(vc.VCIholdLsub[3], 1);
  EXPECT_NEAR(vc.VCIholdLsub[1], 0, 1e-4);
}

}  // namespace
}  // namespace ovn::vctest
