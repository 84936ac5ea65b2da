/*
 * Defines the parameter tables of the mEPSC, spike-train, multi-unit and MEA tasks, and writes one
 * row of any table to the workbook or to a CSV or TXT file. Each table pairs its ParamColumns with
 * ValueSpecs index by index. A spec's own value function, when set, replaces the column's value.
 * Statistic columns read the shared `stats` record, so it must be computed for the selection
 * before a row is written. Headers are the common columns followed by the table's columns, built
 * once per table and cached. Multi-unit rows first need their sheet and the well in gMUAWell.
 */
#include "results/task_tables.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "analysis/mea/mea_columns.h"
#include "analysis/mepsc/mepsc_columns.h"
#include "analysis/mua/mua_columns.h"
#include "analysis/spt/spt_columns.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_list.h"
#include "readers/open/open_recording.h"
#include "results/cells.h"
#include "results/export_file.h"
#include "results/param_tables.h"
#include "results/results_host.h"
#include "results/statistics.h"
#include "results/workbook.h"

namespace ovn {

namespace {

// Font colour applied to every cell whose spec has `grey` set.
constexpr uint32_t kGrey = 0xC0C0C0;

int32_t AsInt(double v) {
  // A NaN or infinite value becomes 0; llround rounds halves away from zero, so 2.5 gives 3 and
  // -2.5 gives -3.
  return std::isfinite(v) ? static_cast<int32_t>(std::llround(v)) : 0;
}

}  // namespace

// ---- the common writers -------------------------------------------------------------

const std::vector<TableColumn>& TableColumnsOf(const ParamTableDef& t) {
  // The cache is keyed by the table's address, which stays fixed because each table is a
  // function-local static; a table's header is built once and reused after that.
  static std::map<const ParamTableDef*, std::vector<TableColumn>> cache;
  auto it = cache.find(&t);
  if (it != cache.end()) return it->second;
  // Common columns come first, in the same order as WriteExcelCommonCells and CommonTextFields
  // write them.
  std::vector<TableColumn> cols(kCommonColumns, kCommonColumns + kCommonColumnCount);
  for (size_t k = 0; k < t.columns.size(); ++k) {
    const ParamColumn& c = t.columns[k];
    const ValueSpec& s = t.specs[k];
    // The column texts are string literals, so their views end in a NUL.
    cols.push_back({s.excelName ? s.excelName : c.text.data(), c.text.data(), BracketedUnit(c.unit),
                    c.comment.data(), s.headerColor});
  }
  // Entries in a std::map keep their address, so the returned reference stays valid as other
  // tables are added.
  return cache.emplace(&t, std::move(cols)).first->second;
}

double TableValue(const ParamTableDef& t, size_t k, int row) {
  const ValueSpec& s = t.specs[k];
  // A spec's value function takes precedence; only specs without one read the column's own value.
  return s.value ? s.value(row) : t.columns[k].value(row);
}

bool SaveTableRowExcel(const ParamTableDef& t, int row, const std::string& label) {
  // The header writer of the table: BeginExcelRow takes a plain function.
  static const ParamTableDef* header = nullptr;
  // This is set on every call, before BeginExcelRow, because the captureless header lambda can
  // only reach the table through this static.
  header = &t;
  // If the row cannot start, false goes back to the caller and no cell is written.
  if (!BeginExcelRow(t.sheet, t.sheetName,
                     [] { WriteExcelHeaderBlock(TableColumnsOf(*header), true); }))
    return false;
  WriteExcelCommonCells();
  for (size_t k = 0; k < t.columns.size(); ++k) {
    const ValueSpec& s = t.specs[k];
    switch (s.kind) {
      // Label and Name cells use continue, so they skip the grey-colour step below; Int and Real
      // cells break to it.
      case CellKind::Label:
        WriteExcelLabelCell(label);
        continue;
      case CellKind::Name:
        WriteExcelStringCell(t.name ? t.name(row) : std::string());
        continue;
      case CellKind::Int:
        // Whether a 0 stays visible or leaves an empty cell depends on the spec's zeroShown.
        WriteExcelIntCell(AsInt(TableValue(t, k, row)), s.zeroShown);
        break;
      case CellKind::Real: {
        const double v = TableValue(t, k, row);
        WriteExcelFloatCell(static_cast<float>(v), s.excelDecimals, s.zeroShown);
        break;
      }
    }
    // ResCol - 1 addresses the column just before the cursor, where the cell of this iteration
    // sits.
    if (s.grey) ExcelSetFontColor(cursor.ResParamSheet, cursor.ResRow, cursor.ResCol - 1, kGrey);
  }
  EndExcelRow();
  return true;
}

std::string TableHeaderTextOf(const ParamTableDef& t, char separator) {
  return TableHeaderText(TableColumnsOf(t), separator);
}

std::string TableRowText(const ParamTableDef& t, int row, char separator,
                         const std::string& label) {
  // The text row starts with the same common fields as the header text.
  std::vector<std::string> fields = CommonTextFields();
  for (size_t k = 0; k < t.columns.size(); ++k) {
    const ValueSpec& s = t.specs[k];
    if (s.kind == CellKind::Label) {
      fields.push_back(TableTextCell(label));
      continue;
    }
    if (s.kind == CellKind::Name) {
      fields.push_back(t.name ? TableTextCell(t.name(row)) : std::string());
      continue;
    }
    const double v = TableValue(t, k, row);
    // A negative textDecimals writes a real value as a rounded integer: the Algorithm column with
    // value 2.0 prints "2".
    if (s.kind == CellKind::Int || s.textDecimals < 0) {
      fields.push_back(std::to_string(AsInt(v)));
      continue;
    }
    // The table shows the stored float32 value; one that is not a finite
    // number is written as a quantity not measured (0).
    const float f = static_cast<float>(CellValue(v));
    // With positiveOnly set, a zero or negative value leaves an empty field; only the multi-unit
    // table's statistics and SymEntropy set it.
    fields.push_back(s.positiveOnly && !(f > 0) ? std::string()
                                                : TableNumber(f, s.textDecimals, 6));
  }
  return FormatTableLine(fields, separator);
}

bool SaveTableRowFile(const ParamTableDef& t, int row, const std::string& label, char separator,
                      const char* extension) {
  // The file name is the table's fileName plus the extension, for example "OVn_Params_SpT.csv" for
  // the spike-train table.
  const std::string file = ResultsPath(std::string(t.fileName) + extension).string();
  std::string error;
  const bool ok = AppendTableFile(file, TableHeaderTextOf(t, separator),
                                  TableRowText(t, row, separator, label), error);
  return ReportFileFailure(file, ok, error);
}

bool SaveTableRow(const ParamTableDef& t, int row, int saveRes, const std::string& label) {
  if (saveRes == 0) return SaveTableRowExcel(t, row, label);
  // Any saveRes other than 0 or 1 writes space-separated TXT.
  return saveRes == 1 ? SaveTableRowFile(t, row, label, ',', ".csv")
                      : SaveTableRowFile(t, row, label, ' ', ".txt");
}

// ---- value specs ----------------------------------------------------------------------

namespace {

using V = ValueSpec;
// Header colour used for columns that keep the default header colour.
constexpr uint32_t kN = kNoHeaderColor;

// Statistics of the row's selection.
const SpTStatsRecord& S() {
  return stats.SpTStats;
}
const MEPSCStatsRecord& M() {
  return stats.MEPSCStats;
}

// A statistic column: real with `d` decimals, 0 as an empty cell.
constexpr V Stat(double (*f)(int), int d, const char* excel = nullptr, uint32_t colour = kN,
                 bool positiveOnly = false) {
  // The same d serves both workbook and text decimals; zeroShown false makes a 0 statistic an
  // empty workbook cell.
  return V{excel, colour, CellKind::Real, d, false, false, d, positiveOnly, f};
}

// Spec k describes column k of MepscParamColumns, so order and count must match; specs without a
// value function, such as Freq Mean, take the column's value.
const V kMepscSpecs[kMepscParamColumns] = {
    {"Vhold", kN, CellKind::Real, 2, true, false, 2},
    {"INoise", kN, CellKind::Real, 2, true, true, 2},
    {"Algorithm", kN, CellKind::Real, 0, true, true, -1},
    {"MaxRise", kN, CellKind::Real, 1, true, true, 1},
    {"MaxDecay", kN, CellKind::Real, 1, true, true, 1},
    {"Selection", kN, CellKind::Label},
    {"Time0", kN, CellKind::Real, 2, true, false, 2},
    {"Time1", kN, CellKind::Real, 2, true, false, 2},
    {"Num", kN, CellKind::Real, 0, true, false, -1},
    Stat([](int) -> double { return M().IEI.Mean; }, 3, "IEI Mean"),
    Stat([](int) -> double { return M().IEI.Median; }, 3, "IEI Median", 0x808000),
    Stat([](int) -> double { return M().IEI.SD; }, 3, "IEI S.D."),
    {"Freq Mean", 0x008000, CellKind::Real, 3, false, false, 3},
    Stat([](int) -> double { return M().Amp.Mean; }, 2, "Amp Mean"),
    Stat([](int) -> double { return M().Amp.Median; }, 2, "Amp Median", 0x000080),
    Stat([](int) -> double { return M().Amp.SD; }, 2, "Amp S.D."),
    Stat([](int) -> double { return M().Area.Mean; }, 2, "Area Mean"),
    Stat([](int) -> double { return M().Area.Median; }, 2, "Area Median"),
    Stat([](int) -> double { return M().Area.SD; }, 2, "Area S.D."),
    {"EPSC Fit function", kN, CellKind::Real, 0, false, true, -1},
    {"NumFit", kN, CellKind::Real, 0, true, false, -1},
    Stat([](int) -> double { return M().MonoTau.Mean; }, 2, "ExpTau Mean", 0xFF0000),
    Stat([](int) -> double { return M().MonoTau.Median; }, 2, "ExpTau Median"),
    Stat([](int) -> double { return M().MonoTau.SD; }, 2, "ExpTau S.D."),
    Stat([](int) -> double { return M().BiRiseTau.Mean; }, 2, "Rise Tau Mean"),
    Stat([](int) -> double { return M().BiRiseTau.Median; }, 2, "Rise Tau Median"),
    Stat([](int) -> double { return M().BiRiseTau.SD; }, 2, "Rise Tau S.D."),
    Stat([](int) -> double { return M().BiDecayTau.Mean; }, 2, "Decay Tau Mean"),
    Stat([](int) -> double { return M().BiDecayTau.Median; }, 2, "Decay Tau Median"),
    Stat([](int) -> double { return M().BiDecayTau.SD; }, 2, "Decay Tau S.D."),
};

// The spike-train columns "ISI Mean" .. "Burstiness S.D." (table columns
// 9..28 of the spike-train table), shared by the three spike tables; `pos`
// is the text rule of the multi-unit table.
#define OVN_SPT_STATS(pos)                                                                        \
  Stat([](int) -> double { return S().ISI.Mean; }, 3, "ISI Mean", kN, pos),                       \
      Stat([](int) -> double { return S().ISI.Median; }, 3, "ISI Median", 0xFF0000, pos),         \
      Stat([](int) -> double { return S().ISI.SD; }, 3, "ISI S.D.", kN, pos),                     \
      Stat([](int) -> double { return S().Freq; }, 3, "Freq Mean", 0x008000, pos), BURSTNUM,      \
      Stat([](int) -> double { return S().BurstCycle.Mean; }, 3, "BCP Mean", kN, pos),            \
      Stat([](int) -> double { return S().BurstCycle.Median; }, 3, "BCP Median", 0x808000, pos),  \
      Stat([](int) -> double { return S().BurstCycle.SD; }, 3, "BCP S.D.", kN, pos),              \
      Stat([](int) -> double { return S().BurstDuration.Mean; }, 3, "BLength Mean", kN, pos),     \
      Stat([](int) -> double { return S().BurstDuration.Median; }, 3, "BLength Median", kN, pos), \
      Stat([](int) -> double { return S().BurstDuration.SD; }, 3, "BLength S.D.", kN, pos),       \
      Stat([](int) -> double { return S().BurstSpikes.Mean; }, 3, "InBSpNum Mean", kN, pos),      \
      Stat([](int) -> double { return S().BurstSpikes.Median; }, 3, "InBSpNum Median", kN, pos),  \
      Stat([](int) -> double { return S().BurstSpikes.SD; }, 3, "InBSpNum S.D.", kN, pos),        \
      Stat([](int) -> double { return S().BurstRate.Mean; }, 3, "InBSpFreq Mean", kN, pos),       \
      Stat([](int) -> double { return S().BurstRate.Median; }, 3, "InBSpFreq Median", kN, pos),   \
      Stat([](int) -> double { return S().BurstRate.SD; }, 3, "InBSpFreq S.D.", kN, pos),         \
      Stat([](int) -> double { return S().BurstSI.Mean; }, 3, "Burstiness Mean", kN, pos),        \
      Stat([](int) -> double { return S().BurstSI.Median; }, 3, "Burstiness Median", 0x000080,    \
           pos),                                                                                  \
      Stat([](int) -> double { return S().BurstSI.SD; }, 3, "Burstiness S.D.", kN, pos)

// BURSTNUM is defined here because OVN_SPT_STATS names it and it is expanded only at the table
// arrays below; both macros are undefined after the last table.
#define BURSTNUM                            \
  V {                                       \
    "NumBursts", kN, CellKind::Int, 0, true \
  }
// The spike-train table has its four leading columns, then the 20 shared statistic columns.
const V kSpTSpecs[kSpTParamColumns] = {
    {"Selection", kN, CellKind::Label},
    {"Time0", kN, CellKind::Real, 2, true, false, 2},
    {"Time1", kN, CellKind::Real, 2, true, false, 2},
    {"SpNum", kN, CellKind::Int, 0, true},
    OVN_SPT_STATS(false),
};

// ElName is a Name cell whose text comes from the table's name function, SelectedElectrodeName.
const V kMEASpecs[kMEAParamColumns] = {
    {"Selection", kN, CellKind::Label},
    {"ElNum", kN, CellKind::Int, 0, true},
    {"ElName", kN, CellKind::Name},
    {"Time0", kN, CellKind::Real, 2, true, false, 2},
    {"Time1", kN, CellKind::Real, 2, true, false, 2},
    {"SpNum", kN, CellKind::Int, 0, true},
    OVN_SPT_STATS(false),
};

// Set by SaveMUARow before each row, because the WellNo column function can only take the row
// (electrode) index.
int32_t gMUAWell = 0;  // the well of the multi-unit row being written

const V kMUASpecs[kMUAParamColumns] = {
    {"WellNo.", kN, CellKind::Int, 0, true, false, 0, false,
     [](int) -> double { return gMUAWell + 1; }},
    {"ElecNo.", kN, CellKind::Int, 0, true},
    {"Selection", kN, CellKind::Label},
    {"Time0", kN, CellKind::Real, 2, true, false, 2},
    {"Time1", kN, CellKind::Real, 2, true, false, 2},
    {"SpNum", kN, CellKind::Int, 0, true},
    OVN_SPT_STATS(true),
    {"BurstRatio", kN, CellKind::Real, 4, true, false, 4},
    {"SymEntropy", kN, CellKind::Real, 4, false, false, 4, true},
};
#undef BURSTNUM
#undef OVN_SPT_STATS

}  // namespace

const ParamTableDef& MepscTable() {
  // Each table is a function-local static built on first call; its fixed address keys the header
  // cache in TableColumnsOf.
  static const ParamTableDef t{kMepscSheet, "mEPSC params", "OVn_Params_mEPSC", MepscParamColumns(),
                               kMepscSpecs};
  return t;
}

const ParamTableDef& SpTTable() {
  static const ParamTableDef t{kSpTSheet, "SpT params", "OVn_Params_SpT", SpTParamColumns(),
                               kSpTSpecs};
  return t;
}

const ParamTableDef& MUATable() {
  static const ParamTableDef t{kMUASheet, "MUA params", "OVn_Params_MUA", MUAParamColumns(),
                               kMUASpecs};
  return t;
}

const ParamTableDef& MEATable() {
  static const ParamTableDef t{kMEASheet,        "MEA event params",
                               "OVn_Params_MEA", MEAParamColumns(),
                               kMEASpecs,        [](int) { return SelectedElectrodeName(); }};
  return t;
}

// ---- multi-unit ----------------------------------------------------------------------

namespace {

// The multi-unit sheet comes after the three sheets of a new workbook.
bool EnsureMUASheet() {
  if (!EnsureWorkbook()) return false;
  // Sheets are added one at a time until the multi-unit sheet index exists or the sheet limit is
  // reached.
  while (excel.ExcelSheetCount < kMUASheet && excel.ExcelSheetCount < kMaxSheets) {
    const int32_t before = excel.ExcelSheetCount;
    const int32_t current = excel.ExcelCurSheet;
    ExcelAddSheet();
    // The current sheet is put back after each add.
    excel.ExcelCurSheet = current;
    // An add that does not raise the sheet count returns false instead of looping again.
    if (excel.ExcelSheetCount == before) return false;
  }
  return true;
}

}  // namespace

bool SaveMUARow(int32_t well, int32_t e, int saveRes, const std::string& label) {
  // The sheet check applies only to workbook output; CSV and TXT go straight to the file writer.
  if (saveRes == 0 && !EnsureMUASheet()) return false;
  // The well must be stored before SaveTableRow, since the WellNo column reads it while the row is
  // built.
  gMUAWell = well;
  return SaveTableRow(MUATable(), e, saveRes, label);
}

// ---- MEA --------------------------------------------------------------------------

std::string SelectedElectrodeName() {
  const int64_t w = ovnb.SelWell, e = ovnb.SelElectrode;
  // Only the 1-, 24- and 48-well layouts have names; any other WellNum, or an index out of range,
  // gives an empty name.
  switch (ovnb.WellNum) {
    case 1:
      return e >= 0 && e < kMaxElectrodes ? rec.ElectrodeNames[e] : std::string();
    case 24:
      // Plate layouts hold 16 electrodes per well, indexed by well then electrode.
      return w >= 0 && w < 24 && e >= 0 && e < 16 ? rec.ElectrodeNames24[w][e] : std::string();
    case 48:
      return w >= 0 && w < 48 && e >= 0 && e < 16 ? rec.ElectrodeNames48[w][e] : std::string();
    default:
      return {};
  }
}

bool ElectrodeShownAlone() {
  // True only for the spike-train task outside multi-unit mode with at least one plate well and
  // one electrode in use.
  return TaskFromNumber(cfg.CurrentTask) == Task::SpT && !cfg.MultiUnitMode &&
         rec.PlateWells >= 1 && rec.ElectrodesInUse >= 1;
}

}  // namespace ovn
