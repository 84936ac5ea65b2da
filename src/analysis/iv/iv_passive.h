// Passive response of the I-V task: per sweep the extreme and steady
// potential of the deflection during the step, the sag between them, the
// rebound after the step (ADP), both relative to the deflection, and the
// input resistance from each potential; then the fits of these against the
// step current (fit slots 1-8 and 14-17) and the resting values derived from
// them (Rmaxv0, Rendv0, Rmax0, Rend0, RmaxSl0, RendSl0, VsagSl0, ADPSl0,
// VsagPct0, ADPPct0 of IVParams).
//
// Only sweeps without a spike during the step are measured; sweeps below
// IVFirstSpikingSweep feed the passive fits. Potentials are read as the mean
// of the +-0.2 ms around a sample (at least one sample each side) and never
// outside the stored part of a sweep. Values corrected by the user (the
// IVCorrVmmax, IVCorrVmend and IVCorrVmADPmax flags) are kept.
//
// `values` arguments are per-sweep arrays of the I-V store (IVVmMax, IVRmax,
// IVVsag, ...), read at sweeps 1..320. Every fit slot is reset at the start
// of its routine and written again only when its fit succeeds. GUI thread
// only; the fit loops share iv.FitChiHistory.
#pragma once

namespace ovn {

// Extremes, steady potentials, sag, relative sag and both resistances.
void CalcIVDeflection();
// V-I line of the extremes (values IVVmMax, slot 16 -> Rmaxv0) or of the
// steady potentials (IVVmEnd, slot 17 -> Rendv0), over the non-spiking
// sweeps from the resistance midpoint up to the lowest positive steps.
void FitIVLine(const float* values, int slot);
// Resistance against current near rest (IVRmax slot 1 -> Rmax0, RmaxSl0;
// IVRend slot 2 -> Rend0, RendSl0); with Fit2Resist also slot + 2.
void CalcIVResistance(const float* values, int slot);
// Resistance against strongly negative current, a line through the anchor
// (current, value); slot 3 or 4.
void FitIVAnchored(const float* values, int slot, float anchorCurrent, float anchorValue);
// Rebound extreme after the step, its time, ADP and relative ADP.
void CalcIVRebound();
// Sag (IVVsag, slot 5 -> VsagSl0) or ADP (IVAdp, slot 6 -> ADPSl0)
// proportional to current between the sag midpoint and 0 pA; with Fit2Vsag
// also slot + 2.
void FitIVSag(const float* values, int slot);
// Sag or ADP against strongly negative current, anchored; slot 7 or 8.
void FitIVSagNonlinear(const float* values, int slot, float anchorCurrent, float anchorValue);
// Relative sag (IVVsagRel, slot 14 -> VsagPct0) or ADP (IVAdpRel, slot 15
// -> ADPPct0) against current; the values at 0 pA are never negative.
void FitIVRelSag(const float* values, int slot);

}  // namespace ovn
