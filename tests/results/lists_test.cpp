// "List": the mEPSC event list and the I-V trace list, as blocks on sheet 2
// of the result workbook and as blocks appended to CSV and TXT files.
#include <gtest/gtest.h>

#include <limits>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "results/cells.h"
#include "results/event_lists.h"
#include "results/param_tables.h"
#include "results/results_test_util.h"
#include "results/workbook.h"

namespace ovn {
namespace {

using testutil::FakeHost;
using testutil::TempCwd;
namespace fs = std::filesystem;

// Checks how the mEPSC event list and the I-V trace list are written: as CSV and TXT blocks
// appended one below the other, and as workbook blocks placed side by side on sheet 2. SetUp fills
// the shared event store with three events and the I-V store with steps 1 to 4; Events and Steps
// turn these into the list data that each Save function takes. Every test works in a fresh current
// folder (TempCwd), and FakeHost collects any message shown; most tests expect none. TearDown
// resets the workbook session so no book is carried into the next test.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    excel = ExcelSessionState{};
    cursor = ResultCursor{};
    cfg.ParamExplain = 1;
    ResetEventStore();
    mepsc.MepscEventCount = 3;
    for (int e = 0; e < 3; ++e) {
      // Event e starts at 1000·(e+1) samples, with its peak 20 and its end 90 samples later; at dt
      // 0.0001 s event 1 reads TimRef 0.2, TimPeak 0.202 and TimEnd 0.209.
      ev.EventRefPos[e] = 1000 * (e + 1);
      ev.EventPeakPos[e] = 1000 * (e + 1) + 20;
      ev.EventEndPos[e] = 1000 * (e + 1) + 90;
      ev.EventRefLevel[e] = -1.25f * e;
      ev.EventPeakLevel[e] = -20.5f - e;
      ev.EventEndLevel[e] = -2.0f;
      ev.MepscIEI[e] = 0.1f * e;
      ev.MepscAmp[e] = 19.25f + e;
      ev.MepscArea[e] = 12345.678f;
      ev.MepscMonoTau[e] = 3.5f;
      ev.MepscBiRiseTau[e] = 0.75f;
      ev.MepscBiDecayTau[e] = 4.25f;
    }
    iv = IVResultStore{};
    // Steps are 1-based: currents of -50, 0, 50 and 100, so step 2 lists Current 0.000 and Vmax
    // -68.125, written as -68.13.
    for (int s = 1; s <= 4; ++s) {
      iv.IVIstep[s] = -100.0f + 50 * s;
      iv.IVVmMax[s] = -70.125f + s;
      iv.IVSpCount[s] = static_cast<float>(s - 1);
      iv.IVReboundSpCount[s] = 2;
      iv.IVSpThVm[s][1] = -40.5f;
      iv.IVSpKinkPhSl[s][1] = 12.0f;
    }
  }
  void TearDown() override { excel = ExcelSessionState{}; }
  // `count` lets the writer cut `last` to the final stored event, and `fitExpCount` sets how many
  // fit columns the sheet block carries.
  EventListData Events(int32_t first, int32_t last) {
    EventListData d;
    d.fileName = "cell 1.abf";
    d.dt = 0.0001;
    d.first = first;
    d.last = last;
    d.count = mepsc.MepscEventCount;
    d.fitExpCount = cfg.MFitExpCount;
    return d;
  }
  IVTraceListData Steps() { return IVTraceListData{"cell 2.abf", 1, 4, 4}; }
};

TEST_F(ListsTest, TextBlocksAppendOneBelowTheOther) {
  TempCwd cwd("lists_text");
  FakeHost host;
  // Events 1 to 9 yield rows for events 1 and 2 only, since there are just three events.
  ASSERT_TRUE(SaveEventListCsv(Events(1, 9)));  // past the last event: cut to it
  ASSERT_TRUE(SaveEventListCsv(Events(0, 0)));
  const std::string csv = testutil::ReadFile("cell 1.abf_EvList.csv");
  const std::string names = "NumEvent,TimRef,Ref,TimPeak,Peak,TimEnd,End,IEI,Amp,Area,\r\n";
  const std::string units = "[-],[s],[pA],[s],[pA],[s],[pA],[s],[pA],[fC],\r\n";
  // Each block is the names line, the units line, its rows and one empty line; a second save
  // appends a new block to the same file.
  EXPECT_EQ(csv, names + units +
                     "1,0.20000,-1.25,0.20200,-21.50,0.20900,-2.00,0.10000,20.25,12345.70,\r\n"
                     "2,0.30000,-2.50,0.30200,-22.50,0.30900,-2.00,0.20000,21.25,12345.70,\r\n"
                     "\r\n" +
                     names + units +
                     "0,0.10000,0.00,0.10200,-20.50,0.10900,-2.00,0.00000,19.25,12345.70,\r\n\r\n");
  // With first after last there are no rows, only the two header lines and the empty line.
  ASSERT_TRUE(SaveEventListTxt(Events(5, 4)));  // no event: names, units, empty line
  EXPECT_EQ(testutil::ReadFile("cell 1.abf_EvList.txt"),
            "    NumEvent      TimRef         Ref     TimPeak        Peak      TimEnd         "
            "End         IEI         Amp        Area\r\n         [-]         [s]        [pA]     "
            "    [s]        [pA]         [s]        [pA]         [s]        [pA]        [fC]\r\n"
            "\r\n");

  ASSERT_TRUE(SaveIVTraceListTxt(Steps()));
  const std::string txt = testutil::ReadFile("cell 2.abf_TrList.txt");
  // The header is thirteen right-aligned 12-character fields followed by CR LF.
  EXPECT_EQ(txt.substr(0, 12 * 13 + 2),
            "         Num     Current        Vmax        Vend        Rmax        Rend        Vsag"
            "         ADP       TauOn      TauOff       SpNum    SpNumPIR     Latency\r\n");
  EXPECT_NE(txt.find("\r\n           2       0.000      -68.13        0.00"), std::string::npos)
      << txt;
  ASSERT_TRUE(SaveIVTraceListCsv(Steps()));
  EXPECT_NE(testutil::ReadFile("cell 2.abf_TrList.csv").find("\r\n4,100.000,-66.13,"),
            std::string::npos);
  EXPECT_TRUE(host.messages.empty());
}

// fault: an event whose amplitude or interval is not a finite number was
// listed as "+INF" or "NAN" (the CSV and TXT lists) and "inf" / "nan" (a
// number cell of the sheet); it is listed as a quantity not measured (0).
TEST_F(ListsTest, AValueThatIsNotAFiniteNumberIsListedAsNotMeasured) {
  TempCwd cwd("lists_not_finite");
  FakeHost host;
  // Only event 1 gets the infinite amplitude and the NaN interval.
  ev.MepscAmp[1] = std::numeric_limits<float>::infinity();
  ev.MepscIEI[1] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(SaveEventListCsv(Events(1, 1)));
  ASSERT_TRUE(SaveEventListTxt(Events(1, 1)));
  ASSERT_TRUE(SaveEventListExcel(Events(1, 1)));
  EXPECT_NE(testutil::ReadFile("cell 1.abf_EvList.csv")
                .find("\r\n1,0.20000,-1.25,0.20200,-21.50,0.20900,-2.00,0.00000,0.00,12345.70,"),
            std::string::npos);
  const std::string txt = testutil::ReadFile("cell 1.abf_EvList.txt");
  EXPECT_NE(txt.find("     0.00000        0.00    12345.70"), std::string::npos) << txt;
  // Sheet 2, row 4 holds event 1 below the three header rows; column 8 is IEI and column 9 is Amp,
  // in the same order as the CSV columns.
  EXPECT_EQ(ExcelCell(2, 4, 8)->text, "0");
  EXPECT_EQ(ExcelCell(2, 4, 9)->text, "0");
}

// Under a decimal comma both text lists write their numbers with it; in the
// CSV list each number that holds it is quoted, so it stays one field, as in
// the parameter tables. Integers and names stay bare.
TEST_F(ListsTest, TextListsTakeTheRegionalDecimalSeparator) {
  TempCwd cwd("lists_regional");
  FakeHost host;
  SetRegionalDecimalSeparator(",");
  ASSERT_TRUE(SaveEventListCsv(Events(0, 0)));
  ASSERT_TRUE(SaveEventListTxt(Events(0, 0)));
  ASSERT_TRUE(SaveIVTraceListCsv(Steps()));
  // The separator is reset before the files are read, so a failing expectation below cannot leave
  // the comma in place for later tests.
  SetRegionalDecimalSeparator("");
  EXPECT_EQ(testutil::ReadFile("cell 1.abf_EvList.csv"),
            "NumEvent,TimRef,Ref,TimPeak,Peak,TimEnd,End,IEI,Amp,Area,\r\n"
            "[-],[s],[pA],[s],[pA],[s],[pA],[s],[pA],[fC],\r\n"
            "0,\"0,10000\",\"0,00\",\"0,10200\",\"-20,50\",\"0,10900\",\"-2,00\",\"0,00000\","
            "\"19,25\",\"12345,70\",\r\n\r\n");
  const std::string txt = testutil::ReadFile("cell 1.abf_EvList.txt");
  EXPECT_NE(txt.find("\r\n           0     0,10000        0,00     0,10200      -20,50"),
            std::string::npos)
      << txt;
  EXPECT_NE(testutil::ReadFile("cell 2.abf_TrList.csv").find("\r\n4,\"100,000\",\"-66,13\","),
            std::string::npos);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(ListsTest, SheetBlocksStandSideBySide) {
  TempCwd cwd("lists_sheet");
  FakeHost host;
  cfg.MFitExpCount = 1;
  ASSERT_TRUE(SaveEventListExcel(Events(0, 2)));
  cfg.MFitExpCount = 2;
  ASSERT_TRUE(SaveEventListExcel(Events(0, 2)));  // starts at column L
  ASSERT_TRUE(SaveEventListExcel(Events(0, 2)));  // and this one at column X
  // The first block, with one fit, spans columns 1..11; each two-fit block spans 12 columns
  // (12..23, then 24..35), so the counter ends at 36, the next free column.
  EXPECT_EQ(excel.ExcelColCounter[2], 1 + 11 + 12 + 12);
  const Workbook* book = ExcelCurrentBook();
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->sheets[1].name, "Event list");
  const auto text = [](int r, int c) {
    const WorkbookCell* cell = ExcelCell(2, r, c);
    return cell ? cell->text : "<none>";
  };
  EXPECT_EQ(text(1, 1), "File:");
  EXPECT_EQ(text(1, 2), "cell 1.abf");
  EXPECT_EQ(text(2, 11), "DecayTau");
  EXPECT_EQ(text(2, 12), "Num");
  EXPECT_EQ(text(2, 22), "RiseTau");
  EXPECT_EQ(text(2, 23), "DeacyTau");
  EXPECT_EQ(text(3, 9), "[pA]");
  EXPECT_EQ(text(4, 1), "0");
  EXPECT_EQ(text(6, 1), "2");
  EXPECT_EQ(ExcelCell(2, 2, 8)->fillColor, 0x808000u);
  EXPECT_EQ(ExcelCell(2, 2, 9)->fillColor, 0x000080u);
  EXPECT_EQ(ExcelCell(2, 2, 2)->comment, "Reference time of event");

  // The workbook on disk, read back with openpyxl.
  testutil::XlsxBook xlsx;
  // The in-memory checks above still count when the test skips here.
  if (!testutil::ReadXlsx(book->file, xlsx)) GTEST_SKIP() << "openpyxl missing";
  // Row 4 is event 0, so TimRef is 1000 samples × 0.0001 s.
  const auto* c = xlsx.at("Event list", 4, 2);  // TimRef of event 0
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, "n");
  EXPECT_DOUBLE_EQ(c->number(), 1000 * 0.0001);
  // Row 6, column 23 is event 2's decay time constant in the second block, 4.25.
  EXPECT_EQ(xlsx.at("Event list", 6, 23)->number(), 4.25);
  EXPECT_EQ(xlsx.at("Event list", 2, 8)->fill, "008080");
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(ListsTest, TraceListsLeaveOneEmptyColumn) {
  TempCwd cwd("lists_trace_sheet");
  FakeHost host;
  ASSERT_TRUE(SaveIVTraceListExcel(Steps()));
  // The first block fills columns 1..19, so the second one begins at 21 and ends at 39.
  ASSERT_TRUE(SaveIVTraceListExcel(Steps()));  // columns U .. AM; T stays empty
  const Workbook* book = ExcelCurrentBook();
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->sheets[1].name, "Trace list");
  EXPECT_EQ(ExcelCell(2, 2, 19)->text, "SpkKinkPh");
  EXPECT_EQ(ExcelCell(2, 2, 19)->comment, "First spike phase slope on  kink");
  EXPECT_EQ(ExcelCell(2, 2, 20), nullptr);
  EXPECT_EQ(ExcelCell(2, 2, 21)->text, "Num");
  EXPECT_EQ(ExcelCell(2, 2, 39)->text, "SpkKinkPh");
  // Steps 1 to 4 take rows 4 to 7, so row 7 of the second block's first column holds step 4.
  EXPECT_EQ(ExcelCell(2, 7, 21)->text, "4");
  EXPECT_EQ(ExcelCell(2, 2, 13)->fillColor, 0xFF0000u);
  testutil::XlsxBook xlsx;
  if (!testutil::ReadXlsx(book->file, xlsx)) GTEST_SKIP() << "openpyxl missing";
  // Row 5 is step 2, and column 3 holds its Vmax, -68.125 as written to the file.
  EXPECT_EQ(xlsx.at("Trace list", 5, 3)->number(), -70.125f + 2);
  // Column 35 of the second block holds step 4's first-spike threshold, -40.5.
  EXPECT_EQ(xlsx.at("Trace list", 7, 35)->number(), -40.5);
}

}  // namespace
}  // namespace ovn
