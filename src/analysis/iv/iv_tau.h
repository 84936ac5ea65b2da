// Membrane time constants and capacitance of the I-V task. FitIVTauOn fits
// y = A exp(-x / tau) + C to the charging after the step onset (x = time
// since the onset, s) and gives IVTauOn (ms) and IVCapac = IVTauOn x 1000 /
// IVRmax (pF); FitIVTauOff fits the relaxation after the step end
// (x = time since the step end) and gives IVTauOff (ms).
//
// Each fit takes 340 evenly spaced samples of the window, sigma 3 mV, and
// runs one or two attempts of at most 10 fitter calls. The first starts from
// the extreme's time; when it is poor or did not converge, a second starts
// from the data: tau from the time the charging (or the relaxation), averaged
// over +-1 ms, first covers 63 % of its way; the better attempt counts.
//
// Fitted are the sweeps with |IVIstep| >= IVResistLimit, present, not
// removed by the user (IVCorrTauOn / IVCorrTauOff) and more than two sweeps
// below IVFirstSpikingSweep (EpisodeCount + 1 when no sweep spikes, so the
// last two sweeps of such a recording are not fitted; a recording that
// fires from its third sweep or earlier gets no time constant). A removed
// capacitance (IVCorrCapac) stays 0 even when its sweep's tau is refitted.
// The onset window must be at least 12 ms long (the extreme at least
// 26.7 ms after the onset), the relaxation window at least 15 ms.
//
// A fit is accepted with 0 < tau < 0.3 s and chi-square below 10; on a
// noisy sweep also with a residual of at most 1.5 times the S.D. of the
// sweep's baseline noise (over 0.5 .. 0.8 x PreMargin), provided the curve
// runs the way the step pushed the membrane and lowers the window's sum of
// squares by at least 25 noise variances, which flat noise never does.
//
// Needs the passive values of CalcIVDeflection and CalcIVRebound (IVVmMax,
// IVVmMaxT, IVRmax, IVAdpT) and Rmax0. GUI thread only.
#pragma once

#include "analysis/iv/iv_store.h"

namespace ovn {

// Fitted curves that the zoom panel draws, and the chi-square per sweep.
// Entries 1..320 are the onset fits of sweeps 1..320, entries 321..640
// (320 + sweep) the relaxation fits.
struct IVTauFitStore {
  // Parameters 1..4: A (mV), tau (s), C (mV), and a fourth that is never
  // fitted. A run sets all four of every entry in its range to 1.0 first.
  float IVTauFitParams[2 * kMaxEpisodes + 1][5] = {};
  // Start and end of the fitted window, s from the sweep start; 0 before a
  // window was set.
  float IVTauFitWindow[2 * kMaxEpisodes + 1][2] = {};
  // Chi-square of the accepted fit per sweep; both fits write it, each in
  // its own run.
  float IVTauChiSq[kMaxEpisodes + 1] = {};
};

extern IVTauFitStore ivtau;

// sweep 0: all sweeps 1..EpisodeCount (the onset fit walks them from the
// last to the first, the relaxation fit from the first to the last), then an
// outlier pass that clears the values of sweeps whose chi-square exceeds
// four times the mean. A sweep number fits that sweep alone, without the
// outlier pass.
void FitIVTauOn(int sweep);
void FitIVTauOff(int sweep);

// Start values (A, tau, C) into params[1..3] for sweep s. With havePrevious
// tau starts at 0.9 x previousTau; tau never starts above 0.3 s.
void SetTauOnStart(int s, bool havePrevious, float previousTau, float* params);
void SetTauOffStart(int s, bool havePrevious, float previousTau, float* params);

// Start values of the second attempt: A and C as above; tau the time (s)
// at which the sweep, averaged over +-1 ms (so that noise does not cross
// early), first covers 63 % (1 - 1/e) of the way from IVVrest to
// IVVmMax after the step onset, searched from 4 ms after the onset to the
// step end (relaxation: of the way back from IVVmEnd to IVVrest after the
// step end, searched from the relaxation window's start to the sweep end),
// at most 0.3 s. Where the sweep never covers that much, tau stays as the
// first attempt's start set it.
void SetTauOnDataStart(int s, bool havePrevious, float previousTau, float* params);
void SetTauOffDataStart(int s, bool havePrevious, float previousTau, float* params);

// Convergence verdict on iv.FitChiHistory[1..iterations]: compares the last
// improvement of chi-square with the first ones; false below 3 iterations.
bool TestTauOnConverged(int iterations);
bool TestTauOffConverged(int iterations);

}  // namespace ovn
