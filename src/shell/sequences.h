// The main window's sequences, free of any GUI toolkit: the task switch, the
// open sequence, the analysis runners and the close. They read and write the
// shared state (cfg, rec, view, iv, shell) and reach the window only through
// ShellView. GUI thread only.
//
// Worker threads: every sequence that frees or rewrites what workers read
// (switching task, opening, re-running an analysis, closing) first waits,
// pumping the dispatcher, until RunningWorkers is 0 (WaitForWorkers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/stores.h"
#include "shell/shell_view.h"

namespace ovn {

// ---- window labels -------------------------------------------------------------
void StartCalcTimer();
// When CalcStopwatch runs: stops it and shows "Calc. [ms]:  <ms>  (<workers>)".
void ShowCalcTime(ShellView& v);
void StartDisplayTimer();
// When DisplayStopwatch runs: stops it and shows "Disp. [ms]:  <ms>".
void ShowDisplayTime(ShellView& v);
void ShowCorrCount(ShellView& v, int count);

// "Ovantrellium 23.9.01" before any open; after an open
// "Ovantrellium 23.9.01 * <name>", with no name when the open was refused.
std::string CaptionText(bool afterOpen);

// Plot box 1, then boxes 2-4 where visible, each with its status line.
void RepaintPlotBoxes(ShellView& v);
// Repaints the full, zoom and spike panels and plot box 1, then plot boxes
// 2-4 where visible, each box with its status line.
void RepaintAllPanels(ShellView& v);
// Titles of plot box 1 and of the visible boxes 2-4 from the task's plot codes.
void SetPlotBoxTitles(ShellView& v);

// ---- commands -------------------------------------------------------------------
// Every command that reads the results or runs the analysis again (Send,
// List, the exports, Reset, the corrections, the option switches, the
// settings) and every press in a panel or plot box first lets the work still
// running for the recording in view end (WaitForWorkers): the fits of its
// events, its filter, the spectra of its well. The wait pumps the
// dispatcher, so their completions run and show their results; the command
// then reads, or replaces, finished work of this recording.

// ---- task switch -----------------------------------------------------------------
// The switch to the task of tab `tabIndex` (0..4; other values do nothing).
// The loaded recording's analysis settings are written first when autosave
// (cfg.SaveSettings) is on; then no recording is loaded.
void TaskSwitch(ShellView& v, int tabIndex);

// ---- open ------------------------------------------------------------------------
// Opens `path` for the task in view: saves the previous recording's analysis
// settings (autosave), reads the file through OpenRecording, shows its
// refusal, runs the task's steps and analysis, and sets caption, Send/List,
// recent files and cell picture. `fromRecent`: opened from the recent-file
// menu, which then stays as it is. Returns rec.DataLoaded. The MEA threshold
// tables and the voltage-clamp corrections are linked to the analysis
// settings file first (file_links.mea, file_links.vc).
// Every box about the recording that the open raises (its refusal, a store
// that filled, an MEA electrode whose trace is refused) comes at its end,
// over the window as the open leaves it (BoxesAfterOpen); Reset is greyed
// until the recording's own settings file restores corrections.
bool OpenDataFile(ShellView& v, const std::filesystem::path& path, bool fromRecent);

// While one of these lives, ShowBoxAboutRecording keeps its boxes; Show()
// of the outermost one shows them, in the order they were raised, over the
// window as the open has left it (caption, panels, evaluation, buttons). A
// caller that sets more of the window after the open (the folder steps of
// "Open") holds its own around both. Boxes held when an exception leaves the
// open are dropped (the error's own message is shown).
class BoxesAfterOpen {
 public:
  explicit BoxesAfterOpen(ShellView& v);
  ~BoxesAfterOpen();
  BoxesAfterOpen(const BoxesAfterOpen&) = delete;
  BoxesAfterOpen& operator=(const BoxesAfterOpen&) = delete;
  void Show();

 private:
  ShellView& v_;
  bool shown_ = false;
};
// A warning (or, `warning` false, an information) box about the recording
// in view: kept while a BoxesAfterOpen lives, else shown now.
void ShowBoxAboutRecording(ShellView& v, bool warning, const std::string& text);

// ---- runners ---------------------------------------------------------------------
// The I-V and voltage-clamp runners are written in their tasks' units
// (shell/tasks/iv_task.cpp, vc_task.cpp).
// The I-V runner: the chain of the stage (4..255 run no step), the timing
// labels, the window reset, the repaints and the evaluation text.
void RunIVAnalysis(ShellView& v, int stage, bool redraw);
// The voltage-clamp runner frame around RunVCChainHook (the chain of the
// voltage-clamp analysis).
void RunVCAnalysis(ShellView& v, int stage, bool redraw);
// The runner of the task in view, as its unit runs it (the mEPSC,
// spike-train, multi-unit and MEA runners are in task_runners.h).
void RunTaskAnalysis(ShellView& v, int stage);

// ---- voltage-clamp hooks -----------------------------------------------------------
// Where the voltage-clamp analysis plugs into its runner: the chain
// (CalcVCLevels, CalcVCLeak, NormalizeVCCap, SubtractVCLeak, CalcVCHoldLsub,
// CalcVCPeaks, CalcVCSweepRanges, all at stage 0 only), the visible steps
// of the full window, and the diagnosis lines.
void RunVCChainHook(int stage);
void FindVisibleVCSweepsHook(int32_t first, int32_t last);
std::string MakeVCDiagnosisHook();

// ---- acquisition settings ------------------------------------------------------
// The layout of the loaded recording: what the acquisition settings dialog
// writes when it is confirmed (the channel count, the sampling interval, the
// channels of the voltage and the current (entry 0) and whether the map
// counts as set by hand), and what laying the recording out derives from it
// (the channel views, the episode table and the sweep marks), which a
// re-run rewrites before it knows whether the new map can be analysed.
struct ChannelLayout {
  int32_t channelCount = 0;
  double sampleInterval = 0;
  int32_t vmChannel = 0, imChannel = 0;
  uint8_t mapKnown = 0;

  // The channel views.
  float *vmTrace = nullptr, *imTrace = nullptr, *vmWork = nullptr, *imWork = nullptr,
        *traceScratch = nullptr;
  int32_t traceLength = 0, channelCapacity = 0;
  double traceDuration = 0;
  // The episode table and the sweeps.
  int32_t episodeStart[kMaxEpisodes + 1] = {}, episodeEnd[kMaxEpisodes + 1] = {};
  float episodeStartTime[kMaxEpisodes + 1] = {}, episodeEndTime[kMaxEpisodes + 1] = {};
  float stepDuration[kMaxEpisodes + 1] = {}, episodeLength[kMaxEpisodes + 1] = {};
  int32_t episodeCount = 0;
  float maxStepDuration = 0, preMargin = 0, postMargin = 0, sweepWindow = 0;
  uint8_t sweepPresent[kMaxEpisodes + 1] = {};
  uint8_t dataLoaded = 0;

  // The same channel count, sampling interval and channels of the voltage
  // and the current: the views, episodes and sweeps derived from them hold.
  bool SameChannelMap(const ChannelLayout& other) const;
};
ChannelLayout ChannelLayoutNow();

// "Acquisition settings..." from the menu: `show` shows the dialog modally
// and says whether it was confirmed with a change (an OK with every control
// as shown closes it as Cancel does, storing nothing). A confirmed change
// lays the loaded recording out again (AcquisitionRerun).
void AcquisitionSettingsCommand(ShellView& v, const std::function<bool()>& show);

// After the dialog was confirmed with a change: the loaded recording of task
// 1 is laid out again with the new channel map (channel views, steps,
// sweeps, their ranges) and analysed; one of task 2 is prepared with the new
// map and analysed again, keeping the work on screen (its corrections,
// sections, ranges, cell-type selection and threshold; the channel map is
// stored with it at the next save). A channel map as it was before the
// dialog (only a gain or a unit changed) keeps the steps and sweeps of task
// 1 as they are, and the analysis runs on them again. Nothing is read from
// or written to the analysis settings file. A layout the recording cannot
// be analysed in is refused with the words an open of it gets, and the
// recording stays loaded as it was, with `before` (the layout before the
// dialog) in force again; false then. Other tasks, or no recording loaded:
// nothing (true).
bool AcquisitionRerun(ShellView& v, const ChannelLayout& before);

// ---- close -----------------------------------------------------------------------
// The shell's part of closing: waits for workers, then saves the loaded
// recording's analysis settings when autosave is on. The window then writes
// the settings file and releases the bitmaps and stores.
void CloseSequence(ShellView& v);

}  // namespace ovn
