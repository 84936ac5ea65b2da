// Whole-chain tests on synthetic three-channel DDF recordings: a passive
// cell, a cell with Hodgkin-Huxley-style currents (reference values from
// tests/ref/vc_ref.py) and a recording with one disturbed leak pulse.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_peaks.h"
#include "analysis/vc/vc_store.h"
#include "ref/vc_ref.h"
#include "support/vc_synth.h"
#include "vc_fixture.h"

namespace ovn::vctest {
namespace {

using VCRecording = VCFixture;

vcsynth::Protocol BaseProtocol(uint32_t seed) {
  vcsynth::Protocol p;
  p.leakdV = -40;
  p.seed = seed;
  return p;
}

// Writes and opens the cell's recording under the protocol (printing the
// seed of its noise) and turns the leak subtraction on; false when the
// recording does not open.
bool OpenWithLeakSub(const std::string& name, const vcsynth::Protocol& p,
                     const vcsynth::Cell& cell) {
  std::printf("seed %u\n", p.seed);
  const bool loaded = VCFixture::Open(name, p, vcsynth::Make(p, cell)).loaded;
  cfg.LeakSub = 1;
  return loaded;
}

vcsynth::Cell IonicCell() {
  vcsynth::Cell cell;
  cell.ionic = true;
  return cell;
}

// ---- marker edges -------------------------------------------------------------

struct EdgeCase {
  const char* what;
  bool slew;
};
void PrintTo(const EdgeCase& c, std::ostream* os) {
  *os << c.what;
}

class MarkerEdges : public VCFixture, public ::testing::WithParamInterface<EdgeCase> {};

// A clean digital marker drops straight from 3 or 4 V to 0 V; with or
// without a sample of slew every event has its end.
TEST_P(MarkerEdges, EveryEventEnds) {
  vcsynth::Protocol p = BaseProtocol(3);
  p.slew = GetParam().slew;
  const OpenResult r =
      Open(std::string("edges_") + GetParam().what + ".ddf", p, vcsynth::Make(p, vcsynth::Cell{}));
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  ASSERT_EQ(markers.Level4Count, p.steps);
  ASSERT_EQ(markers.Level3Count, p.steps);
  for (int k = 1; k <= p.steps; ++k) {
    const int base = (k - 1) * p.periodSamples;
    EXPECT_EQ(markers.Level4Start[k], base + p.stepAt) << k;
    EXPECT_EQ(markers.Level4End[k], base + p.stepAt + p.pulseSamples) << k;
    EXPECT_EQ(markers.Level3Start[k], base + p.leakAt) << k;
    EXPECT_EQ(markers.Level3End[k], base + p.leakAt + p.pulseSamples) << k;
  }
  EXPECT_FLOAT_EQ(markers.MaxMarkerDuration, static_cast<float>(p.pulseSamples / p.rate));
}

INSTANTIATE_TEST_SUITE_P(Edges, MarkerEdges,
                         ::testing::Values(EdgeCase{"clean", false}, EdgeCase{"slew", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- passive cell -------------------------------------------------------------

struct PassiveCase {
  const char* what;
  bool nanoamps;
  bool slew;
  bool capNorm;
  uint32_t seed;
};
void PrintTo(const PassiveCase& c, std::ostream* os) {
  *os << c.what;
}

class PassiveCell : public VCFixture, public ::testing::WithParamInterface<PassiveCase> {};

TEST_P(PassiveCell, LeakSubtractedResidualWithinNoise) {
  const PassiveCase& c = GetParam();
  vcsynth::Protocol p = BaseProtocol(c.seed);
  p.nanoamps = c.nanoamps;
  p.slew = c.slew;
  const vcsynth::Cell cell;
  ASSERT_TRUE(OpenWithLeakSub(std::string("passive_") + c.what + ".ddf", p, cell));
  cfg.CapNorm = c.capNorm;
  RunVCAnalysisHeadless();

  const double sd = p.noisePA;
  for (int i = 1; i <= p.steps; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(vc.VCVcmd[i], p.stepV[i - 1], 1.0);
    EXPECT_NEAR(vc.VCVhold[i], p.hold, 1.0);
    EXPECT_NEAR(vc.VCLeakdV[i], p.leakdV, 1.0);
    EXPECT_LT(std::fabs(vc.VCImaxLsub[i]), 3 * sd);
    EXPECT_LT(std::fabs(vc.VCIendLsub[i]), 3 * sd);
    EXPECT_LT(std::fabs(vc.VCIholdLsub[i]), 3 * sd);
    // Without subtraction the step carries its capacitive transient.
    EXPECT_GT(std::fabs(vc.VCCapPeak[i]), 100.0);
  }
  EXPECT_NEAR(vc.VCLeakRMean, cell.R + cell.Rs, 0.05 * (cell.R + cell.Rs));
}

INSTANTIATE_TEST_SUITE_P(Units, PassiveCell,
                         ::testing::Values(PassiveCase{"pA", false, false, false, 11},
                                           PassiveCase{"nA_slew", true, true, false, 12},
                                           PassiveCase{"pA_capnorm", false, true, true, 13}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- Hodgkin-Huxley-style cell -------------------------------------------------

// 5 % of the reference; currents under 100 pA within 5 pA (the noise is 2 pA).
double Tolerance(double ref) {
  return std::max(0.05 * std::fabs(ref), 5.0);
}

TEST_F(VCRecording, TransientInwardAndDelayedOutwardMatchReference) {
  const vcsynth::Protocol p = BaseProtocol(21);
  const vcsynth::Cell cell = IonicCell();
  ASSERT_TRUE(OpenWithLeakSub("hh.ddf", p, cell));
  cfg.Inward = 1;
  const std::string diagnosis = RunVCAnalysisHeadless();
  for (int i = 1; i <= p.steps; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(vc.VCVcmd[i], vcref::kStepV[i - 1], 1.0);
    EXPECT_NEAR(vc.VCVhold[i], vcref::kHold, 1.0);
    EXPECT_NEAR(vc.VCLeakR[i], cell.R + cell.Rs, 0.05 * (cell.R + cell.Rs));
    EXPECT_NEAR(vc.VCImaxLsub[i], vcref::kInwardPeak[i - 1], Tolerance(vcref::kInwardPeak[i - 1]));
    EXPECT_NEAR(vc.VCIendLsub[i], vcref::kEndCurrent[i - 1], Tolerance(vcref::kEndCurrent[i - 1]));
  }
  EXPECT_NEAR(vc.VCLeakRMean, cell.R + cell.Rs, 0.05 * (cell.R + cell.Rs));
  // The largest inward amplitude sets the kinetics: the step at -5 mV.
  EXPECT_NEAR(vc.VCMaxAmp, vcref::kInwardPeak[4], Tolerance(vcref::kInwardPeak[4]));
  EXPECT_GT(vc.VCTtoPeakLsub[5], 0.0f);
  EXPECT_LT(vc.VCTtoPeakLsub[5], 2.0f);
  EXPECT_GT(vc.VCTHalfActLsub[5], 0.0f);
  EXPECT_LT(vc.VCTHalfActLsub[5], vc.VCTtoPeakLsub[5]);
  EXPECT_EQ(vc.VCTtoPeakLsub[1], 0.0f);  // 10 pA is under 15 % of the largest
  EXPECT_EQ(diagnosis,
            "\u25CB Number of voltage command steps: 10\r\n"
            "\u25CB Holding potential: -80.0 mV\r\n");

  // Outward: the delayed current's maximum.
  cfg.Inward = 0;
  RunVCAnalysisHeadless();
  for (int i = 1; i <= p.steps; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(vc.VCImaxLsub[i], vcref::kOutwardPeak[i - 1],
                Tolerance(vcref::kOutwardPeak[i - 1]));
  }
}

// A protocol of one step: one level, a constant holding potential, the
// leak pulse is its own template.
TEST_F(VCRecording, ProtocolOfOneStep) {
  vcsynth::Protocol p = BaseProtocol(41);
  p.steps = 1;
  p.stepV = {-5};
  const vcsynth::Cell cell = IonicCell();
  ASSERT_TRUE(OpenWithLeakSub("one_step.ddf", p, cell));
  cfg.CapNorm = 1;
  cfg.Inward = 1;
  const std::string diagnosis = RunVCAnalysisHeadless();
  EXPECT_EQ(vc.VCSameStepLevel, 1);
  EXPECT_EQ(vc.VCHoldVaries, 0);
  EXPECT_EQ(vc.VCLeakAvgAllowed, 1);
  EXPECT_EQ(vc.VCLeakStepSel[1], 1);
  EXPECT_FLOAT_EQ(vc.VCLeakRMean, vc.VCLeakR[1]);
  EXPECT_NEAR(vc.VCImaxLsub[1], vcref::kInwardPeak[4], Tolerance(vcref::kInwardPeak[4]));
  EXPECT_NEAR(vc.VCIendLsub[1], vcref::kEndCurrent[4], Tolerance(vcref::kEndCurrent[4]));
  EXPECT_EQ(diagnosis,
            "\u25A0 Number of voltage command steps: 1\r\n"
            "\u25CB Holding potential: -80.0 mV\r\n");
}

// ---- one disturbed leak pulse ----------------------------------------------------

TEST_F(VCRecording, DisturbedLeakPulseIsDropped) {
  vcsynth::Protocol p = BaseProtocol(31);
  p.steps = 12;
  p.stepV.clear();
  for (int k = 0; k < p.steps; ++k) p.stepV.push_back(-60 + 10 * k);
  p.disturbedLeak = 5;
  p.disturbancePA = 20;
  const vcsynth::Cell cell;
  ASSERT_TRUE(OpenWithLeakSub("disturbed.ddf", p, cell));
  RunVCAnalysisHeadless();
  EXPECT_GT(std::fabs(vc.VCLeakR[5] - (cell.R + cell.Rs)), 0.15 * (cell.R + cell.Rs));
  EXPECT_EQ(vc.VCLeakStepSel[5], 0);
  int selected = 0;
  for (int i = 1; i <= p.steps; ++i) selected += vc.VCLeakStepSel[i];
  EXPECT_GE(selected, p.steps - 2);
  EXPECT_NEAR(vc.VCLeakRMean, cell.R + cell.Rs, 0.05 * (cell.R + cell.Rs));
}

// ---- kinetics against the noise ------------------------------------------------

struct NoiseCase {
  const char* what;
  double noisePA;
  bool inward;
  bool capNorm;
  uint32_t seed;
  bool leakSub = true;
};
void PrintTo(const NoiseCase& c, std::ostream* os) {
  *os << c.what;
}

class PassiveNoise : public VCFixture, public ::testing::WithParamInterface<NoiseCase> {};

// A passive cell leaves, after leak subtraction, noise alone: its extreme
// stands out of no step's own noise before the onset, so no step gets a time
// to peak or a half-activation time, though every peak is measured. Without
// leak subtraction the leak current itself is the step's amplitude: a step
// whose amplitude is at least 15 % of the largest in size gets its time to
// peak, (peak time - onset) in ms; any other gets 0 for both.
TEST_P(PassiveNoise, NoiseGetsNoKinetics) {
  const NoiseCase& c = GetParam();
  vcsynth::Protocol p = BaseProtocol(c.seed);
  p.noisePA = c.noisePA;
  ASSERT_TRUE(OpenWithLeakSub(std::string("noise_") + c.what + ".ddf", p, vcsynth::Cell{}));
  cfg.LeakSub = c.leakSub;
  cfg.Inward = c.inward;
  cfg.CapNorm = c.capNorm;
  RunVCAnalysisHeadless();
  const double M = vc.VCMaxAmp;
  ASSERT_NE(M, 0.0);
  const float* peak = c.leakSub ? vc.VCImaxLsub : vc.VCImax;
  const float* peakT = c.leakSub ? vc.VCImaxTLsub : vc.VCImaxT;
  const float* amp = c.leakSub ? vc.VCIampmaxLsub : vc.VCIampmax;
  const float* toPeak = c.leakSub ? vc.VCTtoPeakLsub : vc.VCTtoPeak;
  const float* half = c.leakSub ? vc.VCTHalfActLsub : vc.VCTHalfAct;
  int measured = 0;
  for (int i = 1; i <= p.steps; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(peak[i], 0.0f);
    const bool small = c.leakSub || (c.inward ? amp[i] > 0.15 * M : amp[i] < 0.15 * M);
    if (small) {
      EXPECT_EQ(toPeak[i], 0.0f);
      EXPECT_EQ(half[i], 0.0f);
      continue;
    }
    ++measured;
    EXPECT_FLOAT_EQ(toPeak[i], static_cast<float>((static_cast<double>(peakT[i]) -
                                                   static_cast<double>(markers.MarkerPre)) *
                                                  1000));
  }
  if (!c.leakSub) {
    EXPECT_GE(measured, 1);  // the largest step at least
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, PassiveNoise,
                         ::testing::Values(NoiseCase{"inward_2pA", 2, true, false, 51},
                                           NoiseCase{"outward_2pA", 2, false, false, 52},
                                           NoiseCase{"inward_25pA", 25, true, false, 53},
                                           NoiseCase{"outward_25pA", 25, false, false, 54},
                                           NoiseCase{"inward_capnorm", 5, true, true, 55},
                                           NoiseCase{"raw_outward", 2, false, false, 56, false},
                                           NoiseCase{"raw_capnorm", 2, false, true, 58, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// The transient inward current of the Hodgkin-Huxley-style cell: time to
// peak and half-activation time of every step whose amplitude counts (at
// least 15 % of the largest) within 0.05 ms of those of the generated ionic
// current without noise, measured from the step onset.
TEST_F(VCRecording, TransientCurrentKineticsMatchTheGeneratedCurrent) {
  // Sampled at 100 kHz, so that the search, which starts at 1 % of the
  // step, begins well before the peak and a sample is a few % of the times.
  vcsynth::Protocol p = BaseProtocol(61);
  p.rate = 100000;
  p.pulseSamples = 2000;
  p.periodSamples = 20000;
  p.leakAt = 2000;
  p.stepAt = 11000;
  p.tailSamples = 5000;
  const vcsynth::Cell cell = IonicCell();
  const vcsynth::Recording r = vcsynth::Make(p, cell);
  ASSERT_TRUE(OpenWithLeakSub("kinetics.ddf", p, cell));
  cfg.Inward = 1;
  RunVCAnalysisHeadless();
  struct Truth {
    double amp = 0, peakMs = 0, halfMs = 0;
  };
  std::vector<Truth> truth(p.steps + 1);
  double largest = 0;
  const double msPerSample = 1000 / p.rate;
  for (int i = 1; i <= p.steps; ++i) {
    const int64_t onset = static_cast<int64_t>(i - 1) * p.periodSamples + p.stepAt;
    const double base = r.ionic[onset - 1];
    const int from = p.pulseSamples / 100, to = p.pulseSamples * 99 / 100;
    Truth& t = truth[i];
    for (int j = from; j <= to; ++j)
      if (r.ionic[onset + j] - base < t.amp) {
        t.amp = r.ionic[onset + j] - base;
        t.peakMs = j * msPerSample;
      }
    for (int j = from; j <= to; ++j)
      if (r.ionic[onset + j] - base < 0.5 * t.amp) {
        t.halfMs = j * msPerSample;
        break;
      }
    largest = std::min(largest, t.amp);
  }
  int counted = 0;
  for (int i = 1; i <= p.steps; ++i) {
    SCOPED_TRACE(i);
    if (truth[i].amp > 0.15 * largest) continue;
    ++counted;
    std::printf("step %d: %.1f pA, time to peak %.3f ms (%.3f), half-activation %.3f ms (%.3f)\n",
                i, truth[i].amp, vc.VCTtoPeakLsub[i], truth[i].peakMs, vc.VCTHalfActLsub[i],
                truth[i].halfMs);
    EXPECT_NEAR(vc.VCTtoPeakLsub[i], truth[i].peakMs, 0.05);
    EXPECT_NEAR(vc.VCTHalfActLsub[i], truth[i].halfMs, 0.05);
  }
  EXPECT_GE(counted, 6);

  std::vector<float> measuredHalf(p.steps + 1);
  for (int i = 1; i <= p.steps; ++i) measuredHalf[i] = vc.VCTHalfActLsub[i];

  // Every peak corrected one sample later, at the level measured there, as
  // the zoom panel's peak drag writes it (flag, time, level, amplitude, then
  // the step's two kinetic values), and listed ...
  const double dt = rec.SampleInterval;
  for (int i = 1; i <= p.steps; ++i) {
    vc.VCCorrImmaxLsub[i] = 1;
    vc.VCImaxTLsub[i] = static_cast<float>(static_cast<double>(vc.VCImaxTLsub[i]) + dt);
    vc.VCImaxLsub[i] += 0.25f;
    vc.VCIampmaxLsub[i] = vc.VCImaxLsub[i] - vc.VCIholdLsub[i];
    CalcVCTimeToPeak(i);
    CalcVCHalfActTime(i);
  }
  std::vector<float> draggedPeak(p.steps + 1), draggedHalf(p.steps + 1);
  for (int i = 1; i <= p.steps; ++i) {
    draggedPeak[i] = vc.VCTtoPeakLsub[i];
    draggedHalf[i] = vc.VCTHalfActLsub[i];
  }
  // ... then reopened with the corrections and listed: the same numbers.
  // The largest amplitude is still that of the measured peaks, so the steps
  // that count and their half-activation times are those of the correction.
  RunVCAnalysisHeadless();
  for (int i = 1; i <= p.steps; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(vc.VCTtoPeakLsub[i], draggedPeak[i]);
    EXPECT_FLOAT_EQ(vc.VCTHalfActLsub[i], draggedHalf[i]);
    if (truth[i].amp <= 0.15 * largest) {
      EXPECT_NE(vc.VCTtoPeakLsub[i], 0.0f);
      EXPECT_FLOAT_EQ(vc.VCTHalfActLsub[i], measuredHalf[i]);
    } else {
      EXPECT_EQ(vc.VCTtoPeakLsub[i], 0.0f);
      EXPECT_EQ(vc.VCTHalfActLsub[i], 0.0f);
    }
  }
}

// Every point the zoom panel marks lies inside the y range of its step and
// of all steps, the inward peak within 2 ms of the onset too.
TEST_F(VCRecording, StepRangesHoldEveryMarkedPoint) {
  const vcsynth::Protocol p = BaseProtocol(62);
  ASSERT_TRUE(OpenWithLeakSub("ranges.ddf", p, IonicCell()));
  for (const bool lsub : {true, false}) {
    SCOPED_TRACE(lsub);
    cfg.LeakSub = lsub;
    cfg.Inward = 1;
    RunVCAnalysisHeadless();
    const int slot = lsub ? 4 : 0;
    const float* marked[] = {lsub ? vc.VCImaxLsub : vc.VCImax, lsub ? vc.VCIendLsub : vc.VCIend,
                             lsub ? vc.VCIholdLsub : vc.VCIhold};
    for (int i = 1; i <= p.steps; ++i) {
      SCOPED_TRACE(i);
      for (const float* y : marked) {
        EXPECT_GE(y[i], vc.VCSweepYRanges[slot][i][0]);
        EXPECT_LE(y[i], vc.VCSweepYRanges[slot][i][1]);
        EXPECT_GE(y[i], vc.VCYRangeAll[slot][0]);
        EXPECT_LE(y[i], vc.VCYRangeAll[slot][1]);
      }
    }
    if (!lsub) {
      for (int i = 1; i <= p.steps; ++i) {
        EXPECT_GE(vc.VCIleak[i], vc.VCSweepYRanges[2][i][0]);
        EXPECT_LE(vc.VCIleak[i], vc.VCSweepYRanges[2][i][1]);
      }
    }
  }
}

// A recording at 100 kHz with test steps of 0.3 s: each step's window of
// 0.42 s (42,000 samples) is cut to the 32,768 stored. The second sweep's
// current sits 20 nA higher; the first step's y range holds only its own
// stored samples, none of the second step's window that follows them.
TEST_F(VCRecording, CutStepWindowsKeepTheirOwnRanges) {
  vcsynth::Protocol p = BaseProtocol(5);
  p.rate = 100'000;
  p.steps = 2;
  p.stepV = {-40, -20};
  p.pulseSamples = 30'000;
  p.leakAt = 3'000;
  p.stepAt = 40'000;
  p.periodSamples = 90'000;
  p.tailSamples = 20'000;
  vcsynth::Recording r = vcsynth::Make(p, vcsynth::Cell{});
  for (int i = p.periodSamples; i < 2 * p.periodSamples; ++i) r.im[i] += 20'000;
  const OpenResult o = Open("cut_windows.ddf", p, r);
  ASSERT_TRUE(o.loaded) << o.message << " / " << o.detail;
  ASSERT_EQ(markers.Level4Count, 2);
  ASSERT_EQ(VCWindowSamples(), kEventWindowSamples);
  cfg.LeakSub = 0;
  cfg.CapNorm = 0;
  RunVCAnalysisHeadless();
  EXPECT_LT(vc.VCSweepYRanges[0][1][1], 1'000);
  EXPECT_GT(vc.VCSweepYRanges[0][1][0], -1'000);
  EXPECT_GT(vc.VCSweepYRanges[0][2][0], 18'000);
}

}  // namespace
}  // namespace ovn::vctest
