// Recording stores: the three sample blocks, the views of the loaded
// recording, the channel roles, the recording scalars, the episode table,
// the event store and the plate spike-list views.
//
// Everything here belongs to the GUI thread. Worker threads only read the
// blocks and write disjoint ranges of WorkStore and of the result arrays.
//
// Units: potentials in mV, currents in pA, times in s, positions in samples.
// Arrays numbered from 1 (episodes, sweeps) have one spare
// element at index 0, which is never used.
#pragma once

#include <cstdint>
#include <string>

namespace ovn {

// ---- capacities -----------------------------------------------------------
inline constexpr int32_t kTraceStoreSize = 125'829'120;  // float32 samples
inline constexpr int32_t kWorkStoreSize = 125'829'120;
inline constexpr int32_t kSweepStoreSize = 83'886'080;

inline constexpr int kMaxEpisodes = 320;           // sweeps 1..320
inline constexpr int32_t kSweepSamples = 131'072;  // samples per stored sweep
inline constexpr int kSweepSlots = 2;              // channel slots 0..1 of SweepStore
inline constexpr int32_t kEventCapacity = 98'304;  // per-event arrays
inline constexpr int kCorrLogCapacity = 8'192;     // EventCorrLog entries
inline constexpr int kHistogramCells = 8'192;      // HistogramCells layout
inline constexpr int kRoleSlots = 4;               // entries of each role list
inline constexpr int32_t kNoChannel = 255;         // a role without a channel
// Start value of every running minimum (and, negated, maximum) of samples:
// a minimum still at kExtremeStart saw no sample.
inline constexpr float kExtremeStart = 1e9f;

// IVSpikeWaveforms: [sweep 1..320][spike 1..80][3,072] from the start of WorkStore.
inline constexpr int kIVMaxSpikes = 80;
inline constexpr int32_t kIVWaveformLength = 3'072;

// Multi-unit result regions: 13 regions of 64 electrode slots of 122,880 values.
inline constexpr int kMUARegionCount = 13;
inline constexpr int32_t kMUASlotSize = 122'880;
inline constexpr int32_t kMUARegionSize = 64 * kMUASlotSize;  // 7,864,320
enum MUARegion : int {
  MUAISI,
  MUAISIDiff,
  MUASDF,
  MUABurstCycle,
  MUABurstDuration,
  MUABurstSpikes,
  MUABurstRate,
  MUABurstSI,
  MUASpikeBurstFlag,
  MUABurstStart,
  MUABurstEnd,
  MUAISIHist,
  MUASymbolHist
};

// Joint histogram matrices inside SweepStore (counts held as float32).
inline constexpr int32_t kJointSymbolHistOffset = 41'943'040;

// Voltage-clamp event windows inside SweepStore: 8 slots x 320 windows x 32,768.
inline constexpr int kEventWindowSlots = 8;
inline constexpr int32_t kEventWindowSamples = 32'768;

// Plate spike lists: spikes per sub-channel of each plate type.
inline constexpr int32_t kMEASpikesPerSub1 = 983'040;
inline constexpr int32_t kMEASpikesPerSub24 = 163'840;
inline constexpr int32_t kMEASpikesPerSub48 = 81'920;
inline constexpr int32_t kMEASpikesPerSub96 = 81'920;
inline constexpr int kMaxElectrodes = 64;
inline constexpr int kElectrodeNameLength = 16;

// Samples per channel slot of a layout of `channels` channels (1, 2, 3, 4 or 8;
// 0 for any other count). The slot of channel k starts at k x this value.
int32_t LayoutCapacity(int channels);

// True when `samplesPerChannel` samples of each of `channels` channels fit their
// slots. Readers call this before writing and refuse a file that does not fit.
bool FitsChannelSlot(int channels, int64_t samplesPerChannel);

// ---- state ---------------------------------------------------------------
struct RecordingStore {
  // The blocks (reserved by ReserveSampleStore; nullptr before).
  float* TraceStore = nullptr;
  float* WorkStore = nullptr;
  float* SweepStore = nullptr;

  // Views of the loaded recording (set by SetChannelBuffers).
  float* VmTrace = nullptr;
  float* ImTrace = nullptr;
  float* VmWork = nullptr;
  float* ImWork = nullptr;
  float* TraceScratch = nullptr;  // second half of raw slot 0 when the trace is short
  float* StimTrace = nullptr;     // slot 2 of the 3-channel layout (VC marker channel)

  // Recording scalars.
  double SampleInterval = 0;  // s between two samples of one channel
  int32_t ChannelCount = 0;
  int32_t ChannelCapacity = 0;
  int32_t ChannelSamples[5] = {};  // [1..4]: samples per channel for 1..4 channels
  int32_t TraceLength = 0;
  float ChannelMin[4] = {};
  float ChannelMax[4] = {};
  float RecordingDuration = 0;  // s (spike and MEA recordings)
  double TraceDuration = 0;     // s, TraceLength x SampleInterval
  uint8_t TraceHasSamples = 0;
  uint8_t StepsFromHeader = 0;
  uint8_t DataLoaded = 0;

  // Channel roles: entry 0 is the channel every consumer uses.
  int32_t VmChannel[kRoleSlots] = {kNoChannel, kNoChannel, kNoChannel, kNoChannel};
  int32_t ImChannel[kRoleSlots] = {kNoChannel, kNoChannel, kNoChannel, kNoChannel};
  int32_t StimChannel[kRoleSlots] = {kNoChannel, kNoChannel, kNoChannel, kNoChannel};

  // Episode table, episodes 1..EpisodeCount.
  int32_t EpisodeStart[kMaxEpisodes + 1] = {};
  int32_t EpisodeEnd[kMaxEpisodes + 1] = {};
  float EpisodeStartTime[kMaxEpisodes + 1] = {};
  float EpisodeEndTime[kMaxEpisodes + 1] = {};
  float StepDuration[kMaxEpisodes + 1] = {};
  float EpisodeLength[kMaxEpisodes + 1] = {};
  int32_t EpisodeCount = 0;
  float MaxStepDuration = 0;
  float PreMargin = 0;
  float PostMargin = 0;
  float SweepWindow = 0;
  uint8_t SweepPresent[kMaxEpisodes + 1] = {};

  // Plate spike-list state.
  int32_t PlateWells = 0;  // 1, 24, 48 or 96
  int32_t ElectrodesInUse = 0;
  int32_t CurrentWell = 0;
  int32_t CurrentElectrode = 0;
  int32_t CurrentSubChannel = 0;
  int32_t MEASpikeCounts1[1 * 64 * 2] = {};
  int32_t MEASpikeCounts24[24 * 16 * 2] = {};
  int32_t MEASpikeCounts48[48 * 16 * 2] = {};
  int32_t MEASpikeCounts96[96 * 8 * 2] = {};
  // A list the reader filled while the file held more spikes of it: the
  // time (s) of the first spike left out, indexed as the count tables; 0
  // for a list that holds every spike of its electrode.
  float MEAListFullAt1[1 * 64 * 2] = {};
  float MEAListFullAt24[24 * 16 * 2] = {};
  float MEAListFullAt48[48 * 16 * 2] = {};
  float MEAListFullAt96[96 * 8 * 2] = {};
  std::string ElectrodeNames[kMaxElectrodes];
  std::string ElectrodeNames24[24][16];
  std::string ElectrodeNames48[48][16];
};

// The event store: per-event arrays of 98,304 entries that the mEPSC events
// and the spikes of one train share, with the mEPSC result arrays whose memory
// the spike-train results reuse (one task's recording is loaded at a time).
// About 9 MB of static storage: reset it with ResetEventStore, never by
// assigning a temporary.
struct EventStore {
  // Shared by mEPSC events and spikes.
  int32_t EventPeakPos[kEventCapacity];
  float EventPeakLevel[kEventCapacity];
  uint8_t SpikeFlag[kEventCapacity];
  int32_t SpikeCount;
  int64_t MEASpikeCount;
  // The spike store filled before the end of the train: the spikes before
  // this time (s) are all in SpikeTimes and none after it is (the spike
  // detection stopped there, or the list read goes on beyond the store).
  // 0 when the store holds the whole train.
  double SpikeStoreFullAt;

  // The other mEPSC event arrays.
  int32_t EventRefPos[kEventCapacity];
  float EventRefLevel[kEventCapacity];
  int32_t EventEndPos[kEventCapacity];
  float EventEndLevel[kEventCapacity];
  uint8_t MepscEventFlags[kEventCapacity];

  // mEPSC per-event parameters and fit results.
  float MepscAmp[kEventCapacity];
  float MepscIEI[kEventCapacity];
  float MepscArea[kEventCapacity];
  float MepscNormArea[kEventCapacity];
  float MepscRiseTime[kEventCapacity];
  float MepscFallTime[kEventCapacity];
  float MepscFitAmp[kEventCapacity];
  float MepscMonoTau[kEventCapacity];
  float MepscBiRiseTau[kEventCapacity];
  float MepscBiDecayTau[kEventCapacity];
  float MepscBiOffset[kEventCapacity];

  // mEPSC correction log.
  int32_t EventCorrPeakPos[kCorrLogCapacity];
  int32_t EventCorrRefPos[kCorrLogCapacity];
  int32_t EventCorrEndPos[kCorrLogCapacity];
  float EventCorrPeakLevel[kCorrLogCapacity];
  float EventCorrRefLevel[kCorrLogCapacity];
  float EventCorrEndLevel[kCorrLogCapacity];
  int32_t EventCorrCount;

  // mEPSC histograms, HistogramCells layout each.
  float MepscIEIHist[kHistogramCells];
  float MepscAmpHist[kHistogramCells];
  float MepscAreaHist[kHistogramCells];

  // Spike-train result views, aimed at the mEPSC arrays above by AimSpikeTrainViews.
  float* SpikeTimes;           // MepscAmp
  float* ISISeries;            // MepscIEI
  float* ISIDiffs;             // MepscArea
  float* SDFTrace;             // MepscNormArea
  float* BurstCycle;           // MepscFitAmp
  float* BurstDuration;        // MepscMonoTau
  float* BurstSpikeCount;      // MepscBiRiseTau
  float* BurstRate;            // MepscBiDecayTau
  float* BurstSI;              // MepscBiOffset
  int32_t* BurstFirstSpike;    // EventRefPos
  int32_t* BurstLastSpike;     // EventEndPos
  int32_t* ClusterFirstSpike;  // EventCorrRefPos (8,192)
  int32_t* ClusterLastSpike;   // EventCorrEndPos (8,192)
  float* ISIHist;              // MepscIEIHist (8,192)
  float* SymbolHist;           // MepscAmpHist (8,192)
};

extern RecordingStore rec;
extern EventStore ev;

// Restores the start state of the recording store; keeps the reserved blocks
// and re-aims the start views (ImTrace/ImWork slot 0, VmTrace/VmWork slot 1
// of the two-channel layouts).
void ResetRecordingStore();
// Zeroes the event store in place and aims the spike-train views.
void ResetEventStore();
void AimSpikeTrainViews();

// ---- sample blocks ----------------------------------------------------------
// Reserves the three blocks as anonymous mappings (calloc where mmap fails):
// pages are committed only when written, so reserving costs no resident
// memory. TraceStore carries the transparent-huge-page hint (PageUse::Dense),
// WorkStore and SweepStore do not (PageUse::Sparse). Returns false when the
// reservation fails (the blocks are then all nullptr). Calling it twice keeps
// the blocks.
bool ReserveSampleStore();
// Frees the blocks and clears every view into them.
void ReleaseSampleStore();

// How a range of a block is written, for the page size its first write commits:
//   Dense   filled from end to end (the channel slots of a sampled trace, the
//           working trace of the mEPSC task): 2 MiB pages where the kernel
//           gives them, so 400 MB cost a few hundred page faults (reading a
//           200 MB ABF is 2.5 times faster than with 4 KiB pages).
//   Sparse  fixed-capacity slots of which a recording writes the first values
//           (plate spike views, multi-unit regions, sweeps, event windows):
//           4 KiB pages, so a slot holds what it uses, not 2 MiB.
enum class PageUse : uint8_t { Dense, Sparse };
// Marks [first, first + count) (widened to whole 2 MiB pages inside its
// block) Dense or Sparse; pages already committed keep their size. Nothing
// for a range outside the mapped blocks. GUI thread, no workers running.
void AdviseSamplePages(float* first, int64_t count, PageUse use);
// Gives every committed page of the three blocks back to the system and
// restores each block's own hint: afterwards the blocks read as zeros and hold
// no memory until written again, so resident memory follows the recording
// loaded now, not the largest one loaded before. The open sequence calls it
// before each read and after a refusal. GUI thread, no workers running.
void ReleaseSamplePages();
// Bytes of the pages under [first, first + count) that are resident now
// (mincore); -1 for a range outside the mapped blocks. For tests and
// benchmarks.
int64_t ResidentSampleBytes(const float* first, int64_t count);

// Start of the slot of channel k in the raw (Trace) or processed (Work) layout
// of `channels` channels; nullptr when the blocks are not reserved or the slot
// does not exist.
float* TraceSlot(int channels, int k);
float* WorkSlot(int channels, int k);
// Sweep `sweep` (1..320) of channel slot `slot` (0..1) in SweepStore.
float* SweepData(int slot, int sweep);
// Window `window` (1..320) of event-window slot `slot` (0..7) in SweepStore.
float* EventWindowData(int slot, int window);
// Region `r` of the multi-unit results, electrode slot `e` (0..63).
float* MUASlot(int r, int e);

// Element index in TraceStore of spike i of (well, electrode, sub-channel)
// in the spike-list view of a plate of `wells` wells (1, 24, 48 or 96);
// -1 for another plate size.
int64_t MEASpikeIndex(int wells, int well, int electrode, int sub, int64_t i);
// Spikes per sub-channel of a plate of `wells` wells; 0 for another size.
int32_t MEASpikesPerSub(int wells);
// Electrodes per well of a plate of `wells` wells (64, 16, 16, 8); 0 otherwise.
int MEAElectrodesPerWell(int wells);
// Pointer to the spike count of (well, electrode, sub) of a plate type;
// nullptr when out of range.
int32_t* MEASpikeCountRef(int wells, int well, int electrode, int sub);
// The entry of MEAListFullAt<wells> for (well, electrode, sub); nullptr as
// MEASpikeCountRef.
float* MEAListFullAtRef(int wells, int well, int electrode, int sub);
// A plate reader found the list of (well, electrode, sub) full when a spike
// at `t` s came: the first such time stays.
void NoteMEAListFull(int wells, int well, int electrode, int sub, double t);
// Every list of every plate type holds every spike of its electrode.
void ClearMEAListsFull();

// ---- roles and channel views --------------------------------------------------
void ResetChannelRoles();
// Appends channel `ch` to a role list; a fifth match is dropped.
void AddChannelRole(int32_t (&list)[kRoleSlots], int32_t ch);
// Points the views at the slots of the roles for ChannelCount channels, sets
// ChannelCapacity, TraceLength, TraceScratch and TraceDuration.
void SetChannelBuffers();
// I-V task (task 1) only: assigns Vm and Im from the mean of samples 0, 10 and
// 20 of the two raw slots of the two-channel layout.
void DetectVmImChannels(int task);

}  // namespace ovn
