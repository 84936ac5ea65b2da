// The Send action of the mEPSC, spike-train, multi-unit, voltage-clamp and
// MEA tasks: their selections, recomputations and row writers (the I-V task
// is built into send.cpp). SendResults uses these unless a task's function
// was set with SetSendFunction. GUI thread only.
#pragma once

#include "foundation/task.h"
#include "results/send_rows.h"

namespace ovn {

// The task's rows for output kind saveRes (0 workbook, 1 CSV, 2 TXT);
// nullptr for the I-V task and Task::None.
SendFunction TaskSendFunction(Task task);

int SendMepscRows(int saveRes);
// Task 3: the single train, or with MultiUnitMode set every electrode of
// CurrentWell that has spikes (a well without any is reported: "No
// electrode of well <n> has spikes: no row was sent.", n counted from 1).
int SendSpikeTrainRows(int saveRes);
int SendMUARows(int saveRes);
// Workbook only: nothing for saveRes 1 or 2.
int SendVCRows(int saveRes);
int SendMEARows(int saveRes);

}  // namespace ovn
