/*
 * Connects the Qt widgets of the four plot boxes to the Qt-free plot code. The constructor builds
 * four popup menus from the plot menu model and a status label for each box. It also installs this
 * object as event filter on each box and its frame, and ties the seven panels' "Func" buttons to
 * their menus. eventFilter turns the boxes' mouse events into the Pbox* handlers, each call
 * wrapped in the window's Guarded. The PlotBoxView overrides forward to the window or read the
 * shared stats and panel records; the animate hook set in the constructor is cleared in the
 * destructor.
 */
#include "app/plot_boxes.h"

#include <QApplication>
#include <QMouseEvent>
#include <filesystem>
#include <utility>

#include "app/main_window.h"
#include "app/spike_menus.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "panels/full_nav.h"
#include "panels/panel_state.h"
#include "panels/zoom_panel.h"
#include "panels/zoom_vc.h"
#include "plots/plot_menus.h"
#include "plots/plot_mouse.h"
#include "plots/status_line.h"
#include "results/statistics.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/spike_mouse.h"
#include "shell/tasks/task_unit.h"
#include "shell/zoom_commands.h"

namespace ovn {

namespace {

// Packs the modifiers and the buttons held into one byte of flags, e.g. Shift with the left button
// held gives kShiftKey | kLeftButton; on a release Qt leaves the released button out of buttons().
uint8_t ShiftState(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons) {
  uint8_t s = 0;
  if (keys & Qt::ShiftModifier) s |= kShiftKey;
  if (keys & Qt::AltModifier) s |= kAltKey;
  if (keys & Qt::ControlModifier) s |= kCtrlKey;
  if (buttons & Qt::LeftButton) s |= kLeftButton;
  if (buttons & Qt::RightButton) s |= kRightButton;
  if (buttons & Qt::MiddleButton) s |= kMiddleButton;
  return s;
}

// Any button other than right or middle, extra buttons included, counts as Left.
MouseButton Button(Qt::MouseButton b) {
  return b == Qt::RightButton    ? MouseButton::Right
         : b == Qt::MiddleButton ? MouseButton::Middle
                                 : MouseButton::Left;
}

}  // namespace

PlotBoxBridge::PlotBoxBridge(Tmainform& window) : QObject(&window), w_(window) {
  popup_iv_ = BuildMenu(PlotMenu::IV, "popup_iv");
  popup_mepsc_ = BuildMenu(PlotMenu::Mepsc, "popup_mepsc");
  popup_spt_ = BuildMenu(PlotMenu::SpT, "popup_spt");
  popup_vc_ = BuildMenu(PlotMenu::VC, "popup_vc");
  // status_ is indexed by box number 1..4, so slot 0 stays null. Mouse tracking lets moves without
  // a held button reach the filter; the frame's filter catches resizes so its status line can be
  // placed again.
  for (int box = 1; box <= 4; ++box) {
    PanelFrame* f = w_.pan_pbox[box];
    status_[box] = new QLabel(f);
    status_[box]->setTextFormat(Qt::PlainText);
    status_[box]->setObjectName(QString("pan_pbox%1_status").arg(box));
    status_[box]->setIndent(3);
    QFont font = status_[box]->font();
    font.setPixelSize(kStatusFontPx);
    status_[box]->setFont(font);
    f->box()->setMouseTracking(true);
    f->box()->installEventFilter(this);
    f->installEventFilter(this);
  }
  // Each click on a Func button runs under Guarded, like every other entry point from Qt here.
  for (int panel : {1, 2, 3, 4, kFullPanel, kZoomPanel, kSpikePanel}) {
    QPushButton* b = w_.panelFrame(panel)->func();
    connect(b, &QPushButton::clicked, this,
            [this, panel] { w_.Guarded([&] { PopupAtButton(panel); }); });
  }
  // The destructor clears this hook, so it never calls into a destroyed bridge.
  SetAnimateAPsHook([this] { AnimateSpikePanel(); });
}

PlotBoxBridge::~PlotBoxBridge() {
  SetAnimateAPsHook(nullptr);
}

// Items that follow each other with the same submenu name share one submenu. A name that comes
// back later starts a new submenu with the same caption: submenus "A", "A", "B", "A" give three
// submenus.
QMenu* PlotBoxBridge::BuildMenu(PlotMenu m, const char* name) {
  auto* menu = new QMenu(&w_);
  menu->setObjectName(name);
  QMenu* sub = nullptr;
  std::string_view subName;
  for (const PlotMenuItem& item : PlotMenuItems(m)) {
    QMenu* into = menu;
    if (!item.submenu.empty()) {
      if (!sub || subName != item.submenu) {
        sub = menu->addMenu(QString::fromUtf8(item.submenu.data(), item.submenu.size()));
        subName = item.submenu;
        const std::string_view name = PlotSubmenuName(item.submenu);
        sub->setObjectName(QString::fromUtf8(name.data(), name.size()));
        sub->setEnabled(PlotMenuEnabledAtStart(name));
      }
      into = sub;
    }
    QAction* a = into->addAction(QString::fromUtf8(item.caption.data(), item.caption.size()));
    a->setObjectName(QString::fromUtf8(item.name.data(), item.name.size()));
    a->setEnabled(PlotMenuEnabledAtStart(item.name));
    // The lambda keeps the item's address, not a copy, and reads the item when the action fires.
    const PlotMenuItem* it = &item;
    connect(a, &QAction::triggered, this,
            [this, m, it] { w_.Guarded([&] { ChooseItem(m, *it); }); });
  }
  return menu;
}

// Four menus are built here and three are members of the window. The two zoom menus are looked up
// by object name on each call and come back null when the window has no child of that name.
QMenu* PlotBoxBridge::menu(PlotMenu m) const {
  switch (m) {
    case PlotMenu::IV:
      return popup_iv_;
    case PlotMenu::Mepsc:
      return popup_mepsc_;
    case PlotMenu::SpT:
      return popup_spt_;
    case PlotMenu::VC:
      return popup_vc_;
    case PlotMenu::IVSpike:
      return w_.popup_ivspike;
    case PlotMenu::MepscSpike:
      return w_.popup_mepscspike;
    case PlotMenu::ZoomMepsc:
      return w_.popup_zoommepsc;
    case PlotMenu::ZoomIV:
      return w_.findChild<QMenu*>("popup_zoomiv");
    case PlotMenu::ZoomVC:
      return w_.findChild<QMenu*>("popup_zoomvc");
    case PlotMenu::None:
      break;
  }
  return nullptr;
}

void PlotBoxBridge::PlaceStatus(int box) {
  if (box < 1 || box > 4) return;
  PanelFrame* f = w_.pan_pbox[box];
  // The label spans the frame less 1 px on each side and sits on its bottom bar: a 200x150 frame
  // with a 16 px bar gives (1, 133, 198, 16).
  status_[box]->setGeometry(1, f->height() - 1 - f->bottomBar(), f->width() - 2, f->bottomBar());
}

// The "Func" buttons of the trace panels and "+", "-", "Full" stay enabled:
// where they have nothing to do, a click does nothing.
void PlotBoxBridge::SyncFuncButtons() {
  for (int panel : {kFullPanel, kZoomPanel, kSpikePanel}) {
    QPushButton* b = w_.panelFrame(panel)->func();
    b->setEnabled(true);
  }
  for (QPushButton* b : {w_.but_fullinc, w_.but_fulldec, w_.but_fullfull}) {
    b->setEnabled(true);
  }
}

void PlotBoxBridge::PopupAtButton(int panel) {
  // FuncButtonClick picks the menu; PlotMenu::None maps to null, so nothing pops up.
  const PlotMenu m = FuncButtonClick(panel);
  QMenu* q = menu(m);
  if (!q) return;
  SyncExportItem(q, panel);
  QPushButton* b = w_.panelFrame(panel)->func();
  // Opens just below the button, aligned with its left edge.
  q->popup(b->mapToGlobal(QPoint(0, b->height())));
}

// A resize of a box's frame places its status line. Mouse events on a box are consumed (true), so
// the box widget never handles them itself; positions go on as floats in the box's own
// coordinates.
bool PlotBoxBridge::eventFilter(QObject* watched, QEvent* event) {
  for (int box = 1; box <= 4; ++box) {
    PanelFrame* f = w_.pan_pbox[box];
    if (watched == f && event->type() == QEvent::Resize) PlaceStatus(box);
    if (watched != f->box()) continue;
    // Events on the box that are not mouse events, such as Enter, fall to the default handling.
    auto* me = dynamic_cast<QMouseEvent*>(event);
    if (!me) break;
    const float x = static_cast<float>(me->position().x());
    const float y = static_cast<float>(me->position().y());
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        w_.Guarded([&] {
          PboxMouseDown(*this, box, Button(me->button()),
                        ShiftState(me->modifiers(), me->buttons()), x, y);
        });
        return true;
      case QEvent::MouseMove:
        w_.Guarded(
            [&] { PboxMouseMove(*this, box, ShiftState(me->modifiers(), me->buttons()), x, y); });
        return true;
      case QEvent::MouseButtonRelease:
        w_.Guarded([&] {
          PboxMouseUp(*this, box, Button(me->button()), ShiftState(me->modifiers(), me->buttons()),
                      x, y);
        });
        return true;
      case QEvent::MouseButtonDblClick:
        w_.Guarded([&] { PboxDblClick(*this, box); });
        return true;
      default:
        break;
    }
    // Other mouse event types, e.g. wheel-free types not listed, are not consumed; one widget
    // matches one box at most, so the loop ends.
    break;
  }
  return QObject::eventFilter(watched, event);
}

void PlotBoxBridge::SetPlotBoxTitle(int box, const std::string& text) {
  w_.SetPlotBoxTitle(box, text);
}

void PlotBoxBridge::SetPlotBoxStatus(int box, const std::string& text) {
  if (box >= 1 && box <= 4) status_[box]->setText(QString::fromStdString(text));
}

void PlotBoxBridge::ShowPlateOverview() {
  ovn::ShowPlateOverview(w_);
}

void PlotBoxBridge::ShowElectrodeTrain() {
  ovn::ShowElectrodeTrain(w_);
}

void PlotBoxBridge::RepaintPlotBox(int box) {
  w_.RepaintPanel(box);
}

bool PlotBoxBridge::PlotBoxVisible(int box) {
  return w_.PlotBoxVisible(box);
}

void PlotBoxBridge::RepaintTracePanels() {
  // A hovered step changes the zoom panel's y range: stored before it paints.
  UnitInView().UpdateZoomYRange();
  for (int p : {kZoomPanel, kSpikePanel, kFullPanel}) w_.RepaintPanel(p);
}

// "Export plot data" of the menu about to pop up for `box` stays enabled:
// without a recording it does nothing, and a plot without numbers of its
// own gives a file of the first line only.
void PlotBoxBridge::SyncExportItem(QMenu* q, int box) {
  if (!q || box < 1 || box > 4) return;
  // findChildren searches the whole menu tree, so the item is found inside submenus too.
  for (QAction* a : q->findChildren<QAction*>("m_sptexportplot")) {
    a->setEnabled(true);
  }
}

void PlotBoxBridge::PopupMenu(PlotMenu m, int box, float x, float y) {
  QMenu* q = menu(m);
  if (!q || box < 1 || box > 4) return;
  SyncExportItem(q, box);
  // x and y are box coordinates and are truncated to whole pixels before mapping to the screen.
  q->popup(w_.pan_pbox[box]->box()->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y))));
}

void PlotBoxBridge::SetCursor(PlotCursor cursor) {
  // Any other cursor gives the arrow, and all four boxes get the same shape.
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (cursor == PlotCursor::SizeNS) shape = Qt::SizeVerCursor;
  if (cursor == PlotCursor::HandPoint) shape = Qt::PointingHandCursor;
  if (cursor == PlotCursor::HourGlass) shape = Qt::WaitCursor;
  for (int box = 1; box <= 4; ++box) w_.pan_pbox[box]->box()->setCursor(shape);
}

// block 0..8 picks the entries in the order listed, so 1 gives Amp and 8 BiDecayTau; any other
// block gives a default PlotStat.
PlotStat PlotBoxBridge::MepscStat(int block) {
  const MEPSCStatsRecord& m = stats.MEPSCStats;
  const StatEntry* blocks[] = {&m.IEI,      &m.Amp,     &m.RiseTime,  &m.FallTime,  &m.Area,
                               &m.NormArea, &m.MonoTau, &m.BiRiseTau, &m.BiDecayTau};
  if (block < 0 || block > 8) return {};
  const StatEntry& e = *blocks[block];
  return {e.Min, e.Max, e.Mean, e.SD, e.Median};
}

bool PlotBoxBridge::MepscZoomRectOn() {
  // The panel record keeps the flag as a number; any nonzero value counts as on.
  return panels.MEPSCZoomRectOn != 0;
}

// block 0..6 in the listed order, so 3 gives BurstDuration; out of range gives a default PlotStat.
PlotStat PlotBoxBridge::SpTStat(int block) {
  const SpTStatsRecord& s = stats.SpTStats;
  const StatEntry* blocks[] = {&s.ISI,       &s.ISIDiff,     &s.BurstCycle, &s.BurstDuration,
                               &s.BurstRate, &s.BurstSpikes, &s.BurstSI};
  if (block < 0 || block > 6) return {};
  const StatEntry& e = *blocks[block];
  return {e.Min, e.Max, e.Mean, e.SD, e.Median};
}

float PlotBoxBridge::SpTFiringRate() {
  return stats.SpTStats.Freq;
}

void PlotBoxBridge::ExportPlotData() {
  ExportPlotDataCommand();
}

void PlotBoxBridge::ShowCorrCount(int count) {
  ovn::ShowCorrCount(w_, count);
}

}  // namespace ovn
