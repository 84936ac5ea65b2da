/*
 * Keeps the shared result cursor and writes single cells through it: every writer passes its text
 * to GuardedWrite, which skips the write while no Excel session runs and marks a failed write in
 * ExcelCellError, then moves ResCol one column right. EnsureWorkbook and SaveWorkbook start, open
 * and save the workbook, and turn a failure into a message built from ExcelLastError.
 * DeleteLastExcelRow moves the parameter sheet's row counter back one row and blanks it.
 */
#include "results/cells.h"

#include <cmath>

#include "foundation/settings.h"
#include "foundation/text.h"
#include "results/results_host.h"
#include "results/workbook.h"

namespace ovn {

bool EnsureWorkbook() {
  if (ExcelIsAlive()) return true;
  ExcelStart();
  if (!excel.ExcelRunning) {
    // The start names why it failed (a folder that takes no new file), as
    // a table that cannot be written does.
    const std::string& why = excel.ExcelLastError;
    ShowResultMessage(why.empty() ? std::string(kExcelProblem)
                                  : std::string(kExcelProblem) + ": " + why);
    return false;
  }
  ExcelNewWorkbook();
  return true;
}

bool SaveWorkbook() {
  if (ExcelSaveWorkbook()) return true;
  ShowResultMessage(std::string(kWorkbookSaveProblem) + ": " + excel.ExcelLastError);
  return false;
}

ResultCursor cursor;

namespace {

void GuardedWrite(int32_t sheet, int32_t row, int32_t column, const std::string& text,
                  bool numeric) {
  if (!excel.ExcelRunning) return;
  // The flag is reset before each write, so it reports only the latest cell, not an earlier
  // failure.
  excel.ExcelCellError = 0;
  if (!ExcelSetCellText(sheet, row, column, text, numeric)) excel.ExcelCellError = 1;
}

}  // namespace

void WriteExcelStringCell(const std::string& text) {
  GuardedWrite(cursor.ResParamSheet, cursor.ResRow, cursor.ResCol, text, false);
  ++cursor.ResCol;
}

void WriteExcelHeaderCell(const std::string& name, const std::string& unit,
                          const std::string& description) {
  if (excel.ExcelRunning) {
    const int32_t sheet = excel.ExcelCurSheet;
    GuardedWrite(sheet, cursor.ResRow, cursor.ResCol, name, false);
    if (!unit.empty()) GuardedWrite(sheet, cursor.ResRow + 1, cursor.ResCol, unit, false);
    if (cfg.ParamExplain && !description.empty())
      ExcelAddComment(sheet, cursor.ResRow, cursor.ResCol, description);
  }
  ++cursor.ResCol;
}

void WriteExcelIntCell(int32_t value, bool zeroAsText) {
  // Example: 7 gives "7"; 0 gives "0" with zeroAsText and an empty cell without it.
  const std::string text = value != 0 ? std::to_string(value) : zeroAsText ? "0" : "";
  GuardedWrite(excel.ExcelCurSheet, cursor.ResRow, cursor.ResCol, text, true);
  ++cursor.ResCol;
}

std::string ExcelFloatText(float value, int decimals, bool zeroAsText) {
  // A value that is not a finite number is written as a quantity not
  // measured (0).
  if (value == 0 || !std::isfinite(value)) return zeroAsText ? "0" : "";
  // Example: 3.14159 with 2 decimals gives "3.14" padded on the left to 8 characters.
  return FormatFixed(static_cast<double>(value), 8, decimals);
}

void WriteExcelFloatCell(float value, int decimals, bool zeroAsText) {
  GuardedWrite(excel.ExcelCurSheet, cursor.ResRow, cursor.ResCol,
               ExcelFloatText(value, decimals, zeroAsText), true);
  ++cursor.ResCol;
}

bool DeleteLastExcelRow() {
  const int32_t s = cursor.ResParamSheet;
  // The sheet is selected before the range check, so even a refused delete leaves it selected.
  ExcelSelectSheet(s);
  if (s < 1 || s > kMaxSheets || excel.ExcelRowCounter[s] <= 5) return false;
  // The counter names the next free row, so the last written row is one less: counter 7 becomes 6,
  // row 6 is blanked and the next parameter row is written there.
  const int32_t row = --excel.ExcelRowCounter[s];
  cursor.ResRow = row;
  cursor.ResCol = 1;
  for (int32_t c = 1; c <= 50; ++c) GuardedWrite(s, row, c, "", false);
  return true;
}

}  // namespace ovn
