// The animation items of the zoom popups and "Animate APs" of the spike
// panel: each runs its task's animation in the zoom or spike panel, over a
// fake window that records the frames it is asked to save and the program
// it is asked to start; without the program or a recording nothing happens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_store.h"
#include "foundation/threads.h"
#include "panels/spike_iv.h"
#include "readers/open/open_recording.h"
#include "shell/fake_view.h"
#include "shell/shell_state.h"
#include "shell/zoom_commands.h"
#include "support/iv_plot_fixture.h"
#include "support/spike_train_synth.h"

namespace ovn {
namespace {

struct FakeHost : AnimationHost {
  void RepaintPanel(int panel) override { repaints.push_back(panel); }
  void ProcessPendingEvents() override {}
  void RefreshStatistics() override {}
  bool SaveFrame(int panel, const std::string& path) override {
    saved.push_back(path);
    panels.push_back(panel);
    return true;
  }
  void StartProgram(const std::string& program, const std::vector<std::string>& a) override {
    started.push_back(program);
    args = a;
  }
  bool Untouched() const { return saved.empty() && started.empty() && repaints.empty(); }
  std::vector<int> repaints, panels;
  std::vector<std::string> saved, started, args;
};

class AnimationCommandsTest : public plotstest::PlotsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  static void TearDownTestSuite() { ReleaseSampleStore(); }
  void SetUp() override {
    PlotsTest::SetUp();
    ResetSpTStore();
    ResetMUAStore();
    cfg.MultiUnitMode = 0;
    shell = ShellState{};
    shell.AnimTempFolder = "/tmp/frames/";
    shell.AnimHelperPath = "/opt/ovn/ovngif";
    shell.AnimHelperReady = 1;
    open_state.DataFileName = "cell01.abf";
    SetGuiDispatcher(nullptr);  // multi-unit spectra on this thread
  }
  void TearDown() override { WaitForWorkers(); }
};

// Three I-V steps shown in the zoom panel.
void IVSteps() {
  cfg.CurrentTask = 1;
  plotstest::SetSteps(3, -50, 50);
  view.FirstVisibleItem = 1;
  view.LastVisibleItem = 3;
}
void VCSteps() {
  cfg.CurrentTask = 4;
  markers.Level4Count = 3;
  view.FirstVisibleItem = 1;
  view.LastVisibleItem = 3;
}
// A trace of 26,001 samples: a window of 2,600 samples moved by 100.
void SampledTrace(int task) {
  cfg.CurrentTask = static_cast<uint8_t>(task);
  rec.TraceLength = 26001;
  rec.SampleInterval = 1e-4;
  view.FullFirstSample = 0;
  view.FullLastSample = 26000;
}
// 500 spikes over 100 s.
void SpikeTrain() {
  cfg.CurrentTask = 3;
  testing::LoadTrain(testing::PeriodicTrain(5, 100), 100);
  RunSpTAnalysisHeadless(0);
}
// One well of two electrodes firing at 1 and 2 Hz over 20 s.
void Plate() {
  cfg.CurrentTask = 3;
  cfg.MultiUnitMode = 1;
  rec.PlateWells = 1;
  rec.ElectrodesInUse = 2;
  rec.CurrentWell = 0;
  rec.RecordingDuration = 20;
  for (int e = 0; e < 2; ++e) {
    const std::vector<float> t = testing::PeriodicTrain(e + 1, 20, 0.25);
    std::copy(t.begin(), t.end(), rec.TraceStore + MEASpikeIndex(1, 0, e, 0, 0));
    *MEASpikeCountRef(1, 0, e, 0) = static_cast<int32_t>(t.size());
  }
  RunMUAAnalysisHeadless(0);
}

TEST_F(AnimationCommandsTest, EachItemRunsItsTasksAnimationInTheZoomPanel) {
  const struct {
    const char* what;
    ZoomCommand c;
    std::function<void()> fixture;
    int frames;
    const char* first;
    const char* delay;
    const char* filter;
  } cases[] = {
      {"I-V steps", ZoomCommand::IVAnimate, IVSteps, 5, "cell01_001", "FDelay=80", "FiltSt=cell01"},
      {"VC steps", ZoomCommand::VCAnimate, VCSteps, 5, "cell01_001", "FDelay=70", "FiltSt=cell01"},
      {"mEPSC trace", ZoomCommand::AnimateTraceSweep, [] { SampledTrace(2); }, 235, "cell01_P6_001",
       "FDelay=80", "FiltSt=cell01_P6"},
      {"MEA trace", ZoomCommand::AnimateTraceSweep, [] { SampledTrace(5); }, 235, "cell01_P6_001",
       "FDelay=80", "FiltSt=cell01_P6"},
      {"spike train", ZoomCommand::AnimateTraceSweep, SpikeTrain, 289, "cell01_P6_001", "FDelay=70",
       "FiltSt=cell01_P6"},
      {"multi-unit view", ZoomCommand::AnimateTraceSweep, Plate, 289, "cell01_P6_001", "FDelay=70",
       "FiltSt=cell01_P6"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    k.fixture();
    FakeHost host;
    const AnimationRun r = ZoomAnimationCommand(host, v, k.c);
    EXPECT_NEAR(r.frames, k.frames, k.frames > 250 ? 2 : 0);
    ASSERT_EQ(host.saved.size(), static_cast<size_t>(r.frames));
    EXPECT_EQ(host.saved.front(), "/tmp/frames/" + std::string(k.first) + ".bmp");
    EXPECT_EQ(host.panels, std::vector<int>(r.frames, kZoomPanel));
    EXPECT_EQ(host.started, std::vector<std::string>{"/opt/ovn/ovngif"});
    ASSERT_EQ(host.args.size(), 4u);
    EXPECT_EQ(host.args[1], k.delay);
    EXPECT_EQ(host.args[3], k.filter);
    // The view is left as before the run: all steps, the whole recording.
    EXPECT_EQ(view.SingleSweepView, 0);
    EXPECT_EQ(view.SingleVCSweepView, 0);
    EXPECT_EQ(host.repaints.back(), kZoomPanel);
    if (k.c == ZoomCommand::AnimateTraceSweep) {
      EXPECT_EQ(view.ZoomLastTime, cfg.CurrentTask == 3 ? view.FullLastTime : 2.6f);
      EXPECT_EQ(v.repainted.back(), 4);  // the boxes show the restored window
    }
    // The plain command handler leaves the animations to this one.
    EXPECT_TRUE(IsZoomAnimation(k.c));
    testing::FakeView window;
    ZoomMenuCommand(window, k.c);
    EXPECT_TRUE(window.repaints.empty());
  }
}

TEST_F(AnimationCommandsTest, ItemsDoNothingWithoutProgramRecordingTaskOrEnoughData) {
  const struct {
    const char* what;
    ZoomCommand c;
    std::function<void()> fixture;
  } cases[] = {
      {"no program", ZoomCommand::IVAnimate, [] { IVSteps(), shell.AnimHelperReady = 0; }},
      {"no recording", ZoomCommand::VCAnimate, [] { VCSteps(), rec.DataLoaded = 0; }},
      {"trace sweep without recording", ZoomCommand::AnimateTraceSweep,
       [] { SampledTrace(2), rec.DataLoaded = 0; }},
      {"trace sweep without program", ZoomCommand::AnimateTraceSweep,
       [] { SpikeTrain(), shell.AnimHelperReady = 0; }},
      {"two sweeps", ZoomCommand::IVAnimate, [] { IVSteps(), rec.EpisodeCount = 2; }},
      {"one VC step", ZoomCommand::VCAnimate, [] { VCSteps(), markers.Level4Count = 1; }},
      {"I-V item in the VC task", ZoomCommand::IVAnimate, [] { IVSteps(), cfg.CurrentTask = 4; }},
      {"VC item in the I-V task", ZoomCommand::VCAnimate, [] { VCSteps(), cfg.CurrentTask = 1; }},
      {"999 samples", ZoomCommand::AnimateTraceSweep,
       [] { SampledTrace(5), rec.TraceLength = 999; }},
      {"49 spikes", ZoomCommand::AnimateTraceSweep, [] { SpikeTrain(), ev.SpikeCount = 49; }},
      {"trace sweep in the I-V task", ZoomCommand::AnimateTraceSweep, [] { SampledTrace(1); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    k.fixture();
    const ViewState before = view;
    FakeHost host;
    EXPECT_EQ(ZoomAnimationCommand(host, v, k.c).frames, 0);
    EXPECT_TRUE(host.Untouched());
    EXPECT_EQ(view.ZoomLastSample, before.ZoomLastSample);
    EXPECT_EQ(view.ZoomLastTime, before.ZoomLastTime);
  }
}

// "Animate APs": the handler of the spike panel's popup asks the window,
// whose hook runs the sweeps of the spike panel; the panel is repainted
// afterwards.
TEST_F(AnimationCommandsTest, AnimateAPsStepsTheSweepsOfTheSpikePanel) {
  struct Window : SpikeMenuHost {
    void ExportAPs(int, int) override {}
    bool AnimationReady() override { return shell.AnimHelperReady != 0; }
    void AnimateAPs() override { runs.push_back(SpikePanelAnimation(host)); }
    void RepaintSpikePanel() override { ++repaints; }
    FakeHost host;
    std::vector<AnimationRun> runs;
    int repaints = 0;
  };
  plotstest::SetSteps(10, -200, 50);
  iv.IVFirstSpikingSweep = 8;
  Window w;
  m_ivdraw1stClick(w, SpikeMenuItem::AnimateAPs);
  ASSERT_EQ(w.runs.size(), 1u);
  EXPECT_EQ(w.runs[0].frames, 19);  // sweeps 1..10 and 9..1
  EXPECT_EQ(w.host.panels, std::vector<int>(19, kSpikePanel));
  EXPECT_EQ(w.host.saved.back(), "/tmp/frames/cell01_019.bmp");
  EXPECT_EQ(w.host.args, (std::vector<std::string>{"NumLoops=0", "FDelay=80", "EraseFile=True",
                                                   "FiltSt=cell01"}));
  EXPECT_EQ(view.SingleSweepView, 0);
  EXPECT_EQ(view.SelectedSweep, 0);
  EXPECT_EQ(w.repaints, 1);
  // Without the program or without a recording: no frame, no program.
  for (auto off : {&shell.AnimHelperReady, &rec.DataLoaded}) {
    *off = 0;
    FakeHost host;
    EXPECT_EQ(SpikePanelAnimation(host).frames, 0);
    EXPECT_TRUE(host.Untouched());
    *off = 1;
  }
  // Not enough spiking sweeps: nothing either.
  iv.IVFirstSpikingSweep = 9;
  FakeHost host;
  EXPECT_EQ(SpikePanelAnimation(host).frames, 0);
  EXPECT_TRUE(host.Untouched());
}

}  // namespace
}  // namespace ovn
