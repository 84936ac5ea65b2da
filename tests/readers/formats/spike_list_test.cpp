#include "readers/formats/spike_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/spike_times.h"
#include "readers/io/shortfall.h"
#include "support/address_limit.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

using testfiles::AxionRow;
using testfiles::MakeAxion;
using testfiles::MakeMultiChannel;

class SpikeList : public ::testing::Test {
 protected:
  void SetUp() override { testfiles::PrepareStores(); }
  static float At(int wells, int w, int e, int i) {
    return rec.TraceStore[MEASpikeIndex(wells, w, e, 0, i)];
  }
  static int32_t Count(int wells, int w, int e) { return *MEASpikeCountRef(wells, w, e, 0); }
};

// ---- "Multi Channel" -------------------------------------------------------------

TEST_F(SpikeList, MultiChannelColumnsInMicroseconds) {
  const double gap = NAN;
  std::vector<std::vector<double>> rows;
  for (int r = 1; r <= 250; ++r) {
    // Column 0 has every row; column 1 only rows 1, 2 and 250; column 2 none.
    double c1 = (r <= 2 || r == 250) ? r * 2000.0 : gap;
    rows.push_back({r * 1000.0, c1, gap, r == 250 ? 251000.0 : gap});
  }
  std::string f = MakeMultiChannel({"21 (ID=1)", "31 (ID=2)xx", "nobracket", "41 (ID=3)"}, rows);
  rec.MEASpikeCounts1[1] = 5;  // sub-channel 1 is cleared too
  ASSERT_TRUE(ParseMultiChannelCSV(f).ok);
  EXPECT_EQ(rec.PlateWells, 1);
  EXPECT_EQ(rec.ElectrodesInUse, 60);
  EXPECT_EQ(rec.ElectrodeNames[0], "21 (ID=1)");
  EXPECT_EQ(rec.ElectrodeNames[1], "31 (ID=2)");
  EXPECT_EQ(rec.ElectrodeNames[2], "");
  EXPECT_EQ(rec.ElectrodeNames[3], "41 (ID=3)");
  EXPECT_EQ(rec.MEASpikeCounts1[1], 0);
  EXPECT_EQ(Count(1, 0, 0), 250);
  // An empty cell is no spike: column 1 holds three values (rows 1, 2 and
  // 250), column 3 one (row 250).
  EXPECT_EQ(Count(1, 0, 1), 3);
  EXPECT_EQ(Count(1, 0, 2), 0);
  EXPECT_EQ(Count(1, 0, 3), 1);
  EXPECT_EQ(At(1, 0, 0, 0), 0.001f);
  EXPECT_EQ(At(1, 0, 1, 1), 0.004f);
  EXPECT_EQ(At(1, 0, 1, 2), 0.5f);
  EXPECT_EQ(At(1, 0, 3, 0), 0.251f);
  // The latest spike is column 1's 500,000 µs, not the last value read (251,000 µs).
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(500000.0 * 1.005e-6));
}

// Three columns, the second empty in row 1: it holds 38 spikes, the 38
// values it has, and none of them is the 0 of an empty cell.
TEST_F(SpikeList, MultiChannelGapIsNoSpike) {
  std::vector<std::vector<double>> rows;
  for (int r = 1; r <= 40; ++r)
    rows.push_back({r * 1e5, r == 1 || r == 40 ? NAN : r * 1e5 + 5e4, r * 1e5 + 2e4});
  ASSERT_TRUE(ParseMultiChannelCSV(MakeMultiChannel({"a (1)", "b (2)", "c (3)"}, rows)).ok);
  EXPECT_EQ(Count(1, 0, 0), 40);
  ASSERT_EQ(Count(1, 0, 1), 38);
  for (int i = 0; i < 38; ++i) EXPECT_FLOAT_EQ(At(1, 0, 1, i), (i + 2) * 0.1f + 0.05f) << i;
  EXPECT_EQ(Count(1, 0, 2), 40);
}

// The one-well lists name only the electrodes they hold: a name that an
// earlier recording gave another electrode is gone, so the overview, the
// evaluation and the result rows never name an electrode with it.
TEST_F(SpikeList, OneWellListsKeepNoNameOfTheRecordingBefore) {
  const auto stale = [] {
    for (int e = 0; e < 64; ++e) rec.ElectrodeNames[e] = "old_" + std::to_string(e);
  };
  stale();
  ASSERT_TRUE(ParseMultiChannelCSV(MakeMultiChannel({"21 (ID=1)"}, {{1000.0}, {2000.0}})).ok);
  EXPECT_EQ(rec.ElectrodeNames[0], "21 (ID=1)");
  for (int e = 1; e < 64; ++e) EXPECT_EQ(rec.ElectrodeNames[e], "") << "multi channel " << e;

  stale();
  ASSERT_TRUE(ParseSpikeColumnsCSV("unit_5,unit_12\r\n0.1,0.2\r\n").ok);
  EXPECT_EQ(rec.ElectrodeNames[5], "unit_5");
  EXPECT_EQ(rec.ElectrodeNames[12], "unit_12");
  for (int e = 0; e < 64; ++e)
    if (e != 5 && e != 12) {
      EXPECT_EQ(rec.ElectrodeNames[e], "") << "spike columns " << e;
    }
}

TEST_F(SpikeList, MultiChannelRefusesWithoutNeural) {
  std::string f = MakeMultiChannel({"21 (a)"}, {{1.0}});
  f.replace(f.find("Neural"), 6, "Analog");
  rec.PlateWells = 0;
  EXPECT_FALSE(ParseMultiChannelCSV(f).ok);
  EXPECT_EQ(rec.PlateWells, 0);
  EXPECT_FALSE(ParseMultiChannelCSV("a\r\nb\r\n").ok);
}

TEST_F(SpikeList, MultiChannelCutsColumnsBeyond64) {
  std::vector<std::string> names;
  std::vector<double> row;
  for (int j = 0; j < 70; ++j) {
    names.push_back(std::to_string(j) + " (x)");
    row.push_back(1000.0 * (j + 1));
  }
  ASSERT_TRUE(ParseMultiChannelCSV(MakeMultiChannel(names, {row, row})).ok);
  EXPECT_EQ(Count(1, 0, 63), 2);
  EXPECT_EQ(At(1, 0, 63, 1), 0.064f);
  EXPECT_EQ(rec.ElectrodeNames[63], "63 (x)");
}

// ---- spike columns ----------------------------------------------------------------

TEST_F(SpikeList, SpikeColumnsElectrodesInUse) {
  struct Case {
    int columns;
    int32_t inUse;
  };
  const Case cases[] = {{10, 12}, {7, 12},  {6, 6},   {12, 12}, {13, 24}, {24, 24},
                        {25, 48}, {48, 48}, {49, 60}, {64, 60}, {1, 6}};
  for (const Case& c : cases) {
    std::string f;
    for (int k = 0; k < c.columns; ++k) f += "unit_" + std::to_string(k) + ",";
    f += "\r\n";
    for (int k = 0; k < c.columns; ++k) f += "0.5,";
    f += "\r\n";
    ASSERT_TRUE(ParseSpikeColumnsCSV(f).ok);
    EXPECT_EQ(rec.ElectrodesInUse, c.inUse) << c.columns;
    EXPECT_EQ(Count(1, 0, c.columns - 1), 1) << c.columns;
  }
}

TEST_F(SpikeList, SpikeColumnsLeadingCommasAndElectrodeNumbers) {
  // Two leading commas in the header: both dropped, but only one field from
  // each row. The name's number after its last "_" is the electrode.
  std::string f =
      ",,unit_a_5,unit_12,unit_x,unit_70,unit_3\r\n"
      "row1,0.1,0.2,9.9,9.8,0.3\r\n"
      "row2,,0.25,9.9,,0.35\r\n"
      "row3,0.15,,,,0.45\r\n";
  ASSERT_TRUE(ParseSpikeColumnsCSV(f).ok);
  EXPECT_EQ(rec.ElectrodeNames[5], "unit_a_5");
  EXPECT_EQ(rec.ElectrodeNames[12], "unit_12");
  EXPECT_EQ(Count(1, 0, 5), 2);  // count = the column's values; the empty cell is none
  EXPECT_EQ(At(1, 0, 5, 0), 0.1f);
  EXPECT_EQ(At(1, 0, 5, 1), 0.15f);
  EXPECT_EQ(Count(1, 0, 12), 2);
  EXPECT_EQ(At(1, 0, 12, 1), 0.25f);
  EXPECT_EQ(Count(1, 0, 3), 3);  // the last name (after the last comma) gives a column
  EXPECT_EQ(At(1, 0, 3, 2), 0.45f);
  // "unit_x" has no electrode and "unit_70" is beyond 63: their values are dropped.
  for (int e = 0; e < 64; ++e) {
    if (e != 3 && e != 5 && e != 12) {
      EXPECT_EQ(Count(1, 0, e), 0) << e;
    }
  }
  EXPECT_EQ(rec.ElectrodesInUse, 6);  // four counted columns
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(0.45 * 1.005));
}

// Empty cells inside a column and below a shorter column are no spikes: a
// column holds its values in order and counts them, and no spike lands at
// 0 s (the old count by row read the gaps as spikes at 0 s).
TEST_F(SpikeList, SpikeColumnsWithEmptyCellsHoldOnlyTheirValues) {
  for (int e = 0; e < 64; ++e) *MEASpikeCountRef(1, 0, e, 0) = 0;
  PlateSpikeList(1, 0, 0)[1] = 0.0f;  // what a gap read as a spike would show
  const std::string f =
      "unit_0,unit_1,unit_2\r\n"
      "0.5,1.0,2.0\r\n"
      ",1.5,\r\n"
      ",,\r\n"
      "0.75,1.75,\r\n"
      "0.9,,\r\n";
  ASSERT_TRUE(ParseSpikeColumnsCSV(f).ok);
  const std::vector<std::vector<float>> want = {{0.5f, 0.75f, 0.9f}, {1.0f, 1.5f, 1.75f}, {2.0f}};
  for (int e = 0; e < 3; ++e) {
    ASSERT_EQ(Count(1, 0, e), static_cast<int32_t>(want[e].size())) << e;
    for (size_t i = 0; i < want[e].size(); ++i) EXPECT_EQ(At(1, 0, e, i), want[e][i]) << e;
  }
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(2.0 * 1.005));
  // Two columns of one electrode would mix two trains: refused.
  EXPECT_EQ(ParseSpikeColumnsCSV("unit_1,unit_2,b_1\r\n0.5,1.0,0.7\r\n").reason,
            "columns 1 and 3 both name electrode 1");
}

// Two columns whose names give one electrode hold two trains; stored in one
// list they would make one train of both, out of order. The list is refused,
// naming the columns, and the electrode keeps no spike.
TEST_F(SpikeList, TwoColumnsOfOneElectrodeAreRefused) {
  const std::string f = "unit_1,unit_2,b_1\r\n0.5,1.0,0.2\r\n1.5,2.0,0.4\r\n2.5,,\r\n";
  const ReadStatus status = ParseSpikeColumnsCSV(f);
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.reason, "columns 1 and 3 both name electrode 1");
  std::string list;
  for (int32_t i = 0; i < Count(1, 0, 1); ++i) list += " " + std::to_string(At(1, 0, 1, i));
  EXPECT_EQ(Count(1, 0, 1), 0) << "electrode 1 holds" << list;
}

// A last row without a line end is read as any row is, also when it stops
// before the last named column (rows end after the last column that still
// has a spike), and nothing is said about it.
TEST_F(SpikeList, AnUnendedLastRowIsReadAsAnyRow) {
  const std::string mcs =
      MakeMultiChannel({"21 (ID=1)", "31 (ID=2)", "41 (ID=3)"}, {{1e3, 2e3, 3e3}});
  struct Case {
    const char* what;
    ReadStatus (*parse)(std::string_view);
    std::string text;
    int lastColumnCount;  // spikes of the row's last column with a field
    int lastColumn;
  };
  const Case cases[] = {
      {"spike columns, two of four", ParseSpikeColumnsCSV,
       "unit_0,unit_1,unit_2,unit_3\r\n0.5,1.0,2.0,3.0\r\n0.75,1.25", 2, 1},
      {"spike columns after a leading field, one of four", ParseSpikeColumnsCSV,
       ",unit_0,unit_1,unit_2,unit_3\r\nr1,0.5,1.0,2.0,3.0\r\nr2,0.75", 2, 0},
      {"spike columns, three of four", ParseSpikeColumnsCSV,
       "unit_0,unit_1,unit_2,unit_3\r\n0.5,1.0,2.0,3.0\r\n0.75,1.25,2.5", 2, 2},
      {"Multi Channel, one of three", ParseMultiChannelCSV, mcs + "1500", 2, 0},
      {"Multi Channel, every field", ParseMultiChannelCSV, mcs + "1500,2500,3500", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testfiles::PrepareStores();
    ClearShortfall();
    ASSERT_TRUE(c.parse(c.text).ok);
    EXPECT_EQ(Count(1, 0, 0), 2);  // the last row's first spike is kept
    EXPECT_EQ(Count(1, 0, c.lastColumn), c.lastColumnCount);
    EXPECT_EQ(ShortfallText(reader_shortfall), "");
  }
}

// ---- Axion -------------------------------------------------------------------------

TEST_F(SpikeList, AxionElectrodeNames) {
  struct Case {
    const char* name;
    int wells;
    bool ok;
    int well, electrode;
  };
  const Case cases[] = {
      {"A1_12", 24, true, 0, 1},   {"D6_44", 24, true, 23, 15}, {"A1_11", 48, true, 0, 0},
      {"F8_44", 48, true, 47, 15}, {"H12_32", 96, true, 95, 7}, {"B1_21", 96, true, 12, 3},
      {"H12_33", 96, false, 0, 0},  // electrode 8 of a well of 8: dropped
      {"E1_11", 24, false, 0, 0},   // row E beyond a 24-well plate
      {"A7_11", 24, false, 0, 0},   // column 7 would fold into row B
      {"A1_15", 48, false, 0, 0},   // electrode column 5 would fold into the next row
      {"A0_11", 48, false, 0, 0},  {"A1_01", 48, false, 0, 0},  {"A1_1", 48, false, 0, 0},
      {"A1_123", 48, false, 0, 0}, {"a1_11", 48, false, 0, 0},  {"Ax_11", 48, false, 0, 0},
      {"A1-11", 48, false, 0, 0},  {"", 48, false, 0, 0},       {"A1_11", 12, false, 0, 0},
  };
  for (const Case& c : cases) {
    int w = -7, e = -7;
    EXPECT_EQ(AxionElectrode(c.name, c.wells, w, e), c.ok) << c.name << " " << c.wells;
    if (c.ok) {
      EXPECT_EQ(w, c.well) << c.name;
      EXPECT_EQ(e, c.electrode) << c.name;
    }
  }
}

TEST_F(SpikeList, AxionNamesRoundTrip) {
  for (int wells : {24, 48, 96})
    for (int w = 0; w < wells; ++w)
      for (int e = 0; e < MEAElectrodesPerWell(wells); ++e) {
        std::string name = AxionElectrodeName(wells, w, e);
        int w2 = -1, e2 = -1;
        ASSERT_TRUE(AxionElectrode(name, wells, w2, e2)) << name;
        ASSERT_EQ(w2, w) << name;
        ASSERT_EQ(e2, e) << name;
      }
  EXPECT_EQ(AxionElectrodeName(24, 23, 15), "D6_44");
  EXPECT_EQ(AxionElectrodeName(96, 95, 7), "H12_32");
  EXPECT_EQ(AxionElectrodeName(96, 95, 8), "");
  EXPECT_EQ(AxionElectrodeName(1, 0, 0), "");
}

TEST_F(SpikeList, AxionPlateTypes) {
  struct Case {
    const char* type;
    int wells;
  };
  const Case cases[] = {{"Maestro 48-Well", 48}, {"96 well", 96}, {"24 and 96", 24},
                        {"96/48", 48},           {"12-Well", 0},  {"", 0}};
  for (const Case& c : cases) {
    bool ok = ParseAxionCSV(MakeAxion("Recording Name", c.type, {}, true)).ok;
    EXPECT_EQ(ok, c.wells != 0) << c.type;
    EXPECT_EQ(rec.PlateWells, c.wells) << c.type;
    if (c.wells) {
      EXPECT_EQ(rec.ElectrodesInUse, c.wells == 96 ? 8 : 16) << c.type;
    }
  }
}

TEST_F(SpikeList, AxionRowsEndAtWellInfo) {
  std::vector<AxionRow> rows = {{"0.5", "A1_12"}, {"0.75", "A1_12"}, {"1.0", "D6_44"},
                                {"bad", "A1_12"}, {"1.25", "Z9_99"}, {"1.5", "B2_11"}};
  std::string f = MakeAxion("Recording Name", "24-Well", rows, true);
  f += ",,7.0,A1_11,0.1\r\n";  // after the footer: not read
  ASSERT_TRUE(ParseAxionCSV(f).ok);
  EXPECT_EQ(rec.PlateWells, 24);
  EXPECT_EQ(Count(24, 0, 1), 2);
  EXPECT_EQ(At(24, 0, 1, 1), 0.75f);
  EXPECT_EQ(Count(24, 23, 15), 1);
  EXPECT_EQ(Count(24, 7, 0), 1);
  EXPECT_EQ(Count(24, 0, 0), 0);
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(1.5 * 1.005));
}

TEST_F(SpikeList, AxionNeedsRecordingLineOrColumnHeaderAndPlateType) {
  std::vector<AxionRow> rows = {{"0.5", "A1_12"}};
  // An export whose line 2 is "Experiment ID" and that has no "Well Info".
  EXPECT_TRUE(ParseAxionCSV(MakeAxion("Experiment ID", "48-Well", rows, false)).ok);
  EXPECT_EQ(Count(48, 0, 1), 1);
  // Without the column header and without "Recording": refused.
  std::string f = MakeAxion("Experiment ID", "48-Well", rows, false);
  f.replace(0, f.find('\r'), "Investigator,,T,E,A");
  EXPECT_FALSE(ParseAxionCSV(f).ok);
  EXPECT_EQ(rec.PlateWells, 0);
  // No plate-type line: refused.
  f = MakeAxion("Recording", "48-Well", rows, false);
  f.replace(f.find("Plate Type"), 10, "Plate Kind");
  EXPECT_FALSE(ParseAxionCSV(f).ok);
  EXPECT_EQ(rec.PlateWells, 0);
}

// A name decoding beyond the plate is dropped, never written into the next well.
TEST_F(SpikeList, AxionH12_33IsDroppedOn96Wells) {
  rec.TraceStore[MEASpikeIndex(96, 95, 8 - 1, 1, 0)] = -123.0f;  // sentinel next to the list
  std::vector<AxionRow> rows = {{"0.5", "H12_33"}, {"0.6", "H12_32"}};
  ASSERT_TRUE(ParseAxionCSV(MakeAxion("Recording", "96-Well", rows, true)).ok);
  EXPECT_EQ(Count(96, 95, 7), 1);
  int total = 0;
  for (int w = 0; w < 96; ++w)
    for (int e = 0; e < 8; ++e) total += Count(96, w, e);
  EXPECT_EQ(total, 1);
  EXPECT_EQ(rec.TraceStore[MEASpikeIndex(96, 95, 8 - 1, 1, 0)], -123.0f);
}

TEST_F(SpikeList, AxionSubChannelCapacity) {
  rec.TraceStore[MEASpikeIndex(48, 0, 0, 1, 0)] = -123.0f;  // sentinel next to the list
  const int32_t cap = MEASpikesPerSub(48);
  std::string f =
      "Investigator,,Time (s),Electrode,Amplitude(mV)\r\n"
      "Recording,,,,\r\n   Plate Type,48,,,\r\n";
  for (int32_t i = 0; i < cap + 3; ++i) f += ",," + std::to_string(i) + ",A1_11,1\r\n";
  f += ",,1.5,A1_12,1\r\n";
  ClearShortfall();
  ASSERT_TRUE(ParseAxionCSV(f).ok);
  EXPECT_EQ(ShortfallText(reader_shortfall),
            " The file holds 3 spike times beyond the " + std::to_string(cap) +
                " that an electrode's list holds: they are left out.");
  EXPECT_EQ(Count(48, 0, 0), cap);
  EXPECT_EQ(Count(48, 0, 1), 1);
  EXPECT_EQ(At(48, 0, 1, 0), 1.5f);
  EXPECT_EQ(At(48, 0, 0, cap - 1), float(cap - 1));
  EXPECT_EQ(rec.TraceStore[MEASpikeIndex(48, 0, 0, 1, 0)], -123.0f);  // sub-channel 1 untouched
}

// Spikes that have no place in the plate views are left out, and the note
// says how many and why: columns beyond the 64 electrodes of a one-well
// list, columns whose names give no electrode, electrode names that are not
// on the plate; and the spikes of electrodes beyond those in use, which no
// view shows and no analysis reads. The spikes that have a place are all
// stored.
TEST_F(SpikeList, SpikesWithoutAPlaceAreLeftOutAndNoted) {
  // 100 spike columns; column k (0-based) holds k % 13 + 1 spikes.
  const auto spikesOf = [](int k) { return k % 13 + 1; };
  std::string columns;
  for (int k = 0; k < 100; ++k) columns += "unit_" + std::to_string(k) + (k < 99 ? "," : "\r\n");
  for (int r = 0; r < 13; ++r) {
    for (int k = 0; k < 100; ++k) {
      if (r < spikesOf(k)) columns += std::to_string(0.5 + r + k * 1e-3);
      columns += k < 99 ? "," : "\r\n";
    }
  }
  int64_t kept64 = 0, beyond64 = 0, beyond60 = 0;
  for (int k = 0; k < 100; ++k) (k < 64 ? kept64 : beyond64) += spikesOf(k);
  for (int k = 60; k < 64; ++k) beyond60 += spikesOf(k);
  // 70 Multi Channel columns of two spikes each.
  std::vector<std::string> names;
  std::vector<double> row;
  for (int j = 0; j < 70; ++j) {
    names.push_back(std::to_string(j) + " (x)");
    row.push_back(1000.0 * (j + 1));
  }
  struct Case {
    const char* what;
    std::string bytes;
    ReadStatus (*parse)(std::string_view);
    int wells;
    int64_t kept;  // spikes stored
    std::string note;
  };
  const Case cases[] = {
      {"100 spike columns", columns, ParseSpikeColumnsCSV, 1, kept64,
       " The file holds " + std::to_string(beyond64) +
           " spike times in columns 65 to 100, which name no electrode from 0 to 63: they are "
           "left out. The file holds " +
           std::to_string(beyond60) +
           " spike times of 4 electrodes from 60 to 63, beyond the 60 electrodes in use: they "
           "are left out."},
      {"spike columns naming an electrode beyond those in use",
       "unit_0,unit_1,unit_50\r\n0.5,0.6,0.7\r\n1.5,,1.7\r\n", ParseSpikeColumnsCSV, 1, 5,
       " The file holds 2 spike times of electrode 50, beyond the 6 electrodes in use: they are "
       "left out."},
      {"spike columns without a name or an electrode",
       "unit_0,unit_x,unit_1\r\n0.5,0.6,0.7,0.8,0.9\r\n1.5,,1.7,1.8\r\n", ParseSpikeColumnsCSV, 1,
       4,
       " The file holds 4 spike times in 3 columns from column 2 to column 5, which name no "
       "electrode from 0 to 63: they are left out."},
      {"70 Multi Channel columns", MakeMultiChannel(names, {row, row}), ParseMultiChannelCSV, 1,
       128,
       " The file holds 12 spike times in columns 65 to 70, beyond the 64 electrodes that the "
       "list holds: they are left out. The file holds 8 spike times in columns 61 to 64, beyond "
       "the 60 electrodes in use: they are left out."},
      {"Axion names partly not on the plate",
       MakeAxion("Recording", "48-Well",
                 {{"0.5", "A1_12"},
                  {"0.6", "Z9_11"},
                  {"0.7", "A1_15"},
                  {"0.8", "F8_44"},
                  {"0.9", "Z9_11"},
                  {"1.0", ""}},
                 true),
       ParseAxionCSV, 48, 2,
       " The file holds 1 spike time with no electrode name (the first on line 7): it is left "
       "out. The file holds 3 spike times whose electrode is not on the 48-well plate (the "
       "first, \"Z9_11\", on line 3): they are left out."},
      // A name is read only when a comma follows it: a row that ends at its
      // name is left out for that, not for a name that is not on the plate.
      {"Axion rows that end at their electrode name",
       MakeAxion("Recording", "24-Well", {{"0.1", "A1_12"}}, false) +
           ",,0.200,A1_12\r\n,,0.300,\r\n,,0.400,D6_44\r\n,,0.500,A1_12,0.05\r\n",
       ParseAxionCSV, 24, 2,
       " The file holds 1 spike time with no electrode name (the first on line 10): it is left "
       "out. The file holds 2 spike times in rows that end at their electrode name, which is "
       "read only with a comma after it (the first, \"A1_12\", on line 9): they are left out."},
      {"Axion list of 24 wells, one name not on the plate",
       MakeAxion("Recording", "24-Well", {{"0.5", "A1_12"}, {"0.6", "E1_11"}}, true), ParseAxionCSV,
       24, 1,
       " The file holds 1 spike time whose electrode is not on the 24-well plate (the "
       "first, \"E1_11\", on line 3): it is left out."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testfiles::PrepareStores();
    ClearShortfall();
    ASSERT_TRUE(c.parse(c.bytes).ok);
    int64_t kept = 0;
    for (int w = 0; w < c.wells; ++w)
      for (int e = 0; e < MEAElectrodesPerWell(c.wells); ++e) kept += Count(c.wells, w, e);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(ShortfallText(reader_shortfall), c.note);
  }
  // Every kept column holds its own spikes.
  ASSERT_TRUE(ParseSpikeColumnsCSV(columns).ok);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(Count(1, 0, k), spikesOf(k)) << k;
}

// fault: the columns without a place were remembered one by one for the
// note, some 50 bytes each: a row of 20 million fields took a gigabyte and
// more, and the open ended in an allocation failure. Run in a child whose
// address space may grow by 256 MB only; the note still counts every field.
TEST_F(SpikeList, ARowOfMillionsOfFieldsWithoutAPlaceReadsInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves address space of its own";
#else
  const int64_t kFields = 20'000'000;
  std::string file = "unit_0\r\n0.5";
  file.reserve(static_cast<size_t>(2 * kFields + 16));
  for (int64_t k = 1; k < kFields; ++k) file += ",1";
  file += ".5\r\n";  // a last field long enough to be a time
  EXPECT_EXIT(
      {
        if (const int failed = testing::LimitAddressSpaceToNowPlus(256)) std::exit(failed);
        ClearShortfall();
        if (!ParseSpikeColumnsCSV(file).ok) std::exit(4);
        if (Count(1, 0, 0) != 1) std::exit(5);
        const std::string want = " The file holds " + std::to_string(kFields - 1) +
                                 " spike times in columns 2 to " + std::to_string(kFields) +
                                 ", which name no electrode from 0 to 63: they are left out.";
        std::exit(ShortfallText(reader_shortfall) == want ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

// ---- the real 48-well export ----------------------------------------------------------

// Reads "counts_by_well_then_electrode" of the spike-list entry of
// expected.json: {"well": {"electrode": count, ...}, ...}.
std::map<std::pair<int, int>, int> ExpectedCounts(const std::string& json) {
  std::map<std::pair<int, int>, int> out;
  size_t p = json.find("\"plate1_DIV3_spike_list.csv\"");
  p = json.find("\"counts_by_well_then_electrode\"", p);
  if (p == std::string::npos) return out;
  p = json.find('{', p) + 1;
  int depth = 1, well = -1;
  while (p < json.size() && depth > 0) {
    char c = json[p];
    if (c == '"') {
      size_t q = json.find('"', p + 1);
      int key = std::stoi(json.substr(p + 1, q - p - 1));
      size_t colon = json.find(':', q);
      size_t v = json.find_first_not_of(" \t\r\n", colon + 1);
      if (json[v] == '{') {
        well = key;
        ++depth;
        p = v + 1;
      } else {
        size_t end = json.find_first_of(",}", v);
        out[{well, key}] = std::stoi(json.substr(v, end - v));
        p = end;
      }
      continue;
    }
    if (c == '}') --depth;
    ++p;
  }
  return out;
}

TEST_F(SpikeList, RealFortyEightWellExport) {
  const std::filesystem::path dir = OVN_DATA_DIR;
  std::string json;
  ASSERT_TRUE(ReadWholeFile(dir / "expected.json", json));
  auto expected = ExpectedCounts(json);
  ASSERT_EQ(expected.size(), 269u);

  uint8_t multi, axion, mc, recognised;
  DetectCSVKind(dir / "plate1_DIV3_spike_list.csv", multi, axion, mc, recognised);
  EXPECT_EQ(multi, 1);
  EXPECT_EQ(axion, 1);
  EXPECT_EQ(mc, 0);
  EXPECT_EQ(recognised, 1);

  ClearShortfall();
  ASSERT_TRUE(ReadAxionCSV(dir / "plate1_DIV3_spike_list.csv").ok);
  EXPECT_EQ(ShortfallText(reader_shortfall), "");  // every spike has its electrode
  EXPECT_EQ(rec.PlateWells, 48);
  EXPECT_EQ(rec.ElectrodesInUse, 16);
  int total = 0;
  for (int w = 0; w < 48; ++w)
    for (int e = 0; e < 16; ++e) {
      int n = Count(48, w, e);
      total += n;
      auto it = expected.find({w, e});
      EXPECT_EQ(n, it == expected.end() ? 0 : it->second) << "well " << w << " electrode " << e;
    }
  EXPECT_EQ(total, 100'957);
  EXPECT_EQ(rec.RecordingDuration, static_cast<float>(57.67824 * 1.005));
  // First spike of D3_31: well (4-1) x 8 + 3 - 1 = 26, electrode (3-1) x 4 + 0 = 8.
  EXPECT_EQ(At(48, 26, 8, 0), 0.01048f);
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

// The duration comes from the latest spike of the list, not from the value
// read last: a last row or column that does not hold the latest spike must
// not shorten the recording (and raise every rate).
TEST_F(SpikeList, DurationFromLatestSpikeNotLastValueRead) {
  struct Case {
    const char* what;
    std::string bytes;
    ReadStatus (*parse)(std::string_view);
    double latest;
  };
  const double gap = NAN;
  const Case cases[] = {
      {"multi channel, latest spike in column 0 of the last row",
       MakeMultiChannel({"21 (ID=1)", "31 (ID=2)"}, {{1000.0, 500.0}, {90'000.0, 2000.0}}),
       ParseMultiChannelCSV, 90'000.0 * 1e-6},
      {"multi channel, latest spike in an earlier row",
       MakeMultiChannel({"21 (ID=1)", "31 (ID=2)"}, {{1000.0, 70'000.0}, {2000.0, gap}}),
       ParseMultiChannelCSV, 70'000.0 * 1e-6},
      {"spike columns", "unit_1,unit_2,unit_3\r\n9.5,0.2,0.3\r\n,0.4,0.5\r\n", ParseSpikeColumnsCSV,
       9.5},
      {"Axion rows out of time order",
       MakeAxion("Recording Name", "48-Well",
                 {{"0.5", "A1_12"}, {"30.0", "A1_12"}, {"2.0", "A1_11"}}, true),
       ParseAxionCSV, 30.0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.parse(c.bytes).ok) << c.what;
    EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(c.latest * 1.005)) << c.what;
  }
}

}  // namespace
}  // namespace ovn
