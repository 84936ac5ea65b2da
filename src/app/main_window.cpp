#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <new>

#include "app/plot_boxes.h"
#include "app/results_bridge.h"
#include "app/settings_bridge.h"
#include "app/settings_tab.h"
#include "app/trace_panels.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "panels/panel_state.h"
#include "platform/panel_bitmaps.h"
#include "platform/qt_dispatcher.h"
#include "platform/work_gate.h"
#include "plots/plot_box.h"
#include "plots/status_line.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "results/send.h"
#include "results/workbook.h"
#include "shell/cell_image.h"
#include "shell/empty_panel.h"
#include "shell/folders.h"
#include "shell/labels.h"
#include "shell/layout.h"
#include "shell/refresh.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {

QColor Colour(uint32_t argb) {
  return QColor::fromRgba(argb);
}

void FillSwatch(QFrame* f, uint32_t argb) {
  QPalette pal = f->palette();
  pal.setColor(QPalette::Window, Colour(argb));
  f->setPalette(pal);
}

void Select(QComboBox* c, int index) {
  const bool blocked = c->blockSignals(true);  // the code-change guard
  c->setCurrentIndex(index);
  c->blockSignals(blocked);
}

void Refill(QComboBox* c, const std::vector<std::string>& items) {
  const bool blocked = c->blockSignals(true);
  c->clear();
  for (const std::string& s : items) c->addItem(QString::fromStdString(s));
  c->blockSignals(blocked);
}

}  // namespace

template <class Sender, class Signal>
void Tmainform::On(Sender* sender, Signal signal, std::function<void()> fn) {
  connect(sender, signal, this, [this, fn] { Guarded(fn); });
}

Tmainform::Tmainform(WindowPrompts* prompts) : prompts_(prompts) {
  // QApplication takes the process locale from the environment; under a
  // decimal-comma locale the C library (printf in libxlsxwriter) would write
  // "104,82". Numbers keep the decimal point; the TXT tables read the
  // regional separator from the environment on their own.
  std::setlocale(LC_NUMERIC, "C");
  if (!prompts_) {
    ownPrompts_ = std::make_unique<QtPrompts>();
    prompts_ = ownPrompts_.get();
  }
  setObjectName("mainform");
  dispatcher_ = std::make_unique<QtDispatcher>(this);
  SetGuiDispatcher(dispatcher_.get());
  FormCreate();
  // After the key filter: the gate sees input first.
  gate_ = std::make_unique<WorkGate>(this);
  gate_->SetPassing([](const QEvent& e) {
    // Esc stops a batch run between its recordings.
    return cfg.BatchRunning && (e.type() == QEvent::KeyPress || e.type() == QEvent::KeyRelease) &&
           static_cast<const QKeyEvent&>(e).key() == Qt::Key_Escape;
  });
  gate_->SetCloseItem(m_exit);
  gate_->SetAfterWork([this] {
    if (closed_) return;
    // A close asked meanwhile, whichever way: nothing else is done first.
    if (closePending_) {
      closePending_ = false;
      layoutPending_ = false;
      close();
      return;
    }
    if (layoutPending_) {
      layoutPending_ = false;
      Guarded([this] { LayOutForSize(); });
    }
  });
  dispatcher_->SetGate(gate_.get());
}

Tmainform::~Tmainform() {
  // The close of a window never closed, as work of the window like every close.
  if (!closed_) Guarded([this] { FormClose(); });
  dispatcher_->SetGate(nullptr);
  gate_.reset();
  if (busy_) QApplication::restoreOverrideCursor();
  if (workers.Dispatcher == dispatcher_.get()) SetGuiDispatcher(nullptr);
  SetSettingsWindowView(nullptr);
  // QWidget deletes the children after this body, when the window is no
  // longer a Tmainform: nothing of it may run then. The event filters that
  // use the window and its children go first (the key filter sits on the
  // application and would see the events of every later deletion), then
  // every connection from a child to the window.
  if (keyFilter_) qApp->removeEventFilter(keyFilter_);
  delete keyFilter_;
  keyFilter_ = nullptr;
  if (client_) client_->removeEventFilter(this);
  if (img_cell) img_cell->removeEventFilter(this);
  delete plotBoxes;  // filters the plot boxes
  plotBoxes = nullptr;
  delete settingsTab;  // filters the settings edits
  settingsTab = nullptr;
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
}

void Tmainform::FormCreate() {
  if (!ReserveSampleStore()) throw std::bad_alloc();
  ResetRecordingStore();
  InitPanelRecords();

  client_ = new QWidget(this);
  client_->setObjectName("client");
  setCentralWidget(client_);
  client_->installEventFilter(this);
  BuildMenus();
  BuildPanels();
  plotBoxes = new PlotBoxBridge(*this);
  BuildSettingsTab();
  BuildCellTypePanel();
  BuildControlPanel();
  settingsTab = new SettingsTab(*this, tab_settings);
  SetSettingsWindowView(settingsTab);
  tracePanels_ = std::make_unique<TracePanels>(*this);

  // The panel bitmaps are created at their paint boxes' sizes by the first
  // paint of each panel (RenderPanel).
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  SetCPUCount(GetCpuCount());
  shell.ParamExplain = 0;
  SetCaption(CaptionText(false));
  ShowLogo();
  SetUpFolders(ProgramDataFolder(), AnimationTempFolder(), ExecutableFolder());
  plotBoxes->EnableAnimationItems(shell.AnimHelperReady != 0);
  plotBoxes->SyncFuncButtons();
  // The start place and size; the settings file's, when it has them, follow.
  move(50, 60);
  SetClientSize(kClientWidth, kClientHeight);
  LoadGlobalSettings(SettingsFilePath());
  m_savesettings->setChecked(cfg.SaveSettings);
  m_loadsettings->setChecked(cfg.LoadSettings);
  m_showcellimage->setChecked(cfg.ShowCellImg);
  ShowCellPictureInstead(cfg.ShowCellImg != 0);
  img_cell->installEventFilter(this);
  UpdateRecentMenu();
  BuildRoiMenu();
  SetFileFilters();
  FillBrainAreaCombo();
  FillCellTypeCombos();
  combo_saveres->setCurrentIndex(cfg.SaveRes <= 2 ? cfg.SaveRes : 0);

  WireMenuAndButtons();
  connect(tab_settings, &QTabWidget::currentChanged, this,
          [this](int index) { Guarded([&] { TaskSwitch(*this, index); }); });
  connect(combo_filters, &QComboBox::currentIndexChanged, this, [this](int index) {
    Guarded([&] {
      const int t = UnitInView().Number();
      if (index >= 0 && t >= 1) cfg.SelFilter[t] = index + 1;
    });
  });
  connect(combo_saveres, &QComboBox::currentIndexChanged, this,
          [this](int index) { Guarded([&] { cfg.SaveRes = static_cast<uint8_t>(index); }); });

  // The task the settings file stored (a number it does not know starts the
  // mEPSC task).
  const int stored = UnitInView().Number();
  cfg.LayoutMode = static_cast<uint8_t>(stored);
  const int tab = stored >= 1 ? stored - 1 : 1;
  {
    const bool blocked = tab_settings->blockSignals(true);
    tab_settings->setCurrentIndex(tab);
    tab_settings->blockSignals(blocked);
  }
  TaskSwitch(*this, tab);
  dialogs_ = CreateDialogs(this);
  plotBoxes->SyncFuncButtons();
}

void Tmainform::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (gate_) gate_->Shut();  // no input acts on a window that is going
  CloseSequence(*this);
  SaveGlobalSettings(SettingsFilePath());
  ReleasePanelBitmaps();
  ReleaseSampleStore();
}

void Tmainform::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  if (gate_ && gate_->Busy()) {
    // Work is on the stack (an open, a re-run, a batch run, ...): the close
    // comes when it has returned, never under it; a batch stops after its
    // recording.
    if (cfg.BatchRunning) cfg.BatchStopRequest = 1;
    closePending_ = true;
    event->ignore();
    return;
  }
  Guarded([&] { FormClose(); });
  event->accept();
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize && !closed_) {
    // Under running work the panels are placed at once; the boxes the new
    // size shows get their data once the work has returned.
    if (gate_ && gate_->Busy()) {
      LayOut();
      layoutPending_ = true;
    } else
      Guarded([this] { LayOutForSize(); });
  }
  // img_cellClick: the system's viewer shows the cell picture, when there is one.
  if (watched == img_cell && event->type() == QEvent::MouseButtonRelease &&
      !shell.CellImagePath.empty() && IsPictureFileName(shell.CellImagePath))
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(shell.CellImagePath)));
  return QMainWindow::eventFilter(watched, event);
}

void Tmainform::Guarded(const std::function<void()>& fn) {
  const auto guarded = [&] {
    try {
      fn();
    } catch (const std::exception& e) {
      ShowWarning(e.what());  // the error's own message, out of memory included
    }
  };
  if (gate_)
    gate_->Run(guarded);
  else
    guarded();
}

void Tmainform::LayOutForSize() {
  LayOut();
  // Boxes shown or hidden by the new size: the data of those shown.
  if (rec.DataLoaded && workers.RunningWorkers == 0) RefreshTaskView(*this, {false, false});
}

void Tmainform::SetClientSize(int w, int h) {
  const int menu = menuBar()->isVisible() || !isVisible() ? menuBar()->sizeHint().height() : 0;
  resize(w, h + menu);
  client_->resize(w, h);
  LayOut();
}

PanelFrame* Tmainform::panelFrame(int panel) const {
  if (panel >= 1 && panel <= 4) return pan_pbox[panel];
  if (panel == kFullPanel) return pan_full;
  if (panel == kZoomPanel) return pan_zoom;
  if (panel == kSpikePanel) return pan_spike;
  return nullptr;
}

// ---- commands -------------------------------------------------------------------

// ---- window routines ----------------------------------------------------------------

void Tmainform::SetFileFilters() {
  const int task = UnitInView().Number();
  Refill(combo_filters, FilterDescriptions(task));
  Select(combo_filters, SelectedFilter(task) - 1);
}

void Tmainform::FillBrainAreaCombo() {
  Refill(combo_brainarea, BrainAreaItems());
  cfg.SelBrainArea = 1;
  Select(combo_brainarea, 0);
  FillSwatch(rect_brainarea, tables.PaletteMain[0]);
}

void Tmainform::FillCellTypeCombos() {
  const int a = cfg.SelBrainArea;
  Refill(combo_celltype, CellTypeItems(a));
  Refill(combo_treatment, TreatmentItems(a));
  if (a >= 1 && a <= kMaxBrainAreas) {
    cfg.SelCellType[a] = 1;
    cfg.SelTreatment[a] = 1;
  }
  Select(combo_celltype, 0);
  FillSwatch(rect_celltype, tables.PaletteAlt1[0]);
  Select(combo_treatment, 0);
  FillSwatch(rect_treatment, tables.PaletteAlt2[0]);
}

void Tmainform::BuildRoiMenu() {
  const auto items = RoiMenuItems();
  if (items.empty()) return;
  m_mepscroi->clear();
  for (const RoiMenuItem& item : items) {
    QAction* a = m_mepscroi->addAction(QString::fromStdString(item.text));
    a->setData(item.tag);
  }
}

void Tmainform::ShowLogo() {
  QPixmap logo(200, 80);
  logo.fill(Qt::white);
  QPainter p(&logo);
  p.setPen(Qt::darkGray);
  QFont f = p.font();
  f.setPointSize(16);
  f.setBold(true);
  p.setFont(f);
  p.drawText(logo.rect(), Qt::AlignCenter, "Ovantrellium");
  p.end();
  img_cell->setPixmap(logo);
}

// ---- ShellView ----------------------------------------------------------------------

void Tmainform::ShowWarning(const std::string& text) {
  prompts_->Warn(this, text);
}

void Tmainform::ShowInformation(const std::string& text) {
  prompts_->Inform(this, text);
}

bool Tmainform::AskOkCancel(const std::string& text) {
  return prompts_->AskOkCancel(this, text);
}

void Tmainform::ShowAcquisitionSettings() {
  ExecDialog(*dialogs_.chsettingsform);
}

int Tmainform::ExecDialog(QDialog& dialog) {
  WorkGate::Asking asking(gate_.get());
  return dialog.exec();
}

void Tmainform::SaveAnalysisSettings(int task) {
  SaveTaskAnalysisSettings(task);
}

void Tmainform::LoadAnalysisSettings(int task) {
  // The settings file colours the task's label: blue when it restored the
  // recording's analysis settings, black otherwise.
  ShowNothingRestored(task);
  LoadTaskAnalysisSettings(task);
}

void Tmainform::ShowNothingRestored(int task) {
  if (task >= 1 && task <= kTaskCount) settingsLabels[task]->setStyleSheet("color: black;");
}

void Tmainform::EnableDel(bool enabled) {
  but_delrow->setEnabled(enabled);
}

// The next Send starts a new workbook. Del keeps its state: with no
// workbook open it blanks nothing.
void Tmainform::EndWorkbookSession() {
  ExcelClose(false);
}

void Tmainform::SetEditText(const std::string& control, const std::string& text) {
  if (auto* edit = findChild<QLineEdit*>(QString::fromStdString(control))) {
    const bool blocked = edit->blockSignals(true);
    edit->setText(QString::fromStdString(text));
    edit->blockSignals(blocked);
  }
}

std::string Tmainform::GetEditText(const std::string& control) {
  if (auto* edit = findChild<QLineEdit*>(QString::fromStdString(control)))
    return edit->text().toStdString();
  return {};
}

void Tmainform::SetComboIndex(const std::string& combo, int index) {
  if (auto* box = findChild<QComboBox*>(QString::fromStdString(combo))) {
    const bool blocked = box->blockSignals(true);
    box->setCurrentIndex(index);
    box->blockSignals(blocked);
  }
}

void Tmainform::SetCheckBox(const std::string& box, bool on) {
  if (auto* check = findChild<QCheckBox*>(QString::fromStdString(box))) {
    const bool blocked = check->blockSignals(true);
    check->setChecked(on);
    check->blockSignals(blocked);
  }
}

void Tmainform::HideZoomRect() {
  zoomrect->hide();
}

void Tmainform::EnableMenuItem(const std::string& control, bool enabled) {
  // An item of a menu that several plot boxes share may exist once per box.
  const QString name = QString::fromStdString(control);
  const QList<QAction*> actions = findChildren<QAction*>(name);
  for (QAction* action : actions) action->setEnabled(enabled);
  if (actions.isEmpty())
    if (auto* widget = findChild<QWidget*>(name)) widget->setEnabled(enabled);
}

void Tmainform::SetCaption(const std::string& text) {
  setWindowTitle(QString::fromStdString(text));
}

void Tmainform::EnableSendAndList(bool enabled) {
  but_saveres->setEnabled(enabled);
  but_eventlist->setEnabled(enabled);
}

void Tmainform::SetCalcTimeText(const std::string& text) {
  lab_calctime->setText(QString::fromStdString(text));
  lab_calctime->repaint();
}

void Tmainform::SetDisplayTimeText(const std::string& text) {
  lab_displaytime->setText(QString::fromStdString(text));
  lab_displaytime->repaint();
}

void Tmainform::SetCorrText(const std::string& text) {
  lab_corr->setText(QString::fromStdString(text));
}

void Tmainform::SetEvaluationText(const std::string& text) {
  memo_evaluation->clear();
  if (text.empty()) return;
  memo_evaluation->setPlainText(BoxText(text));
}

// The line goes under the diagnosis and is scrolled into view, however many
// lines are above it.
void Tmainform::AddEvaluationLine(const std::string& text) {
  memo_evaluation->appendPlainText(QString::fromStdString(text));
  // The end of the line in view, then its start (a path wraps over lines);
  // once more after the box has laid the text out anew (a scroll bar that
  // appears narrows it and wraps the lines again).
  auto scroll = [memo = memo_evaluation] {
    memo->moveCursor(QTextCursor::End);
    memo->ensureCursorVisible();
    memo->moveCursor(QTextCursor::StartOfBlock);
    memo->ensureCursorVisible();
  };
  scroll();
  QTimer::singleShot(0, memo_evaluation, scroll);
}

void Tmainform::SetPlotBoxTitle(int box, const std::string& text) {
  if (box >= 1 && box <= 4) pan_pbox[box]->SetTitle(QString::fromStdString(text));
}

void Tmainform::SetBusyCursor(bool busy) {
  // Within the window's work the busy cursor stays until the work has
  // returned: a box it shows later shows the normal one.
  if (gate_ && gate_->Busy()) {
    if (busy) gate_->ShowBusy();
    return;
  }
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void Tmainform::UpdateRecentMenu() {
  for (int k = 1; k <= 5; ++k) {
    const std::string caption = RecentCaption(k);
    // "&k " gives the accelerator; an '&' of the name is shown as itself.
    QString text = QString::fromStdString(caption);
    if (text.size() > 3) text = text.left(3) + text.mid(3).replace('&', "&&");
    m_open[k]->setText(text);
    m_open[k]->setVisible(!caption.empty());
  }
}

void Tmainform::ApplyTaskLook(int task) {
  const TaskLook look = LookOfTask(task);
  m_addtobatch->setChecked(cfg.AddToBatch != 0);
  for (int t = 1; t <= kTaskCount; ++t) m_task[t]->setChecked(t == task);
  EnableSendAndList(false);
  m_savesptdata->setEnabled(false);
  but_autocorr->setText("Auto");
  but_autocorr->setToolTip("Automatic analysis mode");
  but_autocorr->setStyleSheet("color: black;");
  m_mancorr->setChecked(false);
  // The switch leaves manual mode: no event stepping in the new task.
  but_eventback->hide();
  but_eventfwd->hide();
  ShowNothingRestored(task);
  for (QPushButton* b : {but_fileprev, but_filenext, but_correset}) b->setEnabled(false);
  switch (look.spikePopup) {
    case SpikePopup::IV:
      spikePopup_ = popup_ivspike;
      break;
    case SpikePopup::Mepsc:
      spikePopup_ = popup_mepscspike;
      break;
    case SpikePopup::None:
      spikePopup_ = nullptr;
      break;
    case SpikePopup::Unchanged:
      break;
  }
  const QColor c = Colour(look.colour);
  pan_control->setStyleSheet(QString("QFrame#pan_control { background: qlineargradient(x1:0, "
                                     "y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
                                 .arg(c.lighter(130).name(), c.name()));
  for (PanelFrame* f : {pan_full, pan_zoom, pan_spike}) f->SetColour(look.colour);
  for (int k = 1; k <= 4; ++k) pan_pbox[k]->SetColour(0xFFE0E0E0);
  pan_full->SetTitle(look.fullTitle);
  pan_zoom->SetTitle(look.zoomTitle);
  pan_spike->SetTitle(QString::fromUtf8(look.spikeTitle));
  SetFileFilters();
  if (plotBoxes) plotBoxes->SyncFuncButtons();  // the new task's trace-panel menus
}

void Tmainform::ResetCellTypeCombos() {
  Select(combo_brainarea, 0);
  FillSwatch(rect_brainarea, tables.PaletteMain[0]);
  Select(combo_celltype, 0);
  FillSwatch(rect_celltype, tables.PaletteAlt1[0]);
  Select(combo_treatment, 0);
  FillSwatch(rect_treatment, tables.PaletteAlt2[0]);
}

void Tmainform::LayOut() {
  const FormLayout f = FormResize(client_->width(), client_->height(), cfg.LayoutMode);
  ClearZoomRectFlags();
  zoomrect->hide();
  auto place = [](QWidget* w, const PanelRect& r) {
    w->setGeometry(r.x, r.y, std::max(r.width, 0), std::max(r.height, 0));
    if (auto* frame = dynamic_cast<PanelFrame*>(w)) frame->PlaceChildren();
  };
  place(pan_spike, f.spike);
  place(pan_control, f.control);
  place(tab_settings, f.settingsTab);
  place(pan_celltype, f.cellType);
  PlaceCellTypeChildren(f.evaluationHeight);
  place(pan_zoom, f.zoom);
  place(pan_full, f.full);
  if (f.boxesPlaced) {
    for (int k = 1; k <= 4; ++k) {
      place(pan_pbox[k], f.pbox[k]);
      pan_pbox[k]->setVisible(f.pbox[k].visible);
    }
  }
  // The full panel's scroll row and the zoom panel's event buttons.
  const int fw = pan_full->width() - 2, fy = pan_full->height() - 21;
  scroll_full->setGeometry(1, fy, std::max(fw - 120, 0), 20);
  but_fulldec->setGeometry(fw - 118, fy, 36, 20);
  but_fullinc->setGeometry(fw - 80, fy, 36, 20);
  but_fullfull->setGeometry(fw - 42, fy, 42, 20);
  but_eventback->setGeometry(pan_zoom->width() - 110, 1, 30, PanelFrame::kTitleHeight);
  but_eventfwd->setGeometry(pan_zoom->width() - 78, 1, 30, PanelFrame::kTitleHeight);
  if (f.setPlotAreas) {
    for (int k = 1; k <= 4; ++k) {
      PanelCoords& p = Panel(k);
      const QWidget* box = pan_pbox[k]->box();
      p.PlotWidth = box->width() - p.LeftMargin - p.RightMargin;
      p.PlotHeight = box->height() - p.BottomMargin - p.TopMargin;
    }
  }
  NotePlotBoxVisibility(*this);
  for (int p : {1, 2, 3, 4, kFullPanel, kZoomPanel, kSpikePanel})
    if (!panelFrame(p)->isHidden()) RenderPanel(p);
}

void Tmainform::FillMeaCombos() {
  Refill(combo_meawell, MeaWellItems());
  ovnb.SelWell = 0;
  Select(combo_meawell, 0);
  Refill(combo_meael, MeaElectrodeItems());
  ovnb.SelElectrode = 0;
  Select(combo_meael, 0);
}

void Tmainform::FillMeaElectrodeCombo() {
  Refill(combo_meael, MeaElectrodeItems());
  ovnb.SelElectrode = 0;
  Select(combo_meael, 0);
}

void Tmainform::ShowCellImage(const std::string& recordingPath) {
  if (!cfg.ShowCellImg) return;
  const std::string found = FindCellImage(recordingPath);
  // Only a file that is a picture by name and by content is shown and kept
  // for the click, which hands it to another program.
  shell.CellImagePath.clear();
  QPixmap picture;
  if (!found.empty() && IsPictureFileName(found) && picture.load(QString::fromStdString(found))) {
    shell.CellImagePath = found;
    img_cell->setPixmap(picture.scaled(img_cell->size(), Qt::KeepAspectRatio));
  } else if (!found.empty() ||
             fs::path(recordingPath).filename().string().find('_') != std::string::npos) {
    ShowLogo();  // no picture, or one that cannot be decoded or is no picture file
  }
}

void Tmainform::RenderPanel(int panel) {
  PanelFrame* f = panelFrame(panel);
  if (!f || closed_) return;
  const int w = std::max(f->box()->width(), 1), h = std::max(f->box()->height(), 1);
  if (tracePanels_ && tracePanels_->Render(panel, w, h)) return;
  QtBitmap* b = PanelBitmap(panel);
  if (!b) {
    CreatePanelBitmap(panel, w, h);
    b = PanelBitmap(panel);
  }
  b->SetSize(w, h);
  // The plot boxes paint their plot items; without one, the empty frame.
  if (!(panel <= 4 && PaintPlotBox(b->GetCanvas(), panel, w, h, plotBoxes)))
    PaintEmptyPanel(b->GetCanvas(), panel, w, h);
  b->Image();  // ends the canvas: the drawing is in the image
}

void Tmainform::RepaintPanel(int panel) {
  RenderPanel(panel);
  if (PanelFrame* f = panelFrame(panel)) f->box()->repaint();
  // Every open, task switch and analysis repaints the trace panels: their
  // "Func" buttons follow what a click would open now.
  if (plotBoxes && panel >= kFullPanel && panel <= kSpikePanel) plotBoxes->SyncFuncButtons();
}

bool Tmainform::PlotBoxVisible(int box) {
  return box >= 1 && box <= 4 && !pan_pbox[box]->isHidden();
}

// Paints, timers and completions; the window's input is dropped while its
// work is on the stack (WorkGate), which shows the busy cursor meanwhile:
// the pump of every wait for workers.
void Tmainform::ProcessPendingEvents() {
  dispatcher_->processPending();
}

void Tmainform::UpdatePboxStatus(int box) {
  if (plotBoxes) ovn::UpdatePboxStatus(*plotBoxes, box);
}

}  // namespace ovn
