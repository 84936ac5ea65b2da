#include "platform/qt_dispatcher.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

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

}  // namespace

WorkGate::WorkGate(QWidget* window) : window_(window) {
  qApp->installEventFilter(this);
}

WorkGate::~WorkGate() {
  if (qApp) qApp->removeEventFilter(this);
}

void WorkGate::Run(const std::function<void()>& fn) {
  struct Depth {
    WorkGate& g;
    explicit Depth(WorkGate& gate) : g(gate) { ++g.depth_; }
    ~Depth() {
      if (--g.depth_ > 0) return;
      if (!g.held_.empty()) g.HandOnLater();
      if (g.afterWork_) g.afterWork_();
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth(*this);
  fn();
}

bool WorkGate::OfWindow(QObject* receiver) const {
  if (receiver == window_->windowHandle()) return true;
  if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window() == window_;
  // A menu shortcut goes to its action, which lives in the window.
  for (QObject* o = receiver; o; o = o->parent())
    if (o == window_) return true;
  return false;
}

bool WorkGate::eventFilter(QObject* watched, QEvent* event) {
  if (depth_ == 0 || !IsUserInput(event->type()) || !OfWindow(watched)) return false;
  // An open popup menu or a dialog takes the input meant for it.
  if (QApplication::activePopupWidget()) return false;
  if (passes_ && passes_(*event)) return false;
  held_.push_back(Keep(watched, *event));
  return true;
}

void WorkGate::HandOnLater() {
  if (handOnPosted_) return;
  handOnPosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { HandOn(); }, Qt::QueuedConnection);
}

// From the event loop, once nothing of the window's work is on the stack:
// each held event goes to its receiver as it came (spontaneous events stay
// spontaneous: a click still moves the focus). What it starts is work of its
// own; input held during that work follows after the rest of these.
void WorkGate::HandOn() {
  handOnPosted_ = false;
  if (depth_ > 0) return;  // the work's end hands them on
  std::vector<Held> batch;
  batch.swap(held_);
  const unsigned generation = generation_;
  for (Held& h : batch) {
    if (generation != generation_) return;  // the window closed meanwhile
    if (h.receiver) Deliver(h);
  }
}

// A pointer event's point is shared with the pointer's later events, which
// move it: what it held is kept by value and built anew when handed on. The
// other events are kept as copies.
WorkGate::Held WorkGate::Keep(QObject* receiver, const QEvent& event) {
  Held h;
  h.receiver = receiver;
  h.spontaneous = event.spontaneous();
  if (event.type() == QEvent::Wheel) {
    const auto& w = static_cast<const QWheelEvent&>(event);
    h.pointer = true;
    h.type = event.type();
    h.position = w.position();
    h.global = w.globalPosition();
    h.pixelDelta = w.pixelDelta();
    h.angleDelta = w.angleDelta();
    h.buttons = w.buttons();
    h.modifiers = w.modifiers();
    h.phase = w.phase();
    h.inverted = w.inverted();
    h.device = w.pointingDevice();
  } else if (const auto* m = dynamic_cast<const QMouseEvent*>(&event)) {
    h.pointer = true;
    h.type = event.type();
    h.position = m->position();
    h.scene = m->scenePosition();
    h.global = m->globalPosition();
    h.button = m->button();
    h.buttons = m->buttons();
    h.modifiers = m->modifiers();
    h.device = m->pointingDevice();
  } else {
    h.event.reset(event.clone());
  }
  return h;
}

void WorkGate::Deliver(Held& h) {
  if (!h.pointer) {
    qApp->notify(h.receiver, h.event.get());
    return;
  }
  if (h.type == QEvent::Wheel) {
    QWheelEvent wheel(h.position, h.global, h.pixelDelta, h.angleDelta, h.buttons, h.modifiers,
                      h.phase, h.inverted, Qt::MouseEventNotSynthesized, h.device);
    qApp->notify(h.receiver, &wheel);
    return;
  }
  // A press moves the focus as the platform's own press does.
  if (h.type == QEvent::MouseButtonPress && h.spontaneous) {
    QWidget* w = h.receiver == window_->windowHandle() ? window_->childAt(h.position.toPoint())
                                                       : qobject_cast<QWidget*>(h.receiver.data());
    for (; w; w = w->parentWidget()) {
      if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
        w->setFocus(Qt::MouseFocusReason);
        break;
      }
      if (w->isWindow()) break;
    }
  }
  QMouseEvent mouse(h.type, h.position, h.scene, h.global, h.button, h.buttons, h.modifiers,
                    h.device);
  qApp->notify(h.receiver, &mouse);
}

void QtDispatcher::post(std::function<void()> fn) {
  // The gate is read on the GUI thread, where it is set.
  QMetaObject::invokeMethod(
      context_,
      [this, fn = std::move(fn)] {
        if (gate_)
          gate_->Run(fn);
        else
          fn();
      },
      Qt::QueuedConnection);
}

void QtDispatcher::processPending() {
  QCoreApplication::processEvents();
}

}  // namespace ovn
