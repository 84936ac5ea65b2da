#include "platform/work_gate.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace ovn {

namespace {

// What a person does with the pointer, the keys or a pen, and the menu
// shortcuts the keys trigger.
bool IsUserInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
      return true;
    default:
      return false;
  }
}

bool IsMouse(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
         t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove;
}

std::vector<WorkGate*>& Gates() {
  static std::vector<WorkGate*> gates;
  return gates;
}

}  // namespace

WorkGate::WorkGate(QWidget* window) : window_(window) {
  qApp->installEventFilter(this);
  Gates().push_back(this);
}

WorkGate::~WorkGate() {
  std::erase(Gates(), this);
  if (busyShown_) QApplication::restoreOverrideCursor();
  if (qApp) qApp->removeEventFilter(this);
}

WorkGate* WorkGate::Of(const QWidget* window) {
  for (WorkGate* g : Gates())
    if (g->window_ == window) return g;
  return nullptr;
}

void WorkGate::Run(const std::function<void()>& fn) {
  if (depth_ == 0) {
    // Buttons down now were pressed while the window was idle (a press
    // being handled counts): their releases complete their clicks.
    pressedIdle_ = QGuiApplication::mouseButtons() & ~dropped_;
    leftOpen_.clear();
    if (QApplication::activePopupWidget())
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup && OfWindow(w))
          leftOpen_.emplace_back(w);
  }
  struct Depth {
    WorkGate& g;
    explicit Depth(WorkGate& gate) : g(gate) { ++g.depth_; }
    ~Depth() {
      if (--g.depth_ > 0) return;
      g.leftOpen_.clear();
      g.pressedIdle_ = {};
      if (g.busyShown_) {
        g.busyShown_ = false;
        QApplication::restoreOverrideCursor();
      }
      if (!g.held_.empty()) g.HandOnLater();
      if (g.afterWork_) g.afterWork_();
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth(*this);
  fn();
}

void WorkGate::Shut() {
  shut_ = true;
  held_.clear();
}

void WorkGate::ShowBusy() {
  if (depth_ == 0 || busyShown_ || asking_ > 0) return;
  busyShown_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

WorkGate::Asking::Asking(WorkGate* gate) : gate_(gate) {
  if (!gate_) return;
  ++gate_->asking_;
  if (gate_->busyShown_) {
    arrow_ = true;
    QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
}

WorkGate::Asking::~Asking() {
  if (!gate_) return;
  --gate_->asking_;
  if (arrow_) QApplication::restoreOverrideCursor();
}

// The window itself, its children, its menu shortcuts and its popups (the
// menus of its menu bar and panels, the lists of its combo boxes).
bool WorkGate::OfWindow(QObject* receiver) const {
  if (receiver->isWindowType()) return receiver == window_->windowHandle();
  QObject* o = receiver;
  while (o && !o->isWidgetType()) o = o->parent();  // an action: the widget it is in
  for (auto* w = static_cast<QWidget*>(o); w;) {
    QWidget* top = w->window();
    if (top == window_) return true;
    if (top->windowType() != Qt::Popup) return false;
    w = top->parentWidget();  // a popup belongs to the widget that opens it
  }
  return false;
}

QWidget* WorkGate::LeftOpenPopup(QObject* receiver) const {
  if (!receiver->isWidgetType()) return nullptr;
  QWidget* top = static_cast<QWidget*>(receiver)->window();
  for (const QPointer<QWidget>& p : leftOpen_)
    if (p == top) return top;
  return nullptr;
}

bool WorkGate::AsksClose(QWidget* popup, QObject* receiver, const QEvent& event) const {
  auto* menu = qobject_cast<QMenu*>(popup);
  if (!menu || !closeItem_ || !closeItem_->isEnabled()) return false;
  if (event.type() == QEvent::MouseButtonRelease) {
    const auto& m = static_cast<const QMouseEvent&>(event);
    const QPoint at = static_cast<QWidget*>(receiver)->mapTo(menu, m.position().toPoint());
    return menu->actionAt(at) == closeItem_;
  }
  if (event.type() == QEvent::KeyPress) {
    const int key = static_cast<const QKeyEvent&>(event).key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && menu->activeAction() == closeItem_;
  }
  return false;
}

bool WorkGate::eventFilter(QObject* watched, QEvent* event) {
  if (!IsUserInput(event->type())) return false;
  if (depth_ == 0 && !shut_)
    return KeepsBehindHeld(watched, event) || DropsWhileIdle(watched, event);
  if (!OfWindow(watched)) return false;  // a dialog's or a box's own
  if (shut_) return true;
  // While a popup is open the window's input is handed to it: the popup's
  // turn decides.
  if (watched->isWindowType() && QApplication::activePopupWidget()) return false;
  bool asksClose = false;
  if (QWidget* popup = LeftOpenPopup(watched)) {
    asksClose = AsksClose(popup, watched, *event);
  } else if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() != window_) {
    return false;  // a popup the work opened
  } else if (passes_ && passes_(*event)) {
    return false;
  }
  if (asksClose) {
    for (const QPointer<QWidget>& p : leftOpen_)
      if (p) p->hide();
    window_->close();  // the window defers it until the work has returned
  }
  if (!IsMouse(event->type())) return true;
  const auto& m = static_cast<const QMouseEvent&>(*event);
  if (event->type() == QEvent::MouseButtonRelease) {
    if (!asksClose && (pressedIdle_ & m.button())) {
      pressedIdle_ &= ~m.button();
      Keep(watched, *event);
    }
    dropped_ &= ~m.button();
  } else if (event->type() == QEvent::MouseMove) {
    // The drag of a press made while idle goes on once the work returns.
    if (!asksClose && (m.buttons() & pressedIdle_) && !(m.buttons() & dropped_))
      Keep(watched, *event);
  } else {
    dropped_ |= m.button();
  }
  return true;
}

void WorkGate::Keep(QObject* receiver, const QEvent& event) {
  const auto& m = static_cast<const QMouseEvent&>(event);
  Kept k{receiver,   event.type(), m.position(),  m.scenePosition(),  m.globalPosition(),
         m.button(), m.buttons(),  m.modifiers(), m.pointingDevice(), m.timestamp()};
  // Moves in a row act as the last of them: a drag follows the position.
  if (k.type == QEvent::MouseMove && !held_.empty() && held_.back().type == QEvent::MouseMove &&
      held_.back().receiver == receiver && held_.back().buttons == k.buttons) {
    held_.back() = k;
    return;
  }
  held_.push_back(k);
}

// No work on the stack: the window's input passes, but for what is left of
// a press dropped while work ran (its release, the moves with it held).
// No work on the stack, kept input not yet handed on: mouse input made
// after it is kept behind it, so that everything acts in the order made.
bool WorkGate::KeepsBehindHeld(QObject* watched, QEvent* event) {
  if (held_.empty() || shut_ || handingOn_ || !IsMouse(event->type()) || !OfWindow(watched) ||
      (watched->isWindowType() && QApplication::activePopupWidget()))
    return false;
  const auto& m = static_cast<const QMouseEvent&>(*event);
  // Made before the kept input: the press whose own handling (the commit of
  // an edit it took the focus from) was the work goes on as made.
  if (m.timestamp() < held_.front().timestamp) return false;
  const bool droppedPress =
      event->type() == QEvent::MouseButtonRelease
          ? (dropped_ & m.button()) != 0
          : event->type() == QEvent::MouseMove && (m.buttons() & dropped_) != 0;
  if (droppedPress) return false;
  Keep(watched, *event);
  HandOnLater();
  return true;
}

bool WorkGate::DropsWhileIdle(QObject* watched, QEvent* event) {
  if (!dropped_ || !IsMouse(event->type()) || !OfWindow(watched)) return false;
  if (watched->isWindowType() && QApplication::activePopupWidget()) return false;
  const auto& m = static_cast<const QMouseEvent&>(*event);
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
      if (!(dropped_ & m.button())) return false;
      dropped_ &= ~m.button();
      return true;
    case QEvent::MouseMove:
      return (m.buttons() & dropped_) != 0;
    default:  // the button pressed again: its earlier release was lost
      dropped_ &= ~m.button();
      return false;
  }
}

void WorkGate::HandOnLater() {
  if (handOnPosted_) return;
  handOnPosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { HandOn(); }, Qt::QueuedConnection);
}

// From the event loop, once nothing of the window's work is on the stack:
// each kept release goes to its receiver as it came. What it starts is work
// of its own.
void WorkGate::HandOn() {
  handOnPosted_ = false;
  if (depth_ > 0) return;  // the work's end hands them on
  std::vector<Kept> batch;
  batch.swap(held_);
  struct Flag {
    bool& f;
    explicit Flag(bool& flag) : f(flag) { f = true; }
    ~Flag() { f = false; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;
  } handing(handingOn_);
  for (Kept& h : batch) {
    if (shut_) return;  // the window closed meanwhile
    if (!h.receiver) continue;
    QMouseEvent e(h.type, h.position, h.scene, h.global, h.button, h.buttons, h.modifiers,
                  h.device);
    e.setTimestamp(h.timestamp);
    qApp->notify(h.receiver, &e);
  }
}

}  // namespace ovn
