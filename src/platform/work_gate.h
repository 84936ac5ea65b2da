// The main window's input while its work runs.
//
// Work of the window (a command: an open, a re-run, a runner, a Send, a
// settings commit, a batch run, the close; or a worker's completion) runs
// inside WorkGate::Run. While any of it is on the stack, the pumps inside it
// (the runners' pending-message step, every wait for workers, a batch
// between its recordings, an animation's frames, a box the work shows)
// deliver paints, timers and worker completions, but the clicks, keys,
// wheel notches and menu shortcuts of the window are dropped: none of them
// is acted on, then or later, so nothing the user did against the window
// as it was acts on the window as the work leaves it (a click on a greyed
// control or on a command refused at that moment never acts afterwards).
// What gets through:
// - input the passing rule lets through (the window: Esc during a batch
//   run, its stop request, read between recordings);
// - the close of the window, which the window defers until the work has
//   returned (nothing is released under running code);
// - the release of a mouse button pressed while the window was idle (a
//   press that took the focus from an edit and so committed it, a drag
//   begun on a panel): it is kept and handed on once the work has
//   returned, so the click completes and no drag stays on with no button
//   held. So are the moves made with that button held, as one move to
//   where the pointer last was before the release (every drag of the
//   window follows the pointer's position): a drag whose press waits for
//   running workers follows the pointer once they are done, also when it
//   was let go meanwhile. Mouse input that comes before the kept input has
//   been handed on is kept behind it, so all of it acts in the order made.
//   The release of a press that was dropped is dropped too, then or later,
//   and so are the moves made with it held.
// Dialogs and message boxes, and popup menus the work itself opens, take
// their own input. A popup menu of the window left open from before the
// work takes nothing while it runs, except its "close" item (File ->
// Exit), which asks for the close as the close button does.
// While work pumps, or when it says it will take a while (ShowBusy), the
// pointer shows the busy cursor until the outermost work has returned; a
// box or dialog the work shows meanwhile shows the normal one (Asking).
// GUI thread only.
#pragma once

#include <QAction>
#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <vector>

class QPointingDevice;
class QWidget;

namespace ovn {

class WorkGate : public QObject {
 public:
  // Drops the input of `window`, its children and its popups; installs
  // itself as an application event filter (the last one installed sees
  // events first).
  explicit WorkGate(QWidget* window);
  ~WorkGate() override;
  WorkGate(const WorkGate&) = delete;
  WorkGate& operator=(const WorkGate&) = delete;

  // The gate of `window` (null when it has none).
  static WorkGate* Of(const QWidget* window);

  // Runs fn as work of the window (nested calls are one piece of work).
  // When the outermost call returns, the busy cursor goes, `afterWork`
  // runs and kept releases are handed on from the event loop. fn's
  // exceptions pass through.
  void Run(const std::function<void()>& fn);
  // Work of the window is on the stack.
  bool Busy() const { return depth_ > 0; }
  // Input of the window that passes even while work runs.
  void SetPassing(std::function<bool(const QEvent&)> passes) { passes_ = std::move(passes); }
  // Called each time the outermost work has returned.
  void SetAfterWork(std::function<void()> fn) { afterWork_ = std::move(fn); }
  // The menu item that closes the window (File -> Exit).
  void SetCloseItem(QAction* item) { closeItem_ = item; }
  // The window closes: kept input is dropped, and from now on all of the
  // window's input is.
  void Shut();
  // Work that will take a while: the busy cursor until the outermost work
  // has returned (nothing outside work).
  void ShowBusy();

  // While a box or dialog raised by the work is up: the normal cursor, and
  // no busy cursor shown meanwhile by what its event loop runs.
  class Asking {
   public:
    explicit Asking(WorkGate* gate);
    ~Asking();
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

   private:
    WorkGate* gate_;
    bool arrow_ = false;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A mouse button's release or a move, kept by value (a pointer event's
  // point is shared with the pointer's later events, which move it).
  struct Kept {
    QPointer<QObject> receiver;
    QEvent::Type type = QEvent::MouseButtonRelease;
    QPointF position, scene, global;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    const QPointingDevice* device = nullptr;
    quint64 timestamp = 0;
  };
  bool OfWindow(QObject* receiver) const;
  // A popup of the window open when the outermost work began.
  QWidget* LeftOpenPopup(QObject* receiver) const;
  bool AsksClose(QWidget* popup, QObject* receiver, const QEvent& event) const;
  // No work on the stack, kept input not yet handed on: whether `event` is
  // kept behind it.
  bool KeepsBehindHeld(QObject* watched, QEvent* event);
  // No work on the stack: whether `event` is dropped (what is left of a
  // press dropped while work ran: its release, the moves with it held).
  bool DropsWhileIdle(QObject* watched, QEvent* event);
  void HandOnLater();
  void HandOn();

  QWidget* window_;
  int depth_ = 0;
  bool shut_ = false;
  bool busyShown_ = false;
  int asking_ = 0;
  bool handOnPosted_ = false;
  bool handingOn_ = false;        // HandOn is delivering kept input
  Qt::MouseButtons pressedIdle_;  // pressed while idle, down when the work began
  Qt::MouseButtons dropped_;      // pressed while work ran, until their release
  std::vector<QPointer<QWidget>> leftOpen_;
  // Keeps a mouse event of the window to be handed on.
  void Keep(QObject* receiver, const QEvent& event);
  std::vector<Kept> held_;
  std::function<bool(const QEvent&)> passes_;
  std::function<void()> afterWork_;
  QPointer<QAction> closeItem_;
};

}  // namespace ovn
