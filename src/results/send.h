// "Send" ("Output calculated parameters"): turns the analysis of the loaded
// recording into parameter rows, into the result workbook (SaveRes 0), the
// task's CSV table (1) or TXT table (2).
//
// Which rows: with only part of the recording in view, one row "Custom";
// with all of it in view, a row "Full", then one row per range of interest
// labelled with the acute-treatment name of its type. The statistics are
// recomputed for every row from the row's selection, and the selection the
// user had is restored afterwards (statistics recomputed for it again).
// Nothing at all happens when no recording is loaded. GUI thread only.
#pragma once

#include <string>

#include "foundation/task.h"

namespace ovn {

// What a row writer did.
enum class RowResult {
  Written,
  Skipped,  // no row, but the next row may try again (workbook could not start)
  Stop,     // the output failed (table file not written): no further rows
};

// One task's part of Send: its selection, its statistics and its writer for
// the current output kind.
class SendTarget {
 public:
  virtual ~SendTarget() = default;
  // Only part of the recording is in view / all of it is (both false: no row).
  virtual bool Partial() const = 0;
  virtual bool Whole() const = 0;
  virtual void SaveSelection() = 0;
  virtual void RestoreSelection() = 0;
  virtual void SelectFull() = 0;
  virtual void SelectRange(int k) = 0;  // range of interest k (1..RoiCount)
  virtual void Recompute() = 0;
  virtual RowResult Write(const std::string& label) = 0;
};

// Steps 2 to 6 of Send over one target: the view class, the rows, the
// selection per row and its restoration. Returns the rows written.
int SendRows(SendTarget& target);

// The multi-unit view: prepareWell once (the zoom search of CurrentWell and
// the symbol entropy), then for each electrode e = 0 .. ElectrodesInUse - 1
// whose spike count [CurrentWell][e][CurrentSubChannel] in the count table
// of the plate (PlateWells) is not 0, SendRows over targetFor(e) (which has
// computed e's statistics). Returns the rows written.
int SendElectrodeRows(void (*prepareWell)(), SendTarget* (*targetFor)(int electrode));

// Row label of range of interest k: the acute-treatment name of its type
// (empty for a type outside the list).
std::string RoiLabel(int k);

// The Send action of the current task and output kind (cfg.CurrentTask,
// cfg.SaveRes): the I-V task is built in; the other tasks plug in with
// SetSendFunction. After an Excel send the workbook is saved (a
// failure is reported as "Problem starting Excel: <reason>") and "Del" is
// enabled. Returns the rows written: 0 when the workbook could not be saved.
int SendResults();

// "Del" ("Delete last entry in Excel worksheet"): blanks the last parameter
// row of the sheet written last, saves the workbook (a failure is reported as
// "Problem starting Excel: <reason>") and disables "Del" when no parameter
// row is left below the header. Returns whether a row was blanked.
bool DeleteLastRowAction();

// A task's rows for output kind saveRes (0, 1, 2), usually SendRows over the
// task's target (the multi-unit view: once per electrode with spikes);
// returns the rows written. nullptr: the task writes nothing.
using SendFunction = int (*)(int saveRes);
void SetSendFunction(Task task, SendFunction send);

}  // namespace ovn
