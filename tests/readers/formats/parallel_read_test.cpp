// Large recordings are converted on several threads: the stored samples and
// the channel extremes must equal those of a one-thread read bit for bit,
// and every row of a text file must land where a one-piece parse puts it,
// whatever the chunk boundaries cut through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "readers/formats/abf.h"
#include "readers/formats/atf.h"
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

Snapshot Take(int channels) {
  Snapshot s;
  s.length = rec.ChannelSamples[channels];
  for (int k = 0; k < channels; ++k) {
    const float* p = TraceSlot(channels, k);
    s.samples.insert(s.samples.end(), p, p + s.length);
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
// threads; the float file holds NaN, -0 and +0 where chunks meet, so the
// order in which extremes are combined would show.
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
        s.floatData[2 * f] = std::nanf("");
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

// A gap-free ATF of about 40 MB (five chunks) with blank lines and, in a
// second variant, lone CR line ends: every row parses to the value printed
// for it, in its place, with one thread and with eight.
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
    Snapshot snaps[2];
    int k = 0;
    for (int cpus : {1, 8}) {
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
    ExpectBitIdentical(snaps[0], snaps[1], 2);
    for (int r = 0; r < rows; r += 997)
      for (int c = 0; c < 2; ++c) {
        double v = 0;
        ASSERT_TRUE(ParseDouble(fx::Num(fx::ATFGapFreeValue(c, r)), v));
        ASSERT_EQ(snaps[1].samples[static_cast<size_t>(c) * rows + r], static_cast<float>(v))
            << "row " << r << " signal " << c;
      }
  }
}

}  // namespace
}  // namespace ovn
