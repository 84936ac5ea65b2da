// "List": one row per item of the loaded recording, as a block of columns on
// sheet 2 of the result workbook (SaveRes 0) or as a block of lines appended
// to "<name>_EvList.csv" / ".txt" or "<name>_TrList.csv" / ".txt" in the
// results folder (SaveRes 1, 2; results_host.h).
//  - mEPSC event list: the events ZoomFirstItem .. ZoomLastItem (numbered
//    from 0), reference, peak and end with their times, interval, amplitude,
//    area, and on the sheet the fitted time constants;
//  - I-V trace list: steps 1 .. EpisodeCount, the per-step results and those
//    of each step's first spike.
// Sheet blocks stand side by side (the event list with no empty column
// between blocks, the trace list with one); text blocks stand one below the
// other, each closed by an empty line. Item ranges are cut to the items that
// exist. A text file is rewritten whole through a temporary file, so a
// failure leaves it as it was. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace ovn {

struct EventListData {
  std::string fileName;
  double dt = 0;
  int32_t first = 0, last = -1;  // cut to 0 .. count - 1
  int32_t count = 0;
  uint8_t fitExpCount = 1;  // 1 mono-, 2 bi-exponential (sheet columns only)
};
struct IVTraceListData {
  std::string fileName;
  int32_t first = 1, last = 0;  // cut to 1 .. steps
  int32_t steps = 0;
};

// From the stores: the events of the zoom window; steps 1 .. EpisodeCount.
EventListData EventListFromStores(const std::string& dataFileName);
IVTraceListData IVTraceListFromStores(const std::string& dataFileName);

// The text block (names, units, one line per item, an empty line) with ','
// (every field followed by ',', a field that holds a comma quoted) or ' '
// (every field padded on the left to 12 characters) as separator; numbers
// with the regional decimal separator (TableNumber).
std::string EventListText(const EventListData& d, char separator);
std::string IVTraceListText(const IVTraceListData& d, char separator);

// Appends the block to "<fileName>_EvList.csv" etc. in the results
// folder; a failure shows "Error attempting eventlist export." with the
// reason and returns false.
bool SaveEventListCsv(const EventListData& d);
bool SaveEventListTxt(const EventListData& d);
bool SaveIVTraceListCsv(const IVTraceListData& d);
bool SaveIVTraceListTxt(const IVTraceListData& d);

// One block on sheet 2 ("Event list" / "Trace list" when the sheet was
// empty); the workbook is started when needed ("Problem starting Excel:
// <reason>" and false when it cannot be) and saved afterwards.
bool SaveEventListExcel(const EventListData& d);
bool SaveIVTraceListExcel(const IVTraceListData& d);

// The List command for the current task (1, 2, or 4: the voltage-clamp trace
// list, workbook only: with a CSV or TXT output it shows kVCWorkbookOnly and
// writes nothing) and cfg.SaveRes.
bool SaveListForTask(int task, const std::string& dataFileName);

}  // namespace ovn
