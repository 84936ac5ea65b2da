// Voltage-clamp levels, leak currents, leak-pulse selection, capacitance
// normalisation and leak subtraction, on the event windows that
// BuildEventSweeps cut (see vc_store.h for the slots).
//
// Windows (inclusive, sample indices from the window start, every one
// clamped to the samples a window holds):
//   H holding    0.5 .. 0.9 x MarkerPre
//   S step       MarkerPre + 0.78 .. 0.98 x MaxMarkerDuration
//   P post       MarkerPre + MaxMarkerDuration + 0.2 .. 0.5 x MarkerPost
//   L steady     MarkerPre + 0.79 .. 0.99 x MaxMarkerDuration
//   C capacitive MarkerPre -/+ 3 ms
//   Q holding of the leak-subtracted step 0.5 .. 0.8 x MarkerPre
// A holding window of fewer than three samples stops the routine after its
// clearing step: the values stay 0. Means are float32 sums over the window
// divided by its sample count.
//
// Leak pulse i belongs to test step i; only the pulses paired with a test
// step (VCLeakCount) are measured. GUI thread only.
#pragma once

#include <cstdint>

namespace ovn {

// Potential levels of every step and leak pulse, and the flags
// VCSameStepLevel, VCHoldVaries and VCLeakAvgAllowed. With a single test
// step the comparisons with a second step are left out: one step counts as
// one level, with a constant holding potential.
void CalcVCLevels();

// Holding currents, leak currents, leak resistances (10000 MOhm when
// undefined) and zero-current potentials, capacitive peaks, the selection
// of the leak pulses and, when CapNorm is clear, the leak template from the
// leak currents. Starts by resetting VCLeakRMean, VCLeakV0Mean and the
// selection, so nothing of the previous recording survives.
void CalcVCLeak();

// After a manual correction of VCIleak or VCIleakHold of leak pulse `step`
// (the zoom panel sets the value and its flag): that pulse's resistance and
// zero-current potential from the corrected currents, then
// SelectLeakStepsR and SelectLeakStepsV0 (in this order, so the selection
// by zero-current potential stands until the next pass).
void RecalcVCLeakStep(int32_t step);

// The 2.5-S.D. selection of leak pulses by zero-current potential and by
// leak resistance (zeros skipped, steps 1..Level4Count), writing
// VCLeakV0Mean / VCLeakRMean and VCLeakStepSel. Values without spread
// (S.D. 0) select nothing: the mean and the selection keep what they held.
void SelectLeakStepsV0();
void SelectLeakStepsR();

// The leak template: the mean of the selected leak windows of `slot` (2 raw,
// 7 normalised) when VCLeakAvgAllowed is set; one selected pulse is the
// template itself, none leaves it 0.
void BuildLeakTemplate(int slot);

// Scales step `step` (1..Level4Count; 0 = all) about its holding current so
// that its capacitive peak equals that of step 1, into slot 6 (test step)
// and slot 7 (leak pulse). Factor 1 where a peak is 0. A step without a
// leak pulse, and every step when the protocol does not hold one step level
// (VCSameStepLevel clear), is copied unscaled, so slots 6 and 7 always hold
// the currents of the loaded recording. With step 0 and CapNorm set the
// leak template is then built from slot 7.
void NormalizeVCCap(int32_t step);

// Leak subtraction of step `step` (0 = all) into slot 4 (test step) and slot
// 5 (leak residual). Steps without a leak pulse keep slots 4 and 5 as cut.
// LsubAlg 1 predicts the steady leak from VCLeakRMean and takes the
// transient from the template; when no mean exists (no pulse selected) the
// pulse's own resistance serves. Any other LsubAlg uses pulse i alone.
void SubtractVCLeak(int32_t step);

// Holding currents of the leak-subtracted steps (window Q of slot 4).
void CalcVCHoldLsub();

}  // namespace ovn
