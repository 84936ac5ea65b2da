// Worker threads: two worker classes that run one calculation procedure over
// an index range on a std::thread and hand their completion to the GUI thread.
//
// A worker is created running and frees itself. When its procedure returns
// (or throws: the exception is caught in the worker and Fthcode becomes 1),
// it posts its completion handler through the GuiDispatcher; the handler runs
// on the GUI thread when that thread pumps the dispatcher, with the finished
// worker as argument, and the worker is deleted right after it.
//
// The counters below are touched only on the GUI thread (the starter and the
// completion handlers), so they need no lock. Every place that waits for
// workers must pump the dispatcher (WaitForWorkers does): waiting without
// pumping deadlocks, since the handlers that count down never run.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace ovn {

// Posts work to the GUI thread. The program implements it with Qt's queued
// invocation; tests and headless tools use QueueDispatcher and drain it.
class GuiDispatcher {
 public:
  virtual ~GuiDispatcher() = default;
  // May be called from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // GUI thread: runs what has been posted so far (Qt: processEvents).
  virtual void processPending() = 0;
};

// A plain queue: post() from any thread, processPending() on the owner thread.
class QueueDispatcher : public GuiDispatcher {
 public:
  void post(std::function<void()> fn) override;
  void processPending() override;
  size_t pending();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

using ThCalcProc = void (*)(int32_t mut, int32_t ev0, int32_t ev1);
using ThCalcProc1 = void (*)(int32_t mut, int32_t ch0, int32_t ch1, int32_t ev0, int32_t ev1,
                             int32_t pev0, int32_t pev1);

class TCalcThread;
class TCalcThread1;
using ThDoneHandler = std::function<void(TCalcThread*)>;
using ThDoneHandler1 = std::function<void(TCalcThread1*)>;

// What both workers share: the worker's number and its result code (0, or 1
// when the procedure threw).
class CalcThreadBase {
 public:
  int32_t threadmut() const { return Fthmut; }
  int32_t thcoderesult() const { return Fthcode; }

  int32_t Fthmut = 0;
  int32_t Fthcode = 0;
};

class TCalcThread : public CalcThreadBase {
 public:
  // Creates the worker running: the procedure starts at once on its own thread.
  static TCalcThread* Create(int32_t m, int32_t ev0, int32_t ev1, ThCalcProc thproc,
                             ThDoneHandler ondone);
  int32_t ev0mut() const { return Fevent0; }
  int32_t ev1mut() const { return Fevent1; }

  int32_t Fevent0 = 0;
  int32_t Fevent1 = 0;
  ThCalcProc Fcproc = nullptr;

 private:
  TCalcThread() = default;
  void Execute();
  ThDoneHandler ondone_;
};

class TCalcThread1 : public CalcThreadBase {
 public:
  static TCalcThread1* Create(int32_t m, int32_t ch0, int32_t ch1, int32_t ev0, int32_t ev1,
                              int32_t pev0, int32_t pev1, ThCalcProc1 thproc,
                              ThDoneHandler1 ondone);

  int32_t FCh0 = 0;
  int32_t FCh1 = 0;
  int32_t Fevent0 = 0;
  int32_t Fevent1 = 0;
  int32_t Fpevent0 = 0;
  int32_t Fpevent1 = 0;
  ThCalcProc1 Fcproc = nullptr;

 private:
  TCalcThread1() = default;
  void Execute();
  ThDoneHandler1 ondone_;
};

struct WorkerState {
  int32_t CPUCount = 1;        // CPUs the process may use, read once at start-up
  int32_t WorkerCount = 0;     // workers of the current threaded calculation
  int32_t RunningWorkers = 0;  // workers that have not yet reported completion
  GuiDispatcher* Dispatcher = nullptr;
};

extern WorkerState workers;

inline constexpr int kMaxWorkers = 16;

// The CPUs this process may use: its affinity mask, bounded by its control
// group's CPU quota where one is set (cpu_count.h); 0 when it cannot tell.
int32_t GetCpuCount();
// Sets CPUCount from a processor count; 0 gives 1.
void SetCPUCount(int32_t reported);
// The worker count for `wanted` workers: at most 16 and at most
// floor(factor x CPUCount + 0.1) (factor 1.5 or 2), at least 1.
int32_t BoundWorkerCount(int32_t wanted, double factor);
// Installs the dispatcher that completions are posted through.
void SetGuiDispatcher(GuiDispatcher* d);
// GUI thread: pumps the dispatcher and sleeps 6 ms until RunningWorkers is 0.
// A completion that starts another run (a re-analysis it triggers) keeps it
// waiting until none is left. Without a dispatcher no worker can have been
// started: it returns at once. The one wait for workers of the program:
// every command that reads or replaces their results, and every press in a
// panel or plot box, calls it first.
void WaitForWorkers();

// The number of chunks ParallelChunks splits `count` items into: count /
// minChunk, at most CPUCount and at most 16, at least 1 (0 when count <= 0).
// A caller that cuts its work into pieces of its own (lines of text) cuts
// this many, so that every thread gets one.
int ParallelChunkCount(int64_t count, int64_t minChunk);

// Splits 0..count into ParallelChunkCount consecutive chunks whose sizes
// differ by at most one item, and calls fn(chunk, begin, end)
// for each: chunk 0 on the calling thread, the others on threads that are
// joined before it returns. Synchronous, so it needs no dispatcher; fn must
// touch only its own range and its own chunk's slot of any result array,
// and must not throw.
// Returns the number of chunks used (0 when count <= 0). Chunks are the
// same for the same count and CPUCount, so a reduction over the chunk slots
// in chunk order gives the same result on every run; for reductions that do
// not depend on order (minimum, maximum) it equals the one-thread result.
int ParallelChunks(int64_t count, int64_t minChunk,
                   const std::function<void(int chunk, int64_t begin, int64_t end)>& fn);

// Runs fn(piece) for piece = 0 .. pieces - 1 on ParallelChunkCount(pieces, 1)
// threads (the calling thread one of them, the others joined before it
// returns): each thread takes the next piece not yet taken until none is
// left, so a thread that gets less of its CPU (a busy machine) takes fewer
// pieces, and no thread finishes more than one piece after another. Which
// thread runs a piece varies from run to run: fn must write only the
// piece's own slots, and the caller combines them in piece order. Returns
// the number of threads used (0 when pieces <= 0).
int ParallelPieces(int pieces, const std::function<void(int piece)>& fn);

}  // namespace ovn
