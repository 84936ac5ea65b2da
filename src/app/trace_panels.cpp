/*
 * Connects the window's full, zoom and spike panels, scroll bar, navigation buttons and scroll
 * timer to the panel handlers. Qt mouse events become plain MouseInput values, and every handler
 * call runs inside the window's Guarded wrapper. TracePanels is also the handlers' PanelHost: most
 * of its methods forward to the window, the refresh functions or shared state such as stats, shell
 * and zoomClick. Render paints a panel into its panel bitmap and the paint box's screen image, or
 * returns false so the window draws the box itself. The scroll bar counts in thousandths of a
 * percent, and positions set by code do not call scroll_fullChange again.
 */
#include "app/trace_panels.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <cmath>
#include <iterator>

#include "analysis/mea/mea_chain.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/settings_tab.h"
#include "app/zoom_menus.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "panels/full_nav.h"
#include "panels/full_panel.h"
#include "panels/panel_tasks.h"
#include "panels/sections.h"
#include "panels/spike_panel.h"
#include "panels/spike_spt.h"
#include "panels/zoom_mouse.h"
#include "platform/panel_bitmaps.h"
#include "results/statistics.h"
#include "shell/refresh.h"
#include "shell/sequences.h"
#include "shell/settings_tab.h"
#include "shell/shell_state.h"
#include "shell/spike_mouse.h"
#include "shell/tasks.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace {

// The scroll bar counts thousandths of a percent.
constexpr int kScrollUnits = 1000;

// Qt's button() is the button that caused the event and is NoButton for a move, so a move leaves
// m.button at its default.
MouseInput ToMouse(const QMouseEvent* e) {
  MouseInput m;
  const Qt::MouseButton b = e->button();  // none for a move
  if (b == Qt::LeftButton)
    m.button = MouseButton::Left;
  else if (b == Qt::RightButton)
    m.button = MouseButton::Right;
  else if (b == Qt::MiddleButton)
    m.button = MouseButton::Middle;
  // True when any button other than the one causing the event is held. For example, a left press
  // while the right button is down gives otherHeld true.
  m.otherHeld = (e->buttons() & ~b) != Qt::NoButton;
  const Qt::KeyboardModifiers mods = e->modifiers();
  m.ctrl = mods & Qt::ControlModifier;
  m.shift = mods & Qt::ShiftModifier;
  m.alt = mods & Qt::AltModifier;
  // Coordinates are local to the paint box, as floats.
  m.x = static_cast<float>(e->position().x());
  m.y = static_cast<float>(e->position().y());
  return m;
}

}  // namespace

TracePanels::TracePanels(Tmainform& window) : w_(window) {
  timer_scroll = new QTimer(&w_);
  timer_scroll->setObjectName("timer_scroll");
  timer_scroll->setInterval(kScrollTimerMs);
  QObject::connect(timer_scroll, &QTimer::timeout, &w_,
                   [this] { w_.Guarded([this] { timer_scrollTimer(*this); }); });

  // The range is empty until the first full-panel render calls SetScrollBar with the real
  // viewport.
  w_.scroll_full->setRange(0, 0);
  w_.scroll_full->setPageStep(100 * kScrollUnits);
  QObject::connect(w_.scroll_full, &QScrollBar::valueChanged, &w_, [this](int v) {
    // Turns units back into percent, e.g. 25000 becomes 25.0, before the handler sees it.
    w_.Guarded([this, v] { scroll_fullChange(*this, static_cast<double>(v) / kScrollUnits); });
  });
  // The slider's drag, like a drag in a panel, lets the work still running
  // end at its press, not inside its first move.
  QObject::connect(w_.scroll_full, &QScrollBar::sliderPressed, &w_,
                   [this] { w_.Guarded([] { WaitForWorkers(); }); });
  // Wraps each button function in Guarded; fn is copied into the slot, so the temporary lambdas
  // below can end.
  auto click = [this](QPushButton* b, std::function<void()> fn) {
    QObject::connect(b, &QPushButton::clicked, &w_, [this, fn] { w_.Guarded(fn); });
  };
  click(w_.but_fullinc, [this] { but_fullincClick(*this); });
  click(w_.but_fulldec, [this] { but_fulldecClick(*this); });
  click(w_.but_fullfull, [this] { but_fullfullClick(*this); });
  // Both event buttons share but_eventbackClick; the flag gives the direction, false for back and
  // true for forward.
  click(w_.but_eventback, [this] { but_eventbackClick(*this, false); });
  click(w_.but_eventfwd, [this] { but_eventbackClick(*this, true); });
  // pressed fires on the press, before clicked on release, so the handler sees the left press
  // first.
  for (const bool forward : {false, true}) {
    QPushButton* b = forward ? w_.but_eventfwd : w_.but_eventback;
    QObject::connect(b, &QPushButton::pressed, &w_, [this, forward] {
      MouseInput m;
      m.button = MouseButton::Left;
      // Compared with ==, so Ctrl counts only when it is the only modifier held; Ctrl+Shift gives
      // false.
      m.ctrl = QGuiApplication::keyboardModifiers() == Qt::ControlModifier;
      w_.Guarded([&] { but_eventfwdMouseDown(*this, forward, m); });
    });
  }

  using Kind = PaintBox::MouseKind;
  // The full and zoom panels hand press, move and release to their handlers.
  using Handler = void (*)(PanelHost&, const MouseInput&);
  // Chooses the handler by kind: Press goes to down, Move to move, and any other kind to up.
  auto route = [this](Handler down, Handler move, Handler up) {
    return [this, down, move, up](Kind k, QMouseEvent* e) {
      const MouseInput m = ToMouse(e);
      const Handler h = k == Kind::Press ? down : k == Kind::Move ? move : up;
      w_.Guarded([&] { h(*this, m); });
    };
  };
  w_.pan_full->box()->mouse = route(pbox_fullMouseDown, pbox_fullMouseMove, pbox_fullMouseUp);
  w_.pan_zoom->box()->mouse = route(pbox_zoomMouseDown, pbox_zoomMouseMove, pbox_zoomMouseUp);
  // With tracking on, moves with no button held also reach pbox_zoomMouseMove.
  w_.pan_zoom->box()->setMouseTracking(true);  // moves reset the hover lock
  // The spike panel: plate-map picks and the return map's Y drags, which
  // share the plot boxes' cursor and repaints.
  w_.pan_spike->box()->mouse = [this](Kind k, QMouseEvent* e) {
    PaintBox* box = w_.pan_spike->box();
    const float x = static_cast<float>(e->position().x());
    const float y = static_cast<float>(e->position().y());
    // Without plot boxes the spike panel's events are dropped before Guarded or any handler runs.
    if (!w_.plotBoxes) return;
    PlotBoxView& pv = *w_.plotBoxes;
    w_.Guarded([&] {
      if (k == Kind::Press)
        SpikePanelMouseDown(w_, pv, x, y, box->width(), box->height());
      else if (k == Kind::Move)
        SpikePanelMouseMove(pv, y);
      else
        SpikePanelMouseUp(pv);
    });
  };

  BuildZoomMenus(w_);
}

bool TracePanels::Render(int panel, int width, int height) {
  // Any other panel number is left to the window.
  if (panel != kFullPanel && panel != kZoomPanel && panel != kSpikePanel) return false;
  const TaskUnit& unit = UnitInView();
  const PanelPainter zoomPainter = ShownPanelTask().paintZoomPanel;
  const TaskUnit::SpikePainter spikePainter = unit.SpikePanelPainter();
  // The spike-train task's spike panel is the plate map in multi-unit mode
  // and the train's panel otherwise, loaded or not.
  if (panel == kSpikePanel)
    if (const std::string title = unit.SpikePanelTitle(); !title.empty())
      w_.pan_spike->SetTitle(QString::fromStdString(title));
  PaintBox* box = w_.panelFrame(panel)->box();
  // An MEA electrode whose trace was refused shows no trace, as nothing
  // loaded does.
  if (!rec.DataLoaded || MEAElectrodeRefused() || (panel == kZoomPanel && !zoomPainter) ||
      (panel == kSpikePanel && !spikePainter)) {
    // Dropping the screen image also clears a stale trace from before the data went away.
    box->screen.reset();  // the box shows the window's own bitmap again
    return false;
  }
  // The panel bitmap is made on demand at the size asked for.
  QtBitmap* b = PanelBitmap(panel);
  if (!b) {
    CreatePanelBitmap(panel, width, height);
    b = PanelBitmap(panel);
  }
  if (!box->screen) box->screen = std::make_unique<QtBitmap>(width, height);
  // A new size needs the whole scene: the copy of an old bitmap would not fit.
  if (b->Width() != width || b->Height() != height) Panel(panel).CopyOnly = 0;
  box->screen->SetSize(width, height);
  Canvas& screen = box->screen->GetCanvas();
  // The screen is cleared to the panel's background before each paint, so painters draw on a fresh
  // image.
  screen.Clear(Panel(panel).BackColor);
  if (panel == kFullPanel) {
    PaintFullPanel(*b, screen, width, height);
    // The full panel's painter may move panels.ScrollValue and panels.Viewport, so the scroll bar
    // is set after it.
    SetScrollBar(panels.ScrollValue, panels.Viewport);
  } else if (panel == kZoomPanel) {
    zoomPainter(*b, screen, width, height);
  } else {
    spikePainter(*b, screen, width, height);
  }
  b->Image();
  box->screen->Image();
  return true;
}

void TracePanels::RepaintPanel(int panel) {
  w_.RepaintPanel(panel);
}

// The navigation handlers of the panels end in the task's refresh: the
// derived data first (UpdateZoomStatistics), then the boxes (their status
// lines and repaints; a box of the multi-unit spectra waits for its workers).
void TracePanels::RepaintPlotBoxes() {
  RefreshTaskLook(w_, {false, false});
}

void TracePanels::UpdateZoomStatistics() {
  RefreshTaskData(w_, {false, false});
}

void TracePanels::UpdateZoomStatisticsOfDragMove() {
  RefreshTaskData(w_, {false, false, true});
}

void TracePanels::FinishZoomRectDrag() {
  RefreshAfterDrag(w_);
}

void TracePanels::ShowZoomRect(float left, float top, float width, float height) {
  // Rounds to whole pixels and keeps width and height at least 1, e.g. a width of 0.3 becomes 1,
  // so a thin drag still shows.
  w_.zoomrect->setGeometry(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                           std::max(1, static_cast<int>(std::lround(width))),
                           std::max(1, static_cast<int>(std::lround(height))));
  w_.zoomrect->show();
}

void TracePanels::HideZoomRect() {
  w_.zoomrect->hide();
}

void TracePanels::SetScrollBar(double value, double viewport) {
  QScrollBar* s = w_.scroll_full;
  // blockSignals returns the earlier state, which is restored at the end, so an outer block is
  // kept.
  const bool blocked = s->blockSignals(true);
  // Example: viewport 12.5 percent gives page 12500, single step 1250, range 0 to 87500, and value
  // 30 gives 30000. The maximum leaves room for one page, so the thumb never passes 100 percent.
  const int page = static_cast<int>(std::lround(viewport * kScrollUnits));
  s->setPageStep(page);
  s->setSingleStep(std::max(1, page / 10));
  s->setRange(0, std::max(0, 100 * kScrollUnits - page));
  s->setValue(static_cast<int>(std::lround(value * kScrollUnits)));
  s->blockSignals(blocked);
}

void TracePanels::SetScrollTimer(bool running) {
  if (running)
    timer_scroll->start();
  else
    timer_scroll->stop();
}

void TracePanels::ShowPopup(PanelPopup popup, int panel, float x, float y) {
  QWidget* box = w_.panelFrame(panel)->box();
  const QPoint at = box->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y)));
  // By PanelPopup: ZoomIV, ZoomMepsc, MepscCorr, ZoomVC.
  static constexpr const char* kNames[] = {"popup_zoomiv", "popup_zoommepsc", "popup_mepsccorr",
                                           "popup_zoomvc"};
  // The enum indexes kNames; a value past its end gives no name and no popup.
  const auto index = static_cast<size_t>(popup);
  const char* name = index < std::size(kNames) ? kNames[index] : nullptr;
  if (popup == PanelPopup::MepscCorr) {  // delete the event under the click, or insert one
    // A nonnegative DeleteEvent means an event lies under the click: only Delete is enabled then,
    // otherwise only Insert.
    const bool near = zoomClick.DeleteEvent >= 0;
    if (QAction* a = w_.findChild<QAction*>("m_mepsceventdelete")) a->setEnabled(near);
    if (QAction* a = w_.findChild<QAction*>("m_mepsceventinsert")) a->setEnabled(!near);
  }
  // The popup opens only when a name exists and a menu with that object name is found.
  if (QMenu* menu = name ? ZoomMenu(w_, name) : nullptr) menu->popup(at);
}

void TracePanels::StartDisplayTimer() {
  ovn::StartDisplayTimer();
}

void TracePanels::ShowDisplayTime() {
  ovn::ShowDisplayTime(w_);
}

bool TracePanels::PlotBoxVisible(int box) {
  return w_.PlotBoxVisible(box);
}

void TracePanels::RepaintPlotBox(int box) {
  w_.RepaintPanel(box);
  // The box is repainted first, then its status line is updated.
  w_.UpdatePboxStatus(box);
}

void TracePanels::ShowCorrCount(int count) {
  ovn::ShowCorrCount(w_, count);
}

void TracePanels::EnableCorrReset() {
  w_.but_correset->setEnabled(true);
}

void TracePanels::SetEvaluationText(const std::string& text) {
  w_.SetEvaluationText(text);
}

void TracePanels::ShowWarning(const std::string& text) {
  w_.ShowWarning(text);
}

// Indexes 0 to 8 follow the order of this list, e.g. 1 sets the Amp median; other indexes are
// ignored.
void TracePanels::SetMepscMedian(int block, float value) {
  StatEntry* blocks[] = {
      &stats.MEPSCStats.IEI,      &stats.MEPSCStats.Amp,       &stats.MEPSCStats.RiseTime,
      &stats.MEPSCStats.FallTime, &stats.MEPSCStats.Area,      &stats.MEPSCStats.NormArea,
      &stats.MEPSCStats.MonoTau,  &stats.MEPSCStats.BiRiseTau, &stats.MEPSCStats.BiDecayTau};
  if (block >= 0 && block < 9) blocks[block]->Median = value;
}

int TracePanels::AddVCCorrection() {
  // Pre-increment returns the new total, so the first correction returns 1.
  return ++shell.VCCorrTotal;
}

void TracePanels::SetEditText(const std::string& edit, const std::string& text) {
  w_.SetEditText(edit, text);
}

void TracePanels::CommitMEAThreshold() {
  // Acts only when the settings tab exists, and runs the same handler as a user edit of
  // ed_meaevth, so the current threshold text is taken.
  if (w_.settingsTab) SettingsEditChanged(w_, *w_.settingsTab, "ed_meaevth");
}

}  // namespace ovn
