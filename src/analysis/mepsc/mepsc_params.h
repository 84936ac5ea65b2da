// Per-event parameters of the mEPSC events and the merge of the manual
// corrections. Every measure exists over all events (the analysis runner)
// and for one event (the zoom panel's drags):
//   MepscAmp       |peak level - reference level|, pA
//   MepscIEI       peak to next peak, s; 0 for the last event and for an
//                  interval that spans an ignored section
//   MepscArea      charge between onset and end, fC (pA x ms); 0 when the
//                  trace does not pass the reference level
//   MepscNormArea  MepscArea / MepscAmp, fC/pA
//   MepscRiseTime  last crossing of the reference level (not before the
//                  onset) to the peak, ms
//   MepscFallTime  end - peak, ms
// The routines over all events write entry MepscEventCount of MepscAmp,
// MepscArea, MepscRiseTime and MepscFallTime as 0. With fewer than four
// events (or no sampling interval) they write 0 for every event, so no value
// of an earlier recording survives. GUI thread only.
#pragma once

#include <cstdint>

#include "analysis/mepsc/mepsc_store.h"

namespace ovn {

void CalcMepscAmp();
void CalcMepscAmpOne(int32_t event);
void CalcMepscIEI();
void CalcMepscIEIOne(int32_t event);
void CalcMepscArea();
void CalcMepscAreaOne(int32_t event);
void CalcMepscRise();
void CalcMepscRiseOne(int32_t event);
void CalcMepscDecay();

// Applies every entry of the correction log, in log order, to the event
// arrays: an entry whose peak or end level is 0 deletes the event within
// three rise times of its peak sample; any other entry replaces that event
// (flag 1, fit values kept) or, without one, is inserted (flag 1, fit values
// 0). With MAmpTh set, a non-deleting entry whose amplitude lies outside
// [MAmpThMin, MAmpThMax) is skipped. Positions of an entry are clamped into
// the trace. Afterwards the events are put back into ascending peak order by
// a stable sort of all per-event fields.
void ApplyMepscCorrections();

// The log entry of "Insert a new event" at sample `peak`: onset 1.5 rise
// times before, end half a decay time after it (both inside the trace), peak
// and onset levels from ImWork, end level = onset level. False when peak is
// not a sample of the trace.
bool MakeInsertEntry(int32_t peak, MepscEventEntry& entry);
// Whether the amplitude window ("Enable" of the amplitude thresholds) is on
// and the event's amplitude |peak - onset level| lies outside
// [MAmpThMin, MAmpThMax): the analysis drops such an event.
bool OutsideAmpWindow(const MepscEventEntry& e);

}  // namespace ovn
