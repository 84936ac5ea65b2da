#include "analysis/mepsc/mepsc_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_params.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "ref/mepsc_fit_ref.h"
#include "support/mepsc_synth.h"

namespace ovn {
namespace {

class MepscFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mepsctest::ResetMepscState();
    ResetMepscFitState();
    workers.RunningWorkers = 0;
    SetGuiDispatcher(&dispatcher_);
  }
  void TearDown() override { SetGuiDispatcher(nullptr); }

  void Fit(int32_t w) {
    ASSERT_TRUE(FitMepscEventsWith(w, MepscFitThreadDone));
    WaitForWorkers();
    ASSERT_EQ(workers.RunningWorkers, 0);
  }

  QueueDispatcher dispatcher_;
};

// The event of the scipy reference, with the fields a detector reports.
void LoadReferenceEvent() {
  std::vector<float> x(mepscfitref::kSamples);
  for (int i = 0; i < mepscfitref::kSamples; ++i) x[i] = static_cast<float>(mepscfitref::kTrace[i]);
  mepsctest::WriteCurrent(x, mepscfitref::kDt);
  mepsc.MepscEventCount = 1;
  ev.EventPeakPos[0] = mepscfitref::kPeak;
  ev.EventPeakLevel[0] = static_cast<float>(mepscfitref::kPeakLevel);
  ev.EventRefPos[0] = mepscfitref::kPeak - 20;
  ev.EventRefLevel[0] = static_cast<float>(mepscfitref::kRefLevel);
  ev.EventEndPos[0] = mepscfitref::kEnd;
  ev.EventEndLevel[0] = ev.EventRefLevel[0];
  ev.MepscAmp[0] = static_cast<float>(mepscfitref::kRefLevel - mepscfitref::kPeakLevel);
  cfg.MEstimNoise = 3;
}

TEST_F(MepscFitTest, FitsAgreeWithScipyCurveFit) {
  LoadReferenceEvent();
  cfg.MFitExpCount = 1;
  Fit(1);
  ASSERT_EQ(mepsc.MepscFitCount, 1);
  EXPECT_NEAR(ev.MepscFitAmp[0], mepscfitref::kMono[0], 0.02 * std::fabs(mepscfitref::kMono[0]));
  EXPECT_NEAR(ev.MepscMonoTau[0], 1000 * mepscfitref::kMono[1], 20 * mepscfitref::kMono[1]);
  EXPECT_NEAR(ev.MepscBiRiseTau[0], mepscfitref::kMono[2], 0.02 * std::fabs(mepscfitref::kMono[2]));

  cfg.MFitExpCount = 2;
  Fit(1);
  ASSERT_EQ(mepsc.MepscFitCount, 1);
  const double seed = mepscfitref::kOnsetSeed * mepscfitref::kDt;
  EXPECT_NEAR(ev.MepscFitAmp[0], mepscfitref::kBi[0], 0.02 * std::fabs(mepscfitref::kBi[0]));
  EXPECT_NEAR(ev.MepscMonoTau[0], seed + mepscfitref::kBi[1], 0.02 * mepscfitref::kBi[2]);
  EXPECT_NEAR(ev.MepscBiRiseTau[0], 1000 * mepscfitref::kBi[2], 20 * mepscfitref::kBi[2]);
  EXPECT_NEAR(ev.MepscBiDecayTau[0], 1000 * mepscfitref::kBi[3], 20 * mepscfitref::kBi[3]);
  EXPECT_NEAR(ev.MepscBiOffset[0], mepscfitref::kBi[4], 0.02 * std::fabs(mepscfitref::kBi[4]));
}

// Events of 8 pA on noise of 1 pA S.D. (seeded): the decay time constants
// of the accepted fits lie within 10 % of the true one (median), the rise
// time constants of the bi-exponential fits within 25 %.
TEST_F(MepscFitTest, DecayTimeConstantsOfSyntheticEvents) {
  constexpr uint32_t kNoiseSeed = 21, kEventSeed = 22;
  std::printf("noise seed %u, event seed %u\n", kNoiseSeed, kEventSeed);
  for (int model : {1, 2}) {
    SCOPED_TRACE(model);
    mepsctest::ResetMepscState();
    mepsctest::SynthSpec s;
    s.duration = 30;
    s.seed = kNoiseSeed;
    s.events = mepsctest::RandomEvents(kEventSeed, s.duration, 2, 0.03, 8, 8.001, 0.0005, 0.004);
    mepsctest::WriteSynthTrace(s);
    cfg.MSmoothOrder = 3;
    cfg.MFitExpCount = static_cast<uint8_t>(model);
    PrepareMepscAfterOpen();
    ASSERT_TRUE(PrepareMEPSCTrace(true));
    cfg.MEstimNoise = 4;
    RunMEPSCAnalysisHeadless();
    std::vector<float> decay, rise;
    for (int32_t i = 0; i < mepsc.MepscEventCount; ++i) {
      const float td = model == 1 ? ev.MepscMonoTau[i] : ev.MepscBiDecayTau[i];
      if (td > 0) decay.push_back(td);
      if (model == 2 && td > 0) rise.push_back(ev.MepscBiRiseTau[i]);
    }
    std::printf("model %d: %d events, %d tried, %d fitted\n", model, mepsc.MepscEventCount,
                mepsc.MepscFitTried, mepsc.MepscFitCount);
    ASSERT_GE(decay.size(), 0.5 * s.events.size());
    std::sort(decay.begin(), decay.end());
    EXPECT_NEAR(decay[decay.size() / 2], 4.0, 0.4);
    if (model == 2) {
      std::sort(rise.begin(), rise.end());
      EXPECT_NEAR(rise[rise.size() / 2], 0.5, 0.125);
    }
  }
}

// A synthetic recording whose events are written straight into the event
// arrays: one every 100 samples, amplitudes alternating around the
// threshold.
void RegularEvents(int32_t count) {
  mepsctest::SynthSpec s;
  s.dt = 1e-4;
  s.duration = (count + 2) * 100 * s.dt;
  s.noiseSD = 0.3;
  s.baseline = 0;
  s.seed = 31;
  std::printf("noise seed %u\n", s.seed);
  for (int32_t i = 0; i < count; ++i)
    s.events.push_back({(100.0 * i + 100) * s.dt, 10.0 + (i % 5), 0.0003, 0.002});
  mepsctest::WriteSynthTrace(s);
  SmoothMepscTraceSavGol(0);
  mepsc.MepscEventCount = count;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = 100 * i + 100 + 7;
    ev.EventPeakPos[i] = p;
    ev.EventRefPos[i] = p - 8;
    ev.EventEndPos[i] = p + 60;
    ev.EventPeakLevel[i] = rec.ImWork[p];
    ev.EventRefLevel[i] = 0;
    ev.EventEndLevel[i] = 0;
  }
  CalcMepscAmp();
  cfg.MEstimNoise = 11.5f;  // some events are below the threshold
  cfg.MMaxDecayTime = 5;
}

// The chunks of a threaded run fitted one after the other on the calling
// thread: the one-thread reference of a run with w workers.
void FitChunksInTurn(int32_t w) {
  const int32_t n = mepsc.MepscEventCount;
  const ThCalcProc proc = cfg.MFitExpCount == 2 ? FitMepscBiExp : FitMepscMonoExp;
  workers.WorkerCount = w;
  for (int32_t c = 0; c < w; ++c)
    proc(c, static_cast<int32_t>(int64_t{c} * n / w),
         static_cast<int32_t>(int64_t{c + 1} * n / w - 1));
  CompleteMepscFits();
}

struct FitArrays {
  std::vector<float> amp, p2, p3, p4, p5;
  int32_t fitted = 0, tried = 0;
  static FitArrays Take() {
    const int32_t n = mepsc.MepscEventCount;
    return {{ev.MepscFitAmp, ev.MepscFitAmp + n},
            {ev.MepscMonoTau, ev.MepscMonoTau + n},
            {ev.MepscBiRiseTau, ev.MepscBiRiseTau + n},
            {ev.MepscBiDecayTau, ev.MepscBiDecayTau + n},
            {ev.MepscBiOffset, ev.MepscBiOffset + n},
            mepsc.MepscFitCount,
            mepsc.MepscFitTried};
  }
  bool operator==(const FitArrays& o) const {
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
    };
    return same(amp, o.amp) && same(p2, o.p2) && same(p3, o.p3) && same(p4, o.p4) &&
           same(p5, o.p5) && fitted == o.fitted && tried == o.tried;
  }
};

// A threaded run gives the bits of its chunks fitted in turn on one thread.
TEST_F(MepscFitTest, WorkersThreadedFitsEqualTheirChunksInTurn) {
  RegularEvents(3'000);
  for (int model : {1, 2}) {
    cfg.MFitExpCount = static_cast<uint8_t>(model);
    for (int32_t w : {1, 2, 3, 8, 16}) {
      SCOPED_TRACE(testing::Message() << "model " << model << ", workers " << w);
      FitChunksInTurn(w);
      const FitArrays reference = FitArrays::Take();
      ASSERT_GT(reference.fitted, 100);
      Fit(w);
      EXPECT_TRUE(FitArrays::Take() == reference);
    }
  }
}

// Start values: a worker's first fit from its own event, later fits from the
// worker's previous accepted fit; a remembered tau outside 0.05..0.7 x the
// decay time falls back to 0.31 x the fall time.
TEST_F(MepscFitTest, StartValuesCarryThePreviousAcceptedFit) {
  const FitStartInputs in{20, -5, -1, 0.004, 0.25, 0.002, 0.010};  // inward, 20 pA
  struct MonoCase {
    FitStartMemory memory;
    float tau;
  };
  for (const MonoCase& c : {MonoCase{{}, 0.31f * 0.004f}, MonoCase{{true, 0.003f, 0, 0}, 0.003f},
                            MonoCase{{true, 0.0005f, 0, 0}, 0.0005f},  // 0.05 x 10 ms
                            MonoCase{{true, 0.0004f, 0, 0}, 0.31f * 0.004f},
                            MonoCase{{true, 0.0071f, 0, 0}, 0.31f * 0.004f}}) {
    SCOPED_TRACE(c.memory.tau);
    FitParamArray a = {};
    SetMonoExpStart(a, in, c.memory);
    EXPECT_FLOAT_EQ(a[1], -24.0f);
    EXPECT_FLOAT_EQ(a[2], c.tau);
    EXPECT_FLOAT_EQ(a[3], -3.0f);  // inward: Ref + 0.1 Amp
  }
  FitParamArray first = {}, later = {};
  SetBiExpStart(first, in, {});
  SetBiExpStart(later, in, {true, 0, 0.0007f, 0.004f});
  const float kFirst[] = {-52.0f, 0.25f, 0.0008f, 0.0025f, -3.0f};
  const float kLater[] = {-50.0f, 0.25f, 0.0007f, 0.004f, -3.0f};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_FLOAT_EQ(first[k], kFirst[k - 1]) << k;
    EXPECT_FLOAT_EQ(later[k], kLater[k - 1]) << k;
  }
}

// The same event 400 s into a recording: the rise-decay fit works in time
// from its window start, so it finds the same time constants as at the
// start of the trace (float32 seconds at 400 s step by 30 us, a third of a
// sample).
TEST_F(MepscFitTest, LateEventFitsLikeAnEarlyOne) {
  LoadReferenceEvent();
  cfg.MFitExpCount = 2;
  Fit(1);
  ASSERT_EQ(mepsc.MepscFitCount, 1);
  const float early[] = {ev.MepscFitAmp[0], ev.MepscBiRiseTau[0], ev.MepscBiDecayTau[0],
                         ev.MepscBiOffset[0]};
  const double earlyT0 = ev.MepscMonoTau[0];
  constexpr int32_t kShift = 4'000'000;  // 400 s at 10 kHz
  std::vector<float> x(kShift + mepscfitref::kSamples, static_cast<float>(mepscfitref::kRefLevel));
  for (int i = 0; i < mepscfitref::kSamples; ++i)
    x[kShift + i] = static_cast<float>(mepscfitref::kTrace[i]);
  mepsctest::WriteCurrent(x, mepscfitref::kDt);
  ev.EventPeakPos[0] += kShift;
  ev.EventRefPos[0] += kShift;
  ev.EventEndPos[0] += kShift;
  Fit(1);
  ASSERT_EQ(mepsc.MepscFitCount, 1);
  const float late[] = {ev.MepscFitAmp[0], ev.MepscBiRiseTau[0], ev.MepscBiDecayTau[0],
                        ev.MepscBiOffset[0]};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(late[k], early[k]) << k;
  EXPECT_NEAR(ev.MepscMonoTau[0], earlyT0 + kShift * mepscfitref::kDt, 1e-4);
}

// A full event store split as the program splits it: four workers with one
// or two CPUs, six with four. A worker ends its fitting when it has
// accepted 24,576 fits, so a full store needs four chunks at least (one
// worker on one CPU fitted the first 24,576 of its 98,304 events and no
// more, without a word; three on two CPUs 73,728). A worker's entries are
// those of its chunk, so every chunk keeps the fits its worker counted, and
// the chunks give the same fits on threads and one after the other in
// either order: no worker writes into another's entries.
TEST_F(MepscFitTest, WorkersFitAFullEventStoreAsTheProgramSplitsIt) {
  struct CpuCountKept {
    int32_t n = workers.CPUCount;
    ~CpuCountKept() { SetCPUCount(n); }
  } kept;
  RegularEvents(kEventCapacity);  // two of five events below the threshold
  cfg.MFitExpCount = 1;
  struct Case {
    int32_t cpus, workers;
  };
  for (const Case& c : {Case{1, 4}, Case{2, 4}, Case{4, 6}}) {
    SCOPED_TRACE(testing::Message() << c.cpus << " CPUs");
    SetCPUCount(c.cpus);
    ASSERT_TRUE(FitMepscEvents(MepscFitThreadDone));
    WaitForWorkers();
    ASSERT_EQ(workers.WorkerCount, c.workers);
    const int32_t W = c.workers, n = kEventCapacity;
    int32_t total = 0;
    for (int32_t w = 0; w < W; ++w) {
      const int32_t first = w * n / W, end = (w + 1) * n / W;
      int32_t fits = 0, lastFit = -1;
      for (int32_t e = first; e < end; ++e)
        if (ev.MepscMonoTau[e] != 0) {
          ++fits;
          lastFit = e;
        }
      EXPECT_EQ(fits, mepscfit.MepscSlotFitted[w]) << "worker " << w;
      EXPECT_GT(fits, (end - first) / 2) << "worker " << w;  // no worker stopped early
      EXPECT_GE(lastFit, end - 5) << "worker " << w;         // its chunk fitted to its end
      total += fits;
    }
    EXPECT_EQ(mepsc.MepscFitCount, total);
    const FitArrays threaded = FitArrays::Take();
    FitChunksInTurn(W);
    EXPECT_TRUE(FitArrays::Take() == threaded);
    for (int32_t w = W - 1; w >= 0; --w) FitMepscMonoExp(w, w * n / W, (w + 1) * n / W - 1);
    CompleteMepscFits();
    EXPECT_TRUE(FitArrays::Take() == threaded);
  }
}

// The completion matches the entries to the events in one forward search:
// an entry whose peak no later event holds ends the merge, and the entries
// after it are not copied, though the counts include them.
TEST_F(MepscFitTest, MergeEndsAtAnEntryWithoutItsEvent) {
  RegularEvents(40);
  cfg.MFitExpCount = 1;
  Fit(1);
  ASSERT_GE(mepscfit.MepscSlotFitted[0], 10);
  const FitArrays all = FitArrays::Take();
  // The fifth accepted entry names a peak between two events.
  const int32_t k = 4;
  const int32_t peak = mepscfit.FitSlotPeak[k];
  int32_t e = 0;
  while (ev.EventPeakPos[e] != peak) ++e;
  mepscfit.FitSlotPeak[k] = peak + 1;
  CompleteMepscFits();
  EXPECT_EQ(mepsc.MepscFitCount, all.fitted);
  for (int32_t i = 0; i < mepsc.MepscEventCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ev.MepscMonoTau[i], i < e ? all.p2[static_cast<size_t>(i)] : 0.0f);
  }
}

TEST_F(MepscFitTest, WorkerCountFollowsTheEvents) {
  SetCPUCount(4);
  RegularEvents(12'000);
  cfg.MFitExpCount = 1;
  struct Case {
    int32_t events, workers;
  };
  for (const Case& c : {Case{799, 1}, Case{800, 2}, Case{12'000, 6}}) {
    mepsc.MepscEventCount = c.events;
    ASSERT_TRUE(FitMepscEvents(MepscFitThreadDone));
    EXPECT_EQ(workers.WorkerCount, c.workers) << c.events;
    // One worker completes before FitMepscEvents returns.
    if (c.workers == 1) {
      EXPECT_EQ(workers.RunningWorkers, 0);
    }
    WaitForWorkers();
  }
}

TEST_F(MepscFitTest, WhatIsTried) {
  RegularEvents(20);
  cfg.MFitExpCount = 1;
  cfg.MEstimNoise = 12.0f;
  ev.MepscAmp[0] = 11.9f;  // 0.1 pA below the threshold: not tried
  for (int32_t i = 1; i < 20; ++i) ev.MepscAmp[i] = 12.0f;
  // Event 1: its window (peak + 2 .. end) holds 29 points; event 2: 30.
  cfg.MMaxDecayTime = 50;
  cfg.MMaxRiseTime = 0.3f;  // the window starts 2 samples after the peak
  ev.EventEndPos[1] = ev.EventPeakPos[1] + 2 + 29;
  ev.EventEndPos[2] = ev.EventPeakPos[2] + 2 + 30;
  for (int32_t i = 3; i < 20; ++i) ev.EventEndPos[i] = ev.EventPeakPos[i] + 2;
  Fit(1);
  EXPECT_EQ(mepsc.MepscFitTried, 1);
  EXPECT_EQ(ev.MepscFitAmp[0], 0);
}

// The threshold is the S.D. of the fit: an event is tried when its amplitude
// reaches it. A threshold of 0 tries the event and accepts no fit (its
// chi-square is not finite); one that is not a number tries nothing.
TEST_F(MepscFitTest, ThresholdOfZeroOrNaNAcceptsNoFit) {
  struct Case {
    float threshold;
    int32_t tried;
  };
  for (int model : {1, 2})
    for (const Case& k : {Case{0.0f, 1}, Case{std::nanf(""), 0}}) {
      SCOPED_TRACE(testing::Message() << model << " " << k.threshold);
      mepsctest::ResetMepscState();
      ResetMepscFitState();
      LoadReferenceEvent();
      cfg.MEstimNoise = k.threshold;
      cfg.MFitExpCount = static_cast<uint8_t>(model);
      Fit(1);
      EXPECT_EQ(mepsc.MepscFitTried, k.tried);
      EXPECT_EQ(mepsc.MepscFitCount, 0);
      EXPECT_EQ(ev.MepscFitAmp[0], 0.0f);
    }
}

// A refit while a run is active is refused, and leaves the run alone; a
// refit whose fit fails writes zeros.
TEST_F(MepscFitTest, RefitRefusedWhileWorkersRun) {
  RegularEvents(2'000);
  cfg.MFitExpCount = 1;
  ASSERT_TRUE(FitMepscEventsWith(4, MepscFitThreadDone));
  EXPECT_FALSE(RefitMepscEvent(3));
  EXPECT_EQ(workers.RunningWorkers, 4);
  WaitForWorkers();
  EXPECT_EQ(workers.RunningWorkers, 0);
  const int32_t fitted = mepsc.MepscFitCount;
  ASSERT_GT(fitted, 0);
  int32_t e = 0;
  while (ev.MepscMonoTau[e] == 0) ++e;
  ASSERT_TRUE(RefitMepscEvent(e));
  EXPECT_GT(ev.MepscMonoTau[e], 0);
  ev.MepscAmp[e] = 1;  // below the threshold now
  ASSERT_TRUE(RefitMepscEvent(e));
  for (const float* a :
       {ev.MepscFitAmp, ev.MepscMonoTau, ev.MepscBiRiseTau, ev.MepscBiDecayTau, ev.MepscBiOffset})
    EXPECT_EQ(a[e], 0);
  EXPECT_EQ(mepsc.MepscFitCount, fitted);
  EXPECT_FALSE(RefitMepscEvent(2'000));
}

}  // namespace
}  // namespace ovn
