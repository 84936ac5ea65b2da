// The I-V parameter tables: sheet 1 "IV params" and the table files
// "OVn_Params_IV.csv" / "OVn_Params_IV.txt" (the four common columns and the
// 41 values of the recording's I-V summary), and sheet 3 "Fixed IV params"
// for step protocols that do not form a rising ladder (the statistics of the
// sweeps of the row's selection). Table files are written in the results
// folder (results_host.h). GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "results/param_tables.h"

namespace ovn {

inline constexpr int kIVSheet = 1;
inline constexpr int kFixedIVSheet = 3;
inline constexpr const char* kIVTableName = "OVn_Params_IV";

// The 45 columns of "IV params" and of the table files.
const std::vector<TableColumn>& IVTableColumns();
// The 28 columns of "Fixed IV params".
const std::vector<TableColumn>& FixedIVTableColumns();

// One row on "IV params", or, when the steps are irregular, on "Fixed IV
// params" with the label. False when the workbook could not be started.
bool SaveIVParamsExcel(const std::string& label);
bool SaveFixedIVParamsExcel(const std::string& label);
void WriteIVHeaderExcel();
void WriteFixedIVHeaderExcel();

// Appends one row to "OVn_Params_IV.csv" / ".txt" in the results folder;
// false (reported through the results host) when the file cannot be written.
bool SaveIVParamsCsv();
bool SaveIVParamsTxt();
// The four header lines and one row of the I-V table file.
std::string WriteIVHeaderText(char separator);
std::string WriteIVRowText(char separator);

}  // namespace ovn
