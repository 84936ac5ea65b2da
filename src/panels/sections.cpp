/*
 * Edits the ignored sections, the ranges of interest and the mEPSC correction log from the two
 * cursors and the zoom panel's click. Whether the cursors hold seconds or samples comes from the
 * shown task's entry. Every change that is made marks the task's settings changed. Ignored-section
 * edits also recolour the trace, and corrections re-apply the log and refind the events of both
 * windows. Section arrays are filled from index 1 up to kMaxSections.
 */
#include "panels/sections.h"

#include <algorithm>

#include "analysis/mepsc/mepsc_params.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "drawing/notes.h"
#include "foundation/roi_types.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/panel_tasks.h"
#include "panels/zoom_mouse.h"

namespace ovn {

namespace {

bool SpikeTimes() {
  return ShownPanelTask().cursorsInSeconds();
}

void Recolour() {
  SetIgnoredSectionColors(kIgnoredSectionTraceColor);
}

CorrectionResult Log(const MepscEventEntry& e) {
  // A full log returns LogFull with nothing else changed.
  if (!AppendMepscCorrection(e)) return CorrectionResult::LogFull;
  MarkTaskSettingsChanged();
  ApplyMepscCorrections();
  // The events of both windows before any repaint: the painters only read.
  FindEventsInFullView(view.FullFirstSample, view.FullLastSample);
  FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
  return CorrectionResult::Done;
}

}  // namespace

bool IgnoreSelectedRange() {
  // Refused when full; the new section takes index IgnoredCount + 1.
  if (view.IgnoredCount >= kMaxSections) return false;
  const int n = view.IgnoredCount + 1;
  if (SpikeTimes()) {
    // Stored with its ends in order, whichever cursor is left.
    view.IgnoredTimeSections[n] = {std::min(panels.CursorTime[0], panels.CursorTime[1]),
                                   std::max(panels.CursorTime[0], panels.CursorTime[1])};
    // The count is raised before the merge, so the merge sees the new section.
    view.IgnoredCount = static_cast<uint8_t>(n);
    MergeIgnoreSectionsTime(n);
  } else {
    view.IgnoredSections[n] = {std::min(panels.CursorSample[0], panels.CursorSample[1]),
                               std::max(panels.CursorSample[0], panels.CursorSample[1])};
    view.IgnoredCount = static_cast<uint8_t>(n);
    MergeIgnoreSections(n);
  }
  MarkTaskSettingsChanged();
  Recolour();
  return true;
}

void ClearIgnoredSections() {
  // Clearing when the list is already empty does not mark the settings.
  if (view.IgnoredCount == 0) return;
  view.IgnoredCount = 0;
  MarkTaskSettingsChanged();
  Recolour();
}

bool DefineRangeOfInterest(int tag) {
  const int type = RoiTypeOfTag(tag);
  // The type must fit a uint8_t from 1 to 255.
  if (view.RoiCount >= kMaxSections || type < 1 || type > 255) return false;
  const int n = view.RoiCount + 1;
  view.RoiTypes[n] = static_cast<uint8_t>(type);
  // Unlike ignored sections, the range keeps the cursors in their own order.
  if (SpikeTimes())
    view.RoiTimeRanges[n] = {panels.CursorTime[0], panels.CursorTime[1]};
  else
    view.RoiRanges[n] = {panels.CursorSample[0], panels.CursorSample[1]};
  view.RoiCount = n;
  MarkTaskSettingsChanged();
  return true;
}

void ClearRangesOfInterest() {
  if (view.RoiCount == 0) return;
  view.RoiCount = 0;
  MarkTaskSettingsChanged();
}

void ResetSectionsAndRanges() {
  // A reset recolours the trace but does not mark the settings changed.
  view.IgnoredCount = 0;
  view.RoiCount = 0;
  Recolour();
}

CorrectionResult DeleteEventByLog() {
  const int32_t e = zoomClick.DeleteEvent;
  // The clicked index must fall within the existing events, capped at kEventCapacity.
  if (e < 0 || e >= std::min(mepsc.MepscEventCount, kEventCapacity))
    return CorrectionResult::Refused;
  MepscEventEntry entry;
  entry.peakPos = ev.EventPeakPos[e];
  entry.refPos = ev.EventRefPos[e];
  entry.endPos = ev.EventEndPos[e];
  return Log(entry);
}

CorrectionResult InsertEventByLog() {
  // 0: no click to insert at.
  MepscEventEntry entry;
  if (zoomClick.InsertSample <= 0 || !MakeInsertEntry(zoomClick.InsertSample, entry))
    return CorrectionResult::Refused;
  // Logged also where the amplitude window leaves it out of the events.
  return Log(entry);
}

}  // namespace ovn
