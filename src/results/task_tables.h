// The parameter tables of the mEPSC, spike-train, multi-unit and MEA tasks:
// one row per selection on the task's parameter sheet, or one line appended
// to its table file ("OVn_Params_mEPSC", "OVn_Params_SpT", "OVn_Params_MUA",
// "OVn_Params_MEA", ".csv" or ".txt", in the results folder). The common
// layout (row frame, header block, label colour, leading columns, field
// rules, number format) is that of param_tables.h; the columns' texts come
// from each task's column table in analysis/, their sheet names, colours and
// formats from here.
//
// Sheets: "mEPSC params", "SpT params" and "MEA event params" are sheet 1;
// "MUA params" has a sheet of its own (sheet 4), so that a workbook that
// receives single-train and multi-unit rows of task 3 never mixes the two
// column layouts under one header.
//
// Every writer returns false when no row was written: the workbook could
// not be started, or the table file could not be written (both reported
// through the results host). GUI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/stores.h"
#include "foundation/task.h"
#include "results/param_tables.h"

namespace ovn {

// ---- one table: what a task gives the common writers -------------------------------

enum class CellKind : uint8_t {
  Real,   // Excel: float cell; text: fixed decimals (or an integer with textDecimals -1)
  Int,    // Excel: integer cell; text: integer
  Label,  // the row label
  Name,   // a text from the table's name function (MEA electrode name)
};

// Sheet and text format of one value column.
struct ValueSpec {
  const char* excelName = nullptr;  // nullptr: the column's text name
  uint32_t headerColor = kNoHeaderColor;
  CellKind kind = CellKind::Real;
  int excelDecimals = 0;
  bool zeroShown = false;     // Excel: 0 written as "0" (else an empty cell)
  bool grey = false;          // Excel: font colour 0xC0C0C0
  int textDecimals = 0;       // -1: the value as an integer
  bool positiveOnly = false;  // text: empty unless the value is above 0
  // The value when the column table has none (statistics of the row's
  // selection, per-electrode zoom ranges); nullptr: the column's own value.
  double (*value)(int row) = nullptr;
};

struct ParamTableDef {
  int32_t sheet;
  const char* sheetName;
  const char* fileName;  // without extension
  std::span<const ParamColumn> columns;
  std::span<const ValueSpec> specs;        // one per column
  std::string (*name)(int row) = nullptr;  // text of a Name column
};

// The header columns (the four common ones, then the table's).
const std::vector<TableColumn>& TableColumnsOf(const ParamTableDef& t);
// Value of column k (0-based among the table's value columns) for `row`.
double TableValue(const ParamTableDef& t, size_t k, int row);
// One row on the table's sheet.
bool SaveTableRowExcel(const ParamTableDef& t, int row, const std::string& label);
// The header lines of a new table file, and one row line.
std::string TableHeaderTextOf(const ParamTableDef& t, char separator);
std::string TableRowText(const ParamTableDef& t, int row, char separator, const std::string& label);
// Appends one row to "<fileName><extension>", with the header lines first
// when the file is new.
bool SaveTableRowFile(const ParamTableDef& t, int row, const std::string& label, char separator,
                      const char* extension);
// One row for output kind saveRes (SaveRes): 0 the sheet, 1 the CSV table,
// 2 the TXT table.
bool SaveTableRow(const ParamTableDef& t, int row, int saveRes, const std::string& label);

// ---- the four tasks ---------------------------------------------------------------------

inline constexpr int32_t kMepscSheet = 1;
inline constexpr int32_t kSpTSheet = 1;
inline constexpr int32_t kMUASheet = 4;
inline constexpr int32_t kMEASheet = 1;

const ParamTableDef& MepscTable();
const ParamTableDef& SpTTable();
const ParamTableDef& MUATable();
const ParamTableDef& MEATable();

// The multi-unit rows read the per-electrode results of CurrentWell from the
// multi-unit store (analysis/mua/mua_store.h): the zoom spike and burst
// ranges that FindMUAZoomSpikes leaves, the burst flags and the symbol
// entropy.

// SaveTableRow of the multi-unit table: well is CurrentWell (0-based), e the
// electrode (0-based within the well). The multi-unit sheet comes after the
// three sheets of a new workbook.
bool SaveMUARow(int32_t well, int32_t e, int saveRes, const std::string& label);

// Name of the selected MEA electrode (SelWell, SelElectrode) from the name
// table of the loaded plate: ElectrodeNames for one well, ElectrodeNames24
// or ElectrodeNames48 for 24 or 48 wells; empty for another plate or a
// selection outside it.
std::string SelectedElectrodeName();

// The spike-train task shows one electrode of the plate in memory alone
// (CurrentWell, CurrentElectrode) as its single train.
bool ElectrodeShownAlone();

}  // namespace ovn
