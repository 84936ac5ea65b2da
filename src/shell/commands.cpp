/*
 * Keeps the main menu as one constant table, maps option items to the settings they toggle, and
 * turns key presses into actions. MainMenuItems hands the table out and FindMenuItem searches it.
 * OptionFlag gives ToggleOption a pointer into cfg to invert. DecideKey picks an action from the
 * task shown, the manual mode, the single-sweep view and the focused control; FormKeyDown then
 * carries it out, stepping view.SelectedSweep or view.SelectedVCSweep and repainting.
 * ToggleManualMode, ToggleOption and the OSF read call WaitForWorkers before changing shared
 * state, so work still reading it has ended.
 */
#include "shell/commands.h"

#include <array>
#include <filesystem>

#include "analysis/vc/vc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "readers/formats/spike_times.h"
#include "readers/open/open_recording.h"
#include "shell/refresh.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace {

using C = MenuCommand;

// Each MenuCommand appears once, in enum order, which is also menu order. The five recent-file
// items have empty captions. The last two flags are checkable and separatorBefore; separators sit
// only before the acquisition settings and Exit.
constexpr std::array<MenuItemDef, 26> kMenu = {{
    {C::FileOpen, "&File", "m_fileopen", "&Open data file...", false, false},
    {C::Open1, "&File", "m_open1", "", false, false},
    {C::Open2, "&File", "m_open2", "", false, false},
    {C::Open3, "&File", "m_open3", "", false, false},
    {C::Open4, "&File", "m_open4", "", false, false},
    {C::Open5, "&File", "m_open5", "", false, false},
    {C::AcquisitionSettings, "&File", "m_chsettings", "Ac&quisition settings...", false, true},
    {C::CustomFilenames, "&File", "m_customfilenames", "&Custom filenames...", false, false},
    {C::EditCellTypes, "&File", "m_editcelltypes", "&Edit celltype data...", false, false},
    {C::SaveSettings, "&File", "m_savesettings", "&Autosave analysis settings", true, false},
    {C::LoadSettings, "&File", "m_loadsettings", "&Load last settings", true, false},
    {C::SaveMEASpikeTimes, "&File", "m_savesptdata", "Detect and save MEA spike &times", false,
     false},
    {C::Exit, "&File", "m_exit", "E&xit", false, true},
    {C::TaskIV, "&Tasks", "m_iv", "Current step responses (&I-V)", true, false},
    {C::TaskMepsc, "&Tasks", "m_mepscs", "&Mini analysis (mEPSCs)", true, false},
    {C::TaskSpT, "&Tasks", "m_spt", "&Spike train", true, false},
    {C::TaskVC, "&Tasks", "m_vc", "&Voltage clamp", true, false},
    {C::TaskMEA, "&Tasks", "m_mea", "M&EA traces", true, false},
    {C::ManualCorrections, "&Tasks", "m_mancorr", "Enable manual co&rrections", true, false},
    {C::RunBatch, "&Tasks", "m_runbatch", "Run &batch analysis", false, false},
    {C::ShowCellImage, "&Options", "m_showcellimage", "Show &cell images when available", true,
     false},
    {C::ParamExplain, "&Options", "m_paramexplain", "&Parameter explanation in Excel", true, false},
    {C::LoadPbox, "&Options", "m_loadpbox", "&Load plot types", true, false},
    {C::AddToBatch, "&Options", "m_addtobatch", "Add name to &batch file", true, false},
    {C::CustomColors, "&Options", "m_customcolor", "Customize colors...", false, false},
    {C::About, "&Help", "m_about", "&About...", false, false},
}};

// The I-V page's edits keep n and b; so do the voltage-clamp leak edits.
bool IsIVEdit(const std::string& name) {
  // The focused control's name must match one of these exactly (case-sensitive) to keep its
  // letters for typing.
  for (const char* e : {"ed_ivresistlimit", "ed_resistmidpoint", "ed_vsagmidpoint", "ed_spnumlimit",
                        "ed_cumspikelimit", "ed_spkthslope"})
    if (name == e) return true;
  return false;
}
bool IsVCEdit(const std::string& name) {
  return name == "ed_leakresist" || name == "ed_leaktimeconstant";
}

// Any other character, including 0 for a key that types nothing, only repaints the sweep view.
KeyAction StepKey(char ch) {
  if (ch == 'n' || ch == 'N') return KeyAction::NextSweep;
  if (ch == 'b' || ch == 'B') return KeyAction::PrevSweep;
  return KeyAction::Repaint;
}

// The extension is upper-cased before comparing, so ".osf" and ".Osf" match too; a name with no
// extension never does.
bool LoadedFileIsOSF() {
  return UpperCase(std::filesystem::path(open_state.DataFileName).extension().string()) == ".OSF";
}

// n / b over 1..count, wrapping at both ends.
int32_t Stepped(int32_t current, int32_t count, bool forward) {
  if (count < 1) return current;
  int32_t s = current + (forward ? 1 : -1);
  if (s > count) s = 1;
  if (s < 1) s = count;
  return s;
}

void RepaintSweepView(ShellView& v) {
  v.RepaintPanel(kZoomPanel);
  v.RepaintPanel(kFullPanel);
  // The spike panel shows the selected sweep's action potentials (I-V) and
  // the selected step's command (voltage clamp): it follows the step too.
  v.RepaintPanel(kSpikePanel);
  RepaintPlotBoxes(v);
}

}  // namespace

// The flag flips only after the workers end, because the refresh below reads the fits they write.
bool ToggleManualMode(ShellView& v) {
  WaitForWorkers();  // the statistics of the new window read the fits
  cfg.ManualMode = cfg.ManualMode ? 0 : 1;
  // Switching manual mode on releases a locked hovered sweep.
  if (cfg.ManualMode) cfg.SweepHoverLocked = 0;
  v.ShowManualMode(cfg.ManualMode != 0);
  const TaskUnit& unit = UnitInView();
  if (rec.DataLoaded) {
    unit.ManualModeChanged(v);
    // Only switching to automatic lets plot boxes 1-4 rescale at their next paint.
    if (!cfg.ManualMode)
      for (int k = 1; k <= 4; ++k) Panel(k).Autoscale = 1;
    // The finders and statistics of the new zoom window, the zoom side
    // repainted, then the boxes with their status lines.
    RefreshTaskData(v, {false, false});
    // The zoom and spike panels are repainted only for a task unit whose StepsEvents holds, and
    // before the boxes' look is refreshed.
    if (unit.StepsEvents()) {
      v.RepaintPanel(kZoomPanel);
      v.RepaintPanel(kSpikePanel);
    }
    RefreshTaskLook(v, {false, false});
  }
  return cfg.ManualMode != 0;
}

// Panels 1-8 are marked for autoscale even when the item is out of range and nothing is repainted.
// Items 0-2 repaint the full and zoom panels, 3 the full panel, 4 the zoom panel, 5 only the plot
// boxes, and 6-7 all three panels plus the plot boxes.
void RepaintAfterColorChange(ShellView& v, int item) {
  for (int k = 1; k <= 8; ++k) Panel(k).Autoscale = 1;
  if (item < 0 || item > 7) return;
  if (item <= 2) {
    v.RepaintPanel(kFullPanel);
    v.RepaintPanel(kZoomPanel);
  } else if (item == 3) {
    v.RepaintPanel(kFullPanel);
  } else if (item == 4) {
    v.RepaintPanel(kZoomPanel);
  } else {
    if (item >= 6) {
      v.RepaintPanel(kFullPanel);
      v.RepaintPanel(kZoomPanel);
      v.RepaintPanel(kSpikePanel);
    }
    RepaintPlotBoxes(v);
  }
}

std::span<const MenuItemDef> MainMenuItems() {
  return kMenu;
}

// This is a linear search of the table; because every enum value is listed, nullptr comes back
// only for a value outside the enum.
const MenuItemDef* FindMenuItem(MenuCommand c) {
  for (const MenuItemDef& d : kMenu)
    if (d.command == c) return &d;
  return nullptr;
}

// The pointer is to the global cfg field itself. The task items and ManualCorrections are
// checkable but have no flag here, so they get nullptr.
uint8_t* OptionFlag(MenuCommand c) {
  switch (c) {
    case C::SaveSettings:
      return &cfg.SaveSettings;
    case C::LoadSettings:
      return &cfg.LoadSettings;
    case C::ShowCellImage:
      return &cfg.ShowCellImg;
    case C::ParamExplain:
      return &cfg.ParamExplain;
    case C::LoadPbox:
      return &cfg.LoadPbox;
    case C::AddToBatch:
      return &cfg.AddToBatch;
    default:
      return nullptr;
  }
}

bool ToggleOption(ShellView& v, MenuCommand c) {
  uint8_t* flag = OptionFlag(c);
  if (!flag) return false;
  WaitForWorkers();
  *flag = *flag ? 0 : 1;
  // I-V and mEPSC recordings read their settings file again at once and
  // are analysed again. The I-V sweeps of the sections it holds are ignored,
  // and those of the sections it replaced take part again; an mEPSC trace
  // keeps its zoomed range.
  if (c == C::LoadSettings && *flag && rec.DataLoaded &&
      (TaskShown(Task::IV) || TaskShown(Task::MEPSC))) {
    // Reloading uses the unit number of the task in view. I-V then re-analyses, while mEPSC
    // re-runs from the start with argument 0.
    v.LoadAnalysisSettings(UnitInView().Number());
    if (TaskShown(Task::IV))
      UnitInView().Reanalyse(v);
    else
      UnitInView().Run(v, 0);
  }
  return *flag != 0;
}

// These numbers follow the order of the "&Tasks" items, from I-V as 1 to MEA as 5.
int TaskOfItem(MenuCommand c) {
  switch (c) {
    case C::TaskIV:
      return 1;
    case C::TaskMepsc:
      return 2;
    case C::TaskSpT:
      return 3;
    case C::TaskVC:
      return 4;
    case C::TaskMEA:
      return 5;
    default:
      return 0;
  }
}

// The order of the checks decides the action. Esc during a batch overrides everything. Next, the
// I-V and then the voltage-clamp manual single-sweep views take every key that is not typed into
// one of their edits, Esc included. A digit in the spike-train task selects an OSF unit only when
// neither view applied; for example '3' gives unit 3.
KeyDecision DecideKey(int key, char ch, const std::string& focusName) {
  if (cfg.BatchRunning && key == kKeyEscape) return {KeyAction::StopBatch, 0};
  if (TaskShown(Task::IV) && cfg.ManualMode && view.SingleSweepView && !IsIVEdit(focusName))
    return {StepKey(ch), 0};
  if (TaskShown(Task::VC) && cfg.ManualMode && view.SingleVCSweepView && !IsVCEdit(focusName))
    return {StepKey(ch), 0};
  if (TaskShown(Task::SpT) && ch >= '1' && ch <= '8' && LoadedFileIsOSF())
    return {KeyAction::OsfUnit, ch - '0'};
  return {};
}

KeyAction FormKeyDown(ShellView& v, int key, char ch, const std::string& focusName) {
  const KeyDecision d = DecideKey(key, ch, focusName);
  switch (d.action) {
    case KeyAction::StopBatch:
      cfg.BatchStopRequest = 1;
      break;
    case KeyAction::NextSweep:
    case KeyAction::PrevSweep: {
      const bool forward = d.action == KeyAction::NextSweep;
      // DecideKey returns a step only for the I-V or voltage-clamp views, so when I-V is not shown
      // the step always belongs to voltage clamp.
      if (TaskShown(Task::IV))
        view.SelectedSweep = Stepped(view.SelectedSweep, rec.EpisodeCount, forward);
      else
        view.SelectedVCSweep = Stepped(view.SelectedVCSweep, VCStepCount(), forward);
      RepaintSweepView(v);
      break;
    }
    case KeyAction::Repaint:
      RepaintSweepView(v);
      break;
    case KeyAction::OsfUnit:
      // No file name means there is no OSF file to read the unit from.
      if (open_state.DataFileName.empty()) break;
      WaitForWorkers();  // the read rewrites the spike store
      // The path is built by joining two strings, so DataFileFolder must already end in a
      // separator.
      ReadOSFUnit(std::filesystem::path(shell.DataFileFolder + open_state.DataFileName), d.unit);
      RunSpTAnalysis(v, 0);
      // Send and list are enabled only if the spike-train run left data loaded.
      v.EnableSendAndList(rec.DataLoaded != 0);
      break;
    case KeyAction::None:
      break;
  }
  return d.action;
}

}  // namespace ovn
