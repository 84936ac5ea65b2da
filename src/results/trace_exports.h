// Text exports of traces, spike times, action potentials and events: the
// I-V exports (.TRC, .ASC, .APS), the mEPSC and MEA trace and event exports
// (.TRC, .EVS), the spike-train trace export (.TRC) and the voltage-clamp
// step export (.TRC, or .T<NNN> for one step).
//
// Each export is a function of its data and its target path; the *FromStores
// builders collect the data of the recording in memory, clamped to what is
// stored (a window past the trace, a spike count past the list or a row
// count past a sweep's capacity writes only what exists). Every file is
// written whole or not at all (export_file.h) and is rewritten by each
// export.
//
// Text rules: line 1 "** Ovantrellium " + version; column names and units
// are fixed texts that carry their own leading blanks; numbers are written
// w:d (fixed point, '.' always, right-aligned in w characters); a number or
// a column name that fills its width or more gets one blank before it, so
// every line reads back with a whitespace reader as as many fields as the
// names line holds; CR LF line ends. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ovn {

// ---- I-V ---------------------------------------------------------------------

struct IVTraceExportData {
  double sampleInterval = 0;  // s
  double preMargin = 0;       // s before the step onset
  int64_t rows = 0;           // RoundHalfUp((MaxStepDuration + PostMargin + PreMargin) / dt)
  struct Sweep {
    float istep = 0;            // pA
    const float* vm = nullptr;  // mV; nullptr writes 0
    const float* im = nullptr;  // pA; nullptr writes 0
    int32_t length = 0;         // samples stored
  };
  std::vector<Sweep> sweeps;
};
// "<name>.TRC": time, then voltage and current of every sweep.
bool WriteIVTraces(const std::filesystem::path& path, const IVTraceExportData& d,
                   std::string& error);

struct IVSpikeTimesData {
  double preMargin = 0;  // s
  struct Sweep {
    int sweep = 0;
    std::vector<float> times;  // s from the start of the sweep's window
  };
  std::vector<Sweep> sweeps;
};
// "<name>.ASC": one row per spike, time from the step onset and sweep number.
bool WriteIVSpikeTimes(const std::filesystem::path& path, const IVSpikeTimesData& d,
                       std::string& error);

struct APWaveformData {
  double h = 0;                       // s between waveform samples
  std::vector<const float*> records;  // one cut-out record per action potential
  int32_t recordLength = 3072;        // floats per record
  int32_t firstSample = 10;           // first waveform element of a record
};
// "<name>.APS": 3 ms before to 9 ms after each reference point (element 0 of
// its record), voltage and first and second derivative; the rows are cut to
// the span every record holds.
bool WriteAPWaveforms(const std::filesystem::path& path, const APWaveformData& d,
                      std::string& error);

// From the I-V stores: the sweeps in view (SelectedSweep alone in single-sweep
// view, rows cut to the 131,072 samples of a stored sweep); the spiking sweeps (IVFirstSpikingSweep
// .. EpisodeCount, or the selected one); `count` action potentials of `sweep` (at most 80).
IVTraceExportData IVTraceDataFromStores();
IVSpikeTimesData IVSpikeTimesFromStores();
APWaveformData APWaveformsFromStores(int sweep, int count);

// ---- sampled traces with events ---------------------------------------------------

// One trace table over samples first..last (cut to 0..length - 1): the time
// i x dt, then each column's sample i.
struct TraceColumn {
  const char* name;  // with its leading blanks
  const char* unit;
  const float* samples = nullptr;  // nullptr writes 0
  int width = 9, decimals = 2;
};
struct TraceTableData {
  double dt = 0;
  int32_t first = 0, last = -1, length = 0;
  int timeWidth = 11;
  const char* timeName = "       Time";
  const char* timeUnit = "        [s]";
  std::vector<TraceColumn> columns{};
  // MEA thinning: after a written sample, up to 5 following samples whose
  // first column lies strictly within `band` of `baseline` are skipped.
  bool thin = false;
  float baseline = 0, band = 0;
};
bool WriteTraceTable(const std::filesystem::path& path, const TraceTableData& d,
                     std::string& error);

// mEPSC events e = first..last (cut to 0..count - 1): reference, peak and end
// as time (pos x dt) and level.
struct EventTableData {
  double dt = 0;
  int32_t first = 0, last = -1, count = 0;
  const int32_t* refPos = nullptr;
  const float* refLevel = nullptr;
  const int32_t* peakPos = nullptr;
  const float* peakLevel = nullptr;
  const int32_t* endPos = nullptr;
  const float* endLevel = nullptr;
  bool peakOnly = false;  // MEA: peak time and level (µV, 3 decimals) only
  // The level column of a peak-only table: MEA µV with 3 decimals, a
  // spike train's mV with 2.
  const char* peakName = "        V";
  const char* peakUnit = "     [μV]";
  int peakDecimals = 3;
};
bool WriteEventTable(const std::filesystem::path& path, const EventTableData& d,
                     std::string& error);

// From the stores: the zoom window of the loaded mEPSC, spike-train or MEA
// recording and the events or spikes inside it.
TraceTableData MepscTraceFromStores();
EventTableData MepscEventsFromStores();
// The spike train's trace: Vm, and Im where a current channel was read.
TraceTableData SpTTraceFromStores();
TraceTableData MEATraceFromStores(float baseline, float threshold);  // µV
EventTableData MEASpikesFromStores();

// ---- voltage clamp ----------------------------------------------------------------------

struct VCTraceExportData {
  double sampleInterval = 0;
  double markerPre = 0;  // s before each step's marker
  int64_t rows = 0;      // RoundHalfUp((MaxMarkerDuration + MarkerPost + MarkerPre) / dt)
  struct Step {
    float vcmd = 0;                  // mV
    const float* current = nullptr;  // pA (leak-subtracted when LeakSub)
    const float* voltage = nullptr;  // mV
    int32_t length = 0;
  };
  std::vector<Step> steps;
};
bool WriteVCTraces(const std::filesystem::path& path, const VCTraceExportData& d,
                   std::string& error);
// The steps in view (the selected one in single-step view); rows are cut to
// the 32,768 samples of a step window.
VCTraceExportData VCTracesFromStores(bool singleStepView, int32_t selectedStep);
// "<name>.TRC", or "<name>.T007" for step 7 in single-step view.
std::string VCExportFileName(const std::string& dataFileName, bool singleStepView,
                             int32_t selectedStep);

// ---- the menu commands -------------------------------------------------------------------
// Each writes its files into `folder` under the recording's name and shows
// "Error attempting trace export." (or "Error attempting eventlist export."
// for the event file) and "Is the output folder read-only?" when a file
// cannot be written; a failed event file leaves the trace file written.
// True when every file was written.
bool ExportIVTraces(const std::filesystem::path& folder, const std::string& dataFileName);
bool ExportIVSpikeTimes(const std::filesystem::path& folder, const std::string& dataFileName);
bool ExportAPWaveforms(const std::filesystem::path& folder, const std::string& dataFileName,
                       int sweep, int count);
bool ExportMEPSCTrace(const std::filesystem::path& folder, const std::string& dataFileName);
bool ExportMEATrace(const std::filesystem::path& folder, const std::string& dataFileName,
                    float baseline, float threshold);
bool ExportSpTTrace(const std::filesystem::path& folder, const std::string& dataFileName);
bool ExportVCTraces(const std::filesystem::path& folder, const std::string& dataFileName,
                    bool singleStepView, int32_t selectedStep);

}  // namespace ovn
