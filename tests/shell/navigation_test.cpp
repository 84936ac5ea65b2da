// Folder navigation, recent files and batch runs over real recordings and
// small folders made per test.
#include "shell/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "analysis/mepsc/mepsc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "settings/global_settings.h"
#include "settings/settings_io.h"
#include "shell/commands.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/tasks/task_unit.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using testing::FakeView;

const std::string kData = std::string(OVN_DATA_DIR) + "/";
const std::string kIVFile = kData + "2020_03_02_0000.abf";
const std::string kStepAbf = kData + "18702001-step.abf";

TEST(MaskTest, FileMasks) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  const Case cases[] = {
      {"a.abf", "*.abf", true},
      {"A.ABF", "*.abf", true},  // case is ignored, as the open dialog does
      {"a.abfx", "*.abf", false},
      {"a.b.abf", "*.abf", true},
      {".abf", "*.abf", true},
      {"rec3ch.ddf", "*3ch.ddf", true},
      {"rec2ch.ddf", "*3ch.ddf", false},
      {"a.abf", "", false},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"a", "*", true},
      {"sp ace\nline\xff\xfe.abf", "*.abf", true},  // any bytes in a name
      {"caf\xc3\xa9.ABF", "caf\xc3\xa9*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
      {"dir/a.abf", "*/a.abf", true},  // the mask is text; names never hold '/'
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

class NavigationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  static void TearDownTestSuite() { ReleaseSampleStore(); }
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(OVN_TEST_WORK) / (std::string("shell-nav-") + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    InitShared();
    ResetRecordingStore();
    shell = ShellState{};
    shell.SettingsFolder = root_.string() + "/";
    nav = NavState{};
    cfg.CurrentTask = 1;
    cfg.LayoutMode = 1;
  }
  void TearDown() override { fs::remove_all(root_); }
  void Touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }
  void WriteBatchList(const std::string& text) {
    std::ofstream(root_ / "Ovantrellium.flst", std::ios::binary) << text;
  }
  static std::string Line(int task, const std::string& path) {
    std::string t = std::to_string(task);
    if (t.size() < 2) t = " " + t;
    return t + " 2020-03-02 10:00:00 " + path + "\r\n";
  }
  fs::path root_;
  FakeView v;
};

// Every matching entry is listed, whatever its kind (a folder too); a
// step onto a folder is refused as a file that cannot be read.
TEST_F(NavigationTest, FolderListHoldsTheMatchingEntriesSortedByName) {
  for (const char* n : {"b.abf", "a.ABF", "c.atf", "notes.txt", "sp ace\nnl\xff.abf"})
    Touch(root_ / n);
  fs::create_directories(root_ / "folder.abf");
  fs::create_symlink(kIVFile, root_ / "link.abf");
  EXPECT_TRUE(ListFolderFiles(root_.string() + "/", "*.abf"));
  EXPECT_EQ(nav.FolderFileList, (std::vector<std::string>{"a.ABF", "b.abf", "folder.abf",
                                                          "link.abf", "sp ace\nnl\xff.abf"}));
  EXPECT_FALSE(ListFolderFiles(root_.string() + "/", "*.atf"));  // one file: no stepping
  EXPECT_EQ(nav.FolderFileList, std::vector<std::string>{"c.atf"});
  EXPECT_FALSE(ListFolderFiles(root_.string() + "/", "*.ovnb"));
  EXPECT_TRUE(nav.FolderFileList.empty());
  EXPECT_FALSE(ListFolderFiles((root_ / "missing").string() + "/", "*.abf"));
  EXPECT_TRUE(nav.FolderFileList.empty());

  // No folder yet (the first open was refused): the working folder holds
  // matching files, but nothing is listed and no step opens a file there.
  const fs::path cwd = fs::current_path();
  fs::current_path(root_);
  EXPECT_FALSE(ListFolderFiles("", "*.abf"));
  EXPECT_TRUE(nav.FolderFileList.empty());
  EXPECT_FALSE(StepFolderFile(v, true));
  fs::current_path(cwd);
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_TRUE(v.warnings.empty());

  ASSERT_TRUE(ListFolderFiles(root_.string() + "/", "*.abf"));
  open_state.DataFileName = "b.abf";
  EXPECT_TRUE(StepFolderFile(v, true));
  EXPECT_EQ(rec.DataLoaded, 0);
  ASSERT_EQ(v.warnings.size(), 1u);
  EXPECT_EQ(v.warnings[0].rfind("Error opening folder.abf", 0), 0u) << v.warnings[0];
}

TEST_F(NavigationTest, AFolderOf9000FilesListsTheFirst8192) {
  for (int k = 0; k < 9000; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "r%05d.abf", k);
    std::ofstream(root_ / name);
  }
  EXPECT_TRUE(ListFolderFiles(root_.string(), "*.abf"));
  ASSERT_EQ(nav.FolderFileList.size(), 8192u);
  EXPECT_EQ(nav.FolderFileList.front(), "r00000.abf");
  EXPECT_EQ(nav.FolderFileList.back(), "r08191.abf");
  const FolderStep last = NextFolderFile(nav.FolderFileList, "r08191.abf", true);
  EXPECT_EQ(last.position, 1);
  EXPECT_TRUE(last.wrapped);
}

TEST(FolderStepTest, PositionsAtTheEnds) {
  const std::vector<std::string> abc = {"a", "b", "c"};
  struct Case {
    std::vector<std::string> list;
    const char* current;
    bool forward;
    int position;
    bool wrapped;
  };
  const Case cases[] = {
      {abc, "a", true, 2, false},  {abc, "b", true, 3, false},   {abc, "c", true, 1, true},
      {abc, "a", false, 3, true},  {abc, "c", false, 2, false},  {abc, "b", false, 1, false},
      {abc, "", true, 1, true},    // after a failed open: the first file, with a beep
      {abc, "", false, 2, false},  // and the one before the last
      {abc, "A", true, 1, true},   // names compare exactly
      {{"a"}, "a", true, 1, true}, {{"a"}, "a", false, 1, true}, {{}, "a", true, 0, false},
  };
  for (const Case& c : cases) {
    const FolderStep s = NextFolderFile(c.list, c.current, c.forward);
    EXPECT_EQ(s.position, c.position) << c.current << " " << c.forward;
    EXPECT_EQ(s.wrapped, c.wrapped) << c.current << " " << c.forward;
  }
}

TEST_F(NavigationTest, StepsThroughTheRecordingsFolder) {
  ASSERT_TRUE(OpenDataFile(v, kData + "18425108_abf1.abf", false));
  EXPECT_TRUE(ListFolderFiles(shell.DataFileFolder, "*.abf"));
  ASSERT_EQ(nav.FolderFileList.size(), 20u);
  EXPECT_EQ(nav.FolderFileList.front(), "05210017_vc_abf1.abf");
  EXPECT_EQ(nav.FolderFileList.back(), "test_0001.abf");
  EXPECT_TRUE(StepFolderFile(v, true));
  EXPECT_EQ(open_state.DataFileName, "18702001-step.abf");
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_TRUE(StepFolderFile(v, false));
  EXPECT_EQ(open_state.DataFileName, "18425108_abf1.abf");
  StepFolderFile(v, true);
  StepFolderFile(v, true);  // 190619B_0003.abf is no I-V recording: refused with its message
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(open_state.DataFileName, "");
  EXPECT_EQ(v.warnings.size(), 1u);
  EXPECT_EQ(v.beeps, 0);
  EXPECT_EQ(nav.FolderFileList.size(), 20u);  // stepping keeps the list

  // Refused silently during a batch run and while workers run.
  cfg.BatchRunning = 1;
  EXPECT_FALSE(StepFolderFile(v, true));
  cfg.BatchRunning = 0;
  workers.RunningWorkers = 1;
  EXPECT_FALSE(StepFolderFile(v, false));
  workers.RunningWorkers = 0;
  EXPECT_EQ(v.beeps, 0);
}

// After a refused open no recording is named, whichever file was refused:
// "->" opens the first file of the list with a beep and "<-" the one before
// the last.
TEST_F(NavigationTest, AfterARefusedOpenTheStepsStartFromTheEndOfTheList) {
  for (const char* n : {"a.abf", "c.abf", "d.abf"}) fs::copy_file(kIVFile, root_ / n);
  Touch(root_ / "b.abf", "not a recording");
  ASSERT_TRUE(OpenDataFile(v, root_ / "a.abf", false));
  ListFolderFiles(shell.DataFileFolder, "*.abf");
  ASSERT_EQ(nav.FolderFileList, (std::vector<std::string>{"a.abf", "b.abf", "c.abf", "d.abf"}));
  StepFolderFile(v, true);
  ASSERT_EQ(open_state.DataFileName, "");  // b.abf refused
  EXPECT_EQ(v.beeps, 0);
  EXPECT_TRUE(StepFolderFile(v, true));
  EXPECT_EQ(open_state.DataFileName, "a.abf");
  EXPECT_EQ(v.beeps, 1);
  StepFolderFile(v, true);
  ASSERT_EQ(open_state.DataFileName, "");
  EXPECT_TRUE(StepFolderFile(v, false));
  EXPECT_EQ(open_state.DataFileName, "c.abf");
  EXPECT_EQ(v.beeps, 1);
  // Past either end of the list from a loaded recording: a beep.
  StepFolderFile(v, true);
  ASSERT_EQ(open_state.DataFileName, "d.abf");
  EXPECT_EQ(v.beeps, 1);
  StepFolderFile(v, true);
  EXPECT_EQ(open_state.DataFileName, "a.abf");
  EXPECT_EQ(v.beeps, 2);
  StepFolderFile(v, false);
  EXPECT_EQ(open_state.DataFileName, "d.abf");
  EXPECT_EQ(v.beeps, 3);
  // The list stays the folder's of the last "Open".
  EXPECT_EQ(nav.FolderFileList.size(), 4u);
}

// The steps go through the folder listed at the last "Open", also after a
// recording of another folder was opened from the recent-file menu: "->"
// opens the listed file, not a file of the same name in the other folder.
TEST_F(NavigationTest, AFolderStepOpensInTheListedFolder) {
  const fs::path listed = root_ / "listed", other = root_ / "other";
  fs::create_directories(listed);
  fs::create_directories(other);
  fs::copy_file(kIVFile, listed / "r1.abf");
  fs::copy_file(kIVFile, listed / "r2.abf");
  Touch(other / "r1.abf", "not a recording");
  fs::copy_file(kIVFile, other / "x.abf");
  ASSERT_TRUE(OpenDataFile(v, listed / "r1.abf", false));
  ASSERT_TRUE(ListFolderFiles(shell.DataFileFolder, "*.abf"));
  ASSERT_TRUE(OpenDataFile(v, other / "x.abf", true));  // from the recent-file menu
  EXPECT_TRUE(StepFolderFile(v, true));  // x.abf is not listed: the first file, a beep
  EXPECT_EQ(v.beeps, 1);
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_TRUE(v.warnings.empty()) << v.warnings[0];
  EXPECT_EQ(fs::path(shell.DataFilePath), listed / "r1.abf");
}

TEST_F(NavigationTest, StepsToANameThatIsNotUtf8) {
  const std::string odd = "rec \xff\n1.abf";
  fs::create_symlink(kIVFile, root_ / odd);
  fs::create_symlink(kIVFile, root_ / "rec 0.abf");
  ASSERT_TRUE(OpenDataFile(v, root_ / "rec 0.abf", false));
  ASSERT_TRUE(ListFolderFiles(shell.DataFileFolder, "*.abf"));
  EXPECT_TRUE(StepFolderFile(v, true));
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(open_state.DataFileName, odd);
  // Its line break keeps it out of the recent list (and the settings file).
  EXPECT_EQ(cfg.RecentFiles[1], "1|" + (root_ / "rec 0.abf").string());
  // The settings file gives back the recent list as it was: every entry a
  // file that exists.
  std::vector<std::string> recent(cfg.RecentFiles + 1, cfg.RecentFiles + 6);
  NoWindowSettingsView none;
  const std::string text = BuildGlobalSettingsText(none);
  for (int k = 1; k <= 5; ++k) cfg.RecentFiles[k].clear();
  ApplyGlobalSettingsText(text, none);
  EXPECT_EQ(std::vector<std::string>(cfg.RecentFiles + 1, cfg.RecentFiles + 6), recent);
  for (int k = 1; k <= 5; ++k) {
    if (!cfg.RecentFiles[k].empty()) {
      EXPECT_TRUE(fs::exists(RecentPath(k))) << RecentPath(k);
    }
  }
}

// A filter without a pattern (a settings file edited by hand) is never the
// chosen file's: its empty pattern occurs in every path, and the folder
// listed with it held no file.
TEST_F(NavigationTest, OpenChoosesTheCustomFilterOverABuiltInOne) {
  testing::SetCustomFilters(1, {{"Cells", "*cell*"}, {"Step ABF", "*step.abf*"}, {"None", ""}});
  struct Case {
    const char* path;
    int match;
    const char* mask;
  };
  const Case cases[] = {
      {"/d/18702001-STEP.ABF", 4, "*step.abf*"},  // the later custom hit wins
      {"/d/cell_step.abf", 4, "*step.abf*"},
      {"/d/cell_1.abf", 3, "*cell*"},
      {"/d/x.atf", 2, "*.atf"},
      {"/d/x.txt", 0, "*.abf"},  // no hit: the task's selected filter lists the folder
  };
  for (const Case& c : cases) {
    const ChosenFilter f = FilterOfChosenFile(1, c.path);
    EXPECT_EQ(f.match, c.match) << c.path;
    EXPECT_EQ(f.mask, c.mask) << c.path;
  }
}

TEST_F(NavigationTest, BuiltInFiltersPerTaskAndExtension) {
  struct Case {
    int task;
    const char* path;
    int match;
    const char* mask;
  };
  const Case cases[] = {
      {1, "/d/a.ABF", 1, "*.abf"},
      {1, "/d/a.atf", 2, "*.atf"},
      {1, "/d.abf/a.atf", 2, "*.atf"},  // both occur: the later filter wins
      {1, "/d/a.abf.bak", 1, "*.abf"},  // the pattern is looked for anywhere in the path
      {2, "/d/a.abf", 1, "*.abf"},
      {3, "/d/a.atf", 2, "*.atf"},
      {4, "/d/cell_3ch.DDF", 1, "*3ch.ddf"},
      {4, "/d/cell_2ch.ddf", 0, "*3ch.ddf"},
      {5, "/d/plate.ovnb", 1, "*.ovnb"},
      {5, "/d/plate.abf", 0, "*.ovnb"},
      {6, "/d/a.abf", 0, ""},
  };
  for (const Case& c : cases) {
    const ChosenFilter f = FilterOfChosenFile(c.task, c.path);
    EXPECT_EQ(f.match, c.match) << c.task << " " << c.path;
    EXPECT_EQ(f.mask, c.mask) << c.task << " " << c.path;
  }
}

// fault: the folder list of an open held no opened file, and the steps
// started elsewhere or not at all: a custom pattern found in the folder's
// name (cells7) listed its 0 files named *cell*; a selected filter without a
// pattern listed none; a name no filter takes (typed into the dialog) listed
// the .abf files. After an open that loaded, the list holds the opened file:
// the filter that takes its name lists the folder, else every file does.
TEST_F(NavigationTest, TheListOfAnOpenHoldsTheOpenedFile) {
  testing::SetCustomFilters(1, {{"Cells", "*cell*"}, {"Name", ""}, {"Text", "*.txt"}});
  const fs::path cells = root_ / "cells7", plain = root_ / "plain", before = root_ / "before";
  for (const fs::path& f : {cells, plain, before}) fs::create_directories(f);
  for (const char* n : {"2020_03_02_0000.abf", "2020_03_02_0001.abf", "cell_1.abf", "notes.txt"})
    Touch(cells / n);
  for (const char* n : {"a.abf", "b.abf", "notes.dat"}) Touch(plain / n);
  for (const char* n : {"cell_9.abf", "x.abf"}) Touch(before / n);
  using Names = std::vector<std::string>;
  struct Case {
    fs::path path;
    int selected;  // SelFilter
    bool opened;
    int match, select;
    Names listed;
  };
  const Case cases[] = {
      // The folder's name holds "cell": the filter that takes the name.
      {cells / "2020_03_02_0000.abf",
       3,
       true,
       3,
       1,
       {"2020_03_02_0000.abf", "2020_03_02_0001.abf", "cell_1.abf"}},
      // The filter of the path takes the name: as ever.
      {cells / "cell_1.abf", 1, true, 3, 0, {"cell_1.abf"}},
      {cells / "notes.txt", 1, true, 5, 0, {"notes.txt"}},
      {plain / "a.abf", 5, true, 1, 0, {"a.abf", "b.abf"}},
      // No filter takes the name (a name typed into the dialog, or the
      // selected filter without a pattern, which the dialog shows as all
      // files): every file.
      {plain / "notes.dat", 1, true, 0, 0, {"a.abf", "b.abf", "notes.dat"}},
      {plain / "notes.dat", 4, true, 0, 0, {"a.abf", "b.abf", "notes.dat"}},
      // A refused open: the folder before, listed with the path's filter.
      {cells / "2020_03_02_0000.abf", 1, false, 3, 0, {"cell_9.abf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " selected " + std::to_string(c.selected));
    cfg.SelFilter[1] = c.selected;
    shell.DataFileFolder = (c.opened ? c.path.parent_path() : before).string() + "/";
    const ChosenFilter chosen = FilterOfChosenFile(1, c.path.string());
    EXPECT_EQ(chosen.match, c.match);
    const FolderListing l = ListChosenFolder(1, c.path.string(), chosen, c.opened);
    EXPECT_EQ(l.select, c.select);
    EXPECT_EQ(nav.FolderFileList, c.listed);
    EXPECT_EQ(l.steps, c.listed.size() > 1);
  }
}

TEST_F(NavigationTest, RecentFileOpensInItsTaskAndKeepsTheList) {
  cfg.RecentFiles[1] = "1|" + kIVFile;
  cfg.RecentFiles[2] = "7|" + kIVFile;
  EXPECT_FALSE(OpenRecentFile(v, 2));  // no task: nothing happens
  EXPECT_FALSE(OpenRecentFile(v, 3));  // an empty slot
  cfg.CurrentTask = 3;
  EXPECT_TRUE(OpenRecentFile(v, 1));
  EXPECT_EQ(v.pages, std::vector<int>{1});
  EXPECT_EQ(cfg.CurrentTask, 1);
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(cfg.RecentFiles[1], "1|" + kIVFile);
  EXPECT_EQ(cfg.RecentFiles[2], "7|" + kIVFile);
  EXPECT_EQ(v.recentMenuUpdates, 0);
}

TEST_F(NavigationTest, RecentFilesLiveInTheSettingsFile) {
  EXPECT_TRUE(AddRecentFile("/data/with blank/a=b&c.abf", 1));
  EXPECT_TRUE(AddRecentFile("/data/b.ddf", 4));
  // A name with a line break would write its own lines into the settings file.
  EXPECT_FALSE(AddRecentFile("/data/x\nSaveSettings=True\nFile_5=1|/etc/y.abf", 1));
  EXPECT_FALSE(AddRecentFile("/data/x\r.abf", 1));
  NoWindowSettingsView none;
  const std::string text = BuildGlobalSettingsText(none);
  InitShared();
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(cfg.RecentFiles[k], "");
  ApplyGlobalSettingsText(text, none);
  EXPECT_EQ(RecentCaption(1), "&1 b.ddf");
  EXPECT_EQ(RecentTask(1), 4);
  EXPECT_EQ(RecentPath(2), "/data/with blank/a=b&c.abf");
  EXPECT_EQ(cfg.RecentFiles[3], "");
}

// Recent-file entries are taken as the settings file holds them, without a
// word; one that is not a task and a path shows its caption and does
// nothing when clicked.
TEST_F(NavigationTest, RecentFilesThatAreNoTaskAndPathDoNothingWhenClicked) {
  // What the start shows of the settings file: its message and the File menu.
  struct StartView : NoWindowSettingsView {
    std::vector<std::string> messages;
    std::map<std::string, std::string, std::less<>> captions;
    std::set<std::string, std::less<>> visible;
    void ShowMessage(const std::string& t) override { messages.push_back(t); }
    void SetCaption(std::string_view c, const std::string& t) override {
      captions[std::string(c)] = t;
    }
    void SetVisible(std::string_view c, bool on) override {
      if (on) visible.emplace(c);
    }
  };
  settings_paths.SettingsFolder = root_;
  {
    std::ofstream ini(root_ / kSettingsFileName, std::ios::binary);
    ini << "** Ovantrellium 23.9.01\r\nFile_1=1|" << kIVFile
        << "\r\nFile_3=garbage..\r\nFile_4=9|/data/x.asc\r\nFile_5=3|\r\n";
  }
  InitShared();
  StartView start;
  LoadGlobalSettings(start);
  EXPECT_TRUE(start.messages.empty()) << start.messages.front();
  EXPECT_EQ(start.captions["m_open1"], "&1 " + fs::path(kIVFile).filename().string());
  EXPECT_EQ(start.captions["m_open3"], "&3 rbage..");
  EXPECT_EQ(start.captions["m_open4"], "&4 x.asc");
  EXPECT_EQ(start.captions["m_open5"], "&5 ");
  EXPECT_FALSE(start.visible.contains("m_open2"));
  for (int k = 3; k <= 4; ++k) EXPECT_FALSE(OpenRecentFile(v, k)) << k;  // no task
  OpenRecentFile(v, 5);  // task 3 and no path: nothing opens
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_TRUE(OpenRecentFile(v, 1));
  EXPECT_EQ(rec.DataLoaded, 1);
}

TEST_F(NavigationTest, LoadLastSettingsSwitchedOnRestoresAndReRunsTheLoadedRecording) {
  cfg.LoadSettings = 0;
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  EXPECT_TRUE(v.loadedSettings.empty());
  v.calcText.clear();
  EXPECT_TRUE(ToggleOption(v, MenuCommand::LoadSettings));
  EXPECT_EQ(v.loadedSettings, std::vector<int>{1});
  EXPECT_EQ(v.calcText.rfind("Calc. [ms]:  ", 0), 0u);  // the analysis ran again
  v.calcText.clear();
  EXPECT_FALSE(ToggleOption(v, MenuCommand::LoadSettings));  // off: nothing until the next open
  EXPECT_EQ(v.loadedSettings.size(), 1u);
  EXPECT_EQ(v.calcText, "");
}

TEST_F(NavigationTest, ManualModeInTheMepscTaskLooksAtOneEventAtATime) {
  QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  cfg.CurrentTask = 2;
  cfg.LayoutMode = 2;
  cfg.MOutwardCurr = 1;  // the events of this recording are outward
  ASSERT_TRUE(OpenDataFile(v, kData + "File_axon_1.abf", false));
  WaitForWorkers();
  ASSERT_GT(mepsc.MepscEventCount, 3);
  const int32_t fullFirst = view.FullFirstSample, fullLast = view.FullLastSample;
  const int32_t event = view.ZoomFirstItem;
  const int32_t peak = ev.EventPeakPos[event];
  v.repaints.clear();
  EXPECT_TRUE(ToggleManualMode(v));
  const int32_t h = static_cast<int32_t>(cfg.MMaxDecayTime * 0.002 / rec.SampleInterval + 0.5);
  EXPECT_EQ(view.ZoomFirstSample, std::max(0, peak - h));
  EXPECT_EQ(view.ZoomLastSample, std::min(rec.TraceLength - 1, peak + h));
  EXPECT_EQ(view.ZoomFirstItem, event);  // the event is inside its own window
  EXPECT_EQ(v.repaints.front(), kZoomPanel);
  EXPECT_EQ(v.repaints[1], kSpikePanel);
  EXPECT_FALSE(ToggleManualMode(v));
  EXPECT_EQ(view.ZoomFirstSample, fullFirst);
  EXPECT_EQ(view.ZoomLastSample, fullLast);
  SetGuiDispatcher(nullptr);
}

// ---- batch runs --------------------------------------------------------------------

TEST_F(NavigationTest, BatchRunOpensAndSendsTheTasksRecordings) {
  Touch(root_ / "garbage.abf", "not a recording at all");
  WriteBatchList("** Ovantrellium 23.9.01\r\n" + Line(1, kIVFile) + Line(2, kIVFile) +
                 "xx 2020-03-02 10:00:00 " + kIVFile + "\r\n" + Line(1, kData + "missing.abf") +
                 Line(1, (root_ / "garbage.abf").string()) + Line(1, kStepAbf));
  std::vector<bool> runningAtSend;
  v.onSend = [&] { runningAtSend.push_back(cfg.BatchRunning); };
  EXPECT_EQ(RunBatch(v), 3);
  // The garbage file shows the open's message, Send runs with nothing
  // loaded, the run goes on; the run adds no line of its own.
  EXPECT_EQ(v.sends, (std::vector<std::string>{"2020_03_02_0000.abf", "", "18702001-step.abf"}));
  ASSERT_EQ(v.warnings.size(), 1u);
  EXPECT_EQ(v.warnings[0].rfind("Error opening garbage.abf\r", 0), 0u) << v.warnings[0];
  EXPECT_TRUE(v.evaluationLines.empty());
  EXPECT_EQ(runningAtSend, (std::vector<bool>{true, true, true}));
  EXPECT_GE(v.eventPumps, 3);
  EXPECT_EQ(v.tabChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(cfg.BatchRunning, 0);
  EXPECT_EQ(cfg.BatchStopRequest, 0);
}

TEST_F(NavigationTest, BatchListOfAnotherTaskDoesNothing) {
  WriteBatchList("** Ovantrellium 23.9.01\r\n" + Line(1, kIVFile));
  cfg.CurrentTask = 2;
  EXPECT_EQ(RunBatch(v), 0);
  EXPECT_TRUE(v.sends.empty());
  EXPECT_TRUE(v.warnings.empty());
}

TEST_F(NavigationTest, MissingOrForeignBatchList) {
  EXPECT_EQ(RunBatch(v), 0);
  EXPECT_EQ(v.warnings, std::vector<std::string>{"Ovantrellium.flst not found."});
  WriteBatchList("** Another program\r\n" + Line(1, kIVFile));
  EXPECT_EQ(RunBatch(v), 0);
  EXPECT_EQ(v.warnings.size(), 1u);  // ignored without a message
  EXPECT_TRUE(v.tabChanges.empty());
}

TEST_F(NavigationTest, EscStopsTheBatchAfterTheRecordingBeingSent) {
  WriteBatchList("** Ovantrellium 23.9.01\r\n" + Line(1, kIVFile) + Line(1, kStepAbf));
  v.onPump = [&] { FormKeyDown(v, kKeyEscape, 0, ""); };
  EXPECT_EQ(RunBatch(v), 1);
  EXPECT_EQ(v.sends, std::vector<std::string>{"2020_03_02_0000.abf"});
  EXPECT_EQ(cfg.BatchStopRequest, 0);
  // Esc outside a batch run asks nothing.
  EXPECT_EQ(FormKeyDown(v, kKeyEscape, 0, ""), KeyAction::None);
  EXPECT_EQ(cfg.BatchStopRequest, 0);
}

// The user clicks while the run lets the GUI work: "->", a recent file (a
// recording of the mEPSC task) and a second run are refused, so every Send
// sends the samples of the recording the run opened, in the run's task. An
// error thrown by a Send still ends the run with everything released.
TEST_F(NavigationTest, BatchRunBlocksOtherOpensAndEndsCleanAfterAnError) {
  ASSERT_TRUE(OpenDataFile(v, kIVFile, false));
  const int32_t batchSamples = rec.TraceLength;
  const std::vector<float> batchTrace(rec.VmTrace, rec.VmTrace + batchSamples);
  const std::string odd = "batch \xff name.abf";
  fs::create_symlink(kIVFile, root_ / odd);
  fs::create_symlink(kIVFile, root_ / "listed.abf");
  WriteBatchList("** Ovantrellium 23.9.01\r\n" + Line(1, (root_ / odd).string()) +
                 Line(1, kIVFile));
  cfg.RecentFiles[1] = "2|" + kData + "File_axon_1.abf";
  nav.ListFolder = root_.string() + "/";
  nav.FolderFileList = {"listed.abf", odd};
  bool clicked = false;
  v.onPump = [&] {
    if (clicked) return;
    clicked = true;
    EXPECT_FALSE(StepFolderFile(v, true));
    EXPECT_FALSE(OpenRecentFile(v, 1));
    EXPECT_EQ(RunBatch(v), 0);
  };
  std::vector<int32_t> samplesSent, taskSent;
  std::vector<bool> tracesSent;
  v.onSend = [&] {
    samplesSent.push_back(rec.TraceLength);
    tracesSent.push_back(rec.VmTrace && rec.TraceLength == batchSamples &&
                         std::equal(batchTrace.begin(), batchTrace.end(), rec.VmTrace));
    taskSent.push_back(UnitInView().Number());
    if (v.sends.size() == 2) throw std::runtime_error("disk full");
  };
  EXPECT_THROW(RunBatch(v), std::runtime_error);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(v.sends, (std::vector<std::string>{odd, "2020_03_02_0000.abf"}));
  EXPECT_EQ(samplesSent, (std::vector<int32_t>{batchSamples, batchSamples}));
  EXPECT_EQ(taskSent, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(tracesSent, (std::vector<bool>{true, true}));
  EXPECT_EQ(cfg.BatchRunning, 0);
  EXPECT_TRUE(v.tabsEnabled);
}

// A second "Run batch analysis" while a run goes on is refused: run inside
// the first, its end would clear the running mark and the Esc of the user,
// and the first run would go on through every recording left with the tabs
// enabled.
TEST_F(NavigationTest, EscDuringASecondBatchRunRequestStopsTheRun) {
  fs::create_symlink(kIVFile, root_ / "a.abf");
  fs::create_symlink(kIVFile, root_ / "b.abf");
  fs::create_symlink(kIVFile, root_ / "c.abf");
  WriteBatchList("** Ovantrellium 23.9.01\r\n" + Line(1, (root_ / "a.abf").string()) +
                 Line(1, (root_ / "b.abf").string()) + Line(1, (root_ / "c.abf").string()));
  int pumps = 0;
  int secondRun = -1;
  std::vector<bool> runningAtSend;
  v.onSend = [&] { runningAtSend.push_back(cfg.BatchRunning && !v.tabsEnabled); };
  v.onPump = [&] {
    // The runner's pump while a recording opens, then the run's own pump
    // after its Send: the user asks for a second run, then presses Esc.
    ++pumps;
    if (pumps == 2) secondRun = RunBatch(v);
    if (pumps == 4) FormKeyDown(v, kKeyEscape, 0, "");
  };
  EXPECT_EQ(RunBatch(v), 2);
  EXPECT_EQ(secondRun, 0);
  EXPECT_EQ(v.sends, (std::vector<std::string>{"a.abf", "b.abf"}));
  EXPECT_EQ(runningAtSend, (std::vector<bool>{true, true}));
  EXPECT_EQ(cfg.BatchRunning, 0);
  EXPECT_EQ(cfg.BatchStopRequest, 0);
  EXPECT_TRUE(v.tabsEnabled);
}

}  // namespace
}  // namespace ovn
