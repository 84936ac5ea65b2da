#include "send.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_setup.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "json.h"
#include "printers.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"
#include "results/send.h"
#include "results/workbook.h"

namespace ovn::probe {

namespace fs = std::filesystem;

namespace {

class ProbeHost : public ResultsHost {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

int Usage() {
  std::fprintf(stderr,
               "usage: ovn-probe send --task N FILE --to xlsx|csv|txt [--dir DIR] [--count K] "
               "[--explain]\n");
  return 2;
}

}  // namespace

int RunSend(int argc, char** argv) {
  int task = -1, count = 1;
  bool explain = false;
  std::string to;
  fs::path file, dir;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--task" && i + 1 < argc) {
      if (!probe::ParseTaskOption(argv[++i], task)) return 2;
    } else if (a == "--to" && i + 1 < argc) {
      to = argv[++i];
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--count" && i + 1 < argc) {
      count = std::atoi(argv[++i]);
    } else if (a == "--explain") {
      explain = true;
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  const int saveRes = to == "xlsx" ? 0 : to == "csv" ? 1 : to == "txt" ? 2 : -1;
  if (file.empty() || task != 1 || saveRes < 0 || count < 1) return Usage();

  std::error_code ec;
  file = fs::absolute(file, ec);
  InitShared();
  cfg.CurrentTask = static_cast<uint8_t>(task);
  cfg.SaveRes = static_cast<uint8_t>(saveRes);
  cfg.ParamExplain = explain ? 1 : 0;
  if (!ReserveSampleStore()) {
    std::fprintf(stderr, "ovn-probe: cannot reserve the sample store\n");
    return 1;
  }
  const OpenResult opened = OpenRecording(task, file);
  if (!opened.loaded) {
    std::fprintf(stderr, "ovn-probe: %s %s\n", opened.message.c_str(), opened.detail.c_str());
    return 1;
  }
  PrepareIVAfterOpen();
  RunIVAnalysisHeadless(0);
  FindVisibleIVSweeps(view.FullFirstSample, view.FullLastSample);

  if (!dir.empty()) {
    fs::create_directories(dir, ec);
    fs::current_path(dir, ec);
    if (ec) {
      std::fprintf(stderr, "ovn-probe: cannot enter %s: %s\n", dir.c_str(), ec.message().c_str());
      return 1;
    }
  }
  ProbeHost host;
  SetResultsHost(&host);
  int rows = 0;
  for (int k = 0; k < count; ++k) rows += SendResults();
  const Workbook* book = ExcelCurrentBook();
  const std::string workbook = book && book->saved ? book->file.string() : "";
  ExcelClose(false);
  SetResultsHost(nullptr);

  JsonWriter j;
  j.BeginObject();
  j.Key("file");
  j.String(file.filename().string());
  j.Key("task");
  j.Int(task);
  j.Key("to");
  j.String(to);
  j.Key("dir");
  j.String(fs::current_path(ec).string());
  j.Key("rows");
  j.Int(rows);
  j.Key("workbook");
  j.String(workbook);
  j.Key("messages");
  j.BeginArray();
  for (const std::string& m : host.messages) j.String(m);
  j.EndArray();
  j.EndObject();
  std::printf("%s\n", j.str().c_str());
  return host.messages.empty() ? 0 : 1;
}

}  // namespace ovn::probe
