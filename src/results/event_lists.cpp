/*
 * Builds the mEPSC event list and the I-V trace list and writes them as CSV, TXT or onto the list
 * sheet of the workbook. Each list is a vector of ListColumn pairing a header with a function that
 * reads the value of row k from a store; ListText and ExcelBlock both walk rows first..last over
 * those columns, so a new column needs one entry only. The FromStores functions gather the names,
 * ranges and settings, EventRange and StepRange clamp the ranges to the stores, and
 * SaveListForTask picks the output by cfg.SaveRes (0 workbook, 1 CSV, otherwise TXT). Workbook
 * blocks sit side by side on sheet 2, each starting at the column the previous block left in
 * ExcelColCounter.
 */
#include "results/event_lists.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "results/cells.h"
#include "results/export_file.h"
#include "results/param_tables.h"
#include "results/results_host.h"
#include "results/vc_tables.h"
#include "results/workbook.h"

namespace ovn {

namespace {

constexpr int kListSheet = 2;
constexpr uint32_t kTeal = 0x808000, kDarkRed = 0x000080, kGrey = 0x808080, kBlue = 0xFF0000;

struct ListColumn {
  const char* name;
  const char* unit;
  const char* description;
  uint32_t fill;  // kNoHeaderColor: none
  // Takes the row index (event index or step number); the functions read the stores when called,
  // so a list shows the stores at the time it is written.
  std::function<double(int32_t)> value;
  // Text output only: precision and decimals go to TableNumber, and decimals -1 writes the value
  // truncated to an integer; the workbook ignores both and uses FormatShortest.
  int precision = 0, decimals = -1;  // text format P/D; decimals -1: integer
};

std::vector<ListColumn> EventSheetColumns(const EventListData& d) {
  const double dt = d.dt;
  std::vector<ListColumn> c = {
      {"Num", "[-]", "Number of event", kNoHeaderColor, [](int32_t e) { return e; }},
      {"TimRef", "[s]", "Reference time of event", kNoHeaderColor,
       [dt](int32_t e) { return ev.EventRefPos[e] * dt; }, 10, 5},
      {"Ref", "[pA]", "Baseline level of event", kNoHeaderColor,
       [](int32_t e) { return ev.EventRefLevel[e]; }, 6, 2},
      {"TimPeak", "[s]", "Time of peak of event", kNoHeaderColor,
       [dt](int32_t e) { return ev.EventPeakPos[e] * dt; }, 10, 5},
      {"Peak", "[pA]", "Peak level of event", kNoHeaderColor,
       [](int32_t e) { return ev.EventPeakLevel[e]; }, 6, 2},
      {"TimEnd", "[s]", "Time of end of event", kNoHeaderColor,
       [dt](int32_t e) { return ev.EventEndPos[e] * dt; }, 10, 5},
      {"End", "[pA]", "Ending level of event", kNoHeaderColor,
       [](int32_t e) { return ev.EventEndLevel[e]; }, 6, 2},
      {"IEI", "[s]", "Event interval", kTeal, [](int32_t e) { return ev.MepscIEI[e]; }, 10, 5},
      {"Amp", "[pA]", "Amplitude of event", kDarkRed, [](int32_t e) { return ev.MepscAmp[e]; }, 6,
       2},
      {"Area", "[fC]", "Charge/area of event", kNoHeaderColor,
       [](int32_t e) { return ev.MepscArea[e]; }, 6, 2},
  };
  // A two-exponential fit gives the sheet rise and decay columns (12 in all), any other count one
  // decay column (11).
  if (d.fitExpCount == 2) {
    c.push_back({"RiseTau", "[ms]", "Rise time constant", kNoHeaderColor,
                 [](int32_t e) { return ev.MepscBiRiseTau[e]; }});
    c.push_back({"DeacyTau", "[ms]", "Decay time constant", kNoHeaderColor,
                 [](int32_t e) { return ev.MepscBiDecayTau[e]; }});
  } else {
    c.push_back({"DecayTau", "[ms]", "Decay time constant", kNoHeaderColor,
                 [](int32_t e) { return ev.MepscMonoTau[e]; }});
  }
  return c;
}

// The text event list: the first ten sheet columns, the first named NumEvent.
std::vector<ListColumn> EventTextColumns(const EventListData& d) {
  auto c = EventSheetColumns(d);
  // Keeps Num..Area, so the text list never holds a time constant, whichever fit was used.
  c.resize(10);
  c[0].name = "NumEvent";
  return c;
}

std::function<double(int32_t)> Step(const IVSweepArray& a) {
  // The array is captured by reference, so its element is read when the column is evaluated, not
  // when it is built.
  return [&a](int32_t s) { return a[s]; };
}
std::function<double(int32_t)> FirstSpike(const IVSpikeArray& a) {
  // Element 1 of step s is its first spike.
  return [&a](int32_t s) { return a[s][1]; };
}

std::vector<ListColumn> TraceSheetColumns() {
  return {
      {"Num", "[-]", "Number of step", kNoHeaderColor, [](int32_t s) { return s; }},
      {"Current", "[pA]", "Current level", kNoHeaderColor, Step(iv.IVIstep)},
      {"Vmax", "[mV]", "Maximal voltage deflection", kNoHeaderColor, Step(iv.IVVmMax)},
      {"Vend", "[mV]", "Voltage at step end", kNoHeaderColor, Step(iv.IVVmEnd)},
      {"Rmax", "[MOhm]", "Maximal resistance", kTeal, Step(iv.IVRmax)},
      {"Rend", "[MOhm]", "Resistance at step end", kNoHeaderColor, Step(iv.IVRend)},
      {"Vsag", "[mV]", "Voltage sag", kDarkRed, Step(iv.IVVsag)},
      {"ADP", "[mV]", "Afterdepolarization", kNoHeaderColor, Step(iv.IVAdp)},
      {"Relsag", "[mV]", "Relative voltage sag", kNoHeaderColor, Step(iv.IVVsagRel)},
      {"RealADP", "[mV]", "Relative afterdepolarization", kNoHeaderColor, Step(iv.IVAdpRel)},
      {"TauOn", "[ms]", "Time constant at onset", kGrey, Step(iv.IVTauOn)},
      {"TauOff", "[ms]", "Time constant at return", kNoHeaderColor, Step(iv.IVTauOff)},
      {"SpNum", "[-]", "Number of spikes", kBlue, Step(iv.IVSpCount)},
      {"Latency", "[ms]", "First spike latency", kNoHeaderColor, Step(iv.IVSpLatency)},
      {"SpkTh", "[mV]", "First spike threshold", kNoHeaderColor, FirstSpike(iv.IVSpThVm)},
      {"SpkAHP", "[mV]", "First spike afterhyperpolarization", kNoHeaderColor,
       FirstSpike(iv.IVSpAhp)},
      {"SpkKinkVm", "[mV]", "First spike kink Vm", kNoHeaderColor, FirstSpike(iv.IVSpKinkVm)},
      {"SpkIniPh", "[1/ms]", "First spike initial phase slope", kNoHeaderColor,
       FirstSpike(iv.IVSpIniPhSl)},
      {"SpkKinkPh", "[1/ms]", "First spike phase slope on  kink", kNoHeaderColor,
       FirstSpike(iv.IVSpKinkPhSl)},
  };
}

std::vector<ListColumn> TraceTextColumns() {
  // Columns start unnamed; the loop below fills names and units by position, so both arrays must
  // hold 13 entries in the same order as c.
  auto v = [](const IVSweepArray& a, int p, int d) {
    return ListColumn{"", "", "", kNoHeaderColor, Step(a), p, d};
  };
  std::vector<ListColumn> c = {
      {"Num", "[-]", "", kNoHeaderColor, [](int32_t s) { return s; }},
      v(iv.IVIstep, 10, 3),
      v(iv.IVVmMax, 6, 2),
      v(iv.IVVmEnd, 6, 2),
      v(iv.IVRmax, 6, 2),
      v(iv.IVRend, 6, 2),
      v(iv.IVVsag, 6, 3),
      v(iv.IVAdp, 6, 3),
      v(iv.IVTauOn, 6, 2),
      v(iv.IVTauOff, 6, 2),
      v(iv.IVSpCount, 6, 0),
      v(iv.IVReboundSpCount, 6, 0),
      v(iv.IVSpLatency, 6, 2),
  };
  // The text trace list adds SpNumPIR (IVReboundSpCount), which the sheet lacks, and leaves out
  // the relative sag and ADP and the first-spike columns.
  const char* names[] = {"Num", "Current", "Vmax",   "Vend",  "Rmax",     "Rend",   "Vsag",
                         "ADP", "TauOn",   "TauOff", "SpNum", "SpNumPIR", "Latency"};
  const char* units[] = {"[-]",  "[pA]", "[mV]", "[mV]", "[MOhm]", "[MOhm]", "[mV]",
                         "[mV]", "[ms]", "[ms]", "[-]",  "[-]",    "[ms]"};
  for (size_t i = 0; i < c.size(); ++i) {
    c[i].name = names[i];
    c[i].unit = units[i];
  }
  return c;
}

// One line of a list: in a CSV file (',') as a line of a parameter table,
// every field followed by ',' and a field holding a comma (a decimal comma)
// quoted; in a TXT file (' ') every field padded on the left to 12
// characters.
std::string ListLine(const std::vector<std::string>& fields, char separator) {
  if (separator == ',') return FormatTableLine(fields, ',');
  std::string line;
  for (const std::string& f : fields) line += PadLeft(f, 12);
  return line + "\r\n";
}

std::string ListText(const std::vector<ListColumn>& cols, int32_t first, int32_t last,
                     char separator) {
  std::vector<std::string> names, units;
  for (const auto& c : cols) {
    names.emplace_back(c.name);
    units.emplace_back(c.unit);
  }
  // Two header lines, one line per row, then an empty line, so blocks appended to the same file
  // stay apart.
  std::string out = ListLine(names, separator) + ListLine(units, separator);
  for (int32_t k = first; k <= last; ++k) {
    std::vector<std::string> fields;
    for (const auto& c : cols) {
      const double v = CellValue(c.value(k));
      // The int64 cast truncates toward zero: 2.9 becomes "2".
      fields.push_back(c.decimals < 0 ? std::to_string(static_cast<int64_t>(v))
                                      : TableNumber(v, c.decimals, c.precision));
    }
    out += ListLine(fields, separator);
  }
  return out + "\r\n";
}

void EventRange(const EventListData& d, int32_t& first, int32_t& last) {
  // Events count from 0: count 50 with a zoom of 10..200 lists rows 10..49; count 0 gives last -1,
  // so only the headers are written.
  first = std::max(d.first, 0);
  last = std::min(d.last, std::min(d.count, kEventCapacity) - 1);
}
void StepRange(const IVTraceListData& d, int32_t& first, int32_t& last) {
  // Steps count from 1 and stop at the step count and at kMaxEpisodes, whichever is smaller.
  first = std::max(d.first, 1);
  last = std::min({d.last, d.steps, kMaxEpisodes});
}

// The block goes to `name` in the results folder.
bool AppendBlock(const std::string& name, const std::string& block) {
  std::string error;
  const std::filesystem::path file = ResultsPath(name);
  // On failure the file path and the reason are shown and false is returned.
  if (AppendTableFile(file.string(), "", block, error)) return true;
  ShowWriteError(file.string(), error);
  return false;
}

bool ExcelBlock(const std::string& fileName, const std::vector<ListColumn>& cols, int32_t first,
                int32_t last, const char* sheetName, int advance) {
  if (!EnsureWorkbook()) return false;
  const int w = static_cast<int>(cols.size());
  // The next free column, at least 1: with c0 30, a 12-column block needs column 41 to be within
  // kMaxColumns.
  const int32_t c0 = std::max(excel.ExcelColCounter[kListSheet], 1);
  if (c0 + w - 1 > kMaxColumns) {
    ShowResultMessage(std::string(kExcelProblem) + ": no column left on the list sheet");
    return false;
  }
  cursor.ResListSheet = kListSheet;
  if (excel.ExcelCurSheet != kListSheet) ExcelSelectSheet(kListSheet);
  cursor.ResCol = c0;
  // Only the first block, starting at column 1, names the sheet.
  if (c0 == 1) ExcelRenameSheet(kListSheet, sheetName);
  // Row 1 holds "File:" and the name, row 2 the column names, row 3 their units
  // (WriteExcelHeaderCell writes the unit one row below), and the data starts at row 4.
  excel.ExcelRowCounter[kListSheet] = 1;
  cursor.ResRow = 1;
  if (!ExcelSetCellText(kListSheet, 1, c0, "File:", false)) excel.ExcelCellError = 1;
  if (!ExcelSetCellText(kListSheet, 1, c0 + 1, fileName, false)) excel.ExcelCellError = 1;
  cursor.ResRow = 2;
  cursor.ResCol = c0;
  for (const auto& c : cols) {
    WriteExcelHeaderCell(c.name, c.unit, c.description);
    // WriteExcelHeaderCell has already advanced ResCol, so ResCol - 1 is the header cell just
    // written.
    if (c.fill != kNoHeaderColor)
      ExcelSetCellColors(kListSheet, 2, cursor.ResCol - 1, 0xFFFFFF, c.fill);
  }
  excel.ExcelRowCounter[kListSheet] = 4;
  cursor.ResRow = 4;
  cursor.ResCol = c0;
  // Row k goes to sheet row 4 + (k - first), so the first listed item always lands on row 4,
  // whatever its index.
  for (int32_t k = first; k <= last; ++k)
    for (int j = 0; j < w; ++j)
      ExcelSetCellText(kListSheet, 4 + (k - first), c0 + j,
                       FormatShortest(CellValue(cols[j].value(k))), true);
  // Event blocks advance by their own width and touch; trace blocks advance 20 columns for 19
  // columns of data, leaving one empty column before the next block.
  excel.ExcelColCounter[kListSheet] = c0 + advance;
  // The workbook is saved after every block; a failed save is reported and returns false, although
  // the cells were written.
  return SaveWorkbook();
}

}  // namespace

EventListData EventListFromStores(const std::string& name) {
  EventListData d;
  d.fileName = name;
  d.dt = rec.SampleInterval;
  // The zoomed item range of the view decides which events are listed.
  d.first = view.ZoomFirstItem;
  d.last = view.ZoomLastItem;
  d.count = mepsc.MepscEventCount;
  d.fitExpCount = cfg.MFitExpCount;
  return d;
}

IVTraceListData IVTraceListFromStores(const std::string& name) {
  IVTraceListData d;
  d.fileName = name;
  d.first = 1;
  // Every episode from 1 to EpisodeCount is listed.
  d.last = rec.EpisodeCount;
  d.steps = rec.EpisodeCount;
  return d;
}

std::string EventListText(const EventListData& d, char separator) {
  int32_t first, last;
  EventRange(d, first, last);
  return ListText(EventTextColumns(d), first, last, separator);
}

std::string IVTraceListText(const IVTraceListData& d, char separator) {
  int32_t first, last;
  StepRange(d, first, last);
  return ListText(TraceTextColumns(), first, last, separator);
}

bool SaveEventListCsv(const EventListData& d) {
  return AppendBlock(d.fileName + "_EvList.csv", EventListText(d, ','));
}
bool SaveEventListTxt(const EventListData& d) {
  return AppendBlock(d.fileName + "_EvList.txt", EventListText(d, ' '));
}
bool SaveIVTraceListCsv(const IVTraceListData& d) {
  return AppendBlock(d.fileName + "_TrList.csv", IVTraceListText(d, ','));
}
bool SaveIVTraceListTxt(const IVTraceListData& d) {
  return AppendBlock(d.fileName + "_TrList.txt", IVTraceListText(d, ' '));
}

bool SaveEventListExcel(const EventListData& d) {
  int32_t first, last;
  EventRange(d, first, last);
  const auto cols = EventSheetColumns(d);
  return ExcelBlock(d.fileName, cols, first, last, "Event list", static_cast<int>(cols.size()));
}

bool SaveIVTraceListExcel(const IVTraceListData& d) {
  int32_t first, last;
  StepRange(d, first, last);
  return ExcelBlock(d.fileName, TraceSheetColumns(), first, last, "Trace list", 20);
}

bool SaveListForTask(int task, const std::string& name) {
  // Task 2 writes events, 1 I-V steps and 4 voltage-clamp steps; any other task writes nothing and
  // returns false.
  if (task == 2) {
    const auto d = EventListFromStores(name);
    return cfg.SaveRes == 0   ? SaveEventListExcel(d)
           : cfg.SaveRes == 1 ? SaveEventListCsv(d)
                              : SaveEventListTxt(d);
  }
  if (task == 1) {
    const auto d = IVTraceListFromStores(name);
    return cfg.SaveRes == 0   ? SaveIVTraceListExcel(d)
           : cfg.SaveRes == 1 ? SaveIVTraceListCsv(d)
                              : SaveIVTraceListTxt(d);
  }
  // Voltage clamp: the workbook only; a List that writes nothing says so.
  if (task == 4) {
    // Lists voltage-clamp steps 1 to VCStepCount().
    if (cfg.SaveRes == 0) return SaveVCTraceListExcel(1, VCStepCount());
    ShowResultMessage(kVCWorkbookOnly);
    return false;
  }
  return false;
}

}  // namespace ovn
