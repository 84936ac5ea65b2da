#include "shell/zoom_commands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "analysis/iv/iv_diagnosis.h"
#include "analysis/iv/iv_setup.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/sections.h"
#include "panels/zoom_mouse.h"
#include "panels/zoom_panel.h"
#include "plots/plot_box.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "results/cells.h"
#include "results/event_lists.h"
#include "results/plot_export.h"
#include "results/send.h"
#include "results/trace_exports.h"
#include "results/workbook.h"
#include "shell/commands.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace {

// Plot box 1 and the visible boxes 2..4 with their status lines, except a
// box the task keeps as it is (the spike train's spectrogram).
void RepaintBoxes(ShellView& v) {
  const TaskUnit& unit = UnitInView();
  for (int box = 1; box <= 4; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    if (unit.KeepsBoxOnRangeChange(box)) continue;
    v.RepaintPanel(box);
    v.UpdatePboxStatus(box);
  }
}

// The cursors are used up: flag off, the items that need them disabled.
void ConsumeCursors() {
  TaskCursorFlag() = 0;
}

void ShowCursors(ShellView& v) {
  const TaskUnit& unit = UnitInView();
  const bool full = unit.CursorsInFullPanel();
  uint8_t& on = TaskCursorFlag();
  on = !on;
  if (on) {
    static constexpr double f[2] = {0.4, 0.6};
    for (int k = 0; k < 2; ++k) {
      if (unit.SpikeTimesOnly()) {
        panels.CursorTime[k] = static_cast<float>(view.ZoomFirstTime +
                                                  (view.ZoomLastTime - view.ZoomFirstTime) * f[k]);
      } else {
        const int32_t a = full ? view.FullFirstSample : view.ZoomFirstSample;
        const int32_t b = full ? view.FullLastSample : view.ZoomLastSample;
        panels.CursorSample[k] = static_cast<int32_t>(std::floor(a + (b - a) * f[k]));
      }
    }
  }
  v.RepaintPanel(full ? kFullPanel : kZoomPanel);
}

void IgnoreRange(ShellView& v) {
  if (!IgnoreSelectedRange()) return;  // 64 sections already
  ConsumeCursors();
  UnitInView().Reanalyse(v);
}

void ClearIgnored(ShellView& v) {
  if (view.IgnoredCount == 0) return;
  ClearIgnoredSections();
  UnitInView().Reanalyse(v);
}

void ClearRoi(ShellView& v) {
  if (view.RoiCount == 0) return;
  ClearRangesOfInterest();
  v.RepaintPanel(kFullPanel);
  if (UnitInView().RangesInZoom()) v.RepaintPanel(kZoomPanel);
  RepaintBoxes(v);
}

void LogCorrection(ShellView& v, CorrectionResult r) {
  if (r == CorrectionResult::LogFull) v.ShowWarning(kCorrLogFullMessage);
  if (r != CorrectionResult::Done) return;
  // The count, Reset, and everything derived from the events at once: the
  // analysis runs again and applies the log to the events it detects, so
  // the intervals, amplitudes, fits, statistics, plot boxes and evaluation
  // are those of the corrected events (as after opening the recording).
  ShowCorrCount(v, ev.EventCorrCount);
  v.EnableMenuItem("but_correset", true);
  RunTaskAnalysis(v, 0);
}

// The sweeps cut again from the smoothed trace keep the ignored ones out.
void IVSmooth(ShellView& v) {
  SmoothIVTrace();
  RebuildIVSweeps();
  RunIVAnalysis(v, 0, true);
}

void ToggleVCShowLeak(ShellView& v) {
  panels.VCShowLeak = !panels.VCShowLeak;
  if (!rec.DataLoaded) return;
  if (UnitInView().Offers(ZoomCommand::VCShowLeak)) UnitInView().UpdateZoomYRange();
  v.RepaintPanel(kZoomPanel);
}

void ToggleVCAutoscale(ShellView& v) {
  panels.VCAutoscale = !panels.VCAutoscale;
  if (!rec.DataLoaded) return;
  if (UnitInView().Offers(ZoomCommand::VCAutoscale)) UnitInView().UpdateZoomYRange();
  v.RepaintPanel(kZoomPanel);
}

void ToggleIVAutoscale(ShellView& v) {
  panels.IVAutoscale = !panels.IVAutoscale;
  if (rec.DataLoaded && UnitInView().Offers(ZoomCommand::IVAutoscale))
    UnitInView().UpdateZoomYRange();
  v.RepaintPanel(kZoomPanel);
}

// ---- buttons ----

bool Reset(ShellView& v) {
  const TaskUnit& unit = UnitInView();
  if (!unit.ClearCorrections()) return false;
  ResetSectionsAndRanges();
  ShowCorrCount(v, 0);  // no manual correction is left
  if (rec.DataLoaded) unit.RerunAfterReset(v);
  if (uint8_t* changed = SettingsChangedFlag(unit.Number())) *changed = 1;
  return true;
}

}  // namespace

namespace {

struct ZoomHandler {
  ZoomCommand command;
  bool needsRecording;
  // Acts only in the tasks whose unit offers it (the others ignore it).
  bool ownedByTask;
  void (*run)(ShellView& v);
};

// The popup commands other than the animations (ZoomAnimationCommand).
constexpr ZoomHandler kZoomHandlers[] = {
    {ZoomCommand::IVAutoscale, false, false, ToggleIVAutoscale},
    {ZoomCommand::VCAutoscale, false, false, ToggleVCAutoscale},
    {ZoomCommand::VCShowLeak, false, false, ToggleVCShowLeak},
    {ZoomCommand::ShowCursors, true, false, ShowCursors},
    {ZoomCommand::IgnoreRange, true, false, IgnoreRange},
    {ZoomCommand::ClearIgnored, true, false, ClearIgnored},
    {ZoomCommand::ClearRoi, true, false, ClearRoi},
    {ZoomCommand::ExcludeArtefacts, true, false,
     [](ShellView& v) { UnitInView().ExcludeArtefacts(v); }},
    {ZoomCommand::ExportTraceEvents, true, false,
     [](ShellView& v) { UnitInView().ExportTraceAndEvents(v); }},
    {ZoomCommand::InsertEvent, true, true,
     [](ShellView& v) { LogCorrection(v, InsertEventByLog()); }},
    {ZoomCommand::DeleteEvent, true, true,
     [](ShellView& v) { LogCorrection(v, DeleteEventByLog()); }},
    {ZoomCommand::IVSmooth, true, true, IVSmooth},
    {ZoomCommand::IVExportTraces, true, true,
     [](ShellView&) { ExportIVTraces(ResultsFolder(), open_state.DataFileName); }},
    {ZoomCommand::IVExportSpikeTimes, true, true,
     [](ShellView&) { ExportIVSpikeTimes(ResultsFolder(), open_state.DataFileName); }},
    {ZoomCommand::VCExportTraces, true, true,
     [](ShellView&) {
       ExportVCTraces(ResultsFolder(), open_state.DataFileName, view.SingleVCSweepView,
                      view.SelectedVCSweep);
     }},
};

}  // namespace

void ZoomMenuCommand(ShellView& v, ZoomCommand c) {
  WaitForWorkers();
  for (const ZoomHandler& h : kZoomHandlers) {
    if (h.command != c) continue;
    if (h.ownedByTask && !UnitInView().Offers(c)) return;
    if (rec.DataLoaded || !h.needsRecording) h.run(v);
    return;
  }
}

bool IsZoomAnimation(ZoomCommand c) {
  return c == ZoomCommand::IVAnimate || c == ZoomCommand::VCAnimate ||
         c == ZoomCommand::AnimateTraceSweep;
}

AnimationSetup CurrentAnimationSetup() {
  return {shell.AnimTempFolder, shell.AnimHelperPath, open_state.DataFileName};
}

AnimationRun ZoomAnimationCommand(AnimationHost& host, PlotBoxView& boxes, ZoomCommand c) {
  WaitForWorkers();
  if (!shell.AnimHelperReady || !rec.DataLoaded) return {};
  return UnitInView().AnimateZoom(host, boxes, c);
}

AnimationRun SpikePanelAnimation(AnimationHost& host) {
  if (!shell.AnimHelperReady || !rec.DataLoaded) return {};
  return AnimateAPs(host, CurrentAnimationSetup());
}

void RoiItemClick(ShellView& v, int tag) {
  if (!rec.DataLoaded || !DefineRangeOfInterest(tag)) return;
  ConsumeCursors();
  v.RepaintPanel(kFullPanel);
  if (!UnitInView().RangesInZoom()) return;
  v.RepaintPanel(kZoomPanel);
  RepaintBoxes(v);
}

bool ExportPlotDataCommand() {
  WaitForWorkers();  // the spectra of the well in view end first
  const int box = cfg.SelectedPbox;
  if (!rec.DataLoaded || box < 1 || box > 4) return false;
  return ExportPlotData(ResultsFolder(), open_state.DataFileName, box,
                        PlotDataFromStores(CurrentPlotCode(box)));
}

bool CorrButtonClick(ShellView& v, CorrButton b) {
  WaitForWorkers();
  switch (b) {
    case CorrButton::DelRow:
      return DeleteLastRowAction();  // saves the workbook after the row is gone
    case CorrButton::List:
      return rec.DataLoaded && SaveListForTask(UnitInView().Number(), open_state.DataFileName);
    case CorrButton::AutoCorr:
      ToggleManualMode(v);
      return true;
    case CorrButton::Reset:
      return Reset(v);
  }
  return false;
}

ZoomMenuLook CurrentZoomMenuLook() {
  ZoomMenuLook look;
  look.CursorsChecked = TaskCursorFlag();
  look.CursorItemsEnabled = look.CursorsChecked;
  look.ClearIgnoredEnabled = view.IgnoredCount > 0;
  look.ClearRoiEnabled = view.RoiCount > 0;
  const bool manual = cfg.ManualMode;
  look.AutoCaption = manual ? "Corr" : "Auto";
  look.AutoHint = manual ? "Manual correction mode" : "Automatic analysis mode";
  look.AutoColour = manual ? 0xFFFF0000 : 0xFF000000;
  const TaskUnit& unit = UnitInView();
  look.EventButtonsVisible = manual && unit.StepsEvents();
  // The commands are enabled in every task and do nothing where they do not
  // act; the animation items only need the animation program found at
  // start-up.
  const bool program = shell.AnimHelperReady != 0;
  look.Items = {{"m_mepscignore", look.CursorItemsEnabled},
                {"m_exartefacts", true},
                {"m_epsctraceexport", true},
                {"m_animmepsctrace", program},
                {"m_animivtrace", program},
                {"m_vcanimtraces", program}};
  return look;
}

}  // namespace ovn
