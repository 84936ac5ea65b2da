#include "readers/open/open_abf.h"

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/abf.h"
#include "readers/io/channel_units.h"
#include "readers/io/mapped_file.h"
#include "readers/open/open_steps.h"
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
                            StoredUnits(h.ChannelUnits[k], ABFUnitFactorFor(h.ChannelUnits[k]))});
  }
  r.detail = status.reason;
  return status.ok;
}

// The samples of a header that was read; false with r.detail set when the
// data cannot be used.
bool ReadData(ByteSpan bytes, const ABFHeader& h, OpenResult& r) {
  const ReadStatus status = ReadABFData(bytes, h);
  r.detail = status.reason;
  return status.ok;
}

// The header of a file in an acquisition mode the task reads, then its
// samples; false with r the refusal. `checks` (may be null) runs between the
// two and returns false with r the refusal.
bool ReadForTask(const OpenContext& ctx, ABFHeader& h, OpenResult& r,
                 bool (*checks)(const OpenContext&, const ABFHeader&, OpenResult&)) {
  MappedFile file(ctx.path);
  const ByteSpan bytes = file.bytes();
  if (!ReadHeader(ctx, bytes, h, r)) {
    r = WithInfo(RefuseRead(ctx), r);
    return false;
  }
  if (!TaskReadsMode(ctx.task, h.OperationMode)) {
    r = WrongMode(ctx, "ABF", h.OperationMode, r);
    return false;
  }
  if (checks && !checks(ctx, h, r)) return false;
  if (!ReadData(bytes, h, r)) {
    r = WithInfo(RefuseRead(ctx), r);
    return false;
  }
  r.kind = RecordingKind::SampledTrace;
  return true;
}

const char kChannelQuestionTail[] = "\rPress Cancel to change channel settings.";

// Asks `question`; OK stops the open (r.stoppedByUser, with `detail`),
// Cancel shows the acquisition settings and goes on.
bool StoppedByQuestion(const OpenContext& ctx, const std::string& question, const char* detail,
                       OpenResult& r) {
  if (ctx.callbacks->AskOkCancel(question + kChannelQuestionTail)) {
    r.detail = detail;
    r.stoppedByUser = true;
    return true;
  }
  ctx.callbacks->ShowAcquisitionSettings();
  return false;
}

// I-V: episodic mode only, two channels (OK/Cancel question otherwise), roles
// from units, names and signal levels, then the episode table and sweeps.
OpenResult OpenABFForIV(const OpenContext& ctx) {
  StartIVOpen();
  OpenResult r;
  ABFHeader h;
  const auto twoChannels = [](const OpenContext& c, const ABFHeader& hh, OpenResult& rr) {
    return hh.ADCChannels >= 2 ||
           !StoppedByQuestion(c, "Error opening " + c.name + "\rVm and Im channels are required.",
                              "one channel; the question was answered OK", rr);
  };
  if (!ReadForTask(ctx, h, r, twoChannels)) return r;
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
    if (StoppedByQuestion(ctx, "Vm and Im channels are not detected.",
                          "no channel roles; the question was answered OK", r))
      return r;
  }
  if (!SetViewsFor(kNeedVm | kNeedIm, r)) return r;
  if (open_state.ChannelMapKnown) cfg.IVSettingsChanged = 1;
  SplitABFEpisodes(h);
  return IVSweeps(ctx, r);
}

// mEPSC: modes 3 and 4 (and unknown modes); one channel is the current.
OpenResult OpenABFForMEPSC(const OpenContext& ctx) {
  OpenResult r;
  ABFHeader h;
  const auto upToFour = [](const OpenContext& c, const ABFHeader& hh, OpenResult& rr) {
    return CurrentChannels(c, hh.ADCChannels, 4, " channels; at most 4 are supported", "channel",
                           rr);
  };
  if (!ReadForTask(ctx, h, r, upToFour)) return r;
  return CurrentTrace(r);
}

// Spike train: modes 3 and 4 (and unknown modes); one channel is the voltage.
OpenResult OpenABFForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen(1);
  OpenResult r;
  ABFHeader h;
  if (!ReadForTask(ctx, h, r, nullptr)) return r;
  return SpikeTrainVoltage(ctx, h.ADCChannels, "channel", r);
}

constexpr OpenRow kRows[] = {
    {1, "ABF", OpenABFForIV},
    {2, "ABF", OpenABFForMEPSC},
    {3, "ABF", OpenABFForSpikeTrain},
};

}  // namespace

std::span<const OpenRow> ABFRows() {
  return kRows;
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
