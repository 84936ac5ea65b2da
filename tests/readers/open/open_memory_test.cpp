// Resident memory of the sample blocks through a series of opens: it follows
// the recording loaded now. A large recording's pages go back when a smaller
// recording or a refused file follows, and a plate's spike list commits the
// small pages of the slots it fills, not 2 MiB pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/open/open_recording.h"
#include "support/abf_writer.h"
#include "support/reader_test_support.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// A gap-free ABF 2 of one int16 current channel of n samples at 20 kHz.
fs::path WriteGapFree(const std::string& name, size_t n) {
  testing::SynthABF s;
  s.mode = 3;
  s.dataFormat = 0;
  s.intervalUs = 50;
  s.channels = {{"Im", "pA", 0.01f}};
  s.int16Data.resize(n);
  for (size_t i = 0; i < n; ++i) s.int16Data[i] = static_cast<int16_t>(i % 2000 - 1000);
  const std::vector<uint8_t> b = testing::WriteABF(s);
  return testing::WriteTestFile("open_memory", name, std::string(b.begin(), b.end()));
}

int64_t Resident(float* block, int32_t size) {
  return ResidentSampleBytes(block, size);
}

class OpenMemory : public testing::FreshStoresTest {};

TEST_F(OpenMemory, ResidentSamplesFollowTheRecordingLoadedNow) {
  constexpr int64_t kMB = 1 << 20;
  const size_t bigSamples = 16'000'000, smallSamples = 100'000;
  const fs::path big = WriteGapFree("big.abf", bigSamples);
  const fs::path small = WriteGapFree("small.abf", smallSamples);
  const fs::path garbage =
      testing::WriteTestFile("open_memory", "garbage.abf", std::string(100'000, 'x'));
  const fs::path plate = fs::path(OVN_DATA_DIR) / "plate1_DIV3_spike_list.csv";

  struct Step {
    const char* what;
    int task;
    fs::path file;
    bool loaded;
    int64_t minTrace, maxTrace;  // resident bytes of TraceStore after the open
  };
  // The small recording needs 0.4 MB: a 2 MiB page and one more at its end
  // are the most it may round up to. The plate's 100,957 spikes fill 269
  // slots of 320 KB each: 1.1 MB of pages (538 MB as 2 MiB pages).
  const int64_t bigBytes = static_cast<int64_t>(bigSamples) * 4;
  const Step steps[] = {
      {"large", 2, big, true, bigBytes, bigBytes + 4 * kMB},
      {"smaller after the large", 2, small, true, 1, 4 * kMB},
      {"large again", 2, big, true, bigBytes, bigBytes + 4 * kMB},
      {"refused after the large", 2, garbage, false, 0, 0},
      {"large again", 2, big, true, bigBytes, bigBytes + 4 * kMB},
      {"plate spike list after the large", 3, plate, true, 1, 4 * kMB},
      {"large after the plate", 2, big, true, bigBytes, bigBytes + 4 * kMB},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // What an analysis of the previous recording leaves in the other blocks.
    std::fill_n(WorkSlot(1, 0), 1'000'000, 1.0f);
    for (int r = 0; r < kMUARegionCount; ++r) MUASlot(r, 5)[3] = 2.0f;
    std::fill_n(SweepData(1, 9), kSweepSamples, -70.0f);
    const OpenResult r = OpenRecording(s.task, s.file);
    ASSERT_EQ(r.loaded, s.loaded) << r.message << " / " << r.detail;
    const int64_t trace = Resident(rec.TraceStore, kTraceStoreSize);
    EXPECT_GE(trace, s.minTrace);
    EXPECT_LE(trace, s.maxTrace);
    // These opens write nothing into the work and sweep blocks: what the
    // previous recording's analysis left there is gone.
    EXPECT_EQ(Resident(rec.WorkStore, kWorkStoreSize), 0);
    EXPECT_EQ(Resident(rec.SweepStore, kSweepStoreSize), 0);
  }
}

}  // namespace
}  // namespace ovn
