// What the result writers need from the window: a message box and the state
// of the "Del" button. The main window implements it; tests and the probe
// install their own. Without a host, messages go to standard error.
// GUI thread only.
#pragma once

#include <filesystem>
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

// The folder the parameter tables, the workbook, the lists and the exports
// go to: the folder of the loaded recording, which every open sets, however
// the recording was opened. Empty until then (tools that set none write
// under the bare file name).
void SetResultsFolder(const std::filesystem::path& folder);
const std::filesystem::path& ResultsFolder();
// `name` in the results folder.
std::filesystem::path ResultsPath(const std::string& name);

}  // namespace ovn
