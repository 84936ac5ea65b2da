// I-V result store: what the current-step analysis measures per sweep, per
// spike and per recording, the fitted relations against the step current,
// the counters, the manual-correction flags and the per-sweep y ranges.
//
// Sweeps are numbered 1..320 and spikes 1..80; every array has a spare
// element 0 that is never used. Values are float32 and 0 means "not
// measured" (no value, a sweep that spikes where a passive value is asked,
// an ignored sweep). Times stored here are seconds from the start of the
// sweep unless the unit says ms.
//
// The store is about 4 MB of static storage: reset it with ResetIVStore(),
// never by assigning a temporary. GUI thread only.
#pragma once

#include <cstdint>

#include "foundation/stores.h"

namespace ovn {

inline constexpr int kIVFitSlots = 17;      // fit slots 1..17
inline constexpr int kIVFitParamCount = 5;  // parameters 1..5 of a slot
// The fit slots, each a relation against the step current IVIstep (pA).
// The anchored curves of the resistances and of sag and ADP lie two slots
// above the line they are anchored to.
inline constexpr int kIVFitRmax = 1;           // IVRmax line
inline constexpr int kIVFitRend = 2;           // IVRend line
inline constexpr int kIVFitRmaxAnchored = 3;   // IVRmax anchored curve (Fit2Resist)
inline constexpr int kIVFitRendAnchored = 4;   // IVRend anchored curve (Fit2Resist)
inline constexpr int kIVFitVsag = 5;           // IVVsag line
inline constexpr int kIVFitAdp = 6;            // IVAdp line
inline constexpr int kIVFitVsagAnchored = 7;   // IVVsag anchored curve (Fit2Vsag)
inline constexpr int kIVFitAdpAnchored = 8;    // IVAdp anchored curve (Fit2Vsag)
inline constexpr int kIVFitTauOn = 9;          // IVTauOn line, MTau0
inline constexpr int kIVFitTauOff = 10;        // IVTauOff line, IVTauOff0
inline constexpr int kIVFitSpikeCount = 11;    // spike-count line, Rheob, I-OGain
inline constexpr int kIVFitLatency = 12;       // first-spike latency power law
inline constexpr int kIVFitCapac = 13;         // IVCapac line, MCap0
inline constexpr int kIVFitVsagRel = 14;       // IVVsagRel line, Vsag%0
inline constexpr int kIVFitAdpRel = 15;        // IVAdpRel line, ADP%0
inline constexpr int kIVFitVmMax = 16;         // V-I line of IVVmMax, Rmaxv0
inline constexpr int kIVFitVmEnd = 17;         // V-I line of IVVmEnd, Rendv0
inline constexpr int kIVFitAnchoredShift = 2;  // anchored curve = line slot + 2
// IVFitKind values.
inline constexpr uint8_t kIVFitKindNone = 0;
inline constexpr uint8_t kIVFitKindLine = 1;          // p1 slope, p2 intercept
inline constexpr uint8_t kIVFitKindAnchored = 2;      // y = p1 (x - p2) + p3
inline constexpr uint8_t kIVFitKindProportional = 3;  // y = p1 x
static_assert(kIVFitVmEnd == kIVFitSlots);
inline constexpr int kIVChiHistory = 15;  // FitChiHistory entries 1..15
inline constexpr int kIVCutoutHead = 10;  // bookkeeping elements of a cut-out row
inline constexpr int kIVCutoutCapacity = kIVWaveformLength - kIVCutoutHead;  // 3,062
inline constexpr int kIVSplineSamples = 3'000;  // resampled cut-out: 0 .. 29.99 ms

using IVSweepArray = float[kMaxEpisodes + 1];
using IVSpikeArray = float[kMaxEpisodes + 1][kIVMaxSpikes + 1];
using IVFlagArray = uint8_t[kMaxEpisodes + 1];

// Summary of one recording. The members follow the columns of the I-V
// parameter table in order; where a column name is not a C++ name the member
// spells it out: "Vsag%0" is VsagPct0, "ADP%0" ADPPct0, "I-OGain" IOGain,
// "LatR1.3" LatR1_3. The "CSpLimit" column shows the setting IVCSpikeLimit
// and has no member. RmaxSl0, RendSl0, VsagSl0, ADPSl0 and IOGain are per pA
// here; the table writers multiply them by 1000 (per nA).
struct IVParamsRecord {
  float Irest = 0;     // pA
  float Vrest = 0;     // mV
  float Rmaxv0 = 0;    // MOhm
  float Rendv0 = 0;    // MOhm
  float Rmax0 = 0;     // MOhm
  float Rend0 = 0;     // MOhm
  float RmaxSl0 = 0;   // MOhm/pA
  float RendSl0 = 0;   // MOhm/pA
  float MTau0 = 0;     // ms
  float MCap0 = 0;     // pF
  float VsagPct0 = 0;  // %
  float VsagSl0 = 0;   // mV/pA
  float ADPPct0 = 0;   // %
  float ADPSl0 = 0;    // mV/pA
  float Rheob = 0;     // pA
  float IOGain = 0;    // spikes/pA
  int32_t CSpCount = 0;
  float LatR1_3 = 0;  // ms
  float MeanLat = 0;  // ms
  float MinPhase = 0;
  float SpTh = 0;     // mV
  float SpAmp = 0;    // mV
  float SpHW = 0;     // ms
  float SpPosSl = 0;  // mV/ms
  float SpNegSl = 0;  // mV/ms
  float SpPosPh = 0;
  float SpNegPh = 0;
  float SpTtoP = 0;      // ms
  float SpFallT = 0;     // ms
  float SpAHP = 0;       // mV
  float SpTtoKink = 0;   // ms
  float SpKinkVm = 0;    // mV
  float SpKinkMax = 0;   // mV/ms2
  float SpKinkMin = 0;   // mV/ms2
  float SpIniPhSl = 0;   // 1/ms
  float SpKinkPhSl = 0;  // 1/ms
  float ISICntrs = 0;
  float ISIBness = 0;
  float ISIAcc = 0;
  float ISIAcc1 = 0;
  // Not in the table: relaxation time constant at zero current (ms).
  float IVTauOff0 = 0;
};

struct IVResultStore {
  // ---- per sweep (IVSweepResults) ----
  IVSweepArray IVVrest = {};           // mV
  IVSweepArray IVIhold = {};           // pA
  IVSweepArray IVIstepLevel = {};      // pA
  IVSweepArray IVIstep = {};           // pA, step level - holding current
  IVSweepArray IVVmMax = {};           // mV
  IVSweepArray IVVmEnd = {};           // mV
  IVSweepArray IVVmMaxT = {};          // s
  IVSweepArray IVVsag = {};            // mV
  IVSweepArray IVVmAdpMax = {};        // mV
  IVSweepArray IVAdp = {};             // mV
  IVSweepArray IVAdpT = {};            // s
  IVSweepArray IVVsagRel = {};         // %
  IVSweepArray IVAdpRel = {};          // %
  IVSweepArray IVRmax = {};            // MOhm
  IVSweepArray IVRend = {};            // MOhm
  IVSweepArray IVSpLatency = {};       // ms from step onset
  IVSweepArray IVReboundLatency = {};  // ms from step end
  IVSweepArray IVSpCount = {};         // spikes during the step, 0..80
  IVSweepArray IVReboundSpCount = {};  // rebound spikes after the step, 0..80
  // The step's (the rebound's) spike detection stopped at its 80th spike
  // while the trace crossed the detection level again later in its window:
  // the time (s, sweep time) of the 80th spike's fall, up to which the
  // sweep's spikes are counted; 0 when the detection saw the whole window.
  IVSweepArray IVSpikesFullAt = {};
  IVSweepArray IVReboundFullAt = {};
  IVSweepArray IVTauOn = {};   // ms
  IVSweepArray IVTauOff = {};  // ms
  IVSweepArray IVCapac = {};   // pF
  IVSweepArray IVBurstiness = {};
  IVSweepArray IVAccomm = {};
  IVSweepArray IVAccomm1 = {};

  // Y range (min, max) of each sweep's trace with margins, per channel slot,
  // and over all sweeps of a slot (CalcIVSweepRanges).
  float IVSweepYRanges[kSweepSlots][kMaxEpisodes + 1][2] = {};
  float IVChannelYRange[kSweepSlots][2] = {};

  // ---- per spike (IVSpikeResults), [sweep][spike] ----
  IVSpikeArray IVSpTime = {};         // s, steepest upstroke
  IVSpikeArray IVReboundSpTime = {};  // s, steepest upstroke of a rebound spike
  IVSpikeArray IVSpAhpVm = {};        // mV
  IVSpikeArray IVSpPeakT = {};        // s
  IVSpikeArray IVSpAhpT = {};         // s
  IVSpikeArray IVSpFastAhpVm = {};    // mV
  IVSpikeArray IVSpFastAhpT = {};     // s
  IVSpikeArray IVSpPeakVm = {};       // mV
  IVSpikeArray IVSpAmp = {};          // mV
  IVSpikeArray IVSpUpSlope = {};      // mV/ms
  IVSpikeArray IVSpDownSlope = {};    // mV/ms (negative)
  IVSpikeArray IVSpUpPhase = {};
  IVSpikeArray IVSpDownPhase = {};
  IVSpikeArray IVSpThVm = {};       // mV
  IVSpikeArray IVSpThT = {};        // s
  IVSpikeArray IVSpKinkT = {};      // s
  IVSpikeArray IVSpKinkD2Max = {};  // mV/ms2
  IVSpikeArray IVSpKinkD2Min = {};  // mV/ms2
  IVSpikeArray IVSpKinkVm = {};     // mV
  IVSpikeArray IVSpIniPhSl = {};    // 1/ms
  IVSpikeArray IVSpKinkPhSl = {};   // 1/ms
  IVSpikeArray IVSpHalfWidth = {};  // ms
  IVSpikeArray IVSpAhp = {};        // mV, threshold - AHP minimum
  IVSpikeArray IVSpFastAhp = {};    // mV
  IVSpikeArray IVSpMinPhase = {};
  IVSpikeArray IVSpTimeToPeak = {};  // ms
  IVSpikeArray IVSpFallTime = {};    // ms
  IVSpikeArray IVSpTimeToKink = {};  // ms
  IVSpikeArray IVSpISI = {};         // s, to the next spike
  IVSpikeArray IVSpISIContrast = {};

  // Threshold, time-to-peak and kink of the rebound spikes of a 0 pA sweep,
  // kept apart from its step spikes with the same number so that neither
  // pass overwrites the other (after a negative step they go to the
  // step-spike arrays).
  IVSpikeArray IVReboundSpThVm = {};        // mV
  IVSpikeArray IVReboundSpThT = {};         // s
  IVSpikeArray IVReboundSpTimeToPeak = {};  // ms
  IVSpikeArray IVReboundSpKinkT = {};       // s
  IVSpikeArray IVReboundSpTimeToKink = {};  // ms

  // ---- fit slots 1..17 (x = IVIstep in pA) ----
  // Kind: 0 none, 1 line (p1 slope, p2 intercept), 2 anchored line
  // (y = p1 (x - p2) + p3), 3 proportional (y = p1 x). Slot 12 is the power
  // law A (x - x0)^g with p1..p3 = A, x0, g.
  float IVFitParams[kIVFitSlots + 1][kIVFitParamCount + 1] = {};
  float IVFitRange[kIVFitSlots + 1][2] = {};  // pA, (from, to) drawn
  uint8_t IVFitKind[kIVFitSlots + 1] = {};

  IVParamsRecord IVParams;

  // ---- counters ----
  int32_t IVNegStepCount = 0;       // first present sweep with a step >= 1 pA; 0 none
  int32_t IVFirstSpikingSweep = 0;  // EpisodeCount + 1 when no sweep spikes
  uint8_t IVIrregularSteps = 0;
  int32_t IVSpikeTotal = 0;
  int32_t IVReboundSpikeTotal = 0;
  int32_t IVMaxSpikeCount = 0;

  // ---- manual corrections (1 = corrected/removed by the user) ----
  IVFlagArray IVCorrVrest = {};     // keeps IVVrest, and IVIhold from being cleared
  IVFlagArray IVCorrVmmax = {};     // keeps IVVmMax and IVVmMaxT
  IVFlagArray IVCorrVmend = {};     // keeps IVVmEnd
  IVFlagArray IVCorrVmADPmax = {};  // keeps IVVmAdpMax and IVAdpT
  IVFlagArray IVCorrTauOn = {};     // IVTauOn removed
  IVFlagArray IVCorrTauOff = {};    // IVTauOff removed
  IVFlagArray IVCorrCapac = {};     // IVCapac removed
  IVFlagArray IVCorrSpLat = {};     // IVSpLatency removed
  int32_t IVCorrTotal = 0;

  // Chi-square after each fitter call of the I-V fit loop running now.
  float FitChiHistory[kIVChiHistory + 1] = {};
};

extern IVResultStore iv;

// Re-constructs the store in place (all zero).
void ResetIVStore();

// Number of valid samples of every stored sweep: the sweep window
// (SweepWindow, or PreMargin + MaxStepDuration + PostMargin when it is not
// set) plus one, at most the 131,072 samples of a sweep slot; 0 without a
// sample interval. Scans of a sweep never read at or beyond this count.
int32_t IVSweepSampleCount();

// Spikes of sweep s (1..320) as a count: floor(IVSpCount[s] + 0.1) within
// 0..80 (0 for a NaN).
int IVSpikeCount(int sweep);

// Voltage / current samples of sweep s (1..320), from the channel slots of
// VmChannel / ImChannel entry 0; nullptr when the slot or the store does
// not exist.
const float* IVVoltageSweep(int sweep);
const float* IVCurrentSweep(int sweep);

// Row of the waveform cut-out of [sweep][spike] in WorkStore (3,072 floats:
// 10 bookkeeping elements, then the waveform); nullptr when out of range or
// the store is not reserved.
float* IVSpikeWaveform(int sweep, int spike);

// Geometry of a waveform cut-out for the current sample interval and
// SpkSpline, shared by the cut-out, the shape analysis, the spike panel and
// the AP export.
//   h:     spacing of the elements from element 10 on, s (10 us resampled,
//          else the sample interval)
//   pre:   sweep samples taken before the level crossing
//   post:  sweep samples taken from the crossing on
//   count: filled elements from element 10 on
//   shift: elements by which the crossing lies earlier in the row than
//          10 + floor(0.01 / h) (non-zero only when a cut-out at the sample
//          interval would not fit the 3,062 elements of a row: it is then
//          trimmed to 1/3 before and 2/3 after the crossing)
struct IVCutout {
  double h = 0;
  int32_t pre = 0;
  int32_t post = 0;
  int32_t count = 0;
  int32_t shift = 0;
};
IVCutout IVCutoutGeometry();

}  // namespace ovn
