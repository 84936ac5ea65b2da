// The I-V chain over a real current-step recording, opened as the open
// sequence does: 16 sweeps of 2 s at 10 kHz, steps from -200 to +600 pA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_columns.h"
#include "analysis/iv/iv_pattern.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_spikes.h"
#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "iv_atf.h"
#include "readers/open/open_recording.h"
#include "ref/iv_mtau_ref.h"
#include "ref/iv_vclamp_ref.h"
#include "support/iv_fixture.h"

namespace {

using namespace ovn;

// Every value of a per-sweep or per-spike array is finite.
bool AllFinite() {
  for (const IVSweepArray* a :
       {&iv.IVVrest, &iv.IVIhold, &iv.IVIstepLevel, &iv.IVIstep, &iv.IVSpLatency,
        &iv.IVReboundLatency, &iv.IVSpCount, &iv.IVReboundSpCount, &iv.IVBurstiness, &iv.IVAccomm,
        &iv.IVAccomm1})
    for (float x : *a)
      if (!std::isfinite(x)) return false;
  for (const IVSpikeArray* a :
       {&iv.IVSpTime,      &iv.IVReboundSpTime, &iv.IVSpAhpVm,       &iv.IVSpPeakT,
        &iv.IVSpAhpT,      &iv.IVSpFastAhpVm,   &iv.IVSpFastAhpT,    &iv.IVSpPeakVm,
        &iv.IVSpAmp,       &iv.IVSpUpSlope,     &iv.IVSpDownSlope,   &iv.IVSpUpPhase,
        &iv.IVSpDownPhase, &iv.IVSpThVm,        &iv.IVSpThT,         &iv.IVSpKinkT,
        &iv.IVSpKinkD2Max, &iv.IVSpKinkD2Min,   &iv.IVSpKinkVm,      &iv.IVSpIniPhSl,
        &iv.IVSpKinkPhSl,  &iv.IVSpHalfWidth,   &iv.IVSpAhp,         &iv.IVSpFastAhp,
        &iv.IVSpMinPhase,  &iv.IVSpTimeToPeak,  &iv.IVSpFallTime,    &iv.IVSpTimeToKink,
        &iv.IVSpISI,       &iv.IVSpISIContrast, &iv.IVReboundSpThVm, &iv.IVReboundSpThT})
    for (const auto& row : *a)
      for (float x : row)
        if (!std::isfinite(x)) return false;
  for (const ParamColumn& c : IVParamColumns())
    if (!std::isfinite(c.value(0))) return false;
  return true;
}

// Opens `name` for the I-V task and runs what the open sequence and the
// runner do after the read; the diagnosis text goes to `diagnosis`. False
// when the file is refused.
bool OpenAndRun(const std::string& name, bool spline, std::string* diagnosis = nullptr) {
  ovn::ivtest::ResetIVTestState();
  cfg.CurrentTask = 1;
  cfg.SpkSpline = spline;
  const OpenResult r = OpenRecording(1, std::string(OVN_DATA_DIR) + "/" + name);
  if (!r.loaded) return false;
  PrepareIVAfterOpen();
  const std::string text = RunIVAnalysisHeadless(0);
  if (diagnosis) *diagnosis = text;
  CalcIVYRange();
  FindVisibleIVSweeps(view.FullFirstSample, view.FullLastSample);
  return true;
}

// A model cell (about 505 MOhm, resting at -3.3 mV) with steps of -200 to
// +600 pA: a passive response whose resting potential lies above the spike
// detection level, so no spike is found.
TEST(IVRecording, RealStepProtocolOfAModelCell) {
  for (bool spline : {false, true}) {
    SCOPED_TRACE(spline ? "spline" : "samples");
    std::string text;
    ASSERT_TRUE(OpenAndRun("2020_03_02_0000.abf", spline, &text));
    const IVParamsRecord& P = iv.IVParams;
    ASSERT_EQ(rec.EpisodeCount, 16);
    EXPECT_EQ(iv.IVIrregularSteps, 0);
    EXPECT_NEAR(iv.IVIstep[1], -198.7, 0.5);
    EXPECT_NEAR(iv.IVIstep[16], 599.8, 0.5);
    for (int s = 2; s <= 16; ++s) EXPECT_GT(iv.IVIstep[s], iv.IVIstep[s - 1]);
    EXPECT_EQ(iv.IVNegStepCount, 6);  // -200 .. 0 pA are sweeps 1..5
    EXPECT_NEAR(P.Vrest, -3.34, 0.05);
    EXPECT_NEAR(P.Irest, -1.1, 0.3);
    EXPECT_NEAR(P.Rmax0, 510, 10);
    EXPECT_NEAR(P.Rend0, 507, 5);
    EXPECT_NEAR(P.Rmaxv0, 510, 5);
    EXPECT_NEAR(P.Rendv0, 507, 5);
    EXPECT_EQ(iv.IVFirstSpikingSweep, 17);
    EXPECT_EQ(iv.IVSpikeTotal, 0);
    EXPECT_EQ(iv.IVReboundSpikeTotal, 0);
    EXPECT_EQ(P.Rheob, 0);
    EXPECT_EQ(P.CSpCount, 0);
    for (int k = 1; k <= 16; ++k) {
      EXPECT_EQ(iv.IVSpCount[k], 0) << k;
      if (std::fabs(iv.IVIstep[k]) >= 10) {
        EXPECT_NEAR(iv.IVRend[k], 506, 8) << k;
      }
    }
    // The voltage slot's range spans the -104 mV and +300 mV plateaus.
    const int vm = rec.VmChannel[0];
    EXPECT_LT(iv.IVChannelYRange[vm][0], -104.0f);
    EXPECT_GT(iv.IVChannelYRange[vm][1], 299.0f);
    EXPECT_EQ(view.FirstVisibleItem, 1);
    EXPECT_TRUE(AllFinite());
    // Membrane time constant against scipy's curve_fit of every sample of
    // each step's charging window (tests/ref/iv_mtau_ref.py): per sweep, and
    // at zero current; the capacitance follows from it and the resistance.
    // Nothing spikes, so IVFirstSpikingSweep is 17 and every sweep with a
    // step up to sweep 14 is fitted; the two largest steps are not.
    int fitted = 0;
    for (const ivmtauref::Sweep& ref : ivmtauref::kSweeps) {
      EXPECT_NEAR(iv.IVIstep[ref.sweep], ref.current, 2) << ref.sweep;
      if (ref.sweep >= iv.IVFirstSpikingSweep - 2) {
        EXPECT_EQ(iv.IVTauOn[ref.sweep], 0) << ref.sweep;
        EXPECT_EQ(iv.IVTauOff[ref.sweep], 0) << ref.sweep;
        continue;
      }
      EXPECT_NEAR(iv.IVTauOn[ref.sweep], ref.tauMs, 0.05 * ref.tauMs) << ref.sweep;
      ++fitted;
    }
    EXPECT_EQ(fitted, 13);
    std::printf("MTau0 %.3f ms (curve_fit %.3f ms), MCap0 %.2f pF, IVTauOff0 %.3f ms\n", P.MTau0,
                ivmtauref::kMTau0, P.MCap0, P.IVTauOff0);
    EXPECT_NEAR(P.MTau0, ivmtauref::kMTau0, 0.2 * ivmtauref::kMTau0);
    EXPECT_NEAR(P.MCap0, P.MTau0 * 1000 / P.Rmax0, 0.05 * P.MCap0);
    EXPECT_NEAR(P.IVTauOff0, ivmtauref::kMTau0, 0.2 * ivmtauref::kMTau0);
    // The values these fits have always given on this recording.
    EXPECT_NEAR(P.MTau0, 14.147, 0.02 * 14.147);
    EXPECT_NEAR(P.MCap0, 27.473, 0.02 * 27.473);
    EXPECT_NEAR(P.IVTauOff0, 13.937, 0.02 * 13.937);
    EXPECT_EQ(text,
              "\u25CB Sampling frequency: 10000 Hz\r\n"
              "\u25CB Number of current steps: 16\r\n"
              "\u25CB Holding current: -0.9 pA\r\n"
              "\u25A0 No spikes detected in the recording.");
  }
}

// A voltage-clamp membrane test opened with the I-V task, which reads its
// one current signal (pA) both as the potential and as the current: three
// -19 pA "steps" whose response is the clamp's capacitive transient. scipy
// (tests/ref/iv_vclamp_ref.py) finds that transient's time constant at
// 0.35 ms, so it has died away long before the time-constant window opens
// 4 ms after the onset; what the window holds is the noise of the baseline.
// No sweep spikes, so only sweep 1 lies more than two sweeps below
// IVFirstSpikingSweep (4): it is fitted and given no time constant; sweeps
// 2 and 3 are not considered.
TEST(IVRecording, VoltageClampMembraneTestGetsNoTimeConstant) {
  ASSERT_TRUE(OpenAndRun("18702001-step.abf", false));
  ASSERT_EQ(rec.EpisodeCount, 3);
  for (const ivvclampref::Sweep& ref : ivvclampref::kSweeps) {
    const int s = ref.sweep;
    SCOPED_TRACE(s);
    EXPECT_NEAR(rec.EpisodeStart[s] - (s - 1) * 20000, ref.onset / rec.SampleInterval, 1);
    EXPECT_LT(10 * ref.tauMs, 4.0);
    EXPECT_LT(ref.leftAt4ms, 0.05 * ref.baselineSD);
    EXPECT_LT(ref.windowSD, 1.3 * ref.baselineSD);
    // The per-sweep values the passive analysis gives.
    EXPECT_NEAR(iv.IVIstep[s], -19.3, 0.1);
    EXPECT_NEAR(iv.IVRmax[s], 1153, 5);
    EXPECT_EQ(iv.IVSpCount[s], 0);
    // Sweep 1 considered (the windows were set), not fitted; the others
    // fail the gate before a window is set.
    EXPECT_EQ(iv.IVFirstSpikingSweep, 4);
    EXPECT_EQ(ivtau.IVTauFitWindow[s][0] > 0, s == 1);
    EXPECT_EQ(ivtau.IVTauFitWindow[kMaxEpisodes + s][0] > 0, s == 1);
    EXPECT_EQ(iv.IVTauOn[s], 0);
    EXPECT_EQ(iv.IVTauOff[s], 0);
    EXPECT_EQ(iv.IVCapac[s], 0);
  }
}

// The model cell written as a two-signal episodic ATF (potential and
// command current per sweep, as an acquisition program exports it) with
// seeded Gaussian noise added to the potential: the ATF road finds the same
// steps. With 0.3 mV of noise every sweep below the last two gets a time
// constant, and where the deflection is at least 20 noise S.D.s the time
// constants stay within 10 % of scipy's fit of the noiseless recording, the
// capacitance within 15 % of the noiseless one. With 2 mV the noise alone
// keeps chi-square (sigma 3 mV, 340 points) above 10: no time constant.
TEST(IVRecording, ModelCellWithAddedNoiseAsTwoSignalATF) {
  ivtest::ResetIVTestState();
  cfg.CurrentTask = 1;
  ASSERT_TRUE(OpenRecording(1, std::string(OVN_DATA_DIR) + "/2020_03_02_0000.abf").loaded);
  const int sweeps = rec.EpisodeCount;
  const int32_t rows = rec.TraceLength / sweeps;
  const double dt = rec.SampleInterval;
  ASSERT_EQ(rows, 20000);
  const std::vector<float> vm(rec.VmTrace, rec.VmTrace + rec.TraceLength);
  const std::vector<float> im(rec.ImTrace, rec.ImTrace + rec.TraceLength);
  PrepareIVAfterOpen();
  RunIVAnalysisHeadless(0);
  float capacitance[17] = {};
  for (int s = 1; s <= sweeps; ++s) capacitance[s] = iv.IVCapac[s];

  const auto dir = std::filesystem::temp_directory_path() /
                   ("ovn-iv-noise-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  for (double sd : {0.3, 2.0}) {
    const uint32_t seed = 7;
    SCOPED_TRACE(testing::Message() << "noise " << sd << " mV, seed " << seed);
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sd);
    const std::string f =
        ivtest::EpisodicATFText(sweeps, rows, dt, "Potential,I_Com", [&](int32_t r, int b) {
          const int32_t i = (b - 1) * rows + r;
          return std::pair<double, double>(vm[i] + noise(gen), im[i]);
        });
    const auto path = dir / "model_cell_noise.atf";
    std::ofstream(path, std::ios::binary) << f;

    ivtest::ResetIVTestState();
    cfg.CurrentTask = 1;
    const OpenResult r = OpenRecording(1, path);
    ASSERT_TRUE(r.loaded) << r.message;
    ASSERT_EQ(rec.EpisodeCount, sweeps);
    PrepareIVAfterOpen();
    RunIVAnalysisHeadless(0);
    int checked = 0;
    for (const ivmtauref::Sweep& ref : ivmtauref::kSweeps) {
      SCOPED_TRACE(ref.sweep);
      EXPECT_NEAR(iv.IVIstep[ref.sweep], ref.current, 2);
      if (ref.sweep >= sweeps - 1 || sd > 1) {
        EXPECT_EQ(iv.IVTauOn[ref.sweep], 0);
        EXPECT_EQ(iv.IVTauOff[ref.sweep], 0);
        continue;
      }
      EXPECT_NE(iv.IVTauOn[ref.sweep], 0);
      // Checked where the deflection (about 0.5 mV per pA) is at least 20
      // noise S.D.s: the extreme of a noisier plateau overstates IVRmax.
      if (std::fabs(ref.current) * 0.5 < 20 * sd) continue;
      ++checked;
      EXPECT_NEAR(iv.IVTauOn[ref.sweep], ref.tauMs, 0.1 * ref.tauMs);
      EXPECT_NEAR(iv.IVTauOff[ref.sweep], ref.tauMs, 0.1 * ref.tauMs);
      EXPECT_NEAR(iv.IVCapac[ref.sweep], capacitance[ref.sweep], 0.15 * capacitance[ref.sweep]);
    }
    EXPECT_GE(checked, sd > 1 ? 0 : 10);
    std::printf("noise %.1f mV: MTau0 %.3f ms, MCap0 %.2f pF, IVTauOff0 %.3f ms\n", sd,
                iv.IVParams.MTau0, iv.IVParams.MCap0, iv.IVParams.IVTauOff0);
  }
  std::filesystem::remove_all(dir);
}

// Every recording of the collection that the I-V task opens runs through
// the chain without a fault and with finite results.
TEST(IVRecording, EveryOpenableRecordingRunsThrough) {
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(OVN_DATA_DIR)) {
    const std::string name = entry.path().filename().string();
    for (bool spline : {false, true}) {
      SCOPED_TRACE(name + (spline ? " spline" : ""));
      if (!OpenAndRun(name, spline)) continue;
      ++opened;
      std::printf("%s%s: %d sweeps, %d step spikes, %d rebound spikes\n", name.c_str(),
                  spline ? " (spline)" : "", rec.EpisodeCount, iv.IVSpikeTotal,
                  iv.IVReboundSpikeTotal);
      EXPECT_TRUE(AllFinite());
      for (int s = 1; s <= rec.EpisodeCount; ++s) {
        EXPECT_LE(iv.IVSpCount[s], 80.0f);
        EXPECT_LE(iv.IVReboundSpCount[s], 80.0f);
      }
    }
  }
  std::printf("recordings opened for the I-V task: %d (with and without spline)\n", opened);
  EXPECT_GE(opened, 2);
}

// The sweeps of every real recording the I-V task opens that get a time
// constant: a bit per sweep (bit s - 1 for sweep s) of IVTauOn and of
// IVTauOff. Flat noise must lose its time constants, real charging curves
// must keep theirs; no sweep at or above IVFirstSpikingSweep - 2 has a time
// constant or a capacitance.
TEST(IVRecording, RealRecordingsKeepTheSweepsWithTimeConstants) {
  struct Expected {
    const char* name;
    uint64_t tauOn, tauOff;
  };
  const Expected kExpected[] = {
      // every sweep with a step of 10 pA or more but the last two
      {"2020_03_02_0000.abf", 0x3fef, 0x3fef},
      {"05210017_vc_abf1.abf", 0, 0},
      {"18425108.abf", 0, 0},
      {"18425108_abf1.abf", 0, 0},
      {"18702001-step.abf", 0, 0},
  };
  for (const auto& entry : std::filesystem::directory_iterator(OVN_DATA_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!OpenAndRun(name, false)) continue;
    uint64_t on = 0, off = 0;
    for (int s = 1; s <= rec.EpisodeCount && s <= 64; ++s) {
      if (iv.IVTauOn[s] != 0) on |= uint64_t{1} << (s - 1);
      if (iv.IVTauOff[s] != 0) off |= uint64_t{1} << (s - 1);
    }
    for (int s = std::max(iv.IVFirstSpikingSweep - 2, 1); s <= rec.EpisodeCount; ++s) {
      EXPECT_EQ(iv.IVTauOn[s], 0) << name << " " << s;
      EXPECT_EQ(iv.IVTauOff[s], 0) << name << " " << s;
      EXPECT_EQ(iv.IVCapac[s], 0) << name << " " << s;
    }
    const Expected* e = nullptr;
    for (const Expected& x : kExpected)
      if (name == x.name) e = &x;
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(on, e->tauOn) << name;
    EXPECT_EQ(off, e->tauOff) << name;
  }
}

}  // namespace
