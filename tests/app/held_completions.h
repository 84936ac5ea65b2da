// A dispatcher for window tests that keeps the workers' completions until
// something waits for the workers (or, given a condition, for as long as it
// holds), so a click or command can be made while they are certain to run,
// however fast or slow the machine.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "foundation/threads.h"

namespace ovn {

// Keeps the workers' completions until a wait for workers pumps the
// dispatcher; then hands them, and the window's events, on.
class HeldCompletions : public GuiDispatcher {
 public:
  HeldCompletions() : window_(workers.Dispatcher) { SetGuiDispatcher(this); }
  // Keeps the completions also through the waits' pumps while `hold` is
  // true (a test's input still to be made), at most `limit`: past it a
  // test whose input never came fails on its own expectations instead of
  // hanging.
  explicit HeldCompletions(std::function<bool()> hold,
                           std::chrono::seconds limit = std::chrono::seconds(120))
      : HeldCompletions() {
    hold_ = std::move(hold);
    until_ = std::chrono::steady_clock::now() + limit;
  }
  ~HeldCompletions() override {
    WaitForWorkers();
    SetGuiDispatcher(window_);
  }
  void post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_)
      window_->post(Counted(std::move(fn)));
    else
      held_.push_back(std::move(fn));
  }
  // Once every running worker has reported, its completion and those to
  // come go to the window's dispatcher, in order: they run from its event
  // loop as work of the window when events are next processed (one pump
  // runs them all).
  void Release() {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (static_cast<int>(held_.size()) >= workers.RunningWorkers) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    for (auto& fn : held_) window_->post(Counted(std::move(fn)));
    held_.clear();
  }
  // A released completion is running.
  bool Running() const { return running_ > 0; }
  // The window's events first (a click waiting there comes before the
  // workers' reports), then the completions.
  void processPending() override {
    if (window_) window_->processPending();
    if (hold_ && hold_() && std::chrono::steady_clock::now() < until_) return;
    std::deque<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now.swap(held_);
    }
    for (auto& fn : now) fn();
  }

 private:
  std::function<void()> Counted(std::function<void()> fn) {
    return [this, fn = std::move(fn)] {
      ++running_;
      fn();
      --running_;
    };
  }

  GuiDispatcher* window_;
  std::function<bool()> hold_;
  std::chrono::steady_clock::time_point until_;
  std::mutex mutex_;
  std::deque<std::function<void()>> held_;
  bool released_ = false;
  int running_ = 0;  // GUI thread
};

}  // namespace ovn
