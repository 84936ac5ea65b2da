/*
 * Runs the spike-train, multi-unit and MEA analyses for the window. Each runner starts the
 * calculation timer, marks panels for autoscaling and calls its headless analysis chain. It then
 * computes statistics, repaints only the panels and plot boxes its stage changed, and ends with
 * the display time and the evaluation text. The Init functions prepare the shared view, shell and
 * panel state before a first run: the time windows, the scroll reset and the zoom-rectangle flags.
 * Spectra of plot 207 may finish on workers after the multi-unit runner returns, and a hook set
 * before its chain routes their completion back to the same view.
 */
#include "shell/spike_runners.h"

#include <string>

#include "analysis/mea/mea_chain.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_diagnosis.h"
#include "analysis/spt/spt_spectrum.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "results/spike_file.h"
#include "results/statistics.h"
#include "settings/settings_io.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"

namespace ovn {

namespace {

constexpr int kSpTRect = 1, kMEARect = 2;  // entries of ZoomRectShown
constexpr int16_t kSpectrumPlot = 207;

// Tests bit `stage` of the mask: 0x3 selects stages 0 and 1, 0x9 stages 0 and 3, and 0xB stages 0,
// 1 and 3. Stages outside 0..7 never match, which keeps the shift in range.
bool InMask(int stage, unsigned mask) {
  return stage >= 0 && stage <= 7 && (mask >> stage) & 1u;
}

// Plot codes are stored task by task, kPlotSlots entries per task, so task 3, box 2 reads entry
// 2*kPlotSlots+1.
int16_t BoxCode(int task, int box) {
  return tables.PlotCodeTable[(task - 1) * kPlotSlots + box - 1];
}

bool CodeIn(int16_t code, std::initializer_list<int16_t> codes) {
  for (int16_t c : codes)
    if (c == code) return true;
  return false;
}

// Box 1 and, where visible, boxes 2..lastBox whose code passes `pick`, each
// with its status line.
template <class Pick>
void RepaintBoxes(ShellView& v, int task, int lastBox, Pick pick) {
  for (int box = 1; box <= lastBox; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    if (!pick(BoxCode(task, box))) continue;
    v.RepaintPanel(box);
    v.UpdatePboxStatus(box);
  }
}

void AutoscaleAll() {
  for (int p = 1; p <= kPanelCount; ++p) Panel(p).Autoscale = 1;
}

// Both the shell and the panels keep a zoom level and a viewport; each goes back to level 0 with a
// viewport of 100, and the scroll goes back to 0.
void ResetScroll() {
  shell.FullZoomLevel = 0;
  shell.ScrollViewport = 100;
  panels.FullZoomLevel = 0;
  panels.Viewport = 100;
  panels.ScrollValue = 0;
}

void TimeWindowsOverRecording() {
  view.FullFirstTime = view.ZoomFirstTime = 0;
  view.FullLastTime = view.ZoomLastTime = rec.RecordingDuration;
}

// The end every runner shares: display time, pending events, evaluation.
void Finish(ShellView& v, const std::string& diagnosis) {
  ShowDisplayTime(v);
  v.ProcessPendingEvents();
  v.SetEvaluationText(diagnosis);
}

// The completion of the spectrum workers of plot 207: their results are in
// the multi-unit store.
void OnSDFThreadDone(ShellView& v) {
  // Cleared first, so that later runners no longer skip boxes of plot 207 as busy.
  cfg.ThreadedSDFBusy = 0;
  v.ProcessPendingEvents();
  ShowCalcTime(v);
  RepaintBoxes(v, 3, 2, [](int16_t c) { return c == kSpectrumPlot; });
}

}  // namespace

bool InitSpTView() {
  // Written as a negation so that a NaN duration also fails.
  if (!(rec.RecordingDuration >= 1.0f)) return false;
  // A recording of spike times only needs at least 5 of them; a sampled trace needs none.
  if (!rec.TraceHasSamples && ev.SpikeCount < 5) return false;
  TimeWindowsOverRecording();
  if (rec.TraceHasSamples) {
    view.FullFirstSample = view.ZoomFirstSample = 0;
    view.FullLastSample = view.ZoomLastSample = rec.TraceLength - 1;
    CalcSpTYRange();
  } else {
    view.FullYMin = view.ZoomYMin = 0;
    view.FullYMax = view.ZoomYMax = 1.0f;
  }
  ResetScroll();
  return true;
}

bool InitMUAView() {
  if (!(rec.RecordingDuration >= 1.0f)) return false;
  TimeWindowsOverRecording();
  view.FullYMin = view.ZoomYMin = 0;
  // One unit of height per electrode in use, so 60 electrodes give a range of 0..60.
  view.FullYMax = view.ZoomYMax = static_cast<float>(rec.ElectrodesInUse);
  ResetScroll();
  shell.ZoomRectShown[kSpTRect] = 0;
  panels.SpTZoomRectOn = 0;
  return true;
}

void RunSpTAnalysis(ShellView& v, int stage) {
  // Workers of an earlier run finish before the shared stores are computed again.
  WaitForWorkers();
  StartCalcTimer();
  AutoscaleAll();
  if (stage == 0) shell.ZoomRectShown[kSpTRect] = 0;
  RunSpTAnalysisHeadless(stage);
  CalcSpTStats();
  ShowCalcTime(v);
  StartDisplayTimer();
  // Stages 0 and 1 repaint the three trace panels; stage 2 repaints only boxes, and any higher
  // stage repaints neither panels nor boxes.
  if (InMask(stage, 0x3))
    for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  if (stage == 0)
    RepaintBoxes(v, 3, 4, [](int16_t) { return true; });
  else if (stage == 1)
    RepaintBoxes(v, 3, 4, [](int16_t c) { return !CodeIn(c, {206, 207, 208}); });
  else if (stage == 2)
    RepaintBoxes(v, 3, 4, [](int16_t c) { return CodeIn(c, {206, 207, 208, 215}); });
  Finish(v, MakeSpTDiagnosis());
}

void RunMUAAnalysis(ShellView& v, int stage) {
  StartCalcTimer();
  AutoscaleAll();
  if (stage == 0) shell.ZoomRectShown[kSpTRect] = 0;
  ShellView* view_ = &v;
  // Set before the chain, so that the spectrum workers it starts report to this view; the captured
  // pointer has to stay valid until they end.
  SetMUASpectraDoneHook([view_] { OnSDFThreadDone(*view_); });
  const std::string diagnosis = RunMUAAnalysisHeadless(stage);
  const int e = rec.CurrentElectrode;
  // Statistics are computed only for an electrode index inside the stores, and a missing spike
  // count counts as 0.
  if (e >= 0 && e < kMaxElectrodes) {
    const int32_t* n = MEASpikeCountRef(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel);
    CalcMUAStats(e, mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e], mua.MUAZoomFirstBurst[e],
                 mua.MUAZoomLastBurst[e], n ? *n : 0);
  }
  // Spectra still on workers: their completion shows the whole time.
  if (workers.RunningWorkers == 0) ShowCalcTime(v);
  StartDisplayTimer();
  if (InMask(stage, 0x3))
    for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  // A box of plot 207 waits for its workers' completion.
  auto notBusy = [](int16_t c) { return !(c == kSpectrumPlot && cfg.ThreadedSDFBusy); };
  // Stage 2 first repaints the boxes showing code 206 or 215, then every box except one of plot
  // 207 whose workers are still running.
  if (stage == 0) {
    RepaintBoxes(v, 3, 2, notBusy);
  } else if (stage == 1) {
    RepaintBoxes(v, 3, 2, [](int16_t c) { return !CodeIn(c, {206, 207, 215}); });
  } else if (stage == 2) {
    RepaintBoxes(v, 3, 2, [](int16_t c) { return CodeIn(c, {206, 215}); });
    RepaintBoxes(v, 3, 2, notBusy);
  }
  Finish(v, diagnosis);
}

void RunMEAAnalysis(ShellView& v, int stage) {
  if (!rec.DataLoaded) return;
  StartCalcTimer();
  v.SetBusyCursor(true);
  if (stage == 0) {
    ResetScroll();
    shell.ZoomRectShown[kMEARect] = 0;
  }
  // Stage 0 reads the electrode of SelWell/SelElectrode again and resets the
  // windows; the other stages reuse the trace in memory.
  RunMEAAnalysisHeadless(shell.DataFilePath, stage);
  CalcSpTStats();
  ShowCalcTime(v);
  v.SetBusyCursor(false);
  StartDisplayTimer();
  v.EnableMEASpikeExport(ev.MEASpikeCount > 0);
  // The full and spike panels change at stages 0 and 3; the zoom panel changes at stage 1 as well.
  if (InMask(stage, 0x9)) v.RepaintPanel(kFullPanel);
  if (InMask(stage, 0xB)) v.RepaintPanel(kZoomPanel);
  if (InMask(stage, 0x9)) v.RepaintPanel(kSpikePanel);
  // At every stage, box 1 and each visible box 2..4 are marked for autoscaling and repainted.
  for (int box = 1; box <= 4; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    Panel(box).Autoscale = 1;
    v.RepaintPanel(box);
    v.UpdatePboxStatus(box);
  }
  Finish(v, MakeSpTDiagnosis());
}

int SaveMEASpikeTimes(ShellView& v) {
  // Runs only for task 5 with a loaded recording; otherwise nothing is written and 0 is returned.
  if (!rec.DataLoaded || cfg.CurrentTask != 5) return 0;
  v.SetEvaluationText("Detecting spikes in MEA recording...");
  // Lets the message show before the electrode walk occupies the GUI thread.
  v.ProcessPendingEvents();
  v.SetBusyCursor(true);
  const std::filesystem::path path = shell.DataFilePath;
  int written = 0;
  WalkMEAElectrodes(path, [&](int32_t, int32_t) {
    // Each electrode visited counts unless its export reports Failed.
    if (ExportSpikesOvnd(path.parent_path(), open_state.DataFileName,
                         settings_paths.DataFileDate) != OvndWrite::Failed)
      ++written;
  });
  v.SetBusyCursor(false);
  // Stage 0 reads the selected electrode again and redraws every panel and box.
  RunMEAAnalysis(v, 0);
  return written;
}

}  // namespace ovn
