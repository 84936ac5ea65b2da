#include "readers/formats/ddf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "readers/io/channel_units.h"
#include "readers/io/extremes.h"
#include "readers/io/field_text.h"
#include "readers/io/file_problem.h"
#include "readers/io/little_endian.h"
#include "readers/io/mapped_file.h"
#include "readers/io/plausible.h"
#include "readers/io/shortfall.h"
#include "readers/io/text_lines.h"

namespace ovn {

DDFReaderState ddf;

namespace {

// Text from the 1-based position `from` to the end ("" when beyond it).
std::string_view From(std::string_view s, int from) {
  if (from < 1) from = 1;
  return static_cast<size_t>(from - 1) >= s.size() ? std::string_view() : s.substr(from - 1);
}

uint16_t U16(const unsigned char* p) {
  return LoadLE<uint16_t>(p);
}

float F32(const unsigned char* p) {
  return LoadLE<float>(p);
}

// Blocks converted per chunk when the data are split over threads: at least
// about a million samples (4 MB) each, so one thread reads a smaller file.
constexpr int64_t kSamplesPerChunk = int64_t{1} << 20;

struct DDFExtremes {
  float lo[4] = {kExtremeStart, kExtremeStart, kExtremeStart, kExtremeStart};
  float hi[4] = {-kExtremeStart, -kExtremeStart, -kExtremeStart, -kExtremeStart};
  int64_t stored[4] = {0, 0, 0, 0};
};

// What the conversion reads, handed to the worker threads as a copy: the
// file's bytes, the byte where the first block starts (its 20-byte block
// header included), the block geometry, and each channel's slot, gain and
// slot capacity.
struct DDFBlocks {
  const unsigned char* bytes = nullptr;
  int64_t size = 0;
  int64_t first = 0;
  int64_t samplesPerBlock = 0;  // S
  int64_t rounds = 0;           // channels whose blocks take turns in the file
  int n = 0;                    // channels stored: the first n of them
  float* slot[4] = {};
  double gain[4] = {};
  int64_t cap = 0;
};

// Blocks [j0, j1): the S samples of block j belong to channel j mod rounds
// and go, when that channel is stored, to its slot from (j div rounds) x S,
// each float(sample x gain), at most `cap` per slot; a block cut by the end
// of the file gives the samples it holds. Tracks the extremes and the samples
// stored of each channel, starting from what `x` holds.
void ConvertDDFBlocks(const DDFBlocks& d, int64_t j0, int64_t j1, DDFExtremes& x) {
  const int64_t S = d.samplesPerBlock;
  const int64_t block = 4 * S + 20;
  for (int64_t j = j0; j < j1; ++j) {
    const int64_t channel = j % d.rounds;
    if (channel >= d.n) continue;
    const int c = static_cast<int>(channel);
    const int64_t base = (j / d.rounds) * S;
    const int64_t p = d.first + j * block;
    const int64_t avail = std::min(block, d.size - p);
    const int64_t k_end = std::min(avail > 20 ? (avail - 20) / 4 : 0, d.cap - base);
    const double gain = d.gain[c];
    float lo = x.lo[c], hi = x.hi[c];
    float* dst = d.slot[c] + base;
    const unsigned char* src = d.bytes + p + 20;
    for (int64_t k = 0; k < k_end; ++k) {
      const float v = static_cast<float>(F32(src + 4 * k) * gain);
      dst[k] = v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    x.lo[c] = lo;
    x.hi[c] = hi;
    x.stored[c] = std::max(x.stored[c], base + k_end);
  }
}

// Every block that starts before the last 4 bytes of the file and whose
// first sample fits its slot, split over threads by consecutive runs of
// blocks. The extremes of the runs are combined in file order with the same
// comparisons as one pass, so the result is that of one thread bit for bit
// (a NaN never becomes an extreme; of equal extremes the first one stays).
// Adds to ChannelMin/ChannelMax and `stored` of channels 0..n-1.
void StoreDDFBlocks(const DDFBlocks& d, int64_t* stored) {
  const int64_t block = 4 * d.samplesPerBlock + 20;
  const int64_t inFile = d.first < d.size - 4 ? (d.size - 4 - d.first + block - 1) / block : 0;
  const int64_t roundsInSlots = (d.cap + d.samplesPerBlock - 1) / d.samplesPerBlock;
  const int64_t blocks = inFile / d.rounds >= roundsInSlots ? d.rounds * roundsInSlots : inFile;
  DDFExtremes part[kMaxWorkers];
  const int64_t minBlocks = std::max<int64_t>(1, kSamplesPerChunk / d.samplesPerBlock);
  // Each run tracks its extremes in a local and stores them once: the parts
  // of neighbouring runs share cache lines.
  const int chunks = ParallelChunks(blocks, minBlocks, [&d, &part](int c, int64_t j0, int64_t j1) {
    DDFExtremes x;
    ConvertDDFBlocks(d, j0, j1, x);
    part[c] = x;
  });
  for (int i = 0; i < chunks; ++i)
    for (int c = 0; c < d.n; ++c) {
      rec.ChannelMin[c] = std::min(rec.ChannelMin[c], part[i].lo[c]);
      rec.ChannelMax[c] = std::max(rec.ChannelMax[c], part[i].hi[c]);
      stored[c] = std::max(stored[c], part[i].stored[c]);
    }
}

}  // namespace

std::string GetDDFChannelUnits(const DDFHeader& h, int k) {
  if (k < 0 || k >= 16) return {};
  return UpperCase(std::string_view(h.adcunits[k]).substr(0, 2));
}

void DetectDDFChannelRoles(DDFHeader& h) {
  for (int k = 0; k < 4; ++k) h.adcunits[k] = TrimBlanks(h.adcunits[k]);
  for (int k = 0; k < std::min<int>(h.adcnumchannels, 16); ++k) {
    const std::string u = GetDDFChannelUnits(h, k);
    if (u == "PA" || u == "NA") AddChannelRole(rec.ImChannel, k);
    if (u == "MV" || u == "UV") AddChannelRole(rec.VmChannel, k);
    if (u == "ST") AddChannelRole(rec.StimChannel, k);
  }
}

ReadStatus ParseDDFHeader(std::string_view data, DDFHeader& h) {
  ddf.DDFReadError = 1;
  h = DDFHeader{};

  LineCursor cur(data);
  std::string_view line;
  if (!cur.Next(line) || line != "DTDF")
    return ReadStatus::Fail(data.empty() ? "empty file" : "the first line is not \"DTDF\"");

  // Each search goes on from the line where the previous one stopped; a
  // search that finds nothing reads to the end, so the later ones find nothing.
  std::string_view last;
  auto search = [&](std::string_view prefix, std::string_view& found) {
    while (cur.Next(line)) {
      last = line;
      if (line.starts_with(prefix)) {
        found = line;
        return true;
      }
    }
    return false;
  };

  std::string_view found;
  search("WORKSHEET", found);
  // The name is taken from the line where the search stopped.
  h.worksheetname = std::string(From(last, CharPos(last, '=') + 2));
  // The interval and the channel count are checked once the header is read.
  ReadStatus interval = ReadStatus::Fail("no SAMPLE RATE line");
  if (search("SAMPLE", found)) {
    double rate;
    const int eq = CharPos(found, '=');
    const std::string_view text = eq > 0 ? From(found, eq + 1) : std::string_view();
    if (eq > 0 && ParseDouble(text, rate)) {
      if (rate > 0) h.adcdt = 1.0 / rate;
      interval =
          rate > 0
              ? CheckSampleInterval(1.0 / rate)
              : ReadStatus::Fail("sampling rate " + FormatShortest(rate) + " Hz is not positive");
    } else {
      interval = ReadStatus::Fail("sampling rate \"" + std::string(TrimBlanks(text)) +
                                  "\" is not a number");
    }
  }
  rec.SampleInterval = h.adcdt;
  if (search("DATA CHANNELS", found)) {
    int64_t n;
    const int eq = CharPos(found, '=');
    if (eq > 0 && ParseInt(From(found, eq + 1), n) && n > 0) {
      h.blockchannels = n;
      h.adcnumchannels = static_cast<uint8_t>(std::min<int64_t>(n, 4));
    }
  }
  if (search(" CHANNEL", found)) {
    for (int k = 0; k < h.adcnumchannels && cur.Next(line); ++k) {
      // The unit is the text after the first tab, without the line's last character.
      const int tab = CharPos(line, '\t');
      const size_t from = static_cast<size_t>(tab);
      h.adcunits[k] = from + 1 <= line.size()
                          ? std::string(FixedFieldText(line.substr(from, line.size() - from - 1)))
                          : std::string();
    }
  }

  ResetChannelRoles();
  DetectDDFChannelRoles(h);

  const int n = h.adcnumchannels;
  const std::string& ws = h.worksheetname;
  bool accept = false;  // a worksheet that accepts any units
  auto units = [&](int k) -> const std::string& { return h.adcunits[k]; };
  if (ws.starts_with("Current steps") && (units(1) == "V" || units(1).empty())) {
    h.adcunits[0] = "mV";
    h.adcunits[1] = "nA";
    rec.VmChannel[0] = 0;
    rec.ImChannel[0] = 1;
  }
  if (ws.starts_with("1ch_VCl_Spont") && (units(0) == "V" || units(0).empty())) {
    h.adcunits[0] = "nA";
    h.adcunits[1] = "mV";
    rec.ImChannel[0] = 0;
    rec.VmChannel[0] = 1;
  }
  if (ws.starts_with("1ch_VCl_Spont") && units(0) == "pA") {
    rec.ImChannel[0] = 0;
    rec.VmChannel[0] = 1;
  }
  if (ws.starts_with("1ch_CCl_Spont") && units(0) == "mV") {
    rec.VmChannel[0] = 0;
    rec.ImChannel[0] = 1;
    rec.TraceHasSamples = 1;
  }
  if ((ws.starts_with("DynExcit") || ws.starts_with("Return map DCl") ||
       ws.starts_with("GammaReliab_DCl")) &&
      n == 4) {
    h.adcunits[2] = "mV";
    h.adcunits[3] = "pA";
    rec.VmChannel[0] = 2;
    rec.ImChannel[0] = 3;
    rec.TraceHasSamples = 1;
  }
  if (ws.starts_with("1ch_Opt_Stim_VCl") && n == 3) {
    h.adcunits[0] = "pA";
    h.adcunits[1] = "mV";
    rec.VmChannel[0] = 1;
    rec.ImChannel[0] = 0;
  }
  // Worksheets whose first `voltages` channels are all voltage traces.
  const auto allVoltage = [&](int voltages) {
    for (int k = 0; k < voltages; ++k) {
      h.adcunits[k] = "mV";
      rec.VmChannel[k] = k;
    }
    rec.TraceHasSamples = 1;
    accept = true;
  };
  if (ws.starts_with("Incell2") && n == 2) allVoltage(2);
  if (ws.starts_with("SPT_4ch") && n <= 4) allVoltage(4);
  if (ws.starts_with("inininex") && n <= 4) allVoltage(3);

  // The data marker: bytes 0x41 0x12. A byte 0x41 consumes the byte after it,
  // so the second byte of a pair never starts a marker.
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  const size_t size = data.size();
  size_t r = 0;
  bool marker = false;
  for (size_t i = 0; i < size;) {
    if (b[i] == 0x41) {
      if (i + 1 < size && b[i + 1] == 0x12) {
        r = i;
        marker = true;
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  bool geometry = false;
  if (marker && r + 35 <= size && r + 35 <= static_cast<size_t>(INT32_MAX)) {
    h.blocksize = 4 * static_cast<int32_t>(U16(b + r + 33));
    h.headoffset = static_cast<int32_t>(r + 35);
    geometry = h.blocksize > 0;
  }

  const int vm = rec.VmChannel[0], im = rec.ImChannel[0];
  const bool rolesFit =
      n == 1 ? (vm != kNoChannel || im != kNoChannel) : (vm != kNoChannel && im != kNoChannel);
  rec.ChannelCount = n;
  if (n < 1) return ReadStatus::Fail("no positive \"DATA CHANNELS\" value");
  if (!interval.ok) return interval;
  if (!marker) return ReadStatus::Fail("no data marker (bytes 41 12) after the header");
  if (!geometry) return ReadStatus::Fail("blocks of no samples");
  if (!rolesFit && !accept)
    return ReadStatus::Fail(n == 1 ? "the channel is neither a voltage nor a current"
                                   : "no voltage or no current channel");
  ddf.DDFReadError = 0;
  return ReadStatus::Ok();
}

ReadStatus ReadDDFHeader(const std::filesystem::path& path, DDFHeader& h) {
  return ParseFile(path, [&h](std::string_view text) { return ParseDDFHeader(text, h); });
}

ReadStatus ParseDDFData(std::string_view data, const DDFHeader& h) {
  ClearShortfall();
  for (int k = 1; k <= 4; ++k) rec.ChannelSamples[k] = 0;
  for (int k = 0; k < 4; ++k) {
    ddf.CurrentFactor[k] = ddf.VoltageFactor[k] = ddf.ChannelGain[k] = 1;
    const std::string u = UpperCase(h.adcunits[k]);
    if (u == "NA") ddf.CurrentFactor[k] = 1000;
    if (u == "UV") ddf.VoltageFactor[k] = 0.001;
  }
  for (int i = 0; i < kRoleSlots; ++i)
    if (rec.ImChannel[i] >= 0 && rec.ImChannel[i] < 4)
      ddf.ChannelGain[rec.ImChannel[i]] = ddf.CurrentFactor[rec.ImChannel[i]];
  for (int i = 0; i < kRoleSlots; ++i)
    if (rec.VmChannel[i] >= 0 && rec.VmChannel[i] < 4)
      ddf.ChannelGain[rec.VmChannel[i]] = ddf.VoltageFactor[rec.VmChannel[i]];
  for (int k = 0; k < 4; ++k) {
    ABFUnitFactor.Current[k] = ddf.CurrentFactor[k];
    ABFUnitFactor.Voltage[k] = ddf.VoltageFactor[k];
  }
  ResetChannelExtremes();

  const int n = h.adcnumchannels;
  if (n < 1 || n > 4 || h.blocksize <= 0 || h.headoffset < 20)
    return ReadStatus::Fail("the header was not read");
  if (!rec.TraceStore) return ReadStatus::Fail("the sample store is not reserved");
  DDFBlocks d;
  d.bytes = reinterpret_cast<const unsigned char*>(data.data());
  d.size = static_cast<int64_t>(data.size());
  d.first = h.headoffset - 20;
  d.samplesPerBlock = h.blocksize / 4;
  d.rounds = std::max<int64_t>(h.blockchannels, n);
  d.n = n;
  d.cap = LayoutCapacity(n);
  for (int c = 0; c < n; ++c) {
    d.slot[c] = TraceSlot(n, c);
    d.gain[c] = ddf.ChannelGain[c];
  }
  int64_t stored[4] = {0, 0, 0, 0};
  StoreDDFBlocks(d, stored);

  // Only the samples that every channel received count.
  int64_t samples = stored[0];
  for (int c = 1; c < n; ++c) samples = std::min(samples, stored[c]);
  rec.ChannelSamples[n] = static_cast<int32_t>(samples);
  if (samples < 1)
    return ReadStatus::Fail("no complete block of samples for every channel (blocks of " +
                            std::to_string(d.samplesPerBlock) + " samples)");
  for (int c = 0; c < n; ++c)
    if (std::isinf(rec.ChannelMin[c]) || std::isinf(rec.ChannelMax[c]))
      return ReadStatus::Fail("channel " + std::to_string(c) +
                              " holds samples that are not finite" +
                              FirstNotFiniteText(TraceSlot(n, c), samples));
  // A file whose blocks do not end with a whole round (it ends inside a
  // block, a block header included, or before every channel had its block
  // of the last round) was cut; the samples that some channels have beyond
  // the others are left out. The file names no length, so how much is
  // missing after the cut is not known.
  int64_t leftOut = 0;
  for (int c = 0; c < n; ++c) leftOut += stored[c] - samples;
  const int64_t blockBytes = 4 * d.samplesPerBlock + 20;
  const int64_t dataBytes = d.size - d.first;
  const bool cut =
      leftOut > 0 || dataBytes % blockBytes != 0 || (dataBytes / blockBytes) % d.rounds != 0;
  if (cut && samples < d.cap) NoteBlockShortfall(samples, leftOut);
  return ReadStatus::Ok();
}

ReadStatus ReadDDFData(const std::filesystem::path& path, const DDFHeader& h) {
  const MappedFile file(path);
  return ParseDDFData(file.text(), h);
}

}  // namespace ovn
