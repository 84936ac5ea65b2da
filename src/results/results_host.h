// What the result writers need from the window: a message box and the state
// of the "Del" button. The main window implements it; tests and the probe
// install their own. Without a host, messages go to standard error.
// GUI thread only.
#pragma once

#include <string>

namespace ovn {

class ResultsHost {
 public:
  virtual ~ResultsHost() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // "Del" ("Delete last entry in Excel worksheet").
  virtual void SetDelRowEnabled(bool enabled) = 0;
};

// The host in use (nullptr: none); the caller keeps it alive.
void SetResultsHost(ResultsHost* host);
ResultsHost* GetResultsHost();

void ShowResultMessage(const std::string& text);
void SetDelRowEnabled(bool enabled);

}  // namespace ovn
