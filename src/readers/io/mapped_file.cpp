#include "readers/io/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "foundation/text.h"

namespace ovn {

namespace {

// ---- the live mappings, as the SIGBUS handler sees them -------------------
// A fixed table of lock-free slots: the handler may only read atomics and
// call async-signal-safe functions. A file that finds no free slot is read
// into a buffer instead of being mapped.
constexpr int kSlots = 256;
enum SlotState : int { kFree = 0, kClaimed = 1, kLive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> faulted{false};
};

Slot g_slots[kSlots];
std::atomic<uint64_t> g_shrinks{0};
std::atomic<AfterMapHook> g_afterMap{nullptr};
uintptr_t g_pageSize = 4096;
struct sigaction g_previous {};

void OnSigbus(int sig, siginfo_t* info, void* context) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot& s : g_slots) {
    if (s.state.load(std::memory_order_acquire) != kLive) continue;
    const uintptr_t b = s.begin.load(std::memory_order_relaxed);
    const uintptr_t e = s.end.load(std::memory_order_relaxed);
    if (a < b || a >= e) continue;
    // Zero pages from the faulting page to the end of the mapping: the read
    // goes on, and the owner learns from the mark that the file shrank.
    const uintptr_t page = a & ~(g_pageSize - 1);
    const uintptr_t stop = (e + g_pageSize - 1) & ~(g_pageSize - 1);
    void* p = ::mmap(reinterpret_cast<void*>(page), stop - page, PROT_READ,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p == MAP_FAILED) break;
    s.faulted.store(true, std::memory_order_release);
    return;
  }
  // Not a mapped recording: what would have happened without this handler.
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) {
      g_previous.sa_sigaction(sig, info, context);
      return;
    }
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
    return;
  }
  // Returning re-runs the access, which now ends the process as SIGBUS does.
  ::signal(SIGBUS, SIG_DFL);
}

void InstallHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_pageSize = static_cast<uintptr_t>(page);
    struct sigaction sa {};
    sa.sa_sigaction = OnSigbus;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previous);
  });
}

int ClaimSlot() {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel))
      return i;
  }
  return -1;
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
  // O_NONBLOCK: the open itself must not wait when the name is a FIFO; it
  // changes nothing for the reads of a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    opened_ = true;
    return;
  }
  InstallHandlerOnce();
  const int slot = ClaimSlot();
  // MAP_POPULATE maps the cached pages up front: faster than taking a fault
  // per page, and than read() into a buffer, which copies every byte and
  // pays for the buffer's first touch (bench_read's BM_FileBytes).
  void* p =
      slot < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (p != MAP_FAILED) {
    Slot& s = g_slots[slot];
    s.begin.store(reinterpret_cast<uintptr_t>(p), std::memory_order_relaxed);
    s.end.store(reinterpret_cast<uintptr_t>(p) + size, std::memory_order_relaxed);
    s.faulted.store(false, std::memory_order_relaxed);
    s.state.store(kLive, std::memory_order_release);
    slot_ = slot;
    ::madvise(p, size, MADV_SEQUENTIAL);
    map_ = p;
    data_ = static_cast<const uint8_t*>(p);
    size_ = size;
    opened_ = true;
    fd_ = fd;  // kept to see the file's size at the end
    if (AfterMapHook hook = g_afterMap.load()) hook(path);
    return;
  }
  if (slot >= 0) g_slots[slot].state.store(kFree, std::memory_order_release);
  if (ReadFromDescriptor(fd, size, buffer_)) {
    data_ = reinterpret_cast<const uint8_t*>(buffer_.data());
    size_ = buffer_.size();
    opened_ = true;
  }
  ::close(fd);
}

bool MappedFile::shrank() const {
  if (slot_ < 0) return false;
  if (g_slots[slot_].faulted.load(std::memory_order_acquire)) return true;
  // Bytes past the new end inside the last page read as zeros without a
  // fault: the size tells.
  struct stat st {};
  return ::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) < size_;
}

MappedFile::~MappedFile() {
  if (!map_) return;
  if (shrank()) g_shrinks.fetch_add(1, std::memory_order_relaxed);
  g_slots[slot_].state.store(kFree, std::memory_order_release);
  ::munmap(map_, size_);
  ::close(fd_);
}

uint64_t MappedFileShrinkCount() {
  return g_shrinks.load(std::memory_order_relaxed);
}

void SetAfterMapHook(AfterMapHook hook) {
  g_afterMap.store(hook);
}

}  // namespace ovn
