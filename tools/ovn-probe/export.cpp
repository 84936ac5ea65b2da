/*
 * Implements the export command. It parses the kind (and a plot code for plotdata) and its
 * options, then checks the kind and task against a fixed list of allowed pairings and opens the
 * recording for the task. Next it runs that task's analysis into a throwaway JSON writer so the
 * stores hold the results, and puts the whole recording in view. A ProbeHost is installed as the
 * results host while one writer runs, so that writer's messages reach the printed report. Exit
 * status is 2 for usage errors, 1 for a refusal or failed write, and 0 otherwise.
 */
#include "export.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analyse_mepsc.h"
#include "analyse_spt.h"
#include "analyse_vc.h"
#include "analysis/iv/iv_chain.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_chain.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "json.h"
#include "printers.h"
#include "probe_run.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "results/event_lists.h"
#include "results/export_file.h"
#include "results/plot_export.h"
#include "results/results_host.h"
#include "results/spike_file.h"
#include "results/trace_exports.h"
#include "results/workbook.h"
#include "settings/settings_io.h"

namespace ovn::probe {

namespace fs = std::filesystem;

namespace {

// Returns 2, the usage exit status, so each caller can return its result directly.
int Usage() {
  std::fprintf(stderr,
               "usage: ovn-probe export ovnd|traces|events|spikes|aps|list|plotdata CODE"
               " --task N FILE --out PATH [--sweep S] [--to csv|txt|xlsx]\n"
               "       (ovnd: task 3 the plate or train in memory; task 5 every electrode"
               " of an ovnb file, detected and saved as the MEA task does)\n");
  return 2;
}

// The whole recording in view.
void WholeRecordingInView(int32_t items) {
  // Full and zoom ranges both span samples 0 to TraceLength-1. The max keeps an empty trace at 0
  // rather than -1. An `items` of 0 gives ZoomLastItem -1.
  view.ZoomFirstSample = view.FullFirstSample = 0;
  view.ZoomLastSample = view.FullLastSample = std::max(rec.TraceLength - 1, 0);
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = items - 1;
}

}  // namespace

int RunExport(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[2];
  // task stays -1 until --task sets it. `first` is the argv index where the shared argument
  // reading starts: 4 for plotdata, because argv[3] holds the code.
  int task = -1, sweep = 0, code = 0, first = 3;
  if (kind == "plotdata") {
    if (argc < 4) return Usage();
    // atoi yields 0 for a code that is not a number.
    code = std::atoi(argv[3]);
    first = 4;
  }
  std::string to = "csv";
  fs::path file, out;
  // The options of this command; false: not one of them, or a usage error.
  const auto option = [&](const std::string& a, int& i) {
    // Checked before the name, so any option at the end of argv without a value returns false,
    // known or not.
    if (i + 1 >= argc) return false;  // every option takes a value
    if (a == "--out") {
      out = argv[++i];
    } else if (a == "--sweep") {
      sweep = std::atoi(argv[++i]);
    } else if (a == "--to") {
      to = argv[++i];
    } else {
      return false;
    }
    return true;
  };
  // A nonzero status from the shared argument reader ends the command with that status.
  if (const int status = probe::ReadProbeArguments(argc, argv, first, task, file, Usage, option))
    return status;
  // The allowed pairings: for example, aps needs task 1 and a sweep of at least 1, and list
  // accepts csv, txt or xlsx for tasks 1 and 2 but only xlsx for task 4. --to is checked only for
  // list.
  const bool known = (kind == "ovnd" && (task == 3 || task == 5)) ||
                     (kind == "traces" && task >= 1 && task <= 4) ||
                     (kind == "events" && task == 2) || (kind == "spikes" && task == 1) ||
                     (kind == "aps" && task == 1 && sweep >= 1) ||
                     (kind == "plotdata" && task == 3) ||
                     (kind == "list" && (task == 1 || task == 2) &&
                      (to == "csv" || to == "txt" || to == "xlsx")) ||
                     (kind == "list" && task == 4 && to == "xlsx");
  if (file.empty() || out.empty() || !known) return Usage();

  std::error_code ec;
  // Errors are kept in ec and not checked, so a failed conversion leaves the path as given.
  file = fs::absolute(file, ec);
  out = fs::absolute(out, ec);
  InitShared();
  SetCPUCount(GetCpuCount());
  OpenResult opened;
  // A refused open still prints a full report, with written false and the refusal details, and
  // exits 1.
  if (!OpenForTask(task, file, opened)) {
    // The answer of a refused recording: nothing written, and why.
    JsonWriter j;
    j.BeginObject();
    j.StringField("file", file.filename().string());
    j.IntField("task", task);
    j.StringField("kind", kind);
    j.StringField("out", out.string());
    j.BoolField("written", false);
    j.StringField("error", "the recording was refused");
    PrintRefusal(j, opened);
    j.EndObject();
    std::printf("%s\n", j.str().c_str());
    return 1;
  }
  const std::string name = file.filename().string();
  // The file's last write time is converted from the file clock to whole seconds on the system
  // clock and passed to DateTimeText for the ovnd exports.
  const std::string date = DateTimeText(
      std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::file_clock::to_sys(fs::last_write_time(file, ec)).time_since_epoch())
          .count());

  // The analysis the export reads, with the whole recording in view.
  JsonWriter scratch;
  scratch.BeginObject();
  // Each branch leaves the stores and view in the state its writers below read. The JSON in
  // scratch is never printed.
  if (task == 1) {
    PrepareIVAfterOpen();
    RunIVAnalysisHeadless(0);
    WholeRecordingInView(0);
    FindVisibleIVSweeps(view.FullFirstSample, view.FullLastSample);
    // A positive sweep selects the single-sweep view of that sweep. Sweep 0 keeps all sweeps.
    if (sweep >= 1) {
      view.SingleSweepView = 1;
      view.SelectedSweep = sweep;
    }
  } else if (task == 2) {
    PrepareMepscAfterOpen();
    RunAndPrintMepscAnalysis(scratch, MepscProbeOptions{}, false);
    // The item range covers the detected events, clamped to 0..kEventCapacity.
    WholeRecordingInView(std::clamp(mepsc.MepscEventCount, 0, kEventCapacity));
  } else if (task == 3) {
    AnalyseSpikeTrain(scratch, opened);
    // Only a sampled trace gets a sample view. A spike-time recording has no trace length to span.
    if (opened.kind == RecordingKind::SampledTrace) WholeRecordingInView(0);
  } else if (task == 5) {
    // No analysis runs here. The MEA export below detects spikes from the file itself.
    rec.DataLoaded = 1;  // as the open sequence sets it after a successful open
  } else if (task == 4) {
    RunAndPrintVCAnalysis(scratch);
    // Visible items are steps 1 through the clamped level-4 count.
    view.FirstVisibleItem = 1;
    view.LastVisibleItem = std::clamp(markers.Level4Count, 0, kMaxEpisodes);
  }

  ProbeHost host;
  // The host stays installed until just before the report is finished, and its collected messages
  // are printed with the report.
  SetResultsHost(&host);
  std::string error;
  bool written = false;
  JsonWriter j;
  j.BeginObject();
  j.StringField("file", name);
  j.IntField("task", task);
  j.StringField("kind", kind);
  j.StringField("out", out.string());
  if (kind == "ovnd" && task == 5) {
    // "Detect and save MEA spike times": every electrode's spikes, detected
    // as the runner detects them, one channel each; the first electrode
    // written starts the file, the others extend it. An electrode whose
    // trace is refused or whose write fails has no channel: "refused" gives
    // the reasons.
    const fs::path target = out.parent_path() / OvndFileName(out.filename().string());
    // The name is accepted only when OvndFileName leaves it unchanged; otherwise nothing is
    // written.
    if (target != out) {
      error = "the spike-time file's name must end in .ovnd";
    } else {
      const MEASpikeTimesExport done =
          ExportMEASpikeTimes(file, out.parent_path(), out.filename().string(), FileDateText(file));
      // Counts as written only when every detected electrode was written: 60 detected and 58
      // written gives false and exit 1, even though a file exists.
      written = done.written > 0 && done.written == done.detected;
      j.IntField("electrodes", done.written);
      j.Key("refused");
      j.BeginArray();
      for (const std::string& r : done.leftOut) j.String(r);
      j.EndArray();
      // Electrodes whose spikes the file holds only up to a full spike store.
      j.Key("full");
      j.BeginArray();
      for (const std::string& f : done.full) j.String(f);
      j.EndArray();
      if (done.detected == 0)
        error = "no electrode trace could be read";
      else if (done.written == 0)
        error = MEASpikeTimesOutcome(done);
    }
  } else if (kind == "ovnd") {
    if (opened.kind == RecordingKind::PlateSpikes) {
      written = ExportPlateOvnd(out, date, error);
      j.IntField("wells", rec.PlateWells);
    } else if (opened.kind == RecordingKind::SpikeTimes || cfg.MultiUnitMode == 0) {
      written = ExportTrainOvnd(out, date, error);
      j.IntField("spikes", std::clamp(ev.SpikeCount, 0, kEventCapacity));
    } else {
      error = "no spike times to write";
    }
  } else if (kind == "traces") {
    if (task == 1) {
      written = WriteIVTraces(out, IVTraceDataFromStores(), error);
    } else if (task == 2) {
      written = WriteTraceTable(out, MepscTraceFromStores(), error);
    } else if (task == 3) {
      // The rec.TraceHasSamples flag separates a sampled trace from a spike-time file opened under
      // the same task.
      if (rec.TraceHasSamples)
        written = WriteTraceTable(out, SpTTraceFromStores(), error);
      else
        error = "the recording holds spike times, not a trace";
    } else {
      // With a positive sweep the voltage-clamp traces are limited to that one step.
      written = WriteVCTraces(out, VCTracesFromStores(sweep >= 1, sweep), error);
    }
  } else if (kind == "events") {
    written = WriteEventTable(out, MepscEventsFromStores(), error);
    j.IntField("events", std::clamp(mepsc.MepscEventCount, 0, kEventCapacity));
  } else if (kind == "spikes") {
    written = WriteIVSpikeTimes(out, IVSpikeTimesFromStores(), error);
  } else if (kind == "aps") {
    // IVSpCount is a float. Adding 0.1 before truncating turns 4.9999 into 5. The sweep index is
    // capped at kMaxEpisodes, and the count is clamped to 0..kIVMaxSpikes.
    const int count = std::clamp(
        static_cast<int>(iv.IVSpCount[std::min(sweep, kMaxEpisodes)] + 0.1f), 0, kIVMaxSpikes);
    written = WriteAPWaveforms(out, APWaveformsFromStores(sweep, count), error);
    j.IntField("aps", count);
  } else if (kind == "plotdata") {
    // The second path is the output name with "1" appended, so plot.csv also gives plot.csv1.
    written = WritePlotData(out, fs::path(out.string() + "1"), PlotDataFromStores(code), error);
  } else if (kind == "list") {
    // For list, the out path is a folder, created if missing and made the results folder.
    fs::create_directories(out, ec);
    if (!ec) SetResultsFolder(fs::absolute(out, ec));
    if (ec) {
      error = ec.message();
    } else {
      // SaveRes codes: 0 for xlsx, 1 for csv, 2 for txt.
      cfg.SaveRes = static_cast<uint8_t>(to == "xlsx" ? 0 : to == "csv" ? 1 : 2);
      written = SaveListForTask(task, name);
      const Workbook* book = ExcelCurrentBook();
      // The workbook path is printed only when a book exists and was saved; otherwise the field is
      // empty.
      j.StringField("workbook", book && book->saved ? book->file.string() : "");
      ExcelClose(false);
    }
  }
  SetResultsHost(nullptr);
  j.BoolField("written", written);
  j.StringField("error", error);
  PrintMessages(j, host.messages);
  j.EndObject();
  std::printf("%s\n", j.str().c_str());
  // The exit status follows written alone, so an error text with written true still exits 0.
  return written ? 0 : 1;
}

}  // namespace ovn::probe
