// The program's GuiDispatcher: posts completions into Qt's event loop with a
// queued invocation on a GUI-thread object, and pumps by processing events.
//
// Input while work runs. Work of the main window (a command: an open, a
// re-run, a runner, a Send, a settings commit, a batch run; or a worker's
// completion) runs inside WorkGate::Run. While any of it is on the stack,
// the pumps inside it (the runners' pending-message step, every wait for
// workers, a batch between its recordings, an animation's frames) deliver
// paints, timers and worker completions, but no user input of the main
// window: its clicks, keys, wheel notches and menu shortcuts are held, in
// the order they came, and handed to the window once the outermost work has
// returned, as if they had come just then. So no click or key can start an
// open, a task switch or another re-run in the middle of a recording's work
// and leave that work to finish on another recording. Two requests get
// through at once:
// - Esc during a batch run (its stop request, read between recordings);
// - the close of the window, which the window defers until the work has
//   returned (nothing is released under running code), then closes as
//   always, the settings file written.
// Input of an open popup menu or dialog is that window's own and is never
// held. Pumps process all events (not ExcludeUserInputEvents): Qt counts a
// close request as user input, and one kept back by an excluding pump would
// be dropped by the next modal box (a window blocked by a modal box gets no
// close), where this gate defers it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/threads.h"

class QPointingDevice;
class QWidget;

namespace ovn {

class WorkGate : public QObject {
 public:
  // Holds the input of `window` and its children; installs itself as an
  // application event filter (the last one installed sees events first).
  explicit WorkGate(QWidget* window);
  ~WorkGate() override;
  WorkGate(const WorkGate&) = delete;
  WorkGate& operator=(const WorkGate&) = delete;

  // Runs fn as work of the window (nested calls are one piece of work).
  // When the outermost call returns, `afterWork` runs and held input is
  // handed on from the event loop. fn's exceptions pass through.
  void Run(const std::function<void()>& fn);
  // Work of the window is on the stack.
  bool Busy() const { return depth_ > 0; }
  // Input that passes even while work runs (besides popups and dialogs).
  void SetPassing(std::function<bool(const QEvent&)> passes) { passes_ = std::move(passes); }
  // Called each time the outermost work has returned.
  void SetAfterWork(std::function<void()> fn) { afterWork_ = std::move(fn); }
  // Forgets the held input (the window closes).
  void DropHeld() {
    held_.clear();
    ++generation_;
  }
  // Input events held so far.
  size_t HeldCount() const { return held_.size(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Held {
    QPointer<QObject> receiver;
    bool spontaneous = false;
    std::unique_ptr<QEvent> event;  // not a pointer event
    // A mouse or wheel event, by value.
    bool pointer = false;
    QEvent::Type type = QEvent::None;
    QPointF position, scene, global;
    QPoint pixelDelta, angleDelta;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    Qt::ScrollPhase phase = Qt::NoScrollPhase;
    bool inverted = false;
    const QPointingDevice* device = nullptr;
  };
  static Held Keep(QObject* receiver, const QEvent& event);
  void Deliver(Held& h);
  bool OfWindow(QObject* receiver) const;
  void HandOnLater();
  void HandOn();

  QWidget* window_;
  int depth_ = 0;
  bool handOnPosted_ = false;
  unsigned generation_ = 0;  // counts DropHeld
  std::vector<Held> held_;
  std::function<bool(const QEvent&)> passes_;
  std::function<void()> afterWork_;
};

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
