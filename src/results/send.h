// "Send" ("Output calculated parameters"): turns the analysis of the loaded
// recording into parameter rows, into the result workbook (SaveRes 0), the
// task's CSV table (1) or TXT table (2).
//
// Which rows: with only part of the recording in view, one row "Custom";
// with all of it in view, a row "Full", then one row per range of interest
// labelled with the acute-treatment name of its type. The statistics are
// recomputed for every row from the row's selection, and the selection the
// user had is restored afterwards (statistics recomputed for it again);
// after a row whose table write failed the selection of that row stays.
// Nothing at all happens when no recording is loaded. Work still running
// for the recording (the fits of its events, the spectra of its well) ends
// first, whichever way Send is reached (the button, a batch run). GUI
// thread only.
#pragma once

#include "foundation/task.h"
#include "results/send_rows.h"

namespace ovn {

// The Send action of the current task and output kind (cfg.SaveRes): the
// I-V task is built in; the other tasks plug in with SetSendFunction.
// Reports nothing itself when it writes: a row writer that fails says so
// (a table file that cannot be written, a workbook that cannot start), and
// an Excel Send saves the workbook afterwards (a failure is reported as
// "The result workbook could not be saved: <reason>"). A voltage-clamp
// Send into a CSV or TXT table writes nothing and shows kVCWorkbookOnly
// (vc_tables.h). An Excel Send enables "Del", whether or not it wrote a
// row; a Send into a CSV or TXT table leaves "Del" as it was. Returns the rows written: 0 when the
// workbook could not be saved.
int SendResults();

// "Del" ("Delete last entry in Excel worksheet"): DeleteLastExcelRow on the
// sheet of the last parameter row, then the workbook is saved (a failure
// is reported as "The result workbook could not be saved: <reason>");
// "Del" is disabled when no parameter row is left below the sheet's header.
// Returns whether a row of the open workbook was blanked and saved (after
// a session ended the counter moves back and no file changes: false).
bool DeleteLastRowAction();

// Replaces the Send function of a task (nullptr: the built-in one).
void SetSendFunction(Task task, SendFunction send);

}  // namespace ovn
