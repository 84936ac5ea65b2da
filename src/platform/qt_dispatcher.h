// The program's GuiDispatcher: posts completions into Qt's event loop with a
// queued invocation on a GUI-thread object, and pumps by processing events.
// With a gate set, each completion runs as work of the gate's window and a
// pump inside work shows the busy cursor (platform/work_gate.h). Pumps
// process all events (not ExcludeUserInputEvents): Qt counts a close request
// as user input, and one kept back by an excluding pump would be dropped by
// the next modal dialog (a window blocked by a modal dialog gets no close),
// where the gate lets the window defer it.
#pragma once

#include <QObject>
#include <functional>

#include "foundation/threads.h"

namespace ovn {

class WorkGate;

class QtDispatcher : public GuiDispatcher {
 public:
  // `context` lives on the GUI thread and outlives the dispatcher's posts
  // (its end drops those not yet run); posted functions run in its thread.
  explicit QtDispatcher(QObject* context) : context_(context) {}
  void post(std::function<void()> fn) override;
  void processPending() override;
  // GUI thread: completions run as work of this gate's window (none: as
  // they are).
  void SetGate(WorkGate* gate) { gate_ = gate; }

 private:
  QObject* context_;
  WorkGate* gate_ = nullptr;
};

}  // namespace ovn
