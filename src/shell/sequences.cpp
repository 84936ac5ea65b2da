#include "shell/sequences.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <type_traits>

#include "analysis/mea/mea_chain.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "settings/analysis_settings.h"
#include "shell/labels.h"
#include "shell/settings_tab.h"
#include "shell/shell_state.h"
#include "shell/spike_mouse.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace fs = std::filesystem;

ShellState shell;

namespace {

// Questions of the open sequence go to the window's boxes.
class ViewCallbacks : public OpenCallbacks {
 public:
  explicit ViewCallbacks(ShellView& v) : v_(v) {}
  bool AskOkCancel(const std::string& text) override { return v_.AskOkCancel(text); }
  void ShowAcquisitionSettings() override { v_.ShowAcquisitionSettings(); }

 private:
  ShellView& v_;
};

void SaveLoadedAnalysisSettings(ShellView& v) {
  if (rec.DataLoaded && cfg.SaveSettings) v.SaveAnalysisSettings(UnitInView().Number());
}

// After a refused open nothing of the recording before is in view, as after
// a task switch: the panels (with the task's margins) empty, every status
// line with zeros, no zoom rectangle, no evaluation, no MEA spike-time export; and what
// the task clears of its own (the spike-train task laid out for one train).
void ShowNothingLoaded(ShellView& v, const TaskUnit& unit) {
  open_state.DataFileName.clear();
  shell.DataFilePath.clear();
  ClearZoomRectFlags();
  v.HideZoomRect();
  v.EnableMenuItem("m_savesptdata", false);
  Panel(kFullPanel).LeftMargin = 36;
  Panel(kZoomPanel).LeftMargin = 36;
  unit.ShowNothingLoaded(v);
  RepaintAllPanels(v);
  for (int box = 1; box <= 4; ++box) v.UpdatePboxStatus(box);  // hidden boxes too
  v.SetEvaluationText("");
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
  // After an open the marker follows, with nothing after it when the open
  // was refused.
  if (afterOpen) caption += " * " + open_state.DataFileName;
  return caption;
}

void RepaintPlotBoxes(ShellView& v) {
  for (int box = 1; box <= 4; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    v.RepaintPanel(box);
    v.UpdatePboxStatus(box);
  }
}

void RepaintAllPanels(ShellView& v) {
  for (int p : {kFullPanel, kZoomPanel, kSpikePanel}) v.RepaintPanel(p);
  RepaintPlotBoxes(v);
}

// A box the layout hides keeps its title until a switch or open finds it shown.
void SetPlotBoxTitles(ShellView& v) {
  for (int box = 1; box <= 4; ++box)
    if (box == 1 || v.PlotBoxVisible(box)) v.SetPlotBoxTitle(box, PlotTitle(CurrentPlotCode(box)));
}

// ---- task switch ---------------------------------------------------------------

void TaskSwitch(ShellView& v, int tabIndex) {
  if (tabIndex < 0 || tabIndex >= kTaskCount) return;
  WaitForWorkers();
  // The switch unloads the recording: keep its analysis settings first (its
  // changes would otherwise be lost). The caption keeps the name of the
  // recording opened last.
  SaveLoadedAnalysisSettings(v);
  rec.DataLoaded = 0;
  view.IgnoredCount = 0;
  ResetCellTypeSelection();
  v.ResetCellTypeCombos();
  RepaintAllPanels(v);
  v.SetEvaluationText("");
  ClearZoomRectFlags();
  v.EnableSendAndList(false);
  // No plate list is in view any more.
  cfg.MultiUnitMode = 0;
  SetPlateViewMenus(v, false);

  v.EndWorkbookSession();
  Panel(kFullPanel).LeftMargin = 36;
  Panel(kZoomPanel).LeftMargin = 36;
  const Task task = TaskFromNumber(tabIndex + 1);
  StoreTaskInView(task);
  cfg.LayoutMode = static_cast<uint8_t>(LookOfTask(TaskNumber(task)).layoutMode);
  cfg.ManualMode = 0;
  // Sends of the new task append to the batch list only once the user asks
  // again, as the cleared check mark of "Add name to batch file" shows.
  cfg.AddToBatch = 0;
  v.ApplyTaskLook(TaskNumber(task));
  UnitOf(task).SwitchTo(v);
  // The page shown now holds the values in force, whichever page set them.
  ShowSharedSettingEdits(v);
  SetPlotBoxTitles(v);
  // Every box, hidden or not, gets its line of the new task (zeros: nothing
  // is loaded).
  for (int box = 1; box <= 4; ++box) v.UpdatePboxStatus(box);
  v.LayOut();
  // A box the new layout shows has the new task's title too.
  SetPlotBoxTitles(v);
}

// ---- open ----------------------------------------------------------------------

BoxesAfterOpen::BoxesAfterOpen(ShellView& v) : v_(v) {
  ++shell.BoxesHeld;
}

BoxesAfterOpen::~BoxesAfterOpen() {
  if (!shown_ && --shell.BoxesHeld == 0) shell.HeldBoxes.clear();
}

void BoxesAfterOpen::Show() {
  if (shown_) return;
  shown_ = true;
  if (--shell.BoxesHeld > 0) return;
  // A box may start work that raises another (none does now): each is
  // taken off the list before it is shown.
  while (!shell.HeldBoxes.empty()) {
    const ShellState::HeldBox box = shell.HeldBoxes.front();
    shell.HeldBoxes.erase(shell.HeldBoxes.begin());
    if (box.warning)
      v_.ShowWarning(box.text);
    else
      v_.ShowInformation(box.text);
  }
}

void ShowBoxAboutRecording(ShellView& v, bool warning, const std::string& text) {
  if (shell.BoxesHeld > 0)
    shell.HeldBoxes.push_back({warning, text});
  else if (warning)
    v.ShowWarning(text);
  else
    v.ShowInformation(text);
}

bool OpenDataFile(ShellView& v, const fs::path& path, bool fromRecent) {
  // The boxes about this recording come once the window shows it, or shows
  // nothing loaded.
  BoxesAfterOpen boxes(v);
  // Opening rewrites the stores that workers read.
  WaitForWorkers();
  LinkAnalysisStores(&shell.VCCorrTotal);
  SaveLoadedAnalysisSettings(v);
  v.SetBusyCursor(true);
  rec.DataLoaded = 0;
  // No box, hidden or not, keeps the status line of the recording before
  // (a hidden one is shown again by the next layout).
  for (int box = 1; box <= 4; ++box) v.UpdatePboxStatus(box);
  open_state.DataFileName.clear();
  shell.CellImagePath.clear();
  shell.OpenRefusal.clear();
  shell.StoreFullNoted.clear();
  shell.Dragging = 0;
  cfg.SweepHoverLocked = 0;
  view.VCSweepHoverLocked = 0;
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  // The file clock has its own epoch: the date is kept as Unix seconds.
  shell.DataFileDate = ec ? 0
                          : std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::file_clock::to_sys(written).time_since_epoch())
                                .count();

  // No correction count of the recording before is shown: the task's branch
  // shows the count of this one. Nor can its corrections be discarded: Reset
  // is enabled again only by the recording's settings file (read to its end)
  // when it restores corrections, or by a correction made.
  ShowCorrCount(v, 0);
  v.EnableMenuItem("but_correset", false);

  const TaskUnit& unit = UnitInView();
  // Black until the recording's own settings file restores something,
  // whether "Load last settings" reads it or not.
  v.ShowNothingRestored(unit.Number());
  // A recording that is only looked at keeps its analysis settings file.
  BeginRecordingSettings(unit.Number(), path);
  ViewCallbacks callbacks(v);
  const OpenResult r = OpenRecording(unit.Number(), path, &callbacks);
  if (!r.loaded) {
    // Whatever the stores hold now belongs to no recording.
    rec.DataLoaded = 0;
    open_state.DataFileName.clear();
    shell.DataFilePath.clear();
    shell.OpenRefusal = r.message.empty() ? "the file could not be read" : r.message;
    if (!r.message.empty()) {
      // The box shows the open's message as it stands (with the cause of
      // the refusal); a question answered OK has none.
      ShowBoxAboutRecording(v, true, r.message);
    }
  } else {
    // Only the layout the file was read in holds its samples: a channel
    // count chosen later in the acquisition settings finds none, never
    // those a recording opened before left in that layout.
    for (int k = 1; k <= 4; ++k)
      if (k != rec.ChannelCount) rec.ChannelSamples[k] = 0;
    // The reader may have read a plate list: its view is the task's variant.
    UnitInView().AfterRead(v, path, fromRecent);
  }

  // Common end.
  shell.CalcStopwatch.Stop();
  v.SetBusyCursor(false);
  v.EnableSendAndList(rec.DataLoaded != 0 && !MEAElectrodeRefused());
  if (!rec.DataLoaded) ShowNothingLoaded(v, UnitInView());
  // Only a plate list in view keeps the multi-unit view and its menus.
  if (!rec.DataLoaded || !UnitInView().KeepsPlateView()) cfg.MultiUnitMode = 0;
  SetPlateViewMenus(v, cfg.MultiUnitMode != 0);
  v.SetCaption(CaptionText(true));
  SetPlotBoxTitles(v);
  boxes.Show();
  return rec.DataLoaded != 0;
}

// ---- runners ---------------------------------------------------------------------

void RunTaskAnalysis(ShellView& v, int stage) {
  UnitInView().Run(v, stage);
}

// ---- acquisition settings ------------------------------------------------------

namespace {

// Each value of a channel layout with its place in the stores, one list for
// the copy out and the copy back: `f(value, stored)`.
template <class Layout, class F>
void ForEachLayoutValue(Layout& l, F&& f) {
  f(l.channelCount, rec.ChannelCount);
  f(l.sampleInterval, rec.SampleInterval);
  f(l.vmChannel, rec.VmChannel[0]);
  f(l.imChannel, rec.ImChannel[0]);
  f(l.mapKnown, open_state.ChannelMapKnown);
  f(l.vmTrace, rec.VmTrace);
  f(l.imTrace, rec.ImTrace);
  f(l.vmWork, rec.VmWork);
  f(l.imWork, rec.ImWork);
  f(l.traceScratch, rec.TraceScratch);
  f(l.traceLength, rec.TraceLength);
  f(l.channelCapacity, rec.ChannelCapacity);
  f(l.traceDuration, rec.TraceDuration);
  f(l.episodeStart, rec.EpisodeStart);
  f(l.episodeEnd, rec.EpisodeEnd);
  f(l.episodeStartTime, rec.EpisodeStartTime);
  f(l.episodeEndTime, rec.EpisodeEndTime);
  f(l.stepDuration, rec.StepDuration);
  f(l.episodeLength, rec.EpisodeLength);
  f(l.episodeCount, rec.EpisodeCount);
  f(l.maxStepDuration, rec.MaxStepDuration);
  f(l.preMargin, rec.PreMargin);
  f(l.postMargin, rec.PostMargin);
  f(l.sweepWindow, rec.SweepWindow);
  f(l.sweepPresent, rec.SweepPresent);
  f(l.dataLoaded, rec.DataLoaded);
}

// `to` = `from`, element by element for a table.
template <class T, class U>
void CopyValue(T& to, const U& from) {
  if constexpr (std::is_array_v<T>)
    std::copy(std::begin(from), std::end(from), std::begin(to));
  else
    to = from;
}

void PutBack(const ChannelLayout& l) {
  ForEachLayoutValue(l, [](const auto& value, auto& stored) { CopyValue(stored, value); });
}

}  // namespace

ChannelLayout ChannelLayoutNow() {
  ChannelLayout l;
  ForEachLayoutValue(l, [](auto& value, const auto& stored) { CopyValue(value, stored); });
  return l;
}

bool ChannelLayout::SameChannelMap(const ChannelLayout& other) const {
  return channelCount == other.channelCount && sampleInterval == other.sampleInterval &&
         vmChannel == other.vmChannel && imChannel == other.imChannel;
}

void AcquisitionSettingsCommand(ShellView& v, const std::function<bool()>& show) {
  const ChannelLayout before = ChannelLayoutNow();
  if (show()) AcquisitionRerun(v, before);
}

bool AcquisitionRerun(ShellView& v, const ChannelLayout& before) {
  if (!rec.DataLoaded) return true;  // the stores hold no recording to lay out again
  WaitForWorkers();
  // The re-run changes only the recording's layout before it knows whether
  // the new map can be analysed: a refusal puts back the layout before the
  // dialog.
  const bool mapChanged = !before.SameChannelMap(ChannelLayoutNow());
  const std::string refusal = UnitInView().AcquisitionRerun(v, mapChanged);
  if (refusal.empty()) return true;
  PutBack(before);
  v.ShowWarning(refusal);
  return false;
}

// ---- close -----------------------------------------------------------------------

void CloseSequence(ShellView& v) {
  WaitForWorkers();
  SaveLoadedAnalysisSettings(v);
}

}  // namespace ovn
