// Voltage-clamp peak and end currents, time to peak, half-activation time,
// the y ranges of the step windows and of the full trace, and the steps
// inside a sample window.
//
// The measured slot is 4 when LeakSub is set, else 6 when CapNorm is set,
// else 0; the result set is the leak-subtracted one (VC...Lsub, against
// VCIholdLsub) when LeakSub is set, else the raw one (against VCIhold).
// Peaks are taken on the current smoothed over 2h + 1 samples, h = 0.5 % of
// the step's duration (at least 1), between 1 % and 99 % of the step; the
// scan runs backwards from the end, so among equal extremes the latest wins.
// Inward currents (setting Inward) take the minimum; outward ones the
// maximum, the scan stopping once the current has fallen more than a fifth
// of the peak height (above VCIhold) below the running maximum. Corrected
// peaks and ends (VCCorrImmax, VCCorrImend and their Lsub twins) keep their
// values; only their amplitudes follow the holding current.
//
// Every read stays inside the samples a window holds. GUI thread only.
#pragma once

#include <cstdint>

namespace ovn {

// Peaks, ends and amplitudes of all steps with windows, VCMaxAmp (the
// amplitude of largest size on the side of the current direction, 0 when
// none), then the two kinetic values of every step.
void CalcVCPeaks();

// Time to peak of step i in ms from the onset; 0 when its amplitude is
// below 15 % of VCMaxAmp in size, or when VCMaxAmp is 0, or when a peak the
// user has not corrected stands out of the noise of the step's current
// before the onset (its S.D., samples from the window start to two before
// the onset) by at most 5 S.D.: on a passive cell after leak subtraction the
// extreme of the noise has no kinetics. Without leak subtraction an
// uncorrected peak at the first sample of the search lies on the tail of the
// capacitive artefact and has no kinetics either.
void CalcVCTimeToPeak(int32_t step);
// Time from the onset to the first crossing of half the amplitude, on the
// unsmoothed current (inward: searched forwards from 1 % of the step;
// outward: backwards from 99 %). Unchanged when VCMaxAmp is 0 or the level
// is never crossed; 0 when the amplitude is too small (as for the time to
// peak).
void CalcVCHalfActTime(int32_t step);

// Lower and upper y bound of each step window of `slot` (0..7) into
// VCSweepYRanges, skipping 2 ms from the onset and from the step end but
// taking every point the zoom panel marks over that window (peak, end and
// holding current of the measured slot; holding and steady current of the
// leak pulse over slot 2, or 7 with capacitance normalisation, without leak
// subtraction), with a 2 % margin; step 0 = all steps, and then
// VCYRangeAll[slot] too. A window without samples gets 0 to 1.
void CalcVCSweepRanges(int32_t slot, int32_t step);

// Y range of ImTrace inside the full-panel window (ignored sections skipped)
// into FullYMin/FullYMax and ZoomYMin/ZoomYMax; the channel's minimum and
// maximum when nothing was scanned.
void CalcVCYRange();

// FirstVisibleItem: the first step that starts at or after sample a;
// LastVisibleItem: the last that ends before b. Both 0 without steps.
void FindVisibleVCSweeps(int32_t a, int32_t b);

}  // namespace ovn
