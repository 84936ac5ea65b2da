/*
 * Writes single-train spike results as JSON: spikes, rate, interval statistics, bursts, clusters,
 * the spike density function and its burst-triggered average, spectrum, spectrogram and the
 * interval and symbol histograms. Options taken by TakeSpTOption sit in file-level state until
 * ApplySpTOptions copies them into cfg; the spike-train, multi-unit and MEA analyses call it
 * before running. PrintSpikeTrainResults reads what the chain left in the shared stores and
 * computes the burst-triggered SDF, spectrum, spectrogram and histograms itself; the MEA analysis
 * reuses it.
 */
#include "analyse_spt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_diagnosis.h"
#include "analysis/spt/spt_histograms.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_spectrum.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "ignore_option.h"
#include "printers.h"

namespace ovn::probe {

namespace {

// Options from the command line, each with a flag telling whether it was given, so options left
// out keep cfg's value.
struct SpTOptions {
  bool algorithm = false, kernel = false, width = false;
  int32_t BAlgorithm = 0, SDFType = 0;
  float SDFWidth = 0;
};
SpTOptions options;

}  // namespace

bool TakeSpTOption(int argc, char** argv, int& i) {
  const std::string a = argv[i];
  if (i + 1 >= argc) return false;
  const char* v = argv[i + 1];
  // A burst algorithm or kernel whose value does not parse falls through to the final branch and
  // is refused.
  if (a == "--burst-algorithm" && ParseInt32(v, options.BAlgorithm)) {
    options.algorithm = true;
  } else if (a == "--sdf-kernel" && ParseInt32(v, options.SDFType)) {
    options.kernel = true;
  } else if (a == "--sdf-width") {
    double w = 0;
    if (!ParseDouble(v, w)) return false;
    options.SDFWidth = static_cast<float>(w);
    options.width = true;
  } else {
    return false;
  }
  ++i;
  return true;
}

void ApplySpTOptions() {
  if (options.algorithm) cfg.BAlgorithm = options.BAlgorithm;
  if (options.kernel) cfg.SDFType = options.SDFType;
  if (options.width) cfg.SDFWidth = options.SDFWidth;
}

void AnalyseSpikeTrain(JsonWriter& j, const OpenResult& r) {
  if (r.kind != RecordingKind::SampledTrace && r.kind != RecordingKind::SpikeTimes) return;
  if (cfg.MultiUnitMode) return;
  ApplySpTOptions();
  PrepareSpTAfterOpen();
  // The spikes are searched again only when ignore options were given, after those sections are
  // set.
  if (HasIgnoreOptions()) {
    ApplyIgnoreOptions();
    FindTrainSpikes();
  }
  PrintSpikeTrainResults(j, RunSpTAnalysisHeadless(0));
}

void PrintSpikeTrainResults(JsonWriter& j, const std::string& diagnosis) {
  const double duration = SpTRecordingDuration();
  // The burst-triggered SDF is recomputed over the whole recording, from 0 to its duration, before
  // its cells are read below.
  CalcBurstTriggeredSDF(0, duration);

  const int32_t n = std::clamp(ev.SpikeCount, 0, kEventCapacity);
  const float* t = ev.SpikeTimes;
  j.IntField("spikes", n);
  j.FloatField("duration_s", static_cast<float>(duration));
  // As the window's statistics: the ignored time is no time analysed, nor
  // is the time after the spikes a full spike store holds, and the
  // intervals across an ignored section (0) are left out.
  const double covered = SpTCoveredDuration();
  const double analysed = covered - IgnoredTimeWithin(0, covered);
  j.DoubleField("rate_hz", analysed > 0 ? n / analysed : 0.0);
  j.IntField("ignored_sections", view.IgnoredCount);

  float mean = 0, sd = 0, mn = 0, mx = 0;
  // n spikes give n - 1 intervals, indices 0..n-2; the flag leaves out intervals across ignored
  // sections. With fewer than 2 spikes all four stay 0.
  if (n >= 2) CalcSpTMeanSDMinMax(ev.ISISeries, 0, n - 2, view.IgnoredCount > 0, mean, sd, mn, mx);
  j.Key("isi");
  j.BeginObject();
  j.FloatField("mean_s", mean);
  j.FloatField("sd_s", sd);
  j.DoubleField("cv", mean > 0 ? static_cast<double>(sd) / mean : 0.0);
  j.EndObject();

  const int32_t bursts = std::clamp(spt.BurstCount, 0, kEventCapacity);
  j.Key("bursts");
  j.BeginArray();
  for (int32_t b = 0; b < bursts; ++b) {
    j.BeginObject();
    j.FloatField("start_s", t[ev.BurstFirstSpike[b]]);
    j.FloatField("end_s", t[ev.BurstLastSpike[b]]);
    // Burst spike indices are inclusive, so first 4 and last 9 give 6 spikes.
    j.IntField("spikes", ev.BurstLastSpike[b] - ev.BurstFirstSpike[b] + 1);
    j.FloatField("cycle_s", ev.BurstCycle[b]);
    j.FloatField("rate_hz", ev.BurstRate[b]);
    j.FloatField("si", ev.BurstSI[b]);
    j.EndObject();
  }
  j.EndArray();

  j.Key("clusters");
  j.BeginArray();
  for (int32_t c = 0; c < std::clamp(spt.ClusterCount, 0, kClusterCapacity); ++c) {
    j.BeginObject();
    j.FloatField("start_s", t[ev.ClusterFirstSpike[c]]);
    j.FloatField("end_s", t[ev.ClusterLastSpike[c]]);
    j.IntField("first_spike", ev.ClusterFirstSpike[c]);
    j.IntField("last_spike", ev.ClusterLastSpike[c]);
    j.EndObject();
  }
  j.EndArray();

  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  const int32_t bins = std::clamp(spt.SDFBinCount, 0, kSDFMaxBins);
  j.Key("sdf");
  j.BeginObject();
  // SDFDt is in ms; dividing by 1000 gives seconds, so 5 ms becomes 0.005 s.
  j.FloatField("dt_s", static_cast<float>(s.SDFDt / 1000.0));
  j.FloatField("width_s", s.SDFWidth);
  j.IntField("kernel", s.SDFType);
  j.IntField("bins", bins);
  j.FloatField("max", spt.SDFMax);
  j.FloatArrayField("values", ev.SDFTrace, 0, bins);
  j.EndObject();

  const float* cell = spt.BurstTriggeredSDF;
  const int32_t len = std::clamp(spt.BurstSDFLength, 0, kBurstSDFMaxBins);
  j.Key("burst_sdf");
  j.BeginObject();
  j.IntField("bins", len);
  j.FloatField("dt_s", static_cast<float>(s.SDFDt / 1000.0));
  j.IntField("bursts_used", spt.BurstSDFUsed);
  // The burst-triggered cells hold the mean from index 0, the SD from kBurstSDFSDCells and the
  // maximum at kBurstSDFMaxCell.
  j.FloatField("max", cell[kBurstSDFMaxCell]);
  j.FloatArrayField("mean", cell, 0, len);
  j.FloatArrayField("sd", cell + kBurstSDFSDCells, 0, len);
  j.EndObject();

  // Spectrum of the whole recording, the spectrogram, the histograms over all
  // spikes.
  CalcSDFSpectrum(0, SDFBinOfTime(duration), 0, 0);
  j.Key("spectrum");
  j.BeginObject();
  j.FloatField("bin_hz", spt.SpectrumFreqStep);
  j.FloatField("min_hz", spt.SpectrumMinFreq);
  // Peak frequency is the index of the largest bin times the bin width plus the lowest frequency:
  // bin 12 at 0.5 Hz from 0.1 Hz gives 6.1 Hz; ties give the first such bin.
  const int peak = static_cast<int>(
      std::max_element(spt.SDFSpectrum, spt.SDFSpectrum + kSpectrumBins) - spt.SDFSpectrum);
  j.Key("peak_hz");
  j.Float(
      static_cast<float>(peak * static_cast<double>(spt.SpectrumFreqStep) + spt.SpectrumMinFreq));
  j.FloatField("max", spt.SDFSpectrumMax);
  j.FloatArrayField("values", spt.SDFSpectrum, 0, kSpectrumBins);
  j.EndObject();

  CalcSDFSpectrogram();
  j.Key("spectrogram");
  j.BeginObject();
  j.IntField("rows", spt.SpectrogramRows);
  // Bins of a spectrogram row follow from the hop: a hop of 4 gives 7 * 4 - 1 = 27; with no rows
  // the count is 0.
  j.IntField("bins", spt.SpectrogramRows > 0 ? 7 * spt.SpectrogramHop - 1 : 0);
  j.IntField("window_bins", spt.SpectrogramWindow);
  j.IntField("hop_bins", spt.SpectrogramHop);
  j.FloatField("max", spt.SDFSpectrogramMax);
  j.EndObject();

  const int32_t last = n - 1;
  if (cfg.ISIHistParzen)
    CalcISIHistParzen(0, last);
  else
    CalcISIHist(0, last);
  // Histogram bins are the maximum interval over the bin width, capped at kHistMaxBins: 2 s with
  // 10 ms bins gives 2 / 0.01 + 0.01, floored to 200. The 0.01 keeps a quotient such as 199.9999
  // from losing a bin.
  const int32_t nb = static_cast<int32_t>(std::min<double>(
      std::floor(static_cast<double>(s.MaxISIH) / static_cast<float>(s.BinISIH * 0.001) + 0.01),
      kHistMaxBins));
  j.Key("isi_hist");
  j.BeginObject();
  j.FloatField("bin_s", static_cast<float>(s.BinISIH * 0.001));
  j.FloatField("max_s", s.MaxISIH);
  j.FloatArrayField("counts", ev.ISIHist, 0, nb);
  j.EndObject();

  CalcSymbolHist(0, last);
  j.Key("symbol_hist");
  j.BeginObject();
  j.IntField("bits", s.SymbolSize);
  j.IntField("words", spt.SymbolWords);
  // A symbol of b bits has 2^b words, so 4 bits write 16 counts.
  j.FloatArrayField("counts", ev.SymbolHist, 0, 1 << s.SymbolSize);
  j.EndObject();
  // Entropy is written beside the object, at the level of the other results.
  j.FloatField("entropy", spt.SymbolEntropy);

  // Named apart from "settings", which --load-settings adds to the same object.
  j.Key("burstSettings");
  j.BeginObject();
  j.IntField("BAlgorithm", s.BAlgorithm);
  j.FloatField("MaxIntraB", s.MaxIntraB);
  j.FloatField("MinInterB", s.MinInterB);
  j.IntField("MinSpInB", s.MinSpInB);
  j.EndObject();

  j.Key("diagnosis");
  PrintLines(j, diagnosis);
  // The diagnosis is written twice: split into lines and as the whole text.
  j.StringField("diagnosisText", diagnosis);
}

}  // namespace ovn::probe
