// The program's GuiDispatcher: posts completions into Qt's event loop with a
// queued invocation on a GUI-thread object, and pumps by processing events.
#pragma once

#include <QObject>

#include "foundation/threads.h"

namespace ovn {

class QtDispatcher : public GuiDispatcher {
 public:
  // `context` lives on the GUI thread; posted functions run in its thread.
  explicit QtDispatcher(QObject* context) : context_(context) {}
  void post(std::function<void()> fn) override;
  void processPending() override;
  // While held, a pump runs the posted completions and timers but leaves
  // mouse and key input queued.
  void HoldInput(bool held) { inputHeld_ = held; }

 private:
  QObject* context_;
  bool inputHeld_ = false;
};

}  // namespace ovn
