/*
 * Paints the voltage-clamp per-step results. kVCItems maps each code to one or two series, given
 * as member pointers into the vc store, and Pick chooses the raw or the leak-subtracted array from
 * cfg.LeakSub. DrawVCPlot autoscales once and sets the panel range from VCStepXRange. It then
 * draws the axes, the cursor of the selected step, the dots of each series and the correction
 * crosses that Crossed reports. Steps are indexed 1..VCStepCount().
 */
#include "plots/vc_plots.h"

#include <algorithm>

#include "analysis/vc/vc_store.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/trace.h"
#include "foundation/settings.h"
#include "foundation/task.h"
#include "foundation/view_state.h"
#include "plots/iv_plots.h"
#include "plots/plot_box.h"
#include "plots/plot_common.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

struct VCSeries {
  // Null values means the item has no such series.
  const float* values = nullptr;
  Argb colour = 0xFF000000;
  Argb cursorColour = 0xFF000000;
};

// One series of a plot item: the raw and the leak-subtracted step arrays (the
// same where leak subtraction does not apply) and the colours.
struct VCItemSeries {
  VCStepArray VCStepResults::*values = nullptr;
  VCStepArray VCStepResults::*valuesLsub = nullptr;
  Argb colour = 0xFF000000;
  Argb cursorColour = 0xFF000000;

  VCSeries Pick(bool lsub) const {
    // A null member pointer gives an empty series, as for the second series of items 302, 305 and
    // 306. Items 303 and 306 list the same array twice, so lsub changes nothing for them.
    if (!values) return {};
    return {vc.*(lsub ? valuesLsub : values), colour, cursorColour};
  }
};

struct VCItem {
  int code;
  VCItemSeries a, b;
};

constexpr VCItem kVCItems[] = {
    {301,
     {&VCStepResults::VCImax, &VCStepResults::VCImaxLsub, 0xFFFA8072, 0xFFFA8072},
     {&VCStepResults::VCIend, &VCStepResults::VCIendLsub, 0xFF808080, 0xFF808080}},
    {302, {&VCStepResults::VCTtoPeak, &VCStepResults::VCTtoPeakLsub, 0xFF000000, 0xFF000000}, {}},
    {303,
     {&VCStepResults::VCLeakR, &VCStepResults::VCLeakR, 0xFF000080, 0xFF000080},
     {&VCStepResults::VCLeakV0, &VCStepResults::VCLeakV0, 0xFF008080, 0xFF008080}},
    {304,
     {&VCStepResults::VCIampmax, &VCStepResults::VCIampmaxLsub, 0xFFFF0000, 0xFFFF0000},
     {&VCStepResults::VCIampend, &VCStepResults::VCIampendLsub, 0xFF708090, 0xFFA9A9A9}},
    {305, {&VCStepResults::VCTHalfAct, &VCStepResults::VCTHalfActLsub, 0xFF800000, 0xFF800000}, {}},
    {306, {&VCStepResults::VCCapPeak, &VCStepResults::VCCapPeak, 0xFF808000, 0xFF808000}, {}},
};

const VCItem* FindVCItem(int code) {
  for (const VCItem& item : kVCItems)
    if (item.code == code) return &item;
  return nullptr;
}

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
  // On a start-time axis the plot runs from 0 to the end of the last step. Otherwise the two end
  // steps are put in order, so a protocol with falling potentials still gives an ascending range.
  if (vc.VCSameStepLevel && !vc.VCHoldVaries) return {0, markers.MarkerEndTime[e]};
  const float* xs = VCStepXArray();
  return {std::min(xs[1], xs[e]), std::max(xs[1], xs[e])};
}

void DrawVCPlot(Canvas& canvas, SizeF control, int box) {
  if (box < 1 || box > 4) return;
  PanelCoords& p = Panel(box);
  const int code = PaintedPlotCode(4, box);
  const int e = VCStepCount();
  const bool lsub = cfg.LeakSub != 0;
  const VCItem* item = FindVCItem(code);
  if (!item) return;
  const VCSeries a = item->a.Pick(lsub);
  const VCSeries b = item->b.Pick(lsub);
  // The item is looked up before the step check, so an unknown code draws no note.
  if (e < 1) {
    DrawPboxNote(canvas, box, "No data");
    return;
  }
  // Autoscaling runs once and then clears its flag, so later paints keep the range. An empty range
  // leaves the flag set and shows the note.
  if (p.Autoscale) {
    const IVPlotRange r = b.values ? FindIVPlotRange2(a.values, b.values, 1, e, false, e)
                                   : FindIVPlotRange(a.values, 1, e, false, e);
    if (r.Empty()) {
      DrawPboxNote(canvas, box, "No data");
      return;
    }
    // Time items start their axis at 0 rather than at the smallest value.
    p.YFrom = (code == kPlotVCTimeToPeak || code == kPlotVCHalfActivation) ? 0.0f : r.min;
    p.YTo = r.max;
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
  // Each series draws its dots first, then its crosses in the same colour. The second series is
  // recognised by its address.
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
