// Peaks, kinetics, y ranges, visible steps, statistics and diagnosis.
#include "analysis/vc/vc_peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/vc/vc_diagnosis.h"
#include "analysis/vc/vc_store.h"
#include "support/full_panel.h"
#include "vc_fixture.h"

namespace ovn::vctest {
namespace {

using VCPeaks = VCFixture;

constexpr double kDt = 1e-4;
constexpr double kDur = 0.1;  // 1,000 samples, smoothing over 11

int64_t Onset() {
  return VCIdx(markers.MarkerPre);
}

// ---- peaks -----------------------------------------------------------------------

TEST_F(VCPeaks, LaterOfTwoEqualInwardMinimaIsThePeak) {
  Timing(1, 0, kDt, kDur);
  cfg.Inward = 1;
  StepWindow(0, 1, 0, -10, 0);
  float* x = EventWindowData(0, 1);
  const int64_t first = Onset() + 200, second = Onset() + 600;
  for (int64_t k = 0; k < 30; ++k) x[first + k] = x[second + k] = -100;
  CalcVCPeaks();
  EXPECT_FLOAT_EQ(vc.VCImax[1], -100);
  EXPECT_FLOAT_EQ(vc.VCIampmax[1], -100);
  EXPECT_EQ(vc.VCImaxT[1], static_cast<float>((second + 24) * kDt));
  EXPECT_FLOAT_EQ(vc.VCMaxAmp, -100);
  EXPECT_FLOAT_EQ(vc.VCIend[1], -10);
  const double pre = markers.MarkerPre;
  EXPECT_NEAR(vc.VCTtoPeak[1], ((second + 24) * kDt - pre) * 1000, 1e-4);
  // Half of -100 is crossed after the sample before the first dip.
  EXPECT_NEAR(vc.VCTHalfAct[1], ((first - 1) * kDt - pre) * 1000, 1e-4);
}

TEST_F(VCPeaks, RisingOutwardCurrentStopsAFifthBelowItsMaximum) {
  Timing(1, 0, kDt, kDur);
  StepWindow(0, 1, 0, 0, 0);
  float* x = EventWindowData(0, 1);
  const int64_t a = Onset();
  for (int64_t k = 0; k < 1000; ++k) x[a + k] = static_cast<float>(0.1 * k);  // 0 .. 100 pA
  for (int64_t k = 150; k < 250; ++k) x[a + k] = 150;  // earlier and higher: never reached
  CalcVCPeaks();
  EXPECT_NEAR(vc.VCImax[1], 99, 0.1);
  EXPECT_GT(vc.VCImaxT[1], static_cast<float>((a + 980) * kDt));
  EXPECT_NEAR(vc.VCMaxAmp, 99, 0.1);
}

TEST_F(VCPeaks, KineticsNeedFifteenPercentOfTheLargestAmplitude) {
  Timing(3, 0, kDt, kDur);
  const float plateau[] = {100, 15, 14.99f};
  for (int i = 1; i <= 3; ++i) StepWindow(0, i, 0, plateau[i - 1], 0);
  CalcVCPeaks();
  ASSERT_EQ(vc.VCMaxAmp, 100);
  EXPECT_GT(vc.VCTtoPeak[1], 0);
  EXPECT_GT(vc.VCTtoPeak[2], 0);  // exactly 0.15 x VCMaxAmp counts
  EXPECT_EQ(vc.VCTtoPeak[3], 0);
}

// An inward recording whose only measured step carries an outward current:
// no amplitude on the inward side, so the largest is 0. That step is too
// small for kinetics; a step without windows has no peak, even one the user
// corrected, and keeps the cleared time to peak (not the onset's negative
// time).
TEST_F(VCPeaks, WithoutAnInwardAmplitudeNoStepGetsATimeToPeak) {
  Timing(2, 0, kDt, kDur);
  cfg.Inward = 1;
  StepWindow(0, 1, 0, 20, 0);
  StepWindow(0, 2, 0, -50, 0);
  markers.VCStepValid[2] = 0;
  vc.VCCorrImmax[2] = 1;
  CalcVCPeaks();
  ASSERT_EQ(vc.VCMaxAmp, 0);
  EXPECT_FLOAT_EQ(vc.VCIampmax[1], 20);
  EXPECT_EQ(vc.VCTtoPeak[1], 0);
  EXPECT_EQ(vc.VCImax[2], 0);
  EXPECT_EQ(vc.VCTtoPeak[2], 0);
  EXPECT_EQ(vc.VCTHalfAct[2], 0);
}

// ---- both result sets -------------------------------------------------------------

// The plain set measures window slot 0, the leak-subtracted set slot 4; each
// has its own holding current, correction flags and results.
class VCPeakSets : public VCFixture, public ::testing::WithParamInterface<bool> {
 protected:
  static bool LeakSub() { return GetParam(); }
  static int Slot() { return LeakSub() ? 4 : 0; }
  static float* Imax() { return LeakSub() ? vc.VCImaxLsub : vc.VCImax; }
  static float* ImaxT() { return LeakSub() ? vc.VCImaxTLsub : vc.VCImaxT; }
  static float* Iampmax() { return LeakSub() ? vc.VCIampmaxLsub : vc.VCIampmax; }
  static float* Iend() { return LeakSub() ? vc.VCIendLsub : vc.VCIend; }
  static float* Ihold() { return LeakSub() ? vc.VCIholdLsub : vc.VCIhold; }
  static uint8_t* CorrImmax() { return LeakSub() ? vc.VCCorrImmaxLsub : vc.VCCorrImmax; }
  // The other set's peak.
  static float* OtherImax() { return LeakSub() ? vc.VCImax : vc.VCImaxLsub; }
};

TEST_P(VCPeakSets, CorrectedPeakKeepsItsValueAndFollowsTheHolding) {
  Timing(1, 0, kDt, kDur);
  cfg.LeakSub = LeakSub();
  StepWindow(Slot(), 1, 0, 50, 0);
  CorrImmax()[1] = 1;
  Imax()[1] = 80;
  ImaxT()[1] = 0.05f;
  Ihold()[1] = 10;
  CalcVCPeaks();
  const float want[] = {80, 0.05f, 70, 50};
  const float got[] = {Imax()[1], ImaxT()[1], Iampmax()[1], Iend()[1]};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], want[k]) << k;
}

TEST_P(VCPeakSets, EachSetMeasuresItsOwnSlot) {
  Timing(1, 0, kDt, kDur);
  cfg.LeakSub = LeakSub();
  StepWindow(4 - Slot(), 1, 0, 50, 0);
  StepWindow(Slot(), 1, 2, 30, 2);
  Ihold()[1] = 2;
  CalcVCPeaks();
  EXPECT_EQ(Imax()[1], 30);
  EXPECT_EQ(Iampmax()[1], 28);
  EXPECT_EQ(Iend()[1], 30);
  EXPECT_EQ(OtherImax()[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Sets, VCPeakSets, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "LeakSubtracted" : "Plain");
                         });

// ---- ranges -------------------------------------------------------------------------

struct JumpCase {
  double dt;
  int64_t jump;
};

TEST_F(VCPeaks, SweepRangeSkipsTwoMillisecondsAfterTheOnset) {
  for (const JumpCase c : {JumpCase{1e-4, 20}, JumpCase{5e-5, 40}}) {
    SCOPED_TRACE(c.jump);
    Timing(1, 0, c.dt, kDur);
    const int64_t o = VCIdx(markers.MarkerPre) - 1;
    ASSERT_EQ(VCIdx(0.002), c.jump);
    for (const auto& [at, seen] :
         {std::pair{o + c.jump - 1, false}, std::pair{o + c.jump + 2, true}}) {
      StepWindow(0, 1, -10, 30, -10);
      EventWindowData(0, 1)[at] = 1000;
      CalcVCSweepRanges(0, 0);
      const float upper = vc.VCSweepYRanges[0][1][1];
      if (seen) {
        EXPECT_GT(upper, 1000);
      } else {
        EXPECT_FLOAT_EQ(upper, 30 + 0.02f * (30 + 10.8f));
        EXPECT_FLOAT_EQ(vc.VCSweepYRanges[0][1][0], -10.8f);
      }
      EXPECT_EQ(vc.VCYRangeAll[0][0], vc.VCSweepYRanges[0][1][0]);
    }
  }
}

// sweep_ranges_read_past_end: the last window of slot 7 ends the store; the
// scan read one sample beyond it (the sanitizer build sees it).
TEST_F(VCPeaks, SweepRangeOfTheLastWindowStaysInside) {
  Timing(320, 0, 1e-5, 0.3, false);  // windows cut to 32,768 of 42,001 samples
  float* x = EventWindowData(7, 320);
  std::fill_n(x, kEventWindowSamples, 5.0f);
  x[kEventWindowSamples - 1] = 7;
  CalcVCSweepRanges(7, 320);
  EXPECT_GT(vc.VCSweepYRanges[7][320][1], 7);
  markers.MarkerDuration[320] = 0;
  markers.MarkerPre = markers.MarkerPost = 0;
  CalcVCSweepRanges(7, 320);  // a window without samples
  EXPECT_EQ(vc.VCSweepYRanges[7][320][0], 0);
  EXPECT_EQ(vc.VCSweepYRanges[7][320][1], 1);
}

// A recording at 100 kHz with steps of 0.3 s: each window holds 42,001
// samples, cut to the 32,768 stored. The step's range is that of its stored
// samples; the samples past them are the next step's window, here a sweep
// whose current sits 500 pA away.
TEST_F(VCPeaks, SweepRangeOfACutWindowTakesNothingOfTheNextStep) {
  Timing(2, 0, 1e-5, 0.3);
  ASSERT_EQ(VCWindowSamples(), kEventWindowSamples);
  ASSERT_GT(VCIdx(static_cast<double>(markers.MarkerWindow)), kEventWindowSamples + 5'000);
  StepWindow(0, 1, -10, 30, -10);
  StepWindow(0, 2, 500, 520, 500);
  CalcVCSweepRanges(0, 0);
  EXPECT_FLOAT_EQ(vc.VCSweepYRanges[0][1][0], -10.8f);
  EXPECT_FLOAT_EQ(vc.VCSweepYRanges[0][1][1], 30 + 0.02f * (30 + 10.8f));
}

TEST_F(VCPeaks, TraceRangeSkipsIgnoredSections) {
  std::vector<float> im(1000, 0.0f);
  im[500] = 100;
  im[10] = -50;
  rec.ImTrace = im.data();
  ovn::testing::FullPanelWithSection(1000, {400, 600});
  CalcVCYRange();
  EXPECT_FLOAT_EQ(view.FullYMin, -51);
  EXPECT_FLOAT_EQ(view.FullYMax, 1.02f);
  EXPECT_EQ(view.ZoomYMin, view.FullYMin);
  view.IgnoredCount = 0;
  CalcVCYRange();
  EXPECT_FLOAT_EQ(view.FullYMax, 100 + 0.02f * 153);
  rec.ImTrace = nullptr;
}

TEST_F(VCPeaks, VisibleSteps) {
  Timing(3, 0, kDt, kDur);
  const int32_t start[] = {100, 300, 500}, end[] = {200, 400, 600};
  for (int i = 1; i <= 3; ++i) {
    markers.Level4Start[i] = start[i - 1];
    markers.Level4End[i] = end[i - 1];
  }
  struct Case {
    int32_t a, b, first, last;
  };
  for (const Case c : {Case{0, 1000, 1, 3}, Case{150, 550, 2, 2}, Case{100, 601, 1, 3},
                       Case{301, 1000, 3, 3}, Case{700, 1000, 3, 3}}) {
    FindVisibleVCSweeps(c.a, c.b);
    EXPECT_EQ(view.FirstVisibleItem, c.first) << c.a << ".." << c.b;
    EXPECT_EQ(view.LastVisibleItem, c.last) << c.a << ".." << c.b;
  }
  markers.Level4Count = 0;
  FindVisibleVCSweeps(0, 1000);
  EXPECT_EQ(view.FirstVisibleItem, 0);
  EXPECT_EQ(view.LastVisibleItem, 0);
}

// ---- diagnosis ---------------------------------------------------------------------------

struct DiagnosisCase {
  const char* what;
  int steps, leaks;
  float holdFirst, holdLast;
  bool varies;
  std::vector<float> leakR;  // pulses 1..
  const char* text;
};

TEST_F(VCPeaks, DiagnosisLines) {
  const std::vector<float> flat(12, 500);
  const std::vector<float> drift = {500, 500, 500, 700, 700};
  const DiagnosisCase cases[] = {
      {"9 steps", 9, 9, -70, -70, false, flat,
       "\u25A0 Number of voltage command steps: 9\r\n\u25CB Holding potential: -70.0 mV\r\n"},
      {"10 steps", 10, 10, -70, -70, false, flat,
       "\u25CB Number of voltage command steps: 10\r\n\u25CB Holding potential: -70.0 mV\r\n"},
      {"holding varies", 10, 10, -70, -130, true, flat,
       "\u25CB Number of voltage command steps: 10\r\n"
       "\u25A0 Holding potential: from -70.0 to -130.0 mV\r\n"},
      {"holding varies inside the range", 10, 10, -60.25f, -80, true, flat,
       "\u25CB Number of voltage command steps: 10\r\n"
       "\u25CB Holding potential: from -60.3 to -80.0 mV\r\n"},
      {"positive holding", 12, 12, 5, 5, false, flat,
       "\u25CB Number of voltage command steps: 12\r\n\u25A0 Holding potential: 5.0 mV\r\n"},
      {"no leak pulses",
       10,
       0,
       -70,
       -70,
       false,
       {},
       "\u25CB Number of voltage command steps: 10\r\n\u25A0 No leakage steps found.\r\n"
       "\u25CB Holding potential: -70.0 mV\r\n"},
      {"drift over five pulses", 5, 5, -70, -70, false, drift,
       "\u25A0 Number of voltage command steps: 5\r\n\u25CB Holding potential: -70.0 mV\r\n"
       "\u25A0 Leakage resistance appears drifting.\r\n"},
      {"four pulses never drift",
       4,
       4,
       -70,
       -70,
       false,
       {500, 100, 100, 900},
       "\u25A0 Number of voltage command steps: 4\r\n\u25CB Holding potential: -70.0 mV\r\n"},
      // Six leak pulses for four steps: only four are paired, so no drift test.
      {"surplus pulses",
       4,
       6,
       -70,
       -70,
       false,
       {500, 100, 100, 900},
       "\u25A0 Number of voltage command steps: 4\r\n\u25CB Holding potential: -70.0 mV\r\n"},
  };
  for (const DiagnosisCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetVCStore();
    markers.Level4Count = c.steps;
    markers.Level3Count = c.leaks;
    vc.VCVhold[1] = c.holdFirst;
    vc.VCVhold[c.steps] = c.holdLast;
    vc.VCHoldVaries = c.varies;
    for (size_t k = 0; k < c.leakR.size() && static_cast<int>(k) < std::min(c.steps, c.leaks); ++k)
      vc.VCLeakR[k + 1] = c.leakR[k];
    std::string text = "previous text";
    MakeVCDiagnosis(text);
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace ovn::vctest
