/*
 * Holds the installed ResultsHost and the results folder in two file-scope globals. The free
 * functions forward to the host when one is set: messages otherwise go to standard error, and the
 * Del state is dropped.
 */
#include "results/results_host.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace ovn {

namespace {
ResultsHost* gHost = nullptr;
std::filesystem::path gFolder;
}  // namespace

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

void SetResultsFolder(const std::filesystem::path& folder) {
  gFolder = folder;
}

const std::filesystem::path& ResultsFolder() {
  return gFolder;
}

std::filesystem::path ResultsPath(const std::string& name) {
  // An empty folder yields the bare name, which resolves against the working directory.
  return gFolder.empty() ? std::filesystem::path(name) : gFolder / name;
}

}  // namespace ovn
