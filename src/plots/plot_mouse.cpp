#include "plots/plot_mouse.h"

#include <algorithm>
#include <cmath>

#include "analysis/iv/iv_count.h"
#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_chain.h"
#include "analysis/vc/vc_store.h"
#include "drawing/areas.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "plots/plot_state.h"
#include "plots/plot_tasks.h"
#include "plots/vc_plots.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

float Bottom(const PanelCoords& p) {
  return p.TopMargin + p.PlotHeight;
}

bool ValidPanel(int p) {
  return p >= 1 && p <= 4;
}

// The y axis of the plot boxes and of the spike panel's return map drags.
bool DragPanel(int p) {
  return ValidPanel(p) || p == kSpikePanel;
}

// The hover changed the shown step: the trace panels (the full-trace panel
// from its bitmap), then the plot boxes with their status lines.
void RepaintEverything(PlotBoxView& v) {
  Panel(kFullPanel).CopyOnly = 1;
  v.RepaintTracePanels();
  RepaintPlotBoxes(v);
}

}  // namespace

bool HitAxisDrag(PlotBoxView& v, int p, float x, float y) {
  if (!DragPanel(p)) return false;
  const PanelCoords& c = Panel(p);
  if (!(y < Bottom(c) - 5)) return false;
  const float l = c.LeftMargin;
  if (x >= l && x < l + 20) {
    BeginAxisZoomDrag(v, y, p);
    return true;
  }
  if (x < l) {
    BeginAxisPanDrag(v, y, p);
    return true;
  }
  return false;
}

namespace {
void BeginDrag(float y, int p) {
  const PanelCoords& c = Panel(p);
  plots.DragStartYFrom[p] = static_cast<float>(c.YFrom);
  plots.DragStartYTo[p] = static_cast<float>(c.YTo);
  plots.DragStartDist[p] = Bottom(c) - y;
}
}  // namespace

void BeginAxisZoomDrag(PlotBoxView& v, float y, int p) {
  if (!DragPanel(p)) return;
  cfg.AxisZoomDragging[p] = 1;
  BeginDrag(y, p);
  SetAppCursor(v, PlotCursor::SizeNS);
}

void BeginAxisPanDrag(PlotBoxView& v, float y, int p) {
  if (!DragPanel(p)) return;
  cfg.AxisPanDragging[p] = 1;
  BeginDrag(y, p);
  SetAppCursor(v, PlotCursor::HandPoint);
}

void ApplyAxisZoomDrag(PlotBoxView& v, float y, int p) {
  if (!DragPanel(p)) return;
  PanelCoords& c = Panel(p);
  const float f = (Bottom(c) - y) / plots.DragStartDist[p];
  if (!(f >= 0.01f) || !std::isfinite(f)) return;
  c.YZoom = f;
  c.YTo = c.YFrom + (static_cast<double>(plots.DragStartYTo[p]) - plots.DragStartYFrom[p]) / f;
  v.RepaintPlotBox(p);
}

void ApplyAxisPanDrag(PlotBoxView& v, float y, int p) {
  if (!DragPanel(p)) return;
  PanelCoords& c = Panel(p);
  if (!(c.YScale != 0) || !std::isfinite(c.YScale)) return;
  const double d = y - (Bottom(c) - plots.DragStartDist[p]);
  c.YFrom = plots.DragStartYFrom[p] + d / c.YScale;
  c.YTo = plots.DragStartYTo[p] + d / c.YScale;
  v.RepaintPlotBox(p);
}

namespace {

// The first present step within 0.6 spacings of u. The spacing starts at 5
// and carries over from step to step; it is the signed difference of
// neighbouring x values, or its absolute value when `absolute`.
int StepAt(double u, const float* xs, const uint8_t* present, int count, bool absolute) {
  double spacing = 5.0;
  auto diff = [absolute](double d) { return absolute ? std::fabs(d) : d; };
  for (int i = 1; i <= count; ++i) {
    if (!present[i]) continue;
    if (i < count && present[i + 1])
      spacing = diff(static_cast<double>(xs[i + 1]) - xs[i]);
    else if (i == count && i > 1 && present[i - 1])
      spacing = diff(static_cast<double>(xs[i]) - xs[i - 1]);
    if (std::fabs(u - xs[i]) < 0.6 * spacing) return i;
  }
  return 0;
}

struct Selection {
  int32_t& step;
  uint8_t& single;
  int count;
};

// Steps 2 to 7 of the hover selection over box at (x, y) for `stepAt`.
template <class StepAtFn>
void Hover(PlotBoxView& v, int box, float x, float y, Selection sel, StepAtFn stepAt) {
  PanelCoords& p = Panel(box);
  SetPanelRangeMargin(
      {p.LeftMargin + p.PlotWidth + p.RightMargin, p.TopMargin + p.PlotHeight + p.BottomMargin},
      box, p.XFrom, p.XTo, p.YFrom, p.YTo);
  const float l = p.LeftMargin;
  if (x < l || x > l + p.PlotWidth || y > Bottom(p)) {
    if (sel.single) {
      sel.step = 0;
      sel.single = 0;
      RepaintEverything(v);
    }
    return;
  }
  if (!(p.XScale != 0)) return;
  const int d = stepAt((x - l) / p.XScale + p.XMin);
  if (d == 0) return;
  sel.single = 1;
  if (d == sel.step) return;
  sel.step = std::clamp<int>(d, 1, std::max(sel.count, 1));
  RepaintEverything(v);
}

}  // namespace

int IVStepAt(double u) {
  const int count = std::clamp<int>(rec.EpisodeCount, 0, kMaxEpisodes);
  return StepAt(u, iv.IVIrregularSteps ? rec.EpisodeStartTime : iv.IVIstep, rec.SweepPresent, count,
                false);
}

int VCStepAt(double u) {
  // Step times are signed, holding and command potentials absolute.
  const float* xs = VCStepXArray();
  return StepAt(u, xs, markers.VCStepValid, VCStepCount(), xs != markers.MarkerStartTime);
}

void HoverSelectVCStep(PlotBoxView& v, int box, float x, float y) {
  if (!rec.DataLoaded || !ValidPanel(box) || view.VCSweepHoverLocked) return;
  Hover(v, box, x, y, {view.SelectedVCSweep, view.SingleVCSweepView, VCStepCount()}, VCStepAt);
}

void HoverSelectIVStep(PlotBoxView& v, int box, float x, float y) {
  if (!rec.DataLoaded || !ValidPanel(box) || cfg.SweepHoverLocked) return;
  const int code = PlotCodeOf(1, box);
  if (code < 1 || code > 8) return;
  Hover(v, box, x, y, {view.SelectedSweep, view.SingleSweepView, rec.EpisodeCount}, IVStepAt);
}

void DeleteIVStepValue(PlotBoxView& v, int box) {
  const int s = view.SelectedSweep;
  if (s < 1 || s > std::min<int>(rec.EpisodeCount, kMaxEpisodes)) return;
  switch (PlotCodeOf(1, box)) {
    case 6:
      iv.IVSpLatency[s] = 0;
      FitIVLatency();
      CalcRheobaseLatency();
      iv.IVCorrSpLat[s] = 1;
      break;
    case 7:
      iv.IVTauOn[s] = 0;
      iv.IVTauOff[s] = 0;
      FitTauVsCurrent(iv.IVTauOn, kIVFitTauOn);
      FitTauVsCurrent(iv.IVTauOff, kIVFitTauOff);
      iv.IVCorrTauOn[s] = 1;
      iv.IVCorrTauOff[s] = 1;
      break;
    case 8:
      iv.IVCapac[s] = 0;
      FitCapVsCurrent(iv.IVCapac, kIVFitCapac);
      iv.IVCorrCapac[s] = 1;
      break;
    default:
      return;
  }
  // Every deletion counts, also one of a value deleted before.
  ++iv.IVCorrTotal;
  cfg.IVSettingsChanged = 1;
  v.ShowCorrCount(iv.IVCorrTotal);
  // The zoom panel draws the step's fits only while their values stand.
  v.RepaintTracePanels();
}

void PboxMouseDown(PlotBoxView& v, int box, MouseButton button, uint8_t shift, float x, float y) {
  WaitForWorkers();  // what the press acts on is finished work
  if (!ValidPanel(box)) return;
  cfg.SelectedPbox = static_cast<uint8_t>(box);
  const PlotTask& t = ShownPlotTask();
  if (button == MouseButton::Right) {
    cfg.SweepHoverLocked = 0;
    if (t.plotMenu != PlotMenu::None) v.PopupMenu(t.plotMenu, box, x, y);
    return;
  }
  if (t.task == Task::None || !rec.DataLoaded || MEAElectrodeRefused()) return;
  HitAxisDrag(v, box, x, y);
  if (t.pressInBox) t.pressInBox(v, box, shift);
}

void PboxMouseMove(PlotBoxView& v, int box, uint8_t shift, float x, float y) {
  // An empty box (a refused MEA electrode) has no plot to point into.
  if (!rec.DataLoaded || MEAElectrodeRefused() || !ValidPanel(box)) return;
  const PlotTask& t = ShownPlotTask();
  if (t.ignoresMoves && t.ignoresMoves(PlotCodeOf(TaskNumber(t.task), box))) return;
  const float l = Panel(box).LeftMargin;
  SetAppCursor(v, x >= l && x < l + 20 ? PlotCursor::SizeNS
                  : x < l              ? PlotCursor::HandPoint
                                       : PlotCursor::Default);
  const bool dragging = cfg.AxisZoomDragging[box] || cfg.AxisPanDragging[box];
  if (t.hoverInBox && !dragging) t.hoverInBox(v, box, x, y);
  if (cfg.AxisZoomDragging[box]) ApplyAxisZoomDrag(v, y, box);
  if (cfg.AxisPanDragging[box]) ApplyAxisPanDrag(v, y, box);
}

int ElectrodeAtGridCell(int box, float x, float y) {
  if (box < 1 || box > 4) return -1;
  const PanelCoords& p = Panel(box);
  // A well of a 96-well plate (code 4), boxes 3 and 4 and the single view
  // have no cell under the mouse.
  const GridLayout g = p.GridKind == 4 ? GridLayout{} : GridLayoutOf(p.GridKind);
  if (g.rows == 0) return -1;
  const int rows = g.rows, columns = g.columns;
  const int inUse = rec.ElectrodesInUse;
  if (inUse <= 0 || !(p.PlotWidth > 0) || !(p.PlotHeight > 0)) return -1;
  const double cellWidth = p.PlotWidth / columns, cellHeight = p.PlotHeight / rows;
  const double yb = p.TopMargin + p.PlotHeight;
  const double column = std::floor((x - p.LeftMargin) / cellWidth);
  const double row = std::floor((yb - y) / cellHeight);
  if (!std::isfinite(column) || !std::isfinite(row)) return -1;
  const double e = column + columns * row;
  return static_cast<int>(std::clamp(e, 0.0, inUse - 1.0));
}

void PboxMouseUp(PlotBoxView& v, int box, MouseButton button, uint8_t shift, float x, float y) {
  if (!ValidPanel(box)) return;
  cfg.AxisZoomDragging[box] = 0;
  cfg.AxisPanDragging[box] = 0;
  SetAppCursor(v, PlotCursor::Default);
  // The multi-unit grid: the cell under the release picks the electrode
  // that a double click then shows alone.
  if (ShownPlotTask().releasePicksElectrode && !v.SpTZoomRectOn()) {
    const int e = ElectrodeAtGridCell(box, x, y);
    if (e >= 0) rec.CurrentElectrode = e;
  }
}

void PboxDblClick(PlotBoxView& v, int box) {
  WaitForWorkers();
  if (!ValidPanel(box)) return;
  cfg.SelectedPbox = static_cast<uint8_t>(box);
  if (!rec.DataLoaded || !ShownPlotTask().doubleClickSwitchesPlateView ||
      rec.ElectrodesInUse <= 0 || v.SpTZoomRectOn())
    return;
  cfg.MultiUnitMode = !cfg.MultiUnitMode;
  if (cfg.MultiUnitMode)
    v.ShowPlateOverview();
  else
    v.ShowElectrodeTrain();
}

}  // namespace ovn
