// Damaged and edited analysis settings files: cut short, counts that do not
// match their sections, values that do not parse or lie outside their
// limits, positions and steps the recording does not have. Each loads
// without a fault; what cannot be used is passed over or left out and named
// in one message, everything else of the file is applied, and the file is
// kept as its ".damaged" copy. A file that is not readable as such applies
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "settings/settings_fixture.h"

namespace ovn::testing {
namespace {

using DamagedFileTest = SettingsFolderTest;

// Floats after the header of the I-V base file.
enum : int {
  kIgn1Start,
  kIgn1End,
  kIgn2Start,
  kIgn2End,
  kRoiStart,
  kRoiEnd,
  kRoiType,
  kVrestStep,
  kVrestValue,
  kVmaxTStep,
  kVmaxTValue,
  kVmaxStep,
  kVmaxValue,
  kFloats
};

// Two ignored sections, one range of interest, a corrected resting
// potential on step 2 and a corrected peak on step 3: 1,076 bytes.
std::string IVBaseFile() {
  SampleMarks();
  iv.IVCorrVrest[2] = 1;
  iv.IVVrest[2] = -71.5f;
  iv.IVCorrVmmax[3] = 1;
  iv.IVVmMaxT[3] = 0.25f;
  iv.IVVmMax[3] = 12.5f;
  cfg.IVResistLimit = 12.5f;
  cfg.IVSettingsChanged = 1;
  EXPECT_EQ(SaveIVSettings(), SettingsWrite::Written);
  std::string bytes = ReadBytes(AnalysisSettingsPath(1));
  EXPECT_EQ(bytes.size(), 1024u + 4 * kFloats);
  return bytes;
}

std::function<void(std::string&)> CutAt(size_t n) {
  return [n](std::string& b) { b.resize(std::min(n, b.size())); };
}
std::function<void(std::string&)> Header(std::string from, std::string to) {
  return [from, to](std::string& b) {
    std::string head = b.substr(0, b.find('\0'));
    const size_t at = head.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    head.replace(at, from.size(), to);
    ASSERT_LE(head.size(), 1024u);
    head.resize(1024, '\0');
    b.replace(0, 1024, head);
  };
}
std::function<void(std::string&)> Float(int index, float value) {
  return [index, value](std::string& b) { std::memcpy(&b[1024 + 4 * index], &value, 4); };
}

struct DamagedCase {
  const char* name;
  std::function<void(std::string&)> damage;
  bool message;  // false: not an analysis settings file at all (no message)
  // A line of the message: a value passed over, with its line number, what
  // was read and the value used, or what was left out.
  const char* says = nullptr;
};

// Nothing of the file reached the state or the window but the black label
// and at most one message.
void ExpectNothingApplied(const FakeSettingsView& w) {
  EXPECT_EQ(view.IgnoredCount, 0);
  EXPECT_EQ(view.RoiCount, 0);
  EXPECT_EQ(iv.IVCorrTotal, 0);
  for (int s = 0; s <= kMaxEpisodes; ++s) {
    EXPECT_EQ(iv.IVCorrVrest[s], 0) << s;
    EXPECT_EQ(iv.IVCorrVmmax[s], 0) << s;
  }
  EXPECT_EQ(cfg.IVResistLimit, 10.0f);
  EXPECT_EQ(cfg.IVSpNumLimit, 8);
  EXPECT_TRUE(w.edits.empty());
  EXPECT_TRUE(w.checks.empty());
  EXPECT_TRUE(w.combos.empty());
  EXPECT_EQ(w.corrCount, -1);
  EXPECT_EQ(w.fillCellTypeCalls, 0);
  EXPECT_EQ(w.labels.size(), 1u);
  if (!w.labels.empty()) {
    EXPECT_EQ(w.labels.begin()->second, 0xFF000000u);
  }
}

void LoadIVAfterFreshOpen(const std::string& bytes, FakeSettingsView& w, SettingsFileReport& r) {
  WriteBytes(AnalysisSettingsPath(1), bytes);
  std::filesystem::remove(AnalysisSettingsPath(1).string() + ".damaged");
  SetDefaults();
  rec.TraceHasSamples = 1;
  static const ViewState fresh{};
  view = fresh;
  ResetIVStore();
  r = LoadIVSettings(w);
}

// A file that cannot be read as an analysis settings file at all (cut
// inside its header, or without its end line) applies nothing, and one
// message names the file; it is kept beside it.
TEST_F(DamagedFileTest, IVFileNotReadableAsSuchAppliesNothing) {
  const std::string base = IVBaseFile();
  const std::vector<DamagedCase> cases = {
      {"cut at 0", CutAt(0), false},
      {"cut at 1", CutAt(1), false},
      {"cut at 15", CutAt(15), true},
      {"cut inside the header", CutAt(500), true},
      {"no end line", Header("**\r\n", "*\r\n"), true},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.damage(bytes);
    FakeSettingsView w;
    SettingsFileReport r;
    LoadIVAfterFreshOpen(bytes, w, r);
    EXPECT_EQ(w.messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(r.outcome, SettingsFileOutcome::Damaged);
      ASSERT_EQ(r.faults.size(), 1u);
      const std::filesystem::path copy = AnalysisSettingsPath(1).string() + ".damaged";
      EXPECT_EQ(r.damagedCopy, copy);
      EXPECT_EQ(ReadBytes(copy), bytes);
      ASSERT_EQ(w.messages.size(), 1u);
      EXPECT_EQ(w.messages[0],
                "The analysis settings file cell12.abf.DAT is damaged:\r" + r.faults[0] +
                    "\rNone of its settings were applied; the settings in force are kept.\rIt is "
                    "kept as " +
                    copy.string() + ".");
    }
    ExpectNothingApplied(w);
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
  }
}

// A value that does not parse or lies outside its limits is passed over
// and named with its line; a section whose count disagrees with what the
// file holds, or that would write outside its table, is left out alone and
// named; every other line and section is applied, and the file is kept as
// its copy (before, one such fault refused the whole file and its ranges
// of interest, ignored sections and corrections with it).
TEST_F(DamagedFileTest, IVFileAppliesAllButWhatItNames) {
  const std::string base = IVBaseFile();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    int ignored, rois, corrections;  // restored
    float resistLimit;               // IVResistLimit afterwards (file: 12.5, start: 10)
    const char* says;                // a line of the message
    SettingsFileOutcome outcome = SettingsFileOutcome::Restored;
  };
  const auto headerOnly = SettingsFileOutcome::HeaderOnly;
  const std::vector<Case> cases = {
      {"cut at 1023", CutAt(1023), 0, 0, 0, 12.5f,
       "\rHeadSize=1024 does not fit the file: its sections are left out\r", headerOnly},
      {"cut at 1024", CutAt(1024), 0, 0, 0, 12.5f,
       "\rsection ignoresect runs past the end of the file: it and the sections after it are "
       "left out\r",
       headerOnly},
      {"cut inside the ignored sections", CutAt(1032), 0, 0, 0, 12.5f, "ignoresect runs past",
       headerOnly},
      {"cut after the range types", CutAt(1052), 2, 1, 0, 12.5f, "section ivvrest runs past"},
      {"cut after the resting potentials", CutAt(1060), 2, 1, 1, 12.5f,
       "section ivvmmaxt runs past"},
      {"cut inside the peak potentials", CutAt(1075), 2, 1, 1, 12.5f, "section ivvmmax runs past"},
      {"IgnoreNum 0", Header("IgnoreNum=2", "IgnoreNum=0"), 0, 0, 0, 12.5f,
       "\rthe file holds more section data than its header announces: its sections are left "
       "out\r",
       headerOnly},
      {"IgnoreNum -1", Header("IgnoreNum=2", "IgnoreNum=-1"), 0, 0, 0, 12.5f,
       "\rline 7: IgnoreNum=-1 is not used; 0 is used\rthe file holds more", headerOnly},
      {"IgnoreNum 2^31-1", Header("IgnoreNum=2", "IgnoreNum=2147483647"), 0, 0, 0, 12.5f,
       "ignoresect runs past", headerOnly},
      {"IgnoreNum past the table", Header("IgnoreNum=2", "IgnoreNum=65"), 0, 0, 0, 12.5f,
       "ignoresect runs past", headerOnly},
      {"ROINum 0", Header("ROINum=1", "ROINum=0"), 0, 0, 0, 12.5f, "holds more section data",
       headerOnly},
      {"VrestCNum 2^31-1", Header("VrestCNum=1", "VrestCNum=2147483647"), 2, 1, 0, 12.5f,
       "section ivvrest runs past"},
      {"VmmaxCNum 0", Header("VmmaxCNum=1", "VmmaxCNum=0"), 0, 0, 0, 12.5f,
       "holds more section data", headerOnly},
      {"VmmaxCNum past the steps", Header("VmmaxCNum=1", "VmmaxCNum=11"), 2, 1, 1, 12.5f,
       "section ivvmmaxt runs past"},
      {"count not a number", Header("VrestCNum=1", "VrestCNum=x"), 0, 0, 0, 12.5f,
       "VrestCNum=x is not used: it is not a number\r", headerOnly},
      {"HeadSize blank", Header("HeadSize=1024", "HeadSize="), 0, 0, 0, 12.5f,
       "\rline 2: HeadSize= is not used: it is not a number\r", headerOnly},
      {"HeadSize line missing", Header("HeadSize=1024\r\n", ""), 0, 0, 0, 12.5f,
       "\rthe header has no HeadSize= line: its sections are left out\r", headerOnly},
      {"HeadSize past the file", Header("HeadSize=1024", "HeadSize=4000"), 0, 0, 0, 12.5f,
       "HeadSize=4000 does not fit the file", headerOnly},
      {"HeadSize inside the text", Header("HeadSize=1024", "HeadSize=16"), 0, 0, 0, 12.5f,
       "HeadSize=16 does not fit", headerOnly},
      {"HeadSize odd", Header("HeadSize=1024", "HeadSize=1022"), 0, 0, 0, 12.5f,
       "HeadSize=1022 does not fit", headerOnly},
      {"setting not a number", Header("IVResistLimit=12.5", "IVResistLimit=12,5"), 2, 1, 2, 10.0f,
       "\rline 21: IVResistLimit=12,5 is not used; 10.0 is used\r"},
      {"setting blank", Header("IVResistLimit=12.5", "IVResistLimit="), 2, 1, 2, 10.0f,
       "\rline 21: IVResistLimit= is not used; 10.0 is used\r"},
      {"setting absurd", Header("IVResistLimit=12.5", "IVResistLimit=1e38"), 2, 1, 2, 10.0f,
       "IVResistLimit=1e38 is not used; 10.0 is used"},
      {"setting past its edit", Header("IVResistLimit=12.5", "IVResistLimit=500"), 2, 1, 2, 10.0f,
       "IVResistLimit=500 is not used; 10.0 is used"},
      {"integer setting negative", Header("IVSpNumLimit=8", "IVSpNumLimit=-3"), 2, 1, 2, 12.5f,
       "\rline 24: IVSpNumLimit=-3 is not used; 8 is used\r"},
      {"integer setting not a number", Header("IVSpNumLimit=8", "IVSpNumLimit=abc"), 2, 1, 2, 12.5f,
       "IVSpNumLimit=abc is not used; 8 is used"},
      // A task number that names no task stops the reading, as another task's does.
      {"task 9", Header("Task=1", "Task=9"), 0, 0, 0, 10.0f,
       "\rline 4: Task=9 is not used: it names no task 1..5; the lines after it are not used\r",
       SettingsFileOutcome::OtherTask},
      {"task not a number", Header("Task=1", "Task=one"), 0, 0, 0, 10.0f,
       "Task=one is not used: it names no task", SettingsFileOutcome::OtherTask},
      {"channel not a number", Header("IgnoreNum=2", "ImCh0=a\r\nIgnoreNum=2"), 2, 1, 2, 12.5f,
       "\rline 7: ImCh0=a is not used; 255 is used\r"},
      {"plot code not a number", Header("PBox1=1", "PBox1=z"), 2, 1, 2, 12.5f,
       "PBox1=z is not used; 1 is used"},
      {"section name without its ;", Header("ivlat;", "ivlat;extra"), 2, 1, 2, 12.5f,
       "ivlat;extra: the name extra has no ; after it\r"},
      {"ignored section past the recording", Float(kIgn2End, kTestSamples + 5.0f), 1, 1, 2, 12.5f,
       "\r1 ignored section(s) outside the recording, left out\r"},
      {"ignored section not a number", Float(kIgn1Start, nan), 1, 1, 2, 12.5f,
       "1 ignored section(s) outside"},
      {"ignored section reversed", Float(kIgn1End, 500.0f), 1, 1, 2, 12.5f,
       "1 ignored section(s) outside"},
      {"range starts before the recording", Float(kRoiStart, -3.0f), 2, 0, 2, 12.5f,
       "\r1 range(s) of interest outside the recording, left out\r"},
      {"range type past the list", Float(kRoiType, 99.0f), 2, 0, 2, 12.5f,
       "\r1 range(s) of interest of a type that is not 0..64, left out\r"},
      {"step 0", Float(kVrestStep, 0.0f), 2, 1, 1, 12.5f,
       "\rsection ivvrest: 1 correction(s) of steps the recording does not have, left out\r"},
      {"step past the table", Float(kVmaxTStep, 321.0f), 2, 1, 1, 12.5f,
       "section ivvmmaxt: 1 correction(s)"},
      {"step past the recording", Float(kVrestStep, kTestSteps + 1.0f), 2, 1, 1, 12.5f,
       "section ivvrest: 1 correction(s)"},
      {"value not a number", Float(kVrestValue, nan), 2, 1, 1, 12.5f,
       "section ivvrest: 1 correction(s)"},
      {"huge step", Float(kVrestStep, 3e38f), 2, 1, 1, 12.5f, "section ivvrest: 1 correction(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.damage(bytes);
    FakeSettingsView w;
    SettingsFileReport r;
    LoadIVAfterFreshOpen(bytes, w, r);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(view.IgnoredCount, c.ignored);
    EXPECT_EQ(view.RoiCount, c.rois);
    EXPECT_EQ(iv.IVCorrTotal, c.corrections);
    EXPECT_EQ(cfg.IVResistLimit, c.resistLimit);
    EXPECT_EQ(w.labels["lab_ivsettings"],
              c.outcome == SettingsFileOutcome::Restored ? 0xFF0000FFu : 0xFF000000u);
    ASSERT_EQ(w.messages.size(), 1u);
    const std::string& m = w.messages[0];
    EXPECT_TRUE(
        m.starts_with("The analysis settings file cell12.abf.DAT holds lines that are "
                      "not used as written:\r"))
        << m;
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
    // Each fault once.
    for (const std::string& f : r.faults) {
      const size_t at = m.find("\r" + f + "\r");
      EXPECT_NE(at, std::string::npos) << f;
      EXPECT_EQ(m.find("\r" + f + "\r", at + 1), std::string::npos) << f;
    }
    // Kept beside it before a save can replace it.
    const std::filesystem::path copy = AnalysisSettingsPath(1).string() + ".damaged";
    EXPECT_EQ(r.damagedCopy, copy);
    EXPECT_EQ(ReadBytes(copy), bytes);
    EXPECT_TRUE(
        m.ends_with("\rEvery other line of it is applied.\rIt is kept as " + copy.string() + "."))
        << m;
    EXPECT_TRUE(w.unguarded.empty());
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
  }

  // The file as written restores everything, without a word or a copy.
  FakeSettingsView w;
  SettingsFileReport r;
  LoadIVAfterFreshOpen(base, w, r);
  EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
  EXPECT_TRUE(w.messages.empty());
  EXPECT_TRUE(r.damagedCopy.empty());
  EXPECT_FALSE(std::filesystem::exists(AnalysisSettingsPath(1).string() + ".damaged"));
  EXPECT_EQ(view.IgnoredCount, 2);
  EXPECT_EQ(view.RoiCount, 1);
  EXPECT_EQ(iv.IVCorrTotal, 2);
  EXPECT_EQ(cfg.IVResistLimit, 12.5f);
  EXPECT_EQ(w.edits["ed_ivresistlimit"], "12.5");
  EXPECT_EQ(w.labels["lab_ivsettings"], 0xFF0000FFu);
  EXPECT_TRUE(w.unguarded.empty());
}

// A line of the header with another value; the sections stay at byte 1024.
void SetLine(std::string& b, const std::string& key, const std::string& value) {
  const size_t at = b.find("\r\n" + key + "=");
  ASSERT_NE(at, std::string::npos) << key;
  const size_t end = b.find("\r\n", at + 2);
  Header(b.substr(at, end - at), "\r\n" + key + "=" + value)(b);
}

// One file of each task with ignored sections, a range of interest and a
// correction (a threshold for the MEA plate), and a value that is passed
// over: each reopens with its marks and corrections, the value's fallback
// in force, and one line of the message naming the value.
TEST_F(DamagedFileTest, EachTaskKeepsItsMarksAndCorrectionsPastABadValue) {
  uint8_t vcFlags[8][kMaxEpisodes + 1] = {};
  float vcValues[10][kMaxEpisodes + 1] = {};
  int32_t vcSteps = kTestSteps, vcTotal = 0;
  for (int k = 0; k < 8; ++k) file_links.vc.flags[k] = vcFlags[k];
  for (int k = 0; k < 10; ++k) file_links.vc.values[k] = vcValues[k];
  file_links.vc.stepCount = &vcSteps;
  file_links.vc.corrTotal = &vcTotal;
  float thr24[24 * 16] = {};
  file_links.mea.thresholds24 = thr24;
  struct Case {
    int task;
    std::vector<std::pair<std::string, std::string>> lines;  // written over the file's
    std::function<void()> inForce;                           // settings before the read
    std::function<void(const FakeSettingsView&)> check;      // fallback and corrections
    std::vector<std::string> says;                           // one line each
  };
  const std::vector<Case> cases = {
      {1,
       {{"IVResistMid", "abc"}},
       [] { cfg.IVResistMid = -85.5f; },
       [](const FakeSettingsView& w) {
         EXPECT_EQ(cfg.IVResistMid, -85.5f);
         EXPECT_FALSE(w.edits.contains("ed_resistmidpoint"));
         EXPECT_EQ(iv.IVCorrTotal, 1);
         EXPECT_EQ(iv.IVVrest[2], -71.5f);
         EXPECT_EQ(w.corrCount, 1);
       },
       {"line 22: IVResistMid=abc is not used; -85.5 is used"}},
      {2,
       {{"MAlgorithm", "7"}, {"MSmoothOrder", "12"}},
       [] {
         cfg.MAlgorithm = 2;
         cfg.MSmoothOrder = 4;
       },
       [](const FakeSettingsView& w) {
         EXPECT_EQ(cfg.MAlgorithm, 1);
         EXPECT_EQ(w.combos.at("combo_mepscalg"), 0);
         EXPECT_EQ(cfg.MSmoothOrder, 4);
         EXPECT_FALSE(w.edits.contains("ed_mepscsmooth"));
         EXPECT_EQ(ev.EventCorrCount, 1);
         EXPECT_EQ(ev.EventCorrPeakPos[0], 300);
         EXPECT_EQ(w.corrCount, 1);
       },
       {"line 14: MAlgorithm=7 is not used; 1 is used",
        "line 18: MSmoothOrder=12 is not used; 4 is used"}},
      {4,
       {{"LsubAlg", "7"}},
       [] { cfg.LsubAlg = 2; },
       [&](const FakeSettingsView& w) {
         EXPECT_EQ(cfg.LsubAlg, 1);
         EXPECT_EQ(w.combos.at("combo_leaktype"), 0);
         EXPECT_EQ(vcFlags[7][3], 1);
         EXPECT_EQ(vcValues[9][3], -12.25f);
         EXPECT_EQ(vcTotal, 1);
         EXPECT_EQ(w.corrCount, 1);
       },
       {"line 21: LsubAlg=7 is not used; 1 is used"}},
      {3,
       {{"SDFDt", "x"}},
       [] { cfg.SDFDt = 2.25f; },
       [](const FakeSettingsView& w) {
         EXPECT_EQ(cfg.SDFDt, 2.25f);
         EXPECT_FALSE(w.edits.contains("ed_sptsdfdt"));
       },
       {"line 15: SDFDt=x is not used; 2.25 is used"}},
      {5,
       {{"SDFDt", "x"}},
       [] { cfg.SDFDt = 12.5f; },
       [&](const FakeSettingsView& w) {
         EXPECT_EQ(cfg.SDFDt, 12.5f);
         EXPECT_FALSE(w.edits.contains("ed_measdfdt"));
         EXPECT_EQ(thr24[16 * 5 + 3], -42.5f);
       },
       {"line 17: SDFDt=x is not used; 12.5 is used"}},
      // No plate: no threshold is restored, the marks before them are.
      {5,
       {{"WellNum", "x"}},
       [] {},
       [&](const FakeSettingsView&) { EXPECT_EQ(thr24[16 * 5 + 3], 0.0f); },
       {"line 7: WellNum=x is not used; 0 is used"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    // The recording as the user left it.
    SetDefaults();
    rec.TraceHasSamples = 1;
    ResetIVStore();
    ev.EventCorrCount = 0;
    SampleMarks();
    iv.IVCorrVrest[2] = 1;
    iv.IVVrest[2] = -71.5f;
    AppendMepscCorrection({300, 290, 330, -20.5f, -1.5f, -2.5f});
    vcFlags[7][3] = 1;
    vcValues[9][3] = -12.25f;
    thr24[16 * 5 + 3] = -42.5f;
    cfg.IVSettingsChanged = cfg.MEPSCSettingsChanged = cfg.SpTSettingsChanged =
        cfg.VCSettingsChanged = cfg.MEASettingsChanged = 1;
    ASSERT_EQ(SaveAnalysisSettings(c.task), SettingsWrite::Written);
    std::string bytes = ReadBytes(AnalysisSettingsPath(c.task));
    for (const auto& [key, value] : c.lines) SetLine(bytes, key, value);
    WriteBytes(AnalysisSettingsPath(c.task), bytes);

    // Opened again: what the open sequence clears, then the file.
    SetDefaults();
    rec.TraceHasSamples = 1;
    static const ViewState fresh{};
    view = fresh;
    ResetIVStore();
    ev.EventCorrCount = 0;
    std::memset(vcFlags, 0, sizeof vcFlags);
    std::memset(vcValues, 0, sizeof vcValues);
    std::fill(std::begin(thr24), std::end(thr24), 0.0f);
    c.inForce();
    FakeSettingsView w;
    const SettingsFileReport r = LoadAnalysisSettings(c.task, w);
    EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
    ExpectSampleMarks();
    EXPECT_EQ(w.labels.begin()->second, 0xFF0000FFu);
    c.check(w);
    ASSERT_EQ(w.messages.size(), 1u);
    const std::string& m = w.messages[0];
    for (const auto& [key, value] : c.lines) {
      const size_t at = m.find("\r" + key + "=");
      const size_t line = m.find(": " + key + "=");
      EXPECT_EQ(at, std::string::npos) << m;
      ASSERT_NE(line, std::string::npos) << m;
      EXPECT_EQ(m.find(": " + key + "=", line + 1), std::string::npos) << m;  // once
    }
    for (const std::string& line : c.says)
      EXPECT_NE(m.find("\r" + line + "\r"), std::string::npos) << m;
    EXPECT_EQ(r.faults.size(), c.says.size());
    EXPECT_EQ(ReadBytes(r.damagedCopy), bytes);
  }
}

// A FIFO, a folder or a dangling link in place of the file: the open does
// not wait for a writer, nothing is applied, and the message says why.
TEST_F(DamagedFileTest, NoRegularFileInPlaceOfTheFile) {
  const std::filesystem::path path = AnalysisSettingsPath(1);
  std::filesystem::create_directories(path.parent_path());
  const struct {
    const char* name;
    std::function<bool()> make;
    const char* why;
  } cases[] = {
      {"fifo", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, "not a regular file"},
      {"folder", [&] { return std::filesystem::create_directory(path); }, "a folder, not a file"},
      {"dangling link",
       [&] {
         std::filesystem::create_symlink(path.parent_path() / "nowhere", path);
         return true;
       },
       "no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    ASSERT_TRUE(c.make());
    SetDefaults();
    FakeSettingsView w;
    const SettingsFileReport r = LoadIVSettings(w);  // returns at once
    EXPECT_EQ(r.outcome, SettingsFileOutcome::Damaged);
    ASSERT_EQ(r.faults.size(), 1u);
    EXPECT_EQ(r.faults[0], c.why);
    EXPECT_EQ(w.messages.size(), 1u);
    ExpectNothingApplied(w);
  }
  std::filesystem::remove_all(path);
}

// A refused file is kept as <name>.damaged before the next save replaces it
// (before, the user's ignored sections and corrections in it were lost); a
// later refusal keeps the newest copy; without a place for a copy the
// message says that the save replaces the file.
TEST_F(DamagedFileTest, RefusedFileIsKeptBeforeTheNextSaveReplacesIt) {
  const std::filesystem::path path = AnalysisSettingsPath(2);
  const std::filesystem::path copy = path.string() + ".damaged";
  SampleMarks();
  cfg.MEstimNoise = 4.5f;
  cfg.MEPSCSettingsChanged = 1;
  ASSERT_EQ(SaveMEPSCSettings(), SettingsWrite::Written);
  const std::string written = ReadBytes(path);
  std::string refused = written;
  refused.replace(refused.find("MEstimNoise=4.50"), 16, "MEstimNoise=0.00");
  WriteBytes(path, refused);

  FakeSettingsView w;
  const SettingsFileReport r = LoadMEPSCSettings(w);
  EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
  EXPECT_EQ(r.damagedCopy, copy);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_TRUE(w.messages[0].ends_with("\rIt is kept as " + copy.string() + ".")) << w.messages[0];
  EXPECT_EQ(ReadBytes(copy), refused);
  // The next save writes the values in force; the copy stays.
  ASSERT_EQ(SaveMEPSCSettings(), SettingsWrite::Written);
  EXPECT_NE(ReadBytes(path), refused);
  EXPECT_EQ(ReadBytes(copy), refused);

  // Another refusal: the copy is the newest refused file, and no other copy.
  std::string second = written;
  second.replace(second.find("MEstimNoise=4.50"), 16, "MEstimNoise=abcd");
  WriteBytes(path, second);
  EXPECT_EQ(LoadMEPSCSettings(w).damagedCopy, copy);
  EXPECT_EQ(ReadBytes(copy), second);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".damaged.2"));

  // No copy can be written where a folder holds its name.
  std::filesystem::remove(copy);
  std::filesystem::create_directory(copy);
  FakeSettingsView v;
  EXPECT_TRUE(LoadMEPSCSettings(v).damagedCopy.empty());
  ASSERT_EQ(v.messages.size(), 1u);
  EXPECT_TRUE(v.messages[0].ends_with("\rNo copy of it could be kept; the next save replaces it."))
      << v.messages[0];
  EXPECT_EQ(ReadBytes(path), second);
}

TEST_F(DamagedFileTest, MepscLogNeverGrowsPastItsTable) {
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {10, 20};
  for (int k = 0; k < 3; ++k) AppendMepscCorrection({100 + k, 90 + k, 130 + k, -20, -1, -2});
  cfg.MEPSCSettingsChanged = 1;
  ASSERT_EQ(SaveMEPSCSettings(), SettingsWrite::Written);
  const std::string base = ReadBytes(AnalysisSettingsPath(2));
  ASSERT_EQ(base.size(), 1024u + 4 * (2 + 18));
  // A log of 8,193 entries in full: six sections one entry above the table.
  const auto pastTheLog = [](std::string& b) {
    Header("CorrNum=3", "CorrNum=8193")(b);
    b.resize(1024 + 4 * (2 + 6 * 8193), '\0');
  };
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    int ignored, events;  // restored
    const char* says;
  } cases[] = {
      {"CorrNum 0", Header("CorrNum=3", "CorrNum=0"), 0, 0, "holds more section data"},
      {"CorrNum -1", Header("CorrNum=3", "CorrNum=-1"), 0, 0,
       "\rline 9: CorrNum=-1 is not used; 0 is used\r"},
      {"CorrNum 2^31-1", Header("CorrNum=3", "CorrNum=2147483647"), 1, 0,
       "\rsection eventcpos runs past the end of the file"},
      {"CorrNum past the log", pastTheLog, 1, 0,
       "\rsections eventcpos, eventcrefpos, eventcendpos, eventcpeak, eventcref, eventcend: "
       "count 8193 is above the 8192 its table holds; left out\r"},
      {"algorithm past the list", Header("MAlgorithm=1", "MAlgorithm=5"), 1, 3,
       "MAlgorithm=5 is not used; 1 is used"},
      {"smoothing past its edit", Header("MSmoothOrder=0", "MSmoothOrder=12"), 1, 3,
       "MSmoothOrder=12 is not used; 0 is used"},
      {"bin width 0", Header("MIEIHstBin=10.00", "MIEIHstBin=0.00"), 1, 3,
       "MIEIHstBin=0.00 is not used; 10.0 is used"},
      {"peak past the recording", Float(2 + 1, kTestSamples + 1.0f), 1, 2,
       "\r1 corrected event(s) outside the recording"},
      {"level not a number", Float(2 + 9 + 2, std::numeric_limits<float>::infinity()), 1, 2,
       "\r1 corrected event(s) outside the recording"},
      {"cut inside the levels", CutAt(base.size() - 2), 1, 0,
       "\rcorrected-event sections hold fewer entries than CorrNum=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.damage(bytes);
    WriteBytes(AnalysisSettingsPath(2), bytes);
    static const ViewState fresh{};
    view = fresh;
    ev.EventCorrCount = 0;
    SetDefaults();
    FakeSettingsView w;
    const SettingsFileReport r = LoadMEPSCSettings(w);
    EXPECT_EQ(r.outcome, c.ignored + c.events > 0 ? SettingsFileOutcome::Restored
                                                  : SettingsFileOutcome::HeaderOnly);
    EXPECT_EQ(view.IgnoredCount, c.ignored);
    EXPECT_EQ(ev.EventCorrCount, c.events);
    EXPECT_EQ(w.corrCount, c.events);
    EXPECT_EQ(cfg.MAlgorithm, 1);
    EXPECT_EQ(cfg.MIEIHstBin, 10.0f);
    EXPECT_FALSE(r.damagedCopy.empty());
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_NE(w.messages[0].find(c.says), std::string::npos) << w.messages[0];
  }
}

// Unit and check-box lines of the spike-train file that are none of their
// words were read as samples and as unticked without a word.
TEST_F(DamagedFileTest, SpikeTrainWordsThatAreNoneOfTheirsAreNamed) {
  rec.TraceHasSamples = 1;
  SampleMarks();
  cfg.SpTSettingsChanged = 1;
  ASSERT_EQ(SaveSpTSettings(), SettingsWrite::Written);
  const std::string base = ReadBytes(AnalysisSettingsPath(3));
  const std::vector<DamagedCase> cases = {
      {"ignore unit in words", Header("IgnoreUnit=samples", "IgnoreUnit=Samples"), true,
       "IgnoreUnit=Samples is not used; samples is used\r"},
      {"range unit blank", Header("ROIUnit=samples", "ROIUnit="), true,
       "ROIUnit= is not used; samples is used\r"},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.damage(bytes);
    WriteBytes(AnalysisSettingsPath(3), bytes);
    static const ViewState fresh{};
    view = fresh;
    SetDefaults();
    rec.TraceHasSamples = 1;  // SetDefaults clears it
    FakeSettingsView w;
    EXPECT_EQ(LoadSpTSettings(w).outcome, SettingsFileOutcome::Restored);
    EXPECT_EQ(view.IgnoredCount, 2);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_NE(w.messages[0].find(c.says), std::string::npos) << w.messages[0];
  }
  // As written: restored without a word.
  WriteBytes(AnalysisSettingsPath(3), base);
  static const ViewState fresh{};
  view = fresh;
  SetDefaults();
  rec.TraceHasSamples = 1;
  FakeSettingsView w;
  EXPECT_EQ(LoadSpTSettings(w).outcome, SettingsFileOutcome::Restored);
  EXPECT_TRUE(w.messages.empty()) << w.messages.front();
  EXPECT_EQ(view.IgnoredCount, 2);
}

TEST_F(DamagedFileTest, MEARowsNeverRunPastTheirTable) {
  float thr24[24 * 16] = {};
  file_links.mea.thresholds24 = thr24;
  for (float& t : thr24) t = -40.0f;
  cfg.MEASettingsChanged = 1;
  ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
  const std::string base = ReadBytes(AnalysisSettingsPath(5));
  struct MEACase {
    const char* name;
    std::function<void(std::string&)> damage;
    float restored;  // threshold of well 1, electrode 16 afterwards
    size_t messages;
    const char* says = nullptr;  // a line of the message
  };
  const std::vector<MEACase> cases = {
      {"as written", [](std::string&) {}, -40.0f, 0},
      {"ElNum past the row", Header("ElNum=16", "ElNum=40"), 0.0f, 1,
       "\rsection meavth: ElNum=40 is more than a row of 16 electrodes; its thresholds are "
       "left "
       "out\r"},
      {"ElNum 0", Header("ElNum=16", "ElNum=0"), 0.0f, 1, "ElNum=0 is not used; 0 is used\r"},
      {"SDF width absurd", Header("SDFWidth=1.000", "SDFWidth=1e38"), -40.0f, 1,
       "SDFWidth=1e38 is not used; 1.00 is used\r"},
      {"SDF width not a number", Header("SDFWidth=1.000", "SDFWidth=abc"), -40.0f, 1,
       "SDFWidth=abc is not used; 1.00 is used\r"},
      {"SDF step negative", Header("SDFDt=20.00", "SDFDt=-5"), -40.0f, 1,
       "SDFDt=-5 is not used; 20.0 is used\r"},
      {"WellNum 0", Header("WellNum=24", "WellNum=0"), 0.0f, 1,
       "WellNum=0 is not used; 0 is used\r"},
      {"WellNum of another plate", Header("WellNum=24", "WellNum=48"), 0.0f, 1,
       "\rsection meavth runs past the end of the file"},
      {"cut inside the thresholds", CutAt(base.size() - 4), 0.0f, 1,
       "\rsection meavth runs past the end of the file"},
  };
  for (const MEACase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.damage(bytes);
    WriteBytes(AnalysisSettingsPath(5), bytes);
    std::fill(std::begin(thr24), std::end(thr24), 0.0f);
    FakeSettingsView w;
    LoadMEASettings(w);
    EXPECT_EQ(thr24[15], c.restored);
    EXPECT_EQ(w.messages.size(), c.messages);
    if (c.says && !w.messages.empty()) {
      EXPECT_NE(w.messages[0].find(c.says), std::string::npos) << w.messages[0];
    }
    EXPECT_EQ(ovnb.WellNum, 24);
    EXPECT_EQ(ovnb.ElNum, 16);
  }
}

}  // namespace
}  // namespace ovn::testing

namespace ovn::testing {
namespace {

// Random bytes, and a valid file with random bytes changed, for every task:
// whatever the reader makes of them stays inside the recording and the tables.
TEST_F(DamagedFileTest, RandomBytesStayInsideTheTables) {
  const uint32_t seed = 24'101;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  float thr[48 * 16] = {};
  uint8_t flags[8][kMaxEpisodes + 1] = {};
  float values[10][kMaxEpisodes + 1] = {};
  int32_t steps = kTestSteps, total = 0;
  file_links.mea = {thr, thr, thr};
  for (int k = 0; k < 8; ++k) file_links.vc.flags[k] = flags[k];
  for (int k = 0; k < 10; ++k) file_links.vc.values[k] = values[k];
  file_links.vc.stepCount = &steps;
  file_links.vc.corrTotal = &total;
  const std::string valid = IVBaseFile();
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    if (round % 2) {
      bytes = valid;
      for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    } else {
      bytes.resize(rng() % 3000);
      for (char& c : bytes) c = static_cast<char>(rng());
      if (round % 4 == 0) bytes.replace(0, std::min<size_t>(bytes.size(), 24), valid, 0, 24);
    }
    for (int task = 1; task <= 5; ++task) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " task " << task);
      static const ViewState fresh{};
      view = fresh;
      ev.EventCorrCount = 0;
      FakeSettingsView w;
      LoadAnalysisSettingsFromBytes(task, bytes, w);
      ASSERT_LE(view.IgnoredCount, kMaxSections);
      ASSERT_LE(view.RoiCount, kMaxSections);
      ASSERT_LE(ev.EventCorrCount, kCorrLogCapacity);
      for (int k = 1; k <= view.IgnoredCount; ++k)
        ASSERT_LT(view.IgnoredSections[k].end, kTestSamples);
      for (int k = 0; k < ev.EventCorrCount; ++k) ASSERT_LT(ev.EventCorrPeakPos[k], kTestSamples);
      ASSERT_EQ(flags[0][0] + iv.IVCorrVrest[0], 0);  // step 0 is never a step
      ASSERT_LE(w.messages.size(), 1u);
      ASSERT_EQ(cfg.CodeChangeGuard, 0);
    }
  }
}

}  // namespace
}  // namespace ovn::testing
