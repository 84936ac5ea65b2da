#include "shell/sequences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/vc/vc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_times.h"
#include "readers/io/mapped_file.h"
#include "readers/open/open_recording.h"
#include "results/results_test_util.h"
#include "results/send.h"
#include "settings/analysis_settings.h"
#include "settings/settings_io.h"
#include "shell/fake_view.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "support/mea_synth.h"
#include "support/probe_run.h"
#include "support/refused_abf.h"
#include "support/spike_file_builders.h"
#include "support/test_work.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

using testing::FakeView;
namespace fs = std::filesystem;

// An ovnb plate of electrodes A and B, 2 s at 10 kHz: a sine with a dip of
// -80 every `every` samples; electrode `nanAt` (none when -1) holds a sample
// that is not a number at sample 77.
void WriteDipsPlate(const fs::path& file, int every, int nanAt) {
  std::string f = testfiles::OvnbHeader(2, 20000, "0.0001", "ChNames=A;B;\r\n", 4096);
  for (int e = 0; e < 2; ++e)
    for (int i = 0; i < 20000; ++i) {
      float x = (i % every == every / 2) ? -80.0f : static_cast<float>(std::sin(0.1 * i));
      if (e == nanAt && i == 77) x = std::numeric_limits<float>::quiet_NaN();
      testfiles::AppendF32(f, x);
    }
  std::ofstream(file, std::ios::binary) << f;
}

const std::string kIVFile = std::string(OVN_DATA_DIR) + "/2020_03_02_0000.abf";

class SequencesTest : public testing::ShellStoreTest {
 protected:
  void SetUp() override {
    ShellStoreTest::SetUp();
    ResetIVStore();
    cfg.CurrentTask = 1;
    cfg.LayoutMode = 1;
  }
  // The folder shell/<name> of the work folder, emptied.
  static fs::path EmptyFolder(const std::string& name) {
    const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }
  // The analysis settings files in `dir`/settings, linked afresh by the
  // next open.
  static void SettingsFilesIn(const fs::path& dir) {
    settings_paths.SettingsFolder = dir / "settings";
    fs::create_directories(settings_paths.SettingsFolder);
    file_links = SettingsFileLinks{};
  }
  FakeView v;
};

TEST_F(SequencesTest, OpeningTheIVRecordingRunsTheChainAndSetsTheWindow) {
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  EXPECT_EQ(v.caption, "Ovantrellium 23.9.01 * 2020_03_02_0000.abf");
  EXPECT_TRUE(v.sendEnabled);
  EXPECT_TRUE(v.warnings.empty());
  EXPECT_EQ(v.loadedSettings, std::vector<int>{1});
  EXPECT_EQ(v.calcText.rfind("Calc. [ms]:  ", 0), 0u) << v.calcText;
  EXPECT_EQ(v.calcText.substr(v.calcText.size() - 5), "  (1)");
  EXPECT_EQ(v.displayText.rfind("Disp. [ms]:  ", 0), 0u) << v.displayText;
  EXPECT_EQ(v.corrText, "Corr.: 0");
  EXPECT_EQ(cfg.RecentFiles[1], "1|" + kIVFile);
  EXPECT_EQ(v.titles[1], PlotTitle(1));
  EXPECT_EQ(view.FullLastSample, rec.TraceLength - 1);
  EXPECT_EQ(Panel(kZoomPanel).Autoscale, 1);
  // Full, zoom and spike panels, then the visible plot boxes with status lines.
  const std::vector<int> runRepaints{5, 6, 7, 1, 2};
  ASSERT_GE(v.repaints.size(), runRepaints.size());
  EXPECT_EQ(std::vector<int>(v.repaints.end() - 5, v.repaints.end()), runRepaints);

  // The same results as the headless chain (the probe's "analyse --task 1").
  const std::string windowText = v.evaluation;
  const IVParamsRecord windowParams = iv.IVParams;
  EXPECT_FALSE(windowText.empty());
  ResetIVStore();
  ASSERT_TRUE(OpenRecording(1, kIVFile).loaded);
  PrepareIVAfterOpen();
  EXPECT_EQ(RunIVAnalysisHeadless(0), windowText);
  EXPECT_EQ(std::memcmp(&iv.IVParams, &windowParams, sizeof windowParams), 0);
}

TEST_F(SequencesTest, UnknownExtensionClearsTheLoadedRecording) {
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  v.repaints.clear();
  EXPECT_FALSE(OpenDataFile(v, "/nowhere/recording.xyz", false));
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_TRUE(open_state.DataFileName.empty());
  EXPECT_TRUE(shell.DataFilePath.empty());
  ASSERT_EQ(v.warnings.size(), 1u);
  // Refused as a failed reader is, with why.
  EXPECT_EQ(v.warnings[0], "Error opening recording.xyz\rno reader for .XYZ files in task 1");
  EXPECT_EQ(v.caption, "Ovantrellium 23.9.01 * ");  // no name after the marker
  EXPECT_FALSE(v.sendEnabled);
  EXPECT_FALSE(v.repaints.empty());   // the panels are painted empty
  EXPECT_EQ(cfg.RecentFiles[2], "");  // a failed open is not listed
}

fs::path g_shrinking;

// Runs right after a file was mapped: the file shrinks to 8192 bytes while
// the reader has it (copied over, rewritten by the acquisition program).
void ShrinkWhileMapped(const fs::path& p) {
  if (p != g_shrinking) return;
  std::thread t([&] { fs::resize_file(p, 8192); });
  t.join();
}

// A recording cut short says so in the first line of its evaluation, at the
// open and at every re-run; the next recording, whole or refused, shows
// none of it: a whole one has no such line, and a refused open (here one
// whose file shrank while it was read) leaves the evaluation empty rather
// than showing the lines of the recording before it.
TEST_F(SequencesTest, ACutRecordingSaysSoInItsEvaluationAndARefusalLeavesNoStaleLine) {
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "cut";
  fs::create_directories(dir);
  const fs::path cut = dir / "cut.abf";
  fs::copy_file(kIVFile, cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, fs::file_size(cut) - (2 * 2 * 20000 * 5 - 10));  // 11 of 16 episodes
  const std::string line =
      "\u25A0 The file ends inside episode 12 of a declared 16: episodes 1 to 11 (220000 samples "
      "per channel) are kept and the 130 of 20000 samples per channel of episode 12 are left "
      "out; 99870 of a declared 320000 samples per channel are missing.\r\n";

  ASSERT_TRUE(OpenDataFile(v, cut, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  EXPECT_EQ(rec.EpisodeCount, 11);
  EXPECT_EQ(v.evaluation.rfind(line + "\u25CB Sampling frequency: 10000 Hz\r\n", 0), 0u)
      << v.evaluation;
  RunIVAnalysis(v, 1, true);
  EXPECT_EQ(v.evaluation.rfind(line, 0), 0u) << v.evaluation;

  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  EXPECT_EQ(v.evaluation.find("The file ends"), std::string::npos) << v.evaluation;

  for (const bool afterCut : {false, true}) {
    SCOPED_TRACE(afterCut ? "after the cut recording" : "after the whole recording");
    if (afterCut) {
      ASSERT_TRUE(OpenDataFile(v, cut, false));
    }
    ASSERT_FALSE(v.evaluation.empty());
    g_shrinking = dir / "shrinking.abf";
    fs::copy_file(kIVFile, g_shrinking, fs::copy_options::overwrite_existing);
    v.warnings.clear();
    SetAfterMapHook(ShrinkWhileMapped);
    EXPECT_FALSE(OpenDataFile(v, g_shrinking, false));
    SetAfterMapHook(nullptr);
    ASSERT_EQ(v.warnings.size(), 1u);
    // Refused as a read of the ABF reader that failed.
    EXPECT_EQ(v.warnings[0], "Error opening shrinking.abf\rthe file shrank while it was read");
    EXPECT_EQ(v.evaluation, "");
  }
}

// A spike-time file cut inside its last time holds one spike too few to be
// shown: the open stops without a message and nothing is loaded.
TEST_F(SequencesTest, ATrainTooShortAfterItsCutRowStopsWithoutAMessage) {
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "cut_train";
  fs::create_directories(dir);
  const fs::path cut = dir / "cut.asc";
  std::ofstream(cut, std::ios::binary) << "1.5\r\n2.5\r\n3.5\r\n12.5\r\n1";
  cfg.CurrentTask = 3;
  EXPECT_FALSE(OpenDataFile(v, cut, false));
  EXPECT_TRUE(v.warnings.empty());
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(v.caption, "Ovantrellium 23.9.01 * ");
  EXPECT_EQ(shell.OpenRefusal, "the train holds 4 spikes; at least 5 are needed");
}

TEST_F(SequencesTest, FailedReadShowsTheReadersMessage) {
  cfg.CurrentTask = 4;
  EXPECT_FALSE(OpenDataFile(v, "/nowhere/missing.ddf", false));
  ASSERT_EQ(v.warnings.size(), 1u);
  EXPECT_EQ(v.warnings[0].rfind("Error opening missing.ddf", 0), 0u) << v.warnings[0];
  EXPECT_EQ(v.caption, "Ovantrellium 23.9.01 * ");  // no name after the marker
}

// fault: refusals whose cause the open knew showed another or none: a
// recording without a current channel (channels in dB and mV) in the mEPSC
// task loaded nothing and showed no box, and the probe gave only the detail;
// a gap-free ABF of more samples than a channel slot holds and a file that
// is no longer there read "The file might be open by another application
// or too many channels"; an episodic I-V file whose voltage and current are
// channels 2 and 3 read "Error opening <name>" alone. The box names the
// cause, as the probe's message does.
TEST_F(SequencesTest, ARefusalNamesItsCauseInTheBoxAndThroughTheProbe) {
  const fs::path dir = EmptyFolder("refusal_causes");
  const auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    return testing::SaveBytes(dir / name, bytes);
  };
  const struct {
    int task;
    fs::path file;
    std::string message;
  } cases[] = {
      {2, save("nocurrent.abf", testing::WriteABF(testing::NoCurrentChannelABF())),
       "Error opening nocurrent.abf\rno current channel"},
      {2, save("huge.abf", testing::ABFClaimingSamples(LayoutCapacity(1) + 1LL)),
       "Error opening huge.abf\rmore samples per channel than a channel slot holds"},
      {1, save("four.abf", testing::WriteABF(testing::FourChannelStepCell())),
       "Error opening four.abf\rthe voltage or current channel is channel 2 or 3, which has no "
       "sweep slot"},
      {2, dir / "gone.abf", "Error opening gone.abf\rno such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
    v.warnings.clear();
    cfg.CurrentTask = static_cast<uint8_t>(c.task);
    EXPECT_FALSE(OpenDataFile(v, c.file, false));
    EXPECT_EQ(rec.DataLoaded, 0);
    EXPECT_EQ(v.warnings, std::vector<std::string>{c.message});
    EXPECT_FALSE(v.sendEnabled);
    cfg.CurrentTask = 1;
    // The probe's open gives the same message, and the cause as its detail.
    EXPECT_EQ(
        testing::ProbeThroughPython(
            "open --task " + std::to_string(c.task) + " " + testing::ShellQuoted(c.file.string()),
            "import json,sys; j = json.load(sys.stdin); print(repr(j['message']), "
            "j['message'].endswith('\\r' + j['detail']))"),
        "'" + std::string(c.message).replace(c.message.find('\r'), 1, "\\r") + "' True\n");
  }
}

// A refused MEA file shows "Error opening <name>", a line break and why
// (fault: nothing after the line break).
TEST_F(SequencesTest, RefusedMEAFileShowsTheNameALineBreakAndWhy) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "mea_refusal";
  fs::create_directories(dir);
  const fs::path file = dir / "noels.ovnb";  // too few samples
  {
    std::string head =
        "** Ovantrellium 23.9.01\r\nHeadSize=4096\r\nNumChannels=2\r\nNumEls=0\r\n"
        "NumWells=1\r\nNumSamples=10\r\nADCDt=0.0001\r\nChNames=A;B;\r\n**\r\n";
    head.resize(4096 + 2 * 10 * 4, '\0');
    std::ofstream(file, std::ios::binary) << head;
  }
  cfg.CurrentTask = 5;
  EXPECT_FALSE(OpenDataFile(v, file, false));
  ASSERT_EQ(v.warnings.size(), 1u);
  EXPECT_EQ(v.warnings[0], "Error opening noels.ovnb\rNumSamples 10; more than 1000 are needed");
}

// An electrode whose trace holds samples that are not numbers is refused
// when it is chosen: a box says why (its spikes cannot be shown), as a
// refused open does; the next electrode of the plate is analysed again and
// says nothing.
TEST_F(SequencesTest, AnElectrodeWhoseTraceIsRefusedSaysWhy) {
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "mea_electrode_refusal";
  fs::create_directories(dir);
  const fs::path file = dir / "nan.ovnb";
  WriteDipsPlate(file, 1000, 1);
  cfg.CurrentTask = 5;
  ovnb.SelWell = 0;  // the combos' first items, as the window's fill selects them
  ovnb.SelElectrode = 0;
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  EXPECT_TRUE(v.warnings.empty()) << v.warnings[0];
  EXPECT_EQ(ev.MEASpikeCount, 20);  // a dip every 1,000 samples
  ovnb.SelElectrode = 1;            // the electrode combo's second item: the same 20 dips
  RunMEAAnalysis(v, 0);
  EXPECT_EQ(ev.MEASpikeCount, 0);  // shown empty: the box says why
  ASSERT_EQ(v.warnings.size(), 1u);
  EXPECT_EQ(v.warnings[0],
            "Error opening nan.ovnb\r1 of the 20000 samples of electrode B is not a number (NaN "
            "or infinite), the first at sample 78");
  ovnb.SelElectrode = 0;
  RunMEAAnalysis(v, 0);
  EXPECT_EQ(v.warnings.size(), 1u);
}

// Two recordings of one name from two folders share the spike-time file
// of the program folder. When the first electrode of the second recording
// is refused, its next electrode starts the file anew instead of adding a
// channel to the first recording's file. fault: the second recording's file
// kept the first recording's channels, and its refused electrode A read back
// with the 20 spikes of the other recording.
TEST_F(SequencesTest, SpikeTimesOfAnotherRecordingOfTheSameNameAreNeverExtended) {
  const fs::path dir = EmptyFolder("mea_same_name");
  fs::create_directories(dir / "first");
  fs::create_directories(dir / "second");
  fs::create_directories(dir / "program");
  shell.SettingsFolder = (dir / "program").string() + "/";
  // Electrodes A and B with a dip every 1,000 samples in the first, every
  // 500 in the second, whose electrode A holds a sample that is not a number.
  const fs::path first = dir / "first" / "plate.ovnb", second = dir / "second" / "plate.ovnb";
  WriteDipsPlate(first, 1000, -1);
  WriteDipsPlate(second, 500, 0);
  fs::last_write_time(first, fs::last_write_time(second) - std::chrono::hours(24));
  cfg.CurrentTask = 5;
  ovnb.SelWell = 0;
  ovnb.SelElectrode = 0;
  ASSERT_TRUE(OpenDataFile(v, first, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  EXPECT_EQ(SaveMEASpikeTimes(v), 2);
  const fs::path written = dir / "program" / "plate.ovnd";
  ASSERT_TRUE(ReadOvndSpikes(written).ok);
  EXPECT_EQ(rec.MEASpikeCounts1[0], 20);
  EXPECT_EQ(rec.MEASpikeCounts1[2], 20);

  ovnb.SelElectrode = 1;  // the electrode whose trace is read
  ASSERT_TRUE(OpenDataFile(v, second, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  EXPECT_EQ(SaveMEASpikeTimes(v), 1);
  ASSERT_TRUE(ReadOvndSpikes(written).ok);
  EXPECT_EQ(rec.MEASpikeCounts1[0], 0) << "electrode A of the second recording was refused";
  EXPECT_EQ(rec.MEASpikeCounts1[2], 40);
  std::ifstream in(written, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), 4096);
  EXPECT_NE(head.find("NumChannels=1\r\n"), std::string::npos) << head.substr(0, 300);
  EXPECT_NE(head.find("ChNames=B;\r\n"), std::string::npos) << head.substr(0, 300);
}

// A sound recording of 1.5 s opened in the mEPSC task, which needs 2 s:
// the preparation fails and the open stops without a message.
TEST_F(SequencesTest, AnMepscRecordingShorterThanTwoSecondsStopsWithoutAMessage) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "short_mepsc";
  fs::create_directories(dir);
  const fs::path file = dir / "short.txt";
  {
    std::ofstream f(file, std::ios::binary);
    f << "t [s]\tI [pA]\r\n";
    for (int r = 0; r < 1500; ++r) f << r * 0.001 << "\t" << (r % 7) * 0.5 << "\r\n";
  }
  cfg.CurrentTask = 2;
  EXPECT_FALSE(OpenDataFile(v, file, false));
  EXPECT_TRUE(v.warnings.empty());
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_FALSE(v.sendEnabled);
  EXPECT_EQ(shell.OpenRefusal, "the recording lasts 1.5 s; at least 2 s is needed");
}

TEST_F(SequencesTest, ChannelQuestionOkStopsTheOpenAndCancelShowsTheDialog) {
  const std::string oneChannel = std::string(OVN_DATA_DIR) + "/171116sh_0015.abf";
  EXPECT_FALSE(OpenDataFile(v, oneChannel, false));
  ASSERT_EQ(v.questions.size(), 1u);
  EXPECT_EQ(
      v.questions[0].rfind("Error opening 171116sh_0015.abf\rVm and Im channels are required.", 0),
      0u);
  EXPECT_TRUE(v.warnings.empty());  // the question was the message
  EXPECT_EQ(v.acquisitionDialogs, 0);
  EXPECT_EQ(v.caption, "Ovantrellium 23.9.01 * ");  // no name after the marker

  v.answerOk = false;  // Cancel: the acquisition settings dialog, then the open goes on
  OpenDataFile(v, oneChannel, false);
  EXPECT_EQ(v.acquisitionDialogs, 1);
  EXPECT_EQ(v.caption.substr(0, 23), "Ovantrellium 23.9.01 * ");
}

// The switch writes the analysis settings of the recording it unloads, while
// it is still loaded, and leaves the caption alone.
TEST_F(SequencesTest, TaskSwitchWritesUnsavedAnalysisSettingsFirst) {
  cfg.SaveSettings = 1;
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  const std::string caption = v.caption;
  TaskSwitch(v, 1);
  ASSERT_EQ(v.saved, std::vector<int>{1});
  EXPECT_EQ(v.loadedWhenSaved, std::vector<int>{1});  // written while still loaded
  EXPECT_EQ(v.caption, caption);                      // the switch leaves the caption alone
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(cfg.CurrentTask, 2);
  EXPECT_EQ(cfg.LayoutMode, 2);
  EXPECT_EQ(v.looks.back(), 2);
  EXPECT_EQ(v.layouts, 1);
  EXPECT_EQ(v.workbookSessionsEnded, 1);
  EXPECT_EQ(v.evaluation, "");
  EXPECT_FALSE(v.sendEnabled);
  EXPECT_EQ(v.titles[1], PlotTitle(101));

  // Autosave off, or nothing loaded: nothing is written.
  v.saved.clear();
  TaskSwitch(v, 0);
  EXPECT_TRUE(v.saved.empty());
  cfg.SaveSettings = 0;
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  TaskSwitch(v, 3);
  EXPECT_TRUE(v.saved.empty());
  EXPECT_EQ(cfg.CurrentTask, 4);
  TaskSwitch(v, 5);  // no such tab
  EXPECT_EQ(cfg.CurrentTask, 4);
}

TEST_F(SequencesTest, TaskSwitchLeavesManualModeAndResetsMargins) {
  cfg.ManualMode = 1;
  cfg.AddToBatch = 1;
  Panel(kFullPanel).LeftMargin = 10;
  Panel(kZoomPanel).LeftMargin = 12;
  view.IgnoredCount = 3;
  v.corrText = "Corr.: 4";
  TaskSwitch(v, 4);
  EXPECT_EQ(cfg.ManualMode, 0);
  // The correction label is left as it was; Sends append to the batch list
  // no more, as the cleared mark of the option shows.
  EXPECT_EQ(v.corrText, "Corr.: 4");
  EXPECT_EQ(cfg.AddToBatch, 0);
  EXPECT_EQ(Panel(kFullPanel).LeftMargin, 36);
  EXPECT_EQ(Panel(kZoomPanel).LeftMargin, 36);
  EXPECT_EQ(view.IgnoredCount, 0);
  EXPECT_EQ(cfg.CurrentTask, 5);
}

TEST_F(SequencesTest, StagesAboveSevenOnlyRedisplay) {
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  const IVParamsRecord before = iv.IVParams;
  iv.IVParams.Vrest = 12345.0f;  // a chain step would overwrite it
  v.evaluation.clear();
  v.repaints.clear();
  RunIVAnalysis(v, 9, false);
  EXPECT_EQ(iv.IVParams.Vrest, 12345.0f);
  EXPECT_FALSE(v.evaluation.empty());
  EXPECT_EQ(v.repaints, (std::vector<int>{1, 2}));  // no trace panel without redraw
  iv.IVParams = before;
  v.repaints.clear();
  RunIVAnalysis(v, 3, false);
  EXPECT_EQ(v.repaints, (std::vector<int>{7, 1, 2}));  // stage 3 repaints the spike panel
}

TEST_F(SequencesTest, VoltageClampRunnerRunsItsChainAndShowsTheDiagnosis) {
  rec.TraceLength = 1000;
  v.visibleBoxes = 4;
  RunVCAnalysis(v, 0, true);
  EXPECT_EQ(v.repaints, (std::vector<int>{5, 6, 7, 1, 2, 3, 4}));
  EXPECT_EQ(v.statusLines, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(view.ZoomLastSample, 999);
  EXPECT_EQ(v.calcText.rfind("Calc. [ms]:  ", 0), 0u);
  // No marker events in an empty recording: the diagnosis says so.
  EXPECT_EQ(v.evaluation.rfind("\xE2\x96\xA0 Number of voltage command steps: 0\r\n", 0), 0u);
}

// ---- worker threads -----------------------------------------------------------

std::atomic<int> finishedWork{0};

void SlowWork(int32_t, int32_t, int32_t) {
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  finishedWork.fetch_add(1);
}

// Starts three workers as a threaded calculation does.
void StartWorkers() {
  finishedWork = 0;
  workers.RunningWorkers = 0;
  for (int k = 0; k < 3; ++k) {
    ++workers.RunningWorkers;
    TCalcThread::Create(k, 0, 0, SlowWork, [](TCalcThread*) { --workers.RunningWorkers; });
  }
}

struct Action {
  const char* name;
  void (*run)(FakeView&);
};
void PrintTo(const Action& a, std::ostream* os) {
  *os << a.name;
}

class SequencesWaitThreaded : public SequencesTest, public ::testing::WithParamInterface<Action> {};

TEST_P(SequencesWaitThreaded, WaitsUntilEveryWorkerReported) {
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  cfg.SaveSettings = 1;
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  StartWorkers();
  int workersAtFirstRepaint = -1;
  v.onRepaint = [&](int) {
    if (workersAtFirstRepaint < 0) workersAtFirstRepaint = workers.RunningWorkers;
  };
  GetParam().run(v);
  EXPECT_EQ(workers.RunningWorkers, 0);
  EXPECT_EQ(finishedWork.load(), 3);
  for (int w : v.workersWhenSaved) EXPECT_EQ(w, 0);
  if (workersAtFirstRepaint >= 0) {
    EXPECT_EQ(workersAtFirstRepaint, 0);
  }
  SetGuiDispatcher(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, SequencesWaitThreaded,
    ::testing::Values(Action{"TaskSwitch", [](FakeView& v) { TaskSwitch(v, 1); }},
                      Action{"Open", [](FakeView& v) { OpenDataFile(v, kIVFile, true); }},
                      Action{"Rerun", [](FakeView& v) { RunIVAnalysis(v, 0, true); }},
                      Action{"Close", [](FakeView& v) { CloseSequence(v); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A 24-well MEA file opened in the window: the thresholds of the MEA store
// are what its analysis settings file saves and restores, and none of an
// earlier recording is left in them.
TEST_F(SequencesTest, OpeningLinksTheMEAThresholdsToTheSettingsFile) {
  const fs::path dir = EmptyFolder("mea_thresholds");
  const fs::path file = dir / "plate24.ovnb";
  testing::WriteTwentyFourWellPlate(file, 2000, false);
  SettingsFilesIn(dir);
  ResetMEAStore();
  mea.MEAThresholds24[5][0] = -99.0f;  // of an earlier recording
  cfg.CurrentTask = 5;
  cfg.LoadSettings = 0;
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  ASSERT_EQ(rec.PlateWells, 24);
  EXPECT_EQ(file_links.mea.thresholds1, mea.MEAThresholds1);
  EXPECT_EQ(file_links.mea.thresholds24, &mea.MEAThresholds24[0][0]);
  EXPECT_EQ(file_links.mea.thresholds48, &mea.MEAThresholds48[0][0]);
  EXPECT_EQ(mea.MEAThresholds24[5][0], 0.0f);

  mea.MEAThresholds24[3][1] = -42.5f;
  mea.MEAThresholds24[23][1] = -7.25f;
  cfg.MEASettingsChanged = 1;
  ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
  ClearMEAThresholds();
  ASSERT_EQ(mea.MEAThresholds24[3][1], 0.0f);
  NoWindowSettingsView quiet;
  EXPECT_EQ(LoadMEASettings(quiet).outcome, SettingsFileOutcome::Restored);
  EXPECT_EQ(mea.MEAThresholds24[3][1], -42.5f);
  EXPECT_EQ(mea.MEAThresholds24[23][1], -7.25f);
  EXPECT_EQ(mea.MEAThresholds24[0][0], 0.0f);
  file_links = SettingsFileLinks{};
  settings_paths = SettingsPaths{};
}

// Regression: the voltage-clamp settings file was never linked to the
// correction arrays, so every count was written as 0 and nothing came back.
// After an open a corrected peak of the voltage-clamp store is what the
// recording's file saves and restores, with its flag and the count.
TEST_F(SequencesTest, OpeningLinksTheVoltageClampCorrectionsToTheSettingsFile) {
  const fs::path dir = EmptyFolder("vc_corrections");
  const fs::path file = dir / "steps.ddf";
  {
    vcsynth::Protocol p;
    p.seed = 7;
    std::ofstream(file, std::ios::binary) << vcsynth::MakeDDF(p, vcsynth::Make(p, {}));
  }
  SettingsFilesIn(dir);
  cfg.CurrentTask = 4;
  cfg.LoadSettings = 0;
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  EXPECT_EQ(file_links.vc.flags[2], vc.VCCorrImmax);
  EXPECT_EQ(file_links.vc.values[4], vc.VCImax);
  EXPECT_EQ(file_links.vc.corrTotal, &shell.VCCorrTotal);

  vc.VCCorrImmax[3] = 1;
  vc.VCImax[3] = -321.5f;
  vc.VCImaxT[3] = 0.0125f;
  cfg.VCSettingsChanged = 1;
  ASSERT_EQ(SaveVCSettings(), SettingsWrite::Written);
  ClearVCFlags();
  vc.VCImax[3] = vc.VCImaxT[3] = 0;
  shell.VCCorrTotal = 0;
  NoWindowSettingsView quiet;
  EXPECT_EQ(LoadVCSettings(quiet).outcome, SettingsFileOutcome::Restored);
  EXPECT_EQ(vc.VCCorrImmax[3], 1);
  EXPECT_EQ(vc.VCImax[3], -321.5f);
  EXPECT_EQ(vc.VCImaxT[3], 0.0125f);
  EXPECT_EQ(shell.VCCorrTotal, 1);
  file_links = SettingsFileLinks{};
  settings_paths = SettingsPaths{};
}

// An MEA electrode of NaN samples is refused in the window with the reader's
// reason, as an open is, and Send writes no row for it and says nothing (a row of zeros would
// pass for a silent electrode); the next electrode is analysed and sent.
TEST_F(SequencesTest, AnMEAElectrodeOfNaNSamplesIsRefusedInTheWindowAndNotSent) {
  testutil::TempCwd cwd("mea_nan_send");
  const std::filesystem::path file = cwd.dir() / "nan.ovnb";
  {
    const std::string head = testfiles::OvnbHeader(2, 2000, "0.0001", "ChNames=11;12;\r\n");
    std::ofstream out(file, std::ios::binary);
    out << head;
    std::vector<float> trace(2000, std::nanf(""));
    out.write(reinterpret_cast<const char*>(trace.data()), trace.size() * sizeof(float));
    for (int i = 0; i < 2000; ++i) trace[i] = i % 400 == 200 ? -300.0f : 0.1f * (i % 7);
    out.write(reinterpret_cast<const char*>(trace.data()), trace.size() * sizeof(float));
  }
  testutil::FakeHost host;
  cfg.CurrentTask = 5;
  cfg.LoadSettings = 0;
  cfg.SaveRes = 1;  // CSV
  ovnb.SelWell = ovnb.SelElectrode = 0;
  const std::string refusal =
      "Error opening nan.ovnb\r2000 of the 2000 samples of electrode 11 are not numbers (NaN or "
      "infinite), the first at sample 1";
  ASSERT_TRUE(OpenDataFile(v, file, false));
  EXPECT_EQ(v.warnings, std::vector<std::string>{refusal});
  EXPECT_EQ(SendResults(), 0);  // the open said why; Send writes no row
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(std::filesystem::exists("OVn_Params_MEA.csv"));

  ovnb.SelElectrode = 1;
  RunMEAAnalysis(v, 0);
  EXPECT_EQ(v.warnings.size(), 1u);
  EXPECT_EQ(SendResults(), 1);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(std::filesystem::exists("OVn_Params_MEA.csv"));
}

// A range of interest whose end comes before its start in the analysis
// settings file (an edited or damaged file) covers no sample: taken in, it
// showed as a band over its events while its Send row counted none. It is
// left out and named, and the Send writes the recording's row alone.
TEST_F(SequencesTest, ARangeOfInterestEndingBeforeItStartsIsLeftOutAndNeverSent) {
  namespace fs = std::filesystem;
  // The open reads the recording's analysis settings file as the window does.
  struct Messages : NoWindowSettingsView {
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
  };
  struct ReadingView : FakeView {
    void LoadAnalysisSettings(int task) override {
      FakeView::LoadAnalysisSettings(task);
      ovn::LoadAnalysisSettings(task, settings);
    }
    Messages settings;
  } v;
  testutil::TempCwd cwd("reversed_range");
  settings_paths.SettingsFolder = cwd.dir() / "settings";
  fs::create_directories(settings_paths.SettingsFolder / "Data mEPSC");
  file_links = SettingsFileLinks{};
  testutil::FakeHost host;
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  // The rows go beside the recording: a copy in the test's folder.
  const fs::path file = cwd.dir() / "File_axon_1.abf";
  fs::copy_file(fs::path(OVN_DATA_DIR) / "File_axon_1.abf", file);
  cfg.CurrentTask = 2;
  cfg.MOutwardCurr = 1;  // the minis of this recording are outward
  cfg.LoadSettings = 0;
  cfg.SaveRes = 1;  // CSV
  ASSERT_TRUE(OpenDataFile(v, file, false));
  WaitForWorkers();
  const int32_t a = rec.TraceLength / 5, b = 2 * (rec.TraceLength / 5);
  int inside = 0;
  for (int32_t i = 0; i < mepsc.MepscEventCount; ++i)
    inside += ev.EventPeakPos[i] >= a && ev.EventPeakPos[i] <= b;
  ASSERT_GT(inside, 5);
  const int ignored = view.IgnoredCount;
  view.RoiCount = 1;
  view.RoiRanges[1] = {a, b};
  view.RoiTypes[1] = 1;
  cfg.MEPSCSettingsChanged = 1;
  ASSERT_EQ(SaveMEPSCSettings(), SettingsWrite::Written);
  const fs::path dat = AnalysisSettingsPath(2);
  std::string bytes = testutil::ReadFile(dat);
  const size_t at = 1024 + 4 * 2 * static_cast<size_t>(ignored);  // the range's start, then end
  ASSERT_GE(bytes.size(), at + 8);
  std::string start = bytes.substr(at, 4), end = bytes.substr(at + 4, 4);
  bytes.replace(at, 4, end);
  bytes.replace(at + 4, 4, start);
  std::ofstream(dat, std::ios::binary | std::ios::trunc) << bytes;

  cfg.LoadSettings = 1;
  ASSERT_TRUE(OpenDataFile(v, file, false));
  WaitForWorkers();
  EXPECT_EQ(view.RoiCount, 0);
  const std::string all = [&] {
    std::string t;
    for (const std::string& w : v.settings.shown) t += w + "|";
    return t;
  }();
  EXPECT_NE(all.find("1 range(s) of interest ending before they start, left out"),
            std::string::npos)
      << all;
  EXPECT_EQ(SendResults(), 1);
  std::ifstream csv("OVn_Params_mEPSC.csv");
  std::string line;
  std::vector<std::vector<std::string>> rows;
  while (std::getline(csv, line)) {
    std::vector<std::string> f(1);
    for (const char c : line) {
      if (c == ',')
        f.emplace_back();
      else if (c != '\r')
        f.back() += c;
    }
    if (f.size() > 12 && (f[9] == "Full" || f[9] == "Control")) rows.push_back(f);
  }
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.size(), 1u) << "the range holds " << inside << " events";
  for (const auto& r : rows) {
    SCOPED_TRACE(r[9]);
    EXPECT_EQ(r[9], "Full");
    EXPECT_NE(r[12], "0");
  }
  SetGuiDispatcher(nullptr);
  file_links = SettingsFileLinks{};
  settings_paths = SettingsPaths{};
}

// Every open turns the task's settings title black before the recording's
// settings file may restore something, also with "Load last settings" off
// (then nothing is read); a switch leaves the MEA electrodes and threshold
// and the voltage-clamp leak resistance as they are.
TEST_F(SequencesTest, OpensTurnTheTitleBlackAndSwitchesKeepThePageBoxes) {
  for (const uint8_t load : {1, 0}) {
    cfg.LoadSettings = load;
    v.blackTitles.clear();
    v.loadedSettings.clear();
    ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
    EXPECT_EQ(v.blackTitles, std::vector<int>{1}) << int(load);
    EXPECT_EQ(v.loadedSettings.size(), size_t{load}) << int(load);
  }
  v.edits.clear();
  v.meaComboFills = 0;
  TaskSwitch(v, 4);
  TaskSwitch(v, 3);
  EXPECT_EQ(v.meaComboFills, 0);
  EXPECT_EQ(v.edits.count("ed_meaevth"), 0u);
  EXPECT_EQ(v.edits.count("ed_leakresist"), 0u);
}

}  // namespace
}  // namespace ovn
