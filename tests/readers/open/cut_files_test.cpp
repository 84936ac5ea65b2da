// Files cut at any point and channels the task does not analyse, through the
// open sequence: a cut ATF loads the whole rows before the cut with their
// exact values and says so (a last row that holds every field is kept
// without a note), or is refused naming the cut; a refusal of a cut
// file says both; a channel that no analysis reads is range-checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/stores.h"
#include "readers/formats/spike_times.h"
#include "readers/open/open_recording.h"
#include "support/abf_writer.h"
#include "support/reader_fixtures.h"
#include "support/reader_test_support.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

namespace fx = fixtures;

std::filesystem::path Write(const std::string& name, const std::string& bytes) {
  return testing::WriteTestFile("cut_files", name, bytes);
}

// A gap-free ATF of a current and a voltage whose values have signs and
// several digits ("-22.0918"), so that a cut inside a value can still read
// as a number.
std::string SignedATF(int rows, double dt = 1e-4) {
  std::string f =
      "ATF\t1.0\r\n7\t3\r\n\"AcquisitionMode=Gap Free\"\r\n\"SignalsExported=Im,Vm\"\r\n";
  f += "\"Time (s)\"\t\"Im (pA)\"\t\"Vm (mV)\"\r\n";
  for (int r = 0; r < rows; ++r)
    f += fx::Num(r * dt) + "\t" + fx::Num(-22.0918 - 0.5 * r) + "\t" + fx::Num(-65.25 + r) + "\r\n";
  return f;
}

class CutFiles : public testing::FreshStoresTest {
 protected:
  // Opens every cut of a gap-free ATF of 12 rows `dt` apart (mEPSC).
  void CheckEveryCutOfAnATF(double dt);
};

void CutFiles::CheckEveryCutOfAnATF(double dt) {
  const int kRows = 12;
  const std::string whole = SignedATF(kRows, dt);
  ASSERT_TRUE(OpenRecording(2, Write("whole.atf", whole)).loaded);
  const double interval = rec.SampleInterval;
  ASSERT_NEAR(interval, dt, 1e-9);
  const std::vector<float> im(TraceSlot(2, 0), TraceSlot(2, 0) + kRows);
  const std::vector<float> vm(TraceSlot(2, 1), TraceSlot(2, 1) + kRows);
  const size_t firstRow = whole.find("\r\n0\t") + 2;
  int loaded = 0, refused = 0;
  for (size_t cut = firstRow; cut < whole.size(); ++cut) {
    SCOPED_TRACE(
        "cut at byte " + std::to_string(cut) + " after \"" +
        whole.substr(whole.rfind('\n', cut - 1) + 1, cut - whole.rfind('\n', cut - 1) - 1) + "\"");
    SetUp();
    const std::string text = whole.substr(0, cut);
    const OpenResult r = OpenRecording(2, Write("cut.atf", text));
    const bool atRowEnd = text.back() == '\n' || text.back() == '\r';
    if (!r.loaded) {
      // Only a cut inside the two rows that give the interval is refused.
      EXPECT_EQ(r.detail,
                "the file ends inside its first two data rows, which give the sampling interval");
      // The box names the cause the reader knows.
      EXPECT_EQ(r.message,
                "Error opening cut.atf\rthe file ends inside its first two data rows, which give "
                "the sampling interval");
      ++refused;
      continue;
    }
    ++loaded;
    // The interval of the whole file, from its first two whole rows.
    EXPECT_EQ(rec.SampleInterval, interval);
    // The whole rows before the cut, with the values of the whole file.
    int rows = 0;
    for (char c : text.substr(firstRow)) rows += c == '\n';
    if (text.back() == '\r') ++rows;
    // A last row cut inside its last value that still holds three fields
    // and a number that does not stop short ("-53.2" of "-53.25") cannot be
    // told from a whole row: it is kept, with the value as it stands.
    const std::string tail = atRowEnd ? std::string() : text.substr(text.rfind('\n') + 1);
    const size_t tabs = static_cast<size_t>(std::count(tail.begin(), tail.end(), '\t'));
    const char end = tail.empty() ? '\0' : tail.back();
    const bool keptRow = tabs == 2 && end != '\t' && end != '-' && end != '.';
    ASSERT_EQ(rec.ChannelSamples[2], rows + (keptRow ? 1 : 0));
    for (int i = 0; i < rows; ++i) {
      EXPECT_EQ(TraceSlot(2, 0)[i], im[i]) << i;
      EXPECT_EQ(TraceSlot(2, 1)[i], vm[i]) << i;
    }
    if (atRowEnd) {
      EXPECT_EQ(r.shortfall, "");
    } else if (keptRow) {
      EXPECT_EQ(TraceSlot(2, 0)[rows], im[rows]);
      EXPECT_EQ(TraceSlot(2, 1)[rows], std::stof(tail.substr(tail.rfind('\t') + 1)));
      EXPECT_EQ(r.shortfall, "");
    } else {
      EXPECT_NE(r.shortfall.find("stops short"), std::string::npos) << r.shortfall;
      EXPECT_NE(
          r.shortfall.find(std::to_string(rows) + (rows == 1 ? " row is" : " rows are") + " kept."),
          std::string::npos)
          << r.shortfall;
    }
  }
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 10);
}

TEST_F(CutFiles, EveryCutOfAnATFInsideItsDataLoadsTheWholeRowsExactlyOrIsRefusedNamingTheCut) {
  // 10 kHz, and 8 kHz whose second time (0.000125) cut short reads as
  // another number ("0.0001", "0.00012").
  for (const double dt : {1e-4, 1.25e-4}) {
    SCOPED_TRACE("interval " + fx::Num(dt));
    CheckEveryCutOfAnATF(dt);
  }
}

// A spike-time table of exactly 11 rows whose last row has no line end
// opens with every spike and no note; its last spike sets the duration.
TEST_F(CutFiles, ASpikeTimeTableOfElevenRowsWithoutItsLastLineEndOpens) {
  std::string f = "Time [s]\r\n";
  for (int r = 1; r <= 11; ++r) f += fx::Num(r * 0.125 + 0.0031) + (r < 11 ? "\r\n" : "");
  const OpenResult r = OpenRecording(3, Write("spikes11.txt", f));
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_EQ(ev.SpikeCount, 11);
  EXPECT_EQ(ev.SpikeTimes[10], static_cast<float>(11 * 0.125 + 0.0031));
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>((11 * 0.125 + 0.0031) * 1.002));
  EXPECT_EQ(r.shortfall, "");
  EXPECT_EQ(open_state.Shortfall, "");
}

// A spike-time file cut inside its last number can leave a time before the
// one above it ("1" of "127.0368" after 12.5): without a line end that row
// is the cut row, left out and named, and the rows before it load exactly;
// with its line end an ASC or a table is refused for its order, as a damaged
// list is. In a spike list "1" is a field too short to be read, passed over
// in every row, with or without its line end.
// Every spike-time format that reads rows of text, through the open.
TEST_F(CutFiles, ASpikeTimeFileCutInsideItsLastNumberKeepsTheRowsBeforeIt) {
  const std::string times = "1.5\r\n2.5\r\n3.5\r\n12.5\r\n1";
  std::string txtRows;  // a table needs 11 rows; the 4 of `times` end it
  for (int r = 1; r <= 7; ++r) txtRows += fx::Num(r * 0.125) + "\r\n";
  struct Case {
    const char* name;
    std::string head;
    int32_t kept;                      // spikes loaded
    std::function<float(int32_t)> at;  // spike i of the train or of electrode 0
    std::string why;                   // as the note names it
    double scale;                      // of the times against their text
  };
  const std::string before = "its time, 1 s, is before the 12.5 s above it";
  const std::string tooShort;  // no reason: the row is read as any row
  const auto train = [](int32_t i) { return ev.SpikeTimes[i]; };
  // Line 1 as the CSV sniffing knows a "Multi Channel" export.
  const auto multiChannel = [](const std::vector<std::string>& names) {
    const std::string s = testfiles::MakeMultiChannel(names, {});
    return "MC Multi Channel" + s.substr(s.find("\r\n"));
  };
  const auto electrode0 = [](int32_t i) { return PlateSpikeList(1, 0, 0)[i]; };
  const Case cases[] = {
      {"cut.asc", "", 4, train, before, 1},
      {"cut.txt", "Time [s]\r\n" + txtRows, 11, train, before, 1},
      {"cut_mc.csv", multiChannel({"21 (ID=1)"}), 4, electrode0, tooShort, 1e-6},
      {"cut_units.csv", "unit_0\r\n", 4, electrode0, tooShort, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const OpenResult r = OpenRecording(3, Write(c.name, c.head + times));
    ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
    const int32_t count = ev.SpikeCount > 0 ? ev.SpikeCount : rec.MEASpikeCounts1[0];
    ASSERT_EQ(count, c.kept);
    EXPECT_EQ(c.at(c.kept - 1), static_cast<float>(12.5 * c.scale));
    EXPECT_EQ(c.at(c.kept - 4), static_cast<float>(1.5 * c.scale));
    // A field too short to be read is passed over, as in every row: the row
    // reads as it does with its line end, and nothing is said.
    EXPECT_EQ(r.shortfall,
              c.why == tooShort
                  ? ""
                  : " The file ends inside its last row, which has no line end and stops short (" +
                        c.why + "): the row is left out and " + std::to_string(c.kept) +
                        " rows are kept.");
    // The same row with its line end: a time out of order refuses the file.
    SetUp();
    const OpenResult whole = OpenRecording(3, Write(c.name, c.head + times + "\r\n"));
    EXPECT_EQ(whole.shortfall, "");
    if (c.why == tooShort) {
      EXPECT_TRUE(whole.loaded);
      EXPECT_EQ(rec.MEASpikeCounts1[0], 4);
    } else {
      EXPECT_FALSE(whole.loaded);
      EXPECT_NE(whole.detail.find(" is before the "), std::string::npos) << whole.detail;
    }
  }
  // In a spike list the time of a longer field is ordered as in a train.
  SetUp();
  const OpenResult mc = OpenRecording(
      3, Write("cut_mc12.csv", multiChannel({"21 (ID=1)", "31 (ID=2)"}) +
                                   "1.5,4.5\r\n2.5,5.5\r\n3.5,6.5\r\n12.5,127.5\r\n14.5,12"));
  ASSERT_TRUE(mc.loaded) << mc.detail;
  EXPECT_EQ(rec.MEASpikeCounts1[0], 4);
  EXPECT_EQ(rec.MEASpikeCounts1[2], 4);
  EXPECT_EQ(mc.shortfall,
            " The file ends inside its last row, which has no line end and stops short (its time "
            "in column 2, 1.2e-05 s, is before the 0.0001275 s above it): the row is left out and "
            "4 rows are kept.");
  // Four rows are too few for a table: refused, and said to be cut.
  SetUp();
  const OpenResult few = OpenRecording(3, Write("cut4.txt", "Time [s]\r\n" + times));
  EXPECT_FALSE(few.loaded);
  EXPECT_EQ(
      few.detail.rfind("4 data rows; at least 11 are needed; the file ends inside its last row", 0),
      0u)
      << few.detail;
  EXPECT_EQ(few.message, "Error opening cut4.txt\r" + few.detail);
}

// A refusal for a reason of the task (no steps) of a file that is also cut
// short keeps its message; the detail names both.
TEST_F(CutFiles, ARefusedFileThatIsAlsoCutKeepsItsMessageAndNamesTheCutInItsDetail) {
  const std::string flat = fx::MakeEpisodicATF(2, 20);
  // Cut after the time of the last row.
  const size_t lastRow = flat.rfind("\r\n", flat.size() - 3) + 2;
  const std::string cut = flat.substr(0, flat.find('\t', lastRow) + 1);
  const OpenResult whole = OpenRecording(1, Write("flat.atf", flat));
  ASSERT_FALSE(whole.loaded);
  ASSERT_EQ(whole.message, "No current steps found in flat.atf\r");
  SetUp();
  const OpenResult r = OpenRecording(1, Write("flat_cut.atf", cut));
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(r.message, "No current steps found in flat_cut.atf\r");
  EXPECT_EQ(r.detail, whole.detail +
                          "; the file ends inside its last row, which has no line end and stops "
                          "short (it holds 2 of 5 fields): the row is left out and 19 rows are "
                          "kept.");
  EXPECT_EQ(open_state.Shortfall, "");
}

// A channel that the task does not analyse is shown by the channel panels
// and written by the trace exports: a sample beyond what an amplifier gives
// there refuses the file as it does in an analysed channel.
TEST_F(CutFiles, AChannelTheTaskDoesNotAnalyseIsRangeCheckedToo) {
  for (int version : {1, 2}) {
    SCOPED_TRACE("ABF " + std::to_string(version));
    ovn::testing::SynthABF s;
    s.version = version;
    s.mode = 3;
    s.channels = {{"Im", "pA"}, {"Temp", "degC"}};
    s.channels[1].instrumentScale = 1e-30f;
    for (int i = 0; i < 4000; ++i) s.int16Data.push_back(static_cast<int16_t>(i % 200 - 100));
    const std::vector<uint8_t> b = ovn::testing::WriteABF(s);
    SetUp();
    const OpenResult r = OpenRecording(2, Write("aux.abf", std::string(b.begin(), b.end())));
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.message, "Error opening aux.abf\r" + r.detail);
    EXPECT_EQ(r.detail.rfind("sample 1 of the second channel is ", 0), 0u) << r.detail;
    EXPECT_NE(r.detail.find(", beyond the 1e+13 that any amplifier gives"), std::string::npos)
        << r.detail;
    // The same file with a sound gain loads.
    s.channels[1].instrumentScale = 1.0f;
    const std::vector<uint8_t> ok = ovn::testing::WriteABF(s);
    SetUp();
    EXPECT_TRUE(OpenRecording(2, Write("aux_ok.abf", std::string(ok.begin(), ok.end()))).loaded);
  }
}

}  // namespace
}  // namespace ovn
