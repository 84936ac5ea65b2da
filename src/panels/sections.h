// Ignored sections, ranges of interest and the mEPSC correction log as the
// zoom-panel popup commands change them: each takes the two cursors (or the
// event and sample a right click found, zoom_mouse.h), keeps the records
// within their capacities and marks the task's analysis settings as changed.
//
// Ignored sections stay sorted and merged (touching sections stay apart) and
// are drawn in silver; clearing them (also by the "Reset" of the corrections)
// gives the trace its colour back. A 65th section or range is refused
// silently. The correction log holds 8,192 entries: a command that would need
// another changes nothing and returns LogFull, and the window shows
// kCorrLogFullMessage. GUI thread only.
#pragma once

#include <cstdint>

namespace ovn {

inline constexpr const char* kCorrLogFullMessage =
    "The list of manual corrections is full (8192 entries). Further corrections of this "
    "recording cannot be stored.";

enum class CorrectionResult : uint8_t { Done, Refused, LogFull };

// Ignore the selected range: the two cursors become an ignored section.
bool IgnoreSelectedRange();
// Clear ignored selections; recolours the trace.
void ClearIgnoredSections();
// Define range of interest from a menu item with tag 101 and up (type tag - 100).
bool DefineRangeOfInterest(int tag);
void ClearRangesOfInterest();
// "Reset" of the corrections: no ignored section and no range of interest
// left, and the trace in its own colour again.
void ResetSectionsAndRanges();

// "Delete this event": a log entry with the event's three positions and the
// levels 0, then the log is applied. Refused without an event under the click.
// CurrentEvent stays as the right click set it, so the event steps go on
// from that index.
CorrectionResult DeleteEventByLog();
// "Insert a new event" at the sample of the right click: peak there, onset
// 1.5 maximal rise times before, end half a maximal decay time after, the
// levels read from the processed trace (positions held inside the trace).
// With the amplitude window on, an entry outside it is logged all the same
// and applying the log leaves it out of the events.
CorrectionResult InsertEventByLog();

}  // namespace ovn
