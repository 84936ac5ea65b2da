// Settings and application state that SetDefaults gives a start value before
// any window exists. The settings file and each recording's analysis settings
// file overwrite them later. GUI thread only; workers read a snapshot.
#pragma once

#include <cstdint>
#include <string>

namespace ovn {

inline constexpr int kTaskCount = 5;       // tasks 1..5
inline constexpr int kBuiltinFilters = 8;  // built-in file-name filters per task
inline constexpr int kCustomFilters = 32;  // custom file-name filters per task
inline constexpr int kMaxBrainAreas = 64;
inline constexpr int kMaxCellTypes = 32;  // cell types and treatment groups per area
inline constexpr int kMaxAcuteTreatments = 64;
inline constexpr int kPanelCount = 16;

// Analysis settings of each task, with their start values. Settings below
// aggregates them, so every setting keeps its own name (cfg.MAlgorithm).
struct IVAnalysisSettings {
  float PreMarginSetting = 0.05f;     // s
  float PostMarginSetting = 0.35f;    // s
  float IVSpikeDetectLevel = -10.0f;  // mV
  float IVSpikeSlope = 5.0f;          // mV/ms
  float IVResistLimit = 10.0f;        // pA
  float IVResistMid = -70.0f;         // pA
  float IVVsagMid = -70.0f;           // pA
  int32_t IVSpNumLimit = 8;
  float IVCSpikeLimit = 100.0f;  // pA
  uint8_t Fit2Resist = 0, Fit2Vsag = 0;
  uint8_t SpCountWeight = 1;
  uint8_t SpkSpline = 0;
  uint8_t SweepHoverLocked = 0;
  // Display options of the spike panel in the I-V task; the settings file
  // keeps the first three.
  uint8_t IVSpikeVm = 1, IVSpike1stDer = 0, IVSpike2ndDer = 0;
  uint8_t IVSpikeVmAsX = 0, IVSpikePhaseSlope = 0, IVSpikeLinePlot = 1, IVSpikeFirstOnly = 0;
};

// The limits of a noise level typed into its settings edit; the automatic
// estimate is held inside them too, so every value the program sets is one
// its settings files accept back.
inline constexpr double kMEstimNoiseMin = 0.1, kMEstimNoiseMax = 1000;  // pA

// The fewest spikes of a burst as its settings edit reaches them: typing
// takes 2..20, the wheel steps on to 50, and the burst analyses use every
// value the edit can show.
inline constexpr int32_t kMinSpInBTypedMax = 20, kMinSpInBLowest = 2, kMinSpInBHighest = 50;

struct MepscAnalysisSettings {
  uint8_t MAlgorithm = 1;
  float MEstimNoise = 10.0f;  // pA
  uint8_t MEstimNoiseAllowed = 1;
  float MMaxRiseTime = 2.0f;    // ms
  float MMaxDecayTime = 15.0f;  // ms
  uint8_t MOutwardCurr = 0;
  uint8_t MBiExponent = 0;
  uint8_t MFitExpCount = 1;
  uint8_t MFilterHP = 0;
  float MFilterFreq = 2000.0f;  // Hz
  int32_t MSmoothOrder = 0;
  uint8_t MSavGolSmooth = 1;
  float MIEIHstMax = 1.0f;                     // s
  float MIEIHstBin = 10.0f;                    // ms
  float MAmpHstMax = 100.0f;                   // pA
  float MAmpHstBin = 1.0f;                     // pA
  float AreaHstMax = 500.0f;                   // fC (five-fold companion of MAmpHstMax)
  float AreaHstBin = 5.0f;                     // fC (five-fold companion of MAmpHstBin)
  float MAmpThMin = 1.0f, MAmpThMax = 100.0f;  // pA
  uint8_t MAmpTh = 0;
  // Display options the settings files keep: Parzen smoothing of the interval
  // and amplitude histograms, and the spike-panel menu ticks.
  uint8_t MIEIHistParzen = 0, MAmpHistParzen = 0;
  uint8_t Show20Evs = 1, AverageEvs = 0;
};

struct SpTAnalysisSettings {
  uint8_t SpectrogramDone = 0;
  uint8_t ThreadedSDFBusy = 0;
  float SDFDt = 20.0f;     // ms
  float SDFWidth = 1.0f;   // s
  int32_t SDFType = 1;     // row of KernelTable
  float MaxIntraB = 0.5f;  // s
  float MinInterB = 1.0f;  // s
  int32_t MinSpInB = 2;
  int32_t BAlgorithm = 1;
  float MaxISIH = 1.0f;       // s
  float BinISIH = 10.0f;      // ms
  int32_t SymbolSize = 8;     // bits
  uint8_t ISIHistParzen = 0;  // Parzen smoothing of the ISI histogram
};

struct VCAnalysisSettings {
  int32_t LsubAlg = 1;
  uint8_t Inward = 0;
  uint8_t LeakSub = 0;
  uint8_t CapNorm = 0;
};

struct MEAAnalysisSettings {
  float MEASDMultiplier = 5.0f;
  uint8_t SoftTh = 1;
  uint8_t Layout8x8 = 0, Layout10x6 = 0;
};

struct Settings : IVAnalysisSettings,
                  MepscAnalysisSettings,
                  SpTAnalysisSettings,
                  VCAnalysisSettings,
                  MEAAnalysisSettings {
  // Application state.
  uint8_t CurrentTask = 0;  // 1 I-V, 2 mEPSC, 3 spike train, 4 voltage clamp, 5 MEA
  uint8_t MultiUnitMode = 0;
  uint8_t LayoutMode = 0;
  uint8_t SelectedPbox = 0;
  uint8_t SaveRes = 0;       // 0 Excel worksheet, 1 CSV table, 2 TXT table
  uint8_t SaveSettings = 0;  // autosave of the analysis settings file
  uint8_t LoadSettings = 0;  // read the analysis settings file after opening
  uint8_t ShowCellImg = 0;
  uint8_t ParamExplain = 0;  // parameter explanations in the workbook
  uint8_t LoadPbox = 0;      // analysis settings files restore the plot types
  uint8_t CodeChangeGuard = 0;
  uint8_t ManualMode = 0, AddToBatch = 0, BatchRunning = 0, BatchStopRequest = 0;
  uint8_t IVCursorsOn = 0, MEPSCCursorsOn = 0, SpTCursorsOn = 0, VCCursorsOn = 0, MEACursorsOn = 0;
  uint8_t IVSettingsChanged = 0, MEPSCSettingsChanged = 0, SpTSettingsChanged = 0,
          VCSettingsChanged = 0, MEASettingsChanged = 0;
  uint8_t AxisZoomDragging[kPanelCount + 1] = {};
  uint8_t AxisPanDragging[kPanelCount + 1] = {};

  // Recent files 1..5, most recent first: task digit, '|', full path; or empty.
  std::string RecentFiles[6];

  // File-name filters per task [1..5]: built-in ones, then custom ones.
  int32_t BuiltinFilterCount[kTaskCount + 1] = {};
  std::string BuiltinFilterDesc[kTaskCount + 1][kBuiltinFilters];
  std::string BuiltinFilterPattern[kTaskCount + 1][kBuiltinFilters];
  int32_t CustomFilterCount[kTaskCount + 1] = {};
  std::string CustomFilterDesc[kTaskCount + 1][kCustomFilters];
  std::string CustomFilterPattern[kTaskCount + 1][kCustomFilters];
  int32_t SelFilter[kTaskCount + 1] = {};

  // Cell-type lists: areas 1..BrainAreaCount; per area cell types and
  // treatment groups 1..count; acute treatments 1..AcuteTreatCount.
  int32_t BrainAreaCount = 0;
  int32_t SelBrainArea = 0;
  std::string BrainAreaNames[kMaxBrainAreas + 1];
  int32_t CellTypeCount[kMaxBrainAreas + 1] = {};
  int32_t TreatmentCount[kMaxBrainAreas + 1] = {};
  int32_t SelCellType[kMaxBrainAreas + 1] = {};
  int32_t SelTreatment[kMaxBrainAreas + 1] = {};
  std::string CellTypeNames[kMaxBrainAreas + 1][kMaxCellTypes + 1];
  std::string TreatmentNames[kMaxBrainAreas + 1][kMaxCellTypes + 1];
  int32_t AcuteTreatCount = 0;
  std::string AcuteTreatNames[kMaxAcuteTreatments + 1];

  // Trace colours (ARGB).
  uint32_t TraceColorIV = 0, TraceColorMEPSC = 0, TraceColorSpT = 0;
};

extern Settings cfg;

// Gives every setting, list and plot code its start value (and resets the
// shared state that starts at zero: see the definition).
void SetDefaults();

// The "settings changed" flag of task 1..5 (I-V, mEPSC, spike train,
// voltage clamp, MEA); null for any other task.
uint8_t* SettingsChangedFlag(int task);

}  // namespace ovn
