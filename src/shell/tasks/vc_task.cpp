// The voltage-clamp task: voltage steps of one recording with their leak
// pulses, the current responses, their peaks and fits. Its parameters and
// trace list go to the workbook only.
#include "analysis/common/diagnosis_lines.h"
#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_diagnosis.h"
#include "analysis/vc/vc_peaks.h"
#include "analysis/vc/vc_store.h"
#include "drawing/notes.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/spike_panel.h"
#include "panels/zoom_vc.h"
#include "readers/protocol/episodes.h"
#include "shell/labels.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/tasks/task_units.h"
#include "shell/tasks/unit_steps.h"

namespace ovn {

namespace {

class VCTask final : public TaskUnit {
 public:
  Task Kind() const override { return Task::VC; }
  TaskLook Look() const override {
    return {1,
            tables.TaskColors[Number()],
            "Full trace",
            "Current responses",
            "Voltage commands",
            SpikePopup::None,
            "VClamp",
            "lab_vcsettings"};
  }

  void SwitchTo(ShellView&) const override {}

  // Correction flags and ignored sections cleared, the y range of the
  // trace; then the recording's own settings file, and "Leak subtract" only
  // with leak pulses, whatever that file said.
  void AfterRead(ShellView& v, const std::filesystem::path& path, bool fromRecent) const override {
    shell.VCCorrTotal = 0;
    ClearSectionsAndRanges();
    PrepareVCAfterOpen();
    NoteLoadedFile(path, fromRecent, Number(), v);
    ResetCellTypeSelection();
    v.ResetCellTypeCombos();
    if (cfg.LoadSettings) v.LoadAnalysisSettings(Number());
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
  // The leak resistance stays as a task switch leaves it.
  void ShowNothingLoaded(ShellView&) const override {}
  bool KeepsPlateView() const override { return false; }
  std::string AcquisitionRerun(ShellView&, bool) const override { return {}; }

  void Run(ShellView& v, int stage) const override { RunVCAnalysis(v, stage, true); }
  void Reanalyse(ShellView& v) const override { RunVCAnalysis(v, 0, true); }
  // The count goes with the flags: the next drag counts from 0.
  bool ClearCorrections() const override {
    ClearVCFlags();
    shell.VCCorrTotal = 0;
    return true;
  }
  void RerunAfterReset(ShellView& v) const override { RunVCAnalysis(v, 0, true); }

  // The runner finds the visible steps and y ranges itself.
  void FindItems() const override {}
  void FollowFullWindow() const override {}
  void CalcPlotData(bool) const override {}
  bool CalcPlotDataLeftByDrag() const override { return false; }
  void CalcZoomStatistics() const override {}
  bool BoxWaits(int) const override { return false; }
  void UpdateZoomYRange() const override { UpdateVCZoomYRange(); }

  bool SpikeTimesOnly() const override { return false; }
  bool PlateView() const override { return false; }
  bool CursorsInFullPanel() const override { return true; }
  bool RangesInZoom() const override { return true; }
  bool KeepsBoxOnRangeChange(int) const override { return false; }
  bool Offers(ZoomCommand c) const override {
    return c == ZoomCommand::VCAutoscale || c == ZoomCommand::VCShowLeak ||
           c == ZoomCommand::VCExportTraces || c == ZoomCommand::VCAnimate;
  }
  SpikePainter SpikePanelPainter() const override {
    return SpikePanelPaints() ? PaintSpikePanel : nullptr;
  }
  std::string SpikePanelTitle() const override { return {}; }
  void ExportTraceAndEvents(ShellView&) const override {}
  void ExcludeArtefacts(ShellView&) const override {}
  AnimationRun AnimateZoom(AnimationHost& host, PlotBoxView&, ZoomCommand c) const override {
    if (c == ZoomCommand::VCAnimate && markers.Level4Count > 1)
      return AnimateVCTraces(host, CurrentAnimationSetup());
    return {};
  }
  void ManualModeChanged(ShellView&) const override {}
  bool StepsEvents() const override { return false; }
};

}  // namespace

const TaskUnit& VCUnit() {
  static const VCTask unit;
  return unit;
}

// ---- the runner ----

void RunVCAnalysis(ShellView& v, int stage, bool redraw) {
  WaitForWorkers();
  StartCalcTimer();
  view.SingleVCSweepView = 0;
  view.SelectedVCSweep = 0;
  MarkAllPanelsForAutoscale();
  ResetWindowsToWholeRecording();
  if (redraw) FindVisibleVCSweepsHook(view.FullFirstSample, view.FullLastSample);
  RunVCChainHook(stage);
  UpdateVCZoomYRange();
  ShowCalcTime(v);
  StartDisplayTimer();
  ResetFullZoom();
  // The mean leak resistance of the selected leak pulses (MOhm).
  v.SetEditText("ed_leakresist", OneDecimalText(vc.VCLeakRMean));
  if (redraw) {
    v.RepaintPanel(kFullPanel);
    v.RepaintPanel(kZoomPanel);
    v.RepaintPanel(kSpikePanel);
  }
  RepaintPlotBoxes(v);
  FinishRunner(v, MakeVCDiagnosisHook());
}

// ---- the analysis as the runner frame calls it ----

// The chain runs at stage 0 only; other stages only redisplay.
void RunVCChainHook(int stage) {
  if (stage == 0) RunVCAnalysisHeadless();
}

void FindVisibleVCSweepsHook(int32_t first, int32_t last) {
  FindVisibleVCSweeps(first, last);
}

std::string MakeVCDiagnosisHook() {
  std::string text;
  MakeVCDiagnosis(text);
  return text;
}

}  // namespace ovn
