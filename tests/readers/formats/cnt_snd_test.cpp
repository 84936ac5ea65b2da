#include "readers/formats/cnt_snd.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "foundation/stores.h"
#include "support/reader_fixtures.h"

namespace ovn {
namespace {

namespace fx = fixtures;

class CNTSNDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
    cntsnd = CNTSNDReaderState{};
  }
  CNTHeader h;
};

TEST_F(CNTSNDTest, FourChannelsAt10kHz) {
  ParseCNTFile(fx::MakeCNT(4, 10000, 500), h);
  ASSERT_EQ(cntsnd.CNTReadError, 0);
  EXPECT_EQ(rec.ChannelCount, 4);
  EXPECT_DOUBLE_EQ(rec.SampleInterval, 0.0001);
  EXPECT_EQ(rec.ChannelSamples[1], 500);
  const double scale = 0.5 / 204.8;
  for (int c = 0; c < 4; ++c)
    for (int i : {0, 1, 250, 499})
      EXPECT_FLOAT_EQ(TraceSlot(4, c)[i], static_cast<float>(fx::CNTRaw(c, i) * scale))
          << c << " " << i;
  // Channel 0 lies in the first quarter of the store, where the one-channel
  // view that the mEPSC task analyses begins.
  EXPECT_EQ(TraceSlot(4, 0), TraceSlot(1, 0));
  EXPECT_FLOAT_EQ(rec.ChannelMin[0], static_cast<float>((1000 - 48) * scale));
  EXPECT_FLOAT_EQ(rec.ChannelMax[0], static_cast<float>((1000 + 48) * scale));
}

TEST_F(CNTSNDTest, EightChannelsPutTheSixthChannelInSlotZero) {
  ParseCNTFile(fx::MakeCNT(8, 1000, 300), h);
  ASSERT_EQ(cntsnd.CNTReadError, 0);
  EXPECT_EQ(rec.ChannelCount, 8);
  EXPECT_EQ(rec.ChannelSamples[1], 300);
  const double scale = 0.5 / 204.8;
  for (int i : {0, 123, 299}) {
    EXPECT_FLOAT_EQ(TraceSlot(1, 0)[i], static_cast<float>(fx::CNTRaw(5, i) * scale));
    EXPECT_FLOAT_EQ(TraceSlot(8, 7)[i], static_cast<float>(fx::CNTRaw(7, i) * scale));
    EXPECT_FLOAT_EQ(TraceSlot(8, 5)[i], static_cast<float>(fx::CNTRaw(5, i) * scale));
  }
}

// A file of more than eight channels gives its first eight, frame by frame
// of all its channels, each with its own scale; slot 0 holds the sixth.
TEST_F(CNTSNDTest, FilesOfMoreThanEightChannelsGiveTheirFirstEight) {
  for (int n : {9, 32, 64}) {
    SCOPED_TRACE(n);
    ResetRecordingStore();
    std::string f = fx::MakeCNT(n, 2000, 500);
    auto sensitivity = [](int k) { return 0.25f * static_cast<float>(k + 1); };
    for (int k = 0; k < n; ++k)
      fx::PutU32(f, 900 + 75 * k + 59, std::bit_cast<uint32_t>(sensitivity(k)));
    ASSERT_TRUE(ParseCNTFile(f, h).ok);
    ASSERT_EQ(cntsnd.CNTReadError, 0);
    EXPECT_EQ(rec.ChannelCount, 8);
    EXPECT_EQ(h.SamplesPerChannel, 500);
    ASSERT_EQ(rec.ChannelSamples[1], 500);
    EXPECT_DOUBLE_EQ(rec.SampleInterval, 0.0005);
    auto value = [&](int c, int i) {
      return static_cast<float>(fx::CNTRaw(c, i) * (static_cast<double>(sensitivity(c)) / 204.8));
    };
    for (int i = 0; i < 500; ++i) {
      ASSERT_EQ(TraceSlot(1, 0)[i], value(5, i)) << i;
      for (int c = 1; c < 8; ++c) ASSERT_EQ(TraceSlot(8, c)[i], value(c, i)) << c << " " << i;
    }
    for (int c = 1; c < 4; ++c) {
      EXPECT_EQ(rec.ChannelMin[c], value(c, 0)) << c;
      EXPECT_EQ(rec.ChannelMax[c], value(c, 96)) << c;
    }
  }
}

// Headers of many channels that promise more than the file holds, or whose
// channel headers or data the file does not hold, read what is there or are
// refused; nothing is read past the file or written past a slot.
TEST_F(CNTSNDTest, HeadersOfManyChannelsReadOnlyWhatTheFileHolds) {
  // 255 channels, 2 million frames promised, 7 frames and a part of one there.
  std::string f = fx::MakeCNT(255, 1000, 7, 0.5f, 1.0f, 2'000'000);
  f += std::string(4 * 100, '\0');
  ASSERT_TRUE(ParseCNTFile(f, h).ok);
  EXPECT_EQ(rec.ChannelCount, 8);
  EXPECT_EQ(rec.ChannelSamples[1], 7);
  EXPECT_FLOAT_EQ(TraceSlot(8, 7)[6], static_cast<float>(fx::CNTRaw(7, 6) * 0.5 / 204.8));
  // The end of the data before the first frame; the file shorter than its
  // channel headers.
  const std::string before = fx::MakeCNT(64, 1000, 10, 0.5f, 1.0f, -1);
  std::string noData = before;
  fx::PutU32(noData, 886, 900);
  EXPECT_FALSE(ParseCNTFile(noData, h).ok);
  EXPECT_EQ(rec.ChannelSamples[1], 0);
  EXPECT_FALSE(ParseCNTFile(before.substr(0, 900 + 75 * 40), h).ok);
  EXPECT_EQ(rec.ChannelSamples[1], 0);
}

TEST_F(CNTSNDTest, ScaleIsSensitivityTimesCalibrationOver204_8) {
  // Sensitivity 0.5 and calibration 1: an integer of 4096 is stored as 10.
  std::string f = fx::MakeCNT(1, 1000, 3);
  fx::PutU32(f, 900 + 75, 4096);
  ParseCNTFile(f, h);
  EXPECT_DOUBLE_EQ(h.Scale[0], 0.5 / 204.8);
  EXPECT_EQ(TraceSlot(1, 0)[0], 10.0f);
}

TEST_F(CNTSNDTest, RefusedCNTFiles) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string zeroRate = fx::MakeCNT(2, 0, 10);
  const Case cases[] = {
      {"0 channels", fx::MakeCNT(0, 1000, 10)},
      {"5 channels", fx::MakeCNT(5, 1000, 10)},
      {"6 channels", fx::MakeCNT(6, 1000, 10)},
      {"7 channels", fx::MakeCNT(7, 1000, 10)},
      {"rate 0", zeroRate},
      {"shorter than the setup header", std::string(899, '\0')},
      {"shorter than the channel headers", fx::MakeCNT(4, 1000, 0).substr(0, 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecordingStore();
    rec.ChannelSamples[1] = 777;  // a previous recording's length
    ParseCNTFile(c.text, h);
    EXPECT_EQ(cntsnd.CNTReadError, 1);
    EXPECT_EQ(rec.ChannelSamples[1], 0);
  }
}

TEST_F(CNTSNDTest, HeaderPromisingMoreThanTheFileHoldsStoresWhatWasRead) {
  // The header's end position promises 1,000 frames; the file holds 300 and
  // a half frame.
  std::string f = fx::MakeCNT(2, 1000, 300, 0.5f, 1.0f, 1000);
  f += std::string(4, '\0');
  ParseCNTFile(f, h);
  ASSERT_EQ(cntsnd.CNTReadError, 0);
  EXPECT_EQ(h.SamplesPerChannel, 1000);
  EXPECT_EQ(rec.ChannelSamples[1], 300);
}

TEST_F(CNTSNDTest, SndKeepsCompleteBlocksFollowedByData) {
  struct Case {
    int64_t records;
    int32_t pairs;
  };
  // 25,000 records: the first two blocks (10,000 pairs); the last 5,000
  // records are dropped. Exactly 10,000: the only block ends at the end of
  // the file, nothing is stored.
  const Case cases[] = {{25000, 10000}, {10000, 0},     {10001, 5000},
                        {30000, 10000}, {30001, 15000}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    ResetRecordingStore();
    ParseSNDFile(fx::MakeSND(c.records));
    EXPECT_EQ(rec.ChannelSamples[2], c.pairs);
    EXPECT_EQ(rec.DataLoaded, c.pairs > 0 ? 1 : 0);
    EXPECT_EQ(rec.ChannelCount, 2);
    EXPECT_EQ(rec.VmChannel[0], 0);
    EXPECT_EQ(rec.ImChannel[0], 1);
    if (c.pairs > 0) {
      for (int m : {0, 4999, c.pairs - 1}) {
        EXPECT_EQ(TraceSlot(2, 0)[m], static_cast<float>(fx::SNDVm(m)));
        EXPECT_EQ(TraceSlot(2, 1)[m], static_cast<float>(fx::SNDIm(m)));
      }
      EXPECT_EQ(rec.ChannelMin[0], static_cast<float>(fx::SNDVm(0)));
      EXPECT_EQ(rec.ChannelMax[0], static_cast<float>(fx::SNDVm(999)));
      // The current's extremes are computed too (they were left at 1e9 and -1e9).
      float lo = static_cast<float>(fx::SNDIm(0)), hi = lo;
      for (int m = 1; m < c.pairs; ++m) {
        lo = std::min(lo, static_cast<float>(fx::SNDIm(m)));
        hi = std::max(hi, static_cast<float>(fx::SNDIm(m)));
      }
      EXPECT_EQ(rec.ChannelMin[1], lo);
      EXPECT_EQ(rec.ChannelMax[1], hi);
    }
  }
}

// "Dt:" gives the interval in ms; one that does not read, or no "Dt:" line,
// gives 0.05 ms; one that reads but is no sampling interval (0 or less)
// refuses the file with that reason.
TEST_F(CNTSNDTest, SndSampleInterval) {
  struct Case {
    std::string line;
    double dt;  // 0: refused
    std::string reason;
  };
  const Case cases[] = {{"Dt: 0.02", 0.00002, ""},
                        {"Dt:0.1", 0.0001, ""},
                        {"Dt: 0,02", 0.00005, ""},
                        {"Dt: abc", 0.00005, ""},
                        {"", 0.00005, ""},
                        {"Dt: 0", 0, "sampling interval 0 s is outside 1e-7..100 s"},
                        {"Dt: -0.02", 0, "sampling interval -2e-05 s is outside 1e-7..100 s"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    rec.SampleInterval = 0.123;  // a previous recording's interval
    const ReadStatus status = ParseSNDFile(fx::MakeSND(25000, c.line));
    EXPECT_EQ(status.ok, c.dt > 0);
    EXPECT_EQ(status.reason, c.reason);
    if (c.dt > 0) {
      EXPECT_DOUBLE_EQ(rec.SampleInterval, c.dt);
    }
  }
}

TEST_F(CNTSNDTest, SndLineEndsAndWrongFirstLine) {
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    ParseSNDFile(fx::MakeSND(25000, "Dt: 0.02", "** Kvaro", eol));
    EXPECT_EQ(rec.DataLoaded, 1);
    EXPECT_DOUBLE_EQ(rec.SampleInterval, 0.00002);
  }
  rec.ChannelSamples[2] = 1234;
  ParseSNDFile(fx::MakeSND(25000, "Dt: 0.02", "** Kvar0 model"));
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(rec.ChannelSamples[2], 0);
}

}  // namespace
}  // namespace ovn
