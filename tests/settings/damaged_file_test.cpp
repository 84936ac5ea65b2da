// Damaged and edited analysis settings files: cut short, counts that do not
// match their sections, positions and steps the recording does not have.
// Each loads without a fault and leaves the analysis as it is without the
// file, except for what is valid; a damaged file gets one message.
#include <gtest/gtest.h>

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
  int ignored, rois, corrections;
  bool message;
  bool headerApplied = true;
};

// The restored state is a part of what was saved and nothing else.
void ExpectOnlySavedValues() {
  for (int k = 1; k <= view.IgnoredCount; ++k) {
    const SampleSection s = view.IgnoredSections[k];
    EXPECT_TRUE((s.start == 1000 && s.end == 2000) || (s.start == 5000 && s.end == 5400));
  }
  for (int k = 1; k <= view.RoiCount; ++k) {
    EXPECT_EQ(view.RoiRanges[k].start, 10000);
    EXPECT_EQ(view.RoiTypes[k], 2);
  }
  for (int s = 0; s <= kMaxEpisodes; ++s) {
    EXPECT_EQ(iv.IVCorrVrest[s], s == 2 ? iv.IVCorrVrest[2] : 0) << s;
    EXPECT_EQ(iv.IVCorrVmmax[s], s == 3 ? iv.IVCorrVmmax[3] : 0) << s;
  }
  if (iv.IVCorrVrest[2]) {
    EXPECT_EQ(iv.IVVrest[2], -71.5f);
  }
  if (iv.IVCorrVmmax[3]) {
    EXPECT_EQ(iv.IVVmMaxT[3], 0.25f);
    EXPECT_EQ(iv.IVVmMax[3], 12.5f);
  }
}

TEST_F(DamagedFileTest, IVFileLoadsWhatIsValidAndNamesTheFile) {
  const std::string base = IVBaseFile();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<DamagedCase> cases = {
      {"cut at 0", CutAt(0), 0, 0, 0, false, false},
      {"cut at 1", CutAt(1), 0, 0, 0, false, false},
      {"cut at 15", CutAt(15), 0, 0, 0, false, false},
      {"cut inside the header", CutAt(500), 0, 0, 0, false, false},
      {"cut at 1023", CutAt(1023), 0, 0, 0, true},
      {"cut at 1024", CutAt(1024), 0, 0, 0, true},
      {"cut inside the ignored sections", CutAt(1032), 0, 0, 0, true},
      {"cut after the range types", CutAt(1052), 2, 1, 0, true},
      {"cut after the resting potentials", CutAt(1060), 2, 1, 1, true},
      {"cut inside the peak potentials", CutAt(1075), 2, 1, 1, true},
      {"IgnoreNum 0", Header("IgnoreNum=2", "IgnoreNum=0"), 0, 0, 0, true},
      {"IgnoreNum -1", Header("IgnoreNum=2", "IgnoreNum=-1"), 0, 0, 0, true},
      {"IgnoreNum 2^31-1", Header("IgnoreNum=2", "IgnoreNum=2147483647"), 0, 0, 0, true},
      {"IgnoreNum past the table", Header("IgnoreNum=2", "IgnoreNum=65"), 0, 0, 0, true},
      {"ROINum -1", Header("ROINum=1", "ROINum=-1"), 0, 0, 0, true},
      {"ROINum 0", Header("ROINum=1", "ROINum=0"), 0, 0, 0, true},
      {"VrestCNum 2^31-1", Header("VrestCNum=1", "VrestCNum=2147483647"), 2, 1, 0, true},
      {"VmmaxCNum 0", Header("VmmaxCNum=1", "VmmaxCNum=0"), 0, 0, 0, true},
      {"VmmaxCNum past the steps", Header("VmmaxCNum=1", "VmmaxCNum=11"), 2, 1, 1, true},
      {"VmmaxCNum past the table", Header("VmmaxCNum=1", "VmmaxCNum=321"), 2, 1, 1, true},
      {"HeadSize past the file", Header("HeadSize=1024", "HeadSize=4000"), 0, 0, 0, true},
      {"HeadSize inside the text", Header("HeadSize=1024", "HeadSize=16"), 0, 0, 0, true},
      {"HeadSize odd", Header("HeadSize=1024", "HeadSize=1022"), 0, 0, 0, true},
      {"no end line", Header("**\r\n", "*\r\n"), 0, 0, 0, false, false},
      {"ignored section past the recording", Float(kIgn2End, kTestSamples + 5.0f), 1, 1, 2, true},
      {"ignored section not a number", Float(kIgn1Start, nan), 1, 1, 2, true},
      {"ignored section reversed", Float(kIgn1End, 500.0f), 1, 1, 2, true},
      {"range starts before the recording", Float(kRoiStart, -3.0f), 2, 0, 2, true},
      {"range type past the list", Float(kRoiType, 99.0f), 2, 0, 2, true},
      {"step 0", Float(kVrestStep, 0.0f), 2, 1, 1, true},
      {"step past the table", Float(kVmaxTStep, 321.0f), 2, 1, 1, true},
      {"step past the recording", Float(kVrestStep, kTestSteps + 1.0f), 2, 1, 1, true},
      {"value not a number", Float(kVrestValue, nan), 2, 1, 1, true},
      {"huge step", Float(kVrestStep, 3e38f), 2, 1, 1, true},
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
    EXPECT_EQ(view.IgnoredCount, c.ignored);
    EXPECT_EQ(view.RoiCount, c.rois);
    EXPECT_EQ(iv.IVCorrTotal, c.corrections);
    EXPECT_EQ(w.messages.size(), c.message ? 1u : 0u) << (r.faults.empty() ? "" : r.faults[0]);
    if (c.message && !w.messages.empty()) {
      EXPECT_NE(w.messages[0].find("cell12.abf.DAT"), std::string::npos);
    }
    EXPECT_EQ(cfg.IVResistLimit, c.headerApplied ? 12.5f : 10.0f);
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
    ExpectOnlySavedValues();
  }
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
      {"CorrNum 0", Header("CorrNum=3", "CorrNum=0"), 0, 0, 0, true},
      {"CorrNum -1", Header("CorrNum=3", "CorrNum=-1"), 0, 0, 0, true},
      {"CorrNum 2^31-1", Header("CorrNum=3", "CorrNum=2147483647"), 1, 0, 0, true},
      {"CorrNum past the log", Header("CorrNum=3", "CorrNum=8193"), 1, 0, 0, true},
      {"peak past the recording", Float(2 + 1, kTestSamples + 1.0f), 1, 0, 2, true},
      {"level not a number", Float(2 + 9 + 2, std::numeric_limits<float>::infinity()), 1, 0, 2,
       true},
      {"cut inside the levels", CutAt(base.size() - 2), 1, 0, 0, true},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.damage(bytes);
    WriteBytes(AnalysisSettingsPath(2), bytes);
    static const ViewState fresh{};
    view = fresh;
    ev.EventCorrCount = 0;
    FakeSettingsView w;
    LoadMEPSCSettings(w);
    EXPECT_EQ(view.IgnoredCount, c.ignored);
    EXPECT_EQ(ev.EventCorrCount, c.corrections);
    EXPECT_EQ(w.corrCount, c.corrections);
    EXPECT_EQ(w.messages.size(), 1u);
    for (int k = 0; k < ev.EventCorrCount; ++k) EXPECT_LT(ev.EventCorrPeakPos[k], kTestSamples);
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
  };
  const std::vector<MEACase> cases = {
      {"as written", [](std::string&) {}, -40.0f, 0},
      {"ElNum past the row", Header("ElNum=16", "ElNum=40"), -40.0f, 1},
      {"ElNum 0", Header("ElNum=16", "ElNum=0"), 0.0f, 0},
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
