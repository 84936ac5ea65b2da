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
#include <string_view>

#include "analysis/iv/iv_setup.h"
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
  CorrectedPeakOfStep3();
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

// The start values of the settings and an empty view over a recording of
// samples, as an open leaves them before the file is read.
void StartValues() {
  SetDefaults();
  rec.TraceHasSamples = 1;
  static const ViewState fresh{};
  view = fresh;
}

void LoadIVAfterFreshOpen(const std::string& bytes, FakeSettingsView& w, SettingsFileReport& r) {
  WriteBytes(AnalysisSettingsPath(1), bytes);
  std::filesystem::remove(AnalysisSettingsPath(1).string() + ".damaged");
  StartValues();
  ResetIVStore();
  r = LoadIVSettings(w);
}

// `base` damaged by `damage`, then read as LoadIVAfterFreshOpen reads it;
// returns the bytes read.
std::string LoadIVDamaged(const std::string& base, const std::function<void(std::string&)>& damage,
                          FakeSettingsView& w, SettingsFileReport& r) {
  std::string bytes = base;
  damage(bytes);
  LoadIVAfterFreshOpen(bytes, w, r);
  return bytes;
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
    FakeSettingsView w;
    SettingsFileReport r;
    const std::string bytes = LoadIVDamaged(base, c.damage, w, r);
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

// A value that does not parse is passed over without a word, and values
// beyond the settings edits are taken as read. The sections are applied only
// when the header's counts announce exactly the data the file holds (before,
// a count too large took the next section's values: VrestCNum=2 without its
// data gave two steps a resting potential of 0.30 and 0.37 mV); a section
// that would write outside its table, and marks and steps the recording does
// not have, are left out alone. Sections left out would be lost at the next
// save, so the file is kept as its copy and one message names them.
TEST_F(DamagedFileTest, IVFileAppliesAllButWhatItNames) {
  const std::string base = IVBaseFile();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    int ignored, rois, corrections;  // restored
    float resistLimit;               // IVResistLimit afterwards (file: 12.5, start: 10)
    const char* says;                // a line of the message; nullptr: no message
    SettingsFileOutcome outcome = SettingsFileOutcome::Restored;
  };
  const auto headerOnly = SettingsFileOutcome::HeaderOnly;
  const char* noSection = ": no section is applied\r";
  const std::vector<Case> cases = {
      {"cut at 1023", CutAt(1023), 0, 0, 0, 12.5f,
       "\rHeadSize=1024 does not fit the file: its sections are left out\r", headerOnly},
      {"cut at 1024", CutAt(1024), 0, 0, 0, 12.5f,
       "\rthe section counts of its header announce 13 values, the file holds 0: no section is "
       "applied\r",
       headerOnly},
      {"cut inside the ignored sections", CutAt(1032), 0, 0, 0, 12.5f, noSection, headerOnly},
      {"cut after the range types", CutAt(1052), 0, 0, 0, 12.5f, noSection, headerOnly},
      {"cut after the resting potentials", CutAt(1060), 0, 0, 0, 12.5f, noSection, headerOnly},
      {"cut inside the peak potentials", CutAt(1075), 0, 0, 0, 12.5f,
       "\rthe section counts of its header announce 13 values, the file holds 12 values and 3 "
       "byte(s): no section is applied\r",
       headerOnly},
      {"IgnoreNum 0", Header("IgnoreNum=2", "IgnoreNum=0"), 0, 0, 0, 12.5f,
       "announce 9 values, the file holds 13", headerOnly},
      {"IgnoreNum -1", Header("IgnoreNum=2", "IgnoreNum=-1"), 0, 0, 0, 12.5f, noSection,
       headerOnly},
      {"IgnoreNum 2^31-1", Header("IgnoreNum=2", "IgnoreNum=2147483647"), 0, 0, 0, 12.5f, noSection,
       headerOnly},
      {"IgnoreNum past the table", Header("IgnoreNum=2", "IgnoreNum=65"), 0, 0, 0, 12.5f, noSection,
       headerOnly},
      {"ROINum 0", Header("ROINum=1", "ROINum=0"), 0, 0, 0, 12.5f, noSection, headerOnly},
      {"every count 0",
       [](std::string& b) {
         for (const char* count : {"IgnoreNum=", "ROINum=", "VrestCNum=", "VmmaxCNum="}) {
           const size_t at = b.find(count) + std::strlen(count);
           Header(std::string(count) + b[at], std::string(count) + "0")(b);
         }
       },
       0, 0, 0, 12.5f,
       "\rthe file holds 13 values of section data that its header does not announce: no "
       "section is applied\r",
       headerOnly},
      {"VrestCNum without its data", Header("VrestCNum=1", "VrestCNum=2"), 0, 0, 0, 12.5f,
       "announce 15 values, the file holds 13", headerOnly},
      {"VrestCNum 2^31-1", Header("VrestCNum=1", "VrestCNum=2147483647"), 0, 0, 0, 12.5f, noSection,
       headerOnly},
      {"VmmaxCNum 0", Header("VmmaxCNum=1", "VmmaxCNum=0"), 0, 0, 0, 12.5f, noSection, headerOnly},
      {"VmmaxCNum past the steps", Header("VmmaxCNum=1", "VmmaxCNum=11"), 0, 0, 0, 12.5f, noSection,
       headerOnly},
      {"count not a number", Header("VrestCNum=1", "VrestCNum=x"), 0, 0, 0, 12.5f, noSection,
       headerOnly},
      {"HeadSize blank", Header("HeadSize=1024", "HeadSize="), 0, 0, 0, 12.5f,
       "\rthe header gives no HeadSize: its sections are left out\r", headerOnly},
      {"HeadSize line missing", Header("HeadSize=1024\r\n", ""), 0, 0, 0, 12.5f,
       "the header gives no HeadSize", headerOnly},
      {"HeadSize past the file", Header("HeadSize=1024", "HeadSize=4000"), 0, 0, 0, 12.5f,
       "HeadSize=4000 does not fit the file", headerOnly},
      {"HeadSize inside the text", Header("HeadSize=1024", "HeadSize=16"), 0, 0, 0, 12.5f,
       "HeadSize=16 does not fit", headerOnly},
      {"HeadSize odd", Header("HeadSize=1024", "HeadSize=1022"), 0, 0, 0, 12.5f,
       "HeadSize=1022 does not fit", headerOnly},
      {"ignored section past the recording", Float(kIgn2End, kTestSamples + 5.0f), 1, 1, 2, 12.5f,
       "\r1 ignored section(s) outside the recording, left out\r"},
      {"ignored section not a number", Float(kIgn1Start, nan), 1, 1, 2, 12.5f,
       "\r1 ignored section(s) with a start or end that is not a number, left out\r"},
      {"ignored section reversed", Float(kIgn1End, 500.0f), 1, 1, 2, 12.5f,
       "\r1 ignored section(s) ending before they start, left out\r"},
      // Each reason counts its own sections.
      {"both sections left out for two reasons",
       [](std::string& b) {
         Float(kIgn1End, 500.0f)(b);
         Float(kIgn2Start, std::numeric_limits<float>::quiet_NaN())(b);
       },
       0, 1, 2, 12.5f,
       "\r1 ignored section(s) with a start or end that is not a number, left out\r1 ignored "
       "section(s) ending before they start, left out\r"},
      // Taken in, it would be merged with the first section into (1000, 500)
      // and (5000, 2000): the section 1000..2000 would ignore nothing.
      {"ignored section ending before the first starts", Float(kIgn2End, 500.0f), 1, 1, 2, 12.5f,
       "\r1 ignored section(s) ending before they start, left out\r"},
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
      // Passed over or taken as read, without a word.
      {"line end after the sections", [](std::string& b) { b += "\r\n"; }, 2, 1, 2, 12.5f, nullptr},
      {"three bytes after the sections", [](std::string& b) { b += "abc"; }, 2, 1, 2, 12.5f,
       nullptr},
      {"setting not a number", Header("IVResistLimit=12.5", "IVResistLimit=12,5"), 2, 1, 2, 10.0f,
       nullptr},
      {"setting blank", Header("IVResistLimit=12.5", "IVResistLimit="), 2, 1, 2, 10.0f, nullptr},
      {"setting beyond its edit", Header("IVResistLimit=12.5", "IVResistLimit=500"), 2, 1, 2,
       500.0f, nullptr},
      {"setting not a number either", Header("IVResistLimit=12.5", "IVResistLimit=inf"), 2, 1, 2,
       10.0f, nullptr},
      {"setting beyond a float", Header("IVResistLimit=12.5", "IVResistLimit=1e39"), 2, 1, 2,
       std::numeric_limits<float>::infinity(), nullptr},
      {"integer setting not a number", Header("IVSpNumLimit=8", "IVSpNumLimit=abc"), 2, 1, 2, 12.5f,
       nullptr},
      {"task 9", Header("Task=1", "Task=9"), 0, 0, 0, 10.0f, nullptr,
       SettingsFileOutcome::OtherTask},
      {"task not a number", Header("Task=1", "Task=one"), 0, 0, 0, 10.0f, nullptr,
       SettingsFileOutcome::OtherTask},
      {"channel not a number", Header("IgnoreNum=2", "ImCh0=a\r\nIgnoreNum=2"), 2, 1, 2, 12.5f,
       nullptr},
      {"plot code not a number", Header("PBox1=1", "PBox1=z"), 2, 1, 2, 12.5f, nullptr},
      {"section name without its ;", Header("ivlat;", "ivlat;extra"), 2, 1, 2, 12.5f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSettingsView w;
    SettingsFileReport r;
    const std::string bytes = LoadIVDamaged(base, c.damage, w, r);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(view.IgnoredCount, c.ignored);
    EXPECT_EQ(view.RoiCount, c.rois);
    // The sections kept are the file's own, as written.
    for (int k = 1; k <= std::min<int>(view.IgnoredCount, kMaxSections); ++k) {
      const SampleSection s = view.IgnoredSections[k];
      EXPECT_TRUE((s.start == 1000 && s.end == 2000) || (s.start == 5000 && s.end == 5400))
          << "section " << k << ": " << s.start << ".." << s.end;
    }
    EXPECT_EQ(iv.IVCorrTotal, c.corrections);
    EXPECT_EQ(cfg.IVResistLimit, c.resistLimit);
    EXPECT_EQ(w.labels["lab_ivsettings"],
              c.outcome == SettingsFileOutcome::Restored ? 0xFF0000FFu : 0xFF000000u);
    EXPECT_TRUE(w.unguarded.empty());
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
    const std::filesystem::path copy = AnalysisSettingsPath(1).string() + ".damaged";
    if (!c.says) {
      EXPECT_TRUE(w.messages.empty()) << w.messages.front();
      EXPECT_TRUE(r.faults.empty());
      EXPECT_FALSE(std::filesystem::exists(copy));
      continue;
    }
    EXPECT_EQ(w.messages.size(), 1u);  // and the other cases still run
    if (w.messages.size() != 1) continue;
    const std::string& m = w.messages[0];
    EXPECT_TRUE(
        m.starts_with("The analysis settings file cell12.abf.DAT holds sections that are not "
                      "used:\r"))
        << m;
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
    // Each fault once.
    for (const std::string& f : r.faults) {
      const size_t at = m.find("\r" + f + "\r");
      EXPECT_NE(at, std::string::npos) << f;
      EXPECT_EQ(m.find("\r" + f + "\r", at + 1), std::string::npos) << f;
    }
    // Kept beside it before a save can replace it.
    EXPECT_EQ(r.damagedCopy, copy);
    EXPECT_EQ(ReadBytes(copy), bytes);
    EXPECT_TRUE(m.ends_with("\rIt is kept as " + copy.string() + ".")) << m;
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

// An edited file may hold its ignored sections out of order. They are
// ignored as written: an artefact of 500 mV inside the second section stays
// out of the I-V panels' y range (kept in the file's order, the walk over
// the sections passed that section and the range reached 511.6 mV).
TEST_F(DamagedFileTest, IgnoredSectionsOutOfOrderAreEachIgnored) {
  std::string bytes = IVBaseFile();  // sections (1000, 2000), (5000, 5400)
  Float(kIgn1Start, 5000.0f)(bytes);
  Float(kIgn1End, 5400.0f)(bytes);
  Float(kIgn2Start, 1000.0f)(bytes);
  Float(kIgn2End, 2000.0f)(bytes);
  FakeSettingsView w;
  SettingsFileReport r;
  LoadIVAfterFreshOpen(bytes, w, r);
  EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
  ASSERT_EQ(view.IgnoredCount, 2);
  std::vector<float> vm(kTestSamples);
  for (int32_t i = 0; i < kTestSamples; ++i) vm[i] = -70.0f + static_cast<float>(i % 10);
  vm[1500] = 500.0f;  // an artefact in the section 1000..2000
  rec.VmTrace = vm.data();
  rec.VmChannel[0] = 0;
  view.FullFirstSample = 0;
  view.FullLastSample = kTestSamples - 1;
  CalcIVYRange();
  EXPECT_LT(view.FullYMax, 0.0f);
  EXPECT_GT(view.FullYMin, -72.0f);
  rec.VmTrace = nullptr;
}

// fault: a file whose header lines end with LF alone (as an editor on Linux
// saves it) was called cut short, applied nothing and was moved aside.
// Lines ending with LF, CR or CR LF are read alike.
TEST_F(DamagedFileTest, HeaderLinesEndedByLFOrCRAloneAreRead) {
  const std::string base = IVBaseFile();
  for (const char* end : {"\n", "\r"}) {
    SCOPED_TRACE(end[0] == '\n' ? "LF" : "CR");
    std::string head = base.substr(0, base.find('\0'));
    for (size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos; ++at)
      head.replace(at, 2, end);
    head.resize(1024, '\0');
    FakeSettingsView w;
    SettingsFileReport r;
    LoadIVAfterFreshOpen(head + base.substr(1024), w, r);
    EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
    EXPECT_TRUE(w.messages.empty()) << w.messages.front();
    EXPECT_FALSE(std::filesystem::exists(AnalysisSettingsPath(1).string() + ".damaged"));
    EXPECT_EQ(view.IgnoredCount, 2);
    EXPECT_EQ(view.RoiCount, 1);
    EXPECT_EQ(iv.IVCorrTotal, 2);
    EXPECT_EQ(iv.IVVmMax[3], 12.5f);
    EXPECT_EQ(cfg.IVResistLimit, 12.5f);
    EXPECT_EQ(w.labels["lab_ivsettings"], 0xFF0000FFu);
  }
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
// over: each reopens with its marks and corrections and the value's
// fallback in force, without a word and without a copy.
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
       }},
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
       }},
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
       }},
      {3,
       {{"SDFDt", "x"}},
       [] { cfg.SDFDt = 2.25f; },
       [](const FakeSettingsView& w) {
         EXPECT_EQ(cfg.SDFDt, 2.25f);
         EXPECT_FALSE(w.edits.contains("ed_sptsdfdt"));
       }},
      {5,
       {{"SDFDt", "x"}},
       [] { cfg.SDFDt = 12.5f; },
       [&](const FakeSettingsView& w) {
         EXPECT_EQ(cfg.SDFDt, 12.5f);
         EXPECT_FALSE(w.edits.contains("ed_measdfdt"));
         EXPECT_EQ(thr24[16 * 5 + 3], -42.5f);
       }},
      // No plate (WellNum=x): ThresholdsWithoutACountAreNeverReadAsTheMarks.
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
    StartValues();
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
    EXPECT_TRUE(w.messages.empty()) << w.messages.front();
    EXPECT_TRUE(r.faults.empty());
    EXPECT_TRUE(r.damagedCopy.empty());
  }
}

// Values beyond the limits of the settings edits are taken as read, and a
// check-box value other than "True" applies False, without a word.
TEST_F(DamagedFileTest, ValuesBeyondTheEditsAreTakenAsRead) {
  struct Case {
    int task;
    const char* key;
    const char* value;
    std::function<void(const FakeSettingsView&)> check;
  };
  // The setting holds `value` and the edit `edit` shows `shown`.
  const auto shows = [](const auto& setting, auto value, const char* edit, const char* shown) {
    return [&setting, value, edit, shown](const FakeSettingsView& w) {
      EXPECT_EQ(setting, value);
      EXPECT_EQ(w.edits.at(edit), shown);
    };
  };
  const std::vector<Case> cases = {
      {1, "IVResistMid", "-5.0", shows(cfg.IVResistMid, -5.0f, "ed_resistmidpoint", "-5.0")},
      {2, "MMaxRiseTime", "500", shows(cfg.MMaxRiseTime, 500.0f, "ed_maxmepscrisetime", "500.0")},
      {2, "MIEIHstBin", "0.20", shows(cfg.MIEIHstBin, 0.2f, "ed_ieihistbin", "0.2")},
      {2, "MAmpTh", "false",
       [](const FakeSettingsView& w) {
         EXPECT_EQ(cfg.MAmpTh, 0);
         EXPECT_FALSE(w.checks.at("cb_ampth"));
       }},
      {3, "MinSpInB", "60", shows(cfg.MinSpInB, 60, "ed_sptmininbspnum", "60")},
      // The analyses cope with a step of 0 (the density takes its start
      // step) and a value beyond a float (infinite).
      {3, "SDFDt", "0", shows(cfg.SDFDt, 0.0f, "ed_sptsdfdt", "0.0")},
      {2, "MAmpHstBin", "-1.00", [](const FakeSettingsView&) { EXPECT_EQ(cfg.MAmpHstBin, -1.0f); }},
      {1, "IVResistLimit", "1e39",
       [](const FakeSettingsView&) { EXPECT_TRUE(std::isinf(cfg.IVResistLimit)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    StartValues();
    SampleMarks();
    cfg.MAmpTh = 1;
    cfg.IVSettingsChanged = cfg.MEPSCSettingsChanged = cfg.SpTSettingsChanged = 1;
    ASSERT_EQ(SaveAnalysisSettings(c.task), SettingsWrite::Written);
    std::string bytes = ReadBytes(AnalysisSettingsPath(c.task));
    SetLine(bytes, c.key, c.value);
    WriteBytes(AnalysisSettingsPath(c.task), bytes);
    StartValues();
    FakeSettingsView w;
    const SettingsFileReport r = LoadAnalysisSettings(c.task, w);
    EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
    ExpectSampleMarks();
    c.check(w);
    EXPECT_TRUE(w.messages.empty()) << w.messages.front();
    EXPECT_TRUE(r.damagedCopy.empty());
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
  // A count the file's sections do not hold.
  std::string refused = written;
  refused.replace(refused.find("IgnoreNum=2"), 11, "IgnoreNum=3");
  WriteBytes(path, refused);

  FakeSettingsView w;
  const SettingsFileReport r = LoadMEPSCSettings(w);
  EXPECT_EQ(r.outcome, SettingsFileOutcome::HeaderOnly);
  EXPECT_EQ(cfg.MEstimNoise, 4.5f);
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
  second.replace(second.find("ROINum=1"), 8, "ROINum=2");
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
      {"CorrNum 0", Header("CorrNum=3", "CorrNum=0"), 0, 0,
       "announce 2 values, the file holds 20: no section is applied"},
      {"CorrNum -1", Header("CorrNum=3", "CorrNum=-1"), 0, 0, "no section is applied"},
      {"every count 0",
       [](std::string& b) {
         Header("CorrNum=3", "CorrNum=0")(b);
         Header("IgnoreNum=1", "IgnoreNum=0")(b);
       },
       0, 0, "the file holds 20 values of section data that its header does not announce"},
      {"CorrNum 2^31-1", Header("CorrNum=3", "CorrNum=2147483647"), 0, 0, "no section is applied"},
      {"CorrNum past the log", pastTheLog, 1, 0,
       "\rsections eventcpos, eventcrefpos, eventcendpos, eventcpeak, eventcref, eventcend: "
       "count 8193 is above the 8192 its table holds; left out\r"},
      {"peak past the recording", Float(2 + 1, kTestSamples + 1.0f), 1, 2,
       "\r1 corrected event(s) outside the recording"},
      // fault: an event stored wholly past the recording's end (or before its
      // start), its onset, peak and end in order, was restored: 3 events, no
      // message, no copy, and the analysis placed it at the trace's last (or
      // first) sample.
      {"event past the recording's end",
       [](std::string& b) {
         Float(2 + 3 + 2, kTestSamples + 10.0f)(b);
         Float(2 + 0 + 2, kTestSamples + 20.0f)(b);
         Float(2 + 6 + 2, kTestSamples + 30.0f)(b);
       },
       1, 2, "\r1 corrected event(s) outside the recording"},
      {"event before the recording's start",
       [](std::string& b) {
         Float(2 + 3 + 2, -30.0f)(b);
         Float(2 + 0 + 2, -20.0f)(b);
         Float(2 + 6 + 2, -10.0f)(b);
       },
       1, 2, "\r1 corrected event(s) outside the recording"},
      // fault: a position that is NaN or infinite was named "outside the
      // recording", which it is not: it is no position at all.
      {"peak position NaN", Float(2 + 1, std::numeric_limits<float>::quiet_NaN()), 1, 2,
       "\r1 corrected event(s) with a position that is not a number"},
      {"end position infinite", Float(2 + 6 + 1, std::numeric_limits<float>::infinity()), 1, 2,
       "\r1 corrected event(s) with a position that is not a number"},
      {"onset position -infinite", Float(2 + 3 + 2, -std::numeric_limits<float>::infinity()), 1, 2,
       "\r1 corrected event(s) with a position that is not a number"},
      {"level not a number", Float(2 + 9 + 2, std::numeric_limits<float>::infinity()), 1, 2,
       "\r1 corrected event(s) with a level that is not a number"},
      // fault: an onset after its peak and an end before it were applied as
      // stored (a decay time of -20 ms, an area of 0, and "restored").
      {"onset after its peak", Float(2 + 3 + 0, 105.0f), 1, 2,
       "\r1 corrected event(s) whose onset, peak and end are not in this order, left out"},
      {"end before its peak", Float(2 + 6 + 1, 95.0f), 1, 2,
       "\r1 corrected event(s) whose onset, peak and end are not in this order, left out"},
      {"cut inside the levels", CutAt(base.size() - 2), 0, 0, "no section is applied"},
      // Passed over without a word.
      {"onset and end at the peak",
       [](std::string& b) {
         Float(2 + 3 + 0, 100.0f)(b);
         Float(2 + 6 + 0, 100.0f)(b);
       },
       1, 3, nullptr},
      {"algorithm past the list", Header("MAlgorithm=1", "MAlgorithm=5"), 1, 3, nullptr},
      {"smoothing past its list", Header("MSmoothOrder=0", "MSmoothOrder=12"), 1, 3, nullptr},
      {"bin width 0", Header("MIEIHstBin=10.00", "MIEIHstBin=0.00"), 1, 3, nullptr},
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
    EXPECT_EQ(cfg.MIEIHstBin, std::string_view(c.name) == "bin width 0" ? 0.0f : 10.0f);
    EXPECT_EQ(cfg.MSmoothOrder, 0);
    // What the analysis takes of each restored event: its fall time (end -
    // peak) and its rise (peak - onset) are never negative, and its area is
    // summed over onset .. end, never over an empty span.
    for (int32_t k = 0; k < ev.EventCorrCount; ++k) {
      const double fallMs = (static_cast<double>(ev.EventCorrEndPos[k]) - ev.EventCorrPeakPos[k]) *
                            1000.0 * rec.SampleInterval;
      EXPECT_GE(fallMs, 0.0) << "event " << k << ": fall time " << fallMs << " ms";
      EXPECT_GE(ev.EventCorrPeakPos[k], ev.EventCorrRefPos[k]) << "event " << k;
      EXPECT_GE(ev.EventCorrEndPos[k], ev.EventCorrRefPos[k]) << "event " << k;
    }
    if (!c.says) {
      EXPECT_TRUE(w.messages.empty()) << w.messages.front();
      EXPECT_TRUE(r.damagedCopy.empty());
      continue;
    }
    EXPECT_FALSE(r.damagedCopy.empty());
    EXPECT_EQ(w.messages.size(), 1u);
    if (w.messages.empty()) continue;  // the next cases still run
    EXPECT_NE(w.messages[0].find(c.says), std::string::npos) << w.messages[0];
  }
}

// fault: a unit line that is neither "s" nor "samples" fell back to samples,
// which dropped the ranges of interest of a spike-time recording. Such a
// line is passed over as a missing one is: ignored sections in samples,
// ranges of interest in seconds.
TEST_F(DamagedFileTest, SpikeTrainUnitThatIsNoneOfItsWordsIsPassedOver) {
  SpikeTimeRecording();
  view.RoiCount = 1;
  view.RoiTimeRanges[1] = {10.5f, 40.25f};
  view.RoiTypes[1] = 3;
  cfg.SpTSettingsChanged = 1;
  ASSERT_EQ(SaveSpTSettings(), SettingsWrite::Written);
  const std::string base = ReadBytes(AnalysisSettingsPath(3));
  for (const char* unit : {"sec", "", "Samples"}) {
    SCOPED_TRACE(unit);
    std::string bytes = base;
    Header("ROIUnit=s\r\n", std::string("ROIUnit=") + unit + "\r\n")(bytes);
    WriteBytes(AnalysisSettingsPath(3), bytes);
    StartValues();
    SpikeTimeRecording();
    FakeSettingsView w;
    EXPECT_EQ(LoadSpTSettings(w).outcome, SettingsFileOutcome::Restored);
    ASSERT_EQ(view.RoiCount, 1);
    EXPECT_EQ(view.RoiTimeRanges[1].start, 10.5f);
    EXPECT_EQ(view.RoiTimeRanges[1].end, 40.25f);
    EXPECT_TRUE(w.messages.empty()) << w.messages.front();
  }
}

// fault: the marks of a spike-time recording were applied whatever they
// held: a range of interest to 75 s of a 60 s recording, an infinite end, a
// section that ends before it starts. Each such mark is left out and named;
// the others are applied and the file is kept.
TEST_F(DamagedFileTest, SpikeTimeMarksOutsideTheRecordingAreLeftOutAndNamed) {
  SpikeTimeRecording();
  TimeMarks();
  cfg.SpTSettingsChanged = 1;
  ASSERT_EQ(SaveSpTSettings(), SettingsWrite::Written);
  const std::string base = ReadBytes(AnalysisSettingsPath(3));
  ASSERT_EQ(base.size(), 1024u + 4 * 5);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    int ignored, rois;
    const char* says;
  } cases[] = {
      {"range past the recording", Float(3, 75.0f), 1, 0,
       "1 range(s) of interest outside the recording, left out"},
      {"range starting at not a number", Float(2, nan), 1, 0,
       "1 range(s) of interest with a start or end that is not a number, left out"},
      {"range ending before it starts", Float(3, 9.5f), 1, 0,
       "1 range(s) of interest ending before they start, left out"},
      {"section ending at infinity", Float(1, inf), 0, 1,
       "1 ignored section(s) outside the recording, left out"},
      {"section before the recording", Float(0, -1.0f), 0, 1,
       "1 ignored section(s) outside the recording, left out"},
      {"section ending before it starts", Float(0, 3.0f), 0, 1,
       "1 ignored section(s) ending before they start, left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.damage(bytes);
    WriteBytes(AnalysisSettingsPath(3), bytes);
    StartValues();
    SpikeTimeRecording();
    FakeSettingsView w;
    const SettingsFileReport r = LoadSpTSettings(w);
    EXPECT_EQ(view.IgnoredCount, c.ignored);
    EXPECT_EQ(view.RoiCount, c.rois);
    for (int k = 1; k <= view.IgnoredCount; ++k) {
      EXPECT_EQ(view.IgnoredTimeSections[k].start, 1.5f);
      EXPECT_EQ(view.IgnoredTimeSections[k].end, 2.25f);
    }
    for (int k = 1; k <= view.RoiCount; ++k) {
      EXPECT_EQ(view.RoiTimeRanges[k].start, 10.5f);
      EXPECT_EQ(view.RoiTimeRanges[k].end, 40.25f);
    }
    EXPECT_EQ(ReadBytes(r.damagedCopy), bytes);
    EXPECT_EQ(w.messages.size(), 1u);
    if (w.messages.empty()) continue;
    EXPECT_NE(w.messages[0].find(c.says), std::string::npos) << w.messages[0];
  }
}

// fault: IgnoreNum=2 over one ignored section and one range of interest
// turned the range into a second ignored section in the spike-train and MEA
// files. Counts that do not match the data apply no section; the file is
// kept as its copy with one message.
TEST_F(DamagedFileTest, IgnoreCountAboveItsDataAppliesNoSection) {
  float thr24[24 * 16] = {};
  file_links.mea.thresholds24 = thr24;
  for (const int task : {3, 5}) {
    SCOPED_TRACE(task);
    StartValues();
    view.IgnoredCount = 1;
    view.IgnoredSections[1] = {1000, 2000};
    view.RoiCount = 1;
    view.RoiRanges[1] = {10000, 20000};
    view.RoiTypes[1] = 2;
    thr24[7] = -30.0f;
    cfg.SpTSettingsChanged = cfg.MEASettingsChanged = 1;
    ASSERT_EQ(SaveAnalysisSettings(task), SettingsWrite::Written);
    std::string bytes = ReadBytes(AnalysisSettingsPath(task));
    Header("IgnoreNum=1", "IgnoreNum=2")(bytes);
    WriteBytes(AnalysisSettingsPath(task), bytes);
    StartValues();
    std::fill(std::begin(thr24), std::end(thr24), 0.0f);
    FakeSettingsView w;
    const SettingsFileReport r = LoadAnalysisSettings(task, w);
    EXPECT_EQ(view.IgnoredCount, 0);
    EXPECT_EQ(view.RoiCount, 0);
    EXPECT_EQ(thr24[7], 0.0f);
    EXPECT_EQ(w.labels.begin()->second, 0xFF000000u);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_NE(w.messages[0].find(": no section is applied"), std::string::npos) << w.messages[0];
    EXPECT_EQ(ReadBytes(r.damagedCopy), bytes);
  }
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
       "left out\r"},
      {"WellNum of another plate", Header("WellNum=24", "WellNum=48"), 0.0f, 1,
       "\rthe section counts of its header announce 768 values, the file holds 384: no section "
       "is applied\r"},
      {"cut inside the thresholds", CutAt(base.size() - 4), 0.0f, 1, "no section is applied"},
      // The plate lines the thresholds need: without them every stored
      // threshold was dropped without a word.
      {"ElNum 0", Header("ElNum=16", "ElNum=0"), 0.0f, 1,
       "\rsection meavth: ElNum=0 is not a number from 1 to 1023; its thresholds are left "
       "out\r"},
      {"no ElNum line", Header("ElNum=16\r\n", ""), 0.0f, 1,
       "\rsection meavth: the file gives no ElNum=; its thresholds are left out\r"},
      {"WellNum 0", Header("WellNum=24", "WellNum=0"), 0.0f, 1,
       "\rsection meavth: WellNum=0 is not a number from 1 to 1023; its thresholds are left "
       "out\r"},
      {"no WellNum line", Header("WellNum=24\r\n", ""), 0.0f, 1,
       "\rsection meavth: the file gives no WellNum=; its thresholds are left out\r"},
      // Passed over or taken as read, without a word.
      {"SDF width beyond its edit", Header("SDFWidth=1.000", "SDFWidth=1e38"), -40.0f, 0},
      {"SDF width not a number", Header("SDFWidth=1.000", "SDFWidth=abc"), -40.0f, 0},
      {"SDF step negative", Header("SDFDt=20.00", "SDFDt=-5"), -40.0f, 0},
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

// fault: on a plate whose threshold rows have no count (WellNum=0) a file
// naming its threshold section twice was read twice from where the first
// ended, past the end of the file; one naming the ignored sections twice took
// the range of interest's values as its ignored section (10000..20000 for
// 1000..2000) and lost the range with a wrong reason. There the threshold
// section reads nothing however often it is named; a section of values named
// twice applies nothing, says why and is kept. Every section named twice,
// with and without marks, on both plates.
TEST_F(DamagedFileTest, SectionNamedTwiceIsNeverReadPastTheFileEnd) {
  float thr24[24 * 16] = {};
  file_links.mea.thresholds24 = thr24;
  const char* names[] = {"ignoresect", "roisect", "roitype", "meavth"};
  for (const bool marks : {true, false})
    for (const char* wells : {"WellNum=24", "WellNum=0"})
      for (const char* twice : names) {
        SCOPED_TRACE(std::string(marks ? "marks, " : "no marks, ") + wells + ", " + twice);
        SetDefaults();
        static const ViewState fresh{};
        view = fresh;
        if (marks) {
          view.IgnoredCount = 1;
          view.IgnoredSections[1] = {1000, 2000};
          view.RoiCount = 1;
          view.RoiRanges[1] = {10000, 20000};
          view.RoiTypes[1] = 2;
        }
        std::fill(std::begin(thr24), std::end(thr24), -40.0f);
        cfg.MEASettingsChanged = 1;
        ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
        std::string bytes = ReadBytes(AnalysisSettingsPath(5));
        Header("WellNum=24", wells)(bytes);
        const std::string name = std::string(twice) + ";";
        const std::string data = "Data=ignoresect;roisect;roitype;meavth;";
        std::string twiceData = data;
        twiceData.insert(twiceData.find(name) + name.size(), name);
        Header(data, twiceData)(bytes);
        WriteBytes(AnalysisSettingsPath(5), bytes);
        std::filesystem::remove(AnalysisSettingsPath(5).string() + ".damaged");
        SetDefaults();
        view = fresh;
        std::fill(std::begin(thr24), std::end(thr24), 0.0f);
        FakeSettingsView w;
        const SettingsFileReport r = LoadMEASettings(w);
        // Counted thresholds: a section of values twice is more than the
        // file holds. Thresholds without a count: they read nothing.
        const bool counted = std::string(wells) == "WellNum=24";
        const bool meavth = std::string(twice) == "meavth";
        const bool refused = counted ? marks || meavth : marks && !meavth;
        if (!refused) {
          // Without a count the stored thresholds are left out, and named.
          if (counted) {
            EXPECT_TRUE(w.messages.empty()) << w.messages.front();
          } else {
            ASSERT_EQ(w.messages.size(), 1u);
            EXPECT_NE(w.messages[0].find("\rsection meavth: WellNum=0 is not a number from 1 to "
                                         "1023; its thresholds are left out\r"),
                      std::string::npos)
                << w.messages[0];
          }
          EXPECT_EQ(thr24[15], counted ? -40.0f : 0.0f);
          EXPECT_EQ(w.labels.begin()->second, 0xFF0000FFu);
          ASSERT_EQ(view.IgnoredCount, marks ? 1 : 0);
          ASSERT_EQ(view.RoiCount, marks ? 1 : 0);
          if (marks) {
            EXPECT_EQ(view.IgnoredSections[1].start, 1000);
            EXPECT_EQ(view.IgnoredSections[1].end, 2000);
            EXPECT_EQ(view.RoiRanges[1].start, 10000);
            EXPECT_EQ(view.RoiRanges[1].end, 20000);
            EXPECT_EQ(view.RoiTypes[1], 2);
          }
          continue;
        }
        EXPECT_EQ(view.IgnoredCount, 0);
        EXPECT_EQ(view.RoiCount, 0);
        EXPECT_EQ(thr24[15], 0.0f);
        EXPECT_EQ(w.labels.begin()->second, 0xFF000000u);
        ASSERT_EQ(w.messages.size(), 1u);
        EXPECT_NE(w.messages[0].find(AnalysisSettingsPath(5).filename().string()),
                  std::string::npos)
            << w.messages[0];
        const std::string says =
            counted ? std::string(": no section is applied")
                    : "section " + std::string(twice) +
                          " is named 2 times while section meavth has no count: no section is "
                          "applied";
        EXPECT_NE(w.messages[0].find(says), std::string::npos) << w.messages[0];
        EXPECT_EQ(ReadBytes(r.damagedCopy), bytes);
      }
}

// An ignored section 10..100 and a range of interest 1000..2000 of type 2.
void OneMarkOfEachKind() {
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {10, 100};
  view.RoiCount = 1;
  view.RoiRanges[1] = {1000, 2000};
  view.RoiTypes[1] = 2;
}

// fault: on a file without a usable WellNum= the threshold section has no
// count; named before the marks it was passed over without moving on, so
// the marks read the thresholds: thresholds 100, 107, 114, ... gave the
// ignored section 100..107 for the stored 10..100, and the range was lost
// under the reason "a type that is not 0..64". After the marks, the section
// without a count takes the values beyond them: the marks are restored as
// stored and the thresholds left out are named. Named before the marks, it
// leaves them nowhere to begin: no section is applied, and the file is named.
TEST_F(DamagedFileTest, ThresholdsWithoutACountAreNeverReadAsTheMarks) {
  float thr24[24 * 16] = {};
  file_links.mea.thresholds24 = thr24;
  OneMarkOfEachKind();
  for (int k = 0; k < 24 * 16; ++k) thr24[k] = 100.0f + 7.0f * static_cast<float>(k);
  cfg.MEASettingsChanged = 1;
  ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
  const std::string base = ReadBytes(AnalysisSettingsPath(5));
  const struct {
    const char* line;  // in place of WellNum=24
    const char* says;
  } plates[] = {
      {"", "section meavth: the file gives no WellNum=; its thresholds are left out"},
      {"WellNum=0\r\n",
       "section meavth: WellNum=0 is not a number from 1 to 1023; its thresholds are left out"},
      {"WellNum=1024\r\n",
       "section meavth: WellNum=1024 is not a number from 1 to 1023; its thresholds are left out"},
      {"WellNum=x\r\n",
       "section meavth: WellNum=x is not a number from 1 to 1023; its thresholds are left out"},
      {"WellNum=5\r\n",
       "section meavth: the file's plate (WellNum=5) is not the recording's plate of 24 wells; "
       "its thresholds are left out"},
  };
  const struct {
    const char* order;
    const char* before;  // the counted section it is named before, if any
  } orders[] = {{"meavth;ignoresect;roisect;roitype;", "ignoresect"},
                {"ignoresect;meavth;roisect;roitype;", "roisect"},
                {"ignoresect;roisect;roitype;meavth;", nullptr}};
  for (const auto& plate : plates)
    for (const auto& [order, before] : orders) {
      SCOPED_TRACE(std::string(plate.line) + " Data=" + order);
      std::string bytes = base;
      Header("WellNum=24\r\n", plate.line)(bytes);
      Header("Data=ignoresect;roisect;roitype;meavth;", std::string("Data=") + order)(bytes);
      // The values in the order the names give.
      const std::string marks = base.substr(1024, 4 * 2), ranges = base.substr(1024 + 8, 4 * 3),
                        thresholds = base.substr(1024 + 20);
      const std::string o = order;
      bytes.resize(1024);
      bytes += o.starts_with("meavth")              ? thresholds + marks + ranges
               : o.starts_with("ignoresect;meavth") ? marks + thresholds + ranges
                                                    : marks + ranges + thresholds;
      WriteBytes(AnalysisSettingsPath(5), bytes);
      static const ViewState fresh{};
      view = fresh;
      std::fill(std::begin(thr24), std::end(thr24), 0.0f);
      FakeSettingsView w;
      const SettingsFileReport r = LoadMEASettings(w);
      EXPECT_TRUE(std::all_of(std::begin(thr24), std::end(thr24), [](float x) { return x == 0; }));
      ASSERT_EQ(w.messages.size(), 1u);
      EXPECT_EQ(ReadBytes(r.damagedCopy), bytes);
      if (before) {
        EXPECT_EQ(r.outcome, SettingsFileOutcome::HeaderOnly);
        EXPECT_EQ(view.IgnoredCount, 0);
        EXPECT_EQ(view.RoiCount, 0);
        EXPECT_EQ(r.faults, std::vector<std::string>{"section meavth has no count and is named "
                                                     "before section " +
                                                     std::string(before) +
                                                     ": where that section begins is not known; "
                                                     "no section is applied"});
        continue;
      }
      EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
      ExpectOneMarkOfEachKind({10, 100}, {1000, 2000}, 2);
      EXPECT_EQ(r.faults, std::vector<std::string>{plate.says});
    }
}

// fault: an MEA file without WellNum= whose Data= line names no threshold
// section was refused as "section meavth holds 0 values, where its tables
// hold 64, 384 or 768": its marks were lost for a section it does not have.
// Its counted sections lay it out whole: the marks are restored and nothing
// is named.
TEST_F(DamagedFileTest, AFileWithoutAPlateThatNamesNoThresholdsRestoresItsMarks) {
  float thr24[24 * 16] = {};
  file_links.mea.thresholds24 = thr24;
  OneMarkOfEachKind();
  cfg.MEASettingsChanged = 1;
  ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
  std::string bytes = ReadBytes(AnalysisSettingsPath(5));
  Header("WellNum=24\r\n", "")(bytes);
  Header("Data=ignoresect;roisect;roitype;meavth;", "Data=ignoresect;roisect;roitype;")(bytes);
  bytes.resize(1024 + 4 * (2 + 2 + 1));  // the mark and the range, no threshold
  WriteBytes(AnalysisSettingsPath(5), bytes);
  static const ViewState fresh{};
  view = fresh;
  FakeSettingsView w;
  const SettingsFileReport r = LoadMEASettings(w);
  EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
  EXPECT_EQ(r.faults, std::vector<std::string>{});
  EXPECT_TRUE(w.messages.empty());
  ExpectOneMarkOfEachKind({10, 100}, {1000, 2000}, 2);

  // Two values more than its counts announce (a second ignored section
  // behind IgnoreNum=1): the file is named damaged, not read with its range
  // taken from the surplus.
  bytes.insert(1024 + 4 * 2, std::string(8, '\0'));
  WriteBytes(AnalysisSettingsPath(5), bytes);
  view = fresh;
  FakeSettingsView again;
  const SettingsFileReport damaged = LoadMEASettings(again);
  EXPECT_EQ(damaged.outcome, SettingsFileOutcome::HeaderOnly);
  EXPECT_EQ(damaged.faults.size(), 1u);
  EXPECT_EQ(again.messages.size(), 1u);
  EXPECT_EQ(view.IgnoredCount, 0);
  EXPECT_EQ(view.RoiCount, 0);
}

// fault: an MEA file without WellNum= whose threshold section (it has no
// count then) is named first, cut 4 bytes short, read as restored: the
// section took the 63 values the file held for its 64, and the marks were
// read one value early, the ignored section 0..10 for 10..100; cut shorter,
// sections 0..0 and ranges 0..0 (a Send then wrote a range row of
// 0.00-0.00 s). Named between the marks, the range was 0..0; named after
// them, a cut inside the thresholds was never seen. Whatever the order of
// the names, every cut of the file is named, and no cut applies a mark.
TEST_F(DamagedFileTest, EveryCutOfAFileWithoutAPlateIsNamed) {
  float thr1[64] = {};
  file_links.mea.thresholds1 = thr1;
  rec.PlateWells = 1;
  ovnb.WellNum = 1;
  ovnb.ElNum = 64;
  OneMarkOfEachKind();
  thr1[20] = -29.0f;  // one electrode with a threshold, the others none (0)
  cfg.MEASettingsChanged = 1;
  ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
  std::string base = ReadBytes(AnalysisSettingsPath(5));
  ASSERT_EQ(base.size(), 1300u);
  Header("WellNum=1\r\n", "")(base);
  const std::string marks = base.substr(1024, 4 * 2), ranges = base.substr(1024 + 8, 4 * 3),
                    thresholds = base.substr(1024 + 20);
  const struct {
    const char* order;
    std::string values;
  } orders[] = {{"meavth;ignoresect;roisect;roitype;", thresholds + marks + ranges},
                {"ignoresect;meavth;roisect;roitype;", marks + thresholds + ranges},
                {"ignoresect;roisect;roitype;meavth;", marks + ranges + thresholds}};
  for (const auto& [order, values] : orders) {
    std::string whole = base;
    Header("Data=ignoresect;roisect;roitype;meavth;", std::string("Data=") + order)(whole);
    whole.replace(1024, std::string::npos, values);
    // Inside the header (shorter than "** Ovantrellium", 15 bytes, it is no
    // analysis settings file and passed over without a word), in the zero
    // bytes after its text, after every whole value of the sections (a cut
    // inside a value reads as the cut before it, its bytes passed over), and
    // inside the last value.
    std::vector<size_t> cuts = {15, 200, whole.find("**\r\n", 3) + 3, 1000};
    for (size_t cut = 1020; cut < whole.size(); cut += 4) cuts.push_back(cut);
    for (size_t cut = whole.size() - 3; cut < whole.size(); ++cut) cuts.push_back(cut);
    // Each cut that is not named, or that applies a mark or a threshold.
    std::string wrong;
    for (const size_t cut : cuts) {
      WriteBytes(AnalysisSettingsPath(5), whole.substr(0, cut));
      static const ViewState fresh{};
      view = fresh;
      std::fill(std::begin(thr1), std::end(thr1), 0.0f);
      FakeSettingsView w;
      const SettingsFileReport r = LoadMEASettings(w);
      std::string what;
      if (w.messages.size() != 1 || r.faults.empty() || r.outcome == SettingsFileOutcome::Restored)
        what += " not named;";
      for (int k = 1; k <= view.IgnoredCount; ++k)
        what += " ignored " + std::to_string(view.IgnoredSections[k].start) + ".." +
                std::to_string(view.IgnoredSections[k].end) + ";";
      for (int k = 1; k <= view.RoiCount; ++k)
        what += " range " + std::to_string(view.RoiRanges[k].start) + ".." +
                std::to_string(view.RoiRanges[k].end) + ";";
      if (std::any_of(std::begin(thr1), std::end(thr1), [](float x) { return x != 0; }))
        what += " thresholds;";
      if (!what.empty()) wrong += "\n  cut at " + std::to_string(cut) + ":" + what;
    }
    EXPECT_EQ(wrong, "") << "Data=" << order;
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
