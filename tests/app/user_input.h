// A person's input as the platform delivers it: through the window system's
// queue to the top-level window at the pointer, where a modal box blocks it
// and an open popup menu takes it, and the close of the title bar's button
// or of the window manager, which a window blocked by a modal box never
// gets (QWidget::close() and QWindow::close() from code skip that block).
// Tests only: the window system's interface is Qt's platform layer.
#pragma once

#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointF>
#include <QWidget>
#include <QWindow>
#include <optional>

namespace ovn::apptest {

// Handled at once (also from inside a pump of the window's work), or queued
// to the window system's queue, handled when events are next processed.
enum class Delivery { Now, Queued };

namespace detail {

// Each press, release and close 10 s after the one before: two clicks at
// one place are never taken for a double click.
inline ulong NextInputTime() {
  static ulong t = 1000;
  return t += 10000;
}

// The pointer at `at` of `target`: the platform hands the event to the
// window shown there (a menu that has closed meanwhile gets nothing).
inline void Mouse(QWidget* target, QPointF at, QEvent::Type type, Qt::MouseButtons held, Delivery d,
                  Qt::MouseButton button = Qt::LeftButton) {
  const QPointF global = target->mapToGlobal(at);
  QWidget* top = target->window();
  if (!top->isVisible()) top = QApplication::topLevelAt(global.toPoint());
  if (!top) return;
  const QPointF local = top->mapFromGlobal(global);
  QWindow* window = top->windowHandle();
  const ulong time = NextInputTime();
  if (d == Delivery::Now)
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, time, local, global, held, button, type);
  else
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, time, local, global, held, button, type);
}

}  // namespace detail

// The left button pressed and released at `at` of `target` (its middle when
// unset).
inline void UserClick(QWidget* target, std::optional<QPoint> at = {}, Delivery d = Delivery::Now) {
  const QPointF p = at ? QPointF(*at) : QPointF(target->width() / 2.0, target->height() / 2.0);
  detail::Mouse(target, p, QEvent::MouseButtonPress, Qt::LeftButton, d);
  detail::Mouse(target, p, QEvent::MouseButtonRelease, Qt::NoButton, d);
}

// The left button pressed at `at` of `target`, the pointer moved there
// with it held, and let go there.
inline void UserPress(QWidget* target, QPoint at, Delivery d = Delivery::Now) {
  detail::Mouse(target, QPointF(at), QEvent::MouseButtonPress, Qt::LeftButton, d);
}
inline void UserDrag(QWidget* target, QPoint at, Delivery d = Delivery::Now) {
  detail::Mouse(target, QPointF(at), QEvent::MouseMove, Qt::LeftButton, d);
}
inline void UserRelease(QWidget* target, QPoint at, Delivery d = Delivery::Now) {
  detail::Mouse(target, QPointF(at), QEvent::MouseButtonRelease, Qt::NoButton, d);
}
// `button` pressed (`down`) or let go at `at` of `target`, `held` the
// buttons down once it has been: a second button while the left one is
// held.
inline void UserButton(QWidget* target, QPoint at, Qt::MouseButton button, bool down,
                       Qt::MouseButtons held, Delivery d = Delivery::Now) {
  detail::Mouse(target, QPointF(at), down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                held, d, button);
}
// The pointer moved to `at` of `target` with no button held.
inline void UserHover(QWidget* target, QPoint at, Delivery d = Delivery::Now) {
  detail::Mouse(target, QPointF(at), QEvent::MouseMove, Qt::NoButton, d);
}

// The item `item` of the shown menu `menu`, clicked.
inline void UserClickItem(QMenu* menu, QAction* item, Delivery d = Delivery::Now) {
  UserClick(menu, menu->actionGeometry(item).center(), d);
}

// The menu `menu` of the window's menu bar, opened with a click on its title.
inline void UserOpenMenu(QMenuBar* bar, QMenu* menu) {
  UserClick(bar, bar->actionGeometry(menu->menuAction()).center());
}

// The close of `window` asked by its title bar's button or the window
// manager.
inline void UserClose(QWidget* window, Delivery d = Delivery::Now) {
  if (d == Delivery::Now)
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window->windowHandle());
  else
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window->windowHandle());
}

}  // namespace ovn::apptest
