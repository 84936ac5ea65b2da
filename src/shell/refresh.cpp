#include "shell/refresh.h"

#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "plots/plot_box.h"
#include "results/statistics.h"

namespace ovn {

namespace {

bool MultiUnit() {
  return cfg.CurrentTask == 3 && cfg.MultiUnitMode;
}

bool BoxShown(ShellView& v, int box) {
  return box == 1 || v.PlotBoxVisible(box);
}

}  // namespace

// Step 1.
void RefreshFinders() {
  switch (cfg.CurrentTask) {
    case 2:
      FindEventsInFullView(view.FullFirstSample, view.FullLastSample);
      FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
      break;
    case 3:
      if (cfg.MultiUnitMode) {
        FindMUAFullSpikes(rec.CurrentWell, view.FullFirstTime, view.FullLastTime);
        FindMUAZoomSpikes(rec.CurrentWell, view.ZoomFirstTime, view.ZoomLastTime);
      } else if (rec.TraceHasSamples) {
        FindFullSpikes(view.FullFirstSample, view.FullLastSample);
        FindZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
      } else {
        FindFullSpikesT(view.FullFirstTime, view.FullLastTime);
        FindZoomSpikesT(view.ZoomFirstTime, view.ZoomLastTime);
      }
      break;
    case 5:
      FindMEAFullSpikes(view.FullFirstSample, view.FullLastSample);
      FindMEAZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
      break;
    default:
      break;
  }
}

namespace {

// Step 2.
void RunYRanges(const RefreshScope& scope) {
  if (cfg.CurrentTask == 5 && scope.fullWindow) CalcMEAYRange();
}

// Step 3.
void RunPlotData() {
  if (cfg.CurrentTask != 3 && cfg.CurrentTask != 5) return;
  if (MultiUnit())
    CalcMUAPlotData(0);
  else
    CalcSpTPlotData(spt.PlotBoxesVisible, cfg.ISIHistParzen != 0);
}

}  // namespace

// Step 4, the statistics the status lines read.
void RefreshZoomStatistics() {
  switch (cfg.CurrentTask) {
    case 2:
      CalcMEPSCStats(0);
      break;
    case 3:
    case 5:
      if (MultiUnit()) {
        const int e = rec.CurrentElectrode;
        if (e >= 0 && e < kMaxElectrodes) {
          const int32_t* n =
              MEASpikeCountRef(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel);
          CalcMUAStats(e, mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e],
                       mua.MUAZoomFirstBurst[e], mua.MUAZoomLastBurst[e], n ? *n : 0);
        }
      } else {
        CalcSpTStats();
      }
      break;
    default:
      break;
  }
}

unsigned NotePlotBoxVisibility(ShellView& v) {
  unsigned bits = 1u << 1;
  for (int box = 2; box <= 4; ++box)
    if (v.PlotBoxVisible(box)) bits |= 1u << box;
  spt.PlotBoxesVisible = bits;
  mua.PlotBox2Visible = (bits & (1u << 2)) != 0;
  return bits;
}

bool SpectrumBoxBusy(int code) {
  return code == kPlotSDFSpectrum && cfg.ThreadedSDFBusy && workers.RunningWorkers > 0;
}

void RefreshTaskData(ShellView& v, RefreshScope scope) {
  NotePlotBoxVisibility(v);
  if (!rec.DataLoaded) return;
  RefreshFinders();
  RunYRanges(scope);
  RunPlotData();
  RefreshZoomStatistics();
}

void RefreshTaskLook(ShellView& v, RefreshScope scope) {
  for (int box = 1; box <= 4; ++box)
    if (BoxShown(v, box)) v.UpdatePboxStatus(box);
  if (scope.panels)
    for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  for (int box = 1; box <= 4; ++box) {
    if (!BoxShown(v, box)) continue;
    if (MultiUnit() && SpectrumBoxBusy(PlotCodeOf(cfg.CurrentTask, box))) continue;
    v.RepaintPanel(box);
  }
}

void RefreshTaskView(ShellView& v, RefreshScope scope) {
  RefreshTaskData(v, scope);
  RefreshTaskLook(v, scope);
}

}  // namespace ovn
