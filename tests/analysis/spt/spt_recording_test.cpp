// The spike-train chain on real recordings and on spike-time files: spike
// detection on a current-clamp recording with action potentials against an
// independent threshold-crossing count, and the chain's stages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/spt/spt_bursts.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "readers/open/open_abf.h"
#include "readers/open/open_recording.h"
#include "ref/spt_ref.h"
#include "spt_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::testing {
namespace {

class SpTRecordingTest : public SpTStoreTest {};

// File_axon_3.abf: five sweeps with action potentials on channel 1 (VmRK,
// -82.6 .. 24.3 mV, 20 kHz). The spike-train task refuses episodic files, so
// the samples are read by the ABF reader alone and the joined sweeps are the
// trace the detector sees.
TEST_F(SpTRecordingTest, RealActionPotentialsMatchThresholdCrossings) {
  const OpenResult r = ReadABFOnly(std::string(OVN_DATA_DIR) + "/" + sptref::kRealFile, 3);
  ASSERT_TRUE(r.loaded) << r.detail;
  rec.VmChannel[0] = 1;
  SetChannelBuffers();
  ASSERT_NE(rec.VmTrace, nullptr);
  ASSERT_EQ(rec.TraceLength, 103'220);
  rec.TraceHasSamples = 1;
  PrepareSpTAfterOpen();
  const int32_t want = sptref::kRealCrossings;
  EXPECT_LE(std::abs(ev.SpikeCount - want), want / 100) << ev.SpikeCount << " vs " << want;
  EXPECT_NEAR(rec.RecordingDuration, 103'220 * 5e-5, 1e-3);
  for (int32_t i = 0; i < ev.SpikeCount; ++i) {
    ASSERT_GE(ev.EventPeakLevel[i], -15.0f);
    ASSERT_EQ(ev.EventPeakLevel[i], rec.VmTrace[ev.EventPeakPos[i]]);
    if (i > 0) {
      ASSERT_GT(ev.SpikeTimes[i], ev.SpikeTimes[i - 1]);
    }
  }
  const std::string text = RunSpTAnalysisHeadless(0);
  EXPECT_EQ(view.ZoomFirstItem, 0);
  EXPECT_EQ(view.ZoomLastItem, ev.SpikeCount - 1);
  EXPECT_FLOAT_EQ(view.ZoomLastTime, static_cast<float>(103'219 * rec.SampleInterval));
  EXPECT_EQ(text.substr(0, 3), "\u25A0");
}

// 2020_07_29_0062.abf: 18.4 s gap-free at 10 kHz whose voltage stays between
// -51 and -31 mV: opened as the spike-train task opens it, no spike (the
// slope limit is 14,000 mV/s) and two warnings.
TEST_F(SpTRecordingTest, GapFreeRecordingWithoutSpikes) {
  const OpenResult r = OpenRecording(3, std::string(OVN_DATA_DIR) + "/2020_07_29_0062.abf");
  ASSERT_TRUE(r.loaded) << r.message;
  ev.SpikeCount = 12;
  PrepareSpTAfterOpen();
  EXPECT_EQ(ev.SpikeCount, 0);
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_NEAR(rec.RecordingDuration, 184'320 * 1e-4, 1e-3);
  EXPECT_EQ(RunSpTAnalysisHeadless(0),
            "\u25A0 Number of spikes in recording: 0\r\n"
            "\u25A0 Number of bursts in recording: 0\r\n");
  EXPECT_EQ(spt.SDFBinCount, 922);
  EXPECT_EQ(spt.SDFMax, 0.0f);
  EXPECT_EQ(view.ZoomLastSample, 184'319);
}

TEST(SpTChain, StagesRunTheirSteps) {
  auto names = [](int stage) {
    std::string s;
    for (int k : SpTChainStepsFor(stage)) s += std::string(kSpTChain[k].routine) + " ";
    return s;
  };
  EXPECT_EQ(names(0),
            "ResetSpTWindows CalcISI(1) CalcSDF DetectBursts DetectBurstClusters "
            "CalcBurstParams FindZoomSpikesT CalcSpTPlotData ");
  EXPECT_EQ(names(1),
            "DetectBursts DetectBurstClusters CalcBurstParams FindZoomSpikesT CalcSpTPlotData ");
  EXPECT_EQ(names(2), "CalcSDF FindZoomSpikesT CalcSpTPlotData ");
  EXPECT_EQ(names(3), "FindZoomSpikesT CalcSpTPlotData ");
  EXPECT_EQ(names(8), "");
}

TEST_F(SpTRecordingTest, StageOneKeepsTheSDFAndStageTwoTheBursts) {
  const BurstyTrain train = MakeBurstyTrain(20, 5);
  LoadTrain(train.times, train.duration);
  cfg.MaxIntraB = 0.05f;
  RunSpTAnalysisHeadless(0);
  EXPECT_EQ(spt.BurstCount, 20);
  EXPECT_EQ(view.ZoomLastBurst, 19);
  const float sdf100 = ev.SDFTrace[100];
  const int32_t bins = spt.SDFBinCount;
  cfg.SDFDt = 10;
  cfg.MaxIntraB = 0.001f;  // no interval is that short
  RunSpTAnalysisHeadless(1);
  EXPECT_EQ(spt.BurstCount, 0);
  EXPECT_EQ(spt.SDFBinCount, bins);
  EXPECT_EQ(ev.SDFTrace[100], sdf100);
  cfg.SpectrogramDone = 1;
  RunSpTAnalysisHeadless(2);
  EXPECT_EQ(spt.SDFBinCount, static_cast<int32_t>(std::floor(train.duration / 0.01f + 0.5)));
  EXPECT_EQ(cfg.SpectrogramDone, 0);
}

// Settings read from a file are used as read; the runner replaces only what
// no analysis can use (a kernel outside the table, a width, bin or histogram
// end not above 0, a word longer than the histograms hold), so the settings
// tab shows what the analysis used.
TEST_F(SpTRecordingTest, RunnerUsesSettingsAsReadAndReplacesOnlyUnusableOnes) {
  LoadTrain(PeriodicTrain(5, 30), 0);
  cfg.SDFType = 0;
  cfg.SDFWidth = 0;
  cfg.SDFDt = -1;
  cfg.MaxIntraB = 0;
  cfg.MinInterB = 5000;
  cfg.MinSpInB = 60;
  cfg.BinISIH = 0;
  cfg.MaxISIH = -2;
  cfg.SymbolSize = 30;
  const std::string text = RunSpTAnalysisHeadless(0);
  EXPECT_EQ(cfg.SDFType, 1);
  EXPECT_FLOAT_EQ(cfg.SDFWidth, 1.0f);
  EXPECT_FLOAT_EQ(cfg.SDFDt, 20.0f);
  EXPECT_FLOAT_EQ(cfg.MaxIntraB, 0.0f);
  EXPECT_FLOAT_EQ(cfg.MinInterB, 5000.0f);
  EXPECT_EQ(cfg.MinSpInB, 60);
  EXPECT_FLOAT_EQ(cfg.BinISIH, 10.0f);
  EXPECT_FLOAT_EQ(cfg.MaxISIH, 1.0f);
  EXPECT_EQ(cfg.SymbolSize, 9);
  EXPECT_EQ(spt.SDFBinCount, 0);  // RecordingDuration 0: no bins, no division
  EXPECT_FALSE(text.empty());
}

// The fewest spikes of a burst is used as read beyond what the edit can
// type or step to: one run of 60 spikes is a burst at 60, none at 61.
TEST_F(SpTRecordingTest, BurstsUseTheFewestSpikesAsRead) {
  std::vector<float> t;
  for (int k = 0; k < 60; ++k) t.push_back(1.0f + 0.01f * k);
  t.push_back(5.0f);
  t.push_back(9.0f);
  for (const auto& [least, bursts] : {std::pair{60, 1}, {61, 0}}) {
    LoadTrain(t, 10);
    cfg.MinSpInB = least;
    RunSpTAnalysisHeadless(0);
    EXPECT_EQ(cfg.MinSpInB, least);
    EXPECT_EQ(spt.BurstCount, bursts) << least;
  }
}

}  // namespace
}  // namespace ovn::testing
