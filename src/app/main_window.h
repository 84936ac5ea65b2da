// Tmainform, the main window: places its children with FormResize (no Qt
// layout manager), forwards every command to the shell's sequences and
// implements ShellView for them. No exception leaves a slot or an event
// handler: it is caught there and shown in a warning box, and the program
// goes on. GUI thread only.
//
// Construction is FormCreate up to the task switch of the saved task; the
// program block shows the window. The client area (the central widget) is
// 1001 x 859 pixels at start. Closing the window runs FormClose once.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/panel_frame.h"
#include "app/prompts.h"
#include "shell/commands.h"
#include "shell/shell_view.h"

namespace ovn {

class QtDispatcher;
class WorkGate;
class PlotBoxBridge;
class SettingsTab;
class TracePanels;
class WindowResultsHost;

class Tmainform : public QMainWindow, public ShellView {
 public:
  static constexpr int kClientWidth = 1001;
  static constexpr int kClientHeight = 859;

  // `prompts`: the file dialog and message boxes; null = the Qt ones. The
  // window does not own a given prompts object.
  explicit Tmainform(WindowPrompts* prompts = nullptr);
  ~Tmainform() override;

  // Resizes the window so that its client area is w x h pixels.
  void SetClientSize(int w, int h);
  QWidget* client() const { return client_; }
  PanelFrame* panelFrame(int panel) const;  // 1..4 plot boxes, 5 full, 6 zoom, 7 spike
  const Dialogs& dialogs() const { return dialogs_; }
  // The about box over the main window at start-up: window-modal, gone at
  // the first movement of the mouse over it or its button.
  void ShowAboutAtStart();

  // Commands as the controls give them (also reachable by clicking).
  void but_fileopenClick();
  void OpenRecentFile(int k);
  void SelectTask(int task);
  void StepFolderFile(bool forward);  // "<-" / "->"
  // m_chsettingsClick: every item of the main menu but "&Open data file...".
  void m_chsettingsClick(MenuCommand c);
  void RunBatchCommand();
  // Send, Del and List (the result buttons).
  void but_saveresClick();
  // but_saveresMouseUp: with Ctrl alone held or AddToBatch on, the loaded
  // recording goes to the batch list.
  void but_saveresMouseUp(Qt::KeyboardModifiers keys);
  QAction* menuItem(MenuCommand c) const;
  // Runs fn as a slot: an error is shown in a warning box with its message.
  // fn is work of the window (WorkGate): until it has returned, the
  // window's input is dropped and a close is deferred.
  void Guarded(const std::function<void()>& fn);

  // ---- ShellView ----
  void ShowWarning(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  void ShowAcquisitionSettings() override;
  void ShowNothingRestored(int task) override;
  // "Del" enabled while a row of this session's Sends is left to take back.
  void EnableDel(bool enabled);
  void SaveAnalysisSettings(int task) override;
  void LoadAnalysisSettings(int task) override;
  void EndWorkbookSession() override;
  void SetEditText(const std::string& control, const std::string& text) override;
  std::string GetEditText(const std::string& control) override;
  void SetComboIndex(const std::string& combo, int index) override;
  void SetCheckBox(const std::string& box, bool on) override;
  void EnableMenuItem(const std::string& control, bool enabled) override;
  void HideZoomRect() override;
  void SetCaption(const std::string& text) override;
  void EnableSendAndList(bool enabled) override;
  void SetCalcTimeText(const std::string& text) override;
  void SetDisplayTimeText(const std::string& text) override;
  void SetCorrText(const std::string& text) override;
  void SetEvaluationText(const std::string& text) override;
  void AddEvaluationLine(const std::string& text) override;
  void SetPlotBoxTitle(int box, const std::string& text) override;
  void SetBusyCursor(bool busy) override;
  void UpdateRecentMenu() override;
  void ApplyTaskLook(int task) override;
  void ResetCellTypeCombos() override;
  void LayOut() override;
  void FillMeaCombos() override;
  void FillMeaElectrodeCombo() override;
  void ShowCellImage(const std::string& recordingPath) override;
  void RepaintPanel(int panel) override;
  bool PlotBoxVisible(int box) override;
  void ProcessPendingEvents() override;
  void UpdatePboxStatus(int box) override;
  void Beep() override;
  bool Send() override;
  void EnableTaskTabs(bool enabled) override;
  void SelectTaskPage(int task) override;
  void ShowManualMode(bool manual) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class SettingsTab;  // the settings files refill the cell-type combos
  void FormCreate();
  void FormClose();
  void BuildMenus();
  void BuildPanels();
  void BuildSettingsTab();
  void BuildCellTypePanel();
  void BuildControlPanel();
  void PlaceCellTypeChildren(int evaluationHeight);
  // "Show cell images when available": the picture fills the cell panel in
  // place of its title, the cell-type combos and the evaluation box.
  void ShowCellPictureInstead(bool picture);
  void SetFileFilters();
  void FillBrainAreaCombo();
  void FillCellTypeCombos();
  void BuildRoiMenu();
  void ShowBusyBeforeRead();
  // Runs one of the window's own dialogs modally, the normal cursor shown
  // meanwhile (WorkGate::Asking); returns its result.
  int ExecDialog(QDialog& dialog);
  void WireMenuAndButtons();
  void RenderPanel(int panel);
  // The layout for the client area's new size, and the data of the boxes
  // it shows.
  void LayOutForSize();
  void ShowLogo();
  // Connects a signal to a guarded handler.
  template <class Sender, class Signal>
  void On(Sender* sender, Signal signal, std::function<void()> fn);

  WindowPrompts* prompts_;
  std::unique_ptr<WindowPrompts> ownPrompts_;
  std::unique_ptr<QtDispatcher> dispatcher_;
  std::unique_ptr<TracePanels> tracePanels_;  // the full-trace and zoom panels
  QWidget* client_ = nullptr;
  QObject* keyFilter_ = nullptr;  // on the application: FormKeyDown, Send's mouse-up
  Dialogs dialogs_;
  bool closed_ = false;
  bool busy_ = false;
  std::unique_ptr<WorkGate> gate_;  // input and close while work runs
  bool closePending_ = false;       // closed while work was on the stack
  bool layoutPending_ = false;      // resized while work was on the stack
  std::unique_ptr<WindowResultsHost> resultsHost_;
  std::vector<std::pair<MenuCommand, QAction*>> menuItems_;
  QMenu* spikePopup_ = nullptr;  // popup menu of the spike panel, by task

 public:
  // Children, named as their objectName.
  PanelFrame* pan_pbox[5] = {};        // 1..4
  PlotBoxBridge* plotBoxes = nullptr;  // status lines, plot menus, box mouse
  PanelFrame *pan_zoom = nullptr, *pan_full = nullptr, *pan_spike = nullptr;
  QScrollBar* scroll_full = nullptr;
  QPushButton *but_fulldec = nullptr, *but_fullinc = nullptr, *but_fullfull = nullptr;
  QPushButton *but_eventback = nullptr, *but_eventfwd = nullptr;
  QFrame* zoomrect = nullptr;
  QTabWidget* tab_settings = nullptr;
  QLabel* settingsLabels[6] = {};      // lab_ivsettings .. lab_measettings by task
  SettingsTab* settingsTab = nullptr;  // the edits, check boxes and combos of the pages
  QComboBox *combo_meawell = nullptr, *combo_meael = nullptr;
  QFrame* pan_celltype = nullptr;
  QLabel *lab_celltypesettings = nullptr, *lab_evaluation = nullptr, *img_cell = nullptr;
  QComboBox *combo_brainarea = nullptr, *combo_celltype = nullptr, *combo_treatment = nullptr;
  QFrame *rect_brainarea = nullptr, *rect_celltype = nullptr, *rect_treatment = nullptr;
  QPlainTextEdit* memo_evaluation = nullptr;
  QFrame* pan_control = nullptr;
  QPushButton *but_fileopen = nullptr, *but_fileprev = nullptr, *but_filenext = nullptr;
  QPushButton *but_saveres = nullptr, *but_delrow = nullptr, *but_eventlist = nullptr;
  QPushButton *but_autocorr = nullptr, *but_correset = nullptr;
  QLabel *lab_saveres = nullptr, *lab_filetypes = nullptr;
  QComboBox *combo_saveres = nullptr, *combo_filters = nullptr;
  QLabel *lab_calctime = nullptr, *lab_displaytime = nullptr, *lab_corr = nullptr;
  QAction *m_fileopen = nullptr, *m_open[6] = {}, *m_chsettings = nullptr,
          *m_customfilenames = nullptr, *m_editcelltypes = nullptr, *m_savesettings = nullptr,
          *m_loadsettings = nullptr, *m_savesptdata = nullptr, *m_exit = nullptr;
  QAction* m_task[6] = {};  // m_iv .. m_mea by task
  QAction *m_mancorr = nullptr, *m_runbatch = nullptr, *m_showcellimage = nullptr,
          *m_paramexplain = nullptr, *m_loadpbox = nullptr, *m_addtobatch = nullptr,
          *m_customcolor = nullptr, *m_about = nullptr;
  QMenu *popup_ivspike = nullptr, *popup_mepscspike = nullptr, *popup_zoommepsc = nullptr,
        *m_mepscroi = nullptr;
};

}  // namespace ovn
