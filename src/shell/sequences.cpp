#include "shell/sequences.h"

#include <chrono>
#include <system_error>

#include "analysis/common/diagnosis_lines.h"
#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_diagnosis.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_train.h"
#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_store.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/zoom_vc.h"
#include "plots/plot_box.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "results/results_host.h"
#include "settings/analysis_settings.h"
#include "shell/commands.h"
#include "shell/labels.h"
#include "shell/shell_state.h"
#include "shell/spike_mouse.h"
#include "shell/task_runners.h"
#include "shell/tasks.h"

namespace ovn {

namespace fs = std::filesystem;

ShellState shell;

namespace {

constexpr Argb kDarkSlateGrey = 0xFF2F4F4F;  // trace outside ignored sections

// Questions of the open sequence go to the window's boxes.
class ViewCallbacks : public OpenCallbacks {
 public:
  explicit ViewCallbacks(ShellView& v) : v_(v) {}
  bool AskOkCancel(const std::string& text) override { return v_.AskOkCancel(text); }
  void ShowAcquisitionSettings() override { v_.ShowAcquisitionSettings(); }

 private:
  ShellView& v_;
};

// The MEA settings file stores and restores the threshold tables of the
// MEA store.
void LinkMEAThresholdTables() {
  file_links.mea.thresholds1 = mea.MEAThresholds1;
  file_links.mea.thresholds24 = &mea.MEAThresholds24[0][0];
  file_links.mea.thresholds48 = &mea.MEAThresholds48[0][0];
}

void SaveLoadedAnalysisSettings(ShellView& v) {
  if (rec.DataLoaded && cfg.SaveSettings) v.SaveAnalysisSettings(cfg.CurrentTask);
}

void AutoscaleAllPanels() {
  for (int p = 1; p <= kPanelCount; ++p) Panel(p).Autoscale = 1;
}

void ResetWindowsToWholeRecording() {
  view.FullFirstSample = 0;
  view.FullLastSample = rec.TraceLength - 1;
  view.ZoomFirstSample = view.FullFirstSample;
  view.ZoomLastSample = view.FullLastSample;
}

void ResetFullZoomLevel() {
  shell.FullZoomLevel = 0;
  if (shell.ScrollViewport != 100) shell.ScrollViewport = 100;
  panels.FullZoomLevel = 0;  // the full panel's scroll bar follows at its next paint
  panels.Viewport = 100;
  panels.ScrollValue = 0;
}

// Plot box 1, then boxes 2-4 where visible, each with its status line.
void RepaintPlotBoxes(ShellView& v) {
  for (int box = 1; box <= 4; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    v.RepaintPanel(box);
    v.UpdatePboxStatus(box);
  }
}

// Plot boxes, display time, pending events, evaluation text: the end that
// every runner shares.
void FinishRun(ShellView& v, const std::string& diagnosis) {
  RepaintPlotBoxes(v);
  ShowDisplayTime(v);
  v.ProcessPendingEvents();
  v.SetEvaluationText(EvaluationText(diagnosis));
}

void NoteLoadedFile(const fs::path& path, bool fromRecent, ShellView& v) {
  shell.DataFileFolder = path.parent_path().string();
  if (!shell.DataFileFolder.empty() && shell.DataFileFolder.back() != '/')
    shell.DataFileFolder += '/';
  shell.DataFilePath = path.string();
  // Tables, workbook, lists and exports go beside the recording, however it
  // was opened.
  SetResultsFolder(path.parent_path());
  if (!fromRecent && AddRecentFile(path.string(), cfg.CurrentTask)) v.UpdateRecentMenu();
}

// Nothing of the recording now in view has been timed yet: the timing
// labels show their design texts, and its calculations count one worker
// until one of them starts more.
void ClearTimeLabels(ShellView& v) {
  workers.WorkerCount = 1;
  v.SetCalcTimeText(kCalcTimeLabel);
  v.SetDisplayTimeText(kDisplayTimeLabel);
}

// After a refused open nothing of the recording before is in view, as after
// a task switch: the panels (with the task's margins) and every status line
// empty, no zoom rectangle, no evaluation, no MEA spike-time export; the
// spike-train task laid out for one train, the voltage-clamp page without a
// leak resistance (and "Leak subtract" usable again), the MEA page without
// electrodes and threshold.
void ShowNothingLoaded(ShellView& v, int task) {
  open_state.DataFileName.clear();
  shell.DataFilePath.clear();
  ClearZoomRectFlags();
  v.HideZoomRect();
  v.EnableMenuItem("m_savesptdata", false);
  Panel(kFullPanel).LeftMargin = 36;
  Panel(kZoomPanel).LeftMargin = 36;
  if (task == 3) {
    cfg.MultiUnitMode = 0;
    if (cfg.LayoutMode == 3) {
      cfg.LayoutMode = 2;
      v.LayOut();
    }
  }
  RepaintAllPanels(v);
  for (int box = 1; box <= 4; ++box) v.UpdatePboxStatus(box);  // hidden boxes too
  v.SetEvaluationText("");
  if (task == 4) {
    v.SetEditText("ed_leakresist", "");
    v.EnableMenuItem("cb_vcleaksub", true);
  }
  if (task == 5) {
    v.ClearMeaCombos();
    mea.MEAThreshold = 0;
    v.SetEditText("ed_meaevth", TrimLeadingBlanks(FormatFixed(mea.MEAThreshold, 6, 1)));
  }
}

void ClearSectionsAndRanges() {
  view.IgnoredCount = 0;
  view.RoiCount = 0;
}

// The I-V steps after a successful read.
void AfterIVRead(ShellView& v, const fs::path& path, bool fromRecent) {
  NoteLoadedFile(path, fromRecent, v);
  rec.DataLoaded = 1;
  PrepareIVAfterOpen();  // correction flags, ignored sections, sweep y ranges
  view.RoiCount = 0;
  SetIgnoredSectionColors(kDarkSlateGrey);
  ResetCellTypeSelection();
  v.ResetCellTypeCombos();
  if (cfg.LoadSettings) v.LoadAnalysisSettings(1);
  if (view.IgnoredCount > 0) {
    MarkIgnoredSweeps();
    CalcIVSweepRanges(rec.VmChannel[0], 0);
  }
  RunIVAnalysis(v, 0, true);
  ShowCorrCount(v, iv.IVCorrTotal);
  v.ShowCellImage(path.string());
}

// The voltage-clamp steps after a successful read: correction flags and
// ignored sections cleared, the y range of the trace; then the recording's
// own settings file, and "Leak subtract" only with leak pulses, whatever
// that file said.
void AfterVCRead(ShellView& v, const fs::path& path, bool fromRecent) {
  shell.VCCorrTotal = 0;
  ClearSectionsAndRanges();
  PrepareVCAfterOpen();
  NoteLoadedFile(path, fromRecent, v);
  ResetCellTypeSelection();
  v.ResetCellTypeCombos();
  if (cfg.LoadSettings) v.LoadAnalysisSettings(4);
  const bool leakPulses = markers.Level3Count > 0;
  if (!leakPulses) {
    cfg.LeakSub = 0;
    v.SetCheckBox("cb_vcleaksub", false);
  }
  v.EnableMenuItem("cb_vcleaksub", leakPulses);
  ShowCorrCount(v, shell.VCCorrTotal);
  view.FullFirstSample = 0;
  view.FullLastSample = rec.TraceLength - 1;
  RunVCAnalysis(v, 0, true);
  v.ShowCellImage(path.string());
}

// mEPSC: the previous recording's corrections, sections and ranges are
// cleared, the recording's own settings file is read, and only a trace that
// can be prepared (2 s at least) is analysed; otherwise nothing is loaded.
// The mEPSC steps of an open and of the re-run after the acquisition
// settings: manual mode left, the previous corrections, sections and ranges
// cleared, the recording's own settings file read, and the trace prepared;
// false (nothing loaded) when there is no current trace or it cannot be
// prepared (shorter than 2 s).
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
  if (cfg.LoadSettings) v.LoadAnalysisSettings(2);
  rec.DataLoaded = 0;
  if (!rec.ImTrace || !PrepareMEPSCView(v, KeepMepscThreshold(shell.AnalysisFileApplied != 0)))
    return false;
  ShowCorrCount(v, ev.EventCorrCount);
  rec.DataLoaded = 1;
  return true;
}

void AfterMepscRead(ShellView& v, const fs::path& path, bool fromRecent) {
  // The amplitude window is the recording's own: only its settings file
  // switches it on.
  cfg.MAmpTh = 0;
  v.SetCheckBox("cb_ampth", false);
  if (!RestartMepscRecording(v)) return;
  NoteLoadedFile(path, fromRecent, v);
  cfg.MEPSCSettingsChanged = 0;
  RunMEPSCAnalysis(v);
  v.ShowCellImage(path.string());
}

// Spike trains and plates: spikes of a sampled trace are detected, the
// window is laid out for one train or a plate, the recording's own settings
// file is read, and the view of the train or plate decides whether the
// recording is shown (a train of 1 s at least with a trace or 5 spikes, a
// plate of 1 s at least).
void AfterSpTRead(ShellView& v, const fs::path& path, bool fromRecent) {
  ClearSectionsAndRanges();
  ClearZoomRectFlags();
  v.HideZoomRect();
  cfg.SpTCursorsOn = 0;
  if (!cfg.MultiUnitMode) PrepareSpTAfterOpen();
  cfg.SpectrogramDone = 0;
  rec.DataLoaded = 0;
  const int mode = cfg.MultiUnitMode ? 3 : 2;
  if ((mode == 3 && cfg.LayoutMode == 2) || (mode == 2 && cfg.LayoutMode == 3)) {
    cfg.LayoutMode = static_cast<uint8_t>(mode);
    v.LayOut();
  }
  SetIgnoredSectionColors(kDarkSlateGrey);
  if (cfg.LoadSettings) v.LoadAnalysisSettings(3);
  // Sections the recording's settings file restored leave their spikes out.
  if (!cfg.MultiUnitMode && view.IgnoredCount > 0) FindTrainSpikes();
  const bool shown = cfg.MultiUnitMode ? InitMUAView(v) : InitSpTView();
  if (!shown) return;
  rec.DataLoaded = 1;
  const float margin = rec.TraceHasSamples ? 36.0f : 12.0f;
  Panel(kFullPanel).LeftMargin = margin;
  Panel(kZoomPanel).LeftMargin = margin;
  NoteLoadedFile(path, fromRecent, v);
  if (cfg.MultiUnitMode)
    RunMUAAnalysis(v, 0);
  else
    RunSpTAnalysis(v, 0);
  v.ShowCellImage(path.string());
}

// MEA: the electrode combos, the previous recording's sections, ranges,
// corrections and thresholds cleared, manual mode left, the recording's own
// settings file, then the selected electrode's trace is read and analysed.
void AfterMEARead(ShellView& v, const fs::path& path, bool fromRecent) {
  v.FillMeaCombos();
  v.EnableMenuItem("m_savesptdata", false);
  ClearZoomRectFlags();
  v.HideZoomRect();
  ClearSectionsAndRanges();
  ev.EventCorrCount = 0;
  ShowCorrCount(v, 0);
  SetIgnoredSectionColors(kDarkSlateGrey);
  // As "Corr" -> "Auto" does; the analysis below repaints and rescales.
  if (cfg.ManualMode) {
    cfg.ManualMode = 0;
    v.ShowManualMode(false);
  }
  ResetCellTypeSelection();
  v.ResetCellTypeCombos();
  // Thresholds of another recording never reach this one: only its own
  // settings file restores any.
  ClearMEAThresholds();
  if (cfg.LoadSettings) v.LoadAnalysisSettings(5);
  rec.DataLoaded = 1;
  NoteLoadedFile(path, fromRecent, v);
  RunMEAAnalysis(v, 0);
  v.ShowCellImage(path.string());
}

}  // namespace

// ---- labels --------------------------------------------------------------------

void StartCalcTimer() {
  shell.CalcStopwatch.Start();
}

void ShowCalcTime(ShellView& v) {
  if (!shell.CalcStopwatch.running) return;
  shell.CalcStopwatch.Stop();
  v.SetCalcTimeText(CalcTimeText(shell.CalcStopwatch.elapsedMs, workers.WorkerCount));
}

void StartDisplayTimer() {
  shell.DisplayStopwatch.Start();
}

void ShowDisplayTime(ShellView& v) {
  if (!shell.DisplayStopwatch.running) return;
  shell.DisplayStopwatch.Stop();
  v.SetDisplayTimeText(DisplayTimeText(shell.DisplayStopwatch.elapsedMs));
}

void ShowCorrCount(ShellView& v, int count) {
  v.SetCorrText(CorrCountText(count));
}

std::string CaptionText(bool afterOpen) {
  std::string caption = std::string("Ovantrellium ") + VersionText;
  if (afterOpen) caption += " * " + open_state.DataFileName;
  return caption;
}

void RepaintAllPanels(ShellView& v) {
  for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  RepaintPlotBoxes(v);
}

// Every box, hidden or not: a box hidden now may be shown by the next layout.
void SetPlotBoxTitles(ShellView& v) {
  for (int box = 1; box <= 4; ++box)
    v.SetPlotBoxTitle(box, PlotTitle(PlotCodeOf(cfg.CurrentTask, box)));
}

// ---- task switch ---------------------------------------------------------------

void TaskSwitch(ShellView& v, int tabIndex) {
  if (tabIndex < 0 || tabIndex >= kTaskCount) return;
  WaitForWorkers();
  // The switch unloads the recording: keep its analysis settings first.
  SaveLoadedAnalysisSettings(v);
  rec.DataLoaded = 0;
  view.IgnoredCount = 0;
  v.SetCaption(CaptionText(false));  // the recording is unloaded
  ResetCellTypeSelection();
  v.ResetCellTypeCombos();
  RepaintAllPanels(v);
  v.SetEvaluationText("");
  ClearZoomRectFlags();
  v.EnableSendAndList(false);
  // No plate list is in view any more.
  cfg.MultiUnitMode = 0;
  SetPlateViewMenus(v, false);
  ClearTimeLabels(v);

  v.EndWorkbookSession();
  Panel(kFullPanel).LeftMargin = 36;
  Panel(kZoomPanel).LeftMargin = 36;
  const int task = tabIndex + 1;
  cfg.CurrentTask = static_cast<uint8_t>(task);
  cfg.LayoutMode = static_cast<uint8_t>(LookOfTask(task).layoutMode);
  cfg.ManualMode = 0;
  v.ApplyTaskLook(task);
  // The I-V spike-panel items and the MEA spike-area plot belong to their
  // tasks; the spike train has neither, mEPSC and voltage clamp leave them.
  constexpr const char* kIVSpikeItems[] = {"m_ivdraw1st", "m_ivdraw2nd", "m_ivphaseslopeplot",
                                           "m_ivspikelineplot"};
  if (task == 1 || task == 3)
    for (const char* item : kIVSpikeItems) v.EnableMenuItem(item, task == 1);
  if (task == 3 || task == 5) v.EnableMenuItem("m_measpikearea", task == 5);
  SetPlotBoxTitles(v);
  // Every box, hidden or not: nothing is loaded, so the lines are empty.
  for (int box = 1; box <= 4; ++box) v.UpdatePboxStatus(box);
  v.LayOut();
}

// ---- open ----------------------------------------------------------------------

bool OpenDataFile(ShellView& v, const fs::path& path, bool fromRecent) {
  // Opening rewrites the stores that workers read.
  WaitForWorkers();
  LinkMEAThresholdTables();
  SaveLoadedAnalysisSettings(v);
  v.SetBusyCursor(true);
  ClearTimeLabels(v);
  rec.DataLoaded = 0;
  open_state.DataFileName.clear();
  shell.CellImagePath.clear();
  shell.OpenRefusal.clear();
  shell.Dragging = 0;
  cfg.SweepHoverLocked = 0;
  view.VCSweepHoverLocked = 0;
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  // The file clock has its own epoch: the date is kept as Unix seconds.
  shell.DataFileDate = ec ? 0
                          : std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::file_clock::to_sys(written).time_since_epoch())
                                .count();

  shell.ChosenFilePath = path.string();
  // No correction of the recording before is shown: the task's branch shows
  // the count of this one, and its settings file enables Reset when it
  // restores corrections.
  ShowCorrCount(v, 0);
  v.EnableMenuItem("but_correset", false);

  const int task = cfg.CurrentTask;
  // A recording that is only looked at keeps its analysis settings file.
  BeginRecordingSettings(task, path);
  ViewCallbacks callbacks(v);
  const OpenResult r = OpenRecording(task, path, &callbacks);
  if (!r.loaded) {
    // Whatever the stores hold now belongs to no recording.
    rec.DataLoaded = 0;
    open_state.DataFileName.clear();
    shell.DataFilePath.clear();
    shell.OpenRefusal = r.message.empty() ? "the file could not be read" : r.message;
    // The readers' reason, when they give one, on a line under the message.
    if (!r.message.empty())
      v.ShowWarning(r.detail.empty() || r.detail == r.message ? r.message
                                                              : r.message + "\r" + r.detail);
  } else if (task == 1) {
    AfterIVRead(v, path, fromRecent);
  } else if (task == 2) {
    AfterMepscRead(v, path, fromRecent);
  } else if (task == 3) {
    AfterSpTRead(v, path, fromRecent);
  } else if (task == 4) {
    AfterVCRead(v, path, fromRecent);
  } else {
    AfterMEARead(v, path, fromRecent);
  }

  // Common end.
  shell.CalcStopwatch.Stop();
  v.SetBusyCursor(false);
  v.EnableSendAndList(rec.DataLoaded != 0);
  if (!rec.DataLoaded) ShowNothingLoaded(v, task);
  // Only a plate list in view keeps the multi-unit view and its menus.
  if (!rec.DataLoaded || task != 3) cfg.MultiUnitMode = 0;
  SetPlateViewMenus(v, cfg.MultiUnitMode != 0);
  v.SetCaption(CaptionText(true));
  SetPlotBoxTitles(v);
  return rec.DataLoaded != 0;
}

// ---- runners ---------------------------------------------------------------------

void RunIVAnalysis(ShellView& v, int stage, bool redraw) {
  WaitForWorkers();
  workers.WorkerCount = 1;
  view.SingleSweepView = 0;
  view.SelectedSweep = 0;
  StartCalcTimer();
  RunIVChain(stage);
  ShowCalcTime(v);
  AutoscaleAllPanels();
  ResetWindowsToWholeRecording();
  if (redraw) {
    CalcIVYRange();
    FindVisibleIVSweeps(view.FullFirstSample, view.FullLastSample);
  }
  ResetFullZoomLevel();
  StartDisplayTimer();
  if (redraw) {
    v.RepaintPanel(kFullPanel);
    v.RepaintPanel(kZoomPanel);
  }
  if (redraw || stage == 3) v.RepaintPanel(kSpikePanel);
  FinishRun(v, MakeIVDiagnosis());
}

void RunVCAnalysis(ShellView& v, int stage, bool redraw) {
  WaitForWorkers();
  StartCalcTimer();
  view.SingleVCSweepView = 0;
  view.SelectedVCSweep = 0;
  AutoscaleAllPanels();
  ResetWindowsToWholeRecording();
  if (redraw) FindVisibleVCSweepsHook(view.FullFirstSample, view.FullLastSample);
  RunVCChainHook(stage);
  UpdateVCZoomYRange();
  ShowCalcTime(v);
  StartDisplayTimer();
  ResetFullZoomLevel();
  // The mean leak resistance of the selected leak pulses (MOhm).
  v.SetEditText("ed_leakresist", TrimLeadingBlanks(FormatFixed(vc.VCLeakRMean, 6, 1)));
  if (redraw) {
    v.RepaintPanel(kFullPanel);
    v.RepaintPanel(kZoomPanel);
    v.RepaintPanel(kSpikePanel);
  }
  FinishRun(v, MakeVCDiagnosisHook());
}

void RunTaskAnalysis(ShellView& v, int stage) {
  switch (cfg.CurrentTask) {
    case 1:
      RunIVAnalysis(v, stage, true);
      return;
    case 2:
      RunMEPSCAnalysis(v);
      return;
    case 3:
      if (cfg.MultiUnitMode)
        RunMUAAnalysis(v, stage);
      else
        RunSpTAnalysis(v, stage);
      return;
    case 4:
      RunVCAnalysis(v, stage, true);
      return;
    case 5:
      RunMEAAnalysis(v, stage);
      return;
    default:
      return;
  }
}

// ---- acquisition settings ------------------------------------------------------

void AcquisitionRerun(ShellView& v) {
  if (!rec.DataLoaded) return;  // the stores hold no recording to lay out again
  WaitForWorkers();
  if (cfg.CurrentTask == 1) {
    SetChannelBuffers();
    if (!rec.VmTrace || !rec.ImTrace) return;
    DetectATFSteps();
    BuildSweeps();
    CalcIVSweepRanges(rec.VmChannel[0], 0);
    RunIVAnalysis(v, 0, true);
  } else if (cfg.CurrentTask == 2) {
    SetChannelBuffers();
    if (!RestartMepscRecording(v)) {
      RepaintAllPanels(v);
      return;
    }
    cfg.MEPSCSettingsChanged = 1;  // the new channel map is stored with the recording
    RunMEPSCAnalysis(v);
    v.ShowCellImage(shell.DataFilePath);
  }
}

// ---- close -----------------------------------------------------------------------

void CloseSequence(ShellView& v) {
  WaitForWorkers();
  SaveLoadedAnalysisSettings(v);
}

}  // namespace ovn
