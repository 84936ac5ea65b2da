// The main window as the results module's host: the result writers'
// messages in warning boxes and in the status bar, and the "Del" button.
// GUI thread only.
#pragma once

#include <QStatusBar>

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
  // The status bar says the same, so that it no longer names a file
  // written before as if this write had succeeded.
  void ShowMessage(const std::string& text) override {
    w_.ShowWarning(text);
    QString line = QString::fromStdString(text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    w_.statusBar()->showMessage(line);
  }
  void SetDelRowEnabled(bool enabled) override { w_.EnableDel(enabled); }

 private:
  Tmainform& w_;
};

}  // namespace ovn
