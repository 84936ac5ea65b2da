#include "shell/task_runners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "results/spike_file.h"
#include "settings/analysis_settings.h"
#include "settings/settings_io.h"
#include "shell/fake_view.h"
#include "shell/labels.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "support/full_disk.h"
#include "support/mepsc_synth.h"
#include "support/probe_run.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using testing::FakeView;

const std::string kMepscFile = std::string(OVN_DATA_DIR) + "/File_axon_1.abf";

class TaskRunnersTest : public testing::DispatchedShellTest {
 protected:
  void SetUp() override {
    DispatchedShellTest::SetUp();
    mepsctest::ResetMepscState();
    cfg.LoadSettings = 0;
    cfg.SaveSettings = 0;
  }
  FakeView v;
  // Opens the plate `file` in the MEA task on `electrode` of well 0, with
  // the program data folder `dir`/data, where the spike-time export writes.
  ::testing::AssertionResult OpenInMEA(const std::filesystem::path& dir,
                                       const std::filesystem::path& file, int32_t electrode = 0) {
    shell.SettingsFolder = (dir / "data").string() + "/";
    std::filesystem::create_directories(dir / "data");
    cfg.CurrentTask = 5;
    ovnb.SelWell = 0;
    ovnb.SelElectrode = electrode;
    if (OpenDataFile(v, file, false)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (v.warnings.empty() ? "" : v.warnings[0]);
  }
  // The folder shell/<name> of the work folder, emptied.
  static std::filesystem::path EmptyFolder(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(OVN_TEST_WORK) / "shell" / name;
    std::filesystem::remove_all(dir);
    return dir;
  }
  // The probe's spike-time export of the plate `file` into `out`.
  static std::string ExportCommand(const std::filesystem::path& file,
                                   const std::filesystem::path& out) {
    return "export ovnd --task 5 " + testing::ShellQuoted(file.string()) + " --out " +
           testing::ShellQuoted(out.string());
  }
  // The two files hold the same bytes.
  static bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
  }
};

// The window's mEPSC run finds the events the headless chain finds, hands
// the fits to workers, and when the last one has reported shows the fits
// (zoom and spike panels) and the fit statistics.
TEST_F(TaskRunnersTest, MepscOpenDetectsOnTheGuiThreadAndCompletesTheFitsThroughTheDispatcher) {
  SetCPUCount(4);
  cfg.CurrentTask = 2;
  cfg.MOutwardCurr = 1;  // the events of this recording are outward
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  WaitForWorkers();
  ASSERT_GT(mepsc.MepscEventCount, 20);
  EXPECT_GT(mepsc.MepscFitCount, 0);
  EXPECT_FALSE(v.evaluation.empty());
  EXPECT_GE(v.Repaints(kZoomPanel), 1);
  EXPECT_GE(v.Repaints(kSpikePanel), 1);
  EXPECT_EQ(v.edits["ed_mepscestimnoise"], OneDecimalText(cfg.MEstimNoise));
  const std::vector<int32_t> peaks(ev.EventPeakPos, ev.EventPeakPos + mepsc.MepscEventCount);

  // The headless chain on the same recording.
  PrepareMepscAfterOpen();
  ASSERT_TRUE(PrepareMEPSCTrace(false));
  RunMEPSCAnalysisHeadless();
  ASSERT_EQ(mepsc.MepscEventCount, static_cast<int32_t>(peaks.size()));
  EXPECT_TRUE(std::equal(peaks.begin(), peaks.end(), ev.EventPeakPos));
}

// Below 2 s a trace is not prepared; at 2 s it is.
TEST_F(TaskRunnersTest, MepscPreparationNeedsTwoSeconds) {
  for (const auto& [samples, prepared] : {std::pair{19'900, false}, std::pair{20'000, true}}) {
    mepsctest::ResetMepscState();
    float* x = mepsctest::SetUpChannels(samples, 1e-4, false);
    for (int i = 0; i < samples; ++i) x[i] = static_cast<float>(std::sin(0.01 * i));
    SetChannelBuffers();
    SCOPED_TRACE(samples);
    v.edits.clear();
    EXPECT_EQ(PrepareMEPSCView(v, false), prepared);
    EXPECT_EQ(v.edits.count("ed_mepscestimnoise"), prepared ? 1u : 0u);
  }
}

// A list of spike times needs 5 spikes and 1 s; a sampled trace only 1 s.
TEST_F(TaskRunnersTest, SpikeTrainViewNeedsASecondAndFiveSpikeTimes) {
  struct Case {
    uint8_t samples;
    float duration;
    int32_t spikes;
    bool shown;
  } cases[] = {{0, 10.0f, 4, false}, {0, 10.0f, 5, true},  {0, 0.99f, 50, false},
               {1, 1.0f, 0, true},   {1, 0.99f, 0, false}, {1, 30.0f, 0, true}};
  for (const Case& c : cases) {
    rec.TraceHasSamples = c.samples;
    rec.RecordingDuration = c.duration;
    ev.SpikeCount = c.spikes;
    view.FullLastTime = -1;
    SCOPED_TRACE(::testing::Message() << int{c.samples} << " " << c.duration << " " << c.spikes);
    EXPECT_EQ(InitSpTView(), c.shown);
    EXPECT_EQ(view.FullLastTime, c.shown ? c.duration : -1.0f) << "a refusal changes nothing";
  }
}

// Stage 1 (a burst setting) leaves the spike density plots; stage 2 (an SDF
// setting) repaints only them and the average burst, and no trace panel.
TEST_F(TaskRunnersTest, SpikeTrainStagesRepaintOnlyTheBoxesThatDependOnThem) {
  // 20 bursts of 5 spikes 10 ms apart, one burst a second.
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "spt_runner";
  fs::create_directories(dir);
  const fs::path file = dir / "bursts.asc";
  {
    std::ofstream out(file, std::ios::binary);
    for (int b = 0; b < 20; ++b)
      for (int k = 0; k < 5; ++k) out << (0.5 + b + 0.01 * k) << "\r\n";
  }
  cfg.CurrentTask = 3;
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  EXPECT_EQ(ev.SpikeCount, 100);
  EXPECT_EQ(Panel(kFullPanel).LeftMargin, 10.0f) << "spike times without a trace";
  EXPECT_EQ(Panel(kZoomPanel).LeftMargin, 10.0f) << "spike times without a trace";
  EXPECT_FALSE(v.evaluation.empty());
  SetPlotCode(3, 1, 206);
  SetPlotCode(3, 2, 201);
  v.visibleBoxes = 2;
  // Stage 0 takes the zoom rectangle away; the other stages keep it.
  panels.SpTZoomRectOn = 1;
  v.zoomRectHides = 0;
  RunSpTAnalysis(v, 1);
  EXPECT_EQ(panels.SpTZoomRectOn, 1);
  RunSpTAnalysis(v, 0);
  EXPECT_EQ(panels.SpTZoomRectOn, 0);
  EXPECT_EQ(v.zoomRectHides, 1);
  v.repaints.clear();
  RunSpTAnalysis(v, 1);
  EXPECT_EQ(v.Repaints(1), 0);
  EXPECT_EQ(v.Repaints(2), 1);
  EXPECT_EQ(v.Repaints(kFullPanel), 1);
  v.repaints.clear();
  RunSpTAnalysis(v, 2);
  EXPECT_EQ(v.Repaints(1), 1);
  EXPECT_EQ(v.Repaints(2), 0);
  EXPECT_EQ(v.Repaints(kFullPanel) + v.Repaints(kZoomPanel) + v.Repaints(kSpikePanel), 0);
}

// An MEA file of `wells` wells (24: "plate24.ovnb") of 2 electrodes each
// whose electrode (w, e) holds w + e + 1 downward spikes.
fs::path WriteSpikingPlate(const fs::path& dir, int wells = 24) {
  fs::create_directories(dir);
  const fs::path file = dir / ("plate" + std::to_string(wells) + ".ovnb");
  std::string names;
  for (int w = 0; w < wells; ++w)
    for (int e = 0; e < 2; ++e) names += "W" + std::to_string(w) + "E" + std::to_string(e) + ";";
  const int n = 20'000;
  std::string head =
      "** Ovantrellium 23.9.01\r\nHeadSize=4096\r\nNumChannels=" + std::to_string(2 * wells) +
      "\r\nNumEls=2\r\nNumWells=" + std::to_string(wells) + "\r\nNumSamples=" + std::to_string(n) +
      "\r\nADCDt=0.0001\r\nChNames=" + names + "\r\n**\r\n";
  head.resize(4096, '\0');
  std::ofstream out(file, std::ios::binary);
  out << head;
  for (int c = 0; c < 2 * wells; ++c) {
    std::vector<float> trace(n);
    for (int i = 0; i < n; ++i) trace[i] = static_cast<float>(std::sin(0.37 * i + c));
    const int spikes = c / 2 + c % 2 + 1;
    for (int k = 0; k < spikes; ++k)
      for (int j = 0; j < 5; ++j) trace[500 + k * 400 + j] = -80.0f;
    out.write(reinterpret_cast<const char*>(trace.data()),
              static_cast<std::streamsize>(trace.size() * sizeof(float)));
  }
  return file;
}

// MEA: stage 2 re-detects nothing and repaints every plot box but no trace
// panel; the spike-time export walks every electrode and shows the
// electrode of before again.
TEST_F(TaskRunnersTest, MEAStagesAndTheSpikeTimeExportOverEveryElectrode) {
  const fs::path dir = EmptyFolder("mea_runner");
  const fs::path file = WriteSpikingPlate(dir);
  shell.SettingsFolder = (dir / "data").string() + "/";
  fs::create_directories(dir / "data");
  ResetMEAStore();
  cfg.CurrentTask = 5;
  ovnb.SelWell = 0;
  ovnb.SelElectrode = 0;
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  ASSERT_EQ(rec.PlateWells, 24);
  EXPECT_EQ(ev.MEASpikeCount, 1);
  EXPECT_TRUE(v.enabledItems["m_savesptdata"]);
  EXPECT_EQ(v.edits["ed_meaevth"], OneDecimalText(mea.MEAThreshold));

  ovnb.SelWell = 3;
  ovnb.SelElectrode = 1;
  RunMEAAnalysis(v, 0);
  ASSERT_EQ(ev.MEASpikeCount, 5);
  v.visibleBoxes = 4;
  v.repaints.clear();
  ev.MEASpikeCount = 2;  // a re-detection would set it back to 5
  RunMEAAnalysis(v, 2);
  EXPECT_EQ(ev.MEASpikeCount, 2);
  EXPECT_EQ(v.Repaints(kFullPanel) + v.Repaints(kZoomPanel) + v.Repaints(kSpikePanel), 0);
  for (int box = 1; box <= 4; ++box) EXPECT_EQ(v.Repaints(box), 1) << box;

  EXPECT_EQ(SaveMEASpikeTimes(v), 48);
  EXPECT_EQ(ovnb.SelWell, 3);
  EXPECT_EQ(ovnb.SelElectrode, 1);
  EXPECT_EQ(ev.MEASpikeCount, 5) << "the electrode of before is analysed again";
  const fs::path written = dir / "data" / OvndFileName("plate24.ovnb");
  ASSERT_TRUE(fs::exists(written));
  EXPECT_GT(fs::file_size(written), static_cast<uintmax_t>(kOvndHeadSize));
}

// fault: an analysis settings file of another plate of the same name
// (ElNum=1 of a plate of one electrode per well) would make the recording's
// plate one of one electrode per well: the trace of well 3, electrode 0 read
// from the block of well 1, electrode 1 (3 spikes instead of 4), electrode 1
// of every well gone from the combo. The recording's own header stays
// authoritative.
TEST_F(TaskRunnersTest, AnotherPlatesElectrodeCountLeavesTheRecordingsElectrodes) {
  // A window that reads the analysis settings file as the open asks.
  struct ReadingView : FakeView {
    void LoadAnalysisSettings(int task) override {
      FakeView::LoadAnalysisSettings(task);
      NoWindowSettingsView quiet;
      ovn::LoadAnalysisSettings(task, quiet);
    }
  } v;
  const fs::path dir = EmptyFolder("mea_foreign_elnum");
  const fs::path file = WriteSpikingPlate(dir);
  settings_paths.SettingsFolder = dir / "settings";
  fs::create_directories(settings_paths.SettingsFolder);
  file_links = SettingsFileLinks{};
  ResetMEAStore();
  cfg.CurrentTask = 5;
  ovnb.SelWell = 0;
  ovnb.SelElectrode = 0;
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  cfg.MEASettingsChanged = 1;
  ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
  {
    std::fstream f(AnalysisSettingsPath(5), std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("\r\nElNum=2\r\n");
    ASSERT_NE(at, std::string::npos);
    f.seekp(static_cast<std::streamoff>(at + 8));
    f.put('1');
  }
  cfg.LoadSettings = 1;
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  ASSERT_EQ(v.loadedSettings, std::vector<int>{5});
  EXPECT_EQ(ovnb.ElNum, 2);
  EXPECT_EQ(MeaElectrodeItems().size(), 2u);
  for (int e = 0; e < 2; ++e) {
    ovnb.SelWell = 3;
    ovnb.SelElectrode = e;
    RunMEAAnalysis(v, 0);
    EXPECT_EQ(ev.MEASpikeCount, 3 + e + 1) << "well 3, electrode " << e;
  }
  EXPECT_TRUE(v.warnings.empty()) << v.warnings[0];
  file_links = SettingsFileLinks{};
  settings_paths = SettingsPaths{};
}

// A one-well MEA file of `channels` channels and NumEls=`els` (and as many
// blocks as the larger of the two): electrode e
// holds a dip every 1,000 samples (20 in 2 s), except `silent`, which has
// none, and `busy`, which has one every 100 samples (200); `refused` holds
// one sample that is not a number. The electrodes are named 11, 21, .. 44
// unless `names` ("12;13;...;") names them.
fs::path WriteOneWellFile(const fs::path& dir, const std::string& name, int channels, int els,
                          int silent, int refused, int busy = -1, std::string names = {}) {
  fs::create_directories(dir);
  const fs::path file = dir / name;
  if (names.empty())
    for (int e = 0; e < channels; ++e)
      names += std::to_string(e % 4 + 1) + std::to_string(e / 4 + 1) + ";";
  const int n = 20'000;
  std::string head =
      "** Ovantrellium 23.9.01\r\nHeadSize=4096\r\nNumChannels=" + std::to_string(channels) +
      "\r\nNumEls=" + std::to_string(els) +
      "\r\nNumWells=1\r\nNumColRow=" + (els == 16 ? "4x4" : "8x8") +
      "\r\nNumSamples=" + std::to_string(n) + "\r\nADCDt=0.0001\r\nChNames=" + names + "\r\n**\r\n";
  head.resize(4096, '\0');
  std::ofstream out(file, std::ios::binary);
  out << head;
  for (int c = 0; c < std::max(channels, els); ++c) {  // the file holds every block
    std::vector<float> trace(n);
    for (int i = 0; i < n; ++i) {
      trace[i] = static_cast<float>(std::sin(0.1 * i + c));
      const int every = c == busy ? 100 : 1000;
      if (c != silent && i % every == every / 2) trace[i] = -80.0f;
    }
    if (c == refused) trace[12'345] = std::nanf("");
    out.write(reinterpret_cast<const char*>(trace.data()),
              static_cast<std::streamsize>(trace.size() * sizeof(float)));
  }
  return file;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
  return n;
}

std::string OvndHeaderLine(const fs::path& file, const std::string& key) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line) && line != "**\r")
    if (line.rfind(key + "=", 0) == 0) return line.substr(0, line.size() - 1);
  return {};
}

// A plate of 12 wells, whose spike-time file has no names line: every
// electrode gets its channel, in order, and no box names any.
TEST_F(TaskRunnersTest, MEASpikeTimeExportOfAPlateWithoutANameTableWritesEveryElectrode) {
  const fs::path dir = EmptyFolder("mea_twelve_wells");
  const fs::path file = WriteSpikingPlate(dir, 12);
  ResetMEAStore();
  ASSERT_TRUE(OpenInMEA(dir, file));
  ASSERT_EQ(rec.PlateWells, 12);
  EXPECT_EQ(SaveMEASpikeTimes(v), 24);
  EXPECT_TRUE(v.warnings.empty()) << v.warnings[0];
  const fs::path written = dir / "data" / "plate12.ovnd";
  EXPECT_EQ(OvndHeaderLine(written, "NumChannels"), "NumChannels=24");
  std::string counts = "NumSpikes=";
  for (int c = 0; c < 24; ++c) counts += std::to_string(c / 2 + c % 2 + 1) + ";";
  EXPECT_EQ(OvndHeaderLine(written, "NumSpikes"), counts);
  EXPECT_EQ(OvndHeaderLine(written, "ChNames"), "");
}

// fault: an electrode whose trace was refused (one sample of 20,000 not a
// number) was left out of the spike-time file without a word, and the
// multi-unit view of the file showed it as silent. The box names it and
// says why; the file holds no channel for it, where a silent electrode has
// one of 0 spikes, and its reader names it.
TEST_F(TaskRunnersTest, MEASpikeTimeExportNamesTheElectrodesItLeavesOut) {
  const fs::path dir = EmptyFolder("mea_refused_export");
  const fs::path file =
      WriteOneWellFile(dir, "rec16.ovnb", 16, 16, 7, 5);  // "42" silent, "22" refused
  ASSERT_TRUE(OpenInMEA(dir, file));
  ASSERT_TRUE(v.warnings.empty()) << v.warnings[0];
  EXPECT_EQ(SaveMEASpikeTimes(v), 15);
  EXPECT_EQ(v.warnings,
            std::vector<std::string>{
                "Error opening rec16.ovnb\r1 of the 20000 samples of electrode 22 is not a "
                "number (NaN or infinite), the first at sample 12346\r1 electrode is left out of "
                "rec16.ovnd"});
  const fs::path written = dir / "data" / "rec16.ovnd";
  EXPECT_EQ(OvndHeaderLine(written, "NumChannels"), "NumChannels=15");
  EXPECT_EQ(OvndHeaderLine(written, "ChNames"),
            "ChNames=11;21;31;41;12;32;42;13;23;33;43;14;24;34;44;");
  EXPECT_EQ(OvndHeaderLine(written, "NumSpikes"),
            "NumSpikes=20;20;20;20;20;20;0;20;20;20;20;20;20;20;20;");

  // The multi-unit view of the file: the silent electrode has its channel,
  // the refused one is named as having none.
  v.warnings.clear();
  cfg.CurrentTask = 3;
  ASSERT_TRUE(OpenDataFile(v, written, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  EXPECT_EQ(open_state.Shortfall,
            " The file holds no channel for 1 electrode of the layout (the first, well 0, "
            "electrode 5): it is shown without spikes.");
  EXPECT_EQ(rec.ElectrodeNames[7], "42");
  EXPECT_EQ(rec.ElectrodeNames[5], "");
}

// fault: with the plate's first electrode refused, the first electrode
// written extended the file of the run before: a second run held 30
// channels of a 16-electrode recording. Each run starts the file afresh.
TEST_F(TaskRunnersTest, MEASpikeTimeExportStartsAfreshWhenTheFirstElectrodeIsRefused) {
  const fs::path dir = EmptyFolder("mea_first_refused");
  const fs::path file = WriteOneWellFile(dir, "first.ovnb", 16, 16, -1, 0);
  ASSERT_TRUE(OpenInMEA(dir, file, 1));
  const fs::path written = dir / "data" / "first.ovnd";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(SaveMEASpikeTimes(v), 15);
    EXPECT_EQ(OvndHeaderLine(written, "NumChannels"), "NumChannels=15");
    EXPECT_EQ(OvndHeaderLine(written, "ChNames"),
              "ChNames=21;31;41;12;22;32;42;13;23;33;43;14;24;34;44;");
  }
  // The probe's export of the same recording, run twice into one file,
  // writes the program's file and names the refused electrode.
  const fs::path probeFile = dir / "first.ovnd";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const std::string got = testing::ProbeThroughPython(
        ExportCommand(file, probeFile),
        "import json,sys; j = json.load(sys.stdin); print(j['written'], j['electrodes'], "
        "len(j['refused']), 'not a number' in j['refused'][0])");
    EXPECT_EQ(got, "True 15 1 True\n");
    EXPECT_TRUE(SameBytes(probeFile, written));
  }
}

using testing::OnAFullDisk;

// fault: when the first electrode's write failed (a full disk), the flag
// that starts the file was cleared all the same, and the next electrodes
// extended the file of the run before: a second run held "21" and "31"
// twice, under a box that named no electrode. The first electrode written
// starts the file; the box names the one whose write failed, with its
// reason, as the combo names it (fault: "electrode 0" for the combo's "11",
// under "Error opening full.ovnb", though the recording had opened). The
// probe's export writes the same.
TEST_F(TaskRunnersTest, MEASpikeTimeExportStartsAfreshWhenTheFirstWriteFails) {
  const fs::path dir = EmptyFolder("mea_first_write_fails");
  // Electrode "11" holds 200 spikes, the others 20 each: a disk with room
  // for 100 spikes takes every electrode but the first, and two of them
  // again.
  const fs::path file = WriteOneWellFile(dir, "full.ovnb", 4, 4, -1, -1, 0);
  ASSERT_TRUE(OpenInMEA(dir, file));
  const fs::path written = dir / "data" / "full.ovnd", probeFile = dir / "full.ovnd";
  const std::string reason = "The spikes of electrode 11 could not be written (File too large)";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    v.warnings.clear();
    int channels = 0;
    std::string probe;
    OnAFullDisk(kOvndHeadSize + 8 * 100, [&] {
      channels = SaveMEASpikeTimes(v);
      probe = testing::ProbeThroughPython(
          ExportCommand(file, probeFile),
          "import json,sys; j = json.load(sys.stdin); print(j['written'], j['electrodes'], "
          "j['refused'])");
    });
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(v.warnings, std::vector<std::string>{"Error attempting trace export.\r" + reason +
                                                   "\r1 electrode is left out of full.ovnd"});
    EXPECT_EQ(OvndHeaderLine(written, "NumChannels"), "NumChannels=3");
    EXPECT_EQ(OvndHeaderLine(written, "ChNames"), "ChNames=21;31;41;");
    EXPECT_EQ(OvndHeaderLine(written, "NumSpikes"), "NumSpikes=20;20;20;");
    EXPECT_EQ(probe, "False 3 ['" + reason + "']\n");
    EXPECT_TRUE(SameBytes(probeFile, written));
  }
  // The file reads back with each electrode written once, with its own
  // spikes, and names the one left out as having no channel.
  v.warnings.clear();
  cfg.CurrentTask = 3;
  ASSERT_TRUE(OpenDataFile(v, written, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  EXPECT_EQ(open_state.Shortfall,
            " The file holds no channel for 1 electrode of the layout (the first, well 0, "
            "electrode 0): it is shown without spikes.");
  for (int e = 0; e < 4; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(rec.ElectrodeNames[e], e == 0 ? "" : std::to_string(e + 1) + "1");
    EXPECT_EQ(*MEASpikeCountRef(1, 0, e, 0), e == 0 ? 0 : 20);
  }
}

// A write that fails in the middle of the run leaves its electrode out
// and the next one extends the file; a run whose every write fails (fault:
// it showed the box of a run that wrote, "4 electrodes are left out of
// full.ovnd", over the earlier run's file) says that it wrote nothing and
// that the file is the earlier run's, left as it was; the probe says so
// too.
TEST_F(TaskRunnersTest, MEASpikeTimeExportOfAFailedRunSaysTheFileIsTheEarlierRuns) {
  const fs::path dir = EmptyFolder("mea_every_write_fails");
  // Electrode "31" holds 200 spikes, the others 20 each.
  const fs::path file = WriteOneWellFile(dir, "full.ovnb", 4, 4, -1, -1, 2);
  ASSERT_TRUE(OpenInMEA(dir, file));
  const fs::path written = dir / "data" / "full.ovnd", probeFile = dir / "full.ovnd";
  const std::string probeScript =
      "import json,sys; j = json.load(sys.stdin); print(j['written'], j['electrodes'], "
      "j['error'])";
  const auto probe = [&] {
    return testing::ProbeThroughPython(ExportCommand(file, probeFile), probeScript);
  };
  // Room for 100 spikes: "31" fails in the middle, "41" extends the file.
  int channels = 0;
  std::string answer;
  OnAFullDisk(kOvndHeadSize + 8 * 100, [&] {
    channels = SaveMEASpikeTimes(v);
    answer = probe();
  });
  EXPECT_EQ(channels, 3);
  EXPECT_EQ(v.warnings,
            std::vector<std::string>{
                "Error attempting trace export.\rThe spikes of electrode 31 could "
                "not be written (File too large)\r1 electrode is left out of full.ovnd"});
  EXPECT_EQ(OvndHeaderLine(written, "ChNames"), "ChNames=11;21;41;");
  EXPECT_EQ(answer, "False 3 \n");
  const std::string before = ReadAll(written), probeBefore = ReadAll(probeFile);

  // No room for a header: every write fails, and the files stay as the run
  // before wrote them.
  v.warnings.clear();
  OnAFullDisk(100, [&] {
    channels = SaveMEASpikeTimes(v);
    answer = probe();
  });
  EXPECT_EQ(channels, 0);
  ASSERT_EQ(v.warnings.size(), 1u);
  const std::string& box = v.warnings[0];
  EXPECT_EQ(box.rfind("Error attempting trace export.\rThe spikes of electrode 11 could not be "
                      "written (File too large)\r",
                      0),
            0u)
      << box;
  EXPECT_TRUE(
      box.ends_with("\rThe spikes of electrode 41 could not be written (File too "
                    "large)\rNo electrode is written: full.ovnd is left as an earlier run "
                    "wrote it"))
      << box;
  EXPECT_EQ(Count(box, "could not be written"), 4) << box;
  EXPECT_EQ(answer,
            "False 0 No electrode is written: full.ovnd is left as an earlier run wrote "
            "it\n");
  EXPECT_EQ(ReadAll(written), before);
  EXPECT_EQ(ReadAll(probeFile), probeBefore);

  // Without an earlier file nothing is created, and the box says so.
  fs::remove(written);
  v.warnings.clear();
  OnAFullDisk(100, [&] { channels = SaveMEASpikeTimes(v); });
  EXPECT_EQ(channels, 0);
  ASSERT_EQ(v.warnings.size(), 1u);
  EXPECT_TRUE(v.warnings[0].ends_with("\rNo electrode is written: full.ovnd is not created"))
      << v.warnings[0];
  EXPECT_FALSE(fs::exists(written));
}

// fault: a file of 60 channels whose header gives 64 electrodes per well
// wrote 64 channels, four of electrodes the recording does not have. The
// export walks the electrodes the electrode combo offers.
TEST_F(TaskRunnersTest, MEASpikeTimeExportWalksTheElectrodesTheComboOffers) {
  const fs::path dir = EmptyFolder("mea_sixty");
  const fs::path file = WriteOneWellFile(dir, "rec60.ovnb", 60, 64, -1, -1);
  ASSERT_TRUE(OpenInMEA(dir, file));
  EXPECT_EQ(SaveMEASpikeTimes(v), 60);
  EXPECT_TRUE(v.warnings.empty()) << v.warnings[0];
  const fs::path written = dir / "data" / "rec60.ovnd";
  EXPECT_EQ(OvndHeaderLine(written, "NumChannels"), "NumChannels=60");
  std::string counts = "NumSpikes=";
  for (int e = 0; e < 60; ++e) counts += "20;";
  EXPECT_EQ(OvndHeaderLine(written, "NumSpikes"), counts);
}

// A one-well recording of 60 electrodes in the 8 x 8 layout (NumEls=60):
// every electrode is written, and the reader of the file names none as
// having no channel (the layout's four other places are no electrodes of
// the recording).
TEST_F(TaskRunnersTest, MEASpikeTimeExportOfSixtyElectrodesReadsBackWithoutANote) {
  const fs::path dir = EmptyFolder("mea_sixty_of_sixty");
  // The names of an 8 x 8 array without its corners: 12 .. 17, 21 .. 87.
  std::string names;
  for (int c = 1; c <= 8; ++c)
    for (int r = 1; r <= 8; ++r)
      if ((c != 1 && c != 8) || (r != 1 && r != 8)) names += std::to_string(10 * c + r) + ";";
  const fs::path file = WriteOneWellFile(dir, "rec60.ovnb", 60, 60, -1, -1, -1, names);
  ASSERT_TRUE(OpenInMEA(dir, file));
  EXPECT_EQ(SaveMEASpikeTimes(v), 60);
  EXPECT_TRUE(v.warnings.empty()) << v.warnings[0];
  const fs::path written = dir / "data" / "rec60.ovnd";
  EXPECT_EQ(OvndHeaderLine(written, "NumChannels"), "NumChannels=60");
  cfg.CurrentTask = 3;
  ASSERT_TRUE(OpenDataFile(v, written, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  EXPECT_EQ(open_state.Shortfall, "");
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

// A real plate spike list opens in the multi-unit view: the window is laid
// out for plates, the well's chain runs and its diagnosis is shown; with the
// spectrum in box 1 the threaded spectra repaint it when they are done.
TEST_F(TaskRunnersTest, PlateListRunsTheMultiUnitChainOfTheFirstWell) {
  SetCPUCount(4);
  cfg.CurrentTask = 3;
  cfg.LayoutMode = 2;
  SetPlotCode(3, 1, 207);
  const fs::path file = std::string(OVN_DATA_DIR) + "/plate1_DIV3_spike_list.csv";
  ASSERT_TRUE(OpenDataFile(v, file, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
  WaitForWorkers();
  dispatcher_.processPending();
  EXPECT_EQ(cfg.MultiUnitMode, 1);
  EXPECT_EQ(cfg.LayoutMode, 3);
  EXPECT_NE(v.evaluation.find("Number of active electrodes"), std::string::npos) << v.evaluation;
  EXPECT_GE(v.Repaints(1), 1) << "box 1 is painted once its spectra are there";
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

// The acquisition dialog from the menu: Cancel (or an OK with nothing
// changed, which the dialog closes as Cancel) runs nothing; an OK after a
// change prepares and analyses the loaded mEPSC recording again with its
// corrections kept, manual mode left and the channel map marked for
// storing; without a loaded recording nothing runs.
TEST_F(TaskRunnersTest, AcquisitionRerunAnalysesTheLoadedMepscRecordingAgainWithItsCorrections) {
  cfg.CurrentTask = 2;
  cfg.MOutwardCurr = 1;
  const auto confirm = [](bool ok) {
    return [ok] {
      if (ok) {
        rec.ImChannel[0] = 0;  // what the dialog's rows say
        open_state.ChannelMapKnown = 1;
      }
      return ok;
    };
  };
  AcquisitionSettingsCommand(v, confirm(true));
  EXPECT_TRUE(v.repaints.empty()) << "nothing loaded: nothing runs";
  ASSERT_TRUE(OpenDataFile(v, kMepscFile, false));
  WaitForWorkers();
  const int32_t events = mepsc.MepscEventCount;
  ASSERT_GT(events, 20);
  // Event 10 deleted by the log, as "Delete this event" enters it.
  ev.EventCorrPeakPos[0] = ev.EventPeakPos[10];
  ev.EventCorrRefPos[0] = ev.EventRefPos[10];
  ev.EventCorrEndPos[0] = ev.EventEndPos[10];
  ev.EventCorrPeakLevel[0] = ev.EventCorrRefLevel[0] = ev.EventCorrEndLevel[0] = 0;
  ev.EventCorrCount = 1;
  cfg.ManualMode = 1;
  cfg.MEPSCSettingsChanged = 0;
  v.evaluation.clear();
  v.repaints.clear();

  AcquisitionSettingsCommand(v, confirm(false));
  EXPECT_TRUE(v.repaints.empty());
  EXPECT_EQ(open_state.ChannelMapKnown, 0);
  EXPECT_EQ(cfg.ManualMode, 1);
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 0);

  AcquisitionSettingsCommand(v, confirm(true));
  WaitForWorkers();
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(ev.EventCorrCount, 1);
  EXPECT_EQ(mepsc.MepscEventCount, events - 1);
  EXPECT_EQ(cfg.ManualMode, 0);
  EXPECT_EQ(open_state.ChannelMapKnown, 1);
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 1);
  EXPECT_FALSE(v.evaluation.empty());
}

}  // namespace
}  // namespace ovn
