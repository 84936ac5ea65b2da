// The mEPSC task: one current trace, its miniature events, their fits and
// statistics; manual mode steps from event to event.
#include <algorithm>

#include "analysis/common/diagnosis_lines.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_diagnosis.h"
#include "analysis/mepsc/mepsc_filter.h"
#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/corrections.h"
#include "panels/panel_state.h"
#include "panels/spike_panel.h"
#include "readers/open/open_recording.h"
#include "results/statistics.h"
#include "results/trace_exports.h"
#include "settings/settings_edits.h"
#include "shell/commands.h"
#include "shell/labels.h"
#include "shell/refresh.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "shell/tasks/task_units.h"
#include "shell/tasks/unit_steps.h"

namespace ovn {

namespace {

// The plots of the fits, repainted when their workers are done.
bool IsFitPlot(int code) {
  return code == kPlotMepscDecayTau || code == kPlotMepscBiexpRiseTau ||
         code == kPlotMepscBiexpDecayTau;
}

// The steps of an open: manual mode left, the previous corrections,
// sections and ranges cleared, the recording's own settings file read, and
// the trace prepared; false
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
  if (cfg.LoadSettings) v.LoadAnalysisSettings(TaskNumber(Task::MEPSC));
  rec.DataLoaded = 0;
  // While "Load last settings" is on, the threshold stays: the one the
  // settings file restored, or else the one in force.
  if (!rec.ImTrace || !PrepareMEPSCView(v, cfg.LoadSettings != 0)) return false;
  ShowCorrCount(v, ev.EventCorrCount);
  rec.DataLoaded = 1;
  return true;
}

class MepscTask final : public TaskUnit {
 public:
  Task Kind() const override { return Task::MEPSC; }
  TaskLook Look() const override {
    return {2,
            tables.TaskColors[Number()],
            "Full trace - zoom here",
            "Selection from full trace",
            "EPSCs",
            SpikePopup::Mepsc,
            "mEPSCs",
            "lab_mepscsettings"};
  }

  void SwitchTo(ShellView&) const override {}

  void AfterRead(ShellView& v, const std::filesystem::path& path, bool fromRecent) const override {
    // The amplitude window is the recording's own: only its settings file
    // switches it on.
    cfg.MAmpTh = 0;
    v.SetCheckBox("cb_ampth", false);
    if (!RestartMepscRecording(v)) {
      // The reader found the file sound, but there is no trace of 2 s or more.
      RefuseToShow(rec.ImTrace ? TooShortText(rec.TraceDuration, 2)
                               : std::string("the recording holds no current trace"));
      return;
    }
    NoteLoadedFile(path, fromRecent, Number(), v);
    cfg.MEPSCSettingsChanged = 0;
    RunMEPSCAnalysis(v);
    v.ShowCellImage(path.string());
  }
  void ShowNothingLoaded(ShellView&) const override {}
  bool KeepsPlateView() const override { return false; }

  // The trace of the new channel map prepared and analysed again. What the
  // user did with the recording stays as it is on screen: the corrections,
  // ignored sections, ranges of interest, cell-type selection and the
  // threshold in force (the analysis settings file is neither written nor
  // read here; the two options decide only what an open and a close read
  // and write). A map without a current trace of 2 s is refused before
  // anything but the recording state changed.
  std::string AcquisitionRerun(ShellView& v, bool) const override {
    SetChannelBuffers();
    if (!MepscTraceUsable()) {
      // A channel count the file was not read in has no samples.
      return "Error opening " + open_state.DataFileName + "\r" +
             (rec.ImTrace && rec.TraceLength > 0 ? TooShortText(rec.TraceDuration, 2)
                                                 : std::string("the channels chosen hold no "
                                                               "current trace"));
    }
    ClearZoomRectFlags();
    v.HideZoomRect();
    cfg.MEPSCCursorsOn = 0;
    if (cfg.ManualMode) ToggleManualMode(v);
    PrepareMEPSCView(v, true);
    ShowCorrCount(v, ev.EventCorrCount);
    cfg.MEPSCSettingsChanged = 1;  // the new channel map is stored with the recording
    RunMEPSCAnalysis(v);
    v.ShowCellImage(shell.DataFilePath);
    return {};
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
  void CalcPlotData(bool) const override {}
  bool CalcPlotDataLeftByDrag() const override { return false; }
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
  SpikePainter SpikePanelPainter() const override {
    return SpikePanelPaints() ? PaintSpikePanel : nullptr;
  }
  std::string SpikePanelTitle() const override { return {}; }
  void ExportTraceAndEvents(ShellView& v) const override {
    v.SetBusyCursor(true);
    ExportMEPSCTrace(ResultsFolder(), open_state.DataFileName);
    v.SetBusyCursor(false);
  }
  // Stretches of the trace beyond the artefact level become ignored
  // sections beside the user's own, and the events are detected again
  // without them; the message counts the sections found.
  void ExcludeArtefacts(ShellView& v) const override {
    if (!rec.ImWork) return;
    const int before = view.IgnoredCount;
    if (!DetectArtefacts(rec.ImWork, rec.TraceLength, 50.0f)) return;
    const int found = view.IgnoredCount - before;
    MergeIgnoreSections(view.IgnoredCount);
    SetIgnoredSectionColors(kIgnoredSectionTraceColor);
    cfg.MEPSCSettingsChanged = 1;
    v.ShowInformation("The program found " + std::to_string(found) +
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
};

}  // namespace

const TaskUnit& MepscUnit() {
  static const MepscTask unit;
  return unit;
}

// ---- mEPSC ------------------------------------------------------------------------

bool PrepareMEPSCView(ShellView& v, bool keepThreshold) {
  const int32_t sectionsBefore = view.IgnoredCount;
  const uint8_t algorithm = cfg.MAlgorithm;
  if (!PrepareMEPSCTrace(keepThreshold)) return false;
  // Detector 3 needs room for its baseline trace; without it the first
  // detector runs, and the combo says so.
  if (algorithm == 3 && cfg.MAlgorithm == 1) v.SetComboIndex("combo_mepscalg", 0);
  ResetFullZoom();
  if (view.IgnoredCount > sectionsBefore) {
    SetIgnoredSectionColors(kDarkSlateGrey);
    v.EnableMenuItem("m_mepscclearignored", true);
  }
  // A new estimate in tenths of a pA, as it was rounded; without one the
  // edit keeps what it shows.
  if (mepsc.MepscThresholdEstimated)
    v.SetEditText("ed_mepscestimnoise", OneDecimalText(cfg.MEstimNoise));
  return true;
}

void RunMEPSCAnalysis(ShellView& v) {
  // An event point still dragged (the key or command that runs the analysis
  // came during the drag) lets go here: the events are detected anew, and
  // no later move may change them under the fitting workers.
  if (EndMepscPointDragForRun()) v.EnableMenuItem("but_correset", true);
  mepsc.MepscFitCount = 0;
  // No time constant of fits not yet merged is shown meanwhile (they may be
  // the recording's before): the boxes and status lines show none until
  // the completion computes them.
  MEPSCStatsRecord& s = stats.MEPSCStats;
  s.MonoTau = s.BiRiseTau = s.BiDecayTau = StatEntry{};
  MarkAllPanelsForAutoscale();
  if (workers.RunningWorkers >= 1) return;  // a fit or filter run still goes
  StartCalcTimer();
  RunMepscMeasures();
  // The fits of the events before belong to none of the new ones: nothing
  // reads them while the new fits run (the workers write only their slots).
  const int32_t n = std::clamp(mepsc.MepscEventCount, 0, kEventCapacity);
  for (float* a :
       {ev.MepscFitAmp, ev.MepscMonoTau, ev.MepscBiRiseTau, ev.MepscBiDecayTau, ev.MepscBiOffset})
    std::fill(a, a + n, 0.0f);
  // The events of both windows: the full panel draws its dots from them.
  RefreshFinders();
  CalcMEPSCStats(1);
  SetCompletionView(v);
  FitMepscEvents([](TCalcThread* worker) {
    MepscFitThreadDone(worker);
    if (workers.RunningWorkers == 0 && CompletionView()) OnMEPSCFitThreadDone(*CompletionView());
  });
  StartDisplayTimer();
  if (workers.RunningWorkers > 0) {
    // The fits run on: every panel and box shows the new events now, the
    // fits and their time constants none (no box keeps a picture of the
    // recording or run before); the completion draws them.
    RepaintAllPanels(v);
  } else {
    // Fitted on this thread: the completion has drawn the fits already.
    v.RepaintPanel(kFullPanel);
    RepaintBoxesWhere(v, 4, [](int code) { return !IsFitPlot(code); });
  }
  FinishRunner(v, MakeMepscDiagnosis());
  NoteStoreFull(v, MepscStoreFullText());
}

void OnMEPSCFitThreadDone(ShellView& v) {
  // The fits are merged by the analysis' own completion; what is left is
  // their statistics and the views that show them.
  CalcMEPSCStats(2);
  v.ProcessPendingEvents();
  ShowCalcTime(v);
  v.RepaintPanel(kZoomPanel);
  v.RepaintPanel(kSpikePanel);
  RepaintBoxesWhere(v, 4, IsFitPlot);
}

namespace {

bool MepscFilterUsable() {
  return rec.DataLoaded && rec.TraceLength >= kFirMinSamples &&
         MepscFilterFrequencyUsable(cfg.MFilterFreq);
}

}  // namespace

bool MepscFilterGo(ShellView& v) {
  if (!MepscFilterUsable()) return false;
  StartCalcTimer();
  v.EnableMenuItem("but_mepscfiltergo", false);
  v.EnableMenuItem("ed_filterfreq", false);
  v.SetBusyCursor(true);
  // Fits of the last run still read the working trace: they end first, so
  // the filter never writes under them and the run counter stays theirs.
  // Their completion only stores the fits (the window's input is dropped
  // while this waits): the recording is still the one "Go" was clicked for.
  WaitForWorkers();
  bool started = false;
  if (MepscFilterUsable()) {
    v.SetEditText("ed_mepscsmooth", "0");
    cfg.MSmoothOrder = 0;  // the filter replaces the smoothing
    MakeFirKernel(static_cast<float>(cfg.MFilterFreq * rec.SampleInterval), cfg.MFilterHP != 0);
    started = FilterMepscTrace([](TCalcThread*) {
      if (--workers.RunningWorkers <= 0) {
        workers.RunningWorkers = 0;
        FinishMepscFilter();
      }
    });
  }
  if (started) WaitForWorkers();
  v.EnableMenuItem("but_mepscfiltergo", true);
  v.EnableMenuItem("ed_filterfreq", true);
  v.SetBusyCursor(false);
  ShowCalcTime(v);
  if (!started) return false;
  CalcMepscYRange();
  RunMEPSCAnalysis(v);
  return true;
}

}  // namespace ovn
