// The main window as the results module's host: the result writers'
// messages in warning boxes, and the "Del" button.
// GUI thread only.
#pragma once

#include "app/main_window.h"
#include "results/results_host.h"

namespace ovn {

// The result writers' messages and the "Del" button.
class WindowResultsHost : public ResultsHost {
 public:
  explicit WindowResultsHost(Tmainform& w) : w_(w) {}
  ~WindowResultsHost() override {
    if (GetResultsHost() == this) SetResultsHost(nullptr);
  }
  void ShowMessage(const std::string& text) override { w_.ShowWarning(text); }
  void SetDelRowEnabled(bool enabled) override { w_.EnableDel(enabled); }

 private:
  Tmainform& w_;
};

}  // namespace ovn
