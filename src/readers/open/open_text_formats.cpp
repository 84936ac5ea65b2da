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
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

// The units the stores hold for a channel whose file declares `units`, given
// the factor the reader applied to it.
std::string Stored(const std::string& units, double applied) {
  const std::string u = UpperCase(TrimBlanks(units));
  if (u == "PA" || ((u == "NA" || u == "A") && applied != 1)) return "pA";
  if (u == "MV" || ((u == "V" || u == "UV") && applied != 1)) return "mV";
  return TrimBlanks(units);
}

OpenResult WithInfo(OpenResult r, const OpenResult& info) {
  r.kind = info.kind;
  r.format = info.format;
  r.formatVersion = info.formatVersion;
  r.operationMode = info.operationMode;
  r.channels = info.channels;
  if (r.detail.empty()) r.detail = info.detail;
  return r;
}

OpenResult Message(const OpenResult& info, const std::string& text, const std::string& detail) {
  OpenResult r;
  r.message = text;
  r.detail = detail;
  return WithInfo(r, info);
}

bool ModeRefusedForTraces(int mode) {
  return mode == 1 || mode == 2 || mode == 5;
}

// ---- ATF -------------------------------------------------------------------

// Header read shared by the three rows. False when ATFReadError is set.
bool ReadATF(std::string_view bytes, ATFHeader& h, OpenResult& r) {
  const ReadStatus status = ParseATFHeader(bytes, h);
  if (!h.Version.empty() || bytes.starts_with("ATF")) {
    r.format = "ATF";
    r.formatVersion = h.Version;
    r.operationMode = h.AcquisitionMode;
    for (int k = 0; k < h.SignalCount && k < kATFMaxSignals; ++k)
      r.channels.push_back({h.SignalNames[k], h.SignalUnits[k], TrimBlanks(h.SignalUnits[k])});
  }
  r.detail = status.reason;
  return status.ok;
}

// The data of an ATF header that was read; false with r.detail set.
bool ReadATFData(const ReadStatus& status, OpenResult& r) {
  r.detail = status.reason;
  return status.ok;
}

void ATFStoredUnits(OpenResult& r) {
  for (size_t k = 0; k < r.channels.size() && k < 4; ++k)
    r.channels[k].storedUnits = Stored(r.channels[k].fileUnits, atf.AppliedFactor[k]);
}

OpenResult NoSweepSlot(const OpenContext& ctx, OpenResult& info) {
  info.detail = "the voltage or current channel is channel 2 or 3, which has no sweep slot";
  return WithInfo(RefuseNoReason(ctx), info);
}

OpenResult NoSteps(const OpenContext& ctx, const OpenResult& info) {
  return Message(info, "No current steps found in " + ctx.name + "\r",
                 "no current step found on the current channel");
}

// An ATF acquisition mode the task does not read.
OpenResult WrongATFMode(const OpenContext& ctx, const ATFHeader& h, OpenResult& r) {
  r.detail = ModeDetail("ATF", h.AcquisitionMode, ctx.task);
  return WithInfo(Refuse(ctx, "Wrong ABF operation mode: " + ABFModeName(h.AcquisitionMode)), r);
}

// True when a whole-file reader failed; its reason becomes r.detail.
bool ReaderFailed(const ReadStatus& status, OpenResult& r) {
  if (!status.ok) r.detail = status.reason;
  return !status.ok;
}

// The start of every I-V opener: no settings edits, no header steps yet.
void StartIV() {
  cfg.IVSettingsChanged = 0;
  rec.StepsFromHeader = 0;
}

// The end of every I-V opener: a usable step table and one sweep per step.
// `stepsFound` false refuses like an unusable table.
OpenResult IVSweeps(const OpenContext& ctx, OpenResult& r, bool stepsFound = true) {
  if (!stepsFound || !EpisodeTableUsable()) return NoSteps(ctx, r);
  if (!BuildSweeps()) return NoSweepSlot(ctx, r);
  r.loaded = true;
  return r;
}

// I-V openers whose steps are found on the current channel by `detect`
// (which says whether it found any).
OpenResult IVDetectedSweeps(const OpenContext& ctx, OpenResult& r, bool (*detect)()) {
  if (!SetViewsFor(kNeedVm | kNeedIm, r)) return r;
  const bool found = detect();
  return IVSweeps(ctx, r, found);
}

// The end of every mEPSC opener: the current view.
OpenResult CurrentTrace(OpenResult& r) {
  if (!SetViewsFor(kNeedIm, r)) return r;
  r.loaded = true;
  return r;
}

// ---- DDF -------------------------------------------------------------------

bool ReadDDF(std::string_view bytes, DDFHeader& h, OpenResult& r) {
  const ReadStatus status = ParseDDFHeader(bytes, h);
  if (bytes.starts_with("DTDF")) {
    r.format = "DDF";
    r.formatVersion = h.worksheetname;
  }
  r.detail = status.reason;
  if (!status.ok) return false;
  rec.SampleInterval = h.adcdt;
  return true;
}

bool ReadDDFSamples(std::string_view bytes, const DDFHeader& h, OpenResult& r) {
  const ReadStatus status = ParseDDFData(bytes, h);
  r.detail = status.reason;
  if (!status.ok) return false;
  r.kind = RecordingKind::SampledTrace;
  for (int k = 0; k < h.adcnumchannels && k < 4; ++k)
    r.channels.push_back({"", h.adcunits[k], Stored(h.adcunits[k], ddf.ChannelGain[k])});
  return true;
}

// A whole DDF file, header and samples; false with r.detail set.
bool ReadDDFFile(const std::filesystem::path& path, OpenResult& r, DDFHeader& h) {
  MappedFile file(path);
  const std::string_view bytes = file.text();
  return ReadDDF(bytes, h, r) && ReadDDFSamples(bytes, h, r);
}

// ---- text tables -------------------------------------------------------------

bool ReadTable(const OpenContext& ctx, int kind, OpenResult& r) {
  MappedFile file(ctx.path);
  const ReadStatus status = ParseTextTable(file.text(), kind);
  r.format = "Text table";
  r.kind = rec.ChannelCount > 0 ? RecordingKind::SampledTrace : RecordingKind::SpikeTimes;
  for (int k = 0; k < rec.ChannelCount; ++k) r.channels.push_back({"", "", ""});
  r.detail = status.reason;
  return status.ok;
}

}  // namespace

// ---- I-V ---------------------------------------------------------------------

OpenResult OpenATFForIV(const OpenContext& ctx) {
  StartIV();
  OpenResult r;
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  ATFHeader h;
  if (!ReadATF(bytes, h, r))
    return WithInfo(Refuse(ctx, "The file might be open by another application."), r);
  if (h.AcquisitionMode != 5) return WrongATFMode(ctx, h, r);
  if (h.SignalCount != 2 && !rec.StepsFromHeader) {
    r.detail =
        std::to_string(h.SignalCount) + " signals and no current-step protocol in the header";
    return WithInfo(Refuse(ctx, "Both Vm and Im channels are required."), r);
  }
  if (!ReadATFData(ParseATFSweeps(bytes, h), r))
    return WithInfo(Refuse(ctx, "The file might be open by another application."), r);
  r.kind = RecordingKind::SampledTrace;
  ATFStoredUnits(r);
  if (!rec.StepsFromHeader) {
    if (!SetViewsFor(kNeedVm | kNeedIm, r)) return r;
    DetectATFSteps();
  } else if (!rec.VmTrace) {
    r.detail = "the header protocol's signal is not a voltage";
    return r;
  }
  return IVSweeps(ctx, r);
}

OpenResult OpenTableForIV(const OpenContext& ctx) {
  StartIV();
  OpenResult r;
  const bool ok = ReadTable(ctx, 1, r);
  rec.DataLoaded = ok ? 1 : 0;
  if (!ok) return WithInfo(RefuseCR(ctx), r);
  return IVDetectedSweeps(ctx, r, [] {
    DetectTableSteps();
    return true;
  });
}

OpenResult OpenDDFForIV(const OpenContext& ctx) {
  StartIV();
  OpenResult r;
  DDFHeader h;
  if (!ReadDDFFile(ctx.path, r, h)) return WithInfo(RefuseCR(ctx), r);
  return IVDetectedSweeps(ctx, r, [] {
    DetectCurrentSteps();
    return rec.EpisodeCount >= 1 && rec.MaxStepDuration != 0;
  });
}

OpenResult OpenSNDForIV(const OpenContext& ctx) {
  StartIV();
  OpenResult r;
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  const ReadStatus status = ParseSNDFile(bytes);
  if (bytes.starts_with("** Kvaro")) r.format = "SND";
  if (ReaderFailed(status, r)) return WithInfo(RefuseNoReason(ctx), r);
  r.kind = RecordingKind::SampledTrace;
  r.channels = {{"", "mV", "mV"}, {"", "pA", "pA"}};
  return IVDetectedSweeps(ctx, r, [] {
    DetectSNDSteps();
    return true;
  });
}

// ---- mEPSC ---------------------------------------------------------------------

OpenResult OpenATFForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  ATFHeader h;
  if (!ReadATF(bytes, h, r))
    return WithInfo(
        Refuse(ctx, "The file might be open by another application or too many channels."), r);
  if (ModeRefusedForTraces(h.AcquisitionMode)) return WrongATFMode(ctx, h, r);
  if (h.SignalCount > 2) {
    r.detail = std::to_string(h.SignalCount) + " signals; at most 2 are read";
    return WithInfo(Refuse(ctx, "Up to 2 channels are required."), r);
  }
  if (h.SignalCount == 1) {
    if (rec.VmChannel[0] < 1) {
      r.detail = "the one signal has voltage units or a voltage name";
      return WithInfo(Refuse(ctx, "Voltage trace is detected instead of current."), r);
    }
    OneChannelIsCurrent();
  }
  if (!ReadATFData(ParseATFCurrent(bytes, h), r))
    return WithInfo(
        Refuse(ctx, "The file might be open by another application or too many channels."), r);
  r.kind = RecordingKind::SampledTrace;
  ATFStoredUnits(r);
  return CurrentTrace(r);
}

OpenResult OpenDDFForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  DDFHeader h;
  if (!ReadDDFFile(ctx.path, r, h)) return WithInfo(RefuseCR(ctx), r);
  if (h.adcnumchannels == 1) OneChannelIsCurrent();
  return CurrentTrace(r);
}

OpenResult OpenTableForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  const bool ok = ReadTable(ctx, 2, r);
  if (!ok) return WithInfo(RefuseCR(ctx), r);
  if (rec.ChannelCount == 1) OneChannelIsCurrent();
  return CurrentTrace(r);
}

OpenResult OpenCNTForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  CNTHeader h;
  const ReadStatus status = ParseCNTFile(bytes, h);
  if (bytes.size() >= static_cast<size_t>(kCNTSetupBytes)) r.format = "CNT";
  if (ReaderFailed(status, r)) return WithInfo(RefuseNoReason(ctx), r);
  r.kind = RecordingKind::SampledTrace;
  // The analysed trace is slot 0 of the one-channel layout; the other roles
  // of an earlier recording do not apply.
  rec.ChannelCount = 1;
  ResetChannelRoles();
  OneChannelIsCurrent();
  r.channels = {{"", "", "pA"}};
  return CurrentTrace(r);
}

// ---- spike train ---------------------------------------------------------------

namespace {

void ClearMultiUnit() {
  cfg.MultiUnitMode = 0;
  rec.ElectrodesInUse = 0;
  rec.PlateWells = 0;
}

// Common end of a sampled spike-train trace.
OpenResult SpikeTrainTrace(OpenResult r) {
  if (!SetViewsFor(kNeedVm, r)) return r;
  rec.RecordingDuration = static_cast<float>(rec.TraceDuration);
  r.loaded = true;
  return r;
}

}  // namespace

OpenResult OpenTableForSpikeTrain(const OpenContext& ctx) {
  ClearMultiUnit();
  rec.TraceHasSamples = 0;
  OpenResult r;
  const bool ok = ReadTable(ctx, 3, r);
  r.kind = RecordingKind::SpikeTimes;
  r.channels.clear();
  if (!ok) return WithInfo(RefuseNoReason(ctx), r);
  r.loaded = true;
  return r;
}

OpenResult OpenDDFForSpikeTrain(const OpenContext& ctx) {
  ClearMultiUnit();
  rec.TraceHasSamples = 1;
  OpenResult r;
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  DDFHeader h;
  if (!ReadDDF(bytes, h, r)) return WithInfo(RefuseNoReason(ctx), r);
  if (!rec.TraceHasSamples) {
    r.detail = "the worksheet holds no sampled voltage trace";
    return WithInfo(RefuseNoReason(ctx), r);
  }
  if (!ReadDDFSamples(bytes, h, r)) return WithInfo(RefuseNoReason(ctx), r);
  return SpikeTrainTrace(r);
}

OpenResult OpenATFForSpikeTrain(const OpenContext& ctx) {
  ClearMultiUnit();
  rec.TraceHasSamples = 1;
  OpenResult r;
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  ATFHeader h;
  if (!ReadATF(bytes, h, r))
    return WithInfo(Refuse(ctx, "The file might be open by another application."), r);
  if (ModeRefusedForTraces(h.AcquisitionMode)) return WrongATFMode(ctx, h, r);
  if (!ReadATFData(ParseATFVoltage(bytes, h), r))
    return WithInfo(Refuse(ctx, "The file might be open by another application."), r);
  r.kind = RecordingKind::SampledTrace;
  ATFStoredUnits(r);
  if (h.SignalCount == 1) {
    if (rec.ImChannel[0] < 1) {
      r.detail = "the one signal has current units or a current name";
      return WithInfo(Refuse(ctx, "Current trace is detected instead of voltage."), r);
    }
    rec.VmChannel[0] = 0;
    rec.ImChannel[0] = 1;
  }
  if (rec.VmChannel[0] > 1) {
    // No voltage among signals 0 and 1: nothing to detect spikes in.
    rec.TraceHasSamples = 0;
    r.detail = "no voltage channel among signals 0 and 1";
    return r;
  }
  return SpikeTrainTrace(r);
}

// ---- voltage clamp ---------------------------------------------------------------

OpenResult OpenDDFForVC(const OpenContext& ctx) {
  OpenResult r;
  MappedFile file(ctx.path);
  const std::string_view bytes = file.text();
  DDFHeader h;
  if (!ReadDDF(bytes, h, r)) return WithInfo(RefuseNoReason(ctx), r);
  if (h.adcnumchannels != 3) {
    r.detail = "voltage-clamp recordings have three channels, the third the marker channel";
    return WithInfo(RefuseNoReason(ctx), r);
  }
  if (!ReadDDFSamples(bytes, h, r)) return WithInfo(RefuseNoReason(ctx), r);
  if (!SetViewsFor(kNeedVm | kNeedIm, r)) return r;
  rec.StimTrace = TraceSlot(3, 2);
  DetectStimMarkers();
  if (markers.Level4Count < 1 || markers.MaxMarkerDuration == 0)
    return Message(r, "No voltage steps found in " + ctx.name + "\r",
                   "no level-4 marker event on the marker channel");
  if (!BuildEventSweeps()) {
    r.detail = "a voltage, current or marker view is missing";
    return WithInfo(RefuseNoReason(ctx), r);
  }
  r.loaded = true;
  return r;
}

// ---- reader alone ---------------------------------------------------------------

namespace {

OpenResult ReadTextFormatAlone(const std::filesystem::path& path, int task) {
  OpenResult r;
  const std::string ext = ExtractExtUpper(path.filename().string());
  MappedFile file(path);
  const std::string_view bytes = file.text();
  if (ext == "ATF") {
    ATFHeader h;
    if (!ReadATF(bytes, h, r)) return r;
    ReadStatus data;
    if (h.AcquisitionMode == 5) {
      data = ParseATFSweeps(bytes, h);
      if (data.ok && !rec.StepsFromHeader) SetChannelBuffers();
    } else {
      data = task == 3 ? ParseATFVoltage(bytes, h) : ParseATFCurrent(bytes, h);
      if (data.ok) SetChannelBuffers();
    }
    if (!ReadATFData(data, r)) return r;
    ATFStoredUnits(r);
    r.kind = RecordingKind::SampledTrace;
  } else if (ext == "DDF") {
    DDFHeader h;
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
    const int kind = task == 1 ? 1 : task == 3 ? 3 : 2;
    const ReadStatus status = ParseTextTable(bytes, kind);
    r.format = "Text table";
    if (ReaderFailed(status, r)) return r;
    if (kind == 3 || rec.ChannelCount == 0) {
      r.kind = RecordingKind::SpikeTimes;
    } else {
      r.kind = RecordingKind::SampledTrace;
      for (int k = 0; k < rec.ChannelCount; ++k) r.channels.push_back({"", "", ""});
      SetChannelBuffers();
    }
  }
  r.loaded = r.kind != RecordingKind::None;
  return r;
}

}  // namespace

OpenResult ReadTextFormatOnly(const std::filesystem::path& path, int task) {
  OpenResult r = ReadTextFormatAlone(path, task);
  if (!r.loaded) NameFileProblem(path, r);
  return r;
}

}  // namespace ovn
