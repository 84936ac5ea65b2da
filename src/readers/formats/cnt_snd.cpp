#include "readers/formats/cnt_snd.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "readers/io/channel_units.h"
#include "readers/io/mapped_file.h"
#include "readers/io/text_lines.h"

namespace ovn {

CNTSNDReaderState cntsnd;

namespace {

uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const unsigned char* p) {
  return static_cast<uint64_t>(U32(p)) | (static_cast<uint64_t>(U32(p + 4)) << 32);
}
float F32(const unsigned char* p) {
  return std::bit_cast<float>(U32(p));
}
double F64(const unsigned char* p) {
  return std::bit_cast<double>(U64(p));
}

// Samples converted per chunk when a file is split over threads: about a
// million (4 MB of float32) at least, so one thread reads a smaller file.
constexpr int64_t kSamplesPerChunk = int64_t{1} << 20;
// Frames converted channel by channel while their bytes stay in the cache.
constexpr int64_t kCNTBlockFrames = 4096;

// Extremes start from 1e9 / -1e9 and a NaN never becomes one; combining the
// chunks' extremes in file order with the same comparisons gives those of one
// pass bit for bit (of equal extremes, the first one stays).
struct Extremes {
  float lo[4] = {1e9f, 1e9f, 1e9f, 1e9f};
  float hi[4] = {-1e9f, -1e9f, -1e9f, -1e9f};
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
        ConvertCNTFrames(src, frameBytes, count, scale, slot, i0, i1, part[c]);
      });
  for (int i = 0; i < chunks; ++i)
    for (int c = 0; c < std::min(count, 4); ++c) {
      rec.ChannelMin[c] = std::min(rec.ChannelMin[c], part[i].lo[c]);
      rec.ChannelMax[c] = std::max(rec.ChannelMax[c], part[i].hi[c]);
    }
}

// Pairs [m0, m1) of float64 records from `src`: the first of a pair is the
// potential, the second the current, each stored as float. Tracks the
// extremes of the potential.
void ConvertSNDPairs(const unsigned char* src, int64_t m0, int64_t m1, float* vm, float* im,
                     float& lo, float& hi) {
  float l = lo, h = hi;
  for (int64_t m = m0; m < m1; ++m) {
    const float v = static_cast<float>(F64(src + 16 * m));
    vm[m] = v;
    im[m] = static_cast<float>(F64(src + 16 * m + 8));
    l = std::min(l, v);
    h = std::max(h, v);
  }
  lo = l;
  hi = h;
}

void StoreSNDPairs(const unsigned char* src, int64_t pairs, float* vm, float* im) {
  Extremes part[kMaxWorkers];
  const int chunks =
      ParallelChunks(pairs, kSamplesPerChunk / 2, [&](int c, int64_t m0, int64_t m1) {
        ConvertSNDPairs(src, m0, m1, vm, im, part[c].lo[0], part[c].hi[0]);
      });
  for (int i = 0; i < chunks; ++i) {
    rec.ChannelMin[0] = std::min(rec.ChannelMin[0], part[i].lo[0]);
    rec.ChannelMax[0] = std::max(rec.ChannelMax[0], part[i].hi[0]);
  }
}

}  // namespace

void ParseCNTFile(std::string_view data, CNTHeader& h) {
  cntsnd.CNTReadError = 1;
  ResetUnitFactors();  // the per-channel scales carry the units
  h = CNTHeader{};
  for (int k = 0; k < 4; ++k) {
    rec.ChannelMin[k] = 1e9f;
    rec.ChannelMax[k] = -1e9f;
  }
  rec.ChannelSamples[1] = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  const int64_t size = static_cast<int64_t>(data.size());
  if (size < kCNTSetupBytes) return;
  const int n = b[370];
  h.Channels = n;
  h.Rate = b[376] | (b[377] << 8);
  h.DataEnd = static_cast<int32_t>(U32(b + 886));
  h.DataStart = kCNTSetupBytes + kCNTChannelBytes * n;
  const int count = std::min(n, 8);
  // No channel gives no frame size; 5 to 7 channels have no layout.
  if (n == 0 || (count > 4 && count < 8)) return;
  if (h.Rate == 0 || size < h.DataStart) return;
  for (int k = 0; k < count; ++k) {
    const unsigned char* c = b + kCNTSetupBytes + kCNTChannelBytes * k;
    h.Sensitivity[k] = F32(c + 59);
    h.Calibration[k] = F32(c + 71);
    h.Scale[k] = static_cast<double>(h.Sensitivity[k]) * h.Calibration[k] / 204.8;
  }
  h.SamplesPerChannel =
      std::max<int64_t>(0, (static_cast<int64_t>(h.DataEnd) - h.DataStart) / (4 * n));
  if (!rec.TraceStore) return;
  rec.SampleInterval = 1.0 / h.Rate;
  rec.ChannelCount = count;

  // Frames stored: what the header promises, the file holds and a slot holds.
  const int64_t frameBytes = 4 * static_cast<int64_t>(n);
  const int64_t inFile = (size - h.DataStart) / frameBytes;
  const int64_t frames =
      std::min({h.SamplesPerChannel, inFile, static_cast<int64_t>(LayoutCapacity(count))});
  float* slot[8];
  for (int c = 0; c < count; ++c) slot[c] = TraceSlot(count, c);
  StoreCNTFrames(b + h.DataStart, frameBytes, frames, count, h.Scale, slot);
  rec.ChannelSamples[1] = static_cast<int32_t>(frames);
  cntsnd.CNTReadError = 0;
}

void ReadCNTFile(const std::filesystem::path& path, CNTHeader& h) {
  const MappedFile file(path);
  ParseCNTFile(file.text(), h);  // an unreadable file is an empty one: refused
}

void ParseSNDFile(std::string_view data) {
  ResetChannelRoles();
  rec.VmChannel[0] = 0;
  rec.ImChannel[0] = 1;
  rec.ChannelCount = 2;
  for (int k = 0; k < 4; ++k) {
    rec.ChannelMin[k] = 1e9f;
    rec.ChannelMax[k] = -1e9f;
  }
  rec.DataLoaded = 0;
  rec.ChannelSamples[2] = 0;
  ResetUnitFactors();

  LineCursor cur(data);
  std::string_view line;
  if (!cur.Next(line) || line.substr(0, 8) != "** Kvaro") return;
  double dt = 0.00005;
  while (cur.Next(line) && line != "*") {
    if (line.substr(0, 3) == "Dt:") {
      double ms;
      if (ParseDouble(line.substr(3), ms) && ms > 0)
        dt = ms / 1000;
      else
        dt = 0.00005;
    }
  }
  rec.SampleInterval = dt;
  if (!rec.TraceStore) return;

  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  const int64_t records = static_cast<int64_t>(data.size()) / 8;
  const int64_t first = kSNDDataOffset / 8;
  const int64_t cap = LayoutCapacity(2);
  float* vm = TraceSlot(2, 0);
  float* im = TraceSlot(2, 1);
  // A block is kept only when it is complete and more data follow it; the
  // pairs of the kept blocks follow each other without a gap.
  const int64_t blocks = std::max<int64_t>(0, (records - first - 1) / kSNDBlockRecords);
  const int64_t pairs = std::min(blocks * (kSNDBlockRecords / 2), cap);
  StoreSNDPairs(b + first * 8, pairs, vm, im);
  rec.ChannelSamples[2] = static_cast<int32_t>(pairs);
  rec.DataLoaded = pairs > 0 ? 1 : 0;
}

void ReadSNDFile(const std::filesystem::path& path) {
  const MappedFile file(path);
  ParseSNDFile(file.text());  // an unreadable file is an empty one: refused
}

}  // namespace ovn
