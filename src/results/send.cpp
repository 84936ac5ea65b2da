#include "results/send.h"

#include <algorithm>

#include "analysis/iv/iv_setup.h"
#include "foundation/roi_types.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "results/cells.h"
#include "results/iv_tables.h"
#include "results/results_host.h"
#include "results/statistics.h"
#include "results/task_sends.h"
#include "results/workbook.h"

namespace ovn {

namespace {

SendFunction gSendFunctions[kTaskCount + 1] = {};

// The I-V task: sweeps FirstVisibleItem..LastVisibleItem of 1..EpisodeCount.
class IVSendTarget : public SendTarget {
 public:
  bool Partial() const override {
    return view.FirstVisibleItem > 1 || view.LastVisibleItem < rec.EpisodeCount;
  }
  bool Whole() const override {
    return view.FirstVisibleItem == 1 && view.LastVisibleItem == rec.EpisodeCount;
  }
  void SaveSelection() override {
    first_ = view.FirstVisibleItem;
    last_ = view.LastVisibleItem;
  }
  void RestoreSelection() override {
    view.FirstVisibleItem = first_;
    view.LastVisibleItem = last_;
  }
  void SelectFull() override {
    view.FirstVisibleItem = 1;
    view.LastVisibleItem = rec.EpisodeCount;
  }
  void SelectRange(int k) override {
    FindVisibleIVSweeps(view.RoiRanges[k].start, view.RoiRanges[k].end);
  }
  void Recompute() override { CalcIVStats(); }
  RowResult Write(const std::string& label) override {
    return SaveIVParamsExcel(label) ? RowResult::Written : RowResult::Skipped;
  }

 private:
  int32_t first_ = 0, last_ = 0;
};

}  // namespace

std::string RoiLabel(int k) {
  if (k < 1 || k > kMaxSections) return {};
  return RoiTypeName(view.RoiTypes[k]);
}

int SendRows(SendTarget& t) {
  int rows = 0;
  if (t.Partial()) {
    // Recomputed here too: values corrected in the zoom panel since the last
    // window change count.
    t.Recompute();
    return t.Write("Custom") == RowResult::Written ? 1 : 0;
  }
  const int roiCount = std::min(view.RoiCount, kMaxSections);
  if (roiCount > 0) {
    t.SaveSelection();
    t.SelectFull();
    t.Recompute();
    RowResult r = t.Write("Full");
    rows += r == RowResult::Written;
    for (int k = 1; k <= roiCount && r != RowResult::Stop; ++k) {
      t.SelectRange(k);
      t.Recompute();
      r = t.Write(RoiLabel(k));
      rows += r == RowResult::Written;
    }
    t.RestoreSelection();
    t.Recompute();
    return rows;
  }
  if (t.Whole()) {
    t.Recompute();
    rows += t.Write("Full") == RowResult::Written;
  }
  return rows;
}

int SendElectrodeRows(void (*prepareWell)(), SendTarget* (*targetFor)(int electrode)) {
  int rows = 0;
  const int n = std::min(rec.ElectrodesInUse, kMaxElectrodes);
  for (int e = 0; e < n; ++e) {
    if (e == 0 && prepareWell) prepareWell();
    const int32_t* count =
        MEASpikeCountRef(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel);
    if (!count || *count == 0) continue;
    if (SendTarget* t = targetFor(e)) rows += SendRows(*t);
  }
  return rows;
}

void SetSendFunction(Task task, SendFunction send) {
  const int n = TaskNumber(task);
  if (n >= 1 && n <= kTaskCount) gSendFunctions[n] = send;
}

namespace {

bool SaveAfterChange() {
  if (!excel.ExcelRunning || ExcelSaveWorkbook()) return true;
  ShowResultMessage(std::string(kExcelProblem) + ": " + excel.ExcelLastError);
  return false;
}

}  // namespace

bool DeleteLastRowAction() {
  const bool deleted = DeleteLastExcelRow();
  if (deleted) SaveAfterChange();
  const int32_t s = cursor.ResParamSheet;
  SetDelRowEnabled(excel.ExcelRunning && s >= 1 && s <= kMaxSheets && excel.ExcelRowCounter[s] > 5);
  return deleted;
}

int SendResults() {
  // Nothing loaded: the statistics and the stores hold an earlier recording.
  if (!rec.DataLoaded) return 0;
  const int saveRes = cfg.SaveRes;
  const Task task = TaskFromNumber(cfg.CurrentTask);
  int rows = 0;
  if (task == Task::IV && saveRes != 0) {
    // The text tables describe the whole recording: one row, no label.
    return (saveRes == 1 ? SaveIVParamsCsv() : SaveIVParamsTxt()) ? 1 : 0;
  }
  if (task == Task::VC && saveRes != 0) return 0;
  if (task == Task::IV) {
    IVSendTarget target;
    rows = SendRows(target);
  } else if (task != Task::None) {
    const SendFunction send = gSendFunctions[TaskNumber(task)] ? gSendFunctions[TaskNumber(task)]
                                                               : TaskSendFunction(task);
    if (send) rows = send(saveRes);
  }
  if (saveRes == 0) {
    // Rows that did not reach the file are not counted as written (they
    // stay in the workbook and go out with its next save).
    if (!SaveAfterChange()) rows = 0;
    SetDelRowEnabled(true);
  }
  return rows;
}

}  // namespace ovn
