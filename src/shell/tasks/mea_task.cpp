// The MEA task: one electrode of a multi-electrode recording at a time, its
// spikes detected against a threshold, analysed as a train.
#include "analysis/mea/mea_detect.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_store.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"
#include "results/statistics.h"
#include "results/trace_exports.h"
#include "shell/labels.h"
#include "shell/sequences.h"
#include "shell/task_runners.h"
#include "shell/tasks/task_units.h"
#include "shell/tasks/unit_steps.h"

namespace ovn {

namespace {

class MEATask final : public TaskUnit {
 public:
  Task Kind() const override { return Task::MEA; }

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
  // No electrodes and no threshold.
  void ShowNothingLoaded(ShellView& v) const override {
    v.ClearMeaCombos();
    mea.MEAThreshold = 0;
    v.SetEditText("ed_meaevth", TrimLeadingBlanks(FormatFixed(mea.MEAThreshold, 6, 1)));
  }
  bool KeepsPlateView() const override { return false; }
  void AcquisitionRerun(ShellView&) const override {}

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
  void CalcPlotData() const override {
    CalcSpTPlotData(spt.PlotBoxesVisible, cfg.ISIHistParzen != 0);
  }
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
  std::string HintWhenNotOffered(ZoomCommand) const override { return {}; }

  std::string ParamTableName() const override { return "OVn_Params_MEA"; }
  std::string ListSuffix() const override { return "_TrList"; }
  std::string NoResultWriterText(bool list) const override {
    return list ? kNoListText : std::string();
  }
};

}  // namespace

const TaskUnit& MEAUnit() {
  static const MEATask unit;
  return unit;
}

}  // namespace ovn
