/*
 * Opens ATF, DDF, CNT, SND and text-table recordings for the I-V (task 1), mEPSC (2), spike-train
 * (3) and voltage-clamp (4) tasks, and reads them alone for probing. Each opener in kRows follows
 * the same order: map the file, parse the header and record what it tells in the OpenResult, and
 * refuse on a failed parse or on a mode the task does not read. It then parses the samples, sets
 * the channel views and hands over to the shared task ends of open_steps.h. Parsers, detectors and
 * openers share the global rec state, so each opener must fill what a later step reads (sample
 * interval, traces, step flags) before that step runs. ReadTextFormatAlone skips the task checks
 * and refusals and only fills the stores and the result.
 */
#include "readers/open/open_text_formats.h"

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/abf.h"
#include "readers/formats/atf.h"
#include "readers/formats/cnt_snd.h"
#include "readers/formats/ddf.h"
#include "readers/formats/text_table.h"
#include "readers/io/channel_units.h"
#include "readers/io/mapped_file.h"
#include "readers/io/plausible.h"
#include "readers/io/text_lines.h"
#include "readers/open/open_steps.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

// ---- ATF -------------------------------------------------------------------

// Header read shared by the three rows. False when ATFReadError is set.
bool ReadATF(std::string_view bytes, ATFHeader& h, OpenResult& r) {
  // The format, version, mode and channels are recorded when the header names a version or the
  // text starts with "ATF", even when the parse failed, so a later refusal still says what the
  // file is; signals past kATFMaxSignals are not listed.
  const ReadStatus status = ParseATFHeader(bytes, h);
  if (!h.Version.empty() || WithoutByteOrderMark(bytes).starts_with("ATF")) {
    r.format = "ATF";
    r.formatVersion = h.Version;
    r.operationMode = h.AcquisitionMode;
    for (int k = 0; k < h.SignalCount && k < kATFMaxSignals; ++k)
      r.channels.push_back({h.SignalNames[k], h.SignalUnits[k], TrimBlanks(h.SignalUnits[k])});
  }
  r.detail = status.reason;
  return status.ok;
}

void ATFStoredUnits(OpenResult& r) {
  // Only the first four channels get stored units, each scaled by its factor in atf.AppliedFactor.
  for (size_t k = 0; k < r.channels.size() && k < 4; ++k)
    r.channels[k].storedUnits = StoredUnits(r.channels[k].fileUnits, atf.AppliedFactor[k]);
}

// The samples each task reads of an ATF file: the sweeps (I-V), the current
// (mEPSC) or the voltage (spike train).
ReadStatus ParseATFForTask(int task, std::string_view bytes, const ATFHeader& h) {
  // Any task other than 1 and 2 reads the voltage; voltage clamp has no ATF row, so only tasks 1
  // to 3 arrive here.
  if (task == 1) return ParseATFSweeps(bytes, h);
  return task == 2 ? ParseATFCurrent(bytes, h) : ParseATFVoltage(bytes, h);
}

using ATFChecks = bool (*)(const OpenContext&, const ATFHeader&, OpenResult&);

// The header of a file in an acquisition mode the task reads, then the
// task's samples; false with r the refusal. `checks` (may be null) runs
// between the two and returns false with r the refusal.
bool ReadATFForTask(const OpenContext& ctx, ATFHeader& h, OpenResult& r, ATFChecks checks) {
  // The mapping must outlive `bytes`, which the sample parse reads again after the header checks.
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  if (!ReadATF(bytes, h, r)) {
    r = WithInfo(RefuseRead(ctx), r);
    return false;
  }
  // The mode is checked before `checks` and before any samples are parsed; e.g. a mode-5 file
  // opened for mEPSC stops here with WrongMode.
  if (!TaskReadsMode(ctx.task, h.AcquisitionMode)) {
    r = WrongMode(ctx, "ATF", h.AcquisitionMode, r);
    return false;
  }
  // A failing check has already put its refusal in r, on top of the header info.
  if (checks && !checks(ctx, h, r)) return false;
  const ReadStatus data = ParseATFForTask(ctx.task, bytes, h);
  // The sample parser's reason replaces the header's even when the parse succeeds.
  r.detail = data.reason;
  if (!data.ok) {
    r = WithInfo(RefuseRead(ctx), r);
    return false;
  }
  r.kind = RecordingKind::SampledTrace;
  ATFStoredUnits(r);
  return true;
}

// True when a whole-file reader failed; its reason becomes r.detail.
bool ReaderFailed(const ReadStatus& status, OpenResult& r) {
  if (!status.ok) r.detail = status.reason;
  return !status.ok;
}

// I-V openers whose steps are found on the current channel by `detect`
// (which says whether it found any).
OpenResult IVDetectedSweeps(const OpenContext& ctx, OpenResult& r, bool (*detect)()) {
  // The Vm and Im views must exist before `detect` runs, because the detectors search rec.ImTrace;
  // when a view is missing, r is returned as SetViewsFor left it.
  if (!SetViewsFor(kNeedVm | kNeedIm, r)) return r;
  const bool found = detect();
  return IVSweeps(ctx, r, found);
}

// ---- DDF -------------------------------------------------------------------

bool ReadDDF(std::string_view bytes, DDFHeader& h, OpenResult& r) {
  const ReadStatus status = ParseDDFHeader(bytes, h);
  // The format is named only for text starting with "DTDF", and the worksheet name stands as its
  // version.
  if (bytes.starts_with("DTDF")) {
    r.format = "DDF";
    r.formatVersion = h.worksheetname;
  }
  r.detail = status.reason;
  if (!status.ok) return false;
  // The sample interval is taken only from a header that parsed; the detectors and sweep builders
  // divide by it.
  rec.SampleInterval = h.adcdt;
  return true;
}

bool ReadDDFSamples(std::string_view bytes, const DDFHeader& h, OpenResult& r) {
  const ReadStatus status = ParseDDFData(bytes, h);
  r.detail = status.reason;
  if (!status.ok) return false;
  r.kind = RecordingKind::SampledTrace;
  // At most four channels are listed, each with stored units from its file units and
  // ddf.ChannelGain.
  for (int k = 0; k < h.adcnumchannels && k < 4; ++k)
    r.channels.push_back({"", h.adcunits[k], StoredUnits(h.adcunits[k], ddf.ChannelGain[k])});
  return true;
}

// A whole DDF file, header and samples; false with r.detail set. `unsuited`
// (may be null) names what makes a header unfit for the task, or is null.
bool ReadDDFFile(const std::filesystem::path& path, OpenResult& r, DDFHeader& h,
                 const char* (*unsuited)(const DDFHeader&) = nullptr) {
  MappedFile file(path);
  const std::string_view bytes = file.text();
  if (!ReadDDF(bytes, h, r)) return false;
  // The unsuited test runs between header and samples, so an unfit file is refused without its
  // samples being parsed, and the returned text becomes r.detail.
  if (const char* why = unsuited ? unsuited(h) : nullptr) {
    r.detail = why;
    return false;
  }
  return ReadDDFSamples(bytes, h, r);
}

// ---- text tables -------------------------------------------------------------

bool ReadTable(const OpenContext& ctx, int kind, OpenResult& r) {
  MappedFile file(ctx.path);
  // `kind` is the table layout the row passes: 1 for I-V, 2 for mEPSC, 3 for spike train.
  const ReadStatus status = ParseTextTable(file.text(), kind);
  r.format = "Text table";
  // These fields are set even when the parse failed: a count of 0 gives SpikeTimes, and any
  // positive count gives SampledTrace with that many unnamed channels.
  r.kind = rec.ChannelCount > 0 ? RecordingKind::SampledTrace : RecordingKind::SpikeTimes;
  for (int k = 0; k < rec.ChannelCount; ++k) r.channels.push_back({"", "", ""});
  r.detail = status.reason;
  return status.ok;
}

// ---- I-V ---------------------------------------------------------------------

OpenResult OpenATFForIV(const OpenContext& ctx) {
  StartIVOpen();
  OpenResult r;
  ATFHeader h;
  // The lambda must stay captureless to convert to ATFChecks. It accepts two signals, or any count
  // when the header carried a step protocol; e.g. 3 signals without header steps are refused with
  // the detail "3 signals and no current-step protocol in the header".
  const ATFChecks twoSignals = [](const OpenContext& c, const ATFHeader& hh, OpenResult& rr) {
    if (hh.SignalCount == 2 || rec.StepsFromHeader) return true;
    rr.detail =
        std::to_string(hh.SignalCount) + " signals and no current-step protocol in the header";
    rr = RefuseWith(c, "Both Vm and Im channels are required.", rr);
    return false;
  };
  if (!ReadATFForTask(ctx, h, r, twoSignals)) return r;
  // Without header steps, the steps are searched on the current trace; with them, only the voltage
  // view and the sample limits are checked before the sweeps are built.
  if (!rec.StepsFromHeader) {
    if (!SetViewsFor(kNeedVm | kNeedIm, r)) return r;
    DetectATFSteps();
  } else if (!rec.VmTrace) {
    // BuildSweeps cuts sweeps from rec.VmTrace, so a header protocol whose signal is not a voltage
    // stops here.
    r.detail = "the header protocol's signal is not a voltage";
    return r;
  } else if (!SamplesWithinLimits(r)) {
    return r;
  }
  return IVSweeps(ctx, r);
}

OpenResult OpenTableForIV(const OpenContext& ctx) {
  StartIVOpen();
  OpenResult r;
  const bool ok = ReadTable(ctx, 1, r);
  // DataLoaded follows the table read for now; BuildSweeps clears it again and sets it once the
  // sweeps exist.
  rec.DataLoaded = ok ? 1 : 0;
  if (!ok) return WithInfo(RefuseRead(ctx), r);
  // The detector always reports found, leaving IVSweeps to judge the step table it made.
  return IVDetectedSweeps(ctx, r, [] {
    DetectTableSteps();
    return true;
  });
}

OpenResult OpenDDFForIV(const OpenContext& ctx) {
  StartIVOpen();
  OpenResult r;
  DDFHeader h;
  if (!ReadDDFFile(ctx.path, r, h)) return WithInfo(RefuseRead(ctx), r);
  return IVDetectedSweeps(ctx, r, [] {
    DetectCurrentSteps();
    // DetectCurrentSteps leaves both values at 0 when it finds fewer than three edges, so such a
    // trace is reported as having no steps.
    return rec.EpisodeCount >= 1 && rec.MaxStepDuration != 0;
  });
}

OpenResult OpenSNDForIV(const OpenContext& ctx) {
  StartIVOpen();
  OpenResult r;
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  const ReadStatus status = ParseSNDFile(bytes);
  // The format is named from the leading text even when the parse fails.
  if (bytes.starts_with("** Kvaro")) r.format = "SND";
  if (ReaderFailed(status, r)) return WithInfo(RefuseRead(ctx), r);
  r.kind = RecordingKind::SampledTrace;
  // SND files are taken as two fixed channels: voltage in mV first, then current in pA.
  r.channels = {{"", "mV", "mV"}, {"", "pA", "pA"}};
  return IVDetectedSweeps(ctx, r, [] {
    DetectSNDSteps();
    return true;
  });
}

// ---- mEPSC ---------------------------------------------------------------------

OpenResult OpenATFForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  ATFHeader h;
  // CurrentChannels refuses more than two signals or a lone voltage signal, and makes a lone
  // signal the current.
  const ATFChecks upToTwo = [](const OpenContext& c, const ATFHeader& hh, OpenResult& rr) {
    return CurrentChannels(c, hh.SignalCount, 2, " signals; at most 2 are read", "signal", rr);
  };
  if (!ReadATFForTask(ctx, h, r, upToTwo)) return r;
  return CurrentTrace(r);
}

OpenResult OpenDDFForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  DDFHeader h;
  if (!ReadDDFFile(ctx.path, r, h)) return WithInfo(RefuseRead(ctx), r);
  // The channel of a one-channel file becomes the current; the channel count is read from the DDF
  // header.
  if (h.adcnumchannels == 1) OneChannelIsCurrent();
  return CurrentTrace(r);
}

// A table the reader refuses: RefuseRead, which OpenRecording completes
// with the reader's reason.
OpenResult OpenTableForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  const bool ok = ReadTable(ctx, 2, r);
  if (!ok) return WithInfo(RefuseRead(ctx), r);
  if (rec.ChannelCount == 1) OneChannelIsCurrent();
  return CurrentTrace(r);
}

OpenResult OpenCNTForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  CNTHeader h;
  const ReadStatus status = ParseCNTFile(bytes, h);
  // The file is named CNT once it holds at least the setup block, whether or not the parse
  // succeeds.
  if (bytes.size() >= static_cast<size_t>(kCNTSetupBytes)) r.format = "CNT";
  if (ReaderFailed(status, r)) return WithInfo(RefuseRead(ctx), r);
  r.kind = RecordingKind::SampledTrace;
  // The analysed trace is slot 0 of the one-channel layout; the other roles
  // of an earlier recording do not apply.
  rec.ChannelCount = 1;
  ResetChannelRoles();
  OneChannelIsCurrent();
  // The one listed channel has stored units of pA and no name or file units.
  r.channels = {{"", "", "pA"}};
  return CurrentTrace(r);
}

// ---- spike train ---------------------------------------------------------------

OpenResult OpenTableForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen(0);
  OpenResult r;
  const bool ok = ReadTable(ctx, 3, r);
  // Whatever layout the parse reports, the train is taken as spike times with no channels, so this
  // row returns loaded without a trace step.
  r.kind = RecordingKind::SpikeTimes;
  r.channels.clear();
  if (!ok) return WithInfo(RefuseRead(ctx), r);
  r.loaded = true;
  return r;
}

OpenResult OpenDDFForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen(1);
  OpenResult r;
  DDFHeader h;
  // Captureless so it converts to the function pointer; it refuses when rec.TraceHasSamples, set
  // to 1 by StartSpikeTrainOpen, is 0 once the header has been read.
  const auto noVoltage = [](const DDFHeader&) {
    return rec.TraceHasSamples ? nullptr : "the worksheet holds no sampled voltage trace";
  };
  if (!ReadDDFFile(ctx.path, r, h, noVoltage)) return WithInfo(RefuseRead(ctx), r);
  return SpikeTrainTrace(r);
}

OpenResult OpenATFForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen(1);
  OpenResult r;
  ATFHeader h;
  // No check runs before the samples: SpikeTrainVoltage picks the voltage afterwards from the
  // signal count.
  if (!ReadATFForTask(ctx, h, r, nullptr)) return r;
  return SpikeTrainVoltage(ctx, h.SignalCount, "signal", r);
}

// ---- voltage clamp ---------------------------------------------------------------

OpenResult OpenDDFForVC(const OpenContext& ctx) {
  OpenResult r;
  DDFHeader h;
  // Exactly three channels; e.g. a two-channel file is refused with this text before its samples
  // are parsed.
  const auto notThree = [](const DDFHeader& hh) {
    return hh.adcnumchannels == 3
               ? nullptr
               : "voltage-clamp recordings have three channels, the third the marker channel";
  };
  if (!ReadDDFFile(ctx.path, r, h, notThree)) return WithInfo(RefuseRead(ctx), r);
  if (!SetViewsFor(kNeedVm | kNeedIm, r)) return r;
  // The marker slot must be set before the limit check and DetectStimMarkers, which both read
  // rec.StimTrace.
  rec.StimTrace = TraceSlot(3, 2);
  if (!SamplesWithinLimits(r, rec.StimTrace, "marker channel", kLargestCurrent, "")) return r;
  DetectStimMarkers();
  // Steps count as found when at least one level-4 marker event was closed and the longest one has
  // a nonzero duration; BuildEventSweeps then cuts one window per event.
  return SweepsOfSteps(ctx, r, markers.Level4Count >= 1 && markers.MaxMarkerDuration != 0,
                       "No voltage steps found in " + ctx.name + "\r",
                       "no level-4 marker event on the marker channel", BuildEventSweeps,
                       "a voltage, current or marker view is missing");
}

// A row is chosen by task and upper-case extension; each pair appears once, and TXT and CSV reach
// the same mEPSC opener.
constexpr OpenRow kRows[] = {
    {1, "ATF", OpenATFForIV},         {1, "CSV", OpenTableForIV},
    {1, "DDF", OpenDDFForIV},         {1, "SND", OpenSNDForIV},
    {2, "DDF", OpenDDFForMEPSC},      {2, "ATF", OpenATFForMEPSC},
    {2, "TXT", OpenTableForMEPSC},    {2, "CSV", OpenTableForMEPSC},
    {2, "CNT", OpenCNTForMEPSC},      {3, "TXT", OpenTableForSpikeTrain},
    {3, "DDF", OpenDDFForSpikeTrain}, {3, "ATF", OpenATFForSpikeTrain},
    {4, "DDF", OpenDDFForVC},
};

// ---- reader alone ---------------------------------------------------------------

OpenResult ReadTextFormatAlone(const std::filesystem::path& path, int task) {
  OpenResult r;
  // The extension alone decides the reader; an extension outside the listed ones reads nothing and
  // goes straight to the loaded test.
  const std::string ext = ExtractExtUpper(path.filename().string());
  MappedFile file(path);
  const std::string_view bytes = file.text();
  if (ext == "ATF") {
    ATFHeader h;
    if (!ReadATF(bytes, h, r)) return r;
    ReadStatus data;
    // There is no mode check here: mode 5 reads sweeps, and its channel buffers are set only when
    // the steps did not come from the header; any other mode reads the voltage for task 3 and the
    // current otherwise.
    if (h.AcquisitionMode == 5) {
      data = ParseATFSweeps(bytes, h);
      if (data.ok && !rec.StepsFromHeader) SetChannelBuffers();
    } else {
      data = task == 3 ? ParseATFVoltage(bytes, h) : ParseATFCurrent(bytes, h);
      if (data.ok) SetChannelBuffers();
    }
    r.detail = data.reason;
    if (!data.ok) return r;
    ATFStoredUnits(r);
    r.kind = RecordingKind::SampledTrace;
  } else if (ext == "DDF") {
    DDFHeader h;
    // DDF files are read with no task-fit test, so a file that a task row would refuse can still
    // be probed.
    if (!ReadDDF(bytes, h, r) || !ReadDDFSamples(bytes, h, r)) return r;
    SetChannelBuffers();
  } else if (ext == "CNT") {
    CNTHeader h;
    if (ReaderFailed(ParseCNTFile(bytes, h), r)) return r;
    r.format = "CNT";
    r.kind = RecordingKind::SampledTrace;
    for (int k = 0; k < std::min(rec.ChannelCount, 4); ++k) r.channels.push_back({"", "", ""});
    // The stores keep each channel's slot; the one-channel view shows slot 0.
    rec.ChannelCount = 1;
    SetChannelBuffers();
  } else if (ext == "SND") {
    if (ReaderFailed(ParseSNDFile(bytes), r)) return r;
    r.format = "SND";
    r.kind = RecordingKind::SampledTrace;
    r.channels = {{"", "mV", "mV"}, {"", "pA", "pA"}};
    SetChannelBuffers();
  } else if (ext == "TXT" || ext == "CSV") {
    // Task 1 reads layout 1 and task 3 layout 3; every other task, e.g. 4, reads layout 2.
    const int kind = task == 1 ? 1 : task == 3 ? 3 : 2;
    const ReadStatus status = ParseTextTable(bytes, kind);
    r.format = "Text table";
    if (ReaderFailed(status, r)) return r;
    // Layout 3 is always spike times, as is any table with no channels; only sampled tables get
    // channel buffers.
    if (kind == 3 || rec.ChannelCount == 0) {
      r.kind = RecordingKind::SpikeTimes;
    } else {
      r.kind = RecordingKind::SampledTrace;
      for (int k = 0; k < rec.ChannelCount; ++k) r.channels.push_back({"", "", ""});
      SetChannelBuffers();
    }
  }
  // Any branch that returned early, or an unknown extension, leaves the kind unset here.
  r.loaded = r.kind != RecordingKind::None;
  return r;
}

}  // namespace

std::span<const OpenRow> TextFormatRows() {
  // The table has static storage, so the returned span stays valid for the whole run.
  return kRows;
}

OpenResult ReadTextFormatOnly(const std::filesystem::path& path, int task) {
  OpenResult r = ReadTextFormatAlone(path, task);
  // Only a failed read asks NameFileProblem to name the cause in r.
  if (!r.loaded) NameFileProblem(path, r);
  return r;
}

}  // namespace ovn
