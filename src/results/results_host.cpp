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

bool WriteLog::AnyRefused() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const LoggedWrite& e) { return !e.refusal.empty(); });
}

void NoteLoggedWrite(const std::filesystem::path& file, const std::string& refusal) {
  if (!gLog) return;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(file, ec);
  if (ec) full = file;
  full = full.lexically_normal();
  auto& entries = gLog->entries_;
  const bool known = std::any_of(entries.begin(), entries.end(), [&](const LoggedWrite& e) {
    return e.file == full && e.refusal == refusal;
  });
  if (!known) entries.push_back({std::move(full), refusal});
}

}  // namespace ovn
