/*
 * Models the plot-type menus as static item tables in menu order and answers lookups by menu, by
 * control name and by submenu caption. ChoosePlotItem carries out a choice for the selected box.
 * It stores the code in the task's row, computes any spike-train data the item needs for the zoom
 * window, and can start an animation or an export. It then retitles and repaints the box.
 * FuncButtonClick and FuncButtonMenu pick the menu that each panel's button opens.
 */
#include "plots/plot_menus.h"

#include "analysis/mua/mua_matrices.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/spt/spt_histograms.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_spectrum.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/task.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "plots/plot_state.h"
#include "plots/plot_tasks.h"
#include "plots/status_line.h"

namespace ovn {

namespace {

// Fills in the defaults for submenu, kind and the multi-unit flag, so most rows need only a name,
// a caption and a code, and the tables stay compile-time constants.
constexpr PlotMenuItem Item(std::string_view name, std::string_view caption, int16_t code,
                            std::string_view submenu = {}, PlotItemKind kind = PlotItemKind::Code,
                            bool multiUnitOnly = false) {
  return {name, caption, code, submenu, kind, multiUnitOnly};
}

// These captions act both as the items' submenu field and as keys in PlotSubmenuName. A changed
// caption must match in both places.
constexpr std::string_view kShape = "Spike shape parameters";
constexpr std::string_view kHisto = "Histograms";
constexpr std::string_view kCorr = "Correlations";
constexpr std::string_view kBurst = "Burst analysis";
constexpr std::string_view kSymbolic = "Symbolic analysis";

// Array order is menu order, and the codes are not sequential. For example, 15 follows 8, and the
// shape items 22–25 sit between 13 and 14.
constexpr PlotMenuItem kIVItems[] = {
    Item("m_ivvi", "Voltage vs. current", 1),
    Item("m_ivresist", "Membrane resistance", 2),
    Item("m_ivsag", "Voltage sag and rebound", 3),
    Item("m_ivsagperc", "Relative sag and rebound", 4),
    Item("m_vmtau", "Membrane time constant", 7),
    Item("m_ivestimcap", "Estimated capacitance", 8),
    Item("m_ivminphase", "Minimum Vm phase", 15),
    Item("m_ivspikeamp", "Spike amplidude", 9, kShape),
    Item("m_ivspth", "Spike threshold", 10, kShape),
    Item("m_ivsphalfw", "Spike half-width", 11, kShape),
    Item("m_ivspttopeak", "Time-to-peak", 12, kShape),
    Item("m_ivspfalltime", "Spike fall time", 13, kShape),
    Item("m_ivspmaxposslope", "Maximal upshoot slope", 22, kShape),
    Item("m_ivspmaxnegslope", "Maximal return slope", 23, kShape),
    Item("m_ivspmaxposphase", "Upshoot maximum phase", 24, kShape),
    Item("m_ivspmaxnegphase", "Return maximum phase", 25, kShape),
    Item("m_ivspahp", "Afterhyperpolarization", 14, kShape),
    Item("m_ivttokink", "Time to AP kink end", 21, kShape),
    Item("m_ivkinkamp", "Kink amplitude (V'')", 26, kShape),
    Item("m_ivspkinislope", "Initial AP phase slope", 27, kShape),
    Item("m_ivspkkinkslope", "Minimum phase slope in kink", 28, kShape),
    Item("m_ivspnum", "Spike number vs. current", 5),
    Item("m_ivlat", "First spike latency", 6),
    Item("m_ivspiketimes", "Spike times", 16),
    Item("m_ivisi", "Interspike intervals", 17),
    Item("m_ivisicontrast", "ISI contrast", 18),
    Item("m_ivburstiness", "ISI burstiness", 19),
    Item("m_ivisiacc", "ISI accommodation", 20),
};

// The animation item carries code 0; ChoosePlotItem acts on it by kind and stores no code for it.
constexpr PlotMenuItem kMepscItems[] = {
    Item("m_mepsciei", "Event interval", 101),
    Item("m_mepscamp", "Event amplitude", 102),
    Item("m_mepscrisetime", "Risetime", 103),
    Item("m_mepscdecaytime", "Decay time", 104),
    Item("m_mepscdecaytau", "Monoexp. decay tau", 105),
    Item("m_mepscbiexptau1", "Biexponential rise tau", 106),
    Item("m_mepscbiexptau2", "Biexponential decay tau", 107),
    Item("m_mepscarea", "Area (charge)", 108),
    Item("m_mepscnormarea", "Normalized area", 109),
    Item("m_mepscieihisto", "Interval histogram", 110, kHisto),
    Item("m_mepscamphisto", "Amplitude histogram", 111, kHisto),
    Item("m_mepscareahisto", "Area histogram", 112, kHisto),
    Item("m_animmepscplot", "Animate this plot", 0, {}, PlotItemKind::Animation),
};

constexpr PlotMenuItem kVCItems[] = {
    Item("m_vcpeakcurr", "Peak current", 301),
    Item("m_vciamp", "Current amplitude", 304),
    Item("m_vcttopeak", "Time to peak current", 302),
    Item("m_vchalfact", "Half-activation time", 305),
    Item("m_vcleakresist", "Leakage resistance", 303),
    Item("m_vccappeak", "Capacitance peak", 306),
};

// Only the three items under Correlations are multi-unit-only.
constexpr PlotMenuItem kSpTItems[] = {
    Item("m_sptisi", "Interspike intervals", 201),
    Item("m_sptisiretmap", "ISI return map", 203),
    Item("m_sptisidev", "ISI deviations", 202),
    Item("m_sptisihist", "ISI histogram", 204),
    Item("m_sptisi2dhist", "ISI return map density", 218),
    Item("m_sptsdf", "Spike density function", 206),
    Item("m_muacolorsdf", "SDF colormap", 217),
    Item("m_sptsdffour", "Fourier-amplitude from SDF", 207),
    Item("m_sdfspectro", "SDF spectrogram", 208),
    Item("m_sptsdfcorr", "Correlation coefficient for MUA", 219, kCorr, PlotItemKind::Code, true),
    Item("m_sptburstsync", "Burst synchronization index", 220, kCorr, PlotItemKind::Code, true),
    Item("m_sptcoherence", "Coherence", 221, kCorr, PlotItemKind::Code, true),
    Item("m_sptbcp", "Burst cycle period", 209, kBurst),
    Item("m_sptblength", "Burst length", 211, kBurst),
    Item("m_sptinbspnum", "Intraburst spike number", 213, kBurst),
    Item("m_sptinbfreq", "Intraburst spike frequency", 210, kBurst),
    Item("m_sptburstiness", "Burstiness", 214, kBurst),
    Item("m_sptavburst", "Average burst waveform", 215, kBurst),
    Item("m_sptisisymhist", "Symbol histogram", 222, kSymbolic),
    Item("m_sptjointsymbol", "Joint symbol histogram", 223, kSymbolic),
    Item("m_measpikearea", "Relative spike area", 216),
    Item("m_animsptplot", "Animate this plot", 0, {}, PlotItemKind::Animation),
    Item("m_sptexportplot", "Export plot data", 0, {}, PlotItemKind::Export),
};

}  // namespace

// The spans view static arrays, so they stay valid for the whole run. Zoom and spike menus get an
// empty span.
std::span<const PlotMenuItem> PlotMenuItems(PlotMenu menu) {
  switch (menu) {
    case PlotMenu::IV:
      return kIVItems;
    case PlotMenu::Mepsc:
      return kMepscItems;
    case PlotMenu::SpT:
      return kSpTItems;
    case PlotMenu::VC:
      return kVCItems;
    default:
      return {};
  }
}

// The search is linear and returns the first item with that name.
const PlotMenuItem* FindPlotMenuItem(PlotMenu menu, std::string_view name) {
  for (const PlotMenuItem& it : PlotMenuItems(menu))
    if (it.name == name) return &it;
  return nullptr;
}

// Any caption that is not one of the five submenu captions returns an empty name.
std::string_view PlotSubmenuName(std::string_view caption) {
  if (caption == kShape) return "m_ivspikeshape";
  if (caption == kHisto) return "m_mepschisto";
  if (caption == kCorr) return "m_sptcorr";
  if (caption == kBurst) return "m_sptburst";
  if (caption == kSymbolic) return "m_sptsymbolic";
  return {};
}

bool PlotMenuEnabledAtStart(std::string_view name) {
  // Any other name, including an unknown one, counts as enabled.
  return name != "m_mepscbiexptau1" && name != "m_mepscbiexptau2" && name != "m_sptcorr";
}

PlotMenu PlotMenuOfTask(int task) {
  return PlotTaskOf(task).plotMenu;
}

namespace {

// The data a chosen spike-train item draws and nothing else computes, for
// the zoom window: the ISI histogram and the return-map density (smoothed
// when "Parzen" is ticked, as the painter reads them), the whole spectrum
// (the window before is forgotten) and the symbol histograms of a single
// train; the multi-unit plot data, correlations and latencies of a plate.
void ComputeChosenPlotData(PlotBoxView& v, int16_t code) {
  // This runs before the loaded-data check, so the spectrum's previous window is reset even with
  // no recording loaded.
  if (code == kPlotSDFSpectrum) view.PrevZoomFirstTime = view.PrevZoomLastTime = 0;
  if (!rec.DataLoaded) return;
  const int32_t z0 = view.ZoomFirstItem, z1 = view.ZoomLastItem;
  const bool parzen = cfg.ISIHistParzen != 0;
  // The single-train branch works on the item range of the zoom window, while the multi-unit
  // branch below works on SDF bins of its times.
  if (!cfg.MultiUnitMode) {
    switch (code) {
      case kPlotISIHist:
        parzen ? CalcISIHistParzen(z0, z1) : CalcISIHist(z0, z1);
        break;
      case kPlotReturnMapDensity:
        parzen ? CalcJointISIHistParzen(z0, z1) : CalcJointISIHist(z0, z1);
        break;
      case kPlotSDFSpectrum:
        // The spectrum covers the SDF bins of the zoom window's start and end times, with 0 for
        // the last two arguments.
        CalcSDFSpectrum(SDFBinOfTime(view.ZoomFirstTime), SDFBinOfTime(view.ZoomLastTime), 0, 0);
        break;
      // The symbol histograms hold the zoom window of the train in view, not
      // of the last train that showed them.
      case kPlotSymbolHist:
        CalcSymbolHist(z0, z1);
        break;
      case kPlotJointSymbolHist:
        CalcJointSymbolHist(z0, z1);
        break;
      default:
        break;
    }
    return;
  }
  const int32_t first = MUASDFBinOfTime(view.ZoomFirstTime);
  const int32_t last = MUASDFBinOfTime(view.ZoomLastTime);
  switch (code) {
    case kPlotISIHist:
    case kPlotReturnMapDensity:
    case kPlotSymbolHist:
    case kPlotJointSymbolHist:
      // All four histogram-type codes recompute the same multi-unit data with argument 1; only the
      // spectrum uses 2.
      CalcMUAPlotData(1);
      break;
    case kPlotSDFSpectrum:
      // The hourglass covers the long computation, and afterwards the cursor goes back to Default,
      // not to whatever it was before.
      SetAppCursor(v, PlotCursor::HourGlass);
      CalcMUAPlotData(2);
      SetAppCursor(v, PlotCursor::Default);
      break;
    case kPlotMUACorrelation:
      CalcMUASDFCorrelation(first, last);
      break;
    // Spectrum workers still running for an earlier window would store
    // their spectra over these when they end: they finish first.
    case kPlotMUACoherence: {
      SetAppCursor(v, PlotCursor::HourGlass);
      WaitForWorkers();
      bool sliding = false;
      CalcMUASpectra(first, last, 0, 0, sliding);
      // Spectra are computed first and then their correlation, both over the same bins.
      CalcMUASpectrumCorrelation(first, last);
      SetAppCursor(v, PlotCursor::Default);
      break;
    }
    case kPlotMUABurstLatency:
      CalcMUABurstLatency();
      break;
    default:
      break;
  }
}

}  // namespace

AnimationRun ChoosePlotItem(PlotBoxView& v, PlotMenu menu, const PlotMenuItem& item,
                            const PlotAnimation* animation) {
  // b comes from SelectedPbox, which a plot-box press or a Func button click on panels 1..4 sets.
  const int b = cfg.SelectedPbox, task = TaskNumber(ShownPlotTask().task);
  const bool box = b >= 1 && b <= 4;
  if (box) Panel(b).Autoscale = 1;
  if (cfg.LoadPbox) {
    // The voltage-clamp menu has no changed flag here.
    if (menu == PlotMenu::IV) cfg.IVSettingsChanged = 1;
    if (menu == PlotMenu::Mepsc) cfg.MEPSCSettingsChanged = 1;
    if (menu == PlotMenu::SpT) cfg.SpTSettingsChanged = 1;
  }
  // A multi-unit-only item chosen in the single-train view stores nothing, but the box is still
  // retitled and repainted below with the code it already had.
  if (item.kind == PlotItemKind::Code && (!item.multiUnitOnly || cfg.MultiUnitMode)) {
    SetPlotCode(task, b, item.code);
    // Data is computed only for spike-train items and only for a valid box.
    if (menu == PlotMenu::SpT && box) ComputeChosenPlotData(v, item.code);
  }
  if (item.kind == PlotItemKind::Animation && animation && animation->helperReady &&
      rec.DataLoaded && box && (menu != PlotMenu::Mepsc || rec.TraceLength >= 1000)) {
    Panel(b).Autoscale = 0;
    if (menu == PlotMenu::Mepsc)
      return AnimateSampleWindow(animation->host, v, animation->setup, b);
    // In the multi-unit view, the multi-unit window is animated instead of the single train.
    return cfg.MultiUnitMode ? AnimateMUAWindow(animation->host, v, animation->setup, b)
                             : AnimateSpTWindow(animation->host, v, animation->setup, b);
  }
  // Export does not need a valid box; the view exports box SelectedPbox.
  if (item.kind == PlotItemKind::Export) {
    v.ExportPlotData();
    return {};
  }
  if (!box) return {};
  // The code is read back from the table rather than taken from item.code, so a refused or
  // non-code item shows the stored code.
  const int16_t code = PlotCodeOf(task, b);
  v.SetPlotBoxTitle(b, PlotTitle(code));
  v.RepaintPlotBox(b);
  UpdatePboxStatus(v, b);
  return {};
}

PlotMenu FuncButtonClick(int panel) {
  // Only plot boxes update SelectedPbox; a click on panels 5–7 leaves the last box selected.
  if (panel >= 1 && panel <= 4) cfg.SelectedPbox = static_cast<uint8_t>(panel);
  return FuncButtonMenu(panel);
}

PlotMenu FuncButtonMenu(int panel) {
  const PlotTask& t = ShownPlotTask();
  // All four plot boxes open the task's one plot menu.
  if (panel >= 1 && panel <= 4) return t.plotMenu;
  switch (panel) {
    case kSpikePanel:
      return t.spikePanelMenu;
    case kZoomPanel:
      // In manual mode, tasks whose zoom clicks make corrections show no zoom menu, so clicks go
      // to the correction.
      return t.manualZoomClicksCorrect && cfg.ManualMode ? PlotMenu::None : t.zoomPanelMenu;
    case kFullPanel:
      // Tasks without the predicate get no menu; with it, the mEPSC zoom menu appears only while
      // it returns true.
      return t.fullPanelStepMenu && t.fullPanelStepMenu() ? PlotMenu::ZoomMepsc : PlotMenu::None;
    default:
      return PlotMenu::None;
  }
}

}  // namespace ovn
