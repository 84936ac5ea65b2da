// The steps the probe's commands share: the task's sample store, the open of
// the recording, and a results host that keeps the program's messages for
// the JSON answer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "json.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"

namespace ovn::probe {

// Keeps the messages the results layer shows; the probe has no "Del" button.
class ProbeHost : public ResultsHost {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetDelRowEnabled(bool) override {}
  std::vector<std::string> messages;
};

// Makes `task` the current task and reserves the sample store; false (with a
// message on stderr) when the store cannot be reserved.
bool StartTask(int task);

// StartTask, then opens `file` in `task` as the program does; false (with the
// open's message on stderr) when nothing was loaded.
bool OpenForTask(int task, const std::filesystem::path& file, OpenResult& opened);

// "messages" for a recording that `opened` refused: the open's message, as
// the program shows it (none for a silent stop); and "detail", the line
// that names why (null when there is none).
void PrintRefusal(JsonWriter& j, const OpenResult& opened);

// "messages": the texts the program would have shown (those the host was
// shown), in order.
void PrintMessages(JsonWriter& j, const std::vector<std::string>& messages);

// "ovn-probe: " + a text of the program on stderr, its lines (parted by CR
// in the program's texts) each on a line of its own.
void PrintToStderr(const std::string& text);

}  // namespace ovn::probe
