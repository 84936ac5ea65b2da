// The spike-train task: one train of spike times, sampled or not, with its
// bursts, spike density and interval plots; and its variant, the
// multi-unit view of a plate list (each electrode of a well a train).
#include "analysis/common/diagnosis_lines.h"
#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_diagnosis.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/spike_spt.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"
#include "results/statistics.h"
#include "results/task_tables.h"
#include "results/trace_exports.h"
#include "shell/labels.h"
#include "shell/refresh.h"
#include "shell/sequences.h"
#include "shell/settings_tab.h"
#include "shell/shell_state.h"
#include "shell/spike_mouse.h"
#include "shell/task_runners.h"
#include "shell/tasks/task_units.h"
#include "shell/tasks/unit_steps.h"

namespace ovn {

namespace {

// A single train. Everything the plate's view does alike is stated here;
// the plate's view (below) states what differs.
class SpikeTrainTask : public TaskUnit {
 public:
  Task Kind() const override { return Task::SpT; }
  TaskLook Look() const override {
    return {2,
            tables.TaskColors[Number()],
            "Full recording/train - zoom here",
            "Selection from full recording/train",
            "Spikes/ISI Poincar\xC3\xA9 map",
            SpikePopup::Unchanged,
            "SpTrain",
            "lab_sptsettings"};
  }

  // The spike train has neither the I-V spike items nor the MEA spike area.
  void SwitchTo(ShellView& v) const override {
    for (const char* item : {"m_ivdraw1st", "m_ivdraw2nd", "m_ivphaseslopeplot",
                             "m_ivspikelineplot", "m_measpikearea"})
      v.EnableMenuItem(item, false);
  }

  // Spikes of a sampled trace are detected, the window is laid out for one
  // train or a plate, the recording's own settings file is read, and the
  // view of the train or plate decides whether the recording is shown (a
  // train of 1 s at least with a trace or 5 spikes, a plate of 1 s at
  // least). The reader has said which of the two was read.
  void AfterRead(ShellView& v, const std::filesystem::path& path, bool fromRecent) const override {
    const bool plate = cfg.MultiUnitMode != 0;
    // A plate-only item of the previous view never reaches a single train.
    if (!plate) UseSingleTrainPlotCodes(v);
    ClearSectionsAndRanges();
    ClearZoomRectFlags();
    v.HideZoomRect();
    cfg.SpTCursorsOn = 0;
    if (!plate) PrepareSpTAfterOpen();
    cfg.SpectrogramDone = 0;
    rec.DataLoaded = 0;
    const int mode = plate ? 3 : 2;
    if ((mode == 3 && cfg.LayoutMode == 2) || (mode == 2 && cfg.LayoutMode == 3)) {
      cfg.LayoutMode = static_cast<uint8_t>(mode);
      v.LayOut();
    }
    SetIgnoredSectionColors(kDarkSlateGrey);
    if (cfg.LoadSettings) v.LoadAnalysisSettings(Number());
    // Sections the recording's settings file restored leave their spikes out.
    if (!plate && view.IgnoredCount > 0) FindTrainSpikes();
    const bool shown = plate ? InitMUAView(v) : InitSpTView();
    if (!shown) {
      // The reader found the file sound, but there is nothing to show.
      RefuseToShow(SpikeViewRefusal(plate));
      return;
    }
    rec.DataLoaded = 1;
    const float margin = rec.TraceHasSamples ? 36.0f : 10.0f;
    Panel(kFullPanel).LeftMargin = margin;
    Panel(kZoomPanel).LeftMargin = margin;
    NoteLoadedFile(path, fromRecent, Number(), v);
    // The unit of the view now loaded runs it.
    UnitInView().Run(v, 0);
    v.ShowCellImage(path.string());
  }
  // Laid out for one train again.
  void ShowNothingLoaded(ShellView& v) const override {
    cfg.MultiUnitMode = 0;
    if (cfg.LayoutMode == 3) {
      cfg.LayoutMode = 2;
      v.LayOut();
    }
  }
  bool KeepsPlateView() const override { return false; }
  std::string AcquisitionRerun(ShellView&, bool) const override { return {}; }

  // Stage 0 everything, 1 the bursts, 2 the spike density.
  void Run(ShellView& v, int stage) const override { RunSpTAnalysis(v, stage); }
  // The train's spikes again, without those of the sections.
  void Reanalyse(ShellView& v) const override {
    FindTrainSpikes();
    InitSpTView();
    Run(v, 0);
  }
  // The train keeps no correction flags besides the sections.
  bool ClearCorrections() const override { return true; }
  // The train gets the spikes of its former sections back.
  void RerunAfterReset(ShellView& v) const override {
    FindTrainSpikes();
    Run(v, 0);
  }

  void FindItems() const override {
    if (rec.TraceHasSamples) {
      FindFullSpikes(view.FullFirstSample, view.FullLastSample);
      FindZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
    } else {
      FindFullSpikesT(view.FullFirstTime, view.FullLastTime);
      FindZoomSpikesT(view.ZoomFirstTime, view.ZoomLastTime);
    }
  }
  void FollowFullWindow() const override {}
  void CalcPlotData(bool) const override {
    CalcSpTPlotData(spt.PlotBoxesVisible, cfg.ISIHistParzen != 0);
  }
  bool CalcPlotDataLeftByDrag() const override { return false; }
  void CalcZoomStatistics() const override { CalcSpTStats(); }
  bool BoxWaits(int) const override { return false; }
  void UpdateZoomYRange() const override {}

  bool SpikeTimesOnly() const override { return !rec.TraceHasSamples; }
  bool PlateView() const override { return false; }
  bool CursorsInFullPanel() const override { return false; }
  bool RangesInZoom() const override { return true; }
  bool KeepsBoxOnRangeChange(int box) const override {
    // The spectrogram keeps its picture until it is computed again.
    return PlotCode(Number(), box) == kPlotSDFSpectrogram;
  }
  // A recording of spike times has no trace to export.
  bool Offers(ZoomCommand c) const override {
    if (c == ZoomCommand::ExportTraceEvents) return !rec.DataLoaded || rec.TraceHasSamples;
    return c == ZoomCommand::AnimateTraceSweep;
  }
  // The train's spikes and its interval map, scaled to the longest interval.
  SpikePainter SpikePanelPainter() const override {
    return [](Bitmap& b, Canvas& box, int width, int height) {
      PaintSpikeSpT(b, box, width, height, stats.SpTStats.ISI.Max);
    };
  }
  // The panel shows the train's spikes, loaded or not.
  std::string SpikePanelTitle() const override { return Look().spikeTitle; }
  void ExportTraceAndEvents(ShellView&) const override {
    if (rec.TraceHasSamples) ExportSpTTrace(ResultsFolder(), open_state.DataFileName);
  }
  void ExcludeArtefacts(ShellView&) const override {}
  AnimationRun AnimateZoom(AnimationHost& host, PlotBoxView& boxes, ZoomCommand c) const override {
    if (c == ZoomCommand::AnimateTraceSweep && ev.SpikeCount >= 50)
      return AnimateSpTWindow(host, boxes, CurrentAnimationSetup(), kZoomPanel);
    return {};
  }
  void ManualModeChanged(ShellView&) const override {}
  bool StepsEvents() const override { return false; }
};

// The plate's view: the electrodes of the well in view, each a train; its
// spectra may still be written by workers.
class PlateTask final : public SpikeTrainTask {
 public:
  bool KeepsPlateView() const override { return true; }

  // Stage 0 everything, 1 the bursts, 2 the spike density.
  void Run(ShellView& v, int stage) const override { RunMUAAnalysis(v, stage); }
  // The electrodes' spikes without those of the sections.
  void Reanalyse(ShellView& v) const override { Run(v, 0); }
  void RerunAfterReset(ShellView& v) const override { Run(v, 0); }

  void FindItems() const override {
    FindMUAFullSpikes(rec.CurrentWell, view.FullFirstTime, view.FullLastTime);
    FindMUAZoomSpikes(rec.CurrentWell, view.ZoomFirstTime, view.ZoomLastTime);
  }
  // A move of a drag leaves the spectra to its end: no move waits for
  // them or starts any.
  void CalcPlotData(bool dragMove) const override {
    if (dragMove)
      CalcMUAPlotDataOfDragMove();
    else
      CalcMUAPlotData(0);
  }
  bool CalcPlotDataLeftByDrag() const override { return CalcMUASpectraLeftByDrag(); }
  void CalcZoomStatistics() const override {
    const int e = rec.CurrentElectrode;
    if (e < 0 || e >= kMaxElectrodes) return;
    CalcMUAStats(e, mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e], mua.MUAZoomFirstBurst[e],
                 mua.MUAZoomLastBurst[e],
                 PlateSpikeCount(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel));
  }
  bool BoxWaits(int box) const override {
    const int code = CurrentPlotCode(box);
    return SpectrumBoxBusy(code) ||
           (MUASpectraLeftToDragEnd() && (code == kPlotSDFSpectrum || code == kPlotMUACoherence));
  }

  bool PlateView() const override { return rec.DataLoaded != 0; }
  bool Offers(ZoomCommand c) const override {
    if (c == ZoomCommand::ExportTraceEvents) return !rec.DataLoaded;
    return c == ZoomCommand::AnimateTraceSweep;
  }
  AnimationRun AnimateZoom(AnimationHost& host, PlotBoxView& boxes, ZoomCommand c) const override {
    if (c == ZoomCommand::AnimateTraceSweep)
      return AnimateMUAWindow(host, boxes, CurrentAnimationSetup(), kZoomPanel);
    return {};
  }

  // The plate map: the wells and electrodes to choose from.
  SpikePainter SpikePanelPainter() const override { return PaintPlateMap; }
  std::string SpikePanelTitle() const override { return PlateMapTitle(); }
};

// What a run of a train or of a plate begins with: the plot data cover the
// visible boxes only, the settings are brought into range, the stopwatch
// starts, every panel rescales and a whole run (stage 0) drops the zoom
// rectangle.
void BeginSpikeTrainRun(ShellView& v, int stage) {
  NotePlotBoxVisibility(v);
  BringSpikeTrainSettingsIntoRange(v);
  StartCalcTimer();
  MarkAllPanelsForAutoscale();
  if (stage == 0) DropZoomRect(v);
}

}  // namespace

const TaskUnit& SpikeTrainUnit() {
  static const SpikeTrainTask unit;
  return unit;
}

const TaskUnit& MultiUnitPlateUnit() {
  static const PlateTask unit;
  return unit;
}

// ---- spike trains and plates ------------------------------------------------------

std::string SpikeViewRefusal(bool plate) {
  if (plate && !(rec.RecordingDuration > 0)) return "no electrode of the file holds a spike";
  if (!(rec.RecordingDuration >= 1.0f)) return TooShortText(rec.RecordingDuration, 1);
  if (!plate && !rec.TraceHasSamples && ev.SpikeCount < 5)
    return "the train holds " + std::to_string(ev.SpikeCount) +
           (ev.SpikeCount == 1 ? " spike" : " spikes") + "; at least 5 are needed";
  return {};
}

bool InitSpTView() {
  if (!(rec.RecordingDuration >= 1.0f)) return false;
  if (!rec.TraceHasSamples && ev.SpikeCount < 5) return false;
  view.FullFirstTime = view.ZoomFirstTime = 0;
  view.FullLastTime = view.ZoomLastTime = rec.RecordingDuration;
  if (rec.TraceHasSamples) {
    view.FullFirstSample = view.ZoomFirstSample = 0;
    view.FullLastSample = view.ZoomLastSample = std::max(rec.TraceLength - 1, 0);
    CalcSpTYRange();
  } else {
    view.FullYMin = view.ZoomYMin = 0;
    view.FullYMax = view.ZoomYMax = 1.0f;
  }
  ResetFullZoom();
  return true;
}

bool InitMUAView(ShellView& v) {
  if (!(rec.RecordingDuration >= 1.0f)) return false;
  view.FullFirstTime = view.ZoomFirstTime = 0;
  view.FullLastTime = view.ZoomLastTime = rec.RecordingDuration;
  view.FullYMin = view.ZoomYMin = 0;
  view.FullYMax = view.ZoomYMax = static_cast<float>(rec.ElectrodesInUse);
  ResetFullZoom();
  if (panels.SpTZoomRectOn) DropZoomRect(v);
  return true;
}

void RunSpTAnalysis(ShellView& v, int stage) {
  BeginSpikeTrainRun(v, stage);
  const std::string diagnosis = RunSpTAnalysisHeadless(stage);
  CalcSpTStats();
  ShowCalcTime(v);
  StartDisplayTimer();
  if (stage == 0 || stage == 1)
    for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  const auto sdf = [](int code) {
    return code == kPlotSDF || code == kPlotSDFSpectrum || code == kPlotSDFSpectrogram;
  };
  if (stage == 0)
    RepaintBoxesWhere(v, 4, [](int) { return true; });
  else if (stage == 1)
    RepaintBoxesWhere(v, 4, [&](int code) { return !sdf(code); });
  else if (stage == 2)
    RepaintBoxesWhere(v, 4, [&](int code) { return sdf(code) || code == kPlotBurstSDF; });
  FinishRunner(v, diagnosis);
  NoteStoreFull(v, SpTStoreFullText());
}

void RunMUAAnalysis(ShellView& v, int stage) {
  BeginSpikeTrainRun(v, stage);
  SetCompletionView(v);
  SetMUASpectraDoneHook([] {
    if (!CompletionView()) return;
    ShellView& cv = *CompletionView();
    cv.ProcessPendingEvents();
    // The runner has shown its time already: the label changes only while
    // the calculation stopwatch still runs.
    ShowCalcTime(cv);
    RepaintBoxesWhere(cv, 2, [](int code) { return code == kPlotSDFSpectrum; });
  });
  const std::string diagnosis = RunMUAAnalysisHeadless(stage);
  const int e = rec.CurrentElectrode;
  if (e >= 0 && e < 64) {
    CalcMUAStats(e, mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e], mua.MUAZoomFirstBurst[e],
                 mua.MUAZoomLastBurst[e],
                 PlateSpikeCount(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel));
  }
  ShowCalcTime(v);
  StartDisplayTimer();
  if (stage == 0 || stage == 1)
    for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  // Spectra still computed on workers show none until their completion
  // repaints them: no box keeps those of the well or settings before.
  if (stage == 0 || stage == 2) {
    RepaintBoxesWhere(v, 2, [](int) { return true; });
  } else if (stage == 1) {
    RepaintBoxesWhere(v, 2, [](int code) {
      return code != kPlotSDF && code != kPlotSDFSpectrum && code != kPlotBurstSDF;
    });
  }
  FinishRunner(v, diagnosis);
  std::string full;
  for (const std::string& text : MUAStoreFullTexts()) full += (full.empty() ? "" : "\r") + text;
  NoteStoreFull(v, full, "well " + std::to_string(rec.CurrentWell));
}

}  // namespace ovn
