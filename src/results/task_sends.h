// The Send action of the mEPSC, spike-train, multi-unit, voltage-clamp and
// MEA tasks: their selections, recomputations and row writers (the I-V task
// is built into send.cpp). SendResults uses these unless a task's function
// was set with SetSendFunction. GUI thread only.
#pragma once

#include "foundation/task.h"
#include "results/send.h"

namespace ovn {

// The task's rows for output kind saveRes (0 workbook, 1 CSV, 2 TXT);
// nullptr for the I-V task and Task::None.
SendFunction TaskSendFunction(Task task);

int SendMepscRows(int saveRes);
// Task 3: the single train, or with MultiUnitMode set every electrode of
// CurrentWell that has spikes.
int SendSpikeTrainRows(int saveRes);
int SendMUARows(int saveRes);
// Workbook only: nothing for saveRes 1 or 2.
int SendVCRows(int saveRes);
int SendMEARows(int saveRes);

// The multi-unit zoom search that fills mua_rows for one well and a time
// window (first and last spike of each electrode inside [t0, t1], its burst
// range and symbol entropy), run before the rows of a well and for every
// range row. The start value searches the plate's spike lists and leaves no
// bursts and the entropy as it is; the multi-unit analysis sets its own.
using MUAZoomSearch = void (*)(int well, float t0, float t1);
void SetMUAZoomSearch(MUAZoomSearch search);
void FindMUAZoomSpikesInLists(int well, float t0, float t1);

}  // namespace ovn
