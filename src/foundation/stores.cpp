#include "foundation/stores.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace ovn {

RecordingStore rec;
EventStore ev;

namespace {

// Static storage is zero-initialised; the views still need aiming once.
struct EventStoreInit {
  EventStoreInit() { AimSpikeTrainViews(); }
} event_store_init;

void AimStartViews() {
  rec.ImTrace = TraceSlot(2, 0);
  rec.VmTrace = TraceSlot(2, 1);
  rec.ImWork = WorkSlot(2, 0);
  rec.VmWork = WorkSlot(2, 1);
}

}  // namespace

int32_t LayoutCapacity(int channels) {
  switch (channels) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
      return kTraceStoreSize / channels;
    default:
      return 0;
  }
}

bool FitsChannelSlot(int channels, int64_t samplesPerChannel) {
  int32_t cap = LayoutCapacity(channels);
  return cap > 0 && samplesPerChannel >= 0 && samplesPerChannel <= cap;
}

void ResetRecordingStore() {
  float* t = rec.TraceStore;
  float* w = rec.WorkStore;
  float* s = rec.SweepStore;
  std::destroy_at(&rec);
  std::construct_at(&rec);
  rec.TraceStore = t;
  rec.WorkStore = w;
  rec.SweepStore = s;
  AimStartViews();
}

void ResetEventStore() {
  // EventStore is a trivial aggregate: zeroing it in place is its value-initialisation.
  std::memset(static_cast<void*>(&ev), 0, sizeof ev);
  AimSpikeTrainViews();
}

void AimSpikeTrainViews() {
  ev.SpikeTimes = ev.MepscAmp;
  ev.ISISeries = ev.MepscIEI;
  ev.ISIDiffs = ev.MepscArea;
  ev.SDFTrace = ev.MepscNormArea;
  ev.BurstCycle = ev.MepscFitAmp;
  ev.BurstDuration = ev.MepscMonoTau;
  ev.BurstSpikeCount = ev.MepscBiRiseTau;
  ev.BurstRate = ev.MepscBiDecayTau;
  ev.BurstSI = ev.MepscBiOffset;
  ev.BurstFirstSpike = ev.EventRefPos;
  ev.BurstLastSpike = ev.EventEndPos;
  ev.ClusterFirstSpike = ev.EventCorrRefPos;
  ev.ClusterLastSpike = ev.EventCorrEndPos;
  ev.ISIHist = ev.MepscIEIHist;
  ev.SymbolHist = ev.MepscAmpHist;
}

namespace {

// One block of fresh zero pages. An anonymous mapping commits nothing until
// a page is written. With transparent huge pages in "madvise" mode (or
// "always") the hint decides the page size a first write commits: 2 MiB
// pages where a recording fills the block from end to end, so the first
// touch of a large recording costs a few hundred faults instead of hundreds
// of thousands; 4 KiB pages where it writes the first values of many
// fixed-capacity slots, so a slot costs what it holds instead of 2 MiB.
// Where mmap fails, calloc gives the same lazy zero pages (without hints or
// release).
struct Block {
  void* ptr = nullptr;
  size_t bytes = 0;
  bool mapped = false;
  PageUse use = PageUse::Sparse;  // the hint of the whole block after a release
};
Block blocks[3];

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

void Advise(void* p, size_t bytes, PageUse use) {
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  // Fails only where the kernel has no transparent huge pages: then every
  // page is 4 KiB anyway.
  madvise(p, bytes, use == PageUse::Dense ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)p, (void)bytes, (void)use;
#endif
}

float* MapBlock(Block& b, size_t count, PageUse use) {
  b.bytes = count * sizeof(float);
  b.use = use;
  void* p = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p != MAP_FAILED) {
    Advise(p, b.bytes, use);
    b.ptr = p;
    b.mapped = true;
  } else {
    b.ptr = std::calloc(count, sizeof(float));
    b.mapped = false;
  }
  return static_cast<float*>(b.ptr);
}

void UnmapBlock(Block& b) {
  if (b.ptr) {
    if (b.mapped)
      munmap(b.ptr, b.bytes);
    else
      std::free(b.ptr);
  }
  b = Block{};
}

// The mapped block that holds all of [first, first + count); nullptr otherwise.
const Block* MappedBlockOf(const float* first, int64_t count) {
  if (!first || count <= 0) return nullptr;
  const auto a = reinterpret_cast<uintptr_t>(first);
  for (const Block& b : blocks) {
    const auto lo = reinterpret_cast<uintptr_t>(b.ptr);
    if (!b.mapped || a < lo || a >= lo + b.bytes) continue;
    if (static_cast<uint64_t>(count) > (lo + b.bytes - a) / sizeof(float)) return nullptr;
    return &b;
  }
  return nullptr;
}

}  // namespace

void AdviseSamplePages(float* first, int64_t count, PageUse use) {
  const Block* b = MappedBlockOf(first, count);
  if (!b) return;
  // Whole 2 MiB pages around the range (inside the block): a huge page is
  // made only where all of it carries the hint, and a sparse range must not
  // share one with its neighbour.
  const auto lo = reinterpret_cast<uintptr_t>(b->ptr);
  const auto hi = lo + b->bytes;
  const auto a = reinterpret_cast<uintptr_t>(first);
  const uintptr_t e = a + static_cast<uintptr_t>(count) * sizeof(float);
  const uintptr_t from = std::max(lo, a & ~(kHugePage - 1));
  const uintptr_t to = std::min(hi, (e + kHugePage - 1) & ~(kHugePage - 1));
  Advise(reinterpret_cast<void*>(from), to - from, use);
}

void ReleaseSamplePages() {
  for (const Block& b : blocks) {
    if (!b.mapped) continue;
    // Private anonymous pages: the range reads as zeros afterwards.
    madvise(b.ptr, b.bytes, MADV_DONTNEED);
    Advise(b.ptr, b.bytes, b.use);
  }
}

int64_t ResidentSampleBytes(const float* first, int64_t count) {
  const Block* b = MappedBlockOf(first, count);
  if (!b) return -1;
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto a = reinterpret_cast<uintptr_t>(first);
  const uintptr_t from = a & ~(page - 1);
  const uintptr_t to = (a + static_cast<uintptr_t>(count) * sizeof(float) + page - 1) & ~(page - 1);
  // Whole pages of the block: its mapping is page-aligned and page-sized.
  std::vector<unsigned char> pages((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0) return -1;
  int64_t resident = 0;
  for (unsigned char p : pages) resident += p & 1;
  return resident * static_cast<int64_t>(page);
}

bool ReserveSampleStore() {
  if (rec.TraceStore && rec.WorkStore && rec.SweepStore) return true;
  // TraceStore holds the samples of every sampled recording, filled from
  // the start of each channel slot; WorkStore and SweepStore are mostly
  // fixed-capacity slots (multi-unit regions, sweeps, event windows), and
  // the mEPSC task marks its working trace dense where it writes one.
  rec.TraceStore = MapBlock(blocks[0], kTraceStoreSize, PageUse::Dense);
  rec.WorkStore = MapBlock(blocks[1], kWorkStoreSize, PageUse::Sparse);
  rec.SweepStore = MapBlock(blocks[2], kSweepStoreSize, PageUse::Sparse);
  if (!rec.TraceStore || !rec.WorkStore || !rec.SweepStore) {
    ReleaseSampleStore();
    return false;
  }
  AimStartViews();
  return true;
}

void ReleaseSampleStore() {
  for (Block& b : blocks) UnmapBlock(b);
  rec.TraceStore = rec.WorkStore = rec.SweepStore = nullptr;
  rec.VmTrace = rec.ImTrace = rec.VmWork = rec.ImWork = nullptr;
  rec.TraceScratch = rec.StimTrace = nullptr;
}

float* TraceSlot(int channels, int k) {
  int32_t cap = LayoutCapacity(channels);
  if (!rec.TraceStore || cap == 0 || k < 0 || k >= channels) return nullptr;
  return rec.TraceStore + static_cast<int64_t>(k) * cap;
}

float* WorkSlot(int channels, int k) {
  int32_t cap = LayoutCapacity(channels);
  if (!rec.WorkStore || cap == 0 || channels > 4 || k < 0 || k >= channels) return nullptr;
  return rec.WorkStore + static_cast<int64_t>(k) * cap;
}

float* SweepData(int slot, int sweep) {
  if (!rec.SweepStore || slot < 0 || slot >= kSweepSlots || sweep < 1 || sweep > kMaxEpisodes)
    return nullptr;
  return rec.SweepStore + (static_cast<int64_t>(slot) * kMaxEpisodes + (sweep - 1)) * kSweepSamples;
}

float* EventWindowData(int slot, int window) {
  if (!rec.SweepStore || slot < 0 || slot >= kEventWindowSlots || window < 1 ||
      window > kMaxEpisodes)
    return nullptr;
  return rec.SweepStore +
         (static_cast<int64_t>(slot) * kMaxEpisodes + (window - 1)) * kEventWindowSamples;
}

float* MUASlot(int r, int e) {
  if (!rec.WorkStore || r < 0 || r >= kMUARegionCount || e < 0 || e >= kMaxElectrodes)
    return nullptr;
  return rec.WorkStore + static_cast<int64_t>(r) * kMUARegionSize +
         static_cast<int64_t>(e) * kMUASlotSize;
}

int32_t MEASpikesPerSub(int wells) {
  switch (wells) {
    case 1:
      return kMEASpikesPerSub1;
    case 24:
      return kMEASpikesPerSub24;
    case 48:
      return kMEASpikesPerSub48;
    case 96:
      return kMEASpikesPerSub96;
    default:
      return 0;
  }
}

int MEAElectrodesPerWell(int wells) {
  switch (wells) {
    case 1:
      return 64;
    case 24:
    case 48:
      return 16;
    case 96:
      return 8;
    default:
      return 0;
  }
}

int64_t MEASpikeIndex(int wells, int well, int electrode, int sub, int64_t i) {
  int64_t perSub = MEASpikesPerSub(wells);
  int perWell = MEAElectrodesPerWell(wells);
  if (perSub == 0) return -1;
  // Each electrode holds two sub-channels; the wells follow one another.
  int64_t electrodeStride = 2 * perSub;
  int64_t wellStride = perWell * electrodeStride;
  return well * wellStride + electrode * electrodeStride + sub * perSub + i;
}

int32_t* MEASpikeCountRef(int wells, int well, int electrode, int sub) {
  int perWell = MEAElectrodesPerWell(wells);
  if (perWell == 0 || well < 0 || well >= wells || electrode < 0 || electrode >= perWell ||
      sub < 0 || sub > 1)
    return nullptr;
  int idx = (well * perWell + electrode) * 2 + sub;
  switch (wells) {
    case 1:
      return &rec.MEASpikeCounts1[idx];
    case 24:
      return &rec.MEASpikeCounts24[idx];
    case 48:
      return &rec.MEASpikeCounts48[idx];
    default:
      return &rec.MEASpikeCounts96[idx];
  }
}

float* MEAListFullAtRef(int wells, int well, int electrode, int sub) {
  const int32_t* count = MEASpikeCountRef(wells, well, electrode, sub);
  if (!count) return nullptr;
  switch (wells) {
    case 1:
      return &rec.MEAListFullAt1[count - rec.MEASpikeCounts1];
    case 24:
      return &rec.MEAListFullAt24[count - rec.MEASpikeCounts24];
    case 48:
      return &rec.MEAListFullAt48[count - rec.MEASpikeCounts48];
    default:
      return &rec.MEAListFullAt96[count - rec.MEASpikeCounts96];
  }
}

void NoteMEAListFull(int wells, int well, int electrode, int sub, double t) {
  float* at = MEAListFullAtRef(wells, well, electrode, sub);
  if (at && *at == 0 && t > 0) *at = static_cast<float>(t);
}

void ClearMEAListsFull() {
  std::fill(std::begin(rec.MEAListFullAt1), std::end(rec.MEAListFullAt1), 0.0f);
  std::fill(std::begin(rec.MEAListFullAt24), std::end(rec.MEAListFullAt24), 0.0f);
  std::fill(std::begin(rec.MEAListFullAt48), std::end(rec.MEAListFullAt48), 0.0f);
  std::fill(std::begin(rec.MEAListFullAt96), std::end(rec.MEAListFullAt96), 0.0f);
}

void ResetChannelRoles() {
  for (int i = 0; i < kRoleSlots; ++i) {
    rec.VmChannel[i] = kNoChannel;
    rec.ImChannel[i] = kNoChannel;
    rec.StimChannel[i] = kNoChannel;
  }
}

void AddChannelRole(int32_t (&list)[kRoleSlots], int32_t ch) {
  for (int i = 0; i < kRoleSlots; ++i) {
    if (list[i] == kNoChannel) {
      list[i] = ch;
      return;
    }
  }
}

void SetChannelBuffers() {
  rec.VmTrace = rec.ImTrace = rec.TraceScratch = nullptr;
  rec.TraceLength = 0;
  rec.ChannelCapacity = 0;
  const int n = rec.ChannelCount;
  if (n < 1 || n > 4) return;
  const int vm = rec.VmChannel[0];
  const int im = rec.ImChannel[0];
  if (vm >= 0 && vm < n) {
    rec.VmTrace = TraceSlot(n, vm);
    rec.VmWork = WorkSlot(n, vm);
  }
  if (im >= 0 && im < n) {
    rec.ImTrace = TraceSlot(n, im);
    rec.ImWork = WorkSlot(n, im);
  }
  rec.ChannelCapacity = LayoutCapacity(n);
  rec.TraceLength = rec.ChannelSamples[n];
  if (rec.TraceLength < rec.ChannelCapacity / 2 && rec.TraceStore)
    rec.TraceScratch = rec.TraceStore + rec.ChannelCapacity / 2;
  rec.TraceDuration = static_cast<double>(rec.TraceLength) * rec.SampleInterval;
}

void DetectVmImChannels(int task) {
  if (task != 1 || !rec.TraceStore) return;
  for (int c = 0; c < 2; ++c) {
    const float* s = TraceSlot(2, c);
    // Computed in double, kept as float32 (which decides at the bounds).
    const float mean = static_cast<float>((static_cast<double>(s[0]) + s[10] + s[20]) / 3.0);
    if (mean > -150 && mean < -30 && rec.VmChannel[0] == kNoChannel) rec.VmChannel[0] = c;
    if (mean > -30 && mean < 30 && rec.ImChannel[0] == kNoChannel) rec.ImChannel[0] = c;
  }
}

}  // namespace ovn
