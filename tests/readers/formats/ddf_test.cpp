#include "readers/formats/ddf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/stores.h"
#include "readers/io/shortfall.h"
#include "support/reader_fixtures.h"

namespace ovn {
namespace {

namespace fx = fixtures;

class DDFTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
    ddf = DDFReaderState{};
  }
  // Header and data, as the open dispatcher calls them.
  void Read(const std::string& f) {
    ParseDDFHeader(f, h);
    rec.SampleInterval = h.adcdt;
    ParseDDFData(f, h);
  }
  DDFHeader h;
};

TEST_F(DDFTest, OneTwoAndThreeChannelLayouts) {
  struct Case {
    int channels;
    std::vector<std::string> units;
    int vm, im;
  };
  const Case cases[] = {
      {1, {"pA"}, kNoChannel, 0},
      {2, {"pA", "mV"}, 1, 0},
      {3, {"mV", "pA", "ST"}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    ResetRecordingStore();
    fx::DDFSpec s;
    s.channels = c.channels;
    s.units = c.units;
    s.samplesPerBlock = 16;
    s.blocks = 4 * c.channels;
    Read(fx::MakeDDF(s));
    ASSERT_EQ(ddf.DDFReadError, 0);
    EXPECT_EQ(rec.ChannelCount, c.channels);
    EXPECT_EQ(h.adcnumchannels, c.channels);
    EXPECT_EQ(rec.VmChannel[0], c.vm);
    EXPECT_EQ(rec.ImChannel[0], c.im);
    EXPECT_EQ(h.blocksize, 64);
    EXPECT_DOUBLE_EQ(rec.SampleInterval, 1.0 / 20000);
    ASSERT_EQ(rec.ChannelSamples[c.channels], 64);
    for (int k = 0; k < c.channels; ++k) {
      EXPECT_EQ(ddf.ChannelGain[k], 1.0);
      for (int i : {0, 15, 16, 63})
        EXPECT_EQ(TraceSlot(c.channels, k)[i], fx::DDFValue(k, i)) << k << " " << i;
      EXPECT_EQ(rec.ChannelMin[k], fx::DDFValue(k, 0));
      EXPECT_EQ(rec.ChannelMax[k], fx::DDFValue(k, 63));
    }
  }
}

TEST_F(DDFTest, VoltageClampFileWithMarkerChannel) {
  // Three channels: current, voltage and the "ST" marker channel, which joins
  // StimChannel and keeps the gain 1. The marker channel is slot 2 of the
  // three-channel layout.
  fx::DDFSpec s;
  s.worksheet = "1ch_Opt_Stim_VCl protocol";
  s.channels = 3;
  s.units = {"nA", "V", "ST"};
  s.blocks = 9;
  Read(fx::MakeDDF(s));
  ASSERT_EQ(ddf.DDFReadError, 0);
  EXPECT_EQ(h.adcunits[0], "pA");
  EXPECT_EQ(h.adcunits[1], "mV");
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.VmChannel[0], 1);
  EXPECT_EQ(rec.StimChannel[0], 2);
  EXPECT_EQ(ddf.ChannelGain[2], 1.0);
  EXPECT_EQ(ddf.ChannelGain[0], 1.0);  // the worksheet made the unit pA
  EXPECT_EQ(rec.ChannelSamples[3], 24);
  EXPECT_EQ(TraceSlot(3, 2), rec.TraceStore + 83'886'080);
  EXPECT_EQ(TraceSlot(3, 2)[17], fx::DDFValue(2, 17));
}

TEST_F(DDFTest, WorksheetRulesTable) {
  struct Case {
    const char* worksheet;
    int channels;
    std::vector<std::string> units;
    int error, vm0, vm1, im0, hasSamples;
    double gain0, gain1;
  };
  const Case cases[] = {
      // "Current steps" with V and V: channel 0 voltage in mV, channel 1 current in nA.
      {"Current steps 2", 2, {"V", "V"}, 0, 0, kNoChannel, 1, 0, 1, 1000},
      {"Current steps", 2, {"V", "pA"}, 1, kNoChannel, kNoChannel, 1, 0, 1, 1},
      {"1ch_VCl_Spont", 2, {"", "mV"}, 0, 1, kNoChannel, 0, 0, 1000, 1},
      {"1ch_VCl_Spont", 1, {"pA"}, 0, 1, kNoChannel, 0, 0, 1, 1},
      {"1ch_CCl_Spont", 1, {"mV"}, 0, 0, kNoChannel, 1, 1, 1, 1},
      {"DynExcit", 4, {"x", "y", "V", "V"}, 0, 2, kNoChannel, 3, 1, 1, 1},
      {"Return map DCl", 3, {"x", "y", "z"}, 1, kNoChannel, kNoChannel, kNoChannel, 0, 1, 1},
      {"Incell2", 2, {"x", "y"}, 0, 0, 1, kNoChannel, 1, 1, 1},
      {"SPT_4ch", 3, {"x", "y", "z"}, 0, 0, 1, kNoChannel, 1, 1, 1},
      {"inininex", 4, {"a", "b", "c", "d"}, 0, 0, 1, kNoChannel, 1, 1, 1},
      {"Incell", 2, {"x", "y"}, 1, kNoChannel, kNoChannel, kNoChannel, 0, 1, 1},
      {"other", 2, {"mV", "mV"}, 1, 0, 1, kNoChannel, 0, 1, 1},
      {"other", 1, {"uV"}, 0, 0, kNoChannel, kNoChannel, 0, 0.001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.worksheet) + " " + std::to_string(c.channels));
    ResetRecordingStore();
    fx::DDFSpec s;
    s.worksheet = c.worksheet;
    s.channels = c.channels;
    s.units = c.units;
    s.blocks = 2 * c.channels;
    Read(fx::MakeDDF(s));
    EXPECT_EQ(ddf.DDFReadError, c.error);
    EXPECT_EQ(rec.VmChannel[0], c.vm0);
    EXPECT_EQ(rec.VmChannel[1], c.vm1);
    EXPECT_EQ(rec.ImChannel[0], c.im0);
    EXPECT_EQ(rec.TraceHasSamples, c.hasSamples);
    if (c.error == 0) {
      EXPECT_EQ(ddf.ChannelGain[0], c.gain0);
      if (c.channels > 1) {
        EXPECT_EQ(ddf.ChannelGain[1], c.gain1);
      }
      EXPECT_FLOAT_EQ(TraceSlot(c.channels, 0)[3],
                      static_cast<float>(fx::DDFValue(0, 3) * c.gain0));
    }
  }
}

TEST_F(DDFTest, OneChannelInNanoampsIsScaledToPicoamps) {
  fx::DDFSpec s;
  s.channels = 1;
  s.units = {"nA"};
  s.blocks = 3;
  Read(fx::MakeDDF(s));
  ASSERT_EQ(ddf.DDFReadError, 0);
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.ChannelSamples[1], 24);
  EXPECT_FLOAT_EQ(TraceSlot(1, 0)[20], fx::DDFValue(0, 20) * 1000);
}

TEST_F(DDFTest, OnlyCompleteRoundsCount) {
  // Seven blocks of a two-channel file: 3 complete rounds, block 7 is still
  // stored in channel 0.
  fx::DDFSpec s;
  s.blocks = 7;
  Read(fx::MakeDDF(s));
  ASSERT_EQ(ddf.DDFReadError, 0);
  EXPECT_EQ(rec.ChannelSamples[2], 3 * 8);
  EXPECT_EQ(TraceSlot(2, 0)[3 * 8 + 5], fx::DDFValue(0, 29));
}

TEST_F(DDFTest, PartialLastBlockStoresWhatTheFileHolds) {
  fx::DDFSpec s;
  s.blocks = 6;
  std::string f = fx::MakeDDF(s);
  f.resize(f.size() - 4 * 5);        // the last block (channel 1) loses 5 of its 8 samples
  TraceSlot(2, 1)[2 * 8 + 3] = 999;  // would be stale if counted
  Read(f);
  ASSERT_EQ(ddf.DDFReadError, 0);
  EXPECT_EQ(rec.ChannelSamples[2], 2 * 8 + 3);
  EXPECT_EQ(TraceSlot(2, 1)[2 * 8 + 2], fx::DDFValue(1, 18));
  EXPECT_EQ(TraceSlot(2, 1)[2 * 8 + 3], 999.0f);
}

TEST_F(DDFTest, MarkerScanConsumesThePartnerByte) {
  // 0x41 0x41 0x12: the second 0x41 is the partner of the first, so the scan
  // goes on and takes the real marker further on.
  fx::DDFSpec s;
  s.blocks = 2;
  std::string f = fx::MakeDDF(s);
  const size_t r = f.find(std::string("\x41\x12", 2));
  ASSERT_NE(r, std::string::npos);
  const std::string decoy("\x41\x41\x12", 3);
  f.insert(r - 5, decoy);  // inside the header text, before the real marker
  ParseDDFHeader(f, h);
  ASSERT_EQ(ddf.DDFReadError, 0);
  EXPECT_EQ(h.headoffset, static_cast<int32_t>(r + decoy.size() + 35));
  // Without the leading 0x41 the decoy is a marker.
  f.erase(r - 5, 1);
  ParseDDFHeader(f, h);
  EXPECT_EQ(h.headoffset, static_cast<int32_t>(r - 5 + 35));
}

TEST_F(DDFTest, SampleRateLine) {
  struct Case {
    const char* rate;
    double dt;
  };
  const Case cases[] = {{"20000", 0.00005}, {"0", 0},        {"-5", 0},
                        {"2e4", 0.00005},   {"20000 Hz", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    fx::DDFSpec s;
    s.rate = c.rate;
    ParseDDFHeader(fx::MakeDDF(s), h);
    EXPECT_DOUBLE_EQ(h.adcdt, c.dt);
    EXPECT_DOUBLE_EQ(rec.SampleInterval, c.dt);
  }
}

TEST_F(DDFTest, RefusedHeaders) {
  struct Case {
    const char* what;
    std::string text;
  };
  fx::DDFSpec noCount;
  noCount.writeChannelCount = false;
  fx::DDFSpec zero;
  zero.channels = 0;
  fx::DDFSpec noMarker;
  noMarker.writeMarker = false;
  fx::DDFSpec zeroS;
  zeroS.samplesPerBlock = 0;
  fx::DDFSpec noRoles;
  noRoles.units = {"mV", "mV"};
  std::string notDTDF = fx::MakeDDF(fx::DDFSpec{});
  notDTDF[0] = 'X';
  std::string markerAtEnd = fx::MakeDDF(noMarker) + "\x41\x12";
  const Case cases[] = {
      {"first line not DTDF", notDTDF},
      {"no DATA CHANNELS line", fx::MakeDDF(noCount)},
      {"zero channels", fx::MakeDDF(zero)},
      {"no marker", fx::MakeDDF(noMarker)},
      {"marker without a block header", markerAtEnd},
      {"block size 0", fx::MakeDDF(zeroS)},
      {"two voltages, no current", fx::MakeDDF(noRoles)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecordingStore();
    ParseDDFHeader(c.text, h);
    EXPECT_EQ(ddf.DDFReadError, 1);
  }
}

// A file of more than four channels gives its first four: its blocks take
// turns in rounds of all its channels, and the blocks of the fifth channel
// on are passed over. The count is read whole: 256 and 257 channels are not
// 0 and 1.
TEST_F(DDFTest, FilesOfMoreThanFourChannelsGiveTheirFirstFour) {
  for (int channels : {5, 6, 16, 256, 257}) {
    SCOPED_TRACE(channels);
    ResetRecordingStore();
    fx::DDFSpec s;
    s.channels = channels;
    s.units = {"pA", "mV"};
    for (int k = 2; k < channels; ++k) s.units.push_back("mV");
    s.blocks = 3 * channels;
    const std::string f = fx::MakeDDF(s);
    EXPECT_EQ(ParseDDFHeader(f, h).reason, "");
    rec.SampleInterval = h.adcdt;
    ParseDDFData(f, h);
    EXPECT_EQ(ddf.DDFReadError, 0);
    EXPECT_EQ(h.adcnumchannels, 4);
    EXPECT_EQ(rec.ChannelCount, 4);
    if (ddf.DDFReadError != 0 || rec.ChannelCount != 4) continue;
    ASSERT_EQ(rec.ChannelSamples[4], 3 * 8);
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 3 * 8; ++i) ASSERT_EQ(TraceSlot(4, c)[i], fx::DDFValue(c, i)) << c;
      EXPECT_EQ(rec.ChannelMin[c], fx::DDFValue(c, 0));
      EXPECT_EQ(rec.ChannelMax[c], fx::DDFValue(c, 3 * 8 - 1));
    }
    EXPECT_EQ(ShortfallText(reader_shortfall), "");
  }
  // A count far beyond the blocks the file holds: the first four blocks are
  // read, and the round they begin is cut.
  ResetRecordingStore();
  fx::DDFSpec huge;
  huge.channels = 2'000'000'000;
  huge.units = {"pA", "mV", "mV", "mV"};
  huge.blocks = 5;
  Read(fx::MakeDDF(huge));
  ASSERT_EQ(ddf.DDFReadError, 0);
  ASSERT_EQ(rec.ChannelSamples[4], 8);
  EXPECT_EQ(TraceSlot(4, 3)[7], fx::DDFValue(3, 7));
  EXPECT_EQ(ShortfallText(reader_shortfall),
            " The file ends inside a round of blocks: 8 samples per channel are kept; the file "
            "does not declare its length.");
}

// Wherever a file ends after its last whole round of blocks (inside the
// header of the next block, inside its samples, or after the blocks of some
// channels of the next round), the whole rounds are kept and the cut is
// noted alike.
TEST_F(DDFTest, EveryCutAfterTheLastWholeRoundIsNoted) {
  auto kept = [](int samples) {
    return " The file ends inside a round of blocks: " + std::to_string(samples) +
           " samples per channel are kept; the file does not declare its length.";
  };
  struct Case {
    int channels;
    int blocks;     // written, of 8 samples each
    int bytesKept;  // of the last block written (52 bytes)
    int samples;    // per channel kept
    std::string note;
  };
  std::vector<Case> cases;
  // Two channels, three whole rounds and a seventh block cut at every byte
  // of its header; one sample of it.
  for (int k = 1; k <= 20; ++k) cases.push_back({2, 7, k, 24, kept(24)});
  cases.push_back({2, 7, 24, 24,
                   " The file ends inside a round of blocks: 24 samples per channel are kept and "
                   "the 1 sample of the incomplete round are left out; the file does not declare "
                   "its length."});
  cases.push_back({2, 6, 52, 24, ""});
  // Six channels, of which the first four are read: the fourth round ends
  // after the blocks of channels 0-3, or inside the header of channel 4's
  // block.
  cases.push_back({6, 22, 52, 32, kept(32)});
  cases.push_back({6, 23, 3, 32, kept(32)});
  cases.push_back({6, 18, 52, 24, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.blocks) +
                 " blocks, " + std::to_string(c.bytesKept) + " bytes of the last");
    ResetRecordingStore();
    fx::DDFSpec s;
    s.channels = c.channels;
    s.units = {"pA", "mV", "mV", "mV", "mV", "mV"};
    s.units.resize(c.channels);
    s.blocks = c.blocks;
    std::string f = fx::MakeDDF(s);
    f.resize(f.size() - (52 - c.bytesKept));
    Read(f);
    ASSERT_EQ(ddf.DDFReadError, 0);
    const int n = std::min(c.channels, 4);
    EXPECT_EQ(rec.ChannelSamples[n], c.samples);
    EXPECT_EQ(ShortfallText(reader_shortfall), c.note);
  }
}

}  // namespace
}  // namespace ovn
