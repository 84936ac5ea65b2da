// MEA electrode traces: the detection threshold of every electrode of the
// plate, the baseline and noise of a trace from two half-second windows, and
// spike detection by a plain threshold crossing or by the spike-shape test
// ("Soft threshold"), with the area ratio of each spike.
//
// The electrode trace lies in the one-channel layout (TraceSlot(1, 0)),
// TraceLength samples of SampleInterval s, in µV. Detection fills the
// single-train store (SpikeTimes, EventPeakPos, EventPeakLevel, SpikeFlag,
// SpikeCount; at most 98,304 spikes, silently) and sets RecordingDuration
// to the trace's duration, so the single-train chain analyses the spikes.
// Nothing reads outside the trace: the dead time and the peak search take at
// least one sample whatever the sampling interval, and every window is cut
// at both ends of the trace. GUI thread only.
#pragma once

#include <cstdint>

#include "foundation/stores.h"

namespace ovn {

struct MEAStore {
  // Stored thresholds (µV; 0 = none): [electrode] for one well, [well][electrode]
  // for 24 and 48 wells; other plates have no table.
  float MEAThresholds1[64] = {};
  float MEAThresholds24[24][16] = {};
  float MEAThresholds48[48][16] = {};
  float MEAThreshold = 0;  // µV relative to the baseline; negative: downward spikes
  float MEABaseline = 0;   // µV
  float MEANoiseSD = 0;    // µV, the noise S.D. of the last CalcNoiseThreshold
  float SpikeAreaRatio[kEventCapacity] = {};
};

extern MEAStore mea;
void ResetMEAStore();

// The stored threshold of (SelWell, SelElectrode), nullptr where the plate
// (WellNum) has no table or the selection lies outside it.
float* ElectrodeThresholdRef();
void ClearMEAThresholds();
void SetElectrodeThreshold(float x);
// The thresholds the edit "ed_meaevth" takes, uV.
inline constexpr float kMEAThresholdMin = -500, kMEAThresholdMax = 500;
// x is left unchanged where there is no table entry.
void GetElectrodeThreshold(float& x);

// Robust mean and S.D. of the trace between t0 and t1 (s): after the first
// 101 samples only samples within 0.65 x MEASDMultiplier x S.D. of the
// running mean count. A window that does not fit gives the sample at t0 (0
// outside the trace) and S.D. 0.
void CalcMEANoiseStat(float t0, float t1, float& mean, float& sd);
// Clamps MEASDMultiplier into 2 .. 100; windows at 10 % and 50 % of the
// trace; baseline = mean of the two window means; with 0 < S.D. < 1000 the
// threshold becomes -S.D. x multiple rounded to 0.01 µV (else unchanged).
// Stores the S.D. in MEANoiseSD.
void CalcNoiseThreshold(float& baseline, float& threshold);
// The threshold of a noise S.D. and multiple: floor(0.5 - 100 x f32(sd x
// multiple)) / 100, the negative multiple rounded to 0.01 µV (an exact half
// rounds towards the smaller magnitude).
float NoiseThresholdOf(float sd, float multiple);

// Detection with MEAThreshold and MEABaseline; plain = threshold crossing,
// else the shape test. Skips the ignored sections. At most 98,304 spikes: a
// detection whose store is full looks for one more spike; when it finds
// one it stops, and SpikeStoreFullAt says from which time on the spikes
// are not in the store (0 when the store holds every spike of the trace,
// exactly 98,304 among them).
void DetectMEASpikes(bool plain);
// SpikeAreaRatio of every detected spike.
void CalcSpikeAreaRatio();

// The y ranges of the electrode trace (the single-train rule on the
// one-channel layout) and the window finders in samples.
void CalcMEAYRange();
void FindMEAFullSpikes(int32_t first, int32_t last);
void FindMEAZoomSpikes(int32_t first, int32_t last);

}  // namespace ovn
