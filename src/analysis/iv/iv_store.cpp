#include "analysis/iv/iv_store.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/settings.h"
#include "foundation/text.h"

namespace ovn {

IVResultStore iv;

void ResetIVStore() {
  std::destroy_at(&iv);
  std::construct_at(&iv);
}

IVParamColumn IVParamColumnAt(int column) {
  const IVParamsRecord& p = iv.IVParams;
  auto per = [](float perPA) { return static_cast<double>(perPA) * 1000.0; };
  switch (column) {
    case 1:
      return {"Irest", p.Irest};
    case 2:
      return {"Vrest", p.Vrest};
    case 3:
      return {"Rmaxv0", p.Rmaxv0};
    case 4:
      return {"Rendv0", p.Rendv0};
    case 5:
      return {"Rmax0", p.Rmax0};
    case 6:
      return {"Rend0", p.Rend0};
    case 7:
      return {"RmaxSl0", per(p.RmaxSl0)};
    case 8:
      return {"RendSl0", per(p.RendSl0)};
    case 9:
      return {"MTau0", p.MTau0};
    case 10:
      return {"MCap0", p.MCap0};
    case 11:
      return {"Vsag%0", p.VsagPct0};
    case 12:
      return {"VsagSl0", per(p.VsagSl0)};
    case 13:
      return {"ADP%0", p.ADPPct0};
    case 14:
      return {"ADPSl0", per(p.ADPSl0)};
    case 15:
      return {"Rheob", p.Rheob};
    case 16:
      return {"I-OGain", per(p.IOGain)};
    case 17:
      return {"CSpLimit", cfg.IVCSpikeLimit};
    case 18:
      return {"CSpCount", static_cast<double>(p.CSpCount)};
    case 19:
      return {"LatR1.3", p.LatR1_3};
    case 20:
      return {"MeanLat", p.MeanLat};
    case 21:
      return {"MinPhase", p.MinPhase};
    case 22:
      return {"SpTh", p.SpTh};
    case 23:
      return {"SpAmp", p.SpAmp};
    case 24:
      return {"SpHW", p.SpHW};
    case 25:
      return {"SpPosSl", p.SpPosSl};
    case 26:
      return {"SpNegSl", p.SpNegSl};
    case 27:
      return {"SpPosPh", p.SpPosPh};
    case 28:
      return {"SpNegPh", p.SpNegPh};
    case 29:
      return {"SpTtoP", p.SpTtoP};
    case 30:
      return {"SpFallT", p.SpFallT};
    case 31:
      return {"SpAHP", p.SpAHP};
    case 32:
      return {"SpTtoKink", p.SpTtoKink};
    case 33:
      return {"SpKinkVm", p.SpKinkVm};
    case 34:
      return {"SpKinkMax", p.SpKinkMax};
    case 35:
      return {"SpKinkMin", p.SpKinkMin};
    case 36:
      return {"SpIniPhSl", p.SpIniPhSl};
    case 37:
      return {"SpKinkPhSl", p.SpKinkPhSl};
    case 38:
      return {"ISICntrs", p.ISICntrs};
    case 39:
      return {"ISIBness", p.ISIBness};
    case 40:
      return {"ISIAcc", p.ISIAcc};
    case 41:
      return {"ISIAcc1", p.ISIAcc1};
    default:
      return {"", 0};
  }
}

int32_t IVSweepSampleCount() {
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return 0;
  double window = rec.SweepWindow;
  if (!(window > 0))
    window = static_cast<double>(rec.PreMargin) + rec.MaxStepDuration + rec.PostMargin;
  if (!(window > 0)) return 0;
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
