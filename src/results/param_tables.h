// What every parameter table has in common, whatever the task: the row frame
// and header block of a parameter sheet, the colour of the row label, the
// four leading columns, and the CSV and TXT table files with their header
// lines and field rules. The task tables (I-V here, the others beside it)
// give only their columns. GUI thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovn {

inline constexpr uint32_t kNoHeaderColor = 0xFFFFFFFF;

// One column of a parameter table: the header texts of the sheet and of the
// table files, the unit, the sheet's comment and the sheet's header colour
// (a spreadsheet colour value, or kNoHeaderColor).
struct TableColumn {
  const char* excelName;
  const char* textName;
  const char* unit;
  const char* comment;
  uint32_t headerColor = kNoHeaderColor;
};

// "FileName", "BrainReg", "CellType", "TreatGroup".
inline constexpr int kCommonColumnCount = 4;
extern const TableColumn kCommonColumns[kCommonColumnCount];

// A unit as the header line of a table shows it: "[ms]"; "[-]" for "". The
// text is kept for the program's life (header columns point at it).
const char* BracketedUnit(std::string_view unit);

// ---- sheet rows ------------------------------------------------------------------

// Opens a row on sheet `sheet`: starts the workbook when it is not running
// (and shows "Problem starting Excel" and returns false when it
// cannot), selects the sheet, writes the header block with `header` and
// names the sheet when nothing was written on it yet, and puts the cursor at
// column 1 of the sheet's next row.
bool BeginExcelRow(int32_t sheet, const char* sheetName, void (*header)());
// Closes the row: the sheet's row counter moves on, the cursor to column 1
// of the next row.
void EndExcelRow();

// The header block on ResParamSheet: column widths, the "Created by" line,
// the names in row 3 and units in row 4 (with comments and, when
// `withColors`, the header colours); data rows start at row 5.
void WriteExcelHeaderBlock(const std::vector<TableColumn>& columns, bool withColors);

// The four leading cells: the file name, then the brain area, cell type and
// treatment group names (a single blank for "* Empty *").
void WriteExcelCommonCells();
// The row label cell, coloured when one of the first six ranges of interest
// has a type whose acute-treatment name equals the label (the later one wins).
void WriteExcelLabelCell(const std::string& label);

// ---- table files ------------------------------------------------------------------

// The four leading fields of a text row, each a text cell (TableTextCell).
std::vector<std::string> CommonTextFields();

// A text (a name, a label) as a cell of a table file: every line break
// (CR LF, CR or LF) becomes a blank, so a row stays one line; a text whose
// first character other than blanks and tabs is '=', '+', '-' or '@' gets a
// single quote in front, so a spreadsheet opening the table shows it rather
// than running it as a formula. Numbers never pass through here.
std::string TableTextCell(std::string_view text);

// One line of a table file, CR LF included. Separator ',' (CSV): every field
// followed by ','; a field holding ',', '"', CR or LF is quoted, its quotes
// doubled. Separator ' ' (TXT): column 1 padded on the right to 48
// characters, columns 2-4 on the right to 20, the others on the left to 10,
// no separator; a longer field is written whole and runs into the next; a
// tab is written as a blank, so the file holds no tab.
std::string FormatTableLine(const std::vector<std::string>& fields, char separator);

// The four header lines: "** Created by: Ovantrellium <version>", an empty
// line, the column names, the units.
std::string TableHeaderText(const std::vector<TableColumn>& columns, char separator);

// A value as a table cell takes it: one that is not a finite number (an
// infinity, NaN) is 0, as a quantity not measured is, so that no cell of a
// table, a list or the workbook holds an infinity or NaN.
inline double CellValue(double x) {
  return std::isfinite(x) ? x : 0.0;
}

// A real for a table file (CellValue first): rounded to `decimals` decimals or, when that is
// coarser, to `precision` significant digits, written with exactly
// `decimals` decimals ('.' always); a value with more than `precision`
// digits before the point is written as d.ddddE+xx with `precision` digits.
std::string TableReal(double value, int decimals, int precision = 6);

// TableReal as a field of a parameter table or of an event or trace list,
// CSV and TXT alike: with the decimal separator of the user's regional
// settings (RegionalDecimalSeparator). In a CSV file a decimal comma stays
// inside its field: FormatTableLine quotes a field that holds a comma
// ("-1,11").
std::string TableNumber(double value, int decimals, int precision);

// The decimal separator of the user's regional settings: that of the
// numeric locale the environment names (LC_ALL, LC_NUMERIC, LANG), read
// once; "." when none is set or the locale is not installed.
std::string RegionalDecimalSeparator();
// Replaces it (tests); an empty text reads the environment again.
void SetRegionalDecimalSeparator(const std::string& separator);

// Appends `row` to the table file `path`, creating it with `header` first
// when it does not exist (or is empty). The row is appended in place under
// a lock on the file (AppendToFileLocked), so two programs sending at the
// same moment both get their rows and one header; a failure (read-only
// file, a folder where the table cannot be created, disk full) leaves the
// earlier rows byte for byte as they were. False with the reason in `error`.
bool AppendTableFile(const std::string& path, const std::string& header, const std::string& row,
                     std::string& error);

}  // namespace ovn
