/*
 * Drives the rows of one Send over a SendTarget. SendRows writes one of three things: a lone
 * "Custom" row, a "Full" row followed by one row per range of interest, or a lone "Full" row. It
 * selects and recomputes before each write and restores the user's selection at the end.
 * VisibleItemsTarget keeps the selection as a sweep range in the global view state. PastCovered
 * gathers the rows skipped as lying past the analysed span into a shared note text, which
 * StartSendNotes empties and SendNotes reads.
 */
#include "results/send_rows.h"

#include <algorithm>
#include <vector>

#include "analysis/mua/mua_store.h"
#include "foundation/roi_types.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

bool VisibleItemsTarget::Partial() const {
  // Either end trimmed makes the view partial; e.g. items 2..10 of 10.
  return view.FirstVisibleItem > 1 || view.LastVisibleItem < ItemCount();
}

bool VisibleItemsTarget::Whole() const {
  // Only an exact 1..ItemCount is whole; a view outside that range is neither, so no row is
  // written.
  return view.FirstVisibleItem == 1 && view.LastVisibleItem == ItemCount();
}

void VisibleItemsTarget::SaveSelection() {
  first_ = view.FirstVisibleItem;
  last_ = view.LastVisibleItem;
}

void VisibleItemsTarget::RestoreSelection() {
  view.FirstVisibleItem = first_;
  view.LastVisibleItem = last_;
}

void VisibleItemsTarget::SelectFull() {
  view.FirstVisibleItem = 1;
  view.LastVisibleItem = ItemCount();
}

std::string RoiLabel(int k) {
  // Indices outside 1..kMaxSections get an empty label.
  if (k < 1 || k > kMaxSections) return {};
  return RoiTypeName(view.RoiTypes[k]);
}

namespace {

std::string gSendNotes;

// The rows of one target that were not written because their selection
// lies past the span the analysis covers.
class PastCovered {
 public:
  explicit PastCovered(const SendTarget& t) : t_(t) {}
  PastCovered(const PastCovered&) = delete;
  PastCovered& operator=(const PastCovered&) = delete;
  // Noting in the destructor reports the skipped rows on every return path of SendRows.
  ~PastCovered() { Note(); }
  // True (and the row noted) when the selection in place is not covered.
  bool Skip(const std::string& label) {
    if (t_.SelectionCovered()) return false;
    rows_.push_back(label + " (" + t_.SelectionText() + ")");
    // The first reason given is kept for the whole note.
    if (why_.empty()) why_ = t_.PastCoveredText();
    return true;
  }

 private:
  void Note() const {
    if (rows_.empty()) return;
    std::string list;
    for (size_t k = 0; k < rows_.size(); ++k)
      list += (k == 0 ? "" : k + 1 == rows_.size() ? " and " : ", ") + rows_[k];
    const bool one = rows_.size() == 1;
    if (!gSendNotes.empty()) gSendNotes += "\n";
    gSendNotes += (why_.empty() ? "" : why_ + " ") + (one ? "No row was" : "No rows were") +
                  " written for " + list + (one ? ", which lies" : ", which lie") +
                  " beyond that span.";
  }
  const SendTarget& t_;
  std::vector<std::string> rows_;
  std::string why_;
};

}  // namespace

void StartSendNotes() {
  gSendNotes.clear();
}

const std::string& SendNotes() {
  return gSendNotes;
}

int SendRows(SendTarget& t) {
  int rows = 0;
  PastCovered past(t);
  // A partial view gives only the "Custom" row; it is recomputed only when the target recomputes
  // the view, and otherwise uses the statistics in place.
  if (t.Partial()) {
    if (past.Skip("Custom")) return 0;
    if (t.RecomputesTheView()) t.Recompute();
    return t.Write("Custom") == RowResult::Written ? 1 : 0;
  }
  const int roiCount = std::min(view.RoiCount, kMaxSections);
  if (roiCount > 0) {
    t.SaveSelection();
    t.SelectFull();
    t.Recompute();
    RowResult r = t.Write("Full");
    rows += r == RowResult::Written;
    // A Stop ends the loop; a skipped range is neither recomputed nor counted.
    for (int k = 1; k <= roiCount && r != RowResult::Stop; ++k) {
      t.SelectRange(k);
      if (past.Skip(RoiLabel(k))) continue;
      t.Recompute();
      r = t.Write(RoiLabel(k));
      rows += r == RowResult::Written;
    }
    // A failed table write ends the Send at its row: the selection and the
    // statistics stay those of that row.
    if (r == RowResult::Stop) return rows;
    // Restoring and then recomputing makes the statistics match the user's own selection again.
    t.RestoreSelection();
    t.Recompute();
    return rows;
  }
  if (t.Whole()) {
    if (t.RecomputesTheView()) t.Recompute();
    rows += t.Write("Full") == RowResult::Written;
  }
  return rows;
}

int SendElectrodeRows(void (*prepareWell)(), SendTarget* (*targetFor)(int electrode)) {
  int rows = 0;
  const int n = std::min(rec.ElectrodesInUse, kMaxElectrodes);
  for (int e = 0; e < n; ++e) {
    // prepareWell runs once, before electrode 0, even when that electrode has no spikes.
    if (e == 0 && prepareWell) prepareWell();
    if (PlateSpikeCount(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel) == 0) continue;
    if (SendTarget* t = targetFor(e)) rows += SendRows(*t);
  }
  return rows;
}

}  // namespace ovn
