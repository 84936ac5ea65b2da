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
#include "results/send_rows.h"

namespace ovn {

// The Send action of the current task and output kind (cfg.SaveRes): the
// I-V task is built in; the other tasks plug in with SetSendFunction.
// After an Excel send the workbook is saved (a failure
// is reported as "The result workbook could not be saved: <reason>"). "Del" is
// enabled afterwards exactly when this Send wrote rows into the workbook; a
// Send into a CSV or TXT table disables it (those tables keep their rows),
// and a voltage-clamp Send into them, which writes nothing, leaves it as it
// was. Returns the rows written: 0 when the workbook could not be saved.
int SendResults();

// Whether "Del" has a row to remove: a workbook row of the last Send that no
// Del has removed yet.
bool DelRowAvailable();

// "Del" ("Delete last entry in Excel worksheet"): when DelRowAvailable,
// blanks the last parameter row of the sheet written last (its row number is
// then cursor.ResRow), saves the workbook (a failure is reported as "The
// result workbook could not be saved: <reason>"); "Del" stays enabled exactly while a row of the
// last Send is left. Returns whether a row was blanked and the workbook
// saved with it.
bool DeleteLastRowAction();

// Replaces the Send function of a task (nullptr: the built-in one).
void SetSendFunction(Task task, SendFunction send);

}  // namespace ovn
