/*
 * Carries out the refresh order for the task in view. NotePlotBoxVisibility writes the shown boxes
 * into the spike-train and multi-unit flags. RefreshTaskData then runs the unit's finders,
 * full-window y ranges, plot data and zoom statistics. RefreshTaskLook updates status lines and
 * repaints. RefreshTaskView chains data then look.
 */
#include "shell/refresh.h"

#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace {

bool BoxShown(ShellView& v, int box) {
  return box == 1 || v.PlotBoxVisible(box);
}

}  // namespace

// Step 1.
void RefreshFinders() {
  UnitInView().FindItems();
}

// Step 4, the statistics the status lines read.
void RefreshZoomStatistics() {
  UnitInView().CalcZoomStatistics();
}

unsigned NotePlotBoxVisibility(ShellView& v) {
  // Box 1 always counts; with boxes 2 and 4 shown the mask is 2|4|16 = 22.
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
  // Noted before the loaded check, so the flags follow the layout even with nothing loaded.
  NotePlotBoxVisibility(v);
  if (!rec.DataLoaded) return;
  const TaskUnit& unit = UnitInView();
  unit.FindItems();
  if (scope.fullWindow) unit.FollowFullWindow();
  unit.CalcPlotData(scope.dragMove);
  unit.CalcZoomStatistics();
}

void RefreshTaskLook(ShellView& v, RefreshScope scope) {
  for (int box = 1; box <= 4; ++box)
    if (BoxShown(v, box)) v.UpdatePboxStatus(box);
  if (scope.panels)
    for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  const TaskUnit& unit = UnitInView();
  for (int box = 1; box <= 4; ++box) {
    if (!BoxShown(v, box)) continue;
    // Such a box still got its status line above; only its repaint is skipped.
    if (unit.BoxWaits(box)) continue;
    v.RepaintPanel(box);
  }
}

void RefreshTaskView(ShellView& v, RefreshScope scope) {
  RefreshTaskData(v, scope);
  RefreshTaskLook(v, scope);
}

void RefreshAfterDrag(ShellView& v) {
  NotePlotBoxVisibility(v);
  // A drag whose moves left nothing out repaints nothing.
  if (!rec.DataLoaded || !UnitInView().CalcPlotDataLeftByDrag()) return;
  // Only the boxes repaint, not the three trace panels.
  RefreshTaskLook(v, {false, false});
}

}  // namespace ovn
