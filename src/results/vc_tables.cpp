/*
 * Writes the voltage-clamp results into the result workbook: one parameter row on "VC params" or
 * "Fixed VC params", and trace-list blocks placed side by side on the trace-list sheet. Both
 * parameter column lists are built once, on first use, and handed to WriteExcelHeaderBlock by the
 * header writers. Row writers open with BeginExcelRow, which is given their header writer, fill
 * cells through the cursor and close with EndExcelRow. The trace list sets cells by row and column
 * and saves the workbook itself.
 */
#include "results/vc_tables.h"

#include <algorithm>
#include <charconv>

#include "analysis/vc/vc_columns.h"
#include "analysis/vc/vc_store.h"
#include "foundation/roi_types.h"
#include "foundation/settings.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "results/cells.h"
#include "results/param_tables.h"
#include "results/results_host.h"
#include "results/statistics.h"
#include "results/workbook.h"

namespace ovn {

namespace {

// The common columns come first, so both sheets begin alike; each parameter then adds its text,
// its bracketed unit and its comment.
template <size_t N>
std::vector<TableColumn> Columns(std::span<const ParamColumn, N> values) {
  std::vector<TableColumn> cols(kCommonColumns, kCommonColumns + kCommonColumnCount);
  // The column texts are string literals, so their views end in a NUL.
  for (const ParamColumn& c : values)
    cols.push_back({c.text.data(), c.text.data(), BracketedUnit(c.unit), c.comment.data()});
  return cols;
}

// Decimals of the five entries of "Fixed VC params".
struct FixedEntry {
  const StatEntry VCStepStatsRecord::*entry;
  int decimals;
};
// Member pointers pick each StatEntry out of stats.VCStepStats; the order here is the order of the
// column triples on the sheet.
constexpr FixedEntry kFixedEntries[5] = {
    {&VCStepStatsRecord::Iampmax, 1}, {&VCStepStatsRecord::Iampend, 1},
    {&VCStepStatsRecord::TtoPeak, 2}, {&VCStepStatsRecord::THalfAct, 2},
    {&VCStepStatsRecord::LeakR, 1},
};

// The stored float32 value as a number cell, unrounded.
std::string NumberText(float v) {
  char buf[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same value,
  // which fits in 32 characters.
  const auto r = std::to_chars(buf, buf + sizeof buf, CellValue(v));
  return std::string(buf, r.ptr);
}

}  // namespace

const std::vector<TableColumn>& VCTableColumns() {
  static const std::vector<TableColumn> cols = Columns(VCParamColumns());
  return cols;
}

const std::vector<TableColumn>& FixedVCTableColumns() {
  static const std::vector<TableColumn> cols = Columns(FixedVCParamColumns());
  return cols;
}

void WriteVCHeaderExcel() {
  WriteExcelHeaderBlock(VCTableColumns(), false);
}

void WriteFixedVCHeaderExcel() {
  WriteExcelHeaderBlock(FixedVCTableColumns(), false);
}

bool SaveVCParamsExcel(const std::string& label) {
  // With VCSameStepLevel set, the whole row goes to the fixed sheet instead.
  if (vc.VCSameStepLevel) return SaveFixedVCParamsExcel(label);
  if (!BeginExcelRow(kVCSheet, "VC params", WriteVCHeaderExcel)) return false;
  WriteExcelCommonCells();
  WriteExcelFloatCell(static_cast<float>(VCParamColumns()[0].value(0)), 2, false);
  EndExcelRow();
  return true;
}

bool SaveFixedVCParamsExcel(const std::string& label) {
  if (!BeginExcelRow(kFixedVCSheet, "Fixed VC params", WriteFixedVCHeaderExcel)) return false;
  WriteExcelCommonCells();
  WriteExcelStringCell(label);
  // This sheet colours the label by the position of the matching range
  // among the first six, not by its type.
  for (int k = 1; k <= 6; ++k) {
    const std::string name = RoiTypeName(view.RoiTypes[k]);
    // The cell one column left of the cursor is the label just written; a later matching k
    // overwrites an earlier colour.
    if (!name.empty() && label == name)  // no type: default colours
      ExcelSetCellColors(cursor.ResParamSheet, cursor.ResRow, cursor.ResCol - 1, 0,
                         tables.ExcelColorTable[k - 1]);
  }
  WriteExcelIntCell(view.FirstVisibleItem, true);
  WriteExcelIntCell(view.LastVisibleItem, true);
  // Each entry writes three cells (mean, median, SD) at its own decimals, 15 cells in all.
  for (const FixedEntry& f : kFixedEntries) {
    const StatEntry& s = stats.VCStepStats.*f.entry;
    WriteExcelFloatCell(s.Mean, f.decimals, true);
    WriteExcelFloatCell(s.Median, f.decimals, true);
    WriteExcelFloatCell(s.SD, f.decimals, true);
  }
  EndExcelRow();
  return true;
}

namespace {

struct ListColumn {
  const char* name;
  const char* unit;
  const char* comment;
  // Both arrays are indexed by step number; a null array makes the column show the step number
  // itself.
  const float* plain;
  const float* lsub;
};

}  // namespace

bool SaveVCTraceListExcel(int32_t first, int32_t last) {
  if (!EnsureWorkbook()) return false;
  cursor.ResListSheet = kVCListSheet;
  if (excel.ExcelCurSheet != kVCListSheet) ExcelSelectSheet(kVCListSheet);
  const int32_t c0 = excel.ExcelColCounter[kVCListSheet];
  // The counter lies past the last column once earlier blocks have reached or overrun the sheet's
  // end.
  if (c0 < 1 || c0 > kMaxColumns) {
    ShowResultMessage("The trace list sheet has no column left for this list");
    return false;
  }
  cursor.ResCol = c0;
  if (c0 == 1) ExcelRenameSheet(kVCListSheet, "Trace list");
  excel.ExcelRowCounter[kVCListSheet] = 1;
  cursor.ResRow = 1;
  excel.ExcelCellError = !ExcelSetCellText(kVCListSheet, 1, c0, "File:", false);
  if (c0 + 1 <= kMaxColumns &&
      !ExcelSetCellText(kVCListSheet, 1, c0 + 1, open_state.DataFileName, false))
    excel.ExcelCellError = 1;

  const ListColumn columns[kVCTraceListColumns] = {
      {"Num", "[-]", "Number of step", nullptr, nullptr},
      {"Vcmd", "[mV]", "Command voltage level", vc.VCVcmd, vc.VCVcmd},
      {"Imax", "[pA]", "Maximal current deflection", vc.VCImax, vc.VCImaxLsub},
      {"Iend", "[pA]", "Current at step end", vc.VCIend, vc.VCIendLsub},
      {"Vhold", "[mV]", "Holding/conditioning voltage", vc.VCVhold, vc.VCVhold},
      {"Ihold", "[pA]", "Holding current", vc.VCIhold, vc.VCIholdLsub},
      {"Iampmax", "[pA]", "Max. current amplitude", vc.VCIampmax, vc.VCIampmaxLsub},
      {"Iampend", "[pA]", "Current amplitude at step end", vc.VCIampend, vc.VCIampendLsub},
      {"TtoPeak", "[ms]", "Time to current peak", vc.VCTtoPeak, vc.VCTtoPeakLsub},
      {"THalfAct", "[ms]", "Half-activation time", vc.VCTHalfAct, vc.VCTHalfActLsub},
      {"CapPeak", "[pA]", "Capacitance peak", vc.VCCapPeak, vc.VCCapPeak},
  };
  // Columns that fit the sheet.
  const int width = std::min(kVCTraceListColumns, kMaxColumns - c0 + 1);
  cursor.ResRow = 2;
  cursor.ResCol = c0;
  // With c0 = 16380, width = min(11, 16384 - 16380 + 1) = 5, so only Num through Vhold get headers
  // and values.
  for (int k = 0; k < width; ++k)
    WriteExcelHeaderCell(columns[k].name, columns[k].unit, columns[k].comment);
  excel.ExcelRowCounter[kVCListSheet] = 6;
  cursor.ResRow = 6;
  cursor.ResCol = c0;

  const bool lsub = cfg.LeakSub != 0;
  const int32_t a = std::max(first, 1), b = std::min(last, kMaxEpisodes);
  for (int32_t s = a; s <= b; ++s) {
    // Steps are clamped to 1..kMaxEpisodes and written from row 6 on: first = 3 and last = 5 put
    // steps 3, 4 and 5 in rows 6, 7 and 8.
    const int32_t row = 6 + (s - a);
    for (int k = 0; k < width; ++k) {
      const float* arr = lsub ? columns[k].lsub : columns[k].plain;
      const float v = arr ? arr[s] : static_cast<float>(s);
      ExcelSetCellText(kVCListSheet, row, c0 + k, NumberText(v), true);
    }
  }
  // The counter moves by all 11 columns even for a cut block, so the next block starts past the
  // sheet and is refused by the check above.
  excel.ExcelColCounter[kVCListSheet] = c0 + kVCTraceListColumns;
  if (width < kVCTraceListColumns)
    ShowResultMessage("The trace list was cut at the last column of the sheet");
  return SaveWorkbook();
}

}  // namespace ovn
