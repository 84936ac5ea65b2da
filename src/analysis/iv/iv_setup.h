// Sweep setup of the I-V analysis: correction flags, the ignored-sweep mask,
// the y ranges of the panels and of every sweep, the statistics helpers, the
// robust baseline noise, the visible sweeps, the resting potential and the
// step currents. The fixed chain of I-V routines run per stage is in
// iv_chain.h.
//
// All of it runs on the GUI thread and reads the recording store (rec), the
// view state (view) and the settings (cfg); results go to the I-V store (iv).
// Sample windows are clamped to the filled part of each sweep
// (IVSweepSampleCount), so no routine reads a sweep slot beyond it.
#pragma once

#include <cstdint>

namespace ovn {

// Entries 1..320 of the eight correction flag arrays become 0.
void ClearIVSweepFlags();

// SweepPresent from the ignored sections: with none, sweeps
// 1..EpisodeCount become present; otherwise sweeps that start at or after a
// section's start and end before its end are cleared (never set), and a
// section reaching past the last sweep's end also clears the last sweep.
void MarkIgnoredSweeps();

// Every sweep 1..EpisodeCount present again (as the sweep builder leaves
// them), then those of the ignored sections in force left out: the marks
// after the sections were replaced or cleared (a settings file read over
// the user's sections, Reset), where a sweep of a section that is gone
// must come back.
void MarkIgnoredSweepsAnew();

// The sweeps cut again from the traces (BuildSweeps: every sweep present),
// then those inside an ignored section left out (MarkIgnoredSweeps): the
// re-runs that cut the sweeps anew (smoothing, the acquisition settings)
// keep out what the full panel shows grey, in the zoom panel, the plots and
// the rows. False, with nothing loaded, when the episode table gives no
// sweeps.
bool RebuildIVSweeps();

// FullYMin/FullYMax and ZoomYMin/ZoomYMax from the voltage trace in the full
// window, skipping ignored sections; 2 % margins. ChannelMin/Max of the
// voltage channel when the window holds no sample.
void CalcIVYRange();

// IVSweepYRanges of the channel slot for one sweep, or for every sweep and
// IVChannelYRange when sweep is 0. The 2 ms after each step edge are left out.
void CalcIVSweepRanges(int channelSlot, int sweep);

// Robust mean and S.D. of the voltage of one sweep in [t0, t1] (s from the
// sweep start): samples further than 3 S.D. from the plain mean are left out
// when more than 100 remain. mean = 0, sd = 1 for a window under two samples.
void CalcIVBaselineNoise(int sweep, double t0, double t1, float& mean, float& sd);

// FirstVisibleItem/LastVisibleItem: the sweeps that start at or after first
// and end before last (samples of the concatenated recording); both 0 when
// the recording has no sweep.
void FindVisibleIVSweeps(int32_t first, int32_t last);

// IVVrest per sweep (50 % to 80 % of the time before the step) and Vrest,
// the mean over the negative-step sweeps. Corrected values are kept.
void CalcIVBaseline();
// Vrest alone from the IVVrest values as they stand (a corrected baseline).
void CalcIVVrestMean();

// IVIhold, IVIstepLevel, IVIstep, IVNegStepCount, Irest, IVIrregularSteps;
// cuts EpisodeCount before a sweep whose step level falls by more than 5 pA,
// unless the steps are irregular.
void CalcIVSteps();

}  // namespace ovn
