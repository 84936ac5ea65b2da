#include "shell/task_runners.h"

#include <algorithm>
#include <string>

#include "analysis/common/diagnosis_lines.h"
#include "analysis/mea/mea_chain.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_diagnosis.h"
#include "analysis/mepsc/mepsc_filter.h"
#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_train.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "plots/plot_box.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"
#include "results/spike_file.h"
#include "results/statistics.h"
#include "settings/settings_io.h"
#include "shell/labels.h"
#include "shell/refresh.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/tasks/task_unit.h"
#include "shell/zoom_commands.h"

namespace ovn {

namespace {

constexpr Argb kDarkSlateGrey = 0xFF2F4F4F;

// The view the completions of the workers repaint: that of the runner that
// started them.
ShellView* completionView = nullptr;

void MarkAllPanelsForAutoscale() {
  for (int p = 1; p <= kPanelCount; ++p) Panel(p).Autoscale = 1;
}

// The zoom rectangle (one at a time, of whichever task) is gone.
void DropZoomRect(ShellView& v) {
  ClearZoomRectFlags();
  v.HideZoomRect();
}

void ResetFullZoom() {
  shell.FullZoomLevel = 0;
  shell.ScrollViewport = 100;
  panels.FullZoomLevel = 0;
  panels.Viewport = 100;
  panels.ScrollValue = 0;
}

// Box 1 always, boxes 2-4 when visible, each with its status line, when
// `wanted` accepts the box's plot code.
template <class Wanted>
void RepaintBoxes(ShellView& v, int lastBox, Wanted wanted) {
  for (int box = 1; box <= lastBox; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    if (!wanted(UnitInView().BoxCode(box))) continue;
    v.RepaintPanel(box);
    v.UpdatePboxStatus(box);
  }
}

bool IsFitPlot(int code) {
  return code == 105 || code == 106 || code == 107;
}

// The end of every runner: display time, pending events, evaluation text.
void Finish(ShellView& v, const std::string& diagnosis) {
  ShowDisplayTime(v);
  v.ProcessPendingEvents();
  v.SetEvaluationText(EvaluationText(diagnosis));
}

// "-25.3": one decimal in a field of `width`, leading blanks removed.
std::string ThresholdText(float x, int width) {
  return TrimLeadingBlanks(FormatFixed(x, width, 1));
}

}  // namespace

// ---- mEPSC ------------------------------------------------------------------------

bool PrepareMEPSCView(ShellView& v, bool keepThreshold) {
  const int32_t sectionsBefore = view.IgnoredCount;
  const uint8_t algorithm = cfg.MAlgorithm;
  if (!PrepareMEPSCTrace(keepThreshold)) return false;
  // Detector 3 needs room for its baseline trace; without it the first
  // detector runs, and the combo says so.
  if (algorithm == 3 && cfg.MAlgorithm == 1) v.SetComboIndex("combo_mepscalg", 0);
  ResetFullZoom();
  panels.CurrentEventDeleted = 0;  // the steps start afresh on a new trace
  if (view.IgnoredCount > sectionsBefore) {
    SetIgnoredSectionColors(kDarkSlateGrey);
    v.EnableMenuItem("m_mepscclearignored", true);
  }
  if (cfg.MEstimNoiseAllowed && !keepThreshold)
    v.SetEditText("ed_mepscestimnoise", ThresholdText(cfg.MEstimNoise, 5));
  return true;
}

void RunMEPSCAnalysis(ShellView& v) {
  mepsc.MepscFitCount = 0;
  MarkAllPanelsForAutoscale();
  if (workers.RunningWorkers >= 1) return;  // a fit or filter run still goes
  StartCalcTimer();
  RunMepscMeasures();
  // The events of both windows: the full panel draws its dots from them.
  RefreshFinders();
  CalcMEPSCStats(1);
  completionView = &v;
  FitMepscEvents([](TCalcThread* worker) {
    MepscFitThreadDone(worker);
    if (workers.RunningWorkers == 0 && completionView) OnMEPSCFitThreadDone(*completionView);
  });
  StartDisplayTimer();
  v.RepaintPanel(kFullPanel);
  RepaintBoxes(v, 4, [](int code) { return !IsFitPlot(code); });
  Finish(v, MakeMepscDiagnosis());
}

void OnMEPSCFitThreadDone(ShellView& v) {
  // The fits are merged by the analysis' own completion; what is left is
  // their statistics and the views that show them.
  CalcMEPSCStats(2);
  v.ProcessPendingEvents();
  ShowCalcTime(v);
  v.RepaintPanel(kZoomPanel);
  v.RepaintPanel(kSpikePanel);
  RepaintBoxes(v, 4, IsFitPlot);
}

bool MepscFilterGo(ShellView& v) {
  if (!rec.DataLoaded || rec.TraceLength < kFirMinSamples ||
      !MepscFilterFrequencyUsable(cfg.MFilterFreq) || workers.RunningWorkers > 0)
    return false;
  StartCalcTimer();
  v.EnableMenuItem("but_mepscfiltergo", false);
  v.EnableMenuItem("ed_filterfreq", false);
  v.SetEditText("ed_mepscsmooth", "0");
  cfg.MSmoothOrder = 0;  // the filter replaces the smoothing
  v.SetBusyCursor(true);
  MakeFirKernel(static_cast<float>(cfg.MFilterFreq * rec.SampleInterval), cfg.MFilterHP != 0);
  const bool started = FilterMepscTrace([](TCalcThread*) {
    if (--workers.RunningWorkers <= 0) {
      workers.RunningWorkers = 0;
      FinishMepscFilter();
    }
  });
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

// ---- spike trains and plates ------------------------------------------------------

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
  NotePlotBoxVisibility(v);  // the plot data cover the visible boxes only
  StartCalcTimer();
  MarkAllPanelsForAutoscale();
  if (stage == 0) DropZoomRect(v);
  const std::string diagnosis = RunSpTAnalysisHeadless(stage);
  CalcSpTStats();
  ShowCalcTime(v);
  StartDisplayTimer();
  if (stage == 0 || stage == 1)
    for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  const auto sdf = [](int code) {
    return code == 206 || code == kPlotSDFSpectrum || code == kPlotSDFSpectrogram;
  };
  if (stage == 0)
    RepaintBoxes(v, 4, [](int) { return true; });
  else if (stage == 1)
    RepaintBoxes(v, 4, [&](int code) { return !sdf(code); });
  else if (stage == 2)
    RepaintBoxes(v, 4, [&](int code) { return sdf(code) || code == kPlotBurstSDF; });
  Finish(v, diagnosis);
}

void RunMUAAnalysis(ShellView& v, int stage) {
  NotePlotBoxVisibility(v);  // the plot data cover the visible boxes only
  StartCalcTimer();
  MarkAllPanelsForAutoscale();
  if (stage == 0) DropZoomRect(v);
  completionView = &v;
  SetMUASpectraDoneHook([] {
    if (!completionView) return;
    ShellView& cv = *completionView;
    cv.ProcessPendingEvents();
    // The label follows the spectra, also when a plot choice or a new zoom
    // window started them after the runner had shown its time.
    shell.CalcStopwatch.Stop();
    cv.SetCalcTimeText(CalcTimeText(MUASpectraWorkersMs(), workers.WorkerCount));
    RepaintBoxes(cv, 2, [](int code) { return code == kPlotSDFSpectrum; });
  });
  const std::string diagnosis = RunMUAAnalysisHeadless(stage);
  const int e = rec.CurrentElectrode;
  if (e >= 0 && e < 64) {
    const int32_t* n = MEASpikeCountRef(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel);
    CalcMUAStats(e, mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e], mua.MUAZoomFirstBurst[e],
                 mua.MUAZoomLastBurst[e], n ? *n : 0);
  }
  ShowCalcTime(v);
  StartDisplayTimer();
  if (stage == 0 || stage == 1)
    for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  const auto busy207 = [](int code) { return code == kPlotSDFSpectrum && cfg.ThreadedSDFBusy; };
  if (stage == 0) {
    RepaintBoxes(v, 2, [&](int code) { return !busy207(code); });
  } else if (stage == 1) {
    RepaintBoxes(v, 2, [](int code) {
      return code != 206 && code != kPlotSDFSpectrum && code != kPlotBurstSDF;
    });
  } else if (stage == 2) {
    RepaintBoxes(v, 2, [](int code) { return code == 206 || code == kPlotBurstSDF; });
    RepaintBoxes(v, 2, [&](int code) { return !busy207(code); });
  }
  Finish(v, diagnosis);
}

void RunMEAAnalysis(ShellView& v, int stage) {
  if (!rec.DataLoaded) return;
  NotePlotBoxVisibility(v);  // the plot data cover the visible boxes only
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
  if (stage == 0) v.SetEditText("ed_meaevth", ThresholdText(mea.MEAThreshold, 6));
  CalcSpTStats();
  ShowCalcTime(v);
  v.SetBusyCursor(false);
  StartDisplayTimer();
  v.EnableMenuItem("m_savesptdata", ev.MEASpikeCount > 0);
  if (stage == 0 || stage == 3) v.RepaintPanel(kFullPanel);
  if (stage == 0 || stage == 1 || stage == 3) v.RepaintPanel(kZoomPanel);
  if (stage == 0 || stage == 3) v.RepaintPanel(kSpikePanel);
  for (int box = 1; box <= 4; ++box)
    if (box == 1 || v.PlotBoxVisible(box)) Panel(box).Autoscale = 1;
  RepaintBoxes(v, 4, [](int) { return true; });
  Finish(v, diagnosis);
  // An electrode whose trace was refused says why, as a refused open does.
  if (stage == 0 && !refusal.empty()) v.ShowWarning(refusal);
}

int SaveMEASpikeTimes(ShellView& v) {
  if (!rec.DataLoaded || !TaskShown(Task::MEA)) return 0;
  v.SetEvaluationText("Detecting spikes in MEA recording...");
  v.ProcessPendingEvents();
  v.SetBusyCursor(true);
  const std::filesystem::path file = shell.DataFilePath;
  const std::string date = FileDateText(file);
  const std::string folder = shell.SettingsFolder;
  int written = 0;
  WriteLog log;
  WalkMEAElectrodes(file, [&](int32_t, int32_t) {
    if (ExportSpikesOvnd(folder, open_state.DataFileName, date) != OvndWrite::Failed) ++written;
  });
  v.SetBusyCursor(false);
  RunMEAAnalysis(v, 0);
  ShowWrittenFiles(v, log, "Spike times");
  return written;
}

}  // namespace ovn
