// The Send action of the mEPSC, spike-train, multi-unit, voltage-clamp and
// MEA tasks: their selections, recomputations and row writers (the I-V task
// is built into send.cpp). SendResults uses these unless a task's function
// was set with SetSendFunction. GUI thread only.
#pragma once

#include <string>

#include "foundation/task.h"
#include "results/send_rows.h"

namespace ovn {

// The task's rows for output kind saveRes (0 workbook, 1 CSV, 2 TXT);
// nullptr for the I-V task and Task::None.
SendFunction TaskSendFunction(Task task);

int SendMepscRows(int saveRes);
// Task 3: the single train, or with MultiUnitMode set every electrode of
// CurrentWell that has spikes (a well without any writes nothing and says
// so: WellWithoutSpikesText).
int SendSpikeTrainRows(int saveRes);
int SendMUARows(int saveRes);
// Why a well of a plate list has no row to send: "the file holds no spike
// time of well 1: it has no row to send" (`well` 0-based, named counted
// from 1 as the window and the WellNo column count).
std::string WellWithoutSpikesText(int well);
// Workbook only: nothing for saveRes 1 or 2.
int SendVCRows(int saveRes);
int SendMEARows(int saveRes);

}  // namespace ovn
