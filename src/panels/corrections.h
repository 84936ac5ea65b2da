// Manual corrections made by dragging a marker in the zoom panel (manual
// mode): an I-V feature of the selected sweep (1 peak, 2 steady state, 3 ADP,
// 4 baseline), a point of an mEPSC event (1 onset, 2 peak, 3 end) or a
// current of the selected voltage-clamp step (1 peak, 2 step end, 3 holding
// current, each of the leak-subtracted set when LeakSub is set; 4 holding
// and 5 steady current of its leak pulse).
//
// Every move writes the position and level under the pointer into the
// results, marks the value corrected and counts it once, re-runs the
// calculations that depend on it (for I-V the whole analysis chain of the
// open, which keeps corrected values, so every line and fit follows) and
// repaints the plot boxes whose plot code reads a value it changed (for an
// mEPSC event also the refitted taus and the histograms); the zoom-panel
// mouse then repaints the zoom panel. Release rebuilds the I-V or
// voltage-clamp diagnosis, or files the mEPSC log entry in peak order, and
// enables "Reset".
//
// Limits: a dragged marker's position stays inside the data (the sweep of
// the I-V panel, the trace of the mEPSC panel, the step of the
// voltage-clamp panel); its level is the pointer's.
// An mEPSC onset stays at or before its peak and an end at or after it, both
// on the peak's side of the baseline level; a peak stays at or after its
// onset and strictly between the peaks of the neighbouring events, so the
// events keep their order and their numbers.
//
// The corrected-event log holds one entry per corrected event. The entry of
// a grabbed event is looked up once, at the grab (the last replacing entry
// at the event's peak sample); an event without one gets a new entry on the
// first move, so a drag adds at most one entry however often the pointer
// moves. A grab that would need an entry of a full log (8,192) is refused
// and the window shows kCorrLogFullMessage. GUI thread only.
#pragma once

#include <cstdint>
#include <span>

#include "panels/panel_state.h"
#include "panels/sections.h"

namespace ovn {

// Blocks of the mEPSC statistics, in their order.
enum MepscStatBlock : int {
  kStatIEI = 0,
  kStatAmp,
  kStatRise,
  kStatFall,
  kStatArea,
  kStatNormArea,
  kStatMonoTau,
  kStatBiRiseTau,
  kStatBiDecayTau
};

// The drag under way.
struct CorrectionDrag {
  int32_t LogEntry = -1;  // log entry of the grabbed event; -1: none yet
};
extern CorrectionDrag correctionDrag;

// Plot codes that read a value a drag of `kind` in `task` changes (1 I-V,
// 2 mEPSC, 4 VC).
std::span<const int16_t> CorrectionRepaintCodes(int task, int kind);

// Index of the log entry that holds event e (the last entry with e's peak
// sample and non-zero peak and end levels), -1 when there is none.
int32_t FindCorrLogEntry(int32_t e);

// Grab of mEPSC event e: remembers its log entry. LogFull (nothing
// remembered) when it needs a new entry and the log is full.
CorrectionResult GrabMepscEvent(int32_t e);

// One move of a marker drag with the sample x and the value y under the
// pointer (zoom-panel units).
void MoveIVMarker(PanelHost& host, int kind, double x, double y);
void MoveMepscMarker(PanelHost& host, int kind, double x, double y);
// A leak-pulse drag (4, 5) also gives the pulse's leak resistance and
// zero-current potential (both 0 when its two currents are equal), the new
// selection of leak pulses and the mean resistance in "ed_leakresist".
void MoveVCMarker(PanelHost& host, int kind, double x, double y);

// Release of a drag (kind as it was; cursor kinds 10 and 11 are no marker).
void EndIVMarkerDrag(PanelHost& host, int kind);
void EndMepscDrag(PanelHost& host, int kind);
// The mEPSC analysis runs again while an event point is dragged (a key or
// command given during the drag): the drag ends as its release would end it,
// its log entry filed, and the moves and release that follow change
// nothing, since the events it grabbed are detected anew and their fits may
// be running. True when a point drag was ended (Reset then applies).
bool EndMepscPointDragForRun();
void EndVCMarkerDrag(PanelHost& host, int kind);

// Moves log entry j, all six arrays together, to the first place among the
// other entries whose peak sample is at or after its own (last when none).
void PlaceCorrLogEntry(int32_t j);

}  // namespace ovn
