#include "shell/sequences.h"

#include <chrono>
#include <system_error>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_diagnosis.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/vc/vc_chain.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/zoom_vc.h"
#include "plots/plot_box.h"
#include "readers/open/open_recording.h"
#include "settings/analysis_settings.h"
#include "shell/labels.h"
#include "shell/shell_state.h"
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
  v.SetEvaluationText(diagnosis);
}

void NoteLoadedFile(const fs::path& path, bool fromRecent, ShellView& v) {
  shell.DataFileFolder = path.parent_path().string();
  if (!shell.DataFileFolder.empty() && shell.DataFileFolder.back() != '/')
    shell.DataFileFolder += '/';
  shell.DataFilePath = path.string();
  if (!fromRecent && AddRecentFile(path.string(), cfg.CurrentTask)) v.UpdateRecentMenu();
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

// The voltage-clamp steps after a successful read: leak subtraction off
// without leak pulses, correction flags and ignored sections cleared, the
// y range of the trace; then the recording's own settings file.
void AfterVCRead(ShellView& v, const fs::path& path, bool fromRecent) {
  shell.VCCorrTotal = 0;
  ClearSectionsAndRanges();
  PrepareVCAfterOpen();
  NoteLoadedFile(path, fromRecent, v);
  ResetCellTypeSelection();
  v.ResetCellTypeCombos();
  if (cfg.LoadSettings) v.LoadAnalysisSettings(4);
  view.FullFirstSample = 0;
  view.FullLastSample = rec.TraceLength - 1;
  RunVCAnalysis(v, 0, true);
  v.ShowCellImage(path.string());
}

// mEPSC, spike train and MEA: the recording is read; their preparation and
// analyses are not wired in yet, so the panels are reset and repainted.
void AfterOtherRead(ShellView& v, const fs::path& path, bool fromRecent) {
  const int task = cfg.CurrentTask;
  ClearSectionsAndRanges();
  for (uint8_t& z : shell.ZoomRectShown) z = 0;
  if (task == 3) {
    const int mode = cfg.MultiUnitMode ? 3 : 2;
    if ((mode == 3 && cfg.LayoutMode == 2) || (mode == 2 && cfg.LayoutMode == 3)) {
      cfg.LayoutMode = static_cast<uint8_t>(mode);
      v.LayOut();
    }
  } else {
    if (task == 5) v.FillMeaCombos();
    ev.EventCorrCount = 0;
    ShowCorrCount(v, 0);
    ResetCellTypeSelection();
    v.ResetCellTypeCombos();
  }
  SetIgnoredSectionColors(kDarkSlateGrey);
  // Thresholds of another recording never reach this one: only its own
  // settings file restores any.
  if (task == 5) ClearMEAThresholds();
  if (cfg.LoadSettings) v.LoadAnalysisSettings(task);
  rec.DataLoaded = 1;
  NoteLoadedFile(path, fromRecent, v);
  RunTaskAnalysis(v, 0);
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

void SetPlotBoxTitles(ShellView& v) {
  for (int box = 1; box <= 4; ++box)
    if (box == 1 || v.PlotBoxVisible(box))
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
  ResetCellTypeSelection();
  v.ResetCellTypeCombos();
  RepaintAllPanels(v);
  v.SetEvaluationText("");
  for (uint8_t& z : shell.ZoomRectShown) z = 0;
  v.EnableSendAndList(false);

  v.EndWorkbookSession();
  Panel(kFullPanel).LeftMargin = 36;
  Panel(kZoomPanel).LeftMargin = 36;
  const int task = tabIndex + 1;
  cfg.CurrentTask = static_cast<uint8_t>(task);
  cfg.LayoutMode = static_cast<uint8_t>(LookOfTask(task).layoutMode);
  cfg.ManualMode = 0;
  v.ApplyTaskLook(task);
  SetPlotBoxTitles(v);
  v.LayOut();
}

// ---- open ----------------------------------------------------------------------

bool OpenDataFile(ShellView& v, const fs::path& path, bool fromRecent) {
  // Opening rewrites the stores that workers read.
  WaitForWorkers();
  LinkMEAThresholdTables();
  SaveLoadedAnalysisSettings(v);
  v.SetBusyCursor(true);
  rec.DataLoaded = 0;
  open_state.DataFileName.clear();
  shell.CellImagePath.clear();
  shell.Dragging = 0;
  cfg.SweepHoverLocked = 0;
  view.VCSweepHoverLocked = 0;
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  shell.DataFileDate =
      ec ? 0 : std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count();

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
    if (!r.message.empty()) v.ShowWarning(r.message);
  } else if (task == 1) {
    AfterIVRead(v, path, fromRecent);
  } else if (task == 4) {
    AfterVCRead(v, path, fromRecent);
  } else {
    AfterOtherRead(v, path, fromRecent);
  }

  // Common end.
  shell.CalcStopwatch.Stop();
  v.SetBusyCursor(false);
  v.EnableSendAndList(rec.DataLoaded != 0);
  if (!rec.DataLoaded) {
    open_state.DataFileName.clear();
    shell.DataFilePath.clear();
    RepaintAllPanels(v);
  }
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
    case 4:
      RunVCAnalysis(v, stage, true);
      return;
    default:
      WaitForWorkers();
      AutoscaleAllPanels();
      ResetWindowsToWholeRecording();
      ResetFullZoomLevel();
      StartDisplayTimer();
      for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
      FinishRun(v, std::string());
  }
}

// ---- close -----------------------------------------------------------------------

void CloseSequence(ShellView& v) {
  WaitForWorkers();
  SaveLoadedAnalysisSettings(v);
}

}  // namespace ovn
