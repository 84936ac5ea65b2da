#include "send.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/mea/mea_chain.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_train.h"
#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_peaks.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "ignore_option.h"
#include "json.h"
#include "printers.h"
#include "probe_run.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"
#include "results/send.h"
#include "results/statistics.h"
#include "results/workbook.h"

namespace ovn::probe {

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: ovn-probe send --task N FILE --to xlsx|csv|txt [--dir DIR] [--count K] "
      "[--explain] [--well W] [--electrode E] [--roi A:B:TYPE]... [--ignore A:B]... [--biexp]"
      " [--outward]\n");
  return 2;
}

struct Roi {
  double a = 0, b = 0;
  int type = 0;
};

bool ParseRoi(const std::string& s, Roi& r) {
  char* end = nullptr;
  r.a = std::strtod(s.c_str(), &end);
  if (*end != ':') return false;
  r.b = std::strtod(end + 1, &end);
  if (*end != ':') return false;
  r.type = static_cast<int>(std::strtol(end + 1, &end, 10));
  return *end == 0 && r.b > r.a && r.type >= 1 && r.type <= kMaxAcuteTreatments;
}

// The analysis of the task, as the program runs it after an open, with the
// whole recording in view.
bool AnalyseForSend(int task, const fs::path& file, int well, int electrode, bool biexp,
                    bool outward) {
  switch (task) {
    case 1:
      PrepareIVAfterOpen();
      RunIVAnalysisHeadless(0);
      FindVisibleIVSweeps(view.FullFirstSample, view.FullLastSample);
      return true;
    case 2: {
      static QueueDispatcher dispatcher;
      SetGuiDispatcher(&dispatcher);
      SetCPUCount(GetCpuCount());
      if (outward) cfg.MOutwardCurr = 1;
      cfg.MBiExponent = biexp ? 1 : 0;
      cfg.MFitExpCount = biexp ? 2 : 1;
      PrepareMepscAfterOpen();
      if (!PrepareMEPSCTrace(false)) return false;
      RunMEPSCAnalysisHeadless();
      view.ZoomFirstSample = 0;
      view.ZoomLastSample = rec.TraceLength - 1;
      FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
      CalcMEPSCStats(0);
      return true;
    }
    case 3:
      view.ZoomFirstTime = 0;
      if (cfg.MultiUnitMode && electrode >= 0) {
        // One electrode shown alone, as after the double click on its grid
        // cell: its list as a single train, the whole recording in view.
        if (well >= 0) rec.CurrentWell = well;
        const int perWell = rec.PlateWells == 1 ? std::clamp(rec.ElectrodesInUse, 0, kMaxElectrodes)
                                                : MEAElectrodesPerWell(rec.PlateWells);
        if (rec.CurrentWell < 0 || rec.CurrentWell >= std::max(rec.PlateWells, 1) ||
            electrode >= perWell)
          return false;
        rec.CurrentElectrode = electrode;
        rec.CurrentSubChannel = 0;
        ApplyIgnoreOptions();
        CopyElectrodeTrain();
        cfg.MultiUnitMode = 0;
        cfg.SpectrogramDone = 0;
        RunSpTAnalysisHeadless(0);
        view.ZoomLastTime = rec.RecordingDuration;
        FindZoomSpikesT(view.ZoomFirstTime, view.ZoomLastTime);
        CalcSpTStats();
        return true;
      }
      if (cfg.MultiUnitMode) {
        // The multi-unit chain of the well, as the view runs it after an open:
        // intervals, SDF, bursts and their parameters for every electrode.
        if (well >= 0) rec.CurrentWell = well;
        if (rec.CurrentWell < 0 || rec.CurrentWell >= std::max(rec.PlateWells, 1)) return false;
        ApplyIgnoreOptions();
        static QueueDispatcher dispatcher;
        SetGuiDispatcher(&dispatcher);
        RunMUAAnalysisHeadless(0);
        WaitForMUAWorkers();
        SetGuiDispatcher(nullptr);
        view.ZoomLastTime = rec.RecordingDuration;
        return true;
      }
      PrepareSpTAfterOpen();
      if (HasIgnoreOptions()) {
        ApplyIgnoreOptions();
        FindTrainSpikes();
      }
      RunSpTAnalysisHeadless(0);
      view.ZoomLastTime = rec.RecordingDuration;
      if (rec.TraceHasSamples) {
        view.ZoomFirstSample = 0;
        view.ZoomLastSample = rec.TraceLength - 1;
        FindZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
      } else {
        FindZoomSpikesT(view.ZoomFirstTime, view.ZoomLastTime);
      }
      CalcSpTStats();
      return true;
    case 4:
      PrepareVCAfterOpen();
      RunVCAnalysisHeadless();
      view.FirstVisibleItem = 1;
      view.LastVisibleItem = VCStepCount();
      return true;
    case 5:
      // The selected electrode: its trace, threshold and detected spikes
      // through the single-train chain, the whole trace in view.
      if (well >= 0) ovnb.SelWell = well;
      if (electrode >= 0) ovnb.SelElectrode = electrode;
      ApplyIgnoreOptions();
      RunMEAAnalysisHeadless(file, 0);
      if (rec.TraceLength <= 0) return false;
      view.ZoomFirstSample = 0;
      view.ZoomLastSample = rec.TraceLength - 1;
      view.ZoomFirstTime = 0;
      view.ZoomLastTime = rec.RecordingDuration;
      FindMEAZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
      CalcSpTStats();
      return true;
    default:
      return false;
  }
}

}  // namespace

int RunSend(int argc, char** argv) {
  int task = -1, count = 1, well = -1, electrode = -1;
  bool explain = false, biexp = false, outward = false;
  std::string to;
  std::vector<Roi> rois;
  fs::path file, dir;
  // The options of this command; false: not one of them, or a usage error.
  const auto option = [&](const std::string& a, int& i) {
    const bool valued = i + 1 < argc;
    if (a == "--to" && valued) {
      to = argv[++i];
    } else if (a == "--dir" && valued) {
      dir = argv[++i];
    } else if (a == "--count" && valued) {
      // One Send or more; anything else (a number past 32 bits too) is a
      // usage error.
      int32_t v;
      if (!ParseInt32(argv[++i], v) || v < 1) return false;
      count = v;
    } else if (a == "--explain") {
      explain = true;
    } else if (a == "--biexp") {
      biexp = true;
    } else if (a == "--outward") {
      outward = true;
    } else if ((a == "--well" || a == "--electrode") && valued) {
      // A well or electrode is 0 or more; anything else is a usage error.
      int32_t v;
      if (!ParseInt32(argv[++i], v) || v < 0) return false;
      (a == "--well" ? well : electrode) = v;
    } else if (TakeIgnoreOption(argc, argv, i)) {
      // an ignored section of a train, a plate's electrodes or an MEA electrode
    } else if (a == "--roi" && valued) {
      // A range that does not parse, or one too many, is a usage error.
      Roi r;
      if (!ParseRoi(argv[++i], r) || rois.size() >= static_cast<size_t>(kMaxSections)) return false;
      rois.push_back(r);
    } else {
      return false;
    }
    return true;
  };
  if (const int status = probe::ReadProbeArguments(argc, argv, 2, task, file, Usage, option))
    return status;
  const int saveRes = to == "xlsx" ? 0 : to == "csv" ? 1 : to == "txt" ? 2 : -1;
  if (file.empty() || task < 1 || task > 5 || saveRes < 0 || count < 1) return Usage();
  if (!IgnoreOptionsValid() || (HasIgnoreOptions() && task != 3 && task != 5)) return Usage();

  std::error_code ec;
  file = fs::absolute(file, ec);
  InitShared();
  cfg.SaveRes = static_cast<uint8_t>(saveRes);
  cfg.ParamExplain = explain ? 1 : 0;
  OpenResult opened;
  if (!OpenForTask(task, file, opened)) {
    // The answer of a refused recording: no row, and why.
    JsonWriter j;
    j.BeginObject();
    j.StringField("file", file.filename().string());
    j.IntField("task", task);
    j.StringField("to", to);
    j.StringField("dir", (dir.empty() ? fs::current_path(ec) : fs::absolute(dir, ec)).string());
    j.IntField("rows", 0);
    j.StringField("workbook", "");
    PrintRefusal(j, opened);
    j.EndObject();
    std::printf("%s\n", j.str().c_str());
    return 1;
  }
  rec.DataLoaded = 1;  // as the open sequence sets it after a successful open
  if (!AnalyseForSend(task, file, well, electrode, biexp, outward)) {
    std::fprintf(stderr, "ovn-probe: %s cannot be analysed for Send\n", file.c_str());
    // The window's refusal of an MEA electrode, as it shows it.
    if (const std::string why = task == 5 ? MEATraceRefusal(file.filename().string()) : "";
        !why.empty())
      std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  // A range must begin inside the recording; its end is cut at the end.
  const double dt = rec.SampleInterval > 0 ? rec.SampleInterval : 1;
  const double length =
      rec.RecordingDuration > 0 ? rec.RecordingDuration : static_cast<double>(rec.TraceLength) * dt;
  view.RoiCount = static_cast<int32_t>(rois.size());
  for (size_t k = 0; k < rois.size(); ++k) {
    const Roi& r = rois[k];
    if (r.a < 0 || r.a >= length) {
      std::fprintf(stderr,
                   "ovn-probe: the range %g:%g s begins outside the recording (0 to %g s)\n", r.a,
                   r.b, length);
      return 1;
    }
    const double b = std::min(r.b, length);
    view.RoiTimeRanges[k + 1] = {static_cast<float>(r.a), static_cast<float>(b)};
    const double lastSample = std::max<double>(rec.TraceLength - 1, 0);
    view.RoiRanges[k + 1] = {static_cast<int32_t>(std::min(r.a / dt, lastSample)),
                             static_cast<int32_t>(std::min(b / dt, lastSample))};
    view.RoiTypes[k + 1] = static_cast<uint8_t>(r.type);
  }

  // The rows go to --dir, else to the current folder (as the program sends
  // into the folder it was given: the recording's).
  fs::path out = dir.empty() ? fs::current_path(ec) : fs::absolute(dir, ec);
  if (!ec && !dir.empty()) fs::create_directories(out, ec);
  if (ec || !fs::is_directory(out)) {
    std::fprintf(stderr, "ovn-probe: cannot enter %s: %s\n", out.c_str(),
                 ec ? ec.message().c_str() : "not a folder");
    return 1;
  }
  out = out.lexically_normal();
  if (!out.has_filename()) out = out.parent_path();
  SetResultsFolder(out);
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
  j.StringField("file", file.filename().string());
  j.IntField("task", task);
  j.StringField("to", to);
  j.StringField("dir", out.string());
  j.IntField("rows", rows);
  j.StringField("workbook", workbook);
  PrintMessages(j, host);
  j.EndObject();
  std::printf("%s\n", j.str().c_str());
  return host.messages.empty() ? 0 : 1;
}

}  // namespace ovn::probe
