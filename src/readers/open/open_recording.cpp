#include "readers/open/open_recording.h"

#include <algorithm>

#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/abf.h"
#include "readers/formats/ovnb.h"
#include "readers/io/file_problem.h"
#include "readers/io/mapped_file.h"
#include "readers/io/plausible.h"
#include "readers/io/reader_notes.h"
#include "readers/io/shortfall.h"
#include "readers/open/open_steps.h"

namespace ovn {

OpenState open_state;

std::string ModeDetail(const char* format, int mode, int task) {
  const std::string reads = task == 1 ? "Episodic Stimulation recordings"
                                      : "Gap Free and High-Speed OScilloscope recordings";
  if (mode == 0) return std::string("the ") + format + " header names no acquisition mode";
  return std::string(format) + " acquisition mode " + std::to_string(mode) + " (" +
         ABFModeName(mode) + "); this task reads " + reads;
}

void NameFileProblem(const std::filesystem::path& path, OpenResult& r) {
  const std::string why = FileProblem(path);
  if (!why.empty()) r.detail = why;
}

OpenResult Refuse(const OpenContext& ctx, const std::string& reason) {
  OpenResult r;
  r.message = "Error opening " + ctx.name + "\r" + reason;
  return r;
}

OpenResult RefuseCR(const OpenContext& ctx) {
  OpenResult r;
  r.message = "Error opening " + ctx.name + "\r";
  return r;
}

OpenResult RefuseNoReason(const OpenContext& ctx) {
  OpenResult r;
  r.message = "Error opening " + ctx.name;
  return r;
}

bool SetViewsFor(unsigned need, OpenResult& r) {
  SetChannelBuffers();
  const bool noVm = (need & kNeedVm) && !rec.VmTrace;
  const bool noIm = (need & kNeedIm) && !rec.ImTrace;
  if (noVm && noIm)
    r.detail = "no voltage and no current channel";
  else if (noVm)
    r.detail = "no voltage channel";
  else if (noIm)
    r.detail = "no current channel";
  return !noVm && !noIm && SamplesWithinLimits(r);
}

bool SamplesWithinLimits(OpenResult& r, const float* samples, const char* channel, double limit,
                         const char* unit) {
  if (!samples || rec.TraceLength <= 0) return true;
  const int64_t i = FirstSampleBeyond(samples, rec.TraceLength, limit);
  if (i < 0) return true;
  r.detail = SampleBeyondReason(i, channel, samples[i], limit, unit);
  return false;
}

namespace {

// The channels of the layout that are not the voltage or the current view:
// the task does not analyse them, but the channel panels show them and the
// trace exports write them, so a sample beyond what an amplifier gives in
// any of them (in any unit: the wider of the two limits) refuses the file.
bool OtherChannelsWithinLimits(OpenResult& r) {
  static constexpr const char* kOrdinal[4] = {"first", "second", "third", "fourth"};
  const int n = rec.ChannelCount;
  if (n < 1 || n > 4 || !rec.TraceStore) return true;
  // Never past the layout's slot, whatever length a reader left.
  const int64_t len = std::min<int64_t>(rec.ChannelSamples[n], LayoutCapacity(n));
  for (int k = 0; k < n && len > 0; ++k) {
    const float* s = TraceSlot(n, k);
    if (s == rec.VmTrace || s == rec.ImTrace) continue;
    const std::string name = k == rec.StimChannel[0] ? std::string("marker channel")
                                                     : std::string(kOrdinal[k]) + " channel";
    const int64_t i = FirstSampleBeyond(s, len, kLargestCurrent);
    if (i < 0) continue;
    r.detail = SampleBeyondReason(i, name, s[i], kLargestCurrent, "");
    return false;
  }
  return true;
}

}  // namespace

bool SamplesWithinLimits(OpenResult& r) {
  return SamplesWithinLimits(r, rec.VmTrace, "voltage channel", kLargestPotential, "mV") &&
         SamplesWithinLimits(r, rec.ImTrace, "current channel", kLargestCurrent, "pA") &&
         OtherChannelsWithinLimits(r);
}

std::string RefusalHeadline(const std::string& detail, const std::string& ext) {
  const auto has = [&detail](const char* part) { return detail.find(part) != std::string::npos; };
  if (detail == "empty file") return "The file is empty.";
  if (detail == "no such file") return "The file does not exist.";
  if (detail == "a folder, not a file") return "This is a folder, not a file.";
  if (detail == "not a regular file") return "This is not a regular file.";
  if (detail == kShrankReason) return "The file changed while it was read.";
  if (detail.rfind("cannot be read", 0) == 0)
    return "The file might be open by another application.";
  if (detail.rfind("no reader for", 0) == 0) return "This task does not read ." + ext + " files.";
  if (detail == "not an ABF file" || has("shorter than an ABF signature") ||
      has("does not begin with \"") || has("first line is not"))
    return "The file is not in " + ext + " format.";
  if (has(" ends ") || has(" end at byte") || has("shorter than") || has("runs past the end"))
    return "The file is cut short.";
  if (has("are needed") || has("no complete block")) return "The file holds too little to analyse.";
  if (has("spike time") || has("not a time"))
    return "The file holds spike times that are not usable.";
  if (has("no data") || has("no samples")) return "The file holds no data after its header.";
  if (has("bytes in all")) return "The size of the file does not match its header.";
  if (has("not a number") || has("not numbers") || has("not finite") || has("not a finite") ||
      has("beyond the"))
    return "The file holds samples that are not usable.";
  if (has("sampling interval") || has("sampling rate"))
    return "The sampling interval of the file is not usable.";
  if (has("channels;") || has("signals;") || has("channel count"))
    return "The file has a number of channels the program does not read.";
  if (has("no voltage") || has("no current") || has("no sampled voltage") ||
      has("have three channels"))
    return "The file does not have the channels this task needs.";
  if (has("no positive") || has("absurd") || has("negative") || has("section") ||
      has("not usable") || has("usable scale") || has("ADC") || has("gains and range"))
    return "The header of the file is damaged.";
  if (has("at most")) return "The file holds more than the program reads.";
  if (has("not a recognised") || has("names no") || has("no \"") ||
      has("does not begin with a number"))
    return "The file is not a recording this task reads.";
  return "The file is damaged or is not a recording this task reads.";
}

namespace {

// Whether `message` names no reason of its own: "Error opening " + name,
// with nothing after it or only the texts of a read that failed.
bool GenericRefusal(const std::string& message, const std::string& name) {
  const std::string head = "Error opening " + name;
  if (message.rfind(head, 0) != 0) return false;
  const std::string rest = message.substr(head.size());
  return rest.empty() || rest == "\r" ||
         rest.rfind("\rThe file might be open by another application", 0) == 0;
}

}  // namespace

void OneChannelIsCurrent() {
  rec.ImChannel[0] = 0;
  rec.VmChannel[0] = 1;
}

namespace {

// Without a window: every question is answered with OK, there is no dialog.
class NoWindowCallbacks final : public OpenCallbacks {
 public:
  bool AskOkCancel(const std::string&) override { return true; }
  void ShowAcquisitionSettings() override {}
};

// The row of (task, upper-case extension) in the row files' tables; null
// when the task does not read the extension.
const OpenRow* FindRow(int task, const std::string& ext) {
  for (const std::span<const OpenRow> rows : {ABFRows(), TextFormatRows(), SpikeFileRows()})
    for (const OpenRow& row : rows)
      if (row.task == task && ext == row.ext) return &row;
  return nullptr;
}

}  // namespace

OpenResult OpenRecording(int task, const std::filesystem::path& path, OpenCallbacks* callbacks) {
  static NoWindowCallbacks defaults;
  rec.DataLoaded = 0;
  open_state.DataFileName.clear();
  open_state.Shortfall.clear();
  open_state.Notes.clear();
  open_state.ChannelMapKnown = 0;

  OpenContext ctx;
  ctx.task = task;
  ctx.path = path;
  ctx.name = path.filename().string();
  ctx.ext = ExtractExtUpper(ctx.name);
  ctx.callbacks = callbacks ? callbacks : &defaults;

  const OpenRow* row = FindRow(task, ctx.ext);
  if (!row) {
    // An extension the task does not read: refused as a failed reader is.
    OpenResult r;
    r.detail = "no reader for ." + ctx.ext + " files in task " + std::to_string(task);
    r.message = Refuse(ctx, RefusalHeadline(r.detail, ctx.ext)).message;
    return r;
  }
  // The readers write the recording state as they go; a refused file leaves
  // the state of the previous recording as it was (not loaded).
  static RecordingStore saved;
  saved = rec;
  const int32_t savedSpikes = ev.SpikeCount;
  const OvnbState savedOvnb = ovnb;
  // The samples of the previous recording are given up either way: the pages
  // go back to the system, and only what this file writes is committed again.
  ReleaseSamplePages();
  const uint64_t shrinks = MappedFileShrinkCount();
  ClearShortfall();
  ClearReaderNotes();
  OpenResult r = row->open(ctx);
  if (MappedFileShrinkCount() != shrinks) {
    // What was read past the file's new end were zeros, not the recording.
    r = RefuseCR(ctx);
    r.detail = kShrankReason;
    ClearShortfall();  // what the reader noted came from a file that changed
    ClearReaderNotes();
  }
  if (r.loaded) {
    open_state.DataFileName = ctx.name;
    r.shortfall = ShortfallText(reader_shortfall);
    open_state.Shortfall = r.shortfall;
    r.notes = reader_notes;
    open_state.Notes = r.notes;
    return r;
  }
  ReleaseSamplePages();
  rec = saved;
  rec.DataLoaded = 0;
  ev.SpikeCount = savedSpikes;
  ovnb = savedOvnb;
  NameFileProblem(path, r);
  if (r.stoppedByUser) return r;
  // A stop that nobody asked for is a refusal the user must see; the reason
  // travels in `detail`, and the headline names it where the row's message
  // does not.
  if (r.detail.empty()) r.detail = "refused by the " + ctx.ext + " reader";
  if (r.message.empty() || GenericRefusal(r.message, ctx.name))
    r.message = Refuse(ctx, RefusalHeadline(r.detail, ctx.ext)).message;
  // A refused file that is also cut short says so: the cut may be why.
  if (std::string cut = ShortfallText(reader_shortfall); !cut.empty()) {
    cut.erase(0, 1);
    cut[0] = static_cast<char>(cut[0] - 'A' + 'a');
    r.detail += "; " + cut;
    if (r.message.back() != '\r') r.message += "\r";
    r.message += reader_shortfall.rowKept ? "The file may be cut short." : "The file is cut short.";
  }
  return r;
}

}  // namespace ovn
