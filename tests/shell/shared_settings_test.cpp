// The SpTrain and MEA pages both show the kernel width, the sampling
// resolution and the intraburst interval. Whatever path sets one of them (the
// settings file, the analysis settings file of either task, a typed or wheel
// change on either page, a task switch, "Reset", an analysis that replaces a
// value it cannot use), both edits then show the value in force, and the
// settings file the close writes holds that value. Every setting the spike-train
// chains read is in force at every value its edit can show, typed or stepped
// by the wheel; a value no analysis can use (set by no edit) is replaced by
// the runner and then shown in every edit of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "readers/open/open_recording.h"
#include "settings/analysis_settings.h"
#include "settings/global_settings.h"
#include "settings/settings_edits.h"
#include "settings/settings_io.h"
#include "settings/settings_view.h"
#include "shell/fake_view.h"
#include "shell/sequences.h"
#include "shell/settings_tab.h"
#include "shell/task_runners.h"
#include "shell/zoom_commands.h"
#include "support/mea_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// The window: the edits the shell writes and those the settings tab writes
// are the same controls, and the recording's analysis settings file is read
// as the window reads it. `afterRead` holds the edits as the read left them,
// before the runner of the open.
class WindowLike : public testing::FakeView {
 public:
  class Tab : public NoWindowSettingsView {
   public:
    explicit Tab(WindowLike& w) : w_(w) {}
    void SetEditText(std::string_view e, const std::string& t) override {
      w_.edits[std::string(e)] = t;
      cfg.CodeChangeGuard = 0;  // the edit's change handler finds the guard
    }
    std::string GetEditText(std::string_view e) override {
      const auto it = w_.edits.find(std::string(e));
      return it == w_.edits.end() ? std::string() : it->second;
    }

   private:
    WindowLike& w_;
  };
  void LoadAnalysisSettings(int task) override {
    FakeView::LoadAnalysisSettings(task);
    ovn::LoadAnalysisSettings(task, tab);
    afterRead = edits;
  }
  Tab tab{*this};
  std::map<std::string, std::string> afterRead;
};

struct Shared {
  const char* key;
  float* (*setting)();
  const char* spt;
  const char* mea;
  float value;  // what the paths that set a value set
};
const Shared kShared[] = {
    {"SDFWidth", [] { return &cfg.SDFWidth; }, "ed_sptsdfw", "ed_measdfw", 0.25f},
    {"SDFDt", [] { return &cfg.SDFDt; }, "ed_sptsdfdt", "ed_measdfdt", 5.0f},
    {"MaxIntraB", [] { return &cfg.MaxIntraB; }, "ed_sptmaxintraburst", "ed_meamaxintraburst",
     0.3f},
};

// 40 spikes, one every 0.25 s, as an ASC file.
fs::path WriteTrain(const fs::path& dir) {
  std::string text;
  for (int k = 1; k <= 40; ++k) text += std::to_string(0.25 * k) + "\r\n";
  std::ofstream(dir / "train.asc", std::ios::binary) << text;
  return dir / "train.asc";
}

// One MEA electrode, 2 s at 10 kHz, with 20 downward spikes.
fs::path WriteElectrode(const fs::path& dir) {
  std::vector<float> trace(20'000);
  for (size_t i = 0; i < trace.size(); ++i)
    trace[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
  for (int k = 0; k < 20; ++k)
    for (int j = 0; j < 5; ++j) trace[500 + k * 950 + j] = -80.0f;
  return ovn::testing::WriteOneElectrode(dir, trace);
}

class SharedSettingsTest : public testing::DispatchedShellTest {
 public:
  void SetUp() override {
    DispatchedShellTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(OVN_TEST_WORK) / "shell" / (std::string("shared-") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    settings_paths = SettingsPaths{};
    settings_paths.SettingsFolder = dir_ / "data";
    for (int t = 1; t <= 5; ++t)
      fs::create_directories(settings_paths.SettingsFolder / TaskFolderName(t));
    train_ = WriteTrain(dir_);
    electrode_ = WriteElectrode(dir_);
    cfg.LoadSettings = 1;
    cfg.SaveSettings = 0;
  }

  void Open(int task, const fs::path& file) {
    TaskSwitch(w, task - 1);
    ASSERT_TRUE(OpenDataFile(w, file, false)) << (w.warnings.empty() ? "" : w.warnings[0]);
  }
  // Both edits of the setting show something no path writes.
  void Stale(const Shared& s) { w.edits[s.spt] = w.edits[s.mea] = "stale"; }
  // The analysis settings file of the recording of `task` in `file` holds
  // s.value; the setting then goes back to its start value and both edits
  // show something else.
  void FileHolds(int task, const fs::path& file, const Shared& s) {
    Open(task, file);
    const float start = *s.setting();
    *s.setting() = s.value;
    *SettingsChangedFlag(task) = 1;
    cfg.SaveSettings = 1;
    ASSERT_EQ(SaveAnalysisSettings(task), SettingsWrite::Written);
    cfg.SaveSettings = 0;
    *s.setting() = start;
    Stale(s);
  }
  // The value of `key` in the settings file the close writes.
  std::string WrittenAtClose(const std::string& key) {
    EXPECT_TRUE(SaveGlobalSettings(w.tab));
    std::ifstream in(settings_paths.SettingsFolder / "Ovantrellium.ini", std::ios::binary);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(key + "=", 0) == 0) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line.substr(key.size() + 1);
      }
    return {};
  }

  WindowLike w;
  fs::path dir_, train_, electrode_;
};

struct Path {
  const char* name;
  void (*run)(SharedSettingsTest&, const Shared&);
  bool setsValue;  // the setting is s.value afterwards
  bool read;       // an analysis settings file is read: afterRead is checked too
};

const Path kPaths[] = {
    {"the settings file",
     [](SharedSettingsTest& t, const Shared& s) {
       const float start = *s.setting();
       *s.setting() = s.value;
       ASSERT_TRUE(SaveGlobalSettings(t.w.tab));
       *s.setting() = start;
       t.Stale(s);
       LoadGlobalSettings(t.w.tab);
     },
     true, false},
    {"the spike-train analysis settings file",
     [](SharedSettingsTest& t, const Shared& s) {
       t.FileHolds(3, t.train_, s);
       ASSERT_TRUE(OpenDataFile(t.w, t.train_, false));
     },
     true, true},
    {"the MEA analysis settings file",
     [](SharedSettingsTest& t, const Shared& s) {
       t.FileHolds(5, t.electrode_, s);
       ASSERT_TRUE(OpenDataFile(t.w, t.electrode_, false));
     },
     true, true},
    {"an MEA analysis settings file holding the value in force",
     [](SharedSettingsTest& t, const Shared& s) {
       t.FileHolds(5, t.electrode_, s);
       *s.setting() = s.value;
       t.w.edits[s.spt] = t.w.edits[s.mea] = RealDisplayText(s.value);
       ASSERT_TRUE(OpenDataFile(t.w, t.electrode_, false));
     },
     true, true},
    {"typed on the SpTrain page",
     [](SharedSettingsTest& t, const Shared& s) {
       t.Open(3, t.train_);
       t.Stale(s);
       t.w.edits[s.spt] = FormatShortest(s.value);
       SettingsEditChanged(t.w, t.w.tab, s.spt);
     },
     true, false},
    {"typed on the MEA page",
     [](SharedSettingsTest& t, const Shared& s) {
       t.Open(5, t.electrode_);
       t.Stale(s);
       t.w.edits[s.mea] = FormatShortest(s.value);
       SettingsEditChanged(t.w, t.w.tab, s.mea);
     },
     true, false},
    {"refused on the SpTrain page after an MEA analysis settings file",
     [](SharedSettingsTest& t, const Shared& s) {
       t.FileHolds(5, t.electrode_, s);
       ASSERT_TRUE(OpenDataFile(t.w, t.electrode_, false));
       TaskSwitch(t.w, 2);
       t.w.edits[s.spt] = "abc";
       SettingsEditChanged(t.w, t.w.tab, s.spt);
     },
     true, false},
    {"the wheel on the SpTrain page",
     [](SharedSettingsTest& t, const Shared& s) {
       TaskSwitch(t.w, 2);
       t.Stale(s);
       const float before = *s.setting();
       FormMouseWheel(t.w, t.w.tab, s.spt, 120);
       EXPECT_GT(*s.setting(), before);
     },
     false, false},
    {"the wheel on the MEA page",
     [](SharedSettingsTest& t, const Shared& s) {
       TaskSwitch(t.w, 4);
       t.Stale(s);
       const float before = *s.setting();
       FormMouseWheel(t.w, t.w.tab, s.mea, -120);
       EXPECT_LT(*s.setting(), before);
     },
     false, false},
    {"a task switch",
     [](SharedSettingsTest& t, const Shared& s) {
       *s.setting() = s.value;
       t.Stale(s);
       TaskSwitch(t.w, 2);
     },
     true, false},
    {"Reset",
     [](SharedSettingsTest& t, const Shared& s) {
       t.Open(3, t.train_);
       *s.setting() = s.value;
       t.Stale(s);
       ASSERT_TRUE(CorrButtonClick(t.w, CorrButton::Reset));
     },
     true, false},
    {"an analysis that replaces a value it cannot use",
     [](SharedSettingsTest& t, const Shared& s) {
       t.Open(5, t.electrode_);
       *s.setting() = std::numeric_limits<float>::quiet_NaN();  // takes its start value
       t.Stale(s);
       RunMEAAnalysis(t.w, 0);
       EXPECT_TRUE(std::isfinite(*s.setting()));
     },
     false, false},
};

TEST(SharedSettingTextTest, AnEditShowsAValueAtTheDecimalsItIsWrittenWith) {
  const struct {
    const char* text;
    double value;
    bool shows;
  } cases[] = {
      {"0.01", 0.0125, true},  {"0.013", 0.0125, true}, {"0.0125", 0.0125, true},
      {"0.02", 0.0125, false}, {"0.500", 0.3, false},   {"0.30", 0.3f, true},
      {"100", 100, true},      {"-110.0", -110, true},  {"5.", 5, false},
      {"abc", 1, false},       {"", 0, false},          {"  0.5", 0.5, true},
  };
  for (const auto& c : cases) EXPECT_EQ(TextShowsValue(c.text, c.value), c.shows) << c.text;
}

TEST_F(SharedSettingsTest, TheThreeSpikeTrainSettingsAreTheOnlyOnesTwoEditsShow) {
  std::vector<std::string> shared;
  for (const SharedEditText& s : SharedSettingEditTexts()) shared.push_back(s.edit);
  std::vector<std::string> expected;
  for (const Shared& s : kShared) expected.insert(expected.end(), {s.spt, s.mea});
  std::sort(shared.begin(), shared.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shared, expected);
}

TEST_F(SharedSettingsTest, EveryPathShowsTheValueInForceOnBothPagesAndTheCloseWritesIt) {
  for (const Path& p : kPaths)
    for (const Shared& s : kShared) {
      SCOPED_TRACE(std::string(p.name) + ", " + s.key);
      SetUp();  // start values, a fresh program data folder
      w.edits.clear();
      w.afterRead.clear();
      p.run(*this, s);
      if (HasFatalFailure()) return;
      const float inForce = *s.setting();
      if (p.setsValue) {
        EXPECT_EQ(inForce, s.value);
      }
      // Both pages show one text, and that text is the value in force at
      // its decimals (an analysis settings file gives its own decimals).
      const std::string shown = w.edits[s.spt];
      EXPECT_TRUE(TextShowsValue(shown, inForce)) << shown << " for " << inForce;
      EXPECT_EQ(w.edits[s.mea], shown);
      // The settings file gives its own decimals too; every other path the
      // edit's own text.
      if (!p.read && std::string(p.name) != "the settings file") {
        EXPECT_EQ(shown, RealDisplayText(inForce));
      }
      if (p.read) {
        EXPECT_EQ(w.afterRead[s.spt], shown);
        EXPECT_EQ(w.afterRead[s.mea], shown);
      }
      double written = 0;
      ASSERT_TRUE(ParseDouble(WrittenAtClose(s.key), written));
      EXPECT_NEAR(written, inForce, 5e-4);
      WaitForWorkers();
    }
}

// Whether edit `e` shows a setting that the spike-train chains read.
bool ChainSetting(const SettingsEdit& e) {
  const auto* first = reinterpret_cast<const char*>(static_cast<SpTAnalysisSettings*>(&cfg));
  const auto* p = e.real      ? reinterpret_cast<const char*>(e.real())
                  : e.integer ? reinterpret_cast<const char*>(e.integer())
                              : nullptr;
  return p && p >= first && p < first + sizeof(SpTAnalysisSettings);
}

// Whether the setting of `edit` is shown by two edits (every run shows those).
bool Shared(const std::string& edit) {
  for (const SharedEditText& s : SharedSettingEditTexts())
    if (edit == s.edit) return true;
  return false;
}

void SetSetting(const SettingsEdit& e, double x) {
  if (e.real)
    *e.real() = static_cast<float>(x);
  else
    *e.integer() = static_cast<int32_t>(x);
}

double SettingValue(const SettingsEdit& e) {
  return e.real ? *e.real() : *e.integer();
}

TEST_F(SharedSettingsTest, EveryValueAChainSettingsEditCanShowIsTheValueTheChainsUse) {
  int seen = 0;
  for (const SettingsEdit& e : SettingsEdits()) {
    if (!ChainSetting(e)) continue;
    ++seen;
    // Each end of what typing or the wheel reaches, and the typed limits.
    for (double x : {std::min(e.typedMin, e.wheelMin), std::max(e.typedMax, e.wheelMax), e.typedMin,
                     e.typedMax}) {
      SCOPED_TRACE(std::string(e.name) + " at " + FormatShortest(x));
      cfg = Settings{};
      SetSetting(e, x);
      const double shown = SettingValue(e);
      ClampSpTSettings();
      EXPECT_EQ(SettingValue(e), shown);
    }
  }
  EXPECT_EQ(seen, 11);  // eight edits of the SpTrain page, three of the MEA page
}

// The wheel steps the fewest spikes of a burst past the typed limit of 20: a
// train with one burst of 30 spikes has it up to 30 and not from 31 on.
TEST_F(SharedSettingsTest, TheWheelsBurstSpikeCountBeyondTwentyIsTheOneTheBurstsUse) {
  std::string text = "0.5\r\n";
  for (int k = 0; k < 30; ++k) text += FormatShortest(3.0 + 0.05 * k) + "\r\n";
  text += "6\r\n9\r\n";
  std::ofstream(dir_ / "burst.asc", std::ios::binary) << text;
  cfg.MinSpInB = 30;
  Open(3, dir_ / "burst.asc");
  ASSERT_EQ(spt.BurstCount, 1);
  ASSERT_EQ(ev.BurstSpikeCount[0], 30.0f);
  FormMouseWheel(w, w.tab, "ed_sptmininbspnum", 120);
  EXPECT_EQ(cfg.MinSpInB, 31);
  EXPECT_EQ(w.edits["ed_sptmininbspnum"], "31");
  EXPECT_EQ(spt.BurstCount, 0);
  FormMouseWheel(w, w.tab, "ed_sptmininbspnum", -120);
  EXPECT_EQ(cfg.MinSpInB, 30);
  EXPECT_EQ(w.edits["ed_sptmininbspnum"], "30");
  EXPECT_EQ(spt.BurstCount, 1);
  for (int k = 0; k < 25; ++k) FormMouseWheel(w, w.tab, "ed_sptmininbspnum", 120);
  EXPECT_EQ(cfg.MinSpInB, 50);  // the wheel's limit
  EXPECT_EQ(w.edits["ed_sptmininbspnum"], "50");
}

// A value no analysis can use, one per setting the runner replaces: the
// runner of either task puts the value in force in its place, and every edit
// of the setting (and no other) then shows that value.
struct Beyond {
  const char* edit;
  double value;
  double inForce;
};
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const Beyond kBeyond[] = {
    {"ed_sptsdfw", 0, 1},
    {"ed_sptsdfdt", -5, 20},
    {"ed_sptmaxintraburst", kNaN, 0.5},
    {"ed_sptmininterburst", kNaN, 1},
    {"ed_sptsymbolsize", 12, 9},
    {"ed_sptsymbolsize", 1, 2},
    {"ed_sptmaxisihist", -1, 1},
    {"ed_sptbinisihist", 0, 10},
};

TEST_F(SharedSettingsTest, ARunnerThatReplacesAnUnusableSettingShowsItInEveryEditOfIt) {
  for (const int task : {3, 5})
    for (const Beyond& b : kBeyond) {
      SCOPED_TRACE(std::string(b.edit) + " in task " + std::to_string(task));
      SetUp();
      Open(task, task == 3 ? train_ : electrode_);
      const SettingsEdit& e = *FindSettingsEdit(b.edit);
      for (const SettingsEdit& o : SettingsEdits())
        if (o.kind != EditKind::Display) w.edits[o.name] = "stale";
      SetSetting(e, b.value);
      if (task == 3)
        RunSpTAnalysis(w, 0);
      else
        RunMEAAnalysis(w, 0);
      EXPECT_NEAR(SettingValue(e), b.inForce, 1e-7);
      for (const SettingsEdit& o : SettingsEdits()) {
        if (o.kind == EditKind::Display || std::string(o.name) == "ed_meaevth") continue;
        const bool same = o.real && e.real ? o.real() == e.real()
                                           : o.integer && e.integer && o.integer() == e.integer();
        if (same) {
          EXPECT_EQ(w.edits[o.name], EditValueText(o)) << o.name;
        } else if (!Shared(o.name)) {
          EXPECT_EQ(w.edits[o.name], "stale") << o.name;  // written by no one
        }
      }
      WaitForWorkers();
    }
}

}  // namespace
}  // namespace ovn
