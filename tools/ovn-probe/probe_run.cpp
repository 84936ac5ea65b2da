/*
 * Shared steps of the probe's commands: StartTask makes a task current and reserves the sample
 * store, OpenForTask opens a recording after it and reports a failed open on stderr, and the Print
 * functions put an open's refusal or the collected messages into a JSON answer.
 */
#include "probe_run.h"

#include <cstdio>

#include "foundation/settings.h"
#include "foundation/stores.h"

namespace ovn::probe {

bool StartTask(int task) {
  cfg.CurrentTask = static_cast<uint8_t>(task);
  if (ReserveSampleStore()) return true;
  std::fprintf(stderr, "ovn-probe: cannot reserve the sample store\n");
  return false;
}

bool OpenForTask(int task, const std::filesystem::path& file, OpenResult& opened) {
  if (!StartTask(task)) return false;
  opened = OpenRecording(task, file);
  if (opened.loaded) return true;
  // The message, then the cause where the message does not end with it.
  std::string text = opened.message;
  // An empty detail, or a message that already ends with it, adds nothing; otherwise a CR joins
  // the two, and PrintToStderr turns it into a line break.
  if (!opened.detail.empty() && !opened.message.ends_with(opened.detail))
    text += (text.empty() ? "" : "\r") + opened.detail;
  PrintToStderr(text);
  return false;
}

void PrintRefusal(JsonWriter& j, const OpenResult& opened) {
  j.Key("messages");
  j.BeginArray();
  if (!opened.message.empty()) j.String(opened.message);
  j.EndArray();
  j.Key("detail");
  if (opened.detail.empty())
    j.Null();
  else
    j.String(opened.detail);
}

void PrintMessages(JsonWriter& j, const std::vector<std::string>& messages) {
  j.Key("messages");
  j.BeginArray();
  for (const std::string& m : messages) j.String(m);
  j.EndArray();
}

void PrintToStderr(const std::string& text) {
  std::string lines = text;
  for (char& c : lines)
    if (c == '\r') c = '\n';
  std::fprintf(stderr, "ovn-probe: %s\n", lines.c_str());
}

}  // namespace ovn::probe
