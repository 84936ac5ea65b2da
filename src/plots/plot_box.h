// The plot boxes' frame: what the four boxes of the main window share, free
// of any GUI toolkit. Box N (1..4) is panel N of the panel table; its plot
// code for a task sits in PlotCodeTable.
//
// PlotBoxView is what the plot menus, the status line and the mouse handlers
// need from the window: titles and status texts, repaints, popup menus and
// the mouse cursor. The window implements it; tests use a fake. Everything
// here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/canvas.h"

namespace ovn {

// The popup menus the plot boxes and the "Func" buttons open.
enum class PlotMenu : uint8_t {
  None,
  IV,          // popup_iv
  Mepsc,       // popup_mepsc
  SpT,         // popup_spt (spike-train and MEA tasks)
  VC,          // popup_vc
  IVSpike,     // popup_ivspike
  MepscSpike,  // popup_mepscspike
  ZoomIV,      // popup_zoomiv
  ZoomMepsc,   // popup_zoommepsc
  ZoomVC,      // popup_zoomvc
};

// Mouse cursors by their platform values.
enum class PlotCursor : int16_t { Default = 0, SizeNS = -7, HourGlass = -11, HandPoint = -21 };

// One statistics entry of the zoom window (the results' statistics records).
struct PlotStat {
  float min = 0, max = 0, mean = 0, sd = 0, median = 0;
};

class PlotBoxView {
 public:
  virtual ~PlotBoxView() = default;
  // The title shown above box 1..4.
  virtual void SetPlotBoxTitle(int box, const std::string& text) = 0;
  // The status line under box 1..4.
  virtual void SetPlotBoxStatus(int box, const std::string& text) = 0;
  // Paints box 1..4 again from the stores (the spike panel, 7, after a Y
  // drag of its return map).
  virtual void RepaintPlotBox(int box) = 0;
  virtual bool PlotBoxVisible(int box) = 0;
  // The hover selection changed the shown step: repaint the zoom and spike
  // panels, and the full-trace panel from its bitmap (its CopyOnly is set).
  virtual void RepaintTracePanels() = 0;
  // Pops `menu` up at the point (x, y) of box 1..4's paint box.
  virtual void PopupMenu(PlotMenu menu, int box, float x, float y) = 0;
  virtual void SetCursor(PlotCursor cursor) = 0;
  // The "Corr.: " label.
  virtual void ShowCorrCount(int count) = 0;
  // Writes the plot data of box SelectedPbox ("Export plot data").
  virtual void ExportPlotData() = 0;
  // What the mEPSC status lines read from the window's side: the statistics
  // of the zoom window's events, blocks 0..8 (interevent interval,
  // amplitude, rise time, fall time, area, normalised area, single-
  // exponential decay tau, biexponential rise and decay tau), and whether a
  // zoom rectangle is in place in the full-trace panel.
  virtual PlotStat MepscStat(int block) = 0;
  virtual bool MepscZoomRectOn() = 0;
  // The same for the spike-train status lines: blocks 0..6 (interspike
  // interval, ISI difference, burst cycle period, burst length, intraburst
  // rate, spikes per burst, burstiness) and the zoom window's mean firing
  // rate (Hz).
  virtual PlotStat SpTStat(int block) = 0;
  virtual float SpTFiringRate() = 0;
  // A zoom rectangle is in place in the spike-train full-trace panel (in the
  // multi-unit view it also selects rows of electrodes).
  virtual bool SpTZoomRectOn() = 0;
  // The double click's two views of a plate: the multi-unit overview of the
  // current well, analysed again, or the single train of CurrentElectrode
  // (the window's layout, menus and analysis runners).
  virtual void ShowPlateOverview() = 0;
  virtual void ShowElectrodeTrain() = 0;
};

// The plot boxes without a window: nothing is shown, repainted or exported,
// only box 1 counts as visible, and there is no zoom window (empty
// statistics, no zoom rectangle, no plate views).
class NoWindowPlotBoxView : public PlotBoxView {
 public:
  void SetPlotBoxTitle(int, const std::string&) override {}
  void SetPlotBoxStatus(int, const std::string&) override {}
  void RepaintPlotBox(int) override {}
  bool PlotBoxVisible(int box) override { return box == 1; }
  void RepaintTracePanels() override {}
  void PopupMenu(PlotMenu, int, float, float) override {}
  void SetCursor(PlotCursor) override {}
  void ShowCorrCount(int) override {}
  void ExportPlotData() override {}
  PlotStat MepscStat(int) override { return {}; }
  bool MepscZoomRectOn() override { return false; }
  PlotStat SpTStat(int) override { return {}; }
  float SpTFiringRate() override { return 0; }
  bool SpTZoomRectOn() override { return false; }
  void ShowPlateOverview() override {}
  void ShowElectrodeTrain() override {}
};

// Whether `code` is one of the plot codes of `task`.
bool PlotCodeBelongsToTask(int task, int code);
// The code of box 1..4 in `task` as the table holds it (a settings file may
// put any plot's code there; the title and the mouse follow it). 0 for
// tasks and boxes out of range.
int16_t PlotCodeOf(int task, int box);
// The code box 1..4 paints in `task`: the table's entry, or 0 when it lies
// outside the task's codes (the box then shows nothing).
int16_t PaintedPlotCode(int task, int box);
// PlotCodeOf for the task shown.
int16_t CurrentPlotCode(int box);

// Paints box 1..4 into its bitmap's canvas, width x height pixels: clears
// it to the box's BackColor and runs the painter of the task shown (I-V,
// mEPSC, spike train, voltage clamp, MEA; boxes 1 and 2 of the spike-train
// task in the multi-unit view the multi-unit painter). False (nothing
// drawn) when no recording is loaded or the task has no painter here; the
// caller then shows the empty frame. The window, when given, answers the
// painters' questions (zoom rectangle) and takes their mouse cursor.
bool PaintPlotBox(Canvas& canvas, int box, int width, int height, PlotBoxView* v = nullptr);

// Repaints box 1 and the visible boxes 2..4, each with its status line.
void RepaintPlotBoxes(PlotBoxView& v);

}  // namespace ovn
