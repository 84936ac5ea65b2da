/*
 * Starts detached worker threads that run one calculation procedure and report back to the GUI
 * thread, and offers synchronous helpers that split work over several threads. Create builds a
 * worker and runs Execute on a new thread. RunThenReport records the result code and posts a
 * closure that runs the completion handler and then deletes the worker. That closure runs only
 * when the GUI thread pumps the dispatcher, which WaitForWorkers does until RunningWorkers drops
 * to 0. ParallelChunks and ParallelPieces join their own threads before returning and take their
 * thread count from ParallelChunkCount and the shared CPUCount.
 */
#include "foundation/threads.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace ovn {

WorkerState workers;

void QueueDispatcher::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(fn));
}

void QueueDispatcher::processPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The queue is swapped out under the lock and the batch runs without it, so a callback can
    // post again without deadlocking; anything it posts waits for the next call.
    batch.swap(queue_);
  }
  for (auto& fn : batch) fn();
}

size_t QueueDispatcher::pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

namespace {

// Runs the worker's procedure (an exception goes no further: result code 1,
// and the handler still runs). After posting, the worker's thread no longer
// touches the object: the GUI thread runs the handler and frees the worker.
template <class Worker, class Handler, class Calc>
void RunThenReport(Worker* w, const Handler& ondone, Calc calc) {
  w->Fthcode = 0;
  try {
    calc();
  } catch (...) {
    w->Fthcode = 1;
  }
  // Capturing ondone by reference works because it is the worker's own member, which lives until
  // the delete that follows the handler.
  workers.Dispatcher->post([w, &ondone] {
    if (ondone) ondone(w);
    delete w;
  });
}

}  // namespace

TCalcThread* TCalcThread::Create(int32_t m, int32_t ev0, int32_t ev1, ThCalcProc thproc,
                                 ThDoneHandler ondone) {
  assert(workers.Dispatcher && "install a GuiDispatcher before starting workers");
  auto* t = new TCalcThread;
  t->Fthmut = m;
  t->Fevent0 = ev0;
  t->Fevent1 = ev1;
  t->Fcproc = thproc;
  t->ondone_ = std::move(ondone);
  // The thread is detached and the worker frees itself, so the returned pointer is only valid
  // until its handler has run on the GUI thread.
  std::thread([t] { t->Execute(); }).detach();
  return t;
}

void TCalcThread::Execute() {
  RunThenReport(this, ondone_, [this] { Fcproc(Fthmut, Fevent0, Fevent1); });
}

TCalcThread1* TCalcThread1::Create(int32_t m, int32_t ch0, int32_t ch1, int32_t ev0, int32_t ev1,
                                   int32_t pev0, int32_t pev1, ThCalcProc1 thproc,
                                   ThDoneHandler1 ondone) {
  assert(workers.Dispatcher && "install a GuiDispatcher before starting workers");
  auto* t = new TCalcThread1;
  t->Fthmut = m;
  t->FCh0 = ch0;
  t->FCh1 = ch1;
  t->Fevent0 = ev0;
  t->Fevent1 = ev1;
  t->Fpevent0 = pev0;
  t->Fpevent1 = pev1;
  t->Fcproc = thproc;
  t->ondone_ = std::move(ondone);
  std::thread([t] { t->Execute(); }).detach();
  return t;
}

void TCalcThread1::Execute() {
  RunThenReport(this, ondone_,
                [this] { Fcproc(Fthmut, FCh0, FCh1, Fevent0, Fevent1, Fpevent0, Fpevent1); });
}

void SetCPUCount(int32_t reported) {
  // A negative count also gives 1, so the worker bounds never start from zero CPUs.
  workers.CPUCount = reported > 0 ? reported : 1;
}

int32_t BoundWorkerCount(int32_t wanted, double factor) {
  // For factor 1.5 and 4 CPUs: floor(6.0 + 0.1) = 6. The 0.1 keeps a product that rounds just
  // below a whole number from losing one. With wanted 10, n becomes 6.
  int32_t byCpu = static_cast<int32_t>(std::floor(factor * workers.CPUCount + 0.1));
  int32_t n = wanted;
  if (n > kMaxWorkers) n = kMaxWorkers;
  if (n > byCpu) n = byCpu;
  return n < 1 ? 1 : n;
}

void SetGuiDispatcher(GuiDispatcher* d) {
  workers.Dispatcher = d;
}

void WaitForWorkers() {
  while (workers.RunningWorkers > 0 && workers.Dispatcher) {
    workers.Dispatcher->processPending();
    // Checks again after pumping, so there is no 6 ms sleep once the last completion has run.
    if (workers.RunningWorkers <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
  }
}

int ParallelChunkCount(int64_t count, int64_t minChunk) {
  if (count <= 0) return 0;
  if (minChunk < 1) minChunk = 1;
  // For count 1000, minChunk 300 and 8 CPUs: min(3, 8, 16) = 3. For count 100, the result 0 is
  // raised to 1 below.
  const int64_t chunks = std::min<int64_t>({count / minChunk, workers.CPUCount, kMaxWorkers});
  return static_cast<int>(std::max<int64_t>(chunks, 1));
}

int ParallelChunks(int64_t count, int64_t minChunk,
                   const std::function<void(int chunk, int64_t begin, int64_t end)>& fn) {
  const int64_t chunks = ParallelChunkCount(count, minChunk);
  if (chunks == 0) return 0;
  // Chunk c starts at floor(c x count / chunks): the sizes differ by at most
  // one item, so no thread waits for another's extra share. (The counts are
  // of items held in memory, far below 2^59: the product cannot overflow.)
  auto bounds = [&](int64_t c) {
    // For count 10 in 3 chunks: 0..3, 3..6 and 6..10.
    return std::pair<int64_t, int64_t>{c * count / chunks, (c + 1) * count / chunks};
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(chunks - 1));
  for (int64_t c = 1; c < chunks; ++c) {
    // A pair, not a structured binding: clang 14 (the fuzz builds) cannot
    // capture those.
    const std::pair<int64_t, int64_t> r = bounds(c);
    // c and r are copied because they change on every loop pass; fn is captured by reference,
    // which is fine because every thread is joined before the function returns.
    threads.emplace_back([&fn, c, r] { fn(static_cast<int>(c), r.first, r.second); });
  }
  const auto [b0, e0] = bounds(0);
  fn(0, b0, e0);
  for (std::thread& t : threads) t.join();
  return static_cast<int>(chunks);
}

int ParallelPieces(int pieces, const std::function<void(int piece)>& fn) {
  const int threads = ParallelChunkCount(pieces, 1);
  if (threads == 0) return 0;
  std::atomic<int> next{0};
  // Each fetch_add hands out a distinct piece, so relaxed order is enough; the joins make each
  // piece's writes visible to the caller.
  auto run = [&fn, &next, pieces] {
    for (int p = next.fetch_add(1, std::memory_order_relaxed); p < pieces;
         p = next.fetch_add(1, std::memory_order_relaxed))
      fn(p);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(threads - 1));
  for (int t = 1; t < threads; ++t) helpers.emplace_back(run);
  // The calling thread takes pieces as well, so only threads - 1 helper threads are started.
  run();
  for (std::thread& t : helpers) t.join();
  return threads;
}

}  // namespace ovn
