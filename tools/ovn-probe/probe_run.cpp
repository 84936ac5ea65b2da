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
  std::fprintf(stderr, "ovn-probe: %s %s\n", opened.message.c_str(), opened.detail.c_str());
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

void PrintMessages(JsonWriter& j, const ProbeHost& host) {
  j.Key("messages");
  j.BeginArray();
  for (const std::string& m : host.messages) j.String(m);
  j.EndArray();
}

}  // namespace ovn::probe
