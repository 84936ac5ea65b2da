#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/threads.h"

namespace ovn {
namespace {

// Each worker squares its own range of this array; nothing is shared.
std::vector<int> g_data;
std::atomic<int> g_calls{0};

void SquareRange(int32_t mut, int32_t ev0, int32_t ev1) {
  for (int i = ev0; i <= ev1; ++i) g_data[i] = i * i;
  ++g_calls;
}

void SquareOrThrow(int32_t mut, int32_t ev0, int32_t ev1) {
  if (mut == 2) throw std::runtime_error("worker 2 fails half-way");
  SquareRange(mut, ev0, ev1);
}

void WindowSum(int32_t mut, int32_t ch0, int32_t ch1, int32_t ev0, int32_t ev1, int32_t pev0,
               int32_t pev1) {
  g_data[mut] = ch0 + ch1 + ev0 + ev1 + pev0 + pev1;
}

class Workers : public ::testing::Test {
 protected:
  void SetUp() override {
    workers = WorkerState{};
    SetGuiDispatcher(&dispatcher);
    g_calls = 0;
  }
  void TearDown() override { SetGuiDispatcher(nullptr); }

  // Starts `count` workers over 0..n-1 in adjoining ranges, the way every
  // starter does; the follow-up counts how often it ran.
  void Start(int count, int n, ThCalcProc proc) {
    g_data.assign(n, -1);
    workers.WorkerCount = count;
    workers.RunningWorkers = 0;
    for (int k = 0; k < count; ++k) {
      int ev0 = n * k / count, ev1 = n * (k + 1) / count - 1;
      ++workers.RunningWorkers;
      TCalcThread::Create(k, ev0, ev1, proc, [this](TCalcThread* t) {
        codes.push_back(t->thcoderesult());
        if (--workers.RunningWorkers > 0) return;
        ++followUps;
      });
    }
  }

  QueueDispatcher dispatcher;
  std::vector<int> codes;
  int followUps = 0;
};

TEST_F(Workers, FourWorkersCoverTheRangeAndFollowUpRunsOnce) {
  Start(4, 1003, SquareRange);
  WaitForWorkers();
  EXPECT_EQ(workers.RunningWorkers, 0);
  EXPECT_EQ(followUps, 1);
  EXPECT_EQ(g_calls, 4);
  for (int i = 0; i < 1003; ++i) ASSERT_EQ(g_data[i], i * i) << i;
  EXPECT_EQ(codes, std::vector<int>(4, 0));
}

TEST_F(Workers, OneFollowUpAfterAWorkerRaised) {
  Start(4, 400, SquareOrThrow);
  WaitForWorkers();
  EXPECT_EQ(followUps, 1);
  int failed = 0;
  for (int c : codes) failed += c;
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(g_data[200], -1);  // worker 2's range was left as it was
  EXPECT_EQ(g_data[399], 399 * 399);
}

TEST_F(Workers, SevenIntegerWorkerGetsItsArgumentsInOrder) {
  g_data.assign(4, 0);
  workers.RunningWorkers = 1;
  int done = 0;
  TCalcThread1::Create(3, 1, 2, 10, 20, 100, 200, WindowSum, [&](TCalcThread1* t) {
    done = t->threadmut();
    --workers.RunningWorkers;
  });
  WaitForWorkers();
  EXPECT_EQ(done, 3);
  EXPECT_EQ(g_data[3], 333);
}

TEST_F(Workers, HandlersRunOnlyWhenTheDispatcherIsPumped) {
  Start(2, 10, SquareRange);
  while (g_calls < 2) std::this_thread::yield();
  EXPECT_EQ(followUps, 0);  // finished, but nothing pumped yet
  WaitForWorkers();
  EXPECT_EQ(followUps, 1);
}

TEST_F(Workers, WorkerCountBounds) {
  struct Case {
    int cpus;
    int wanted;
    double factor;
    int expected;
  };
  const Case cases[] = {
      {1, 4, 1.5, 1},  // floor(1.5 + 0.1) = 1: the work runs on the calling thread
      {2, 4, 1.5, 3},  // floor(3.1)
      {4, 4, 1.5, 4},  {8, 40, 2.0, 16},  // never more than 16
      {3, 40, 2.0, 6}, {8, 0, 1.5, 1},
  };
  for (const Case& c : cases) {
    SetCPUCount(c.cpus);
    EXPECT_EQ(BoundWorkerCount(c.wanted, c.factor), c.expected) << c.cpus << " " << c.wanted;
  }
  SetCPUCount(0);
  EXPECT_EQ(workers.CPUCount, 1);
  // The count the workers are bounded by is the number of CPUs this process
  // may use: at least one, never more than the online processors, and at
  // most the CPUs of its affinity mask.
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  EXPECT_GE(GetCpuCount(), 1);
  EXPECT_LE(GetCpuCount(), sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_LE(GetCpuCount(), CPU_COUNT(&mask));
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

// The chunks of a synchronous split cover the range once, in order, are
// bounded by the processor count and the minimum size, and do not depend on
// anything but the count, the minimum and CPUCount.
TEST(WorkersParallelChunks, CoverTheRangeOnceWithinBounds) {
  struct Case {
    int64_t count, minChunk;
    int32_t cpus;
    int expectChunks;
  };
  const Case cases[] = {{0, 1, 8, 0},      {1, 1, 8, 1},        {10, 100, 8, 1},
                        {1000, 100, 8, 8}, {1000, 300, 8, 3},   {1000, 1, 64, 16},
                        {7, 1, 3, 3},      {1'000'003, 1, 5, 5}};
  for (const Case& c : cases) {
    SetCPUCount(c.cpus);
    std::vector<std::pair<int64_t, int64_t>> seen(16, {-1, -1});
    std::atomic<int> calls{0};
    const int chunks = ParallelChunks(c.count, c.minChunk, [&](int k, int64_t b, int64_t e) {
      seen[static_cast<size_t>(k)] = {b, e};
      ++calls;
    });
    SCOPED_TRACE(c.count);
    EXPECT_EQ(chunks, c.expectChunks);
    EXPECT_EQ(calls.load(), chunks);
    int64_t next = 0;
    for (int k = 0; k < chunks; ++k) {
      EXPECT_EQ(seen[static_cast<size_t>(k)].first, next);
      EXPECT_GT(seen[static_cast<size_t>(k)].second, next);
      next = seen[static_cast<size_t>(k)].second;
    }
    EXPECT_EQ(next, c.count);
  }
  SetCPUCount(1);
}

// 16 pieces of work on 6 threads once gave the last thread 6 of them (the
// remainder of 16 / 6 on top of its 2), so it ran for 6/16 of the time of one
// thread. Every split keeps each thread within one item of every other.
TEST(WorkersParallelChunks, ThreadedSharesDifferByAtMostOne) {
  struct Case {
    int64_t count, minChunk;
    int32_t cpus;
  };
  const Case cases[] = {{16, 1, 6}, {16, 1, 12}, {16, 1, 7},        {16, 1, 16},    {17, 1, 16},
                        {5, 1, 16}, {100, 1, 8}, {1'000'007, 1, 6}, {1000, 90, 12}, {31, 2, 4}};
  for (const Case& c : cases) {
    SetCPUCount(c.cpus);
    std::vector<int64_t> sizes(16, -1);
    const int chunks = ParallelChunks(c.count, c.minChunk, [&](int k, int64_t b, int64_t e) {
      sizes[static_cast<size_t>(k)] = e - b;
    });
    SCOPED_TRACE(testing::Message() << c.count << " items, " << c.cpus << " cpus");
    EXPECT_EQ(chunks, ParallelChunkCount(c.count, c.minChunk));
    EXPECT_EQ(chunks, std::min<int64_t>({c.count / c.minChunk, c.cpus, kMaxWorkers}));
    sizes.resize(static_cast<size_t>(chunks));
    const auto [lo, hi] = std::minmax_element(sizes.begin(), sizes.end());
    EXPECT_LE(*hi - *lo, 1);
    EXPECT_GE(*lo, c.minChunk);
  }
  SetCPUCount(1);
}

// Pieces taken in turn by whichever thread is free: each piece runs exactly
// once, on at most CPUCount threads (and at most 16, at most one per piece).
TEST(WorkersParallelPieces, ThreadedEveryPieceRunsOnce) {
  struct Case {
    int pieces;
    int32_t cpus;
    int threads;
  };
  const Case cases[] = {{0, 8, 0}, {1, 8, 1}, {3, 8, 3}, {64, 6, 6}, {64, 40, 16}, {10, 1, 1}};
  for (const Case& c : cases) {
    SetCPUCount(c.cpus);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(std::max(c.pieces, 1)));
    const int threads =
        ParallelPieces(c.pieces, [&](int p) { runs[static_cast<size_t>(p)].fetch_add(1); });
    SCOPED_TRACE(testing::Message() << c.pieces << " pieces, " << c.cpus << " cpus");
    EXPECT_EQ(threads, c.threads);
    for (int p = 0; p < c.pieces; ++p) EXPECT_EQ(runs[static_cast<size_t>(p)].load(), 1) << p;
  }
  SetCPUCount(1);
}

}  // namespace
}  // namespace ovn
