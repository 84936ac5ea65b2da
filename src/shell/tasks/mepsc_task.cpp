// The mEPSC task: one current trace, its miniature events, their fits and
// statistics; manual mode steps from event to event.
#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_diagnosis.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "readers/open/open_recording.h"
#include "results/statistics.h"
#include "results/trace_exports.h"
#include "shell/commands.h"
#include "shell/labels.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "shell/tasks/task_units.h"
#include "shell/tasks/unit_steps.h"

namespace ovn {

namespace {

// The steps of an open and of the re-run after the acquisition settings:
// manual mode left, the previous corrections, sections and ranges cleared,
// the recording's own settings file read, and the trace prepared; false
// (nothing loaded) when there is no current trace or it cannot be prepared
// (shorter than 2 s).
bool RestartMepscRecording(ShellView& v) {
  PrepareMepscAfterOpen();
  ClearZoomRectFlags();
  v.HideZoomRect();
  cfg.MEPSCCursorsOn = 0;
  ev.EventCorrCount = 0;
  v.EnableMenuItem("m_mepscclearignored", false);
  ShowCorrCount(v, 0);
  SetIgnoredSectionColors(kDarkSlateGrey);
  if (cfg.ManualMode) ToggleManualMode(v);
  ResetCellTypeSelection();
  v.ResetCellTypeCombos();
  shell.AnalysisFileApplied = 0;
  if (cfg.LoadSettings) v.LoadAnalysisSettings(TaskNumber(Task::Mepsc));
  rec.DataLoaded = 0;
  if (!rec.ImTrace || !PrepareMEPSCView(v, KeepMepscThreshold(shell.AnalysisFileApplied != 0)))
    return false;
  ShowCorrCount(v, ev.EventCorrCount);
  rec.DataLoaded = 1;
  return true;
}

class MepscTask final : public TaskUnit {
 public:
  Task Kind() const override { return Task::Mepsc; }

  void SwitchTo(ShellView&) const override {}

  void AfterRead(ShellView& v, const std::filesystem::path& path, bool fromRecent) const override {
    // The amplitude window is the recording's own: only its settings file
    // switches it on.
    cfg.MAmpTh = 0;
    v.SetCheckBox("cb_ampth", false);
    if (!RestartMepscRecording(v)) return;
    NoteLoadedFile(path, fromRecent, Number(), v);
    cfg.MEPSCSettingsChanged = 0;
    RunMEPSCAnalysis(v);
    v.ShowCellImage(path.string());
  }
  void ShowNothingLoaded(ShellView&) const override {}
  bool KeepsPlateView() const override { return false; }

  // Prepared and analysed again as after an open (its corrections are
  // cleared, and the channel map is stored with it).
  void AcquisitionRerun(ShellView& v) const override {
    SetChannelBuffers();
    if (!RestartMepscRecording(v)) {
      RepaintAllPanels(v);
      return;
    }
    cfg.MEPSCSettingsChanged = 1;  // the new channel map is stored with the recording
    RunMEPSCAnalysis(v);
    v.ShowCellImage(shell.DataFilePath);
  }

  // One run does everything: the stages of the other tasks do not apply.
  void Run(ShellView& v, int) const override { RunMEPSCAnalysis(v); }
  void Reanalyse(ShellView& v) const override {
    CalcMepscYRange();
    RunMEPSCAnalysis(v);
  }
  bool ClearCorrections() const override {
    ClearMepscEventFlags();
    return true;
  }
  void RerunAfterReset(ShellView& v) const override { RunMEPSCAnalysis(v); }

  void FindItems() const override {
    FindEventsInFullView(view.FullFirstSample, view.FullLastSample);
    FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
  }
  void FollowFullWindow() const override {}
  void CalcPlotData() const override {}
  void CalcZoomStatistics() const override { CalcMEPSCStats(0); }
  bool BoxWaits(int) const override { return false; }
  void UpdateZoomYRange() const override {}

  bool SpikeTimesOnly() const override { return false; }
  bool PlateView() const override { return false; }
  bool CursorsInFullPanel() const override { return false; }
  bool RangesInZoom() const override { return true; }
  bool KeepsBoxOnRangeChange(int) const override { return false; }
  bool Offers(ZoomCommand c) const override {
    return c == ZoomCommand::InsertEvent || c == ZoomCommand::DeleteEvent ||
           c == ZoomCommand::ExcludeArtefacts || c == ZoomCommand::ExportTraceEvents ||
           c == ZoomCommand::AnimateTraceSweep;
  }
  void ExportTraceAndEvents(ShellView& v) const override {
    v.SetBusyCursor(true);
    ExportMEPSCTrace(ResultsFolder(), open_state.DataFileName);
    v.SetBusyCursor(false);
  }
  // Stretches of the trace beyond the artefact level become ignored
  // sections, and the events are detected again without them.
  void ExcludeArtefacts(ShellView& v) const override {
    if (!rec.ImWork) return;
    if (!DetectArtefacts(rec.ImWork, rec.TraceLength, 50.0f)) return;
    MergeIgnoreSections(view.IgnoredCount);
    SetIgnoredSectionColors(kIgnoredSectionTraceColor);
    cfg.MEPSCSettingsChanged = 1;
    v.ShowInformation("The program found " + std::to_string(view.IgnoredCount) +
                      " artefacts in the current trace.");
    CalcMepscYRange();
    RunMEPSCAnalysis(v);
  }
  AnimationRun AnimateZoom(AnimationHost& host, PlotBoxView& boxes, ZoomCommand c) const override {
    if (c == ZoomCommand::AnimateTraceSweep && rec.TraceLength >= 1000)
      return AnimateSampleWindow(host, boxes, CurrentAnimationSetup(), kZoomPanel);
    return {};
  }
  // Manual mode looks at one event at a time: the zoom window centres on
  // the first event of the zoom window, twice the maximum decay time wide on
  // each side; automatic mode shows the full window again.
  void ManualModeChanged(ShellView& v) const override {
    if (cfg.ManualMode) {
      // The centred event is the one ">" and "<" step from.
      panels.CurrentEvent = view.ZoomFirstItem;
      panels.CurrentEventDeleted = 0;
      SetEventZoomWindow(panels.CurrentEvent, cfg.MMaxDecayTime * 0.002f);
    } else {
      view.ZoomFirstSample = view.FullFirstSample;
      view.ZoomLastSample = view.FullLastSample;
    }
    CalcMepscZoomYRange();
    // The zoom window is no longer the rectangle's.
    ClearZoomRectFlags();
    v.HideZoomRect();
  }
  bool StepsEvents() const override { return true; }
  std::string HintWhenNotOffered(ZoomCommand) const override { return {}; }

  std::string ParamTableName() const override { return "OVn_Params_mEPSC"; }
  std::string ListSuffix() const override { return "_EvList"; }
  std::string NoResultWriterText(bool) const override { return {}; }
};

}  // namespace

const TaskUnit& MepscUnit() {
  static const MepscTask unit;
  return unit;
}

}  // namespace ovn
