// The cell cursor of the result sheets, the four cell writers that advance
// it and the deletion of the last parameter row ("Del").
//
// Every cell writer writes nothing while the workbook is not running, sets
// ExcelCellError when the cell cannot be written (and goes on), and always
// adds 1 to ResCol. Rows and columns count from 1. Between parameter rows the
// cursor stands at (ExcelRowCounter of the sheet, 1). GUI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace ovn {

struct ResultCursor {
  int32_t ResParamSheet = 1;  // 1 plain parameter sheet, 3 fixed step protocols
  int32_t ResListSheet = 2;   // event and trace lists
  int32_t ResRow = 1;
  int32_t ResCol = 1;
};

extern ResultCursor cursor;

// A workbook to write into: while none is alive the session starts and a new
// workbook opens. False, with "Problem starting Excel: <reason>" shown
// ("cannot write into <folder>: Permission denied"), when the session
// cannot start.
bool EnsureWorkbook();
// Saves the workbook. False, with "The result workbook could not be saved:
// <reason>" shown, when it cannot be written.
bool SaveWorkbook();

// The text at (ResRow, ResCol) of ResParamSheet (file names, cell-type names,
// row labels).
void WriteExcelStringCell(const std::string& text);
// On ExcelCurSheet: the name at (ResRow, ResCol), the unit below it when not
// empty, and the description as the name cell's comment when ParamExplain
// is on and it is not empty.
void WriteExcelHeaderCell(const std::string& name, const std::string& unit,
                          const std::string& description);
// On ExcelCurSheet: a non-zero value in decimal; 0 as "0" with zeroAsText,
// else an empty cell.
void WriteExcelIntCell(int32_t value, bool zeroAsText);
// On ExcelCurSheet: a non-zero value with `decimals` decimals, right-aligned
// in at least 8 characters, '.' as decimal point; 0 (and a value that is
// not a finite number) as "0" with zeroAsText, else an empty cell.
void WriteExcelFloatCell(float value, int decimals, bool zeroAsText);

// The text a float cell receives (without writing it).
std::string ExcelFloatText(float value, int decimals, bool zeroAsText);

// Selects ResParamSheet; when its row counter is above 5 (a parameter row
// below the header), moves the counter and ResRow back to the last row and
// empties its columns 1..50 (each write guarded; the cells keep their
// colours). Returns whether the counter moved back.
bool DeleteLastExcelRow();

}  // namespace ovn
