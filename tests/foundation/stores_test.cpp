#include "foundation/stores.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ovn {
namespace {

class Stores : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  void SetUp() override {
    ResetRecordingStore();
    ResetEventStore();
  }
};

long ResidentPages() {
  long size = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
  std::fclose(f);
  return resident;
}

TEST(SampleStoreReserve, CostsNoResidentMemoryUntilWritten) {
  ReleaseSampleStore();
  long before = ResidentPages();
  ASSERT_TRUE(ReserveSampleStore());
  long after = ResidentPages();
  ASSERT_GE(before, 0);
  const long pageSize = 4096;
  EXPECT_LT((after - before) * pageSize, 64L * 1024 * 1024);
  // The last sample of every block is addressable and starts at zero.
  EXPECT_EQ(rec.TraceStore[kTraceStoreSize - 1], 0.0f);
  EXPECT_EQ(rec.SweepStore[kSweepStoreSize - 1], 0.0f);
}

TEST_F(Stores, StartViewsPointAtTwoChannelLayout) {
  EXPECT_EQ(rec.ImTrace, rec.TraceStore);
  EXPECT_EQ(rec.VmTrace, rec.TraceStore + 62'914'560);
  EXPECT_EQ(rec.ImWork, rec.WorkStore);
  EXPECT_EQ(rec.VmWork, rec.WorkStore + 62'914'560);
}

TEST_F(Stores, SlotOffsetsForEachLayout) {
  struct Case {
    int channels;
    int k;
    long offset;
  };
  const Case cases[] = {
      {1, 0, 0},           {2, 1, 62'914'560}, {3, 2, 83'886'080}, {4, 3, 94'371'840},
      {8, 7, 110'100'480}, {4, 4, -1},         {5, 0, -1},         {0, 0, -1},
  };
  for (const Case& c : cases) {
    float* p = TraceSlot(c.channels, c.k);
    if (c.offset < 0) {
      EXPECT_EQ(p, nullptr) << c.channels << " " << c.k;
    } else {
      EXPECT_EQ(p - rec.TraceStore, c.offset) << c.channels << " " << c.k;
    }
  }
  EXPECT_EQ(WorkSlot(8, 0), nullptr);  // the 8-channel layout is raw only
  EXPECT_TRUE(FitsChannelSlot(3, 41'943'040));
  EXPECT_FALSE(FitsChannelSlot(3, 41'943'041));
  EXPECT_FALSE(FitsChannelSlot(5, 1));
}

TEST_F(Stores, ScratchAtTheHalfSlotBoundary) {
  rec.ChannelCount = 1;
  rec.VmChannel[0] = 0;
  rec.SampleInterval = 1e-4;
  rec.ChannelSamples[1] = 62'914'559;
  SetChannelBuffers();
  ASSERT_NE(rec.TraceScratch, nullptr);
  EXPECT_EQ(rec.TraceScratch - rec.TraceStore, 62'914'560);
  EXPECT_EQ(rec.ChannelCapacity, kTraceStoreSize);
  EXPECT_DOUBLE_EQ(rec.TraceDuration, 62'914'559 * 1e-4);

  rec.ChannelSamples[1] = 62'914'560;
  SetChannelBuffers();
  EXPECT_EQ(rec.TraceScratch, nullptr);
}

TEST_F(Stores, FourChannelVmOnChannelThree) {
  rec.ChannelCount = 4;
  rec.VmChannel[0] = 3;
  rec.ImChannel[0] = 0;
  rec.ChannelSamples[4] = 1000;
  SetChannelBuffers();
  EXPECT_EQ(rec.VmTrace - rec.TraceStore, 94'371'840);
  EXPECT_EQ(rec.VmWork - rec.WorkStore, 94'371'840);
  EXPECT_EQ(rec.ImTrace, rec.TraceStore);
  EXPECT_EQ(rec.ChannelCapacity, 31'457'280);
  EXPECT_EQ(rec.TraceLength, 1000);
}

TEST_F(Stores, MissingRoleLeavesRawViewEmptyAndWorkViewInPlace) {
  float* oldVmWork = rec.VmWork;
  rec.ChannelCount = 2;
  ResetChannelRoles();
  rec.ImChannel[0] = 0;
  rec.ChannelSamples[2] = 10;
  SetChannelBuffers();
  EXPECT_EQ(rec.VmTrace, nullptr);
  EXPECT_EQ(rec.VmWork, oldVmWork);
  EXPECT_NE(rec.ImTrace, nullptr);

  rec.ChannelCount = 5;  // not a sampled-trace layout: everything empty
  SetChannelBuffers();
  EXPECT_EQ(rec.ImTrace, nullptr);
  EXPECT_EQ(rec.TraceLength, 0);
  EXPECT_EQ(rec.ChannelCapacity, 0);
}

TEST_F(Stores, FifthRoleMatchIsDropped) {
  ResetChannelRoles();
  for (int ch = 0; ch < 5; ++ch) AddChannelRole(rec.VmChannel, ch);
  EXPECT_EQ(rec.VmChannel[0], 0);
  EXPECT_EQ(rec.VmChannel[3], 3);
}

TEST_F(Stores, DetectVmImChannelsByMeanLevel) {
  struct Case {
    float level0[3], level1[3];
    int task;
    int vm, im;
  };
  const Case cases[] = {
      {{-65, -65, -65}, {20, 20, 20}, 1, 0, 1},       // Vm on channel 0, Im on channel 1
      {{5, 5, 5}, {-70, -70, -70}, 1, 1, 0},          // swapped
      {{-65, -65, -65}, {-70, -70, -70}, 1, 0, 255},  // two voltage channels: the first wins
      {{-200, -200, -200}, {40, 40, 40}, 1, 255, 255},
      {{-30, -30, -30}, {30, 30, 30}, 1, 255, 255},  // the bounds themselves are outside
      // A mean of -30.0000006 in double is -30 as float32: no role.
      {{-30, -30, -30.000002f}, {30, 30, 30}, 1, 255, 255},
      {{-65, -65, -65}, {20, 20, 20}, 2, 255, 255},  // other tasks do nothing
  };
  for (const Case& c : cases) {
    ResetChannelRoles();
    float* s0 = TraceSlot(2, 0);
    float* s1 = TraceSlot(2, 1);
    for (int k = 0; k < 3; ++k) {
      s0[10 * k] = c.level0[k];
      s1[10 * k] = c.level1[k];
    }
    DetectVmImChannels(c.task);
    EXPECT_EQ(rec.VmChannel[0], c.vm) << c.level0[2] << " " << c.level1[2];
    EXPECT_EQ(rec.ImChannel[0], c.im) << c.level0[2] << " " << c.level1[2];
  }
}

TEST_F(Stores, SpikeTimesShareMemoryWithMepscAmplitudes) {
  ev.MepscAmp[7] = 12.5f;
  ev.SpikeTimes[7] = 3.25f;
  EXPECT_EQ(ev.MepscAmp[7], 3.25f);
  EXPECT_EQ(ev.ClusterLastSpike, ev.EventCorrEndPos);
  EXPECT_EQ(ev.SymbolHist, ev.MepscAmpHist);
}

TEST_F(Stores, PlateSpikeListStrides) {
  struct Case {
    int wells, well, el, sub;
    long i;
    long index;
  };
  const Case cases[] = {
      {1, 0, 63, 1, 5, 63L * 1'966'080 + 983'040 + 5},
      {24, 23, 15, 0, 0, 23L * 5'242'880 + 15L * 327'680},
      {48, 47, 15, 1, 81'919, 125'829'119},
      {96, 95, 7, 1, 81'919, 125'829'119},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MEASpikeIndex(c.wells, c.well, c.el, c.sub, c.i), c.index) << c.wells;
  EXPECT_EQ(MEASpikeCountRef(96, 95, 8, 0), nullptr);  // no electrode 8 on a 96-well plate
  EXPECT_EQ(MEASpikeCountRef(24, 0, 1, 0), &rec.MEASpikeCounts24[2]);
}

TEST_F(Stores, SweepAndRegionAddresses) {
  EXPECT_EQ(SweepData(0, 1), rec.SweepStore);
  EXPECT_EQ(SweepData(1, 320) + kSweepSamples - rec.SweepStore, kSweepStoreSize);
  EXPECT_EQ(SweepData(0, 0), nullptr);
  EXPECT_EQ(SweepData(2, 1), nullptr);
  EXPECT_EQ(EventWindowData(7, 320) + kEventWindowSamples - rec.SweepStore, kSweepStoreSize);
  EXPECT_EQ(MUASlot(MUASymbolHist, 63) + kMUASlotSize - rec.WorkStore, 13L * 7'864'320);
}

// ---- page use -----------------------------------------------------------------------

// The flags of the mapping that holds p, from /proc/self/smaps ("hg": huge
// pages wanted, "nh": no huge pages); empty when no mapping holds p.
std::string VmFlagsAt(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto a = reinterpret_cast<uintptr_t>(p);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 &&
        line.find(' ') != std::string::npos && line.find(':') > line.find(' ')) {
      inside = a >= lo && a < hi;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.substr(8) + " ";
    }
  }
  return "";
}

bool HasFlag(const void* p, const char* flag) {
  return VmFlagsAt(p).find(std::string(" ") + flag + " ") != std::string::npos;
}

int64_t PageBytes() {
  return sysconf(_SC_PAGESIZE);
}

// A plate's spike views, the multi-unit regions and the sweeps write the
// first values of many fixed-capacity slots: each slot commits the small
// pages it touches, not a 2 MiB page (768 slots would otherwise hold about
// 1.5 GB of which they use 3 KB).
TEST_F(Stores, SparseSlotsCommitOnlyThePagesTheyTouch) {
  ReleaseSamplePages();
  AdviseSamplePages(rec.TraceStore, kTraceStoreSize, PageUse::Sparse);  // as a spike-list open does
  int plateSlots = 0, regionSlots = 0, sweeps = 0;
  for (int w = 0; w < 48; ++w)
    for (int e = 0; e < 16; ++e, ++plateSlots)
      for (int i = 0; i < 200; ++i) rec.TraceStore[MEASpikeIndex(48, w, e, 0, i)] = 0.5f + i;
  for (int r = 0; r < kMUARegionCount; ++r)
    for (int e = 0; e < kMaxElectrodes; ++e, ++regionSlots)
      for (int i = 0; i < 300; ++i) MUASlot(r, e)[i] = 1.0f;
  for (int slot = 0; slot < kSweepSlots; ++slot)
    for (int k = 1; k <= kMaxEpisodes; ++k, ++sweeps)
      for (int i = 0; i < 500; ++i) SweepData(slot, k)[i] = -70.0f;
  // Each slot's first values lie on at most two pages.
  const int64_t two = 2 * PageBytes();
  EXPECT_LE(ResidentSampleBytes(rec.TraceStore, kTraceStoreSize), plateSlots * two);
  EXPECT_LE(ResidentSampleBytes(rec.WorkStore, kWorkStoreSize), regionSlots * two);
  EXPECT_LE(ResidentSampleBytes(rec.SweepStore, kSweepStoreSize), sweeps * two);
  EXPECT_GT(ResidentSampleBytes(rec.TraceStore, kTraceStoreSize), 0);

  ReleaseSamplePages();
  EXPECT_EQ(ResidentSampleBytes(rec.TraceStore, kTraceStoreSize), 0);
  EXPECT_EQ(ResidentSampleBytes(rec.WorkStore, kWorkStoreSize), 0);
  EXPECT_EQ(ResidentSampleBytes(rec.SweepStore, kSweepStoreSize), 0);
  // Released pages read as zeros.
  EXPECT_EQ(rec.TraceStore[MEASpikeIndex(48, 3, 4, 0, 7)], 0.0f);
  EXPECT_EQ(MUASlot(MUASDF, 9)[5], 0.0f);
  EXPECT_EQ(SweepData(1, 17)[99], 0.0f);
}

// The hint each range carries: TraceStore dense, the other blocks sparse;
// a dense work range is widened to whole 2 MiB pages and leaves the rest of
// its block sparse; a release restores each block's own hint.
TEST_F(Stores, HugePageHintsFollowTheRangesAndAReleaseRestoresThem) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "the kernel has no transparent huge pages";
  ReleaseSamplePages();
  EXPECT_TRUE(HasFlag(rec.TraceStore, "hg")) << VmFlagsAt(rec.TraceStore);
  EXPECT_TRUE(HasFlag(rec.TraceStore + kTraceStoreSize - 1, "hg"));
  EXPECT_TRUE(HasFlag(rec.WorkStore, "nh")) << VmFlagsAt(rec.WorkStore);
  EXPECT_TRUE(HasFlag(rec.SweepStore + kSweepStoreSize / 2, "nh"));

  AdviseSamplePages(rec.TraceStore, kTraceStoreSize, PageUse::Sparse);
  EXPECT_TRUE(HasFlag(rec.TraceStore + kTraceStoreSize / 3, "nh"));
  float* work = WorkSlot(2, 1);
  AdviseSamplePages(work + 100, 3'000'000, PageUse::Dense);
  EXPECT_TRUE(HasFlag(work + 100, "hg"));
  EXPECT_TRUE(HasFlag(work + 3'000'099, "hg"));
  EXPECT_TRUE(HasFlag(rec.WorkStore, "nh"));
  EXPECT_TRUE(HasFlag(work + 3'000'100 + (2 << 20), "nh"));
  // A range outside the blocks is left alone.
  std::vector<float> other(1000);
  AdviseSamplePages(other.data(), 1000, PageUse::Dense);
  EXPECT_EQ(ResidentSampleBytes(other.data(), 1000), -1);

  ReleaseSamplePages();
  EXPECT_TRUE(HasFlag(rec.TraceStore + kTraceStoreSize / 3, "hg"));
  EXPECT_TRUE(HasFlag(work + 100, "nh"));
}

// A dense trace written from end to end is given back whole.
TEST_F(Stores, ReleaseGivesBackADenseTrace) {
  ReleaseSamplePages();
  const int32_t n = 8'000'000;  // 32 MB
  float* t = TraceSlot(1, 0);
  for (int32_t i = 0; i < n; ++i) t[i] = static_cast<float>(i % 1000);
  EXPECT_GE(ResidentSampleBytes(t, n), int64_t{n} * 4);
  ReleaseSamplePages();
  EXPECT_EQ(ResidentSampleBytes(rec.TraceStore, kTraceStoreSize), 0);
  EXPECT_EQ(t[n - 1], 0.0f);
}

}  // namespace
}  // namespace ovn
