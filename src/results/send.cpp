#include "results/send.h"

#include "analysis/iv/iv_setup.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "results/cells.h"
#include "results/iv_tables.h"
#include "results/results_host.h"
#include "results/statistics.h"
#include "results/task_sends.h"
#include "results/vc_tables.h"
#include "results/workbook.h"

namespace ovn {

namespace {

SendFunction gSendFunctions[kTaskCount + 1] = {};

// The I-V task: sweeps FirstVisibleItem..LastVisibleItem of 1..EpisodeCount.
class IVSendTarget : public VisibleItemsTarget {
 public:
  void SelectRange(int k) override {
    FindVisibleIVSweeps(view.RoiRanges[k].start, view.RoiRanges[k].end);
  }
  void Recompute() override { CalcIVStats(); }
  bool RecomputesTheView() const override { return true; }
  RowResult Write(const std::string& label) override {
    return SaveIVParamsExcel(label) ? RowResult::Written : RowResult::Skipped;
  }

 protected:
  int32_t ItemCount() const override { return rec.EpisodeCount; }
};

}  // namespace

void SetSendFunction(Task task, SendFunction send) {
  const int n = TaskNumber(task);
  if (n >= 1 && n <= kTaskCount) gSendFunctions[n] = send;
}

namespace {

bool SaveAfterChange() {
  return !excel.ExcelRunning || SaveWorkbook();
}

}  // namespace

bool DeleteLastRowAction() {
  // After a task switch ended the session the counter still moves back,
  // but no workbook is open: nothing was blanked in any file.
  const bool running = excel.ExcelRunning != 0;
  bool deleted = DeleteLastExcelRow() && running;
  if (deleted) deleted = SaveAfterChange();
  // No parameter row left under the header.
  const int32_t s = cursor.ResParamSheet;
  if (s < 1 || s > kMaxSheets || excel.ExcelRowCounter[s] <= 5) SetDelRowEnabled(false);
  return deleted;
}

int SendResults() {
  // Work still running for the recording (the fits of its events, the
  // spectra of its well) ends first: the rows hold its finished analysis.
  WaitForWorkers();
  // Nothing loaded: the statistics and the stores hold an earlier recording.
  if (!rec.DataLoaded) return 0;
  const int saveRes = cfg.SaveRes;
  const Task task = TaskFromNumber(cfg.CurrentTask);
  // The voltage-clamp task writes to the workbook only; a Send that
  // writes nothing says so.
  if (task == Task::VC && saveRes != 0) {
    ShowResultMessage(kVCWorkbookOnly);
    return 0;
  }
  if (task == Task::IV && saveRes != 0) {
    // The text tables describe the whole recording: one row, no label.
    return (saveRes == 1 ? SaveIVParamsCsv() : SaveIVParamsTxt()) ? 1 : 0;
  }
  int rows = 0;
  StartSendNotes();
  if (task == Task::IV) {
    IVSendTarget target;
    rows = SendRows(target);
  } else if (task != Task::None) {
    const SendFunction send = gSendFunctions[TaskNumber(task)] ? gSendFunctions[TaskNumber(task)]
                                                               : TaskSendFunction(task);
    if (send) rows = send(saveRes);
  }
  // Rows not written because their selection lies past the span the
  // analysis covers: the box says which and why.
  if (!SendNotes().empty()) ShowResultMessage(SendNotes());
  if (saveRes == 0) {
    // Rows that did not reach the file are not counted as written (they
    // stay in the workbook and go out with its next save).
    if (!SaveAfterChange()) rows = 0;
    SetDelRowEnabled(true);
  }
  return rows;
}

}  // namespace ovn
