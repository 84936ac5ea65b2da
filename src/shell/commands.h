// The main menu as a table of commands, the commands that need no dialog
// (m_chsettingsClick without its dialogs) and the main window's key handler
// (FormKeyDown). GUI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "shell/shell_view.h"

namespace ovn {

enum class MenuCommand : uint8_t {
  FileOpen,
  Open1,
  Open2,
  Open3,
  Open4,
  Open5,
  AcquisitionSettings,
  CustomFilenames,
  EditCellTypes,
  SaveSettings,
  LoadSettings,
  SaveMEASpikeTimes,
  Exit,
  TaskIV,
  TaskMepsc,
  TaskSpT,
  TaskVC,
  TaskMEA,
  ManualCorrections,
  RunBatch,
  ShowCellImage,
  ParamExplain,
  LoadPbox,
  AddToBatch,
  CustomColors,
  About,
};

struct MenuItemDef {
  MenuCommand command;
  const char* menu;     // "&File", "&Tasks", "&Options", "&Help"
  const char* name;     // object name of the item
  const char* caption;  // "&" marks the accelerator; the recent items get theirs later
  bool checkable;
  bool separatorBefore;  // m_n1 before "Ac&quisition settings...", m_n2 before "E&xit"
};

// Every item of the main menu, in menu order.
std::span<const MenuItemDef> MainMenuItems();
const MenuItemDef* FindMenuItem(MenuCommand c);

// The setting an option item toggles (SaveSettings, LoadSettings,
// ShowCellImg, ParamExplain, LoadPbox, AddToBatch); nullptr for the others.
uint8_t* OptionFlag(MenuCommand c);

// Inverts the item's setting, once the work still running for the recording
// in view has ended (WaitForWorkers), and returns its new value (the
// item's check mark). "&Load last settings" switched on with a recording loaded also
// restores the recording's analysis settings and re-runs the analysis (I-V
// and mEPSC). False for an item without a setting.
bool ToggleOption(ShellView& v, MenuCommand c);

// The task (1..5) of a "&Tasks" item; 0 for the others.
int TaskOfItem(MenuCommand c);

// The "Auto"/"Corr" button and "Enable manual co&rrections": inverts
// ManualMode, shows it (ShowManualMode), unlocks the hovered sweep when
// switched on; with a recording loaded, switching it off lets plot boxes
// 1-4 rescale, and box 1 and the visible boxes 2-4 are repainted with their
// status lines. In the mEPSC task the zoom window first centres on its first
// event (manual) or becomes the full window again (automatic), and the zoom
// and spike panels are repainted. Returns the new mode (the item's check
// mark).
// Work still running for the recording in view ends first.
bool ToggleManualMode(ShellView& v);

// After a colour of the colour dialog was applied: every panel (1-8)
// rescales at its next paint; then what colour item `item` (0..7) touches
// is repainted; 8 and above repaint nothing.
void RepaintAfterColorChange(ShellView& v, int item);

// ---- keys ----------------------------------------------------------------------
inline constexpr int kKeyEscape = 27;

enum class KeyAction : uint8_t {
  None,
  StopBatch,  // Esc during a batch run
  Repaint,    // a key in manual single-sweep view that steps nothing
  NextSweep,  // "n" / "N": I-V sweep or voltage-clamp step + 1, wrapping
  PrevSweep,  // "b" / "B"
  OsfUnit,    // "1".."8" with an OSF spike file in task 3
};
struct KeyDecision {
  KeyAction action = KeyAction::None;
  int unit = 0;  // OsfUnit: 1..8
};

// What FormKeyDown does with a key: `key` the virtual key (27 Esc), `ch` the
// typed character (0 when none), `focusName` the object name of the focused
// control (the task's settings edits keep their letters).
KeyDecision DecideKey(int key, char ch, const std::string& focusName);

// FormKeyDown: decides and does it (sweep steps and repaints, the OSF unit
// read and the spike-train run, the batch stop request). Returns the action.
KeyAction FormKeyDown(ShellView& v, int key, char ch, const std::string& focusName);

}  // namespace ovn
