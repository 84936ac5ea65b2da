// Spike detection of the I-V task. DetectIVSpikes runs a step pass (sweeps
// with a step of 0 pA or more: spikes during the step up to 5 ms after it,
// with waveform cut-out, shape, AHP, minimum phase and fall time) and a
// rebound pass (sweeps with a step of 0 pA or less: spikes from 2 ms after
// the step end to 5 ms before the sweep end, with threshold, time-to-peak,
// kink and upstroke time), then averages the first spike of each spiking
// sweep into IVParams. At most 80 spikes per sweep and pass: a pass that
// stops there while the trace crosses the detection level again later in
// its window notes the time of the 80th spike's fall (IVSpikesFullAt,
// IVReboundFullAt).
//
// Runs after CalcIVSteps and CalcIVBaseline, on the GUI thread. Every scan
// stays inside the filled part of the sweep (IVSweepSampleCount).
#pragma once

#include <cstdint>

namespace ovn {

void DetectIVSpikes();

// Fills the cut-out row [sweep][spike] around the sweep sample `crossing`
// (the first sample above the detection level): element 0 = the sweep
// sample at which the cut-out starts (negative when it starts before the
// sweep), elements 1..9 = 0, then the waveform from 10 ms before to 20 ms
// after the crossing, at the sample interval or, with SpkSpline, resampled
// by the cubic spline at 10 us (3,000 elements). Samples outside the sweep
// are taken as the nearest edge sample. See IVCutoutGeometry for the
// trimming of very finely sampled cut-outs without the spline.
void ExtractSpikeWaveform(int sweep, int spike, int32_t crossing);

}  // namespace ovn
