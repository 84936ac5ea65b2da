#include "plots/vc_plots.h"

#include <algorithm>

#include "analysis/vc/vc_store.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/view_state.h"
#include "plots/iv_plots.h"
#include "plots/plot_box.h"
#include "plots/plot_common.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

struct VCSeries {
  const float* values = nullptr;
  Argb colour = 0xFF000000;
  Argb cursorColour = 0xFF000000;
};

// Whether step s of the item's series carries a correction cross.
bool Crossed(int code, bool second, int s, const float* values) {
  const bool lsub = cfg.LeakSub != 0;
  switch (code) {
    case 301:
    case 304:
      if (second) return (lsub ? vc.VCCorrImendLsub : vc.VCCorrImend)[s] != 0;
      return (lsub ? vc.VCCorrImmaxLsub : vc.VCCorrImmax)[s] != 0;
    case 302:
    case 305:
    case 306:
      return (lsub ? vc.VCCorrImmaxLsub : vc.VCCorrImmax)[s] != 0 && values[s] != 0;
    case 303:
      return (vc.VCCorrIleak[s] && vc.VCIleak[s] != 0) ||
             (vc.VCCorrIleakhold[s] && vc.VCIleakHold[s] != 0);
    default:
      return false;
  }
}

}  // namespace

const float* VCStepXArray() {
  if (!vc.VCSameStepLevel) return vc.VCVcmd;
  return vc.VCHoldVaries ? vc.VCVhold : markers.MarkerStartTime;
}

VCXRange VCStepXRange() {
  const int e = VCStepCount();
  if (e < 1) return {0, 1};
  if (vc.VCSameStepLevel && !vc.VCHoldVaries) return {0, markers.MarkerEndTime[e]};
  const float* xs = VCStepXArray();
  return {std::min(xs[1], xs[e]), std::max(xs[1], xs[e])};
}

void DrawVCPlot(Canvas& canvas, SizeF control, int box) {
  if (box < 1 || box > 4) return;
  PanelCoords& p = Panel(box);
  const int code = PlotCodeOf(4, box);
  const int e = VCStepCount();
  const bool lsub = cfg.LeakSub != 0;
  VCSeries a, b;
  switch (code) {
    case 301:
      a = {lsub ? vc.VCImaxLsub : vc.VCImax, 0xFFFA8072, 0xFFFA8072};
      b = {lsub ? vc.VCIendLsub : vc.VCIend, 0xFF808080, 0xFF808080};
      break;
    case 302:
      a = {lsub ? vc.VCTtoPeakLsub : vc.VCTtoPeak, 0xFF000000, 0xFF000000};
      break;
    case 303:
      a = {vc.VCLeakR, 0xFF000080, 0xFF000080};
      b = {vc.VCLeakV0, 0xFF008080, 0xFF008080};
      break;
    case 304:
      a = {lsub ? vc.VCIampmaxLsub : vc.VCIampmax, 0xFFFF0000, 0xFFFF0000};
      b = {lsub ? vc.VCIampendLsub : vc.VCIampend, 0xFF708090, 0xFFA9A9A9};
      break;
    case 305:
      a = {lsub ? vc.VCTHalfActLsub : vc.VCTHalfAct, 0xFF800000, 0xFF800000};
      break;
    case 306:
      a = {vc.VCCapPeak, 0xFF808000, 0xFF808000};
      break;
    default:
      return;
  }
  if (e < 1) {
    DrawPboxNote(canvas, box, "No data");
    return;
  }
  if (p.Autoscale) {
    const IVPlotRange r = b.values ? FindIVPlotRange2(a.values, b.values, 1, e, false, e)
                                   : FindIVPlotRange(a.values, 1, e, false, e);
    if (r.Empty()) {
      DrawPboxNote(canvas, box, "No data");
      return;
    }
    p.YFrom = (code == 302 || code == 305) ? 0.0f : r.min;
    p.YTo = r.max;
    if (!(p.YFrom <= p.YTo)) p.YTo = p.YFrom + 1;  // a maximum below 0 from 0
    p.Autoscale = 0;
  }
  const VCXRange xr = VCStepXRange();
  SetPanelRangeMargin(control, box, xr.from, xr.to, p.YFrom, p.YTo);
  if (!HasPlotArea(p)) return;
  const float size = StepSymbolSize(e, p.PlotWidth);
  DrawAxes(canvas, box, static_cast<float>(p.XMin), static_cast<float>(p.XMax),
           static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
  const float* xs = VCStepXArray();
  const int s = view.SelectedVCSweep;
  if (view.SingleVCSweepView && s >= 1 && s <= e)
    DrawStepCursor(canvas, p, xs[s], {a.values[s], a.cursorColour, true},
                   b.values ? CursorTick{b.values[s], b.cursorColour, true} : CursorTick{});
  for (const VCSeries* ser : {&a, &b}) {
    if (!ser->values) continue;
    DrawDots(canvas, box, xs, ser->values, 1, e, false, size, ser->colour);
    canvas.SetStrokeColor(ser->colour);
    for (int k = 1; k <= e; ++k)
      if (Crossed(code, ser == &b, k, ser->values))
        DrawCross(canvas, p, xs[k], ser->values[k], size);
  }
  if (view.RoiCount > 0) DrawRoiBands(canvas, p);
}

}  // namespace ovn
