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

#include <cstdint>
#include <string>

#include "foundation/task.h"
#include "results/send_rows.h"

namespace ovn {

// The Send action of the current task and output kind (cfg.SaveRes): the
// I-V task is built in; the other tasks plug in with SetSendFunction.
// After an Excel send the workbook is saved (a failure
// is reported as "The result workbook could not be saved: <reason>"). The
// rows an Excel Send wrote join the rows of the session's earlier Sends
// that "Del" may take back; a Send into a CSV or TXT table leaves "Del"
// none (its line, which Del cannot take back, came last), and a
// voltage-clamp Send into them, which writes nothing, leaves them as they
// were. Returns the rows written: 0 when the workbook could not be saved.
int SendResults();

// Whether "Del" has a row to take back: the last row that a Send of this
// workbook session wrote and no Del has taken back yet, still the last row
// of its sheet in the workbook it was written into.
bool DelRowAvailable();

// "Del" ("Delete last entry in Excel worksheet"): when DelRowAvailable,
// blanks that row (its row number is then cursor.ResRow, LastDeletedRow
// names it), saves the workbook (a failure is reported as "The result
// workbook could not be saved: <reason>"); one row per call, last first,
// down to the session's first row; "Del" stays enabled exactly while one is
// left. Never a row of an earlier session or of another workbook. Returns
// whether a row was blanked and the workbook saved with it.
bool DeleteLastRowAction();

// The row the last "Del" blanked: its number, the text of its first column
// (the recording's file name, with the plate electrode shown alone) and the
// row as it names itself: that text, then the plate well and electrode and
// the label of its selection where its sheet has those columns
// ("minis.abf, Full", "plate.csv, WellNo. 11, ElecNo. 6, Full").
struct DeletedRow {
  int32_t row = 0;
  std::string fileName;
  std::string name;
};
DeletedRow LastDeletedRow();

// The workbook session ended (a task switch): "Del" has no row left.
void ForgetSentRows();

// Replaces the Send function of a task (nullptr: the built-in one).
void SetSendFunction(Task task, SendFunction send);

}  // namespace ovn
