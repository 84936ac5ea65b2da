// The rows of one Send: the view class (part of the recording, all of it,
// ranges of interest), the selection per row and its restoration, shared by
// the I-V task (send.cpp) and the other tasks (task_sends.cpp). GUI thread
// only.
#pragma once

#include <cstdint>
#include <string>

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
  // Whether the row of the view in place is written from statistics
  // computed at the Send (I-V, voltage clamp, mEPSC, a multi-unit electrode) or
  // from those the zoom window's handlers and the runners keep current.
  virtual bool RecomputesTheView() const = 0;
  virtual RowResult Write(const std::string& label) = 0;
  // False when the selection in place begins where the events or spikes
  // the analysis holds have ended (a store that filled before the end of
  // the recording): none of it is covered, and a row of zeros would pass
  // for silence, so none is written. Then PastCoveredText names the span
  // the analysis covers (the words of the store's box) and SelectionText
  // the selection ("3000.85 - 4000.00 s").
  virtual bool SelectionCovered() const = 0;
  virtual std::string PastCoveredText() const = 0;
  virtual std::string SelectionText() const = 0;
};

// What the Send just made says of its selections past the covered span:
// one paragraph per target ("<the store's words> No row was written for
// Custom (3000.85 - 4000.00 s), which lies beyond that span."), empty when
// every selection was covered. StartSendNotes empties it.
void StartSendNotes();
const std::string& SendNotes();

// Steps 2 to 6 of Send over one target: the view class, the rows, the
// selection per row and its restoration (none after a Stop, which leaves the
// selection of the failed row). Returns the rows written.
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

// A task's rows for output kind saveRes (0, 1, 2), usually SendRows over the
// task's target (the multi-unit view: once per electrode with spikes);
// returns the rows written. nullptr: the task writes nothing.
using SendFunction = int (*)(int saveRes);

// A target whose selection is the sweeps (steps) FirstVisibleItem ..
// LastVisibleItem of 1 .. ItemCount().
class VisibleItemsTarget : public SendTarget {
 public:
  bool Partial() const override;
  bool Whole() const override;
  void SaveSelection() override;
  void RestoreSelection() override;
  void SelectFull() override;
  // Sweeps and steps are whole: every one in view is analysed.
  bool SelectionCovered() const override { return true; }
  std::string PastCoveredText() const override { return {}; }
  std::string SelectionText() const override { return {}; }

 protected:
  virtual int32_t ItemCount() const = 0;

 private:
  int32_t first_ = 0, last_ = 0;
};

}  // namespace ovn
