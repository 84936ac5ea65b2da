// Bogus input for the ATF, DDF, CNT, SND and text-table readers: empty and
// random files, and every synthetic file (and the real ATF exports) cut at
// ten lengths. Each must give a value or a refusal, never a read or write out
// of bounds (the sanitizer build checks that), and a stored length never
// covers samples that were not read in this call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/atf.h"
#include "readers/formats/cnt_snd.h"
#include "readers/formats/ddf.h"
#include "readers/formats/text_table.h"
#include "readers/open/open_recording.h"
#include "support/reader_fixtures.h"
#include "support/reader_test_support.h"

namespace ovn {
namespace {

namespace fx = fixtures;

constexpr int32_t kPoison = 300'000;  // samples poisoned at the start of each slot

void Poison() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int n : {1, 2, 3, 4, 8})
    for (int k = 0; k < n; ++k) std::fill_n(TraceSlot(n, k), kPoison, nan);
}

// No NaN in the first `samples` entries of the slots of `n` channels.
void ExpectStored(int n, int32_t samples) {
  ASSERT_GE(samples, 0);
  ASSERT_LE(samples, LayoutCapacity(n));
  const int32_t m = std::min(samples, kPoison);
  for (int k = 0; k < n; ++k)
    for (int32_t i = 0; i < m; ++i)
      if (std::isnan(TraceSlot(n, k)[i])) {
        ADD_FAILURE() << "channel " << k << " sample " << i << " of " << samples << " was not read";
        return;
      }
}

using Reader = void (*)(std::string_view);

void RunATF(std::string_view data) {
  ATFHeader h;
  ParseATFHeader(data, h);
  if (atf.ATFReadError) return;
  const int n = h.SignalCount;
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 4);
  EXPECT_GT(rec.SampleInterval, 0);
  Poison();
  ParseATFCurrent(data, h);
  ExpectStored(n, rec.ChannelSamples[n]);
  Poison();
  ParseATFVoltage(data, h);
  ExpectStored(n, rec.ChannelSamples[n]);
  // Episodic reading on the same header, both with and without header steps.
  for (uint8_t steps : {0, 1}) {
    Poison();
    ParseATFHeader(data, h);
    if (steps && !rec.StepsFromHeader) continue;
    ParseATFSweeps(data, h);
    EXPECT_LE(rec.EpisodeCount, kMaxEpisodes);
    const int32_t len = rec.ChannelSamples[2];
    EXPECT_LE(len, LayoutCapacity(2));
    for (const float* t : {rec.VmTrace, rec.ImTrace})
      if (t)
        for (int32_t i = 0; i < std::min(len, kPoison); ++i)
          if (std::isnan(t[i])) {
            ADD_FAILURE() << "sample " << i << " of " << len << " was not read";
            break;
          }
    if (rec.StepsFromHeader && rec.EpisodeCount > 0) {
      for (int k = 1; k <= rec.EpisodeCount; ++k) {
        EXPECT_LT(rec.EpisodeStart[k], rec.EpisodeEnd[k]);
        EXPECT_GE(rec.EpisodeStart[k], 0);
        EXPECT_LT(rec.EpisodeEnd[k], rec.TraceLength);
      }
    }
  }
}

void RunDDF(std::string_view data) {
  DDFHeader h;
  ParseDDFHeader(data, h);
  Poison();
  ParseDDFData(data, h);
  if (ddf.DDFReadError) return;
  const int n = h.adcnumchannels;
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 4);
  ExpectStored(n, rec.ChannelSamples[n]);
}

void RunCNT(std::string_view data) {
  CNTHeader h;
  Poison();
  ParseCNTFile(data, h);
  if (cntsnd.CNTReadError) {
    EXPECT_EQ(rec.ChannelSamples[1], 0);
    return;
  }
  ExpectStored(1, rec.ChannelSamples[1]);
  EXPECT_GT(rec.SampleInterval, 0);
}

void RunSND(std::string_view data) {
  Poison();
  ParseSNDFile(data);
  if (!rec.DataLoaded) return;
  ExpectStored(2, rec.ChannelSamples[2]);
  EXPECT_GT(rec.SampleInterval, 0);
}

void RunTable(std::string_view data) {
  for (int mode = 1; mode <= 3; ++mode) {
    Poison();
    ParseTextTable(data, mode);
    EXPECT_LE(ev.SpikeCount, kEventCapacity);
    if (rec.ChannelCount >= 1) ExpectStored(rec.ChannelCount, rec.ChannelSamples[rec.ChannelCount]);
  }
}

struct Input {
  std::string name;
  std::string bytes;
  Reader reader;
};

std::vector<Input> Synthetic() {
  std::vector<Input> in;
  in.push_back({"atf episodic", fx::MakeEpisodicATF(3, 40), RunATF});
  in.push_back({"atf episodic, titles", fx::MakeEpisodicATF(3, 40, "\n", false), RunATF});
  in.push_back(
      {"atf gap-free", fx::MakeGapFreeATF({"a", "b", "c"}, {"pA", "mV", "nA"}, 200), RunATF});
  {
    std::string f =
        "ATF\t1.0\r\n\"SignalsExported=Vm\"\r\n\"Dur(I)=0.5\"\r\n\"Inc(I)=10\"\r\n\"Step(I)=0."
        "1\"\r\n"
        "\"Time (s)\"\t\"a (mV)\"\t\"b (mV)\"\r\n";
    for (int r = 0; r < 300; ++r) f += fx::Num(r * 0.002) + "\t-70\t-60\r\n";
    in.push_back({"atf header protocol", f, RunATF});
  }
  for (int n : {1, 2, 3}) {
    fx::DDFSpec s;
    s.channels = n;
    s.units = {"pA", "mV", "ST"};
    s.units.resize(n);
    s.blocks = 3 * n + 1;
    in.push_back({"ddf " + std::to_string(n) + " channels", fx::MakeDDF(s), RunDDF});
  }
  in.push_back({"cnt 4 channels", fx::MakeCNT(4, 10000, 100), RunCNT});
  in.push_back({"cnt 8 channels", fx::MakeCNT(8, 10000, 100), RunCNT});
  in.push_back({"snd", fx::MakeSND(25000), RunSND});
  in.push_back(
      {"table 2 channels", fx::MakeTextTable("t [ms]\tV [mV]\tI [pA]", 50, "\t", 3), RunTable});
  in.push_back({"table spike times", fx::MakeTextTable("spikes", 50, "\t", 1), RunTable});
  return in;
}

class BogusInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
    ResetEventStore();
  }
};

TEST_F(BogusInput, EachSyntheticFileCutAtTenLengths) {
  for (const Input& in : Synthetic()) {
    const size_t size = in.bytes.size();
    for (int c = 0; c <= 10; ++c) {
      // Ten cuts spread over the file, plus the whole file.
      const size_t len = c == 10 ? size : size * c / 10 + (c * 7) % 13;
      SCOPED_TRACE(in.name + " cut at " + std::to_string(std::min(len, size)) + " of " +
                   std::to_string(size));
      in.reader(std::string_view(in.bytes).substr(0, std::min(len, size)));
    }
  }
}

TEST_F(BogusInput, RealATFExportsCutAtTenLengths) {
  for (const char* name : {"model_vc_step.atf", "18702001-step.atf"}) {
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(std::filesystem::path(OVN_DATA_DIR) / name, bytes)) << name;
    for (int c = 1; c <= 10; ++c) {
      const size_t len = c == 10 ? bytes.size() : bytes.size() * c / 10 - 3;
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(len));
      RunATF(std::string_view(bytes).substr(0, len));
    }
  }
}

TEST_F(BogusInput, EmptyAndRandomBytes) {
  const unsigned seed = 20261213;
  std::printf("random bytes seed %u\n", seed);
  std::mt19937 rng(seed);
  std::vector<std::string> inputs = {"", "\n", "\r\r\r", std::string(5000, '\0'),
                                     std::string(5000, '\x41')};
  for (int i = 0; i < 20; ++i) {
    std::string s(static_cast<size_t>(rng() % 4000), '\0');
    for (char& ch : s) ch = static_cast<char>(rng() & 0xFF);
    inputs.push_back(s);
  }
  // Valid first lines followed by random bytes reach past the first check.
  for (int i = 0; i < 5; ++i) {
    inputs.push_back("ATF\t1.0\n\"Time (s)\"\t\"a (pA)\"\n" + inputs[5 + i]);
    inputs.push_back("DTDF\nDATA CHANNELS=2\n CHANNEL\n0\tpA;\n1\tmV;\n" + inputs[5 + i]);
    inputs.push_back("** Kvaro\n*\n" + inputs[5 + i]);
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    for (Reader r : {RunATF, RunDDF, RunCNT, RunSND, RunTable}) r(inputs[i]);
  }
}

// The same inputs through the open sequence of every task, under the name
// of their format: every refusal has a headline that names its reason.
TEST_F(BogusInput, EveryRefusalThroughTheOpenNamesItsReasonInItsHeadline) {
  const auto extensionOf = [](Reader r) -> std::vector<std::string> {
    if (r == RunATF) return {"atf"};
    if (r == RunDDF) return {"ddf"};
    if (r == RunCNT) return {"cnt"};
    if (r == RunSND) return {"snd"};
    return {"txt", "csv"};
  };
  struct Named {
    std::string what, bytes;
    std::vector<std::string> exts;
  };
  std::vector<Named> inputs;
  for (const Input& in : Synthetic())
    for (int c = 0; c <= 10; ++c) {
      const size_t len = std::min(in.bytes.size(), in.bytes.size() * c / 10 + (c * 7) % 13);
      inputs.push_back({in.name + " cut at " + std::to_string(len), in.bytes.substr(0, len),
                        extensionOf(in.reader)});
    }
  std::mt19937 rng(20261214);
  for (int i = 0; i < 10; ++i) {
    std::string s(static_cast<size_t>(rng() % 4000), '\0');
    for (char& ch : s) ch = static_cast<char>(rng() & 0xFF);
    inputs.push_back({"random " + std::to_string(i), s, {"atf", "ddf", "cnt", "snd", "txt"}});
    inputs.push_back({"ATF title and random " + std::to_string(i),
                      "ATF\t1.0\n\"Time (s)\"\t\"a (pA)\"\n" + s,
                      {"atf"}});
  }
  inputs.push_back({"empty", "", {"atf", "ddf", "cnt", "snd", "txt", "abf"}});
  inputs.push_back({"text named .abf", "t [s]\tI [pA]\r\n0\t1\r\n", {"abf"}});
  int refusals = 0;
  for (const Named& in : inputs)
    for (const std::string& ext : in.exts) {
      const auto path = testing::WriteTestFile("bogus_open", "in." + ext, in.bytes);
      for (int task = 1; task <= 4; ++task) {
        SCOPED_TRACE(in.what + " as ." + ext + " in task " + std::to_string(task));
        ResetRecordingStore();
        const OpenResult r = OpenRecording(task, path);
        if (r.loaded) continue;
        ++refusals;
        testing::ExpectRefusalNamesItsReason(r);
      }
    }
  EXPECT_GT(refusals, 500);
}

TEST_F(BogusInput, AbsurdHeaderValues) {
  // A CNT header whose end position lies far beyond the file, a DDF block
  // size of 65,535 samples in a short file, an ATF of 1,023 sweeps of two
  // signals: each stores only what the file and the stores hold.
  RunCNT(fx::MakeCNT(2, 1000, 10, 1.0f, 1.0f, 2'000'000'000));
  fx::DDFSpec s;
  s.blocks = 2;
  std::string f = fx::MakeDDF(s);
  const size_t r = f.find(std::string("\x41\x12", 2));
  fx::PutU16(f, r + 33, 65535);
  RunDDF(f);
  EXPECT_EQ(rec.ChannelSamples[2], 0);
  RunATF(fx::MakeEpisodicATF(600, 3));
}

}  // namespace
}  // namespace ovn
