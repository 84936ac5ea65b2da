// A recording that shrinks while it is mapped (copied over, rewritten by the
// acquisition program, replaced by a sync client): the pages past its new end
// would raise SIGBUS and end the program. The reads go on over zeros, the
// mapping says it shrank, and the open is refused with the reason, leaving
// the state of the recording opened before as it was (its samples may be
// overwritten: the read got that far).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/io/mapped_file.h"
#include "readers/open/open_recording.h"
#include "support/abf_writer.h"
#include "support/reader_fixtures.h"
#include "support/reader_test_support.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

fs::path Write(const std::string& name, const std::string& bytes) {
  return testing::WriteTestFile("shrinking", name, bytes);
}

// Cuts the file to `size` bytes from a second thread and waits for it.
void CutFromAnotherThread(const fs::path& p, uintmax_t size) {
  std::thread t([&] { fs::resize_file(p, size); });
  t.join();
}

uint64_t SumOf(const MappedFile& f) {
  uint64_t s = 0;
  for (uint8_t b : f.bytes()) s += b;
  return s;
}

constexpr size_t kBig = 8 << 20;  // 8 MiB of 0x01

TEST(ShrinkingFile, ReadsPastTheNewEndFindZerosAndSaySo) {
  struct Case {
    const char* what;
    uintmax_t cut;
  };
  // Cut on a page boundary (every later page faults) and inside a page (its
  // tail reads as zeros without a fault; only the size tells).
  const Case cases[] = {{"to nothing", 0}, {"to one page", 4096}, {"inside a page", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = Write("big.bin", std::string(kBig, '\x01'));
    const uint64_t before = MappedFileShrinkCount();
    {
      MappedFile f(p);
      ASSERT_TRUE(f.ok());
      ASSERT_EQ(f.bytes().size(), kBig);
      EXPECT_FALSE(f.shrank());
      CutFromAnotherThread(p, c.cut);
      const uint64_t sum = SumOf(f);  // would raise SIGBUS
      EXPECT_LE(sum, c.cut);
      EXPECT_TRUE(f.shrank());
    }
    EXPECT_EQ(MappedFileShrinkCount(), before + 1);
  }
}

TEST(ShrinkingFile, ACutWhileTheReadRunsEndsTheReadNotTheProgram) {
  const fs::path p = Write("race.bin", std::string(kBig, '\x01'));
  MappedFile f(p);
  ASSERT_TRUE(f.ok());
  std::atomic<bool> reading{false};
  std::thread cutter([&] {
    while (!reading.load()) std::this_thread::yield();
    fs::resize_file(p, 4096);
  });
  uint64_t sum = 0;
  for (int round = 0; round < 20; ++round) {
    reading.store(true);
    sum = SumOf(f);
  }
  cutter.join();
  sum = SumOf(f);
  EXPECT_EQ(sum, 4096u);
  EXPECT_TRUE(f.shrank());
}

TEST(ShrinkingFile, OnlyTheMappingThatShrankIsMarked) {
  const fs::path a = Write("a.bin", std::string(kBig, '\x01'));
  const fs::path b = Write("b.bin", std::string(kBig, '\x01'));
  MappedFile fa(a), fb(b);
  ASSERT_TRUE(fa.ok() && fb.ok());
  CutFromAnotherThread(a, 0);
  uint64_t sa = 0, sb = 0;
  std::thread ta([&] { sa = SumOf(fa); });
  std::thread tb([&] { sb = SumOf(fb); });
  ta.join();
  tb.join();
  EXPECT_EQ(sa, 0u);
  EXPECT_EQ(sb, kBig);
  EXPECT_TRUE(fa.shrank());
  EXPECT_FALSE(fb.shrank());
}

// ---- through the open sequence ---------------------------------------------

fs::path g_cutPath;
uintmax_t g_cutTo = 0;

// Runs in the reader right after the file was mapped.
void CutMappedRecording(const fs::path& p) {
  if (p == g_cutPath) CutFromAnotherThread(p, g_cutTo);
}

std::string GapFreeAbf(size_t samples) {
  ovn::testing::SynthABF s;
  s.mode = 3;
  s.channels = {{"Vm", "mV"}, {"Im", "pA"}};
  s.int16Data.resize(samples);
  for (size_t i = 0; i < samples; ++i) s.int16Data[i] = static_cast<int16_t>(i % 300);
  const std::vector<uint8_t> b = ovn::testing::WriteABF(s);
  return std::string(b.begin(), b.end());
}

class ShrinkingOpen : public testing::FreshStoresTest {
 protected:
  void TearDown() override { SetAfterMapHook(nullptr); }
};

TEST_F(ShrinkingOpen, ARecordingCutWhileItIsReadIsRefusedAndThePreviousOneStays) {
  struct Case {
    const char* what;
    int task;
    std::string name;
    std::string bytes;
    uintmax_t cut;
    std::string message;  // a read that failed, with why
  };
  const std::string abf = GapFreeAbf(400000);
  std::string atf =
      "ATF\t1.0\r\n7\t2\r\n\"AcquisitionMode=Gap Free\"\r\n\"SignalsExported=Im\"\r\n";
  atf += "\"Time (s)\"\t\"Im (pA)\"\r\n";
  for (int r = 0; r < 200000; ++r)
    atf += fixtures::Num(r * 1e-4) + "\t" + fixtures::Num(r % 7) + "\r\n";
  const Case cases[] = {
      {"ABF gap-free, data cut", 2, "cut.abf", abf, 8192,
       "Error opening cut.abf\rthe file shrank while it was read"},
      {"ABF gap-free, cut inside the header page", 3, "cut2.abf", abf, 3000,
       "Error opening cut2.abf\rthe file shrank while it was read"},
      {"ATF gap-free, rows cut", 2, "cut.atf", atf, 100000,
       "Error opening cut.atf\rthe file shrank while it was read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SetAfterMapHook(nullptr);
    const OpenResult prev = OpenRecording(2, Write("previous.ddf", fixtures::MakeDDF({})));
    ASSERT_TRUE(prev.loaded) << prev.detail;
    const int32_t length = rec.TraceLength;
    const double interval = rec.SampleInterval;

    g_cutPath = Write(c.name, c.bytes);
    g_cutTo = c.cut;
    SetAfterMapHook(CutMappedRecording);
    const OpenResult r = OpenRecording(c.task, g_cutPath);
    SetAfterMapHook(nullptr);
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.detail, kShrankReason);
    EXPECT_EQ(rec.DataLoaded, 0);
    EXPECT_EQ(rec.TraceLength, length);
    EXPECT_EQ(rec.SampleInterval, interval);
  }
}

}  // namespace
}  // namespace ovn
