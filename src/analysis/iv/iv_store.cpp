/*
 * Holds the one I-V result store and the helpers that map sweeps and spikes onto recorded data and
 * cut-out rows. IVSweepSampleCount bounds every sweep scan, and the voltage and current accessors
 * pick slots through entry 0 of VmChannel and ImChannel. IVSpikeWaveform and IVCutoutGeometry
 * share the row layout of WorkStore, and the geometry depends on SampleInterval and SpkSpline.
 */
#include "analysis/iv/iv_store.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/to_int.h"

namespace ovn {

IVResultStore iv;

void ResetIVStore() {
  std::destroy_at(&iv);
  std::construct_at(&iv);
}

int IVSpikeCount(int sweep) {
  if (sweep < 0 || sweep > kMaxEpisodes) return 0;
  // Adding 0.1 before flooring turns a stored 2.9999 into 3 spikes.
  return ClampToInt32(std::floor(static_cast<double>(iv.IVSpCount[sweep]) + 0.1), 0, kIVMaxSpikes,
                      0);
}

int32_t IVSweepSampleCount() {
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return 0;
  double window = rec.SweepWindow;
  if (!(window > 0))
    window = static_cast<double>(rec.PreMargin) + rec.MaxStepDuration + rec.PostMargin;
  if (!(window > 0)) return 0;
  // Both ends of the window count: 0.5 s at 0.1 ms gives 5,000 + 1 = 5,001 samples.
  const double n = static_cast<double>(RoundHalfUp(window / dt)) + 1.0;
  if (!(n > 0)) return 0;
  return static_cast<int32_t>(std::min<double>(n, kSweepSamples));
}

static const float* SweepOfRole(int32_t channel, int sweep) {
  if (channel < 0 || channel >= kSweepSlots) return nullptr;
  return SweepData(channel, sweep);
}

const float* IVVoltageSweep(int sweep) {
  return SweepOfRole(rec.VmChannel[0], sweep);
}
const float* IVCurrentSweep(int sweep) {
  return SweepOfRole(rec.ImChannel[0], sweep);
}

float* IVSpikeWaveform(int sweep, int spike) {
  if (!rec.WorkStore || sweep < 1 || sweep > kMaxEpisodes || spike < 1 || spike > kIVMaxSpikes)
    return nullptr;
  // Rows are sweep-major: sweep 2, spike 1 is row 80.
  const int64_t row = static_cast<int64_t>(sweep - 1) * kIVMaxSpikes + (spike - 1);
  return rec.WorkStore + row * kIVWaveformLength;
}

IVCutout IVCutoutGeometry() {
  IVCutout g;
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return g;
  // A cut-out never holds more real samples than a sweep slot; the limit
  // keeps the spline's point arrays bounded at absurd sampling rates.
  g.pre = static_cast<int32_t>(std::min<double>(std::floor(0.01 / dt), kSweepSamples));
  g.post = static_cast<int32_t>(std::min<double>(std::floor(0.02 / dt), kSweepSamples));
  if (cfg.SpkSpline) {
    g.h = static_cast<double>(1e-5f);
    g.count = kIVSplineSamples;
    return g;
  }
  g.h = dt;
  // At 5 us, pre 2,000 plus post 4,000 exceeds 3,062, so pre becomes 1,020 with shift 980, and
  // post becomes 2,042.
  if (g.pre + g.post > kIVCutoutCapacity) {
    const int32_t pre = kIVCutoutCapacity / 3;
    g.shift = g.pre - pre;
    g.pre = pre;
    g.post = kIVCutoutCapacity - pre;
  }
  g.count = g.pre + g.post;
  return g;
}

}  // namespace ovn
