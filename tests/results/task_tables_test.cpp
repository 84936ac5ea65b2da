// The parameter tables of the mEPSC, spike-train, multi-unit, MEA and
// voltage-clamp tasks: their headers against the column lists kept in
// param_headers.tsv, the cell and field rules of their rows, the sheets they
// use, and Send over their selections.
#include "results/task_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_columns.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "results/cells.h"
#include "results/event_lists.h"
#include "results/results_test_util.h"
#include "results/send.h"
#include "results/statistics.h"
#include "results/task_sends.h"
#include "results/vc_tables.h"
#include "results/workbook.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

// The output kinds of SaveRes.
constexpr int kToSheet = 0, kToCsv = 1, kToTxt = 2;

using testutil::FakeHost;
using testutil::TempCwd;
namespace fs = std::filesystem;

// ---- the header fixture ----------------------------------------------------------------

struct HeaderRow {
  std::string excel, text, unit, comment;
  uint32_t colour = kNoHeaderColor;
};

std::map<std::string, std::vector<HeaderRow>> ReadHeaders() {
  std::map<std::string, std::vector<HeaderRow>> tables;
  std::ifstream in(std::string(OVN_SOURCE_DIR) + "/tests/results/param_headers.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string x;
    while (std::getline(s, x, '\t')) f.push_back(x);
    f.resize(7);
    HeaderRow r{f[2], f[3], f[4], f[5]};
    if (!f[6].empty()) r.colour = static_cast<uint32_t>(std::stoul(f[6], nullptr, 16));
    tables[f[0]].push_back(r);
  }
  return tables;
}

void ExpectHeaders(const std::vector<TableColumn>& cols, const std::vector<HeaderRow>& want,
                   bool textNames) {
  ASSERT_EQ(cols.size(), want.size());
  for (size_t k = 0; k < cols.size(); ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(cols[k].excelName, want[k].excel);
    if (textNames) {
      EXPECT_EQ(cols[k].textName, want[k].text);
    }
    EXPECT_EQ(cols[k].unit, want[k].unit);
    EXPECT_EQ(cols[k].comment, want[k].comment);
    EXPECT_EQ(cols[k].headerColor, want[k].colour);
  }
}

TEST(TaskTableHeaders, EveryTableHasTheColumnsOfItsList) {
  const auto h = ReadHeaders();
  ExpectHeaders(TableColumnsOf(MepscTable()), h.at("mEPSC"), true);
  ExpectHeaders(TableColumnsOf(SpTTable()), h.at("SpT"), true);
  ExpectHeaders(TableColumnsOf(MUATable()), h.at("MUA"), true);
  ExpectHeaders(TableColumnsOf(MEATable()), h.at("MEA"), true);
  ExpectHeaders(VCTableColumns(), h.at("VC"), false);
  ExpectHeaders(FixedVCTableColumns(), h.at("FixedVC"), false);
}

// ---- rows ----------------------------------------------------------------------------------

class TaskTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    SetDefaults();
    InitShared();
    ResetRecordingStore();
    ResetEventStore();
    ResetMepscStore();
    ResetVCStore();
    view = ViewState{};
    stats = ResultStats{};
    ResetMUAStore();
    ovnb = OvnbState{};
    excel = ExcelSessionState{};
    ExcelResetState();
    cursor = ResultCursor{};
    open_state.DataFileName = "rec.abf";
    rec.DataLoaded = 1;
  }
  void TearDown() override { excel = ExcelSessionState{}; }
  static const WorkbookCell* Cell(int sheet, int row, int col) {
    return ExcelCell(sheet, row, col);
  }
  static std::string Text(int sheet, int row, int col) {
    const WorkbookCell* c = ExcelCell(sheet, row, col);
    return c ? c->text : "";
  }
  static std::vector<std::string> Fields(const std::string& csvLine) {
    std::vector<std::string> f;
    std::string x;
    std::stringstream s(csvLine.substr(0, csvLine.find('\r')));
    while (std::getline(s, x, ',')) f.push_back(x);
    return f;
  }
  // The fields of every row of the CSV table `file` (a row begins with the
  // recording's name).
  static std::vector<std::vector<std::string>> CsvRows(const char* file) {
    const std::string csv = testutil::ReadFile(file);
    std::vector<std::vector<std::string>> rows;
    for (size_t at = csv.find("rec.abf"); at != std::string::npos; at = csv.find("rec.abf", at + 1))
      rows.push_back(Fields(csv.substr(at)));
    return rows;
  }
  // A one-well plate of 40 s with `electrodes` electrodes in the multi-unit
  // view, sent as CSV tables.
  static void MultiUnitPlate(int32_t electrodes) {
    cfg.CurrentTask = 3;
    cfg.MultiUnitMode = 1;
    cfg.SaveRes = 1;
    rec.PlateWells = 1;
    rec.ElectrodesInUse = electrodes;
    rec.RecordingDuration = 40.0f;
  }
  // The whole 40 s in view and one "Control" range of interest t0..t1 s.
  static void ControlRange(float t0, float t1) {
    view.ZoomLastTime = 40.0f;
    view.RoiCount = 1;
    view.RoiTimeRanges[1] = {t0, t1};
    view.RoiTypes[1] = 1;  // "Control"
  }
  FakeHost host;
};

// Mono-exponential fits: the bi-exponential columns are empty cells and 0.00
// fields; settings columns are grey; the label takes its range's colour.
TEST_F(TaskTablesTest, MepscRowFollowsTheCellRulesOfEachColumn) {
  TempCwd cwd("task_mepsc_row");
  cfg.MFitExpCount = 1;
  cfg.MEstimNoise = 4.5f;
  mepsc.MepscVhold = -70.25f;
  mepsc.MepscFitCount = 0;
  mepsc.MepscFreq = 2.5f;
  rec.SampleInterval = 1e-4;
  view.ZoomFirstSample = 10'000;
  view.ZoomLastSample = 59'999;
  view.ZoomFirstItem = 3;
  view.ZoomLastItem = 12;
  stats.MEPSCStats.IEI = {0, 0, 0.4f, 0.1f, 0.35f};
  stats.MEPSCStats.Amp = {0, 0, 21.456f, 3.3f, 20.0f};
  stats.MEPSCStats.MonoTau = {0, 0, 5.5f, 0, 5.25f};
  view.RoiTypes[2] = 3;  // "Washout"
  ASSERT_TRUE(SaveTableRow(MepscTable(), 0, kToSheet, "Washout"));
  ASSERT_TRUE(SaveTableRow(MepscTable(), 0, kToCsv, "Washout"));
  const struct {
    int col;
    const char* excel;  // "" : empty cell
    const char* text;
    bool grey;
  } cases[] = {
      {5, "  -70.25", "-70.25", false}, {6, "    4.50", "4.50", true},
      {7, "       1", "1", true},       {8, "     2.0", "2.0", true},
      {9, "    15.0", "15.0", true},    {10, "Washout", "Washout", false},
      {11, "    1.00", "1.00", false},  {12, "    6.00", "6.00", false},
      {13, "      10", "10", false},    {14, "   0.400", "0.400", false},
      {16, "   0.100", "0.100", false}, {17, "   2.500", "2.500", false},
      {18, "   21.46", "21.46", false}, {21, "", "0.00", false},
      {24, "       1", "1", true},      {25, "0", "0", false},
      {26, "    5.50", "5.50", false},  {28, "", "0.00", false},
      {29, "", "0.00", false},          {34, "", "0.00", false},
  };
  const auto rows = CsvRows("OVn_Params_mEPSC.csv");
  ASSERT_FALSE(rows.empty());
  const auto& f = rows.back();
  ASSERT_EQ(f.size(), 34u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(Text(1, 5, c.col), c.excel);
    EXPECT_EQ(f[static_cast<size_t>(c.col - 1)], c.text);
    const WorkbookCell* cell = Cell(1, 5, c.col);
    EXPECT_EQ(cell && cell->hasFont && cell->fontColor == 0xC0C0C0, c.grey);
  }
  EXPECT_EQ(Cell(1, 5, 10)->fillColor, 0x98FB98u);  // type 3: third colour
  EXPECT_EQ(excel.Workbooks[0].sheets[0].name, "mEPSC params");
  EXPECT_EQ(Cell(1, 3, 15)->fillColor, 0x808000u);  // "IEI Median"
  EXPECT_EQ(Cell(1, 3, 15)->fontColor, 0xFFFFFFu);
}

// fault: a value that is not a finite number was written as such, "NAN"
// and "+INF", where a quantity not measured is written as 0 (an empty
// sheet cell): a spreadsheet reading the table takes "+INF" for text or
// for an infinity. No cell holds one now.
TEST_F(TaskTablesTest, ValueThatIsNotAFiniteNumberIsWrittenAsNotMeasured) {
  TempCwd cwd("task_not_a_number");
  mepsc.MepscFreq = std::numeric_limits<float>::quiet_NaN();
  stats.MEPSCStats.Amp = {0, 0, std::numeric_limits<float>::infinity(), 3.3f, 20.0f};
  ASSERT_TRUE(SaveTableRow(MepscTable(), 0, kToSheet, "Full"));
  ASSERT_TRUE(SaveTableRow(MepscTable(), 0, kToCsv, "Full"));
  ASSERT_TRUE(SaveTableRow(MepscTable(), 0, kToTxt, "Full"));
  EXPECT_EQ(Text(1, 5, 17), "");
  EXPECT_EQ(Text(1, 5, 18), "");
  const auto rows = CsvRows("OVn_Params_mEPSC.csv");
  ASSERT_EQ(rows.size(), 1u);
  const auto& f = rows.back();
  EXPECT_EQ(f[16], "0.000");
  EXPECT_EQ(f[17], "0.00");
  const std::string txt = testutil::ReadFile("OVn_Params_mEPSC.txt");
  EXPECT_NE(txt.find("     0.000      0.00"), std::string::npos) << txt;
  for (const std::string& file : {testutil::ReadFile("OVn_Params_mEPSC.csv"), txt}) {
    EXPECT_EQ(file.find("INF"), std::string::npos) << file;
    EXPECT_EQ(file.find("NAN"), std::string::npos) << file;
  }
}

// Electrode 3 of well 2 (0-based) is "3" / "4"; ten spikes of which four
// carry a burst flag give 0.4; zero statistics are empty, negative ones are
// written in the sheet and left empty in the text tables; an electrode
// without a spike in the window has a burst ratio of 0 (not 0/0).
TEST_F(TaskTablesTest, MultiUnitRowRules) {
  TempCwd cwd("task_mua_row");
  mua.MUAZoomFirstSpike[3] = 5;
  mua.MUAZoomLastSpike[3] = 14;
  mua.MUAZoomFirstBurst[3] = 0;
  mua.MUAZoomLastBurst[3] = -1;
  float* flags = MUASlot(MUASpikeBurstFlag, 3);
  std::fill_n(flags, 40, 0.0f);
  for (int i : {5, 6, 7, 20}) flags[i] = 2;  // spike 20 lies outside the window
  flags[14] = 3;
  stats.SpTStats.ISI = {0, 0, 0.25f, 0, -0.5f};  // median negative
  stats.SpTStats.Freq = 10;
  view.ZoomLastTime = 1;
  EXPECT_FLOAT_EQ(MUABurstRatio(3), 0.4f);
  ASSERT_TRUE(SaveMUARow(2, 3, kToSheet, "Full"));
  ASSERT_TRUE(SaveMUARow(2, 3, kToCsv, "Full"));
  // No spike in the window: ratio 0.
  mua.MUAZoomFirstSpike[4] = 7;
  mua.MUAZoomLastSpike[4] = 6;
  mua.MUAZoomLastBurst[4] = -1;
  EXPECT_EQ(MUABurstRatio(4), 0.0f);
  ASSERT_TRUE(SaveMUARow(2, 4, kToSheet, "Full"));
  ASSERT_TRUE(SaveMUARow(2, 4, kToCsv, "Full"));

  const auto rows = CsvRows("OVn_Params_MUA.csv");
  ASSERT_GE(rows.size(), 2u);
  const auto& f3 = rows[rows.size() - 2];
  const auto& f4 = rows.back();
  const struct {
    int col;
    const char* excel3;
    const char* text3;
    const char* excel4;
    const char* text4;
  } cases[] = {
      {5, "3", "3", "3", "3"},
      {6, "4", "4", "5", "5"},
      {10, "10", "10", "0", "0"},
      {11, "   0.250", "0.250", "   0.250", "0.250"},
      {12, "  -0.500", "", "  -0.500", ""},
      {13, "", "", "", ""},
      {14, "  10.000", "10.000", "  10.000", "10.000"},
      {15, "0", "0", "0", "0"},
      {16, "", "", "", ""},
      {31, "  0.4000", "0.4000", "0", "0.0000"},
      {32, "", "", "", ""},
  };
  ASSERT_EQ(f3.size(), 32u);
  ASSERT_EQ(f4.size(), 32u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(Text(kMUASheet, 5, c.col), c.excel3);
    EXPECT_EQ(f3[static_cast<size_t>(c.col - 1)], c.text3);
    EXPECT_EQ(Text(kMUASheet, 6, c.col), c.excel4);
    EXPECT_EQ(f4[static_cast<size_t>(c.col - 1)], c.text4);
  }
  // The TXT table pads an empty field like any other.
  ASSERT_TRUE(SaveMUARow(2, 3, kToTxt, "Full"));
  const std::string txt = testutil::ReadFile("OVn_Params_MUA.txt");
  const std::string row = txt.substr(txt.rfind("rec.abf"));
  EXPECT_EQ(row.size(), 108u + 28 * 10 + 2);
}

// Single-train and multi-unit rows of task 3 go to sheets of their own, each
// with its header, so no sheet mixes the two column layouts.
TEST_F(TaskTablesTest, SpikeTrainAndMultiUnitRowsKeepTheirOwnSheets) {
  TempCwd cwd("task_spt_mua_sheets");
  mua.MUAZoomLastSpike[0] = 4;
  ASSERT_TRUE(SaveTableRow(SpTTable(), 0, kToSheet, "Full"));
  ASSERT_TRUE(SaveMUARow(0, 0, kToSheet, "Full"));
  ASSERT_TRUE(SaveTableRow(SpTTable(), 0, kToSheet, "Custom"));
  ASSERT_TRUE(SaveMUARow(0, 0, kToSheet, "Custom"));
  const Workbook& b = excel.Workbooks.back();
  ASSERT_GE(b.sheets.size(), 4u);
  EXPECT_EQ(b.sheets[0].name, "SpT params");
  EXPECT_EQ(b.sheets[3].name, "MUA params");
  EXPECT_EQ(Text(1, 3, 5), "Selection");
  EXPECT_EQ(Text(kMUASheet, 3, 5), "WellNo.");
  EXPECT_EQ(Text(1, 6, 5), "Custom");
  EXPECT_EQ(Text(kMUASheet, 6, 7), "Custom");
  EXPECT_EQ(Text(1, 7, 1), "");
  // "Del" blanks the last row of the sheet written last.
  EXPECT_TRUE(DeleteLastExcelRow());
  EXPECT_EQ(Text(kMUASheet, 6, 7), "");
  EXPECT_EQ(Text(1, 6, 5), "Custom");
}

// The MEA electrode's name comes from the name table of the loaded plate.
TEST_F(TaskTablesTest, MeaElectrodeNameFromThePlatesOwnTable) {
  TempCwd cwd("task_mea_names");
  rec.ElectrodeNames[5] = "one-well 5";
  rec.ElectrodeNames24[3][5] = "B4_22";
  rec.ElectrodeNames48[7][5] = "A8_22";
  const struct {
    int64_t wells;
    int32_t well, electrode;
    const char* name;
  } cases[] = {
      {1, 0, 5, "one-well 5"}, {24, 3, 5, "B4_22"}, {48, 7, 5, "A8_22"},
      {48, 48, 5, ""},         {96, 0, 5, ""},      {1, 0, 64, ""},
  };
  for (const auto& c : cases) {
    ovnb.WellNum = c.wells;
    ovnb.SelWell = c.well;
    ovnb.SelElectrode = c.electrode;
    EXPECT_EQ(SelectedElectrodeName(), c.name) << c.wells << " " << c.well;
  }
  ovnb.WellNum = 48;
  ovnb.SelWell = 7;
  ovnb.SelElectrode = 0;
  rec.ElectrodeNames48[7][0] = "A8_11 long name";
  ASSERT_TRUE(SaveTableRow(MEATable(), 0, kToSheet, "Full"));
  ASSERT_TRUE(SaveTableRow(MEATable(), 0, kToTxt, "Full"));
  EXPECT_EQ(excel.Workbooks[0].sheets[0].name, "MEA event params");
  EXPECT_EQ(Text(1, 5, 6), "0");
  EXPECT_EQ(Text(1, 5, 7), "A8_11 long name");
  const std::string txt = testutil::ReadFile("OVn_Params_MEA.txt");
  // Written whole, directly after the electrode number's column.
  EXPECT_NE(txt.find("         0A8_11 long name"), std::string::npos);
}

// ---- voltage clamp ------------------------------------------------------------------

// "Fixed VC params" colours the label by the position of the matching range;
// a range of type 0 (no type) gives no colour; "VC params" has no label.
TEST_F(TaskTablesTest, VoltageClampSheetsAndLabelColours) {
  TempCwd cwd("task_vc_sheets");
  vc.VCSameStepLevel = 1;
  view.FirstVisibleItem = 2;
  view.LastVisibleItem = 9;
  stats.VCStepStats.Iampmax = {0, 0, -512.34f, 10.0f, 0};
  stats.VCStepStats.LeakR = {0, 0, 510.0f, 0, 505.56f};
  cfg.AcuteTreatNames[0] = "Zero";
  const struct {
    const char* label;
    uint8_t types[7];
    bool coloured;
    uint32_t fill;
  } cases[] = {
      {"Control", {0, 3, 1}, true, 0x8080F0},     // second range: second colour
      {"Zero", {0, 0, 0, 0, 0, 0, 0}, false, 0},  // type 0: default colours
      {"Full", {0, 2}, false, 0},
  };
  int row = 5;
  for (const auto& c : cases) {
    std::copy(std::begin(c.types), std::end(c.types), view.RoiTypes);
    ASSERT_TRUE(SaveVCParamsExcel(c.label));
    const WorkbookCell* cell = Cell(kFixedVCSheet, row, 5);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text, c.label);
    EXPECT_EQ(cell->hasFill, c.coloured) << c.label;
    if (c.coloured) {
      EXPECT_EQ(cell->fillColor, c.fill);
    }
    ++row;
  }
  EXPECT_EQ(excel.Workbooks[0].sheets[2].name, "Fixed VC params");
  EXPECT_EQ(Text(3, 5, 6), "2");
  EXPECT_EQ(Text(3, 5, 7), "9");
  EXPECT_EQ(Text(3, 5, 8), "  -512.3");
  EXPECT_EQ(Text(3, 5, 9), "0");
  EXPECT_EQ(Text(3, 5, 10), "    10.0");
  EXPECT_EQ(Text(3, 5, 21), "   505.6");
  EXPECT_EQ(Text(1, 3, 1), "");  // sheet 1 untouched

  vc.VCSameStepLevel = 0;
  vc.VCLeakV0Mean = -66.666f;
  ASSERT_TRUE(SaveVCParamsExcel("Full"));
  ASSERT_TRUE(SaveVCParamsExcel("Control"));
  EXPECT_EQ(excel.Workbooks[0].sheets[0].name, "VC params");
  for (int r : {5, 6}) {
    EXPECT_EQ(Text(1, r, 1), "rec.abf");
    EXPECT_EQ(Text(1, r, 2), " ");
    EXPECT_EQ(Text(1, r, 5), "  -66.67");
    EXPECT_EQ(Text(1, r, 6), "");
  }
}

// Blocks of 11 columns from row 6 (rows 4 and 5 empty); the leak-subtracted
// currents under the same names; an empty step range writes the header only
// and says so; a block past the sheet's last column is cut and says so.
TEST_F(TaskTablesTest, VoltageClampTraceListBlocks) {
  TempCwd cwd("task_vc_list");
  const auto h = ReadHeaders().at("VCTraceList");
  for (int s = 1; s <= 3; ++s) {
    vc.VCVcmd[s] = -40.0f + 10 * s;
    vc.VCImax[s] = 100.0f * s;
    vc.VCImaxLsub[s] = 90.0f * s;
    vc.VCCapPeak[s] = 0.125f * s;
  }
  ASSERT_TRUE(SaveVCTraceListExcel(1, 3));
  cfg.LeakSub = 1;
  ASSERT_TRUE(SaveVCTraceListExcel(2, 3));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(excel.Workbooks[0].sheets[1].name, "Trace list");
  for (int k = 0; k < 11; ++k) {
    EXPECT_EQ(Text(2, 2, 1 + k), h[static_cast<size_t>(k)].excel);
    EXPECT_EQ(Text(2, 3, 1 + k), h[static_cast<size_t>(k)].unit);
    EXPECT_EQ(Text(2, 2, 12 + k), h[static_cast<size_t>(k)].excel);
  }
  EXPECT_EQ(Text(2, 1, 1), "File:");
  EXPECT_EQ(Text(2, 1, 2), "rec.abf");
  EXPECT_EQ(Text(2, 1, 12), "File:");  // column L
  EXPECT_EQ(Text(2, 4, 1), "");
  EXPECT_EQ(Text(2, 5, 1), "");
  EXPECT_EQ(Text(2, 6, 1), "1");
  EXPECT_EQ(Text(2, 8, 2), "-10");
  EXPECT_EQ(Text(2, 8, 3), "300");
  EXPECT_EQ(Text(2, 8, 11), "0.375");
  EXPECT_EQ(Text(2, 6, 12), "2");
  EXPECT_EQ(Text(2, 6, 14), "180");  // leak-subtracted
  EXPECT_EQ(Text(2, 8, 12), "");
  EXPECT_TRUE(Cell(2, 6, 3)->numeric);

  ASSERT_TRUE(SaveVCTraceListExcel(1, 0));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(Text(2, 2, 23), "Num");
  EXPECT_EQ(Text(2, 6, 23), "");
  EXPECT_EQ(excel.ExcelColCounter[2], 34);

  host.messages.clear();
  excel.ExcelColCounter[2] = kMaxColumns - 3;
  ASSERT_TRUE(SaveVCTraceListExcel(1, 2));
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"The trace list was cut at the last column of the sheet"});
  EXPECT_EQ(Text(2, 2, kMaxColumns), "Iend");
  EXPECT_EQ(Text(2, 7, kMaxColumns), "0");
  host.messages.clear();
  EXPECT_FALSE(SaveVCTraceListExcel(1, 2));
  EXPECT_EQ(host.messages.size(), 1u);
}

// The List command of a voltage-clamp recording, given as often as a user
// fills the sheet: 1,489 blocks of 11 columns fit; the next one has room for
// 5 columns (up to "Vhold"), is written up to the last column and says it
// was cut. fault:
// the cut was not said, and the six columns left out were lost without a
// word.
TEST_F(TaskTablesTest, TheListThatReachesTheLastColumnSaysItWasCut) {
  TempCwd cwd("task_vc_list_cut");
  cfg.CurrentTask = 4;
  cfg.SaveRes = 0;
  markers.Level4Count = 1;
  vc.VCVcmd[1] = -30.0f;
  vc.VCImax[1] = 100.0f;
  vc.VCIend[1] = 40.0f;
  constexpr int kWhole = (kMaxColumns - 1) / kVCTraceListColumns;  // 1,489
  for (int k = 0; k < kWhole; ++k) ASSERT_TRUE(SaveListForTask(4, "rec.abf")) << k;
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(excel.ExcelColCounter[2], 1 + kWhole * kVCTraceListColumns);
  EXPECT_TRUE(SaveListForTask(4, "rec.abf"));
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"The trace list was cut at the last column of the sheet"});
  EXPECT_EQ(Text(2, 1, kMaxColumns - 4), "File:");
  EXPECT_EQ(Text(2, 2, kMaxColumns - 1), "Iend");
  EXPECT_EQ(Text(2, 6, kMaxColumns - 1), "40");
  EXPECT_EQ(Text(2, 2, kMaxColumns), "Vhold");
  markers = StimMarkerState{};
}

// ---- Send over selections ------------------------------------------------------------

// Twelve events at 0.5 s, 1.0 s, .. 6.0 s of a 10 s trace at 10 kHz; event i
// has amplitude 10 + i.
class MepscSendTest : public TaskTablesTest {
 protected:
  void SetUp() override {
    TaskTablesTest::SetUp();
    cfg.CurrentTask = 2;
    rec.SampleInterval = 1e-4;
    rec.TraceLength = 100'000;
    mepsc.MepscEventCount = 12;
    for (int i = 0; i < 12; ++i) {
      ev.EventPeakPos[i] = ev.EventRefPos[i] = 5000 * (i + 1);
      ev.EventEndPos[i] = 5000 * (i + 1) + 100;
      ev.MepscAmp[i] = 10.0f + i;
      ev.MepscIEI[i] = i < 11 ? 0.5f : 0.0f;
    }
    view.ZoomFirstSample = 0;
    view.ZoomLastSample = rec.TraceLength - 1;
  }
};

// fault (NumFits): the count of the whole recording's fits in every row
// made a "Control" row of 6 events say 9 fits. The "Full" row too counts
// the events with a time constant, not the fits the last run counted.
TEST_F(MepscSendTest, WholeViewWithTwoRangesWritesFullAndARowPerRange) {
  TempCwd cwd("task_mepsc_send");
  cfg.MFitExpCount = 1;
  mepsc.MepscFitCount = 9;  // as the last run counted them
  for (const int e : {0, 1, 2, 7, 8}) ev.MepscMonoTau[e] = 5.0f;
  view.RoiCount = 2;
  view.RoiRanges[1] = {0, 32'000};       // events 0..5
  view.RoiTypes[1] = 1;                  // "Control"
  view.RoiRanges[2] = {40'000, 99'999};  // events 7..11
  view.RoiTypes[2] = 3;                  // "Washout"
  cfg.SaveRes = 1;
  EXPECT_EQ(SendResults(), 3);
  const auto rows = CsvRows("OVn_Params_mEPSC.csv");
  ASSERT_EQ(rows.size(), 3u);
  const struct {
    const char* label;
    const char* t1;
    const char* num;
    const char* ampMean;
    const char* ampMedian;
    const char* fits;  // NumFits: the fitted events of the row's selection
  } want[] = {{"Full", "10.00", "12", "15.50", "15.50", "5"},
              {"Control", "3.20", "6", "12.50", "12.50", "3"},
              {"Washout", "10.00", "5", "19.00", "19.00", "2"}};
  for (size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(want[r].label);
    EXPECT_EQ(rows[r][9], want[r].label);
    EXPECT_EQ(rows[r][11], want[r].t1);
    EXPECT_EQ(rows[r][12], want[r].num);
    EXPECT_EQ(rows[r][17], want[r].ampMean);
    EXPECT_EQ(rows[r][18], want[r].ampMedian);
    EXPECT_EQ(rows[r][24], want[r].fits);
  }
  // The view and the statistics are those before Send.
  EXPECT_EQ(view.ZoomFirstSample, 0);
  EXPECT_EQ(view.ZoomLastSample, 99'999);
  EXPECT_EQ(view.ZoomLastItem, 11);
  EXPECT_FLOAT_EQ(stats.MEPSCStats.Amp.Mean, 15.5f);
}

// The row of a partial view holds the statistics the zoom window's
// handlers computed for it, and the Send leaves them as they are.
TEST_F(MepscSendTest, PartialViewWritesOneCustomRowOnly) {
  TempCwd cwd("task_mepsc_custom");
  view.ZoomFirstSample = 20'000;
  view.RoiCount = 2;
  view.RoiRanges[1] = {0, 30'000};
  view.RoiTypes[1] = 1;
  // What the zoom window's handler computes for the window.
  FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
  CalcMEPSCStats(0);
  cfg.SaveRes = 0;
  EXPECT_EQ(SendResults(), 1);
  EXPECT_EQ(Text(1, 5, 10), "Custom");
  EXPECT_EQ(Text(1, 5, 13), "       9");  // events 3..11
  EXPECT_EQ(Text(1, 5, 18), "   17.00");  // their amplitudes 13..21
  EXPECT_FLOAT_EQ(stats.MEPSCStats.Amp.Mean, 17.0f);
  EXPECT_EQ(view.ZoomLastItem, 11);
  EXPECT_EQ(Text(1, 6, 10), "");
}

// A spike train loaded as a sampled trace, its whole sample window in view,
// one range of interest: a "Full" row and the range's row, whose frequency
// is the range's spikes over its length.
TEST_F(TaskTablesTest, SpikeTrainRangeRowFrequency) {
  TempCwd cwd("task_spt_send");
  cfg.CurrentTask = 3;
  cfg.SaveRes = 2;
  rec.TraceHasSamples = 1;
  rec.SampleInterval = 1e-3;
  rec.TraceLength = 20'000;
  rec.RecordingDuration = 20.0f;
  ev.SpikeCount = 40;
  for (int i = 0; i < 40; ++i) {
    ev.EventPeakPos[i] = 250 + 500 * i;  // 2 Hz
    ev.SpikeTimes[i] = ev.EventPeakPos[i] * 1e-3f;
    ev.ISISeries[i] = 0.5f;
  }
  view.ZoomFirstSample = 0;
  view.ZoomLastSample = rec.TraceLength - 1;
  view.RoiCount = 1;
  view.RoiRanges[1] = {5000, 9000};  // spikes at 5.25 .. 8.75 s: 8 spikes in 4 s
  view.RoiTypes[1] = 1;
  EXPECT_EQ(SendResults(), 2);
  const std::string txt = testutil::ReadFile("OVn_Params_SpT.txt");
  std::vector<std::string> lines;
  for (size_t at = txt.find("rec.abf"); at != std::string::npos; at = txt.find("rec.abf", at + 1))
    lines.push_back(txt.substr(at + 108, txt.find('\r', at) - at - 108));
  ASSERT_EQ(lines.size(), 2u);
  std::vector<std::string> range;
  std::stringstream s(lines[1]);
  for (std::string x; s >> x;) range.push_back(x);
  ASSERT_GE(range.size(), 9u);
  EXPECT_EQ(range[1], "5.00");
  EXPECT_EQ(range[2], "9.00");
  EXPECT_EQ(range[3], "8");
  EXPECT_EQ(range[7], "2.000");
}

// fault: an MEA electrode whose trace was refused (its open said why) sent
// a row of zeros that passed for a silent electrode. It sends no row.
TEST_F(TaskTablesTest, RefusedMeaTraceSendsNoRow) {
  TempCwd cwd("task_mea_refused");
  cfg.CurrentTask = 5;
  rec.TraceHasSamples = 1;
  rec.SampleInterval = 1e-4;
  rec.TraceLength = 0;
  rec.RecordingDuration = 0.0f;
  ovnb.TraceProblem = "a sample beyond what an amplifier gives";
  view.ZoomFirstSample = 0;
  view.ZoomLastSample = -1;
  for (const int saveRes : {kToSheet, kToCsv, kToTxt}) {
    cfg.SaveRes = static_cast<uint8_t>(saveRes);
    EXPECT_EQ(SendResults(), 0) << saveRes;
  }
  EXPECT_EQ(fs::directory_iterator(cwd.dir()), fs::directory_iterator{});
  // The same electrode read: its row is written.
  ovnb.TraceProblem.clear();
  cfg.SaveRes = kToCsv;
  EXPECT_EQ(SendResults(), 1);
}

// The multi-unit view: one "Full" row per electrode with spikes, then with a
// range of interest a row for it after each electrode's "Full" row; a
// window ending beyond the recording is neither partial nor whole: no row.
TEST_F(TaskTablesTest, MultiUnitSendWritesTheElectrodesWithSpikes) {
  TempCwd cwd("task_mua_send");
  MultiUnitPlate(4);
  const int32_t counts[4] = {5, 3, 0, 256};
  for (int e = 0; e < 4; ++e) {
    *MEASpikeCountRef(1, 0, e, 0) = counts[e];
    for (int i = 0; i < counts[e]; ++i)
      rec.TraceStore[MEASpikeIndex(1, 0, e, 0, i)] = 0.1f * static_cast<float>(i + 1);
  }
  ControlRange(0.0f, 1.05f);
  EXPECT_EQ(SendResults(), 6);
  const auto rows = CsvRows("OVn_Params_MUA.csv");
  const struct {
    const char* elec;
    const char* label;
    const char* spikes;
    const char* freq;
  } want[] = {{"1", "Full", "5", "0.125"},   {"1", "Control", "5", "4.762"},
              {"2", "Full", "3", "0.075"},   {"2", "Control", "3", "2.857"},
              {"4", "Full", "256", "6.400"}, {"4", "Control", "10", "9.524"}};
  ASSERT_EQ(rows.size(), 6u);
  for (size_t r = 0; r < 6; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rows[r][4], "1");
    EXPECT_EQ(rows[r][5], want[r].elec);
    EXPECT_EQ(rows[r][6], want[r].label);
    EXPECT_EQ(rows[r][9], want[r].spikes);
    EXPECT_EQ(rows[r][13], want[r].freq);
  }
  EXPECT_EQ(view.ZoomLastTime, 40.0f);

  view.RoiCount = 0;
  view.ZoomLastTime = 41.0f;
  EXPECT_EQ(SendResults(), 0);
}

// A Send for a well whose electrodes have no spikes writes nothing, in
// every output kind, and says why (it said nothing).
TEST_F(TaskTablesTest, MultiUnitWellWithoutSpikesWritesNothing) {
  for (int saveRes = 0; saveRes <= 2; ++saveRes) {
    SCOPED_TRACE(saveRes);
    TempCwd cwd("task_mua_nospikes");
    MultiUnitPlate(4);
    cfg.SaveRes = static_cast<uint8_t>(saveRes);
    view.ZoomLastTime = 40.0f;
    host.messages.clear();
    EXPECT_EQ(SendResults(), 0);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"the file holds no spike time of well 1: it has no row to "
                                       "send"});
    EXPECT_EQ(fs::directory_iterator(cwd.dir()), fs::directory_iterator{});
  }
}

// After the multi-unit chain of the well, each row carries the electrode's
// bursts of its window: 20 bursts of four spikes 10 ms apart every 2 s; the
// "Control" range 0 .. 9 s holds the first five; every spike is in a burst.
TEST_F(TaskTablesTest, MultiUnitRowsCarryTheBurstsOfTheirWindow) {
  TempCwd cwd("task_mua_bursts");
  MultiUnitPlate(2);
  int32_t n = 0;
  for (int k = 0; k < 20; ++k)
    for (int j = 0; j < 4; ++j)
      rec.TraceStore[MEASpikeIndex(1, 0, 0, 0, n++)] = 0.5f + 2.0f * k + 0.01f * j;
  *MEASpikeCountRef(1, 0, 0, 0) = n;
  RunMUAAnalysisHeadless(0);
  ASSERT_EQ(mua.MUABurstCount[0], 20);
  ControlRange(0.0f, 9.0f);
  EXPECT_EQ(SendResults(), 2);
  const auto rows = CsvRows("OVn_Params_MUA.csv");
  ASSERT_EQ(rows.size(), 2u);
  // SpNum, BurstNum, BCPMean, BLMean, BSpNMean, BRatio.
  const std::vector<std::pair<size_t, std::vector<std::string>>> want = {
      {9, {"80", "20"}},        {14, {"20", "5"}},        {15, {"2.000", "2.000"}},
      {18, {"0.030", "0.030"}}, {21, {"4.000", "4.000"}}, {30, {"1.0000", "1.0000"}}};
  for (const auto& [col, v] : want) {
    SCOPED_TRACE(col);
    EXPECT_EQ(rows[0][col], v[0]);
    EXPECT_EQ(rows[1][col], v[1]);
  }
  // The view's window and its ranges are back after the Send.
  EXPECT_EQ(mua.MUAZoomLastSpike[0], n - 1);
  EXPECT_EQ(mua.MUAZoomLastBurst[0], 19);
}

// A synthetic recording whose steps all go to one potential, through the
// voltage-clamp chain and Send, read back with openpyxl: the "Fixed VC
// params" row holds the mean, median and S.D. of the step results.
TEST_F(TaskTablesTest, VoltageClampRecordingSentAndReadBack) {
  TempCwd cwd("task_vc_send");
  markers = StimMarkerState{};
  vcsynth::Protocol p;
  p.leakdV = -40;
  p.stepV.assign(static_cast<size_t>(p.steps), -20.0);
  vcsynth::Cell cell;
  cell.ionic = true;
  const fs::path file = cwd.dir() / "same_level.ddf";
  std::ofstream(file, std::ios::binary) << vcsynth::MakeDDF(p, vcsynth::Make(p, cell));
  cfg.CurrentTask = 4;
  ASSERT_TRUE(OpenRecording(4, file).loaded);
  rec.DataLoaded = 1;
  cfg.LeakSub = 1;
  PrepareVCAfterOpen();
  RunVCAnalysisHeadless();
  ASSERT_EQ(vc.VCSameStepLevel, 1);
  const int n = VCStepCount();
  ASSERT_EQ(n, p.steps);
  view.FirstVisibleItem = 1;
  view.LastVisibleItem = n;
  cfg.SaveRes = 0;
  EXPECT_EQ(SendResults(), 1);
  testutil::XlsxBook book;
  const Workbook* wb = ExcelCurrentBook();
  ASSERT_NE(wb, nullptr);
  if (!testutil::ReadXlsx(wb->file, book)) GTEST_SKIP() << "openpyxl is not installed";
  // Independent statistics of the five step results.
  const float* arrays[5] = {vc.VCIampmaxLsub, vc.VCIampendLsub, vc.VCTtoPeakLsub, vc.VCTHalfActLsub,
                            vc.VCLeakR};
  const int decimals[5] = {1, 1, 2, 2, 1};
  for (int k = 0; k < 5; ++k) {
    std::vector<double> v(arrays[k] + 1, arrays[k] + n + 1);
    double mean = 0;
    for (double x : v) mean += x;
    mean /= n;
    double ss = 0;
    for (double x : v) ss += (x - mean) * (x - mean);
    const double sd = std::sqrt(ss / (n - 1));
    std::sort(v.begin(), v.end());
    const double median =
        n % 2 ? v[static_cast<size_t>(n / 2)]
              : (v[static_cast<size_t>(n / 2 - 1)] + v[static_cast<size_t>(n / 2)]) / 2;
    const double tol = 0.5 * std::pow(10.0, -decimals[k]) + 1e-3 * std::fabs(mean);
    const double want[3] = {mean, median, sd};
    for (int part = 0; part < 3; ++part) {
      const testutil::XlsxCell* c = book.at("Fixed VC params", 5, 8 + 3 * k + part);
      ASSERT_NE(c, nullptr) << k << " " << part;
      EXPECT_EQ(c->kind, "n");
      EXPECT_NEAR(c->number(), want[part], tol) << k << " " << part;
    }
  }
  EXPECT_EQ(book.at("Fixed VC params", 5, 5)->value, "Full");
  EXPECT_EQ(book.at("Fixed VC params", 5, 7)->number(), n);
  EXPECT_EQ(book.at("Fixed VC params", 3, 8)->value, "Max Mean");

  // The List command: the trace list with the leak-subtracted currents, the
  // stored values unrounded.
  ASSERT_TRUE(SaveListForTask(4, "same_level.ddf"));
  testutil::XlsxBook list;
  ASSERT_TRUE(testutil::ReadXlsx(ExcelCurrentBook()->file, list));
  EXPECT_EQ(list.at("Trace list", 1, 2)->value, "same_level.ddf");
  const float* columns[11] = {nullptr,           vc.VCVcmd,        vc.VCImaxLsub,
                              vc.VCIendLsub,     vc.VCVhold,       vc.VCIholdLsub,
                              vc.VCIampmaxLsub,  vc.VCIampendLsub, vc.VCTtoPeakLsub,
                              vc.VCTHalfActLsub, vc.VCCapPeak};
  for (int step = 1; step <= n; ++step)
    for (int k = 0; k < 11; ++k) {
      const testutil::XlsxCell* c = list.at("Trace list", 5 + step, 1 + k);
      const double want = columns[k] ? columns[k][step] : step;
      if (want == 0 && !c) continue;
      ASSERT_NE(c, nullptr) << step << " " << k;
      // The stored float32, unrounded (the file keeps 16 digits).
      EXPECT_EQ(static_cast<float>(c->number()), static_cast<float>(want)) << step << " " << k;
    }
}

}  // namespace
}  // namespace ovn
