#include "results/results_host.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace ovn {

namespace {
ResultsHost* gHost = nullptr;
std::filesystem::path gFolder;
WriteLog* gLog = nullptr;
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
  return gFolder.empty() ? std::filesystem::path(name) : gFolder / name;
}

WriteLog::WriteLog() : outer_(gLog) {
  gLog = this;
}

WriteLog::~WriteLog() {
  gLog = outer_;
}

void NoteWrittenFile(const std::filesystem::path& file) {
  if (!gLog) return;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(file, ec);
  if (ec) full = file;
  full = full.lexically_normal();
  auto& files = gLog->files_;
  if (std::find(files.begin(), files.end(), full) == files.end()) files.push_back(full);
}

}  // namespace ovn
