// The I-V task: current steps of one recording, their sweeps, spikes and
// passive properties; the cursors stand in the full panel, the ranges of
// interest only there.
#include "analysis/common/diagnosis_lines.h"
#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_diagnosis.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_store.h"
#include "drawing/notes.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/sections.h"
#include "panels/spike_iv.h"
#include "panels/zoom_panel.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "shell/labels.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/tasks/task_units.h"
#include "shell/tasks/unit_steps.h"

namespace ovn {

namespace {

// The spike panel's own drawing and plot items.
constexpr const char* kIVSpikeItems[] = {"m_ivdraw1st", "m_ivdraw2nd", "m_ivphaseslopeplot",
                                         "m_ivspikelineplot"};

class IVTask final : public TaskUnit {
 public:
  Task Kind() const override { return Task::IV; }
  TaskLook Look() const override {
    return {1,
            tables.TaskColors[Number()],
            "Full trace",
            "Voltage traces",
            "Spike shape",
            SpikePopup::IV,
            "I-V",
            "lab_ivsettings"};
  }

  void SwitchTo(ShellView& v) const override {
    for (const char* item : kIVSpikeItems) v.EnableMenuItem(item, true);
  }

  // The correction flags, ignored sections and sweep y ranges of the new
  // recording, its own settings file, then the analysis.
  void AfterRead(ShellView& v, const std::filesystem::path& path, bool fromRecent) const override {
    NoteLoadedFile(path, fromRecent, Number(), v);
    rec.DataLoaded = 1;
    PrepareIVAfterOpen();  // correction flags, ignored sections, sweep y ranges
    view.RoiCount = 0;
    SetIgnoredSectionColors(kDarkSlateGrey);
    ResetCellTypeSelection();
    v.ResetCellTypeCombos();
    if (cfg.LoadSettings) v.LoadAnalysisSettings(Number());
    if (view.IgnoredCount > 0) {
      MarkIgnoredSweeps();
      CalcIVSweepRanges(rec.VmChannel[0], 0);
    }
    RunIVAnalysis(v, 0, true);
    ShowCorrCount(v, iv.IVCorrTotal);
    v.ShowCellImage(path.string());
  }
  void ShowNothingLoaded(ShellView&) const override {}
  bool KeepsPlateView() const override { return false; }

  // The steps and sweeps of the new channel map, the ignored sweeps marked
  // again, then the analysis; the corrections stay. A map the recording
  // cannot be cut into sweeps with is refused as its open is. The map as it
  // was (a gain or a unit changed) keeps the steps and sweeps the recording
  // has: the step detector of text exports may place the steps of an ABF
  // episodic recording a sample away from where its open found them
  // (2020_03_02_0000.abf: 1311 for 1312), which moves values of the rows.
  std::string AcquisitionRerun(ShellView& v, bool mapChanged) const override {
    if (mapChanged) {
      const OpenResult r = LayOutIVSweepsAgain(open_state.DataFileName);
      if (!r.loaded)
        return r.message.empty() ? "Error opening " + open_state.DataFileName : r.message;
      if (view.IgnoredCount > 0) MarkIgnoredSweeps();
    }
    CalcIVSweepRanges(rec.VmChannel[0], 0);
    RunIVAnalysis(v, 0, true);
    return {};
  }

  void Run(ShellView& v, int stage) const override { RunIVAnalysis(v, stage, true); }
  // The sections were added, cleared or replaced (a settings file read when
  // "Load last settings" is switched on): the sweeps of a section that is
  // gone take part again.
  void Reanalyse(ShellView& v) const override {
    MarkIgnoredSweepsAnew();
    RunIVAnalysis(v, 0, true);
  }
  // The count goes with the flags: the next drag counts from 0.
  bool ClearCorrections() const override {
    ClearIVSweepFlags();
    iv.IVCorrTotal = 0;
    return true;
  }
  // Reset cleared the sections: their sweeps take part again.
  void RerunAfterReset(ShellView& v) const override { Reanalyse(v); }

  // The runner finds the visible sweeps and y ranges itself.
  void FindItems() const override {}
  void FollowFullWindow() const override {}
  void CalcPlotData(bool) const override {}
  bool CalcPlotDataLeftByDrag() const override { return false; }
  void CalcZoomStatistics() const override {}
  bool BoxWaits(int) const override { return false; }
  void UpdateZoomYRange() const override { UpdateIVZoomYRange(); }

  bool SpikeTimesOnly() const override { return false; }
  bool PlateView() const override { return false; }
  bool CursorsInFullPanel() const override { return true; }
  bool RangesInZoom() const override { return false; }
  bool KeepsBoxOnRangeChange(int) const override { return false; }
  bool Offers(ZoomCommand c) const override {
    return c == ZoomCommand::IVAutoscale || c == ZoomCommand::IVSmooth ||
           c == ZoomCommand::IVExportTraces || c == ZoomCommand::IVExportSpikeTimes ||
           c == ZoomCommand::IVAnimate;
  }
  SpikePainter SpikePanelPainter() const override { return PaintSpikeIV; }
  std::string SpikePanelTitle() const override { return {}; }
  void ExportTraceAndEvents(ShellView&) const override {}
  void ExcludeArtefacts(ShellView&) const override {}
  AnimationRun AnimateZoom(AnimationHost& host, PlotBoxView&, ZoomCommand c) const override {
    if (c == ZoomCommand::IVAnimate && rec.EpisodeCount > 2)
      return AnimateIVTraces(host, CurrentAnimationSetup());
    return {};
  }
  void ManualModeChanged(ShellView&) const override {}
  bool StepsEvents() const override { return false; }
};

}  // namespace

const TaskUnit& IVUnit() {
  static const IVTask unit;
  return unit;
}

// ---- the runner ----

void RunIVAnalysis(ShellView& v, int stage, bool redraw) {
  WaitForWorkers();
  workers.WorkerCount = 1;
  view.SingleSweepView = 0;
  view.SelectedSweep = 0;
  StartCalcTimer();
  RunIVChain(stage);
  ShowCalcTime(v);
  MarkAllPanelsForAutoscale();
  ResetWindowsToWholeRecording();
  if (redraw) {
    CalcIVYRange();
    FindVisibleIVSweeps(view.FullFirstSample, view.FullLastSample);
  }
  ResetFullZoom();
  StartDisplayTimer();
  if (redraw) {
    v.RepaintPanel(kFullPanel);
    v.RepaintPanel(kZoomPanel);
  }
  if (redraw || stage == 3) v.RepaintPanel(kSpikePanel);
  RepaintPlotBoxes(v);
  FinishRunner(v, MakeIVDiagnosis());
  NoteStoreFull(v, IVSpikesFullText());
}

}  // namespace ovn
