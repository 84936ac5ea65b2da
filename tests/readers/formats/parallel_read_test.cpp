// Large recordings are converted on several threads: the stored samples and
// the channel extremes must equal those of a one-thread read bit for bit,
// and every row of a text file must land where a one-piece parse puts it,
// whatever the chunk boundaries cut through.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "readers/formats/abf.h"
#include "readers/formats/atf.h"
#include "readers/formats/cnt_snd.h"
#include "readers/formats/ddf.h"
#include "support/abf_writer.h"
#include "support/reader_fixtures.h"

namespace ovn {
namespace {

namespace fx = fixtures;

struct Snapshot {
  std::vector<float> samples;
  float mn[4] = {}, mx[4] = {};
  int32_t length = 0;
};

// The slots of `channels` channels; the length is ChannelSamples[lengthAt]
// (the channel count unless given). Extremes of channels 0..3.
Snapshot Take(int channels, int lengthAt = 0) {
  Snapshot s;
  s.length = rec.ChannelSamples[lengthAt > 0 ? lengthAt : channels];
  for (int k = 0; k < channels; ++k) {
    const float* p = TraceSlot(channels, k);
    s.samples.insert(s.samples.end(), p, p + s.length);
    if (k >= 4) continue;
    s.mn[k] = rec.ChannelMin[k];
    s.mx[k] = rec.ChannelMax[k];
  }
  return s;
}

void ExpectBitIdentical(const Snapshot& a, const Snapshot& b, int channels) {
  ASSERT_EQ(a.length, b.length);
  ASSERT_EQ(a.samples.size(), b.samples.size());
  EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(a.mn, b.mn, sizeof(float) * channels), 0);
  EXPECT_EQ(std::memcmp(a.mx, b.mx, sizeof(float) * channels), 0);
}

class ParallelRead : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults();
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
  }
  void TearDown() override { SetCPUCount(1); }

  Snapshot ReadABF(const std::vector<uint8_t>& file, int cpus, int channels) {
    SetCPUCount(cpus);
    ResetRecordingStore();
    ABFHeader h;
    const ReadStatus status = ReadABFHeader(ByteSpan(file.data(), file.size()), h, 2);
    EXPECT_EQ(abf.ABFReadError, 0) << status.reason;
    ReadABFData(ByteSpan(file.data(), file.size()), h);
    return Take(channels);
  }
};

// 3.2 million frames of two channels: three chunks per channel on three
// threads; the float file holds -0 and +0 where chunks meet, so the order in
// which extremes are combined would show. (A float file with NaN samples is
// refused: refusals_test.)
TEST_F(ParallelRead, ThreadedABFInt16AndFloatEqualOneThread) {
  for (int format : {0, 1}) {
    testing::SynthABF s;
    s.mode = 3;
    s.dataFormat = static_cast<int16_t>(format);
    s.intervalUs = 50;
    s.channels = {{"IN 0", "nA", 0.01f}, {"IN 1", "mV", 0.01f}};
    const size_t frames = 3'200'000, n = 2 * frames;
    if (format == 0) {
      s.int16Data.resize(n);
      for (size_t i = 0; i < n; ++i)
        s.int16Data[i] = static_cast<int16_t>(30000 * std::sin(3e-6 * static_cast<double>(i)));
    } else {
      s.floatData.resize(n);
      for (size_t i = 0; i < n; ++i)
        s.floatData[i] = static_cast<float>(std::sin(3e-6 * static_cast<double>(i)));
      for (size_t f : {size_t{0}, size_t{1'066'665}, size_t{1'066'666}, size_t{2'133'332}}) {
        s.floatData[2 * f] = f % 2 ? 0.0f : -0.0f;
        s.floatData[2 * f + 1] = f % 2 ? -0.0f : 0.0f;
      }
    }
    const std::vector<uint8_t> file = testing::WriteABF(s);
    const Snapshot one = ReadABF(file, 1, 2);
    const Snapshot many = ReadABF(file, 3, 2);
    SCOPED_TRACE(format);
    ASSERT_EQ(one.length, static_cast<int32_t>(frames));
    ExpectBitIdentical(one, many, 2);
  }
}

// A gap-free ATF of about 40 MB with blank lines and, in a second variant,
// lone CR line ends: every row parses to the value printed for it, in its
// place, with one thread and with 6, 8 and 12 (one line-aligned chunk per
// thread).
TEST_F(ParallelRead, ThreadedGapFreeATFRowsLandInPlace) {
  for (const std::string eol : {"\r\n", "\r"}) {
    const int rows = 1'700'000;
    std::string f = fx::MakeGapFreeATF({"IN 0", "IN 1"}, {"mV", "pA"}, rows, "Gap Free", eol);
    // A blank line every 100,000 rows (after the title line).
    std::string withBlanks;
    withBlanks.reserve(f.size() + 64 * eol.size());
    size_t lines = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      withBlanks.push_back(f[i]);
      const bool end = f.compare(i, eol.size(), eol) == 0;
      if (end) {
        withBlanks.append(f, i + 1, eol.size() - 1);
        i += eol.size() - 1;
        if (++lines > 5 && lines % 100'000 == 0) withBlanks += "  \t " + eol;
      }
    }
    Snapshot snaps[4];
    int k = 0;
    for (int cpus : {1, 6, 8, 12}) {
      SetCPUCount(cpus);
      ResetRecordingStore();
      ATFHeader h;
      ParseATFHeader(withBlanks, h);
      ASSERT_EQ(atf.ATFReadError, 0);
      ParseATFCurrent(withBlanks, h);
      snaps[k++] = Take(2);
    }
    SCOPED_TRACE(eol.size());
    ASSERT_EQ(snaps[0].length, rows);
    for (int i = 1; i < 4; ++i) ExpectBitIdentical(snaps[0], snaps[i], 2);
    for (int r = 0; r < rows; r += 997)
      for (int c = 0; c < 2; ++c) {
        double v = 0;
        ASSERT_TRUE(ParseDouble(fx::Num(fx::ATFGapFreeValue(c, r)), v));
        ASSERT_EQ(snaps[1].samples[static_cast<size_t>(c) * rows + r], static_cast<float>(v))
            << "row " << r << " signal " << c;
      }
  }
}

// Pieces of a large ATF are parsed by whichever thread is free: the values
// that are not numbers are counted over all pieces and the first one named
// is the first in the file, as a one-thread read names it, whatever the
// thread count.
TEST_F(ParallelRead, ThreadedATFNamesTheFirstBadValueAsOneThreadDoes) {
  const int rows = 1'500'000;  // about 22 MB: 11 pieces at 6 threads
  std::string f = fx::MakeGapFreeATF({"IN 0"}, {"pA"}, 0);
  f.reserve(static_cast<size_t>(rows) * 16 + f.size());
  for (int r = 0; r < rows; ++r) {
    f += fx::Num(r * 1e-4) + "\t";
    f += r == 700'000 || r == 900'001 || r == 1'400'002 ? "x" : fx::Num(fx::ATFGapFreeValue(0, r));
    f += "\r\n";
  }
  for (int cpus : {1, 6, 8, 12}) {
    SetCPUCount(cpus);
    ResetRecordingStore();
    ATFHeader h;
    ParseATFHeader(f, h);
    ASSERT_EQ(atf.ATFReadError, 0);
    const ReadStatus status = ParseATFCurrent(f, h);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.reason,
              "3 values are empty or not a number, the first in data row 700001, column 2")
        << cpus << " threads";
  }
}

// Writes float v at byte `at` of a file under construction.
void PutF32(std::string& f, size_t at, float v) {
  fx::PutU32(f, at, std::bit_cast<uint32_t>(v));
}
void PutF64(std::string& f, size_t at, double v) {
  const uint64_t u = std::bit_cast<uint64_t>(v);
  fx::PutU32(f, at, static_cast<uint32_t>(u));
  fx::PutU32(f, at + 4, static_cast<uint32_t>(u >> 32));
}

// NaN, +0 and -0 in turn: a NaN must never become an extreme, and of the
// two zeros the first one in the file stays, so the order in which the
// chunks' extremes are combined would show.
float Special(int i) {
  return i % 3 == 0 ? std::nanf("") : i % 3 == 1 ? 0.0f : -0.0f;
}

// 3,302 blocks of 999 samples in three channels (3.3 million samples, three
// chunks on three threads), the last block cut short: every sample, the
// extremes and the length equal those of one thread, and every sample is
// the value written for it.
TEST_F(ParallelRead, ThreadedDDFBlocksEqualOneThread) {
  fx::DDFSpec spec;
  spec.channels = 3;
  spec.units = {"pA", "mV", "mV"};
  spec.samplesPerBlock = 999;
  spec.blocks = 3302;
  std::string f = fx::MakeDDF(spec);
  f.resize(f.size() - 4 * 500);  // 499 samples of the last block stay
  DDFHeader h;
  ParseDDFHeader(f, h);
  ASSERT_EQ(ddf.DDFReadError, 0);
  const size_t block = 20 + 4 * 999;
  // A NaN, +0 or -0 as the first sample of every 97th block, each channel
  // getting all three in turn; every other sample is above zero.
  for (size_t j = 0, i = 0; j + 1 < 3302; j += 97, ++i)
    PutF32(f, static_cast<size_t>(h.headoffset) + j * block, Special(static_cast<int>(i / 3)));
  Snapshot snaps[2];
  for (int k = 0; k < 2; ++k) {
    SetCPUCount(k == 0 ? 1 : 3);
    ResetRecordingStore();
    ParseDDFHeader(f, h);
    ParseDDFData(f, h);
    snaps[k] = Take(3);
  }
  // Channels 0 and 1 hold 1,101 blocks (the last one cut), channel 2 1,100.
  ASSERT_EQ(snaps[0].length, 1100 * 999);
  ExpectBitIdentical(snaps[0], snaps[1], 3);
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(std::bit_cast<uint32_t>(snaps[1].mn[c]), std::bit_cast<uint32_t>(0.0f))
        << "the first zero of the file is the minimum";
    for (int i = 1; i < snaps[1].length; i += 1009)
      if (i % 999 != 0) {
        ASSERT_EQ(snaps[1].samples[static_cast<size_t>(c) * snaps[1].length + i],
                  fx::DDFValue(c, i))
            << i;
      }
  }
}

// Three channels and eight (the sixth is stored again in slot 0) of 400,000
// to 1.2 million frames: three chunks each on three threads, integer extremes
// placed where any of the chunks begins or ends.
TEST_F(ParallelRead, ThreadedCNTFramesEqualOneThread) {
  for (int n : {3, 8}) {
    const int frames = n == 8 ? 400'000 : 1'200'000;
    std::string f = fx::MakeCNT(n, 1000, frames);
    const size_t data = 900 + 75 * static_cast<size_t>(n);
    auto put = [&](int frame, int c, int32_t v) {
      fx::PutU32(f, data + 4 * (static_cast<size_t>(frame) * n + c), static_cast<uint32_t>(v));
    };
    for (int i = 0; i < frames; i += frames / 12) {
      put(i, 0, INT32_MIN);
      put(i, 5 % n, INT32_MAX);
      if (i > 0) put(i - 1, 2, i % 2 ? INT32_MAX : INT32_MIN);
    }
    Snapshot snaps[2];
    for (int k = 0; k < 2; ++k) {
      SetCPUCount(k == 0 ? 1 : 3);
      ResetRecordingStore();
      CNTHeader h;
      ParseCNTFile(f, h);
      ASSERT_EQ(cntsnd.CNTReadError, 0);
      snaps[k] = Take(n, 1);
    }
    SCOPED_TRACE(n);
    ASSERT_EQ(snaps[0].length, frames);
    ExpectBitIdentical(snaps[0], snaps[1], std::min(n, 4));
    const double scale = 0.5 / 204.8;
    const float top = static_cast<float>(INT32_MAX * scale);
    // With eight channels slot 0 holds the sixth channel, whose largest
    // integers were placed above.
    EXPECT_EQ(snaps[1].mx[0], n == 8 ? top : static_cast<float>((1000 + 48) * scale));
    EXPECT_EQ(snaps[1].mx[2], top);
    const int step = frames / 12;
    for (int i = 1; i < frames; i += 997)
      if (i % step != 0 && i % step != step - 1) {
        ASSERT_EQ(snaps[1].samples[static_cast<size_t>(n - 1) * frames + i],
                  static_cast<float>(fx::CNTRaw(n - 1, i) * scale))
            << i;
      }
  }
}

// 320 blocks of 10,000 records (1.6 million pairs, three chunks on three
// threads) with signed zeros among the potentials (a NaN refuses the file).
TEST_F(ParallelRead, ThreadedSNDPairsEqualOneThread) {
  const int64_t records = 320 * 10'000 + 1;  // the last block is followed by data
  std::string f = fx::MakeSND(records);
  for (int64_t m = 0, i = 0; m < 1'600'000; m += 7919, ++i)
    PutF64(f, 1024 + 16 * static_cast<size_t>(m), i % 2 == 0 ? 0.0 : -0.0);
  Snapshot snaps[2];
  for (int k = 0; k < 2; ++k) {
    SetCPUCount(k == 0 ? 1 : 3);
    ResetRecordingStore();
    ParseSNDFile(f);
    snaps[k] = Take(2);
  }
  ASSERT_EQ(snaps[0].length, 1'600'000);
  ExpectBitIdentical(snaps[0], snaps[1], 2);
  EXPECT_EQ(std::bit_cast<uint32_t>(snaps[1].mx[0]), std::bit_cast<uint32_t>(0.0f));
  for (int m = 1; m < 1'600'000; m += 7919)
    ASSERT_EQ(snaps[1].samples[1'600'000 + static_cast<size_t>(m)],
              static_cast<float>(fx::SNDIm(m)))
        << m;
}

}  // namespace
}  // namespace ovn
