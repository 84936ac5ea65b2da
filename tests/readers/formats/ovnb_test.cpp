/*
 * Tests the ovnb reader: parsing of key=value header lines between a "** Ovantrellium" first line
 * and a "**" end line, the defaults a header read sets, electrode names and layout flags, 64-bit
 * block offsets, and loading one electrode's trace. The synthetic files hold a header padded to
 * HeadSize bytes, then one block of float samples per electrode, wells outer and electrodes inner.
 * The tests share the global rec, ovnb and cfg state, so ReadOvnbHeader must run before
 * LoadElectrodeTrace, which locates blocks from the header values kept in ovnb.
 */
#include "readers/formats/ovnb.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "support/reader_test_support.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

class Ovnb : public testing::SpikeFileTest {};

// Wraps the given lines in the first line and the "**" end line, each ended by CR LF.
std::string Header(const std::vector<std::string>& lines) {
  std::string h = "** Ovantrellium 23.9.01\r\n";
  for (const auto& l : lines) h += l + "\r\n";
  h += "**\r\n";
  return h;
}

// Sample j of electrode e of well w in the synthetic files.
float SampleOf(int w, int e, int64_t j) {
  // Values differ by thousands per well and tens per electrode, with a ramp that repeats every
  // 1000 samples; sample 7 is pulled down by 5000 so it is the minimum, and sample 999 is the
  // maximum. For example w=1, e=2 gives -3978.25 at j=7 and 1269.75 at j=999.
  return static_cast<float>(w * 1000 + e * 10) + static_cast<float>(j % 1000) * 0.25f -
         (j == 7 ? 5000.0f : 0.0f);
}

// Writes an ovnb file of wells x electrodes blocks of `samples` samples.
void WriteOvnb(const std::filesystem::path& p, int wells, int els, int64_t samples,
               int64_t headSize) {
  std::string h =
      Header({"HeadSize=" + std::to_string(headSize), "NumChannels=" + std::to_string(wells * els),
              "NumEls=" + std::to_string(els), "NumWells=" + std::to_string(wells),
              "NumSamples=" + std::to_string(samples), "ADCDt=0.0001"});
  // Pads the header with NUL bytes up to headSize, so the first block starts at byte headSize.
  h.resize(static_cast<size_t>(headSize), '\0');
  std::string data;
  // Block w*els+e begins 4*samples*(w*els+e) bytes after the header.
  for (int w = 0; w < wells; ++w)
    for (int e = 0; e < els; ++e)
      for (int64_t j = 0; j < samples; ++j) testfiles::AppendF32(data, SampleOf(w, e, j));
  testfiles::WriteFile(p, h + data);
}

TEST_F(Ovnb, HeaderKeysAndValidity) {
  struct Case {
    std::vector<std::string> lines;
    uint8_t valid;
  };
  // A header is valid only with a positive NumChannels, more than 1000 samples, positive NumEls
  // and NumWells, a non-negative HeadSize, and at most 125,829,120 samples; keys are
  // case-sensitive and numbers with trailing characters are refused.
  const Case cases[] = {
      {{"NumChannels=60", "NumSamples=1001"}, 1},
      {{"NumChannels=60", "NumSamples=1000"}, 0},
      {{"NumChannels=0", "NumSamples=5000"}, 0},
      {{"NumSamples=5000"}, 0},  // NumChannels keeps its 0
      {{"NumChannels=60", "NumSamples=5000", "NumEls=0"}, 0},
      {{"NumChannels=60", "NumSamples=5000", "NumWells=-3"}, 0},
      {{"NumChannels=60", "NumSamples=5000", "HeadSize=-1"}, 0},
      {{"NumChannels=60", "NumSamples=125829121"}, 0},  // longer than the store
      {{"NumChannels=60", "NumSamples=125829120"}, 1},
      {{"numchannels=60", "NumSamples=5000"}, 0},  // keys compare exactly
      {{"NumChannels=60", "NumSamples=50x"}, 0},
  };
  for (const Case& c : cases) {
    // A header read does not reset OvnbChannels, so without this the previous case's 60 would make
    // a header without NumChannels valid.
    ovnb.OvnbChannels = 0;
    // Starts at 9, so the check sees the value that was actually assigned.
    uint8_t valid = 9;
    valid = ParseOvnbHeader(Header(c.lines)).ok;
    EXPECT_EQ(valid, c.valid) << c.lines.back();
  }
}

TEST_F(Ovnb, DefaultsAndFirstLine) {
  // Stale values from a previous file: the name should be cleared and the channel count kept.
  rec.ElectrodeNames[3] = "old";
  ovnb.OvnbChannels = 12;
  uint8_t valid = 9;
  valid = ParseOvnbHeader("** Ovantrellium\r\nNumSamples=2000\r\n**\r\n").ok;
  EXPECT_EQ(valid, 1);                     // NumChannels is not reset by a header read
  EXPECT_EQ(rec.SampleInterval, 0.00004);  // 25 kHz exactly, not 40 x 1e-6
  EXPECT_EQ(ovnb.ElNum, 64);
  EXPECT_EQ(ovnb.WellNum, 1);
  EXPECT_EQ(rec.PlateWells, 1);
  EXPECT_EQ(rec.ElectrodesInUse, 64);
  EXPECT_EQ(cfg.Layout8x8, 1);
  EXPECT_EQ(rec.ElectrodeNames[3], "");

  cfg.Layout10x6 = 1;
  ovnb.OvnbHeadSize = 5;
  // The misspelled first line refuses the header.
  valid = ParseOvnbHeader("** Ovantrellum\r\nNumSamples=2000\r\n").ok;
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(ovnb.OvnbHeadSize, 0);  // defaults set even then
  EXPECT_EQ(cfg.Layout10x6, 1);     // but not the layout
}

TEST_F(Ovnb, NamesAndLayout) {
  EXPECT_TRUE(ParseOvnbHeader(Header({"NumChannels=3", "NumSamples=2000", "NumColRow=8x8",
                                      "ChNames=12;A name longer than sixteen;33;"}))
                  .ok);
  EXPECT_EQ(rec.ElectrodeNames[0], "12");
  // Names are cut to 16 characters.
  EXPECT_EQ(rec.ElectrodeNames[1], "A name longer th");
  EXPECT_EQ(rec.ElectrodeNames[2], "33");
  EXPECT_EQ(rec.ElectrodeNames[3], "");
  EXPECT_EQ(cfg.Layout8x8, 1);

  // A number above 88 before its first blank selects the 10 x 6 layout.
  ParseOvnbHeader(Header({"NumColRow=8x8", "ChNames=12;97 ref;"}));
  EXPECT_EQ(cfg.Layout10x6, 1);
  EXPECT_EQ(cfg.Layout8x8, 0);
  ParseOvnbHeader(Header({"NumColRow=8x8", "ChNames=12;88;x97;"}));
  EXPECT_EQ(cfg.Layout10x6, 0);
  ParseOvnbHeader(Header({"NumColRow=4x4"}));
  EXPECT_EQ(ovnb.Layout4x4, 1);
  EXPECT_EQ(cfg.Layout8x8, 0);

  // The last name without its ";" is kept.
  ParseOvnbHeader(Header({"ChNames=11;12;13"}));
  EXPECT_EQ(rec.ElectrodeNames[2], "13");
  ParseOvnbHeader(Header({"ChNames=11;12;7"}));
  EXPECT_EQ(rec.ElectrodeNames[2], "7");
}

TEST_F(Ovnb, NamesOfWellPlatesAndOverflow) {
  std::string names;
  // 389 names for the 384 places of a 24-well, 16-electrode plate.
  for (int k = 0; k < 24 * 16 + 5; ++k) names += "N" + std::to_string(k) + ";";
  ParseOvnbHeader(Header({"NumWells=24", "NumEls=16", "ChNames=" + names}));
  EXPECT_EQ(rec.ElectrodeNames24[0][0], "N0");
  // Names fill wells in order, 16 to a well: N35 is well 2, electrode 3, since 2*16+3 = 35.
  EXPECT_EQ(rec.ElectrodeNames24[2][3], "N35");
  EXPECT_EQ(rec.ElectrodeNames24[23][15], "N383");
  EXPECT_EQ(rec.PlateWells, 24);
  EXPECT_EQ(rec.ElectrodesInUse, 16);
  ParseOvnbHeader(Header({"NumWells=48", "NumEls=16", "ChNames=a;b;c;"}));
  // A 48-well plate keeps its names in the 48-well table.
  EXPECT_EQ(rec.ElectrodeNames48[0][2], "c");
  // 100 names on one well: the first 64 have a place, the rest are dropped.
  names.clear();
  for (int k = 0; k < 100; ++k) names += std::to_string(k) + ";";
  ParseOvnbHeader(Header({"ChNames=" + names}));
  EXPECT_EQ(rec.ElectrodeNames[63], "63");
}

TEST_F(Ovnb, BlockOffsetsAre64Bit) {
  ovnb.WellNum = 24;
  ovnb.ElNum = 16;
  ovnb.OvnbSamples = 1'500'000;
  ovnb.OvnbHeadSize = 4096;
  // HeadSize plus (well*ElNum+electrode)*4*samples: 4096 + 35*4*1,500,000 = 210,004,096.
  EXPECT_EQ(OvnbBlockOffset(2, 3), 210'004'096);
  EXPECT_EQ(OvnbBlockOffset(23, 15), 4096 + int64_t(383) * 4 * 1'500'000);  // past 2^31
  // A well or electrode outside the plate gives -1.
  EXPECT_EQ(OvnbBlockOffset(24, 0), -1);
  EXPECT_EQ(OvnbBlockOffset(0, 16), -1);
  EXPECT_EQ(OvnbBlockOffset(-1, 0), -1);
  // 4 bytes times INT64_MAX/2 samples overflows.
  ovnb.OvnbSamples = INT64_MAX / 2;
  EXPECT_EQ(OvnbBlockOffset(23, 15), -1);  // does not fit in 63 bits
}

TEST_F(Ovnb, LoadsEachElectrodeTrace) {
  auto p = testfiles::OutDir() / "plate_2x3.ovnb";
  WriteOvnb(p, 2, 3, 1'500, 1'024);
  uint8_t valid = 0;
  valid = ReadOvnbHeader(p).ok;
  ASSERT_EQ(valid, 1);
  EXPECT_DOUBLE_EQ(rec.SampleInterval, 1e-4);
  for (int w = 0; w < 2; ++w)
    for (int e = 0; e < 3; ++e) {
      // LoadElectrodeTrace with only a path reads the block these select.
      ovnb.SelWell = w;
      ovnb.SelElectrode = e;
      ASSERT_TRUE(LoadElectrodeTrace(p).ok) << w << " " << e;
      ASSERT_EQ(rec.TraceLength, 1'500);
      float* t = TraceSlot(1, 0);
      EXPECT_EQ(t[0], SampleOf(w, e, 0));
      EXPECT_EQ(t[1'499], SampleOf(w, e, 1'499));
      // By SampleOf, the minimum is at sample 7 and the maximum at sample 999.
      EXPECT_EQ(rec.ChannelMin[0], SampleOf(w, e, 7));
      EXPECT_EQ(rec.ChannelMax[0], SampleOf(w, e, 999));
    }
  // Well 2 is outside a two-well file; the refusal also zeroes the trace length.
  EXPECT_FALSE(LoadElectrodeTrace(p, 2, 0).ok);
  EXPECT_EQ(rec.TraceLength, 0);
}

// The header is read in blocks of 64 KB: a CR LF split between two blocks
// and a names line longer than a block are read whole.
TEST_F(Ovnb, HeaderAcrossReadBlocks) {
  std::string h = "** Ovantrellium\r\nNumChannels=4\r\n";
  // The header is 32 bytes before this line, so 65,499 pad characters put the CR at byte 65,535
  // and the LF at the first byte of the second block.
  h += "Pad=" + std::string(65'536 - 1 - h.size() - 4, 'x') + "\r\n";  // CR at byte 65,535
  ASSERT_EQ(h[65'535], '\r');
  h += "NumSamples=2000\r\nNumWells=1\r\nNumEls=64\r\nChNames=";
  // 64 names of over 2000 characters each make a line about twice a block long; each is kept as
  // its first 16 letters.
  for (int k = 0; k < 64; ++k)
    h += std::string(2'000, char('a' + k % 26)) + std::to_string(k) + ";";
  h += "\r\n**\r\n";
  auto p = testfiles::OutDir() / "long_header.ovnb";
  testfiles::WriteFile(p, h + std::string(8'000, '\0'));
  uint8_t valid = 0;
  valid = ReadOvnbHeader(p).ok;
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(ovnb.OvnbSamples, 2'000);
  EXPECT_EQ(rec.ElectrodeNames[63], std::string(16, char('a' + 63 % 26)));
  // No header end within the limit: refused.
  testfiles::WriteFile(p, "** Ovantrellium\r\nNumChannels=4\r\nNumSamples=2000\r\nX=" +
                              std::string(kOvnbMaxHeaderBytes, 'y'));
  const ReadStatus tooLong = ReadOvnbHeader(p);
  EXPECT_FALSE(tooLong.ok);
  EXPECT_EQ(tooLong.reason, "no end of the header within the first 16 MB");
  // A first line of 15 MB without a line end (read in 240 blocks, each byte
  // looked at once) ends with the file and names no channels: refused.
  ovnb.OvnbChannels = 0;
  testfiles::WriteFile(p, "** Ovantrellium" + std::string(15 << 20, 'z'));
  const ReadStatus noLineEnd = ReadOvnbHeader(p);
  EXPECT_FALSE(noLineEnd.ok);
  EXPECT_EQ(noLineEnd.reason, "no positive NumChannels");
  std::filesystem::remove(p);
}

// 1,000,000 samples go through the 800,000-byte buffer in five pieces.
TEST_F(Ovnb, LongBlockReadInPieces) {
  auto p = testfiles::OutDir() / "one_1e6.ovnb";
  // Electrode 1's block starts at byte 4,096 + 4,000,000.
  WriteOvnb(p, 1, 2, 1'000'000, 4'096);
  uint8_t valid = 0;
  valid = ReadOvnbHeader(p).ok;
  ASSERT_EQ(valid, 1);
  ASSERT_TRUE(LoadElectrodeTrace(p, 0, 1).ok);
  float* t = TraceSlot(1, 0);
  // An 800,000-byte piece holds 200,000 floats, so these samples sit on each side of the piece
  // boundaries.
  for (int64_t j : {0, 199'999, 200'000, 799'999, 800'000, 999'999})
    EXPECT_EQ(t[j], SampleOf(0, 1, j)) << j;
}

TEST_F(Ovnb, MissingAndShortFiles) {
  uint8_t valid = 9;
  valid = ReadOvnbHeader(testfiles::OutDir() / "absent.ovnb").ok;
  EXPECT_EQ(valid, 0);
  auto p = testfiles::OutDir() / "short.ovnb";
  WriteOvnb(p, 1, 2, 2'000, 512);
  // Electrode 0's block is whole and electrode 1's lacks its last sample.
  std::filesystem::resize_file(p, 512 + 4 * 2'000 + 4 * 1'999);  // last block one sample short
  valid = ReadOvnbHeader(p).ok;
  ASSERT_EQ(valid, 1);
  EXPECT_TRUE(LoadElectrodeTrace(p, 0, 0).ok);
  EXPECT_FALSE(LoadElectrodeTrace(p, 0, 1).ok);
  EXPECT_EQ(rec.TraceLength, 0);
  EXPECT_FALSE(LoadElectrodeTrace(testfiles::OutDir() / "absent.ovnb", 0, 0).ok);
}

// 2 wells x 16 electrodes whose data start past 2^31 bytes, in a sparse file
// (skipped where the file system does not keep holes).
TEST_F(Ovnb, DataPastTwoGigabytes) {
  auto p = testfiles::OutDir() / "sparse_2x16.ovnb";
  // The header size is past 2^31, so every block offset needs 64 bits.
  const int64_t head = (int64_t(1) << 31) + 8192;
  const int64_t samples = 2'000;
  std::filesystem::remove(p);
  {
    std::ofstream f(p, std::ios::binary);
    std::string h = Header({"HeadSize=" + std::to_string(head), "NumChannels=32", "NumEls=16",
                            "NumWells=2", "NumSamples=" + std::to_string(samples)});
    f.write(h.data(), static_cast<std::streamsize>(h.size()));
  }
  std::error_code ec;
  std::filesystem::resize_file(p, static_cast<uintmax_t>(head), ec);
  struct stat st {};
  // st_blocks counts 512-byte units; more than 16 MB allocated for a file of over 2 GB means the
  // file system filled the hole, so the test is skipped.
  if (ec || stat(p.c_str(), &st) != 0 || int64_t(st.st_blocks) * 512 > (int64_t(1) << 24)) {
    std::filesystem::remove(p);
    GTEST_SKIP() << "no sparse files here";
  }
  {
    std::string data;
    for (int w = 0; w < 2; ++w)
      for (int e = 0; e < 16; ++e)
        for (int64_t j = 0; j < samples; ++j) testfiles::AppendF32(data, SampleOf(w, e, j));
    // Opening with in|out keeps the existing length and writes the blocks after the hole.
    std::ofstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(head));
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  uint8_t valid = 0;
  valid = ReadOvnbHeader(p).ok;
  ASSERT_EQ(valid, 1);
  EXPECT_EQ(ovnb.OvnbHeadSize, head);
  // Block 31 starts at head + 31*4*2000 bytes.
  ASSERT_TRUE(LoadElectrodeTrace(p, 1, 15).ok);
  float* t = TraceSlot(1, 0);
  EXPECT_EQ(t[0], SampleOf(1, 15, 0));
  EXPECT_EQ(t[samples - 1], SampleOf(1, 15, samples - 1));
  ASSERT_TRUE(LoadElectrodeTrace(p, 0, 0).ok);
  EXPECT_EQ(t[5], SampleOf(0, 0, 5));
  std::filesystem::remove(p);
}

}  // namespace
}  // namespace ovn
