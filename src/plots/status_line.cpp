/*
 * Builds the text under each plot box from the result stores of the task shown. PboxStatusText
 * asks ShownPlotTask for the task's statusText function and passes it the code painted in the box.
 * Each task function (I-V, mEPSC, spike-train with a multi-unit branch, voltage-clamp) maps that
 * code to a label and formatted values, and returns empty text for codes it does not know.
 * Loaded() gates every read of a store. The mEPSC and spike-train lines also read zoom-window
 * statistics through the PlotBoxView, and all numbers go through Fixed or FixedOrDash.
 */
#include "plots/status_line.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "analysis/iv/iv_columns.h"
#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_chain.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "plots/mua_plots.h"
#include "plots/plot_tasks.h"

namespace ovn {

namespace {

// While nothing of the task is loaded the stores may hold an earlier
// recording or another task's counts: every line shows its label with
// zeros then, as at the first start; so does an MEA electrode whose trace
// was refused.
bool Loaded() {
  return rec.DataLoaded != 0 && !MEAElectrodeRefused();
}

// The whole-cell value of an I-V parameter-table column, by its header text.
double Column(std::string_view text) {
  // Reads 0 while nothing is loaded, and also for a header text that no column carries; the first
  // column whose text matches is used.
  if (!Loaded()) return 0;
  for (const ParamColumn& c : IVParamColumns())
    if (c.text == text) return c.value(0);
  return 0;
}

// Joins two values that are already formatted, matching the "A | B" form of the labels.
std::string Pair(const std::string& a, const std::string& b) {
  return a + " | " + b;
}

// Floors, then prints with no decimals. Callers add 0.1 first so that a float sum just under a
// whole number, such as 11.9999, still reads 12.
std::string Count(double x) {
  return std::to_string(static_cast<long long>(std::floor(x)));
}

// Sum of IVSpCount over steps F..last.
double SpikeSum(int last) {
  // Starts at the first spiking sweep but never below 1, and stops at last and at kMaxEpisodes.
  // With IVFirstSpikingSweep 3 and last 5 it sums steps 3, 4 and 5; when the first step lies past
  // last the sum stays 0.
  double sum = 0;
  if (!Loaded()) return sum;
  for (int s = std::max(iv.IVFirstSpikingSweep, 1); s <= last && s <= kMaxEpisodes; ++s)
    sum += iv.IVSpCount[s];
  return sum;
}

// A line made of a label and one I-V column's whole-cell value. IVStatusText checks these codes
// before its per-step switch, so they show the same text in the single-step view.
struct WholeCellMean {
  int code;
  std::string_view label;
  std::string_view column;
  int decimals;
};

constexpr WholeCellMean kMeans[] = {
    {9, "Mean 1st spike amplitude [mV]: ", "SpAmp", 1},
    {10, "Mean 1st spike threshold [mV]: ", "SpTh", 1},
    {11, "Mean 1st spike half-width [ms]: ", "SpHW", 2},
    {12, "Mean 1st spike time-to-peak [ms]: ", "SpTtoP", 3},
    {13, "Mean 1st spike fall time [ms]: ", "SpFallT", 3},
    {14, "Mean 1st spike AHP [mV]: ", "SpAHP", 2},
    {15, "Mean phase [-]: ", "MinPhase", 2},
    {21, "Mean 1st spike time-to-kink [ms]: ", "SpTtoKink", 3},
    {22, "Mean 1st spike upshoot slope [mV/ms]: ", "SpPosSl", 2},
    {23, "Mean 1st spike return slope [mV/ms]: ", "SpNegSl", 2},
    {24, "Mean 1st spike upshoot phase [-]: ", "SpPosPh", 3},
    {25, "Mean 1st spike return phase [-]: ", "SpNegPh", 3},
    {26, "Mean 1st spike kink max. [mV/ms2]: ", "SpKinkMax", 2},
    {27, "Mean 1st spike phase slope [1/ms]: ", "SpIniPhSl", 2},
    {28, "Mean 1st spike kink slope [1/ms]: ", "SpKinkPhSl", 2},
};

}  // namespace

// Each table entry gives a label, the block of MepscStat to read and the decimals. Codes that
// share a block, such as 101 and 110, give the same line, and a code missing from the table gives
// empty text.
std::string MepscStatusText(int code, PlotBoxView& v) {
  struct Entry {
    int code;
    std::string_view label;
    int block, decimals;
  };
  static constexpr Entry kEntries[] = {
      {101, "mEPSC IEI [s]: ", 0, 3},           {110, "mEPSC IEI [s]: ", 0, 3},
      {102, "mEPSC amp. [pA]: ", 1, 2},         {111, "mEPSC amp. [pA]: ", 1, 2},
      {103, "mEPSC rise time [ms]: ", 2, 2},    {104, "mEPSC decay time [ms]: ", 3, 2},
      {108, "mEPSC charge [fC]: ", 4, 1},       {112, "mEPSC charge [fC]: ", 4, 1},
      {109, "Normalized area [fC/pA]: ", 5, 2}, {105, "mEPSC tau [ms]: ", 6, 2},
      {106, "mEPSC rise tau [ms]: ", 7, 2},     {107, "mEPSC decay tau [ms]: ", 8, 2},
  };
  for (const Entry& e : kEntries) {
    if (e.code != code) continue;
    // While nothing is loaded the view is not asked and the default PlotStat is used.
    const PlotStat st = Loaded() ? v.MepscStat(e.block) : PlotStat{};
    std::string text = std::string(e.label) + Fixed(st.median, e.decimals);
    // One event or none in the zoom window: the median alone.
    if (!Loaded() || view.ZoomFirstItem >= view.ZoomLastItem) return text;
    // The median is followed by its SD only when at least two events lie in the zoom window.
    text += " ± " + Fixed(st.sd, e.decimals);
    // The indices are widened before subtracting. Items 10..24 give n=15.
    const std::string count =
        std::to_string(static_cast<long long>(view.ZoomLastItem) - view.ZoomFirstItem + 1);
    switch (code) {
      case 101:
      case 110:
        return text + " (n=" + count + ")" + " | Freq [Hz]: " + Fixed(mepsc.MepscFreq, 2);
      case 108:
      case 112:
        // The charge lines report the overlap count in place of n.
        return text + " (Overlaps: " + std::to_string(mepsc.MepscOverlapCount) + ")";
      case 109:
        return text;
      case 105:
      case 106:
      case 107: {
        // While the zoom rectangle is on, the tau lines show no fitted share.
        if (v.MepscZoomRectOn()) return text;
        // FitCount per FitTried in percent, 0 when no fit was tried: 45 fitted of 60 tried gives
        // 75.0 %.
        const double p =
            mepsc.MepscFitTried < 1 ? 0.0 : mepsc.MepscFitCount * 100.0 / mepsc.MepscFitTried;
        return text + " (Fitted: " + Fixed(p, 1) + " %)";
      }
      default:
        return text + " (n=" + count + ")";
    }
  }
  return {};
}

namespace {

// "SDF samples per channel" of the zoom window: SDF bins it spans (of an
// empty window at 0 s while nothing is loaded).
long long SDFBins() {
  // Times are in seconds and SDFDt is in ms. A dt that is not above zero (also NaN) gives 0.
  const double dt = cfg.SDFDt;
  if (!(dt > 0)) return 0;
  const double first = Loaded() ? view.ZoomFirstTime : 0, last = Loaded() ? view.ZoomLastTime : 0;
  // Counts the bin indices from floor(first·1000/dt) to floor(last·1000/dt) inclusive. With dt 10
  // ms and a window of 0.995..2.0 s this is 200 − 99 + 1 = 102; an empty window at 0 s gives 1.
  return static_cast<long long>(std::floor(last * 1000 / dt)) -
         static_cast<long long>(std::floor(first * 1000 / dt)) + 1;
}

// The multi-unit view: sums over the electrodes the zoom rectangle's rows
// select (all electrodes in use without a rectangle), the correlation
// pairs, the worker count of the spectra and the largest entropy.
std::string MUAStatus(int code, PlotBoxView& v) {
  // Without electrodes the sums run over none.
  const int inUse = std::clamp(MUAElectrodesInUse(), 0, kMaxElectrodes);
  // With the zoom rectangle on, its rows choose the electrodes.
  const ChannelRange selected = MUASelectedChannels(inUse, v.SpTZoomRectOn());
  const int c0 = selected.first, c1 = selected.last;
  // Adds last − first + 1 for each selected electrode as a double: first 5 and last 14 add 10,
  // while last = first − 1 adds 0. With c1 < c0 the sum is 0.
  auto sum = [&](const int32_t* first, const int32_t* last) {
    double n = 0;
    for (int c = c0; c <= c1; ++c) n += static_cast<double>(last[c]) - first[c] + 1;
    return n;
  };
  // a, b of a pair of MUACorrPairs at `at` (row, column; row < 0: none).
  auto pair = [](const float(*m)[kMaxElectrodes], int at) -> std::string {
    // MUACorrPairs holds flat (row, column) pairs. An index outside the electrode range, a
    // negative row included, gives empty text, which means "no pair".
    const int32_t r = mua.MUACorrPairs[at], c = mua.MUACorrPairs[at + 1];
    if (r < 0 || r >= kMaxElectrodes || c < 0 || c >= kMaxElectrodes) return {};
    return Fixed(m[r][c], 3);
  };
  auto pairs = [&](const float(*m)[kMaxElectrodes], int at, std::string_view both,
                   std::string_view one, std::string_view none) {
    // The first pair sits at `at` and the second at at + 2, so correlations use entries 0..3 and
    // coherences 4..7. The none text shows when the first pair is missing, and the one text when
    // only the first pair exists.
    const std::string a = pair(m, at), b = pair(m, at + 2);
    if (a.empty()) return std::string(none);
    if (b.empty()) return std::string(one) + a;
    return std::string(both) + Pair(a, b);
  };
  switch (code) {
    case kPlotISI:
    case kPlotISIDeviation:
    case kPlotReturnMap:
    case kPlotISIHist:
      return "Number of spikes: " + Fixed(sum(mua.MUAZoomFirstSpike, mua.MUAZoomLastSpike), 0);
    case kPlotSDF:
    case kPlotSDFColormap: {
      // The zoom window of each electrode in use, up to where the spikes
      // its analysis holds end.
      double span = 0;
      // Each electrode adds its window length, clipped where its spikes end. 300 spikes over 3
      // electrodes of 2 s each give 300 / 6 = 50 Hz. A span of zero gives 0.
      for (int e = 0; e < inUse; ++e)
        span += ZoomEndWithin(PlateTrainCoveredTo(rec.PlateWells, rec.CurrentWell, e,
                                                  rec.CurrentSubChannel)) -
                view.ZoomFirstTime;
      const double rate = span > 0 ? sum(mua.MUAZoomFirstSpike, mua.MUAZoomLastSpike) / span : 0.0;
      return "Total firing rate: " + Fixed(rate, 2) +
             " Hz | SDF samples per channel: " + std::to_string(SDFBins());
    }
    case kPlotSDFSpectrum:
      return "Threads: " + std::to_string(workers.WorkerCount);
    case kPlotBurstCycle:
    case kPlotBurstRate:
    case kPlotBurstLength:
    case kPlotBurstSpikes:
    case kPlotBurstiness:
      return "Number of bursts: " + Fixed(sum(mua.MUAZoomFirstBurst, mua.MUAZoomLastBurst), 0);
    case kPlotMUACorrelation:
      return pairs(mua.MUASDFCorr, 0,
                   "Max/Min correlations: ", "Max correlation: ", "No correlations found.");
    case kPlotMUACoherence:
      return pairs(mua.MUASpectrumCorr, 4,
                   "Max/Min coherences: ", "Max coherence: ", "No coherencess found.");
    case kPlotSymbolHist: {
      if (c1 < c0) return {};
      // The strict comparison keeps the lowest-numbered electrode on ties. A best entropy of zero
      // or NaN gives empty text.
      int best = c0;
      for (int c = c0 + 1; c <= c1; ++c)
        if (mua.MUAEntropy[c] > mua.MUAEntropy[best]) best = c;
      if (!(mua.MUAEntropy[best] > 0)) return {};
      // The electrode as the grid numbers its cells, from 0.
      return "Max entropy: " + Fixed(mua.MUAEntropy[best], 4) + " at #" + std::to_string(best);
    }
    default:
      return {};
  }
}

}  // namespace

// Single spike trains; the multi-unit view has its own lines.
std::string SpTStatusText(int code, PlotBoxView& v) {
  struct Entry {
    int code;
    std::string_view label;
    int block, decimals;
    bool bursts;
  };
  static constexpr Entry kEntries[] = {
      {kPlotISI, "Median ISI [s]: ", 0, 3, false},
      {kPlotReturnMap, "Median ISI [s]: ", 0, 3, false},
      {kPlotISIHist, "Median ISI [s]: ", 0, 3, false},
      {kPlotISIDeviation, "ISI Deviation [s]: ", 1, 3, false},
      {kPlotBurstCycle, "Burst cycle period [s]: ", 2, 2, true},
      {kPlotBurstLength, "Burst length [s]: ", 3, 2, true},
      {kPlotBurstSpikes, "Intraburst spike number: ", 5, 2, true},
      {kPlotBurstRate, "Intraburst spike freq. [Hz]: ", 4, 2, true},
      {kPlotBurstiness, "Burstiness [-]: ", 6, 2, true},
  };
  // The multi-unit lines apply only while loaded; otherwise the single-train labels show with
  // zeros.
  if (cfg.MultiUnitMode && Loaded()) return MUAStatus(code, v);
  if (code == kPlotSDF) {
    // The count is that of the zoom window's SDF bins.
    return "Mean firing rate [Hz]: " + Fixed(Loaded() ? v.SpTFiringRate() : 0, 2) +
           " Hz | SDF samples per channel: " + std::to_string(SDFBins());
  }
  // The block indexes SpTStat, and bursts makes n count the zoom window's bursts instead of its
  // spikes.
  for (const Entry& e : kEntries) {
    if (e.code != code) continue;
    const PlotStat st = Loaded() ? v.SpTStat(e.block) : PlotStat{};
    // The form follows the spikes of the zoom window, also for burst items.
    if (!Loaded() || view.ZoomFirstItem >= view.ZoomLastItem) {
      // The ISI entries (block 0) shorten their label to "ISI [s]: " when only the median shows.
      const std::string_view label = e.block == 0 ? std::string_view("ISI [s]: ") : e.label;
      return std::string(label) + Fixed(st.median, e.decimals);
    }
    // Widened before subtracting. Bursts 3..7 give n=5.
    const long long n = e.bursts
                            ? static_cast<long long>(view.ZoomLastBurst) - view.ZoomFirstBurst + 1
                            : static_cast<long long>(view.ZoomLastItem) - view.ZoomFirstItem + 1;
    return std::string(e.label) + Fixed(st.median, e.decimals) + " ± " + Fixed(st.sd, e.decimals) +
           " (n=" + std::to_string(n) + ")";
  }
  return {};
}

std::string VCStatusText(int code, PlotBoxView&) {
  const int s = view.SelectedVCSweep;
  // The single-step values need a loaded recording, the single-sweep view and a sweep within
  // 1..kMaxEpisodes. Otherwise the whole-recording line shows, with the holding potential taken
  // from step 1.
  const bool single = Loaded() && view.SingleVCSweepView && s >= 1 && s <= kMaxEpisodes;
  const float vhold = Loaded() ? vc.VCVhold[1] : 0;
  const bool lsub = cfg.LeakSub != 0;
  switch (code) {
    case 301:
      if (single)
        return "Imax | Iend [pA]: " + Pair(Fixed((lsub ? vc.VCImaxLsub : vc.VCImax)[s], 1),
                                           Fixed((lsub ? vc.VCIendLsub : vc.VCIend)[s], 1));
      return "Vhold [mV]: " + Fixed(vhold, 1);
    case 304:
      if (single)
        return "Imax | Iend [pA]: " + Pair(Fixed((lsub ? vc.VCIampmaxLsub : vc.VCIampmax)[s], 1),
                                           Fixed((lsub ? vc.VCIampendLsub : vc.VCIampend)[s], 1));
      return "Vhold [mV]: " + Fixed(vhold, 1);
    case 302:
      if (single)
        return "Time-to-peak [ms]: " + Fixed((lsub ? vc.VCTtoPeakLsub : vc.VCTtoPeak)[s], 1);
      // Outside the single-step view, time-to-peak and half-activation have no line.
      return {};
    case 305:
      if (single)
        return "Half-activation time [ms]: " +
               Fixed((lsub ? vc.VCTHalfActLsub : vc.VCTHalfAct)[s], 1);
      return {};
    case 303:
      if (single)
        return "Rleak | Vrest [MOhm|mV]: " +
               Pair(Fixed(vc.VCLeakR[s], 1), Fixed(vc.VCLeakV0[s], 1));
      return "Mean Rleak [MOhm]: " + Fixed(Loaded() ? vc.VCLeakRMean : 0, 1);
    default:
      return {};
  }
}

std::string IVStatusText(int code, PlotBoxView&) {
  // The whole-cell mean lines are looked up before anything else and do not depend on the view.
  for (const WholeCellMean& m : kMeans)
    if (m.code == code) return std::string(m.label) + Fixed(Column(m.column), m.decimals);
  const int s = view.SelectedSweep;
  // The single-step view names a step of the step arrays; a selection
  // outside them shows the whole-cell values.
  const bool single = Loaded() && view.SingleSweepView && s >= 1 && s <= kMaxEpisodes;
  switch (code) {
    case 1:
      if (single)
        return "Vmax | Vend [mV]: " + Pair(Fixed(iv.IVVmMax[s], 1), Fixed(iv.IVVmEnd[s], 1));
      return "Rmaxv0 | Rendv0 [MOhm]: " +
             Pair(Fixed(Column("Rmaxv0"), 1), Fixed(Column("Rendv0"), 1));
    case 2:
      if (single)
        return "Rmax | Rend [MOhm]: " +
               Pair(FixedOrDash(iv.IVRmax[s], 1), FixedOrDash(iv.IVRend[s], 1));
      // A resistance at rest that could not be found reads 0.0, as every
      // whole-cell value of this line.
      return "Rmax0 | Rend0 [MOhm]: " + Pair(Fixed(Column("Rmax0"), 1), Fixed(Column("Rend0"), 1));
    case 3:
      if (single)
        return "Vsag | ADP [mV]: " +
               Pair(FixedOrDash(iv.IVVsag[s], 2), FixedOrDash(iv.IVAdp[s], 2));
      return "VsagSl | ADPSl [mV/nA]: " +
             Pair(FixedOrDash(Column("VsagSl0"), 1), FixedOrDash(Column("ADPSl0"), 1));
    case 4:
      if (single)
        return "Rel. Vsag | ADP [%]: " +
               Pair(FixedOrDash(iv.IVVsagRel[s], 1), FixedOrDash(iv.IVAdpRel[s], 1));
      return "Rel. Vsag0 | ADP0 [%]: " +
             Pair(FixedOrDash(Column("Vsag%0"), 1), FixedOrDash(Column("ADP%0"), 1));
    case 5:
      if (single) {
        // A negative current step shows its rebound spike count. Total is the spike sum from the
        // first spiking sweep up to s.
        const float count = iv.IVIstep[s] < 0 ? iv.IVReboundSpCount[s] : iv.IVSpCount[s];
        return "Spike count | Total: " + Fixed(count, 0) + " | " + Count(SpikeSum(s) + 0.1) +
               " | Idelta [pA]: " + Fixed(iv.IVIstep[s], 1);
      }
      return "Rheobase [pA]: " + Fixed(Column("Rheob"), 1);
    case 6:
      if (single) return "Latency [ms]: " + FixedOrDash(iv.IVSpLatency[s], 1);
      return "Latency(1.3) [ms]: " + FixedOrDash(Column("LatR1.3"), 1);
    case 7:
      if (single)
        return "TauOn | TauOff [ms]: " +
               Pair(FixedOrDash(iv.IVTauOn[s], 1), FixedOrDash(iv.IVTauOff[s], 1));
      return "TauOn0 | TauDec0 [ms]: " + Pair(FixedOrDash(Column("MTau0"), 1),
                                              FixedOrDash(Loaded() ? iv.IVParams.IVTauOff0 : 0, 1));
    case 8:
      if (single) return "Capacitance [pF]: " + FixedOrDash(iv.IVCapac[s], 1);
      return "Cap0 [pF]: " + FixedOrDash(Column("MCap0"), 1);
    case 16:
      if (single)
        return "Idelta [pA] | SpNum: " + Pair(Fixed(iv.IVIstep[s], 1), Fixed(iv.IVSpCount[s], 0));
      // Sums every episode of the recording.
      return "Total: " + Count(SpikeSum(rec.EpisodeCount) + 0.1);
    case 18:
      if (single) {
        const float n = iv.IVSpCount[s];
        // Fewer than two spikes have no interval, so the line shows a dash.
        if (n < 2) return "ISI contrast: -";
        double sum = 0;
        const int last = IVSpikeCount(s) - 1;
        for (int k = 1; k <= last; ++k) sum += iv.IVSpISIContrast[s][k];
        // The contrasts of intervals 1..IVSpikeCount(s) − 1 are averaged over n − 1. Four spikes
        // with contrasts 0.2, 0.4 and 0.3 give 0.90 / 3 = 0.30.
        return "ISI contrast: " + Fixed(sum / (n - 1), 2);
      }
      return "Mean ISI irregularity: " + FixedOrDash(Column("ISICntrs"), 2);
    case 19:
      if (single) return "Burstiness: " + FixedOrDash(iv.IVBurstiness[s], 2);
      return "Mean burstiness: " + FixedOrDash(Column("ISIBness"), 2);
    case 20:
      if (single)
        return "ISIAcc | ISIAcc1 [-]: " +
               Pair(FixedOrDash(iv.IVAccomm[s], 3), FixedOrDash(iv.IVAccomm1[s], 3));
      return "ISIAcc | ISIAcc1 [ms]: " +
             Pair(FixedOrDash(Column("ISIAcc"), 3), FixedOrDash(Column("ISIAcc1"), 3));
    default:
      return {};
  }
}

std::string Fixed(double x, int decimals) {
  // Formats with width 0 and removes any leading blanks left by FormatFixed.
  return TrimLeadingBlanks(FormatFixed(x, 0, decimals));
}

std::string FixedOrDash(double x, int decimals) {
  // Only an exact 0 becomes "-"; any other value is formatted, however small.
  return x == 0 ? std::string("-") : Fixed(x, decimals);
}

std::string PboxStatusText(int box) {
  // Without a window, the statistics come from a NoWindowPlotBoxView.
  NoWindowPlotBoxView none;
  return PboxStatusText(box, none);
}

std::string PboxStatusText(int box, PlotBoxView& v) {
  // Built with or without a loaded recording: without one the labels carry
  // zeros.
  if (box < 1 || box > 4) return {};
  const PlotTask& t = ShownPlotTask();
  // A task without a statusText function gives empty text.
  if (!t.statusText) return {};
  return t.statusText(PaintedPlotCode(TaskNumber(t.task), box), v);
}

void UpdatePboxStatus(PlotBoxView& v, int box) {
  if (box < 1 || box > 4) return;
  // The text is rebuilt from scratch on every call.
  v.SetPlotBoxStatus(box, PboxStatusText(box, v));
}

}  // namespace ovn
