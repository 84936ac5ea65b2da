/*
 * Holds the shared plot state and hands the painting of the four plot boxes to the painter of the
 * task shown. PaintPlotBox checks the box number and the loaded recording before it clears the box
 * and delegates. RepaintPlotBoxes asks the view to repaint each box and then rewrites that box's
 * status line.
 */
#include "plots/plot_box.h"

#include "analysis/mea/mea_chain.h"
#include "drawing/panel_coords.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "plots/plot_state.h"
#include "plots/plot_tasks.h"
#include "plots/status_line.h"

namespace ovn {

PlotsState plots;

void SetAppCursor(PlotBoxView& v, PlotCursor cursor) {
  // The view is called only when the cursor really changes, so repeated mouse moves over one
  // region don't reset it every time.
  if (plots.AppCursor == cursor) return;
  plots.AppCursor = cursor;
  v.SetCursor(cursor);
}

bool PlotCodeBelongsToTask(int task, int code) {
  const PlotTask& t = PlotTaskOf(task);
  return code >= t.firstCode && code <= t.lastCode;
}

int16_t PlotCodeOf(int task, int box) {
  if (box < 1 || box > 4) return 0;
  return PlotCode(task, box);
}

int16_t PaintedPlotCode(int task, int box) {
  if (box < 1 || box > 4) return 0;
  const int16_t code = PlotCode(task, box);
  // A table entry from another task's range, such as an I-V code in the spike-train row, is
  // painted as 0, which means an empty box.
  return PlotCodeBelongsToTask(task, code) ? code : 0;
}

int16_t CurrentPlotCode(int box) {
  return PlotCodeOf(TaskNumber(ShownPlotTask().task), box);
}

bool PaintPlotBox(Canvas& canvas, int box, int width, int height, PlotBoxView* v) {
  // An MEA electrode whose trace was refused has nothing to draw: the stores
  // hold what the recording before left there.
  if (box < 1 || box > 4 || !rec.DataLoaded || MEAElectrodeRefused()) return false;
  const PlotTask& t = ShownPlotTask();
  if (!t.paintBox) return false;
  canvas.Clear(Panel(box).BackColor);
  t.paintBox(canvas, {static_cast<float>(width), static_cast<float>(height)}, box, v);
  return true;
}

void RepaintPlotBoxes(PlotBoxView& v) {
  for (int box = 1; box <= 4; ++box) {
    // Box 1 is always repainted, even when the view reports it hidden.
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    v.RepaintPlotBox(box);
    UpdatePboxStatus(v, box);
  }
}

}  // namespace ovn
