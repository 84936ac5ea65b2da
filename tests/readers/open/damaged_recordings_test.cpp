// Damage that used to load without a word, through the open sequence:
// spike times out of order or beyond 1e7 s, ovnb files cut short or with a
// plate that has no place, samples that are not numbers; and the reason line
// that every refusal carries, whatever the bytes or the kind of file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "support/abf_writer.h"
#include "support/reader_fixtures.h"
#include "support/reader_test_support.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
namespace tf = testfiles;

fs::path OutDir() {
  return testing::TestFolder("damaged");
}

fs::path Write(const std::string& name, const std::string& bytes) {
  return testing::WriteTestFile("damaged", name, bytes);
}

struct Case {
  const char* what;
  int task;
  std::string name;
  std::string bytes;
  std::string detail;  // the reason, or a part of it
};

void ExpectRefusedFor(const Case& c, const OpenResult& r) {
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(r.message.rfind("Error opening " + c.name, 0), 0u) << r.message;
  EXPECT_NE(r.detail.find(c.detail), std::string::npos) << "detail: " << r.detail;
  testing::ExpectRefusalNamesItsReason(r);
}

class Damaged : public testing::FreshStoresTest {
 protected:
  // Opens the file of every case in fresh stores and hands the result to
  // `check`.
  void OpenEach(std::span<const Case> cases,
                const std::function<void(const Case&, const OpenResult&)>& check) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SetUp();
      check(c, OpenRecording(c.task, Write(c.name, c.bytes)));
    }
  }
};

// ---- spike times ---------------------------------------------------------------

// A "Multi Channel" export as the CSV sniffing knows it: characters 4..16
// of line 1 read "Multi Channel".
std::string MultiChannel(const std::vector<std::vector<double>>& rows) {
  std::string s = tf::MakeMultiChannel({"e (11)", "e (12)"}, rows);
  return "MC Multi Channel" + s.substr(s.find("\r\n"));
}

std::string Lines(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\r\n";
  return s;
}

TEST_F(Damaged, SpikeTimesOutOfOrderOrBeyond1e7SecondsAreRefusedByEverySpikeReader) {
  const std::string order = "the times are not in order";
  const std::string range = "is not a time between 0 and 1e7 s";
  std::vector<Case> cases = {
      {"ASC shuffled", 3, "s.asc", Lines({"0.1", "0.5", "0.3", "0.7", "0.9"}),
       "spike time 3 (0.3 s) is before the spike time before it (0.5 s): " + order},
      {"ASC 1e20 s", 3, "h.asc", Lines({"0.1", "0.2", "1e20", "0.7", "0.9"}),
       "spike time 3 1e+20 s " + range},
      {"TXT shuffled", 3, "s.txt",
       Lines({"t [s]", "0.1", "0.5", "0.3", "0.7", "0.9", "1.0", "1.1", "1.2", "1.3", "1.4", "1.5",
              "1.6"}),
       "before the one above it"},
      {"TXT 1e20 s", 3, "h.txt",
       Lines({"t [s]", "0.1", "0.2", "1e20", "0.7", "0.9", "1.0", "1.1", "1.2", "1.3", "1.4", "1.5",
              "1.6"}),
       "spike time 3 1e+20 s " + range},
      {"OSF unit shuffled", 3, "s.osf", tf::MakeOSF({"Mark 1"}, {{0.1, 0.5, 0.3, 0.7, 0.9}}),
       "unit 1, value at byte 2064 (0.3 s) is before"},
      {"OSF second unit 1e20 s", 3, "h.osf",
       tf::MakeOSF({"Mark 1", "Mark 2"}, {{0.1, 0.2, 0.3, 0.4}, {0.1, 1e20}}), range},
      {"ovnd shuffled", 3, "s.ovnd", tf::MakeOvnd("8x8", {{"11", {0.1f, 0.5f, 0.3f}}}),
       "channel 11, spike 3 (0.3 s) is before"},
      {"ovnd 1e20 s", 3, "h.ovnd", tf::MakeOvnd("8x8", {{"11", {0.1f, 1e20f}}}), range},
      {"ovnd negative", 3, "n.ovnd", tf::MakeOvnd("8x8", {{"11", {-0.1f, 0.2f}}}), range},
      {"spike columns shuffled", 3, "s.csv",
       Lines({"unit_1,unit_2", "0.1,0.2", "0.5,0.3", "0.4,0.6"}),
       "column 1, row 3 (0.4 s) is before"},
      {"spike columns 1e20 s", 3, "h.csv", Lines({"unit_1,unit_2", "0.1,0.2", "1e20,0.3"}),
       "column 1, row 2 1e+20 s " + range},
      {"Multi Channel shuffled", 3, "m.csv", MultiChannel({{100, 200}, {500, 300}, {400, 600}}),
       "column 1, row 3 (0.0004 s) is before"},
      {"Multi Channel 1e26 us", 3, "mh.csv", MultiChannel({{100, 200}, {1e26, 300}}), range},
      {"Axion shuffled on one electrode", 3, "a.csv",
       tf::MakeAxion("Recording Name", "24-well",
                     {{"0.1", "A1_11"}, {"0.5", "A1_11"}, {"0.2", "B1_11"}, {"0.3", "A1_11"}},
                     true),
       "electrode A1_11, line 5 (0.3 s) is before"},
      {"Axion 1e20 s", 3, "ah.csv",
       tf::MakeAxion("Recording Name", "24-well", {{"0.1", "A1_11"}, {"1e20", "A1_11"}}, true),
       "the time on line 3 1e+20 s " + range},
  };
  OpenEach(cases, ExpectRefusedFor);
}

// Times that are in order, with equal neighbours and on interleaved
// electrodes, still load.
TEST_F(Damaged, SpikeTimesInOrderStillLoad) {
  const Case cases[] = {
      {"ASC with equal times", 3, "e.asc", Lines({"0.1", "0.2", "0.2", "0.7", "1e7"}), ""},
      {"Axion interleaved", 3, "i.csv",
       tf::MakeAxion("Recording Name", "24-well",
                     {{"0.1", "A1_11"}, {"0.5", "A1_11"}, {"0.2", "B1_11"}, {"0.6", "A1_11"}},
                     true),
       ""},
      {"ovnd two channels", 3, "t.ovnd",
       tf::MakeOvnd("8x8", {{"11", {0.1f, 0.5f}}, {"12", {0.2f, 0.3f}}}), ""},
  };
  OpenEach(cases, [](const Case&, const OpenResult& r) { EXPECT_TRUE(r.loaded) << r.detail; });
}

// The real plate export of the shared recordings is in order on every
// electrode.
TEST_F(Damaged, TheRealSpikeListIsInOrder) {
  const fs::path p = fs::path(OVN_DATA_DIR) / "plate1_DIV3_spike_list.csv";
  if (!fs::exists(p)) GTEST_SKIP() << p << " is not there";
  const OpenResult r = OpenRecording(3, p);
  EXPECT_TRUE(r.loaded) << r.detail;
}

// ---- ovnb ------------------------------------------------------------------------

std::string OvnbFile(const std::string& keys, int64_t dataBytes, int64_t head = 1024) {
  std::string h =
      "** Ovantrellium 23.9.01\r\nHeadSize=" + std::to_string(head) + "\r\n" + keys + "**\r\n";
  h.resize(static_cast<size_t>(head), '\0');
  h.resize(static_cast<size_t>(head + dataBytes), '\0');
  return h;
}

TEST_F(Damaged, OvnbFilesCutShortOrWithAPlateThatHasNoPlaceAreRefused) {
  const std::string four = "NumChannels=4\r\nNumSamples=2000\r\nNumEls=4\r\nNumWells=1\r\n";
  const Case cases[] = {
      {"data cut by one byte", 5, "cut1.ovnb", OvnbFile(four, 4 * 4 * 2000 - 1),
       "the file holds 33023 bytes; its header names 1 x 4 electrodes of 2000 samples from byte "
       "1024, 33024 bytes in all"},
      {"no data", 5, "cut2.ovnb", OvnbFile(four, 0), "the file holds 1024 bytes"},
      {"NumEls=100000 on 4 channels", 5, "els.ovnb",
       OvnbFile("NumChannels=4\r\nNumSamples=2000\r\nNumEls=100000\r\n", 4 * 4 * 2000),
       "NumEls 100000; a well has at most 64 electrodes"},
      {"17 electrodes per well on 24 wells", 5, "els24.ovnb",
       OvnbFile("NumChannels=408\r\nNumSamples=2000\r\nNumEls=17\r\nNumWells=24\r\n", 0),
       "NumEls 17 on a plate of 24 wells; a well has at most 16 electrodes"},
      {"1000 wells", 5, "wells.ovnb",
       OvnbFile("NumChannels=4\r\nNumSamples=2000\r\nNumEls=1\r\nNumWells=1000\r\n", 0),
       "NumWells 1000; a plate has at most 96 wells"},
      {"a plate beyond any file", 5, "huge.ovnb",
       OvnbFile("NumChannels=4\r\nNumSamples=125829120\r\nNumEls=16\r\nNumWells=96\r\n", 0),
       "the file holds 1024 bytes; its header names 96 x 16 electrodes"},
  };
  OpenEach(cases, ExpectRefusedFor);
  // The whole data loads.
  const OpenResult ok = OpenRecording(5, Write("whole.ovnb", OvnbFile(four, 4 * 4 * 2000)));
  EXPECT_TRUE(ok.loaded) << ok.detail;
}

TEST_F(Damaged, OvnbElectrodesWithSamplesThatAreNotNumbersAreNotAnalysedAsSilence) {
  std::string f = OvnbFile("NumChannels=2\r\nNumSamples=2000\r\nNumEls=2\r\n", 0);
  for (int e = 0; e < 2; ++e)
    for (int i = 0; i < 2000; ++i) {
      float v = static_cast<float>(std::sin(0.1 * i));
      if (e == 1 && (i == 5 || i == 77)) v = std::numeric_limits<float>::quiet_NaN();
      if (e == 1 && i == 78) v = std::numeric_limits<float>::infinity();
      tf::AppendF32(f, v);
    }
  const fs::path p = Write("nan.ovnb", f);
  ASSERT_TRUE(OpenRecording(5, p).loaded);
  EXPECT_TRUE(LoadElectrodeTrace(p, 0, 0).ok);
  EXPECT_EQ(rec.TraceLength, 2000);
  const ReadStatus s = LoadElectrodeTrace(p, 0, 1);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.reason,
            "3 of the 2000 samples of well 0, electrode 1 are not numbers (NaN or infinite), "
            "the first at sample 6");
  EXPECT_EQ(ovnb.TraceProblem, s.reason);
  EXPECT_EQ(rec.TraceLength, 0);
  EXPECT_TRUE(LoadElectrodeTrace(p, 0, 0).ok);
  EXPECT_EQ(ovnb.TraceProblem, "");
}

// ---- samples that are not numbers ---------------------------------------------

// A table of time and one signal (`column`, a current unless named) with
// `value` in data row `row`.
std::string TableWith(int row, const char* value, const char* column = "I [pA]") {
  std::string f = std::string("t [s]\t") + column + "\r\n";
  for (int r = 1; r <= 2000; ++r)
    f += tf::Fmt((r - 1) * 1e-4) + "\t" + (r == row ? std::string(value) : tf::Fmt(r % 7)) + "\r\n";
  return f;
}

// A two-channel DDF whose fifth sample of channel 0 is infinite.
std::string InfiniteDDF() {
  std::string d = fixtures::MakeDDF({});
  const size_t marker = d.find("\x41\x12");
  fixtures::PutU32(d, marker + 15 + 20 + 4 * 4, 0x7f800000u);
  return d;
}

TEST_F(Damaged, SampledRecordingsWithSamplesThatAreNotNumbersAreRefused) {
  auto floatAbf = [](float bad) {
    ovn::testing::SynthABF s;
    s.mode = 3;
    s.dataFormat = 1;
    s.channels = {{"Vm", "mV"}, {"Im", "pA"}};
    s.floatData.resize(8000);
    for (size_t i = 0; i < s.floatData.size(); ++i)
      s.floatData[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    s.floatData[1001] = bad;
    s.floatData[3001] = bad;
    const std::vector<uint8_t> b = ovn::testing::WriteABF(s);
    return std::string(b.begin(), b.end());
  };
  std::string atf =
      "ATF\t1.0\r\n7\t2\r\n\"AcquisitionMode=Gap Free\"\r\n\"SignalsExported=Im\"\r\n";
  atf += "\"Time (s)\"\t\"Im (pA)\"\r\n";
  std::string empty = atf;
  for (int r = 0; r < 50; ++r) {
    atf += tf::Fmt(r * 1e-4) + "\t" + (r == 20 ? std::string("nan") : tf::Fmt(r % 7)) + "\r\n";
    empty += tf::Fmt(r * 1e-4) + "\t" + (r >= 10 ? std::string("\t") : tf::Fmt(r % 7)) + "\r\n";
  }
  const Case cases[] = {
      {"float ABF with NaN, mEPSC", 2, "nan.abf", floatAbf(std::numeric_limits<float>::quiet_NaN()),
       "channel 1 holds 2 samples that are not numbers (NaN or infinite), the first at sample "
       "501"},
      {"float ABF with NaN, spike train", 3, "nan3.abf",
       floatAbf(std::numeric_limits<float>::quiet_NaN()), "not numbers"},
      {"float ABF with infinities", 2, "inf.abf", floatAbf(std::numeric_limits<float>::infinity()),
       "channel 1 holds 2 samples that are not numbers (NaN or infinite), the first at sample "
       "501"},
      {"DDF with an infinite sample", 2, "inf.ddf", InfiniteDDF(),
       "channel 0 holds samples that are not finite, the first at sample 5"},
      {"text table with nan in row 1235, mEPSC", 2, "nan.txt", TableWith(1235, "nan"),
       "data row 1235, column 2 (the current) holds \"nan\", not a number"},
      {"text table with inf, I-V", 1, "inf.csv", TableWith(40, "inf", "V [mV]"),
       "data row 40, column 2 (the voltage) holds \"inf\", not a number"},
      {"text table beyond the amplifier, mEPSC", 2, "big.txt", TableWith(7, "3e20"),
       "data row 7, column 2 (the current) holds 3e+20, beyond the 1e+13 that any amplifier "
       "gives"},
      {"ATF with nan", 2, "nan.atf", atf,
       "1 value is empty or not a number, the first in data row 21, column 2"},
      {"ATF with empty values", 2, "empty.atf", empty,
       "40 values are empty or not a number, the first in data row 11, column 2"},
  };
  OpenEach(cases, ExpectRefusedFor);
}

// ---- files cut short ---------------------------------------------------------------

std::string Shortened(std::string bytes, size_t dropped) {
  bytes.resize(bytes.size() - dropped);
  return bytes;
}

std::string GapFreeAbf(int channels, int samples) {
  ovn::testing::SynthABF s;
  s.mode = 3;
  s.channels = {{"Im", "pA"}, {"Vm", "mV"}};
  s.channels.resize(static_cast<size_t>(channels));
  for (int i = 0; i < samples; ++i) s.int16Data.push_back(static_cast<int16_t>(i % 1000 - 500));
  const std::vector<uint8_t> b = ovn::testing::WriteABF(s);
  return std::string(b.begin(), b.end());
}

std::string RealRecording(const char* name) {
  std::ifstream in(std::string(OVN_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file that ends early (an interrupted acquisition, a copy that stopped)
// loads the samples that are there, whole samples of every channel, and
// says how many are missing where the header declares a count (ABF) or the
// file's own blocks or rows expect one (DDF, ATF); a whole file says nothing.
TEST_F(Damaged, FilesCutShortLoadWhatIsThereAndSayHowMuchIsMissing) {
  struct Row {
    const char* what;
    int task;
    std::string name;
    std::string bytes;
    int32_t samples;  // per channel
    std::string shortfall;
  };
  fixtures::DDFSpec ddf;
  ddf.samplesPerBlock = 1000;
  ddf.blocks = 6;
  fixtures::DDFSpec ddfFive = ddf;
  ddfFive.blocks = 5;
  fixtures::DDFSpec ddfSeven = ddf;
  ddfSeven.blocks = 7;
  const std::string atf = fixtures::MakeGapFreeATF({"Im", "Vm"}, {"pA", "mV"}, 1000);
  // The last row, "0.0999\t<Im>\t<Vm>\r\n", cut after its first value.
  const std::string lastRow = "0.0999\t" + fixtures::Num(fixtures::ATFGapFreeValue(0, 999));
  const std::string atfCut = atf.substr(0, atf.rfind("0.0999\t")) + lastRow;
  const std::string iv = RealRecording("2020_03_02_0000.abf");
  const Row cases[] = {
      {"ABF, 50000 declared, 30000 there", 2, "cut1.abf",
       Shortened(GapFreeAbf(1, 50000), 2 * 20000), 30000,
       " The file ends after 30000 samples of a declared 50000 per channel; 20000 are missing."},
      {"ABF of two channels, cut inside a frame", 3, "cut2.abf", Shortened(GapFreeAbf(2, 40000), 5),
       19998, " The file ends after 19998 samples of a declared 20000 per channel; 2 are missing."},
      {"ABF whole", 2, "whole.abf", GapFreeAbf(1, 50000), 50000, ""},
      {"ABF I-V recording, 11 of 16 episodes", 1, "cut_iv.abf",
       Shortened(iv, 2 * 2 * 20000 * 5 - 10), 20000 * 11,
       " The file ends inside episode 12 of a declared 16: episodes 1 to 11 (220000 samples per "
       "channel) are kept and the 130 of 20000 samples per channel of episode 12 are left out; "
       "99870 of a declared 320000 samples per channel are missing."},
      // The file holds 512 bytes after its data.
      {"ABF I-V recording, 11 whole episodes", 1, "cut_iv11.abf",
       Shortened(iv, 2 * 2 * 20000 * 5 + 512), 20000 * 11,
       " The file ends after episode 11 of a declared 16 (220000 samples per channel); 100000 of "
       "a declared 320000 samples per channel are missing."},
      // A DDF file names no length: what is there is said, and what some
      // channels have beyond the others.
      {"DDF cut inside its last block", 2, "cut.ddf", Shortened(fixtures::MakeDDF(ddf), 100), 2975,
       " The file ends inside a round of blocks: 2975 samples per channel are kept and the 25 "
       "samples of the incomplete round are left out; the file does not declare its length."},
      {"DDF without the last block of channel 1", 2, "five.ddf", fixtures::MakeDDF(ddfFive), 2000,
       " The file ends inside a round of blocks: 2000 samples per channel are kept and the 1000 "
       "samples of the incomplete round are left out; the file does not declare its length."},
      // A seventh block cut inside its 20-byte header, and one sample later.
      {"DDF cut inside a block header", 2, "head.ddf",
       Shortened(fixtures::MakeDDF(ddfSeven), 4000 + 10), 3000,
       " The file ends inside a round of blocks: 3000 samples per channel are kept; the file "
       "does not declare its length."},
      {"DDF cut after the first sample of a block", 2, "first.ddf",
       Shortened(fixtures::MakeDDF(ddfSeven), 4000 - 4), 3000,
       " The file ends inside a round of blocks: 3000 samples per channel are kept and the 1 "
       "sample of the incomplete round are left out; the file does not declare its length."},
      {"DDF whole", 2, "whole.ddf", fixtures::MakeDDF(ddf), 3000, ""},
      {"ATF cut inside its last row", 2, "cut.atf", atfCut, 999,
       " The file ends inside its last row, which has no line end and stops short (it holds 2 "
       "of 3 fields): the row is left out and 999 rows are kept."},
      {"ATF cut after a tab of its last row", 2, "tab.atf",
       atfCut.substr(0, atfCut.rfind('\t') + 1), 999,
       " The file ends inside its last row, which has no line end and stops short (it holds 2 "
       "of 3 fields): the row is left out and 999 rows are kept."},
      {"ATF whole", 2, "whole.atf", atf, 1000, ""},
      // A whole last row without its line end is read, as a whole file is.
      {"ATF without a last line end", 2, "noeol.atf", atf.substr(0, atf.size() - 2), 1000, ""},
      // A CNT header declares its samples: a cut file says how many are there.
      {"CNT, 3000 declared, 1175 there", 2, "cut.cnt",
       fixtures::MakeCNT(1, 500, 1175, 0.5f, 1.0f, 3000), 1175,
       " The file ends after 1175 samples of a declared 3000 per channel; 1825 are missing."},
      {"CNT whole", 2, "whole.cnt", fixtures::MakeCNT(1, 500, 3000), 3000, ""},
  };
  for (const Row& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const OpenResult r = OpenRecording(c.task, Write(c.name, c.bytes));
    ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
    EXPECT_EQ(rec.TraceLength, c.samples);
    EXPECT_EQ(r.shortfall, c.shortfall);
    EXPECT_EQ(open_state.Shortfall, c.shortfall);
  }
  // A refused open leaves no note behind.
  SetUp();
  EXPECT_FALSE(OpenRecording(2, Write("empty.abf", "")).loaded);
  EXPECT_EQ(open_state.Shortfall, "");
}

// ---- samples beyond what an amplifier gives ----------------------------------------

// A single absurd sample in a recording otherwise in order: refused by every
// sampled-trace reader with the first such sample named; samples at the
// limits (1 kV, 10 A) still load.
TEST_F(Damaged, SamplesBeyondWhatAnAmplifierGivesAreRefusedWithTheFirstNamed) {
  auto gapFree = [](const std::string& name, const std::string& unit, int at,
                    const std::string& value) {
    std::string f =
        "ATF\t1.0\r\n7\t2\r\n\"AcquisitionMode=Gap Free\"\r\n\"SignalsExported=" + name +
        "\"\r\n\"Time (s)\"\t\"" + name + " (" + unit + ")\"\r\n";
    for (int r = 0; r < 50; ++r)
      f += tf::Fmt(r * 1e-4) + "\t" + (r == at || r == at + 5 ? value : tf::Fmt(r % 7)) + "\r\n";
    return f;
  };
  auto ddf = [](float value) {
    fixtures::DDFSpec spec;
    spec.channels = 1;
    spec.units = {"pA"};
    std::string f = fixtures::MakeDDF(spec);
    const size_t marker = f.find("\x41\x12");
    std::string v;
    fixtures::AppendF32(v, value);
    f.replace(marker + 15 + 20 + 4 * 3, 4, v);  // sample 3 of block 0
    return f;
  };
  auto floatAbf = [](float bad) {
    ovn::testing::SynthABF s;
    s.mode = 3;
    s.dataFormat = 1;
    s.channels = {{"Vm", "mV"}, {"Im", "pA"}};
    s.floatData.assign(8000, 1.0f);
    s.floatData[1001] = bad;  // channel 1, frame 500
    const std::vector<uint8_t> b = ovn::testing::WriteABF(s);
    return std::string(b.begin(), b.end());
  };
  const std::string beyond = " that any amplifier gives";
  const Case cases[] = {
      {"gap-free ATF, mEPSC", 2, "a.atf", gapFree("Im", "pA", 20, "-3.3e38"),
       "sample 21 of the current channel is -3.3e+38 pA, beyond the 1e+13 pA" + beyond},
      {"gap-free ATF in nA, mEPSC", 2, "n.atf", gapFree("Im", "nA", 20, "2e10"),
       "sample 21 of the current channel is 2e+13 pA"},
      {"gap-free ATF, spike train", 3, "v.atf", gapFree("Vm", "mV", 7, "1.5e6"),
       "sample 8 of the voltage channel is 1.5e+06 mV, beyond the 1e+06 mV" + beyond},
      {"DDF, mEPSC", 2, "d.ddf", ddf(3.3e38f),
       "sample 4 of the current channel is 3.3e+38 pA, beyond the 1e+13 pA" + beyond},
      {"float ABF, mEPSC", 2, "f.abf", floatAbf(-1e20f),
       "sample 501 of the current channel is -1e+20 pA"},
  };
  OpenEach(cases, ExpectRefusedFor);
  const Case atTheLimits[] = {
      {"10 A", 2, "a.atf", gapFree("Im", "pA", 20, "-1e13"), ""},
      {"1 kV", 3, "v.atf", gapFree("Vm", "mV", 7, "1e6"), ""},
      {"DDF", 2, "d.ddf", ddf(-1e13f), ""},
  };
  OpenEach(atTheLimits,
           [](const Case&, const OpenResult& r) { EXPECT_TRUE(r.loaded) << r.detail; });
}

TEST_F(Damaged, AnOvnbElectrodeWithASampleBeyondWhatAnAmplifierGivesIsNotAnalysed) {
  std::string f = OvnbFile("NumChannels=2\r\nNumSamples=2000\r\nNumEls=2\r\n", 0);
  for (int e = 0; e < 2; ++e)
    for (int i = 0; i < 2000; ++i) tf::AppendF32(f, e == 1 && i >= 7 ? -2e9f : 1e9f);
  const fs::path p = Write("beyond.ovnb", f);
  ASSERT_TRUE(OpenRecording(5, p).loaded);
  EXPECT_TRUE(LoadElectrodeTrace(p, 0, 0).ok);
  const ReadStatus s = LoadElectrodeTrace(p, 0, 1);
  EXPECT_EQ(s.reason,
            "sample 8 of the trace of well 0, electrode 1 is -2e+09 µV, beyond the 1e+09 µV that "
            "any amplifier gives");
  EXPECT_EQ(rec.TraceLength, 0);
}

// ---- ovnd files cut short -----------------------------------------------------------

// The header's NumSpikes names how many records follow HeadSize: a file cut
// anywhere before their end is refused with both sizes, not loaded with the
// spikes it still holds (or none).
TEST_F(Damaged, OvndFilesCutShortAreRefusedWithBothSizes) {
  std::vector<float> times;
  for (int i = 0; i < 1000; ++i) times.push_back(0.01f * static_cast<float>(i));
  const std::string whole = tf::MakeOvnd("8x8", {{"11", times}, {"12", {1.0f, 2.0f}}});
  const std::string sizes = "; its header names 1002 spikes from byte 4096, 12112 bytes in all";
  const Case cases[] = {
      {"cut in the records", 3, "c1.ovnd", whole.substr(0, 8192),
       "the file holds 8192 bytes" + sizes},
      {"cut by one byte", 3, "c2.ovnd", whole.substr(0, whole.size() - 1),
       "the file holds 12111 bytes" + sizes},
      {"cut at HeadSize", 3, "c3.ovnd", whole.substr(0, 4096), "the file holds 4096 bytes" + sizes},
      {"cut inside the header area", 3, "c4.ovnd", whole.substr(0, 2000),
       "the file holds 2000 bytes" + sizes},
  };
  OpenEach(cases, ExpectRefusedFor);
  const OpenResult r = OpenRecording(3, Write("whole.ovnd", whole));
  EXPECT_TRUE(r.loaded) << r.detail;
}

// ---- a reason for every refusal ---------------------------------------------------

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g() & 0xFF);
  return s;
}

// Every (task, extension) the open sequence reads, given random bytes, an
// empty file, a link to /dev/zero, a folder and a FIFO of that name: each is
// refused with a message and a reason of the reader's own (never the
// catch-all "refused by the ... reader").
TEST_F(Damaged, EveryRefusalOfEveryReaderNamesItsReason) {
  struct Row {
    int task;
    const char* ext;
  };
  const Row rows[] = {{1, "abf"},  {2, "abf"}, {3, "abf"}, {1, "atf"}, {1, "csv"}, {1, "ddf"},
                      {1, "snd"},  {2, "ddf"}, {2, "atf"}, {2, "txt"}, {2, "csv"}, {2, "cnt"},
                      {3, "txt"},  {3, "ddf"}, {3, "atf"}, {4, "ddf"}, {3, "asc"}, {3, "osf"},
                      {3, "ovnd"}, {3, "csv"}, {5, "ovnb"}};
  const fs::path dir = OutDir();
  for (const Row& row : rows) {
    const std::string ext = row.ext;
    struct Bad {
      std::string kind;
      fs::path path;
    };
    std::vector<Bad> bad;
    for (unsigned seed : {1u, 2u}) {
      bad.push_back({"random bytes", Write("random" + std::to_string(seed) + "." + ext,
                                           RandomBytes(seed == 1 ? 4096 : 300000, seed))});
    }
    bad.push_back({"empty file", Write("empty." + ext, "")});
    const fs::path zero = dir / ("zero." + ext);
    fs::remove(zero);
    fs::create_symlink("/dev/zero", zero);
    bad.push_back({"link to /dev/zero", zero});
    const fs::path folder = dir / ("x." + ext);
    fs::create_directories(folder);
    bad.push_back({"folder", folder});
    const fs::path fifo = dir / ("fifo." + ext);
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    bad.push_back({"FIFO", fifo});
    bad.push_back({"missing", dir / ("absent." + ext)});
    for (const Bad& b : bad) {
      SCOPED_TRACE("task " + std::to_string(row.task) + " ." + ext + ": " + b.kind);
      SetUp();
      const OpenResult r = OpenRecording(row.task, b.path);
      EXPECT_FALSE(r.loaded);
      // Every refusal shows its message, which names the cause (fault: the
      // row's guess, "The file might be open by another application", or
      // nothing after the name, or no box at all for an mEPSC TXT table).
      EXPECT_EQ(r.message, "Error opening " + b.path.filename().string() + "\r" + r.detail);
      EXPECT_FALSE(r.detail.empty());
      EXPECT_EQ(r.detail.find('\r'), std::string::npos);
      EXPECT_EQ(r.detail.rfind("refused by the", 0), std::string::npos) << r.detail;
      if (b.kind == "empty file") {
        EXPECT_EQ(r.detail, "empty file");
      }
      if (b.kind == "folder") {
        EXPECT_EQ(r.detail, "a folder, not a file");
      }
      if (b.kind == "FIFO" || b.kind == "link to /dev/zero") {
        EXPECT_EQ(r.detail, "not a regular file");
      }
      if (b.kind == "missing") {
        EXPECT_EQ(r.detail, "no such file");
      }
      testing::ExpectRefusalNamesItsReason(r);
    }
  }
}

}  // namespace
}  // namespace ovn
