/*
 * Checks that OpenRecording opens spike-list files (a real plate spike list, ASC, OVND, OSF, CSV
 * and OVNB files) and refuses malformed ones with exact message text. SetUp prepares the stores,
 * applies default settings, clears the ovnb state and picks an output folder. Write saves bytes
 * there and returns the path, so each case opens a freshly written file. Results are read from the
 * global cfg and rec stores after each open, so in a test with several opens each expectation sees
 * only the latest one.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

class OpenSpikeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    testfiles::PrepareStores();
    SetDefaults();
    ovnb = OvnbState{};
    dir_ = testfiles::OutDir() / "open";
  }
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    testfiles::WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }
  std::filesystem::path dir_;
};

TEST_F(OpenSpikeFiles, RealSpikeListOpensAsA48WellPlate) {
  // Stale values go in first, so the expectations below show that the open itself sets
  // MultiUnitMode to 1 and CurrentWell to 0.
  cfg.MultiUnitMode = 0;
  rec.CurrentWell = 7;
  OpenResult r =
      OpenRecording(3, std::filesystem::path(OVN_DATA_DIR) / "plate1_DIV3_spike_list.csv");
  ASSERT_TRUE(r.loaded) << r.message << " " << r.detail;
  EXPECT_EQ(r.kind, RecordingKind::PlateSpikes);
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(cfg.MultiUnitMode, 1);
  EXPECT_EQ(rec.TraceHasSamples, 0);
  EXPECT_EQ(rec.CurrentWell, 0);
  EXPECT_EQ(rec.PlateWells, 48);
  EXPECT_EQ(rec.ElectrodesInUse, 16);
  // Adds up the counts of all 48 × 16 = 768 well-electrode slots that MEASpikeCountRef reaches
  // with 48 wells and last argument 0.
  int total = 0;
  for (int w = 0; w < 48; ++w)
    for (int e = 0; e < 16; ++e) total += *MEASpikeCountRef(48, w, e, 0);
  EXPECT_EQ(total, 100'957);
  // The product is formed in double and narrowed to float, and the comparison is exact.
  EXPECT_EQ(rec.RecordingDuration, static_cast<float>(57.67824 * 1.005));
}

TEST_F(OpenSpikeFiles, RefusalsAndMessages) {
  struct Case {
    int task;
    const char* name;
    std::string bytes;
    bool loaded;
    const char* message;  // empty: none
  };
  std::string asc4 = "0.1\r\n0.2\r\n0.3\r\n0.4\r\n";
  std::string ovnbOk =
      "** Ovantrellium\r\nHeadSize=64\r\nNumChannels=2\r\nNumEls=2\r\nNumSamples=1001\r\n**\r\n";
  // Zero padding brings the file to 64 + 2 × 4 × 1001 = 8072 bytes, the size named in the cut.ovnb
  // message; removing one byte gives its 8071.
  ovnbOk.resize(64 + 2 * 4 * 1001, '\0');
  // One byte short of the second electrode's last sample.
  const std::string ovnbCut = ovnbOk.substr(0, ovnbOk.size() - 1);
  const Case cases[] = {
      {3, "four.asc", asc4, true, ""},
      {3, "three.asc", "0.1\r\n0.2\r\n0.3\r\n", false,
       "Error opening three.asc\r3 spike times; at least 4 are needed"},
      {3, "plate.ovnd", testfiles::MakeOvnd("8x8", {{"11", {1.0f, 2.0f}}}), true, ""},
      {3, "bad.ovnd", "** Ovantrellium\r\nChNames=\r\n**\r\n", false,
       "Error opening bad.ovnd\rthe header names no channels (ChNames)"},
      {3, "units.osf", testfiles::MakeOSF({"Mark 1", "Mark 2"}, {{1, 2, 3, 4, 5}, {1, 2}}), true,
       ""},
      {3, "other.csv", "Time,Value\r\n1,2\r\n", false,
       "Error opening other.csv\rnot a recognised spike list"},
      {3, "cols.csv", "unit_1,unit_2\r\n0.5,0.6\r\n", true, ""},
      {3, "noplate.csv", "Investigator,,Time (s),Electrode\r\nRecording,,\r\n", false,
       "Error opening noplate.csv\rno \"Plate Type\" line"},
      {5, "plate.ovnb", ovnbOk, true, ""},
      {5, "cut.ovnb", ovnbCut, false,
       "Error opening cut.ovnb\rthe file holds 8071 bytes; its header names 1 x 2 electrodes of "
       "1001 samples from byte 64, 8072 bytes in all"},
      {5, "short.ovnb", "** Ovantrellium\r\nNumChannels=2\r\nNumSamples=1000\r\n**\r\n", false,
       "Error opening short.ovnb\rNumSamples 1000; more than 1000 are needed"},
  };
  // Each case writes a new file and must match on both loaded and message, where an empty message
  // means none is expected.
  for (const Case& c : cases) {
    OpenResult r = OpenRecording(c.task, Write(c.name, c.bytes));
    EXPECT_EQ(r.loaded, c.loaded) << c.name << " " << r.message;
    EXPECT_EQ(r.message, c.message) << c.name;
  }
}

TEST_F(OpenSpikeFiles, OSFThatCannotBeOpenedIsRefused) {
  const std::filesystem::path missing = dir_ / "missing.osf";
  // Removing the file first means it is absent even if an earlier run left one behind.
  std::filesystem::remove(missing);
  OpenResult r = OpenRecording(3, missing);
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(r.message, "Error opening missing.osf\rno such file");
  EXPECT_EQ(r.detail, "no such file");
  EXPECT_EQ(rec.DataLoaded, 0);
}

TEST_F(OpenSpikeFiles, MultiUnitModeFollowsTheFile) {
  // Opens in sequence in one fixture: one OSF unit gives mode 0, two give mode 1, an ASC file
  // gives mode 0 with no plate.
  OpenRecording(3, Write("one.osf", testfiles::MakeOSF({"Mark 1"}, {{1, 2, 3, 4, 5}})));
  EXPECT_EQ(cfg.MultiUnitMode, 0);
  EXPECT_EQ(rec.ElectrodesInUse, 1);
  OpenRecording(3, Write("two.osf", testfiles::MakeOSF({}, {{1, 2}, {3, 4}})));
  EXPECT_EQ(cfg.MultiUnitMode, 1);
  OpenRecording(3, Write("t.asc", "1\r\n2\r\n3\r\n4\r\n5\r\n"));
  EXPECT_EQ(cfg.MultiUnitMode, 0);
  EXPECT_EQ(rec.PlateWells, 0);
  std::string plate =
      "** Ovantrellium\r\nNumChannels=1\r\nNumSamples=2000\r\nNumWells=24\r\n"
      "NumEls=16\r\nHeadSize=1024\r\n**\r\n";
  // 1024 + 24 × 16 × 2000 × 4 = 3,073,024 bytes: the header size plus four bytes per sample for
  // every well and electrode.
  plate.resize(1024 + 24 * 16 * 2000 * 4, '\0');
  OpenResult r = OpenRecording(5, Write("p.ovnb", plate));
  EXPECT_TRUE(r.loaded);
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(rec.PlateWells, 24);
}

}  // namespace
}  // namespace ovn
