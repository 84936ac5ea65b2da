/*
 * Parses the probe's shared arguments, runs a file's reader alone through a table keyed by
 * extension, and prints an OpenResult as JSON through a table keyed by recording kind. ReadOnly
 * picks the reader from the upper-case extension; PrintResult writes the fields common to all
 * results and then the printer of r.kind, which reads the recording from the global stores the
 * reader or open sequence filled. PrintResult must therefore run after the read and before
 * anything else overwrites those stores.
 */
#include "printers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "readers/formats/abf.h"
#include "readers/io/channel_units.h"
#include "readers/io/mapped_file.h"
#include "readers/open/open_abf.h"
#include "readers/open/open_text_formats.h"
#include "readers/protocol/episodes.h"

namespace ovn::probe {

bool ParseTaskOption(const char* text, int& task) {
  int32_t v = 0;
  if (!ParseInt32(text, v) || v < 1 || v > kTaskCount) {
    std::fprintf(stderr, "ovn-probe: --task takes a task number from 1 to %d, not \"%s\"\n",
                 kTaskCount, DecodeText(text).c_str());
    return false;
  }
  task = v;
  return true;
}

int ReadProbeArguments(int argc, char** argv, int first, int& task, std::filesystem::path& file,
                       int (*usage)(),
                       const std::function<bool(const std::string&, int&)>& option) {
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    // A "--task" with no value after it is not taken here; it goes to `option` and, if that
    // refuses it, to usage.
    if (a == "--task" && i + 1 < argc) {
      if (!ParseTaskOption(argv[++i], task)) return 2;
    } else if (option(a, i)) {
      continue;
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return usage();
    }
  }
  return 0;
}

namespace {

// CSV files are spike lists in the spike-train task and text tables in the
// I-V and mEPSC tasks.
OpenResult ReadCSVOnly(const std::filesystem::path& path, int task) {
  // Task 3 reads a CSV as a spike list; every other task, including 0, reads it as a text table.
  return task == 3 ? ReadSpikeListOnly(path, task) : ReadTextFormatOnly(path, task);
}

using ReadOnlyFn = OpenResult (*)(const std::filesystem::path&, int);
struct ReadOnlyRow {
  const char* ext;
  ReadOnlyFn read;
};
// One line per extension.
constexpr ReadOnlyRow kReadOnlyRows[] = {
    {"ABF", ReadABFOnly},        {"ATF", ReadTextFormatOnly}, {"DDF", ReadTextFormatOnly},
    {"CNT", ReadTextFormatOnly}, {"SND", ReadTextFormatOnly}, {"TXT", ReadTextFormatOnly},
    {"ASC", ReadASCOnly},        {"OSF", ReadOSFOnly},        {"OVND", ReadOvndOnly},
    {"CSV", ReadCSVOnly},        {"OVNB", ReadOvnbOnly},
};

using PrinterFn = void (*)(JsonWriter&, const OpenResult&, bool);
struct PrinterRow {
  RecordingKind kind;
  PrinterFn print;
};
// One line per kind of recording.
constexpr PrinterRow kPrinters[] = {
    {RecordingKind::SampledTrace, PrintSampledTrace},
    {RecordingKind::SpikeTimes, PrintSpikeTimes},
    {RecordingKind::PlateSpikes, PrintPlateSpikes},
    {RecordingKind::ElectrodeFile, PrintElectrodeFile},
};

void RoleList(JsonWriter& j, const char* key, const int32_t (&list)[kRoleSlots]) {
  j.Key(key);
  j.BeginArray();
  for (int32_t c : list) j.Int(c);
  j.EndArray();
}

void PrintEpisodes(JsonWriter& j) {
  // The count is clamped to 0..kMaxEpisodes, so the bounds 1 and n + 1 passed with each table stay
  // within what the tables hold.
  const int n = std::clamp(rec.EpisodeCount, 0, kMaxEpisodes);
  j.Key("episodes");
  j.BeginObject();
  j.IntField("count", n);
  j.IntArrayField("start", rec.EpisodeStart, 1, n + 1);
  j.IntArrayField("end", rec.EpisodeEnd, 1, n + 1);
  j.FloatArrayField("step_duration_s", rec.StepDuration, 1, n + 1);
  j.FloatArrayField("episode_length_s", rec.EpisodeLength, 1, n + 1);
  j.FloatField("max_step_duration_s", rec.MaxStepDuration);
  j.FloatField("pre_margin_s", rec.PreMargin);
  j.FloatField("post_margin_s", rec.PostMargin);
  j.FloatField("sweep_window_s", rec.SweepWindow);
  j.EndObject();
}

}  // namespace

OpenResult ReadOnly(const std::filesystem::path& path, int task) {
  const std::string ext = ExtractExtUpper(path.filename().string());
  // The extension is compared upper-case, so "trace.abf" matches the "ABF" row; the first matching
  // row reads the file.
  for (const ReadOnlyRow& row : kReadOnlyRows)
    if (ext == row.ext) return row.read(path, task);
  OpenResult r;
  // Example: "x.dat" gives the detail "no reader for .DAT files".
  r.detail = "no reader for ." + ext + " files";
  return r;
}

namespace {

// Sum of a channel in double, in a fixed order that does not depend on the
// number of threads: blocks of 64 Ki samples, each summed with eight
// running sums, the block sums then added in block order.
double ChannelSum(const float* s, int64_t len) {
  constexpr int64_t kBlock = int64_t{1} << 16;
  // Blocks are rounded up: 150000 samples make 3 blocks, the last holding 18928 samples. Each
  // block writes only its own slot of `sums`, so the chunks share no running value.
  const int64_t blocks = (len + kBlock - 1) / kBlock;
  std::vector<double> sums(static_cast<size_t>(blocks));
  ParallelChunks(blocks, 16, [&](int, int64_t b0, int64_t b1) {
    for (int64_t b = b0; b < b1; ++b) {
      const int64_t i0 = b * kBlock, i1 = std::min(len, i0 + kBlock);
      double acc[8] = {};
      int64_t i = i0;
      for (; i + 8 <= i1; i += 8)
        for (int k = 0; k < 8; ++k) acc[k] += s[i + k];
      // Fewer than eight leftover samples at a block's end all go into acc[0].
      for (; i < i1; ++i) acc[0] += s[i];
      sums[static_cast<size_t>(b)] =
          ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    }
  });
  double total = 0;
  for (double v : sums) total += v;
  return total;
}

}  // namespace

void PrintResult(JsonWriter& j, const OpenResult& r, bool opened) {
  j.BoolField("loaded", r.loaded);
  j.Key("message");
  if (r.message.empty())
    j.Null();
  else
    j.String(r.message);
  j.Key("detail");
  if (r.detail.empty())
    j.Null();
  else
    j.String(r.detail);
  j.Key("format");
  if (r.format.empty())
    j.Null();
  else
    j.String(r.format);
  if (!r.formatVersion.empty()) {
    j.StringField("format_version", r.formatVersion);
  }
  if (r.operationMode) {
    j.IntField("operation_mode", r.operationMode);
  }
  // The lines the evaluation of a loaded recording shows above the task's
  // diagnosis (a file cut short, the reader's notes); an empty list when
  // there are none.
  j.Key("notes");
  j.BeginArray();
  // The shortfall text loses one leading space, and both it and the reader's notes are listed only
  // for a loaded recording; an unloaded one gets an empty array.
  if (r.loaded && !r.shortfall.empty())
    j.String(r.shortfall.substr(r.shortfall.front() == ' ' ? 1 : 0));
  if (r.loaded)
    for (const std::string& note : r.notes) j.String(note);
  j.EndArray();
  // Every row whose kind matches is printed; RecordingKind::None matches no row and adds nothing.
  for (const PrinterRow& row : kPrinters)
    if (row.kind == r.kind) row.print(j, r, opened);
}

void PrintSampledTrace(JsonWriter& j, const OpenResult& r, bool opened) {
  const int n = rec.ChannelCount;
  const bool usable = n >= 1 && n <= 4;
  // The sample count is read from ChannelSamples at the channel count, not the channel index;
  // counts outside 1..4 give 0 samples and no statistics.
  const int32_t len = usable ? rec.ChannelSamples[n] : 0;
  j.DoubleField("sampling_interval_s", rec.SampleInterval);
  j.IntField("channel_count", n);
  j.Key("channels");
  j.BeginArray();
  for (int k = 0; k < static_cast<int>(r.channels.size()); ++k) {
    const OpenedChannel& c = r.channels[k];
    j.BeginObject();
    j.IntField("index", k);
    j.StringField("name", c.name);
    j.StringField("file_units", c.fileUnits);
    j.StringField("units", c.storedUnits);
    // r.channels may list more channels than the stores hold; those past n, or without a stored
    // trace, get only their name and units.
    const float* s = usable && k < n ? TraceSlot(n, k) : nullptr;
    if (s) {
      j.DoubleField("sampling_interval_s", rec.SampleInterval);
      j.IntField("samples", len);
      j.FloatField("min", rec.ChannelMin[k]);
      j.FloatField("max", rec.ChannelMax[k]);
      j.DoubleField("mean", len > 0 ? ChannelSum(s, len) / len : 0.0);
      j.Key("first3");
      j.BeginArray();
      for (int32_t i = 0; i < 3 && i < len; ++i) j.Float(s[i]);
      j.EndArray();
    }
    j.EndObject();
  }
  j.EndArray();
  j.Key("roles");
  j.BeginObject();
  RoleList(j, "vm", rec.VmChannel);
  RoleList(j, "im", rec.ImChannel);
  RoleList(j, "stim", rec.StimChannel);
  j.EndObject();
  // The episode table is printed only for the I-V task and only for a result that came from
  // OpenRecording.
  if (opened && r.loaded && cfg.CurrentTask == 1) PrintEpisodes(j);
}

void PrintLines(JsonWriter& j, const std::string& text) {
  j.BeginArray();
  // A lone LF does not split. Example: "a\r\n\r\nb" gives ["a", "", "b"], and an empty text gives
  // an empty array because the loop never starts.
  for (size_t at = 0; at < text.size();) {
    const size_t e = text.find("\r\n", at);
    j.String(text.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) break;
    at = e + 2;
  }
  j.EndArray();
}

void PrintDiagnosis(JsonWriter& j, const std::string& text) {
  j.Key("diagnosis");
  PrintLines(j, text);
  j.StringField("diagnosisText", text);
}

}  // namespace ovn::probe
