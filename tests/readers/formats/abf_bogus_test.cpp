// Bogus input for the ABF readers: empty and random buffers, truncated
// headers, absurd header values, and every real recording cut at ten
// lengths. Each gives a value or a refusal; none reads past its buffer (the
// sanitizer build checks that).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/abf.h"
#include "readers/io/mapped_file.h"
#include "readers/io/shortfall.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "support/abf_writer.h"  // tests/readers
#include "support/reader_test_support.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using testing::SynthABF;
using testing::WriteABF;

template <class T>
void Poke(std::vector<uint8_t>& b, size_t off, T v) {
  std::memcpy(b.data() + off, &v, sizeof v);
}

class AbfBogus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  void SetUp() override {
    SetDefaults();
    ResetRecordingStore();
  }
  // Header and samples of `b`; true when read, false when refused.
  static bool ReadBytes(const std::vector<uint8_t>& b, ABFHeader& h) {
    const ReadStatus status = ReadABFHeader(ByteSpan(b.data(), b.size()), h, 1);
    EXPECT_EQ(status.ok, abf.ABFReadError == 0);
    if (!status.ok) {
      EXPECT_FALSE(status.reason.empty());
      return false;
    }
    const ReadStatus data = ReadABFData(ByteSpan(b.data(), b.size()), h);
    if (!data.ok) {
      EXPECT_FALSE(data.reason.empty());
    }
    return data.ok;
  }
};

SynthABF SmallAbf(int version) {
  SynthABF s;
  s.version = version;
  s.channels = {{"Vm", "mV"}, {"Im", "pA"}};
  for (int i = 0; i < 2000; ++i) s.int16Data.push_back(static_cast<int16_t>(i - 1000));
  return s;
}

std::vector<uint8_t> RandomBytes(std::mt19937& g, size_t n, const char* signature) {
  std::vector<uint8_t> b(n);
  for (auto& c : b) c = static_cast<uint8_t>(g());
  if (signature) std::memcpy(b.data(), signature, std::min<size_t>(4, n));
  return b;
}

TEST_F(AbfBogus, TableOfBogusBuffers) {
  const unsigned seed = 20261213;
  std::printf("random seed %u\n", seed);
  std::mt19937 g(seed);

  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    bool readable;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, false});
  cases.push_back({"three bytes", {'A', 'B', 'F'}, false});
  cases.push_back({"ABF2 signature only", {'A', 'B', 'F', '2'}, false});
  cases.push_back({"ABF 1 signature only", {'A', 'B', 'F', ' '}, false});
  for (int i = 0; i < 20; ++i) {
    cases.push_back(
        {"random " + std::to_string(i), RandomBytes(g, 64 + g() % 8192, nullptr), false});
    cases.push_back(
        {"random ABF2 " + std::to_string(i), RandomBytes(g, 64 + g() % 8192, "ABF2"), false});
    cases.push_back(
        {"random ABF 1 " + std::to_string(i), RandomBytes(g, 64 + g() % 8192, "ABF "), false});
  }

  for (int version : {1, 2}) {
    const std::string v = "ABF " + std::to_string(version) + ": ";
    const std::vector<uint8_t> good = WriteABF(SmallAbf(version));
    cases.push_back({v + "valid", good, true});
    auto mutated = [&](const std::string& what,
                       const std::function<void(std::vector<uint8_t>&)>& f) {
      std::vector<uint8_t> b = good;
      f(b);
      cases.push_back({v + what, b, false});
    };
    const size_t chOff = version == 1 ? 120 : 100;
    const size_t dtOff = version == 1 ? 122 : 514;
    mutated("no channels", [&](auto& b) { Poke<int16_t>(b, chOff, 0); });
    mutated("17 channels", [&](auto& b) { Poke<int16_t>(b, chOff, 17); });
    mutated("-3 channels", [&](auto& b) { Poke<int16_t>(b, chOff, -3); });
    mutated("5 channels", [&](auto& b) { Poke<int16_t>(b, chOff, 5); });
    mutated("interval 0", [&](auto& b) { Poke<float>(b, dtOff, 0.0f); });
    mutated("interval NaN", [&](auto& b) { Poke<float>(b, dtOff, std::nanf("")); });
    mutated("interval negative", [&](auto& b) { Poke<float>(b, dtOff, -100.0f); });
    // A gap-free file cut inside its data keeps the whole frames that are
    // there; an episodic one cut inside its only episode has no whole
    // episode and is refused.
    SynthABF gapFree = SmallAbf(version);
    gapFree.mode = 3;
    const std::vector<uint8_t> continuous = WriteABF(gapFree);
    cases.push_back({v + "gap free, truncated in the data",
                     std::vector<uint8_t>(continuous.begin(), continuous.end() - 2), true});
    cases.push_back({v + "episodic, truncated inside its only episode",
                     std::vector<uint8_t>(good.begin(), good.end() - 2), false});
    if (version == 1) {
      mutated("data block beyond the end", [&](auto& b) { Poke<int32_t>(b, 40, 100000); });
      mutated("data block negative", [&](auto& b) { Poke<int32_t>(b, 40, -5); });
      mutated("sample count huge", [&](auto& b) { Poke<int32_t>(b, 10, 2'000'000'000); });
      mutated("sample count negative", [&](auto& b) { Poke<int32_t>(b, 10, -2); });
      mutated("ADC number 99", [&](auto& b) { Poke<int16_t>(b, 410, 99); });
      mutated("ADC number -1", [&](auto& b) { Poke<int16_t>(b, 412, -1); });
      mutated("resolution 0", [&](auto& b) { Poke<int32_t>(b, 252, 0); });
      mutated("header cut at 1000", [&](auto& b) { b.resize(1000); });
      mutated("header cut at 4600", [&](auto& b) { b.resize(4600); });
    } else {
      mutated("data block beyond the end", [&](auto& b) { Poke<uint32_t>(b, 236, 0xFFFFFFFFu); });
      mutated("sample count 2^40", [&](auto& b) { Poke<int64_t>(b, 244, int64_t{1} << 40); });
      mutated("sample count negative", [&](auto& b) { Poke<int64_t>(b, 244, -1); });
      mutated("protocol block beyond the end", [&](auto& b) { Poke<uint32_t>(b, 76, 1u << 30); });
      mutated("ADC block beyond the end", [&](auto& b) { Poke<uint32_t>(b, 92, 1u << 30); });
      mutated("ADC entries of 4 bytes", [&](auto& b) { Poke<uint32_t>(b, 96, 4); });
      mutated("strings beyond the end", [&](auto& b) { Poke<uint32_t>(b, 224, 1u << 30); });
      mutated("resolution 0", [&](auto& b) { Poke<int32_t>(b, 512 + 118, 0); });
      mutated("ADC range infinite",
              [&](auto& b) { Poke<float>(b, 512 + 110, std::numeric_limits<float>::infinity()); });
      mutated("header cut at 300", [&](auto& b) { b.resize(300); });
      mutated("cut inside the ADC section", [&](auto& b) { b.resize(1030); });
    }
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ABFHeader h;
    const bool read = ReadBytes(c.bytes, h);
    // Random bytes with a signature could in principle form a valid header;
    // only the constructed cases have a fixed outcome.
    if (c.what.rfind("random", 0) != 0) {
      EXPECT_EQ(read, c.readable);
    }
    if (read) {
      EXPECT_GE(rec.ChannelCount, 1);
      EXPECT_LE(rec.ChannelCount, 4);
      EXPECT_TRUE(FitsChannelSlot(rec.ChannelCount, rec.ChannelSamples[rec.ChannelCount]));
    }
  }
}

// A header that declares more samples per channel than a slot holds is
// refused before anything is stored. The buffer is calloc'ed, so only the
// header's pages are ever touched.
TEST_F(AbfBogus, MoreSamplesThanTheSlotHoldsIsRefused) {
  SynthABF s = SmallAbf(2);
  s.channels.resize(4);
  std::vector<uint8_t> head = WriteABF(s);
  const size_t dataOffset = head.size() - s.int16Data.size() * 2;
  const int64_t samples = 4 * (int64_t{LayoutCapacity(4)} + 1);
  const size_t total = dataOffset + static_cast<size_t>(samples) * 2;
  uint8_t* big = static_cast<uint8_t*>(std::calloc(total, 1));
  ASSERT_NE(big, nullptr);
  std::memcpy(big, head.data(), dataOffset);
  std::memcpy(big + 244, &samples, 8);
  ABFHeader h;
  const ReadStatus refused = ReadABFHeader(ByteSpan(big, total), h, 2);
  EXPECT_EQ(abf.ABFReadError, 1);
  EXPECT_EQ(refused.reason, "more samples per channel than a channel slot holds");
  // One frame less fits.
  const int64_t fits = 4 * int64_t{LayoutCapacity(4)};
  std::memcpy(big + 244, &fits, 8);
  const ReadStatus read = ReadABFHeader(ByteSpan(big, total), h, 2);
  EXPECT_EQ(abf.ABFReadError, 0) << read.reason;
  std::free(big);
}

std::vector<fs::path> RealAbfFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(OVN_DATA_DIR))
    if (e.path().extension() == ".abf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every real recording cut at ten lengths: a cut inside the header is
// refused; whatever is accepted lies inside the cut.
TEST_F(AbfBogus, RealFilesCutAtTenLengths) {
  const auto files = RealAbfFiles();
  ASSERT_GE(files.size(), 10u);
  for (const fs::path& p : files) {
    MappedFile f(p);
    ASSERT_TRUE(f.ok());
    const std::vector<uint8_t> whole(f.bytes().begin(), f.bytes().end());
    const size_t cuts[] = {
        1, 4, 300, 600, 1100, 2100, 5000, whole.size() / 3, whole.size() / 2, whole.size() - 1};
    for (size_t cut : cuts) {
      if (cut >= whole.size()) continue;
      SCOPED_TRACE(p.filename().string() + " cut at " + std::to_string(cut));
      SetUp();
      // A copy of exactly `cut` bytes, so the sanitizer sees any read past it.
      std::vector<uint8_t> b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      ABFHeader h;
      if (ReadBytes(b, h)) {
        const int64_t bytes = h.DataFormat == 0 ? 2 : 4;
        EXPECT_LE(h.DataOffset + bytes * h.ActualSamples, static_cast<int64_t>(cut));
      }
    }
  }
}

// Every real recording cut at five lengths inside its data section keeps
// the samples that are there: whole frames of every channel, for an
// episodic recording complete episodes (what there is of the first when
// it is cut inside it), each equal to the sample of the
// whole file, and the reader notes how many of the declared samples are
// missing. Cut inside its header (before the data), it is refused with the
// reason; a file the reader refuses whole is refused cut with the same
// reason.
TEST_F(AbfBogus, RealFilesCutInsideTheirDataKeepTheSamplesThatAreThere) {
  int kept = 0;
  for (const fs::path& p : RealAbfFiles()) {
    MappedFile f(p);
    ASSERT_TRUE(f.ok());
    const std::vector<uint8_t> whole(f.bytes().begin(), f.bytes().end());
    SetUp();
    ABFHeader hw;
    ReadStatus status = ReadABFHeader(ByteSpan(whole.data(), whole.size()), hw, 2);
    if (status.ok) status = ReadABFData(ByteSpan(whole.data(), whole.size()), hw);
    const int n = hw.ADCChannels;
    const int64_t sampleBytes = hw.DataFormat == 0 ? 2 : 4;
    const int64_t dataEnd = hw.DataOffset + sampleBytes * hw.ActualSamples;
    const bool episodic = hw.OperationMode == 5;
    std::vector<std::vector<float>> first(status.ok ? n : 0);
    for (int k = 0; k < static_cast<int>(first.size()); ++k)
      first[k].assign(TraceSlot(n, k), TraceSlot(n, k) + rec.ChannelSamples[n]);
    std::printf("%s: mode %d, %d channels, %d episodes%s\n", p.filename().string().c_str(),
                hw.OperationMode, n, hw.ActualEpisodes, status.ok ? "" : ", refused whole");

    // Cut inside the header: 300 bytes, and one byte before the data.
    for (int64_t cut : {int64_t{300}, hw.DataOffset - 1}) {
      SCOPED_TRACE(p.filename().string() + " cut in the header at " + std::to_string(cut));
      if (cut <= 0) continue;
      std::vector<uint8_t> b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      SetUp();
      ABFHeader h;
      const ReadStatus r = ReadABFHeader(ByteSpan(b.data(), b.size()), h, 2);
      EXPECT_FALSE(r.ok);
      EXPECT_FALSE(r.reason.empty());
      EXPECT_EQ(abf.ABFReadError, 1);
    }
    if (!status.ok) {
      std::vector<uint8_t> b(whole.begin(), whole.end() - 1);
      SetUp();
      ABFHeader h;
      ReadStatus r = ReadABFHeader(ByteSpan(b.data(), b.size()), h, 2);
      if (r.ok) r = ReadABFData(ByteSpan(b.data(), b.size()), h);
      EXPECT_FALSE(r.ok) << p.filename();
      EXPECT_EQ(r.reason, status.reason) << p.filename();
      continue;
    }
    const int64_t dataBytes = dataEnd - hw.DataOffset;
    for (int64_t cut :
         {hw.DataOffset + dataBytes * 2 / 5, hw.DataOffset + dataBytes * 11 / 20,
          hw.DataOffset + dataBytes * 7 / 10, hw.DataOffset + dataBytes * 17 / 20, dataEnd - 1}) {
      SCOPED_TRACE(p.filename().string() + " cut at " + std::to_string(cut));
      std::vector<uint8_t> b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      const int64_t there = (cut - hw.DataOffset) / sampleBytes / n;  // whole frames
      const int64_t perEpisode = hw.SamplesPerEpisode / n;
      const int64_t declared = hw.ActualSamples / n;
      SetUp();
      ABFHeader h;
      if (episodic && there < perEpisode) {
        // Not one whole episode: refused, naming the cut.
        const ReadStatus r = ParseABFHeader(ByteSpan(b.data(), b.size()), h);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, "the file ends inside episode 1, after " + std::to_string(there) +
                                " of its " + std::to_string(perEpisode) +
                                " samples per channel; no whole episode is there");
        ++kept;
        continue;
      }
      const int64_t frames = episodic ? there - there % perEpisode : there;
      ASSERT_GT(frames, 0);
      ASSERT_TRUE(ReadBytes(b, h));
      EXPECT_EQ(rec.ChannelSamples[n], frames);
      for (int k = 0; k < n; ++k)
        EXPECT_EQ(std::memcmp(TraceSlot(n, k), first[k].data(), sizeof(float) * frames), 0) << k;
      std::string note = " The file ends after " + std::to_string(frames) +
                         " samples of a declared " + std::to_string(declared) + " per channel; " +
                         std::to_string(declared - frames) +
                         (declared - frames == 1 ? " is missing." : " are missing.");
      if (episodic) {
        // Whole episodes are kept; the one the file ends in is named with
        // the samples of it that are there.
        const int64_t k = frames / perEpisode, partial = there - frames;
        EXPECT_EQ(h.ActualEpisodes, k);
        const int64_t missing = declared - there;
        note =
            " The file ends " +
            (partial > 0
                 ? "inside episode " + std::to_string(k + 1) + " of a declared " +
                       std::to_string(hw.ActualEpisodes) + ": " +
                       (k == 1 ? std::string("episode 1") : "episodes 1 to " + std::to_string(k)) +
                       " (" + std::to_string(frames) + " samples per channel) " +
                       (k == 1 ? "is" : "are") + " kept and the " + std::to_string(partial) +
                       " of " + std::to_string(perEpisode) + " samples per channel of episode " +
                       std::to_string(k + 1) + " are left out; "
                 : "after episode " + std::to_string(k) + " of a declared " +
                       std::to_string(hw.ActualEpisodes) + " (" + std::to_string(frames) +
                       " samples per channel); ") +
            std::to_string(missing) + " of a declared " + std::to_string(declared) +
            " samples per channel " + (missing == 1 ? "is" : "are") + " missing.";
      }
      EXPECT_EQ(ShortfallText(reader_shortfall), note);
      ++kept;
    }
    // The whole file notes nothing.
    SetUp();
    ABFHeader h;
    ASSERT_TRUE(ReadBytes(whole, h));
    EXPECT_EQ(ShortfallText(reader_shortfall), "");
  }
  EXPECT_GE(kept, 5 * 15);
}

// The whole open sequence on cut copies in every ABF task: a refusal with a
// message, a silent stop with a reason, or a loaded recording; never more.
TEST_F(AbfBogus, OpenRecordingOnCutCopies) {
  const fs::path out = fs::path(OVN_TEST_WORK) / "abf_cut_copy.abf";
  for (const fs::path& p : RealAbfFiles()) {
    MappedFile f(p);
    const std::vector<uint8_t> whole(f.bytes().begin(), f.bytes().end());
    for (int i = 1; i <= 10; ++i) {
      const size_t cut = whole.size() * i / 10 - (i == 10 ? 0 : 1);
      {
        std::ofstream o(out, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(cut));
      }
      for (int task = 1; task <= 3; ++task) {
        SCOPED_TRACE(p.filename().string() + " cut at " + std::to_string(cut) + " task " +
                     std::to_string(task));
        SetUp();
        const OpenResult r = OpenRecording(task, out);
        EXPECT_TRUE(r.loaded || !r.message.empty() || !r.detail.empty());
        ovn::testing::ExpectRefusalNamesItsReason(r);
        if (!r.loaded) {
          EXPECT_EQ(rec.DataLoaded, 0);
        }
      }
    }
  }
  fs::remove(out);
}

}  // namespace
}  // namespace ovn
