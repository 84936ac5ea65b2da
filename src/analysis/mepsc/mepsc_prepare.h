// Preparation of the mEPSC trace and the event windows: the smoothing of the
// raw current (ImTrace) into the working trace (ImWork), the holding
// potential, the noise threshold from two quiet windows, the moving baseline
// of detector 3 (TraceScratch), the y ranges of the full and zoom panels, the
// events inside a panel window and the zoom window centred on one event.
//
// Units: currents in pA, potentials in mV, times in s, positions in samples.
// GUI thread only.
#pragma once

#include <cstdint>

namespace ovn {

// Weighted smoothing weights for the half-widths k = 1..9 (windows of 2k + 1
// samples): row k holds the weights of distances 0..k, the centre first;
// the weighted sum is divided by SavGolNorms[k]. Rows 2..9 are the quadratic
// Savitzky-Golay weights; row 1 is the 1, 13, 1 over 15 weighting. Row 0 is
// unused.
inline constexpr int kMaxSmoothOrder = 9;
inline constexpr int32_t SavGolCoeffs[kMaxSmoothOrder + 1][10] = {
    {0},
    {13, 1},
    {17, 12, -3},
    {7, 6, 3, -2},
    {59, 54, 39, 14, -21},
    {89, 84, 69, 44, 9, -36},
    {25, 24, 21, 16, 9, 0, -11},
    {167, 162, 147, 122, 87, 42, -13, -78},
    {43, 42, 39, 34, 27, 18, 7, -6, -21},
    {269, 264, 249, 224, 189, 144, 89, 24, -51, -136},
};
inline constexpr int32_t SavGolNorms[kMaxSmoothOrder + 1] = {1,   15,  35,   21,  231,
                                                             429, 143, 1105, 323, 2261};

// A count of samples floor(value), clamped to 0 .. cap; NaN gives 0. Every
// conversion of a setting in ms into samples goes through it, so absurd
// settings cannot push an index off the trace.
int32_t SampleCount(double value, int32_t cap);

// True when sample s lies inside an ignored section (start <= s <= end).
bool InIgnoredSection(int32_t s);

// MepscVhold := mean of VmTrace from t0 to t1 (s); 0 without a voltage
// channel or sampling interval.
void CalcMepscVhold(float t0, float t1);

// Mean and S.D. of ImWork from t0 to t1 (s) with samples beyond three S.D.s
// of the plain mean left out (when more than 100 remain); mean 0 and S.D. 20
// for a window that does not lie in the trace.
void CalcNoiseStat(double t0, double t1, float& mean, float& sd);

// The quieter of the windows 0..0.2 s and 2.2..2.4 s (equal S.D.s take the
// second): meanLevel := its mean; threshold := 6.5 x its S.D. to the nearest
// 0.1 pA when 0 < S.D. < 100 pA, else threshold keeps its value. The
// threshold is held inside the limits of its settings edit (kMEstimNoiseMin
// .. kMEstimNoiseMax): a very quiet trace gives 0.1 pA, not 0.
void EstimateMepscNoise(float& meanLevel, float& threshold);

// Y ranges from ImWork in the full window (both panels) or the zoom window
// (zoom panel only), 2 % margins, ignored sections left out; the channel's
// range when the window holds no sample outside the sections. A window of
// over a million samples without sections is scanned on the workers
// (ParallelChunks), with the same result.
void CalcMepscYRange();
void CalcMepscZoomYRange();

// First and last event whose peak lies in the window a..b (samples), the
// search starting at the nearer end of the trace; first = last + 1 when none.
void FindEventsInFullView(int32_t a, int32_t b);
void FindEventsInZoom(int32_t a, int32_t b);

// Zoom window of +/- halfWidth (s) around the peak of `event`, inside the trace.
void SetEventZoomWindow(int32_t event, float halfWidth);

// ImWork := moving average (2k + 1 samples) or weighted smoothing of ImTrace;
// k is clamped to 0..9. The first k and last k + 1 samples are copied
// unsmoothed. k = 0 copies nothing: ImWork becomes ImTrace itself, so an
// unsmoothed trace of 100 million samples costs neither 400 MB nor the time
// to commit them.
void SmoothMepscTraceMovAvg(int32_t k);
void SmoothMepscTraceSavGol(int32_t k);

// Whatever writes ImWork calls this first: where ImWork shares the raw
// samples (ImWork == ImTrace) it aims ImWork at the current channel's own
// work slot again, whose contents the caller then rewrites in full; it marks
// the working trace's pages dense. False (write nothing) when there is no
// recording or no work slot apart from the raw trace. GUI thread, no workers.
bool OwnMepscWork();

// TraceScratch := moving average of ImWork over +/- (rise + decay time)
// samples, the baseline of detector 3. Nothing without TraceScratch.
void CalcMepscBaseline();

// True when TraceScratch can hold the baseline (the trace fills less than
// half of its channel slot).
bool MepscScratchUsable();

}  // namespace ovn
