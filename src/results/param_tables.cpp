/*
 * Shares the row machinery of the parameter tables: starting, filling and ending a row on a
 * workbook sheet, and turning the same values into lines of CSV or TXT table files. BeginExcelRow
 * writes a sheet's header only while its row counter stands at 1, then points cursor at the next
 * free row. Cells are written left to right, each advancing cursor.ResCol, and EndExcelRow moves
 * counter and cursor to the following row. Text rows pass through TableTextCell, TableNumber and
 * FormatTableLine, and the decimal separator is read from the environment's numeric locale once
 * and cached.
 */
#include "results/param_tables.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

#include "foundation/file_writes.h"
#include "foundation/roi_types.h"
#include "foundation/settings.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "results/cells.h"
#include "results/task_tables.h"
#include "results/workbook.h"

namespace ovn {

namespace fs = std::filesystem;

const TableColumn kCommonColumns[kCommonColumnCount] = {
    {"FileName", "Filename", "[-]", "The name of the analyzed file without folder path"},
    {"BrainReg", "BrainReg", "[-]", "Brain region or preparation"},
    {"CellType", "CellTyp", "[-]", "Cell type determined by the user"},
    {"TreatGroup", "TreatGr", "[-]", "Treatment group"},
};

// The result points into a static set, so it lives as long as the program and equal units share
// one string: "mV" gives "[mV]", an empty unit "[-]".
const char* BracketedUnit(std::string_view unit) {
  static std::set<std::string> texts;
  std::string text = "[";
  text += unit.empty() ? std::string_view("-") : unit;
  text += ']';
  return texts.insert(std::move(text)).first->c_str();
}

namespace {

constexpr const char* kEmptyName = "* Empty *";

// Names of the selected brain area, cell type and treatment group; empty
// where a selection is out of its list.
void SelectedNames(std::string& area, std::string& cell, std::string& treat) {
  const int a = cfg.SelBrainArea;
  area = cell = treat = "";
  // An area outside 1..kMaxBrainAreas leaves all three names empty; cell type and treatment are
  // indexed under that area and each checked against kMaxCellTypes.
  if (a < 1 || a > kMaxBrainAreas) return;
  area = cfg.BrainAreaNames[a];
  const int c = cfg.SelCellType[a], t = cfg.SelTreatment[a];
  if (c >= 1 && c <= kMaxCellTypes) cell = cfg.CellTypeNames[a][c];
  if (t >= 1 && t <= kMaxCellTypes) treat = cfg.TreatmentNames[a][t];
}

}  // namespace

// ---- sheet rows ------------------------------------------------------------------

bool BeginExcelRow(int32_t sheet, const char* sheetName, void (*header)()) {
  // Without a workbook nothing is changed and false is returned.
  if (!EnsureWorkbook()) return false;
  cursor.ResParamSheet = sheet;
  if (excel.ExcelCurSheet != sheet) ExcelSelectSheet(sheet);
  // A counter of 1 means no header yet. WriteExcelHeaderBlock then sets it to 5, so the header and
  // the sheet name are written once per sheet.
  if (excel.ExcelRowCounter[sheet] == 1) {
    header();
    ExcelRenameSheet(sheet, sheetName);
  }
  cursor.ResRow = excel.ExcelRowCounter[sheet];
  cursor.ResCol = 1;
  return true;
}

void EndExcelRow() {
  const int32_t s = cursor.ResParamSheet;
  // A sheet number out of range leaves counters and cursor unchanged.
  if (s < 1 || s > kMaxSheets) return;
  ++excel.ExcelRowCounter[s];
  excel.ExcelColCounter[s] = 1;
  cursor.ResRow = excel.ExcelRowCounter[s];
  cursor.ResCol = 1;
}

void WriteExcelHeaderBlock(const std::vector<TableColumn>& columns, bool withColors) {
  const int32_t s = cursor.ResParamSheet;
  // Column 1 holds the file name and is wider than the three name columns.
  ExcelSetColumnWidth(s, 1, 30);
  for (int c = 2; c <= 4; ++c) ExcelSetColumnWidth(s, c, 16);
  cursor.ResRow = 1;
  cursor.ResCol = 1;
  WriteExcelStringCell("** Created by:");
  WriteExcelStringCell(std::string("** Ovantrellium ") + VersionText);
  // Row 2 stays empty; headers start on row 3 and data rows on row 5, where the counter is set
  // below.
  cursor.ResRow = 3;
  cursor.ResCol = 1;
  for (const TableColumn& c : columns) {
    WriteExcelHeaderCell(c.excelName, c.unit, c.comment);
    // Colours go on the header cell just written, at ResCol - 1, only when asked for and when the
    // column has a colour.
    if (withColors && c.headerColor != kNoHeaderColor)
      ExcelSetCellColors(s, cursor.ResRow, cursor.ResCol - 1, 0xFFFFFF, c.headerColor);
  }
  excel.ExcelRowCounter[s] = 5;
  cursor.ResRow = 5;
  cursor.ResCol = 1;
}

void WriteExcelCommonCells() {
  std::string area, cell, treat;
  SelectedNames(area, cell, treat);
  WriteExcelStringCell(open_state.DataFileName);
  for (const std::string* n : {&area, &cell, &treat})
    WriteExcelStringCell(*n == kEmptyName ? std::string(" ") : *n);
}

void WriteExcelLabelCell(const std::string& label) {
  WriteExcelStringCell(label);
  // Six ROI type slots are checked, and each slot whose type name equals the label colours the
  // cell again. The index (t - 1) % 6 repeats every six types: types 2 and 8 share entry 1.
  for (int k = 1; k <= 6; ++k) {
    const int t = view.RoiTypes[k];
    // Type 0 (no type) has no colour.
    const std::string name = RoiTypeName(t);
    if (!name.empty() && label == name)
      ExcelSetCellColors(cursor.ResParamSheet, cursor.ResRow, cursor.ResCol - 1, 0,
                         tables.ExcelColorTable[(t - 1) % 6]);
  }
}

// ---- table files ------------------------------------------------------------------

std::vector<std::string> CommonTextFields() {
  std::string area, cell, treat;
  SelectedNames(area, cell, treat);
  return {TableTextCell(open_state.DataFileName), TableTextCell(area), TableTextCell(cell),
          TableTextCell(treat)};
}

std::string TableTextCell(std::string_view text) {
  std::string cell;
  cell.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    // CR, LF and a CR LF pair each become one blank, so "a\r\nb" gives "a b" and the row stays on
    // one line.
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      cell += ' ';
    } else {
      cell += text[i];
    }
  }
  // Spreadsheets skip leading blanks and tabs before they look for a formula.
  const size_t first = cell.find_first_not_of(" \t");
  // A first non-blank character of '=', '+', '-' or '@' gets an apostrophe in front: "  -5"
  // becomes "'  -5".
  if (first != std::string::npos &&
      std::string_view("=+-@").find(cell[first]) != std::string_view::npos)
    cell.insert(cell.begin(), '\'');
  return cell;
}

std::string FormatTableLine(const std::vector<std::string>& fields, char separator) {
  std::string line;
  for (size_t k = 0; k < fields.size(); ++k) {
    // Text is written as UTF-8: a name that is not (a Latin-1 file name)
    // is read as Latin-1.
    std::string f = DecodeText(fields[k]);
    if (separator != ' ') {
      // A CSV field holding the separator, a quote, CR or LF is quoted with inner quotes doubled:
      // a,b is written "a,b". Every field, the last included, is followed by the separator.
      if (f.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string::npos) {
        line += '"';
        for (char c : f) {
          if (c == '"') line += '"';
          line += c;
        }
        line += '"';
      } else {
        line += f;
      }
      line += separator;
      continue;
    }
    // The TXT table holds no tab: a tab in a name is written as a blank.
    std::replace(f.begin(), f.end(), '\t', ' ');
    // TXT widths are 48 for the file name and 20 for the three names, padded on the right, and 10
    // for each value, padded on the left.
    const int width = k == 0 ? 48 : k <= 3 ? 20 : 10;
    line += k <= 3 ? PadRight(f, width) : PadLeft(f, width);
  }
  return line + "\r\n";
}

std::string TableHeaderText(const std::vector<TableColumn>& columns, char separator) {
  std::vector<std::string> names, units;
  for (const TableColumn& c : columns) {
    names.push_back(c.textName);
    units.push_back(c.unit);
  }
  return std::string("** Created by: Ovantrellium ") + VersionText + "\r\n\r\n" +
         FormatTableLine(names, separator) + FormatTableLine(units, separator);
}

std::string TableReal(double x, int decimals, int precision) {
  x = CellValue(x);
  // Zero skips the logarithm, which would be minus infinity, and prints as 0 with the given
  // decimals.
  if (x == 0) return FormatFixed(0, 0, decimals);
  // Counts the integer digits: 12345.6 gives 5, 0.0012 gives -2.
  const int digits = static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1;
  // With more integer digits than precision the value is written in scientific form with precision
  // - 1 decimals: 1234567 at precision 6 gives "1.23457E+06".
  if (digits > precision) {
    // std::to_chars: never the locale's decimal separator.
    char buf[64];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision - 1);
    std::string s(buf, r.ptr);
    for (char& c : s)
      if (c == 'e') c = 'E';
    return s;
  }
  // Coarser of the two roundings: the decimals, or `precision` significant
  // digits; digits below it are written as zeros.
  const int keep = std::min(decimals, precision - digits);
  if (keep >= decimals) return FormatFixed(x, 0, decimals);
  const double scale = std::pow(10.0, keep);
  const double r = static_cast<double>(RoundHalfUp(std::fabs(x) * scale)) / scale;
  return FormatFixed(std::copysign(r, x), 0, decimals);
}

namespace {
std::string gDecimalSeparator;

std::string DecimalSeparatorOfEnvironment() {
  // The empty locale name takes LC_NUMERIC from the environment; a failed lookup or an empty radix
  // falls back to ".".
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) return ".";
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  std::string s = radix && *radix ? radix : ".";
  freelocale(loc);
  return s;
}
}  // namespace

std::string RegionalDecimalSeparator() {
  // Empty means not looked up yet; the first call caches the environment's separator.
  if (gDecimalSeparator.empty()) gDecimalSeparator = DecimalSeparatorOfEnvironment();
  return gDecimalSeparator;
}

void SetRegionalDecimalSeparator(const std::string& separator) {
  // Replaces the cached separator; an empty string makes the next call read the environment again.
  gDecimalSeparator = separator;
}

std::string TableNumber(double value, int decimals, int precision) {
  std::string s = TableReal(value, decimals, precision);
  const std::string regional = RegionalDecimalSeparator();
  if (regional == ".") return s;
  // Only the first '.' is replaced, the one of a scientific value included: with ',' "1.23457E+06"
  // becomes "1,23457E+06".
  const size_t point = s.find('.');
  if (point != std::string::npos) s.replace(point, 1, regional);
  return s;
}

bool AppendTableFile(const std::string& pathText, const std::string& header, const std::string& row,
                     std::string& error) {
  return AppendToFileLocked(fs::path(pathText), header, row, error);
}

}  // namespace ovn
