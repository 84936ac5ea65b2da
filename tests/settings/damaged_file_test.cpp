// Damaged and edited analysis settings files: cut short, counts that do not
// match their sections, values that do not parse or lie outside their
// limits, positions and steps the recording does not have. Each loads
// without a fault, applies nothing and leaves the analysis as it is without
// the file; a damaged file gets one message naming it.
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
  // A line of the message: a value refused, with its key, what was read and
  // the value that stays in force.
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

// A file with a fault anywhere applies nothing (before, the header lines
// above the fault, the valid sections and the valid corrections were
// applied, most of them without a word), and one message names the file.
TEST_F(DamagedFileTest, IVFileWithAnyFaultAppliesNothingAndNamesTheFile) {
  const std::string base = IVBaseFile();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<DamagedCase> cases = {
      {"cut at 0", CutAt(0), false},
      {"cut at 1", CutAt(1), false},
      {"cut at 15", CutAt(15), true},
      {"cut inside the header", CutAt(500), true},
      {"cut at 1023", CutAt(1023), true},
      {"cut at 1024", CutAt(1024), true},
      {"cut inside the ignored sections", CutAt(1032), true},
      {"cut after the range types", CutAt(1052), true},
      {"cut after the resting potentials", CutAt(1060), true},
      {"cut inside the peak potentials", CutAt(1075), true},
      {"IgnoreNum 0", Header("IgnoreNum=2", "IgnoreNum=0"), true},
      {"IgnoreNum -1", Header("IgnoreNum=2", "IgnoreNum=-1"), true},
      {"IgnoreNum 2^31-1", Header("IgnoreNum=2", "IgnoreNum=2147483647"), true},
      {"IgnoreNum past the table", Header("IgnoreNum=2", "IgnoreNum=65"), true},
      {"ROINum -1", Header("ROINum=1", "ROINum=-1"), true},
      {"ROINum 0", Header("ROINum=1", "ROINum=0"), true},
      {"VrestCNum 2^31-1", Header("VrestCNum=1", "VrestCNum=2147483647"), true},
      {"VmmaxCNum 0", Header("VmmaxCNum=1", "VmmaxCNum=0"), true},
      {"VmmaxCNum past the steps", Header("VmmaxCNum=1", "VmmaxCNum=11"), true},
      {"VmmaxCNum past the table", Header("VmmaxCNum=1", "VmmaxCNum=321"), true},
      {"HeadSize blank", Header("HeadSize=1024", "HeadSize="), true},
      {"HeadSize line missing", Header("HeadSize=1024\r\n", ""), true},
      {"HeadSize past the file", Header("HeadSize=1024", "HeadSize=4000"), true},
      {"HeadSize inside the text", Header("HeadSize=1024", "HeadSize=16"), true},
      {"HeadSize odd", Header("HeadSize=1024", "HeadSize=1022"), true},
      {"no end line", Header("**\r\n", "*\r\n"), true},
      {"setting not a number", Header("IVResistLimit=12.5", "IVResistLimit=12,5"), true,
       "\rIVResistLimit=12,5 is not a number; 10 is used\r"},
      {"setting blank", Header("IVResistLimit=12.5", "IVResistLimit="), true},
      {"setting absurd", Header("IVResistLimit=12.5", "IVResistLimit=1e38"), true},
      {"setting past its edit", Header("IVResistLimit=12.5", "IVResistLimit=500"), true,
       "\rIVResistLimit=500 is out of range; 10 is used\r"},
      {"integer setting negative", Header("IVSpNumLimit=8", "IVSpNumLimit=-3"), true,
       "\rIVSpNumLimit=-3 is out of range; 8 is used\r"},
      {"integer setting not a number", Header("IVSpNumLimit=8", "IVSpNumLimit=abc"), true,
       "\rIVSpNumLimit=abc is not a number; 8 is used\r"},
      // fault: a task number that names no task stopped the reading without a word.
      {"task 9", Header("Task=1", "Task=9"), true, "\rTask=9 is out of range\r"},
      {"count not a number", Header("VrestCNum=1", "VrestCNum=x"), true},
      {"task not a number", Header("Task=1", "Task=one"), true, "\rTask=one is not a number\r"},
      {"channel not a number", Header("IgnoreNum=2", "ImCh0=a\r\nIgnoreNum=2"), true},
      {"plot code not a number", Header("PBox1=1", "PBox1=z"), true},
      {"ignored section past the recording", Float(kIgn2End, kTestSamples + 5.0f), true},
      {"ignored section not a number", Float(kIgn1Start, nan), true},
      {"ignored section reversed", Float(kIgn1End, 500.0f), true},
      {"range starts before the recording", Float(kRoiStart, -3.0f), true},
      {"range type past the list", Float(kRoiType, 99.0f), true,
       "\r1 range(s) of interest of a type that is not 0..64\r"},
      // fault: the lines below were passed over without a word.
      {"channel line without a channel number", Header("IgnoreNum=2", "VmChx=0\r\nIgnoreNum=2"),
       true, "\rVmChx=0 is not used: its key has no channel number\r"},
      {"section name without its ;", Header("ivlat;", "ivlat;extra"), true,
       "ivlat;extra: the name extra has no ; after it\r"},
      {"step 0", Float(kVrestStep, 0.0f), true},
      {"step past the table", Float(kVmaxTStep, 321.0f), true},
      {"step past the recording", Float(kVrestStep, kTestSteps + 1.0f), true},
      {"value not a number", Float(kVrestValue, nan), true},
      {"huge step", Float(kVrestStep, 3e38f), true},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.damage(bytes);
    WriteBytes(AnalysisSettingsPath(1), bytes);
    SetDefaults();
    rec.TraceHasSamples = 1;
    static const ViewState fresh{};
    view = fresh;
    ResetIVStore();
    FakeSettingsView w;
    const SettingsFileReport r = LoadIVSettings(w);
    EXPECT_EQ(w.messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(r.outcome, SettingsFileOutcome::Damaged);
      EXPECT_FALSE(r.faults.empty());
      if (!w.messages.empty()) {
        EXPECT_NE(w.messages[0].find("cell12.abf.DAT"), std::string::npos);
        // The refused file is kept beside it before a save can replace it.
        const std::filesystem::path copy = AnalysisSettingsPath(1).string() + ".damaged";
        EXPECT_EQ(r.damagedCopy, copy);
        EXPECT_EQ(ReadBytes(copy), bytes);
        EXPECT_TRUE(w.messages[0].ends_with(
            "\rNone of its settings were applied; the settings in force are kept.\rIt is kept as " +
            copy.string() + "."))
            << w.messages[0];
        if (c.says) {
          EXPECT_NE(w.messages[0].find(c.says), std::string::npos) << w.messages[0];
        }
        for (const std::string& f : r.faults)
          EXPECT_NE(w.messages[0].find("\r" + f + "\r"), std::string::npos) << f;
      }
    }
    ExpectNothingApplied(w);
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
  }

  // The file as written restores everything.
  WriteBytes(AnalysisSettingsPath(1), base);
  SetDefaults();
  static const ViewState fresh{};
  view = fresh;
  ResetIVStore();
  FakeSettingsView w;
  EXPECT_EQ(LoadIVSettings(w).outcome, SettingsFileOutcome::Restored);
  EXPECT_TRUE(w.messages.empty());
  EXPECT_EQ(view.IgnoredCount, 2);
  EXPECT_EQ(view.RoiCount, 1);
  EXPECT_EQ(iv.IVCorrTotal, 2);
  EXPECT_EQ(cfg.IVResistLimit, 12.5f);
  EXPECT_EQ(w.edits["ed_ivresistlimit"], "12.5");
  EXPECT_EQ(w.labels["lab_ivsettings"], 0xFF0000FFu);
  EXPECT_TRUE(w.unguarded.empty());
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
  EXPECT_EQ(r.outcome, SettingsFileOutcome::Damaged);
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
  const std::vector<DamagedCase> cases = {
      {"CorrNum 0", Header("CorrNum=3", "CorrNum=0"), true},
      {"CorrNum -1", Header("CorrNum=3", "CorrNum=-1"), true},
      {"CorrNum 2^31-1", Header("CorrNum=3", "CorrNum=2147483647"), true},
      {"CorrNum past the log", Header("CorrNum=3", "CorrNum=8193"), true},
      {"algorithm past the list", Header("MAlgorithm=1", "MAlgorithm=5"), true},
      {"smoothing past its edit", Header("MSmoothOrder=0", "MSmoothOrder=12"), true},
      {"bin width 0", Header("MIEIHstBin=10.00", "MIEIHstBin=0.00"), true},
      {"peak past the recording", Float(2 + 1, kTestSamples + 1.0f), true},
      {"level not a number", Float(2 + 9 + 2, std::numeric_limits<float>::infinity()), true},
      {"cut inside the levels", CutAt(base.size() - 2), true},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.damage(bytes);
    WriteBytes(AnalysisSettingsPath(2), bytes);
    static const ViewState fresh{};
    view = fresh;
    ev.EventCorrCount = 0;
    SetDefaults();
    FakeSettingsView w;
    EXPECT_EQ(LoadMEPSCSettings(w).outcome, SettingsFileOutcome::Damaged);
    EXPECT_EQ(view.IgnoredCount, 0);
    EXPECT_EQ(ev.EventCorrCount, 0);
    EXPECT_EQ(w.corrCount, -1);
    EXPECT_EQ(cfg.MAlgorithm, 1);
    EXPECT_EQ(cfg.MIEIHstBin, 10.0f);
    EXPECT_TRUE(w.edits.empty());
    EXPECT_EQ(w.messages.size(), 1u);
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
       "\rIgnoreUnit=Samples is neither samples nor s\r"},
      {"range unit blank", Header("ROIUnit=samples", "ROIUnit="), true,
       "\rROIUnit= is neither samples nor s\r"},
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
    EXPECT_EQ(LoadSpTSettings(w).outcome, SettingsFileOutcome::Damaged);
    EXPECT_EQ(view.IgnoredCount, 0);
    EXPECT_EQ(cfg.ISIHistParzen, 0);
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
      {"ElNum past the row", Header("ElNum=16", "ElNum=40"), 0.0f, 1},
      {"ElNum 0", Header("ElNum=16", "ElNum=0"), 0.0f, 1},
      {"SDF width absurd", Header("SDFWidth=1.000", "SDFWidth=1e38"), 0.0f, 1,
       "\rSDFWidth=1e38 is out of range; 1 is used\r"},
      {"SDF width not a number", Header("SDFWidth=1.000", "SDFWidth=abc"), 0.0f, 1,
       "\rSDFWidth=abc is not a number; 1 is used\r"},
      {"SDF step negative", Header("SDFDt=20.00", "SDFDt=-5"), 0.0f, 1,
       "\rSDFDt=-5 is out of range; 20 is used\r"},
      {"WellNum 0", Header("WellNum=24", "WellNum=0"), 0.0f, 1},
      {"WellNum of another plate", Header("WellNum=24", "WellNum=48"), 0.0f, 1},
      {"cut inside the thresholds", CutAt(base.size() - 4), 0.0f, 1},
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
