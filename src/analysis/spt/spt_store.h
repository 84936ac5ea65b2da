// Single spike-train store: the counts and scalars beside the per-spike and
// per-burst arrays, the burst-triggered SDF, the SDF spectrum and
// spectrogram, the symbol entropy, the settings as the analyses use
// them (each within the range its settings edit allows) and the statistics
// helpers of the spike-train task.
//
// The per-spike and per-burst arrays themselves (SpikeTimes, ISISeries,
// ISIDiffs, SDFTrace, the burst and cluster arrays) are the spike-train views
// of ovn::ev (foundation/stores.h), which reuse the mEPSC arrays' memory;
// SpikeCount lives there too, RecordingDuration in ovn::rec, the windows in
// ovn::view. Spikes and bursts are numbered from 0. The joint histograms are
// 4,096 x 4,096 cells in SweepStore: JointISIHist from its start,
// JointSymbolHist from kJointSymbolHistOffset (JointISIHistCells and
// JointSymbolHistCells give them; nullptr before the store is reserved).
//
// About 1.6 MB of static storage (the spectrogram, the train as loaded): reset it with
// ResetSpTStore, never by assigning a temporary.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/task.h"

namespace ovn {

inline constexpr int32_t kSDFMaxBins = 98'294;  // bins of SDFTrace in use at most
inline constexpr int32_t kBurstCapacity = kEventCapacity;
inline constexpr int32_t kClusterCapacity = kCorrLogCapacity;  // 8,192
inline constexpr int kBurstSDFCells = 8'192;
inline constexpr int kBurstSDFMaxCell = 4'095;  // cell of the mean's maximum
inline constexpr int kBurstSDFSDCells = 4'096;  // first cell of the S.D.
inline constexpr int kBurstSDFMaxBins = 4'086;  // template length at most
inline constexpr int kBurstSDFMaxBursts = 8'191;
inline constexpr int kSpectrumBins = 1'024;  // frequencies of a spectrum
inline constexpr int kSpectrogramRowCapacity = 257;
inline constexpr int32_t kJointRowLength = 4'096;  // row length of the joint histograms
inline constexpr int32_t kJointISIHistOffset = 0;  // in SweepStore

struct SpTStore {
  int32_t BurstCount = 0;
  int32_t ClusterCount = 0;
  int32_t SDFBinCount = 0;
  float SDFMax = 0;  // spikes/s, at least 0

  // Mean SDF around the burst onsets (cells 0 .. n - 1, spikes/s), its
  // maximum (cell 4,095) and its S.D. (cells 4,096 .. 4,096 + n - 1).
  float BurstTriggeredSDF[kBurstSDFCells] = {};
  int32_t BurstSDFLength = 0;                         // n of the last CalcBurstTriggeredSDF
  int32_t BurstSDFUsed = 0;                           // bursts averaged by it
  int32_t BurstSDFFirstBin[kBurstSDFMaxBursts] = {};  // per used burst
  int32_t BurstSDFLastBin[kBurstSDFMaxBursts] = {};

  // Incremented by every CalcSDF: tells whether held spectrum sums belong to
  // the SDF there is now.
  uint32_t SDFGeneration = 0;

  // Amplitude spectrum of the SDF in the zoom window, with the cosine and
  // negative sine sums behind it and the window, SDF and grid they belong to.
  float SDFSpectrum[kSpectrumBins] = {};
  float SDFSpectrumRe[kSpectrumBins] = {};
  float SDFSpectrumIm[kSpectrumBins] = {};
  float SDFSpectrumMax = 0;
  float SpectrumMaxFreq = 0, SpectrumMinFreq = 0, SpectrumFreqStep = 0;  // Hz
  struct HeldSums {
    bool valid = false;
    int32_t start = 0, end = 0;  // bins start .. end - 1
    uint32_t generation = 0;
    float width = 0, dt = 0, mean = 0;
  } SpectrumSumsOf;
  bool SpectrumSlid = false;

  // Spectrogram: row r, frequency i at r x 1,024 + i.
  float SDFSpectrogram[kSpectrogramRowCapacity * kSpectrumBins] = {};
  float SDFSpectrogramMax = 0;
  int32_t SpectrogramRows = 0, SpectrogramWindow = 0, SpectrogramHop = 0;  // rows, bins

  // What the window shows, kept up to date by it: bit b (1..4) set while plot
  // box b is visible. The runner's plot-data step reads it (and the setting
  // ISIHistParzen, the "Parzen" check box).
  unsigned PlotBoxesVisible = 0x1E;

  // Shannon entropy of the last symbol histogram, bits per symbol bit.
  float SymbolEntropy = 0;
  int32_t SymbolWords = 0;  // words counted by it

  // A train read as spike times (a spike-time file, one electrode of a
  // plate) as it came, before ignored sections left spikes out of SpikeTimes.
  float TrainAsLoaded[kEventCapacity] = {};
  int32_t TrainAsLoadedCount = 0;
};

extern SpTStore spt;

void ResetSpTStore();
float* JointISIHistCells();
float* JointSymbolHistCells();

// ---- settings -------------------------------------------------------------------
// The settings tab keeps these within their limits; the settings files and
// the analysis settings files give them as read. Every analysis reads its
// settings through SpTSettingsInRange, which changes only what no analysis can
// use: SDFType outside 1..5 (the kernel rows) is brought to the nearer end,
// SymbolSize to 2..9 (the room of the symbol histograms), a real that is not
// a finite number, and a kernel width, bin width or histogram end not above
// 0, takes its start value. Every other value is used as it is (MinSpInB 60
// finds bursts of 60 spikes or more). BAlgorithm is left as it is: a number
// other than 1..3 finds no bursts.
SpTAnalysisSettings SpTSettingsInRange(const SpTAnalysisSettings& s);
// Writes those values back into cfg (the runner does this first, so the
// settings tab shows what the analysis used).
void ClampSpTSettings();
// RecordingDuration as the analyses use it: 0 when it is negative or not a
// number.
double SpTRecordingDuration();
// Whether the train's spike store filled before the end of the train
// (ev.SpikeStoreFullAt), and the seconds from 0 that its spikes then cover:
// the smaller of SpTRecordingDuration and SpikeStoreFullAt (the whole
// SpTRecordingDuration when the store holds the whole train). The rates,
// the spike density and the evaluation of the train cover these seconds.
bool SpTStoreFull();
double SpTCoveredDuration();
// The end of the zoom window within the seconds a train's spikes cover:
// ZoomLastTime, or `coveredTo` when that is above 0 and before it (never
// before ZoomFirstTime).
double ZoomEndWithin(double coveredTo);
// What the train shown covers, as ZoomEndWithin takes it: SpTCoveredDuration
// when its store filled, else 0 (the whole train).
double SpTCoveredTo();

// The train the analyses and plot boxes of a single train show: an MEA
// electrode's in the MEA task (its spikes counted in ev.MEASpikeCount, its
// plot codes in the MEA row), else the spike-train task's (ev.SpikeCount).
Task ShownTrainTask();
// The spikes stored for that train.
int64_t ShownTrainSpikeCount();

// ---- statistics over values[first..last] (inclusive, 0-based) -------------------
// The train's own summaries (its diagnosis, the probe, the plot scales) sum in
// double precision; the result tables and status lines use the float32 sums of
// analysis/common/range_stats.h, as every task's statistics do. All four are 0 when last < first;
// min and max start at 1e6 and -1e6 (a range without any counted value leaves them there). The S.D.
// needs three or more entries in the range (with skipZeros also two non-zero values), else it is 0.
void CalcSpTMeanSDMinMax(const float* values, int32_t first, int32_t last, bool skipZeros,
                         float& mean, float& sd, float& min, float& max);

}  // namespace ovn
