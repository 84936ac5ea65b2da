// Mouse of the zoom panel: grabbing a feature marker (I-V and voltage clamp
// in manual mode and single-sweep view), an mEPSC event point (manual mode),
// one of the two cursors (mEPSC, spike trains, MEA) or the MEA threshold
// line, dragging a cursor or the line, letting go, and the right-click
// popups with the event search of the mEPSC task.
//
// The threshold line (left or middle button within 10 px in y) moves the
// electrode's threshold on every move, with "ed_meaevth" following it;
// the MEA analysis runs once, on release, through the edit's change handler.
//
// Hit rule: a point within 10 px in x and in y, a cursor within 10 px in x;
// candidates are tested in a fixed order and the last hit wins. A dragged
// cursor follows the pointer (a sample cursor stays inside the recording);
// on release the two are ordered and put inside the zoom window. A marker drag writes the results
// on every move and ends on release as corrections.h describes; a grab that the full correction log
// cannot take is refused with kCorrLogFullMessage. A press first lets the work
// still running for the recording end (WaitForWorkers), so no move of a drag
// waits and no drag moves what fitting workers read. GUI thread only.
#pragma once

#include <cstdint>

#include "panels/panel_state.h"

namespace ovn {

// The "Show cursors" flag of the current task (I-V and voltage clamp: the
// full panel's cursors; else the zoom panel's).
uint8_t& TaskCursorFlag();

// mEPSC right click: the event under the pointer, or the sample for a new one.
struct ZoomClickTargets {
  int32_t InsertSample = 0;
  int32_t DeleteEvent = -1;
};
extern ZoomClickTargets zoomClick;

// Pixel x of sample (or second) v and the sample under pixel x, with the
// zoom panel's mapping.
float ZoomPx(double v);
double ZoomSampleAt(float x);
double ZoomValueAt(float y);

// The I-V feature kind (1..4) under the pointer for the selected sweep, 0 none.
int HitIVFeature(float x, float y);
// The voltage-clamp marker kind (1..5) under the pointer for the selected
// step, among the families the panel shows, 0 none.
int HitVCFeature(float x, float y);
// 10 (first) or 11 (second cursor) under pixel x, 0 none; positions are
// samples, or seconds for spike times without a trace.
int HitCursor(float x, double first, double second);
// A dragged cursor's sample: floor(sample + 0.5), wherever the pointer is,
// only held inside the 32-bit range (a pointer far off a narrow window);
// without a sample (a panel of no width) the cursor stays at `current`.
int32_t DraggedCursorSample(double sample, int32_t current);

void pbox_zoomMouseDown(PanelHost& host, const MouseInput& m);
void pbox_zoomMouseMove(PanelHost& host, const MouseInput& m);
void pbox_zoomMouseUp(PanelHost& host, const MouseInput& m);

// Per task, as the task table (panel_tasks.h) picks them. A press: I-V and
// voltage clamp grab a feature marker, mEPSC an event point or a cursor,
// the spike train a cursor, MEA a cursor or the threshold line; the right
// button opens the task's popup.
void ZoomMouseDownIV(PanelHost& host, const MouseInput& m);
void ZoomMouseDownMEPSC(PanelHost& host, const MouseInput& m);
void ZoomMouseDownSpT(PanelHost& host, const MouseInput& m);
void ZoomMouseDownVC(PanelHost& host, const MouseInput& m);
void ZoomMouseDownMEA(PanelHost& host, const MouseInput& m);
// One move of a drag of `kind`: false when the kind is no marker of the task.
bool MoveZoomMarkerIV(PanelHost& host, int kind, const MouseInput& m);
bool MoveZoomMarkerMEPSC(PanelHost& host, int kind, const MouseInput& m);
bool MoveZoomMarkerVC(PanelHost& host, int kind, const MouseInput& m);
bool MoveZoomMarkerMEA(PanelHost& host, int kind, const MouseInput& m);
// The release of a drag: the mEPSC correction is filed; the MEA threshold
// line runs the analysis once.
void EndZoomDragMEPSC(PanelHost& host, const MouseInput& m);
void EndZoomDragMEA(PanelHost& host, const MouseInput& m);

}  // namespace ovn
