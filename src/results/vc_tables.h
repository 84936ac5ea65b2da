// The voltage-clamp sheets of the result workbook (voltage clamp has no
// table files): "VC params" (sheet 1: the recording's identification and
// resting potential), "Fixed VC params" (sheet 3, for protocols whose steps
// all go to about one potential: the selection, its step range and the
// statistics of five step results over the selected steps), and the
// voltage-clamp trace list, one block of 11 columns per List on sheet 2
// "Trace list". GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "results/param_tables.h"

namespace ovn {

inline constexpr int32_t kVCSheet = 1;
inline constexpr int32_t kFixedVCSheet = 3;
inline constexpr int32_t kVCListSheet = 2;
inline constexpr int kVCTraceListColumns = 11;

// What Send and List show for a voltage-clamp recording while the results
// go to a CSV or TXT table: they write nothing then.
inline constexpr const char* kVCWorkbookOnly =
    "Voltage-clamp results are saved into the Excel worksheet only.";

// The 5 columns of "VC params" and the 22 of "Fixed VC params".
const std::vector<TableColumn>& VCTableColumns();
const std::vector<TableColumn>& FixedVCTableColumns();

// One row on "VC params" (without the label), or with VCSameStepLevel set
// one row on "Fixed VC params". False when no row was written.
bool SaveVCParamsExcel(const std::string& label);
// The label cell is filled with colour k of the colour table when the label
// is the acute-treatment name of the type of range of interest k (k = 1..6,
// the later match winning); a range without a type (0) colours nothing.
bool SaveFixedVCParamsExcel(const std::string& label);
void WriteVCHeaderExcel();
void WriteFixedVCHeaderExcel();

// One trace-list block for steps first..last on sheet 2 from column
// ExcelColCounter[2]: "File:" and the file name in row 1, names in row 2,
// units in row 3, one row per step from row 6 (the leak-subtracted currents
// with LeakSub set); the next block starts 11 columns on. A block without
// steps (last < first) writes its header only, without a message;
// a block that would run past the sheet's last column is cut there (or not
// written when it would start past it) and says so. False when the workbook
// could not be started or written (the workbook is saved after the block)
// or nothing fit.
bool SaveVCTraceListExcel(int32_t first, int32_t last);

}  // namespace ovn
