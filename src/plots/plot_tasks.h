// What differs between the tasks for the plot boxes: their plot codes and
// painters, the status lines, the menus of the boxes and "Func" buttons,
// what the mouse does in a box, and what an animation frame of a sliding
// sample window recomputes. One entry per task, and one for the multi-unit
// view of the spike-train task; every routine of the plot boxes asks the
// entry of the task shown instead of the task's number. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "foundation/task.h"
#include "plots/plot_box.h"

namespace ovn {

struct PlotTask {
  // The task; its number keys the task's row of the plot-code table.
  Task task = Task::None;
  // The task's plot codes (none when lastCode < firstCode) and the start
  // codes of boxes 1..4.
  int16_t firstCode = 1, lastCode = 0;
  int16_t startCodes[4] = {};

  // Paints box 1..4 on its cleared canvas; null: the task paints no boxes
  // (they show their empty frame).
  void (*paintBox)(Canvas& canvas, SizeF control, int box, PlotBoxView* v) = nullptr;
  // The status line of a box showing `code`; null: no status lines.
  std::string (*statusText)(int code, PlotBoxView& v) = nullptr;

  // The plot-type menu of the boxes (a right click, their "Func" buttons),
  // and the menus of the spike and zoom panels' "Func" buttons.
  PlotMenu plotMenu = PlotMenu::None;
  PlotMenu spikePanelMenu = PlotMenu::None;
  PlotMenu zoomPanelMenu = PlotMenu::None;
  // In manual correction mode clicks in the zoom panel delete and insert
  // events; its "Func" button offers no menu then.
  bool manualZoomClicksCorrect = false;
  // Whether the full-trace panel's "Func" button offers the step menu now
  // (null: never).
  bool (*fullPanelStepMenu)() = nullptr;

  // A left press in a box with a recording loaded, after any axis drag
  // started (manual corrections); null: nothing more.
  void (*pressInBox)(PlotBoxView& v, int box, uint8_t shift) = nullptr;
  // Codes whose boxes ignore mouse moves (histograms and spectra); null:
  // none.
  bool (*ignoresMoves)(int code) = nullptr;
  // The hover selection of a step while no axis drag runs; null: none.
  void (*hoverInBox)(PlotBoxView& v, int box, float x, float y) = nullptr;
  // A release in the multi-unit grid picks the electrode under it.
  bool releasePicksElectrode = false;
  // A double click switches between a plate's multi-unit overview and the
  // single train of one electrode.
  bool doubleClickSwitchesPlateView = false;
  // A train read as spike times (no samples) keeps its ranges of interest
  // in seconds; other recordings in samples.
  bool spikeTimeRoisInSeconds = false;

  // What a frame of a sliding sample window recomputes before the boxes
  // are painted; null: nothing.
  void (*followSampleWindow)(PlotBoxView& v) = nullptr;
};

// The entry of task number `task` (the multi-unit variant of the spike-train
// task when `multiUnit`); the entry of no task for a number outside 1..5.
const PlotTask& PlotTaskOf(int task, bool multiUnit = false);
// The entry of the task shown now, in the view shown now.
const PlotTask& ShownPlotTask();

}  // namespace ovn
