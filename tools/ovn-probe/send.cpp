#include "send.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
#include "analysis/mua/mua_store.h"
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
#include "load_settings.h"
#include "printers.h"
#include "probe_run.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"
#include "results/send.h"
#include "results/statistics.h"
#include "results/task_sends.h"
#include "results/workbook.h"

namespace ovn::probe {

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: ovn-probe send --task N FILE --to xlsx|csv|txt [--dir DIR] [--count K] "
      "[--explain] [--load-settings] [--well W] [--electrode E] [--roi A:B:TYPE]... "
      "[--ignore A:B]... [--biexp] [--outward]\n"
      "       --well W: the well number, counted from 1; --electrode E: the electrode index,"
      " counted from 0\n");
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

// Well `well` (0-based) as the option named it (counted from 1).
std::string WellText(int well) {
  return "well " + std::to_string(well + 1);
}

// "<holder> has 24 wells; there is no well 25".
std::string NoSuchWell(const std::string& holder, int wells, int well) {
  return holder + " has " + std::to_string(wells) + (wells == 1 ? " well" : " wells") +
         "; there is no " + WellText(well);
}

// "<holder> has 16 electrodes (0 to 15); there is no electrode 16".
std::string NoSuchElectrode(const std::string& holder, int electrodes, int electrode) {
  return holder + " has " + std::to_string(electrodes) +
         (electrodes == 1 ? " electrode" : " electrodes") + " (0 to " +
         std::to_string(electrodes - 1) + "); there is no electrode " + std::to_string(electrode);
}

// The electrodes of a well of the plate list in view: those in use on a
// plate of one well.
int ElectrodesOfPlateWell() {
  return rec.PlateWells == 1 ? std::clamp(rec.ElectrodesInUse, 0, kMaxElectrodes)
                             : MEAElectrodesPerWell(rec.PlateWells);
}

// Why the plate list in view has no row for well `well` (0-based) of the
// multi-unit view, or empty when it has: a well beyond the plate, or one
// of whose electrodes the file holds no spike (every electrode's row is
// skipped).
std::string MissingWell(int well) {
  const int wells = std::max(rec.PlateWells, 1);
  if (well < 0 || well >= wells) return NoSuchWell("the plate", wells, well);
  const int perWell = ElectrodesOfPlateWell();
  for (int e = 0; e < perWell; ++e)
    if (PlateSpikeCount(rec.PlateWells, well, e, rec.CurrentSubChannel) > 0) return {};
  return WellWithoutSpikesText(well);
}

// The analysis of the task, as the program runs it after an open, with the
// whole recording in view; empty, or why the recording cannot be sent with
// these options. `readSettings`, when given, reads the recording's analysis
// settings file at the place of the open sequence where the window reads it
// with "Load last settings" on.
std::string AnalyseForSend(int task, const fs::path& file, int well, int electrode, bool biexp,
                           bool outward, const std::function<void()>& readSettings) {
  const bool load = static_cast<bool>(readSettings);
  switch (task) {
    case 1:
      PrepareIVAfterOpen();
      if (load) readSettings();
      RunIVAnalysisHeadless(0);
      FindVisibleIVSweeps(view.FullFirstSample, view.FullLastSample);
      return {};
    case 2: {
      static QueueDispatcher dispatcher;
      SetGuiDispatcher(&dispatcher);
      SetCPUCount(GetCpuCount());
      // The options given; with the settings files read, what they restored
      // stands where no option is given.
      const auto options = [&] {
        if (outward) cfg.MOutwardCurr = 1;
        if (biexp || !load) {
          cfg.MBiExponent = biexp ? 1 : 0;
          cfg.MFitExpCount = biexp ? 2 : 1;
        }
      };
      options();
      PrepareMepscAfterOpen();
      if (load) {
        readSettings();
        options();
      }
      // As the window prepares it: while "Load last settings" is on, the
      // threshold in force (or the one the file restored) stays.
      if (!PrepareMEPSCTrace(load)) return "the trace could not be prepared for the analysis";
      RunMEPSCAnalysisHeadless();
      view.ZoomFirstSample = 0;
      view.ZoomLastSample = rec.TraceLength - 1;
      FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
      CalcMEPSCStats(0);
      return {};
    }
    case 3:
      view.ZoomFirstTime = 0;
      // A plate's list: the file is read with the open, before its view.
      if (load && cfg.MultiUnitMode) readSettings();
      if (cfg.MultiUnitMode && electrode >= 0) {
        // One electrode shown alone, as after the double click on its grid
        // cell: its list as a single train, the whole recording in view.
        if (well >= 0) rec.CurrentWell = well;
        const int perWell = ElectrodesOfPlateWell();
        if (rec.CurrentWell < 0 || rec.CurrentWell >= std::max(rec.PlateWells, 1))
          return NoSuchWell("the plate", std::max(rec.PlateWells, 1), rec.CurrentWell);
        if (electrode >= perWell)
          return NoSuchElectrode(WellText(rec.CurrentWell), perWell, electrode);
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
        return {};
      }
      if (cfg.MultiUnitMode) {
        // The multi-unit chain of the well, as the view runs it after an open:
        // intervals, SDF, bursts and their parameters for every electrode.
        if (well >= 0) rec.CurrentWell = well;
        if (const std::string why = MissingWell(rec.CurrentWell); !why.empty()) return why;
        ApplyIgnoreOptions();
        static QueueDispatcher dispatcher;
        SetGuiDispatcher(&dispatcher);
        RunMUAAnalysisHeadless(0);
        WaitForWorkers();
        SetGuiDispatcher(nullptr);
        view.ZoomLastTime = rec.RecordingDuration;
        return {};
      }
      PrepareSpTAfterOpen();
      if (load) readSettings();
      if (HasIgnoreOptions()) ApplyIgnoreOptions();
      // The sections given, or those the file restored, leave their spikes out.
      if (HasIgnoreOptions() || view.IgnoredCount > 0) FindTrainSpikes();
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
      return {};
    case 4:
      // Reading the file prepares the steps first, as the open does.
      if (load)
        readSettings();
      else
        PrepareVCAfterOpen();
      RunVCAnalysisHeadless();
      view.FirstVisibleItem = 1;
      view.LastVisibleItem = VCStepCount();
      return {};
    case 5: {
      // The selected electrode: its trace, threshold and detected spikes
      // through the single-train chain, the whole trace in view.
      const int wells = static_cast<int>(std::clamp<int64_t>(ovnb.WellNum, 1, 4096));
      if (well >= wells) return NoSuchWell("the file", wells, well);
      // The electrodes the electrode combo offers.
      const int electrodes =
          static_cast<int>(std::clamp<int64_t>(std::min(ovnb.OvnbChannels, ovnb.ElNum), 0, 4096));
      if (electrode >= electrodes)
        return NoSuchElectrode("a well of the file", electrodes, electrode);
      if (load) readSettings();
      if (well >= 0) ovnb.SelWell = well;
      if (electrode >= 0) ovnb.SelElectrode = electrode;
      ApplyIgnoreOptions();
      RunMEAAnalysisHeadless(file, 0);
      // The window's refusal of an MEA electrode, as it shows it.
      if (rec.TraceLength <= 0) {
        const std::string why = MEATraceRefusal(file.filename().string());
        return why.empty() ? "the electrode's trace could not be read" : why;
      }
      view.ZoomFirstSample = 0;
      view.ZoomLastSample = rec.TraceLength - 1;
      view.ZoomFirstTime = 0;
      view.ZoomLastTime = rec.RecordingDuration;
      FindMEAZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
      CalcSpTStats();
      return {};
    }
    default:
      return "task " + std::to_string(task) + " has no Send";
  }
}

// A duration of float precision in its shortest form ("4.008").
std::string SecondsText(double seconds) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(seconds)).ptr;
  return std::string(text, end);
}

}  // namespace

int RunSend(int argc, char** argv) {
  int task = -1, count = 1, well = -1, electrode = -1;
  bool explain = false, biexp = false, outward = false, loadSettings = false;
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
    } else if (a == "--load-settings") {
      loadSettings = true;
    } else if (a == "--biexp") {
      biexp = true;
    } else if (a == "--outward") {
      outward = true;
    } else if ((a == "--well" || a == "--electrode") && valued) {
      // A well counts from 1, as the window and the WellNo column count
      // them; an electrode from 0. Anything else is a usage error.
      int32_t v;
      if (!ParseInt32(argv[++i], v) || v < (a == "--well" ? 1 : 0)) return false;
      if (a == "--well")
        well = v - 1;
      else
        electrode = v;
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
  // The settings file as the window reads it at its start, then the
  // recording's own with "Load last settings" on; the output and the
  // explanations stay those of the command line.
  if (loadSettings) BeginSettingsForOpen(task, file);
  cfg.SaveRes = static_cast<uint8_t>(saveRes);
  cfg.ParamExplain = explain ? 1 : 0;
  fs::path out = dir.empty() ? fs::current_path(ec) : fs::absolute(dir, ec);
  // With --load-settings: "settings", what the recording's analysis settings
  // file gave (as `analyse --load-settings` shows it), written when it is read.
  std::string settingsMember;
  const auto readSettings = [&] {
    JsonWriter settings;
    LoadSettingsAfterOpen(settings, task);
    settingsMember = settings.str();
  };
  // Every answer is one JSON object: the rows written, the workbook and
  // what the program would have shown (a refusal without a row among it).
  const auto answer = [&](int rows, const std::string& workbook,
                          const std::vector<std::string>& messages, const OpenResult* refused) {
    JsonWriter j;
    j.BeginObject();
    j.StringField("file", file.filename().string());
    j.IntField("task", task);
    j.StringField("to", to);
    j.StringField("dir", out.string());
    j.IntField("rows", rows);
    j.StringField("workbook", workbook);
    if (!settingsMember.empty()) j.Member(settingsMember);
    if (refused)
      PrintRefusal(j, *refused);
    else
      PrintMessages(j, messages);
    j.EndObject();
    std::printf("%s\n", j.str().c_str());
  };
  // No row: why, on stderr and in the answer.
  const auto refuse = [&](const std::string& why) {
    PrintToStderr(why);
    answer(0, "", {why}, nullptr);
    return 1;
  };
  OpenResult opened;
  if (!OpenForTask(task, file, opened)) {
    // The answer of a refused recording: no row, and why.
    answer(0, "", {}, &opened);
    return 1;
  }
  rec.DataLoaded = 1;  // as the open sequence sets it after a successful open
  if (const std::string why =
          AnalyseForSend(task, file, well, electrode, biexp, outward,
                         loadSettings ? std::function<void()>(readSettings) : nullptr);
      !why.empty())
    return refuse(why);
  // A range must begin inside the recording; its end is cut at the end.
  const double dt = rec.SampleInterval > 0 ? rec.SampleInterval : 1;
  const double length =
      rec.RecordingDuration > 0 ? rec.RecordingDuration : static_cast<double>(rec.TraceLength) * dt;
  // The ranges given replace those of the settings file.
  if (!rois.empty() || !loadSettings) view.RoiCount = static_cast<int32_t>(rois.size());
  for (size_t k = 0; k < rois.size(); ++k) {
    const Roi& r = rois[k];
    if (r.a < 0 || r.a >= length)
      return refuse("the range " + FormatShortest(r.a) + ":" + FormatShortest(r.b) +
                    " s begins outside the recording (0 to " + SecondsText(length) + " s)");
    const double b = std::min(r.b, length);
    view.RoiTimeRanges[k + 1] = {static_cast<float>(r.a), static_cast<float>(b)};
    const double lastSample = std::max<double>(rec.TraceLength - 1, 0);
    view.RoiRanges[k + 1] = {static_cast<int32_t>(std::min(r.a / dt, lastSample)),
                             static_cast<int32_t>(std::min(b / dt, lastSample))};
    view.RoiTypes[k + 1] = static_cast<uint8_t>(r.type);
  }

  // The rows go to --dir, else to the current folder (as the program sends
  // into the folder it was given: the recording's).
  if (!ec && !dir.empty()) fs::create_directories(out, ec);
  if (ec || !fs::is_directory(out))
    return refuse("cannot enter " + out.string() + ": " +
                  (ec ? ec.message() : std::string("not a folder")));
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

  answer(rows, workbook, host.messages, nullptr);
  return host.messages.empty() ? 0 : 1;
}

}  // namespace ovn::probe
