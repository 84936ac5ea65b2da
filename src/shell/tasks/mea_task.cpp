// The MEA task: one electrode of a multi-electrode recording at a time, its
// spikes detected against a threshold, analysed as a train.
#include "analysis/common/diagnosis_lines.h"
#include "analysis/mea/mea_chain.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/spt/spt_diagnosis.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_store.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/spike_panel.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"
#include "results/spike_file.h"
#include "results/statistics.h"
#include "results/trace_exports.h"
#include "settings/settings_edits.h"
#include "settings/settings_io.h"
#include "shell/labels.h"
#include "shell/refresh.h"
#include "shell/sequences.h"
#include "shell/settings_tab.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "shell/tasks/task_units.h"
#include "shell/tasks/unit_steps.h"
#include "shell/zoom_commands.h"

namespace ovn {

namespace {

class MEATask final : public TaskUnit {
 public:
  Task Kind() const override { return Task::MEA; }
  TaskLook Look() const override {
    return {2,
            tables.TaskColors[Number()],
            "Full trace - zoom here",
            "Selection from full trace",
            "Units",
            SpikePopup::Mepsc,
            "MEA",
            "lab_measettings"};
  }

  void SwitchTo(ShellView& v) const override { v.EnableMenuItem("m_measpikearea", true); }

  // The electrode combos, the previous recording's sections, ranges,
  // corrections and thresholds cleared, manual mode left, the recording's
  // own settings file, then the selected electrode's trace is read and
  // analysed.
  void AfterRead(ShellView& v, const std::filesystem::path& path, bool fromRecent) const override {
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
    if (cfg.LoadSettings) v.LoadAnalysisSettings(Number());
    rec.DataLoaded = 1;
    NoteLoadedFile(path, fromRecent, Number(), v);
    RunMEAAnalysis(v, 0);
    v.ShowCellImage(path.string());
  }
  // No electrodes and no threshold: the threshold edit as a start shows it.
  // The well, electrode and threshold boxes stay as they are: with nothing
  // loaded their changes run nothing.
  void ShowNothingLoaded(ShellView&) const override {}
  bool KeepsPlateView() const override { return false; }
  std::string AcquisitionRerun(ShellView&, bool) const override { return {}; }

  // Stage 0 everything (the electrode's trace read again), 1 the bursts, 2
  // the spike density, 3 the detection and what depends on it.
  void Run(ShellView& v, int stage) const override { RunMEAAnalysis(v, stage); }
  void Reanalyse(ShellView& v) const override { RunMEAAnalysis(v, 0); }
  // The electrode keeps no corrections "Reset" could clear.
  bool ClearCorrections() const override { return false; }
  void RerunAfterReset(ShellView& v) const override { RunMEAAnalysis(v, 0); }

  void FindItems() const override {
    FindMEAFullSpikes(view.FullFirstSample, view.FullLastSample);
    FindMEAZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
  }
  void FollowFullWindow() const override { CalcMEAYRange(); }
  void CalcPlotData(bool) const override {
    CalcSpTPlotData(spt.PlotBoxesVisible, cfg.ISIHistParzen != 0);
  }
  bool CalcPlotDataLeftByDrag() const override { return false; }
  void CalcZoomStatistics() const override { CalcSpTStats(); }
  bool BoxWaits(int) const override { return false; }
  void UpdateZoomYRange() const override {}

  bool SpikeTimesOnly() const override { return false; }
  bool PlateView() const override { return false; }
  bool CursorsInFullPanel() const override { return false; }
  bool RangesInZoom() const override { return true; }
  bool KeepsBoxOnRangeChange(int) const override { return false; }
  bool Offers(ZoomCommand c) const override {
    return c == ZoomCommand::ExportTraceEvents || c == ZoomCommand::AnimateTraceSweep;
  }
  SpikePainter SpikePanelPainter() const override {
    return SpikePanelPaints() ? PaintSpikePanel : nullptr;
  }
  std::string SpikePanelTitle() const override { return {}; }
  void ExportTraceAndEvents(ShellView& v) const override {
    v.SetBusyCursor(true);
    ExportMEATrace(ResultsFolder(), open_state.DataFileName, mea.MEABaseline, mea.MEAThreshold);
    v.SetBusyCursor(false);
  }
  void ExcludeArtefacts(ShellView&) const override {}
  AnimationRun AnimateZoom(AnimationHost& host, PlotBoxView& boxes, ZoomCommand c) const override {
    if (c == ZoomCommand::AnimateTraceSweep && rec.TraceLength >= 1000)
      return AnimateSampleWindow(host, boxes, CurrentAnimationSetup(), kZoomPanel);
    return {};
  }
  void ManualModeChanged(ShellView&) const override {}
  bool StepsEvents() const override { return false; }
};

}  // namespace

const TaskUnit& MEAUnit() {
  static const MEATask unit;
  return unit;
}

// ---- the runner and the spike-time export ----

void RunMEAAnalysis(ShellView& v, int stage) {
  if (!rec.DataLoaded) return;
  NotePlotBoxVisibility(v);  // the plot data cover the visible boxes only
  BringSpikeTrainSettingsIntoRange(v);
  StartCalcTimer();
  v.SetBusyCursor(true);
  const std::filesystem::path file = shell.DataFilePath;
  if (stage == 0) {
    ResetFullZoom();
    DropZoomRect(v);
  }
  const std::string diagnosis = RunMEAAnalysisHeadless(file, stage);
  const std::string refusal = MEATraceRefusal(file.filename().string());
  // The spikes of the full window too: the full panel draws their dots.
  RefreshFinders();
  // The electrode's stored or estimated threshold in tenths of a uV.
  if (stage == 0) v.SetEditText("ed_meaevth", OneDecimalText(mea.MEAThreshold));
  CalcSpTStats();
  ShowCalcTime(v);
  v.SetBusyCursor(false);
  StartDisplayTimer();
  v.EnableMenuItem("m_savesptdata", ev.MEASpikeCount > 0);
  // A refused electrode has nothing to send or list, as a refused open has
  // nothing.
  v.EnableSendAndList(!MEAElectrodeRefused());
  if (stage == 0 || stage == 3) v.RepaintPanel(kFullPanel);
  if (stage == 0 || stage == 1 || stage == 3) v.RepaintPanel(kZoomPanel);
  if (stage == 0 || stage == 3) v.RepaintPanel(kSpikePanel);
  for (int box = 1; box <= 4; ++box)
    if (box == 1 || v.PlotBoxVisible(box)) Panel(box).Autoscale = 1;
  RepaintBoxesWhere(v, 4, [](int) { return true; });
  FinishRunner(v, diagnosis);
  // An electrode whose trace was refused says why, as a refused open does.
  if (stage == 0 && !refusal.empty()) ShowBoxAboutRecording(v, true, refusal);
  NoteStoreFull(
      v, SpTStoreFullText(),
      "electrode " + std::to_string(ovnb.SelWell) + "/" + std::to_string(ovnb.SelElectrode));
}

int SaveMEASpikeTimes(ShellView& v) {
  if (!rec.DataLoaded || !TaskShown(Task::MEA)) return 0;
  v.SetEvaluationText("Detecting spikes in MEA recording...");
  v.ProcessPendingEvents();
  v.SetBusyCursor(true);
  const std::filesystem::path file = shell.DataFilePath;
  const std::string date = FileDateText(file);
  const MEASpikeTimesExport done =
      ExportMEASpikeTimes(file, shell.SettingsFolder, open_state.DataFileName, date);
  v.SetBusyCursor(false);
  RunMEAAnalysis(v, 0);
  // Electrodes whose traces are refused or whose writes failed have no
  // channel in the file (an electrode without spikes has one, of 0 spikes):
  // the box names them as the combos do and says why, and what the file
  // holds after the run.
  if (const std::string box = MEASpikeTimesBox(done, file.filename().string()); !box.empty())
    v.ShowWarning(box);
  // Electrodes whose spikes the file holds only up to a full spike store.
  std::string full;
  for (const std::string& line : done.full) full += (full.empty() ? "" : "\r") + line;
  if (!full.empty()) v.ShowInformation(full);
  return done.written;
}

}  // namespace ovn
