// A dispatcher for window tests that keeps the workers' completions until
// something waits for the workers, so a click or command can be made while
// they are certain to run.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "foundation/threads.h"

namespace ovn {

// Keeps the workers' completions until a wait for workers pumps the
// dispatcher; then hands them, and the window's events, on.
class HeldCompletions : public GuiDispatcher {
 public:
  HeldCompletions() : window_(workers.Dispatcher) { SetGuiDispatcher(this); }
  ~HeldCompletions() override {
    WaitForWorkers();
    SetGuiDispatcher(window_);
  }
  void post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.push_back(std::move(fn));
  }
  // The window's events first (a click waiting there comes before the
  // workers' reports), then the completions.
  void processPending() override {
    if (window_) window_->processPending();
    std::deque<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now.swap(held_);
    }
    for (auto& fn : now) fn();
  }

 private:
  GuiDispatcher* window_;
  std::mutex mutex_;
  std::deque<std::function<void()>> held_;
};

}  // namespace ovn
