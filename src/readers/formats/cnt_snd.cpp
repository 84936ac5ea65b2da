#include "readers/formats/cnt_snd.h"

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
#include "readers/io/file_problem.h"
#include "readers/io/little_endian.h"
#include "readers/io/mapped_file.h"
#include "readers/io/plausible.h"
#include "readers/io/shortfall.h"
#include "readers/io/text_lines.h"

namespace ovn {

CNTSNDReaderState cntsnd;

namespace {

uint32_t U32(const unsigned char* p) {
  return LoadLE<uint32_t>(p);
}
float F32(const unsigned char* p) {
  return LoadLE<float>(p);
}
double F64(const unsigned char* p) {
  return LoadLE<double>(p);
}

// Samples converted per chunk when a file is split over threads: about a
// million (4 MB of float32) at least, so one thread reads a smaller file.
constexpr int64_t kSamplesPerChunk = int64_t{1} << 20;
// Frames converted channel by channel while their bytes stay in the cache.
constexpr int64_t kCNTBlockFrames = 4096;

// Extremes start from kExtremeStart / -kExtremeStart and a NaN never becomes one; combining the
// chunks' extremes in file order with the same comparisons gives those of one
// pass bit for bit (of equal extremes, the first one stays).
struct Extremes {
  float lo[4] = {kExtremeStart, kExtremeStart, kExtremeStart, kExtremeStart};
  float hi[4] = {-kExtremeStart, -kExtremeStart, -kExtremeStart, -kExtremeStart};
};

// Frames [i0, i1) of `count` channels, `frameBytes` apart from `src`: sample
// c of a frame goes to slot[c] as float(raw x scale[c]). With eight channels
// slot 0 (the trace analysed as one channel) receives the sixth channel.
// Tracks the extremes of slots 0..3.
void ConvertCNTFrames(const unsigned char* src, int64_t frameBytes, int count, const double* scale,
                      float* const* slot, int64_t i0, int64_t i1, Extremes& x) {
  for (int64_t i = i0; i < i1; i += kCNTBlockFrames) {
    const int64_t e = std::min(i1, i + kCNTBlockFrames);
    for (int c = 0; c < count; ++c) {
      const int from = count == 8 && c == 0 ? 5 : c;
      const double s = scale[from];
      const unsigned char* p = src + i * frameBytes + 4 * from;
      float* d = slot[c];
      if (c < 4) {
        float lo = x.lo[c], hi = x.hi[c];
        for (int64_t k = i; k < e; ++k, p += frameBytes) {
          const float v = static_cast<float>(static_cast<int32_t>(U32(p)) * s);
          d[k] = v;
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        x.lo[c] = lo;
        x.hi[c] = hi;
      } else {
        for (int64_t k = i; k < e; ++k, p += frameBytes)
          d[k] = static_cast<float>(static_cast<int32_t>(U32(p)) * s);
      }
    }
  }
}

void StoreCNTFrames(const unsigned char* src, int64_t frameBytes, int64_t frames, int count,
                    const double* scale, float* const* slot) {
  Extremes part[kMaxWorkers];
  const int chunks = ParallelChunks(
      frames, std::max<int64_t>(1, kSamplesPerChunk / count), [&](int c, int64_t i0, int64_t i1) {
        Extremes x;  // stored once: the parts of neighbouring chunks share cache lines
        ConvertCNTFrames(src, frameBytes, count, scale, slot, i0, i1, x);
        part[c] = x;
      });
  for (int i = 0; i < chunks; ++i)
    for (int c = 0; c < std::min(count, 4); ++c) {
      rec.ChannelMin[c] = std::min(rec.ChannelMin[c], part[i].lo[c]);
      rec.ChannelMax[c] = std::max(rec.ChannelMax[c], part[i].hi[c]);
    }
}

// Pairs [m0, m1) of float64 records from `src`: the first of a pair is the
// potential, the second the current, each stored as float. Tracks the
// extremes of both (slots 0 and 1 of `x`).
void ConvertSNDPairs(const unsigned char* src, int64_t m0, int64_t m1, float* vm, float* im,
                     Extremes& x) {
  float vl = x.lo[0], vh = x.hi[0], il = x.lo[1], ih = x.hi[1];
  for (int64_t m = m0; m < m1; ++m) {
    const float v = static_cast<float>(F64(src + 16 * m));
    const float i = static_cast<float>(F64(src + 16 * m + 8));
    vm[m] = v;
    im[m] = i;
    vl = std::min(vl, v);
    vh = std::max(vh, v);
    il = std::min(il, i);
    ih = std::max(ih, i);
  }
  x.lo[0] = vl;
  x.hi[0] = vh;
  x.lo[1] = il;
  x.hi[1] = ih;
}

void StoreSNDPairs(const unsigned char* src, int64_t pairs, float* vm, float* im) {
  Extremes part[kMaxWorkers];
  const int chunks =
      ParallelChunks(pairs, kSamplesPerChunk / 2, [&](int c, int64_t m0, int64_t m1) {
        Extremes x;  // stored once: the parts of neighbouring chunks share cache lines
        ConvertSNDPairs(src, m0, m1, vm, im, x);
        part[c] = x;
      });
  for (int i = 0; i < chunks; ++i) {
    for (int c = 0; c < 2; ++c) {
      rec.ChannelMin[c] = std::min(rec.ChannelMin[c], part[i].lo[c]);
      rec.ChannelMax[c] = std::max(rec.ChannelMax[c], part[i].hi[c]);
    }
  }
}

}  // namespace

ReadStatus ParseCNTFile(std::string_view data, CNTHeader& h) {
  ClearShortfall();
  cntsnd.CNTReadError = 1;
  ResetUnitFactors();  // the per-channel scales carry the units
  h = CNTHeader{};
  ResetChannelExtremes();
  rec.ChannelSamples[1] = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  const int64_t size = static_cast<int64_t>(data.size());
  if (size < kCNTSetupBytes)
    return ReadStatus::Fail(size == 0 ? "empty file"
                                      : "file of " + std::to_string(size) +
                                            " bytes, shorter than the 900-byte setup header");
  const int n = b[370];
  h.Channels = n;
  h.Rate = b[376] | (b[377] << 8);
  h.DataEnd = static_cast<int32_t>(U32(b + 886));
  h.DataStart = kCNTSetupBytes + kCNTChannelBytes * n;
  const int count = std::min(n, 8);
  // No channel gives no frame size; 5 to 7 channels have no layout. A file
  // of more than 8 channels is read as its first 8, in frames of all n.
  if (n == 0 || (count > 4 && count < 8))
    return ReadStatus::Fail(std::to_string(n) + " channels; 1 to 4 or 8 and more are supported");
  if (h.Rate == 0) return ReadStatus::Fail("sampling rate 0 Hz");
  if (size < h.DataStart)
    return ReadStatus::Fail("channel headers end at byte " + std::to_string(h.DataStart) + " of " +
                            std::to_string(size));
  for (int k = 0; k < count; ++k) {
    const unsigned char* c = b + kCNTSetupBytes + kCNTChannelBytes * k;
    h.Sensitivity[k] = F32(c + 59);
    h.Calibration[k] = F32(c + 71);
    h.Scale[k] = static_cast<double>(h.Sensitivity[k]) * h.Calibration[k] / 204.8;
    // The largest int32, scaled, must be a finite float.
    if (!(std::fabs(h.Scale[k]) * 2147483648.0 <= std::numeric_limits<float>::max()))
      return ReadStatus::Fail("sensitivity and calibration of channel " + std::to_string(k) +
                              " do not give a usable scale");
  }
  h.SamplesPerChannel =
      std::max<int64_t>(0, (static_cast<int64_t>(h.DataEnd) - h.DataStart) / (4 * n));
  if (!rec.TraceStore) return ReadStatus::Fail("the sample store is not reserved");
  if (ReadStatus dt = CheckSampleInterval(1.0 / h.Rate); !dt.ok) return dt;
  rec.SampleInterval = 1.0 / h.Rate;
  rec.ChannelCount = count;

  // Frames stored: what the header promises, the file holds and a slot holds.
  const int64_t frameBytes = 4 * static_cast<int64_t>(n);
  const int64_t inFile = (size - h.DataStart) / frameBytes;
  const int64_t frames =
      std::min({h.SamplesPerChannel, inFile, static_cast<int64_t>(LayoutCapacity(count))});
  if (frames < 1)
    return ReadStatus::Fail("no samples: the data end at byte " + std::to_string(h.DataEnd) +
                            ", the file at " + std::to_string(size) + ", the first frame at " +
                            std::to_string(h.DataStart));
  float* slot[8];
  for (int c = 0; c < count; ++c) slot[c] = TraceSlot(count, c);
  StoreCNTFrames(b + h.DataStart, frameBytes, frames, count, h.Scale, slot);
  rec.ChannelSamples[1] = static_cast<int32_t>(frames);
  // A file that ends before the samples its header declares (as far as a
  // slot holds them) is read as far as it goes, and says so.
  NoteShortfall(frames, std::min(h.SamplesPerChannel, static_cast<int64_t>(LayoutCapacity(count))),
                true);
  cntsnd.CNTReadError = 0;
  return ReadStatus::Ok();
}

ReadStatus ReadCNTFile(const std::filesystem::path& path, CNTHeader& h) {
  return ParseFile(path, [&h](std::string_view text) { return ParseCNTFile(text, h); });
}

ReadStatus ParseSNDFile(std::string_view data) {
  ResetChannelRoles();
  rec.VmChannel[0] = 0;
  rec.ImChannel[0] = 1;
  rec.ChannelCount = 2;
  ResetChannelExtremes();
  rec.DataLoaded = 0;
  rec.ChannelSamples[2] = 0;
  ResetUnitFactors();

  LineCursor cur(data);
  std::string_view line;
  if (std::string why = cur.FirstLine(line, "** Kvaro"); !why.empty()) return ReadStatus::Fail(why);
  double dt = 0.00005;
  while (cur.Next(line) && line != "*") {
    if (line.starts_with("Dt:")) {
      double ms;
      dt = ParseDouble(line.substr(3), ms) ? ms / 1000 : 0.00005;
    }
  }
  // A missing or unreadable "Dt:" gives 0.05 ms; one that reads must be a
  // sampling interval.
  if (ReadStatus interval = CheckSampleInterval(dt); !interval.ok) return interval;
  rec.SampleInterval = dt;
  if (!rec.TraceStore) return ReadStatus::Fail("the sample store is not reserved");

  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  const int64_t records = static_cast<int64_t>(data.size()) / 8;
  const int64_t first = kSNDDataOffset / 8;
  const int64_t cap = LayoutCapacity(2);
  // Every value that would be stored must be a finite float; checked before
  // anything is stored.
  {
    int64_t checked = 0;
    for (int64_t start = first; start + kSNDBlockRecords < records && checked < 2 * cap;
         start += kSNDBlockRecords) {
      for (int64_t m = 0; m < kSNDBlockRecords && checked < 2 * cap; ++m, ++checked) {
        const float x = static_cast<float>(F64(b + (start + m) * 8));
        if (!std::isfinite(x))
          return ReadStatus::Fail("value " + std::to_string(checked + 1) + " (byte " +
                                  std::to_string((start + m) * 8) + ") is not a finite number");
      }
    }
  }
  float* vm = TraceSlot(2, 0);
  float* im = TraceSlot(2, 1);
  // A block is kept only when it is complete and more data follow it; the
  // pairs of the kept blocks follow each other without a gap.
  const int64_t blocks = std::max<int64_t>(0, (records - first - 1) / kSNDBlockRecords);
  const int64_t pairs = std::min(blocks * (kSNDBlockRecords / 2), cap);
  StoreSNDPairs(b + first * 8, pairs, vm, im);
  rec.ChannelSamples[2] = static_cast<int32_t>(pairs);
  rec.DataLoaded = pairs > 0 ? 1 : 0;
  if (pairs == 0)
    return ReadStatus::Fail(
        "no complete block of 10,000 values followed by more data after byte 1024");
  return ReadStatus::Ok();
}

ReadStatus ReadSNDFile(const std::filesystem::path& path) {
  return ParseFile(path, [](std::string_view text) { return ParseSNDFile(text); });
}

}  // namespace ovn
