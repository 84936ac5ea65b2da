#include "results/send.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "analysis/iv/iv_setup.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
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
class IVSendTarget : public VisibleItemsTarget {
 public:
  void SelectRange(int k) override {
    FindVisibleIVSweeps(view.RoiRanges[k].start, view.RoiRanges[k].end);
  }
  void Recompute() override { CalcIVStats(); }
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

// A parameter row that a Send of this session wrote into the workbook.
struct SentRow {
  std::filesystem::path book;  // the workbook's file
  int32_t sheet = 0, row = 0;
};

// The rows of this session's Sends that Del has not taken back yet, the
// last written last: Del removes these and nothing else.
std::vector<SentRow> gSentRows;

// The parameter-sheet row counters, to find the rows a Send adds.
using RowCounters = std::array<int32_t, kMaxSheets + 1>;
RowCounters Counters() {
  RowCounters c{};
  if (excel.ExcelRunning)
    for (int s = 1; s <= kMaxSheets; ++s) c[s] = excel.ExcelRowCounter[s];
  return c;
}

const Workbook* BookOfSession() {
  return excel.ExcelRunning ? ExcelCurrentBook() : nullptr;
}

DeletedRow gDeleted;

// The row of `sheet` as it names itself (DeletedRow::name), by the names in
// the sheet's header row.
std::string RowName(int32_t sheet, int32_t row) {
  constexpr int32_t kHeaderRow = 3, kLastColumn = 50;
  const WorkbookCell* first = ExcelCell(sheet, row, 1);
  std::string name = first ? first->text : std::string(), label;
  const auto add = [&name](const std::string& part) { name += (name.empty() ? "" : ", ") + part; };
  for (int32_t column = 2; column <= kLastColumn; ++column) {
    const WorkbookCell* head = ExcelCell(sheet, kHeaderRow, column);
    const WorkbookCell* cell = ExcelCell(sheet, row, column);
    if (!head || !cell) continue;
    const std::string value = TrimBlanks(cell->text);
    if (value.empty()) continue;
    if (head->text == "WellNo." || head->text == "ElecNo.")
      add(head->text + " " + value);
    else if (head->text == "ElName")
      add("electrode " + value);
    else if (head->text == "Selection")
      label = value;
  }
  if (!label.empty()) add(label);
  return name;
}

// The rows this Send added to the workbook (its sheets' counters grew from
// `before`), kept for Del after the rows of the session's earlier Sends.
void RecordSentRows(const RowCounters& before, int rows) {
  const Workbook* book = BookOfSession();
  if (!book || rows <= 0) return;
  // A new workbook began: the rows of the one before are not in it.
  if (!gSentRows.empty() && gSentRows.back().book != book->file) gSentRows.clear();
  for (int s = 1; s <= kMaxSheets; ++s)
    for (int32_t r = std::max(before[s], 5); r < excel.ExcelRowCounter[s]; ++r)
      gSentRows.push_back({book->file, s, r});
}

}  // namespace

bool DelRowAvailable() {
  if (gSentRows.empty()) return false;
  const SentRow& r = gSentRows.back();
  const Workbook* book = BookOfSession();
  // Only the last row of its sheet, in the workbook it was written into.
  return book && book->file == r.book && r.sheet >= 1 && r.sheet <= kMaxSheets && r.row > 4 &&
         excel.ExcelRowCounter[r.sheet] == r.row + 1;
}

bool DeleteLastRowAction() {
  bool deleted = false;
  if (DelRowAvailable()) {
    const SentRow r = gSentRows.back();
    const WorkbookCell* name = ExcelCell(r.sheet, r.row, 1);
    gDeleted = {r.row, name ? name->text : std::string(), RowName(r.sheet, r.row)};
    const int32_t paramSheet = cursor.ResParamSheet;
    cursor.ResParamSheet = r.sheet;
    deleted = DeleteLastExcelRow();
    // The next Send's writer selects its own sheet; the cursor of the rows
    // stays where the deletion left it.
    if (!deleted) cursor.ResParamSheet = paramSheet;
    if (deleted) {
      gSentRows.pop_back();
      deleted = SaveAfterChange();
    }
  }
  SetDelRowEnabled(DelRowAvailable());
  return deleted;
}

DeletedRow LastDeletedRow() {
  return gDeleted;
}

void ForgetSentRows() {
  gSentRows.clear();
}

int SendResults() {
  // Nothing loaded: the statistics and the stores hold an earlier recording.
  if (!rec.DataLoaded) return 0;
  const int saveRes = cfg.SaveRes;
  const Task task = TaskFromNumber(cfg.CurrentTask);
  int rows = 0;
  // The voltage-clamp task writes to the workbook only: no Send, Del as it was.
  if (task == Task::VC && saveRes != 0) return 0;
  if (saveRes != 0) {
    // A table line Del cannot take back now stands after the workbook's
    // rows: Del takes back rows last first, so none of those any more.
    gSentRows.clear();
    SetDelRowEnabled(false);
  }
  const RowCounters before = Counters();
  if (task == Task::IV && saveRes != 0) {
    // The text tables describe the whole recording: one row, no label.
    return (saveRes == 1 ? SaveIVParamsCsv() : SaveIVParamsTxt()) ? 1 : 0;
  }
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
    // stay in the workbook and go out with its next save); Del never takes
    // back a row from under them.
    if (!SaveAfterChange()) {
      rows = 0;
      gSentRows.clear();
    }
    RecordSentRows(before, rows);
  }
  SetDelRowEnabled(DelRowAvailable());
  return rows;
}

}  // namespace ovn
