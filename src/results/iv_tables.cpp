/*
 * Builds the column lists of the I-V parameter tables and writes one row of them, either as cells
 * on a workbook sheet or as a line appended to a CSV or TXT table file. IVValueColumn reads text
 * names and values from the I-V column table. kIVColumns adds sheet names, units, comments,
 * colours and formats for the same 41 value columns. kFixedEntries maps seven statistics of the
 * step record to three columns each. Column lists are built on first use and kept. BeginExcelRow
 * writes a sheet header through WriteIVHeaderExcel or WriteFixedIVHeaderExcel only while that
 * sheet has no rows, and SaveIVParamsExcel sends the row to the fixed sheet when
 * iv.IVIrregularSteps is set.
 */
#include "results/iv_tables.h"

#include <cstdint>

#include "analysis/iv/iv_columns.h"
#include "analysis/iv/iv_store.h"
#include "foundation/view_state.h"
#include "results/cells.h"
#include "results/export_file.h"
#include "results/results_host.h"
#include "results/statistics.h"
#include "results/workbook.h"

namespace ovn {

namespace {

// The one place that reads the I-V column table: text name and table value
// of value column v (1..41, table column v + 4).
struct IVValue {
  std::string_view name;
  double value;
};
// Value column v is element v - 1 of IVParamColumns(), read afresh on every call: v = 17
// (CSpLimit) is element 16, table column 21.
IVValue IVValueColumn(int v) {
  const ParamColumn& c = IVParamColumns()[static_cast<size_t>(v - 1)];
  return {c.text, c.value(0)};
}

// Sheet texts and formats of value columns 5..45 (index v - 1). Excel: real
// with `excelDecimals`; text: fixed with `textDecimals` and P `precision`.
struct IVColumnSpec {
  const char* excelName;
  const char* unit;
  const char* comment;
  // Passed with the header cell to ExcelSetCellColors when the IV header is written; kNone leaves
  // the header cell as it is.
  uint32_t headerColor;
  int excelDecimals;
  int textDecimals;
  int precision;
};

constexpr uint32_t kNone = kNoHeaderColor;

// Entry v - 1 must describe the same column as IVParamColumns()[v - 1]. Moving or inserting an
// entry here without the same change there pairs names and formats with the wrong values.
const IVColumnSpec kIVColumns[kIVParamColumns] = {
    {"Irest", "[pA]", "Holding current", kNone, 2, 2, 6},
    {"Vrest", "[mV]", "Mean membrane potential preceding steps at holding current", 0x008000, 2, 2,
     6},
    {"Rmax,v(0)", "[MOhm]", "Input resistance at rest calculated from V-I fit", kNone, 2, 2, 7},
    {"Rend,v(0)", "[MOhm]", "Input resistance at rest calculated from V-I fit", kNone, 2, 2, 7},
    {"Rmax(0)", "[MOhm]", "Input resistance at rest calculated from maximal voltage deflections",
     0x808000, 2, 2, 7},
    {"Rend(0)", "[MOhm]",
     "Input resistance at rest calculated from voltage deflections at the end of step", kNone, 2, 2,
     7},
    {"RmaxSl", "[MOhm/nA]", "Slope of the resistance curve for Rmax at I=0", kNone, 2, 2, 6},
    {"RendSl", "[MOhm/nA]", "Slope of the resistance curve for Rend at I=0", kNone, 2, 2, 6},
    {"MTau(0)", "[ms]", "Extrapolated membrane time constant at I=0", 0x808080, 2, 2, 7},
    {"MCap(0)", "[pF]", "Estimated membrane capacitance at I=0", kNone, 2, 2, 7},
    {"Vmsag(0)", "[%]", "Extrapolated relative voltage sag I=0", kNone, 2, 2, 6},
    {"VmsagSl", "[mV/nA]", "Slope of the voltage sag at I=0", 0x000080, 2, 2, 6},
    {"ADP(0)", "[%]", "Extrapolated relative afterdepolarization at I=0", kNone, 2, 2, 6},
    {"VmADPSl", "[mV/nA]", "Slope of the afterdepolarization curve at I=0", 0x008080, 2, 2, 6},
    {"Rhbase", "[pA]", "Rheobase, threshold current of firing", 0xFF0000, 1, 1, 6},
    {"I-O Gain", "[1/nA]", "Slope of the I-O curve between rheobase and spike number limit", kNone,
     1, 1, 6},
    {"CSpLimit", "[pA]", "Current limit for cumulative spike counts", kNone, 1, 1, 6},
    {"CSpCount", "[-]", "Cumulative spike count up to current limit", kNone, 0, 0, 6},
    {"Latency(1.3)", "[ms]", "Spike latency at 1.3-times rheobase", 0x800080, 2, 2, 6},
    {"MeanLat", "[ms]", "Mean spike latency until cumulative spike limit", kNone, 2, 2, 6},
    {"MinPhase", "[-]", "Average Vm minimum phase for 1st ISI", kNone, 2, 2, 6},
    {"SpkTh", "[mV]", "Average 1st spike threshold voltage", kNone, 2, 2, 6},
    {"SpkAmp", "[mV]", "Average 1st spike amplitude", 0x808080, 2, 2, 6},
    {"SpkHW", "[ms]", "Average 1st spike half-width", kNone, 2, 2, 6},
    {"SpkPosSl", "[mV/ms]", "Average 1st upshoot slope", kNone, 2, 1, 6},
    {"SpkNegSl", "[mV/ms]", "Average 1st decay slope", kNone, 2, 1, 6},
    {"SpkPosPh", "[-]", "Phase of upshoot slope maximum", kNone, 3, 3, 6},
    {"SpkNegPh", "[-]", "Phase of decay slope maximum", kNone, 3, 3, 6},
    {"SpkTimtoPeak", "[ms]", "Average 1st spike time-to-peak", kNone, 2, 2, 6},
    {"SpkFallTime", "[ms]", "Average 1st spike fall time", kNone, 2, 2, 6},
    {"SpkAHP", "[mV]", "Average 1st spike afterhyperpolarization", 0x7280FA, 2, 2, 6},
    {"SpkTtoKink", "[ms]", "Time-to-kink", kNone, 2, 2, 6},
    {"SpkVmKink", "[mV]", "Membrane potential at kink location", kNone, 2, 1, 6},
    {"SpkKinkMax", "[mV/ms2]", "Kink maximal 2nd der", kNone, 2, 2, 6},
    {"SpkKinkMin", "[mV/ms2]", "Kink minimal 2nd der", 0x2D52A0, 2, 2, 6},
    {"SpkPhaseSl", "[1/ms]", "Initial slope of the phase trajectory", kNone, 3, 2, 6},
    {"SpkKinkSl", "[1/ms]", "Slope of the phase within kink", kNone, 3, 2, 6},
    {"ISICntrs", "[-]", "Mean ISI irregularity (contrast)", kNone, 3, 3, 6},
    {"ISIBness", "[-]", "Mean ISI burstiness", kNone, 3, 3, 6},
    {"ISIAcc", "[-]", "Mean ISI accommodation (full)", kNone, 3, 3, 6},
    {"ISIAcc1", "[-]", "Mean ISI accommodation (first/last)", kNone, 3, 3, 6},
};

// The CSpLimit cell gets a grey font on the sheet. The CSpCount value is taken from
// iv.IVParams.CSpCount instead of the column table, and -1 there is written as 0 on the sheet and
// as "-" in text.
constexpr int kCSpLimitColumn = 17;  // value columns (table columns 21, 22)
constexpr int kCSpCountColumn = 18;

// Statistics columns of "Fixed IV params": three per entry, commented
// ",Mean " + what, "Median " + what and "Standard deviation of " + sdOf.
struct FixedEntrySpec {
  const char* name;  // "Rmax" -> "Rmax Mean", "Rmax Median", "Rmax S.D."
  const char* unit;
  const char* what;
  const char* sdOf;
  int decimals;
  // Passed as the last argument of WriteExcelFloatCell for all three cells of the entry; true only
  // for spike count and latency.
  bool zeroShown;
  // Member of IVStepStatsRecord whose Mean, Median and SD fill the entry's three columns;
  // SaveFixedIVParamsExcel applies it to stats.IVStepStats.
  const StatEntry IVStepStatsRecord::*entry;
};

using Stats = IVStepStatsRecord;
// Seven entries give 21 statistics columns; with the four common and three selection columns that
// makes 28. BuildFixedIVColumns loops to 7, so the array length and that loop must change
// together.
const FixedEntrySpec kFixedEntries[7] = {
    {"Rmax", "[MOhm]", "membrane resistance", "Rmax", 1, false, &Stats::Rmax},
    {"Rend", "[MOhm]", "Rend", "Rend", 1, false, &Stats::Rend},
    {"Vsag", "[mV]", "voltage sag", "voltage sag", 2, false, &Stats::Vsag},
    {"ADP", "[mV]", "ADP", "ADP", 2, false, &Stats::Adp},
    {"Tau", "[ms]", "time constant", "TauOn", 2, false, &Stats::TauOn},
    {"Spnum", "[-]", "spike count", "spike count", 2, true, &Stats::SpCount},
    {"Lat", "[ms]", "1st spike latency", "1st spike latency", 2, true, &Stats::SpLatency},
};

// Four common columns, then one per value column, 4 + 41 = 45; the text name comes from the column
// table, all other texts from kIVColumns.
std::vector<TableColumn> BuildIVColumns() {
  std::vector<TableColumn> cols(kCommonColumns, kCommonColumns + kCommonColumnCount);
  for (int v = 1; v <= kIVParamColumns; ++v) {
    const IVColumnSpec& s = kIVColumns[v - 1];
    // The column texts are string literals, so their views end in a NUL.
    cols.push_back({s.excelName, IVValueColumn(v).name.data(), s.unit, s.comment, s.headerColor});
  }
  return cols;
}

std::vector<TableColumn> BuildFixedIVColumns() {
  std::vector<TableColumn> cols(kCommonColumns, kCommonColumns + kCommonColumnCount);
  cols.push_back({"Selection", "Selection", "[-]", "Which part of the trace is used for analysis"});
  cols.push_back({"Sweep0", "Sweep0", "[#]", "Start sweep of selection"});
  cols.push_back({"Sweep1", "Sweep1", "[#]", "End sweep of selection"});
  // Names and comments live as long as the program: built once into static
  // storage.
  static std::vector<std::string> names;
  static std::vector<std::string> comments;
  // TableColumn keeps raw char pointers, so these strings are filled completely once, before any
  // c_str() is taken, and never grow again; refilling would reallocate them and leave earlier
  // pointers dangling.
  if (names.empty())
    for (const FixedEntrySpec& e : kFixedEntries) {
      // Each entry adds names and comments in the order Mean, Median, S.D., so index k * 3 + p
      // below finds both. For Tau this gives "Tau Mean", "Tau Median", "Tau S.D.", and the S.D.
      // comment "Standard deviation of TauOn" through sdOf.
      for (const char* part : {" Mean", " Median", " S.D."})
        names.push_back(e.name + std::string(part));
      comments.push_back(",Mean " + std::string(e.what));
      comments.push_back("Median " + std::string(e.what));
      comments.push_back("Standard deviation of " + std::string(e.sdOf));
    }
  for (int k = 0; k < 7; ++k)
    for (int p = 0; p < 3; ++p) {
      const size_t i = static_cast<size_t>(k * 3 + p);
      cols.push_back(
          {names[i].c_str(), names[i].c_str(), kFixedEntries[k].unit, comments[i].c_str()});
    }
  return cols;
}

bool SaveIVParamsFile(char separator, const char* extension) {
  const std::string file = ResultsPath(std::string(kIVTableName) + extension).string();
  std::string error;
  const bool ok =
      AppendTableFile(file, WriteIVHeaderText(separator), WriteIVRowText(separator), error);
  return ReportFileFailure(file, ok, error);
}

}  // namespace

const std::vector<TableColumn>& IVTableColumns() {
  // Built on the first call; the reference stays valid for the rest of the program.
  static const std::vector<TableColumn> cols = BuildIVColumns();
  return cols;
}

const std::vector<TableColumn>& FixedIVTableColumns() {
  static const std::vector<TableColumn> cols = BuildFixedIVColumns();
  return cols;
}

void WriteIVHeaderExcel() {
  WriteExcelHeaderBlock(IVTableColumns(), true);
}

void WriteFixedIVHeaderExcel() {
  WriteExcelHeaderBlock(FixedIVTableColumns(), false);
}

bool SaveIVParamsExcel(const std::string& label) {
  // A regular ladder goes to "IV params", whose header is written only while that sheet's row
  // counter is still 1.
  if (iv.IVIrregularSteps) return SaveFixedIVParamsExcel(label);
  if (!BeginExcelRow(kIVSheet, "IV params", WriteIVHeaderExcel)) return false;
  WriteExcelCommonCells();
  for (int v = 1; v <= kIVParamColumns; ++v) {
    const IVColumnSpec& s = kIVColumns[v - 1];
    const double value = IVValueColumn(v).value;
    // Each cell write advances cursor.ResCol, so ResCol - 1 addresses the CSpLimit cell just
    // written when its font turns grey.
    if (v == kCSpLimitColumn) {
      WriteExcelFloatCell(static_cast<float>(value), s.excelDecimals, true);
      ExcelSetFontColor(cursor.ResParamSheet, cursor.ResRow, cursor.ResCol - 1, 0xC0C0C0);
    } else if (v == kCSpCountColumn) {
      const int32_t count = iv.IVParams.CSpCount;
      // -1 marks no count: it goes in as 0 with false as the second argument, any other count with
      // true.
      if (count == -1)
        WriteExcelIntCell(0, false);
      else
        WriteExcelIntCell(count, true);
    } else {
      // Values are narrowed to float for the sheet and formatted with the column's excelDecimals.
      WriteExcelFloatCell(static_cast<float>(value), s.excelDecimals, false);
    }
  }
  EndExcelRow();
  return true;
}

bool SaveFixedIVParamsExcel(const std::string& label) {
  if (!BeginExcelRow(kFixedIVSheet, "Fixed IV params", WriteFixedIVHeaderExcel)) return false;
  WriteExcelCommonCells();
  WriteExcelLabelCell(label);
  // The first and last visible sweeps fill Sweep0 and Sweep1, right after the label cell.
  WriteExcelIntCell(view.FirstVisibleItem, true);
  WriteExcelIntCell(view.LastVisibleItem, true);
  for (const FixedEntrySpec& e : kFixedEntries) {
    // e.entry selects one record, e.g. Rmax. Its Mean, Median and SD fill three adjacent cells in
    // the order BuildFixedIVColumns gave their columns.
    const StatEntry& s = stats.IVStepStats.*e.entry;
    WriteExcelFloatCell(s.Mean, e.decimals, e.zeroShown);
    WriteExcelFloatCell(s.Median, e.decimals, e.zeroShown);
    WriteExcelFloatCell(s.SD, e.decimals, e.zeroShown);
  }
  EndExcelRow();
  return true;
}

std::string WriteIVHeaderText(char separator) {
  // Four lines: the program line, an empty line, the 45 text names and the 45 units.
  return TableHeaderText(IVTableColumns(), separator);
}

std::string WriteIVRowText(char separator) {
  std::vector<std::string> fields = CommonTextFields();
  for (int v = 1; v <= kIVParamColumns; ++v) {
    const IVColumnSpec& s = kIVColumns[v - 1];
    if (v == kCSpCountColumn) {
      const int32_t count = iv.IVParams.CSpCount;
      fields.push_back(count == -1 ? "-" : std::to_string(count));
    } else {
      // The table shows the stored float32 value.
      const double value = static_cast<float>(IVValueColumn(v).value);
      // With 2 decimals and precision 7, both decimals are kept up to 99999.99. A six-digit value
      // such as 123456.7 keeps one, and more than seven integer digits switch to scientific form
      // (TableReal).
      fields.push_back(TableNumber(value, s.textDecimals, s.precision));
    }
  }
  // The field count matches WriteIVHeaderText: four common fields and 41 values.
  return FormatTableLine(fields, separator);
}

bool SaveIVParamsCsv() {
  return SaveIVParamsFile(',', ".csv");
}

bool SaveIVParamsTxt() {
  return SaveIVParamsFile(' ', ".txt");
}

}  // namespace ovn
