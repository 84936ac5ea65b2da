// Animation routines over a fake window that records the frames it is asked
// to save and the program it is asked to start.
#include "plots/animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_store.h"
#include "foundation/tables.h"
#include "plots/plot_box.h"
#include "plots/plot_menus.h"
#include "support/iv_plot_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn::plotstest {
namespace {

struct FakeHost : AnimationHost {
  void RepaintPanel(int panel) override { repaints.push_back(panel); }
  void ProcessPendingEvents() override { ++pumps; }
  void RefreshStatistics() override { ++statistics; }
  bool SaveFrame(int panel, const std::string& path) override {
    if (static_cast<int>(saved.size()) == failAt) return false;
    saved.push_back(path);
    panels.push_back(panel);
    sweeps.push_back(view.SingleVCSweepView ? view.SelectedVCSweep : view.SelectedSweep);
    windows.push_back({view.ZoomFirstTime, view.ZoomLastTime});
    items.push_back({view.ZoomFirstItem, view.ZoomLastItem});
    samples.push_back({view.ZoomFirstSample, view.ZoomLastSample});
    return true;
  }
  void StartProgram(const std::string& program, const std::vector<std::string>& a) override {
    started.push_back(program);
    args = a;
  }
  std::vector<int> repaints, panels, sweeps;
  std::vector<std::string> saved, started, args;
  std::vector<std::pair<float, float>> windows;
  std::vector<std::pair<int32_t, int32_t>> items, samples;
  int pumps = 0, statistics = 0, failAt = -1;
};

class AnimationTest : public PlotsTest {
 protected:
  AnimationSetup setup{"/tmp/frames/", "/opt/ovn/ovngif", "cell01.abf"};
  FakeHost host;
};

TEST_F(AnimationTest, FramePrefixesNumbersAndProgramArguments) {
  const struct {
    const char* name;
    const char* prefix;
    const char* filter;
  } cases[] = {{"cell01.abf", "cell01_", "FiltSt=cell01"},
               {"slice.a.abf", "slice.a_", "FiltSt=slice.a"},
               {"noextension", "OVnGIF_", "FiltSt=OVnGIF"},
               {".abf", "_", "FiltSt="},
               {"my cell.abf", "my cell_", "FiltSt=my cell"}};
  for (const auto& k : cases) {
    EXPECT_EQ(AnimFramePrefix(k.name), k.prefix) << k.name;
    EXPECT_EQ(AnimProgramArguments(0, 80, AnimFramePrefix(k.name)),
              (std::vector<std::string>{"NumLoops=0", "FDelay=80", "EraseFile=True", k.filter}));
  }
  const struct {
    int n;
    const char* text;
  } numbers[] = {{1, "001"}, {9, "009"}, {10, "010"}, {99, "099"}, {999, "999"}, {1000, "1000"}};
  for (const auto& k : numbers) EXPECT_EQ(AnimFrameNumber(k.n), k.text);
}

TEST_F(AnimationTest, StepsRunUpAndBackAndLeaveTheAllStepsView) {
  view.FirstVisibleItem = 4;
  view.LastVisibleItem = 6;
  view.SelectedSweep = 2;
  const AnimationRun r = AnimateIVTraces(host, setup);
  EXPECT_EQ(r.frames, 5);
  EXPECT_EQ(host.sweeps, (std::vector<int>{4, 5, 6, 5, 4}));
  EXPECT_EQ(host.saved.front(), "/tmp/frames/cell01_001.bmp");
  EXPECT_EQ(host.saved.back(), "/tmp/frames/cell01_005.bmp");
  EXPECT_EQ(host.panels, (std::vector<int>(5, kZoomPanel)));
  EXPECT_EQ(view.SelectedSweep, 0);
  EXPECT_EQ(view.SingleSweepView, 0);
  EXPECT_EQ(host.started, (std::vector<std::string>{"/opt/ovn/ovngif"}));
  EXPECT_EQ(host.args, (std::vector<std::string>{"NumLoops=0", "FDelay=80", "EraseFile=True",
                                                 "FiltSt=cell01"}));
  // Voltage clamp: the same with its own selection and 70 ms.
  FakeHost vc;
  EXPECT_EQ(AnimateVCTraces(vc, setup).frames, 5);
  EXPECT_EQ(vc.sweeps, (std::vector<int>{4, 5, 6, 5, 4}));
  EXPECT_EQ(vc.args[1], "FDelay=70");
  EXPECT_EQ(view.SingleVCSweepView, 0);
  // Two visible steps: nothing at all.
  view.LastVisibleItem = 5;
  FakeHost none;
  EXPECT_EQ(AnimateIVTraces(none, setup).frames, 0);
  EXPECT_TRUE(none.saved.empty() && none.started.empty() && none.repaints.empty());
}

TEST_F(AnimationTest, ActionPotentialsNeedTheFirstSpikingSweepTwoBeforeTheLast) {
  rec.EpisodeCount = 10;
  iv.IVFirstSpikingSweep = 9;
  EXPECT_EQ(AnimateAPs(host, setup).frames, 0);
  iv.IVFirstSpikingSweep = 8;
  const AnimationRun r = AnimateAPs(host, setup);
  EXPECT_EQ(r.frames, 19);
  EXPECT_EQ(host.sweeps.front(), 1);
  EXPECT_EQ(host.sweeps[9], 10);
  EXPECT_EQ(host.sweeps.back(), 1);
  EXPECT_EQ(host.panels.front(), kSpikePanel);
}

TEST_F(AnimationTest, SampleWindowNeedsStepsOf100Samples) {
  rec.SampleInterval = 1e-4;
  view.FullFirstSample = 0;
  view.FullLastSample = 25999;
  EXPECT_EQ(AnimateSampleWindow(host, v, setup, 6).frames, 0);
  EXPECT_TRUE(host.saved.empty());
  view.FullLastSample = 26000;
  const AnimationRun r = AnimateSampleWindow(host, v, setup, 6);
  EXPECT_EQ(r.frames, 235);
  EXPECT_EQ(host.saved.front(), "/tmp/frames/cell01_P6_001.bmp");
  EXPECT_EQ(host.saved.back(), "/tmp/frames/cell01_P6_235.bmp");
  EXPECT_NEAR(host.windows[1].first, 0.01, 1e-6);   // moved by 100 samples
  EXPECT_NEAR(host.windows[1].second, 0.27, 1e-6);  // 2,600 samples wide
  EXPECT_EQ(host.args.back(), "FiltSt=cell01_P6");
  EXPECT_EQ(host.args.front(), "NumLoops=1");
  EXPECT_EQ(view.ZoomLastSample, 26000);
  // Box 5 numbers frames but saves none.
  FakeHost five;
  EXPECT_EQ(AnimateSampleWindow(five, v, setup, 5).frames, 235);
  EXPECT_TRUE(five.saved.empty());
}

// Every frame of the mEPSC sample window holds the events of its own
// window (an event every 1,000 samples: two or three in a window of 2,600),
// and the restored window all of them.
TEST_F(AnimationTest, SampleWindowFramesHoldTheirOwnEvents) {
  cfg.CurrentTask = 2;
  rec.SampleInterval = 1e-4;
  view.FullFirstSample = 0;
  view.FullLastSample = 26000;
  mepsc.MepscEventCount = 26;
  for (int i = 0; i < 26; ++i) ev.EventPeakPos[i] = 500 + 1000 * i;
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = 25;
  ASSERT_EQ(AnimateSampleWindow(host, v, setup, 1).frames, 235);
  ASSERT_EQ(host.items.size(), 235u);
  for (size_t k = 0; k < host.items.size(); ++k) {
    SCOPED_TRACE(k);
    const auto [first, last] = host.items[k];
    const auto [a, b] = host.samples[k];
    EXPECT_GE(last - first + 1, 2);
    EXPECT_LE(last - first + 1, 3);
    EXPECT_GE(ev.EventPeakPos[first], a);
    EXPECT_LE(ev.EventPeakPos[last], b);
  }
  EXPECT_EQ(view.ZoomFirstItem, 0);
  EXPECT_EQ(view.ZoomLastItem, 25);
}

TEST_F(AnimationTest, SpikeTrainWindowSlidesAndRestoresTheWholeRecording) {
  static bool reserved = ReserveSampleStore();
  ASSERT_TRUE(reserved);
  ResetSpTStore();
  cfg.CurrentTask = 3;
  testing::LoadTrain(testing::PeriodicTrain(5, 100), 100);
  SetPlotCode(3, 2, kPlotISIHist);
  RunSpTAnalysisHeadless(0);
  // The histogram of box 2 over the whole recording, before any frame.
  const std::vector<float> whole(ev.ISIHist, ev.ISIHist + 8'192);
  v.visibleBoxes = 2;
  const AnimationRun r = AnimateSpTWindow(host, v, setup, 2);
  EXPECT_NEAR(r.frames, 289, 2);
  EXPECT_EQ(host.saved.front(), "/tmp/frames/cell01_P2_001.bmp");
  EXPECT_EQ(host.panels.front(), 2);
  EXPECT_NEAR(host.windows[0].second - host.windows[0].first, 10, 1e-4);
  EXPECT_NEAR(host.windows[1].first, 10.0 / 32, 1e-5);
  EXPECT_EQ(host.args, (std::vector<std::string>{"NumLoops=1", "FDelay=70", "EraseFile=True",
                                                 "FiltSt=cell01_P2"}));
  EXPECT_EQ(view.ZoomFirstTime, view.FullFirstTime);
  EXPECT_EQ(view.ZoomLastTime, view.FullLastTime);
  EXPECT_EQ(view.ZoomLastItem, ev.SpikeCount - 1);
  // Box 2 shows the whole recording's histogram again, not the last frame's.
  EXPECT_EQ(std::vector<float>(ev.ISIHist, ev.ISIHist + 8'192), whole);
  // Box 1 and 2 repainted with their status lines for every frame, from
  // the statistics of the frame's window and then of the restored one.
  EXPECT_GE(v.statuses.size(), 2u * r.frames);
  EXPECT_EQ(host.statistics, r.frames + 1);
}

TEST_F(AnimationTest, StepsLostInTheRoundingOfLargeTimesEndTheRun) {
  view.FullFirstTime = 16777216.0f;  // 2^24 s: floats 2 s apart
  view.FullLastTime = 16777216.0f + 64;
  const AnimationRun r = AnimateSpTWindow(host, v, setup, 1);
  EXPECT_EQ(r.frames, 1);
  EXPECT_EQ(view.ZoomFirstTime, view.FullFirstTime);
}

// A frame that cannot be written ends the run with a report naming the
// file; the view keeps that frame's step and the program is not started.
TEST_F(AnimationTest, FailedFrameEndsTheRunWithItsReportAndWithoutTheProgram) {
  view.FirstVisibleItem = 1;
  view.LastVisibleItem = 5;
  host.failAt = 2;
  const AnimationRun r = AnimateIVTraces(host, setup);
  EXPECT_TRUE(r.saveFailed);
  EXPECT_EQ(r.frames, 3);
  EXPECT_EQ(host.saved.size(), 2u);
  EXPECT_TRUE(host.started.empty());
  EXPECT_EQ(view.SingleSweepView, 1);
  EXPECT_EQ(view.SelectedSweep, 3);
  // /tmp/frames/ does not exist here.
  EXPECT_EQ(r.error,
            "Cannot create file \"/tmp/frames/cell01_003.bmp\". The folder does not exist.");
  // The sliding window stays at the window of the failed frame as well.
  view.FullFirstSample = 0;
  view.FullLastSample = 26'000;
  rec.SampleInterval = 1e-4;
  FakeHost window;
  window.failAt = 1;
  const AnimationRun w = AnimateSampleWindow(window, v, setup, 1);
  EXPECT_TRUE(w.saveFailed);
  EXPECT_EQ(view.ZoomFirstSample, 100);
  EXPECT_EQ(view.ZoomLastSample, 2'700);
  EXPECT_TRUE(window.started.empty());
  // No program beside the executable: frames only.
  FakeHost quiet;
  setup.helperPath.clear();
  EXPECT_EQ(AnimateIVTraces(quiet, setup).frames, 9);
  EXPECT_TRUE(quiet.started.empty());
}

TEST_F(AnimationTest, AnimateThisPlotNeedsTheProgramAndFixesTheYRange) {
  cfg.CurrentTask = 2;
  cfg.SelectedPbox = 3;
  rec.TraceLength = 26001;
  rec.SampleInterval = 1e-4;
  view.FullLastSample = 26000;
  Panel(3).Autoscale = 0;
  const PlotMenuItem* mepsc = FindPlotMenuItem(PlotMenu::Mepsc, "m_animmepscplot");
  const PlotMenuItem* spt = FindPlotMenuItem(PlotMenu::SpT, "m_animsptplot");
  ASSERT_NE(mepsc, nullptr);
  ASSERT_NE(spt, nullptr);
  const PlotAnimation none{host, setup, false}, ready{host, setup, true};
  // Without the program: as any choice, the box scales anew and is
  // retitled, repainted and its status rewritten.
  EXPECT_EQ(ChoosePlotItem(v, PlotMenu::Mepsc, *mepsc, &none).frames, 0);
  EXPECT_EQ(Panel(3).Autoscale, 1);
  ASSERT_FALSE(v.titles.empty());
  EXPECT_EQ(v.titles.back().first, 3);
  EXPECT_EQ(v.titles.back().second, PlotTitle(PlotCodeOf(2, 3)));
  ASSERT_FALSE(v.statuses.empty());
  EXPECT_EQ(v.statuses.back().first, 3);
  // The code of the box stays: the item stores none.
  const int16_t code = PlotCodeOf(2, 3);
  v.titles.clear();
  EXPECT_EQ(ChoosePlotItem(v, PlotMenu::Mepsc, *mepsc, &ready).frames, 235);
  EXPECT_EQ(Panel(3).Autoscale, 0);
  EXPECT_EQ(PlotCodeOf(2, 3), code);
  EXPECT_TRUE(v.titles.empty());  // the run ends the choice
  EXPECT_EQ(host.saved.front(), "/tmp/frames/cell01_P3_001.bmp");
  rec.TraceLength = 999;
  EXPECT_EQ(ChoosePlotItem(v, PlotMenu::Mepsc, *mepsc, &ready).frames, 0);
  rec.DataLoaded = 0;
  EXPECT_EQ(ChoosePlotItem(v, PlotMenu::SpT, *spt, &ready).frames, 0);
}

}  // namespace
}  // namespace ovn::plotstest
