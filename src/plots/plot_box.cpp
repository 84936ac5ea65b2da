#include "plots/plot_box.h"

#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "plots/iv_plots.h"
#include "plots/mepsc_plots.h"
#include "plots/mua_plots.h"
#include "plots/plot_state.h"
#include "plots/spt_plots.h"
#include "plots/status_line.h"
#include "plots/vc_plots.h"

namespace ovn {

PlotsState plots;

void SetAppCursor(PlotBoxView& v, PlotCursor cursor) {
  if (plots.AppCursor == cursor) return;
  plots.AppCursor = cursor;
  v.SetCursor(cursor);
}

bool PlotCodeBelongsToTask(int task, int code) {
  switch (task) {
    case 1:
      return code >= 1 && code <= 28;
    case 2:
      return code >= 101 && code <= 112;
    case 3:
    case 5:
      return code >= 201 && code <= 223;
    case 4:
      return code >= 301 && code <= 306;
    default:
      return false;
  }
}

int16_t DefaultPlotCode(int task, int box) {
  static constexpr int16_t kCodes[5][4] = {{1, 2, 3, 5},
                                           {101, 102, 105, 108},
                                           {201, 204, 206, 209},
                                           {304, 302, 303, 301},
                                           {201, 206, 204, 201}};
  if (task < 1 || task > 5 || box < 1 || box > 4) return 0;
  return kCodes[task - 1][box - 1];
}

int16_t PlotCodeOf(int task, int box) {
  if (box < 1 || box > 4) return 0;
  const int16_t code = PlotCode(task, box);
  return PlotCodeBelongsToTask(task, code) ? code : DefaultPlotCode(task, box);
}

int16_t CurrentPlotCode(int box) {
  return PlotCodeOf(cfg.CurrentTask, box);
}

bool PaintPlotBox(Canvas& canvas, int box, int width, int height, PlotBoxView* v) {
  if (box < 1 || box > 4 || !rec.DataLoaded) return false;
  const SizeF control{static_cast<float>(width), static_cast<float>(height)};
  switch (cfg.CurrentTask) {
    case 1:
      canvas.Clear(Panel(box).BackColor);
      DrawIVPlot(canvas, control, box);
      return true;
    case 2:
      canvas.Clear(Panel(box).BackColor);
      DrawMEPSCPlot(canvas, control, box);
      return true;
    case 3:
    case 5:
      canvas.Clear(Panel(box).BackColor);
      if (cfg.CurrentTask == 3 && cfg.MultiUnitMode && box <= 2)
        DrawMUAPlot(canvas, control, box, v && v->SpTZoomRectOn());
      else
        DrawSpTPlot(canvas, control, box, v);
      return true;
    case 4:
      canvas.Clear(Panel(box).BackColor);
      DrawVCPlot(canvas, control, box);
      return true;
    default:
      return false;
  }
}

void RepaintPlotBoxes(PlotBoxView& v) {
  for (int box = 1; box <= 4; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    v.RepaintPlotBox(box);
    UpdatePboxStatus(v, box);
  }
}

}  // namespace ovn
