#include "results/results_host.h"

#include <cstdio>

namespace ovn {

namespace {
ResultsHost* gHost = nullptr;
}

void SetResultsHost(ResultsHost* host) {
  gHost = host;
}

ResultsHost* GetResultsHost() {
  return gHost;
}

void ShowResultMessage(const std::string& text) {
  if (gHost)
    gHost->ShowMessage(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

void SetDelRowEnabled(bool enabled) {
  if (gHost) gHost->SetDelRowEnabled(enabled);
}

}  // namespace ovn
