#include "analyse_mepsc.h"

#include <algorithm>

#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_filter.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"

namespace ovn::probe {

namespace {

double Seconds(int64_t sample) {
  return static_cast<double>(sample) * rec.SampleInterval;
}

void PrintLines(JsonWriter& j, const std::string& text) {
  j.BeginArray();
  size_t at = 0;
  while (!text.empty() && at <= text.size()) {
    const size_t e = text.find("\r\n", at);
    j.String(text.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) break;
    at = e + 2;
  }
  j.EndArray();
}

}  // namespace

void RunAndPrintMepscAnalysis(JsonWriter& j, const MepscProbeOptions& options) {
  if (options.algorithm >= 1 && options.algorithm <= 3)
    cfg.MAlgorithm = static_cast<uint8_t>(options.algorithm);
  if (options.smooth >= 0) cfg.MSmoothOrder = std::min(options.smooth, 9);
  if (options.outward >= 0) cfg.MOutwardCurr = options.outward ? 1 : 0;
  cfg.MBiExponent = options.biexp ? 1 : 0;
  cfg.MFitExpCount = options.biexp ? 2 : 1;
  static QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  SetCPUCount(GetCpuCount());

  PrepareMepscAfterOpen();
  const bool prepared = PrepareMEPSCTrace(KeepMepscThreshold(false));
  j.Key("prepared");
  j.Bool(prepared);
  if (!prepared) return;
  if (options.filterHz > 0) {
    cfg.MFilterFreq = static_cast<float>(options.filterHz);
    cfg.MFilterHP = options.highPass ? 1 : 0;
    const bool filtered = RunMepscFilterHeadless();
    j.Key("filter_refused");
    j.Bool(!filtered);
  }
  const std::string diagnosis = RunMEPSCAnalysisHeadless();

  j.Key("threshold_pA");
  j.Float(cfg.MEstimNoise);
  j.Key("noise_mean_pA");
  j.Float(mepsc.MepscNoiseMean);
  j.Key("vhold_mV");
  j.Float(mepsc.MepscVhold);
  j.Key("algorithm");
  j.Int(cfg.MAlgorithm);
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  j.Key("event_count");
  j.Int(n);
  j.Key("frequency_hz");
  j.Float(mepsc.MepscFreq);
  j.Key("ignored");
  j.BeginArray();
  for (int s = 1; s <= view.IgnoredCount && s <= kMaxSections; ++s) {
    j.BeginArray();
    j.Double(Seconds(view.IgnoredSections[s].start));
    j.Double(Seconds(view.IgnoredSections[s].end));
    j.EndArray();
  }
  j.EndArray();
  j.Key("MepscFitCount");
  j.Int(mepsc.MepscFitCount);
  j.Key("MepscFitTried");
  j.Int(mepsc.MepscFitTried);
  j.Key("workers");
  j.Int(workers.WorkerCount);
  const bool bi = cfg.MFitExpCount == 2;
  j.Key("events");
  j.BeginArray();
  for (int32_t i = 0; i < n; ++i) {
    j.BeginObject();
    j.Key("time_s");
    j.Double(Seconds(ev.EventPeakPos[i]));
    j.Key("onset_s");
    j.Double(Seconds(ev.EventRefPos[i]));
    j.Key("end_s");
    j.Double(Seconds(ev.EventEndPos[i]));
    j.Key("amplitude_pA");
    j.Float(ev.MepscAmp[i]);
    j.Key("rise_ms");
    j.Float(ev.MepscRiseTime[i]);
    j.Key("fall_ms");
    j.Float(ev.MepscFallTime[i]);
    j.Key("area");
    j.Float(ev.MepscArea[i]);
    j.Key("interval_s");
    j.Float(ev.MepscIEI[i]);
    const float tau = bi ? ev.MepscBiDecayTau[i] : ev.MepscMonoTau[i];
    j.Key("fit_tau_ms");
    j.Float(tau);
    if (bi) {
      j.Key("fit_rise_ms");
      j.Float(ev.MepscBiRiseTau[i]);
    }
    j.Key("fitted");
    j.Bool(tau > 0);
    j.EndObject();
  }
  j.EndArray();
  j.Key("diagnosis");
  PrintLines(j, diagnosis);
}

}  // namespace ovn::probe
