/*
 * Turns a press on the spike panel into either a plate-map pick or a y-axis drag, and carries out
 * the switches between a plate's multi-unit overview and one electrode's train. PlateMapPick maps
 * the press to a map cell, then to a well or an electrode. A well pick reruns the multi-unit
 * analysis. An electrode pick leaves multi-unit mode, rewrites boxes 1 and 2 to single-train plot
 * codes and shows the train. The drag state lives in cfg's per-panel zoom and pan flags, which
 * mouse moves step and mouse up clears.
 */
#include "shell/spike_mouse.h"

#include <algorithm>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_train.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "panels/spike_spt.h"
#include "plots/plot_mouse.h"
#include "plots/plot_state.h"
#include "results/task_tables.h"
#include "shell/task_runners.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

PlatePick PlateMapPick(float x, float y, int width, int height) {
  const int k = PlateMapCellAt(x, y, width, height);
  if (k < 0) return {};
  if (rec.PlateWells == 1) {
    // ElectrodesInUse is clamped to 0..kMaxElectrodes, and a cell past the last electrode picks
    // the last one.
    const int electrodes = std::clamp(rec.ElectrodesInUse, 0, kMaxElectrodes);
    if (electrodes < 1) return {};
    return {PlatePick::Kind::Electrode, std::min(k, electrodes - 1)};
  }
  // On a multi-well plate, a cell beyond the well count picks nothing.
  if (k >= rec.PlateWells) return {};
  return {PlatePick::Kind::Well, k};
}

void SetPlateViewMenus(ShellView& v, bool overview) {
  v.EnableMenuItem("m_sptcorr", overview);
  v.EnableMenuItem("m_sdfspectro", !overview);
}

void ShowElectrodeTrain(ShellView& v) {
  CopyElectrodeTrain();
  // LayoutMode 2 (one train) and 3 (plate) are set before LayOut, which lays the window out for
  // it.
  cfg.LayoutMode = 2;
  SetPlateViewMenus(v, false);
  v.LayOut();
  RunSpTAnalysis(v, 0);
}

void ShowPlateOverview(ShellView& v) {
  cfg.LayoutMode = 3;
  SetPlateViewMenus(v, true);
  v.LayOut();
  RunMUAAnalysis(v, 0);
}

int16_t SingleTrainPlotCode(int16_t code) {
  if (code == kPlotMUACorrelation || code == kPlotMUACoherence) return kPlotSDF;
  if (code == kPlotMUABurstLatency) return kPlotBurstCycle;
  return code;
}

void UseSingleTrainPlotCodes(ShellView& v) {
  for (int box = 1; box <= 2; ++box) {
    // Only boxes 1 and 2 of task 3 are rewritten, and their titles follow the new codes.
    SetPlotCode(3, box, SingleTrainPlotCode(PlotCode(3, box)));
    v.SetPlotBoxTitle(box, PlotTitle(PlotCodeOf(3, box)));
  }
}

void SpikePanelMouseDown(ShellView& v, PlotBoxView& pv, float x, float y, int width, int height) {
  // A well picked while the spectra of the well before still run: they end
  // first (WaitForWorkers), then the new well is analysed.
  WaitForWorkers();
  // Only the spike times of a train or a plate are picked here.
  if (!UnitInView().SpikeTimesOnly() || !rec.DataLoaded) return;
  // Outside multi-unit mode, or without plate wells, the press goes to the axis drag.
  if (!cfg.MultiUnitMode || rec.PlateWells < 1) {
    HitAxisDrag(pv, kSpikePanel, x, y);
    return;
  }
  const PlatePick pick = PlateMapPick(x, y, width, height);
  if (pick.kind == PlatePick::Kind::Well) {
    rec.CurrentWell = pick.index;
    // The overview reruns only when InitMUAView succeeds.
    if (InitMUAView(v)) RunMUAAnalysis(v, 0);
  } else if (pick.kind == PlatePick::Kind::Electrode) {
    rec.CurrentElectrode = pick.index;
    cfg.MultiUnitMode = 0;
    // Picked on the plate map, the electrode's boxes 1 and 2 get the
    // single-train items of their plate-only plots.
    UseSingleTrainPlotCodes(v);
    ShowElectrodeTrain(v);
  }
}

void SpikePanelMouseMove(PlotBoxView& pv, float y) {
  // Zoom runs before pan, each only while its flag from the press is set.
  if (cfg.AxisZoomDragging[kSpikePanel]) ApplyAxisZoomDrag(pv, y, kSpikePanel);
  if (cfg.AxisPanDragging[kSpikePanel]) ApplyAxisPanDrag(pv, y, kSpikePanel);
}

void SpikePanelMouseUp(PlotBoxView& pv) {
  cfg.AxisZoomDragging[kSpikePanel] = 0;
  cfg.AxisPanDragging[kSpikePanel] = 0;
  SetAppCursor(pv, PlotCursor::Default);
}

}  // namespace ovn
