#include "readers/formats/abf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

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

namespace ovn {

ABFReaderState abf;

ABFHeader::ABFHeader() {
  for (int k = 0; k < kABFMaxChannels; ++k) {
    SignalGain[k] = TelegraphGain[k] = InstrumentScale[k] = ProgrammableGain[k] = 1.0f;
    ADCNumber[k] = static_cast<int16_t>(k);
  }
}

namespace {

constexpr int64_t kBlock = 512;

template <class T>
T Get(ByteSpan b, int64_t off) {
  return LoadLE<T>(b.data() + off);
}

bool Has(ByteSpan b, int64_t off, int64_t len) {
  return off >= 0 && len >= 0 && off <= static_cast<int64_t>(b.size()) &&
         len <= static_cast<int64_t>(b.size()) - off;
}

// A gain or scale factor stored as exactly 0 counts as 1.
float GainOr1(float g) {
  return g == 0.0f ? 1.0f : g;
}

// Fixed-size text field without its NUL or blank padding: each byte becomes
// the character of the same code.
std::string Field(ByteSpan b, int64_t off, int len) {
  return Latin1ToUtf8(
      FixedFieldText(std::string_view(reinterpret_cast<const char*>(b.data() + off), len)));
}

std::string FormatVersion1(float v) {
  // ABF 1 stores its version as a float such as 1.83.
  if (!std::isfinite(v)) return "?";
  return FormatFixed(v, 0, 2);
}

ReadStatus ParseABF1(ByteSpan b, ABFHeader& h) {
  // Fields up to the signal gains (1050 + 64); the telegraph gains follow at
  // 4576 in headers of version 1.6 and later.
  if (!Has(b, 0, 1114)) {
    return ReadStatus::Fail("file shorter than its ABF 1 header");
  }
  const float version = Get<float>(b, 4);
  h.Version = 1;
  h.FileVersionText = FormatVersion1(version);
  h.OperationMode = Get<int16_t>(b, 8);
  h.ActualSamples = Get<int32_t>(b, 10);
  h.ActualEpisodes = Get<int32_t>(b, 16);
  h.DataOffset = static_cast<int64_t>(Get<int32_t>(b, 40)) * kBlock;
  h.DataFormat = Get<int16_t>(b, 100);
  h.ADCChannels = Get<int16_t>(b, 120);
  const float interleaved = Get<float>(b, 122);  // between two interleaved samples
  h.SamplesPerEpisode = Get<int32_t>(b, 138);
  h.ADCRange = Get<float>(b, 244);
  h.ADCResolution = Get<int32_t>(b, 252);

  const int n = h.ADCChannels;
  if (n < 1 || n > kABFMaxChannels) {
    return ReadStatus::Fail("channel count " + std::to_string(n) + " outside 1..16");
  }
  h.SampleIntervalUs = static_cast<float>(static_cast<double>(interleaved) * n);

  const bool telegraph = version > 1.5f;
  if (telegraph && !Has(b, 4576, 64)) {
    return ReadStatus::Fail("file shorter than its ABF 1 header");
  }
  // The per-channel arrays of ABF 1 are kept by physical ADC number; the
  // channel at interleave position k is ADC nADCSamplingSeq[k].
  for (int k = 0; k < n; ++k) {
    const int16_t adc = Get<int16_t>(b, 410 + 2 * k);
    if (adc < 0 || adc >= kABFMaxChannels) {
      return ReadStatus::Fail("sampling sequence names ADC " + std::to_string(adc));
    }
    h.ADCNumber[k] = adc;
    h.ChannelName[k] = Field(b, 442 + 10 * adc, 10);
    h.ChannelUnits[k] = Field(b, 602 + 8 * adc, 8);
    h.ProgrammableGain[k] = GainOr1(Get<float>(b, 730 + 4 * adc));
    h.InstrumentScale[k] = GainOr1(Get<float>(b, 922 + 4 * adc));
    h.SignalGain[k] = GainOr1(Get<float>(b, 1050 + 4 * adc));
    h.TelegraphGain[k] = telegraph ? GainOr1(Get<float>(b, 4576 + 4 * adc)) : 1.0f;
  }
  return ReadStatus::Ok();
}

struct Section {
  uint32_t block = 0;
  uint32_t bytes = 0;
  int64_t entries = 0;
};

Section GetSection(ByteSpan b, int64_t off) {
  return {Get<uint32_t>(b, off), Get<uint32_t>(b, off + 4), Get<int64_t>(b, off + 8)};
}

// The i-th string (1-based) of the strings section, cut to `maxLen` bytes;
// empty when the index is outside the section's strings.
std::string IndexedString(ByteSpan b, int64_t start, int64_t end, int32_t index, int maxLen) {
  if (index < 1) return {};
  int64_t p = start;
  for (int32_t i = 1; i < index; ++i) {
    const void* z = std::memchr(b.data() + p, 0, static_cast<size_t>(end - p));
    if (!z) return {};
    p = static_cast<const uint8_t*>(z) - b.data() + 1;
    if (p >= end) return {};
  }
  const void* z = std::memchr(b.data() + p, 0, static_cast<size_t>(end - p));
  int64_t len = z ? static_cast<const uint8_t*>(z) - (b.data() + p) : end - p;
  return Field(b, p, static_cast<int>(std::min<int64_t>(len, maxLen)));
}

ReadStatus ParseABF2(ByteSpan b, ABFHeader& h) {
  if (!Has(b, 0, kBlock)) {
    return ReadStatus::Fail("file shorter than its ABF 2 header");
  }
  h.Version = 2;
  h.FileVersionText = std::to_string(b[7]) + "." + std::to_string(b[6]) + "." +
                      std::to_string(b[5]) + "." + std::to_string(b[4]);
  h.ActualEpisodes = Get<int32_t>(b, 12);
  h.DataFormat = Get<int16_t>(b, 30);
  const Section protocol = GetSection(b, 76);
  const Section adc = GetSection(b, 92);
  const Section strings = GetSection(b, 220);
  const Section data = GetSection(b, 236);

  if (adc.entries < 1 || adc.entries > kABFMaxChannels) {
    return ReadStatus::Fail("channel count " + std::to_string(adc.entries) + " outside 1..16");
  }
  h.ADCChannels = static_cast<int16_t>(adc.entries);
  const int n = h.ADCChannels;

  // The protocol values and the channel entries are read where the section
  // table puts them (blocks 1 and 2 in every file written so far).
  const int64_t p = static_cast<int64_t>(protocol.block) * kBlock;
  if (protocol.block == 0 || !Has(b, p, 122)) {
    return ReadStatus::Fail("protocol section outside the file");
  }
  h.OperationMode = Get<int16_t>(b, p);
  h.SampleIntervalUs = Get<float>(b, p + 2);
  h.SamplesPerEpisode = Get<int32_t>(b, p + 22);
  h.ADCRange = Get<float>(b, p + 110);
  h.ADCResolution = Get<int32_t>(b, p + 118);

  const int64_t a = static_cast<int64_t>(adc.block) * kBlock;
  const int64_t stride = adc.bytes;
  if (adc.block == 0 || stride < 82 || !Has(b, a, stride * n)) {
    return ReadStatus::Fail("ADC section outside the file");
  }

  // Strings section: a 44-byte header ("SSCH", version, string count, ...),
  // then zero-terminated strings; the ADC entries index them from 1.
  const int64_t s = static_cast<int64_t>(strings.block) * kBlock;
  const bool haveStrings = strings.block != 0 && strings.bytes > 44;
  if (haveStrings && !Has(b, s, strings.bytes)) {
    return ReadStatus::Fail("strings section runs past the end of the file");
  }
  const bool validStrings = haveStrings && std::memcmp(b.data() + s, "SSCH", 4) == 0;

  for (int k = 0; k < n; ++k) {
    const int64_t e = a + stride * k;
    h.ADCNumber[k] = Get<int16_t>(b, e);
    h.TelegraphGain[k] = GainOr1(Get<float>(b, e + 6));
    h.ProgrammableGain[k] = GainOr1(Get<float>(b, e + 28));
    h.InstrumentScale[k] = GainOr1(Get<float>(b, e + 40));
    h.SignalGain[k] = GainOr1(Get<float>(b, e + 48));
    if (validStrings) {
      h.ChannelName[k] = IndexedString(b, s + 44, s + strings.bytes, Get<int32_t>(b, e + 74), 10);
      h.ChannelUnits[k] = IndexedString(b, s + 44, s + strings.bytes, Get<int32_t>(b, e + 78), 8);
    }
  }

  if (data.entries < 0 || data.entries > std::numeric_limits<int32_t>::max()) {
    return ReadStatus::Fail("absurd sample count " + std::to_string(data.entries));
  }
  h.DataOffset = static_cast<int64_t>(data.block) * kBlock;
  h.ActualSamples = static_cast<int32_t>(data.entries);
  return ReadStatus::Ok();
}

// A file cut inside its data section (an interrupted acquisition, a copy
// that stopped early): ActualSamples becomes what the file holds in whole
// frames of every channel, and for an episodic recording in complete
// episodes (ActualEpisodes follows) when it holds one. Fails when not one
// frame is there.
ReadStatus KeepWhatIsThere(ByteSpan b, ABFHeader& h, int64_t sampleBytes) {
  const int64_t n = h.ADCChannels;
  const int64_t present = (static_cast<int64_t>(b.size()) - h.DataOffset) / sampleBytes;
  if (present < 1) return ReadStatus::Fail("the file ends before its data section");
  int64_t keep = present - present % n;
  const int64_t perEpisode = h.SamplesPerEpisode;
  if (h.OperationMode == 5 && perEpisode > 0 && perEpisode % n == 0) {
    // Only whole episodes are kept: a part of one has no step protocol that
    // fits it.
    if (keep < perEpisode)
      return ReadStatus::Fail("the file ends inside episode 1, after " + std::to_string(keep / n) +
                              " of its " + std::to_string(perEpisode / n) +
                              " samples per channel; no whole episode is there");
    const int64_t episodes = keep / perEpisode;
    h.PartialEpisodeSamples = static_cast<int32_t>(keep - episodes * perEpisode);
    keep = episodes * perEpisode;
    h.ActualEpisodes = static_cast<int32_t>(std::min<int64_t>(h.ActualEpisodes, episodes));
  }
  if (keep < n) return ReadStatus::Fail("the file ends before one sample of every channel");
  h.ActualSamples = static_cast<int32_t>(keep);
  return ReadStatus::Ok();
}

}  // namespace

std::string ABFModeName(int mode) {
  static const char* const names[] = {"Variable-Length Event Driven", "Fixed-Length Event Driven",
                                      "Gap Free", "High-Speed OScilloscope",
                                      "Episodic Stimulation"};
  if (mode >= 1 && mode <= 5) return names[mode - 1];
  return "Unknown (" + std::to_string(mode) + ")";
}

int GetABFVersion(ByteSpan bytes) {
  abf.ABFReadError = 1;
  if (bytes.size() < 4) return 0;
  int v = 0;
  if (std::memcmp(bytes.data(), "ABF ", 4) == 0) v = 1;
  if (std::memcmp(bytes.data(), "ABF2", 4) == 0) v = 2;
  if (v) abf.ABFReadError = 0;
  return v;
}

int GetABFVersion(const std::filesystem::path& path) {
  MappedFile f(path);
  return GetABFVersion(f.bytes());
}

ReadStatus ParseABFHeader(ByteSpan bytes, ABFHeader& h) {
  h = ABFHeader();
  if (bytes.size() < 4) {
    return ReadStatus::Fail("file shorter than an ABF signature");
  }
  h.FileSignature = Latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), 4));
  ReadStatus status;
  if (std::memcmp(bytes.data(), "ABF ", 4) == 0)
    status = ParseABF1(bytes, h);
  else if (std::memcmp(bytes.data(), "ABF2", 4) == 0)
    status = ParseABF2(bytes, h);
  else
    return ReadStatus::Fail("not an ABF file");
  if (!status.ok) return status;

  const int n = h.ADCChannels;
  if (ReadStatus dt = CheckSampleInterval(static_cast<double>(h.SampleIntervalUs) * 1e-6); !dt.ok)
    return dt;
  if (h.ActualSamples < 0) {
    return ReadStatus::Fail("negative sample count");
  }
  const int64_t sampleBytes = h.DataFormat == 0 ? 2 : 4;
  if (h.DataOffset <= 0) {
    return ReadStatus::Fail("data section runs past the end of the file");
  }
  if (!Has(bytes, h.DataOffset, 0)) {
    return ReadStatus::Fail("the file ends before its data section");
  }
  if (n <= 4 && !FitsChannelSlot(n, h.ActualSamples / n)) {
    return ReadStatus::Fail("more samples per channel than a channel slot holds");
  }
  h.DeclaredSamples = h.ActualSamples;
  h.DeclaredEpisodes = h.ActualEpisodes;
  h.PartialEpisodeSamples = 0;
  if (!Has(bytes, h.DataOffset, sampleBytes * h.ActualSamples)) {
    if (ReadStatus cut = KeepWhatIsThere(bytes, h, sampleBytes); !cut.ok) return cut;
  }
  if (h.DataFormat == 0) {
    if (h.ADCResolution <= 0)
      return ReadStatus::Fail("ADC resolution " + std::to_string(h.ADCResolution) +
                              " is not positive");
    for (int k = 0; k < n; ++k) {
      double scale = static_cast<double>(h.ADCRange) /
                     (static_cast<double>(h.ADCResolution) * h.InstrumentScale[k] *
                      h.TelegraphGain[k] * h.SignalGain[k] * h.ProgrammableGain[k]);
      if (!std::isfinite(scale) || scale == 0) {
        return ReadStatus::Fail("scale factor of channel " + std::to_string(k) + " is not usable");
      }
      // The largest raw value, scaled to the stored units, must be a float.
      const double unit = k < 4 ? ABFUnitFactorFor(h.ChannelUnits[k]) : 1.0;
      if (!(32768.0 * std::fabs(scale) * unit <= std::numeric_limits<float>::max()))
        return ReadStatus::Fail("gains and range of channel " + std::to_string(k) +
                                " make every sample infinite");
    }
  }
  return ReadStatus::Ok();
}

void DetectABFChannelRoles(ABFHeader& h, int task) {
  ResetChannelRoles();
  const int n = std::min<int>(h.ADCChannels, 4);
  for (int k = 0; k < 4; ++k) {
    // Trimmed texts, cut again to their field lengths (bytes of Latin-1 text
    // may be two UTF-8 bytes; cutting counts characters).
    auto cut = [](std::string s, int len) {
      int chars = 0;
      for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == len)
          return s.substr(0, i);
      }
      return s;
    };
    h.ChannelName[k] = cut(TrimBlanks(h.ChannelName[k]), 10);
    h.ChannelUnits[k] = cut(TrimBlanks(h.ChannelUnits[k]), 8);
  }
  if (task == 1) {
    if (h.ChannelName[0] == "IN 0") h.ChannelName[0] = "Vm";
    if (h.ChannelName[1] == "IN 1") h.ChannelName[1] = "Im";
  } else if (task == 2) {
    if (h.ChannelName[0] == "IN 0") h.ChannelName[0] = "Im";
    if (h.ChannelName[1] == "IN 1") h.ChannelName[1] = "Vm";
  }
  DetectRolesFromText(h.ChannelName, h.ChannelUnits, n, /*shortNames=*/true);
}

ReadStatus ReadABFHeader(ByteSpan bytes, ABFHeader& h, int task) {
  abf.ABFReadError = 1;
  if (GetABFVersion(bytes) == 0) {
    abf.ABFReadError = 1;
    return ReadStatus::Fail(bytes.empty() ? "empty file" : "not an ABF file");
  }
  abf.ABFReadError = 1;
  ReadStatus status = ParseABFHeader(bytes, h);
  if (!status.ok) return status;
  DetectABFChannelRoles(h, task);
  rec.SampleInterval = static_cast<double>(h.SampleIntervalUs) * 1e-6;
  rec.ChannelCount = h.ADCChannels;
  if (h.ADCChannels > 4)
    return ReadStatus::Fail(std::to_string(h.ADCChannels) + " channels; at most 4 are supported");
  abf.ABFReadError = 0;
  return ReadStatus::Ok();
}

ReadStatus ReadABFHeader(const std::filesystem::path& path, ABFHeader& h, int task) {
  MappedFile f(path);
  if (!f.ok()) {
    abf.ABFReadError = 1;
    const std::string why = FileProblem(path);
    return ReadStatus::Fail(why.empty() ? "cannot be read" : why);
  }
  return ReadABFHeader(f.bytes(), h, task);
}

namespace {

// Common start of both sample readers (steps 1 and 2): min/max, channel
// count, unit factors and scales. Fails when nothing may be read.
ReadStatus StartData(ByteSpan bytes, const ABFHeader& h) {
  if (abf.ABFReadError) return ReadStatus::Fail("the header was not read");
  ResetChannelExtremes();
  const int n = h.ADCChannels;
  rec.ChannelCount = n;
  ResetUnitFactors();
  for (int k = 0; k < 4 && k < n; ++k) {
    SetUnitFactor(k, h.ChannelUnits[k]);
    abf.ABFScale[k] = static_cast<double>(h.ADCRange) /
                      (static_cast<double>(h.ADCResolution) * h.InstrumentScale[k] *
                       h.TelegraphGain[k] * h.SignalGain[k] * h.ProgrammableGain[k]);
  }
  // The header was checked against these bytes; check again in case a caller
  // pairs a header with other bytes.
  const int64_t sampleBytes = h.DataFormat == 0 ? 2 : 4;
  if (n < 1 || n > 4 || h.ActualSamples < 0 || h.DataOffset < 0 ||
      !Has(bytes, h.DataOffset, sampleBytes * h.ActualSamples) ||
      !FitsChannelSlot(n, h.ActualSamples / n))
    return ReadStatus::Fail("the data do not match the header");
  if (!rec.TraceStore) return ReadStatus::Fail("the sample store is not reserved");
  return ReadStatus::Ok();
}

// The conversion loops are written so that the compiler can vectorise them
// (SSE2 is enough: int16 -> double, two multiplications, -> float). GCC's
// default -O2 cost model leaves them scalar; the dynamic model vectorises
// them. Vector and scalar code give the same IEEE results.
#if defined(__GNUC__) && !defined(__clang__)
#define OVN_VECTORIZE __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define OVN_VECTORIZE
#endif

constexpr int64_t kBlockFrames = 8192;

OVN_VECTORIZE void ConvertInt16(const int16_t* __restrict s, int64_t n, double scale, double unit,
                                float* __restrict d, int16_t& lo, int16_t& hi) {
  int16_t l = lo, h = hi;
  for (int64_t j = 0; j < n; ++j) {
    const int16_t r = s[j];
    d[j] = static_cast<float>(static_cast<double>(r) * scale * unit);
    l = r < l ? r : l;
    h = r > h ? r : h;
  }
  lo = l;
  hi = h;
}

OVN_VECTORIZE void ConvertFloat(const float* __restrict s, int64_t n, double unit,
                                float* __restrict d, float& lo, float& hi, int64_t& bad) {
  float l = lo, h = hi;
  int64_t b = 0;
  for (int64_t j = 0; j < n; ++j) {
    const float v = static_cast<float>(static_cast<double>(s[j]) * unit);
    d[j] = v;
    l = v < l ? v : l;  // a NaN never becomes an extreme
    h = v > h ? v : h;
    b += (v - v) != 0.0f;  // NaN and infinities: v - v is NaN
  }
  lo = l;
  hi = h;
  bad += b;
}

// Copies `frames` samples of one channel, `stride` bytes apart, into the
// contiguous block `out` (the file's bytes need not be aligned).
template <class T>
void Gather(const uint8_t* src, int64_t stride, int64_t frames, T* out) {
  if (stride == static_cast<int64_t>(sizeof(T))) {
    std::memcpy(out, src, static_cast<size_t>(frames) * sizeof(T));
    return;
  }
  for (int64_t j = 0; j < frames; ++j) std::memcpy(out + j, src + j * stride, sizeof(T));
}

// One channel of int16 data: frames at `src`, `stride` bytes apart. Every
// stored value is float(double(raw) x scale x unit).
// Frames converted per chunk when a channel is split over threads (4 MB of
// float32): below two chunks one thread does it all.
constexpr int64_t kFramesPerChunk = int64_t{1} << 20;

void StoreInt16(const uint8_t* src, int64_t stride, int64_t frames, double scale, double unit,
                float* dst, float& mn, float& mx) {
  int16_t los[kMaxWorkers], his[kMaxWorkers];
  const int chunks = ParallelChunks(frames, kFramesPerChunk, [&](int c, int64_t b, int64_t e) {
    int16_t lo = std::numeric_limits<int16_t>::max();
    int16_t hi = std::numeric_limits<int16_t>::min();
    alignas(16) int16_t block[kBlockFrames];
    for (int64_t j = b; j < e; j += kBlockFrames) {
      const int64_t count = std::min(kBlockFrames, e - j);
      Gather(src + j * stride, stride, count, block);
      ConvertInt16(block, count, scale, unit, dst + j, lo, hi);
    }
    los[c] = lo;
    his[c] = hi;
  });
  if (chunks > 0) {
    const int16_t lo = *std::min_element(los, los + chunks);
    const int16_t hi = *std::max_element(his, his + chunks);
    // The scaling is monotonic, so the extremes of the stored values are the
    // stored values of the raw extremes.
    const float a = static_cast<float>(static_cast<double>(lo) * scale * unit);
    const float b = static_cast<float>(static_cast<double>(hi) * scale * unit);
    mn = std::min(a, b);
    mx = std::max(a, b);
  }
}

// `bad` counts the stored values that are NaN or infinite.
void StoreFloat(const uint8_t* src, int64_t stride, int64_t frames, double unit, float* dst,
                float& mn, float& mx, int64_t& bad) {
  float los[kMaxWorkers], his[kMaxWorkers];
  int64_t bads[kMaxWorkers];
  const int chunks = ParallelChunks(frames, kFramesPerChunk, [&](int c, int64_t b, int64_t e) {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    int64_t notNumbers = 0;
    alignas(16) float block[kBlockFrames];
    for (int64_t j = b; j < e; j += kBlockFrames) {
      const int64_t count = std::min(kBlockFrames, e - j);
      Gather(src + j * stride, stride, count, block);
      ConvertFloat(block, count, unit, dst + j, lo, hi, notNumbers);
    }
    los[c] = lo;
    his[c] = hi;
    bads[c] = notNumbers;
  });
  bad = 0;
  for (int c = 0; c < chunks; ++c) bad += bads[c];
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  for (int c = 0; c < chunks; ++c) {
    lo = std::min(lo, los[c]);
    hi = std::max(hi, his[c]);
  }
  if (lo <= hi) {  // at least one stored value that is a number
    mn = lo;
    mx = hi;
  }
}

ReadStatus ReadData(ByteSpan bytes, const ABFHeader& h, bool asFloat) {
  ClearShortfall();
  ReadStatus status = StartData(bytes, h);
  if (!status.ok) return status;
  const int n = h.ADCChannels;
  const int64_t size = asFloat ? 4 : 2;
  const int64_t frames = h.ActualSamples / n;
  if (frames < 1) return ReadStatus::Fail("no samples");
  const uint8_t* base = bytes.data() + h.DataOffset;
  for (int k = 0; k < n; ++k) {
    float* dst = TraceSlot(n, k);
    if (asFloat) {
      int64_t bad = 0;
      StoreFloat(base + k * size, n * size, frames, UnitFactorOf(k), dst, rec.ChannelMin[k],
                 rec.ChannelMax[k], bad);
      // Samples that are not numbers have no mean, noise or threshold: the
      // recording is refused rather than analysed around them.
      if (bad > 0) {
        int64_t first = 0;
        while (first < frames - 1 && std::isfinite(dst[first])) ++first;
        return ReadStatus::Fail(
            "channel " + std::to_string(k) + " holds " + std::to_string(bad) +
            (bad == 1 ? " sample that is not a number" : " samples that are not numbers") +
            " (NaN or infinite), the first at sample " + std::to_string(first + 1));
      }
    } else {
      StoreInt16(base + k * size, n * size, frames, abf.ABFScale[k], UnitFactorOf(k), dst,
                 rec.ChannelMin[k], rec.ChannelMax[k]);
    }
  }
  rec.ChannelSamples[n] = static_cast<int32_t>(frames);
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(rec.ChannelMin[k]) || !std::isfinite(rec.ChannelMax[k]) ||
        rec.ChannelMin[k] > rec.ChannelMax[k])
      return ReadStatus::Fail("channel " + std::to_string(k) +
                              " holds samples that are not finite" +
                              FirstNotFiniteText(TraceSlot(n, k), frames));
  const int64_t perEpisode = h.SamplesPerEpisode / n;
  if (h.OperationMode == 5 && perEpisode > 0 && h.SamplesPerEpisode % n == 0)
    NoteEpisodicShortfall(frames, h.PartialEpisodeSamples / n, h.DeclaredSamples / n, perEpisode,
                          h.DeclaredEpisodes);
  else
    NoteShortfall(frames, h.DeclaredSamples / n, true);
  return ReadStatus::Ok();
}

}  // namespace

ReadStatus ReadABFDataInt(ByteSpan bytes, const ABFHeader& h) {
  return ReadData(bytes, h, false);
}
ReadStatus ReadABFDataFloat(ByteSpan bytes, const ABFHeader& h) {
  return ReadData(bytes, h, true);
}

ReadStatus ReadABFData(ByteSpan bytes, const ABFHeader& h) {
  if (h.DataFormat != 0) return ReadABFDataFloat(bytes, h);
  return ReadABFDataInt(bytes, h);
}

ReadStatus ReadABFData(const std::filesystem::path& path, const ABFHeader& h) {
  MappedFile f(path);
  return ReadABFData(f.bytes(), h);
}

std::string GetABFChannelName(const ABFHeader& h, int k) {
  return UpperChannelText(h.ChannelName, kABFMaxChannels, k);
}

std::string GetABFChannelUnits(const ABFHeader& h, int k) {
  return UpperChannelText(h.ChannelUnits, kABFMaxChannels, k);
}

}  // namespace ovn
