// What differs between the five tasks, as the shell uses it. The window's
// sequences (switch, open, runners, refresh, commands, results) ask the
// unit of the task in view instead of testing the task's number: each task
// (I-V, mEPSC, spike train, voltage clamp, MEA) is one implementation in a
// file of its own beside this header, the multi-unit view of a plate a
// variant of the spike train's. The table of units (task_table.cpp) is the
// only place that reads the stored task number (cfg.CurrentTask) and the
// multi-unit flag to pick one; the settings file and page keep the number.
//
// Every unit states every step, also the ones it does nothing in: no hook
// has a default body. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "drawing/canvas.h"
#include "foundation/task.h"
#include "plots/animation.h"
#include "plots/plot_box.h"
#include "shell/shell_view.h"
#include "shell/tasks.h"
#include "shell/zoom_commands.h"

namespace ovn {

class TaskUnit {
 public:
  virtual ~TaskUnit() = default;

  virtual Task Kind() const = 0;
  // The number the settings file, the recent list, the batch list and the
  // shared tables (plot codes, filters) give the task.
  int Number() const { return TaskNumber(Kind()); }

  // ---- switch ----------------------------------------------------------------
  // The layout mode, colour, panel titles, spike-panel popup and settings
  // page the window gives the task.
  virtual TaskLook Look() const = 0;
  // What a switch to the task sets besides its look: its own menu items.
  virtual void SwitchTo(ShellView& v) const = 0;

  // ---- open ------------------------------------------------------------------
  // The steps after the reader read `path` for the task: the state of the
  // recording before cleared, the recording's own settings file read, its
  // view set up and its analysis run; rec.DataLoaded says whether it is
  // shown.
  virtual void AfterRead(ShellView& v, const std::filesystem::path& path,
                         bool fromRecent) const = 0;
  // What the task clears of its own when an open was refused (the shared
  // steps clear the panels, the status lines and the evaluation).
  virtual void ShowNothingLoaded(ShellView& v) const = 0;
  // Whether the task keeps the plate's multi-unit view after an open.
  virtual bool KeepsPlateView() const = 0;
  // After the acquisition settings dialog: the loaded recording laid out
  // again with the new channel map and analysed (I-V and mEPSC only);
  // `mapChanged` false when the channel count, the sampling interval and the
  // voltage and current channels are those before the dialog. Returns the
  // warning an open of a layout that cannot be analysed shows (empty when
  // done); until it knows, it changes nothing but the recording's layout
  // (ChannelLayout: the channel views, the episode table, the sweep marks),
  // which the caller then puts back.
  virtual std::string AcquisitionRerun(ShellView& v, bool mapChanged) const = 0;

  // ---- runner ----------------------------------------------------------------
  // The analysis of the loaded recording from `stage` on (each task's
  // runner says what its stages are), with its timing, repaints and
  // evaluation.
  virtual void Run(ShellView& v, int stage) const = 0;
  // The analysis again after the ignored sections changed.
  virtual void Reanalyse(ShellView& v) const = 0;
  // "Reset": the task's correction flags cleared; false when it keeps none
  // to reset (then nothing else happens).
  virtual bool ClearCorrections() const = 0;
  // The analysis again after "Reset" cleared the corrections and sections.
  virtual void RerunAfterReset(ShellView& v) const = 0;

  // ---- refresh (refresh.h gives the order) -----------------------------------------
  // Step 1: the items of the full and the zoom window.
  virtual void FindItems() const = 0;
  // Step 2: the y ranges that follow a change of the full window.
  virtual void FollowFullWindow() const = 0;
  // Step 3: the plot data of the visible boxes. With `dragMove` (a move of
  // a drag over the full panel) the unit may leave plot data to the drag's
  // end (CalcPlotDataLeftByDrag), so that no move waits for it; the boxes
  // that show them wait meanwhile (BoxWaits).
  virtual void CalcPlotData(bool dragMove) const = 0;
  // The end of a drag over the full panel: the plot data its moves left
  // out; false when there were none.
  virtual bool CalcPlotDataLeftByDrag() const = 0;
  // Step 4: the statistics of the zoom window.
  virtual void CalcZoomStatistics() const = 0;
  // Step 5: whether box 1..4 waits for workers still writing what it shows
  // (their completion repaints it), or for the end of a drag that left its
  // plot data out.
  virtual bool BoxWaits(int box) const = 0;
  // The zoom panel's y range that follows the hovered or selected step.
  virtual void UpdateZoomYRange() const = 0;

  // ---- views and commands ----------------------------------------------------
  // What the spike panel shows: its painter (null: the panel shows nothing
  // of the task), and the title it takes at every paint (empty: the title of
  // the task's look stays).
  using SpikePainter = void (*)(Bitmap& bitmap, Canvas& box, int width, int height);
  virtual SpikePainter SpikePanelPainter() const = 0;
  virtual std::string SpikePanelTitle() const = 0;
  // The recording holds spike times only, no sampled trace.
  virtual bool SpikeTimesOnly() const = 0;
  // The plate's electrodes are in view (each a train).
  virtual bool PlateView() const = 0;
  // The cursors stand in the full panel (else in the zoom panel).
  virtual bool CursorsInFullPanel() const = 0;
  // Ranges of interest are drawn in the zoom panel and the boxes too.
  virtual bool RangesInZoom() const = 0;
  // Box 1..4 is left as it is when a range of interest changes (the
  // spectrogram keeps its picture until it is computed again).
  virtual bool KeepsBoxOnRangeChange(int box) const = 0;
  // Whether a command of the zoom panel's menu that belongs to some tasks
  // only (smoothing, exports, event edits, animations ...) acts here.
  virtual bool Offers(ZoomCommand c) const = 0;
  // "Export trace and events" of the task.
  virtual void ExportTraceAndEvents(ShellView& v) const = 0;
  // "Attempt to exclude artefacts" of the task.
  virtual void ExcludeArtefacts(ShellView& v) const = 0;
  // The animation of the zoom window that `c` asks for; an empty run when
  // the task has none or the recording is too short for one.
  virtual AnimationRun AnimateZoom(AnimationHost& host, PlotBoxView& boxes,
                                   ZoomCommand c) const = 0;
  // The manual correction mode changed (cfg.ManualMode holds the new one):
  // the task's own view of it (mEPSC: the zoom window on one event).
  virtual void ManualModeChanged(ShellView& v) const = 0;
  // Manual mode steps through events with "<" and ">" (mEPSC).
  virtual bool StepsEvents() const = 0;
};

// The unit of `t`; the unit of no task (which does nothing) for Task::None.
const TaskUnit& UnitOf(Task t);
// The unit of the task in view: the stored task, and for the spike-train
// task the multi-unit variant while a plate is in view. Looked up at every
// call: the task switch and the open change it.
const TaskUnit& UnitInView();
// Whether `t` is the task in view (the follow-ups of a settings page run
// only while their task is shown).
bool TaskShown(Task t);
// The switch stores the task (the settings file keeps it).
void StoreTaskInView(Task t);

}  // namespace ovn
