// Fits of the I-V results against the step current and the firing-threshold
// summaries: the spike-count line (slot 11) with the rheobase, the gain and
// the cumulative spike count; the power law of the first-spike latency
// (slot 12) and the latency at 1.3 x rheobase; the lines of the time
// constants (slots 9, 10) and of the capacitance (slot 13) with their values
// at 0 pA.
//
// Each routine resets its slot and its IVParams members first and leaves
// them 0 (kind 0, or kind 1 with zero parameters where said) when its
// conditions are not met. When the first spiking sweep is sweep 1 there is
// no silent sweep to anchor the spike-count line and the rheobase on: the
// line is not fitted and the rheobase stays 0 (the cumulative count is
// still taken). GUI thread only; the fit loops share iv.FitChiHistory.
#pragma once

namespace ovn {

// Slot 11, Rheob, IOGain, CSpCount.
void FitFICurve();
// Slot 12: latency = A (I - x0)^g over the sweeps with a latency.
void FitIVLatency();
// Start values of the latency fit (A = A0), from the first spiking current.
void SetLatencyStart(double A0, float* params);
// The convergence test of the time-constant fits, on iv.FitChiHistory.
bool TestLatencyConverged(int iterations);
// LatR1_3 (from the fit and from the two sweeps around 1.3 x Rheob) and
// MeanLat (up to IVCSpikeLimit).
void CalcRheobaseLatency();
// Line of IVTauOn (slot 9 -> MTau0) or IVTauOff (slot 10 -> IVTauOff0)
// against current, weighted, from IVResistMid up to the lowest positive steps.
void FitTauVsCurrent(const float* values, int slot);
// Least-squares line of IVCapac against current (slot 13 -> MCap0).
void FitCapVsCurrent(const float* values, int slot);

}  // namespace ovn
