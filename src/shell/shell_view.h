// What the shell's sequences (task switch, open, runners, close) need from
// the main window. The window implements it with its controls; tests use a
// fake that records the calls. Every call runs on the GUI thread.
#pragma once

#include <string>

namespace ovn {

class ShellView {
 public:
  virtual ~ShellView() = default;

  // ---- boxes and dialogs ----
  // A warning box with one button, OK.
  virtual void ShowWarning(const std::string& text) = 0;
  // An information box with one button, OK.
  virtual void ShowInformation(const std::string& text) = 0;
  // A warning box with OK and Cancel; true = OK.
  virtual bool AskOkCancel(const std::string& text) = 0;
  // The acquisition settings dialog, modal.
  virtual void ShowAcquisitionSettings() = 0;

  // ---- the settings module ----
  // Writes the loaded recording's analysis settings file of `task` (the
  // writer itself writes only when the task's settings changed).
  virtual void SaveAnalysisSettings(int task) = 0;
  // Reads the analysis settings file of the recording just opened.
  virtual void LoadAnalysisSettings(int task) = 0;
  // The task's settings title black: nothing of a recording's analysis
  // settings file is restored (the file's reader turns it blue when it
  // restores sections, ranges or corrections).
  virtual void ShowNothingRestored(int task) = 0;

  // Ends the spreadsheet session of the results module (a task switch does;
  // the next Send starts a new workbook).
  virtual void EndWorkbookSession() = 0;

  // ---- controls ----
  virtual void SetCaption(const std::string& text) = 0;
  // Send and List buttons.
  virtual void EnableSendAndList(bool enabled) = 0;
  virtual void SetCalcTimeText(const std::string& text) = 0;
  virtual void SetDisplayTimeText(const std::string& text) = 0;
  virtual void SetCorrText(const std::string& text) = 0;
  virtual void SetEvaluationText(const std::string& text) = 0;
  // Adds a line at the end of the evaluation box and scrolls it into view.
  virtual void AddEvaluationLine(const std::string& text) = 0;
  virtual void SetPlotBoxTitle(int box, const std::string& text) = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  virtual void UpdateRecentMenu() = 0;
  // Colours, titles, menus, step buttons, filters of the current task
  // (the window's part of the task switch).
  virtual void ApplyTaskLook(int task) = 0;
  virtual void ResetCellTypeCombos() = 0;
  // Lays the window out for cfg.LayoutMode (FormResize).
  virtual void LayOut() = 0;
  // Refills the MEA well and electrode combos after an MEA file was read.
  virtual void FillMeaCombos() = 0;
  // Refills the MEA electrode combo for ovnb.SelWell and selects its first
  // electrode (SelElectrode 0).
  virtual void FillMeaElectrodeCombo() = 0;
  // Loads the cell picture of a recording when the picture is shown.
  virtual void ShowCellImage(const std::string& recordingPath) = 0;
  // The text of an edit of the settings tab, named as the control is
  // (e.g. "ed_meaevth"), set without running its change handler.
  virtual void SetEditText(const std::string& control, const std::string& text) = 0;
  // The text an edit of the settings tab shows now; empty for no such edit.
  virtual std::string GetEditText(const std::string& control) = 0;
  // Ticks or unticks a check box of the settings tab, named as the control
  // is (e.g. "cb_ampth"), without running its change handler: the box
  // shows a setting the program changed itself.
  virtual void SetCheckBox(const std::string& box, bool on) = 0;
  // Selects item `index` (0-based) of a settings combo, named as the control
  // is (e.g. "combo_mepscalg"), without running its change handler: the
  // combo shows a setting the program changed itself.
  virtual void SetComboIndex(const std::string& combo, int index) = 0;
  // Hides the zoom rectangle over the full-trace panel.
  virtual void HideZoomRect() = 0;
  // Enables or disables a menu item, button or edit by its control name.
  virtual void EnableMenuItem(const std::string& control, bool enabled) = 0;

  // ---- panels ----
  // Renders panel 1..7 into its bitmap now and shows it (synchronously, so
  // the display stopwatch measures the drawing).
  virtual void RepaintPanel(int panel) = 0;
  virtual bool PlotBoxVisible(int box) = 0;
  virtual void UpdatePboxStatus(int box) = 0;
  // Processes pending GUI events once.
  virtual void ProcessPendingEvents() = 0;

  // ---- navigation and batch runs ----
  // The system's default beep.
  virtual void Beep() = 0;
  // The Send action of the results module for the loaded recording; true
  // when it wrote at least one row (a failed write has said why).
  virtual bool Send() = 0;
  // The task tabs (disabled during a batch run).
  virtual void EnableTaskTabs(bool enabled) = 0;
  // Makes the page of `task` the active settings page; when it was not, the
  // task switch runs.
  virtual void SelectTaskPage(int task) = 0;
  // The "Auto"/"Corr" button's caption, hint and colour (and, in the mEPSC
  // task, the event-step buttons) for the manual correction mode.
  virtual void ShowManualMode(bool manual) = 0;
};

}  // namespace ovn
