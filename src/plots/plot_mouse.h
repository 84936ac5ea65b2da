// Mouse handling of the four plot boxes over plain values: y-axis drags
// (rescale in a 20-px strip inside the left edge of the plot area, shift
// left of it), the right-button plot menu, hover selection of an I-V step
// and the manual-mode deletions. The window turns its events into these
// calls; x and y are pixels within the box's paint box. GUI thread only.
#pragma once

#include <cstdint>

#include "drawing/mouse_button.h"
#include "plots/plot_box.h"

namespace ovn {

// Shift state of a mouse event: keys held and buttons down.
enum : uint8_t {
  kShiftKey = 1,
  kAltKey = 2,
  kCtrlKey = 4,
  kLeftButton = 8,
  kRightButton = 16,
  kMiddleButton = 32,
};

// Y-axis drags of panel p (the boxes 1..4 and the spike panel, 7; the
// bottom of its plot area is yb). Hit test of a press: below yb - 5 px
// nothing; x in [L, L + 20) starts a rescale drag, x < L a shift drag. True
// when a drag started. A started drag ends the panel's autoscale request:
// the dragged range stays.
bool HitAxisDrag(PlotBoxView& v, int p, float x, float y);
void BeginAxisZoomDrag(PlotBoxView& v, float y, int p);
void BeginAxisPanDrag(PlotBoxView& v, float y, int p);
// One step at pointer height y; repaints panel p (RepaintPlotBox). A rescale factor below 0.01
// changes nothing.
void ApplyAxisZoomDrag(PlotBoxView& v, float y, int p);
void ApplyAxisPanDrag(PlotBoxView& v, float y, int p);

// The step (1..EpisodeCount) whose x position lies within 0.6 step spacings
// of the data value u, the first such present step; 0 when none. Spacings
// are taken as absolute values, so descending protocols hit as ascending
// ones do.
int IVStepAt(double u);
// Hover over box 1..4 at (x, y): selects the hovered step of an I-V plot of
// codes 1..8 and shows it alone; leaving the plot area ends the single-step
// view. Repaints the panels and boxes only when the selection changes.
void HoverSelectIVStep(PlotBoxView& v, int box, float x, float y);
// The voltage-clamp twin: steps 1..Level4Count with windows, at the x of
// the protocol (command potential, holding potential or start time), every
// code, unless VCSweepHoverLocked.
int VCStepAt(double u);
void HoverSelectVCStep(PlotBoxView& v, int box, float x, float y);
// Manual mode: removes the selected step's value of box's plot (first-spike
// latency, time constants or capacitance), refits and counts the correction
// once per value.
void DeleteIVStepValue(PlotBoxView& v, int box);

// The electrode of the multi-unit grid cell of box 1..4 under (x, y), by the
// box's GridKind (row 0 at the bottom), clamped to the electrodes in use;
// -1 for a box without a cell layout. The spike density rows and their
// colour map are picked by the same cells.
int ElectrodeAtGridCell(int box, float x, float y);

// A press and a double click first let the work still running for the
// recording end (WaitForWorkers): a drag that follows never waits inside a
// move.
void PboxMouseDown(PlotBoxView& v, int box, MouseButton button, uint8_t shift, float x, float y);
void PboxMouseMove(PlotBoxView& v, int box, uint8_t shift, float x, float y);
void PboxMouseUp(PlotBoxView& v, int box, MouseButton button, uint8_t shift, float x, float y);
// Selects the box; in the spike-train task with a plate (no zoom rectangle
// in place) it switches between the multi-unit overview and the single
// train of CurrentElectrode.
void PboxDblClick(PlotBoxView& v, int box);

}  // namespace ovn
