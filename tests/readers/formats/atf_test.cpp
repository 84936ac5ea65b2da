/*
 * Tests the ATF text reader in two steps: a header read fills `h`, the `atf` reader state and the
 * channel roles in `rec`, and a data read then fills the sample store. Each test reads the header
 * first and passes the same `h` to the sweep, current or voltage read. The results are checked
 * through `TraceSlot(layout, k)` for whole traces and `SweepData(channel, sweep)` for single
 * sweeps. Real exports are compared with the values of their ABF twins. Fixture-built files cover
 * line ends, cut rows, column and row limits, scaling keys, protocol keys and the refusal of
 * values that are not numbers.
 */
#include "readers/formats/atf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/io/shortfall.h"
#include "support/reader_fixtures.h"

namespace ovn {
namespace {

namespace fx = fixtures;

// Each test starts from an empty recording store and a default `atf` state, so values such as
// `MultI` cannot leak from one test into the next.
class ATFTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
    atf = ATFReaderState{};
    // These margins are the ones `ProtocolKeysBuildTheEpisodeTable` reads back: `SweepWindow` 0.65
    // is the 0.5 s step plus 0.05 plus 0.1.
    cfg.PreMarginSetting = 0.05f;
    cfg.PostMarginSetting = 0.1f;
  }
  // One header object is reused by every case in a test, so each case depends on the header read
  // overwriting it.
  ATFHeader h;
};

std::filesystem::path DataFile(const char* name) {
  return std::filesystem::path(OVN_DATA_DIR) / name;
}

struct Stats {
  // The extreme starting values make the first sample replace both min and max.
  double min = 1e300, max = -1e300, mean = 0;
};
// Sums in double to avoid float drift over 200,000 samples. With n = 0 the mean is 0/0, which is
// NaN, and min and max keep their starting values.
Stats StatsOf(const float* x, int64_t n) {
  Stats s;
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    s.min = std::min<double>(s.min, x[i]);
    s.max = std::max<double>(s.max, x[i]);
    sum += x[i];
  }
  s.mean = sum / static_cast<double>(n);
  return s;
}

// ---- real exports with ABF twins -------------------------------------------
// Reference values: expected.json of the recordings folder (ABF twin values,
// and the ATF's own). The ATF prints 6 significant digits, so its samples lie
// within 5.5e-4 of the ABF's in the file's units.
TEST_F(ATFTest, ModelVcStepReadsLikeItsABFTwin) {
  // `ReadATF*` takes a path, while the `ParseATF*` calls below take the text itself.
  ReadATFHeader(DataFile("model_vc_step.atf"), h);
  ASSERT_EQ(atf.ATFReadError, 0);
  EXPECT_EQ(h.AcquisitionMode, 5);
  EXPECT_EQ(h.SignalCount, 1);
  EXPECT_EQ(h.SignalUnits[0], "pA");
  EXPECT_EQ(h.SignalNames[0], "IN 0");
  EXPECT_FLOAT_EQ(static_cast<float>(rec.SampleInterval), 5e-5f);
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.VmChannel[0], kNoChannel);
  EXPECT_EQ(rec.StepsFromHeader, 0);

  ReadATFSweeps(DataFile("model_vc_step.atf"), h);
  EXPECT_EQ(rec.EpisodeCount, 20);
  // The sweep reader fills the two-channel layout even for a single signal, so the count is read
  // at index 2: 20 sweeps of 10,000 rows give 200,000.
  ASSERT_EQ(rec.ChannelSamples[2], 200000);
  const float* im = TraceSlot(2, 0);
  EXPECT_EQ(rec.ImTrace, im);
  const double abfFirst[3] = {-140.1367, -140.25877, -140.25877};
  // At 6 significant digits, a value near -140.137 keeps 3 decimals, so rounding costs up to 5e-4.
  // The tolerance adds a small margin to that.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(im[i], abfFirst[i], 5.5e-4) << i;
  const Stats s = StatsOf(im, 200000);
  EXPECT_NEAR(s.min, -755.61517, 5.5e-4);
  EXPECT_NEAR(s.max, 456.54294, 5.5e-4);
  EXPECT_NEAR(s.mean, -147.069009, 5.5e-4);
  // The ATF's own values, to float rounding.
  EXPECT_FLOAT_EQ(im[0], -140.13699f);
  EXPECT_FLOAT_EQ(static_cast<float>(s.min), -755.61499f);
  EXPECT_FLOAT_EQ(static_cast<float>(s.max), 456.543f);
  EXPECT_NEAR(s.mean, -147.069008, 1e-5);
  // Sweep k sits at (k - 1) x 10,000 of the concatenated trace.
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(SweepData(0, k)[1234], im[(k - 1) * 10000 + 1234]) << k;
}

TEST_F(ATFTest, TwoSignalStepExportReadsLikeItsABFTwin) {
  ReadATFHeader(DataFile("18702001-step.atf"), h);
  ASSERT_EQ(atf.ATFReadError, 0);
  EXPECT_EQ(h.SignalCount, 2);
  EXPECT_EQ(h.SignalUnits[0], "pA");
  // "A" is counted as a current unit, which is why both signals get current roles below.
  EXPECT_EQ(h.SignalUnits[1], "A");
  // Both units name currents; no voltage channel.
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.ImChannel[1], 1);
  EXPECT_EQ(rec.VmChannel[0], kNoChannel);

  ReadATFSweeps(DataFile("18702001-step.atf"), h);
  EXPECT_EQ(rec.EpisodeCount, 3);
  ASSERT_EQ(rec.ChannelSamples[2], 60000);
  const float* ch0 = TraceSlot(2, 0);
  const double first0[3] = {-10.49805, -11.23047, -12.45117};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ch0[i], first0[i], 5.5e-4);
  Stats s = StatsOf(ch0, 60000);
  EXPECT_NEAR(s.min, -612.30463, 5.5e-4);
  EXPECT_NEAR(s.max, 570.0683, 5.5e-4);
  EXPECT_NEAR(s.mean, -16.452054, 5.5e-4);
  // Signal 1 is not the role's channel: its sweeps are kept unscaled, in A.
  std::vector<float> ch1;
  // Joins the three 20,000-sample sweeps of signal 1 so they can be compared with the 60,000-value
  // reference stats.
  for (int k = 1; k <= 3; ++k) ch1.insert(ch1.end(), SweepData(1, k), SweepData(1, k) + 20000);
  const double first1[3] = {-1.03546, -1.03546, -1.03577};
  // Values near 1 printed at 6 significant digits keep 5 decimals, hence the tolerance of 5.5e-6.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ch1[i], first1[i], 5.5e-6);
  s = StatsOf(ch1.data(), 60000);
  EXPECT_NEAR(s.min, -2.02545, 5.5e-6);
  EXPECT_NEAR(s.max, 4.7345, 5.5e-6);
  EXPECT_NEAR(s.mean, 1.271444, 5.5e-6);
}

// ---- synthetic episodic files ------------------------------------------------
TEST_F(ATFTest, EpisodicSweepsWithEveryLineEnd) {
  // `SetUp` runs once per test, so the store is reset again for each line end.
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(eol == "\r\n" ? "CR LF" : eol == "\n" ? "LF" : "CR");
    ResetRecordingStore();
    // 4 sweeps of 50 rows each, which gives 4 x 50 = 200 samples per channel in the concatenated
    // trace.
    const std::string f = fx::MakeEpisodicATF(4, 50, eol);
    ParseATFHeader(f, h);
    ASSERT_EQ(atf.ATFReadError, 0);
    EXPECT_EQ(h.AcquisitionMode, 5);
    EXPECT_EQ(h.SignalCount, 2);
    EXPECT_EQ(rec.VmChannel[0], 0);
    EXPECT_EQ(rec.ImChannel[0], 1);
    EXPECT_EQ(rec.ChannelCount, 2);
    ParseATFSweeps(f, h);
    EXPECT_EQ(rec.EpisodeCount, 4);
    EXPECT_EQ(rec.ChannelSamples[2], 200);
    for (int b = 1; b <= 4; ++b)
      for (int r : {0, 17, 49}) {
        // The expected value goes through the same `Num` text and `stod` as the file, so it
        // carries the file's rounding.
        EXPECT_FLOAT_EQ(SweepData(0, b)[r],
                        static_cast<float>(std::stod(fx::Num(fx::ATFValue(0, b, r)))));
        // Row r of sweep b sits at (b - 1) x 50 + r of the concatenated trace, for example sweep
        // 3, row 17 at 117.
        EXPECT_FLOAT_EQ(TraceSlot(2, 0)[(b - 1) * 50 + r], SweepData(0, b)[r]);
        EXPECT_FLOAT_EQ(TraceSlot(2, 1)[(b - 1) * 50 + r],
                        static_cast<float>(std::stod(fx::Num(fx::ATFValue(1, b, r)))));
      }
  }
}

// An episodic export cut inside its last row keeps the whole rows before
// it, in every sweep, and names the row it lost; a whole last row without
// its line end is read, and noted; a short row that ends with a line end is
// a row of the file, not a cut.
TEST_F(ATFTest, EpisodicFileCutInsideItsLastRowKeepsTheWholeRows) {
  const std::string whole = fx::MakeEpisodicATF(4, 50);
  // Searching from size - 3 skips the file's final "\r\n", so `rfind` finds the line end before
  // row 50. Adding 2 lands on row 50's first character.
  const size_t last = whole.rfind("\r\n", whole.size() - 3) + 2;  // start of row 50
  struct Case {
    const char* what;
    std::string text;
    int32_t rows;
    std::string shortfall;
  };
  const std::string lost =
      " The file ends inside its last row, which has no line end and stops short (";
  const std::string kept49 = "): the row is left out and 49 rows are kept.";
  // The cuts fall 12 characters into row 50, just after the next tab, and 2 characters in, inside
  // the time field. The field counts in the expected text follow from where each cut falls.
  const Case cases[] = {
      {"cut inside a value", whole.substr(0, last + 12), 49,
       lost + "it holds 2 of 9 fields" + kept49},
      {"cut after a tab", whole.substr(0, whole.find('\t', last + 12) + 1), 49,
       lost + "it holds 3 of 9 fields" + kept49},
      {"cut inside the time", whole.substr(0, last + 2), 49,
       lost + "it holds 1 of 9 fields" + kept49},
      {"whole", whole, 50, ""},
      {"whole without the last line end", whole.substr(0, whole.size() - 2), 50, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecordingStore();
    ParseATFHeader(c.text, h);
    ASSERT_EQ(atf.ATFReadError, 0);
    ASSERT_TRUE(ParseATFSweeps(c.text, h).ok);
    // The sweep count stays 4 when the last row is lost; only the rows per sweep drop from 50 to
    // 49.
    EXPECT_EQ(rec.EpisodeCount, 4);
    EXPECT_EQ(rec.ChannelSamples[2], 4 * c.rows);
    // The last sample of slot 1 is sweep 4, row `rows - 1`, which proves the kept rows sit in
    // order up to the cut.
    EXPECT_FLOAT_EQ(TraceSlot(2, 1)[4 * c.rows - 1],
                    static_cast<float>(std::stod(fx::Num(fx::ATFValue(1, 4, c.rows - 1)))));
    // Both whole cases expect an empty shortfall text.
    EXPECT_EQ(ShortfallText(reader_shortfall), c.shortfall);
  }
}

TEST_F(ATFTest, SignalsFromColumnTitlesWithoutSignalsExported) {
  // Ten columns "IN 0" in mV, then ten "IN 1" in pA: 2 signals of 10 sweeps;
  // the mode becomes episodic whatever the mode line says.
  std::string f = fx::MakeEpisodicATF(10, 30, "\r\n", false);
  const std::string from = "Episodic Stimulation";
  // Renaming the mode to "Gap Free" shows that the column titles, not the mode line, decide the
  // episodic layout.
  f.replace(f.find(from), from.size(), "Gap Free");
  ParseATFHeader(f, h);
  ASSERT_EQ(atf.ATFReadError, 0);
  EXPECT_EQ(h.AcquisitionMode, 5);
  EXPECT_EQ(h.SignalCount, 2);
  EXPECT_EQ(h.SignalNames[0], "IN 0");
  EXPECT_EQ(h.SignalUnits[1], "pA");
  ParseATFSweeps(f, h);
  EXPECT_EQ(rec.EpisodeCount, 10);
  EXPECT_EQ(rec.ChannelSamples[2], 300);
  EXPECT_FLOAT_EQ(SweepData(1, 7)[12],
                  static_cast<float>(std::stod(fx::Num(fx::ATFValue(1, 7, 12)))));
  EXPECT_FLOAT_EQ(SweepData(0, 10)[29],
                  static_cast<float>(std::stod(fx::Num(fx::ATFValue(0, 10, 29)))));
}

// Mode and signal count are checked even on refused files, because they keep what was parsed
// before the refusal. For example, "no title line" still reports mode 3.
TEST_F(ATFTest, HeaderCasesTable) {
  struct Case {
    const char* what;
    std::string text;
    int error, mode, signals;
  };
  // Two data rows at 0 and 0.001 s give the reader an interval it can take from the first two
  // times.
  const std::string rows = "0\t1\t2\r\n0.001\t1\t2\r\n";
  const Case cases[] = {
      {"names compared on four characters: one signal",
       "ATF\t1.0\r\n\"Time (s)\"\t\"Trace #1 (pA)\"\t\"Trace #2 (pA)\"\r\n" + rows, 0, 5, 1},
      {"SignalsExported without mode line gives mode 0",
       "ATF\t1.0\r\n\"SignalsExported=IN 0,IN 1\"\r\n\"Time (s)\"\t\"a (mV)\"\t\"b (pA)\"\r\n" +
           rows,
       0, 0, 2},
      {"unquoted header",
       "ATF\t1.0\r\nAcquisitionMode=Gap Free\r\nSignalsExported=IN 0,IN 1\r\nTime (s)\tIN 0 "
       "(mV)\tIN 1 (pA)\r\n" +
           rows,
       0, 3, 2},
      {"unknown mode name keeps 0",
       "ATF\t1.0\r\n\"AcquisitionMode=Gap free\"\r\n\"SignalsExported=a,b\"\r\n\"Time (s)\"\t\"a "
       "(mV)\"\t\"b (pA)\"\r\n" +
           rows,
       0, 0, 2},
      {"first line not ATF", "ABF\t1.0\r\n\"Time (s)\"\t\"a (mV)\"\r\n" + rows, 1, 0, 0},
      {"no title line", "ATF\t1.0\r\n\"AcquisitionMode=Gap Free\"\r\n", 1, 3, 0},
      {"title with only the time column", "ATF\t1.0\r\n\"Time (s)\"\r\n0\r\n1\r\n", 1, 5, 0},
      {"five signals",
       "ATF\t1.0\r\n\"SignalsExported=a,b,c,d,e\"\r\n\"Time (s)\"\t\"a (mV)\"\r\n" + rows, 1, 0, 5},
      {"equal first times give interval 0",
       "ATF\t1.0\r\n\"Time (s)\"\t\"a (mV)\"\r\n0\t1\r\n0\t2\r\n", 1, 5, 1},
      {"one data row only", "ATF\t1.0\r\n\"Time (s)\"\t\"a (mV)\"\r\n0\t1\r\n", 1, 5, 1},
      {"time that does not parse whole",
       "ATF\t1.0\r\n\"Time (s)\"\t\"a (mV)\"\r\n0\t1\r\n0,001\t2\r\n", 1, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecordingStore();
    ParseATFHeader(c.text, h);
    EXPECT_EQ(atf.ATFReadError, c.error);
    EXPECT_EQ(h.AcquisitionMode, c.mode);
    EXPECT_EQ(h.SignalCount, c.signals);
  }
}

// 1,100 trace columns after the time column exceed the title table, which keeps 1,023 columns.
TEST_F(ATFTest, TitleTableBeyond1023ColumnsIsCut) {
  std::string f = "ATF\t1.0\r\n\"Time (s)\"";
  for (int c = 0; c < 1100; ++c) f += "\t\"Trace (pA)\"";
  f += "\r\n";
  for (int r = 0; r < 3; ++r) {
    f += fx::Num(r * 1e-3);
    for (int c = 0; c < 1100; ++c) f += "\t" + std::to_string(c);
    f += "\r\n";
  }
  ParseATFHeader(f, h);
  ASSERT_EQ(atf.ATFReadError, 0);
  EXPECT_EQ(atf.ColumnCount, 1023);
  EXPECT_EQ(h.SignalCount, 1);
  ParseATFSweeps(f, h);
  EXPECT_EQ(rec.EpisodeCount, 320);
  EXPECT_EQ(rec.ChannelSamples[2], 3 * 320);
  // Column c holds c in every row, so sweep 320, row 2, holding 319 shows the 320th trace column
  // was stored as the last sweep.
  EXPECT_EQ(SweepData(0, 320)[2], 319.0f);
}

// 200,000 rows of one signal are cut at 131,072 (2^17). The last kept row, 131,071, holds 131,071
// % 1000 = 71.
TEST_F(ATFTest, EpisodicFileIsReadUpTo131072Rows) {
  std::string f = "ATF\t1.0\n\"SignalsExported=IN 0\"\n\"Time (s)\"\t\"Trace #1 (pA)\"\n";
  // Reserves about 16 bytes per row so the build does not reallocate as it grows.
  f.reserve(200000 * 16);
  for (int r = 0; r < 200000; ++r)
    f += std::to_string(r) + "e-5\t" + std::to_string(r % 1000) + "\n";
  ParseATFHeader(f, h);
  ASSERT_EQ(atf.ATFReadError, 0);
  ParseATFSweeps(f, h);
  EXPECT_EQ(rec.EpisodeCount, 1);
  EXPECT_EQ(rec.ChannelSamples[2], 131072);
  EXPECT_EQ(SweepData(0, 1)[131071], static_cast<float>(131071 % 1000));
}

TEST_F(ATFTest, MultiplierAndOffsetKeys) {
  // "Mult(I)" 20 with a current in nA stores 20,000 x the file's value;
  // "Offs(V)" is added to the voltage.
  std::string f =
      fx::MakeEpisodicATF(2, 20, "\r\n", true, "\"Mult(I)=20\"\r\n\"Offs(V)=-7.5\"\r\n");
  const std::string pa = "(pA)";
  // Turns every "(pA)" into "(nA)" so the current is in nanoamps. Searching from the start each
  // time ends, since "(nA)" holds no "(pA)".
  for (size_t p; (p = f.find(pa)) != std::string::npos;) f.replace(p, pa.size(), "(nA)");
  ParseATFHeader(f, h);
  ASSERT_EQ(atf.ATFReadError, 0);
  EXPECT_EQ(atf.MultI, 20.0);
  EXPECT_EQ(atf.OffsV, -7.5);
  ParseATFSweeps(f, h);
  // The nA-to-pA factor 1000 times "Mult(I)" 20 gives the 20,000 checked below.
  EXPECT_EQ(atf.CurrentFactor[1], 1000.0);
  const double i = std::stod(fx::Num(fx::ATFValue(1, 2, 5)));
  const double v = std::stod(fx::Num(fx::ATFValue(0, 2, 5)));
  EXPECT_FLOAT_EQ(SweepData(1, 2)[5], static_cast<float>(20000.0 * i));
  EXPECT_FLOAT_EQ(SweepData(0, 2)[5], static_cast<float>(v - 7.5));
  // The next header read sets the multipliers back.
  ParseATFHeader(fx::MakeEpisodicATF(2, 20), h);
  EXPECT_EQ(atf.MultI, 1.0);
  EXPECT_EQ(atf.OffsV, 0.0);
}

TEST_F(ATFTest, ProtocolKeysBuildTheEpisodeTable) {
  const std::string f =
      fx::MakeProtocolKeysATF([](int b, int r) { return fx::Num(-70 + b + 0.01 * r); });
  ParseATFHeader(f, h);
  ASSERT_EQ(atf.ATFReadError, 0);
  // Protocol keys in the header set `StepsFromHeader` to 1.
  EXPECT_EQ(rec.StepsFromHeader, 1);
  EXPECT_EQ(rec.VmChannel[0], 0);
  ParseATFSweeps(f, h);
  ASSERT_EQ(rec.EpisodeCount, 10);
  EXPECT_EQ(rec.ChannelSamples[2], 7000);
  EXPECT_EQ(atf.IVNegStepCount, 7);  // the first episode at 10 pA
  for (int k = 1; k <= 10; ++k) {
    // Levels step by 10 from -50: episode 1 at -50, episode 6 at 0 and episode 7 at 10, which
    // matches `IVNegStepCount` 7.
    EXPECT_FLOAT_EQ(atf.IVIstepLevel[k], -50.0f + 10.0f * (k - 1)) << k;
    EXPECT_FLOAT_EQ(atf.IVIstep[k], atf.IVIstepLevel[k]);
    EXPECT_EQ(atf.IVIhold[k], 0.0f);
    // floor(0.1 x 1024) = 102 and floor(0.6 x 1024) = 614 samples after the episode's start.
    EXPECT_EQ(rec.EpisodeStart[k], (k - 1) * 700 + 102) << k;
    EXPECT_EQ(rec.EpisodeEnd[k], (k - 1) * 700 + 614) << k;
    EXPECT_FLOAT_EQ(rec.StepDuration[k], 0.5f);
    // Start times divide the sample index by 1024, the sample rate of this fixture.
    EXPECT_FLOAT_EQ(rec.EpisodeStartTime[k], static_cast<float>(((k - 1) * 700 + 102) / 1024.0));
  }
  EXPECT_FLOAT_EQ(rec.MaxStepDuration, 0.5f);
  EXPECT_FLOAT_EQ(rec.PreMargin, 0.05f);
  EXPECT_FLOAT_EQ(rec.PostMargin, 0.1f);
  EXPECT_FLOAT_EQ(rec.SweepWindow, 0.65f);
  // Only the voltage exists: slot 0 of the two-channel layout.
  EXPECT_EQ(rec.VmTrace, TraceSlot(2, 0));
  EXPECT_EQ(rec.ImTrace, nullptr);
  // `TraceLength` equals the whole concatenated trace of 10 x 700 samples.
  EXPECT_EQ(rec.TraceLength, 7000);
  EXPECT_EQ(rec.ChannelCapacity, LayoutCapacity(2));
  // Index 3 x 700 + 5 is episode 4, row 5, which holds -70 + 4 + 0.05.
  EXPECT_FLOAT_EQ(rec.VmTrace[3 * 700 + 5], static_cast<float>(std::stod(fx::Num(-70 + 4 + 0.05))));
}

TEST_F(ATFTest, ProtocolOfACurrentSignalHasNoVoltageTrace) {
  // Both titles are in pA, so the protocol keys apply to a recording with no voltage signal.
  std::string f =
      "ATF\t1.0\r\n\"Dur(I)=0.5\"\r\n\"Inc(I)=10\"\r\n\"Time (s)\"\t\"Trace #1 (pA)\"\t\"Trace #2 "
      "(pA)\"\r\n";
  for (int r = 0; r < 20; ++r) f += fx::Num(r * 1e-3) + "\t1\t2\r\n";
  ParseATFHeader(f, h);
  ASSERT_EQ(atf.ATFReadError, 0);
  EXPECT_EQ(rec.StepsFromHeader, 1);
  EXPECT_EQ(rec.ImChannel[0], 0);
  ParseATFSweeps(f, h);
  EXPECT_EQ(rec.VmTrace, nullptr);
  // `ImTrace` also stays null here, even though signal 0 has the current role.
  EXPECT_EQ(rec.ImTrace, nullptr);
}

TEST_F(ATFTest, ProtocolKeyThatDoesNotParseKeepsItsValue) {
  // "0,7" does not parse whole, so the earlier 0.5 stands. "abc" leaves `IncI` at its reset value
  // of 0.
  const std::string f =
      "ATF\t1.0\r\n\"Dur(I)=0.5\"\r\n\"Dur(I)=0,7\"\r\n\"Inc(I)=abc\"\r\n\"Time (s)\"\t\"a "
      "(mV)\"\r\n0\t1\r\n0.001\t1\r\n";
  ParseATFHeader(f, h);
  EXPECT_FLOAT_EQ(atf.DurI, 0.5f);
  EXPECT_EQ(atf.IncI, 0.0f);
  EXPECT_EQ(rec.StepsFromHeader, 0);  // "Inc(I)" 0
}

// ---- continuous files -------------------------------------------------------
TEST_F(ATFTest, ContinuousCurrentScalesNanoampsAndTracksExtremes) {
  // Two current signals in pA and nA; the nA one is stored x1000 as pA.
  const std::string f = fx::MakeGapFreeATF({"Im", "I2"}, {"pA", "nA"}, 1200);
  ParseATFHeader(f, h);
  ASSERT_EQ(atf.ATFReadError, 0);
  EXPECT_EQ(h.AcquisitionMode, 3);
  ParseATFCurrent(f, h);
  EXPECT_EQ(rec.ChannelCapacity, LayoutCapacity(2));
  ASSERT_EQ(rec.ChannelSamples[2], 1200);
  for (int k = 0; k < 2; ++k) {
    // Slot 1 holds the nA signal, so its expected values are scaled by 1000.
    const double factor = k == 1 ? 1000 : 1;
    double lo = 1e9, hi = -1e9;
    for (int r = 0; r < 1200; ++r) {
      const float want = static_cast<float>(std::stod(fx::Num(fx::ATFGapFreeValue(k, r))) * factor);
      ASSERT_FLOAT_EQ(TraceSlot(2, k)[r], want) << k << " " << r;
      lo = std::min<double>(lo, want);
      hi = std::max<double>(hi, want);
    }
    EXPECT_FLOAT_EQ(rec.ChannelMin[k], static_cast<float>(lo));
    EXPECT_FLOAT_EQ(rec.ChannelMax[k], static_cast<float>(hi));
  }
}

TEST_F(ATFTest, ContinuousVoltageSetsChannelExtremes) {
  // ReadATFVoltage must set ChannelMin/ChannelMax, which spike detection reads.
  // Signals 0 and 1 in V become mV; signal 2 keeps its values.
  const std::string f = fx::MakeGapFreeATF({"V0", "V1", "V2"}, {"V", "mV", "V"}, 900);
  ParseATFHeader(f, h);
  ASSERT_EQ(atf.ATFReadError, 0);
  // A stale minimum in slot 0 shows that the voltage read overwrites the extremes rather than
  // merging with them.
  rec.ChannelMin[0] = 12345;  // left from an earlier recording
  ParseATFVoltage(f, h);
  // Three signals use the three-channel layout, so the count is read at index 3.
  ASSERT_EQ(rec.ChannelSamples[3], 900);
  const double factor[3] = {1000, 1, 1};
  for (int k = 0; k < 3; ++k) {
    double lo = 1e9, hi = -1e9;
    for (int r = 0; r < 900; ++r) {
      const double v = std::stod(fx::Num(fx::ATFGapFreeValue(k, r))) * factor[k];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_FLOAT_EQ(rec.ChannelMin[k], static_cast<float>(lo)) << k;
    EXPECT_FLOAT_EQ(rec.ChannelMax[k], static_cast<float>(hi)) << k;
    EXPECT_FLOAT_EQ(
        TraceSlot(3, k)[899],
        static_cast<float>(std::stod(fx::Num(fx::ATFGapFreeValue(k, 899))) * factor[k]));
  }
  // Slot 3 has no signal and is expected to hold 1e9.
  EXPECT_EQ(rec.ChannelMin[3], 1e9f);
}

TEST_F(ATFTest, ContinuousRowsWithMissingFieldsGiveZero) {
  const std::string f =
      "ATF\t1.0\n\"AcquisitionMode=Gap Free\"\n\"SignalsExported=a,b\"\n\"Time (s)\"\t\"a "
      "(pA)\"\t\"b (pA)\"\n"
      "0\t1\t2\n0.1\t3\n\n0.2\t8\t4\n0.3\t5\t6\n";
  ParseATFHeader(f, h);
  ASSERT_EQ(atf.ATFReadError, 0);
  EXPECT_TRUE(ParseATFCurrent(f, h).ok);
  ASSERT_EQ(rec.ChannelSamples[2], 4);                   // the blank line is no row
  const float a[4] = {1, 3, 8, 5}, b[4] = {2, 0, 4, 6};  // a missing last field is 0
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(TraceSlot(2, 0)[r], a[r]) << r;
    EXPECT_EQ(TraceSlot(2, 1)[r], b[r]) << r;
  }
}

// Values that are there but are not numbers ("nan", "inf", letters, an empty
// field between two tabs, a last field of two numbers) would load as flat
// zeros: the file is refused, naming how many and the first row.
TEST_F(ATFTest, ValuesThatAreNotNumbersAreRefused) {
  struct Case {
    const char* rows;
    const char* reason;
  };
  // Rows count from 1 at the first data row and columns from 1 at the time column, so "column 2"
  // is signal a. In the last case, "x" and the extra "7" after "6" make 2 bad values.
  const Case cases[] = {
      {"0\t1\t2\n0.1\tnan\t3\n",
       "1 value is empty or not a number, the first in data row 2, column 2"},
      {"0\tnan\tnan\n0.1\tnan\tnan\n",
       "4 values are empty or not a number, the first in data row 1, column 2"},
      {"0\t1\t2\n0.1\t\t3\n",
       "1 value is empty or not a number, the first in data row 2, column 2"},
      {"0\t1\tinf\n0.1\t1\t3\n",
       "1 value is empty or not a number, the first in data row 1, column 3"},
      {"0\t1\t2\n0.1\tx\t3\n0.2\t5\t6\t7\n",
       "2 values are empty or not a number, the first in data row 2, column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const std::string f =
        std::string("ATF\t1.0\n\"AcquisitionMode=Gap Free\"\n\"SignalsExported=a,b\"\n") +
        "\"Time (s)\"\t\"a (pA)\"\t\"b (pA)\"\n" + c.rows;
    ParseATFHeader(f, h);
    ASSERT_EQ(atf.ATFReadError, 0);
    const ReadStatus s = ParseATFCurrent(f, h);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.reason, c.reason);
  }
  // Episodic sweeps alike.
  const std::string e =
      "ATF\t1.0\n7\t3\n\"AcquisitionMode=Episodic Stimulation\"\n\"SignalsExported=Im\"\n"
      "\"Time (s)\"\t\"Trace #1 (pA)\"\t\"Trace #2 (pA)\"\n0\t1\t2\n0.1\tnan\t3\n";
  // The unquoted "7\t3" line sits before the keys in this episodic header.
  ParseATFHeader(e, h);
  ASSERT_EQ(atf.ATFReadError, 0) << "episodic header";
  const ReadStatus s = ParseATFSweeps(e, h);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.reason, "1 value is empty or not a number, the first in data row 2, column 2");
}

}  // namespace
}  // namespace ovn
