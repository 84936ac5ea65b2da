// The analysis settings file the program writes after a user's corrections
// reads back in the command-line probe (ovn-probe analyse --task N FILE
// --load-settings, run as a program of its own) with everything restored,
// no fault and no .damaged copy, for each of the five tasks: an I-V peak
// moved by a marker drag, a corrected and an inserted mEPSC event, a spike
// train's ignored section and range in seconds, a voltage-clamp leak
// correction and an MEA threshold change. Each recording is opened through
// the open sequence, which links the stores the files are written from.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"
#include "results/results_test_util.h"
#include "results/send.h"
#include "settings/analysis_settings.h"
#include "settings/settings_io.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "support/mea_synth.h"
#include "support/probe_run.h"
#include "support/test_work.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// What the probe's "settings" object says after it read the analysis
// settings file of `file` in the program data folder `home`, one line: the
// outcome, the faults, the copy kept, the numbers of ignored sections and
// ranges, and the value of `key` (a settings key) among the restored values.
std::string ProbeSummary(const fs::path& home, int task, const fs::path& file,
                         const std::string& key) {
  const std::string script =
      "import json,sys\n"
      "s=json.load(sys.stdin)['settings']\n"
      "print(json.dumps([s['outcome'],s['faults'],s['damagedCopy'],len(s['ignored']),"
      "len(s['rois']),s['values'].get('" +
      key + "')]))\n";
  return testing::ProbeThroughPython("analyse --task " + std::to_string(task) + " " +
                                         testing::ShellQuoted(file.string()) + " --load-settings",
                                     script,
                                     "XDG_DATA_HOME=" + testing::ShellQuoted(home.string()));
}

// An ignored section and a range of interest in samples.
void SampleMarks(int32_t from) {
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {from, from + 1000};
  view.RoiCount = 1;
  view.RoiRanges[1] = {from + 2000, from + 6000};
  view.RoiTypes[1] = 1;
}

struct ReadBackCase {
  const char* name;
  int task;
  std::function<fs::path(const fs::path& dir)> recording;
  std::function<void()> correct;  // what the user did before leaving it
  const char* key;                // a value the probe shows restored
  const char* expected;           // the probe's summary
};

using ProbeReadBackTest = testing::MepscShellTest;

TEST_F(ProbeReadBackTest, EveryTasksOwnFileReadsBackWithNoFault) {
  const fs::path data = std::string(OVN_DATA_DIR);
  const std::vector<ReadBackCase> cases = {
      {"I-V peak moved by a marker drag", 1,
       [&](const fs::path&) { return data / "2020_03_02_0000.abf"; },
       [] {
         iv.IVCorrVmmax[3] = 1;
         iv.IVVmMaxT[3] += 0.0005f;
         iv.IVVmMax[3] += 1.5f;
         SampleMarks(1000);
       },
       "IVCorrTotal", "[\"restored\", [], \"\", 1, 1, 1]\n"},
      {"mEPSC event corrected and one inserted", 2,
       [&](const fs::path&) { return data / "File_axon_1.abf"; },
       [] {
         const float* im = rec.ImTrace;
         ASSERT_TRUE(AppendMepscCorrection({3000, 2980, 3100, im[3000], im[2980], im[3100]}));
         ASSERT_TRUE(AppendMepscCorrection({9000, 8990, 9200, im[9000], im[8990], im[9200]}));
         SampleMarks(20000);
       },
       "EventCorrCount", "[\"restored\", [], \"\", 1, 1, 2]\n"},
      {"spike train with marks in seconds", 3,
       [](const fs::path& dir) {
         const fs::path file = dir / "bursts.asc";
         std::ofstream out(file, std::ios::binary);
         for (int b = 0; b < 20; ++b)
           for (int k = 0; k < 5; ++k) out << (0.5 + b + 0.01 * k) << "\r\n";
         return file;
       },
       [] {
         view.IgnoredCount = 1;
         view.IgnoredTimeSections[1] = {2.25f, 3.75f};
         view.RoiCount = 1;
         view.RoiTimeRanges[1] = {5.0f, 9.5f};
         view.RoiTypes[1] = 2;
         cfg.MaxIntraB = 0.25f;
       },
       "MaxIntraB", "[\"restored\", [], \"\", 1, 1, 0.25]\n"},
      {"voltage clamp with a leak correction", 4,
       [](const fs::path& dir) { return fs::path(vcsynth::WriteIonicStepsDDF(dir / "steps.ddf")); },
       [] {
         vc.VCCorrIleak[3] = 1;
         vc.VCIleak[3] = -12.25f;
         view.RoiCount = 1;
         view.RoiRanges[1] = {1000, 5000};
         view.RoiTypes[1] = 2;
       },
       "VCCorrTotal", "[\"restored\", [], \"\", 0, 1, 1]\n"},
      {"MEA with a threshold changed", 5,
       [](const fs::path& dir) {
         const fs::path file = dir / "plate24.ovnb";
         testing::WriteTwentyFourWellPlate(file, 20000, true);
         return file;
       },
       [] {
         SetElectrodeThreshold(-42.5f);
         SampleMarks(100);
       },
       "SDFDt", "[\"restored\", [], \"\", 1, 1, 20]\n"},
  };
  for (const ReadBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir =
        fs::path(OVN_TEST_WORK) / "shell" / "probe_readback" / std::to_string(c.task);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path home = dir / "data";
    settings_paths.SettingsFolder = home / "Ovantrellium";
    fs::create_directories(settings_paths.SettingsFolder / TaskFolderName(c.task));
    file_links = SettingsFileLinks{};
    cfg.CurrentTask = static_cast<uint8_t>(c.task);
    cfg.LoadSettings = 0;
    cfg.MOutwardCurr = c.task == 2;  // the minis of File_axon_1.abf are outward
    const fs::path recording = c.recording(dir);
    ASSERT_TRUE(OpenDataFile(v, recording, false)) << (v.warnings.empty() ? "" : v.warnings[0]);
    WaitForWorkers();
    c.correct();
    uint8_t* changed[] = {nullptr,
                          &cfg.IVSettingsChanged,
                          &cfg.MEPSCSettingsChanged,
                          &cfg.SpTSettingsChanged,
                          &cfg.VCSettingsChanged,
                          &cfg.MEASettingsChanged};
    *changed[c.task] = 1;
    ASSERT_EQ(SaveAnalysisSettings(c.task), SettingsWrite::Written);
    const fs::path written = AnalysisSettingsPath(c.task);
    ASSERT_TRUE(fs::is_regular_file(written));
    EXPECT_EQ(ProbeSummary(home, c.task, recording, c.key), c.expected);
    fs::path copy = written;
    copy += ".damaged";
    EXPECT_FALSE(fs::exists(copy));
  }
  file_links = SettingsFileLinks{};
  settings_paths = SettingsPaths{};
}

// The window's open with "Load last settings" on: the view reads the
// recording's analysis settings file as the main window does.
class ReadingView : public testing::FakeView {
 public:
  void LoadAnalysisSettings(int task) override {
    FakeView::LoadAnalysisSettings(task);
    NoWindowSettingsView none;
    ovn::LoadAnalysisSettings(task, none);
  }
};

// An mEPSC recording left with the threshold 20 pA, one ignored section and
// three corrections (one event deleted, two inserted): the probe's
// --load-settings analyses it with what it restored, as the window's open
// does, and finds the same events at the same threshold.
TEST_F(ProbeReadBackTest, MepscLoadSettingsAnalysesWhatTheWindowAnalyses) {
  const fs::path recording = fs::path(OVN_DATA_DIR) / "File_axon_1.abf";
  const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "probe_readback" / "mepsc_window";
  fs::remove_all(dir);
  const fs::path home = dir / "data";
  settings_paths.SettingsFolder = home / "Ovantrellium";
  fs::create_directories(settings_paths.SettingsFolder / TaskFolderName(2));
  file_links = SettingsFileLinks{};
  cfg.CurrentTask = 2;
  cfg.LoadSettings = 0;
  cfg.MOutwardCurr = 1;  // the minis of File_axon_1.abf are outward
  ASSERT_TRUE(OpenDataFile(v, recording, false));
  WaitForWorkers();
  ASSERT_GT(mepsc.MepscEventCount, 10);
  const float* im = rec.ImTrace;
  const MepscEventEntry deleted = MepscEventAt(5);
  ASSERT_TRUE(AppendMepscCorrection({deleted.peakPos, deleted.refPos, deleted.endPos, 0, 0, 0}));
  ASSERT_TRUE(AppendMepscCorrection({3000, 2980, 3100, im[3000], im[2980], im[3100]}));
  ASSERT_TRUE(AppendMepscCorrection({9000, 8990, 9200, im[9000], im[8990], im[9200]}));
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {200000, 400000};
  cfg.MEstimNoise = 20;
  cfg.MEPSCSettingsChanged = 1;
  ASSERT_EQ(SaveAnalysisSettings(2), SettingsWrite::Written);

  // The window opens it again, with the threshold of a fresh start in force.
  cfg.MEstimNoise = Settings{}.MEstimNoise;
  cfg.LoadSettings = 1;
  ReadingView window;
  ASSERT_TRUE(OpenDataFile(window, recording, false));
  WaitForWorkers();
  ASSERT_EQ(cfg.MEstimNoise, 20);
  ASSERT_EQ(view.IgnoredCount, 1);
  ASSERT_EQ(ev.EventCorrCount, 3);
  std::string expected = "[20, " + std::to_string(mepsc.MepscEventCount) + ", 1, 3, [";
  for (int32_t i = 0; i < 3; ++i) expected += (i ? ", " : "") + std::to_string(ev.EventPeakPos[i]);
  expected += "]]\n";

  const std::string script =
      "import json,sys\n"
      "d=json.load(sys.stdin)\n"
      "t=d['settings']['values']\n"
      "print(json.dumps([d['threshold_pA'],d['event_count'],len(d['ignored']),"
      "t['EventCorrCount'],[round(e['time_s']*10000) for e in d['events'][:3]]]))\n";
  EXPECT_EQ(
      testing::ProbeThroughPython("analyse --task 2 " + testing::ShellQuoted(recording.string()) +
                                      " --load-settings --outward",
                                  script, "XDG_DATA_HOME=" + testing::ShellQuoted(home.string())),
      expected);
  file_links = SettingsFileLinks{};
  settings_paths = SettingsPaths{};
}

// What the window sends first and what `send --load-settings` sends: the
// window starts with "Load last settings" on, so its open reads the
// recording's analysis settings file and an mEPSC trace keeps the threshold
// in force instead of estimating it. Without the option the probe sent
// another mEPSC row (File_axon_1.abf, outward minis: the threshold
// estimated, 4.50 pA, for the window's 10.00, and 94 events fitted for 17).
struct FirstSendCase {
  const char* name;
  int task;
  const char* recording;
  const char* table;
  std::function<void()> work;  // the user's work kept in the file; none: no file
};

TEST_F(ProbeReadBackTest, SendWithLoadSettingsSendsTheWindowsFirstRow) {
  const std::vector<FirstSendCase> cases = {
      {"mEPSC, no settings file", 2, "File_axon_1.abf", "OVn_Params_mEPSC.csv", nullptr},
      {"mEPSC with a threshold, a section and a deleted event", 2, "File_axon_1.abf",
       "OVn_Params_mEPSC.csv",
       [] {
         const MepscEventEntry deleted = MepscEventAt(5);
         ASSERT_TRUE(
             AppendMepscCorrection({deleted.peakPos, deleted.refPos, deleted.endPos, 0, 0, 0}));
         view.IgnoredCount = 1;
         view.IgnoredSections[1] = {200000, 400000};
         cfg.MEstimNoise = 20;
       }},
      {"I-V with a section and a corrected peak", 1, "2020_03_02_0000.abf", "OVn_Params_IV.csv",
       [] {
         iv.IVCorrVmmax[3] = 1;
         iv.IVVmMax[3] += 1.5f;
         view.IgnoredCount = 1;
         view.IgnoredSections[1] = {rec.EpisodeStart[8], rec.EpisodeEnd[9]};
       }},
  };
  for (const FirstSendCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fs::path(OVN_TEST_WORK) / "shell" / "probe_readback" / "first_send";
    fs::remove_all(dir);
    fs::create_directories(dir / "window");
    const fs::path recording = dir / "window" / c.recording;
    fs::copy_file(fs::path(OVN_DATA_DIR) / c.recording, recording);
    const fs::path home = dir / "data";
    InitShared();
    settings_paths.SettingsFolder = home / "Ovantrellium";
    fs::create_directories(settings_paths.SettingsFolder / TaskFolderName(c.task));
    file_links = SettingsFileLinks{};
    cfg.CurrentTask = static_cast<uint8_t>(c.task);
    cfg.SaveRes = 1;                 // CSV
    cfg.MOutwardCurr = c.task == 2;  // the minis of File_axon_1.abf are outward
    if (c.work) {
      cfg.LoadSettings = 0;
      ASSERT_TRUE(OpenDataFile(v, recording, false));
      WaitForWorkers();
      c.work();
      ASSERT_FALSE(HasFatalFailure());
      uint8_t* changed[] = {nullptr, &cfg.IVSettingsChanged, &cfg.MEPSCSettingsChanged};
      *changed[c.task] = 1;
      ASSERT_EQ(SaveAnalysisSettings(c.task), SettingsWrite::Written);
      InitShared();  // a program start
      cfg.CurrentTask = static_cast<uint8_t>(c.task);
      cfg.SaveRes = 1;
      cfg.MOutwardCurr = c.task == 2;
    }

    // The window's open and its first Send.
    cfg.LoadSettings = 1;
    ReadingView window;
    testutil::FakeHost host;
    ASSERT_TRUE(OpenDataFile(window, recording, false));
    WaitForWorkers();
    EXPECT_EQ(view.IgnoredCount, c.work ? 1 : 0);
    ASSERT_EQ(SendResults(), 1);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    const std::string windowTable = testutil::ReadFile((dir / "window" / c.table).string());
    ASSERT_FALSE(windowTable.empty());

    EXPECT_EQ(testing::ProbeThroughPython(
                  "send --task " + std::to_string(c.task) + " " +
                      testing::ShellQuoted(recording.string()) + " --to csv --dir " +
                      testing::ShellQuoted((dir / "probe").string()) + " --load-settings" +
                      (c.task == 2 ? " --outward" : ""),
                  "import json,sys\n"
                  "d=json.load(sys.stdin)\n"
                  "print(d['rows'],d['settings']['outcome'],len(d['settings']['ignored']))\n",
                  "XDG_DATA_HOME=" + testing::ShellQuoted(home.string())),
              std::string("1 ") + (c.work ? "restored 1" : "missing 0") + "\n");
    EXPECT_EQ(testutil::ReadFile((dir / "probe" / c.table).string()), windowTable);
  }
  file_links = SettingsFileLinks{};
  settings_paths = SettingsPaths{};
}

}  // namespace
}  // namespace ovn
