#include "platform/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ovn {

void QtDispatcher::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
}

void QtDispatcher::processPending() {
  QCoreApplication::processEvents(inputHeld_ ? QEventLoop::ExcludeUserInputEvents
                                             : QEventLoop::AllEvents);
}

}  // namespace ovn
