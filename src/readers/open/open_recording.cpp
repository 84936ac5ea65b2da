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

OpenResult RefuseNoReason(const OpenContext& ctx) {
  OpenResult r;
  r.message = "Error opening " + ctx.name;
  r.causeUnnamed = true;
  return r;
}

namespace {

// What OpenRecording says when nothing better is known.
std::string ReaderRefusedDetail(const OpenContext& ctx) {
  return "refused by the " + ctx.ext + " reader";
}

}  // namespace

void NameTheCause(const OpenContext& ctx, OpenResult& r) {
  if (r.loaded || r.stoppedByUser || r.detail.empty()) return;
  if (!r.message.empty() && !r.causeUnnamed) return;
  // A row's own guess stays where nothing names the cause.
  if (!r.message.empty() && r.detail == ReaderRefusedDetail(ctx)) return;
  r.message = Refuse(ctx, r.detail).message;
  r.causeUnnamed = false;
}

namespace {

// What follows "Error opening " + name when the reader of a (task,
// extension) fails; every pair not listed has nothing after the name. The
// open puts the cause in place of it where it knows one (NameTheCause).
struct ReadFailureRow {
  int task;
  const char* ext;
  const char* after;  // null: no text of its own
};
constexpr ReadFailureRow kReadFailures[] = {
    {1, "ABF", "\rThe file might be open by another application."},
    {1, "ATF", "\rThe file might be open by another application."},
    {3, "ATF", "\rThe file might be open by another application."},
    {2, "ABF", "\rThe file might be open by another application or too many channels"},
    {2, "ATF", "\rThe file might be open by another application or too many channels."},
    {3, "ABF", "\rThe file might be open by another application or too many channels."},
    {1, "CSV", "\r"},
    {1, "DDF", "\r"},
    {2, "CSV", "\r"},
    {2, "DDF", "\r"},
    {5, "OVNB", "\r"},
    {2, "TXT", nullptr},
};

}  // namespace

OpenResult RefuseRead(const OpenContext& ctx) {
  for (const ReadFailureRow& row : kReadFailures) {
    if (row.task != ctx.task || ctx.ext != row.ext) continue;
    OpenResult r;
    r.causeUnnamed = true;
    if (row.after) r.message = "Error opening " + ctx.name + row.after;
    return r;
  }
  return RefuseNoReason(ctx);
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
  r.unusableSamples = true;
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
    r.unusableSamples = true;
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
    OpenResult r = RefuseNoReason(ctx);
    r.detail = "no reader for ." + ctx.ext + " files in task " + std::to_string(task);
    NameTheCause(ctx, r);
    return r;
  }
  // The readers write the recording state as they go; a refused file leaves
  // the state of the previous recording as it was (not loaded).
  static RecordingStore saved;
  saved = rec;
  const int32_t savedSpikes = ev.SpikeCount;
  const double savedFullAt = ev.SpikeStoreFullAt;
  const OvnbState savedOvnb = ovnb;
  // The samples of the previous recording are given up either way: the pages
  // go back to the system, and only what this file writes is committed again.
  ReleaseSamplePages();
  const uint64_t shrinks = MappedFileShrinkCount();
  ClearShortfall();
  ClearReaderNotes();
  // A spike list that fills its store says so.
  ev.SpikeStoreFullAt = 0;
  ClearMEAListsFull();
  OpenResult r = row->open(ctx);
  if (MappedFileShrinkCount() != shrinks) {
    // What was read past the file's new end were zeros, not the recording:
    // refused as a read that failed.
    r = RefuseRead(ctx);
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
  ev.SpikeStoreFullAt = savedFullAt;
  ovnb = savedOvnb;
  NameFileProblem(path, r);
  if (r.stoppedByUser) return r;
  if (r.unusableSamples && r.message.empty()) {
    r.message = RefuseRead(ctx).message;
    r.causeUnnamed = true;
  }
  // The cause travels in `detail` (with the reader's note of a file cut
  // short), which ovn-probe prints; a refusal whose row does not name it
  // shows it in its message too.
  if (r.detail.empty()) r.detail = ReaderRefusedDetail(ctx);
  if (std::string cut = ShortfallText(reader_shortfall); !cut.empty()) {
    cut.erase(0, 1);
    cut[0] = static_cast<char>(cut[0] - 'A' + 'a');
    r.detail += "; " + cut;
  }
  NameTheCause(ctx, r);
  return r;
}

}  // namespace ovn
