// Spike density function (SDF): every spike adds one copy of a kernel row of
// KernelTable (foundation/tables.h), scaled by 2 / width, centred on its
// time; the sum is sampled in bins of SDFDt ms, bin j standing for
// j x SDFDt / 1000 s. Values in spikes/s, stored as float32.
//
// The kernel reaches R = 5/6 of the width on either side of the spike (401
// table entries over 2R); the asymmetric Alpha^3 kernel keeps its direction
// (later bins take later entries of its row). Each spike touches only the
// bins within its reach, so the cost is spikes x width / dt.
#pragma once

#include <cstdint>

#include "foundation/simd.h"

namespace ovn {

// The kernel and grid of one SDF: settings already within their limits
// (SpTSettingsInRange).
struct SDFRule {
  int32_t kernel = 1;  // row of KernelTable, 1..5
  float width = 1;     // s
  float dtMs = 20;     // ms
};

// Bins of an SDF over `duration` s: floor(duration / dt + 0.5), at most
// `capacity`; 0 for a duration of 0 or less.
int32_t SDFBinsFor(double duration, const SDFRule& rule, int32_t capacity);

// Writes bins 0 .. bins - 1 of `sdf` from the n spike times `t` (sorted or
// not; spikes whose reach misses the bins add nothing) and returns the
// largest bin value (at least 0). The multi-unit and MEA analyses call it per
// electrode.
// Runs on the widest instruction set of foundation/simd.h; all give the
// same bits. Touches nothing but its arguments.
float SpikeDensity(const float* t, int32_t n, int32_t bins, const SDFRule& rule, float* sdf);
// The same on a chosen instruction set (Baseline when the CPU lacks it).
float SpikeDensityAt(SimdLevel level, const float* t, int32_t n, int32_t bins, const SDFRule& rule,
                     float* sdf);

// The SDF of the current train: SDFTrace, SDFBinCount (at most 98,294) and
// SDFMax from SpikeTimes, SpikeCount, the seconds the spikes cover
// (SpTCoveredDuration: RecordingDuration unless the spike store filled
// before the end of the train) and the SDF settings.
void CalcSDF();

// The rule of the current settings (SDFType, SDFWidth, SDFDt, clamped).
SDFRule CurrentSDFRule();

}  // namespace ovn
