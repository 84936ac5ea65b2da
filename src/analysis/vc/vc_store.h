// Voltage-clamp result store: the potential levels, holding and leak currents,
// leak resistances, capacitive peaks, peak and end currents and kinetics of
// every test step, the leak-pulse selection, the leak template, the manual
// correction flags and the y ranges of the step windows.
//
// Steps are numbered 1..320 (test step i and its leak pulse i share entry i);
// every array has a spare element 0 that is never used. Values are float32
// and 0 means "not measured". Potentials in mV, currents in pA, resistances
// in MOhm; times in s from the start of the step window unless the name says
// ms.
//
// The windows themselves live in EventWindowStore (8 slots x 320 windows x
// 32,768 samples, see readers/protocol/episodes.h):
//   0 step current, 1 step potential, 2 leak current, 3 leak potential
//   (as cut), 4 leak-subtracted step current, 5 leak residual, 6 and 7 the
//   capacitance-normalised step and leak currents.
// The leak template has its own buffer here, so a recording of 320 steps
// keeps its 320th leak window.
//
// About 190 KB of static storage: reset it with ResetVCStore(), never by
// assigning a temporary. GUI thread only.
#pragma once

#include <cstdint>

#include "foundation/stores.h"

namespace ovn {

using VCStepArray = float[kMaxEpisodes + 1];
using VCFlagArray = uint8_t[kMaxEpisodes + 1];

// Per-step results.
struct VCStepResults {
  // Levels (CalcVCLevels).
  VCStepArray VCVhold = {};      // mV before test step i
  VCStepArray VCVcmd = {};       // mV during test step i
  VCStepArray VCdV = {};         // VCVcmd - VCVhold
  VCStepArray VCVpost = {};      // mV after test step i
  VCStepArray VCLeakVhold = {};  // the same three for leak pulse i
  VCStepArray VCLeakVcmd = {};
  VCStepArray VCLeakdV = {};
  // Holding and leak currents (CalcVCLeak, CalcVCHoldLsub).
  VCStepArray VCIhold = {};        // pA before test step i
  VCStepArray VCCapPeak = {};      // pA, signed, against VCIhold
  VCStepArray VCIleakHold = {};    // pA before leak pulse i
  VCStepArray VCIleak = {};        // pA, steady, end of leak pulse i
  VCStepArray VCLeakR = {};        // MOhm; 10000 when undefined
  VCStepArray VCLeakV0 = {};       // mV, zero-current potential
  VCStepArray VCLeakCapPeak = {};  // pA, signed, against VCIleakHold
  VCStepArray VCIholdLsub = {};    // pA before the leak-subtracted step
  // Peaks, ends and kinetics (CalcVCPeaks): raw set ...
  VCStepArray VCImax = {};      // pA, smoothed
  VCStepArray VCImaxT = {};     // s from the window start
  VCStepArray VCIampmax = {};   // pA, VCImax - VCIhold
  VCStepArray VCIend = {};      // pA, smoothed
  VCStepArray VCIampend = {};   // pA, VCIend - VCIhold
  VCStepArray VCTtoPeak = {};   // ms from the onset
  VCStepArray VCTHalfAct = {};  // ms from the onset to half the amplitude
  // ... and the leak-subtracted set (against VCIholdLsub).
  VCStepArray VCImaxLsub = {};
  VCStepArray VCImaxTLsub = {};
  VCStepArray VCIampmaxLsub = {};
  VCStepArray VCIendLsub = {};
  VCStepArray VCIampendLsub = {};
  VCStepArray VCTtoPeakLsub = {};
  VCStepArray VCTHalfActLsub = {};
};

// Manual corrections: a set flag keeps the corrected value of that step.
struct VCCorrFlags {
  VCFlagArray VCCorrIhold = {};
  VCFlagArray VCCorrIholdLsub = {};
  VCFlagArray VCCorrIleakhold = {};
  VCFlagArray VCCorrIleak = {};
  VCFlagArray VCCorrImmax = {};  // VCImax and VCImaxT
  VCFlagArray VCCorrImend = {};
  VCFlagArray VCCorrImmaxLsub = {};
  VCFlagArray VCCorrImendLsub = {};
};

struct VCResultStore : VCStepResults, VCCorrFlags {
  float VCLeakRMean = 0;   // MOhm, selected leak pulses
  float VCLeakV0Mean = 0;  // mV, selected leak pulses
  uint8_t VCSameStepLevel = 0;
  uint8_t VCHoldVaries = 0;
  uint8_t VCLeakAvgAllowed = 0;
  VCFlagArray VCLeakStepSel = {};  // 1 = leak pulse kept by the last selection
  float VCMaxAmp = 0;              // pA, largest amplitude of the last CalcVCPeaks
  // Average of the selected leak pulses (leak slot of the pass), samples
  // 0..VCWindowSamples() - 1; all 0 when averaging is not allowed.
  float LeakTemplate[kEventWindowSamples] = {};
  float VCSweepYRanges[kEventWindowSlots][kMaxEpisodes + 1][2] = {};  // lower, upper
  float VCYRangeAll[kEventWindowSlots][2] = {};
};

extern VCResultStore vc;

void ResetVCStore();

// Sets the eight correction flag arrays to 0.
void ClearVCFlags();

// ---- windows -------------------------------------------------------------
// Samples each event window holds: what BuildEventSweeps copied,
// floor(MarkerWindow / dt) + 1, at most 32,768; 0 without a sample interval.
// Every loop over a window stops there.
int32_t VCWindowSamples();
// floor(t / SampleInterval): the sample of time t (s) from the window start.
int64_t VCIdx(double t);
// Test steps with windows: Level4Count, within 0..320.
int VCStepCount();
// Leak pulses paired with a test step: min(Level3Count, Level4Count). Only
// these have leak windows; surplus pulses are ignored.
int VCLeakCount();

// ---- statistics over the per-step arrays (entries first..last, 1-based) ----
// Mean and S.D.; mean 0 and sd 1 when nothing is counted, sd 1 for one entry.
void CalcVCMeanSD(const float* values, int first, int last, bool skipZero, float& mean, float& sd);
// Mean of the entries within `tolerance` of `centre`; rewrites
// VCLeakStepSel[first..last] (1 = within). 0 when none is.
float CalcVCMeanInTol(const float* values, float centre, float tolerance, int first, int last,
                      bool skipZero);

}  // namespace ovn
