#include "readers/formats/spike_times.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/text_table.h"
#include "readers/io/reader_notes.h"
#include "readers/io/shortfall.h"
#include "support/reader_test_support.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

using testfiles::MakeOSF;
using testfiles::MakeOvnd;
using testfiles::OvndChannel;

class SpikeTimes : public testing::SpikeFileTest {
 protected:
  static float Plate1(int e, int i) { return rec.TraceStore[MEASpikeIndex(1, 0, e, 0, i)]; }
  static float Plate24(int w, int e, int i) {
    return rec.TraceStore[MEASpikeIndex(24, w, e, 0, i)];
  }
};

// ---- DetectCSVKind ---------------------------------------------------------------

TEST_F(SpikeTimes, DetectCSVKindReadsTheFirstField) {
  struct Case {
    const char* line1;
    uint8_t multi, axion, mc, recognised;
  };
  const Case cases[] = {
      {"Investigator,,Time (s),Electrode,Amplitude(mV)\r\n", 1, 1, 0, 1},
      {"   Investigator,x\r\n", 1, 1, 0, 1},  // characters 4..9
      {"unit_1,unit_2,unit_3\r\n", 1, 0, 0, 1},
      {",,unit_1,unit_2\r\n", 1, 0, 0, 1},  // leading commas dropped
      {"MC_Multi Channel Systems,x\r\n", 1, 0, 1, 1},
      {"Time (s),Electrode\r\n", 0, 0, 0, 0},
      {"Unit_1,Unit_2\r\n", 0, 0, 0, 0},  // compared exactly, case included
      {"", 0, 0, 0, 0},
      {",,,,", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ev.SpikeCount = 17;
    uint8_t m = 9, a = 9, mc = 9, r = 9;
    DetectCSVKindText(c.line1, m, a, mc, r);
    EXPECT_EQ(ev.SpikeCount, 0) << c.line1;
    EXPECT_EQ(m, c.multi) << c.line1;
    EXPECT_EQ(a, c.axion) << c.line1;
    EXPECT_EQ(mc, c.mc) << c.line1;
    EXPECT_EQ(r, c.recognised) << c.line1;
  }
}

// ---- ASC -----------------------------------------------------------------------------

TEST_F(SpikeTimes, AscFieldsCommentsAndLoadRule) {
  struct Case {
    const char* text;
    int count;
    float first;
    uint8_t loaded;
  };
  const Case cases[] = {
      {"0.0123\n0.5\n0.7\n0.9\n", 4, 0.0123f, 1},
      {"0.0123s\n0.5s\n0.7s\n0.9s\n", 4, 0.0123f, 1},     // a unit letter is dropped
      {"0.0123 12\n0.5 12\n0.7\n0.9\n", 4, 0.0123f, 1},   // text before the first blank
      {"0.0123\t7\n0.5;1\n0.7,3\n0.9\n", 4, 0.0123f, 1},  // tab, ";" and "," separate
      {"# header\r\n% more\r\n/ x\r\n* y\r\n1\r\n2\r\n3\r\n4\r\n", 4, 1.0f, 1},
      {"1\n2\n3\n", 3, 1.0f, 0},                        // three times do not load
      {"1\n2\n3\n# late comment\n5\n6\n", 3, 1.0f, 0},  // a comment after the times ends the list
      {"1\n2\n\n4\n5\n", 2, 1.0f, 0},                   // an empty line ends the list
      {"time\n1\n2\n3\n4\n", 0, 0.0f, 0},               // first data line does not parse
      {"# only comments\n", 0, 0.0f, 0},
      {"", 0, 0.0f, 0},
  };
  for (const Case& c : cases) {
    rec.RecordingDuration = 0;
    const ReadStatus status = ParseASCSpikes(c.text);
    EXPECT_EQ(status.ok, c.loaded != 0) << c.text;
    // A refused list stores nothing (count: the times that were read).
    EXPECT_EQ(ev.SpikeCount, c.loaded ? c.count : 0) << c.text;
    EXPECT_EQ(rec.DataLoaded, c.loaded) << c.text;
    if (c.loaded) {
      EXPECT_EQ(ev.SpikeTimes[0], c.first) << c.text;
      float last = ev.SpikeTimes[c.count - 1];
      EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(double(last) * 1.002)) << c.text;
      EXPECT_EQ(ev.SpikeTimes[c.count], 0.0f) << "entry after the last is cleared";
    }
  }
}

// An ASC list ends at its first line whose first field is not a time; the
// times after it are left out, and the note says where the list stopped and
// how many lines that hold a time it leaves out. Trailing empty lines say
// nothing. A line may begin with a number and hold no time ("21.5ms"): the
// note never says it does not begin with one.
TEST_F(SpikeTimes, AscListThatStopsEarlySaysWhatItLeavesOut) {
  std::string first20, last29;
  for (int i = 1; i <= 20; ++i) first20 += std::to_string(i) + ".5\r\n";
  for (int i = 21; i <= 49; ++i) last29 += std::to_string(i) + ".5\r\n";
  struct Case {
    const char* what;
    std::string text;
    int32_t count;
    std::string note;
  };
  const Case cases[] = {
      {"a word after the 20th of 49 times", "# spikes\r\n" + first20 + "spike\r\n" + last29, 20,
       " The list of spike times stops at line 22, whose first field is not a time "
       "(\"spike\"): it is left out, and so are the 29 lines after it that hold a time."},
      {"a time in milliseconds after the 20th of 49 times", first20 + "21.5ms\r\n" + last29, 20,
       " The list of spike times stops at line 21, whose first field is not a time "
       "(\"21.5ms\"): it is left out, and so are the 29 lines after it that hold a time."},
      {"an empty line after the 20th of 49 times", first20 + "\r\n" + last29, 20,
       " The list of spike times stops at line 21, which is empty: the 29 lines after it that "
       "hold a time are left out."},
      {"a blank line before one more time", first20 + " \t\n21.5\n\n", 20,
       " The list of spike times stops at line 21, which is empty: the 1 line after it that "
       "holds a time is left out."},
      {"a last line that is not a time", first20 + "end of list, 2026\n", 20,
       " The list of spike times stops at line 21, whose first field is not a time (\"end of "
       "list, 2026\"): it is left out."},
      {"empty lines at the end", first20 + "\r\n\r\n \r\n", 20, ""},
      {"all 49 times", first20 + last29, 49, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEventStore();
    ClearShortfall();
    ASSERT_TRUE(ParseASCSpikes(c.text).ok);
    EXPECT_EQ(ev.SpikeCount, c.count);
    EXPECT_EQ(ev.SpikeTimes[c.count - 1], c.count + 0.5f);
    EXPECT_EQ(ShortfallText(reader_shortfall), c.note);
  }
}

// 300,000 spike times over 30 s: the store keeps the first 98,304 and the
// note says how many were left out (ASC, a spike-time table, an OSF unit);
// the kept spikes cover the train up to the first time left out, which the
// analyses' rates and evaluation end at (SpikeStoreFullAt).
TEST_F(SpikeTimes, ListsLongerThanTheStoreKeepItsSizeAndSayWhatIsLeftOut) {
  constexpr int kTimes = 300'000;
  std::string asc, table = "t [s]\n";
  std::vector<double> unit;
  for (int i = 1; i <= kTimes; ++i) {
    const std::string t = std::to_string(i) + "e-4";
    asc += t + "\r\n";
    table += t + "\n";
    unit.push_back(i * 1e-4);
  }
  const std::string osf = MakeOSF({"Mark 1"}, {unit});
  struct Case {
    const char* what;
    std::function<ReadStatus()> parse;
  };
  const Case cases[] = {
      {"ASC", [&] { return ParseASCSpikes(asc); }},
      {"spike-time table", [&] { return ParseTextTable(table, 3); }},
      {"OSF unit", [&] { return ParseOSFUnit(osf, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEventStore();
    ClearShortfall();
    ASSERT_TRUE(c.parse().ok);
    EXPECT_EQ(ev.SpikeCount, kEventCapacity);
    EXPECT_EQ(ev.SpikeTimes[kEventCapacity - 1], static_cast<float>(kEventCapacity * 1e-4));
    EXPECT_EQ(rec.DataLoaded, 1);
    EXPECT_EQ(ShortfallText(reader_shortfall),
              " The file holds 300000 spike times, more than the 98304 that the spike store "
              "holds: the first 98304 (up to 9.8304 s) are kept and 201696 are left out.");
    EXPECT_NEAR(ev.SpikeStoreFullAt, (kEventCapacity + 1) * 1e-4, 1e-12);
  }
  // A list that fits says nothing, and its spikes cover it whole.
  ResetEventStore();
  ClearShortfall();
  ev.SpikeStoreFullAt = 5;  // a list read before
  ASSERT_TRUE(ParseASCSpikes(asc.substr(0, asc.find("98304e-4") + 10)).ok);
  EXPECT_EQ(ev.SpikeCount, kEventCapacity);
  EXPECT_EQ(ShortfallText(reader_shortfall), "");
  EXPECT_EQ(ev.SpikeStoreFullAt, 0);
}

// A list whose times are all 0 s has no duration: loaded, its five spikes
// would fire at 0 Hz. The ASC reader and the spike-time table refuse it.
TEST_F(SpikeTimes, AListOfTimesThatAreAll0sIsRefused) {
  std::string times;
  for (int i = 0; i < 12; ++i) times += "0\r\n";
  // Loaded, such a list would have a duration of 0 s and a rate of 0 Hz.
  const ReadStatus asc = ParseASCSpikes(times);
  EXPECT_FALSE(asc.ok) << "loaded with a duration of " << rec.RecordingDuration << " s";
  EXPECT_EQ(asc.reason, "the last spike time is 0 s: the recording has no duration");
  EXPECT_EQ(rec.DataLoaded, 0);
  const ReadStatus table = ParseTextTable("t [s]\r\n" + times, 3);
  EXPECT_FALSE(table.ok) << "loaded with a duration of " << rec.RecordingDuration << " s";
  EXPECT_EQ(table.reason, "the last spike time is not after 0 s");
}

// fault: 99 spike times from 1e-40 to 9.9e-39 s were loaded as a recording
// of 9.9e-39 s (a denormal float), whose rate, 99 spikes over it, is
// infinite: a Send wrote SpFreq as "+INF". Times that all lie within the
// shortest sampling interval (1e-7 s) of 0 make no recording; every
// reader of spike times refuses them.
TEST_F(SpikeTimes, TimesThatAllLieWithinTheShortestIntervalAreRefused) {
  std::string times;
  for (int i = 1; i <= 99; ++i) times += std::to_string(i) + "e-40\r\n";
  const std::string why = "the last spike time is 9.9e-39 s: a recording lasts at least 1e-7 s";
  struct Case {
    const char* what;
    std::function<ReadStatus()> parse;
  };
  std::vector<double> unit;
  for (int i = 1; i <= 99; ++i) unit.push_back(i * 1e-40);
  const Case cases[] = {
      {"ASC", [&] { return ParseASCSpikes(times); }},
      {"spike-time table", [&] { return ParseTextTable("t [s]\r\n" + times, 3); }},
      {"OSF unit", [&] { return ParseOSFUnit(MakeOSF({"Mark 1"}, {unit}), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadStatus status = c.parse();
    EXPECT_FALSE(status.ok) << "loaded with a duration of " << rec.RecordingDuration << " s";
    EXPECT_EQ(status.reason, why);
    EXPECT_EQ(rec.DataLoaded, 0);
  }
  // The shortest recording loads.
  times.clear();
  for (int i = 1; i <= 5; ++i) times += std::to_string(i) + "e-8\r\n";
  EXPECT_FALSE(ParseASCSpikes(times).ok);
  times += "1e-7\r\n";
  EXPECT_TRUE(ParseASCSpikes(times).ok);
}

// ---- OSF ------------------------------------------------------------------------------

TEST_F(SpikeTimes, OsfUnitNeedsFourSpikes) {
  std::string f = MakeOSF({"Mark 1", "Mark 2"}, {{0.1, 0.2, 0.3}, {1.0, 1.5, 2.0, 2.5, 3.25}});
  ParseOSFUnit(f, 1);
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(ev.SpikeCount, 0);
  ParseOSFUnit(f, 2);
  EXPECT_EQ(rec.DataLoaded, 1);
  testing::ExpectSpikeTrain(5, 1.0f, 3.25f);
  ParseOSFUnit(f, 3);  // no such unit
  EXPECT_EQ(rec.DataLoaded, 0);
}

TEST_F(SpikeTimes, OsfFileCountsCompleteUnitsAndNamesMarkLines) {
  std::vector<std::vector<double>> units;
  for (int u = 0; u < 20; ++u) units.push_back({u + 0.25, u + 0.5});
  units.push_back({30.0, 31.0});  // unit 21 without its closing -1
  std::string f = MakeOSF({"Mark A", "Mark B very long name", "Mark C"}, units, false);
  rec.ElectrodeNames[5] = "stale";
  rec.ElectrodeNames[18] = "kept";
  ParseOSFFile(f);
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(rec.PlateWells, 1);
  EXPECT_EQ(rec.ElectrodesInUse, 20);
  EXPECT_EQ(rec.MEASpikeCounts1[19 * 2], 2);
  EXPECT_EQ(Plate1(19, 1), 19.5f);
  EXPECT_EQ(Plate1(20, 1), 31.0f);  // the open unit's times are stored, not counted
  EXPECT_EQ(rec.ElectrodeNames[0], "Mark A");
  EXPECT_EQ(rec.ElectrodeNames[1], "Mark B very long");  // 16 characters
  EXPECT_EQ(rec.ElectrodeNames[2], "Mark C");
  EXPECT_EQ(rec.ElectrodeNames[5], "");       // names 0..15 are cleared
  EXPECT_EQ(rec.ElectrodeNames[18], "kept");  // the others keep theirs
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(31.0 * 1.002));
}

TEST_F(SpikeTimes, OsfFileStopsAtSixtyFourUnits) {
  rec.TraceStore[MEASpikeIndex(1, 0, 63, 1, 0)] = -123.0f;  // sentinel next to the list
  std::vector<std::vector<double>> units(70, std::vector<double>{1.0, 2.0});
  units[64] = {99.0};
  ClearShortfall();
  ParseOSFFile(MakeOSF({}, units));
  EXPECT_EQ(rec.ElectrodesInUse, 64);
  EXPECT_EQ(rec.MEASpikeCounts1[63 * 2], 2);
  // The spikes of units 65 to 70 have no electrode: the note counts them.
  EXPECT_EQ(ShortfallText(reader_shortfall),
            " The file holds 11 spike times in units 65 to 70, beyond the 64 units that the list "
            "holds: they are left out.");
  units.resize(65);
  units.back() = {3.0, 4.0, 5.0};  // a last unit that the file ends in
  ParseOSFFile(MakeOSF({}, units, false));
  EXPECT_EQ(ShortfallText(reader_shortfall),
            " The file holds 3 spike times in unit 65, beyond the 64 units that the list holds: "
            "they are left out.");
  units.pop_back();
  ClearShortfall();
  ParseOSFFile(MakeOSF({}, units));
  EXPECT_EQ(ShortfallText(reader_shortfall), "");
  // Nothing of unit 65 was written past the view of electrode 63.
  EXPECT_EQ(rec.TraceStore[MEASpikeIndex(1, 0, 63, 1, 0)], -123.0f);
}

// ---- ovnd -------------------------------------------------------------------------------

TEST_F(SpikeTimes, OvndChannelNames) {
  struct Case {
    const char* name;
    int columns;
    bool wellInName;
    bool ok;
    int well, electrode;
    int wellColumns = 6;
  };
  const Case cases[] = {
      {"23", 8, false, true, -1, 17},  // column 2, row 3
      {"El 23", 8, false, true, -1, 17},
      {"87", 10, false, false, -1, -1},  // row 7 of a 6-row array
      {"15", 4, false, false, -1, -1},   // row 5 of a 4-row array ("ch15")
      {"19", 8, false, false, -1, -1},   // row 9 of an 8-row array
      {"B3_21", 4, true, true, 8, 1},    // well from "B3", electrode from "21"
      {"F6 44", 4, true, true, 35, 15},  // F6: beyond 24 wells, checked by the reader
      {"21 (ref)", 8, false, true, -1, 1},
      {"B3 21 (x)", 4, true, true, -1, 1},  // "(" carries no well
      {"2x", 8, false, false, -1, -1},
      {"91", 8, false, false, -1, -1},  // column 9 of an 8-column row
      {"51", 4, true, false, -1, -1},   // column 5 of a 4-column row
      {"10", 8, false, false, -1, -1},  // row 0
      {"B7_11", 4, true, true, -1, 0},  // well column 7: no well
      {"96", 10, false, true, -1, 58},
      {"", 8, false, false, -1, -1},
      {"(a)", 8, false, false, -1, -1},
      {"F8_44", 4, true, true, 47, 15, 8},  // a 48-well plate: eight well columns
      {"B7_11", 4, true, true, 14, 0, 8},
      {"B9_11", 4, true, true, -1, 0, 8},
  };
  for (const Case& c : cases) {
    int w = 99, e = 99;
    EXPECT_EQ(OvndChannelElectrode(c.name, c.columns, c.wellInName, w, e, c.wellColumns), c.ok)
        << c.name;
    if (c.ok) {
      EXPECT_EQ(w, c.well) << c.name;
      EXPECT_EQ(e, c.electrode) << c.name;
    }
  }
}

TEST_F(SpikeTimes, OvndOneWellOf64Electrodes) {
  std::vector<OvndChannel> chans;
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c) {
      OvndChannel ch;
      ch.name = std::to_string(c) + std::to_string(r);
      int e = (r - 1) * 8 + c - 1;
      for (int i = 0; i <= e % 5; ++i) ch.times.push_back(0.5f * i + 0.01f * e);
      chans.push_back(ch);
    }
  std::string f = MakeOvnd("8x8", chans);
  rec.MEASpikeCounts1[0] = 77;
  ASSERT_TRUE(ParseOvndSpikes(f).ok);
  EXPECT_EQ(rec.PlateWells, 1);
  EXPECT_EQ(rec.ElectrodesInUse, 64);
  EXPECT_EQ(cfg.Layout8x8, 1);
  double largest = 0;
  for (int e = 0; e < 64; ++e) {
    ASSERT_EQ(rec.MEASpikeCounts1[e * 2], e % 5 + 1) << e;
    for (int i = 0; i <= e % 5; ++i) {
      float t = 0.5f * i + 0.01f * e;
      EXPECT_EQ(Plate1(e, i), t) << e << " " << i;
      largest = std::max(largest, double(t));
    }
  }
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(largest * 1.005));
}

TEST_F(SpikeTimes, OvndTwentyFourWellsWithWellNames) {
  std::vector<OvndChannel> chans;
  const char rows[] = "ABCD";
  for (int L = 0; L < 4; ++L)
    for (int col = 1; col <= 6; ++col)
      for (int e : {0, 5, 15}) {
        OvndChannel ch;
        int c = e % 4 + 1, r = e / 4 + 1;
        ch.name = std::string(1, rows[L]) + std::to_string(col) + "_" + std::to_string(c) +
                  std::to_string(r);
        int w = L * 6 + col - 1;
        ch.times = {float(w), float(w) + 0.25f * (e + 1)};
        chans.push_back(ch);
      }
  ASSERT_TRUE(ParseOvndSpikes(MakeOvnd("4x4", chans)).ok);
  EXPECT_EQ(rec.PlateWells, 24);
  EXPECT_EQ(rec.ElectrodesInUse, 16);
  EXPECT_EQ(ovnb.Layout4x4, 1);
  EXPECT_EQ(cfg.Layout8x8, 0);
  for (int w = 0; w < 24; ++w)
    for (int e = 0; e < 16; ++e) {
      bool used = e == 0 || e == 5 || e == 15;
      ASSERT_EQ(rec.MEASpikeCounts24[(w * 16 + e) * 2], used ? 2 : 0) << w << " " << e;
      if (used) {
        EXPECT_EQ(Plate24(w, e, 1), float(w) + 0.25f * (e + 1));
      }
    }
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>((23.0 + 4.0) * 1.005));
}

// "NumWells=48" with the 4x4 layout reads a 48-well plate (wells A1 .. F8);
// without it the same names fall on a 24-well plate, where F8 has no place.
TEST_F(SpikeTimes, OvndFortyEightWells) {
  std::vector<OvndChannel> chans = {{"A1_11", {1.0f}}, {"F8_44", {2.0f, 3.0f}}, {"B7_21", {4.0f}}};
  std::string f = MakeOvnd("4x4", chans);
  ASSERT_TRUE(ParseOvndSpikes(f).ok);
  EXPECT_EQ(rec.PlateWells, 24);
  EXPECT_EQ(rec.MEASpikeCounts24[0], 1);
  f.insert(f.find("NumChannels"), "NumWells=48\r\n");
  f.erase(f.find("\r\n**\r\n") + 6, 13);  // the padding shrinks: records stay at 4096
  ASSERT_TRUE(ParseOvndSpikes(f).ok);
  EXPECT_EQ(rec.PlateWells, 48);
  EXPECT_EQ(rec.MEASpikeCounts48[0], 1);
  EXPECT_EQ(rec.MEASpikeCounts48[(47 * 16 + 15) * 2], 2);
  EXPECT_EQ(rec.TraceStore[MEASpikeIndex(48, 47, 15, 0, 1)], 3.0f);
  EXPECT_EQ(rec.MEASpikeCounts48[(14 * 16 + 1) * 2], 1);
  EXPECT_EQ(rec.TraceStore[MEASpikeIndex(48, 14, 1, 0, 0)], 4.0f);
}

// One array of 4 x 4 electrodes, as the MEA task writes it ("NumWells=1"),
// and as it wrote it before (no NumWells, no well in any name): 16 trains
// of one well, each under its name; not a 24-well plate with no spike.
TEST_F(SpikeTimes, OvndOneArrayOfFourByFourIsOneWellOfSixteen) {
  std::vector<OvndChannel> chans;
  for (int e = 0; e < 16; ++e) {
    OvndChannel ch;
    ch.name = std::to_string(e % 4 + 1) + std::to_string(e / 4 + 1);
    for (int i = 0; i <= e; ++i) ch.times.push_back(0.1f * i + 0.001f * e);
    chans.push_back(ch);
  }
  const std::string marked = [&] {
    std::string f = MakeOvnd("4x4", chans);
    f.insert(f.find("NumChannels"), "NumWells=1\r\n");
    f.erase(f.find("\r\n**\r\n") + 6, 12);  // the records stay at 4096
    return f;
  }();
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"NumWells=1", marked}, {"no NumWells", MakeOvnd("4x4", chans)}};
  for (const auto& c : cases) {
    rec.ElectrodeNames[3] = "stale";
    ASSERT_TRUE(ParseOvndSpikes(c.bytes).ok) << c.what;
    EXPECT_EQ(rec.PlateWells, 1) << c.what;
    EXPECT_EQ(rec.ElectrodesInUse, 16) << c.what;
    EXPECT_EQ(ovnb.Layout4x4, 1) << c.what;
    for (int e = 0; e < 16; ++e) {
      ASSERT_EQ(rec.MEASpikeCounts1[e * 2], e + 1) << c.what << " " << e;
      EXPECT_EQ(Plate1(e, e), 0.1f * e + 0.001f * e) << c.what << " " << e;
      EXPECT_EQ(rec.ElectrodeNames[e], chans[e].name) << c.what << " " << e;
    }
  }
}

TEST_F(SpikeTimes, OvndHeaderWithoutLayoutKeepsTheOtherFlags) {
  cfg.Layout10x6 = 1;
  ovnb.Layout4x4 = 1;
  cfg.Layout8x8 = 0;
  OvndSpikeHeader h;
  ASSERT_TRUE(ParseOvndSpikeHeader(MakeOvnd("", {{"12", {1.0f}}}), h).ok);
  EXPECT_EQ(h.HeadSize, 4096);
  EXPECT_EQ(h.TaskCreate, "5");
  EXPECT_EQ(h.NumSpikes, "1;");
  EXPECT_EQ(h.ChNames, "12;");
  EXPECT_EQ(rec.PlateWells, 1);
  EXPECT_EQ(rec.ElectrodesInUse, 64);
  EXPECT_EQ(cfg.Layout8x8, 1);
  EXPECT_EQ(cfg.Layout10x6, 1);
  EXPECT_EQ(ovnb.Layout4x4, 1);

  // Its channels are placed in the 8 x 8 layout: 18 is column 1 of row 8
  // (electrode 56), 12 column 1 of row 2 (electrode 8).
  ASSERT_TRUE(ParseOvndSpikes(MakeOvnd("", {{"18", {1.0f}}, {"12", {2.0f, 3.0f}}})).ok);
  for (int e = 0; e < 64; ++e)
    EXPECT_EQ(rec.MEASpikeCounts1[e * 2], e == 56 ? 1 : e == 8 ? 2 : 0) << e;
  EXPECT_EQ(Plate1(56, 0), 1.0f);
  EXPECT_EQ(Plate1(8, 1), 3.0f);
}

TEST_F(SpikeTimes, OvndRefusals) {
  OvndSpikeHeader h;
  EXPECT_FALSE(ParseOvndSpikeHeader("** Ovantrelliu\r\nChNames=12;\r\n**\r\n", h).ok);
  EXPECT_FALSE(ParseOvndSpikeHeader("** Ovantrellium\r\nNumSpikes=1;\r\n**\r\n", h).ok);
  EXPECT_FALSE(ParseOvndSpikeHeader("** Ovantrellium\r\nChNames=\r\n**\r\n", h).ok);
  EXPECT_FALSE(ParseOvndSpikes("").ok);
}

// A channel whose name gives no electrode of the layout is skipped, and the
// channels after it are still read from their own records; a later channel
// of an electrode replaces an earlier one.
TEST_F(SpikeTimes, OvndChannelsWithoutAPlaceAreSkipped) {
  std::vector<OvndChannel> chans = {
      {"11", {1.0f, 2.0f}},
      {"x?", {50.0f, 51.0f, 52.0f}},  // electrode number does not parse
      {"99", {60.0f}},                // row 9: beyond the 8 x 8 array
      {"21", {3.0f, 4.0f, 5.0f}},
      {"11", {7.0f}},  // 11 again: replaces the first
      {"31", {6.0f}},  // last name without ";"
  };
  ClearReaderNotes();
  ClearShortfall();
  ASSERT_TRUE(ParseOvndSpikes(MakeOvnd("8x8", chans, 4096, false)).ok);
  // The spikes of the channels left out are counted in the note.
  EXPECT_EQ(ShortfallText(reader_shortfall),
            " The file holds 4 spike times of 2 channels whose names and places give no "
            "electrode of the layout (the first, \"x?\"): they are left out. The file holds 2 "
            "spike times of 1 channel that a later channel of the same electrode replaces (the "
            "first, \"11\"): they are left out.");
  const struct {
    int electrode;
    std::vector<float> times;
    const char* name;
  } expected[] = {{0, {7.0f}, "11"}, {1, {3.0f, 4.0f, 5.0f}, "21"}, {2, {6.0f}, "31"}};
  int32_t total = 0;
  for (int e = 0; e < 64; ++e) total += rec.MEASpikeCounts1[e * 2];
  EXPECT_EQ(total, 5);
  for (const auto& x : expected) {
    ASSERT_EQ(rec.MEASpikeCounts1[x.electrode * 2], static_cast<int32_t>(x.times.size()))
        << x.electrode;
    for (size_t j = 0; j < x.times.size(); ++j)
      EXPECT_EQ(Plate1(x.electrode, static_cast<int>(j)), x.times[j]) << x.electrode;
    EXPECT_EQ(rec.ElectrodeNames[x.electrode], x.name);
  }
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(7.0 * 1.005));
  EXPECT_TRUE(reader_notes.empty());

  // More channels than electrodes in one 4 x 4 array: only the names whose
  // last two digits are a column and a row of the array (ch11 .. ch14,
  // ch21 .. ch24) are loaded, at the electrodes they name.
  std::vector<OvndChannel> many;
  for (int k = 0; k < 30; ++k) many.push_back({"ch" + std::to_string(k + 1), {1.0f + k}});
  std::string f = MakeOvnd("4x4", many);
  f.insert(f.find("NumChannels"), "NumWells=1\r\n");
  f.erase(f.find("\r\n**\r\n") + 6, 12);
  ASSERT_TRUE(ParseOvndSpikes(f).ok);
  for (int e = 0; e < 64; ++e) {
    const bool named = e < 16 && e % 4 < 2;
    ASSERT_EQ(rec.MEASpikeCounts1[e * 2], named ? 1 : 0) << e;
    // ch<column><row>: spike time 1 + (channel number - 1).
    if (named) {
      EXPECT_EQ(Plate1(e, 0), 1.0f + (10 * (e % 4 + 1) + e / 4 + 1) - 1) << e;
    }
  }
  EXPECT_TRUE(reader_notes.empty());
}

// A count beyond the file is a cut or damaged file: refused with both sizes
// rather than loaded with what is there.
TEST_F(SpikeTimes, OvndCountBeyondTheFileIsRefused) {
  std::vector<OvndChannel> chans = {{"11", {1.0f, 2.0f}}, {"21", {3.0f, 4.0f}}};
  chans[1].declared = 1'000'000'000'000;
  EXPECT_EQ(ParseOvndSpikes(MakeOvnd("8x8", chans)).reason,
            "the file holds 4128 bytes; its header names 1000000000002 spikes from byte 4096, "
            "8000000004112 bytes in all");
}

// `f` (records from byte 4096) with header line `key` holding `value`: the
// line replaced, or added before "**" where there is none.
std::string WithHeaderLine(const std::string& f, const std::string& key, const std::string& value) {
  std::string head = f.substr(0, f.find("\r\n**\r\n") + 2);
  const size_t at = head.find("\r\n" + key + "=");
  if (at == std::string::npos) {
    head += key + "=" + value + "\r\n";
  } else {
    const size_t from = at + 3 + key.size(), to = head.find("\r\n", from);
    head.replace(from, to - from, value);
  }
  head += "**\r\n";
  head.resize(4096, '\0');
  return head + f.substr(4096);
}

// Spike count of electrode e of SixteenChannels.
int SixteenCount(int e) {
  return 250 + 27 * e;
}
// A file of 16 electrodes (4 x 4, one array) with its NumSpikes line
// replaced by `counts`.
std::string SixteenChannelsCounting(const std::string& counts) {
  std::vector<OvndChannel> chans;
  for (int e = 0; e < 16; ++e) {
    OvndChannel c;
    c.name = std::to_string(e % 4 + 1) + std::to_string(e / 4 + 1);
    for (int j = 0; j < SixteenCount(e); ++j) c.times.push_back(0.01f * j + 0.001f * e);
    chans.push_back(c);
  }
  return WithHeaderLine(WithHeaderLine(MakeOvnd("4x4", chans), "NumWells", "1"), "NumSpikes",
                        counts);
}

// fault: a count that is not a whole number of 0 or more ended the channel
// list there: "x27" as the 8th of 16 counts opened 7 electrodes and 2,128
// of 6,342 spikes, "-5" as the first none, without a word. The records of
// every later channel have no known place: the file is refused, naming the
// entry.
TEST_F(SpikeTimes, OvndDamagedSpikeCountIsRefusedWithItsEntry) {
  std::string whole;
  for (int e = 0; e < 16; ++e) whole += std::to_string(SixteenCount(e)) + ";";
  ASSERT_TRUE(ParseOvndSpikes(SixteenChannelsCounting(whole)).ok);
  for (int e = 0; e < 16; ++e) ASSERT_EQ(rec.MEASpikeCounts1[e * 2], SixteenCount(e)) << e;
  ASSERT_TRUE(ParseOvndSpikes(SixteenChannelsCounting(whole + " ")).ok);  // blanks after the list
  const std::string eighth = whole.substr(0, whole.find("439;"));
  const struct {
    std::string counts;
    const char* reason;
  } cases[] = {
      {eighth + "x27;" + whole.substr(eighth.size() + 4),
       "the header's NumSpikes line, entry 8, holds \"x27\", not a spike count"},
      {"-5;" + whole.substr(4),
       "the header's NumSpikes line, entry 1, holds \"-5\", not a spike count"},
      {eighth + ";" + whole.substr(eighth.size() + 4),
       "the header's NumSpikes line, entry 8, holds \"\", not a spike count"},
      {eighth + "4.5e2;" + whole.substr(eighth.size() + 4),
       "the header's NumSpikes line, entry 8, holds \"4.5e2\", not a spike count"},
      {whole.substr(0, whole.size() - 1),
       "the header's NumSpikes line, entry 16, holds \"655\", without the \";\" that closes "
       "each count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counts);
    const ReadStatus status = ParseOvndSpikes(SixteenChannelsCounting(c.counts));
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.reason, c.reason);
  }
}

// fault: a header that names more channels than it counts spikes of read
// the counted ones and said nothing of the others.
TEST_F(SpikeTimes, OvndNamesBeyondTheCountsAreNamed) {
  const struct {
    const char* names;
    const char* note;
  } cases[] = {
      {"11;21;31;",
       " The header names 3 channels (ChNames) and counts the spikes of 2 (NumSpikes): the "
       "channel without a count (\"31\") is left out."},
      {"11;21;31;41;12",
       " The header names 5 channels (ChNames) and counts the spikes of 2 (NumSpikes): the 3 "
       "channels without a count (the first, \"31\") are left out."},
      {"11;21;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    const std::string f =
        WithHeaderLine(MakeOvnd("8x8", {{"11", {1.0f, 2.0f}}, {"21", {3.0f}}}), "ChNames", c.names);
    ClearShortfall();
    ASSERT_TRUE(ParseOvndSpikes(f).ok);
    EXPECT_EQ(rec.MEASpikeCounts1[0], 2);
    EXPECT_EQ(rec.MEASpikeCounts1[2], 1);
    EXPECT_EQ(ShortfallText(reader_shortfall), c.note);
  }
}

// The program's own files say where a channel's spikes stop because the
// store of its detection filled (ChFullAt): its list is full from there on,
// as one the reader fills itself; a file without the line holds every
// spike of each channel; a damaged entry is refused with its entry.
TEST_F(SpikeTimes, OvndChannelsThatFilledTheirStoreKeepWhereTheyStopped) {
  const std::string f =
      MakeOvnd("8x8", {{"11", {1.0f, 2.0f}}, {"21", {3.0f}}, {"31", {0.5f, 4.0f}}});
  const auto withFullAt = [&f](const std::string& line) {
    return WithHeaderLine(f, "ChFullAt", line);
  };
  ASSERT_TRUE(ParseOvndSpikes(f).ok);
  for (int e : {0, 1, 2}) EXPECT_EQ(rec.MEAListFullAt1[e * 2], 0.0f) << e;

  ASSERT_TRUE(ParseOvndSpikes(withFullAt("2.0625;0;4.5;")).ok);
  EXPECT_EQ(rec.MEAListFullAt1[0], 2.0625f);
  EXPECT_EQ(rec.MEAListFullAt1[1 * 2], 0.0f);
  EXPECT_EQ(rec.MEAListFullAt1[2 * 2], 4.5f);
  EXPECT_EQ(rec.MEASpikeCounts1[0], 2);
  // The recording still lasts 1.005 times its last spike.
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(4.0 * 1.005));

  const struct {
    const char* line;
    const char* reason;
  } refused[] = {
      {"2.5;x;0;", "the header's ChFullAt line, entry 2, holds \"x\", not a time in s"},
      {"-1;0;0;", "the header's ChFullAt line, entry 1, holds \"-1\", not a time in s"},
      {"0;0;3.5;",
       "the header's ChFullAt line, entry 3, holds \"3.5\", before the last spike of channel 31 "
       "at 4 s"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseOvndSpikes(withFullAt(c.line)).reason, c.reason);
  }
}

TEST_F(SpikeTimes, OvndSubChannelCapacity) {
  rec.TraceStore[MEASpikeIndex(24, 0, 0, 1, 0)] = -123.0f;  // sentinel next to the list
  const int32_t cap = MEASpikesPerSub(24);
  std::vector<OvndChannel> chans(2);
  chans[0].name = "A1_11";
  for (int32_t i = 0; i < cap + 5; ++i) chans[0].times.push_back(i * 1e-3f);
  chans[1].name = "A1_21";
  chans[1].times = {7.0f};
  ClearShortfall();
  ASSERT_TRUE(ParseOvndSpikes(MakeOvnd("4x4", chans)).ok);
  EXPECT_EQ(ShortfallText(reader_shortfall),
            " The file holds 5 spike times beyond the " + std::to_string(cap) +
                " that an electrode's list holds: they are left out.");
  EXPECT_EQ(rec.MEASpikeCounts24[0], cap);
  EXPECT_EQ(rec.MEASpikeCounts24[2], 1);
  EXPECT_EQ(Plate24(0, 1, 0), 7.0f);
  // Sub-channel 1 of electrode 0 is next to the full list: untouched.
  EXPECT_EQ(rec.TraceStore[MEASpikeIndex(24, 0, 0, 1, 0)], -123.0f);
}

TEST_F(SpikeTimes, OvndRecordsStartAtHeadSizeRoundedDownToFour) {
  std::string f = MakeOvnd("8x8", {{"11", {1.5f, 2.5f}}}, 4096);
  // Point HeadSize at 4098: the records still start at 4096.
  size_t p = f.find("HeadSize=4096");
  f.replace(p, 13, "HeadSize=4098");
  ASSERT_TRUE(ParseOvndSpikes(f).ok);
  EXPECT_EQ(Plate1(0, 0), 1.5f);
  EXPECT_EQ(Plate1(0, 1), 2.5f);
}

TEST_F(SpikeTimes, PathWrappersReadTheFiles) {
  auto dir = testfiles::OutDir();
  testfiles::WriteFile(dir / "one.asc", "0.1\r\n0.2\r\n0.3\r\n0.4\r\n");
  ReadASCSpikes(dir / "one.asc");
  EXPECT_EQ(ev.SpikeCount, 4);
  testfiles::WriteFile(dir / "one.ovnd", MakeOvnd("8x8", {{"11", {1.0f}}}));
  EXPECT_TRUE(ReadOvndSpikes(dir / "one.ovnd").ok);
  EXPECT_EQ(rec.MEASpikeCounts1[0], 1);
  EXPECT_FALSE(ReadOvndSpikes(dir / "missing.ovnd").ok);
  ReadASCSpikes(dir / "missing.asc");
  EXPECT_EQ(rec.DataLoaded, 0);
  testfiles::WriteFile(dir / "short.csv", "unit_1,unit_2");
  uint8_t m, a, mc, r;
  DetectCSVKind(dir / "short.csv", m, a, mc, r);
  EXPECT_EQ(r, 1);
  DetectCSVKind(dir / "missing.csv", m, a, mc, r);
  EXPECT_EQ(r, 0);
}

}  // namespace
}  // namespace ovn
