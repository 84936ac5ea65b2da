/*
 * Shared steps that the row functions run after their reader. Each refusal built here goes through
 * WithInfo, so it still carries the format, version, mode, channels and detail the reader
 * reported. The I-V steps find current steps and build the sweeps. The mEPSC and spike-train steps
 * check channel counts, set the channel roles in rec and require the views through SetViewsFor. A
 * result ends up loaded, carries a row's own message, or carries only a detail that OpenRecording
 * turns into the message.
 */
#include "readers/open/open_steps.h"

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/abf.h"
#include "readers/protocol/episodes.h"

namespace ovn {

// r keeps its message and flags, and the fields describing the file come from info. r's own detail
// wins; info's detail only fills an empty one.
OpenResult WithInfo(OpenResult r, const OpenResult& info) {
  r.kind = info.kind;
  r.format = info.format;
  r.formatVersion = info.formatVersion;
  r.operationMode = info.operationMode;
  r.channels = info.channels;
  if (r.detail.empty()) r.detail = info.detail;
  return r;
}

// causeUnnamed stays false, so NameTheCause leaves this row's own text as it is.
OpenResult Message(const OpenResult& info, const std::string& text, const std::string& detail) {
  OpenResult r;
  r.message = text;
  r.detail = detail;
  return WithInfo(r, info);
}

OpenResult RefuseWith(const OpenContext& ctx, const std::string& reason, const OpenResult& info) {
  return WithInfo(Refuse(ctx, reason), info);
}

// Task 1 reads only mode 5. Every other task refuses modes 1, 2 and 5, so mode 0 or 3 passes.
bool TaskReadsMode(int task, int mode) {
  if (task == 1) return mode == 5;
  return mode != 1 && mode != 2 && mode != 5;
}

// Refuse leaves detail empty, so WithInfo carries the ModeDetail set on the copy into the result.
OpenResult WrongMode(const OpenContext& ctx, const char* format, int mode, const OpenResult& info) {
  OpenResult r = info;
  r.detail = ModeDetail(format, mode, ctx.task);
  return RefuseWith(ctx, "Wrong ABF operation mode: " + ABFModeName(mode), r);
}

void StartIVOpen() {
  cfg.IVSettingsChanged = 0;
  rec.StepsFromHeader = 0;
}

// A build that fails is refused as a nameless failed read (causeUnnamed), so NameTheCause later
// shows notBuilt in the message.
OpenResult SweepsOfSteps(const OpenContext& ctx, OpenResult& r, bool found, const std::string& none,
                         const char* noneDetail, bool (*build)(), const char* notBuilt) {
  if (!found) return Message(r, none, noneDetail);
  if (!build()) {
    r.detail = notBuilt;
    return WithInfo(RefuseNoReason(ctx), r);
  }
  r.loaded = true;
  return r;
}

// Steps count as found only when the episode table is also usable.
OpenResult IVSweeps(const OpenContext& ctx, OpenResult& r, bool stepsFound) {
  return SweepsOfSteps(ctx, r, stepsFound && EpisodeTableUsable(),
                       "No current steps found in " + ctx.name + "\r",
                       "no current step found on the current channel", BuildSweeps,
                       "the voltage or current channel is channel 2 or 3, which has no sweep slot");
}

OpenResult LayOutIVSweepsAgain(const std::string& name) {
  OpenContext ctx;
  ctx.task = 1;
  ctx.name = name;
  ctx.ext = ExtractExtUpper(name);
  OpenResult r;
  if (SetViewsFor(kNeedVm | kNeedIm, r)) {
    DetectATFSteps();
    r = IVSweeps(ctx, r);
  } else if (r.unusableSamples) {
    // Samples beyond what an amplifier gives are refused as a failed read.
    r = WithInfo(RefuseRead(ctx), r);
  } else {
    // The message already names the cause, so this skips NameTheCause.
    return RefuseWith(ctx, "Both Vm and Im channels are required.", r);
  }
  NameTheCause(ctx, r);
  return r;
}

bool CurrentChannels(const OpenContext& ctx, int count, int most, const char* tooMany,
                     const char* channel, OpenResult& r) {
  // For example, count 5 and most 4 give the detail "5" + tooMany and the message "Up to 4
  // channels are required."
  if (count > most) {
    r.detail = std::to_string(count) + tooMany;
    r = RefuseWith(ctx, "Up to " + std::to_string(most) + " channels are required.", r);
    return false;
  }
  if (count != 1) return true;
  // With one channel, a voltage role on channel 0 means the reader took that channel for voltage.
  if (rec.VmChannel[0] < 1) {
    r.detail = std::string("the one ") + channel + " has voltage units or a voltage name";
    r = RefuseWith(ctx, "Voltage trace is detected instead of current.", r);
    return false;
  }
  OneChannelIsCurrent();
  return true;
}

OpenResult CurrentTrace(OpenResult& r) {
  if (!SetViewsFor(kNeedIm, r)) return r;
  r.loaded = true;
  return r;
}

void StartSpikeTrainOpen(uint8_t traceHasSamples) {
  cfg.MultiUnitMode = 0;
  rec.ElectrodesInUse = 0;
  rec.PlateWells = 0;
  rec.TraceHasSamples = traceHasSamples;
}

OpenResult SpikeTrainTrace(OpenResult& r) {
  if (!SetViewsFor(kNeedVm, r)) return r;
  rec.RecordingDuration = static_cast<float>(rec.TraceDuration);
  r.loaded = true;
  return r;
}

OpenResult SpikeTrainVoltage(const OpenContext& ctx, int channels, const char* channel,
                             OpenResult& r) {
  if (channels == 1) {
    // This mirrors CurrentChannels: with one channel, channel 0 becomes the voltage and the
    // current role points at 1.
    if (rec.ImChannel[0] < 1) {
      r.detail = std::string("the one ") + channel + " has current units or a current name";
      return RefuseWith(ctx, "Current trace is detected instead of voltage.", r);
    }
    rec.VmChannel[0] = 0;
    rec.ImChannel[0] = 1;
  }
  if (rec.VmChannel[0] > 1) {
    // No voltage among the first two channels: nothing to detect spikes in.
    // The open stops here rather than going on with the spike times of an
    // earlier recording.
    rec.TraceHasSamples = 0;
    // No message and not loaded, so OpenRecording puts this detail into "Error opening " + name.
    r.detail = std::string("no voltage channel among ") + channel + "s 0 and 1";
    return r;
  }
  return SpikeTrainTrace(r);
}

}  // namespace ovn
