#include "platform/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/work_gate.h"

namespace ovn {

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

// A wait for workers: inside the window's work it takes a while.
void QtDispatcher::processPending() {
  if (gate_) gate_->ShowBusy();
  QCoreApplication::processEvents();
}

}  // namespace ovn
