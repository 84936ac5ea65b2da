// Every text reader reads a last row without a line end by one rule: kept,
// without a note, when it holds every field and its last number does not
// stop short; left out and noted when it visibly stops short (fewer fields,
// a trailing separator, a number ending in a point or an exponent mark) or,
// in a spike-time file, when its time is before the one above it (a number
// cut short). The table runs each kind of last row through every text
// format and checks the count, the last value stored and the note.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/stores.h"
#include "readers/formats/atf.h"
#include "readers/formats/spike_list.h"
#include "readers/formats/spike_times.h"
#include "readers/formats/text_table.h"
#include "readers/io/last_row.h"
#include "readers/io/shortfall.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

constexpr int kRows = 14;

// Row r's time and value, each with a point, so that a cut can end in one.
std::string Time(int r) {
  return std::to_string(r) + ".25";
}
std::string Value(int r) {
  return "-" + std::to_string(22 + r) + ".0918";
}

struct Format {
  const char* name;
  std::string header;                   // up to the first data row
  std::function<std::string(int)> row;  // data row r without its line end
  char separator;                       // between the fields of a row
  bool fieldsCounted;                   // fewer fields and a trailing separator show a cut
  std::function<ReadStatus(std::string_view)> parse;
  std::function<int64_t()> count;  // rows stored
  std::function<double()> last;    // the last value stored
  double scale = 1;                // of the last value against its text
  bool timeStored = false;         // the value stored is the row's first field
  bool ordered = false;            // the last field is a spike time kept in order
  size_t orderCut = 1;             // characters of the last field that make it earlier
  int storedField = 0;             // 1-based field whose value is stored; 0: as above
  bool lastFieldUnread = false;    // a cut inside the last field keeps the row without it
  size_t shortestRead = 0;         // a last field of at most this many characters is not read
};

ATFHeader atfHeader;

ReadStatus ParseATF(std::string_view text, bool episodic) {
  ParseATFHeader(text, atfHeader);
  if (atf.ATFReadError) return ReadStatus::Fail("header");
  return episodic ? ParseATFSweeps(text, atfHeader) : ParseATFCurrent(text, atfHeader);
}

std::vector<Format> Formats() {
  const std::string atfGapFree =
      "ATF\t1.0\n7\t3\n\"AcquisitionMode=Gap Free\"\n\"SignalsExported=Im,Ix\"\n"
      "\"Time (s)\"\t\"Im (pA)\"\t\"Ix (pA)\"\n";
  const std::string atfEpisodic =
      "ATF\t1.0\n7\t3\n\"AcquisitionMode=Episodic Stimulation\"\n\"SignalsExported=Im\"\n"
      "\"Time (s)\"\t\"Trace #1 (pA)\"\t\"Trace #2 (pA)\"\n";
  const auto three = [](int r) { return Time(r) + "\t1.5\t" + Value(r); };
  // The second column's first three digits are less than the row above it
  // ("140" of "14000.5" after 13000.5).
  const auto csvRow = [](int r) { return Time(r) + "," + std::to_string((r + 1) * 1000) + ".5"; };
  return {
      {"ATF gap free", atfGapFree, three, '\t', true,
       [](std::string_view t) { return ParseATF(t, false); },
       [] { return int64_t{rec.ChannelSamples[2]}; },
       [] { return double{TraceSlot(2, 1)[rec.ChannelSamples[2] - 1]}; }},
      {"ATF episodic", atfEpisodic, three, '\t', true,
       [](std::string_view t) { return ParseATF(t, true); },
       [] { return int64_t{rec.ChannelSamples[2] / 2}; },
       [] { return double{SweepData(0, 2)[rec.ChannelSamples[2] / 2 - 1]}; }},
      {"text table, I-V", "t [s]\tV [mV]\tI [pA]\n", three, '\t', true,
       [](std::string_view t) { return ParseTextTable(t, 1); },
       [] { return int64_t{rec.ChannelSamples[2]}; },
       [] { return double{TraceSlot(2, rec.ImChannel[0])[rec.ChannelSamples[2] - 1]}; }},
      {"text table, mEPSC, semicolons", "t [s];I [pA]\n",
       [](int r) { return Time(r) + ";" + Value(r); }, ';', true,
       [](std::string_view t) { return ParseTextTable(t, 2); },
       [] { return int64_t{rec.ChannelSamples[1]}; },
       [] { return double{TraceSlot(1, 0)[rec.ChannelSamples[1] - 1]}; }},
      {"text table, spike times", "t [s]\tamplitude\n",
       [](int r) { return Value(r).substr(1) + "\t" + Time(r); }, '\t', true,
       [](std::string_view t) { return ParseTextTable(t, 3); },
       [] { return int64_t{ev.SpikeCount}; },
       [] { return double{ev.SpikeTimes[ev.SpikeCount - 1]}; }, 1, true},
      {"text table, spike times alone", "t [s]\n", [](int r) { return Value(r).substr(1); }, '\t',
       false, [](std::string_view t) { return ParseTextTable(t, 3); },
       [] { return int64_t{ev.SpikeCount}; },
       [] { return double{ev.SpikeTimes[ev.SpikeCount - 1]}; }, 1, true, true},
      {"ASC spike times", "# spikes\n", [](int r) { return Value(r).substr(1); }, ' ', false,
       [](std::string_view t) { return ParseASCSpikes(t); }, [] { return int64_t{ev.SpikeCount}; },
       [] { return double{ev.SpikeTimes[ev.SpikeCount - 1]}; }, 1, false, true},
      // Spike lists by column: a row ends after the last column that still
      // has a spike, so only the last number tells a cut.
      {"spike-column CSV", "unit_0,unit_1\n", csvRow, ',', false,
       [](std::string_view t) { return ParseSpikeColumnsCSV(t); },
       [] { return int64_t{rec.MEASpikeCounts1[2]}; },
       [] { return double{PlateSpikeList(1, 0, 1)[rec.MEASpikeCounts1[2] - 1]}; }, 1, false, true,
       3, 0, false, 2},
      {"Multi Channel CSV", testfiles::MakeMultiChannel({"21 (ID=1)", "31 (ID=2)"}, {}), csvRow,
       ',', false, [](std::string_view t) { return ParseMultiChannelCSV(t); },
       [] { return int64_t{rec.MEASpikeCounts1[2]}; },
       [] { return double{PlateSpikeList(1, 0, 1)[rec.MEASpikeCounts1[2] - 1]}; }, 1e-6, false,
       true, 3, 0, false, 1},
      // A spike per row: the time in field 3, the electrode (A1_12: well 0,
      // electrode 1) in field 4, the amplitude last.
      {"Axion spike list", testfiles::MakeAxion("Recording Name", "24-Well", {}, false),
       [](int r) { return ",," + Time(r) + ",A1_12," + Value(r); }, ',', true,
       [](std::string_view t) { return ParseAxionCSV(t); },
       [] { return int64_t{*MEASpikeCountRef(24, 0, 1, 0)}; },
       [] { return double{PlateSpikeList(24, 0, 1)[*MEASpikeCountRef(24, 0, 1, 0) - 1]}; }, 1,
       false, false, 1, 3, true},
  };
}

// The value that `f` stores of `row`: its first or its last field.
double StoredField(const Format& f, const std::string& row) {
  if (f.storedField > 0) {
    size_t from = 0;
    for (int k = 1; k < f.storedField; ++k) from = row.find(f.separator, from) + 1;
    return std::stod(row.substr(from, row.find(f.separator, from) - from));
  }
  const size_t sep = row.rfind(f.separator);
  return f.timeStored ? std::stod(row.substr(0, row.find(f.separator)))
                      : std::stod(row.substr(sep == std::string::npos ? 0 : sep + 1));
}

TEST(UnendedRows, EveryTextFormatKeepsAWholeLastRowAndLeavesOutOneThatStopsShort) {
  ASSERT_TRUE(ReserveSampleStore());
  for (const Format& f : Formats()) {
    std::string body = f.header;
    for (int r = 0; r < kRows - 1; ++r) body += f.row(r) + "\n";
    const std::string last = f.row(kRows - 1);
    const size_t lastSep = last.rfind(f.separator);
    // Where the last field begins: "35" of "35.0918" cut to "3".
    const size_t lastField = lastSep == std::string::npos ? 0 : lastSep + 1;
    struct Kind {
      const char* what;
      std::string tail;
      bool kept;
      bool needsFieldCount;
      bool needsOrder = false;
      bool insideLastField = false;
    };
    const Kind kinds[] = {
        {"whole, with its line end", last + "\r\n", true, false},
        {"whole, without its line end", last, true, false},
        {"cut after a point", last.substr(0, last.rfind('.') + 1), false, false, false, true},
        {"cut after an exponent mark", last + "e", false, false, false, true},
        {"cut after a sign", last.substr(0, lastSep + 1) + "-", false, false, false, true},
        {"cut after a separator", last.substr(0, lastSep + 1), false, true, false, true},
        {"one field short", last.substr(0, lastSep), false, true},
        {"cut inside its last time, before the time above it",
         last.substr(0, lastField + f.orderCut), false, false, true},
    };
    for (const Kind& k : kinds) {
      if (k.needsFieldCount && !f.fieldsCounted) continue;
      if (k.needsOrder && !f.ordered) continue;
      SCOPED_TRACE(std::string(f.name) + ": " + k.what + " \"" + k.tail + "\"");
      ResetRecordingStore();
      ResetEventStore();
      ClearShortfall();
      const ReadStatus s = f.parse(body + k.tail);
      ASSERT_TRUE(s.ok) << s.reason;
      // A reader that does not read the last field keeps the row cut in it.
      const bool withoutLastField = f.lastFieldUnread && k.insideLastField;
      const bool kept = k.kept || withoutLastField;
      const int rows = kept ? kRows : kRows - 1;
      ASSERT_EQ(f.count(), rows);
      const std::string lastKept = kept ? last : f.row(kRows - 2);
      EXPECT_FLOAT_EQ(static_cast<float>(f.last()),
                      static_cast<float>(StoredField(f, lastKept) * f.scale));
      const std::string note = ShortfallText(reader_shortfall);
      if (k.tail.ends_with("\n")) {
        EXPECT_EQ(note, "");
      } else if (withoutLastField) {
        EXPECT_EQ(note, " The last row of the file (row " + std::to_string(kRows) +
                            ") has no line end, and its last field \"" +
                            k.tail.substr(k.tail.rfind(f.separator) + 1) +
                            "\" is too short to be a value: the field is left out and the fields "
                            "before it are kept, but a file cut short may end the same way.");
      } else if (k.kept) {
        EXPECT_EQ(note, "");
      } else {
        EXPECT_EQ(note.rfind(" The file ends inside its last row, which has no line end and "
                             "stops short (",
                             0),
                  0u)
            << note;
        EXPECT_TRUE(note.ends_with("): the row is left out and " + std::to_string(rows) +
                                   " rows are kept."))
            << note;
        if (k.needsOrder) {
          EXPECT_NE(note.find("is before the"), std::string::npos) << note;
        }
      }
    }
  }
}

// A file cut at any byte of its last row loads every row before it, and the
// last row too when what is left of it is whole; it is never refused for
// what the cut left, and a row left out is always noted.
TEST(UnendedRows, EveryCutOfTheLastRowLoadsTheRowsBeforeItAndSaysSo) {
  ASSERT_TRUE(ReserveSampleStore());
  for (const Format& f : Formats()) {
    std::string body = f.header;
    for (int r = 0; r < kRows - 1; ++r) body += f.row(r) + "\n";
    const std::string last = f.row(kRows - 1);
    for (size_t cut = 1; cut <= last.size(); ++cut) {
      SCOPED_TRACE(std::string(f.name) + ": \"" + last.substr(0, cut) + "\"");
      ResetRecordingStore();
      ResetEventStore();
      ClearShortfall();
      const ReadStatus s = f.parse(body + last.substr(0, cut));
      ASSERT_TRUE(s.ok) << s.reason;
      EXPECT_GE(f.count(), kRows - 1);
      EXPECT_LE(f.count(), kRows);
      if (f.count() == kRows - 1) {
        EXPECT_FLOAT_EQ(static_cast<float>(f.last()),
                        static_cast<float>(StoredField(f, f.row(kRows - 2)) * f.scale));
        // A spike-list row that ends before its last column is whole: its
        // columns without a field have no spike in it. So is one whose last
        // field is too short to be read: such a field is passed over in
        // every row, with or without its line end.
        const size_t lastSep = last.rfind(f.separator);
        const bool listRow = !f.fieldsCounted && f.separator == ',';
        const bool unreadLastField =
            listRow && cut > lastSep + 1 && cut - lastSep - 1 <= f.shortestRead;
        if (unreadLastField) {
          EXPECT_EQ(ShortfallText(reader_shortfall), "");
        } else if (!(listRow && cut <= lastSep + 1)) {
          EXPECT_NE(ShortfallText(reader_shortfall), "");
        }
      }
    }
  }
}

// The rule itself: what it takes as a cut and what it names.
TEST(UnendedRows, TheRuleNamesWhyARowIsTakenAsCut) {
  struct Case {
    const char* data;
    RowFields rule;
    bool unended, cut;
    const char* why;
  };
  const Case cases[] = {
      {"1\t2\n3\t4\n", {}, false, false, ""},
      {"1\t2\n3\t4\n \t\n\n", {}, false, false, ""},  // blank lines after a whole row
      {"1\t2\n3\t4", {}, true, false, ""},
      {"1\t2\n3", {}, true, true, "it holds 1 of 2 fields"},
      {"1\t2\n3\t", {}, true, true, "it ends with a separator"},
      {"1\t2\n3\t4.", {}, true, true, "its last number \"4.\" stops short"},
      {"1\t2\n3\t4E", {}, true, true, "its last number \"4E\" stops short"},
      {"1\t2\n3\t-", {}, true, true, "its last number \"-\" stops short"},
      {"1\t2\t3", {"\t", false, 3}, true, false, ""},
      {"1\t2\t3\n4\t5", {"\t", false, 3}, true, true, "it holds 2 of 3 fields"},
      {"  1   2\n  3   4", {" ", true, 0}, true, false, ""},
      {"  1   2\n  3  ", {" ", true, 0}, true, true, "it holds 1 of 2 fields"},
      {"1,2,3\n4,", {",", false, -1}, true, false, ""},
      {"1,2,3\n4,5.", {",", false, -1}, true, true, "its last number \"5.\" stops short"},
      {"", {}, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const LastRow r = CheckLastRow(c.data, c.rule);
    EXPECT_EQ(r.unended, c.unended);
    EXPECT_EQ(r.cut, c.cut);
    EXPECT_EQ(r.why, c.why);
    const std::string_view data = c.data;
    EXPECT_EQ(r.rows, c.cut ? data.substr(0, data.rfind('\n') + 1) : data);
  }
}

// An OSF file cut inside its binary part, or right after the -1 of a unit
// while its text part names more: the complete units load, and the note
// says what follows the last one (spike times that no -1 closes, the bytes
// of a cut value, the units the text part names beyond them); one unit
// read alone says the same of itself.
TEST(UnendedRows, AnOSFFileCutShortSaysWhatItLeavesOut) {
  ASSERT_TRUE(ReserveSampleStore());
  const std::vector<std::vector<double>> units = {{0.1, 0.2, 0.3, 0.4}, {0.5, 0.6, 0.7, 0.8, 0.9}};
  const std::vector<std::string> two = {"Mark 1", "Mark 2"};
  const std::string closed = testfiles::MakeOSF(two, units);
  const std::string open = testfiles::MakeOSF(two, units, false);
  struct Case {
    const char* what;
    std::string bytes;
    int32_t inUse;
    std::string fileNote;
    int unit;        // read alone
    int32_t spikes;  // of that unit
    std::string unitNote;
  };
  const std::string unit2 =
      " The file ends inside unit 2 before the -1 that closes it: its 5 spike "
      "times are read, but a file cut short may end the same way";
  const std::string left5 =
      " The file ends inside unit 2, before the -1 that closes it: 5 spike times after the last "
      "complete unit are left out";
  const Case cases[] = {
      {"whole", closed, 2, "", 2, 5, ""},
      {"last unit not closed", open, 1, left5 + ".", 2, 5, unit2 + "."},
      {"last unit not closed, cut inside a value", open + "abc", 1,
       left5 + "; the last 3 bytes are part of a cut value.", 2, 5,
       unit2 + "; the last 3 bytes are part of a cut value."},
      {"cut after the -1 of unit 1 of 2", testfiles::MakeOSF(two, {units[1]}), 1,
       " The file names 2 units; 1 is present.", 1, 5, " The file names 2 units; 1 is present."},
      {"cut inside unit 2 of 3", testfiles::MakeOSF({"Mark 1", "Mark 2", "Mark 3"}, units, false),
       1, left5 + ". The file names 3 units; 1 is present and 1 is cut.", 1, 4,
       " The file names 3 units; 1 is present and 1 is cut."},
      {"names fewer than the units", testfiles::MakeOSF({"Mark 1"}, units), 2, "", 2, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecordingStore();
    ClearShortfall();
    ASSERT_TRUE(ParseOSFFile(c.bytes).ok);
    EXPECT_EQ(rec.ElectrodesInUse, c.inUse);
    EXPECT_EQ(ShortfallText(reader_shortfall), c.fileNote);
    ClearShortfall();
    ASSERT_TRUE(ParseOSFUnit(c.bytes, c.unit).ok);
    EXPECT_EQ(ev.SpikeCount, c.spikes);
    EXPECT_EQ(ShortfallText(reader_shortfall), c.unitNote);
  }
}

// A spike list reads a last field only when it is long enough ("4000000,7":
// the "7" is not read, in every row). A last row without a line end is read
// as the same row with its line end: the same spikes and no note.
TEST(UnendedRows, AShortLastFieldIsPassedOverWithOrWithoutALineEnd) {
  ASSERT_TRUE(ReserveSampleStore());
  std::string mc = testfiles::MakeMultiChannel({"21 (ID=1)", "31 (ID=2)"}, {});
  for (int r = 1; r <= 3; ++r) mc += std::to_string(r * 1000000) + "\r\n";
  std::string columns = "unit_0,unit_1\n";
  for (int r = 1; r <= 3; ++r) columns += std::to_string(r) + ".5\n";
  struct Case {
    const char* what;
    std::string text;
    std::function<ReadStatus(std::string_view)> parse;
    int32_t spikes;  // of electrode 0
    std::string note;
  };
  const auto parseMC = [](std::string_view t) { return ParseMultiChannelCSV(t); };
  const auto parseColumns = [](std::string_view t) { return ParseSpikeColumnsCSV(t); };
  const Case cases[] = {
      {"Multi Channel, after a time", mc + "4000000,7", parseMC, 4, ""},
      {"Multi Channel, after a time, with its line end", mc + "4000000,7\r\n", parseMC, 4, ""},
      {"Multi Channel, alone", mc + ",7", parseMC, 3, ""},
      {"Multi Channel, alone, with its line end", mc + ",7\r\n", parseMC, 3, ""},
      {"spike columns, after a time", columns + "4.5,12", parseColumns, 4, ""},
      {"spike columns, after a time, with its line end", columns + "4.5,12\n", parseColumns, 4, ""},
      {"spike columns, alone", columns + "12", parseColumns, 3, ""},
      {"spike columns, alone, with its line end", columns + "12\n", parseColumns, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecordingStore();
    ClearShortfall();
    ASSERT_TRUE(c.parse(c.text).ok);
    EXPECT_EQ(rec.MEASpikeCounts1[0], c.spikes);
    EXPECT_EQ(rec.MEASpikeCounts1[2], 0);
    EXPECT_EQ(ShortfallText(reader_shortfall), c.note);
  }
}

}  // namespace
}  // namespace ovn
