#include "readers/open/open_abf.h"

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/abf.h"
#include "readers/io/channel_units.h"
#include "readers/io/mapped_file.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

// Header read shared by the three rows; fills what the result reports about
// the file. False when ABFReadError is set.
bool ReadHeader(const OpenContext& ctx, ByteSpan bytes, ABFHeader& h, OpenResult& r) {
  const ReadStatus status = ReadABFHeader(bytes, h, ctx.task);
  if (h.Version) {
    r.format = h.Version == 1 ? "ABF 1" : "ABF 2";
    r.formatVersion = h.FileVersionText;
    r.operationMode = h.OperationMode;
    for (int k = 0; k < h.ADCChannels && k < kABFMaxChannels; ++k)
      r.channels.push_back({TrimBlanks(h.ChannelName[k]), TrimBlanks(h.ChannelUnits[k]),
                            StoredUnits(h.ChannelUnits[k])});
  }
  r.detail = status.reason;
  return status.ok;
}

// Keeps what the header told about the file in a refusal.
OpenResult RefuseWith(const OpenContext& ctx, const std::string& reason, const OpenResult& info) {
  OpenResult r = Refuse(ctx, reason);
  r.kind = info.kind;
  r.format = info.format;
  r.formatVersion = info.formatVersion;
  r.operationMode = info.operationMode;
  r.channels = info.channels;
  if (r.detail.empty()) r.detail = info.detail;
  return r;
}

bool ModeRefusedForTraces(int mode) {
  return mode == 1 || mode == 2 || mode == 5;
}

const char kChannelQuestionTail[] = "\rPress Cancel to change channel settings.";

// The reasons each task gives when the ABF reader fails.
const char kIVReadFailure[] = "The file might be open by another application.";
const char kMEPSCReadFailure[] =
    "The file might be open by another application or too many channels";
const char kSpikeTrainReadFailure[] =
    "The file might be open by another application or too many channels.";

// The samples of a header that was read; false with r.detail set when the
// data cannot be used.
bool ReadData(ByteSpan bytes, const ABFHeader& h, OpenResult& r) {
  const ReadStatus status = ReadABFData(bytes, h);
  r.detail = status.reason;
  return status.ok;
}

// An ABF operation mode the task does not read.
OpenResult WrongABFMode(const OpenContext& ctx, const ABFHeader& h, OpenResult& r) {
  r.detail = ModeDetail("ABF", h.OperationMode, ctx.task);
  return RefuseWith(ctx, "Wrong ABF operation mode: " + ABFModeName(h.OperationMode), r);
}

}  // namespace

OpenResult OpenABFForIV(const OpenContext& ctx) {
  cfg.IVSettingsChanged = 0;
  rec.StepsFromHeader = 0;
  OpenResult r;
  MappedFile file(ctx.path);
  const ByteSpan bytes = file.bytes();
  ABFHeader h;
  if (!ReadHeader(ctx, bytes, h, r)) return RefuseWith(ctx, kIVReadFailure, r);
  if (h.OperationMode != 5) return WrongABFMode(ctx, h, r);
  if (h.ADCChannels < 2) {
    const std::string q =
        "Error opening " + ctx.name + "\rVm and Im channels are required." + kChannelQuestionTail;
    if (ctx.callbacks->AskOkCancel(q)) {
      r.detail = "one channel; the question was answered OK";
      r.stoppedByUser = true;
      return r;
    }
    ctx.callbacks->ShowAcquisitionSettings();
  }
  if (!ReadData(bytes, h, r)) return RefuseWith(ctx, kIVReadFailure, r);
  r.kind = RecordingKind::SampledTrace;
  rec.SampleInterval = static_cast<double>(h.SampleIntervalUs) * 1e-6;
  DetectVmImChannels(1);
  // Complete a half-found pair (entry 0, in this order).
  int32_t& vm = rec.VmChannel[0];
  int32_t& im = rec.ImChannel[0];
  if (vm == 0 && im == kNoChannel) im = 1;
  if (im == 0 && vm == kNoChannel) vm = 1;
  if (vm == 1 && im == kNoChannel) im = 0;
  if (im == 1 && vm == kNoChannel) vm = 0;
  if (vm == kNoChannel && im == kNoChannel) {
    DetectVmImChannels(1);
    const std::string q =
        std::string("Vm and Im channels are not detected.") + kChannelQuestionTail;
    if (ctx.callbacks->AskOkCancel(q)) {
      r.detail = "no channel roles; the question was answered OK";
      r.stoppedByUser = true;
      return r;
    }
    ctx.callbacks->ShowAcquisitionSettings();
  }
  if (!SetViewsFor(kNeedVm | kNeedIm, r)) return r;
  if (open_state.ChannelMapKnown) cfg.IVSettingsChanged = 1;
  SplitABFEpisodes(h);
  if (!EpisodeTableUsable()) {
    OpenResult s = RefuseWith(ctx, "", r);
    s.message = "No current steps found in " + ctx.name + "\r";
    s.detail = "no current step found on the current channel";
    return s;
  }
  if (!BuildSweeps()) {
    OpenResult s = RefuseWith(ctx, "", r);
    s.message = "Error opening " + ctx.name;
    s.detail = "the voltage or current channel is channel 2 or 3, which has no sweep slot";
    return s;
  }
  r.loaded = true;
  return r;
}

OpenResult OpenABFForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  MappedFile file(ctx.path);
  const ByteSpan bytes = file.bytes();
  ABFHeader h;
  if (!ReadHeader(ctx, bytes, h, r)) return RefuseWith(ctx, kMEPSCReadFailure, r);
  if (ModeRefusedForTraces(h.OperationMode)) return WrongABFMode(ctx, h, r);
  if (h.ADCChannels > 4) {
    r.detail = std::to_string(h.ADCChannels) + " channels; at most 4 are supported";
    return RefuseWith(ctx, "Up to 4 channels are required.", r);
  }
  if (h.ADCChannels == 1) {
    if (rec.VmChannel[0] < 1) {
      r.detail = "the one channel has voltage units or a voltage name";
      return RefuseWith(ctx, "Voltage trace is detected instead of current.", r);
    }
    OneChannelIsCurrent();
  }
  if (!ReadData(bytes, h, r)) return RefuseWith(ctx, kMEPSCReadFailure, r);
  r.kind = RecordingKind::SampledTrace;
  if (!SetViewsFor(kNeedIm, r)) return r;
  r.loaded = true;
  return r;
}

OpenResult OpenABFForSpikeTrain(const OpenContext& ctx) {
  cfg.MultiUnitMode = 0;
  rec.ElectrodesInUse = 0;
  rec.PlateWells = 0;
  rec.TraceHasSamples = 1;
  OpenResult r;
  MappedFile file(ctx.path);
  const ByteSpan bytes = file.bytes();
  ABFHeader h;
  if (!ReadHeader(ctx, bytes, h, r)) return RefuseWith(ctx, kSpikeTrainReadFailure, r);
  if (ModeRefusedForTraces(h.OperationMode)) return WrongABFMode(ctx, h, r);
  if (!ReadData(bytes, h, r)) return RefuseWith(ctx, kSpikeTrainReadFailure, r);
  r.kind = RecordingKind::SampledTrace;
  if (h.ADCChannels == 1) {
    if (rec.ImChannel[0] < 1) {
      r.detail = "the one channel has current units or a current name";
      return RefuseWith(ctx, "Current trace is detected instead of voltage.", r);
    }
    rec.VmChannel[0] = 0;
    rec.ImChannel[0] = 1;
  }
  if (rec.VmChannel[0] > 1) {
    // No voltage trace among channels 0 and 1: nothing to detect spikes in.
    // The open stops here rather than going on with the spike times of an
    // earlier recording.
    rec.TraceHasSamples = 0;
    r.detail = "no voltage channel among channels 0 and 1";
    return r;
  }
  if (!SetViewsFor(kNeedVm, r)) return r;
  rec.RecordingDuration = static_cast<float>(rec.TraceDuration);
  r.loaded = true;
  return r;
}

OpenResult ReadABFOnly(const std::filesystem::path& path, int task) {
  OpenResult r;
  MappedFile f(path);
  ABFHeader h;
  OpenContext ctx;
  ctx.task = task;
  if (!ReadHeader(ctx, f.bytes(), h, r) || !ReadData(f.bytes(), h, r)) {
    NameFileProblem(path, r);
    return r;
  }
  r.kind = RecordingKind::SampledTrace;
  r.loaded = true;
  return r;
}

}  // namespace ovn
