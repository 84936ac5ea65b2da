// Membrane time constants and capacitance over a table of simulated
// passive cells (tests/support/iv_synth.h, RCCell): time constants of 5 to
// 80 ms, sampling at 10, 20 and 50 kHz, steps of 0.2 to 1 s, seeded Gaussian
// noise of 0.05 to 0.35 mV and a slow sag conductance. Each cell answers
// hyperpolarising steps and, since nothing spikes, a few depolarising ones,
// the two largest of which are not fitted (nothing spikes, so they are the
// two sweeps below IVFirstSpikingSweep = EpisodeCount + 1);
// the whole chain runs as after opening the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "support/iv_fixture.h"
#include "support/iv_hh.h"

namespace ovn {
namespace {

struct Cell {
  double tauMs;
  double rateKHz;
  double stepS;
  double noiseMV;
  double sag;       // fraction of the deflection the sag takes back
  double tauSagMs;  // its time constant
  double rMOhm;
  double lowest;  // pA, the most negative step
  double inc;     // pA, the step increment, up to +80 pA
  bool relaxationChecked;
};

// Noise, sag, resistance and steps chosen so that a person could fit every
// hyperpolarising step by eye: the smallest deflection is at least ten
// noise S.D.s, and the sag is at least eight times slower than the
// membrane. The sag of these cells acts at once rather than through the
// membrane, so it bends the relaxation right after the step: the relaxation
// is checked on the cells without sag only. The 5 ms cell with sag has its
// extreme about 20 ms after the onset, so some of its onset windows are
// shorter than 12 ms: those sweeps are not fitted.
// The noise stays below 0.4 mV: with sigma 3 mV on 340 points, noise of
// 0.4 mV alone gives chi-square 6 against the limit 10.
const Cell kCells[] = {
    {5, 10, 0.5, 0.05, 0, 100, 200, -100, 20, true},
    {5, 50, 0.2, 0.3, 0.12, 40, 400, -100, 20, false},
    {20, 10, 0.5, 0.3, 0, 100, 300, -100, 20, true},
    {20, 20, 1.0, 0.35, 0, 100, 600, -200, 40, true},
    {40, 10, 1.0, 0.3, 0.15, 400, 150, -100, 20, false},
    {80, 10, 1.0, 0.2, 0, 100, 400, -100, 20, true},
    {80, 20, 0.5, 0.35, 0.1, 800, 800, -200, 40, false},
    {10, 50, 0.2, 0.1, 0.15, 120, 100, -200, 40, false},
    {15, 20, 0.5, 0.3, 0.2, 150, 250, -100, 20, false},
};

ivtest::RCCell MakeCell(const Cell& k, uint32_t seed) {
  ivtest::RCCell c;
  c.dt = 1e-3 / k.rateKHz;
  c.pre = 0.1;
  c.step = k.stepS;
  c.post = 0.4;
  c.tau = k.tauMs * 1e-3;
  c.rMOhm = k.rMOhm;
  c.sag = k.sag;
  c.tauSag = k.tauSagMs * 1e-3;
  c.noiseSD = k.noiseMV;
  c.ripple = 0;
  c.seed = seed;
  c.steps = ivtest::StepRange(k.lowest, 80, k.inc);
  return c;
}

// The onset window of sweep s, 4 ms after the onset up to 0.6 of the way to
// the extreme, at most 0.25 of the longest step or 0.1 s after the onset:
// shorter than 12 ms, the sweep is not fitted.
bool ShortOnsetWindow(int s) {
  const double e = std::min(0.25 * rec.MaxStepDuration, 0.1);
  const double window = std::min(0.6 * (iv.IVVmMaxT[s] - rec.PreMargin), e) - 0.004;
  return window < 0.012;
}

TEST(IVTauCells, EverySilentHyperpolarisingStepGetsTauAndCapacitance) {
  uint32_t seed = 11;
  for (const Cell& k : kCells) {
    const ivtest::RCCell c = MakeCell(k, seed++);
    SCOPED_TRACE(testing::Message() << "tau " << k.tauMs << " ms, " << k.rateKHz << " kHz, step "
                                    << k.stepS << " s, noise " << k.noiseMV << " mV, sag " << k.sag
                                    << " / " << k.tauSagMs << " ms, seed " << c.seed);
    ivtest::ResetIVTestState();
    ivtest::BuildRCRecording(c);
    PrepareIVAfterOpen();
    RunIVChain(0);
    ASSERT_EQ(iv.IVFirstSpikingSweep, rec.EpisodeCount + 1);  // nothing spikes
    const double capPF = k.tauMs / k.rMOhm * 1000;
    int negative = 0, shortWindows = 0;
    for (int s = 1; s <= rec.EpisodeCount; ++s) {
      if (!(iv.IVIstep[s] < -cfg.IVResistLimit)) continue;
      SCOPED_TRACE(testing::Message() << "sweep " << s << ", " << iv.IVIstep[s] << " pA");
      ++negative;
      if (ShortOnsetWindow(s)) {
        ++shortWindows;
        EXPECT_EQ(ivtau.IVTauFitWindow[s][1], 0);
        EXPECT_EQ(iv.IVTauOn[s], 0);
        EXPECT_EQ(iv.IVCapac[s], 0);
        continue;
      }
      EXPECT_NEAR(iv.IVTauOn[s], k.tauMs, 0.1 * k.tauMs);
      EXPECT_NEAR(iv.IVCapac[s], capPF, 0.15 * capPF);
      if (k.relaxationChecked) {
        EXPECT_NEAR(iv.IVTauOff[s], k.tauMs, 0.1 * k.tauMs);
      }
    }
    EXPECT_GE(negative, 4);
    if (k.tauMs == 5 && k.sag > 0) {
      EXPECT_GE(shortWindows, 1);
    }
    std::printf("tau %g ms, %g kHz, noise %g mV, sag %g: sweep 1 tau %.2f ms, %.1f pF (%.1f pF)\n",
                k.tauMs, k.rateKHz, k.noiseMV, k.sag, iv.IVTauOn[1], iv.IVCapac[1], capPF);
  }
}

// Without a spiking sweep IVFirstSpikingSweep is one past the last sweep,
// so the last two sweeps are not fitted, however passive they are.
TEST(IVTauCells, RecordingWithoutSpikesLeavesItsLastTwoSweepsUnfitted) {
  ivtest::RCCell c = MakeCell(kCells[2], 3);
  c.steps = {-100, -80, -60, -40, -20};
  ivtest::ResetIVTestState();
  ivtest::BuildRCRecording(c);
  PrepareIVAfterOpen();
  RunIVChain(0);
  ASSERT_EQ(iv.IVFirstSpikingSweep, 6);
  for (int s = 1; s <= 5; ++s) {
    SCOPED_TRACE(s);
    if (s >= 4) {
      EXPECT_EQ(iv.IVTauOn[s], 0);
      EXPECT_EQ(iv.IVTauOff[s], 0);
      EXPECT_EQ(iv.IVCapac[s], 0);
      EXPECT_EQ(ivtau.IVTauFitWindow[s][1], 0);
      continue;
    }
    EXPECT_NEAR(iv.IVTauOn[s], 20, 2);
    EXPECT_NEAR(iv.IVTauOff[s], 20, 2);
  }
}

// Noise alone, with no charging in the window, gives no time constant even
// though its residual is as small as the noise.
TEST(IVTauCells, FlatNoiseGetsNoTimeConstant) {
  ivtest::RCCell c = MakeCell(kCells[2], 5);
  c.tau = 2e-4;  // the membrane has charged long before the window opens
  c.rMOhm = 1;   // and barely moves: 0.1 mV against 0.5 mV of noise
  c.steps = {-100, -80, -60, -40};
  ivtest::ResetIVTestState();
  ivtest::BuildRCRecording(c);
  PrepareIVAfterOpen();
  RunIVChain(0);
  for (int s = 1; s <= 4; ++s) {
    EXPECT_EQ(iv.IVTauOn[s], 0) << s;
    EXPECT_EQ(iv.IVTauOff[s], 0) << s;
    EXPECT_EQ(iv.IVCapac[s], 0) << s;
  }
}

// Two-signal recordings of eight steps of -100..+40 pA, 0.5 s each, with
// seeded Gaussian noise, at 5 to 50 kHz, with and without a baseline that
// drifts by 0.3 mV/s along the recording.
struct NoisyRecording {
  double noiseMV;
  double rateKHz;
  double driftMVs;
  uint32_t seed;
};

const NoisyRecording kNoisyRecordings[] = {
    {0.05, 20, 0, 1},  {0.05, 50, 0.3, 2}, {0.1, 20, 0.3, 3},  {0.1, 50, 0, 4},
    {0.2, 20, 0, 5},   {0.2, 50, 0.3, 6},  {0.3, 20, 0.3, 7},  {0.3, 50, 0, 8},
    {0.4, 20, 0, 9},   {0.4, 50, 0.3, 10}, {0.4, 20, 0.3, 11}, {0.05, 20, 0.3, 12},
    {0.05, 10, 0, 13}, {0.2, 10, 0.3, 14}, {0.3, 10, 0, 15},   {0.1, 5, 0, 16},
};

ivtest::RCCell NoisyCell(const NoisyRecording& k, double tauS, double rMOhm) {
  ivtest::RCCell c;
  c.dt = 1e-3 / k.rateKHz;
  c.pre = 0.1;
  c.step = 0.5;
  c.post = 0.35;
  c.tau = tauS;
  c.rMOhm = rMOhm;
  c.ripple = 0;
  c.noiseSD = k.noiseMV;
  c.drift = k.driftMVs;
  c.seed = k.seed;
  c.steps = ivtest::StepRange(-100, 40, 20);
  return c;
}

// A cell that does not move (the membrane settles within 0.2 ms by at most
// 0.1 mV) has no charging curve in any window: no sweep gets a time
// constant, whatever the fit's chi-square, so no line against current
// either.
TEST(IVTauCells, FlatNoiseRecordingsGetNoTimeConstant) {
  for (const NoisyRecording& k : kNoisyRecordings) {
    SCOPED_TRACE(testing::Message() << k.noiseMV << " mV noise, " << k.rateKHz << " kHz, drift "
                                    << k.driftMVs << " mV/s, seed " << k.seed);
    ivtest::ResetIVTestState();
    ivtest::BuildRCRecording(NoisyCell(k, 2e-4, 1));
    PrepareIVAfterOpen();
    RunIVChain(0);
    for (int s = 1; s <= rec.EpisodeCount; ++s) {
      EXPECT_EQ(iv.IVTauOn[s], 0) << "sweep " << s;
      EXPECT_EQ(iv.IVTauOff[s], 0) << "sweep " << s;
      EXPECT_EQ(iv.IVCapac[s], 0) << "sweep " << s;
    }
    EXPECT_EQ(iv.IVParams.MTau0, 0);
    EXPECT_EQ(iv.IVParams.MCap0, 0);
    EXPECT_EQ(iv.IVParams.IVTauOff0, 0);
  }
}

// The same recordings of passive cells of 10 to 60 ms: every
// hyperpolarising step gets its time constant within 15 %.
TEST(IVTauCells, NoisyPassiveCellsKeepTheirTimeConstants) {
  const double kTausMs[] = {10, 25, 40, 60};
  int row = 0;
  for (const NoisyRecording& k : kNoisyRecordings) {
    const double tauMs = kTausMs[row++ % 4];
    SCOPED_TRACE(testing::Message()
                 << "tau " << tauMs << " ms, " << k.noiseMV << " mV noise, " << k.rateKHz
                 << " kHz, drift " << k.driftMVs << " mV/s, seed " << k.seed);
    ivtest::ResetIVTestState();
    ivtest::BuildRCRecording(NoisyCell(k, tauMs * 1e-3, 300));
    PrepareIVAfterOpen();
    RunIVChain(0);
    int negative = 0;
    for (int s = 1; s <= rec.EpisodeCount; ++s) {
      if (!(iv.IVIstep[s] < -cfg.IVResistLimit)) continue;
      ++negative;
      EXPECT_NEAR(iv.IVTauOn[s], tauMs, 0.15 * tauMs) << "sweep " << s;
      EXPECT_NEAR(iv.IVTauOff[s], tauMs, 0.15 * tauMs) << "sweep " << s;
    }
    EXPECT_EQ(negative, 5);
  }
}

// Noise of 1 mV or more leaves chi-square (sigma 3 mV, 340 points) above the
// limit 10 by itself (about 38 at 1 mV): however clear the charging, no sweep
// gets a time constant.
TEST(IVTauCells, NoiseAboveTheChiSquareLimitGivesNoTimeConstant) {
  const NoisyRecording rows[] = {{1.0, 20, 0, 21}, {2.0, 10, 0.3, 22}};
  for (const NoisyRecording& k : rows) {
    SCOPED_TRACE(testing::Message() << k.noiseMV << " mV noise, seed " << k.seed);
    ivtest::ResetIVTestState();
    ivtest::BuildRCRecording(NoisyCell(k, 0.02, 600));
    PrepareIVAfterOpen();
    RunIVChain(0);
    ASSERT_LT(iv.IVVmMax[1] - iv.IVVrest[1], -40);  // the charging is 60 mV deep
    for (int s = 1; s <= rec.EpisodeCount; ++s) {
      EXPECT_EQ(iv.IVTauOn[s], 0) << "sweep " << s;
      EXPECT_EQ(iv.IVTauOff[s], 0) << "sweep " << s;
    }
  }
}

struct SpikingCell {
  double C;      // pF
  double gL;     // nS
  double gH;     // nS, Ih
  double tauHS;  // s, Ih time constant
  double rateKHz;
  double stepS;
  double noiseMV;
  double inc;  // pA, steps from -100 pA up to +200 pA
};

// Cells of the Hodgkin-Huxley kind (tests/support/iv_hh.h) that fire on the
// depolarising steps and sag on the hyperpolarising ones through Ih. Their
// membrane time constant at rest runs from 6 to 58 ms; Ih is at least ten
// times slower, and the smallest hyperpolarisation is about twenty noise
// S.D.s. The last cell steps by 50 pA and fires from +50 pA on, so its
// first spiking sweep is sweep 4: of its two hyperpolarising sweeps only
// the first lies more than two sweeps below it.
const SpikingCell kSpikingCells[] = {
    {100, 4, 2, 0.3, 20, 0.5, 0.2, 25},  {40, 6, 1.5, 0.2, 50, 0.2, 0.15, 25},
    {300, 5, 1, 0.8, 10, 1.0, 0.25, 25}, {150, 3, 1, 0.5, 10, 0.5, 0.05, 25},
    {150, 3, 1, 0.5, 10, 0.5, 0.05, 50},
};

// Tau within 10 % of C / (gL + gH q(rest)) and capacitance within 15 % of
// C on every hyperpolarising step more than two sweeps below the first
// spiking sweep; the two just below it stay unfitted. The relaxation meets
// Ih closing again, which makes it faster than the membrane at rest: it
// must only be found where its window is 15 ms long (the fast 40 pF cell
// reaches its rebound extreme too early for that).
TEST(IVTauCells, SpikingCellsGetTauOnTheHyperpolarisingStepsBelowFiring) {
  uint32_t seed = 31;
  for (const SpikingCell& k : kSpikingCells) {
    ivtest::HHCell c;
    c.C = k.C;
    c.gL = k.gL;
    c.gH = k.gH;
    c.tauH = k.tauHS;
    c.dt = 1e-3 / k.rateKHz;
    c.step = k.stepS;
    c.noiseSD = k.noiseMV;
    c.seed = seed++;
    c.steps = ivtest::StepRange(-100, 200, k.inc);
    const double tauMs = c.TauAtRest() * 1e3;
    SCOPED_TRACE(testing::Message()
                 << "C " << k.C << " pF, tau " << tauMs << " ms, " << k.rateKHz << " kHz, noise "
                 << k.noiseMV << " mV, steps of " << k.inc << " pA, seed " << c.seed);
    ivtest::ResetIVTestState();
    ivtest::BuildHHRecording(c);
    PrepareIVAfterOpen();
    RunIVChain(0);
    ASSERT_LE(iv.IVFirstSpikingSweep, rec.EpisodeCount);  // the cell fires
    int negative = 0;
    for (int s = 1; s <= rec.EpisodeCount; ++s) {
      if (!(iv.IVIstep[s] < -cfg.IVResistLimit)) continue;
      SCOPED_TRACE(testing::Message() << "sweep " << s << ", " << iv.IVIstep[s] << " pA");
      EXPECT_EQ(iv.IVSpCount[s], 0);
      if (s >= iv.IVFirstSpikingSweep - 2) {
        EXPECT_EQ(iv.IVTauOn[s], 0);
        EXPECT_EQ(iv.IVCapac[s], 0);
        continue;
      }
      ++negative;
      EXPECT_NEAR(iv.IVTauOn[s], tauMs, 0.1 * tauMs);
      EXPECT_NEAR(iv.IVCapac[s], k.C, 0.15 * k.C);
      const float* w = ivtau.IVTauFitWindow[kMaxEpisodes + s];
      EXPECT_EQ(iv.IVTauOff[s] > 0, w[1] - w[0] >= 0.015f);
    }
    EXPECT_GE(negative, 1);
    std::printf(
        "HH cell C %g pF, tau %.2f ms, first spiking sweep %d: sweep 1 tau %.2f ms, "
        "%.1f pF\n",
        k.C, tauMs, iv.IVFirstSpikingSweep, iv.IVTauOn[1], iv.IVCapac[1]);
  }
}

// A cell stepped from -50 pA by 10 pA whose sweeps well below firing are
// passive (400 MOhm, 20 or 22 ms in the pattern 20, 22, 22, 20: 50 or 55
// pF), while the two sweeps just below the first spiking one already carry
// active currents (130 MOhm, 30 ms: 231 pF). Fitted are the sweeps more than
// two below firing. With the first spike on the sixth sweep (0 pA) three
// sweeps remain, too few for the line against current: MTau0 and MCap0 are
// 0. From the seventh sweep on four remain, and the line lies within their
// own values. Stepped by 50 pA from -100 pA and firing from the third sweep,
// no sweep lies more than two below firing: no sweep gets a time constant.
struct FiringFrom {
  double from, inc;  // pA
  int firstSpiking;
  int lastFitted;
  bool lineMeasured;
};

TEST(IVTauCells, SweepsJustBelowFiringStayOutOfTheTimeConstants) {
  const FiringFrom cases[] = {
      {-50, 10, 6, 3, false}, {-50, 10, 7, 4, true}, {-100, 50, 3, 0, false}};
  for (const FiringFrom& c : cases) {
    SCOPED_TRACE(testing::Message() << "steps from " << c.from << " pA by " << c.inc
                                    << " pA, first spiking sweep " << c.firstSpiking);
    ivtest::ResetIVTestState();
    ivtest::Protocol p;
    p.sweeps = 10;
    ivtest::NewRecording(p);
    for (int k = 1; k <= p.sweeps; ++k) {
      ivtest::SweepShape sh;
      sh.vrest = -65;
      sh.stepCurrent = c.from + c.inc * (k - 1);
      const bool active = k >= c.firstSpiking - 2;
      sh.resistance = active ? 130 : 400;
      sh.tau = active ? 0.03 : (k % 4 < 2 ? 0.020 : 0.022);
      if (k >= c.firstSpiking)
        for (int n = 0; n < 3; ++n) sh.spikes.push_back({p.pre + 0.05 + n * 0.1, 0.0015, 100});
      ivtest::WriteSweep(p, k, sh);
    }
    PrepareIVAfterOpen();
    RunIVChain(0);
    ASSERT_EQ(iv.IVFirstSpikingSweep, c.firstSpiking);
    float lo = 1e9f, hi = 0;
    for (int s = 1; s < c.firstSpiking; ++s) {
      SCOPED_TRACE(testing::Message() << "sweep " << s << ", " << iv.IVIstep[s] << " pA");
      if (s > c.lastFitted || std::fabs(iv.IVIstep[s]) < cfg.IVResistLimit) {
        EXPECT_EQ(iv.IVTauOn[s], 0);
        EXPECT_EQ(iv.IVCapac[s], 0);
        continue;
      }
      const bool active = s >= c.firstSpiking - 2;
      EXPECT_NEAR(iv.IVCapac[s], active ? 231 : s % 4 < 2 ? 50 : 55, active ? 35 : 5);
      lo = std::min(lo, iv.IVCapac[s]);
      hi = std::max(hi, iv.IVCapac[s]);
    }
    const IVParamsRecord& P = iv.IVParams;
    if (!c.lineMeasured) {
      EXPECT_EQ(P.MCap0, 0);
      EXPECT_EQ(P.MTau0, 0);
      continue;
    }
    EXPECT_GE(P.MCap0, lo);
    EXPECT_LE(P.MCap0, hi);
    EXPECT_NEAR(P.MTau0, 21, 1.5);
  }
}

}  // namespace
}  // namespace ovn
