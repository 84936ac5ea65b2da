#include "readers/formats/text_table.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/stores.h"
#include "readers/io/reader_notes.h"
#include "readers/io/shortfall.h"
#include "support/reader_fixtures.h"
#include "support/reader_test_support.h"

namespace ovn {
namespace {

namespace fx = fixtures;

class TextTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
    ResetEventStore();
  }
  uint8_t ok = 9;
};

float Vm(int r) {
  return static_cast<float>(std::stod(fx::Num(-70.0 + 0.01 * r)));
}
float Im(int r) {
  return static_cast<float>(5.0 * (r % 7));
}

TEST_F(TextTableTest, TimeVoltageCurrentColumns) {
  // "[ms]", "[mV]", "[pA]" in that order: two channels, voltage in slot 0,
  // current in slot 1, the interval is the first time step x 0.001.
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    ResetRecordingStore();
    const std::string f = fx::MakeTextTable("Time [ms]\tVm [mV]\tIm [pA]", 40, "\t", 3, 0.05, eol);
    ok = ParseTextTable(f, 1).ok;
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(rec.ChannelCount, 2);
    EXPECT_EQ(rec.VmChannel[0], 0);
    EXPECT_EQ(rec.ImChannel[0], 1);
    EXPECT_DOUBLE_EQ(rec.SampleInterval, 0.05 * 0.001);
    EXPECT_EQ(rec.ChannelSamples[2], 40);
    for (int r : {0, 13, 39}) {
      EXPECT_EQ(TraceSlot(2, 0)[r], Vm(r));
      EXPECT_EQ(TraceSlot(2, 1)[r], Im(r));
    }
  }
}

TEST_F(TextTableTest, CurrentBeforeVoltageIsRankedByTagOrder) {
  std::string f = "t (s), I (pA), V (mV)\n";
  for (int r = 0; r < 20; ++r)
    f += fx::Num(r * 0.001) + ", " + std::to_string(r) + ", " + std::to_string(-r) + "\n";
  const ReadStatus status = ParseTextTable(f, 2);
  EXPECT_EQ(status.reason, "");
  ok = status.ok;
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.VmChannel[0], 1);
  EXPECT_EQ(TraceSlot(2, 0)[7], 7.0f);
  EXPECT_EQ(TraceSlot(2, 1)[7], -7.0f);
  EXPECT_EQ(rec.ChannelSamples[2], 20);
}

TEST_F(TextTableTest, ChannelMinMaxFollowTheStoredColumns) {
  // An earlier recording's extremes must not survive a table load.
  auto stale = [] {
    for (int k = 0; k < 4; ++k) {
      rec.ChannelMin[k] = -5000.0f;
      rec.ChannelMax[k] = 5000.0f;
    }
  };
  std::string two = "t (s), I (pA), V (mV)\n";
  for (int r = 0; r < 20; ++r)
    two += fx::Num(r * 0.001) + ", " + std::to_string(r + 3) + ", " + std::to_string(-r) + "\n";
  stale();
  ok = ParseTextTable(two, 2).ok;
  ASSERT_EQ(rec.ChannelCount, 2);
  EXPECT_EQ(rec.ChannelMin[0], 3.0f);  // current, slot 0
  EXPECT_EQ(rec.ChannelMax[0], 22.0f);
  EXPECT_EQ(rec.ChannelMin[1], -19.0f);  // voltage, slot 1
  EXPECT_EQ(rec.ChannelMax[1], 0.0f);
  for (int k = 2; k < 4; ++k) {
    EXPECT_EQ(rec.ChannelMin[k], 1e9f);
    EXPECT_EQ(rec.ChannelMax[k], -1e9f);
  }

  stale();
  ok = ParseTextTable(fx::MakeTextTable("time [s]  current [pA]", 30, " ", 2), 1).ok;
  ASSERT_EQ(rec.ChannelCount, 1);
  EXPECT_EQ(rec.ChannelMin[0], Vm(0));
  EXPECT_EQ(rec.ChannelMax[0], Vm(29));
  EXPECT_EQ(rec.ChannelMin[1], 1e9f);
  EXPECT_EQ(rec.ChannelMax[1], -1e9f);

  stale();
  ok = ParseTextTable(fx::MakeTextTable("spike times", 30, " ", 1), 3).ok;
  ASSERT_EQ(rec.ChannelCount, 0);
  EXPECT_EQ(rec.ChannelMin[0], 1e9f);
  EXPECT_EQ(rec.ChannelMax[0], -1e9f);
}

TEST_F(TextTableTest, OneCurrentChannel) {
  // Only "[pA]" after "[s]": one channel; in mode 1 both roles point at 0.
  const std::string f = fx::MakeTextTable("time [s]  current [pA]", 30, " ", 2);
  ok = ParseTextTable(f, 1).ok;
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(rec.ChannelCount, 1);
  EXPECT_EQ(rec.VmChannel[0], 0);
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(TraceSlot(1, 0)[29], Vm(29));
  // Both layouts' counts hold the rows, so no earlier length is taken.
  EXPECT_EQ(rec.ChannelSamples[1], 30);
  EXPECT_EQ(rec.ChannelSamples[2], 30);
}

TEST_F(TextTableTest, SemicolonAndBlankRowsSplitAtTheSemicolon) {
  const std::string f = fx::MakeTextTable("Time (s); Vm (mV); Im (pA)", 15, "; ", 3);
  const ReadStatus status = ParseTextTable(f, 1);
  EXPECT_EQ(status.reason, "");
  ok = status.ok;
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(TraceSlot(2, 0)[14], Vm(14));
  EXPECT_EQ(TraceSlot(2, 1)[14], Im(14));
}

TEST_F(TextTableTest, SpikeTimesWithoutUnitTags) {
  // No tag: ChannelCount 0, the times are the spike times.
  std::string f = "spike list\r\nexported\r\n";
  for (int r = 0; r < 25; ++r) f += fx::Num(0.5 + r * 0.25) + "\r\n";
  rec.RecordingDuration = 99;  // an earlier recording's duration
  ok = ParseTextTable(f, 3).ok;
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(rec.ChannelCount, 0);
  testing::ExpectSpikeTrain(25, 0.5f, 6.5f);
}

TEST_F(TextTableTest, SpikeTimesAreBoundedByTheEventStore) {
  std::string f = "t [s]\tV [mV]\n";
  f.reserve(120000 * 12);
  for (int r = 0; r < 100000; ++r) f += std::to_string(r) + "e-3\t1\n";
  ok = ParseTextTable(f, 3).ok;
  EXPECT_EQ(ev.SpikeCount, kEventCapacity);
  EXPECT_EQ(ok, 1);
}

TEST_F(TextTableTest, RowCountsAndTimes) {
  struct Case {
    const char* what;
    std::string text;
    int ok, rows;
    double dt;
  };
  auto rows = [](int n, double t0) {
    std::string s;
    for (int r = 0; r < n; ++r) s += fx::Num(t0 + r * 0.5) + "\t1\n";
    return s;
  };
  const Case cases[] = {
      {"11 rows accepted", "t [s]\tI [pA]\n" + rows(11, 0), 1, 11, 0.5},
      {"10 rows refused", "t [s]\tI [pA]\n" + rows(10, 0), 0, 10, 0.5},
      // Times below -1 give no interval: a sampling interval of 0 is refused.
      {"times below -1 give no interval", "t [s]\tI [pA]\n" + rows(12, -20), 0, 12, 0},
      {"blank lines among rows are skipped",
       "t [s]\tI [pA]\n" + rows(6, 0) + "\n   \n" + rows(6, 3), 1, 12, 0.5},
      {"a time that is not a number in a row that sets the interval is refused",
       "t [s]\tI [pA]\n0\t1\nx\t2\n" + rows(10, 1), 0, 12, 1.0},
      {"file ending inside the header", "t [s]\tI [pA]\nmore header", 0, 0, 0},
      {"empty file", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecordingStore();
    rec.SampleInterval = 7;
    ok = ParseTextTable(c.text, 2).ok;
    EXPECT_EQ(ok, c.ok);
    if (c.rows > 0) {
      EXPECT_EQ(rec.ChannelSamples[1], c.rows);
      EXPECT_DOUBLE_EQ(rec.SampleInterval, c.dt);
    } else {
      EXPECT_EQ(rec.ChannelCount, 0);
    }
  }
}

TEST_F(TextTableTest, NumbersParseOnlyWhole) {
  // "1,5" is not a number with a tab separator: the table is refused with
  // its row named, not read with a 0 in its place.
  std::string f = "t [s]\tI [pA]\n";
  for (int r = 0; r < 12; ++r) f += fx::Num(r * 0.1) + (r == 3 ? "\t1,5\n" : "\t2.5\n");
  const ReadStatus s = ParseTextTable(f, 2);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.reason, "data row 4, column 2 (the current) holds \"1,5\", not a number");
}

// Values that are not samples (NaN, infinities, beyond what an amplifier
// gives) refuse the table with the first one's row.
TEST_F(TextTableTest, ValuesThatAreNotSamplesAreRefusedWithTheirRow) {
  struct Case {
    const char* value;
    int mode;
    const char* header;
    std::string reason;
  };
  const Case cases[] = {
      {"nan", 2, "t [s]\tI [pA]", "data row 7, column 2 (the current) holds \"nan\", not a number"},
      {"-inf", 2, "t [s]\tI [pA]",
       "data row 7, column 2 (the current) holds \"-inf\", not a number"},
      {"2e13", 2, "t [s]\tI [pA]",
       "data row 7, column 2 (the current) holds 2e+13, beyond the 1e+13 that any amplifier gives"},
      {"-2e6", 1, "t [s]\tV [mV]",
       "data row 7, column 2 (the voltage) holds -2e+06, beyond the 1e+06 that any amplifier "
       "gives"},
      {"1e400", 2, "t [s]\tI [pA]",
       "data row 7, column 2 (the current) holds \"1e400\", not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string f = std::string(c.header) + "\r\n";
    for (int r = 0; r < 20; ++r) f += fx::Num(r * 0.1) + "\t" + (r == 6 ? c.value : "2.5") + "\r\n";
    const ReadStatus s = ParseTextTable(f, c.mode);
    // Loaded, row 7 would hold a sample that is not one, or 0 among 2.5.
    EXPECT_FALSE(s.ok) << "loaded with row 7 holding " << TraceSlot(1, 0)[6];
    EXPECT_EQ(s.reason, c.reason);
  }
}

// A time that is not a finite number repeats the time above it (-1 above
// the first row) without a word: every sample keeps its place and the
// interval stays exact. It refuses the table with its row where the repeat
// would make wrong data: right after the first time (the next row would
// give twice the interval), and in a spike list (a repeated time is a spike
// that is not there).
TEST_F(TextTableTest, ATimeThatIsNotANumberRepeatsTheTimeAboveItWhereThatKeepsTheDataExact) {
  struct Case {
    int mode;
    int row;  // 1-based data row of the bad time
    bool refused;
  };
  const Case cases[] = {
      {1, 1, false}, {1, 2, true},  {1, 3, false}, {1, 7, false}, {1, 20, false}, {2, 1, false},
      {2, 2, true},  {2, 3, false}, {2, 7, false}, {3, 1, true},  {3, 2, true},   {3, 20, true},
  };
  for (const char* bad : {"nan", "inf", "-inf", "abc", "1e400", "1.2.3"})
    for (const Case& c : cases) {
      // A first row that does not begin and end like a number is a header
      // line.
      const std::string first = std::string(bad) + (c.mode == 3 ? "" : "\t1.25");
      const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
      if (c.row == 1 && !((first[0] == '-' || digit(first[0])) && digit(first.back()))) continue;
      SCOPED_TRACE(std::string(bad) + " in row " + std::to_string(c.row) + ", mode " +
                   std::to_string(c.mode));
      ResetRecordingStore();
      ResetEventStore();
      ClearReaderNotes();
      std::string f = c.mode == 3 ? "t [s]\r\n" : "t [s]\tI [pA]\r\n";
      for (int r = 1; r <= 20; ++r)
        f += (r == c.row ? std::string(bad) : fx::Num((r - 1) * 0.1)) +
             (c.mode == 3 ? "" : "\t" + fx::Num(r * 1.25)) + "\r\n";
      const ReadStatus s = ParseTextTable(f, c.mode);
      if (c.refused) {
        // Loaded, the table would hold a sample interval of twice the
        // table's (0.2 s), or a spike list a spike that is not there.
        EXPECT_FALSE(s.ok) << "loaded with a sample interval of " << rec.SampleInterval << " s, "
                           << ev.SpikeCount << " spike times";
        EXPECT_EQ(s.reason, "data row " + std::to_string(c.row) + ", column 1 (the time) holds \"" +
                                std::string(bad) + "\", not a number");
        continue;
      }
      ASSERT_TRUE(s.ok) << s.reason;
      EXPECT_DOUBLE_EQ(rec.SampleInterval, 0.1);
      const int channels = rec.ChannelCount;
      ASSERT_EQ(rec.ChannelSamples[channels], 20);
      const float* im = TraceSlot(channels, rec.ImChannel[0]);
      for (int r = 1; r <= 20; ++r) EXPECT_EQ(im[r - 1], static_cast<float>(r * 1.25)) << r;
      EXPECT_TRUE(reader_notes.empty());
    }
}

// A long trace whose first time does not parse keeps every row.
TEST_F(TextTableTest, ALongTraceWithAFirstTimeThatIsNotANumberIsRead) {
  std::string f = "Time [ms]\tIm [pA]\n1.2.3\t-5\n";
  f.reserve(40000 * 16);
  for (int r = 1; r < 40000; ++r) f += std::to_string(r) + ".05\t" + std::to_string(r % 9) + "\n";
  ClearReaderNotes();
  ASSERT_TRUE(ParseTextTable(f, 2).ok);
  EXPECT_EQ(rec.ChannelSamples[1], 40000);
  EXPECT_DOUBLE_EQ(rec.SampleInterval, 0.001);
  EXPECT_EQ(TraceSlot(1, 0)[0], -5.0f);
  EXPECT_EQ(TraceSlot(1, 0)[39999], static_cast<float>(39999 % 9));
  EXPECT_TRUE(reader_notes.empty());
}

// A UTF-8 byte-order mark before the first line is skipped: a spike list
// without a header keeps its first spike, and a header is read as without it.
TEST_F(TextTableTest, AByteOrderMarkIsNotPartOfTheFirstLine) {
  const std::string bom = "\xEF\xBB\xBF";
  std::string times;
  for (int r = 0; r < 12; ++r) times += fx::Num(0.5 + r * 0.25) + "\r\n";
  ASSERT_TRUE(ParseTextTable(bom + times, 3).ok);
  testing::ExpectSpikeTrain(12, 0.5f, 3.25f);
  ResetRecordingStore();
  ASSERT_TRUE(ParseTextTable(bom + "t [ms]\n" + times, 2).ok);
  EXPECT_EQ(rec.ChannelCount, 0);
  EXPECT_DOUBLE_EQ(rec.SampleInterval, 0.25e-3);
}

// A last row without its line end is read when it holds both fields and its
// number does not stop short ("-22" of "-22.0918" cannot be told from a
// whole number); otherwise it is left out. Either is noted.
TEST_F(TextTableTest, EveryCutInsideTheLastRowKeepsTheRowsBeforeItAndSaysSo) {
  std::string f = "t [s]\tI [pA]\r\n";
  for (int r = 0; r < 19; ++r) f += fx::Num(r * 0.1) + "\t" + fx::Num(r - 2.25) + "\r\n";
  const size_t lastRow = f.size();
  f += "1.9\t-22.0918\r\n";
  for (size_t cut = lastRow + 1; cut < f.size(); ++cut) {
    SCOPED_TRACE(cut);
    ResetRecordingStore();
    const ReadStatus s = ParseTextTable(std::string_view(f).substr(0, cut), 2);
    ASSERT_TRUE(s.ok) << s.reason;
    const bool whole = cut >= f.size() - 1;  // the CR ends the row
    const std::string tail = f.substr(lastRow, cut - lastRow);
    const size_t tab = tail.find('\t');
    const char end = tail.back();
    const bool kept =
        !whole && tab != std::string::npos && tab + 1 < tail.size() && end >= '0' && end <= '9';
    ASSERT_EQ(rec.ChannelSamples[1], whole || kept ? 20 : 19);
    for (int r = 0; r < 19; ++r) EXPECT_EQ(TraceSlot(1, 0)[r], static_cast<float>(r - 2.25));
    if (whole) {
      EXPECT_EQ(ShortfallText(reader_shortfall), "");
    } else if (kept) {
      EXPECT_EQ(TraceSlot(1, 0)[19], std::stof(tail.substr(tab + 1)));
      EXPECT_EQ(ShortfallText(reader_shortfall), "");
    } else {
      const std::string t = ShortfallText(reader_shortfall);
      EXPECT_EQ(t.rfind(" The file ends inside its last row", 0), 0u) << t;
      EXPECT_NE(t.find("19 rows are kept."), std::string::npos) << t;
    }
  }
}

}  // namespace
}  // namespace ovn
