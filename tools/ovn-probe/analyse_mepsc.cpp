/*
 * Runs the mEPSC detection chain without the window and writes its results as JSON. Options are
 * applied to the settings first, then the trace is prepared, optionally filtered, and analysed.
 * The events are read from the shared event store afterwards.
 */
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

// Converts a sample index to seconds with the recording's sample interval.
double Seconds(int64_t sample) {
  return static_cast<double>(sample) * rec.SampleInterval;
}

// Splits text on CR LF into a JSON array of lines: empty text gives an empty array, and a trailing
// CR LF gives a final empty string, so a then CR LF becomes "a" and "".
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

void RunAndPrintMepscAnalysis(JsonWriter& j, const MepscProbeOptions& options, bool loadSettings) {
  // An algorithm outside 1..3 is ignored, and the smoothing order is capped at 9.
  if (options.algorithm >= 1 && options.algorithm <= 3)
    cfg.MAlgorithm = static_cast<uint8_t>(options.algorithm);
  if (options.smooth >= 0) cfg.MSmoothOrder = std::min(options.smooth, 9);
  if (options.outward >= 0) cfg.MOutwardCurr = options.outward ? 1 : 0;
  if (options.biexp) {
    cfg.MBiExponent = 1;
    cfg.MFitExpCount = 2;
  }
  static QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  SetCPUCount(GetCpuCount());

  // Without a prepared trace nothing else is written.
  const bool prepared = PrepareMEPSCTrace(loadSettings);
  j.BoolField("prepared", prepared);
  if (!prepared) return;
  if (options.filterHz > 0) {
    cfg.MFilterFreq = static_cast<float>(options.filterHz);
    cfg.MFilterHP = options.highPass ? 1 : 0;
    const bool filtered = RunMepscFilterHeadless();
    j.BoolField("filter_refused", !filtered);
  }
  const std::string diagnosis = RunMEPSCAnalysisHeadless();

  j.FloatField("threshold_pA", cfg.MEstimNoise);
  j.FloatField("noise_mean_pA", mepsc.MepscNoiseMean);
  j.FloatField("vhold_mV", mepsc.MepscVhold);
  j.IntField("algorithm", cfg.MAlgorithm);
  // The count is held within the event store's capacity before it bounds the loop.
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  j.IntField("event_count", n);
  j.FloatField("frequency_hz", mepsc.MepscFreq);
  j.Key("ignored");
  j.BeginArray();
  // Ignored sections count from 1; both the count and the store's size bound the loop.
  for (int s = 1; s <= view.IgnoredCount && s <= kMaxSections; ++s) {
    j.BeginArray();
    j.Double(Seconds(view.IgnoredSections[s].start));
    j.Double(Seconds(view.IgnoredSections[s].end));
    j.EndArray();
  }
  j.EndArray();
  j.IntField("MepscFitCount", mepsc.MepscFitCount);
  j.IntField("MepscFitTried", mepsc.MepscFitTried);
  j.IntField("workers", workers.WorkerCount);
  const bool bi = cfg.MFitExpCount == 2;
  j.Key("events");
  j.BeginArray();
  for (int32_t i = 0; i < n; ++i) {
    j.BeginObject();
    j.DoubleField("time_s", Seconds(ev.EventPeakPos[i]));
    j.DoubleField("onset_s", Seconds(ev.EventRefPos[i]));
    j.DoubleField("end_s", Seconds(ev.EventEndPos[i]));
    j.FloatField("amplitude_pA", ev.MepscAmp[i]);
    j.FloatField("rise_ms", ev.MepscRiseTime[i]);
    j.FloatField("fall_ms", ev.MepscFallTime[i]);
    j.FloatField("area", ev.MepscArea[i]);
    j.FloatField("interval_s", ev.MepscIEI[i]);
    // Bi-exponential fits report their decay tau, others the mono-exponential one; a tau of 0
    // means no accepted fit, which sets fitted to false.
    const float tau = bi ? ev.MepscBiDecayTau[i] : ev.MepscMonoTau[i];
    j.FloatField("fit_tau_ms", tau);
    if (bi) {
      j.FloatField("fit_rise_ms", ev.MepscBiRiseTau[i]);
    }
    j.BoolField("fitted", tau > 0);
    j.EndObject();
  }
  j.EndArray();
  j.Key("diagnosis");
  PrintLines(j, diagnosis);
}

}  // namespace ovn::probe
