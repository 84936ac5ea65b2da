// The main window's commands: the main menu (m_chsettingsClick), "Open" and
// the folder steps, the recent files, the batch run, the result buttons
// Send, Del and List, and what the shell's navigation asks of the window.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QWindow>
#include <filesystem>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/results_bridge.h"
#include "app/settings_tab.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "platform/work_gate.h"
#include "readers/open/open_recording.h"
#include "results/batch_list.h"
#include "results/event_lists.h"
#include "results/export_file.h"
#include "results/results_host.h"
#include "results/send.h"
#include "shell/navigation.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "shell/tasks.h"
#include "shell/tasks/task_unit.h"
#include "shell/zoom_commands.h"

namespace ovn {

namespace fs = std::filesystem;

template <class Sender, class Signal>
void Tmainform::On(Sender* sender, Signal signal, std::function<void()> fn) {
  connect(sender, signal, this, [this, fn] { Guarded(fn); });
}

// Sees the window's keys before its controls do (FormKeyDown), its mouse
// wheel before the control under the pointer does (FormMouseWheel: the
// focused settings edit steps wherever the pointer is, and the control there
// still gets the wheel) and the release of the mouse over Send
// (but_saveresMouseUp).
class FormKeyFilter : public QObject {
 public:
  explicit FormKeyFilter(Tmainform& w) : QObject(&w), w_(w) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == w_.but_saveres && event->type() == QEvent::MouseButtonRelease &&
        w_.but_saveres->isEnabled()) {
      const auto keys = static_cast<QMouseEvent*>(event)->modifiers();
      w_.Guarded([&] { w_.but_saveresMouseUp(keys); });
    }
    // Once per notch: where the platform delivers it, the window itself.
    // While a menu is open the wheel is the menu's: no control of the window
    // gets it, and the focused edit (shown without its highlight) keeps its
    // value.
    if (event->type() == QEvent::Wheel) {
      if (watched == static_cast<QObject*>(w_.windowHandle()) && w_.settingsTab &&
          !QApplication::activePopupWidget())
        w_.settingsTab->Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    // Once per key: at the focused control, or at the window when none has focus.
    auto* target = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    if (!target || target->window() != &w_ || !(target == focus || (!focus && target == &w_)))
      return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    const char ch =
        text.size() == 1 && text[0].unicode() < 128 ? static_cast<char>(text[0].unicode()) : 0;
    const int vk = key->key() == Qt::Key_Escape ? kKeyEscape : key->key();
    const std::string focusName = focus ? focus->objectName().toStdString() : std::string();
    KeyAction done = KeyAction::None;
    w_.Guarded([&] { done = FormKeyDown(w_, vk, ch, focusName); });
    return done == KeyAction::StopBatch;  // nothing else is done with Esc then
  }

 private:
  Tmainform& w_;
};

void Tmainform::WireMenuAndButtons() {
  resultsHost_ = std::make_unique<WindowResultsHost>(*this);
  SetResultsHost(resultsHost_.get());
  On(but_fileopen, &QPushButton::clicked, [this] { but_fileopenClick(); });
  On(but_fileprev, &QPushButton::clicked, [this] { StepFolderFile(false); });
  On(but_filenext, &QPushButton::clicked, [this] { StepFolderFile(true); });
  On(but_saveres, &QPushButton::clicked, [this] { but_saveresClick(); });
  // "Del", "List", "Auto"/"Corr" and "Reset" are the correction buttons of
  // zoom_menus.cpp.
  keyFilter_ = new FormKeyFilter(*this);
  qApp->installEventFilter(keyFilter_);
  for (const auto& [command, action] : menuItems_) {
    const MenuCommand c = command;
    if (c == MenuCommand::FileOpen)
      On(action, &QAction::triggered, [this] { but_fileopenClick(); });
    else
      On(action, &QAction::triggered, [this, c] { m_chsettingsClick(c); });
  }
}

void Tmainform::ShowAboutAtStart() {
  dialogs_.dlg_about->open();
}

void Tmainform::m_chsettingsClick(MenuCommand c) {
  QAction* item = menuItem(c);
  if (const int task = TaskOfItem(c)) {
    SelectTask(task);
    return;
  }
  if (OptionFlag(c)) {
    const bool on = ToggleOption(*this, c);
    item->setChecked(on);
    if (c == MenuCommand::ShowCellImage) ShowCellPictureInstead(on);
    return;
  }
  switch (c) {
    case MenuCommand::Open1:
    case MenuCommand::Open2:
    case MenuCommand::Open3:
    case MenuCommand::Open4:
    case MenuCommand::Open5:
      OpenRecentFile(static_cast<int>(c) - static_cast<int>(MenuCommand::Open1) + 1);
      break;
    case MenuCommand::CustomFilenames: {
      WorkGate::Asking asking(gate_.get());
      if (dialogs_.dlg_filters->Edit(UnitInView().Number())) SetFileFilters();
      break;
    }
    case MenuCommand::SaveMEASpikeTimes:
      SaveMEASpikeTimes(*this);  // an MEA recording only
      break;
    case MenuCommand::Exit:
      close();
      break;
    case MenuCommand::ManualCorrections:
      item->setChecked(ToggleManualMode(*this));
      break;
    case MenuCommand::RunBatch:
      RunBatchCommand();
      break;
    case MenuCommand::AcquisitionSettings:
      AcquisitionSettingsCommand(
          *this, [this] { return ExecDialog(*dialogs_.chsettingsform) == QDialog::Accepted; });
      break;
    case MenuCommand::EditCellTypes:
      ExecDialog(*dialogs_.celltypesform);
      if (!dialogs_.celltypesform->confirmed()) break;
      FillBrainAreaCombo();
      FillCellTypeCombos();
      if (cfg.AcuteTreatCount > 1) BuildRoiMenu();
      break;
    case MenuCommand::CustomColors:
      dialogs_.dlg_custom->ColorRepaintCallback = [this] {
        RepaintAfterColorChange(*this, dialogs_.dlg_custom->SelectedColorItem);
      };
      ExecDialog(*dialogs_.dlg_custom);
      break;
    case MenuCommand::About:
      ExecDialog(*dialogs_.dlg_about);
      break;
    default:
      break;
  }
}

// ---- open, folder steps, recent files -------------------------------------------

void Tmainform::but_fileopenClick() {
  if (cfg.BatchRunning) return;
  const int task = UnitInView().Number();
  std::string folder = shell.DataFileFolder;
  if (folder.empty()) folder = QDir::currentPath().toStdString();
  const auto chosen =
      prompts_->ChooseFile(this, folder, OpenDialogFilters(task), SelectedFilter(task));
  if (!chosen) return;
  ShowBusyBeforeRead();
  const ChosenFilter filter = FilterOfChosenFile(task, *chosen);
  if (filter.match > 0) combo_filters->setCurrentIndex(filter.match - 1);
  // The open's boxes come over the window with its folder steps set too.
  BoxesAfterOpen boxes(*this);
  const bool opened = OpenDataFile(*this, *chosen, false);
  // The folder of the recording opened last: after a refused open, the one
  // before it.
  const FolderListing listing = ListChosenFolder(task, *chosen, filter, opened);
  if (listing.select > 0) combo_filters->setCurrentIndex(listing.select - 1);
  but_fileprev->setEnabled(listing.steps);
  but_filenext->setEnabled(listing.steps);
  boxes.Show();
}

void Tmainform::StepFolderFile(bool forward) {
  ovn::StepFolderFile(*this, forward);
}

// The folder list of the last "Open" stays.
void Tmainform::OpenRecentFile(int k) {
  ShowBusyBeforeRead();
  ovn::OpenRecentFile(*this, k);
}

// A read may take seconds: the busy cursor, and the window shown again where
// the dialog or menu that chose the file was (the window system's expose of
// that place handled now, not after the read).
void Tmainform::ShowBusyBeforeRead() {
  if (!gate_ || !gate_->Busy()) return;
  gate_->ShowBusy();
  QGuiApplication::sync();
}

void Tmainform::SelectTask(int task) {
  if (task < 1 || task > kTaskCount) return;
  if (cfg.BatchRunning) {  // no task switch during a batch run: the marks stay
    for (int t = 1; t <= kTaskCount; ++t) m_task[t]->setChecked(t == UnitInView().Number());
    return;
  }
  if (tab_settings->currentIndex() != task - 1)
    tab_settings->setCurrentIndex(task - 1);  // runs the task switch
  else
    m_task[task]->setChecked(true);
}

void Tmainform::RunBatchCommand() {
  ovn::RunBatch(*this);  // a close meanwhile comes when this has returned
}

// ---- result buttons -----------------------------------------------------------------

void Tmainform::but_saveresClick() {
  Send();
}

void Tmainform::but_saveresMouseUp(Qt::KeyboardModifiers keys) {
  const Qt::KeyboardModifiers held = keys & ~Qt::KeypadModifier;
  if (!rec.DataLoaded || !(held == Qt::ControlModifier || cfg.AddToBatch)) return;
  AddToBatchList(fs::path(shell.SettingsFolder) / kBatchListName, UnitInView().Number(),
                 DateTimeText(shell.DataFileDate), shell.DataFilePath, cfg.BatchRunning != 0);
}

// ---- ShellView: navigation and batch runs ----------------------------------------------

void Tmainform::Beep() {
  QApplication::beep();
}

bool Tmainform::Send() {
  return SendResults() > 0;
}

void Tmainform::EnableTaskTabs(bool enabled) {
  tab_settings->setEnabled(enabled);
}

void Tmainform::SelectTaskPage(int task) {
  if (task >= 1 && task <= kTaskCount && tab_settings->currentIndex() != task - 1)
    tab_settings->setCurrentIndex(task - 1);  // runs the task switch
}

void Tmainform::ShowManualMode(bool manual) {
  but_autocorr->setText(manual ? "Corr" : "Auto");
  but_autocorr->setToolTip(manual ? "Manual correction mode" : "Automatic analysis mode");
  but_autocorr->setStyleSheet(manual ? "color: #FF0000;" : "color: black;");
  m_mancorr->setChecked(manual);
  // "<" and ">" exist only where the task steps events, in manual mode.
  const bool stepping = manual && UnitInView().StepsEvents();
  but_eventback->setVisible(stepping);
  but_eventfwd->setVisible(stepping);
  if (plotBoxes) plotBoxes->SyncFuncButtons();  // the mEPSC zoom menu is not offered in manual mode
}

}  // namespace ovn
