// The three mEPSC event detectors. Each fills the event arrays (peak, onset
// and end of every event, ev.EventPeakPos ..) from index 0 in strictly
// ascending peak order, sets count (the caller passes
// mepsc.MepscEventCount) and writes flag 0 for every event. All follow
// MOutwardCurr (inward events are downward deflections, their peak a
// minimum), skip the ignored sections (the running state of the detector
// starts afresh behind a section, and no event whose peak lies inside a
// section is reported) and, with MAmpTh set, drop events whose amplitude
// lies outside MAmpThMin..MAmpThMax. At most 98,304 events: a detector
// whose store is full looks on for one more event; when it finds one it
// stops and notes in MepscStoreFullAt the first sample it had not examined
// when the store filled, so that what is computed from the events covers
// the trace up to that sample only (MepscCoveredEnd). A trace that holds
// exactly 98,304 events leaves it 0, as a search to the end does.
//
// Inputs: ImWork, TraceScratch (detector 3), TraceLength, SampleInterval,
// the ignored sections, MepscNoiseMean and the mEPSC settings (MEstimNoise
// is the threshold T in pA; a threshold that is not positive finds nothing).
// GUI thread only.
#pragma once

#include <cstdint>

namespace ovn {

// Detector 1, "Local min/max analysis": turns of at least T of the trace,
// over samples first .. last - 1. Counts overlapping events in
// MepscOverlapCount.
void DetectMepscLocalMinMax(int32_t first, int32_t last, int32_t& count);
// Detector 2, "Triangular template search": a drop of more than T within two
// rise times that has not come back by 0.4 T a third of a decay time later.
void DetectMepscTemplate(int32_t first, int32_t last, int32_t& count);
// Detector 3, "Deviation from baseline": excursions beyond the baseline in
// TraceScratch by more than T / 2 lasting neither too short nor too long.
void DetectMepscDeviation(int32_t& count);

// Whether the last detection stopped because the event store was full
// before the end of the trace.
bool MepscStoreFull();
// The end of the samples the detected events cover: MepscStoreFullAt when
// the store filled, else TraceLength.
int32_t MepscCoveredEnd();

// Runs the detector of MAlgorithm (1, 2, 3; anything else runs detector 1)
// over the whole trace into mepsc.MepscEventCount.
void RunMepscDetector();

// The amplitude of an event in the detection sense: reference - peak level
// for inward, peak - reference level for outward events.
float MepscEventAmplitude(float peakLevel, float refLevel);
// True when MAmpTh is set and amp lies outside MAmpThMin..MAmpThMax.
bool OutsideAmplitudeWindow(float amp);

}  // namespace ovn
