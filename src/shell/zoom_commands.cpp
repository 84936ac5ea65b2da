#include "shell/zoom_commands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "analysis/iv/iv_diagnosis.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_diagnosis.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/spt/spt_train.h"
#include "analysis/vc/vc_store.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/sections.h"
#include "panels/zoom_mouse.h"
#include "panels/zoom_panel.h"
#include "panels/zoom_vc.h"
#include "plots/animation.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "results/cells.h"
#include "results/event_lists.h"
#include "results/send.h"
#include "results/trace_exports.h"
#include "results/vc_tables.h"
#include "results/workbook.h"
#include "shell/commands.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"

namespace ovn {

namespace {

bool SpikeTimesOnly() {
  return cfg.CurrentTask == 3 && !rec.TraceHasSamples;
}

// The multi-unit view of a plate: the electrodes of a well, each a train.
bool MultiUnitView() {
  return cfg.CurrentTask == 3 && cfg.MultiUnitMode && rec.DataLoaded;
}

bool FullPanelCursors() {
  return cfg.CurrentTask == 1 || cfg.CurrentTask == 4;
}

// Plot box 1 and the visible boxes 2..4 with their status lines; in the
// spike-train task a spectrogram box (code 208) is left as it is.
void RepaintBoxes(ShellView& v) {
  for (int box = 1; box <= 4; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    if (cfg.CurrentTask == 3 && PlotCode(3, box) == 208) continue;
    v.RepaintPanel(box);
    v.UpdatePboxStatus(box);
  }
}

// The cursors are used up: flag off, the items that need them disabled.
void ConsumeCursors() {
  TaskCursorFlag() = 0;
}

// The re-analysis after the ignored sections changed.
void Reanalyse(ShellView& v) {
  switch (cfg.CurrentTask) {
    case 1:
      MarkIgnoredSweeps();
      RunIVAnalysis(v, 0, true);
      break;
    case 2:
      CalcMepscYRange();
      RunTaskAnalysis(v, 0);
      break;
    case 4:
      RunVCAnalysis(v, 0, true);
      break;
    case 3:
      // The single train's spikes again, without those of the sections.
      if (!cfg.MultiUnitMode) {
        FindTrainSpikes();
        InitSpTView();
      }
      RunTaskAnalysis(v, 0);
      break;
    default:
      RunTaskAnalysis(v, 0);
      break;
  }
}

void ShowCursors(ShellView& v) {
  uint8_t& on = TaskCursorFlag();
  on = !on;
  if (on) {
    static constexpr double f[2] = {0.4, 0.6};
    for (int k = 0; k < 2; ++k) {
      if (SpikeTimesOnly()) {
        panels.CursorTime[k] = static_cast<float>(view.ZoomFirstTime +
                                                  (view.ZoomLastTime - view.ZoomFirstTime) * f[k]);
      } else {
        const int32_t a = FullPanelCursors() ? view.FullFirstSample : view.ZoomFirstSample;
        const int32_t b = FullPanelCursors() ? view.FullLastSample : view.ZoomLastSample;
        panels.CursorSample[k] = static_cast<int32_t>(std::floor(a + (b - a) * f[k]));
      }
    }
  }
  v.RepaintPanel(FullPanelCursors() ? kFullPanel : kZoomPanel);
}

void IgnoreRange(ShellView& v) {
  if (MultiUnitView()) return;         // the plate's electrodes keep their spikes
  if (!IgnoreSelectedRange()) return;  // 64 sections already
  ConsumeCursors();
  Reanalyse(v);
}

void ClearIgnored(ShellView& v) {
  if (view.IgnoredCount == 0) return;
  ClearIgnoredSections();
  Reanalyse(v);
}

void ClearRoi(ShellView& v) {
  if (view.RoiCount == 0) return;
  ClearRangesOfInterest();
  v.RepaintPanel(kFullPanel);
  if (cfg.CurrentTask != 1) v.RepaintPanel(kZoomPanel);
  RepaintBoxes(v);
}

void LogCorrection(ShellView& v, CorrectionResult r) {
  if (r == CorrectionResult::LogFull) v.ShowWarning(kCorrLogFullMessage);
  if (r != CorrectionResult::Done) return;
  // The count, Reset, and everything derived from the events at once: the
  // analysis runs again and applies the log to the events it detects, so
  // the intervals, amplitudes, fits, statistics, plot boxes and evaluation
  // are those of the corrected events (as after opening the recording).
  ShowCorrCount(v, ev.EventCorrCount);
  v.EnableMenuItem("but_correset", true);
  RunTaskAnalysis(v, 0);
}

void ExcludeArtefacts(ShellView& v) {
  if (cfg.CurrentTask != 2 || !rec.ImWork) return;
  if (!DetectArtefacts(rec.ImWork, rec.TraceLength, 50.0f)) return;
  MergeIgnoreSections(view.IgnoredCount);
  SetIgnoredSectionColors(kIgnoredSectionTraceColor);
  cfg.MEPSCSettingsChanged = 1;
  v.ShowInformation("The program found " + std::to_string(view.IgnoredCount) +
                    " artefacts in the current trace.");
  CalcMepscYRange();
  RunTaskAnalysis(v, 0);
}

// The exports go to the results folder: the loaded recording's.
std::filesystem::path ExportFolder() {
  return ResultsFolder();
}

void ExportTraceEvents(ShellView& v) {
  const std::string& name = open_state.DataFileName;
  switch (cfg.CurrentTask) {
    case 2:
      v.SetBusyCursor(true);
      ExportMEPSCTrace(ExportFolder(), name);
      v.SetBusyCursor(false);
      break;
    case 3:
      if (rec.TraceHasSamples) ExportSpTTrace(ExportFolder(), name);
      break;
    case 5:
      v.SetBusyCursor(true);
      ExportMEATrace(ExportFolder(), name, mea.MEABaseline, mea.MEAThreshold);
      v.SetBusyCursor(false);
      break;
    default:
      break;
  }
}

void IVSmooth(ShellView& v) {
  if (cfg.CurrentTask != 1) return;
  SmoothIVTrace();
  BuildSweeps();
  RunIVAnalysis(v, 0, true);
}

void ToggleVCShowLeak(ShellView& v) {
  panels.VCShowLeak = !panels.VCShowLeak;
  if (!rec.DataLoaded) return;
  if (cfg.CurrentTask == 4) UpdateVCZoomYRange();
  v.RepaintPanel(kZoomPanel);
}

void ToggleVCAutoscale(ShellView& v) {
  panels.VCAutoscale = !panels.VCAutoscale;
  if (!rec.DataLoaded) return;
  if (cfg.CurrentTask == 4) UpdateVCZoomYRange();
  v.RepaintPanel(kZoomPanel);
}

void ToggleIVAutoscale(ShellView& v) {
  panels.IVAutoscale = !panels.IVAutoscale;
  if (rec.DataLoaded && cfg.CurrentTask == 1) UpdateIVZoomYRange();
  v.RepaintPanel(kZoomPanel);
}

// ---- buttons ----

bool Reset(ShellView& v) {
  switch (cfg.CurrentTask) {
    case 1:
      ClearIVSweepFlags();
      break;
    case 2:
      ClearMepscEventFlags();
      break;
    case 4:
      ClearVCFlags();
      break;
    case 3:
      break;  // the spike train keeps no correction flags besides the sections
    default:
      return false;
  }
  ResetSectionsAndRanges();
  ShowCorrCount(v, 0);  // no manual correction is left
  if (!rec.DataLoaded) {
    if (uint8_t* changed = SettingsChangedFlag(cfg.CurrentTask)) *changed = 1;
    return true;
  }
  if (cfg.CurrentTask == 1) {
    RunIVAnalysis(v, 0, true);
  } else if (cfg.CurrentTask == 4) {
    RunVCAnalysis(v, 0, true);
  } else {
    // A single train gets the spikes of its former sections back.
    if (cfg.CurrentTask == 3 && !cfg.MultiUnitMode) FindTrainSpikes();
    RunTaskAnalysis(v, 0);
  }
  if (uint8_t* changed = SettingsChangedFlag(cfg.CurrentTask)) *changed = 1;
  return true;
}

}  // namespace

namespace {

struct ZoomHandler {
  ZoomCommand command;
  bool needsRecording;
  void (*run)(ShellView& v);
};

// The popup commands other than the animations (ZoomAnimationCommand).
constexpr ZoomHandler kZoomHandlers[] = {
    {ZoomCommand::IVAutoscale, false, ToggleIVAutoscale},
    {ZoomCommand::VCAutoscale, false, ToggleVCAutoscale},
    {ZoomCommand::VCShowLeak, false, ToggleVCShowLeak},
    {ZoomCommand::ShowCursors, true, ShowCursors},
    {ZoomCommand::IgnoreRange, true, IgnoreRange},
    {ZoomCommand::ClearIgnored, true, ClearIgnored},
    {ZoomCommand::ClearRoi, true, ClearRoi},
    {ZoomCommand::ExcludeArtefacts, true, ExcludeArtefacts},
    {ZoomCommand::ExportTraceEvents, true, ExportTraceEvents},
    {ZoomCommand::InsertEvent, true,
     [](ShellView& v) {
       if (cfg.CurrentTask == 2) LogCorrection(v, InsertEventByLog());
     }},
    {ZoomCommand::DeleteEvent, true,
     [](ShellView& v) {
       if (cfg.CurrentTask == 2) LogCorrection(v, DeleteEventByLog());
     }},
    {ZoomCommand::IVSmooth, true, IVSmooth},
    {ZoomCommand::IVExportTraces, true,
     [](ShellView&) {
       if (cfg.CurrentTask == 1) ExportIVTraces(ExportFolder(), open_state.DataFileName);
     }},
    {ZoomCommand::IVExportSpikeTimes, true,
     [](ShellView&) {
       if (cfg.CurrentTask == 1) ExportIVSpikeTimes(ExportFolder(), open_state.DataFileName);
     }},
    {ZoomCommand::VCExportTraces, true,
     [](ShellView&) {
       if (cfg.CurrentTask == 4)
         ExportVCTraces(ExportFolder(), open_state.DataFileName, view.SingleVCSweepView,
                        view.SelectedVCSweep);
     }},
};

}  // namespace

void ZoomMenuCommand(ShellView& v, ZoomCommand c) {
  for (const ZoomHandler& h : kZoomHandlers) {
    if (h.command != c) continue;
    WriteLog written;
    if (rec.DataLoaded || !h.needsRecording) h.run(v);
    ShowWrittenFiles(v, written, "Export");
    return;
  }
}

void ShowWrittenFiles(ShellView& v, const WriteLog& log, const std::string& what) {
  for (const std::filesystem::path& file : log.files())
    v.ShowWrite(what + " written to " + file.string());
}

bool IsZoomAnimation(ZoomCommand c) {
  return c == ZoomCommand::IVAnimate || c == ZoomCommand::VCAnimate ||
         c == ZoomCommand::AnimateTraceSweep;
}

AnimationSetup CurrentAnimationSetup() {
  return {shell.AnimTempFolder, shell.AnimHelperPath, open_state.DataFileName};
}

AnimationRun ZoomAnimationCommand(AnimationHost& host, PlotBoxView& boxes, ZoomCommand c) {
  if (!shell.AnimHelperReady || !rec.DataLoaded) return {};
  const AnimationSetup setup = CurrentAnimationSetup();
  const int task = cfg.CurrentTask;
  switch (c) {
    case ZoomCommand::IVAnimate:
      if (task == 1 && rec.EpisodeCount > 2) return AnimateIVTraces(host, setup);
      break;
    case ZoomCommand::VCAnimate:
      if (task == 4 && markers.Level4Count > 1) return AnimateVCTraces(host, setup);
      break;
    case ZoomCommand::AnimateTraceSweep:
      if ((task == 2 || task == 5) && rec.TraceLength >= 1000)
        return AnimateSampleWindow(host, boxes, setup, kZoomPanel);
      if (task == 3 && cfg.MultiUnitMode) return AnimateMUAWindow(host, boxes, setup, kZoomPanel);
      if (task == 3 && ev.SpikeCount >= 50) return AnimateSpTWindow(host, boxes, setup, kZoomPanel);
      break;
    default:
      break;
  }
  return {};
}

AnimationRun SpikePanelAnimation(AnimationHost& host) {
  if (!shell.AnimHelperReady || !rec.DataLoaded) return {};
  return AnimateAPs(host, CurrentAnimationSetup());
}

void RoiItemClick(ShellView& v, int tag) {
  if (!rec.DataLoaded || !DefineRangeOfInterest(tag)) return;
  ConsumeCursors();
  v.RepaintPanel(kFullPanel);
  if (cfg.CurrentTask == 1) return;
  v.RepaintPanel(kZoomPanel);
  RepaintBoxes(v);
}

bool CorrButtonClick(ShellView& v, CorrButton b) {
  switch (b) {
    case CorrButton::DelRow:
      return DeleteLastRowAction();  // saves the workbook after the row is gone
    case CorrButton::List:
      if (rec.DataLoaded) SaveListForTask(cfg.CurrentTask, open_state.DataFileName);
      return true;
    case CorrButton::AutoCorr:
      ToggleManualMode(v);
      return true;
    case CorrButton::Reset:
      return Reset(v);
  }
  return false;
}

namespace {

const char* TableName() {
  switch (cfg.CurrentTask) {
    case 1:
      return "OVn_Params_IV";
    case 2:
      return "OVn_Params_mEPSC";
    case 3:
      return cfg.MultiUnitMode ? "OVn_Params_MUA" : "OVn_Params_SpT";
    case 5:
      return "OVn_Params_MEA";
    default:
      return nullptr;
  }
}

}  // namespace

std::string NoResultWriterText(bool list) {
  const int task = cfg.CurrentTask;
  if (list && task != 1 && task != 2 && task != 4)
    return "This task has no event or trace list; use Send for its parameters.";
  if (task == 4 && cfg.SaveRes != 0)
    return list ? "The voltage-clamp trace list is written to the Excel workbook only: choose "
                  "Excel as the output."
                : "The voltage-clamp parameters are written to the Excel workbook only: choose "
                  "Excel as the output.";
  return {};
}

std::string ResultFilePath(bool list) {
  if (!NoResultWriterText(list).empty()) return {};
  if (cfg.SaveRes == 0) {
    const Workbook* book = ExcelCurrentBook();
    return book && book->saved ? std::filesystem::absolute(book->file).string() : std::string();
  }
  const char* ext = cfg.SaveRes == 1 ? ".csv" : ".txt";
  std::string name;
  if (list)
    name = open_state.DataFileName + (cfg.CurrentTask == 2 ? "_EvList" : "_TrList") + ext;
  else if (const char* table = TableName())
    name = std::string(table) + ext;
  if (name.empty()) return {};
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(ResultsPath(name), ec);
  return ec ? ResultsPath(name).string() : file.lexically_normal().string();
}

bool DataRowsLeft() {
  return DelRowAvailable();
}

std::string DeletedRowText() {
  const Workbook* book = ExcelCurrentBook();
  const std::string file = book ? std::filesystem::absolute(book->file).string() : std::string();
  return "Row " + std::to_string(cursor.ResRow) + " deleted from " + file;
}

ZoomMenuLook CurrentZoomMenuLook() {
  ZoomMenuLook look;
  look.CursorsChecked = TaskCursorFlag();
  look.CursorItemsEnabled = look.CursorsChecked;
  look.ClearIgnoredEnabled = view.IgnoredCount > 0;
  look.ClearRoiEnabled = view.RoiCount > 0;
  const bool manual = cfg.ManualMode;
  look.AutoCaption = manual ? "Corr" : "Auto";
  look.AutoHint = manual ? "Manual correction mode" : "Automatic analysis mode";
  look.AutoColour = manual ? 0xFFFF0000 : 0xFF000000;
  look.EventButtonsVisible = manual && cfg.CurrentTask == 2;
  const int task = cfg.CurrentTask;
  const bool program = shell.AnimHelperReady != 0;
  const std::string noProgram = kNoAnimationProgramHint;
  auto item = [&look](const char* name, bool enabled, std::string hint) {
    look.Items.push_back({name, enabled, enabled ? std::string() : std::move(hint)});
  };
  // The plate's electrodes are analysed with all their spikes: an ignored
  // section acts once an electrode is opened as a single train.
  look.Items.push_back({"m_mepscignore", look.CursorItemsEnabled && !MultiUnitView(),
                        MultiUnitView() ? kIgnoreInMultiUnitHint : ""});
  item("m_exartefacts", task == 2, "Artefacts are looked for in mEPSC recordings only.");
  // The spike-train export writes a sampled trace; spike times have none.
  const bool spikeTimes = rec.DataLoaded && (!rec.TraceHasSamples || cfg.MultiUnitMode);
  item("m_epsctraceexport", task == 2 || task == 5 || (task == 3 && !spikeTimes),
       task == 3 ? "A recording of spike times has no trace to export."
                 : "Here \"Export traces\" of the zoom panel's menu writes the traces.");
  item("m_animmepsctrace", program && (task == 2 || task == 3 || task == 5),
       !program ? noProgram
                : "Here \"" + std::string(task == 1 ? "Create animation" : "Animate traces") +
                      "\" of the zoom panel's menu animates the traces.");
  item("m_animivtrace", program, noProgram);
  item("m_vcanimtraces", program, noProgram);
  return look;
}

}  // namespace ovn
