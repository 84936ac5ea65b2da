// Action-potential shape of the I-V task: threshold, peak, amplitude,
// time-to-peak, steepest upstroke and its phase, kink, phase-plot slopes,
// half-width and steepest return, measured on a spike's waveform cut-out
// (AnalyzeSpikeShape); and the lighter threshold/kink/upstroke measures of
// rebound spikes on the sweep samples (DetectThresholdRaw).
//
// Derivatives are centred differences: slope in mV/ms, second derivative in
// mV/ms^2. Times written are sweep times in s, durations in ms. Both report
// a rejected candidate through a spike time of 0; the caller drops it.
// Called by DetectIVSpikes only, on the GUI thread.
#pragma once

#include <cstdint>

namespace ovn {

// Analyses the cut-out [sweep][spike] (filled by ExtractSpikeWaveform with
// the geometry of IVCutoutGeometry). On success elements 0..3 of the row
// become the positions of the steepest upstroke, threshold, kink (0 when
// none) and peak within the row. Every scan stays within the filled
// elements: element 10 is the first potential, nothing reads elements 0..9.
void AnalyzeSpikeShape(int sweep, int spike);

// Threshold (interpolated between two samples), time-to-peak, kink and the
// time of the steepest upstroke of a spike on the voltage samples of the
// sweep; crossing is the first sample above the detection level, peak the
// sample of the largest potential. A rebound spike writes IVReboundSpTime,
// otherwise IVSpTime. Threshold, time-to-peak and kink go to the step-spike
// arrays at the spike's number, except for a rebound spike of a 0 pA sweep,
// whose step spikes hold those slots: it writes the rebound arrays instead.
// Samples outside the sweep are never read.
void DetectThresholdRaw(int sweep, int spike, int32_t crossing, int32_t peak, bool rebound);

}  // namespace ovn
